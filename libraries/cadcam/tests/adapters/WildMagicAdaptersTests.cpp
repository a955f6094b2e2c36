/*
 * Exercises the geometry adapters over Wild Magic: convex hulls in 2d and 3d, segment
 * intersection, the segment and triangle test, squared distances and the clockwise angle. Most
 * tests run tables of small shapes whose answers can be worked out on paper, including degenerate
 * ones. The later tests feed non-finite or huge coordinates and expect an exception with a fixed
 * message before the library is reached. Outputs come back through reference arguments, and the
 * adapters differ in whether they clear them or append to them, which the tests pin down by
 * filling some of them beforehand.
 */
#include <testsupport/SplitTestSupport.h>

#include <cadcam/qnWildMagicAdapters.h>

#include <misc/qnConstants.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace wild_magic_adapters_tests
{
namespace
{
using namespace split_test;
using cadcam::qnTPoint3d;
using P2f = cadcam::qnTPoint2d<float>;
using P3f = qnTPoint3d<float>;

using misc::kPi;

TEST(ConvexHull2dTest, SquareWithInteriorPointHasFourEdges)
{
    const std::vector<Point> points = {Point(0, 0), Point(2, 0), Point(2, 2), Point(0, 2), Point(1, 1)};
    cadcam::qn2dPolyLine<double> hull;
    hull.AddPoint(Point(7, 7)); // cleared first
    cadcam::ComputeConvexHull2d(points, hull, 1e-5);

    // Four corners plus the first one repeated at the end, which is what makes the polyline
    // closed; the iteration over lines below therefore finds four edges.
    ASSERT_EQ(hull.size(), 5u);
    EXPECT_TRUE(hull.IsClosed());
    int edges = 0;
    for (auto it = hull.GetLinesBegin(); it != hull.GetLinesEnd(); ++it)
        ++edges;
    EXPECT_EQ(edges, 4);
    for (const Point& p : hull)
    {
        EXPECT_NE(p, Point(1, 1));
        // The search stops before the fifth input point, so only the real corners are accepted as
        // hull points.
        EXPECT_NE(std::find(points.begin(), points.begin() + 4, p), points.begin() + 4);
    }
    // Each corner appears once in the open part of the loop.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::count(hull.begin(), hull.end() - 1, points[static_cast<std::size_t>(i)]), 1);
    // The absolute value is taken because the test does not fix which way round the hull runs.
    EXPECT_NEAR(std::fabs(hull.GetSignedArea()), 4.0, 1e-12);
}

TEST(ConvexHull2dTest, LowerDimensionalInputGivesNoPoints)
{
    // Collinear points, coincident points and no points at all have no area, so the hull is left
    // empty and nothing is thrown.
    cadcam::qn2dPolyLine<double> hull;
    cadcam::ComputeConvexHull2d({Point(0, 0), Point(1, 1), Point(3, 3)}, hull, 1e-5);
    EXPECT_TRUE(hull.empty());
    cadcam::ComputeConvexHull2d({Point(4, 4), Point(4, 4)}, hull, 1e-5);
    EXPECT_TRUE(hull.empty());
    cadcam::ComputeConvexHull2d({}, hull, 1e-5);
    EXPECT_TRUE(hull.empty());
}

TEST(ConvexHull3dTest, CubeCornersGiveTwelveTrianglesOfCorners)
{
    std::vector<P3f> points;
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            for (int z = 0; z < 2; ++z)
                points.push_back(P3f(float(x), float(y), float(z)));
    // The centre of the cube lies strictly inside and must not become a corner of a triangle.
    points.push_back(P3f(0.5f, 0.5f, 0.5f));

    // Both settings of the last argument have to give the same count and leave out the inner
    // point.
    for (bool exact : {false, true})
    {
        SCOPED_TRACE(exact);
        std::vector<P3f> triangles;
        cadcam::ComputeConvexHullTriangles(points, triangles, 1e-5f, exact);
        // Triangles come as a flat list with three points each: 6 faces * 2 triangles * 3 points =
        // 36.
        ASSERT_EQ(triangles.size(), 36u);
        for (const P3f& p : triangles)
            EXPECT_NE(p, P3f(0.5f, 0.5f, 0.5f));
    }

    std::vector<P3f> flat = {P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 1, 0), P3f(1, 1, 0)};
    // Starts with three points, so an empty result shows that flat input clears the output and
    // does not merely leave it alone.
    std::vector<P3f> triangles(3);
    cadcam::ComputeConvexHullTriangles(flat, triangles, 1e-5f);
    EXPECT_TRUE(triangles.empty());
}

// One row of the intersection table. The return value and the points are expected separately,
// because collinear segments return false and yet deliver points.
struct SegmentCase
{
    const char* name;
    Line first;
    Line second;
    bool result;
    std::vector<Point> points;
};

TEST(IntersectLineSegmentsTest, Outcomes)
{
    // True is expected only for a single common point of segments that are not parallel. In the
    // collinear rows the result is false and the points are the first segment's own ends in their
    // order, even where the segments lie apart, so false alone does not mean that nothing was
    // appended.
    const SegmentCase cases[] = {
        {"crossing", Line(Point(0, -1), Point(0, 1)), Line(Point(-10, 0), Point(10, 0)), true, {Point(0, 0)}},
        {"touching at an end", Line(Point(0, 0), Point(0, 1)), Line(Point(-1, 0), Point(1, 0)), true, {Point(0, 0)}},
        {"apart", Line(Point(0, 1), Point(1, 2)), Line(Point(-1, 0), Point(1, 0)), false, {}},
        {"parallel on different lines", Line(Point(0, 1), Point(1, 1)), Line(Point(-10, 0), Point(10, 0)), false, {}},
        {"collinear overlap", Line(Point(-1, 0), Point(1, 0)), Line(Point(-10, 0), Point(10, 0)), false,
         {Point(-1, 0), Point(1, 0)}},
        {"collinear apart", Line(Point(20, 0), Point(30, 0)), Line(Point(-10, 0), Point(10, 0)), false,
         {Point(20, 0), Point(30, 0)}},
        {"collinear touching", Line(Point(-5, 0), Point(-10, 0)), Line(Point(-5, 0), Point(10, 0)), false,
         {Point(-5, 0), Point(-10, 0)}},
    };
    for (const SegmentCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Point> points = {Point(9, 9)}; // appended to, not cleared
        EXPECT_EQ(cadcam::IntersectLineSegments(c.first, c.second, points), c.result);
        // One more than expected, for the point that was there before; the comparison below skips
        // it with i + 1.
        ASSERT_EQ(points.size(), c.points.size() + 1);
        for (std::size_t i = 0; i < c.points.size(); ++i)
            ExpectPointNear(points[i + 1], c.points[i].x, c.points[i].y, 1e-12);
    }
}

TEST(TestSegmentTriangle2dTest, OrientationThicknessAndShortSegments)
{
    const P2f p0(0, 0), p1(4, 0), p2(0, 4);
    const float tol = 0.01f;
    // In order: a segment that cuts right through, one that lies wholly inside without touching an
    // edge, and one that is clear of the triangle.
    EXPECT_TRUE(cadcam::TestSegmentTriangle2d(p0, p1, p2, P2f(-1, 1), P2f(5, 1), tol));
    EXPECT_TRUE(cadcam::TestSegmentTriangle2d(p0, p1, p2, P2f(1, 1), P2f(1.5f, 1.5f), tol));
    EXPECT_FALSE(cadcam::TestSegmentTriangle2d(p0, p1, p2, P2f(5, 5), P2f(6, 7), tol));
    // Clockwise: false whatever the segment.
    EXPECT_FALSE(cadcam::TestSegmentTriangle2d(p0, p2, p1, P2f(-1, 1), P2f(5, 1), tol));
    // Thinner than the tolerance.
    EXPECT_FALSE(cadcam::TestSegmentTriangle2d(p0, p1, P2f(2, 0.005f), P2f(2, -1), P2f(2, 1), tol));
    // A segment shorter than tol * sqrt(2) counts only by its start strictly inside.
    EXPECT_TRUE(cadcam::TestSegmentTriangle2d(p0, p1, p2, P2f(1, 1), P2f(1.005f, 1), tol));
    // This one starts on the edge y = 0 and ends inside, the next starts outside and ends inside.
    // Both are shorter than 0.01 * 1.414 = 0.0141, so their ends do not count and the answer is
    // false.
    EXPECT_FALSE(cadcam::TestSegmentTriangle2d(p0, p1, p2, P2f(2, 0), P2f(2, 0.005f), tol));
    EXPECT_FALSE(cadcam::TestSegmentTriangle2d(p0, p1, p2, P2f(-0.005f, 1), P2f(0.002f, 1), tol));
}

TEST(TestSegmentTriangle2dTest, RefusesToleranceThatIsNotPositive)
{
    const P2f p0(0, 0), p1(4, 0), p2(0, 4);
    // NaN is in the list because it compares false with everything: a check written as tol <= 0
    // would let it through.
    for (float tol : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()})
        geometry_test::ExpectRootMessage(
            [&] { cadcam::TestSegmentTriangle2d(p0, p1, p2, P2f(1, 1), P2f(2, 1), tol); },
            L"cadcam::TestSegmentTriangle2d: Tolerance must be positive.");
}

