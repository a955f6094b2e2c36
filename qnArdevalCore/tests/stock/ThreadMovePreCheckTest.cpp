// The thread-move pre-check on the rotational field of a bar of radius 10
// about X over x in [0, 50]: the move classes, the free-interval and
// containment rules at the material's borders, and whole checks of a small
// wire holder near and away from the material.
#include "RotationalProfileTestSupport.h"

#include <qnArdevalCore/stock/qnvThreadMovePreCheck.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <measures/qnMeasurable.h>
#include <tools/qnWireSolidDefinition.h>

#include <gtest/gtest.h>

#include <cmath>

namespace thread_move_pre_check_test
{
using namespace Ardeval;
namespace pc = Ardeval::ThreadMovePreCheck;
using Point = cadcam::qnTPoint3d<float>;
using Frame = MATH::Frame<float>;
using Quat = MATH::Quaternion<float>;

namespace threadmoveprechecktest
{
// The field is built on the first call and then shared by the tests of this file, which get it as
// const and so cannot change it for one another.
const qnvRotationalField& Profile()
{
    static const std::unique_ptr<qnvRotationalField> field = rotationalprofiletest::SolidBar();
    return *field;
}

// A wire solid that counts the visitors it is meshed by.
class CountingWire : public cadcam::qnWireSolidDefinition<double>
{
public:
    CountingWire() : qnWireSolidDefinition(1.0, 2.0, measures::qnUnitsFactory::Millimeters, 0) {}
    // Counting happens before the call is passed on, so the solid is still meshed as usual. The
    // method is const, which is why the counter has to be mutable.
    void AcceptVisitor(cadcam::qnSolidDefinitionVisitorGetter<double>& v) const override
    {
        ++visits;
        qnWireSolidDefinition::AcceptVisitor(v);
    }
    mutable int visits = 0;
};

Frame At(const Point& p, const Quat& q = Quat())
{
    Frame f;
    f.position = p;
    f.orientation = q;
    return f;
}

qnvThreadToolTrace Thread(const Frame& start, const Frame& far, std::int32_t axis = 0)
{
    return qnvThreadToolTrace(start, far, 1.0f, 0.0f, axis, false);
}

// First coordinate is the position along X, second the radius. The corners are stored as given and
// not sorted; the reversed-radii case below relies on that.
pc::ProfileBox Box(float x0, float y0, float x1, float y1)
{
    pc::ProfileBox b;
    b.min.Set(x0, y0);
    b.max.Set(x1, y1);
    return b;
}
} // namespace threadmoveprechecktest

using namespace threadmoveprechecktest;

TEST(ThreadMovePreCheck, MoveClasses)
{
    const qnvRotationalField& profile = Profile();
    const CountingWire wire;
    // A quarter turn about X takes (5, 0, 12) to (5, -12, 0). A far frame with this orientation
    // and that position has therefore turned exactly as its position did.
    const Quat about90 = Quat::FromAxisAngle(90.0f, 1.0f, 0.0f, 0.0f);
    struct Case
    {
        const char* name;
        Frame start, far;
        std::int32_t axis;
        int expected;
    };
    // The classes follow from the radius sqrt(y² + z²), the x position and the orientation. Going
    // from (5, 0, 12) to (5, -11, 0) with the quarter turn changes the radius from 12 to 11 as
    // well. Going to (5, 0, -12) moves the position by half a turn while the frame turns only 45
    // degrees, so the axis does not follow.
    const Case cases[] = {
        {"thread about Y", At(Point(5, 0, 12)), At(Point(20, 0, 12)), 1, pc::kOtherTurningAxis},
        {"axial", At(Point(5, 0, 12)), At(Point(20, 0, 12)), 0, pc::kAxial},
        {"radius change", At(Point(5, 0, 12)), At(Point(5, 0, 11)), 0, pc::kRadiusChange},
        {"rotation following the position", At(Point(5, 0, 12)), At(Point(5, -12, 0), about90), 0,
         pc::kRotation},
        {"rotation with radius change", At(Point(5, 0, 12)), At(Point(5, -11, 0), about90), 0,
         pc::kRotationWithRadiusChange},
        {"axis turning differently from the position", At(Point(5, 0, 12)),
         At(Point(5, 0, -12), Quat::FromAxisAngle(45.0f, 1.0f, 0.0f, 0.0f)), 0, pc::kAxisDoesNotFollow},
        {"20 mm from the axis", At(Point(5, 0, 20)), At(Point(20, 0, 20)), 0, pc::kOutOfReach},
        {"beyond the profile's axial end", At(Point(60, 0, 5)), At(Point(70, 0, 5)), 0, pc::kOutOfReach},
    };
    // The field was made for turning about X.
    for (const Case& c : cases)
        EXPECT_EQ(pc::ClassifyThreadMove(Thread(c.start, c.far, c.axis), 0, wire, profile), c.expected) << c.name;
}

TEST(ThreadMovePreCheck, FreeIntervalsAndContainmentAtTheBorders)
{
    const qnvRotationalField& profile = Profile();
    qnvIntervalList free, uncovered;
    // The box spans radii 4 to 20 across the bar's surface at 10, so the free stretch of interest
    // is the second one, from 10 outwards.
    profile.radialNails->GetFreeIntervals(Box(2.0f, 4.0f, 3.0f, 20.0f), free, uncovered);
    ASSERT_EQ(free.size(), 2u);
    EXPECT_EQ(free[1].first, 10.0f) << "the free radii begin at the material's end";
    // The same two lists are passed again. One interval afterwards, where there were two, shows
    // that the call replaces the earlier content and does not append to it.
    profile.radialNails->GetFreeIntervals(Box(60.0f, 4.0f, 70.0f, 20.0f), free, uncovered);
    ASSERT_EQ(free.size(), 1u) << "no nail in range: all free";
    EXPECT_LE(free[0].first, 4.0f);
    EXPECT_GE(free[0].second, 20.0f);

    struct Case
    {
        const char* name;
        pc::ProfileBox box;
        bool free;
    };
    // The box from x 50.5 has radii 2 to 3, well inside the bar's radius, and is free only through
    // its axial position. Reversed radii of 12 and 11 both lie in the free stretch, yet the answer
    // is false: a box counts as free only with min radius not above max radius.
    const Case cases[] = {
        {"radius from the material's end", Box(2, 10, 3, 12), true},
        {"radius into the material", Box(2, 9.9f, 3, 12), false},
        {"axial start at the material's end", Box(50.5f, 2, 52, 3), true},
        {"a point radius in the free stretch", Box(2, 11, 3, 11), true},
        // Touching counts as free, for a point as for a range.
        {"a point radius at the material's end", Box(2, 10, 3, 10), true},
        {"a point radius inside", Box(2, 5, 3, 5), false},
        {"reversed radii", Box(2, 12, 3, 11), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::IsProfileBoxFreeInRotationalField(c.box, profile), c.free) << c.name;
}

TEST(ThreadMovePreCheck, PlaneHelpers)
{
    // Distances are measured from the X axis, that is from the origin of the YZ plane. The segment
    // from (3, 4) to (6, 8) points straight at the origin, so its endless line would give 0; the
    // expected 5 is the distance to the nearer end. Equal end points must work too and give the
    // distance to that point.
    EXPECT_DOUBLE_EQ(pc::DistancePointToSegment2d(Point(0, -1, 2), Point(0, 1, 2)), 2.0);
    EXPECT_DOUBLE_EQ(pc::DistancePointToSegment2d(Point(0, 3, 4), Point(0, 6, 8)), 5.0);
    EXPECT_DOUBLE_EQ(pc::DistancePointToSegment2d(Point(0, 3, 4), Point(0, 3, 4)), 5.0);
    EXPECT_TRUE(pc::IsAxisInsideTriangle2d(Point(0, -1, -1), Point(0, 2, -1), Point(0, -1, 2)));
    // All three corners have positive y and z, so the origin cannot lie inside.
    EXPECT_FALSE(pc::IsAxisInsideTriangle2d(Point(0, 1, 1), Point(0, 2, 1), Point(0, 1, 2)));
    // The x of 7 does not count: sqrt(3² + 4²) = 5.
    EXPECT_DOUBLE_EQ(pc::GetRadius(Point(7, 3, 4)), 5.0);
}

TEST(ThreadMovePreCheck, WholeChecks)
{
    const qnvRotationalField& profile = Profile();
    {
        SCOPED_TRACE("out of reach: rejected without meshing");
        const CountingWire wire;
        EXPECT_FALSE(pc::ThreadMoveMayTouchProfile(Thread(At(Point(5, 0, 20)), At(Point(20, 0, 20))), 0, wire,
                                                   profile));
        EXPECT_EQ(wire.visits, 0);
    }
    {
        SCOPED_TRACE("another turning axis and a non-following axis: never rejected");
        const CountingWire wire;
        // These are the positions just rejected as out of reach; only the axis differs. Where the
        // check cannot judge a move it has to answer that the profile may be touched, and it does
        // so without meshing the wire.
        EXPECT_TRUE(pc::ThreadMoveMayTouchProfile(Thread(At(Point(5, 0, 20)), At(Point(20, 0, 20)), 1), 0,
                                                  wire, profile));
        EXPECT_TRUE(pc::ThreadMoveMayTouchProfile(
            Thread(At(Point(5, 0, 11)), At(Point(5, 0, -11), Quat::FromAxisAngle(45.0f, 1.0f, 0.0f, 0.0f))),
            0, wire, profile));
        EXPECT_EQ(wire.visits, 0);
    }
    {
        SCOPED_TRACE("an axial move just clear of the material, and one into it");
        const CountingWire wire;
        // The wire stands on its position, radii 11 to 13.
        EXPECT_FALSE(pc::ThreadMoveMayTouchProfile(Thread(At(Point(5, 0, 11)), At(Point(20, 0, 11))), 0, wire,
                                                   profile));
        // Here the wire covers radii 9.5 to 11.5 and overlaps the bar's 10.
        EXPECT_TRUE(pc::ThreadMoveMayTouchProfile(Thread(At(Point(5, 0, 9.5f)), At(Point(20, 0, 9.5f))), 0,
                                                  wire, profile));
        // Both moves use the one wire, so 2 means one meshing for each check.
        EXPECT_EQ(wire.visits, 2);
    }
}
} // namespace thread_move_pre_check_test
