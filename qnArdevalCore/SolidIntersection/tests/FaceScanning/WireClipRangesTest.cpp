// How far a wire must reach to cover the stock box at both move ends, and
// where it meets the guide planes: the face classification of one line, the
// case table of the two end lines, the bisection when both miss, and the
// guide ranges.
#include "ExceptionMessage.h"

#include "SolidIntersection/FaceScanning/qnvWireClipRanges.h"

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

namespace wire_clip_ranges_test
{
using namespace Ardeval;
using namespace Ardeval::WireClip;

namespace
{
const Point kMin(0, 0, 0);
const Point kMax(10, 10, 10);
const float kDiagonal = 10.0f * std::sqrt(3.0f);
const float kRoot2 = std::sqrt(2.0f);
const Point kUp(0, 0, 1);
const Point kDiagonalXZ(1.0f / std::sqrt(2.0f), 0.0f, 1.0f / std::sqrt(2.0f));

struct ClassCase
{
    const char* name;
    Line line;
    int code;
    float entry, exit;
    Point entryNormal, exitNormal;
};

const ClassCase kClassCases[] = {
    {"vertical through bottom and top",
     {Point(2, 3, -1), kUp},
     kOppositeFaces,
     1,
     11,
     Point(0, 0, -1),
     Point(0, 0, 1)},
    {"down along -y",
     {Point(5, 12, 5), Point(0, -1, 0)},
     kOppositeFaces,
     2,
     12,
     Point(0, 1, 0),
     Point(0, -1, 0)},
    {"min x in, max z out",
     {Point(-2, 5, 1), kDiagonalXZ},
     kAdjacentFaces,
     2 * kRoot2,
     9 * kRoot2,
     Point(-1, 0, 0),
     Point(0, 0, 1)},
    {"beside the box", {Point(11, 5, 5), kUp}, kMissesBox, 0, 0, Point(), Point()},
};

TEST(WireClipRanges, LineBoxClassification)
{
    for (const ClassCase& c : kClassCases)
    {
        SCOPED_TRACE(c.name);
        BoxCrossing crossing;
        ASSERT_EQ(c.code, ClassifyLineBox(c.line, kMin, kMax, crossing));
        if (c.code == kMissesBox)
            continue;
        EXPECT_NEAR(c.entry, crossing.entry, 1e-5f);
        EXPECT_NEAR(c.exit, crossing.exit, 1e-5f);
        EXPECT_EQ(c.entryNormal, crossing.entryNormal);
        EXPECT_EQ(c.exitNormal, crossing.exitNormal);
    }
}

struct RangeCase
{
    const char* name;
    Line start, end;
    float low, high;
};

// Box [0, 10]^3, diagonal f = 10 sqrt 3.
const RangeCase kRangeCases[] = {
    // 1 + 1, equal entry faces: lowest entry to highest exit.
    {"vertical wire moving sideways", {Point(2, 5, 5), kUp}, {Point(8, 5, 2), kUp}, -5, 8},
    // 0 + 1: the end line's midpoint (3) plus or minus the diagonal.
    {"start misses, end passes", {Point(20, 5, 5), kUp}, {Point(5, 5, 2), kUp}, 3 - kDiagonal, 3 + kDiagonal},
    // 1 + 1 through different face pairs: mid of all parameters (-5 ... 5).
    {"vertical then horizontal",
     {Point(5, 5, 5), kUp},
     {Point(5, 5, 5), Point(1, 0, 0)},
     -kDiagonal,
     kDiagonal},
    // 10 + 10 through the same two faces: entry to exit.
    {"both through min x and max z",
     {Point(-2, 5, 1), kDiagonalXZ},
     {Point(-3, 5, 1), kDiagonalXZ},
     2 * kRoot2,
     9 * kRoot2},
    // 10 + 10 through different faces.
    {"adjacent, different faces",
     {Point(-2, 5, 1), kDiagonalXZ},
     {Point(5, -2, 1), Point(0, 1.0f / kRoot2, 1.0f / kRoot2)},
     5.5f * kRoot2 - kDiagonal,
     5.5f * kRoot2 + kDiagonal},
    // 1 + 10 sharing the entry face at the lowest parameter: [u, u + f].
    {"opposite and adjacent, shared entry",
     {Point(5, 5, -1), kUp},
     {Point(5, 5, -1), kDiagonalXZ},
     1,
     1 + kDiagonal},
    // 1 + 10 sharing the exit face, whose parameter is the largest: [m - f, m].
    {"opposite and adjacent, shared exit",
     {Point(5, 5, -1), kUp},
     {Point(-1, 5, 4), kDiagonalXZ},
     11 - kDiagonal,
     11},
    // 1 + 10 sharing nothing: the middle plus or minus the diagonal (u = 1,
    // m = 10.5 sqrt 2, where the end line leaves through the bottom).
    {"opposite and adjacent, no shared face",
     {Point(5, 5, -1), kUp},
     {Point(-1, 5, 10.5f), Point(1.0f / kRoot2, 0, -1.0f / kRoot2)},
     (1 + 10.5f * kRoot2) / 2 - kDiagonal,
     (1 + 10.5f * kRoot2) / 2 + kDiagonal},
};

TEST(WireClipRanges, EndLineCaseTable)
{
    for (const RangeCase& c : kRangeCases)
    {
        SCOPED_TRACE(c.name);
        const Interval r = WireBoxRange(c.start, c.end, kMin, kMax);
        EXPECT_NEAR(c.low, r.low, 1e-4f);
        EXPECT_NEAR(c.high, r.high, 1e-4f);
        // The record repeats the box range for both ends; no guide planes.
        const qnvWireClipRanges ranges =
            ComputeWireClipRanges(0.0f, c.start, c.end, kMin, kMax, Point(), 0, 0);
        EXPECT_NEAR(c.low, ranges.startLow, 1e-4f);
        EXPECT_NEAR(c.high, ranges.startHigh, 1e-4f);
        EXPECT_EQ(ranges.startLow, ranges.endLow);
        EXPECT_EQ(ranges.startHigh, ranges.endHigh);
        EXPECT_EQ(0.0f, ranges.startGuideLow);
        EXPECT_EQ(0.0f, ranges.endGuideHigh);
    }
}

TEST(WireClipRanges, BisectionFindsAMiddleLineThatHits)
{
    // Neither end line meets the box; the first halving (x = 12.5) misses,
    // the second (x = 3.75) passes through the middle at parameter 0.
    const Line start{Point(-5, 5, 5), kUp}, end{Point(30, 5, 5), kUp};
    const Interval r = SearchWireHit(start, end, kMin, kMax);
    EXPECT_NEAR(-kDiagonal, r.low, 1e-4f);
    EXPECT_NEAR(kDiagonal, r.high, 1e-4f);
    const Interval viaCases = WireBoxRange(start, end, kMin, kMax);
    EXPECT_EQ(r.low, viaCases.low);
    EXPECT_EQ(r.high, viaCases.high);

    // A hit only close to the end needs many halvings but stays within 12.
    const Line late{Point(-40, 5, 5), kUp}, lateEnd{Point(10.5f, 5, 5), kUp};
    const Interval near = SearchWireHit(late, lateEnd, kMin, kMax);
    EXPECT_FALSE(near.IsUnbounded());
}

TEST(WireClipRanges, FarMoveGivesZeros)
{
    const qnvRevolvedLinearToolTrace trace(Point(100, 100, 100), kUp, Point(120, 100, 100), kUp);
    const qnvWireClipRanges r = ComputeWireClipRanges(1.0f, trace, kMin, kMax, kUp, 2, 7);
    const float all[8] = {r.startLow,      r.startHigh,      r.endLow,      r.endHigh,
                          r.startGuideLow, r.startGuideHigh, r.endGuideLow, r.endGuideHigh};
    for (float v : all)
        EXPECT_EQ(0.0f, v) << "guide ranges too are zero when the wire misses";
    EXPECT_TRUE(
        SearchWireHit({Point(100, 100, 100), kUp}, {Point(120, 100, 100), kUp}, kMin, kMax).IsUnbounded());
}

TEST(WireClipRanges, InflationWidensTheBoxAlongItsDiagonal)
{
    const float inflation = 3.0f;
    const float push = inflation / std::sqrt(3.0f);
    const qnvRevolvedLinearToolTrace trace(Point(2, 5, 5), kUp, Point(8, 5, 5), kUp);
    const qnvWireClipRanges r = ComputeWireClipRanges(inflation, trace, kMin, kMax, Point(), 0, 0);
    EXPECT_NEAR(-5 - push, r.startLow, 1e-5f);
    EXPECT_NEAR(5 + push, r.startHigh, 1e-5f);
}

struct GuideCase
{
    const char* name;
    Point normal;
    float a, b;
    bool ranged;
    float low, high;
};

const GuideCase kGuideCases[] = {
    {"horizontal planes", kUp, 2, 7, true, 1, 6},
    {"offsets in either order", kUp, 7, 2, true, 1, 6},
    {"tilted normal", Point(0, 0, 2), 4, 14, true, 1, 6},
    {"planes parallel to the wire", Point(1, 0, 0), 2, 7, false, 0, 0},
    {"zero normal", Point(0, 0, 0), 2, 7, false, 0, 0},
    {"equal offsets", kUp, 3, 3, false, 0, 0},
    {"offsets within 1e-6", kUp, 3, 3.0000005f, false, 0, 0},
};

TEST(WireClipRanges, GuideRanges)
{
    // The wire stands at z = 1 at the start and z = 2 at the end.
    const Line start{Point(5, 5, 1), kUp}, end{Point(6, 5, 2), kUp};
    for (const GuideCase& c : kGuideCases)
    {
        SCOPED_TRACE(c.name);
        const qnvWireClipRanges r = ComputeWireClipRanges(0.0f, start, end, kMin, kMax, c.normal, c.a, c.b);
        EXPECT_NEAR(c.low, r.startGuideLow, 1e-6f);
        EXPECT_NEAR(c.high, r.startGuideHigh, 1e-6f);
        EXPECT_NEAR(c.ranged ? c.low - 1 : 0.0f, r.endGuideLow, 1e-6f);
        EXPECT_NEAR(c.ranged ? c.high - 1 : 0.0f, r.endGuideHigh, 1e-6f);
    }
    const Interval parallel = PlanePairRange(Point(0, 0, 0), kUp, Point(1, 0, 0), 0, 1);
    EXPECT_EQ(-FLT_MAX, parallel.low);
    EXPECT_EQ(FLT_MAX, parallel.high);
}

TEST(WireClipRanges, NullVectorsThrow)
{
    const Line line{Point(5, 5, 5), kUp};
    EXPECT_EQ("Can't normalize null vector.",
              sitest::Message([&] { ComputeWireClipRanges(0, line, line, kMin, kMin, Point(), 0, 0); }));
    // Opposite axes interpolate to zero half way.
    EXPECT_EQ("Can't normalize null vector.", sitest::Message(
                                                  [&] {
                                                      WireLineAt(line, {Point(5, 5, 5), -kUp}, 0.5f);
                                                  }));
}
} // namespace
} // namespace wire_clip_ranges_test