TEST(BoxTriangleDistanceTest, TouchingAndApart)
{
    // Results are squared distances. The triangles at x = 3 and at z = 3 are both 2 away from the
    // unit box, so 4 is expected for them.
    const cadcam::qn3dBoundingBox<float> box(P3f(0, 0, 0), P3f(1, 1, 1));
    // One edge passes through the box.
    EXPECT_EQ(cadcam::GetBoxTriangleSquaredDistance(box, P3f(0.5f, 0.5f, -1), P3f(0.5f, 0.5f, 2), P3f(5, 5, 5)),
              0.0f);
    // A triangle beside the box, 2 away in x.
    EXPECT_NEAR(cadcam::GetBoxTriangleSquaredDistance(box, P3f(3, -1, -1), P3f(3, 3, -1), P3f(3, 0, 4)), 4.0f,
                1e-5f);
    // Edges too short for a direction are measured as points.
    EXPECT_NEAR(cadcam::GetBoxTriangleSquaredDistance(box, P3f(3, 0.5f, 0.5f), P3f(3, 0.5f, 0.5f),
                                                      P3f(3, 0.5f, 0.5f + 1e-7f)),
                4.0f, 1e-5f);
    // The nearest feature is a box corner against the triangle's face.
    EXPECT_NEAR(cadcam::GetBoxTriangleSquaredDistance(box, P3f(-5, -5, 3), P3f(10, -5, 3), P3f(-5, 10, 3)), 4.0f,
                1e-4f);
}

