// The triangulation-result mesh fixer on the named samples: overused edges
// and the double-sided triangle on them, unmatched half-edges, holes and
// T-vertices found, and each repair judged by the edge counts before and
// after it.
#include <qnvMeshTestHelpers.h>
#include <qnvTestingMeshSamples.h>

#include <qnArdevalUtil/qnvMeshStatistics.h>
#include <qnArdevalUtil/qnvSimpleChangeableMesh.h>
#include <qnArdevalUtil/qnvTriangulationResultMeshFixer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ArdevalMeshTesting
{
using Ardeval::SimpleChangeableMesh::EdgeStatistics;
using Ardeval::SimpleChangeableMesh::HalfEdge;
using Ardeval::SimpleChangeableMesh::MeshStatistics;
using Ardeval::SimpleChangeableMesh::qnvSimpleChangeableMeshWithEdges;
using Ardeval::SimpleChangeableMesh::TriangleHandle;
using ResultFixer = Ardeval::qnvTriangulationResultMeshFixer<float>;
using Hole = ResultFixer::Hole;
using namespace CompleteMeshes;

class TriangulationResultMeshFixerTest : public SimpleChangeableMeshTest
{
protected:
    // Builds the editable edge mesh from meshSrc, so a sample must have been loaded before.
    void CreateEdgeMesh() { edgeMesh = decltype(edgeMesh)(new qnvSimpleChangeableMeshWithEdges<float>(*meshSrc)); }

    // Checked on its own rule, not the fixer's: a closed chain of at least
    // three half-edges, none from a vertex to itself.
    static bool HoleIsValid(const Hole& hole)
    {
        // Two half-edges such as 1 to 2 and 2 to 1 do form a closed chain, but they enclose
        // nothing.
        if (hole.size() < 3)
            return false;
        for (std::size_t i = 0; i < hole.size(); ++i)
        {
            if (hole[i].from == hole[i].to)
                return false;
            // The modulo compares the last half-edge with the first, which is what makes the chain
            // closed. Vertices need not be distinct, so a chain passing twice through one vertex
            // is still valid.
            if (hole[i].to != hole[(i + 1) % hole.size()].from)
                return false;
        }
        return true;
    }

    static EdgeStatistics GetEdgeUsageStatistics(MeshPointer mesh) { return MeshStatistics(*mesh).edges; }
};

TEST_F(TriangulationResultMeshFixerTest, InternalTestHoleIsValid)
{
    Hole hole;
    EXPECT_FALSE(HoleIsValid(hole));
    hole.push_back(HalfEdge(1, 2));
    EXPECT_FALSE(HoleIsValid(hole));
    hole.push_back(HalfEdge(2, 1));
    EXPECT_FALSE(HoleIsValid(hole));
    const Hole hole2 = {HalfEdge(1, 2), HalfEdge(2, 3), HalfEdge(3, 1)};
    EXPECT_TRUE(HoleIsValid(hole2));
    const Hole hole3 = {HalfEdge(1, 2), HalfEdge(2, 3), HalfEdge(3, 0), HalfEdge(0, 5), HalfEdge(5, 1)};
    EXPECT_TRUE(HoleIsValid(hole3));
    // The chain breaks in the middle: the third half-edge ends at 6 but the fourth starts at 0.
    const Hole hole4 = {HalfEdge(1, 2), HalfEdge(2, 3), HalfEdge(3, 6), HalfEdge(0, 5), HalfEdge(5, 1)};
    EXPECT_FALSE(HoleIsValid(hole4));
    // Each half-edge follows on from the one before, but the last ends at 0 and the first starts
    // at 1, so only the wrap-around comparison catches it.
    const Hole hole5 = {HalfEdge(1, 2), HalfEdge(2, 3), HalfEdge(3, 6), HalfEdge(6, 5), HalfEdge(5, 0)};
    EXPECT_FALSE(HoleIsValid(hole5));
    // The chain is closed, yet the half-edge from 5 to 5 has no length and rules it out.
    const Hole hole6 = {HalfEdge(1, 2), HalfEdge(2, 3), HalfEdge(3, 5), HalfEdge(5, 5), HalfEdge(5, 1)};
    EXPECT_FALSE(HoleIsValid(hole6));
}

TEST_F(TriangulationResultMeshFixerTest, CorrectlyFindsOverusedEdges)
{
    LoadSample<IrregularEdgeUsage_qn53147>();
    CreateEdgeMesh();
    // Overused here means two triangles too many. The sample has two irregular edges, as a later
    // test counts, but only the one with four triangles is reported.
    const auto edgesWithTwoExcessNeighbors = ResultFixer::FindOverusedEdges(*edgeMesh);
    EXPECT_EQ(1, edgesWithTwoExcessNeighbors.size());
    // The assertion has to end the test on an empty result, because front() on an empty vector is
    // undefined.
    ASSERT_EQ(1, edgesWithTwoExcessNeighbors.size());
    const auto edge = edgesWithTwoExcessNeighbors.front();
    ASSERT_EQ(4, edgeMesh->GetConstEdgeData(edge).GetNumberOfTriangles());
    const std::vector<TriangleHandle> triangles = edgeMesh->GetConstEdgeData(edge).GetTriangles();
    EXPECT_TRUE(std::find(triangles.begin(), triangles.end(), GetTriangleHandle(22)) != triangles.end());
    EXPECT_TRUE(std::find(triangles.begin(), triangles.end(), GetTriangleHandle(32)) != triangles.end());
}

// Of the four triangles on the overused edge, 22 and 32 form the double-sided pair, and 21 and 31
// are the neighbours that remain. The numbers are the sample's own labels, which GetTriangleHandle
// translates into handles.
TEST_F(TriangulationResultMeshFixerTest, CorrectlyDeterminesMatchingTrianglesPairOnOverusedEdge)
{
    LoadSample<IrregularEdgeUsage_qn53147>();
    CreateEdgeMesh();
    const auto edge = ResultFixer::FindOverusedEdges(*edgeMesh).at(0);
    const std::vector<TriangleHandle> triangles = edgeMesh->GetConstEdgeData(edge).GetTriangles();
    TriangleHandle t1 = 0, t2 = 0, tOther1 = 0, tOther2 = 0;
    const bool singleDoubleTriangleFound =
        ResultFixer::DetermineMatchingTrianglesPairOnOverusedEdge(*edgeMesh, triangles, t1, t2, tOther1, tOther2);
    EXPECT_TRUE(singleDoubleTriangleFound);
    // Which of the pair comes out as t1 is left open, and the same holds for the two neighbours.
    // The two orders are checked independently of each other.
    EXPECT_TRUE((t1 == GetTriangleHandle(22) && t2 == GetTriangleHandle(32)) || (t2 == GetTriangleHandle(22) && t1 == GetTriangleHandle(32)));
    EXPECT_TRUE((tOther1 == GetTriangleHandle(21) && tOther2 == GetTriangleHandle(31)) || (tOther2 == GetTriangleHandle(21) && tOther1 == GetTriangleHandle(31)));
}

TEST_F(TriangulationResultMeshFixerTest, CorrectlyDeterminesMatchingTrianglesPairOnOverusedEdge2)
{
    LoadSample<IrregularEdgeUsage_qn53147>();
    CreateEdgeMesh();
    const auto edge = ResultFixer::FindOverusedEdges(*edgeMesh).at(0);
    const std::vector<TriangleHandle> triangles = edgeMesh->GetConstEdgeData(edge).GetTriangles();
    // Four triangles can be listed in 24 orders. The result must be the same for each, since the
    // order in which an edge lists its triangles should not decide which pair is found.
    for (const std::vector<TriangleHandle>& order : GetAllPermutations(triangles))
    {
        // Declared inside the loop, so handles found for one order cannot make the next one pass.
        TriangleHandle t1 = 0, t2 = 0, tOther1 = 0, tOther2 = 0;
        const bool singleDoubleTriangleFound =
            ResultFixer::DetermineMatchingTrianglesPairOnOverusedEdge(*edgeMesh, order, t1, t2, tOther1, tOther2);
        EXPECT_TRUE(singleDoubleTriangleFound);
        EXPECT_TRUE((t1 == GetTriangleHandle(22) && t2 == GetTriangleHandle(32)) || (t2 == GetTriangleHandle(22) && t1 == GetTriangleHandle(32)));
        EXPECT_TRUE((tOther1 == GetTriangleHandle(21) && tOther2 == GetTriangleHandle(31)) || (tOther2 == GetTriangleHandle(21) && tOther1 == GetTriangleHandle(31)));
    }
}

TEST_F(TriangulationResultMeshFixerTest, CorrectlyRemovesMatchingTrianglesPairOnOverusedEdge)
{
    LoadSample<IrregularEdgeUsage_qn53147>();
    CreateEdgeMesh();
    MeshStatistics stats(*edgeMesh);
    // The counts fit together: 15 edges are 9 + 4 + 2, and 8 triangles have 24 sides. Unmatched
    // edges take 9 of them and closed edges 8, which leaves 7 for the irregular ones: one edge
    // with four triangles and one with three.
    EXPECT_EQ(8, edgeMesh->GetNumberOfRegularTriangles());
    EXPECT_EQ(15, stats.edges.numEdges);
    EXPECT_EQ(9, stats.edges.numUnmatchedEdges);
    EXPECT_EQ(4, stats.edges.numClosedEdges);
    EXPECT_EQ(2, stats.edges.numIrregularEdges);
    ResultFixer::RemoveStandaloneDoubleSidedTriangles(*edgeMesh);
    stats = MeshStatistics(*edgeMesh);
    // Deleting the pair takes away two triangles and the two closed edges that only they shared.
    // The overused edge drops from four triangles to two and becomes closed. Hence edges go from
    // 15 to 13, closed edges from 4 to 4 - 2 + 1 = 3 and irregular ones from 2 to 1; the edge with
    // three triangles stays.
    EXPECT_EQ(6, edgeMesh->GetNumberOfRegularTriangles());
    EXPECT_EQ(13, stats.edges.numEdges);
    EXPECT_EQ(9, stats.edges.numUnmatchedEdges);
    EXPECT_EQ(3, stats.edges.numClosedEdges);
    EXPECT_EQ(1, stats.edges.numIrregularEdges);
}

TEST_F(TriangulationResultMeshFixerTest, PostTriangulationMeshFixingKeepsIntactMeshIntact)
{
    LoadSample<FlippedQuadrilaterals_qn53147_fixed_by_triangle_deletion>();
    const MeshStatistics statsBefore(*meshSrc);
    ResultFixer::FixMesh(meshSrc, false);
    const MeshStatistics statsAfter(*meshSrc);
    EXPECT_TRUE(statsBefore == statsAfter);
}

TEST_F(TriangulationResultMeshFixerTest, FixesCase53147StandaloneDoubleSidedTriangle)
{
    LoadSample<FlippedQuadrilaterals_qn53147>();
    const EdgeStatistics before = GetEdgeUsageStatistics(meshSrc);
    // This local object hides the fixture's edgeMesh, which is a pointer filled by CreateEdgeMesh;
    // the tests that declare their own do not call that method.
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*meshSrc);
    ResultFixer::FixStandaloneDoubleSidedTriangles(edgeMesh);
    meshRes = edgeMesh.CreateMesh();
    const EdgeStatistics after = GetEdgeUsageStatistics(meshRes);
    EXPECT_EQ(7, meshRes->GetNumberOfTriangles());
    // The repair keeps the surface instead of deleting the pair. One irregular edge with four
    // triangles giving way to two closed edges with two each yields exactly these numbers: edges
    // -1 + 2 = +1, closed +2, irregular -1, and no triangle side lost.
    EXPECT_EQ(before.numEdges + 1, after.numEdges);
    EXPECT_EQ(before.numUnmatchedEdges, after.numUnmatchedEdges);
    EXPECT_EQ(before.numClosedEdges + 2, after.numClosedEdges);
    EXPECT_EQ(before.numIrregularEdges - 1, after.numIrregularEdges);
}

