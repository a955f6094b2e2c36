/*
 * Exercises an editable triangle mesh, along with the edge map, half-edge lists and directed-edge
 * graph that go with it, against small meshes whose answers can be worked out by hand. Most cases
 * build a mesh, add, remove or flip triangles, and then hand it to ExpectMatchesTally, which
 * recounts the edges from the valid triangles alone and compares that with what the mesh tracked
 * step by step. Error cases run the call through MessageOf and compare the exact text, so
 * rewording a message in the library breaks them. Handle numbers are checked literally too, which
 * makes the order of removals and additions inside a case significant.
 */
#include <qnArdevalUtil/qnvSimpleChangeableMesh.h>

#include "qnvSimpleChangeableMeshTestMeshes.h"

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace simple_changeable_mesh_test
{
using namespace Ardeval::SimpleChangeableMesh;
using namespace simple_changeable_mesh_test_meshes;
using EditMesh = qnvSimpleChangeableMeshWithEdges<float>;

// The mesh's edge map, half-edge lists and unmatched half-edges against the
// plain tally of its valid triangles.
void ExpectMatchesTally(const EditMesh& mesh)
{
    // Sorted ascending by (lo, hi), one entry per undirected edge. The index-by-index comparison
    // below therefore also requires ForEachEdge to visit edges in that same order.
    const std::vector<EdgeTally> tally = GroupTally(TallyEdges(mesh.GetValidTriangles()));
    std::vector<EdgeTally> seen;
    mesh.GetEdges().ForEachEdge([&](const Edge& e, const EdgeData& d) {
        EdgeTally t{e.first, e.second, 0, 0};
        for (const EdgeTriangleRef& r : d.GetEntries())
        {
            (r.reversed ? t.backward : t.forward) += 1;
            // A matching count isn't enough: the triangle an entry refers to must really run along
            // the edge in the recorded direction. For edge 0-2 with reversed set, one of its three
            // steps has to be 2->0.
            const TriangleVertices v = mesh.GetTriangleVertices(r.triangle);
            bool runs = false;
            for (int i = 0; i < 3; ++i)
                runs |= (r.reversed ? HalfEdge{e.second, e.first} : HalfEdge{e.first, e.second}) ==
                        HalfEdge{v[i], v[(i + 1) % 3]};
            EXPECT_TRUE(runs) << "triangle " << r.triangle << " on " << e.first << "-" << e.second;
        }
        seen.push_back(t);
    });
    // An ASSERT leaves only this helper, not the test that called it. It has to come before the
    // loop, which indexes seen by the size of tally.
    ASSERT_EQ(tally.size(), seen.size());
    ASSERT_EQ(tally.size(), mesh.GetEdges().GetNumberOfEdges());
    for (std::size_t i = 0; i < tally.size(); ++i)
    {
        EXPECT_EQ(tally[i].lo, seen[i].lo);
        EXPECT_EQ(tally[i].hi, seen[i].hi);
        EXPECT_EQ(tally[i].forward, seen[i].forward);
        EXPECT_EQ(tally[i].backward, seen[i].backward);
    }
    // A set, because a half-edge used by several triangles must still be listed just once per
    // vertex. The emplace checks below catch a repeat within the mesh's own lists, which comparing
    // sets alone would hide.
    std::set<std::pair<VertexHandle, VertexHandle>> used;
    for (const Tri& t : mesh.GetValidTriangles())
        for (int i = 0; i < 3; ++i)
            used.emplace(t.indices[i], t.indices[(i + 1) % 3]);
    std::set<std::pair<VertexHandle, VertexHandle>> listedFrom, listedTo;
    for (VertexHandle v = 0; v < mesh.GetNumberOfVertices(); ++v)
    {
        for (const HalfEdge& h : mesh.GetHalfEdgesFrom(v))
            EXPECT_TRUE(listedFrom.emplace(h.from, h.to).second) << "listed twice";
        for (const HalfEdge& h : mesh.GetHalfEdgesTo(v))
            EXPECT_TRUE(listedTo.emplace(h.from, h.to).second) << "listed twice";
    }
    EXPECT_EQ(used, listedFrom);
    EXPECT_EQ(used, listedTo);
    std::vector<HalfEdge> unmatched, expected;
    // This local type has no base class, so CollectUnmatchedHalfEdges can only take it as a
    // template argument; all it offers is AddHalfEdge.
    struct Sink
    {
        std::vector<HalfEdge>* out;
        void AddHalfEdge(const HalfEdge& h) { out->push_back(h); }
    } sink{&unmatched};
    mesh.CollectUnmatchedHalfEdges(sink);
    for (const EdgeTally& t : tally)
    {
        // At most one of the two loops runs, and it emits one half-edge per surplus use: forward 3
        // and backward 1 give lo->hi twice. Counting up also avoids subtracting unsigned numbers.
        // The final comparison is of vectors, so the order by edge matters as well.
        for (std::uint64_t i = t.backward; i < t.forward; ++i)
            expected.push_back(HalfEdge{t.lo, t.hi});
        for (std::uint64_t i = t.forward; i < t.backward; ++i)
            expected.push_back(HalfEdge{t.hi, t.lo});
    }
    EXPECT_EQ(expected, unmatched);
}

TEST(SimpleChangeableMesh, TetrahedronHasSixRegularEdgesAndThreeNeighboursPerVertex)
{
    const EditMesh mesh(Tetrahedron());
    EXPECT_EQ(4u, mesh.GetNumberOfRegularTriangles());
    // Four triangles have 12 directed edges, and on a closed surface each undirected edge takes
    // two of them, which gives 6.
    EXPECT_EQ(6u, mesh.GetEdges().GetNumberOfEdges());
    mesh.GetEdges().ForEachEdge([](const Edge& e, const EdgeData& d) {
        SCOPED_TRACE(std::to_string(e.first) + "-" + std::to_string(e.second));
        ASSERT_EQ(2u, d.GetNumberOfTriangles());
        // The two triangles must run along the edge in opposite directions; that is what makes it
        // regular and brings the unmatched count to 0.
        EXPECT_NE(d.GetEntry(0).reversed, d.GetEntry(1).reversed);
        EXPECT_TRUE(d.IsRegular());
        EXPECT_EQ(0, d.GetNumberAndDirectionOfUnmatchedHalfedges());
    });
    for (VertexHandle v = 0; v < 4; ++v)
    {
        EXPECT_EQ(3u, mesh.GetHalfEdgesFrom(v).size());
        EXPECT_EQ(3u, mesh.GetHalfEdgesTo(v).size());
    }
    ExpectMatchesTally(mesh);
    // Vertices are 0 to 3, so 4 is the first handle out of range. These getters report it with
    // std::out_of_range, whereas AddTriangle uses a library exception with a text.
    EXPECT_THROW(mesh.GetHalfEdgesFrom(4), std::out_of_range);
    EXPECT_THROW(mesh.GetHalfEdgesTo(4), std::out_of_range);
}

TEST(SimpleChangeableMesh, RejectedTrianglesChangeNothing)
{
    EditMesh mesh(Tetrahedron());
    const std::wstring identical = L"Ardeval::SimpleChangeableMesh::qnvSimpleChangeableMeshWithEdges<float>::"
                                   L"AddTriangle: Two vertices of triangle are identical, this is not valid. "
                                   L"Triangle-vertices have to be unique.";
    struct Case
    {
        VertexHandle a, b, c;
        std::wstring text;
    };
    // The value 2^32 would become 0 if it were cut to 32 bits, turning the triangle into (0, 1, 0)
    // and producing the text about identical vertices. Expecting the range text proves that the
    // handle is checked at full width.
    const Case cases[] = {{0, 0, 1, identical}, {0, 1, 1, identical}, {2, 1, 2, identical},
                          {0, 1, 4, L"VertexHandles not in range"}, {4, 1, 0, L"VertexHandles not in range"},
                          {1ull << 32, 1, 0, L"VertexHandles not in range"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b) + "," + std::to_string(c.c));
        EXPECT_EQ(c.text, MessageOf([&] { mesh.AddTriangle(c.a, c.b, c.c); }));
        // A rejected call must neither use up a handle nor leave half-edges behind, so the whole
        // bookkeeping is compared again after each case.
        EXPECT_EQ(4u, mesh.GetMaxValidTriangleHandlePlusOne());
        EXPECT_EQ(4u, mesh.GetNumberOfRegularTriangles());
        ExpectMatchesTally(mesh);
    }
    EditMesh empty(Mesh({}, {}));
    for (const Case& c : {Case{0, 1, 2, L""}, Case{5, 6, 7, L""}})
        EXPECT_EQ(L"VertexHandles not in range", MessageOf([&] { empty.AddTriangle(c.a, c.b, c.c); }));
    EXPECT_EQ(0u, empty.GetMaxValidTriangleHandlePlusOne());
}