TEST(SegmentTriangleDistanceTest, DistanceAndClosestPoint)
{
    const P3f t0(0, 0, 0), t1(4, 0, 0), t2(0, 4, 0);
    P3f closest;
    // The segment stands over (1, 1) from z = 2 to z = 5 and the triangle lies in z = 0, which
    // gives 2 * 2 = 4. The closest point returned is the one on the segment, (1, 1, 2), and not
    // its counterpart (1, 1, 0) on the triangle.
    EXPECT_NEAR(cadcam::GetSegmentTriangleSquaredDistance(P3f(1, 1, 2), P3f(1, 1, 5), t0, t1, t2, closest), 4.0f,
                1e-5f);
    EXPECT_NEAR(closest.x, 1.0f, 1e-5f);
    EXPECT_NEAR(closest.y, 1.0f, 1e-5f);
    EXPECT_NEAR(closest.z, 2.0f, 1e-5f);
    // The segment pierces the face away from the edges, so the distance is zero although both ends
    // are 1 away. This overload returns no closest point.
    EXPECT_NEAR(cadcam::GetSegmentTriangleSquaredDistance(P3f(1, 1, -1), P3f(1, 1, 1), t0, t1, t2), 0.0f, 1e-6f);
    // A degenerate segment is its point.
    EXPECT_NEAR(cadcam::GetSegmentTriangleSquaredDistance(P3f(1, 1, 3), P3f(1, 1, 3), t0, t1, t2), 9.0f, 1e-4f);
}

