// The editable edge mesh on the named samples: triangle handles, adding and
// removing triangles with handle reuse, edge statistics, orientation and
// degenerate triangles; the per-edge triangle lists, the edge map, the
// vertex-to-edge index and the multi-directed edge graph.
#include <qnvMeshTestHelpers.h>
#include <qnvTestingMeshSamples.h>

#include <qnArdevalUtil/qnvMeshStatistics.h>
#include <qnArdevalUtil/qnvSimpleChangeableMesh.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

namespace ArdevalMeshTesting
{
using Ardeval::SimpleChangeableMesh::EdgeData;
using Ardeval::SimpleChangeableMesh::EdgeStatistics;
using Ardeval::SimpleChangeableMesh::EdgeToTriangleContainer;
using Ardeval::SimpleChangeableMesh::EdgeTriangleRef;
using Ardeval::SimpleChangeableMesh::HalfEdge;
using Ardeval::SimpleChangeableMesh::MultiDirectedEdgeGraph;
using Ardeval::SimpleChangeableMesh::VertexToEdgeKeep;
using Ardeval::SimpleChangeableMesh::VertexHandle;
namespace EdgeUtil = Ardeval::SimpleChangeableMesh::EdgeUtil;
using Ardeval::SimpleChangeableMesh::MeshStatistics;
using Ardeval::SimpleChangeableMesh::qnvSimpleChangeableMeshWithEdges;
using namespace CompleteMeshes;

// Checks a triangle mesh that can be edited while it keeps track of its edges, and the smaller
// containers that do such bookkeeping. The mesh tests load a named sample into the fixture's
// source mesh, mostly build the edge mesh from it, change triangles and then compare edge counts
// or the half-edges at a vertex. The container tests fill their objects by hand with small vertex
// numbers. A half-edge is directed, so 4 to 5 and 5 to 4 count separately, and much of what is
// expected here rests on that.
class MeshAnalyzerTest : public SimpleChangeableMeshTest
{
protected:
    // Dereferences the source mesh, so a sample has to be loaded first. The edge mesh is built
    // from that sample, and a second call replaces the previous one.
    void CreateEdgeMesh() { edgeMesh = decltype(edgeMesh)(new qnvSimpleChangeableMeshWithEdges<float>(*meshSrc)); }
    // Needs CreateEdgeMesh first. The result describes the mesh at the moment of the call, which
    // is why the tests fetch it again after adding or removing triangles.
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
    // Seven triangles have 21 sides. Seven edges with one triangle and five with two account for 7
    // + 10 = 17 of them, so the single irregular edge carries the other four.
    EXPECT_EQ(13, edgeStats.numEdges);
    EXPECT_EQ(7, edgeStats.numUnmatchedEdges);
    EXPECT_EQ(5, edgeStats.numClosedEdges);
    EXPECT_EQ(1, edgeStats.numIrregularEdges);
    // The same 13 edges sorted by how many triangles meet there: 7 + 5 + 0 + 1. An edge with two
    // triangles is regular only if they run along it in opposite directions.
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
    // Handles start at 0 and the bound is one past the last valid one, so bound - 1 must be
    // accepted and the bound itself refused.
    ASSERT_TRUE(edgeMesh->TriangleIsValid(edgeMesh->GetMaxValidTriangleHandlePlusOne()-1));
    ASSERT_FALSE(edgeMesh->TriangleIsValid(edgeMesh->GetMaxValidTriangleHandlePlusOne()));
}

TEST_F(MeshAnalyzerTest, CorrectlyFindsNumberOfEdges2)
{
    LoadSample<IrregularEdgeUsage_qn53147>();
    CreateEdgeMesh();
    EdgeStatistics edgeStats = GetMeshStatistics().edges;
    // This sample has eight triangles, so 24 sides. The unmatched and closed edges take 9 + 8 =
    // 17, which leaves seven sides for the two irregular edges, three on one and four on the
    // other.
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
    // An edge becomes irregular in two ways, and the count covers both: five edges have two
    // triangles running in the same direction and three have three or more triangles, 5 + 3 = 8.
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
    // Six triangles give 18 sides: 9 on unmatched edges, 6 on closed ones and 3 on the one
    // irregular edge that is left.
    EXPECT_EQ(13, edgeStats.numEdges);
    EXPECT_EQ(9, edgeStats.numUnmatchedEdges);
    EXPECT_EQ(3, edgeStats.numClosedEdges);
    EXPECT_EQ(1, edgeStats.numIrregularEdges);
    edgeMesh->RemoveTriangle(GetTriangleHandle(13));
    edgeStats = GetMeshStatistics().edges;
    EXPECT_EQ(5, edgeMesh->GetNumberOfRegularTriangles());
    // Two sides of this triangle were unmatched, so their edges vanish and 13 becomes 11. Its
    // third side lay on the edge with three triangles, which drops to two and counts as closed: 3
    // + 1 = 4 closed, 1 - 1 = 0 irregular.
    EXPECT_EQ(11, edgeStats.numEdges);
    EXPECT_EQ(7, edgeStats.numUnmatchedEdges);
    EXPECT_EQ(4, edgeStats.numClosedEdges);
    EXPECT_EQ(0, edgeStats.numIrregularEdges);
    // Only a lower bound is checked, because removal may leave gaps: the handle range can be wider
    // than the number of triangles that remain.
    EXPECT_GE(edgeMesh->GetMaxValidTriangleHandlePlusOne(), 5);
    for (Handle tId = 0; tId < edgeMesh->GetMaxValidTriangleHandlePlusOne(); ++tId)
    {
        // Removal must not renumber the other triangles. The three removed handles are invalid and
        // the rest of the range still answers as valid.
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
    // The new triangle brings two new unmatched edges, 13 + 2 = 15 and 7 + 2 = 9. Its third side
    // falls on a closed edge, which now has three triangles and moves to the irregular ones: 5 - 1
    // = 4 and 1 + 1 = 2.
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
    // Remembered before any change, so that the later checks can tell a reused handle from a newly
    // appended one.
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
    // Two handles were freed above, so the new triangle takes one of them and the range does not
    // grow.
    EXPECT_EQ(tMaxBegin, edgeMesh->GetMaxValidTriangleHandlePlusOne());
    edgeStats = GetMeshStatistics().edges;
    EXPECT_EQ(13, edgeStats.numEdges);
    EXPECT_EQ(9, edgeStats.numUnmatchedEdges);
    EXPECT_EQ(3, edgeStats.numClosedEdges);
    EXPECT_EQ(1, edgeStats.numIrregularEdges);
    // The same three vertices are added again on purpose: the mesh accepts coincident triangles
    // and does not merge them or refuse the call.
    const Handle t2 = edgeMesh->AddTriangle(GetVertexHandle(1220), GetVertexHandle(1231), GetVertexHandle(1240));
    const Handle t3 = edgeMesh->AddTriangle(GetVertexHandle(1220), GetVertexHandle(1231), GetVertexHandle(1240));
    EXPECT_TRUE(edgeMesh->TriangleIsValid(t2));
    EXPECT_TRUE(edgeMesh->TriangleIsValid(t3));
    // Two removals left two free handles and three triangles were added. The first two fill the
    // gaps and the third extends the range by exactly one.
    EXPECT_EQ(tMaxBegin + 1, edgeMesh->GetMaxValidTriangleHandlePlusOne());
}

TEST_F(MeshAnalyzerTest, AddTriangleChecksValidityOfGivenVertices)
{
    LoadSample<IrregularEdgeUsage_qn53147_with_extra_vertices_sans_extra_triangles>();
    CreateEdgeMesh();
    // The offset of 20 has to lead past the sample's last vertex for the call to throw. If the
    // sample gains vertices, the offset may have to grow with it.
    EXPECT_THROW(edgeMesh->AddTriangle(GetVertexHandle(1220), GetVertexHandle(1231), GetVertexHandle(1240) + 20),
                 misc::qnException);
}

TEST_F(MeshAnalyzerTest, DeterminesTriangleOrientationIsConsistentOnConsistentMesh)
{
    LoadSample<SailorsHat>();
    // The statistics are taken straight from the source mesh here, so no edge mesh has to be
    // created.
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
    // Degenerate triangles still count towards the total; they are reported in addition to it, not
    // left out of it.
    EXPECT_EQ(meshSrc->GetNumberOfTriangles(), stats.triangles.numTriangles);
    EXPECT_EQ(3, stats.triangles.numDegeneratedTriangles);
}
TEST_F(MeshAnalyzerTest, VertexToEdgeKeepAdd)
{
    VertexToEdgeKeep veKeep(10);
    // A vertex without edges yields an empty list in both directions.
    ASSERT_EQ(0, veKeep.GetOtherVertexOfEdgesEndingAt(5).size());
    ASSERT_EQ(0, veKeep.GetOtherVertexOfEdgesStartingAt(5).size());
    veKeep.AddHalfEdge(5, 3);
    veKeep.AddHalfEdge(3, 5);
    veKeep.AddHalfEdge(5, 7);
    veKeep.AddHalfEdge(8, 7);
    veKeep.AddHalfEdge(9, 7);
    // Vertex 7 is only ever an end point here, of 5 to 7, 8 to 7 and 9 to 7, so three edges arrive
    // and none leaves. Adding a half-edge does not add its opposite.
    EXPECT_EQ(3, veKeep.GetOtherVertexOfEdgesEndingAt(7).size());
    EXPECT_EQ(0, veKeep.GetOtherVertexOfEdgesStartingAt(7).size());
    const std::vector<VertexHandle> endAt7 = {5, 8, 9};
    EXPECT_TRUE(ContainsSameElements(veKeep.GetOtherVertexOfEdgesEndingAt(7), endAt7));
    EXPECT_EQ(1, veKeep.GetOtherVertexOfEdgesEndingAt(5).size());
    EXPECT_EQ(2, veKeep.GetOtherVertexOfEdgesStartingAt(5).size());
    const std::vector<VertexHandle> startAt5 = {7, 3};
    EXPECT_TRUE(ContainsSameElements(veKeep.GetOtherVertexOfEdgesStartingAt(5), startAt5));
}

TEST_F(MeshAnalyzerTest, VertexToEdgeKeepRemove)
{
    VertexToEdgeKeep veKeep(10);
    veKeep.AddHalfEdge(5, 3);
    veKeep.AddHalfEdge(3, 5);
    veKeep.AddHalfEdge(5, 7);
    veKeep.AddHalfEdge(8, 7);
    veKeep.AddHalfEdge(9, 7);
    // The removal has to show at both ends: 7 loses 5 from its arriving edges and 5 loses 7 from
    // its leaving ones. The pair 5 to 3 and 3 to 5 stays untouched.
    veKeep.RemoveHalfEdge(5, 7);
    veKeep.AddHalfEdge(2, 5);
    EXPECT_EQ(2, veKeep.GetOtherVertexOfEdgesEndingAt(7).size());
    EXPECT_EQ(0, veKeep.GetOtherVertexOfEdgesStartingAt(7).size());
    const std::vector<VertexHandle> endAt7 = {8, 9};
    EXPECT_TRUE(ContainsSameElements(veKeep.GetOtherVertexOfEdgesEndingAt(7), endAt7));
    EXPECT_EQ(2, veKeep.GetOtherVertexOfEdgesEndingAt(5).size());
    EXPECT_EQ(1, veKeep.GetOtherVertexOfEdgesStartingAt(5).size());
    const std::vector<VertexHandle> startAt5 = {3};
    const std::vector<VertexHandle> endAt5 = {2, 3};
    EXPECT_TRUE(ContainsSameElements(veKeep.GetOtherVertexOfEdgesStartingAt(5), startAt5));
    EXPECT_TRUE(ContainsSameElements(veKeep.GetOtherVertexOfEdgesEndingAt(5), endAt5));
}

TEST_F(MeshAnalyzerTest, VertexToEdgeLookup)
{
    LoadSample<SampleForVertexToEdgeLookup>();
    CreateEdgeMesh();
    // The two lists differ in one vertex each: 1220 only leads to 1230, and 1320 is only reached
    // from it. Those two edges are used in one direction and so lie on the border of the surface
    // around 1230.
    const std::vector<HalfEdge> edgesTo = EdgeUtil::CreateHalfEdges(
        {GetVertexHandle(1140), GetVertexHandle(1440), GetVertexHandle(1110), GetVertexHandle(1220)},
        GetVertexHandle(1230));
    const std::vector<HalfEdge> edgesFrom = EdgeUtil::CreateHalfEdges(
        GetVertexHandle(1230),
        {GetVertexHandle(1440), GetVertexHandle(1320), GetVertexHandle(1140), GetVertexHandle(1110)});
    const std::vector<HalfEdge> edges4To = edgeMesh->GetHalfEdgesTo(GetVertexHandle(1230));
    EXPECT_EQ(4, edges4To.size());
    EXPECT_TRUE(ContainsSameEdges(edges4To, edgesTo));
    const std::vector<HalfEdge> edges4From = edgeMesh->GetHalfEdgesFrom(GetVertexHandle(1230));
    EXPECT_EQ(4, edges4From.size());
    EXPECT_TRUE(ContainsSameEdges(edges4From, edgesFrom));
    const std::vector<HalfEdge> edges2 = edgeMesh->GetHalfEdgesTo(GetVertexHandle(1220));
    EXPECT_EQ(2, edges2.size());
}

TEST_F(MeshAnalyzerTest, VertexToEdgeIsUpdatedWhenAddingTriangle)
{
    LoadSample<SampleForVertexToEdgeLookup>();
    CreateEdgeMesh();
    // Adds the half-edges 1220 to 1320, 1320 to 1230 and 1230 to 1220. The last two are the
    // opposites that 1230 lacked, so afterwards the same five neighbours appear in both
    // directions.
    edgeMesh->AddTriangle(GetVertexHandle(1220), GetVertexHandle(1320), GetVertexHandle(1230));
    const std::vector<VertexHandle> others = {GetVertexHandle(1440), GetVertexHandle(1320), GetVertexHandle(1140),
                                              GetVertexHandle(1110), GetVertexHandle(1220)};
    const std::vector<HalfEdge> edgesTo = EdgeUtil::CreateHalfEdges(others, GetVertexHandle(1230));
    const std::vector<HalfEdge> edgesFrom = EdgeUtil::CreateHalfEdges(GetVertexHandle(1230), others);
    const std::vector<HalfEdge> edges5To = edgeMesh->GetHalfEdgesTo(GetVertexHandle(1230));
    EXPECT_EQ(5, edges5To.size());
    EXPECT_TRUE(ContainsSameEdges(edges5To, edgesTo));
    const std::vector<HalfEdge> edges5From = edgeMesh->GetHalfEdgesFrom(GetVertexHandle(1230));
    EXPECT_EQ(5, edges5From.size());
    EXPECT_TRUE(ContainsSameEdges(edges5From, edgesFrom));
}

TEST_F(MeshAnalyzerTest, VertexToEdgeIsUpdatedWhenRemovingTriangle)
{
    LoadSample<SampleForVertexToEdgeLookup>();
    CreateEdgeMesh();
    edgeMesh->AddTriangle(GetVertexHandle(1220), GetVertexHandle(1320), GetVertexHandle(1230));
    // This takes away 1230 to 1320, while 1320 to 1230 from the triangle just added must survive.
    // At 1320 the vertex 1230 is therefore expected only among the leaving edges, and 1440 only
    // among the arriving ones.
    edgeMesh->RemoveTriangle(GetTriangleHandle(22));
    const std::vector<HalfEdge> edgesFrom = EdgeUtil::CreateHalfEdges(
        GetVertexHandle(1320),
        {GetVertexHandle(1230), GetVertexHandle(1220), GetVertexHandle(1110), GetVertexHandle(1410)});
    const std::vector<HalfEdge> edgesTo = EdgeUtil::CreateHalfEdges(
        {GetVertexHandle(1220), GetVertexHandle(1110), GetVertexHandle(1410), GetVertexHandle(1440)},
        GetVertexHandle(1320));
    const std::vector<HalfEdge> edgesToTest = edgeMesh->GetHalfEdgesTo(GetVertexHandle(1320));
    EXPECT_EQ(4, edgesToTest.size());
    EXPECT_TRUE(ContainsSameEdges(edgesToTest, edgesTo));
    const std::vector<HalfEdge> edgesFromTest = edgeMesh->GetHalfEdgesFrom(GetVertexHandle(1320));
    EXPECT_EQ(4, edgesFromTest.size());
    EXPECT_TRUE(ContainsSameEdges(edgesFromTest, edgesFrom));
}

TEST_F(MeshAnalyzerTest, VertexToEdgeIsUpdatedCorrectlyOnIrregularEdges)
{
    const Mesh::PointVector points = {Point(1, 2, 2), Point(3, 2, 2), Point(2, 1, 2), Point(2, 3, 2),
                                      Point(2, 2, 1), Point(2, 2, 3), Point(0, 2, 2), Point(0, 3, 2)};
    // Starts with points and no triangles, so the test controls every edge itself. The local edge
    // mesh hides the fixture's member of the same name.
    const Mesh pointsOnly(points, Mesh::TriangleVector(), meshSrc->GetUnits());
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(pointsOnly);
    // The first four triangles all run from 3 to 2, because (2, 5, 3) closes with that side. The
    // half-edge 3 to 2 is thus used four times, and 3 to 0 once, by the fifth triangle.
    const Handle t1 = edgeMesh.AddTriangle(2, 5, 3);
    const Handle t2 = edgeMesh.AddTriangle(3, 2, 4);
    const Handle t3 = edgeMesh.AddTriangle(3, 2, 0);
    const Handle t4 = edgeMesh.AddTriangle(3, 2, 1);
    const Handle t5 = edgeMesh.AddTriangle(0, 7, 3);
    edgeMesh.AddTriangle(7, 0, 6);
    const std::vector<VertexHandle> toA = {5, 4, 0, 1, 7};
    // The four uses of 3 to 2 appear as one entry, so only two distinct half-edges leave vertex 3.
    const std::vector<VertexHandle> fromA = {2, 0};
    ASSERT_TRUE(ContainsSameEdges( EdgeUtil::CreateHalfEdges(toA, 3), edgeMesh.GetHalfEdgesTo(3)));
    ASSERT_TRUE(ContainsSameEdges( EdgeUtil::CreateHalfEdges(3, fromA), edgeMesh.GetHalfEdgesFrom(3)));
    ASSERT_EQ(2, edgeMesh.GetHalfEdgesFrom(3).size());
    edgeMesh.RemoveTriangle(t1);
    edgeMesh.RemoveTriangle(t2);
    edgeMesh.RemoveTriangle(t3);
    // Three of the four users of 3 to 2 are gone, but the fourth still holds it, so the list must
    // not change yet. Dropping the entry at the first removal would fail here.
    ASSERT_TRUE(ContainsSameEdges( EdgeUtil::CreateHalfEdges(3, fromA), edgeMesh.GetHalfEdgesFrom(3)));
    ASSERT_EQ(2, edgeMesh.GetHalfEdgesFrom(3).size());
    ASSERT_EQ(2, edgeMesh.GetHalfEdgesFrom(3).size());
    edgeMesh.RemoveTriangle(t4);
    // With its last user removed, 3 to 2 disappears and only 3 to 0 is left, until the fifth
    // triangle goes too.
    ASSERT_EQ(1, edgeMesh.GetHalfEdgesFrom(3).size());
    edgeMesh.RemoveTriangle(t5);
    ASSERT_EQ(0, edgeMesh.GetHalfEdgesFrom(3).size());
}

TEST_F(MeshAnalyzerTest, EdgeToTriangleContainerGetHalfEdgeIsUsed)
{
    EdgeToTriangleContainer et;
    ASSERT_FALSE(et.GetHalfEdgeIsUsed(4, 5));
    // The first argument is the triangle's handle, followed by its corners in order. This call
    // uses 4 to 5, 5 to 6 and 6 to 4, and none of their opposites.
    et.AddTriangle(1, 4, 5, 6);
    EXPECT_TRUE(et.GetHalfEdgeIsUsed(4, 5));
    EXPECT_FALSE(et.GetHalfEdgeIsUsed(5, 4));
    EXPECT_FALSE(et.GetHalfEdgeIsUsed(4, 3));
    et.AddTriangle(2, 5, 4, 7);
    et.AddTriangle(3, 5, 6, 8);
    EXPECT_TRUE(et.GetHalfEdgeIsUsed(4, 5));
    EXPECT_TRUE(et.GetHalfEdgeIsUsed(5, 4));
    EXPECT_TRUE(et.GetHalfEdgeIsUsed(5, 6));
    EXPECT_TRUE(et.GetHalfEdgeIsUsed(6, 8));
    EXPECT_TRUE(et.GetHalfEdgeIsUsed(8, 5));
    EXPECT_FALSE(et.GetHalfEdgeIsUsed(8, 6));
    EXPECT_FALSE(et.GetHalfEdgeIsUsed(9, 6));
    et.RemoveTriangle(3, 5, 6, 8);
    // Triangles 1 and 3 share the half-edge 5 to 6, so it stays in use when 3 goes, whereas 6 to 8
    // belonged to 3 alone.
    EXPECT_TRUE(et.GetHalfEdgeIsUsed(5, 6));
    EXPECT_FALSE(et.GetHalfEdgeIsUsed(6, 8));
    et.RemoveTriangle(1, 4, 5, 6);
    EXPECT_FALSE(et.GetHalfEdgeIsUsed(5, 6));
    EXPECT_FALSE(et.GetHalfEdgeIsUsed(4, 5));
    // This direction comes from triangle 2 and outlives triangle 1, which used the same edge the
    // other way.
    EXPECT_TRUE(et.GetHalfEdgeIsUsed(5, 4));
}

TEST_F(MeshAnalyzerTest, EdgeDataGetHalfEdgeIsUsed)
{
    EdgeData edgeData;
    EXPECT_FALSE(edgeData.ContainsHalfEdgeWithGivenOrientation(false));
    EXPECT_FALSE(edgeData.ContainsHalfEdgeWithGivenOrientation(true));
    edgeData.Append(EdgeTriangleRef{1, true});
    EXPECT_FALSE(edgeData.ContainsHalfEdgeWithGivenOrientation(false));
    EXPECT_TRUE(edgeData.ContainsHalfEdgeWithGivenOrientation(true));
    edgeData.Append(EdgeTriangleRef{2, true});
    edgeData.Append(EdgeTriangleRef{3, false});
    EXPECT_TRUE(edgeData.ContainsHalfEdgeWithGivenOrientation(false));
    EXPECT_TRUE(edgeData.ContainsHalfEdgeWithGivenOrientation(true));
    // Both entries with the true orientation have to go before that direction counts as unused.
    // Triangle 3 then remains with false.
    edgeData.RemoveTriangle(1);
    edgeData.RemoveTriangle(2);
    EXPECT_TRUE(edgeData.ContainsHalfEdgeWithGivenOrientation(false));
    EXPECT_FALSE(edgeData.ContainsHalfEdgeWithGivenOrientation(true));
}

TEST_F(MeshAnalyzerTest, EdgeDataGetNumberAndDirectionOfUnmatchedHalfedges)
{
    EdgeData edgeData;
    EXPECT_EQ(0, edgeData.GetNumberAndDirectionOfUnmatchedHalfedges());
    edgeData.Append(EdgeTriangleRef{1, false});
    // The result is the number of false entries minus the number of true ones, so its sign tells
    // which direction has the surplus and 0 means that both balance.
    EXPECT_EQ(1, edgeData.GetNumberAndDirectionOfUnmatchedHalfedges());
    edgeData.Append(EdgeTriangleRef{2, true});
    EXPECT_EQ(0, edgeData.GetNumberAndDirectionOfUnmatchedHalfedges());
    edgeData.Append(EdgeTriangleRef{3, true});
    edgeData.Append(EdgeTriangleRef{4, true});
    // One false entry against three true ones: 1 - 3 = -2.
    EXPECT_EQ(-2, edgeData.GetNumberAndDirectionOfUnmatchedHalfedges());
    // Triangle 3 is now listed in both directions, as happens when a triangle runs along the same
    // edge twice. Its two entries cancel each other and the sum becomes 2 - 3 = -1.
    edgeData.Append(EdgeTriangleRef{3, false});
    EXPECT_EQ(-1, edgeData.GetNumberAndDirectionOfUnmatchedHalfedges());
    edgeData.RemoveTriangle(4);
    // Removing triangle 4 takes away a true entry, 2 - 2 = 0, and removing triangle 2 another, 2 -
    // 1 = 1.
    EXPECT_EQ(0, edgeData.GetNumberAndDirectionOfUnmatchedHalfedges());
    edgeData.RemoveTriangle(2);
    EXPECT_EQ(1, edgeData.GetNumberAndDirectionOfUnmatchedHalfedges());
}

TEST_F(MeshAnalyzerTest, MultiDirectedEdgeGraph)
{
    Ardeval::SimpleChangeableMesh::MultiDirectedEdgeGraph graph;
    graph.AddHalfEdge(1, 2);
    graph.AddHalfEdge(1, 3);
    graph.AddHalfEdge(1, 3);
    graph.AddHalfEdge(2, 3);
    graph.AddHalfEdge(3, 2);
    // Parallel half-edges are kept apart: 1 to 2 and twice 1 to 3 make three. This differs from
    // the edge mesh's own lookup, which lists a repeated half-edge once.
    EXPECT_EQ(3, graph.GetHalfEdgesFrom(1).size());
    EXPECT_EQ(1, graph.GetHalfEdgesFrom(2).size());
    graph.RemoveHalfEdge(1, 3);
    // One call removes a single copy of 1 to 3. The other copy needs a call of its own, and only
    // then is vertex 1 without leaving edges.
    EXPECT_EQ(2, graph.GetHalfEdgesFrom(1).size());
    graph.RemoveHalfEdge(1, 2);
    graph.RemoveHalfEdge(1, 3);
    EXPECT_EQ(0, graph.GetHalfEdgesFrom(1).size());
    EXPECT_EQ(1, graph.GetHalfEdgesFrom(2).size());
}
} // namespace ArdevalMeshTesting