TEST(SimpleChangeableMesh, FreedHandlesAreReusedFirstInFirstOut)
{
    const Soup s = Icosphere(1);
    EditMesh mesh(Mesh(s.points, s.triangles));
    // One past the highest handle, not the number of triangles. The two agree here because nothing
    // has been removed yet.
    const std::size_t count = mesh.GetMaxValidTriangleHandlePlusOne();
    const TriangleVertices t3 = mesh.GetTriangleVertices(3);
    const TriangleVertices t7 = mesh.GetTriangleVertices(7);
    // The order of removal decides the handles handed out later: 3 is freed first, so the first
    // addition gets 3 and the second 7. A last-in-first-out list would swap them.
    mesh.RemoveTriangle(3);
    mesh.RemoveTriangle(7);
    EXPECT_FALSE(mesh.TriangleIsValid(3));
    EXPECT_EQ(count - 2, mesh.GetNumberOfRegularTriangles());
    EXPECT_EQ(L"Trianglehandle out of bounds or triangle deleted", MessageOf([&] { mesh.RemoveTriangle(3); }));
    EXPECT_EQ(L"Trianglehandle out of bounds or triangle deleted", MessageOf([&] { mesh.GetTriangle(count); }));
    EXPECT_FALSE(mesh.TriangleIsValid(count));
    ExpectMatchesTally(mesh);
    EXPECT_EQ(3u, mesh.AddTriangle(t3[0], t3[1], t3[2]));
    EXPECT_EQ(7u, mesh.AddTriangle(t7[0], t7[1], t7[2]));
    EXPECT_EQ(count, mesh.GetMaxValidTriangleHandlePlusOne());
    EXPECT_EQ(count, mesh.GetNumberOfRegularTriangles());
    // AddTriangle takes only vertex handles, and the new triangle's normal reads as zero.
    EXPECT_EQ(0.0f, mesh.GetTriangle(3).normal.x);
    // Both freed handles are taken again by now, so this one is appended at count. It is triangle
    // 7 turned over, which leaves three triangles on each of its edges.
    EXPECT_EQ(count, mesh.AddTriangle(t7[0], t7[2], t7[1]));
    ExpectMatchesTally(mesh);
}

