/*
 * Checks the set operations on arcs of the unit circle, where an arc runs clockwise from its start
 * to its end direction and flags mark it as full, empty or exactly half. Fixed cases cover
 * construction, normalising, complement, intersection, splitting and rotation, including ends so
 * close that they count as one direction. The intersection of three arcs is then compared with an
 * independent angle model on many random inputs. Warnings are read from a debug message capture,
 * which has to exist before the arcs that may cause them are built.
 */
#include "SolidIntersection/FaceScanning/qnvUnitCircleSegment.h"

#include "DebugMessageCapture.h"
#include "Oracles/ArcSetOracle.h"

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace unit_circle_segment_test
{
using Ardeval::SI::FaceScanning::qnvUnitCircleSegment;
using Vector2d = qnvUnitCircleSegment::Vector2d;

// Stops the build if a member is added that needs its own copying or destruction, so arcs can be
// copied byte by byte.
static_assert(std::is_trivially_copyable<qnvUnitCircleSegment>::value, "unit circle arcs are plain values");

namespace
{
// Listed in clockwise order, so an arc from one to the next is a quarter, while the way back, such
// as right to up, covers three quarters.
const Vector2d kUp(0.0f, 1.0f), kRight(1.0f, 0.0f), kDown(0.0f, -1.0f), kLeft(-1.0f, 0.0f);

std::string Describe(const qnvUnitCircleSegment& a)
{
    std::ostringstream text;
    text << "[(" << a.start.x << "," << a.start.y << ") -> (" << a.end.x << "," << a.end.y << ")"
         << (a.full ? " full" : "") << (a.empty ? " empty" : "") << (a.half ? " half" : "") << "]";
    return text.str();
}

// Sets the ends directly, without the normalising of FromDirections. An arc wider than a half
// therefore stays as wide as given, and the half flag keeps its default of false even for up to
// down.
qnvUnitCircleSegment Arc(const Vector2d& s, const Vector2d& e)
{
    qnvUnitCircleSegment a;
    a.start = s;
    a.end = e;
    a.full = false;
    a.empty = false;
    return a;
}

void ExpectArc(const char* what, const qnvUnitCircleSegment& actual, const Vector2d& s, const Vector2d& e,
               bool half)
{
    SCOPED_TRACE(what);
    SCOPED_TRACE(Describe(actual));
    EXPECT_FALSE(actual.empty);
    EXPECT_FALSE(actual.full);
    EXPECT_NEAR(s.x, actual.start.x, 1e-6f);
    EXPECT_NEAR(s.y, actual.start.y, 1e-6f);
    EXPECT_NEAR(e.x, actual.end.x, 1e-6f);
    EXPECT_NEAR(e.y, actual.end.y, 1e-6f);
    EXPECT_EQ(half, actual.half);
}

// Full and empty arcs both start and end at up, so only the flags tell them apart. The ends are
// compared exactly because they are set, not computed.
void ExpectCanonical(const qnvUnitCircleSegment& actual, bool full)
{
    SCOPED_TRACE(Describe(actual));
    EXPECT_EQ(kUp, actual.start);
    EXPECT_EQ(kUp, actual.end);
    EXPECT_EQ(full, actual.full);
    EXPECT_EQ(!full, actual.empty);
    EXPECT_FALSE(actual.half);
}

std::vector<std::string> Warnings(const sitest::DebugMessageCapture& capture, const char* text)
{
    std::vector<std::string> found;
    for (const std::string& line : capture.Lines())
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    return found;
}

// The two escaped bytes are the degree sign in UTF-8. The search compares bytes, so the message
// has to use the same encoding.
constexpr const char* kHalfWarning =
    "Warning: HalfCircle-Segment was initialized with segment greater than 180\xc2\xb0!";
// Matched letter for letter, spelling included. If the message were worded differently, the random
// test would find nothing and could no longer report a fourth arc.
constexpr const char* kFourthWarning =
    "Warning: There is an unexpected forth circle-interval while intersecting!";
} // namespace

TEST(UnitCircleSegment, ConstructionAndNormalisation)
{
    // Has to come before the table, since the arcs are built, and may warn, while the table is
    // initialised.
    sitest::DebugMessageCapture capture(true);
    struct Case
    {
        const char* name;
        qnvUnitCircleSegment arc;
        bool empty;
        bool full;
        Vector2d start, end;
        bool half;
        bool warns;
    };
    // Ends this far apart still count as one direction. Such an arc is empty or full depending on
    // how it was built, but keeps the ends it was given.
    const float tiny = 1e-5f;
    // Right to up is 270 degrees clockwise. FromDirections cuts it at the opposite of its start,
    // giving right to left, and warns; FromDirectionsOrFull keeps the full width silently. This is
    // the only row that warns, hence the single warning counted after the loop.
    const Case cases[] = {
        {"quarter", qnvUnitCircleSegment::FromDirections(kUp, kRight), false, false, kUp, kRight, false,
         false},
        {"three quarters cut to a half", qnvUnitCircleSegment::FromDirections(kRight, kUp), false, false,
         kRight, kLeft, true, true},
        {"exact half", qnvUnitCircleSegment::FromDirections(kUp, kDown), false, false, kUp, kDown, true,
         false},
        {"coincident ends", qnvUnitCircleSegment::FromDirections(kUp, Vector2d(tiny, 1.0f - tiny / 2)), true,
         false, kUp, Vector2d(tiny, 1.0f - tiny / 2), false, false},
        {"coincident ends, full", qnvUnitCircleSegment::FromDirectionsOrFull(kUp, Vector2d(tiny, 1.0f), true),
         false, true, kUp, Vector2d(tiny, 1.0f), false, false},
        {"coincident ends, not full", qnvUnitCircleSegment::FromDirectionsOrFull(kUp, kUp, false), true,
         false, kUp, kUp, false, false},
        {"wide arc kept without normalising", qnvUnitCircleSegment::FromDirectionsOrFull(kRight, kUp, false),
         false, false, kRight, kUp, false, false},
        {"full value", qnvUnitCircleSegment::FullOrEmpty(true), false, true, kUp, kUp, false, false},
        {"empty value", qnvUnitCircleSegment::FullOrEmpty(false), true, false, kUp, kUp, false, false},
        {"default", qnvUnitCircleSegment(), true, false, kUp, kUp, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(Describe(c.arc));
        EXPECT_EQ(c.empty, c.arc.empty);
        EXPECT_EQ(c.full, c.arc.full);
        EXPECT_NEAR(c.start.x, c.arc.start.x, 1e-7f);
        EXPECT_NEAR(c.start.y, c.arc.start.y, 1e-7f);
        EXPECT_NEAR(c.end.x, c.arc.end.x, 1e-7f);
        EXPECT_NEAR(c.end.y, c.arc.end.y, 1e-7f);
        EXPECT_EQ(c.half, c.arc.half);
    }
    EXPECT_EQ(1u, Warnings(capture, kHalfWarning).size());

    // A whole circle stays whole and never becomes a half.
    qnvUnitCircleSegment full;
    full.CopyNormalized(qnvUnitCircleSegment::FullOrEmpty(true));
    EXPECT_TRUE(full.full);
    EXPECT_FALSE(full.half);
}

TEST(UnitCircleSegment, WarningOnlyWithDebugMessages)
{
    sitest::DebugMessageCapture silent(false);
    // The same arc that warns in the test above, now with debug messages off.
    qnvUnitCircleSegment::FromDirections(kRight, kUp);
    EXPECT_TRUE(silent.Lines().empty());
}

TEST(UnitCircleSegment, ComplementIntersectSplitAndRotate)
{
    // Reused by all the calls below, so each check of an empty output also shows that the call
    // overwrote what the previous one had left there.
    qnvUnitCircleSegment out, out2, out3;
    const qnvUnitCircleSegment quarter = qnvUnitCircleSegment::FromDirections(kUp, kRight);

    qnvUnitCircleSegment::FullOrEmpty(true).GetComplement(out);
    ExpectCanonical(out, false);
    qnvUnitCircleSegment::FullOrEmpty(false).GetComplement(out);
    ExpectCanonical(out, true);
    // The complement swaps the ends and is not cut to a half: a quarter leaves 270 degrees.
    quarter.GetComplement(out);
    ExpectArc("line 149", out, kRight, kUp, false);

    // A full arc gives the other one back.
    qnvUnitCircleSegment::FullOrEmpty(true).IntersectTwo(quarter, out, out2);
    ExpectArc("line 153", out, kUp, kRight, false);
    EXPECT_TRUE(out2.empty);
    quarter.IntersectTwo(qnvUnitCircleSegment::FullOrEmpty(true), out, out2);
    ExpectArc("line 156", out, kUp, kRight, false);
    EXPECT_TRUE(out2.empty);
    qnvUnitCircleSegment::FullOrEmpty(false).IntersectTwo(quarter, out, out2);
    EXPECT_TRUE(out.empty && out2.empty);

    // Three quarters each, overlapping at both ends: two pieces.
    Arc(kRight, kUp).IntersectTwo(Arc(kLeft, kDown), out, out2);
    // In clockwise degrees from up, the arcs cover 90 to 360 and 270 to 540. They share 270 to 360
    // and, one turn on, 90 to 180.
    ExpectArc("line 163", out, kLeft, kUp, false);
    ExpectArc("line 164", out2, kRight, kDown, false);

    // Ends 1.05e-5 apart are two pieces to the sector intersection but one
    // direction here: the piece too short to count gives way to the other.
    Arc(Vector2d(0.866021f, 0.500008f), Vector2d(-0.499999f, 0.866026f))
        .IntersectTwo(Arc(Vector2d(-0.500008f, 0.866021f), Vector2d(-0.866021f, 0.500008f)), out, out2);
    // Clockwise from up, the remaining piece runs from 60 to 300 degrees and the dropped one lies
    // near 330. The remaining piece spans 240 degrees without being cut, so IntersectTwo does not
    // normalise its results.
    ExpectArc("short first piece", out, Vector2d(0.866021f, 0.500008f), Vector2d(-0.866021f, 0.500008f),
              false);
    EXPECT_TRUE(out2.empty);

    // One piece, normalised.
    Arc(kUp, kDown).Intersect(Arc(kRight, kLeft), out);
    ExpectArc("line 168", out, kRight, kDown, false);
    Arc(kUp, kRight).Intersect(Arc(kDown, kLeft), out);
    EXPECT_TRUE(out.empty);

    // Split of a half at its middle.
    Arc(kUp, kDown).SplitAtDirection(kRight, out, out2, out3);
    // The opposite direction, left, lies outside this half, so there is only one cut and the third
    // output stays empty.
    ExpectArc("line 174", out, kUp, kRight, false);
    ExpectArc("line 175", out2, kRight, kDown, false);
    EXPECT_TRUE(out3.empty);
    // At a direction whose opposite lies inside too: three pieces, the middle one a half turn.
    const float h = static_cast<float>(std::sqrt(0.5));
    // The direction need not have unit length, but the new ends do. Clockwise from up, the arc
    // covers 90 to 360 and is cut at 135 and at the opposite 315, giving pieces of 45, 180 and 45
    // degrees.
    Arc(kRight, kUp).SplitAtDirection(Vector2d(1.0f, -1.0f), out, out2, out3);
    ExpectArc("three pieces, first", out, kRight, Vector2d(h, -h), false);
    ExpectArc("three pieces, middle", out2, Vector2d(h, -h), Vector2d(-h, h), true);
    ExpectArc("three pieces, last", out3, Vector2d(-h, h), kUp, false);
    // The opposite direction at the arc's end counts as outside.
    Arc(kRight, kUp).SplitAtDirection(kDown, out, out2, out3);
    // Down is at 180 degrees and its opposite at 360, exactly the arc's end. Cutting there as well
    // would add an empty third piece.
    ExpectArc("end excluded, first", out, kRight, kDown, false);
    ExpectArc("end excluded, second", out2, kDown, kUp, true);
    EXPECT_TRUE(out3.empty);
    // Outside: a normalised copy.
    quarter.SplitAtDirection(Vector2d(-1.0f, 0.5f), out, out2, out3);
    ExpectArc("line 185", out, kUp, kRight, false);
    EXPECT_TRUE(out2.empty && out3.empty);
    // A zero vector has no direction, so the call throws. The first output held a quarter from the
    // call before, so finding it empty afterwards shows that the outputs are cleared before the
    // exception leaves.
    EXPECT_THROW(quarter.SplitAtDirection(Vector2d(0.0f, 0.0f), out, out2, out3), qncadcamException);
    EXPECT_TRUE(out.empty && out2.empty && out3.empty);

    qnvUnitCircleSegment turned = quarter;
    // The argument is the direction that up is turned to, here a quarter turn clockwise.
    turned.Rotate(kRight);
    ExpectArc("line 192", turned, kRight, kDown, false);
}

namespace
{
// Directions from a few angles, nudged by amounts around the coincidence
// tolerance, and random ones.
Vector2d RandomDirection(std::mt19937& random)
{
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> step(0, 11);
    // Slightly wider than plus or minus pi, so the whole circle can be hit.
    std::uniform_real_distribution<double> any(-3.2, 3.2);
    // Sizes on both sides of the 1e-5 range used in the fixed cases, so that ends of different
    // arcs nearly meet, sometimes as one direction and sometimes as two.
    const double nudges[] = {0.0, 1e-6, -1e-6, 4e-6, -4e-6, 9e-6, -9e-6, 2e-5, -2e-5, 1e-4};
    std::uniform_int_distribution<int> nudge(0, 9);
    // One draw in four is a free angle; the others are multiples of 30 degrees plus a nudge, which
    // makes shared ends frequent.
    double angle =
        kind(random) == 0 ? any(random) : step(random) * (sioracle::kTwoPi / 12.0) + nudges[nudge(random)];
    return Vector2d(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
}

qnvUnitCircleSegment RandomArc(std::mt19937& random)
{
    std::uniform_int_distribution<int> kind(0, 19);
    const int k = kind(random);
    if (k == 0)
        return qnvUnitCircleSegment::FullOrEmpty(true);
    const Vector2d s = RandomDirection(random);
    // Three draws in twenty give opposite ends, because exact halves would hardly ever come up by
    // chance. Wider arcs stay uncut, since FromDirectionsOrFull does not normalise.
    const Vector2d e = k < 4 ? -s : RandomDirection(random);
    return qnvUnitCircleSegment::FromDirectionsOrFull(s, e, false);
}

// Passes on the ends and the full and empty flags but not the half flag, so the model judges an
// arc by its extent alone.
sioracle::AngleArc Model(const qnvUnitCircleSegment& a)
{
    return sioracle::ArcFromEnds(a.start.x, a.start.y, a.end.x, a.end.y, a.full, a.empty);
}
} // namespace

// The intersection of three arcs has at most three pieces; the search looks
// for inputs where the two-step intersection finds a fourth one.
TEST(UnitCircleSegment, IntersectThreeAgainstAngleSetsAndTheFourthArcSearch)
{
    sitest::DebugMessageCapture capture(true);
    // A fixed seed repeats the same inputs on each run. The standard distributions may differ
    // between library implementations, so a trial number identifies an input only within one of
    // them.
    std::mt19937 random(20240611u);
    int compared = 0;
    for (int trial = 0; trial < 40000; ++trial)
    {
        const qnvUnitCircleSegment self = RandomArc(random), a = RandomArc(random), b = RandomArc(random);
        qnvUnitCircleSegment out[3];
        // Drops the messages of earlier trials, so that a warning found below belongs to this one.
        capture.Clear();
        self.IntersectThree(a, b, out[0], out[1], out[2]);
        const bool fourth = !Warnings(capture, kFourthWarning).empty();
        if (fourth)
        {
            ADD_FAILURE() << "fourth arc for " << Describe(self) << " " << Describe(a) << " " << Describe(b);
        }
        // Away from every end, a direction lies in the result exactly when it lies in all three.
        const sioracle::AngleArc ms = Model(self), ma = Model(a), mb = Model(b);
        for (int k = 0; k < 64; ++k)
        {
            // Takes 64 angles about 0.1 apart. The small shift per trial, up to 0.004 in the last
            // one, keeps the trials from testing the same directions again and again.
            const double angle = -3.1 + k * (6.2 / 63.0) + trial * 1e-7;
            double nearest =
                std::min(sioracle::DistanceToEnds(ms, angle),
                         std::min(sioracle::DistanceToEnds(ma, angle), sioracle::DistanceToEnds(mb, angle)));
            for (const qnvUnitCircleSegment& o : out)
                nearest = std::min(nearest, sioracle::DistanceToEnds(Model(o), angle));
            // Close to an end, rounding and dropped short pieces may decide either way. The margin
            // is well above the 1e-5 range and the largest nudge of 1e-4, and it covers the ends
            // of the results too.
            if (nearest < 1e-3)
                continue;
            const bool expected = sioracle::Contains(ms, angle) && sioracle::Contains(ma, angle) &&
                                  sioracle::Contains(mb, angle);
            bool actual = false;
            for (const qnvUnitCircleSegment& o : out)
                actual = actual || sioracle::Contains(Model(o), angle);
            ++compared;
            if (expected != actual)
            {
                ADD_FAILURE() << "angle " << angle << " expected " << expected << " for " << Describe(self)
                              << " " << Describe(a) << " " << Describe(b) << " got " << Describe(out[0])
                              << " " << Describe(out[1]) << " " << Describe(out[2]);
                // Stops at the first mismatch, because one wrong arc would otherwise report many
                // angles.
                return;
            }
        }
    }
    // Guards against a test that compares nothing: of the 2,560,000 sampled angles, more than
    // 500,000 have to pass the margin.
    EXPECT_GT(compared, 500000);
}
} // namespace unit_circle_segment_test
