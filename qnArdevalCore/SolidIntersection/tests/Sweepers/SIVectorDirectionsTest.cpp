/*
 * Builds direction records from tables of vectors and compares them with references computed in
 * double by the sioracle helpers. A qnvUnitVectorDirections holds a vector, its XY direction and
 * its flags; qnvVectorDirections adds a length and the full vector, and qnvDirectedSegment adds
 * the two end points, so the tests climb in that order. ExpectConsistent and ExpectSameRecord are
 * shared by the tests of the operations: the first recomputes what a record should hold from its
 * own vector, the second demands exact equality. Warnings are read through a DebugMessageCapture
 * that lives only as long as the test or block that declares it.
 */
#include "SolidIntersection/Sweepers/qnvSIVectorDirections.h"

#include "DebugMessageCapture.h"
#include "Oracles/DirectionRecordOracle.h"

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace si_vector_directions_test
{
using Ardeval::qnvDirectedSegment;
using Ardeval::qnvUnitVectorDirections;
using Ardeval::qnvVectorDirections;
using Point = cadcam::qnTPoint3d<float>;
using Vec3 = sioracle::Vec3d;

// Adding a member with its own copy constructor or destructor to one of these records stops the
// build here.
static_assert(std::is_trivially_copyable<qnvUnitVectorDirections>::value,
              "direction records are plain values");
static_assert(std::is_trivially_copyable<qnvVectorDirections>::value, "direction records are plain values");
static_assert(std::is_trivially_copyable<qnvDirectedSegment>::value, "direction records are plain values");

namespace
{
// Half-widths of the zero bands: kXY for x, y and lengths, kZ for z. The z band is ten times
// wider, so 5e-6 counts as zero in z but not in x or y. A value exactly on the band still counts
// as zero, while Up(kXY) does not.
const float kXY = 1e-6f;
const float kZ = 1e-5f;
const float kInf = std::numeric_limits<float>::infinity();

// Steps to the next float towards plus infinity, the smallest possible change. For a negative
// argument this moves towards zero, which is why the tables write -Up(kXY), not Up(-kXY), to step
// outside the band on the negative side.
float Up(float v)
{
    return std::nextafter(v, kInf);
}
// Steps towards minus infinity, so Down(kXY) is just inside the band and Down(-kXY) is just
// outside it.
float Down(float v)
{
    return std::nextafter(v, -kInf);
}

// Widening float to double is exact, so the reference starts from precisely the value that the
// record was given or has stored.
Vec3 ToVec(const Point& p)
{
    return {p.x, p.y, p.z};
}
Vec3 ToVec(const qnvUnitVectorDirections& u)
{
    return {u.x, u.y, u.z};
}

std::string Describe(const Point& p)
{
    std::ostringstream text;
    // Nine significant digits tell any two floats apart. With the default six, kXY and Up(kXY)
    // would print alike in a failure message.
    text.precision(9);
    text << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return text.str();
}

// Compares flag by flag, so that a failure names the flag that differs.
void ExpectFlags(const sioracle::DirectionFlags& expected, const qnvUnitVectorDirections& u)
{
    EXPECT_EQ(expected.yIsZero, u.yIsZero);
    EXPECT_EQ(expected.xIsZero, u.xIsZero);
    EXPECT_EQ(expected.isVertical, u.isVertical);
    EXPECT_EQ(expected.zIsZero, u.zIsZero);
    EXPECT_EQ(expected.pointsUp, u.pointsUp);
}

// The invariant every record keeps: flags follow from the stored vector and
// xyDirection is the unit XY part, (0, 0) when vertical.
void ExpectConsistent(const qnvUnitVectorDirections& u)
{
    // The flags are recomputed from the stored vector, not from the constructor's input, so the
    // check also works for records produced by turning, negating or mirroring.
    const sioracle::DirectionFlags flags = sioracle::FlagsOf(ToVec(u));
    ExpectFlags(flags, u);
    const std::array<double, 2> xy = sioracle::UnitXY(ToVec(u), flags);
    // The reference is in double and the record in float, so a unit component may differ by a few
    // float steps; one step just above 1 is about 1.2e-7.
    EXPECT_NEAR(xy[0], u.xyDirection.x, 3e-7);
    EXPECT_NEAR(xy[1], u.xyDirection.y, 3e-7);
}

// Exact comparison, meant for records that must carry their values over unrounded. Zeros of either
// sign compare equal, so a component that went from 0 to -0 passes.
void ExpectSameRecord(const qnvUnitVectorDirections& a, const qnvUnitVectorDirections& b)
{
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
    EXPECT_EQ(a.xyDirection.x, b.xyDirection.x);
    EXPECT_EQ(a.xyDirection.y, b.xyDirection.y);
    // The braces fill DirectionFlags by position, so this order has to follow the declaration of
    // its fields.
    ExpectFlags({b.yIsZero, b.xIsZero, b.isVertical, b.zIsZero, b.pointsUp}, a);
}

// Directions on and beside the tolerance bands, and a few off unit length.
std::vector<Point> DirectionTable()
{
    // Some rows work as pairs. (5e-6, 0, 1) and (1, 0, 5e-6) use one value that is outside the XY
    // band but inside the z band, so mixing up the two bands fails. (kXY, kXY, 1) has both
    // components on the band while its XY length, about 1.41e-6, is past it, which tells a test
    // per component from a test of the length.
    return {
        {0.0f, 0.0f, 0.0f},    {0.0f, 0.0f, 1.0f},      {0.0f, 0.0f, -1.0f},  {1.0f, 0.0f, 0.0f},
        {0.0f, -1.0f, 0.0f},   {0.6f, 0.0f, 0.8f},      {0.6f, -0.8f, 0.0f},  {kXY, 0.0f, 1.0f},
        {Up(kXY), 0.0f, 1.0f}, {Down(kXY), 0.0f, 1.0f}, {-kXY, 0.0f, -1.0f},  {-Up(kXY), 0.0f, -1.0f},
        {0.0f, kXY, 1.0f},     {0.0f, -Up(kXY), 1.0f},  {kXY, kXY, 1.0f},     {Up(kXY), Up(kXY), 1.0f},
        {5e-7f, 0.0f, 1.0f},   {1.0f, 0.0f, kZ},        {1.0f, 0.0f, Up(kZ)}, {1.0f, 0.0f, Down(kZ)},
        {0.0f, 1.0f, -kZ},     {0.0f, 1.0f, -Up(kZ)},   {1.0f, 0.0f, 5e-6f},  {5e-6f, 0.0f, 1.0f},
        {0.0f, 0.0f, 1e-4f}, // squared length 1e-8: the zero direction, silently
        {2.0f, 0.0f, 0.0f},    {0.5f, 0.5f, 0.5f},      {0.0f, 0.0f, -3.0f},
    };
}

// Sine and cosine of one angle, in the order in which the rotation methods take them.
struct Turn
{
    float s;
    float c;
};

std::vector<Turn> TurnTable()
{
    const float s30 = 0.5f;
    const float c30 = static_cast<float>(std::sqrt(3.0) / 2.0);
    // Each pair satisfies s * s + c * c = 1, so a turn keeps lengths. The list holds no turn, both
    // quarter turns and a half turn, which give exact results on axis vectors, and three oblique
    // angles such as 30 degrees, which force rounding.
    return {{0.0f, 1.0f},  {1.0f, 0.0f},  {-1.0f, 0.0f}, {s30, c30},
            {-0.6f, 0.8f}, {0.8f, -0.6f}, {0.0f, -1.0f}};
}

// Keeps only the lines with this one warning, so other debug output cannot change the counts that
// the tests compare.
std::vector<std::string> WarningLines(const sitest::DebugMessageCapture& capture)
{
    std::vector<std::string> warnings;
    for (const std::string& line : capture.Lines())
    {
        if (line.find("Warning: A qnvUnitVectorDirections got non normalized point!") != std::string::npos)
            warnings.push_back(line);
    }
    return warnings;
}
} // namespace

TEST(UnitVectorDirections, ConstructorMatchesReferenceOnAndNearTheBands)
{
    sitest::DebugMessageCapture capture(true);
    for (const Point& d : DirectionTable())
    {
        SCOPED_TRACE(Describe(d));
        // The capture spans the whole loop; clearing it here ties the warning count below to this
        // one direction.
        capture.Clear();
        const qnvUnitVectorDirections u(d);
        const sioracle::UnitReference expected = sioracle::ReferenceUnit(ToVec(d));
        // Exact on purpose: the reference is narrowed to float and must then equal the stored
        // component, with no tolerance that could hide a wrong decision at the band.
        EXPECT_EQ(static_cast<float>(expected.stored[0]), u.x);
        EXPECT_EQ(static_cast<float>(expected.stored[1]), u.y);
        EXPECT_EQ(static_cast<float>(expected.stored[2]), u.z);
        ExpectFlags(expected.flags, u);
        EXPECT_NEAR(expected.xyDirection[0], u.xyDirection.x, 3e-7);
        EXPECT_NEAR(expected.xyDirection[1], u.xyDirection.y, 3e-7);
        // A vertical record stores (0, 0) as its XY direction, but the getter answers (0, 1), so
        // its callers always receive a vector of length one for it.
        if (u.isVertical)
            EXPECT_EQ(cadcam::qnTPoint2d<float>(0.0f, 1.0f), u.GetXYDirection());
        else
            EXPECT_EQ(u.xyDirection, u.GetXYDirection());
        EXPECT_EQ(expected.warns ? 1u : 0u, WarningLines(capture).size());
    }
}

TEST(UnitVectorDirections, WarningLineFormatAndSwitch)
{
    {
        // The inner block ends this capture before the silent one further down is set up, so the
        // two never overlap.
        sitest::DebugMessageCapture capture(true);
        const qnvUnitVectorDirections u(Point(2.0f, 0.0f, 0.0f));
        // A vector that is not of unit length is reported but stored as given: x stays 2 and is
        // not scaled to 1.
        EXPECT_EQ(2.0f, u.x);
        const std::vector<std::string> warnings = WarningLines(capture);
        ASSERT_EQ(1u, warnings.size());
        // The expected line is this prefix, a source line number and then the suffix. The number
        // is cut out and only required to be positive, so editing the source does not break the
        // test.
        const std::string prefix = "VELMOR: qnvSIVectorDirections.cpp (";
        const std::string suffix = "):\t Warning: A qnvUnitVectorDirections got non normalized point!";
        EXPECT_EQ(0u, warnings[0].find(prefix)) << warnings[0];
        // Has to stop the test when it fails: the subtractions below are unsigned and would wrap
        // round for a shorter line.
        ASSERT_GE(warnings[0].size(), prefix.size() + suffix.size());
        EXPECT_EQ(suffix, warnings[0].substr(warnings[0].size() - suffix.size()));
        const std::string number =
            warnings[0].substr(prefix.size(), warnings[0].size() - prefix.size() - suffix.size());
        EXPECT_GT(std::stoi(number), 0) << number;
    }
    sitest::DebugMessageCapture silent(false);
    const qnvUnitVectorDirections u(Point(2.0f, 0.0f, 0.0f));
    EXPECT_TRUE(silent.Lines().empty());
}

TEST(UnitVectorDirections, DefaultIsTheZeroRecord)
{
    // The default record must equal the one built from a zero vector. With all components zero it
    // counts as vertical, yet it does not point up.
    const qnvUnitVectorDirections u;
    ExpectSameRecord(qnvUnitVectorDirections(Point(0.0f, 0.0f, 0.0f)), u);
    EXPECT_TRUE(u.yIsZero && u.xIsZero && u.isVertical && u.zIsZero);
    EXPECT_FALSE(u.pointsUp);
}

TEST(UnitVectorDirections, NegatedAndMirroredAreInvolutions)
{
    for (const Point& d : DirectionTable())
    {
        SCOPED_TRACE(Describe(d));
        const qnvUnitVectorDirections u(d);

        const qnvUnitVectorDirections negated = u.Negated();
        EXPECT_EQ(-u.x, negated.x);
        EXPECT_EQ(-u.y, negated.y);
        EXPECT_EQ(-u.z, negated.z);
        EXPECT_EQ(-u.xyDirection.x, negated.xyDirection.x);
        EXPECT_EQ(-u.xyDirection.y, negated.xyDirection.y);
        // Negating has to bring pointsUp up to date: (0, 0, 1) points up, its negative does not,
        // and a z within the band gives the same zero flag on both sides.
        ExpectConsistent(negated);
        // Applied twice, the operation must give back the very same bits apart from the sign of
        // zero, so it may flip signs but not normalise again.
        ExpectSameRecord(u, negated.Negated());

        const qnvUnitVectorDirections mirrored = u.MirroredZ();
        EXPECT_EQ(u.x, mirrored.x);
        EXPECT_EQ(u.y, mirrored.y);
        EXPECT_EQ(-u.z, mirrored.z);
        // Mirroring touches only z, so the XY direction has to come through unchanged, also for a
        // vertical record, where it is (0, 0).
        EXPECT_EQ(u.xyDirection, mirrored.xyDirection);
        ExpectConsistent(mirrored);
        ExpectSameRecord(u, mirrored.MirroredZ());
    }
}

TEST(UnitVectorDirections, RotatedMatchesRotationMatrices)
{
    // Every direction is combined with all 49 pairs of a turn about Z and a following tilt about
    // X.
    const std::vector<Turn> turns = TurnTable();
    for (const Point& d : DirectionTable())
    {
        const qnvUnitVectorDirections u(d);
        for (const Turn& about : turns)
        {
            for (const Turn& tilt : turns)
            {
                SCOPED_TRACE(Describe(d) + " z turn " + std::to_string(about.s) + "," +
                             std::to_string(about.c) + " x turn " + std::to_string(tilt.s) + "," +
                             std::to_string(tilt.c));
                const qnvUnitVectorDirections r = u.Rotated(about.s, about.c, tilt.s, tilt.c);
                // The expected vector starts from the record's stored vector, not from d, so a
                // component snapped to zero in the constructor is not counted as a rotation error.
                const Vec3 expected =
                    sioracle::Apply(sioracle::RotationZThenX(about.s, about.c, tilt.s, tilt.c), ToVec(u));
                EXPECT_NEAR(expected[0], r.x, 1e-6);
                EXPECT_NEAR(expected[1], r.y, 1e-6);
                EXPECT_NEAR(expected[2], r.z, 1e-6);
                ExpectConsistent(r);
            }
        }
    }
    // A quarter turn about X only maps +Y to +Z.
    const qnvUnitVectorDirections up =
        qnvUnitVectorDirections(Point(0.0f, 1.0f, 0.0f)).Rotated(0.0f, 1.0f, 1.0f, 0.0f);
    // Sine 0 and cosine 1 leave the turn about Z without effect; sine 1 and cosine 0 then send (0,
    // 1, 0) to (0, 0, 1). The products involve only 0 and 1, so nothing is rounded and exact
    // comparison is right.
    EXPECT_EQ(0.0f, up.x);
    EXPECT_EQ(0.0f, up.y);
    EXPECT_EQ(1.0f, up.z);
    EXPECT_TRUE(up.isVertical && up.pointsUp);
}

TEST(UnitVectorDirections, RotatedAboutZMatchesClockwiseMatrixAndNeverBecomesVertical)
{
    for (const Point& d : DirectionTable())
    {
        const qnvUnitVectorDirections u(d);
        for (const Turn& turn : TurnTable())
        {
            SCOPED_TRACE(Describe(d) + " turn " + std::to_string(turn.s) + "," + std::to_string(turn.c));
            const qnvUnitVectorDirections r = u.RotatedAboutZ(turn.s, turn.c);
            // A vertical record comes back unchanged, including any remainder of x or y within the
            // band; nothing is turned.
            if (u.isVertical)
            {
                ExpectSameRecord(u, r);
                continue;
            }
            const sioracle::Mat3d m = sioracle::ClockwiseAboutZ(turn.s, turn.c);
            const Vec3 expected = sioracle::Apply(m, ToVec(u));
            EXPECT_NEAR(expected[0], r.x, 1e-6);
            EXPECT_NEAR(expected[1], r.y, 1e-6);
            // A turn about Z must not touch z, so this comparison is exact while x and y get a
            // tolerance.
            EXPECT_EQ(u.z, r.z);
            // The stored XY direction has to turn by the same matrix as the vector, or the two
            // would drift apart.
            const Vec3 xy = sioracle::Apply(m, {u.xyDirection.x, u.xyDirection.y, 0.0});
            EXPECT_NEAR(xy[0], r.xyDirection.x, 1e-6);
            EXPECT_NEAR(xy[1], r.xyDirection.y, 1e-6);
            // Only the x and y flags are taken from the turned vector. ExpectConsistent would not
            // fit here, because it would also recompute isVertical, which this operation keeps
            // false.
            const sioracle::DirectionFlags flags = sioracle::FlagsOf(ToVec(r));
            EXPECT_EQ(flags.xIsZero, r.xIsZero);
            EXPECT_EQ(flags.yIsZero, r.yIsZero);
            EXPECT_FALSE(r.isVertical);
            EXPECT_EQ(u.zIsZero, r.zIsZero);
            EXPECT_EQ(u.pointsUp, r.pointsUp);
        }
    }
    const qnvUnitVectorDirections east(Point(1.0f, 0.0f, 0.0f));
    const qnvUnitVectorDirections turned = east.RotatedAboutZ(1.0f, 0.0f);
    // Fixes the sense of the turn: sine 1 and cosine 0 take (1, 0) to (0, -1), which is clockwise
    // seen from above.
    EXPECT_EQ(0.0f, turned.x);
    EXPECT_EQ(-1.0f, turned.y);
    EXPECT_EQ(cadcam::qnTPoint2d<float>(0.0f, -1.0f), turned.xyDirection);

    // A horizontal part inside both bands after the turn stays non-vertical.
    qnvUnitVectorDirections tiny;
    // The record is filled by hand, so UpdateFlags must run after x, y and z are set. At 1.2e-6 x
    // is just outside the band; after 45 degrees both x and y have a size of about 8.5e-7, which
    // is inside it.
    tiny.x = 1.2e-6f;
    tiny.y = 0.0f;
    tiny.z = 1.0f;
    tiny.UpdateFlags();
    tiny.xyDirection = cadcam::qnTPoint2d<float>(1.0f, 0.0f);
    const float h = static_cast<float>(std::sqrt(0.5));
    const qnvUnitVectorDirections diagonal = tiny.RotatedAboutZ(h, h);
    EXPECT_TRUE(diagonal.xIsZero && diagonal.yIsZero);
    EXPECT_FALSE(diagonal.isVertical);
}

TEST(VectorDirections, ConstructorMatchesReference)
{
    // In the row (10, 5e-6, 0) the unit y is 5e-7, inside the band, while the vector's own y is
    // outside it. The row therefore shows which of the two decides whether a component is snapped.
    const std::vector<Point> table = {
        {3.0f, 4.0f, 0.0f},   {0.0f, 0.0f, 1e-7f}, {10.0f, 5e-6f, 0.0f}, {1.0f, 0.0f, 5e-6f},
        {1.0f, 0.0f, 5e-5f},  {0.0f, 0.0f, -2.0f}, {kXY, 0.0f, 0.0f},    {Up(kXY), 0.0f, 0.0f},
        {-2.0f, 3.0f, -6.0f}, {0.0f, 0.0f, 0.0f},  {1e-3f, 1e-3f, 0.0f},
    };
    sitest::DebugMessageCapture capture(true);
    for (const Point& v : table)
    {
        SCOPED_TRACE(Describe(v));
        const qnvVectorDirections r(v);
        const sioracle::VectorReference expected = sioracle::ReferenceVector(ToVec(v));
        // Relative for lengths above 1 and absolute below: a length of 7 may be off by 7e-7, and
        // one near zero by 1e-7.
        EXPECT_NEAR(expected.length, r.length, 1e-7 * std::max(1.0, expected.length));
        EXPECT_NEAR(expected.unit[0], r.unit.x, 2e-7);
        EXPECT_NEAR(expected.unit[1], r.unit.y, 2e-7);
        EXPECT_NEAR(expected.unit[2], r.unit.z, 2e-7);
        ExpectConsistent(r.unit);
        EXPECT_EQ(static_cast<float>(expected.snappedVector[0]), r.vector.x);
        EXPECT_EQ(static_cast<float>(expected.snappedVector[1]), r.vector.y);
        EXPECT_EQ(static_cast<float>(expected.snappedVector[2]), r.vector.z);
        // Starting from the origin, the end point is the snapped vector itself.
        EXPECT_EQ(r.vector, r.GetEndPoint(Point(0.0f, 0.0f, 0.0f)));
    }
    // Normalised directions never warn.
    EXPECT_TRUE(WarningLines(capture).empty());

    const qnvVectorDirections pythagoras(Point(3.0f, 4.0f, 0.0f));
    EXPECT_EQ(5.0f, pythagoras.length);
    EXPECT_EQ(cadcam::qnTPoint2d<float>(0.6f, 0.8f), pythagoras.unit.xyDirection);
    const qnvVectorDirections tiny(Point(0.0f, 0.0f, 1e-7f));
    // The length keeps its tiny value although the vector is snapped to zero, so a length other
    // than 0 does not prove that the vector has a component other than 0.
    EXPECT_EQ(1e-7f, tiny.length);
    EXPECT_EQ(Point(0.0f, 0.0f, 0.0f), tiny.vector);
    EXPECT_TRUE(tiny.unit.isVertical && tiny.unit.zIsZero);
}

TEST(VectorDirections, LengthsWithinTheBandAreZeroAndBelowItRefused)
{
    const qnvUnitVectorDirections east(Point(1.0f, 0.0f, 0.0f));
    // The stored field is read only for lengths that are accepted.
    struct Case
    {
        float length;
        bool refused;
        float stored;
    };
    // Three ranges: below -kXY the length is refused, from -kXY to kXY it is stored as 0, and
    // above kXY it is stored as given. Down(-kXY) and Up(kXY) are the first floats past each end.
    const Case cases[] = {
        {5e-7f, false, 0.0f},      {-5e-7f, false, 0.0f}, {kXY, false, 0.0f},       {-kXY, false, 0.0f},
        {Up(kXY), false, Up(kXY)}, {2e-6f, false, 2e-6f}, {Down(-kXY), true, 0.0f}, {-2e-6f, true, 0.0f},
        {-1.0f, true, 0.0f},       {0.0f, false, 0.0f},   {7.5f, false, 7.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        if (c.refused)
        {
            // The constructor runs inside the lambda so that the helper can observe the refusal.
            // No record exists afterwards, hence the continue.
            geometry_test::ExpectRootMessage([&] { (void)qnvVectorDirections(east, c.length); },
                                             L"Length of a direction-vector can't be smaller then 0!");
            continue;
        }
        const qnvVectorDirections r(east, c.length);
        EXPECT_EQ(c.stored, r.length);
        // The vector is not snapped: it stays unit * length.
        EXPECT_EQ(c.length, r.vector.x);
    }
}

TEST(VectorDirections, OperationsMatchReferenceAndKeepLength)
{
    const std::vector<Point> table = {{3.0f, 4.0f, 0.0f},
                                      {1.0f, 0.0f, 5e-6f},
                                      {0.0f, 0.0f, -2.0f},
                                      {-2.0f, 3.0f, -6.0f},
                                      {10.0f, 5e-6f, 1.0f}};
    const std::vector<Turn> turns = TurnTable();
    for (const Point& v : table)
    {
        const qnvVectorDirections r(v);
        SCOPED_TRACE(Describe(v));

        const qnvVectorDirections negated = r.Negated();
        // Lengths are compared exactly here and below: an operation has to hand the length on,
        // since computing it again from the new vector could change its last digits.
        EXPECT_EQ(r.length, negated.length);
        ExpectConsistent(negated.unit);
        EXPECT_EQ(-r.vector, negated.vector);
        const qnvVectorDirections twice = negated.Negated();
        ExpectSameRecord(r.unit, twice.unit);
        EXPECT_EQ(r.vector, twice.vector);

        const qnvVectorDirections mirrored = r.MirroredZ();
        EXPECT_EQ(r.length, mirrored.length);
        EXPECT_EQ(Point(r.vector.x, r.vector.y, -r.vector.z), mirrored.vector);
        // The unit part of a mirrored vector must be what mirroring the unit record alone gives.
        ExpectSameRecord(r.unit.MirroredZ(), mirrored.unit);
        EXPECT_EQ(r.vector, mirrored.MirroredZ().vector);

        for (const Turn& about : turns)
        {
            for (const Turn& tilt : turns)
            {
                SCOPED_TRACE(std::to_string(about.s) + "," + std::to_string(about.c) + " / " +
                             std::to_string(tilt.s) + "," + std::to_string(tilt.c));
                const qnvVectorDirections rotated = r.Rotated(about.s, about.c, tilt.s, tilt.c);
                EXPECT_EQ(r.length, rotated.length);
                ExpectConsistent(rotated.unit);
                const Vec3 expected = sioracle::Apply(
                    sioracle::RotationZThenX(about.s, about.c, tilt.s, tilt.c), ToVec(r.vector));
                // Where the unit flag says zero, the vector component is expected to be 0, not the
                // rotated value. The difference can be large: with length 10, a unit z of 1e-5
                // stands for 1e-4 in the vector, ten times this tolerance.
                EXPECT_NEAR(rotated.unit.xIsZero ? 0.0 : expected[0], rotated.vector.x, 1e-5);
                EXPECT_NEAR(rotated.unit.yIsZero ? 0.0 : expected[1], rotated.vector.y, 1e-5);
                EXPECT_NEAR(rotated.unit.zIsZero ? 0.0 : expected[2], rotated.vector.z, 1e-5);
                // Snapped components are exact zeros.
                EXPECT_TRUE(!rotated.unit.xIsZero || rotated.vector.x == 0.0f);
                EXPECT_TRUE(!rotated.unit.yIsZero || rotated.vector.y == 0.0f);
                EXPECT_TRUE(!rotated.unit.zIsZero || rotated.vector.z == 0.0f);
            }
            const qnvVectorDirections turned = r.RotatedAboutZ(about.s, about.c);
            EXPECT_EQ(r.length, turned.length);
            const Vec3 expected =
                sioracle::Apply(sioracle::ClockwiseAboutZ(about.s, about.c), ToVec(r.vector));
            EXPECT_NEAR(turned.unit.xIsZero ? 0.0 : expected[0], turned.vector.x, 1e-5);
            EXPECT_NEAR(turned.unit.yIsZero ? 0.0 : expected[1], turned.vector.y, 1e-5);
            // Neither turned nor snapped again, so z must be identical.
            EXPECT_EQ(r.vector.z, turned.vector.z);
        }
    }
}

TEST(DirectedSegment, SubSegmentMeasuresAlongTheUnitDirection)
{
    // from and to are distances from the start along the unit direction; reversed marks the rows
    // where to lies before from.
    struct Case
    {
        Point start;
        Point end;
        float from;
        float to;
        Point subStart;
        Point subEnd;
        float length;
        bool reversed;
    };
    // First row: from 2 to 1 along +X gives the piece from (2, 0, 0) to (1, 0, 0), with length 1
    // and the direction negated. In the rows with end (0, 3, 4) the unit is (0, 0.6, 0.8), so
    // distance 5 is exactly the end. The last row has equal distances and therefore length 0.
    const Case cases[] = {
        {{0, 0, 0}, {4, 0, 0}, 2.0f, 1.0f, {2, 0, 0}, {1, 0, 0}, 1.0f, true},
        {{0, 0, 0}, {4, 0, 0}, 1.0f, 3.0f, {1, 0, 0}, {3, 0, 0}, 2.0f, false},
        // Distances, not fractions: beyond the end is allowed.
        {{1, 1, 0}, {1, 1, 2}, 0.5f, 5.0f, {1, 1, 0.5f}, {1, 1, 5}, 4.5f, false},
        {{0, 0, 0}, {0, 3, 4}, 0.0f, 5.0f, {0, 0, 0}, {0, 3, 4}, 5.0f, false},
        {{0, 0, 0}, {0, 3, 4}, 1.0f, 1.0f, {0, 0.6f, 0.8f}, {0, 0.6f, 0.8f}, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Describe(c.start) + " -> " + Describe(c.end) + " [" + std::to_string(c.from) + ", " +
                     std::to_string(c.to) + "]");
        const qnvDirectedSegment segment(c.start, c.end);
        const qnvDirectedSegment piece = segment.GetSubSegment(c.from, c.to);
        EXPECT_NEAR(c.subStart.x, piece.start.x, 1e-6);
        EXPECT_NEAR(c.subStart.y, piece.start.y, 1e-6);
        EXPECT_NEAR(c.subStart.z, piece.start.z, 1e-6);
        EXPECT_NEAR(c.subEnd.x, piece.end.x, 1e-6);
        EXPECT_NEAR(c.subEnd.y, piece.end.y, 1e-6);
        EXPECT_NEAR(c.subEnd.z, piece.end.z, 1e-6);
        EXPECT_NEAR(c.length, piece.directions.length, 1e-6);
        const qnvUnitVectorDirections expectedUnit =
            c.reversed ? segment.directions.unit.Negated() : segment.directions.unit;
        // Exact, so the piece has to inherit the unit record. A piece of length 0 thereby keeps
        // the segment's direction, which could not be recovered from its coinciding end points.
        ExpectSameRecord(expectedUnit, piece.directions.unit);
    }
}

TEST(DirectedSegment, MirroredZNegatesHeightsAndDirections)
{
    const qnvDirectedSegment segment(Point(1.0f, 2.0f, 3.0f), Point(4.0f, 6.0f, -2.0f));
    const qnvDirectedSegment mirrored = segment.MirroredZ();
    EXPECT_EQ(Point(1.0f, 2.0f, -3.0f), mirrored.start);
    EXPECT_EQ(Point(4.0f, 6.0f, 2.0f), mirrored.end);
    // The segment runs by (3, 4, -5), so the mirrored one runs by (3, 4, 5) and changes from
    // pointing down to pointing up.
    EXPECT_EQ(Point(3.0f, 4.0f, 5.0f), mirrored.directions.vector);
    EXPECT_TRUE(mirrored.directions.unit.pointsUp);
    EXPECT_EQ(segment.directions.length, mirrored.directions.length);
}
} // namespace si_vector_directions_test