TEST_F(TriangulationResultMeshFixerTest, FixesCase53147StandaloneDoubleSidedTriangleByDeletion)
{
    LoadSample<IrregularEdgeUsage_qn53147>();
    const EdgeStatistics usageStatsBefore = GetEdgeUsageStatistics(meshSrc);
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*meshSrc);
    ResultFixer::RemoveStandaloneDoubleSidedTriangles(edgeMesh);
    meshRes = edgeMesh.CreateMesh();
    const EdgeStatistics usageStatsAfter = GetEdgeUsageStatistics(meshRes);
    EXPECT_EQ(6, meshRes->GetNumberOfTriangles());
    // The same changes as in the test on the edge mesh, this time counted on the mesh created from
    // it, so the deletion must also survive the conversion back.
    EXPECT_EQ(usageStatsBefore.numEdges - 2, usageStatsAfter.numEdges);
    EXPECT_EQ(usageStatsBefore.numUnmatchedEdges, usageStatsAfter.numUnmatchedEdges);
    EXPECT_EQ(usageStatsBefore.numClosedEdges - 1, usageStatsAfter.numClosedEdges);
    EXPECT_EQ(usageStatsBefore.numIrregularEdges - 1, usageStatsAfter.numIrregularEdges);
}

TEST_F(TriangulationResultMeshFixerTest, RemovesDegeneratedTriangles)
{
    LoadSample<SampleWithThreeDifferentDegeneratedTriangles>();
    const MeshStatistics statsBefore(*meshSrc);
    ResultFixer::FixMesh(meshSrc, false);
    meshRes = meshSrc;
    const MeshStatistics statsAfter(*meshRes);
    // The three triangles vanish while every edge count below stays the same, so removing them
    // neither opens a hole nor leaves an edge without its partner.
    const std::uint64_t numDegeneratedTriangles = 3;
    EXPECT_EQ(statsBefore.triangles.numTriangles - numDegeneratedTriangles, statsAfter.triangles.numTriangles);
    const EdgeStatistics& edgeStatsBefore = statsBefore.edges;
    const EdgeStatistics& edgesStatsAfter = statsAfter.edges;
    EXPECT_EQ(edgeStatsBefore.numEdges, edgesStatsAfter.numEdges);
    EXPECT_EQ(edgeStatsBefore.numUnmatchedEdges, edgesStatsAfter.numUnmatchedEdges);
    EXPECT_EQ(edgeStatsBefore.numClosedEdges, edgesStatsAfter.numClosedEdges);
    EXPECT_EQ(edgeStatsBefore.numIrregularEdges, edgesStatsAfter.numIrregularEdges);
}

