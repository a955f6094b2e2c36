/*
 * Checks how neighbouring geometries of a contour are joined: lines running on in one direction
 * become one line, arcs on one circle become one arc, and an arc flat enough for the tolerance is
 * treated like a line. The contours are changed in place and then compared through text
 * descriptions of what remains. The flat arc test and the correction of a polyline's last point
 * are also checked on their own.
 */
#include <testsupport/SplitTestSupport.h>

#include <cadcam/qnParallelSegmentsEliminator.h>

#include <vector>

namespace parallel_segments_eliminator_tests
{
namespace
{
using namespace split_test;
using cadcam::qnParallelSegmentsEliminator;
using geometry_test::ExpectRootMessage;
using Texts = std::vector<std::string>;

// Takes the contour by value, so a const contour such as the square below can be run twice with
// different settings.
Texts Eliminated(Contour contour, bool keepStartPoint = false)
{
    qnParallelSegmentsEliminator::Eliminate(contour, 1e-6, keepStartPoint);
    return DescribeAll(contour);
}

GeometryPointer ArcThrough(const Point& centre, const Point& from, const Point& to, bool clockwise)
{
    return GeometryPointer(new Arc(centre, from, to, clockwise));
}

TEST(ParallelSegmentsEliminatorTest, StraightRunsBecomeOneLine)
{
    EXPECT_EQ(Eliminated(MakeContour({L(0, 0, 1, 0), L(1, 0, 2, 0), L(2, 0, 2, 1)})),
              (Texts{"line (0,0)-(2,0)", "line (2,0)-(2,1)"}));

    // A flat arc between two lines along its chord is absorbed with them.
    Contour flat = MakeContour(
        {L(0, 0, 1, 0), ArcThrough(Point(1.5, -2e5), Point(1, 0), Point(2, 0), true), L(2, 0, 3, 0)});
    // The arc has a chord of 1 on a radius of about 2e5, so it rises 1 / (8 * 2e5) = 6.25e-7 above
    // the chord, under the tolerance of 1e-6.
    qnParallelSegmentsEliminator::Eliminate(flat, 1e-6, false);
    EXPECT_EQ(DescribeAll(flat), (Texts{"line (0,0)-(3,0)"}));
    EXPECT_EQ(flat.GetLength(), 3.0);

    // A square of five lines starting in the middle of its bottom side.
    const Contour square =
        MakeContour({L(1, 0, 2, 0), L(2, 0, 2, 2), L(2, 2, 0, 2), L(0, 2, 0, 0), L(0, 0, 1, 0)});
    // The first and last lines meet at (1,0) in one direction, so they join across the start of
    // the closed contour, which moves to (2,0). Keeping the start point leaves that joint and all
    // five lines.
    EXPECT_EQ(Eliminated(square),
              (Texts{"line (2,0)-(2,2)", "line (2,2)-(0,2)", "line (0,2)-(0,0)", "line (0,0)-(2,0)"}));
    EXPECT_EQ(Eliminated(square, true).size(), 5u);
}

TEST(ParallelSegmentsEliminatorTest, ArcsOnOneCircleMerge)
{
    const Point p0(1, 0), p1(0, 1), p2(-1, 0);
    EXPECT_EQ(Eliminated(MakeContour({ArcThrough(Point(0, 0), p0, p1, false),
                                      ArcThrough(Point(0, 0), p1, p2, false), L(-1, 0, -1, -1)})),
              (Texts{"arc c(0,0) r1 0 180", "line (-1,0)-(-1,-1)"}));
    // A line between two arcs keeps them apart.
    const Contour apart = MakeContour({ArcThrough(Point(0, 0), p0, p1, false), L(0, 1, 0, 1.5),
                                       ArcThrough(Point(0, 0.5), Point(0, 1.5), Point(-1, 0.5), false)});
    EXPECT_EQ(Eliminated(apart).size(), 3u);
}

TEST(ParallelSegmentsEliminatorTest, DegenerateAndInvalidContours)
{
    EXPECT_TRUE(Eliminated(Contour()).empty());
    EXPECT_EQ(Eliminated(MakeContour({L(1, 1, 1, 1)})), (Texts{"line (1,1)-(1,1)"}));
    // Shorter than 1e-12 altogether: left as it is.
    EXPECT_EQ(Eliminated(MakeContour({L(0, 0, 1e-13, 0), L(1e-13, 0, 2e-13, 0)})).size(), 2u);
    // A longer open run collapsing onto one point is replaced by the contour's chord.
    Contour hook = MakeContour({L(0, 0, 5e-13, 0), L(5e-13, 0, 0, 5e-13)});
    qnParallelSegmentsEliminator::Eliminate(hook, 1e-6, false);
    ASSERT_EQ(hook.size(), 1u);
    EXPECT_EQ(hook.GetStartPoint(), Point(0, 0));
    EXPECT_EQ(hook.GetEndPoint(), Point(0, 5e-13));

    // The second line starts 1e-15 above the end of the first, and even that counts as a break.
    const Contour gap = MakeContour({L(0, 0, 1, 0), L(1, 1e-15, 2, 0)});
    Contour copy = gap;
    ExpectRootMessage(
        [&] { qnParallelSegmentsEliminator::Eliminate(copy, 1e-6, false); },
        L"cadcam::qnParallelSegmentsEliminator::Eliminate: Can't eliminate non continuous contour.");
    EXPECT_EQ(DescribeAll(copy), DescribeAll(gap));

    cadcam::qn2dPolyLine<double> polyLine;
    qnParallelSegmentsEliminator::CorrectPolylineLastPoint(polyLine, Point(5, 5));
    EXPECT_TRUE(polyLine.empty());
    polyLine.AddPoint(Point(0, 0));
    polyLine.AddPoint(Point(1, 0));
    qnParallelSegmentsEliminator::CorrectPolylineLastPoint(polyLine, Point(1, 5e-13));
    EXPECT_EQ(*(polyLine.end() - 1), Point(1, 5e-13));
    // The last point now stands at (1, 5e-13), so this move covers 9.5e-12 and is refused, while
    // the 5e-13 above was accepted.
    ExpectRootMessage(
        [&] { qnParallelSegmentsEliminator::CorrectPolylineLastPoint(polyLine, Point(1, 1e-11)); },
        L"cadcam::qnParallelSegmentsEliminator::CorrectPolylineLastPoint: Can't move polyline end "
        L"point that far.");
}

TEST(ParallelSegmentsEliminatorTest, FlatArcs)
{
    EXPECT_TRUE(qnParallelSegmentsEliminator::IsArcFlat(Arc(Point(0, 0), 1e-7, 0, 90), 1e-6));
    // Sagitta 3e-5.
    EXPECT_TRUE(qnParallelSegmentsEliminator::IsArcFlat(Arc(Point(0, -2e5), 2e5, 89.999, 0.002), 1e-3));
    EXPECT_FALSE(qnParallelSegmentsEliminator::IsArcFlat(Arc(Point(0, -2e5), 2e5, 89.999, 0.002), 1e-6));
    // A full circle ends where it starts, so its chord has no length, yet it must not pass as
    // flat.
    EXPECT_FALSE(qnParallelSegmentsEliminator::IsArcFlat(Arc(Point(0, 0), 1, 0, 360), 1e-6));
}
} // namespace
} // namespace parallel_segments_eliminator_tests
