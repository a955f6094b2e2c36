// The wire intersector: its step and partition counts (with the limit on
// scanned partitions), the move classification, the wire segments, and the
// cut on every nail of all three directions of a three-direction stock
// against a brute-force capsule sweep.
#include "DebugMessageCapture.h"
#include "ExceptionMessage.h"
#include "Oracles/WireSweepOracle.h"
#include "ThreeAxisCutSupport.h"

#include "SolidIntersection/FaceScanning/qnvWireIntersector.h"
#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

#include <testsupport/AllocationCounting.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace wire_intersector_test
{
using namespace Ardeval;

namespace
{
using P3 = cadcam::qnTPoint3d<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Segment = qnvDirectedSegment;
using Counts = qnvWireIntersector::StepCounts;

P3 Unit(P3 p)
{
    p.Normalize();
    return p;
}

// Builds a cutter for the whole surface: default interleaving, and the field pool taken from the
// surface's own intersection structures, so the surface has to outlive the wire. The constructor
// takes the length before the infinite flag, the helper the other way round. The defaults give an
// infinite wire, for which no length needs to be passed.
std::unique_ptr<qnvWireIntersector> MakeWire(qnvListSurface& surface, float radius, float maxStep,
                                             bool infinite = true, float wireLength = 0.0f)
{
    return std::make_unique<qnvWireIntersector>(
        surface, surface.GetIntersectionStructures().Get(FieldInterleaving()).GetFieldPool(),
        sitest::OptionsFor(FieldInterleaving()), radius, wireLength, infinite, maxStep);
}

// A Z surface over [0, 8]^2 for the tests that do not cut.
struct SmallSurface
{
    // Eight nails per axis with spacing 1 and the first at 0.5 stand at 0.5, 1.5 .. 7.5 in x and
    // y. The surface must be initialized before the nails can be filled with material from 0 to 8.
    SmallSurface() : surface(qnvCoordinateSelector(2u))
    {
        const Scaling axis(8, 1.0f, 7.0f, 0.5f);
        surface.Initialize(axis, axis, 0.0f, 8.0f);
        surface.SetAllToDefault(0.0f, 8.0f);
    }
    qnvListSurface surface;
};

// A wire of length 8 standing at the origin and turned by theta about y.
Segment Turned(float theta)
{
    // The lower end stays at the origin whatever theta is, so between Turned(0) and Turned(theta)
    // only the upper end travels, by the chord 16 sin(theta / 2), and the mean travel of the two
    // ends is half of that. For 0.505 rad the chord is about 3.997 and the mean about 1.999, the
    // figures behind the rotation counts below.
    return Segment(P3(0, 0, 0), P3(8.0f * std::sin(theta), 0.0f, 8.0f * std::cos(theta)));
}

// One row of the count table: the wire at both ends of the move, the step length handed to the
// intersector, the settings text active while it counts, and the two counts expected from it.
struct CountCase
{
    const char* name;
    Segment seg0, seg1;
    float maxStep;
    const char* settings;
    std::int64_t steps, partitions;
};

// Length 10 makes the partition quotient of a translation, length / (10 x travel), simply 1 /
// travel.
const Segment kStanding(P3(0, 0, 0), P3(0, 0, 10));

Segment Shifted(const Segment& s, float dx)
{
    return Segment(s.start + P3(dx, 0, 0), s.end + P3(dx, 0, 0));
}

TEST(WireIntersector, StepAndPartitionCounts)
{
    // Worked rows: a shift of 0.0078125 gives 10 / 0.078125 + 1 = 129 partitions; 10 / 9995 gives
    // 999.5, truncated to 999, plus 1 = 1000, reached without the cap; 0.0009765625 gives 1024 and
    // is capped. Where an end does not move the smaller travel is zero, and one partition is
    // expected instead of a division by zero.
    const CountCase cases[] = {
        // Translation: one step; max length / (10 x smaller travel) + 1, at most 1000.
        {"translation", kStanding, Shifted(kStanding, 1.0f), 1.0f, "", 1, 2},
        {"short translation", kStanding, Shifted(kStanding, 0.0078125f), 1.0f, "", 1, 129},
        {"quotient just below 1000", kStanding, Shifted(kStanding, 10.0f / 9995.0f), 1.0f, "", 1, 1000},
        {"quotient above 1000", kStanding, Shifted(kStanding, 0.0009765625f), 1.0f, "", 1, 1000},
        {"one end stays", kStanding, Segment(P3(0, 0, 0), P3(0, 0, 12)), 1.0f, "", 1, 1},
        {"no travel", kStanding, kStanding, 1.0f, "", 1, 1},
        // 0.005 rad truncates to one step; the step is the whole mean travel.
        {"rotation by 0.005", Turned(0.0f), Turned(0.005f), 1.0f, "", 1, 401},
        // 50 angular steps, but the travel allows 7: steps of the largest length.
        {"travel-bound rotation", Turned(0.0f), Turned(0.505f), 0.3f, "", 7, 27},
        // 50 angular steps within the 64 the travel allows: mean travel / 50 per step.
        {"angle-bound rotation", Turned(0.0f), Turned(0.505f), 0.03125f, "", 50, 201},
        // Near the limit the counts stay exactly as counted.
        {"fine steps below the limit", Turned(0.0f), Turned(0.505f), 1.5e-3f, "WireMaxStepAngle=1e-6\n", 1333,
         5334},
    };
    // For the rotations the smaller of the angular and the travel count is expected. 1.999 / 0.3
    // rounds up to 7 steps and 8 / 0.3 + 1 truncates to 27 partitions. With 50 angular steps each
    // step is 1.999 / 50, about 0.04, which is longer than the maxStep of 0.03125, and 8 / 0.04 +
    // 1 gives 201.
    SmallSurface s;
    for (const CountCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The settings object is made before the wire and lives to the end of the iteration, so
        // construction and counting both run under this row's text and the next row starts with
        // its own.
        sitest::DebugMessageCapture settings(false, c.settings);
        const auto wire = MakeWire(s.surface, 0.5f, c.maxStep);
        const Counts counts = wire->ComputeStepCounts(c.seg0, c.seg1);
        EXPECT_EQ(c.steps, counts.steps);
        EXPECT_EQ(c.partitions, counts.partitions);
    }
}

// The limit applies to the product of steps and partitions, and a product of exactly 10,000,000
// still passes: 3 x 3333333 = 9,999,999 is accepted, 3 x 3333334 = 10,000,002 is not. The last row
// has a product that does not fit 64 bits, so a plain multiplication followed by a comparison
// could not be relied on to refuse it.
TEST(WireIntersector, ScannedPartitionLimit)
{
    struct LimitCase
    {
        std::int64_t steps, partitions;
        bool exceeds;
    } const cases[] = {{1000, 10000, false},        {1000, 10001, true},  {3, 3333333, false},
                       {3, 3333334, true},          {1, 10000000, false}, {1, 10000001, true},
                       {INT64_MAX, INT64_MAX, true}};
    for (const LimitCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.steps) + " x " + std::to_string(c.partitions));
        Counts counts;
        counts.steps = c.steps;
        counts.partitions = c.partitions;
        EXPECT_EQ(c.exceeds, qnvWireIntersector::ExceedsScanLimit(counts));
    }
}

