#pragma once
// The hand-made sample meshes of the mesh tests. Each sample names its
// vertices and triangles by numbers; the tests address handles by those
// names, so names, positions and corner order are test data.
#include <ArdevalTesting/MeshCreationWithNamedVertices.h>

#include <cstdint>

namespace ArdevalMeshTesting
{
namespace CompleteMeshes
{
#define QN_MESH_SAMPLE(Name)                                                                                \
    struct Name : MeshCreationWithNamedVerticesFunc                                                      \
    {                                                                                                    \
        void DefineMesh(qnvTestingMeshCreationHelper& fixture) override;                                 \
    }

QN_MESH_SAMPLE(SingleVerticalTriangle);
QN_MESH_SAMPLE(SingleTriangleUpParallelToGround);
QN_MESH_SAMPLE(TriangleWithTwoLowestPoints);
QN_MESH_SAMPLE(TriangleWithOneLowestPoint);
QN_MESH_SAMPLE(SingleFaceUp);
QN_MESH_SAMPLE(TrianglesConnectedAtOneEdgeBothUp);
QN_MESH_SAMPLE(TrianglesConnectedAtOneEdgeOneUpOneDown);
QN_MESH_SAMPLE(TrianglesConnectedNonOverlapping);
QN_MESH_SAMPLE(TetraedarFine1Up1Down2Vertical);
QN_MESH_SAMPLE(TetraedarWithOneBasePlateTriangle);
QN_MESH_SAMPLE(OnEdgeTrianglesWithDifferentClockOrientation);
QN_MESH_SAMPLE(OnEdgeTrianglesWithSameClockOrientation);
QN_MESH_SAMPLE(OnEdgeTrianglesWithDifferentClockOrientationInverse);
QN_MESH_SAMPLE(SampleForVertexToEdgeLookup);
QN_MESH_SAMPLE(SampleWithThreeDifferentDegeneratedTriangles);
QN_MESH_SAMPLE(FlippedQuadrilaterals_qn53147);
QN_MESH_SAMPLE(FlippedQuadrilaterals_qn53147_PlusExtra);
QN_MESH_SAMPLE(FlippedQuadrilaterals_qn53147_fixed_by_triangle_deletion);
QN_MESH_SAMPLE(IrregularEdgeUsage_qn53147);
QN_MESH_SAMPLE(IrregularEdgeUsage_qn53147_with_extra_vertices_sans_extra_triangles);
QN_MESH_SAMPLE(MeshWithFlippedTrianglesAndOverUsedEdges);
QN_MESH_SAMPLE(FixableMeshForPostTriangulationMeshFixer);
QN_MESH_SAMPLE(SailorsHat);
QN_MESH_SAMPLE(SailorsHatWithFlippedTriangle);
QN_MESH_SAMPLE(MeshWithSmallGap);
QN_MESH_SAMPLE(MeshWithSmallGapWithEdgesPartlyOverlapping);
QN_MESH_SAMPLE(MinimalSampleForTVertexFindingAndFixing);
QN_MESH_SAMPLE(SampleWithTVertices);
QN_MESH_SAMPLE(AreaWithTwoRegions);
QN_MESH_SAMPLE(AreaWithThreeUncombinableRegions);
QN_MESH_SAMPLE(Klapperschlange);

// The base tetrahedron first, then the two-region area and triangle 21.
struct ThreeAreasWithDifferentRegions : TetraedarFine1Up1Down2Vertical
{
    void DefineMesh(qnvTestingMeshCreationHelper& fixture) override;
};

// A (cellsX + 1) x (cellsY + 1) vertex grid at z = 0, two triangles per cell.
struct Surface2 : MeshCreationWithNamedVerticesFunc
{
    Surface2(std::uint64_t cellsY, std::uint64_t cellsX) : cellsY(cellsY), cellsX(cellsX) {}
    void DefineMesh(qnvTestingMeshCreationHelper& fixture) override;

    std::uint64_t cellsY;
    std::uint64_t cellsX;
};

// A vertex grid at z = 0 whose cell triangles the conditional picks.
struct PlaneWithTrianglesConditional : MeshCreationWithNamedVerticesFunc
{
    struct Conditional
    {
        virtual bool IsWanted(std::uint64_t x, std::uint64_t y, bool upperLeft) const = 0;

    protected:
        ~Conditional() = default;
    };
    // Border cells keep both triangles, inner cells only the upper-left one.
    struct ConditionalOnlyUpperLeftTrianglesInInnerHole : Conditional
    {
        ConditionalOnlyUpperLeftTrianglesInInnerHole(std::uint64_t cellsX, std::uint64_t cellsY)
            : cellsX(cellsX), cellsY(cellsY)
        {
        }
        bool IsWanted(std::uint64_t x, std::uint64_t y, bool upperLeft) const override;

        std::uint64_t cellsX;
        std::uint64_t cellsY;
    };

    PlaneWithTrianglesConditional(std::uint64_t cellsX, std::uint64_t cellsY, const Conditional* conditional)
        : cellsX(cellsX), cellsY(cellsY), conditional(conditional)
    {
    }
    void DefineMesh(qnvTestingMeshCreationHelper& fixture) override;

    std::uint64_t cellsX;
    std::uint64_t cellsY;
    const Conditional* conditional;
};
} // namespace CompleteMeshes

namespace PullDownMeshCreatorTestSamples
{
QN_MESH_SAMPLE(SailorsHatBroken);
} // namespace PullDownMeshCreatorTestSamples
#undef QN_MESH_SAMPLE
} // namespace ArdevalMeshTesting
