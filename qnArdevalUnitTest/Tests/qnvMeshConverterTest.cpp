// The float mesh's conversion into an OpenMesh mesh on two triangles sharing
// one edge: run in opposite directions (consistent) and in the same direction
// (inconsistent, which OpenMesh cannot hold as one edge).

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnvTestingMeshSamples.h>

#include <meshtools/qnTriangleCollector.h>
#include <meshtools/qnvOpenMeshTypes.h>

#include <gtest/gtest.h>

namespace ArdevalMeshTesting
{
class qnMeshConverterTest : public qnvTestingMeshCreationHelper
{
};

TEST_F(qnMeshConverterTest, NonOverlappingDifferentClockOrientation)
{
    LoadSample<CompleteMeshes::OnEdgeTrianglesWithDifferentClockOrientation>();
    ASSERT_EQ(4, meshSrc->GetNumberOfPoints());
    Ardeval::qnvOpenMesh openMesh;
    Ardeval::qnTriangleCollector::ImportToOpenMesh(openMesh, *meshSrc);
}

TEST_F(qnMeshConverterTest, NonOverlappingCompatibleClockOrientation)
{
    LoadSample<CompleteMeshes::OnEdgeTrianglesWithSameClockOrientation>();
    ASSERT_EQ(4, meshSrc->GetNumberOfPoints());
    Ardeval::qnvOpenMesh openMesh;
    Ardeval::qnTriangleCollector::ImportToOpenMesh(openMesh, *meshSrc);
}
} // namespace ArdevalMeshTesting