TEST(ClockwiseAngleTest, Table)
{
    struct Case
    {
        Point u;
        Point v;
        double angle;
    };
    // Angles run clockwise from u to v: from (1, 0) to (0, 1) is a quarter turn the other way, so
    // three quarters clockwise, 1.5 pi. The lengths do not matter, as (2, 0) and (5, 0) show.
    const Case cases[] = {
        {Point(1, 0), Point(0, 1), 1.5 * kPi}, {Point(1, 0), Point(0, -1), 0.5 * kPi},
        {Point(1, 0), Point(-1, 0), kPi},      {Point(2, 0), Point(5, 0), 0.0},
        {Point(0, 3), Point(1, 0), 0.5 * kPi}, {Point(1, 1), Point(1, -1), 0.5 * kPi},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(cadcam::GetClockwiseAngle(c.u, c.v), c.angle, 1e-12) << c.u.x << "," << c.u.y;
    // Nearly equal directions with v a hair counter-clockwise of u come out as a full turn.
    EXPECT_NEAR(cadcam::GetClockwiseAngle(Point(1, 0), Point(1, 1e-5)), 2 * kPi, 1e-9);
}
} // namespace

namespace
{
// Wild Magic stops the process on a NaN under a square root: every adapter
// refuses a coordinate that is not finite, in any position, before calling it.
TEST(WildMagicAdaptersTest, RefuseCoordinatesThatAreNotFinite)
{
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE(bad);
        // NaN and both infinities survive the conversion to float, so the same bad value serves
        // the float adapters too.
        const float f = static_cast<float>(bad);
        for (int at = 0; at < 4; ++at)
        {
            SCOPED_TRACE(at);
            // Each of the four ends is spoiled in turn, in x for an even index and in y for an odd
            // one.
            std::vector<Point> ends = {Point(0, -1), Point(0, 1), Point(-1, 0), Point(1, 0)};
            (at % 2 == 0 ? ends[static_cast<std::size_t>(at)].x : ends[static_cast<std::size_t>(at)].y) = bad;
            std::vector<Point> points;
            geometry_test::ExpectRootMessage(
                [&] { cadcam::IntersectLineSegments(Line(ends[0], ends[1]), Line(ends[2], ends[3]), points); },
                L"cadcam::IntersectLineSegments: Coordinates must be finite and at most 1e150.");
            // The check has to come before the first append, so a refused call leaves the output
            // as it was.
            EXPECT_TRUE(points.empty());

            std::vector<Point> square = {Point(0, 0), Point(2, 0), Point(2, 2), Point(0, 2)};
            square[static_cast<std::size_t>(at)].y = bad;
            cadcam::qn2dPolyLine<double> hull;
            geometry_test::ExpectRootMessage([&] { cadcam::ComputeConvexHull2d(square, hull, 1e-5); },
                                             L"cadcam::ComputeConvexHull2d: Coordinates must be finite.");

            std::vector<P3f> corners = {P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 1, 0), P3f(0, 0, 1)};
            corners[static_cast<std::size_t>(at)].z = f;
            std::vector<P3f> triangles;
            geometry_test::ExpectRootMessage(
                [&] { cadcam::ComputeConvexHullTriangles(corners, triangles, 1e-5f); },
                L"cadcam::ComputeConvexHullTriangles: Coordinates must be finite.");

            P2f p[5] = {P2f(0, 0), P2f(4, 0), P2f(0, 4), P2f(1, 1), P2f(2, 1)};
            // Shifted by one, so the bad value visits two triangle corners and both ends of the
            // segment.
            p[at + 1].x = f;
            geometry_test::ExpectRootMessage(
                [&] { cadcam::TestSegmentTriangle2d(p[0], p[1], p[2], p[3], p[4], 0.01f); },
                L"cadcam::TestSegmentTriangle2d: Coordinates must be finite.");

            P3f q[5] = {P3f(1, 1, 2), P3f(1, 1, 5), P3f(0, 0, 0), P3f(4, 0, 0), P3f(0, 4, 0)};
            // q[0] and q[1] are the segment, q[2] to q[4] the triangle; the bad value visits one
            // segment end and all three corners.
            q[at + 1].y = f;
            P3f closest;
            geometry_test::ExpectRootMessage(
                [&] { cadcam::GetSegmentTriangleSquaredDistance(q[0], q[1], q[2], q[3], q[4], closest); },
                L"cadcam::GetSegmentTriangleSquaredDistance: Coordinates must be finite.");
            geometry_test::ExpectRootMessage(
                [&] { cadcam::GetSegmentTriangleSquaredDistance(q[0], q[1], q[2], q[3], q[4]); },
                L"cadcam::GetSegmentTriangleSquaredDistance: Coordinates must be finite.");

            // The bad value is written into the finished box, so the constructor's sorting of its
            // two corners has no part in the test.
            cadcam::qn3dBoundingBox<float> box(P3f(0, 0, 0), P3f(1, 1, 1));
            (at == 0 ? box.min.x : box.max.z) = f;
            geometry_test::ExpectRootMessage(
                [&] { cadcam::GetBoxTriangleSquaredDistance(box, q[2], q[3], q[4]); },
                L"cadcam::GetBoxTriangleSquaredDistance: Coordinates must be finite.");
            const cadcam::qn3dBoundingBox<float> unit(P3f(0, 0, 0), P3f(1, 1, 1));
            // Here the box is finite and the spoiled point is handed over as the first corner, so
            // the refusal must come from the triangle.
            geometry_test::ExpectRootMessage(
                [&] { cadcam::GetBoxTriangleSquaredDistance(unit, q[at + 1], q[2], q[4]); },
                L"cadcam::GetBoxTriangleSquaredDistance: Coordinates must be finite.");
        }
        // The points are fine and only the tolerance is bad; it is refused with the same message
        // as a coordinate.
        cadcam::qn2dPolyLine<double> hull;
        geometry_test::ExpectRootMessage(
            [&] { cadcam::ComputeConvexHull2d({Point(0, 0), Point(2, 0), Point(0, 2)}, hull, bad); },
            L"cadcam::ComputeConvexHull2d: Coordinates must be finite.");
    }
}

