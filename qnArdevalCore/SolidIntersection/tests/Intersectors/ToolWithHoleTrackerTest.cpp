/*
 * Feeds chains of short linear moves to a tracker and checks its yes-or-no answer after each one.
 * The answer depends on the earlier calls for the same element, so the order of the calls in each
 * test matters. A move that starts where the last one ended, with the same axis, continues the
 * chain.
 */
#include "SolidIntersection/Intersectors/qnvToolWithHoleTracker.h"

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

namespace tool_with_hole_tracker_test
{
using namespace Ardeval;
using Frame = qnvToolTrace::Frame;
using Point = qnvToolTrace::Point;

namespace
{
qnvGeneralLinearToolTrace Move(float x0, float y0, float z0, float x1, float y1, float z1,
                               qnvToolTrace::Quaternion q = qnvToolTrace::Quaternion())
{
    return qnvGeneralLinearToolTrace(Frame(Point(x0, y0, z0), q), Frame(Point(x1, y1, z1), q));
}
const ToolElementUniqueId kA{1, 0};
const ToolElementUniqueId kB{1, 1};
} // namespace

TEST(ToolWithHoleTracker, ChainLeavesTheRadiusAndStaysLeft)
{
    qnvToolWithHoleTracker tracker;
    // The chain starts at x = 0 and ends 2 away, which is less than the radius 3.
    EXPECT_TRUE(tracker.NeedsMeshAlgo(Move(0, 0, 0, 2, 0, 0), kA, 3, 0.01f));
    EXPECT_FALSE(tracker.NeedsMeshAlgo(Move(2, 0, 0, 4, 0, 0), kA, 3, 0.01f));
    // The end is only 0.5 from the chain's start again, but having once reached 4 is enough.
    EXPECT_FALSE(tracker.NeedsMeshAlgo(Move(4, 0, 0, 0.5f, 0, 0), kA, 3, 0.01f));
    // Another element has its own chain.
    EXPECT_TRUE(tracker.NeedsMeshAlgo(Move(4, 0, 0, 5, 0, 0), kB, 3, 0.01f));
    EXPECT_FALSE(tracker.NeedsMeshAlgo(Move(0.5f, 0, 0, 0.6f, 0, 0), kA, 3, 0.01f));
}

TEST(ToolWithHoleTracker, BrokenChainsStartOver)
{
    qnvToolWithHoleTracker tracker;
    ASSERT_FALSE(tracker.NeedsMeshAlgo(Move(0, 0, 0, 5, 0, 0), kA, 3, 0.01f));
    // A plunge removes the record.
    EXPECT_TRUE(tracker.NeedsMeshAlgo(Move(5, 0, 0, 5, 0, -1), kA, 3, 0.01f));
    EXPECT_TRUE(tracker.IsEmpty());
    EXPECT_TRUE(tracker.NeedsMeshAlgo(Move(5, 0, -1, 6, 0, -1), kA, 3, 0.01f));
    // The chain now starts at 5, so the end at 10 is 5 away.
    ASSERT_FALSE(tracker.NeedsMeshAlgo(Move(6, 0, -1, 10, 0, -1), kA, 3, 0.01f));
    // A jump restarts the chain, judged from its own start.
    EXPECT_TRUE(tracker.NeedsMeshAlgo(Move(20, 0, -1, 21, 0, -1), kA, 3, 0.01f));
    // A tilted axis is another chain too.
    const auto tilted = qnvToolTrace::Quaternion::FromAxisAngle(30, 1, 0, 0);
    // Measured from 20, where the chain began after the jump.
    ASSERT_FALSE(tracker.NeedsMeshAlgo(Move(21, 0, -1, 25, 0, -1), kA, 3, 0.01f));
    EXPECT_TRUE(tracker.NeedsMeshAlgo(Move(25, 0, -1, 26, 0, -1, tilted), kA, 3, 0.01f));
    tracker.Clear();
    EXPECT_TRUE(tracker.IsEmpty());
}
} // namespace tool_with_hole_tracker_test
