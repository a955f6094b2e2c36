// The editable edge mesh on the named samples: triangle handles, adding and
// removing triangles with handle reuse, edge statistics, orientation and
// degenerate triangles.
#include <qnvTestingMeshSamples.h>

#include <qnArdevalUtil/qnvMeshStatistics.h>
#include <qnArdevalUtil/qnvSimpleChangeableMesh.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

namespace ArdevalMeshTesting
{
using Ardeval::SimpleChangeableMesh::EdgeStatistics;
using Ardeval::SimpleChangeableMesh::MeshStatistics;
using Ardeval::SimpleChangeableMesh::qnvSimpleChangeableMeshWithEdges;
using namespace CompleteMeshes;

class SimpleChangeableMeshTest : public qnvTestingMeshCreationHelper
{
protected:
    misc::qnAutoPointer<qnvSimpleChangeableMeshWithEdges<float>> edgeMesh;
};

class MeshAnalyzerTest : public SimpleChangeableMeshTest
{
protected:
    void CreateEdgeMesh() { edgeMesh = decltype(edgeMesh)(new qnvSimpleChangeableMeshWithEdges<float>(*meshSrc)); }
    MeshStatistics GetMeshStatistics() const { return MeshStatistics(*edgeMesh); }
};

TEST_F(MeshAnalyzerTest, ReturnsCorrectNumberOfTriangles)
{
    LoadSample<FlippedQuadrilaterals_qn53147>();
    CreateEdgeMesh();
    const MeshStatistics meshStats = GetMeshStatistics();
    ASSERT_EQ(7, meshSrc->GetNumberOfTriangles());
    EXPECT_EQ(7, meshStats.triangles.numTriangles);
}

TEST_F(MeshAnalyzerTest, CorrectlyFindsNumberOfEdgesOnMeshWithOverusedEdges)
{
    LoadSample<FlippedQuadrilaterals_qn53147>();
    CreateEdgeMesh();
    EdgeStatistics edgeStats = GetMeshStatistics().edges;
    ASSERT_EQ(7, meshSrc->GetNumberOfTriangles());
    EXPECT_EQ(13, edgeStats.numEdges);
    EXPECT_EQ(7, edgeStats.numUnmatchedEdges);
    EXPECT_EQ(5, edgeStats.numClosedEdges);
    EXPECT_EQ(1, edgeStats.numIrregularEdges);
    EXPECT_EQ(7, edgeStats.attachedTriangles.Has1IsRegular);
    EXPECT_EQ(5, edgeStats.attachedTriangles.Has2IsRegular);
    EXPECT_EQ(0, edgeStats.attachedTriangles.Has2IsIrregular);
    EXPECT_EQ(1, edgeStats.attachedTriangles.Has3OrGreaterIsIrregular);
}

TEST_F(MeshAnalyzerTest, CorrectlyChecksAndOutputsTriangleHandleValidity)
{
    LoadSample<FlippedQuadrilaterals_qn53147>();
    CreateEdgeMesh();
    ASSERT_TRUE(edgeMesh->TriangleIsValid(0));
    ASSERT_TRUE(edgeMesh->TriangleIsValid(edgeMesh->GetMaxValidTriangleHandlePlusOne()-1));
    ASSERT_FALSE(edgeMesh->TriangleIsValid(edgeMesh->GetMaxValidTriangleHandlePlusOne()));
}

TEST_F(MeshAnalyzerTest, CorrectlyFindsNumberOfEdges2)
{
    LoadSample<IrregularEdgeUsage_qn53147>();
    CreateEdgeMesh();
    EdgeStatistics edgeStats = GetMeshStatistics().edges;
    EXPECT_EQ(15, edgeStats.numEdges);
    EXPECT_EQ(9, edgeStats.numUnmatchedEdges);
    EXPECT_EQ(4, edgeStats.numClosedEdges);
    EXPECT_EQ(2, edgeStats.numIrregularEdges);
    EXPECT_EQ(9, edgeStats.attachedTriangles.Has1IsRegular);
    EXPECT_EQ(4, edgeStats.attachedTriangles.Has2IsRegular);
    EXPECT_EQ(0, edgeStats.attachedTriangles.Has2IsIrregular);
    EXPECT_EQ(2, edgeStats.attachedTriangles.Has3OrGreaterIsIrregular);
}

TEST_F(MeshAnalyzerTest, CorrectlyFindsNumberOfEdgesOnMeshWithFlippedTriangles)
{
    LoadSample<MeshWithFlippedTrianglesAndOverUsedEdges>();
    CreateEdgeMesh();
    EdgeStatistics edgeStats = GetMeshStatistics().edges;
    EXPECT_EQ(24, edgeStats.numEdges);
    EXPECT_EQ(10, edgeStats.numUnmatchedEdges);
    EXPECT_EQ(6, edgeStats.numClosedEdges);
    EXPECT_EQ(8, edgeStats.numIrregularEdges);
    EXPECT_EQ(10, edgeStats.attachedTriangles.Has1IsRegular);
    EXPECT_EQ(6, edgeStats.attachedTriangles.Has2IsRegular);
    EXPECT_EQ(5, edgeStats.attachedTriangles.Has2IsIrregular);
    EXPECT_EQ(3, edgeStats.attachedTriangles.Has3OrGreaterIsIrregular);
}

TEST_F(MeshAnalyzerTest, CorrectlyRemovesTriangles)
{
    LoadSample<IrregularEdgeUsage_qn53147>();
    CreateEdgeMesh();
    ASSERT_EQ(8, edgeMesh->GetNumberOfRegularTriangles());
    edgeMesh->RemoveTriangle(GetTriangleHandle(32));
    edgeMesh->RemoveTriangle(GetTriangleHandle(22));
    EdgeStatistics edgeStats = GetMeshStatistics().edges;
    EXPECT_EQ(6, edgeMesh->GetNumberOfRegularTriangles());
    EXPECT_EQ(13, edgeStats.numEdges);
    EXPECT_EQ(9, edgeStats.numUnmatchedEdges);
    EXPECT_EQ(3, edgeStats.numClosedEdges);
    EXPECT_EQ(1, edgeStats.numIrregularEdges);
    edgeMesh->RemoveTriangle(GetTriangleHandle(13));
    edgeStats = GetMeshStatistics().edges;
    EXPECT_EQ(5, edgeMesh->GetNumberOfRegularTriangles());
    EXPECT_EQ(11, edgeStats.numEdges);
    EXPECT_EQ(7, edgeStats.numUnmatchedEdges);
    EXPECT_EQ(4, edgeStats.numClosedEdges);
    EXPECT_EQ(0, edgeStats.numIrregularEdges);
    EXPECT_GE(edgeMesh->GetMaxValidTriangleHandlePlusOne(), 5);
    for (Handle tId = 0; tId < edgeMesh->GetMaxValidTriangleHandlePlusOne(); ++tId)
    {
        const bool expectValid =
            !(tId == GetTriangleHandle(13) || tId == GetTriangleHandle(32) || tId == GetTriangleHandle(22));
        EXPECT_EQ(expectValid, edgeMesh->TriangleIsValid(tId));
    }
}

TEST_F(MeshAnalyzerTest, CorrectlyAddsTriangles)
{
    LoadSample<IrregularEdgeUsage_qn53147_with_extra_vertices_sans_extra_triangles>();
    CreateEdgeMesh();
    EdgeStatistics edgeStats = GetMeshStatistics().edges;
    EXPECT_EQ(13, edgeStats.numEdges);
    EXPECT_EQ(7, edgeStats.numUnmatchedEdges);
    EXPECT_EQ(5, edgeStats.numClosedEdges);
    EXPECT_EQ(1, edgeStats.numIrregularEdges);
    const Handle th = edgeMesh->AddTriangle(GetVertexHandle(1220), GetVertexHandle(1231), GetVertexHandle(1240));
    EXPECT_TRUE(edgeMesh->TriangleIsValid(th));
    edgeStats = GetMeshStatistics().edges;
    EXPECT_EQ(15, edgeStats.numEdges);
    EXPECT_EQ(9, edgeStats.numUnmatchedEdges);
    EXPECT_EQ(4, edgeStats.numClosedEdges);
    EXPECT_EQ(2, edgeStats.numIrregularEdges);
}

TEST_F(MeshAnalyzerTest, CorrectlyAddsAndRemovesSeveralTriangles)
{
    LoadSample<IrregularEdgeUsage_qn53147_with_extra_vertices_sans_extra_triangles>();
    CreateEdgeMesh();
    EdgeStatistics edgeStats = GetMeshStatistics().edges;
    const Handle tMaxBegin = edgeMesh->GetMaxValidTriangleHandlePlusOne();
    EXPECT_EQ(7, edgeMesh->GetNumberOfRegularTriangles());
    EXPECT_EQ(13, edgeStats.numEdges);
    EXPECT_EQ(7, edgeStats.numUnmatchedEdges);
    EXPECT_EQ(5, edgeStats.numClosedEdges);
    EXPECT_EQ(1, edgeStats.numIrregularEdges);
    edgeMesh->RemoveTriangle(GetTriangleHandle(22));
    edgeMesh->RemoveTriangle(GetTriangleHandle(32));
    EXPECT_EQ(5, edgeMesh->GetNumberOfRegularTriangles());
    edgeStats = GetMeshStatistics().edges;
    EXPECT_EQ(11, edgeStats.numEdges);
    EXPECT_EQ(7, edgeStats.numUnmatchedEdges);
    EXPECT_EQ(4, edgeStats.numClosedEdges);
    EXPECT_EQ(0, edgeStats.numIrregularEdges);
    const Handle t1 = edgeMesh->AddTriangle(GetVertexHandle(1220), GetVertexHandle(1231), GetVertexHandle(1240));
    EXPECT_TRUE(edgeMesh->TriangleIsValid(t1));
    EXPECT_EQ(tMaxBegin, edgeMesh->GetMaxValidTriangleHandlePlusOne());
    edgeStats = GetMeshStatistics().edges;
    EXPECT_EQ(13, edgeStats.numEdges);
    EXPECT_EQ(9, edgeStats.numUnmatchedEdges);
    EXPECT_EQ(3, edgeStats.numClosedEdges);
    EXPECT_EQ(1, edgeStats.numIrregularEdges);
    const Handle t2 = edgeMesh->AddTriangle(GetVertexHandle(1220), GetVertexHandle(1231), GetVertexHandle(1240));
    const Handle t3 = edgeMesh->AddTriangle(GetVertexHandle(1220), GetVertexHandle(1231), GetVertexHandle(1240));
    EXPECT_TRUE(edgeMesh->TriangleIsValid(t2));
    EXPECT_TRUE(edgeMesh->TriangleIsValid(t3));
    EXPECT_EQ(tMaxBegin + 1, edgeMesh->GetMaxValidTriangleHandlePlusOne());
}

TEST_F(MeshAnalyzerTest, AddTriangleChecksValidityOfGivenVertices)
{
    LoadSample<IrregularEdgeUsage_qn53147_with_extra_vertices_sans_extra_triangles>();
    CreateEdgeMesh();
    EXPECT_THROW(edgeMesh->AddTriangle(GetVertexHandle(1220), GetVertexHandle(1231), GetVertexHandle(1240) + 20),
                 misc::qnException);
}

TEST_F(MeshAnalyzerTest, DeterminesTriangleOrientationIsConsistentOnConsistentMesh)
{
    LoadSample<SailorsHat>();
    const MeshStatistics stats(*meshSrc);
    EXPECT_TRUE(stats.triangles.orientationIsConsistent);
}

TEST_F(MeshAnalyzerTest, DeterminesTriangleOrientationIsInconsistentOnInconsistentMesh)
{
    LoadSample<SailorsHatWithFlippedTriangle>();
    const MeshStatistics stats(*meshSrc);
    EXPECT_FALSE(stats.triangles.orientationIsConsistent);
}

TEST_F(MeshAnalyzerTest, DeterminesDegeneratedTriangles)
{
    LoadSample<SampleWithThreeDifferentDegeneratedTriangles>();
    const MeshStatistics stats(*meshSrc);
    EXPECT_EQ(meshSrc->GetNumberOfTriangles(), stats.triangles.numTriangles);
    EXPECT_EQ(3, stats.triangles.numDegeneratedTriangles);
}
} // namespace ArdevalMeshTesting