// Beyond 1e150 the products of the segment intersection overflow; up to it
// the crossing is found.
TEST(IntersectLineSegmentsTest, LargestCoordinates)
{
    // At 1e150 the differences reach 2e150 and a product of two of them 4e300, which still fits
    // below the double limit of about 1.8e308.
    for (const double size : {1e150, 1e100})
    {
        std::vector<Point> points;
        EXPECT_TRUE(cadcam::IntersectLineSegments(Line(Point(-size, -size), Point(size, size)),
                                                  Line(Point(-size, size), Point(size, -size)), points));
        ASSERT_EQ(points.size(), 1u);
        // The tolerance grows with the input, since rounding errors scale with the coordinates; an
        // absolute one would be meaningless at this size.
        EXPECT_NEAR(points[0].x, 0.0, size * 1e-15);
        EXPECT_NEAR(points[0].y, 0.0, size * 1e-15);
    }
    std::vector<Point> points;
    // A single large coordinate among eight is enough for a refusal, although all of these values
    // are finite.
    for (const double size : {1.0000000000000001e151, 1e200, 1.7e308})
        geometry_test::ExpectRootMessage(
            [&] { cadcam::IntersectLineSegments(Line(Point(0, 0), Point(1, 1)), Line(Point(0, 1), Point(size, 0)),
                                                points); },
            L"cadcam::IntersectLineSegments: Coordinates must be finite and at most 1e150.");
    EXPECT_TRUE(points.empty());
}
} // namespace
} // namespace wild_magic_adapters_tests