// CountSteps returns the bare counts, while ComputeStepCounts also refuses those over the scan
// limit. The message has to name the setting and the step length because these are the two inputs
// that drive the counts up.
TEST(WireIntersector, CountsBeyondTheLimitFailNamingTheSettingAndStepLength)
{
    SmallSurface s;
    {
        // 1999 steps of 8000 partitions each.
        sitest::DebugMessageCapture settings(false, "WireMaxStepAngle=1e-6\n");
        // The travel count, 1.999 / 0.001 rounded up to 1999, is the smaller one here, as 1e-6 rad
        // per step would allow 505,000. The product of about 16 million lies over the limit of 10
        // million.
        const auto wire = MakeWire(s.surface, 0.5f, 1e-3f);
        const std::string message =
            sitest::Message([&] { wire->ComputeStepCounts(Turned(0.0f), Turned(0.505f)); });
        EXPECT_NE(std::string::npos, message.find("WireMaxStepAngle")) << message;
        EXPECT_NE(std::string::npos, message.find("step length 0.001")) << message;
    }
    {
        // Counts far beyond 32 bits are counted exactly, then refused.
        sitest::DebugMessageCapture settings(false, "WireMaxStepAngle=1e-12\n");
        const auto wire = MakeWire(s.surface, 0.5f, 1e-12f);
        const Counts counts = wire->CountSteps(Turned(0.0f), Turned(0.505f));
        EXPECT_GT(counts.steps, std::int64_t(INT_MAX));
        EXPECT_GT(counts.partitions, std::int64_t(INT_MAX));
        // 0.505 rad / 1e-12 rad is 5.05e11 steps, fewer than the roughly 2e12 the travel would
        // allow. The tolerance of 1e6 is about two parts in a million and leaves room for the
        // rounding of float input.
        EXPECT_NEAR(5.05e11, double(counts.steps), 1e6);
        EXPECT_NE("no error",
                  sitest::Message([&] { wire->ComputeStepCounts(Turned(0.0f), Turned(0.505f)); }));
        // A whole move fails the same way instead of looping.
        wire->clipRanges = qnvWireClipRanges();
        qnvSolidIntersectResult result;
        // The same turn of 0.505 rad, placed in the middle of the stock. With zero clip ranges the
        // infinite wire is only 4r = 2 long, but the angular count does not depend on the length,
        // so the move still asks for about 5e11 steps. If the limit were not applied inside
        // Intersect, this call would practically never return.
        const qnvRevolvedLinearToolTrace trace(P3(4, 4, 0), P3(0, 0, 1), P3(4, 4, 0),
                                               P3(std::sin(0.505f), 0, std::cos(0.505f)));
        EXPECT_NE(std::string::npos, sitest::Message(
                                         [&] {
                                             wire->Intersect(result, trace, MoveStampInfo(),
                                                             qnvIntersectionRequest(wire->GetOptions()));
                                         })
                                         .find("WireMaxStepAngle"));
    }
}

// Both predicates are static and look only at the two end segments. Planar asks for more than four
// end points in one plane: a turn about a resting lower end lies in a plane and is still expected
// to be non-planar. The two properties are independent, as the last row has both.
TEST(WireIntersector, MoveClassification)
{
    struct ClassCase
    {
        const char* name;
        Segment seg0, seg1;
        bool planar, crossing;
    } const cases[] = {
        {"translation in a plane", kStanding, Shifted(kStanding, 2.0f), true, false},
        {"turn in the xz plane", Turned(0.0f),
         Segment(P3(3, 0, 0), P3(3 + 8 * std::sin(0.3f), 0, 8 * std::cos(0.3f))), true, false},
        {"tilt out of the plane", Turned(0.0f), Segment(P3(3, 0, 0), P3(3, 2, 8)), false, false},
        {"no travel at the lower end", Turned(0.0f), Turned(0.3f), false, false},
        {"turned beyond a right angle, crossing", Segment(P3(-4, 0, 1), P3(4, 0, 2)),
         Segment(P3(3, 1, 0), P3(-3, -1, -1)), false, true},
        {"turned beyond a right angle, apart", Segment(P3(-4, 0, 1), P3(4, 0, 2)),
         Segment(P3(3, 5, 0), P3(-3, 4, -1)), false, false},
        {"turned beyond a right angle, overlapping", Segment(P3(-4, 0, 1), P3(4, 0, 2)),
         Segment(P3(3, 0, 0), P3(-3, 0, -1)), true, true},
    };
    // Crossing does not mean that the wires touch. In the first crossing row both segments pass
    // over x = y = 0, one at z = 1.5 and the other at z = -0.5, so they cross only when seen from
    // above. The row named apart turns just as far, but its second wire stays at y = 4 to 5 while
    // the first lies at y = 0.
    for (const ClassCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.planar, qnvWireIntersector::IsPlanarMove(c.seg0, c.seg1));
        EXPECT_EQ(c.crossing, qnvWireIntersector::IsCrossingMove(c.seg0, c.seg1));
    }
}

