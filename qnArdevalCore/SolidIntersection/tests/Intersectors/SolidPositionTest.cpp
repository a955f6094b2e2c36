/*
 * Builds solid positions from a point and an orientation, given either as a plain vector or as a
 * direction record, and checks which orientations are refused and what the derived copies hold.
 * The first test sends the same components through both constructors and expects them to refuse
 * alike. The second covers the default value and the offset, flipped and mirrored copies, with
 * exact comparison except where rounding can enter.
 */
#include "SolidIntersection/Intersectors/qnvSolidPosition.h"

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace solid_position_test
{
using Ardeval::qnvSolidPosition;
using Ardeval::qnvUnitVectorDirections;
using Point = cadcam::qnTPoint3d<float>;

// Breaks the build if a member with its own copy operation or destructor is added.
static_assert(std::is_trivially_copyable<qnvSolidPosition>::value, "solid positions are plain values");

namespace
{
const wchar_t* const kNull = L"Orientation is null in qnvSolidPosition!";

// A record holding exactly this vector, bypassing the constructor's zeroing.
qnvUnitVectorDirections RecordOf(float x, float y, float z)
{
    qnvUnitVectorDirections u;
    // Written directly so that a component such as 2e-6f survives unchanged; the first test
    // compares it exactly with what GetVector returns.
    u.x = x;
    u.y = y;
    u.z = z;
    u.UpdateFlags();
    return u;
}
} // namespace

TEST(SolidPosition, NullOrientationIsRefusedByTheGivenVector)
{
    struct Case
    {
        Point orientation;
        bool refused;
    };
    // The limit of 1e-6 is inclusive and holds per component, not for the length: three components
    // of size 1e-6 have a length of about 1.7e-6 and are refused, while a single one just above
    // 1e-6 is accepted.
    const Case cases[] = {
        {{0.0f, 0.0f, 1e-7f}, true},
        {{0.0f, 0.0f, 0.0f}, true},
        {{1e-6f, -1e-6f, 1e-6f}, true},
        {{0.0f, 0.0f, 2e-6f}, false},
        {{0.0f, std::nextafter(1e-6f, 1.0f), 0.0f}, false},
        {{0.0f, 0.0f, 1.0f}, false},
    };
    const Point at(1.0f, 2.0f, 3.0f);
    for (const Case& c : cases)
    {
        // std::to_string prints six decimals, so the 1e-7f row shows up in the trace as 0.000000,
        // just like the null row.
        SCOPED_TRACE(std::to_string(c.orientation.x) + ", " + std::to_string(c.orientation.y) + ", " +
                     std::to_string(c.orientation.z));
        const qnvUnitVectorDirections record = RecordOf(c.orientation.x, c.orientation.y, c.orientation.z);
        if (c.refused)
        {
            geometry_test::ExpectRootMessage([&] { (void)qnvSolidPosition(at, c.orientation); }, kNull);
            geometry_test::ExpectRootMessage([&] { (void)qnvSolidPosition(at, record); }, kNull);
            continue;
        }
        const qnvSolidPosition fromVector(at, c.orientation);
        // Only the position is compared here, because the vector form does not keep a tiny
        // orientation as given.
        EXPECT_EQ(at, fromVector.position);
        const qnvSolidPosition fromRecord(at, record);
        EXPECT_EQ(c.orientation, fromRecord.orientation.GetVector());
    }
    // The vector form tests the vector as given; its record of a length
    // below about 1e-3 is the zero direction all the same.
    const qnvSolidPosition tiny(at, Point(0.0f, 0.0f, 2e-6f));
    EXPECT_EQ(Point(0.0f, 0.0f, 0.0f), tiny.orientation.GetVector());
}

TEST(SolidPosition, DefaultAndCopies)
{
    const qnvSolidPosition origin;
    EXPECT_EQ(Point(0.0f, 0.0f, 0.0f), origin.position);
    // The zero direction of a default position counts as vertical.
    EXPECT_TRUE(origin.orientation.isVertical && origin.orientation.zIsZero);

    const qnvSolidPosition p(Point(1.0f, 2.0f, 3.0f), Point(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Point(1.0f, 2.0f, 5.0f), p.OffsetAlongOrientation(2.0f).position);
    EXPECT_EQ(p.orientation.GetVector(), p.OffsetAlongOrientation(2.0f).orientation.GetVector());

    const qnvSolidPosition tilted(Point(1.0f, -1.0f, 4.0f), Point(0.6f, 0.0f, 0.8f));
    // Gives x = 1 - 5 * 0.6 = -2 and z = 4 - 5 * 0.8 = 0, up to rounding since 0.6 and 0.8 are
    // inexact; y has no direction component and stays exact.
    const qnvSolidPosition offset = tilted.OffsetAlongOrientation(-5.0f);
    EXPECT_NEAR(-2.0f, offset.position.x, 1e-6);
    EXPECT_EQ(-1.0f, offset.position.y);
    EXPECT_NEAR(0.0f, offset.position.z, 1e-6);

    const qnvSolidPosition flipped = tilted.Flipped();
    EXPECT_EQ(tilted.position, flipped.position);
    // -0.0f equals 0.0f in this comparison, so the sign of the zero y is not checked.
    EXPECT_EQ(Point(-0.6f, -0.0f, -0.8f), flipped.orientation.GetVector());
    EXPECT_FALSE(flipped.orientation.pointsUp);
    // The plan direction has unit length: -0.6 along x becomes -1.
    EXPECT_EQ(cadcam::qnTPoint2d<float>(-1.0f, 0.0f), flipped.orientation.xyDirection);

    const qnvSolidPosition mirrored = tilted.MirroredZ();
    // Mirroring negates z in both position and orientation, whereas flipping keeps the position
    // and reverses the whole orientation.
    EXPECT_EQ(Point(1.0f, -1.0f, -4.0f), mirrored.position);
    EXPECT_EQ(Point(0.6f, 0.0f, -0.8f), mirrored.orientation.GetVector());
    EXPECT_FALSE(mirrored.orientation.pointsUp);
    EXPECT_EQ(tilted.orientation.xyDirection, mirrored.orientation.xyDirection);
}
} // namespace solid_position_test
