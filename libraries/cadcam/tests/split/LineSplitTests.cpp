/*
 * Checks cutting lines and arcs by a directed line, cutting an arc at a point, and the angle and
 * intersection helpers that belong to them. The wrappers SplitLine and SplitArc run a cut into two
 * fresh lists and turn the pieces into text, so a test compares side, order, direction and extent
 * in one string comparison. Left and right are meant as seen along the splitting line. Arcs are
 * given by centre, radius, start angle and signed sweep in degrees, a negative sweep being
 * clockwise.
 */
#include <testsupport/SplitTestSupport.h>

#include <cadcam/qn2dLineSplit.h>
#include <misc/qnConstants.h>

namespace line_split_tests
{
namespace
{
using namespace split_test;
using cadcam::qn2dGeometryList;
using Strings = std::vector<std::string>;

using misc::kPi;

// Runs towards larger x, so its left is y > 0. Its finite ends matter as well: one case below
// passes beyond x = 10 and is not cut.
const Line kAxisX(Point(-10, 0), Point(10, 0));

struct Sides
{
    Strings left;
    Strings right;
};

// The parameter expected is the return value the cut should give. A mismatch is recorded without
// stopping, so the caller still gets both lists to compare.
Sides SplitLine(const Line& line, const Line& by, bool expected = true)
{
    qn2dGeometryList left;
    qn2dGeometryList right;
    EXPECT_EQ(cadcam::SplitLineByLine(line, by, left, right), expected);
    return {DescribeAll(left), DescribeAll(right)};
}

Sides SplitArc(const Arc& arc, const Line& by)
{
    qn2dGeometryList left;
    qn2dGeometryList right;
    EXPECT_TRUE(cadcam::SplitArcByLine(arc, by, left, right));
    return {DescribeAll(left), DescribeAll(right)};
}

TEST(SplitLineByLineTest, CrossingLineIsCutAtTheCrossing)
{
    // The line rises from y = -1 to y = 1, so its second half is the left one.
    Sides s = SplitLine(Line(Point(0, -1), Point(0, 1)), kAxisX);
    EXPECT_EQ(s.left, Strings({"line (0,0)-(0,1)"}));
    EXPECT_EQ(s.right, Strings({"line (0,-1)-(0,0)"}));

    // Pieces keep the line's direction whichever side it starts on.
    s = SplitLine(Line(Point(1, 2), Point(-1, -2)), kAxisX);
    EXPECT_EQ(s.left, Strings({"line (1,2)-(0,0)"}));
    EXPECT_EQ(s.right, Strings({"line (0,0)-(-1,-2)"}));
}

TEST(SplitLineByLineTest, LinesThatAreNotCutGoWholeToTheSideOfTheirMidpoint)
{
    struct Case
    {
        const char* name;
        Line line;
        bool left;
    };
    // An uncut line is judged by its midpoint: from (0, -5e-7) to (0, 1) that is at about y = 0.5,
    // hence left, and the short stub below the axis is not split off. The last line passes the
    // axis only beyond its end; its midpoint (20, 0) is exactly on the extended axis, and this tie
    // goes to the left.
    const Case cases[] = {
        {"above", Line(Point(0, 1), Point(1, 2)), true},
        {"below", Line(Point(0, -1), Point(3, -2)), false},
        {"crossing within 1e-6 of its start", Line(Point(0, -5e-7), Point(0, 1)), true},
        {"crossing within 1e-6 of its end", Line(Point(0, 1), Point(0, -5e-7)), true},
        {"ending on the line from below", Line(Point(2, -3), Point(2, 0)), false},
        {"beyond the splitting line's end", Line(Point(20, -1), Point(20, 1)), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Sides s = SplitLine(c.line, kAxisX);
        const Strings whole = {Describe(c.line)};
        EXPECT_EQ(c.left ? s.left : s.right, whole);
        EXPECT_TRUE((c.left ? s.right : s.left).empty());
    }
}

TEST(SplitLineByLineTest, LineOnTheSplittingLineCannotBeSplit)
{
    // The infinite line decides, not an overlap: (30, 0)-(40, 0) does not touch the axis segment
    // and still cannot be assigned to a side. The cut returns false and leaves both lists empty.
    for (const Line& line : {Line(Point(-1, 0), Point(1, 0)), Line(Point(30, 0), Point(40, 0)),
                             Line(Point(10, 0), Point(12, 0)), Line(Point(5, 0), Point(-20, 0))})
    {
        const Sides s = SplitLine(line, kAxisX, false);
        EXPECT_TRUE(s.left.empty());
        EXPECT_TRUE(s.right.empty());
    }
}

TEST(SplitArcByLineTest, ArcCrossedTwiceGivesThreePieces)
{
    // The unit circle reaches y = 0.5 at 30 and 150 degrees. The middle piece of 120 degrees lies
    // above, and the two outer ones follow each other on the right in the order of the arc.
    const Sides s = SplitArc(Arc(Point(0, 0), 1, 0, 180), Line(Point(-2, 0.5), Point(2, 0.5)));
    EXPECT_EQ(s.left, Strings({"arc c(0,0) r1 30 120"}));
    EXPECT_EQ(s.right, Strings({"arc c(0,0) r1 0 30", "arc c(0,0) r1 150 30"}));
}

TEST(SplitArcByLineTest, ClockwiseArcCrossedTwiceKeepsItsDirection)
{
    // The same crossings, met in the order 150, 30. Each piece keeps a negative sweep, and the
    // first now starts at 180.
    const Sides s = SplitArc(Arc(Point(0, 0), 1, 180, -180), Line(Point(-2, 0.5), Point(2, 0.5)));
    EXPECT_EQ(s.left, Strings({"arc c(0,0) r1 150 -120"}));
    EXPECT_EQ(s.right, Strings({"arc c(0,0) r1 180 -30", "arc c(0,0) r1 30 -30"}));
}

TEST(SplitArcByLineTest, ArcCrossedOnceAtNinetyDegrees)
{
    // The quarter from 0 to 180 degrees crosses the y axis at 90 degrees.
    const Line yAxis(Point(0, -2), Point(0, 2));
    const Sides s = SplitArc(Arc(Point(0, 0), 1, 0, 180), yAxis);
    // Right of the upward y axis lies x > 0.
    EXPECT_EQ(s.right, Strings({"arc c(0,0) r1 0 90"}));
    EXPECT_EQ(s.left, Strings({"arc c(0,0) r1 90 90"}));

    // The lower half, crossed at 270 degrees.
    const Sides lower = SplitArc(Arc(Point(0, 0), 1, 180, 180), yAxis);
    // From 180 to 270 degrees x is negative, which is left of the upward axis.
    EXPECT_EQ(lower.left, Strings({"arc c(0,0) r1 180 90"}));
    EXPECT_EQ(lower.right, Strings({"arc c(0,0) r1 270 90"}));
}

TEST(SplitArcByLineTest, ArcsThatAreNotCut)
{
    struct Case
    {
        const char* name;
        Arc arc;
        Line by;
        bool left;
    };
    // In the tangent cases the arc's midpoint (0, 1) is on the line itself and cannot name a side;
    // the expected side is that of the centre. The chord case touches the line at both ends only,
    // and its midpoint (0, 1) is above. In the last case the circle meets y = -0.5 at 210 and 330
    // degrees, outside the quarter from 0 to 90.
    const Case cases[] = {
        {"chord through both ends", Arc(Point(0, 0), 1, 0, 180), kAxisX, true},
        {"tangent at an inner point, centre below", Arc(Point(0, 0), 1, 0, 180), Line(Point(-2, 1), Point(2, 1)),
         false},
        {"tangent at an inner point, centre above", Arc(Point(0, 2), 1, 180, 180), Line(Point(-2, 1), Point(2, 1)),
         true},
        {"wholly below", Arc(Point(0, -5), 1, 0, 270), kAxisX, false},
        {"crossing only beyond the arc", Arc(Point(0, 0), 1, 0, 90), Line(Point(-2, -0.5), Point(2, -0.5)), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Sides s = SplitArc(c.arc, c.by);
        EXPECT_EQ(c.left ? s.left : s.right, Strings({Describe(c.arc)}));
        EXPECT_TRUE((c.left ? s.right : s.left).empty());
    }
}

TEST(SplitArcAtPointTest, PiecesOnBothSidesOfThePoint)
{
    struct Case
    {
        Arc arc;
        double angle;
        const char* first;
        const char* second;
    };
    // The arc from 300 degrees with a sweep of 120 passes 360 after 60 degrees, and its second
    // piece is expected to start at 0, not at 360. Clockwise arcs give two negative sweeps.
    const Case cases[] = {
        {Arc(Point(0, 0), 1, 0, 90), 45, "arc c(0,0) r1 0 45", "arc c(0,0) r1 45 45"},
        {Arc(Point(0, 0), 1, 90, -90), 45, "arc c(0,0) r1 90 -45", "arc c(0,0) r1 45 -45"},
        {Arc(Point(1, 1), 2, 300, 120), 0, "arc c(1,1) r2 300 60", "arc c(1,1) r2 0 60"},
        // A full circle split opposite its start gives two half circles.
        {Arc(Point(0, 0), 1, 0, 360), 180, "arc c(0,0) r1 0 180", "arc c(0,0) r1 180 180"},
        // A half circle split at its end: the whole arc and one of zero sweep.
        {Arc(Point(0, 0), 1, 0, 180), 180, "arc c(0,0) r1 0 180", "arc c(0,0) r1 180 0"},
    };
    for (const Case& c : cases)
    {
        const double r = c.arc.GetRadius();
        const Point& center = c.arc.GetCenter();
        // The point is computed through cosine and sine, so it matches the circle only up to
        // rounding. At 180 degrees the sine is about 1e-16 rather than 0.
        const Point p(center.x + r * std::cos(c.angle * kPi / 180), center.y + r * std::sin(c.angle * kPi / 180));
        misc::qnAutoPointer<Arc> first;
        misc::qnAutoPointer<Arc> second;
        cadcam::SplitArcAtPoint(c.arc, p, first, second);
        EXPECT_EQ(Describe(*first), c.first);
        EXPECT_EQ(Describe(*second), c.second);
    }
}

TEST(SplitArcAtPointTest, PointAtAnEndIsRefused)
{
    const Arc quarter(Point(0, 0), 1, 0, 90);
    misc::qnAutoPointer<Arc> first;
    misc::qnAutoPointer<Arc> second;
    // Takes the points from the arc itself, so they equal its ends without rounding differences.
    for (const Point& p : {quarter.GetEndPoint(), quarter.GetStartPoint()})
        geometry_test::ExpectRootMessage([&] { cadcam::SplitArcAtPoint(quarter, p, first, second); },
                                         L"Inner point is equal with start point or end point.");
    // A refused call must not leave a first piece behind.
    EXPECT_FALSE(first);
    const Arc circle(Point(0, 0), 1, 0, 360);
    geometry_test::ExpectRootMessage([&] { cadcam::SplitArcAtPoint(circle, Point(0, 1), first, second); },
                                     L"Inner point is equal with start point or end point.");
}

TEST(AngleHelpersTest, AngleBetweenAndThrough)
{
    // The result is unsigned, from 0 to pi, and independent of the lengths. A zero vector has no
    // direction and yields a right angle, as the last of these checks fixes.
    EXPECT_NEAR(cadcam::GetAngleBetween(Point(1, 0), Point(0, 2)), kPi / 2, 1e-15);
    EXPECT_EQ(cadcam::GetAngleBetween(Point(1, 0), Point(-3, 0)), kPi);
    EXPECT_EQ(cadcam::GetAngleBetween(Point(1, 1), Point(2, 2)), 0.0);
    EXPECT_NEAR(cadcam::GetAngleBetween(Point(0, 0), Point(1, 0)), kPi / 2, 1e-15);

    // From p to r the way that passes q.
    EXPECT_NEAR(cadcam::GetAngleThrough(Point(1, 0), Point(1, 1), Point(0, 1)), kPi / 2, 1e-12);
    // The direction (-1, -1) is not on the short way from 0 to 90 degrees, so the long way of 270
    // degrees is measured.
    EXPECT_NEAR(cadcam::GetAngleThrough(Point(1, 0), Point(-1, -1), Point(0, 1)), 1.5 * kPi, 1e-12);
    EXPECT_EQ(cadcam::GetAngleThrough(Point(1, 0), Point(0, 1), Point(-1, 0)), kPi);
    // With equal start and end the way through another point is a full turn, not zero.
    EXPECT_NEAR(cadcam::GetAngleThrough(Point(1, 0), Point(0, 1), Point(1, 0)), 2 * kPi, 1e-15);
}

TEST(IntersectArcWithSegmentTest, RootsAndDegenerateSegments)
{
    const Arc half(Point(0, 0), 1, 0, 180);
    cadcam::ArcSegmentIntersection r = cadcam::IntersectArcWithSegment(half, Line(Point(-2, 0.5), Point(2, 0.5)));
    EXPECT_EQ(r.kind, 1);
    ASSERT_EQ(r.points.size(), 2u);
    // The circle meets this segment at 210 and 330 degrees, both outside the sweep of the half
    // circle.
    r = cadcam::IntersectArcWithSegment(half, Line(Point(-2, -0.5), Point(2, -0.5)));
    EXPECT_EQ(r.kind, 0);
    EXPECT_TRUE(r.points.empty());
    // The segment stops short of the circle.
    r = cadcam::IntersectArcWithSegment(half, Line(Point(-0.5, 0.5), Point(0.5, 0.5)));
    EXPECT_EQ(r.kind, 0);
    // A point segment on the arc, and one off it.
    r = cadcam::IntersectArcWithSegment(half, Line(Point(0, 1), Point(0, 1)));
    EXPECT_EQ(r.kind, 1);
    ASSERT_EQ(r.points.size(), 1u);
    // The tolerance of 0 demands the point of the segment itself, not one recomputed from the
    // circle.
    ExpectPointNear(r.points[0], 0, 1, 0.0);
    // The point (0, -1) is on the full circle at 270 degrees but not on this half.
    EXPECT_EQ(cadcam::IntersectArcWithSegment(half, Line(Point(0, -1), Point(0, -1))).kind, 0);
    // A clockwise arc through 0 degrees: the range wraps.
    const Arc wrapped(Point(0, 0), 1, 30, -60);
    // The line also meets the circle at (-1, 0), but that is behind the segment's start at the
    // centre, so one point remains.
    r = cadcam::IntersectArcWithSegment(wrapped, Line(Point(0, 0), Point(3, 0)));
    ASSERT_EQ(r.points.size(), 1u);
    ExpectPointNear(r.points[0], 1, 0);
}
} // namespace
} // namespace line_split_tests