TEST(SimpleChangeableMesh, DegenerateSourceTrianglesAreSetAsideAndTheirHandlesReused)
{
    cadcam::qnTMesh<float> source = Tetrahedron();
    std::vector<Tri> tris = source.GetTriangles();
    // Handles follow positions in the source list, so the degenerate triangles fall on handles 1
    // and 5. Their normals, 5 and 6, serve as tags to recognise them by in the list of set-aside
    // triangles.
    tris.insert(tris.begin() + 1, T(1, 1, 2, 5));
    tris.push_back(T(3, 0, 3, 6));
    source.GetTriangles() = tris;
    EditMesh mesh(source);
    ASSERT_EQ(2u, mesh.GetDegeneratedTriangles().size());
    EXPECT_EQ(5.0f, mesh.GetDegeneratedTriangles()[0].normal.x);
    EXPECT_EQ(6.0f, mesh.GetDegeneratedTriangles()[1].normal.x);
    // The handle range still covers all six source positions although only four triangles are
    // valid. The two gaps count as free handles and are given out lowest first, before 6 is
    // appended.
    EXPECT_EQ(6u, mesh.GetMaxValidTriangleHandlePlusOne());
    EXPECT_EQ(4u, mesh.GetNumberOfRegularTriangles());
    EXPECT_FALSE(mesh.TriangleIsValid(1));
    ExpectMatchesTally(mesh);
    EXPECT_EQ(1u, mesh.AddTriangle(0, 1, 2));
    EXPECT_EQ(5u, mesh.AddTriangle(0, 2, 1));
    EXPECT_EQ(6u, mesh.AddTriangle(1, 0, 2));
    EXPECT_FALSE(mesh.GetConstEdgeData(Edge{0, 1}).IsRegular());
    // Edge 0-1 is run forward by (0, 1, 3) and the new (0, 1, 2), and backward by (0, 2, 1) twice
    // and (1, 0, 2) once. Two minus three is -1, so the sign tells which direction has the
    // surplus.
    EXPECT_EQ(-1, mesh.GetConstEdgeData(Edge{0, 1}).GetNumberAndDirectionOfUnmatchedHalfedges());
    ExpectMatchesTally(mesh);
}

