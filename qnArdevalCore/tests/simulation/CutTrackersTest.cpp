/*
 * Checks two pieces of simulation memory through their queries. LastCutTracker remembers, per
 * element id, an offset and the latest frames cut, and answers whether a new frame lies within a
 * tolerance of one of them. MoveIntersectionFlushTracker holds one cutting plane and the elements
 * registered on it, and answers whether a flush has to come before the next move. The answers
 * depend on what SetLastCut or RegisterIntersection recorded before, so the order of calls inside
 * a test is part of what it checks. Trackers are built inside the tests, and no state passes from
 * one test to another.
 */
#include <qnArdevalCore/simulation/LastCutTracker.h>
#include <qnArdevalCore/simulation/MoveIntersectionFlushTracker.h>

#include <gtest/gtest.h>

#include <cmath>

namespace cut_trackers_test
{
using Ardeval::LastCutTracker;
using Ardeval::MoveIntersectionFlushTracker;
using Frame = LastCutTracker::Frame;
using Point = cadcam::qnTPoint3d<float>;
using Q = MATH::Quaternion<float>;

namespace
{
Frame At(float x, float y, float z, const Q& q = Q(1.0f, 0.0f, 0.0f, 0.0f))
{
    Frame f;
    f.position = Point(x, y, z);
    f.orientation = q;
    return f;
}

Q AboutZ(float degrees)
{
    // A rotation quaternion takes half the angle in radians, hence 360 and not 180: 10 degrees
    // gives about 0.0873.
    const float half = degrees * 3.14159265f / 360.0f;
    return Q(std::cos(half), 0.0f, 0.0f, std::sin(half));
}

Q AboutX(float degrees)
{
    const float half = degrees * 3.14159265f / 360.0f;
    return Q(std::cos(half), std::sin(half), 0.0f, 0.0f);
}

// Both ids hold 5 in the low 32 bits and differ in the high half (2 and 3), so a key cut down to
// 32 bits would mix them up.
const std::uint64_t kId = 0x0000000200000005ull;
const std::uint64_t kOther = 0x0000000300000005ull;
} // namespace

TEST(LastCutTracker, QueriesByKeyOffsetAndFrame)
{
    LastCutTracker tracker;
    // Nothing is recorded yet, so even the identical frame with a wide tolerance is not found.
    EXPECT_FALSE(tracker.PositionWasAlreadyCut(kId, 0.0f, true, At(0, 0, 0), 0.1f));
    tracker.SetLastCut(kId, 0.0f, At(0, 0, 0));
    struct Case
    {
        const char* name;
        std::uint64_t id;
        float offset;
        bool revolved;
        Frame frame;
        float tolerance;
        bool expected;
    };
    // The recorded offset is 0: a query at -1 is covered by it, one at 1 is not. The spin about z
    // leaves the tool axis where it was, so it counts as the same position only when the element
    // is revolved. The 10 degree tilt moves the axis tip by about 0.17 per unit of length, far
    // over 0.01, and fails even for a revolved element.
    const Case cases[] = {
        {"same", kId, 0.0f, true, At(0, 0, 0), 0.01f, true},
        {"smaller offset", kId, -1.0f, true, At(0, 0, 0), 0.01f, true},
        {"larger offset", kId, 1.0f, true, At(0, 0, 0), 0.01f, false},
        {"other id", kOther, 0.0f, true, At(0, 0, 0), 0.01f, false},
        {"1 apart, tolerance 1.1", kId, 0.0f, true, At(1, 0, 0), 1.1f, true},
        {"1 apart, tolerance 0.9", kId, 0.0f, true, At(1, 0, 0), 0.9f, false},
        {"spun 10 degrees, revolved", kId, 0.0f, true, At(0, 0, 0, AboutZ(10)), 0.01f, true},
        {"spun 10 degrees, other element", kId, 0.0f, false, At(0, 0, 0, AboutZ(10)), 0.01f, false},
        {"tilted axis", kId, 0.0f, true, At(0, 0, 0, AboutX(10)), 0.01f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected,
                  tracker.PositionWasAlreadyCut(c.id, c.offset, c.revolved, c.frame, c.tolerance));
    }
    // The same frame recorded at the larger offset makes the query at 1 succeed, which failed in
    // the table above.
    tracker.SetLastCut(kId, 1.0f, At(0, 0, 0));
    EXPECT_TRUE(tracker.PositionWasAlreadyCut(kId, 1.0f, true, At(0, 0, 0), 0.01f));
    tracker.Clear();
    EXPECT_FALSE(tracker.PositionWasAlreadyCut(kId, 0.0f, true, At(0, 0, 0), 0.01f));
}

TEST(LastCutTracker, KeepsTheLastTwoFrames)
{
    LastCutTracker tracker;
    tracker.SetLastCut(kId, 0.0f, At(1, 0, 0));
    tracker.SetLastCut(kId, 0.0f, At(2, 0, 0));
    EXPECT_TRUE(tracker.PositionWasAlreadyCut(kId, 0.0f, true, At(1, 0, 0), 0.01f));
    EXPECT_TRUE(tracker.PositionWasAlreadyCut(kId, 0.0f, true, At(2, 0, 0), 0.01f));
    // The third frame pushes out the oldest: after 1, 2 and 3 the frame at x = 1 is forgotten
    // while 2 and 3 are still found.
    tracker.SetLastCut(kId, 0.0f, At(3, 0, 0));
    EXPECT_FALSE(tracker.PositionWasAlreadyCut(kId, 0.0f, true, At(1, 0, 0), 0.01f));
    EXPECT_TRUE(tracker.PositionWasAlreadyCut(kId, 0.0f, true, At(2, 0, 0), 0.01f));
    EXPECT_TRUE(tracker.PositionWasAlreadyCut(kId, 0.0f, true, At(3, 0, 0), 0.01f));
    // Records are counted per id, not per frame, so three frames of one element make one record.
    EXPECT_EQ(1u, tracker.GetRecordCount());
    // Ids that differ in the high half only are apart.
    tracker.SetLastCut(kOther, 0.0f, At(9, 0, 0));
    EXPECT_FALSE(tracker.PositionWasAlreadyCut(kId, 0.0f, true, At(9, 0, 0), 0.01f));
}

namespace
{
using Description = MoveIntersectionFlushTracker::Description;

// A move of the element from (x0, 0, z0) to (x1, 0, z1) along the axis,
// the element's axial extent [lo, hi].
Description Move(std::uint64_t id, float x0, float z0, float x1, float z1, float lo, float hi,
                 const Point& axis = Point(0, 0, 1), const Point& endAxis = Point(0, 0, 1))
{
    Description d;
    d.trace = Ardeval::qnvRevolvedLinearToolTrace(Point(x0, 0, z0), axis, Point(x1, 0, z1), endAxis);
    d.collisionCheck = true;
    d.elementId = id;
    // Slots 2 and 5 take the low and high end along the axis. The other slots and flushCheck keep
    // their defaults, so a test that wants the flush check sets it itself.
    d.box[2] = lo;
    d.box[5] = hi;
    return d;
}
} // namespace

TEST(MoveIntersectionFlushTracker, FirstChecks)
{
    const MoveIntersectionFlushTracker tracker(100.0f); // tolerance 1e-3
    Description flat = Move(1, 0, 5, 10, 5, 0, 10);
    EXPECT_FALSE(tracker.FlushNeededBeforeIntersection(flat));
    // The flag alone forces a flush for a level move that needed none a line earlier.
    flat.flushCheck = true;
    EXPECT_TRUE(tracker.FlushNeededBeforeIntersection(flat));
    // This move both climbs by 3 and turns its axis, yet with collisionCheck off and flushCheck
    // unset neither matters.
    Description noFlags = Move(1, 0, 5, 10, 8, 0, 10, Point(0, 0, 1), Point(0, 1, 0));
    noFlags.collisionCheck = false;
    EXPECT_FALSE(tracker.FlushNeededBeforeIntersection(noFlags));
    // An orientation that changes, or a move off the plane, needs a flush on an empty tracker.
    EXPECT_TRUE(
        tracker.FlushNeededBeforeIntersection(Move(1, 0, 5, 10, 5, 0, 10, Point(0, 0, 1), Point(0, 1, 1))));
    EXPECT_TRUE(tracker.FlushNeededBeforeIntersection(Move(1, 0, 5, 10, 6, 0, 10)));
}

TEST(MoveIntersectionFlushTracker, AfterOneRegistration)
{
    struct Case
    {
        const char* name;
        Description next;
        bool expected;
    };
    // All cases follow a registration of element 1 with extent [0, 10] on the plane at 5. With a
    // tolerance of 0.001, an extent from 9.9995 overlaps by 0.0005 and passes, one from 9.998
    // overlaps by 0.002 and does not. The opposite axis at z = -5 again projects to an offset of
    // 5, so only the direction tells the planes apart.
    const Case cases[] = {
        {"same element, same plane", Move(1, 10, 5, 20, 5, 0, 10), false},
        {"other element apart", Move(2, 10, 5, 20, 5, 10.5f, 20), false},
        {"other element overlapping by less than tolerance", Move(2, 10, 5, 20, 5, 9.9995f, 20), false},
        {"other element overlapping by tolerance", Move(2, 10, 5, 20, 5, 9.998f, 20), true},
        {"shifted along the axis", Move(1, 10, 5.01f, 20, 5.01f, 0, 10), true},
        {"within tolerance along the axis", Move(1, 10, 5.0005f, 20, 5.0005f, 0, 10), false},
        {"another axis", Move(1, 10, 5, 20, 5, 0, 10, Point(0, 1, 0), Point(0, 1, 0)), true},
        {"opposite axis", Move(1, 10, -5, 20, -5, 0, 10, Point(0, 0, -1), Point(0, 0, -1)), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MoveIntersectionFlushTracker tracker(100.0f);
        tracker.RegisterIntersection(Move(1, 0, 5, 10, 5, 0, 10));
        ASSERT_TRUE(tracker.planeSet);
        EXPECT_FLOAT_EQ(5.0f, tracker.planeOffset);
        EXPECT_EQ(c.expected, tracker.FlushNeededBeforeIntersection(c.next));
    }
}

TEST(MoveIntersectionFlushTracker, FlushNeededStaysUntilReset)
{
    MoveIntersectionFlushTracker tracker(100.0f);
    tracker.RegisterIntersection(Move(1, 0, 5, 10, 5, 0, 10));
    // The clash leaves element 2 unregistered and only raises the flag, after which even element 1
    // moving on in its own plane needs a flush.
    tracker.RegisterIntersection(Move(2, 0, 5, 10, 5, 0, 10)); // overlaps element 1
    EXPECT_TRUE(tracker.flushNeeded);
    EXPECT_EQ(1u, tracker.registered.size());
    EXPECT_TRUE(tracker.FlushNeededBeforeIntersection(Move(1, 10, 5, 20, 5, 0, 10)));
    // Reset drops the flag, the plane and the registered elements, so element 2, which clashed
    // before, passes.
    tracker.Reset();
    EXPECT_FALSE(tracker.FlushNeededBeforeIntersection(Move(2, 10, 5, 20, 5, 0, 10)));
    // The next first registration takes the new plane.
    tracker.RegisterIntersection(Move(2, 0, 7, 10, 7, 0, 10));
    EXPECT_FLOAT_EQ(7.0f, tracker.planeOffset);
    EXPECT_FALSE(tracker.FlushNeededBeforeIntersection(Move(2, 0, 7, 3, 7, 0, 10)));
}
} // namespace cut_trackers_test