TEST_F(TriangulationResultMeshFixerTest, DoesNotFixStandAloneDoubleSidedTriangleInAnvalidNeighborhood)
{
    LoadSample<FlippedQuadrilaterals_qn53147_PlusExtra>();
    const EdgeStatistics usageStatsBefore = GetEdgeUsageStatistics(meshSrc);
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*meshSrc);
    ResultFixer::FixStandaloneDoubleSidedTriangles(edgeMesh);
    meshRes = edgeMesh.CreateMesh();
    const EdgeStatistics usageStatsAfter = GetEdgeUsageStatistics(meshRes);
    // All counts must stay as they were. A repair would show as one edge more, two closed edges
    // more and one irregular edge less, as in FixesCase53147StandaloneDoubleSidedTriangle.
    EXPECT_EQ(9, meshRes->GetNumberOfTriangles());
    EXPECT_EQ(usageStatsBefore.numEdges, usageStatsAfter.numEdges);
    EXPECT_EQ(usageStatsBefore.numUnmatchedEdges, usageStatsAfter.numUnmatchedEdges);
    EXPECT_EQ(usageStatsBefore.numClosedEdges, usageStatsAfter.numClosedEdges);
    EXPECT_EQ(usageStatsBefore.numIrregularEdges, usageStatsAfter.numIrregularEdges);
}