TEST(SimpleChangeableMesh, EdgesAndHalfEdgesLeaveWithTheirLastTriangle)
{
    // Triangles 0 and 1 run 0->1 the same way; 2 is alone on 4-5.
    EditMesh mesh(Mesh({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, -1, 0), P(5, 0, 0), P(6, 0, 0)},
                       {T(0, 1, 2), T(0, 1, 3), T(4, 5, 2)}));
    EXPECT_FALSE(mesh.GetConstEdgeData(Edge{0, 1}).IsRegular());
    EXPECT_TRUE(mesh.GetEdges().GetHalfEdgeIsUsed(4, 5));
    EXPECT_FALSE(mesh.GetEdges().GetHalfEdgeIsUsed(5, 4));
    // Asks the mesh anew on each call, so the same expression shows the state after each removal.
    const auto fromZero = [&] { return mesh.GetHalfEdgesFrom(0); };
    EXPECT_EQ((std::vector<HalfEdge>{{0, 1}}), fromZero()) << "listed once";
    mesh.RemoveTriangle(0);
    EXPECT_EQ((std::vector<HalfEdge>{{0, 1}}), fromZero()) << "triangle 1 still runs 0->1";
    // Edge 1-2 belonged to triangle 0 alone and goes with it, while 0-1 stays because triangle 1
    // still uses it.
    EXPECT_EQ(L"Edge not in map", MessageOf([&] { mesh.GetConstEdgeData(Edge{1, 2}); }));
    mesh.RemoveTriangle(2);
    EXPECT_EQ(L"Edge not in map", MessageOf([&] { mesh.GetConstEdgeData(Edge{4, 5}); }));
    EXPECT_TRUE(mesh.GetHalfEdgesFrom(4).empty());
    ExpectMatchesTally(mesh);
    mesh.RemoveTriangle(1);
    EXPECT_TRUE(fromZero().empty());
    EXPECT_EQ(0u, mesh.GetEdges().GetNumberOfEdges());
    // Built edges that were emptied come back in their places, new ones in order.
    mesh.AddTriangle(5, 4, 1);
    mesh.AddTriangle(0, 1, 2);
    ExpectMatchesTally(mesh);
}

