#include <cadcam/qn2dSelfIntersectionChecker.h>

#include <gtest/gtest.h>

#include <vector>

namespace self_intersection_strategy_tests
{
namespace
{
using PolyLine = cadcam::qn2dPolyLine<double>;
using Point = cadcam::qnTPoint2d<double>;
using Checker = cadcam::qn2dSelfIntersectionChecker<PolyLine>;

// An open path whose first point lies on the segment (0, 0)-(1, 0) of the
// path, 1e-13 short of that segment's end: the pairwise test sees the touch,
// the sweep takes the point for the segment's end and sees nothing. A tail
// far away sets the piece count.
PolyLine AlmostTouchingPath(std::size_t pieces)
{
    PolyLine path;
    for (const Point& p : {Point(1 - 1e-13, 0), Point(1, 5), Point(-3, 5), Point(-3, 0), Point(0, 0),
                           Point(1, 0), Point(3, -3)})
        path.AddPoint(p);
    for (int i = 1; path.size() < pieces + 1; ++i)
        path.AddPoint(Point(3 + i, -3 - (i % 2)));
    return path;
}

TEST(SelfIntersectionStrategyTest, SweepTakesOverAtFiftyFivePieces)
{
    for (std::size_t pieces : {53u, 54u, 55u, 56u})
    {
        const PolyLine path = AlmostTouchingPath(pieces);
        const Checker checker(std::vector<PolyLine>{path});
        ASSERT_EQ(checker.GetGeometriesCount(), pieces);
        EXPECT_TRUE(checker.HasIntersectionsPairwise()) << pieces;
        EXPECT_FALSE(checker.HasIntersectionsSweep()) << pieces;
        // The answer shows which strategy ran.
        EXPECT_EQ(cadcam::HasSelfIntersections(path), pieces < Checker::kSweepThreshold) << pieces;
    }
}
} // namespace
} // namespace self_intersection_strategy_tests