TEST_F(TriangulationResultMeshFixerTest, FilterUnmatchedHalfEdgesStartingAtVertex)
{
    LoadSample<SampleForVertexToEdgeLookup>();
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*meshSrc);
    const std::vector<HalfEdge> edgesFrom = edgeMesh.GetHalfEdgesFrom(GetVertexHandle(1230));
    // The filter works on the half-edges it is given, here those leaving vertex 1230, and keeps
    // the ones without a partner in the opposite direction. What remains is one side of the
    // sample's inner hole.
    const std::vector<HalfEdge> edgesUnmatched = ResultFixer::FilterUnmatchedHalfEdges(edgeMesh, edgesFrom);
    ASSERT_EQ(1, edgesUnmatched.size());
    EXPECT_EQ(HalfEdge(GetVertexHandle(1230), GetVertexHandle(1320)), edgesUnmatched.at(0));
}

TEST_F(TriangulationResultMeshFixerTest, GetUnmatchedHalfEdgesStartingAtVertex)
{
    LoadSample<SampleForVertexToEdgeLookup>();
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*meshSrc);
    // Combines the lookup and the filter in one call. Starting at 1220 it gives another side of
    // the same hole, running in the direction in which the hole is later walked.
    const std::vector<HalfEdge> edgesUnmatched =
        ResultFixer::GetUnmatchedHalfEdgesStartingAtVertex(edgeMesh, GetVertexHandle(1220));
    ASSERT_EQ(1, edgesUnmatched.size());
    EXPECT_EQ(HalfEdge(GetVertexHandle(1220), GetVertexHandle(1230)), edgesUnmatched.at(0));
}