TEST(SimpleChangeableMesh, TriangleComparisonAndOrientation)
{
    struct Case
    {
        Tri other;
        int expected;
    };
    // Against (1, 2, 3), rotations give 1, rotations of the reversed order give -1, and a
    // different set of vertices gives 0.
    const Case cases[] = {{T(1, 2, 3), 1}, {T(2, 3, 1), 1}, {T(3, 1, 2), 1}, {T(3, 2, 1), -1},
                          {T(1, 3, 2), -1}, {T(2, 1, 3), -1}, {T(1, 2, 4), 0}, {T(4, 5, 6), 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected, CompareTriangles(T(1, 2, 3), c.other));
    }
    // Compatible means opposite directions along the shared edge: (1, 2, 3) runs 1->2 and (2, 1,
    // 4) runs 2->1. Two triangles that both run 1->2 are incompatible.
    EXPECT_TRUE(HaveCompatibleOrientationAlongEdge(T(1, 2, 3), T(2, 1, 4), Edge{1, 2}));
    EXPECT_FALSE(HaveCompatibleOrientationAlongEdge(T(1, 2, 3), T(1, 2, 4), Edge{1, 2}));
    EXPECT_EQ(L"One of the triangles does not contain the edge",
              MessageOf([] { HaveCompatibleOrientationAlongEdge(T(1, 2, 3), T(1, 4, 5), Edge{1, 2}); }));
    const auto edges = GetSortedEdgesOfTriangle(5, 2, 9);
    // Each edge has its smaller vertex first, whichever way the triangle runs: the step 9->5 comes
    // back as {5, 9}.
    EXPECT_EQ(Edge({2, 5}), edges[0]);
    EXPECT_EQ(Edge({2, 9}), edges[1]);
    EXPECT_EQ(Edge({5, 9}), edges[2]);
}

TEST(SimpleChangeableMesh, FlipEdgeReplacesTheDiagonalInTheOldHandles)
{
    // Square 0-1-2-3 split along 0-2.
    EditMesh mesh(Mesh({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}, {T(0, 1, 2), T(0, 2, 3)}));
    EXPECT_EQ(1u, mesh.GetVertexOppositeToEdge(0, Edge{0, 2}));
    EXPECT_EQ(L"Edge not in triangle", MessageOf([&] { mesh.GetVertexOppositeToEdge(0, Edge{0, 3}); }));
    // Triangle 0 runs 2->0 along the diagonal and triangle 1 runs 0->2, so candidate 1 is chosen.
    // Offering triangle 0 as both candidates fails, since it runs the same way as itself.
    EXPECT_EQ(1u, mesh.ChooseCompatibleTriangle(0, Edge{0, 2}, 1, 0));
    EXPECT_EQ(L"None of the two given triangles has a compatible orientation with the first",
              MessageOf([&] { mesh.ChooseCompatibleTriangle(0, Edge{0, 2}, 0, 0); }));
    EXPECT_TRUE(mesh.AllLoopEdgesAreRegular({}));
    // Each side of the square has just one triangle, and the loop still passes. An empty loop
    // passes too, but a loop with a step that isn't an edge, such as 1-3 here, throws.
    EXPECT_TRUE(mesh.AllLoopEdgesAreRegular({0, 1, 2, 3}));
    EXPECT_EQ(L"Edge not in map", MessageOf([&] { mesh.AllLoopEdgesAreRegular({0, 1, 3}); }));
    struct Case
    {
        std::vector<VertexHandle> quad;
        Edge newDiagonal;
    };
    // quad[0] on the edge or not picks which corners the new triangles start at.
    for (const Case& c : {Case{{0, 1, 2, 3}, Edge{1, 3}}, Case{{1, 2, 3, 0}, Edge{1, 3}}})
    {
        // Built anew for each case, because the flip removes the diagonal that the next case
        // needs.
        EditMesh m(Mesh({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}, {T(0, 1, 2), T(0, 2, 3)}));
        EXPECT_EQ(1u, m.FlipEdge(c.quad, Edge{0, 2}, 0, 1));
        EXPECT_EQ(L"Edge not in map", MessageOf([&] { m.GetConstEdgeData(Edge{0, 2}); }));
        EXPECT_TRUE(m.GetConstEdgeData(c.newDiagonal).IsRegular());
        EXPECT_EQ(2u, m.GetConstEdgeData(c.newDiagonal).GetNumberOfTriangles());
        // Still 2, so the flip put its two triangles into handles 0 and 1 rather than appending
        // new ones.
        EXPECT_EQ(2u, m.GetMaxValidTriangleHandlePlusOne());
        ExpectMatchesTally(m);
        // Both keep the square's upward orientation.
        for (TriangleHandle t : {0u, 1u})
        {
            const TriangleVertices v = m.GetTriangleVertices(t);
            const P& a = m.GetVertices()[v[0]];
            const P& b = m.GetVertices()[v[1]];
            const P& d = m.GetVertices()[v[2]];
            // This is the z part of the cross product of two sides, twice the signed area. It is
            // positive when the corners run counterclockwise seen from above, as in the original
            // square.
            EXPECT_GT((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x), 0.0f);
        }
    }
}

