// Removing the triangles covered from above: visible ones stay, the covered
// one of a stacked pair goes, and the given mesh is never changed.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not). The warning is off up
// to the unit's end, so the file stays out of the test batches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshproc/qnvHiddenTriangles.h>

#include <mesh/qnTMesh.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace remove_hidden_triangles_test
{
using Mesh = cadcam::qnTMesh<float>;
using MeshPtr = misc::qnAutoPointer<Mesh>;
using P = cadcam::qnTPoint3d<float>;

MeshPtr MakeMesh(const Mesh::PointVector& points, const std::vector<std::array<std::uint32_t, 3>>& corners,
                 measures::qnUnitsFactory::Units units = measures::qnUnitsFactory::Millimeters)
{
    Mesh::TriangleVector triangles;
    for (const auto& c : corners)
    {
        Mesh::TriangleVector::value_type t;
        t.indices[0] = c[0];
        t.indices[1] = c[1];
        t.indices[2] = c[2];
        triangles.push_back(t);
    }
    MeshPtr mesh(new Mesh(points, triangles, units));
    mesh->RecalculateNormals();
    return mesh;
}

std::vector<std::array<std::uint32_t, 3>> Corners(const Mesh& mesh)
{
    std::vector<std::array<std::uint32_t, 3>> out;
    for (const auto& t : mesh.GetTriangles())
        out.push_back({t.indices[0], t.indices[1], t.indices[2]});
    return out;
}

// Two right triangles of side 2, the second 1 mm higher and shifted along x.
MeshPtr Stacked(float shiftX)
{
    return MakeMesh({P(0, 0, 0), P(2, 0, 0), P(0, 2, 0), P(shiftX, 0, 1), P(shiftX + 2, 0, 1), P(shiftX, 2, 1)},
                    {{0, 1, 2}, {3, 4, 5}});
}

TEST(RemoveHiddenTriangles, KeepsEveryTriangleOfAFlatSurface)
{
    // Four up-facing triangles side by side, none above another.
    const MeshPtr src = MakeMesh({P(1, 1, 0), P(1, 3, 0), P(2, 1, 0), P(2, 2, 0), P(3, 2, 0), P(3, 3, 0)},
                                 {{3, 5, 1}, {3, 4, 5}, {0, 3, 1}, {0, 2, 3}});
    const auto before = Corners(*src);
    const MeshPtr res = Ardeval::OpenMeshTools::RemoveHiddenTriangles(src);
    EXPECT_EQ(before, Corners(*res));
    for (const auto& t : res->GetTriangles())
        EXPECT_GT(t.normal.z, 0);
    EXPECT_EQ(src->GetPointArray().Get(), res->GetPointArray().Get());
    EXPECT_EQ(before, Corners(*src));
}

TEST(RemoveHiddenTriangles, RemovesTheLowerOfTwoStackedTriangles)
{
    const MeshPtr src = Stacked(0);
    const MeshPtr res = Ardeval::OpenMeshTools::RemoveHiddenTriangles(src);
    ASSERT_EQ(1u, res->GetNumberOfTriangles());
    EXPECT_EQ((std::array<std::uint32_t, 3>{3, 4, 5}), Corners(*res).front());
    EXPECT_EQ(2u, src->GetNumberOfTriangles());

    // Listed the other way round, the lower one is still the one removed.
    const MeshPtr reversed = MakeMesh(src->GetPoints(), {{3, 4, 5}, {0, 1, 2}});
    const MeshPtr res2 = Ardeval::OpenMeshTools::RemoveHiddenTriangles(reversed);
    ASSERT_EQ(1u, res2->GetNumberOfTriangles());
    EXPECT_EQ((std::array<std::uint32_t, 3>{3, 4, 5}), Corners(*res2).front());
}

TEST(RemoveHiddenTriangles, KeepsStackedTrianglesShiftedApart)
{
    const MeshPtr src = Stacked(2);
    const MeshPtr res = Ardeval::OpenMeshTools::RemoveHiddenTriangles(src);
    EXPECT_EQ(Corners(*src), Corners(*res));
}

TEST(RemoveHiddenTriangles, MeshWithoutTrianglesStaysEmptyInItsUnits)
{
    const MeshPtr src = MakeMesh({P(0, 0, 0), P(1, 0, 0)}, {}, measures::qnUnitsFactory::Inches);
    const MeshPtr res = Ardeval::OpenMeshTools::RemoveHiddenTriangles(src);
    EXPECT_EQ(0u, res->GetNumberOfTriangles());
    EXPECT_EQ(measures::qnUnitsFactory::Inches, res->GetUnits());
    const MeshPtr none = MakeMesh({}, {}, measures::qnUnitsFactory::Inches);
    EXPECT_EQ(0u, Ardeval::OpenMeshTools::RemoveHiddenTriangles(none)->GetNumberOfTriangles());
}

TEST(RemoveHiddenTriangles, KeepsATriangleWithCoincidingCorners)
{
    // The degenerate triangle gets no face; the face count falls behind the
    // triangle count and the later triangles must still map to their faces.
    const MeshPtr src = MakeMesh({P(0, 0, 0), P(2, 0, 0), P(0, 2, 0), P(0, 0, 1), P(2, 0, 1), P(0, 2, 1)},
                                 {{0, 0, 1}, {0, 1, 2}, {3, 4, 5}});
    const MeshPtr res = Ardeval::OpenMeshTools::RemoveHiddenTriangles(src);
    EXPECT_EQ((std::vector<std::array<std::uint32_t, 3>>{{0, 0, 1}, {3, 4, 5}}), Corners(*res));
}
} // namespace remove_hidden_triangles_test