TEST_F(TriangulationResultMeshFixerTest, GetAllUnmatchedHalfEdges)
{
    LoadSample<SampleForVertexToEdgeLookup>();
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*meshSrc);
    const std::vector<HalfEdge> edgesUnmatched = ResultFixer::GetAllUnmatchedHalfEdges(edgeMesh);
    // Three half-edges belong to the inner hole and four to the outer border, the same two loops
    // that FindHolesInMesh separates.
    EXPECT_EQ(7, edgesUnmatched.size());
}

TEST_F(TriangulationResultMeshFixerTest, GetAllUnmatchedHalfEdgesAlsoIncludesNonSaturatedOverusedEdges)
{
    LoadSample<IrregularEdgeUsage_qn53147>();
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*meshSrc);
    const std::vector<HalfEdge> edgesUnmatched = ResultFixer::GetAllUnmatchedHalfEdges(edgeMesh);
    // One more than the 9 unmatched edges of this sample: the irregular edge with three triangles
    // has two on one side and one on the other, so one of its half-edges finds no partner. The
    // edge with four triangles adds none.
    EXPECT_EQ(10, edgesUnmatched.size());
}

TEST_F(TriangulationResultMeshFixerTest, FindHolesInMesh)
{
    LoadSample<SampleForVertexToEdgeLookup>();
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*meshSrc);
    const std::vector<Hole> holes = ResultFixer::HoleFinding::FindHolesInMesh(edgeMesh);
    ASSERT_EQ(2, holes.size());
    // The order of the holes is left open, so the inner one is recognised by its length. If
    // neither has three half-edges, the size check on inner fails.
    const bool firstIsInner = holes[0].size() == 3;
    const Hole& inner = firstIsInner ? holes[0] : holes[1];
    const Hole& outer = firstIsInner ? holes[1] : holes[0];
    EXPECT_EQ(3, inner.size());
    const std::vector<HalfEdge> innerExpect = {HalfEdge(GetVertexHandle(1230), GetVertexHandle(1320)),
                                               HalfEdge(GetVertexHandle(1320), GetVertexHandle(1220)),
                                               HalfEdge(GetVertexHandle(1220), GetVertexHandle(1230))};
    EXPECT_TRUE(ContainsSameEdges(innerExpect, inner));
    // The border of an open mesh is reported as a hole too, here the four half-edges joining the
    // corner vertices. Code that fills holes therefore has to choose by length or would close the
    // outside as well.
    EXPECT_EQ(4, outer.size());
    const std::vector<HalfEdge> outerExpect = {HalfEdge(GetVertexHandle(1440), GetVertexHandle(1140)),
                                               HalfEdge(GetVertexHandle(1140), GetVertexHandle(1110)),
                                               HalfEdge(GetVertexHandle(1110), GetVertexHandle(1410)),
                                               HalfEdge(GetVertexHandle(1410), GetVertexHandle(1440))};
    EXPECT_TRUE(ContainsSameEdges(outerExpect, outer));
}