// The wire stands at z = 3 pointing up with r = 0.5. The finite one covers 3 to 3 + 4 = 7. The
// infinite one takes the clip range -2 .. 5 and adds 1 at each end, so it covers 3 - 2 - 1 = 0 to
// 3 + 5 + 1 = 9. An empty range therefore still yields a wire of positive length.
TEST(WireIntersector, WireSegments)
{
    SmallSurface s;
    const qnvSolidPosition at(P3(1, 2, 3), P3(0, 0, 1));
    const auto finite = MakeWire(s.surface, 0.5f, 1.0f, false, 4.0f);
    const Segment f = finite->WireSegment(at, -10.0f, 10.0f);
    EXPECT_EQ(P3(1, 2, 3), f.start);
    EXPECT_EQ(P3(1, 2, 7), f.end) << "a finite wire spans [0, length] whatever the clip range";
    const auto infinite = MakeWire(s.surface, 0.5f, 1.0f, true);
    const Segment i = infinite->WireSegment(at, -2.0f, 5.0f);
    EXPECT_EQ(P3(1, 2, 0), i.start) << "the clip range widened by 2r";
    EXPECT_EQ(P3(1, 2, 9), i.end);
    const Segment missing = infinite->WireSegment(at, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(4 * 0.5f, missing.directions.length) << "zero clip ranges leave a wire of 4r";
}

// ---------------------------------------------------------------- the cut against the oracle

enum class MoveKind
{
    general,
    planar,
    crossing,
    // Crossing in a vertical plane: nails parallel to it meet the turning
    // wire on both sides of the pivot.
    planarCrossing,
    guided
};

// One move in world coordinates with the classification expected of it. The axes a0 and a1 have to
// be unit vectors, since clip ranges and the wire length are applied to them as distances along
// the wire. A zero guide normal means that the move has no guide planes.
struct WireMove
{
    const char* name;
    MoveKind kind;
    P3 p0, a0, p1, a1;
    bool infinite;
    float wireLength;
    P3 guideNormal;
    float guideA, guideB;
    float maxStep;
};

const P3 kUp(0, 0, 1);
constexpr float kRadius = 0.6f;
constexpr float kSize = 8.0f;

// The kind has to hold in the frames of all three nail directions, because the check classifies
// the move anew in each. Three rows do pass guide planes but are listed as general or planar: a
// zero normal, equal offsets and planes parallel to the wire give no usable guide, and the move
// has to be cut as if none had been passed.
const WireMove kMoves[] = {
    {"translation", MoveKind::planar, P3(1.6f, 2.3f, 4), kUp, P3(6.2f, 5.4f, 4.5f), kUp, true, 0, P3(), 0, 0,
     0.5f},
    {"rotation by 0.005 (one step)", MoveKind::general, P3(2, 2.5f, 4), kUp, P3(6, 3.5f, 4),
     P3(std::sin(0.005f), 0, std::cos(0.005f)), true, 0, P3(), 0, 0, 0.5f},
    {"tilting rotation", MoveKind::general, P3(2, 2, 4), Unit(P3(-0.3f, 0, 1)), P3(6, 5, 4),
     Unit(P3(0.3f, 0.2f, 1)), true, 0, P3(), 0, 0, 0.5f},
    {"turn beyond a right angle, crossing", MoveKind::crossing, P3(4, 4, 4), Unit(P3(1, 0.2f, 0.3f)),
     P3(4.3f, 4.1f, 4.2f), Unit(P3(-0.9f, 0.4f, -0.2f)), true, 0, P3(), 0, 0, 1.0f},
    {"turn beyond a right angle in a vertical plane", MoveKind::planarCrossing, P3(4, 4, 4),
     Unit(P3(1, 0, 0.3f)), P3(4.2f, 4, 4.1f), Unit(P3(-1, 0, 0.25f)), true, 0, P3(), 0, 0, 1.0f},
    {"finite wire", MoveKind::general, P3(2, 2, 1), Unit(P3(0.3f, 0, 1)), P3(5, 6, 2), Unit(P3(0, 0.2f, 1)),
     false, 3.0f, P3(), 0, 0, 0.5f},
    {"guide planes", MoveKind::guided, P3(2, 3, 4), Unit(P3(-0.2f, 0, 1)), P3(6, 4, 4),
     Unit(P3(0.25f, 0.1f, 1)), true, 0, kUp, 1, 7, 0.5f},
    {"guide planes, zero normal", MoveKind::general, P3(2, 3, 4), Unit(P3(-0.2f, 0, 1)), P3(6, 4, 4),
     Unit(P3(0.25f, 0.1f, 1)), true, 0, P3(), 1, 7, 0.5f},
    {"guide planes, equal offsets", MoveKind::general, P3(2, 3, 4), Unit(P3(-0.2f, 0, 1)), P3(6, 4, 4),
     Unit(P3(0.25f, 0.1f, 1)), true, 0, kUp, 3, 3, 0.5f},
    {"guide planes parallel to the wire", MoveKind::planar, P3(1.6f, 2.3f, 4), kUp, P3(6.2f, 5.4f, 4.5f), kUp,
     true, 0, P3(1, 0, 0), 1, 7, 0.5f},
    {"missing the box", MoveKind::planar, P3(8.9f, 4, 4), kUp, P3(8.9f, 6, 4), kUp, true, 0, P3(), 0, 0,
     0.5f},
    {"planar, in a vertical plane", MoveKind::planar, P3(2, 4, 4), kUp, P3(6, 4, 3), Unit(P3(0.4f, 0, 1)),
     true, 0, P3(), 0, 0, 0.5f},
};

sioracle::WireVec V(const P3& p)
{
    return {p.x, p.y, p.z};
}

double Coord(const sioracle::WireVec& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

float Coord(const P3& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// World to the frame of the nails of direction d (grid axes first, the nail
// axis last, heights from the base offset).
P3 ToNailFrame(const P3& p, int d, float base)
{
    // The axes are rotated cyclically: d = 0 gives (y, z, x), d = 1 gives (z, x, y) and d = 2
    // leaves (x, y, z). A cyclic change keeps lengths, angles and handedness, so the move keeps
    // its shape in each frame. The base offset is subtracted because the nails store heights
    // relative to it.
    return P3(Coord(p, (d + 1) % 3), Coord(p, (d + 2) % 3), Coord(p, d) - base);
}
// A direction has no position, so the base offset must not be subtracted; doing so would tilt the
// wire.
P3 AxisToNailFrame(const P3& a, int d)
{
    return P3(Coord(a, (d + 1) % 3), Coord(a, (d + 2) % 3), Coord(a, d));
}

// The wire positions of the move at the step borders, in double, as the
// wire intersector interpolates them.
std::vector<sioracle::WireSeg> StepPositions(const WireMove& m, const qnvWireClipRanges& c, double r,
                                             std::int64_t steps)
{
    using sioracle::WireSeg;
    using sioracle::WireVec;
    const auto at = [](const WireVec& p, const WireVec& d, double t) {
        return WireVec{p.x + d.x * t, p.y + d.y * t, p.z + d.z * t};
    };
    const auto lerp = [](const WireVec& a, const WireVec& b, double t) {
        return WireVec{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    };
    const WireVec P0 = V(m.p0), P1 = V(m.p1), d0 = V(m.a0), d1 = V(m.a1);
    WireSeg s0, s1;
    if (m.infinite)
    {
        // The same widening by 2r that the WireSegments test expects of an infinite wire. It puts
        // the rounded wire ends beyond the clip range, where they leave no mark of their own on
        // the stock.
        s0 = {at(P0, d0, c.startLow - 2 * r), at(P0, d0, c.startHigh + 2 * r)};
        s1 = {at(P1, d1, c.endLow - 2 * r), at(P1, d1, c.endHigh + 2 * r)};
    }
    else
    {
        s0 = {P0, at(P0, d0, m.wireLength)};
        s1 = {P1, at(P1, d1, m.wireLength)};
    }
    // Guiding needs an infinite wire and a guide range at both ends of the move. If either range
    // is zero at both bounds, the end points of the wire are interpolated directly.
    const bool guided = m.infinite && !(c.startGuideLow == 0 && c.startGuideHigh == 0) &&
                        !(c.endGuideLow == 0 && c.endGuideHigh == 0);
    // The first entry is the start segment itself, also for a guided move, so the result holds
    // steps + 1 positions and step i runs from entry i to entry i + 1.
    std::vector<WireSeg> positions{s0};
    for (std::int64_t i = 1; i <= steps; ++i)
    {
        const double t = double(i) / double(steps);
        if (!guided)
        {
            positions.push_back({lerp(s0.start, s1.start, t), lerp(s0.end, s1.end, t)});
            continue;
        }
        // A guided wire is held by its two points on the guide planes. These points move linearly
        // and the wire is the line through them, whereas the unguided branch moves the wire's end
        // points linearly. The two give different surfaces as soon as the wire turns.
        const WireVec g0 = lerp(at(P0, d0, c.startGuideLow), at(P1, d1, c.endGuideLow), t);
        const WireVec g1 = lerp(at(P0, d0, c.startGuideHigh), at(P1, d1, c.endGuideHigh), t);
        WireVec u{g1.x - g0.x, g1.y - g0.y, g1.z - g0.z};
        const double n = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
        u = {u.x / n, u.y / n, u.z / n};
        // Lengths along u are counted from the lower guide point, while the clip range is counted
        // from the wire's reference point, so the guide offset is subtracted. That offset differs
        // between start and end: taking the larger one and widening by the difference w covers
        // both. With offsets -3 and -3.5, mm is -3 and w is 0.5, so a clipLow of -4 becomes -4 + 3
        // - 0.5 = -1.5, before the 2r.
        const double mm = std::max(c.startGuideLow, c.endGuideLow);
        const double w = std::fabs(c.startGuideLow - c.endGuideLow);
        positions.push_back(
            {at(g0, u, c.startLow - mm - w - 2 * r), at(g0, u, c.startHigh - mm + w + 2 * r)});
    }
    return positions;
}

// The largest distance of a step's tetrahedron from the wire positions it
// stands for: a quarter of the twist of one partition.
double HullExcess(const std::vector<sioracle::WireSeg>& positions, std::int64_t partitions)
{
    double excess = 0.0;
    for (std::size_t k = 1; k < positions.size(); ++k)
    {
        const auto& a = positions[k - 1];
        const auto& b = positions[k];
        const double tx = (b.end.x - b.start.x) - (a.end.x - a.start.x);
        const double ty = (b.end.y - b.start.y) - (a.end.y - a.start.y);
        const double tz = (b.end.z - b.start.z) - (a.end.z - a.start.z);
        excess = std::max(excess, std::sqrt(tx * tx + ty * ty + tz * tz) / (4.0 * double(partitions)));
    }
    return excess;
}

// A cube of side 8 filled with material and carrying n x n nails in each of the three directions.
// The nails stand in the middle of their cells, so for n = 8 they are at 0.5 .. 7.5, and for n =
// 32 at 0.125 .. 7.875.
struct Stock
{
    explicit Stock(int n)
    {
        const float spacing = kSize / float(n);
        const Scaling axis(n, spacing, spacing * float(n - 1), 0.5f * spacing);
        cadcam::qn3dBoundingBox<float> world;
        workpiece.SetDirectionMode(true);
        workpiece.InitializeWorldFromScaling(axis, axis, axis, world, spacing);
        for (int d = 0; d < 3; ++d)
            workpiece.GetSurface(d).SetAllToDefault(0.0f, kSize);
    }
    qnvExtFieldWorkpiece workpiece;
};

// The material of an untouched nail, in world heights (the surface keeps
// heights within its range).
sioracle::LineInterval Material(const qnvListSurface& surface)
{
    // Has to be read before the cut, as it takes nail (0, 0) as the pattern for the whole surface
    // and expects its first two entries to be the bottom and top of the material.
    const qnvSurfaceElementList& nail = *surface.GetNail(0, 0);
    const double base = surface.GetBaseOffset();
    return {nail[0].height + base, nail[1].height + base};
}

// The removed part of a nail that held `material`, in world heights.
std::vector<sioracle::LineInterval> Removed(const qnvListSurface& surface, int i, int j,
                                            const sioracle::LineInterval& material)
{
    const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
    const double base = surface.GetBaseOffset();
    std::vector<sioracle::LineInterval> out;
    double from = material.low;
    // A nail lists its remaining material as pairs of bottom and top, in rising order, and the
    // removed parts are the gaps between them. With material 0 .. 8 and heights 0, 2, 5, 8 the
    // loop finds nothing below 0, then [2, 5], and nothing is left above 8. An empty nail skips
    // the loop and reports 0 .. 8 as removed.
    for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
    {
        const double lo = nail[k].height + base, hi = nail[k + 1].height + base;
        // An exact comparison works for an untouched end because both sides are the same stored
        // height plus the same base, computed alike in double.
        if (lo > from)
            out.push_back({from, lo});
        from = hi;
    }
    if (from < material.high)
        out.push_back({from, material.high});
    return out;
}

std::string Describe(const std::vector<sioracle::LineInterval>& v)
{
    std::ostringstream s;
    for (const auto& p : v)
        s << "[" << p.low << ", " << p.high << "] ";
    return s.str();
}

// Cuts the move out of every nail direction and checks every nail:
// oracle(r) within the cut within oracle(r + hull excess + sampling gap).
// With a step window only the steps first .. last are cut, the first from
// the move's start.
void CheckMoveAgainstOracle(const WireMove& m, int n, int first = -1, int last = -1)
{
    SCOPED_TRACE(std::string(m.name) + ", " + std::to_string(n) + " nails per axis");
    const std::string window =
        first < 0 ? std::string()
                  : "WireMinStep=" + std::to_string(first) + "\nWireMaxStep=" + std::to_string(last) + "\n";
    sitest::DebugMessageCapture settings(false, window);
    Stock stock(n);
    const P3 boxMin(0, 0, 0), boxMax(kSize, kSize, kSize);
    const qnvRevolvedLinearToolTrace world(m.p0, m.a0, m.p1, m.a1);
    // Clip ranges are distances along the wire, so one computation in world coordinates serves the
    // three nail frames.
    const qnvWireClipRanges clip =
        ComputeWireClipRanges(2 * kRadius, world, boxMin, boxMax, m.guideNormal, m.guideA, m.guideB);

    Counts counts;
    bool anyRemoved = false;
    sioracle::LineInterval material[3];
    for (int d = 0; d < 3; ++d)
    {
        qnvListSurface& surface = stock.workpiece.GetSurface(d);
        material[d] = Material(surface);
        const float base = surface.GetBaseOffset();
        auto wire = MakeWire(surface, kRadius, m.maxStep, m.infinite, m.wireLength);
        wire->clipRanges = clip;
        // The intersector works in the frame of its own nails, so the move is converted for each
        // direction while the oracle stays in world coordinates.
        const qnvRevolvedLinearToolTrace local(ToNailFrame(m.p0, d, base), AxisToNailFrame(m.a0, d),
                                               ToNailFrame(m.p1, d, base), AxisToNailFrame(m.a1, d));
        qnvSolidIntersectResult result;
        wire->Intersect(result, local, MoveStampInfo(), qnvIntersectionRequest(wire->GetOptions()));
        bool changed = false;
        wire->Finish(changed);
        const Segment seg0 = wire->WireSegment(
            qnvSolidPosition(local.GetStoredStartPosition(), local.GetStoredStartDirection()), clip.startLow,
            clip.startHigh);
        const Segment seg1 =
            wire->WireSegment(qnvSolidPosition(local.GetStoredEndPosition(), local.GetStoredEndDirection()),
                              clip.endLow, clip.endHigh);
        // Overwritten for each direction, and the value of the last one is used for the oracle.
        // This relies on the count depending only on lengths and angles, which are the same in the
        // three frames.
        counts = wire->CountSteps(seg0, seg1);
        const bool planar = m.kind == MoveKind::planar || m.kind == MoveKind::planarCrossing;
        const bool crossing = m.kind == MoveKind::crossing || m.kind == MoveKind::planarCrossing;
        EXPECT_EQ(planar, qnvWireIntersector::IsPlanarMove(seg0, seg1)) << d;
        EXPECT_EQ(crossing, qnvWireIntersector::IsCrossingMove(seg0, seg1)) << d;
        (void)changed;
        anyRemoved = anyRemoved || result.nailsChanged;
    }

    // Confirms that the guide planes really took effect in the guided move and were dropped in the
    // others, as a row could otherwise pass without testing what its name says.
    EXPECT_EQ(m.kind == MoveKind::guided, clip.startGuideLow != clip.startGuideHigh);
    std::vector<sioracle::WireSeg> positions = StepPositions(m, clip, kRadius, counts.steps);
    if (first >= 0)
    {
        // Step i reaches position i + 1; the first cut step starts from the move's start.
        std::vector<sioracle::WireSeg> cut{positions.front()};
        // For the window 2 .. 4 the list becomes the positions 0, 3, 4, 5: one long step from the
        // start and then two ordinary ones. The second condition stops at the end of a move with
        // fewer steps. The excess below is taken from this shortened list, so the larger twist of
        // the long step is allowed for.
        for (int i = first; i <= last && i + 1 < int(positions.size()); ++i)
            cut.push_back(positions[std::size_t(i) + 1]);
        positions = cut;
    }
    // Dense enough that neighbouring samples lie within 0.02 of each other.
    double travel = 0.0;
    for (std::size_t k = 1; k < positions.size(); ++k)
        for (const auto& [a, b] : {std::make_pair(positions[k - 1].start, positions[k].start),
                                   std::make_pair(positions[k - 1].end, positions[k].end)})
            travel = std::max(travel, std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                                                (b.z - a.z) * (b.z - a.z)));
    // The longest path of either wire end in one step sets the sample count for the steps: a path
    // of 0.5 needs 25 samples of 0.02, and short steps still get 8.
    const sioracle::WireSweepOracle oracle(positions, std::max(8, int(std::ceil(travel / 0.02))));
    const double excess = HullExcess(positions, counts.partitions);
    // The cut lies between two sweeps. The thinner one has to be removed completely, and nothing
    // outside the thicker one may be removed. The thicker one allows for the tetrahedra bulging
    // past the true surface and for the gaps between the oracle's samples; the 2e-3 on both radii
    // absorbs float rounding.
    const double inner = kRadius - 2e-3, outer = kRadius + excess + oracle.SamplingGap() + 2e-3;
    const double tol = 2e-3;

    int failures = 0;
    bool oracleCuts = false;
    // The loops end after five bad nails, which keeps the output readable when a whole move is cut
    // wrongly.
    for (int d = 0; d < 3 && failures < 5; ++d)
    {
        const qnvListSurface& surface = stock.workpiece.GetSurface(d);
        const auto& su = surface.GetScalingU();
        const auto& sv = surface.GetScalingV();
        sioracle::WireVec direction;
        (d == 0 ? direction.x : d == 1 ? direction.y : direction.z) = 1.0;
        for (int i = 0; i < su.count && failures < 5; ++i)
            for (int j = 0; j < sv.count && failures < 5; ++j)
            {
                sioracle::WireVec origin;
                const int u = (d + 1) % 3, v = (d + 2) % 3;
                (u == 0 ? origin.x : u == 1 ? origin.y : origin.z) = su.origin + float(i) * su.spacing;
                (v == 0 ? origin.x : v == 1 ? origin.y : origin.z) = sv.origin + float(j) * sv.spacing;
                const auto cut = Removed(surface, i, j, material[d]);
                // Clipped to the material, since the oracle covers the endless line of the nail
                // and the cut can only remove what was there. The upper bound needs no clipping,
                // because it only has to contain the cut.
                const auto must =
                    sioracle::Clip(oracle.Cover(origin, direction, inner), material[d].low, material[d].high);
                const auto may = oracle.Cover(origin, direction, outer);
                oracleCuts = oracleCuts || !must.empty();
                const bool holds = sioracle::CoveredBy(must, cut, tol) && sioracle::CoveredBy(cut, may, tol);
                if (!holds)
                {
                    ++failures;
                    ADD_FAILURE() << "direction " << d << " nail (" << i << ", " << j << ") at ("
                                  << Coord(origin, 0) << ", " << Coord(origin, 1) << ", " << Coord(origin, 2)
                                  << "): cut " << Describe(cut) << " must " << Describe(must) << " may "
                                  << Describe(may);
                }
            }
    }
    EXPECT_EQ(oracleCuts, anyRemoved);
}

TEST(WireIntersector, CutEqualsCapsuleSweepOnEveryNail8)
{
    for (const WireMove& m : kMoves)
        CheckMoveAgainstOracle(m, 8);
}

// Sixteen times as many nails per direction as in the previous test, so only four moves are
// repeated. The names must match the table exactly, as a name that matches no row runs no check.
TEST(WireIntersector, CutEqualsCapsuleSweepOnEveryNail32)
{
    for (const char* name :
         {"translation", "tilting rotation", "turn beyond a right angle, crossing", "guide planes"})
        for (const WireMove& m : kMoves)
            if (std::string(m.name) == name)
                CheckMoveAgainstOracle(m, 32);
}

TEST(WireIntersector, MoveSymmetricAboutZeroGivesSymmetricEnds)
{
    // A horizontal wire of length 4 centred at z = 0, turning in the
    // horizontal plane: the lower end of every nail mirrors its upper end.
    qnvListSurface surface(qnvCoordinateSelector(2u));
    const Scaling axis(16, 0.5f, 7.5f, 0.25f);
    surface.Initialize(axis, axis, -4.0f, 8.0f);
    surface.SetAllToDefault(-4.0f, 4.0f);
    auto wire = MakeWire(surface, 0.7f, 0.5f, false, 4.0f);
    // The trace is given in nail heights, so -base puts the wire at world height zero, the middle
    // of the material from -4 to 4.
    const float base = surface.GetBaseOffset();
    const qnvRevolvedLinearToolTrace trace(P3(1, 2, -base), P3(1, 0, 0), P3(3, 5, -base),
                                           P3(std::cos(0.5f), std::sin(0.5f), 0));
    qnvSolidIntersectResult result;
    wire->Intersect(result, trace, MoveStampInfo(), qnvIntersectionRequest(wire->GetOptions()));
    ASSERT_TRUE(result.nailsChanged);
    int cutNails = 0;
    for (int i = 0; i < axis.count; ++i)
        for (int j = 0; j < axis.count; ++j)
        {
            const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
            // A nail cut through its middle has four heights, and nail[1] and nail[2] bound the
            // gap. A nail right under the wire is open from -0.7 to 0.7, far from the ends of the
            // material, so a nail touched by the wire cannot merely lose an end. The count after
            // the loop makes sure that enough nails were compared.
            if (nail.size() != 4)
                continue;
            ++cutNails;
            const float lower = nail[1].height + base, upper = nail[2].height + base;
            EXPECT_NEAR(-lower, upper, 1e-4f) << "nail (" << i << ", " << j << ")";
        }
    EXPECT_GT(cutNails, 10);
}

TEST(WireIntersector, ChangedBoxIsTheWireMoveGrownByTheRadius)
{
    SmallSurface s;
    auto wire = MakeWire(s.surface, 0.5f, 1.0f, false, 3.0f);
    const qnvRevolvedLinearToolTrace trace(P3(1, 1, 1), kUp, P3(5, 2, 2), P3(1, 0, 0));
    qnvSolidIntersectResult result;
    wire->Intersect(result, trace, MoveStampInfo(), qnvIntersectionRequest(wire->GetOptions()));
    // The wire goes from (1, 1, 1) .. (1, 1, 4) to (5, 2, 2) .. (8, 2, 2). The box of these four
    // points is (1, 1, 1) to (8, 2, 4), and the radius of 0.5 is added on each side. The 8.5 in x
    // lies beyond the stock, so the box is not clipped to it.
    const float expected[6] = {0.5f, 0.5f, 0.5f, 8.5f, 2.5f, 4.5f};
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(expected[k], wire->changedBox[k]) << k;
    EXPECT_TRUE(result.nailsChanged);
    EXPECT_FALSE(result.bufferPending || result.runOpen || result.airMove);
}

TEST(WireIntersector, StepWindowCutsFromTheStartToItsSteps)
{
    // With WireMinStep = 2 the one cut step reaches from the start segment
    // to the wire of step 3; with 2 .. 4, on to steps 4 and 5.
    for (const WireMove& m : kMoves)
        if (std::string(m.name) == "tilting rotation" || std::string(m.name) == "finite wire")
        {
            CheckMoveAgainstOracle(m, 8, 2, 2);
            CheckMoveAgainstOracle(m, 8, 2, 4);
        }
}

// The nail end heights of a Z surface, row by row.
std::vector<float> Heights(const qnvListSurface& surface, int count)
{
    std::vector<float> out;
    for (int j = 0; j < count; ++j)
        for (int i = 0; i < count; ++i)
        {
            const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
            out.push_back(float(nail.size()));
            for (std::size_t k = 0; k < nail.size(); ++k)
                out.push_back(nail[k].height);
        }
    return out;
}

TEST(WireIntersector, InterleavedPassesCutWhatOnePassCuts)
{
    // Three passes over every third row together leave the nails one pass leaves.
    SmallSurface whole, split;
    const qnvRevolvedLinearToolTrace trace(P3(1, 1, 1), Unit(P3(0.2f, 0, 1)), P3(6, 5, 2),
                                           Unit(P3(-0.3f, 0.1f, 1)));
    auto one = MakeWire(whole.surface, 0.5f, 0.5f, false, 5.0f);
    qnvSolidIntersectResult result;
    one->Intersect(result, trace, MoveStampInfo(), qnvIntersectionRequest(one->GetOptions()));
    ASSERT_TRUE(result.nailsChanged);
    for (int k = 0; k < 3; ++k)
    {
        // Each pass has its own structure and field pool for its rows, and the options have to
        // carry the same interleaving. The surface is shared by the three passes, so their cuts
        // add up. Exact equality with the single pass means that a nail's result must not depend
        // on which other rows are cut with it.
        const FieldInterleaving pass(3, k);
        qnvIntersectionStructure structure(split.surface, pass);
        qnvWireIntersector part(split.surface, structure.GetFieldPool(), sitest::OptionsFor(pass), 0.5f, 5.0f,
                                false, 0.5f);
        part.Intersect(result, trace, MoveStampInfo(), qnvIntersectionRequest(part.GetOptions()));
    }
    EXPECT_EQ(Heights(whole.surface, 8), Heights(split.surface, 8));
}

TEST(WireIntersector, ReportOnlyMoveLeavesTheNails)
{
    SmallSurface s;
    const std::vector<float> before = Heights(s.surface, 8);
    auto wire = MakeWire(s.surface, 0.5f, 0.5f, false, 5.0f);
    qnvIntersectionRequest probe(wire->GetOptions());
    // Switches off the cutting and leaves the rest of the request as the options set it. Finish is
    // called as well, so that a cut put off until then would also show in the comparison.
    probe.cut = false;
    qnvSolidIntersectResult result;
    wire->Intersect(result, qnvRevolvedLinearToolTrace(P3(1, 1, 1), kUp, P3(6, 5, 2), kUp), MoveStampInfo(),
                    probe);
    bool changed = true;
    wire->Finish(changed);
    EXPECT_EQ(before, Heights(s.surface, 8));
}

TEST(WireIntersector, TiltedWiresOfOrdinaryMovesStayFarBelowTheLimit)
{
    // Wires tilting by up to 50 degrees along a move of 100 with steps of 0.1.
    SmallSurface s;
    const auto wire = MakeWire(s.surface, 0.1f, 0.1f);
    for (float degrees : {1.0f, 10.0f, 30.0f, 50.0f})
    {
        const float a = degrees * 3.14159265f / 180.0f;
        // A wire of length 100 that turns about its middle while the middle travels 100 in x. The
        // product has to stay below a tenth of the limit, so that ordinary tilting moves keep a
        // wide margin to being refused.
        const Segment seg0(P3(0, 0, -50), P3(0, 0, 50));
        const Segment seg1(P3(100 - 50 * std::sin(a), 0, -50 * std::cos(a)),
                           P3(100 + 50 * std::sin(a), 0, 50 * std::cos(a)));
        const Counts counts = wire->ComputeStepCounts(seg0, seg1);
        EXPECT_LT(counts.steps * counts.partitions, qnvWireIntersector::kMaxScannedPartitions / 10)
            << degrees;
    }
}

TEST(WireIntersector, CutsWithoutAllocatingOnceWarm)
{
    // The second pass over the same moves finds every buffer grown and every
    // nail already private.
    SmallSurface s;
    auto wire = MakeWire(s.surface, 0.5f, 0.5f, false, 5.0f);
    // The three moves differ in kind, so that different paths through the intersector are warmed
    // up: a general tilt, a turn beyond a right angle, and a move within a vertical plane.
    const qnvRevolvedLinearToolTrace moves[] = {
        qnvRevolvedLinearToolTrace(P3(1, 1, 1), Unit(P3(0.2f, 0, 1)), P3(6, 5, 2), Unit(P3(-0.3f, 0.1f, 1))),
        qnvRevolvedLinearToolTrace(P3(1, 6, 1), Unit(P3(1, 0.2f, 0.3f)), P3(1.3f, 6.1f, 1.2f),
                                   Unit(P3(-0.9f, 0.4f, -0.2f))),
        qnvRevolvedLinearToolTrace(P3(2, 4, 4), kUp, P3(6, 4, 3), Unit(P3(0.4f, 0, 1)))};
    const qnvIntersectionRequest request(wire->GetOptions());
    std::size_t allocations[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass)
    {
        // A new counter for each pass. The wire, the moves and the request are made before it, so
        // only the cutting and the result object are counted.
        testsupport::AllocationCounter counter;
        for (const auto& trace : moves)
        {
            qnvSolidIntersectResult result;
            wire->Intersect(result, trace, MoveStampInfo(), request);
        }
        allocations[pass] = counter.Count();
    }
    EXPECT_GT(allocations[0], 0u) << "the cold pass makes the nails private";
    EXPECT_EQ(0u, allocations[1]);
}

TEST(WireIntersector, MinStepSkipsTheFirstSteps)
{
    // With WireMinStep = 2 the first cut step reaches from the start to the
    // wire of step 3: nothing of the move before it is left out.
    SmallSurface a, b;
    const qnvRevolvedLinearToolTrace trace(P3(1, 1, 1), kUp, P3(6, 1, 1), Unit(P3(0.5f, 0, 1)));
    for (int pass = 0; pass < 2; ++pass)
    {
        sitest::DebugMessageCapture settings(false, pass == 0 ? "" : "WireMinStep=2\nWireMaxStep=2\n");
        qnvListSurface& surface = pass == 0 ? a.surface : b.surface;
        auto wire = MakeWire(surface, 0.5f, 0.5f, false, 5.0f);
        qnvSolidIntersectResult result;
        wire->Intersect(result, trace, MoveStampInfo(), qnvIntersectionRequest(wire->GetOptions()));
    }
    // Counted without a step window, on the same finite wire and end positions as the trace. Step
    // 2 ends at position 3, so the move needs more than three steps; otherwise the window would
    // reach the end and the whole move could not remove more.
    const auto steps = [&]
    {
        auto wire = MakeWire(a.surface, 0.5f, 0.5f, false, 5.0f);
        return wire->CountSteps(Segment(P3(1, 1, 1), P3(1, 1, 6)),
                                Segment(P3(6, 1, 1), P3(6, 1, 1) + Unit(P3(0.5f, 0, 1)) * 5.0f));
    }();
    ASSERT_GT(steps.steps, 3);
    // Every nail the one cut step removes is removed by the whole move too,
    // and the whole move removes more.
    int onlyWhole = 0;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
        {
            const auto& full = *a.surface.GetNail(i, j);
            const auto& part = *b.surface.GetNail(i, j);
            // Two heights mean an untouched nail here: the wire keeps between z = 1 and z = 6, so
            // with its radius of 0.5 it leaves material at the bottom and the top, and a cut nail
            // has more than two heights.
            if (part.size() > 2)
            {
                EXPECT_GT(full.size(), 2u) << i << ", " << j;
            }
            if (full.size() > 2 && part.size() == 2)
                ++onlyWhole;
        }
    EXPECT_GT(onlyWhole, 0);
}
} // namespace
} // namespace wire_intersector_test
