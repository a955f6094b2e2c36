/*
 * Triangulates small polygons and judges the result by area sums instead of by particular
 * triangles, so a different but valid split still passes. The helpers reduce each triangle to a
 * signed area, and the tests compare the total with the outline's area less its hole. Other tests
 * pin which degenerate inputs give an empty result, which input throws, and the code and text that
 * an exception carries.
 */
#include <testsupport/GeometryBuilders.h>

#include <cadcam/qnPolygonTriangulation.h>
#include <cadcam/qnWMException.h>

#include <cmath>
#include <vector>

namespace polygon_triangulation_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dPolyLine;
using cadcam::qnTriangle2d;
using Pt = cadcam::qnTPoint2d<double>;

// Half the cross product of the two edges leaving t[0]: (0,0), (1,0), (0,1) gives 0.5, and
// swapping two corners gives -0.5. Collinear or repeated corners give zero.
double SignedArea(const qnTriangle2d& t)
{
    return 0.5 * (t[1] - t[0]).Cross(t[2] - t[0]);
}

double TotalArea(const std::vector<qnTriangle2d>& triangles)
{
    double area = 0.0;
    for (const qnTriangle2d& t : triangles)
    {
        // Without the sign check a flipped triangle would subtract its area and could cancel an
        // overlap elsewhere, leaving the total right by accident.
        EXPECT_GE(SignedArea(t), 0.0); // counter-clockwise or degenerate, never flipped
        area += SignedArea(t);
    }
    return area;
}

TEST(PolygonTriangulation, UnitSquareInEitherOrientation)
{
    for (const bool ccw : {true, false})
    {
        const std::vector<qnTriangle2d> triangles =
            cadcam::TriangulatePolygonWithHoles({SquarePolyLine(0, 0, 1, ccw)});
        std::size_t proper = 0;
        // Zero-area triangles are tolerated, so only those with positive area are counted; four
        // corners need exactly two.
        for (const qnTriangle2d& t : triangles)
            proper += SignedArea(t) > 0.0 ? 1 : 0;
        EXPECT_EQ(proper, 2u) << ccw;
        EXPECT_NEAR(TotalArea(triangles), 1.0, 1e-12) << ccw;
    }
}

TEST(PolygonTriangulation, SquareWithHoleLeavesTheHoleUncovered)
{
    for (const bool holeCcw : {false, true})
    {
        const std::vector<qnTriangle2d> triangles = cadcam::TriangulatePolygonWithHoles(
            {SquarePolyLine(0, 0, 10, true), SquarePolyLine(4, 4, 2, holeCcw)});
        ASSERT_FALSE(triangles.empty());
        // 10 * 10 for the outline less 2 * 2 for the hole, whichever way the hole runs.
        EXPECT_NEAR(TotalArea(triangles), 96.0, 1e-9) << holeCcw;
        for (const qnTriangle2d& t : triangles)
        {
            if (SignedArea(t) <= 0.0)
                continue;
            // The total alone would miss a triangle over the hole that is balanced by a gap
            // elsewhere, so each centroid is tested too.
            const Pt centroid = (t[0] + t[1] + t[2]) * (1.0 / 3.0);
            EXPECT_FALSE(centroid.x > 4 && centroid.x < 6 && centroid.y > 4 && centroid.y < 6) << holeCcw;
            for (const Pt& corner : t)
            {
                EXPECT_GE(corner.x, 0.0);
                EXPECT_LE(corner.x, 10.0);
            }
        }
    }
}

TEST(PolygonTriangulation, DegenerateInputGivesNoTriangle)
{
    EXPECT_TRUE(cadcam::TriangulatePolygonWithHoles({}).empty());
    const qn2dPolyLine<double> thin = PolyLineOf({Pt(0, 0), Pt(5, 0), Pt(5, 1e-13), Pt(0, 0)});
    EXPECT_TRUE(cadcam::TriangulatePolygonWithHoles({thin}).empty());
    // A thin polyline anywhere in the input empties the whole result.
    EXPECT_TRUE(cadcam::TriangulatePolygonWithHoles({SquarePolyLine(0, 0, 10, true), thin}).empty());
    EXPECT_TRUE(cadcam::TriangulatePolygonWithHoles({PolyLineOf({Pt(0, 0), Pt(1, 1)})}).empty());
    // Runs out and back over the same points, so the area cancels to zero although the points span
    // 2 by 1 and the line is closed.
    const qn2dPolyLine<double> zeroArea = PolyLineOf({Pt(0, 0), Pt(1, 1), Pt(2, 0), Pt(1, 1), Pt(0, 0)});
    EXPECT_TRUE(cadcam::TriangulatePolygonWithHoles({zeroArea}).empty());
}

TEST(PolygonTriangulation, OpenPolyLineIsRefusedByTheAreaComputation)
{
    ExpectCadcamCode(
        [] {
            cadcam::TriangulatePolygonWithHoles({PolyLineOf({Pt(0, 0), Pt(1, 0), Pt(1, 1)})});
        },
        cadcam::kCantCalculateAreaOfUnclosedPolyline);
}

TEST(WMException, CatalogueTexts)
{
    EXPECT_EQ(std::wstring(qnWMException(7053).GetMessage()), L"Contour triangulation error");
    EXPECT_EQ(qnWMException(7053).GetCode(), 7053);
    EXPECT_EQ(std::wstring(qnWMException(0).GetMessage()), L"Unknown exception.");
    EXPECT_EQ(std::wstring(qnWMException(1).GetMessage()), L"Index out of range in WMAdapter");
    EXPECT_EQ(std::wstring(qnWMException(7052).GetMessage()), L"Different dimmensions of input data in Approx");
    EXPECT_EQ(std::wstring(qnWMException(42).GetMessage()), L"");
    try
    {
        // The clone must throw as the same type with the same text; if Throw returned, the next
        // line would fail the test.
        qnWMException(2).Clone()->Throw();
        ADD_FAILURE();
    }
    catch (const qnWMException& e)
    {
        EXPECT_EQ(std::wstring(e.GetMessage()), L"Negative Polynom degree");
    }
}
} // namespace
} // namespace polygon_triangulation_tests