TEST_F(TriangulationResultMeshFixerTest, GetAllHolesWithLengthThree)
{
    // The condition is handed over by address, so it must exist before LoadSample and outlive that
    // call.
    const PlaneWithTrianglesConditional::ConditionalOnlyUpperLeftTrianglesInInnerHole conditional(5, 5);
    LoadSample<PlaneWithTrianglesConditional>(5, 5, &conditional);
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*meshSrc);
    const std::vector<Hole> holes = ResultFixer::GetAllHolesWithLengthThree(edgeMesh);
    // Nine fits the 3 x 3 inner cells of the 5 x 5 grid, each lacking one of its two triangles.
    // The border of the grid is longer than three half-edges and is left out.
    EXPECT_EQ(9, holes.size());
    for (auto holeIt = holes.begin(); holeIt != holes.end(); ++holeIt)
    {
        EXPECT_EQ(3, holeIt->size());
        EXPECT_TRUE(HoleIsValid(*holeIt));
    }
}

TEST_F(TriangulationResultMeshFixerTest, FindHoleWorksCorrectlyWhenIrregularEdgesAreInPath)
{
    LoadSample<OnEdgeTrianglesWithDifferentClockOrientation>();
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*meshSrc);
    // Declared outside the macro, because EXPECT_NO_THROW runs its statement in a block of its own
    // and the result is needed afterwards.
    std::vector<Hole> holes;
    EXPECT_NO_THROW(holes = ResultFixer::HoleFinding::FindHolesInMesh(edgeMesh));
    const std::size_t numHoles = holes.size();
    // Where an irregular edge lies on the path, the walk may continue in more than one way. The
    // six half-edges may come back as one hole of six or as two of three; both are accepted.
    EXPECT_TRUE(numHoles == 2 || numHoles == 1);
    for (auto hole = holes.begin(); hole != holes.end(); ++hole)
        EXPECT_TRUE(HoleIsValid(*hole));
    std::size_t num = 0;
    for (const Hole& h : holes)
        num += h.size();
    // The sum makes sure that no half-edge is lost or used twice, whichever way the holes were
    // split.
    EXPECT_EQ(6, num);
}

TEST_F(TriangulationResultMeshFixerTest, FindHoleWorksCorrectlyWhenIrregularEdgesAreInPath2)
{
    LoadSample<OnEdgeTrianglesWithDifferentClockOrientationInverse>();
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*meshSrc);
    std::vector<Hole> holes;
    EXPECT_NO_THROW(holes = ResultFixer::HoleFinding::FindHolesInMesh(edgeMesh));
    std::size_t num = 0;
    for (const Hole& h : holes)
        num += h.size();
    // For the inverse orientation only the total is checked, neither the number of holes nor the
    // closure of each.
    EXPECT_EQ(6, num);
}