TEST(SimpleChangeableMesh, CreateMeshHoldsTheValidTrianglesDensely)
{
    // Normals 1 to 4 tag the triangles so that they can be recognised after compaction. Point 4
    // belongs to no triangle and checks that unused points are kept.
    cadcam::qnTMesh<float> source = Mesh({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1), P(9, 9, 9)},
                                         {T(0, 2, 1, 1), T(0, 1, 3, 2), T(1, 2, 3, 3), T(0, 3, 2, 4)});
    source.ChangeUnits(measures::qnUnitsFactory::Inches, true);
    EditMesh mesh(source);
    mesh.RemoveTriangle(1);
    mesh.RemoveTriangle(0);
    const auto out = mesh.CreateMesh();
    ASSERT_EQ(2u, out->GetNumberOfTriangles());
    // Survivors are written in handle order: handles 2 and 3 become triangles 0 and 1. Vertex
    // indices stay as they were, since the points aren't compacted.
    EXPECT_EQ(3.0f, out->GetTriangles()[0].normal.x);
    EXPECT_EQ(4.0f, out->GetTriangles()[1].normal.x);
    EXPECT_EQ(1u, out->GetTriangles()[0].indices[0]);
    EXPECT_EQ(5u, out->GetNumberOfPoints());
    // The coordinate still reads 9, so the change to inches above left the numbers alone.
    EXPECT_EQ(9.0f, out->GetPoints()[4].x);
    EXPECT_EQ(1e-6f, out->GetPrecision());
    EXPECT_EQ(measures::qnUnitsFactory::Inches, out->GetUnits());
    mesh.AddTriangle(0, 1, 3);
    const auto again = mesh.CreateMesh();
    ASSERT_EQ(3u, again->GetNumberOfTriangles());
    EXPECT_EQ(0u, again->GetTriangles()[0].indices[0]) << "handle 1 reused first, written first";
    // The triangle formerly at handle 1 had the same corners and normal 2. Reading 0 shows that
    // the old normal doesn't survive in the reused handle.
    EXPECT_EQ(0.0f, again->GetTriangles()[0].normal.x);
}

