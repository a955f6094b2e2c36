/*
 * Rotates 2D polylines in place, and closes, checks and shortens 3D ones. Two notions of closeness
 * meet here: IsClosed wants the end points to be exactly equal, while Close treats points a tiny
 * distance from the start as the start itself. Close therefore replaces near-duplicates with an
 * exact copy, so that the strict check holds afterwards.
 */
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn3dPolyLine.h>
#include <cadcam/qnPolyLineRotation.h>

#include <cmath>

namespace poly_line_rotation_and_closing_tests
{
namespace
{
using namespace geometry_test;
using P3 = cadcam::qnTPoint3d<double>;
using Pt = cadcam::qnTPoint2d<double>;

TEST(RotatePolyLinePoints, TurnsCounterClockwiseAboutTheOrigin)
{
    cadcam::qn2dPolyLine<double> polyLine;
    polyLine.PushBackPoint(Pt(1, 0));
    polyLine.PushBackPoint(Pt(2, 3));
    cadcam::RotatePolyLinePoints(polyLine, 90.0);
    EXPECT_NEAR(polyLine.GetPoints()[0].x, 0.0, 1e-15);
    EXPECT_NEAR(polyLine.GetPoints()[0].y, 1.0, 1e-15);
    // A quarter turn maps (x, y) to (-y, x), so (2, 3) becomes (-3, 2); the margin is needed
    // because the cosine of 90 degrees is not exactly zero in floating point.
    EXPECT_NEAR(polyLine.GetPoints()[1].x, -3.0, 1e-14);
    EXPECT_NEAR(polyLine.GetPoints()[1].y, 2.0, 1e-14);

    // Acts on the points already turned, so the net angle is 60 degrees and (1, 0) ends at (0.5,
    // sqrt(0.75)).
    cadcam::RotatePolyLinePoints(polyLine, -30.0);
    EXPECT_NEAR(polyLine.GetPoints()[0].x, 0.5, 1e-14);
    EXPECT_NEAR(polyLine.GetPoints()[0].y, std::sqrt(0.75), 1e-14);

    // Below the angle tolerance nothing moves, bit for bit.
    const cadcam::qn2dPolyLine<double> before = polyLine;
    cadcam::RotatePolyLinePoints(polyLine, 1e-13);
    EXPECT_EQ(polyLine.GetPoints(), before.GetPoints());
    cadcam::qn2dPolyLine<double> empty;
    cadcam::RotatePolyLinePoints(empty, 45.0);
    EXPECT_TRUE(empty.empty());
}

cadcam::qn3dPolyLine<double> PolyLine3(std::initializer_list<P3> points)
{
    cadcam::qn3dPolyLine<double> polyLine;
    for (const P3& p : points)
        polyLine.AddPoint(p);
    return polyLine;
}

TEST(qn3dPolyLine, IsClosedComparesTheEndsExactly)
{
    EXPECT_TRUE(PolyLine3({P3(0, 0, 0), P3(1, 0, 0), P3(0, 0, 0)}).IsClosed());
    // The gap of 1e-300 is far below any practical tolerance, so only an exact comparison reports
    // the line as open.
    EXPECT_FALSE(PolyLine3({P3(0, 0, 0), P3(1, 0, 0), P3(0, 0, 1e-300)}).IsClosed());
    ExpectCadcamCode([] { cadcam::qn3dPolyLine<double>().IsClosed(); },
                     cadcam::kEmptyContourCantBeCheckedForCloseness);
}

TEST(qn3dPolyLine, CloseDropsNearlyCoincidentEndsAndAppendsTheStart)
{
    cadcam::qn3dPolyLine<double> polyLine =
        PolyLine3({P3(0, 0, 0), P3(1, 0, 0), P3(1, 1, 0), P3(0, 0, 5e-13), P3(1e-13, 0, 0)});
    polyLine.Close();
    // The two last points lie within 1e-12 of the start and are dropped; the three left plus the
    // appended start make four.
    ASSERT_EQ(polyLine.size(), 4u);
    EXPECT_EQ(polyLine.GetPoints().back(), P3(0, 0, 0));
    EXPECT_TRUE(polyLine.IsClosed());

    // Already closed: unchanged. Open and far: one copy of the start appended.
    polyLine.Close();
    EXPECT_EQ(polyLine.size(), 4u);
    cadcam::qn3dPolyLine<double> open = PolyLine3({P3(0, 0, 0), P3(1, 0, 0)});
    open.Close();
    ASSERT_EQ(open.size(), 3u);
    EXPECT_EQ(open.GetPoints().back(), P3(0, 0, 0));
}

TEST(qn3dPolyLine, CloseRefusesTooFewPoints)
{
    ExpectCadcamCode([] { PolyLine3({P3(1, 2, 3)}).Close(); }, cadcam::kCantCloseThisPolyline);
    ExpectCadcamCode(
        [] {
            // Two points 1e-13 apart count as one, which leaves nothing to close.
            PolyLine3({P3(0, 0, 0), P3(0, 1e-13, 0)}).Close();
        },
        cadcam::kCantCloseThisPolyline);
    ExpectCadcamCode([] { cadcam::qn3dPolyLine<double>().Close(); }, cadcam::kCantCloseThisPolyline);
}

TEST(qn3dPolyLine, RemovePointReturnsTheNextPosition)
{
    cadcam::qn3dPolyLine<double> polyLine = PolyLine3({P3(0, 0, 0), P3(1, 0, 0), P3(2, 0, 0)});
    // Continue from the returned position, since the removal shifts the later points; here it
    // refers to (2, 0, 0), which followed the removed point.
    auto next = polyLine.RemovePoint(polyLine.GetPoints().begin() + 1);
    ASSERT_EQ(polyLine.size(), 2u);
    EXPECT_EQ(*next, P3(2, 0, 0));
    EXPECT_EQ(polyLine.GetPoints().front(), P3(0, 0, 0));
    // The end position refers to no point, so it is refused with an exception.
    ExpectRootMessage([&] { polyLine.RemovePoint(polyLine.GetPoints().end()); },
                      L"PolyLine::RemovePoint(). Bad Argument.");

    cadcam::qn3dPolyLine<float> small;
    small.AddPoint(cadcam::qnTPoint3d<float>(1, 1, 1));
    const auto after = small.RemovePoint(small.GetPoints().begin());
    // Removing the only point leaves no successor, so the result equals the end as read after the
    // removal.
    EXPECT_TRUE(after == small.GetPoints().end());
    EXPECT_TRUE(small.empty());
}
} // namespace
} // namespace poly_line_rotation_and_closing_tests
