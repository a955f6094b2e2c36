/*
 * Builds flat meshes from closed square outlines with CreatePlanarMesh and
 * CreatePlanarMeshFromPolyLines, and checks their area, direction, height and units. Square
 * supplies the outlines in either direction. The meshes then go through direct checks of their
 * points and triangles, and where the area matters through CheckedArea, which also compares each
 * stored normal with the corners. The tests share no state and can run in any order.
 */
#include "MeshTestSupport.h"

#include <mesh/qnPlanarMesh.h>

#include <cmath>
#include <vector>

namespace planar_mesh_tests
{
namespace
{
using namespace meshtest;
using cadcam::qn2dPolyLine;
using Pt = cadcam::qnTPoint2d<double>;
using MeshPtr = misc::qnAutoPointer<cadcam::qnTMesh<double>>;

qn2dPolyLine<double> Square(double x0, double y0, double side, bool counterClockwise)
{
    qn2dPolyLine<double> square;
    // The start point is repeated at the end to close the outline. The mesh does not keep it
    // twice: the test below expects 4 points from these 5.
    for (const Pt& p : {Pt(x0, y0), Pt(x0 + side, y0), Pt(x0 + side, y0 + side), Pt(x0, y0 + side), Pt(x0, y0)})
        square.PushBackPoint(p);
    if (!counterClockwise)
        square.Reverse();
    return square;
}

// Sum of the triangle areas, and checks that every stored normal follows the
// corner order and is not normalised (its length is twice the area).
double CheckedArea(const cadcam::qnTMesh<double>& mesh)
{
    double area = 0.0;
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
    {
        const P3d a = mesh.GetTriangleVertex(t, 0);
        const P3d b = mesh.GetTriangleVertex(t, 1);
        const P3d c = mesh.GetTriangleVertex(t, 2);
        const P3d n = (b - a).Cross(c - a);
        const P3d& stored = mesh.GetTriangles()[t].GetNormal();
        EXPECT_NEAR(stored.x, n.x, 1e-9);
        EXPECT_NEAR(stored.y, n.y, 1e-9);
        EXPECT_NEAR(stored.z, n.z, 1e-9);
        area += 0.5 * n.GetLength();
    }
    return area;
}

TEST(PlanarMesh, SquareInTheXyPlaneFacesUpAndFlipTurnsItDown)
{
    for (const bool flip : {false, true})
    {
        // The last argument selects the plane: 0 puts the height 2.5 in z, and the test below uses
        // 1 for y and 2 for x.
        const MeshPtr mesh = cadcam::CreatePlanarMesh({Square(0, 0, 1, true)}, 2.5, kMm, flip, 0);
        EXPECT_EQ(mesh->GetUnits(), kMm);
        EXPECT_EQ(mesh->GetNumberOfTriangles(), 2u);
        EXPECT_EQ(mesh->GetNumberOfPoints(), 4u);
        EXPECT_NEAR(CheckedArea(*mesh), 1.0, 1e-12);
        for (const auto& triangle : mesh->GetTriangles())
            EXPECT_EQ(triangle.GetNormal().z > 0.0, !flip);
        for (const P3d& p : mesh->GetPoints())
            EXPECT_EQ(p.z, 2.5);
    }
}

TEST(PlanarMesh, PlaneSelectorPlacesTheHeight)
{
    const MeshPtr xz = cadcam::CreatePlanarMesh({Square(0, 0, 2, true)}, 5.0, kInch, false, 1);
    ASSERT_EQ(xz->GetNumberOfTriangles(), 2u);
    for (const P3d& p : xz->GetPoints())
        EXPECT_EQ(p.y, 5.0);
    const MeshPtr yz = cadcam::CreatePlanarMesh({Square(0, 0, 2, true)}, -1.0, kMm, false, 2);
    for (const P3d& p : yz->GetPoints())
        EXPECT_EQ(p.x, -1.0);
    // Every corner at the origin: the collector drops every triangle.
    const MeshPtr none = cadcam::CreatePlanarMesh({Square(0, 0, 2, true)}, 5.0, kMm, false, 7);
    EXPECT_EQ(none->GetNumberOfTriangles(), 0u);
    EXPECT_EQ(none->GetUnits(), kMm);
}

TEST(PlanarMesh, DegenerateRegionGivesAnEmptyMesh)
{
    const MeshPtr empty = cadcam::CreatePlanarMesh({}, 0.0, kInch, false, 0);
    EXPECT_EQ(empty->GetNumberOfTriangles(), 0u);
    EXPECT_EQ(empty->GetUnits(), kInch);
}

TEST(PlanarMesh, RegionsAreGroupedAndMerged)
{
    // Two separate squares, one of them with a hole (given in any order).
    const std::vector<qn2dPolyLine<double>> polyLines = {Square(4, 4, 2, true), Square(0, 0, 10, false),
                                                         Square(20, 0, 3, true)};
    // The hole comes before the square around it, and the outer square runs clockwise while the
    // hole runs counter-clockwise, so neither order nor direction may decide which is which.
    const MeshPtr mesh = cadcam::CreatePlanarMeshFromPolyLines(polyLines, 1.0, kMm, false, 0);
    // The large square less its hole gives 100 - 4 = 96, and the separate one 3 x 3 = 9.
    EXPECT_NEAR(CheckedArea(*mesh), 96.0 + 9.0, 1e-9);
    for (std::size_t t = 0; t < mesh->GetNumberOfTriangles(); ++t)
    {
        P3d centroid;
        for (std::size_t c = 0; c < 3; ++c)
            centroid += mesh->GetTriangleVertex(t, c) * (1.0 / 3.0);
        // A triangle lying within the hole would have its centroid strictly between 4 and 6 in
        // both x and y.
        EXPECT_FALSE(centroid.x > 4 && centroid.x < 6 && centroid.y > 4 && centroid.y < 6);
    }
    EXPECT_EQ(cadcam::CreatePlanarMeshFromPolyLines({}, 1.0, kMm, false, 0)->GetNumberOfTriangles(), 0u);
}
} // namespace
} // namespace planar_mesh_tests