TEST(SimpleChangeableMesh, FailureTexts)
{
    EditMesh mesh(Tetrahedron());
    EdgeData empty;
    // Sized for vertices 0 to 2, which makes 3 the first one out of range below.
    VertexToEdgeKeep keep(3);
    MultiDirectedEdgeGraph graph;
    EdgeToTriangleContainer edges;
    struct Case
    {
        const char* what;
        // The call is stored rather than made here, so the exception is thrown inside MessageOf,
        // where it can be caught.
        std::function<void()> call;
        std::wstring text;
    };
    const Case cases[] = {
        {"IsRegular", [&] { empty.IsRegular(); }, L"Why does this edge not have triangles?"},
        {"EdgeData::RemoveTriangle", [&] { EdgeData d; d.Append({1, false}); d.RemoveTriangle(2); },
         L"TriangleHandle to be erased was not found in vector"},
        {"GetEdgeData", [&] { mesh.GetConstEdgeData(Edge{0, 0}); }, L"Edge not in map"},
        {"RemoveTriangleFromEdge", [&] { edges.RemoveTriangleFromEdge(Edge{0, 1}, 0); },
         L"Invalid Edge or EdgeMap: given edge not in map"},
        {"GetTriangle", [&] { mesh.GetTriangles().GetTriangle(4); }, L"Trianglehandle out of bounds or triangle deleted"},
        {"VertexToEdgeKeep::AddHalfEdge", [&] { keep.AddHalfEdge(1, 1); },
         L"Ardeval::SimpleChangeableMesh::VertexToEdgeKeep::AddHalfEdge: Error adding half-edge: from-vertex == "
         L"to-vertex. This is dangerous and therefore invalid - please fix before inserting half-edge."},
        {"MultiDirectedEdgeGraph::AddHalfEdge", [&] { graph.AddHalfEdge(2, 2); },
         L"Ardeval::SimpleChangeableMesh::MultiDirectedEdgeGraph::AddHalfEdge: While adding half-edge: "
         L"from-vertex == t-vertex, this is illegal. Please fix the inserted data beforehand."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text, MessageOf(c.call));
    }
    // The from-vertex 1 is valid and only the to-vertex 3 is not. Both must be checked before
    // anything is stored, or 1->3 would remain in one list without its counterpart.
    EXPECT_THROW(keep.AddHalfEdge(1, 3), std::out_of_range);
    EXPECT_TRUE(keep.GetOtherVertexOfEdgesStartingAt(1).empty()) << "checked before either list changed";
    EXPECT_THROW(keep.GetOtherVertexOfEdgesEndingAt(3), std::out_of_range);
    keep.AddHalfEdge(1, 2);
    keep.AddHalfEdge(1, 2);
    // Direction counts: removing 2->1 leaves 1->2 in place. The double insertion above is also
    // listed just once.
    keep.RemoveHalfEdge(2, 1);
    EXPECT_TRUE(keep.HasHalfEdge(1, 2));
    EXPECT_EQ(std::vector<VertexHandle>{1}, keep.GetOtherVertexOfEdgesEndingAt(2));
}

TEST(SimpleChangeableMesh, SourceIndexAtThePointCountFailsConstruction)
{
    // The tetrahedron has points 0 to 3, so 4 is one too many. The last case also has two equal
    // indices, and it must still throw rather than be set aside as degenerate.
    for (const Tri& bad : {T(0, 1, 4), T(4, 0, 1), T(0, 4, 4)})
    {
        SCOPED_TRACE(bad.indices[0]);
        cadcam::qnTMesh<float> source = Tetrahedron();
        source.GetTriangles().push_back(bad);
        EXPECT_THROW(EditMesh{source}, std::out_of_range);
    }
}