TEST_F(TriangulationResultMeshFixerTest, FindTVertices)
{
    LoadSample<SampleWithTVertices>();
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*meshSrc);
    const std::vector<ResultFixer::TVertexRecord> tVertices = ResultFixer::FindTVertices(edgeMesh);
    // The same sample is repaired in FindAndFixTVertices2, whose expected count rests on these
    // five T-vertices.
    EXPECT_EQ(5, tVertices.size());
}

TEST_F(TriangulationResultMeshFixerTest, FindAndFixTVertex)
{
    LoadSample<MinimalSampleForTVertexFindingAndFixing>();
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*meshSrc);
    const EdgeStatistics usageStatsBefore = GetEdgeUsageStatistics(meshSrc);
    ResultFixer::FindAndFixTVertices(edgeMesh);
    meshRes = edgeMesh.CreateMesh();
    const EdgeStatistics usageStatsAfter = GetEdgeUsageStatistics(meshRes);
    // A T-vertex leaves three unmatched edges: the long edge it lies on and the two short ones on
    // the other side. Splitting the long edge at the vertex gives both short ones a partner and
    // makes the long one disappear.
    EXPECT_EQ(usageStatsBefore.numUnmatchedEdges - 3, usageStatsAfter.numUnmatchedEdges);
}

TEST_F(TriangulationResultMeshFixerTest, FindAndFixTVertices2)
{
    LoadSample<SampleWithTVertices>();
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*meshSrc);
    const EdgeStatistics usageStatsBefore = GetEdgeUsageStatistics(meshSrc);
    ResultFixer::FindAndFixTVertices(edgeMesh);
    meshRes = edgeMesh.CreateMesh();
    const EdgeStatistics usageStatsAfter = GetEdgeUsageStatistics(meshRes);
    // Three unmatched edges for each of the five T-vertices, so 15 fewer; a T-vertex left over or
    // repaired at the cost of a new gap would change the number.
    EXPECT_EQ(usageStatsBefore.numUnmatchedEdges - 3 * 5, usageStatsAfter.numUnmatchedEdges);
}

TEST_F(TriangulationResultMeshFixerTest, ClosesSingleMissingTriangles)
{
    LoadSample<SampleForVertexToEdgeLookup>();
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*meshSrc);
    const EdgeStatistics usageStatsBefore = GetEdgeUsageStatistics(meshSrc);
    EXPECT_EQ(7, usageStatsBefore.numUnmatchedEdges);
    EXPECT_EQ(0, usageStatsBefore.numIrregularEdges);
    ResultFixer::CloseSingleMissingTriangles(edgeMesh);
    meshRes = edgeMesh.CreateMesh();
    const EdgeStatistics usageStatsAfter = GetEdgeUsageStatistics(meshRes);
    // Of the 7 unmatched edges the 3 around the inner hole are closed by one triangle. The 4 of
    // the outer border remain, since that loop is not a single missing triangle.
    EXPECT_EQ(usageStatsBefore.numUnmatchedEdges - 3, usageStatsAfter.numUnmatchedEdges);
    EXPECT_EQ(0, usageStatsAfter.numIrregularEdges);
}

TEST_F(TriangulationResultMeshFixerTest, TestAllIssues)
{
    LoadSample<FixableMeshForPostTriangulationMeshFixer>();
    const EdgeStatistics usageStatsBefore = GetEdgeUsageStatistics(meshSrc);
    // Runs the whole chain of repairs on a sample with several faults at once, so the steps must
    // not undo one another.
    ResultFixer::FixMesh(meshSrc, false);
    const EdgeStatistics usageStatsAfter = GetEdgeUsageStatistics(meshSrc);
    EXPECT_EQ(usageStatsBefore.numIrregularEdges - 1, usageStatsAfter.numIrregularEdges);
    // Two repairs that each settle three unmatched edges, the amount seen above both for a
    // T-vertex and for a missing triangle.
    EXPECT_EQ(usageStatsBefore.numUnmatchedEdges - 2 * 3, usageStatsAfter.numUnmatchedEdges);
}
} // namespace ArdevalMeshTesting