TEST(SimpleChangeableMesh, MultiDirectedEdgeGraphCountsParallelHalfEdges)
{
    MultiDirectedEdgeGraph g;
    g.AddHalfEdge(1, 2);
    g.AddHalfEdge(1, 2);
    g.AddHalfEdge(1, 0);
    g.RemoveHalfEdge(1, 2);
    // One of the two parallel 1->2 half-edges is left, so 2 is still listed, in ascending order
    // after 0.
    EXPECT_EQ((std::vector<VertexHandle>{0, 2}), g.GetHalfEdgesFrom(1));
    g.RemoveHalfEdge(1, 0);
    g.RemoveHalfEdge(1, 2);
    EXPECT_TRUE(g.IsEmpty());
    EXPECT_TRUE(g.GetHalfEdgesFrom(1).empty());
    // Removing a half-edge from the emptied graph has to be harmless: it mustn't throw, nor bring
    // vertex 1 back, as the smallest vertex is expected to be 3 afterwards.
    g.RemoveHalfEdge(1, 2);
    // 5->7 leads back to 3 through 9 only, not through 8.
    for (const HalfEdge& h : {HalfEdge{3, 5}, HalfEdge{5, 8}, HalfEdge{5, 9}, HalfEdge{8, 4}, HalfEdge{9, 3}})
        g.AddHalfEdge(h.from, h.to);
    EXPECT_EQ(3u, g.GetSmallestVertex());
    // Half-edges start at 3, 5, 8 and 9. Vertex 4 is only ever an end, so it isn't counted.
    EXPECT_EQ(4u, g.GetNumberOfVertices());
    std::vector<HalfEdge> cycle;
    ASSERT_TRUE(g.FindTriangleCycle(3, 5, cycle));
    EXPECT_EQ((std::vector<HalfEdge>{{3, 5}, {5, 9}, {9, 3}}), cycle);
    // Filled with a marker beforehand to show that a failed search leaves the output vector alone.
    // From 8 the only way on is to 4, so 5->8 closes no triangle.
    std::vector<HalfEdge> untouched{{1, 1}};
    EXPECT_FALSE(g.FindTriangleCycle(5, 8, untouched));
    EXPECT_EQ((std::vector<HalfEdge>{{1, 1}}), untouched);
}

// Random removals and additions on an icosphere, checked against the tally
// after every step batch.
TEST(SimpleChangeableMesh, RandomEditsKeepTheBookkeepingOfTheTriangleList)
{
    const Soup s = Icosphere(2);
    EditMesh mesh(Mesh(s.points, s.triangles));
    ExpectMatchesTally(mesh);
    // A fixed seed keeps a failure repeatable with the same standard library. The engine's numbers
    // are standardised, but the distribution's are not.
    std::mt19937 rng(17);
    std::uniform_int_distribution<std::uint32_t> vertex(0, static_cast<std::uint32_t>(s.points.size() - 1));
    for (int round = 0; round < 20; ++round)
    {
        for (int step = 0; step < 15; ++step)
        {
            // May pick a handle already deleted, in which case the step adds a triangle instead.
            // The modulus can't reach zero: there are at most 20 * 15 = 300 removals from 320
            // triangles.
            const TriangleHandle t = rng() % mesh.GetMaxValidTriangleHandlePlusOne();
            if (mesh.TriangleIsValid(t) && rng() % 3 != 0)
                mesh.RemoveTriangle(t);
            else if (rng() % 2 == 0)
            {
                // Re-add a neighbour's corners, flipped or not: irregular edges appear.
                const Tri& src = s.triangles[rng() % s.triangles.size()];
                // The source list is never changed, so its corners may belong to a triangle still
                // in the mesh. Adding one again gives edges extra triangles, in the same or the
                // opposite direction.
                if (rng() % 2 == 0)
                    mesh.AddTriangle(src.indices[0], src.indices[1], src.indices[2]);
                else
                    mesh.AddTriangle(src.indices[0], src.indices[2], src.indices[1]);
            }
            else
            {
                const std::uint32_t a = vertex(rng), b = vertex(rng), c = vertex(rng);
                // AddTriangle throws on equal vertices, and nothing here would catch it.
                if (a != b && b != c && a != c)
                    mesh.AddTriangle(a, b, c);
            }
        }
        SCOPED_TRACE(round);
        ExpectMatchesTally(mesh);
    }
}
} // namespace simple_changeable_mesh_test
