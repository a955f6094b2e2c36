#include <qnArdevalUtil/qnvTriangulationResultMeshFixer.h>

#include "qnvSimpleChangeableMeshTestMeshes.h"

#include <misc/qnException.h>
#include <platform/DebugSink.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace triangulation_result_mesh_fixer_test
{
using namespace Ardeval::SimpleChangeableMesh;
using namespace simple_changeable_mesh_test_meshes;
using Fixer = Ardeval::qnvTriangulationResultMeshFixer<float>;
using EditMesh = qnvSimpleChangeableMeshWithEdges<float>;
using MeshPtr = Fixer::MeshPtr;

// The returned pointer owns a mesh built from the soup. The soup itself is only read, so tests can
// go on comparing the repaired mesh with s.points and s.triangles.
MeshPtr Shared(const Soup& s)
{
    return MeshPtr(new cadcam::qnTMesh<float>(Mesh(s.points, s.triangles)));
}

// A closed icosphere of 320 triangles and its edge pairs.
Soup Sphere()
{
    // Two subdivision levels give 20 * 4^2 = 320 triangles; five levels, used in the last test,
    // give 20 * 4^5 = 20480.
    return Icosphere(2);
}

// The first vertex a with two neighbours b, p that share no edge.
struct Fan
{
    VertexHandle a, b, p;
};
// Walks the half-edges leaving each vertex and looks up the edge between pairs of their end
// points. The test x.to < y.to skips a vertex paired with itself, visits a pair once, and puts the
// smaller index first, the order in which edges are looked up here.
Fan NonAdjacentNeighbours(const Soup& s)
{
    const EditMesh mesh(Mesh(s.points, s.triangles));
    for (VertexHandle a = 0; a < s.points.size(); ++a)
    {
        const std::vector<HalfEdge> out = mesh.GetHalfEdgesFrom(a);
        for (const HalfEdge& x : out)
            for (const HalfEdge& y : out)
                if (x.to < y.to && mesh.GetEdges().FindEdge(Edge{x.to, y.to}) == nullptr)
                    return Fan{a, x.to, y.to};
    }
    // Equal handles mean that nothing was found, so callers have to check b against p before they
    // use the result.
    return Fan{0, 0, 0};
}

TEST(TriangulationResultMeshFixer, IntactClosedMeshKeepsItsArrays)
{
    const MeshPtr mesh = Shared(Sphere());
    const auto points = mesh->GetPointArray().Get();
    const auto triangles = mesh->GetTriangleArray().Get();
    const MeshStatistics before(*mesh);
    Fixer::FixMesh(mesh, false);
    EXPECT_EQ(points, mesh->GetPointArray().Get());
    EXPECT_EQ(triangles, mesh->GetTriangleArray().Get());
    EXPECT_EQ(before, MeshStatistics(*mesh));
    EXPECT_TRUE(before.MeshIsClosed());
    // A null mesh pointer is refused with an exception rather than treated as an empty mesh.
    EXPECT_THROW(Fixer::FixMesh(MeshPtr(), false), misc::qnException);
}

TEST(TriangulationResultMeshFixer, DegenerateTrianglesDropOut)
{
    Soup s = Sphere();
    // The four counts are, in order, slits, double-sided pairs, duplicated points and degenerate
    // triangles, as the checks in the various tests show.
    Damage(s, DamageCounts{0, 0, 0, 6}, 3);
    const MeshPtr mesh = Shared(s);
    const MeshStatistics before(*mesh);
    EXPECT_EQ(6u, before.triangles.numDegeneratedTriangles);
    Fixer::FixMesh(mesh, false);
    const MeshStatistics after(*mesh);
    EXPECT_EQ(before.triangles.numTriangles - 6, after.triangles.numTriangles);
    EXPECT_EQ(0u, after.triangles.numDegeneratedTriangles);
    // The edge counts already match before the repair because degenerate triangles add nothing to
    // them. The point count stays as well: only triangles go, no vertices.
    EXPECT_EQ(before.edges.numEdges, after.edges.numEdges);
    EXPECT_EQ(before.edges.numClosedEdges, after.edges.numClosedEdges);
    EXPECT_EQ(s.points.size(), mesh->GetNumberOfPoints());
}

TEST(TriangulationResultMeshFixer, SlitsCloseThreeUnmatchedEdgesEach)
{
    for (int slits : {1, 5})
    {
        SCOPED_TRACE(slits);
        Soup s = Sphere();
        ASSERT_EQ(slits, Damage(s, DamageCounts{slits, 0, 0, 0}, 11));
        EditMesh mesh(Mesh(s.points, s.triangles));
        const MeshStatistics before(mesh);
        // A slit leaves one long edge on one side facing two shorter edges that meet at the
        // T-vertex on the other side. That makes three unmatched edges per slit, so 5 slits give
        // 15.
        EXPECT_EQ(3u * slits, before.edges.numUnmatchedEdges);
        const std::vector<Fixer::TVertexRecord> records = Fixer::FindTVertices(mesh);
        ASSERT_EQ(static_cast<std::size_t>(slits), records.size());
        // Slit points come last.
        for (const Fixer::TVertexRecord& r : records)
            EXPECT_GE(r.tVertex, s.points.size() - slits);
        // The filler triangle uses the long edge and both short ones in the opposite direction, so
        // a single triangle settles all three unmatched edges of a slit.
        Fixer::FindAndFixTVertices(mesh);
        const MeshStatistics after(mesh);
        EXPECT_EQ(before.edges.numUnmatchedEdges - 3u * slits, after.edges.numUnmatchedEdges);
        EXPECT_TRUE(after.MeshIsClosed());
        EXPECT_TRUE(after.MeshIsConsistent());
    }
}

TEST(TriangulationResultMeshFixer, DoubleSidedTriangleAndTwoSlitsInFixMesh)
{
    Soup s = Sphere();
    ASSERT_EQ(3, Damage(s, DamageCounts{2, 1, 0, 0}, 7));
    const MeshPtr mesh = Shared(s);
    const MeshStatistics before(*mesh);
    EXPECT_EQ(1u, before.edges.numIrregularEdges);
    // The six unmatched edges come from the two slits alone, 2 * 3. The double-sided triangle
    // contributes the one irregular edge and no open ones.
    EXPECT_EQ(6u, before.edges.numUnmatchedEdges);
    Fixer::FixMesh(mesh, false);
    const MeshStatistics after(*mesh);
    EXPECT_EQ(before.edges.numIrregularEdges - 1, after.edges.numIrregularEdges);
    EXPECT_EQ(before.edges.numUnmatchedEdges - 6, after.edges.numUnmatchedEdges);
    EXPECT_NEAR(Volume(s.points, s.triangles), Volume(mesh->GetPoints(), mesh->GetTriangles()), 1e-5);
}

TEST(TriangulationResultMeshFixer, MissingTriangleIsNoTVertexAndGetsClosed)
{
    Soup s = Sphere();
    // Taking out one triangle opens a hole of three half-edges, the same length as a slit. Length
    // alone therefore can't tell the two apart: here no corner lies on the opposite side, so
    // FindTVertices must report nothing and leave the hole to CloseSingleMissingTriangles.
    s.triangles.erase(s.triangles.begin() + 17);
    EditMesh mesh(Mesh(s.points, s.triangles));
    EXPECT_TRUE(Fixer::FindTVertices(mesh).empty());
    const std::vector<Fixer::Hole> holes = Fixer::HoleFinding::FindHolesInMesh(mesh);
    ASSERT_EQ(1u, holes.size());
    EXPECT_EQ(3u, holes[0].size());
    EXPECT_TRUE(Fixer::HoleIsValid(holes[0]));
    EXPECT_EQ(3u, MeshStatistics(mesh).edges.numUnmatchedEdges);
    Fixer::CloseSingleMissingTriangles(mesh);
    const MeshStatistics after(mesh);
    EXPECT_EQ(0u, after.edges.numUnmatchedEdges);
    EXPECT_TRUE(after.MeshIsClosed());
    EXPECT_TRUE(after.MeshIsConsistent());
}

TEST(TriangulationResultMeshFixer, DoubleSidedTriangleByFlipsOrByDeletion)
{
    Soup s = Sphere();
    ASSERT_EQ(1, Damage(s, DamageCounts{0, 1, 0, 0}, 9));
    const auto pairEdges = [](const EditMesh& m) { return Fixer::FindOverusedEdges(m); };
    struct Case
    {
        const char* name;
        void (*repair)(EditMesh&);
        std::int64_t edges, unmatched, closed, irregular;
    };
    // The numbers are after minus before. With E edges on the sphere, the pair adds two edges of
    // its own and makes one sphere edge irregular: E + 2 edges, E + 1 of them closed. Deletion
    // returns to E edges, all closed, hence -2, -1 and -1. Flipping keeps both extra triangles,
    // and a closed mesh with two more triangles has E + 3 edges, hence +1, +2 and -1.
    const Case cases[] = {{"flips", &Fixer::FixStandaloneDoubleSidedTriangles, 1, 0, 2, -1},
                          {"deletion", &Fixer::RemoveStandaloneDoubleSidedTriangles, -2, 0, -1, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh mesh, because the repair of the previous case has changed its
        // own.
        EditMesh mesh(Mesh(s.points, s.triangles));
        ASSERT_EQ(1u, pairEdges(mesh).size());
        const MeshStatistics before(mesh);
        c.repair(mesh);
        const MeshStatistics after(mesh);
        // The counters are unsigned, so both are converted before subtracting; otherwise a drop by
        // 2 would wrap to a huge value instead of giving -2.
        const auto delta = [](std::uint64_t b, std::uint64_t a) { return std::int64_t(a) - std::int64_t(b); };
        EXPECT_EQ(c.edges, delta(before.edges.numEdges, after.edges.numEdges));
        EXPECT_EQ(c.unmatched, delta(before.edges.numUnmatchedEdges, after.edges.numUnmatchedEdges));
        EXPECT_EQ(c.closed, delta(before.edges.numClosedEdges, after.edges.numClosedEdges));
        EXPECT_EQ(c.irregular, delta(before.edges.numIrregularEdges, after.edges.numIrregularEdges));
        EXPECT_TRUE(after.MeshIsClosed());
        EXPECT_NEAR(Volume(s.points, s.triangles), Volume(mesh.GetVertices(), mesh.CreateMesh()->GetTriangles()),
                    1e-5);
    }

    // An irregular edge on a quad blocks the flips.
    EditMesh blocked(Mesh(s.points, s.triangles));
    const Edge edge = pairEdges(blocked)[0];
    TriangleHandle t1, t2, o1, o2;
    // The four triangles on the overused edge come back as two pairs through the last four
    // arguments, each pair with its lower handle first.
    ASSERT_TRUE(Fixer::DetermineMatchingTrianglesPairOnOverusedEdge(
        blocked, blocked.GetConstEdgeData(edge).GetTriangles(), t1, t2, o1, o2));
    EXPECT_LT(t1, t2);
    EXPECT_LT(o1, o2);
    // Both quads start with one stray entry. A size of 4 afterwards shows that the call replaces
    // old content; appending would give 5.
    Fixer::Quad quadA{9}, quadB{9};
    TriangleHandle p1, p2;
    Fixer::BuildQuadsAroundOverusedEdge(blocked, t1, t2, o1, o2, edge, quadA, quadB, p1, p2);
    ASSERT_EQ(4u, quadA.size());
    ASSERT_EQ(4u, quadB.size());
    EXPECT_NE(p1, p2);
    EXPECT_TRUE(blocked.AllLoopEdgesAreRegular(quadA));
    // Searches for the lowest vertex outside the quad, so that the triangle added below has three
    // different corners.
    VertexHandle third = 0;
    while (std::find(quadA.begin(), quadA.end(), third) != quadA.end())
        ++third;
    // The loop edge from quadA[1] to quadA[2] was regular until now. A third triangle on it makes
    // it irregular, which is enough for the repair to leave the pair alone.
    blocked.AddTriangle(quadA[1], quadA[2], third);
    const MeshStatistics before(blocked);
    const std::size_t count = blocked.GetNumberOfRegularTriangles();
    Fixer::FixStandaloneDoubleSidedTriangles(blocked);
    EXPECT_EQ(count, blocked.GetNumberOfRegularTriangles());
    EXPECT_EQ(1u, Fixer::FindOverusedEdges(blocked).size());
    // Comparing the full statistics, not just the triangle count, also rules out a half-done
    // repair in which one flip was made and the other was not.
    EXPECT_EQ(before, MeshStatistics(blocked));

    // Two pairs need four triangles, so a list of three is answered with an exception instead of
    // an incomplete result.
    std::vector<TriangleHandle> three{t1, t2, o1};
    EXPECT_THROW(Fixer::DetermineMatchingTrianglesPairOnOverusedEdge(blocked, three, t1, t2, o1, o2),
                 std::out_of_range);
}

TEST(TriangulationResultMeshFixer, PartnersRunningOneWayStopFixMesh)
{
    Soup s = Sphere();
    ASSERT_EQ(1, Damage(s, DamageCounts{0, 1, 0, 0}, 9));
    // Flip one of the two surface triangles on the pair's edge.
    EditMesh probe(Mesh(s.points, s.triangles));
    const Edge edge = Fixer::FindOverusedEdges(probe)[0];
    const std::vector<TriangleHandle> on = probe.GetConstEdgeData(edge).GetTriangles();
    // The mesh handle is used as an index into the soup, which relies on handles following the
    // order of s.triangles.
    Tri& surface = s.triangles[on[0]];
    std::swap(surface.indices[1], surface.indices[2]);
    EXPECT_EQ(L"None of the two given triangles has a compatible orientation with the first",
              MessageOf([&] { Fixer::FixMesh(Shared(s), false); }));
}

TEST(TriangulationResultMeshFixer, DoubleSidedPairOnTwoOverusedEdgesIsRemovedOnce)
{
    Soup s = Sphere();
    const Fan f = NonAdjacentNeighbours(s);
    ASSERT_NE(f.b, f.p);
    const auto a = static_cast<std::uint32_t>(f.a), b = static_cast<std::uint32_t>(f.b),
               p = static_cast<std::uint32_t>(f.p);
    // The sides a-b and a-p already exist on the sphere and rise from two to four triangles each,
    // while b-p is new and gets just the two added ones. One pair thus shows up under two overused
    // edges.
    s.triangles.push_back(T(a, b, p));
    s.triangles.push_back(T(b, a, p));
    EditMesh mesh(Mesh(s.points, s.triangles));
    ASSERT_EQ(2u, Fixer::FindOverusedEdges(mesh).size());
    Fixer::RemoveStandaloneDoubleSidedTriangles(mesh);
    // Two triangles left on each edge prove that the second overused edge did not cost the sphere
    // its own triangles after the pair was already gone.
    EXPECT_EQ(2u, mesh.GetConstEdgeData(Edge{std::min(a, b), std::max(a, b)}).GetNumberOfTriangles());
    EXPECT_EQ(2u, mesh.GetConstEdgeData(Edge{std::min(a, p), std::max(a, p)}).GetNumberOfTriangles());
    EXPECT_TRUE(MeshStatistics(mesh).MeshIsClosed());
    EXPECT_EQ(s.triangles.size() - 2, mesh.GetNumberOfRegularTriangles());
}

TEST(TriangulationResultMeshFixer, CollinearIsolatedTriangleIsSkipped)
{
    Soup s = Sphere();
    ASSERT_EQ(1, Damage(s, DamageCounts{1, 0, 0, 0}, 21));
    const auto n = static_cast<std::uint32_t>(s.points.size());
    // Middle corner 0.3 of the long side from one end.
    s.points.push_back(P(5, 0, 0));
    s.points.push_back(P(5.3f, 0, 0));
    s.points.push_back(P(6, 0, 0));
    // The three points lie on one line, so the middle corner n + 1 looks like a T-vertex on the
    // side from n to n + 2, and the three sides are as unmatched as those of a slit. The corners
    // are distinct indices, so the triangle does not drop out as degenerate.
    s.triangles.push_back(T(n, n + 1, n + 2));
    EditMesh mesh(Mesh(s.points, s.triangles));
    const std::vector<Fixer::TVertexRecord> records = Fixer::FindTVertices(mesh);
    ASSERT_EQ(2u, records.size());
    std::vector<Fixer::TVertexRecord> isolated;
    // Indices from n upwards belong to the isolated triangle, which separates its record from that
    // of the real slit.
    for (const auto& r : records)
        if (r.tVertex >= n)
            isolated.push_back(r);
    ASSERT_EQ(1u, isolated.size());
    EXPECT_EQ(n + 1, isolated[0].tVertex);
    EXPECT_EQ(1u, Fixer::FixTVertices(mesh, isolated));
    // The triangle count is unchanged although FixTVertices returned 1, so that return value must
    // not be read as the number of triangles added.
    EXPECT_EQ(s.triangles.size(), mesh.GetNumberOfRegularTriangles());

    const MeshPtr shared = Shared(s);
    Fixer::FixMesh(shared, false);
    const MeshStatistics after(*shared);
    EXPECT_EQ(3u, after.edges.numUnmatchedEdges) << "only the isolated triangle stays open";
    // The one extra triangle is the filler of the real slit; the isolated triangle is still there
    // and gets no partner.
    EXPECT_EQ(s.triangles.size() + 1, after.triangles.numTriangles);
}

TEST(TriangulationResultMeshFixer, UnmatchedHalfEdgesAndHoles)
{
    // Edge 0-1: triangles 0 and 1 forward, 2 reversed; edge 4-5: one each way.
    const std::vector<P> points = {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, -1, 0), P(0, 0, 1), P(1, 0, 1),
                                   P(0, 1, 1), P(1, 1, 1)};
    EditMesh mesh(Mesh(points, {T(0, 1, 2), T(0, 1, 3), T(1, 0, 6), T(4, 5, 6), T(5, 4, 7)}));
    // Opposite half-edges on the same edge cancel. On edge 0-1 two forward and one reversed leave
    // a single 0->1, and on edge 4-5 one each way leave nothing.
    const std::vector<HalfEdge> unmatched = Fixer::GetAllUnmatchedHalfEdges(mesh);
    EXPECT_EQ(1, std::count(unmatched.begin(), unmatched.end(), HalfEdge{0, 1}));
    EXPECT_EQ(0, std::count(unmatched.begin(), unmatched.end(), HalfEdge{4, 5}));
    EXPECT_EQ(0, std::count(unmatched.begin(), unmatched.end(), HalfEdge{5, 4}));
    // The order follows the undirected edge, smaller index first, so the direction of a half-edge
    // does not influence its place.
    EXPECT_TRUE(std::is_sorted(unmatched.begin(), unmatched.end(), [](const HalfEdge& x, const HalfEdge& y) {
        return Edge{std::min(x.from, x.to), std::max(x.from, x.to)} < Edge{std::min(y.from, y.to), std::max(y.from, y.to)};
    }));
    EXPECT_EQ((std::vector<HalfEdge>{{1, 2}, {1, 3}}), Fixer::GetUnmatchedHalfEdgesStartingAtVertex(mesh, 1))
        << "1->0 lies on an edge of three triangles";
    // No triangle holds both 2 and 3, so the lookup fails with an exception instead of dropping
    // the half-edge silently.
    EXPECT_EQ(L"Edge not in map", MessageOf([&] { Fixer::FilterUnmatchedHalfEdges(mesh, {HalfEdge{2, 3}}); }));

    // Boundaries through an irregular edge and through a shared corner.
    struct Case
    {
        const char* name;
        std::vector<Tri> triangles;
        std::size_t holes;
    };
    // In the first case both triangles run 0->1, so that half-edge is unmatched twice and each
    // copy goes to a hole of its own. In the bow tie both boundaries pass through vertex 0 and
    // must still come out as two loops of three, not one of six.
    const Case cases[] = {{"same-direction edge", {T(0, 1, 2), T(0, 1, 3)}, 2},
                          {"bow tie", {T(0, 1, 2), T(0, 3, 4)}, 2},
                          {"single", {T(0, 1, 2)}, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const EditMesh m(Mesh(points, c.triangles));
        const std::vector<Fixer::Hole> holes = Fixer::HoleFinding::FindHolesInMesh(m);
        EXPECT_EQ(c.holes, holes.size());
        std::size_t total = 0;
        for (const Fixer::Hole& h : holes)
        {
            EXPECT_TRUE(Fixer::HoleIsValid(h));
            total += h.size();
        }
        // The lengths of the holes add up to the number of unmatched half-edges, 6, 6 and 3 in
        // these cases, so none is lost or used twice.
        EXPECT_EQ(Fixer::GetAllUnmatchedHalfEdges(m).size(), total);
    }

    struct HoleCase
    {
        const char* name;
        Fixer::Hole hole;
        bool valid;
    };
    // A valid hole has at least three half-edges, each starting where the one before ended, with
    // the last returning to the first. The "self" entry meets all of that and fails only because
    // 1->1 has no length.
    const HoleCase holeCases[] = {{"two edges", {{1, 2}, {2, 1}}, false},
                                  {"gap", {{1, 2}, {2, 3}, {4, 1}}, false},
                                  {"self", {{1, 1}, {1, 2}, {2, 1}}, false},
                                  {"triangle", {{1, 2}, {2, 3}, {3, 1}}, true},
                                  {"quad", {{1, 2}, {2, 3}, {3, 4}, {4, 1}}, true}};
    for (const HoleCase& c : holeCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.valid, Fixer::HoleIsValid(c.hole));
    }
    Fixer::TVertexRecord record;
    for (std::size_t size : {2u, 4u})
        EXPECT_EQ(L"Invalid hole: hole with a length of three expected",
                  MessageOf([&] { Fixer::GetTVertexOfHole(mesh, Fixer::Hole(size, HalfEdge{0, 1}), record); }));
    EXPECT_EQ(L"Edge not in map", MessageOf([&] { Fixer::FixTVertices(mesh, {Fixer::TVertexRecord{1, 2, 3}}); }));
}

TEST(TriangulationResultMeshFixer, MergeIdenticalVerticesByFirstAppearance)
{
    // 0 and 2 equal, 1 and 4 equal, 5 differs from 0 in z only, 6 is -0 of 3.
    const std::vector<P> points = {P(1, 2, 3), P(4, 5, 6), P(1, 2, 3), P(0, 0, 0),
                                   P(4, 5, 6), P(1, 2, 4), P(-0.0f, 0, 0)};
    const MeshPtr mesh(new cadcam::qnTMesh<float>(Mesh(points, {T(0, 1, 5, 7), T(2, 4, 3), T(6, 5, 2)})));
    // Another mesh over the same arrays keeps them whole.
    const cadcam::qnTMesh<float> other(mesh->GetPointArray(), mesh->GetTriangleArray(),
                                       measures::qnUnitsFactory::Millimeters);
    // Old indices 0 to 6 map to 0, 1, 0, 2, 1, 3, 2, so 7 points shrink to 4 and 3 are reported as
    // removed. Point 6 joins point 3 because -0 equals 0 by value, though the bits differ.
    EXPECT_EQ(3u, Fixer::MergeIdenticalVertices(*mesh));
    const std::vector<P> expected = {P(1, 2, 3), P(4, 5, 6), P(0, 0, 0), P(1, 2, 4)};
    ASSERT_EQ(expected.size(), mesh->GetNumberOfPoints());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], mesh->GetPoints()[i]);
    // Corners are renumbered with their order kept: (2, 4, 3) becomes (0, 1, 2) and (6, 5, 2)
    // becomes (2, 3, 0). Keeping the order preserves the orientation, and the normal is carried
    // over unchanged.
    const std::vector<std::array<std::uint32_t, 3>> tris = {{0, 1, 3}, {0, 1, 2}, {2, 3, 0}};
    for (std::size_t t = 0; t < tris.size(); ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(tris[t][k], mesh->GetTriangles()[t].indices[k]);
    EXPECT_EQ(7.0f, mesh->GetTriangles()[0].normal.x);
    // Merging must give the mesh new arrays rather than write into the old ones, since another
    // mesh may still use them with the old indices, such as the 6 checked next.
    EXPECT_EQ(7u, other.GetNumberOfPoints());
    EXPECT_EQ(6u, other.GetTriangles()[2].indices[0]);
    // A second pass finds nothing left to merge.
    EXPECT_EQ(0u, Fixer::MergeIdenticalVertices(*mesh));

    // A mesh sharing the fixed mesh's old arrays stays as it was after FixMesh.
    Soup s = Sphere();
    Damage(s, DamageCounts{0, 0, 20, 0}, 2);
    const MeshPtr fixed = Shared(s);
    const cadcam::qnTMesh<float> sharer(fixed->GetPointArray(), fixed->GetTriangleArray(),
                                        measures::qnUnitsFactory::Millimeters);
    Fixer::FixMesh(fixed, false);
    EXPECT_EQ(s.points.size() - 20, fixed->GetNumberOfPoints());
    EXPECT_EQ(s.points.size(), sharer.GetNumberOfPoints());
    for (std::size_t t = 0; t < s.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(s.triangles[t].indices[k], sharer.GetTriangles()[t].indices[k]);
    EXPECT_TRUE(MeshStatistics(*fixed).MeshIsClosed());

    // An index at the point count: refused before anything changes.
    Soup bad = Sphere();
    // The repeated point gives the merge real work to do. Unchanged arrays after the exception
    // then show that indices are checked before anything is merged.
    bad.points.push_back(bad.points[0]);
    bad.triangles.push_back(T(0, 1, static_cast<std::uint32_t>(bad.points.size())));
    const MeshPtr refused = Shared(bad);
    const auto oldPoints = refused->GetPointArray().Get();
    EXPECT_THROW(Fixer::FixMesh(refused, false), std::out_of_range);
    EXPECT_THROW(Fixer::MergeIdenticalVertices(*refused), std::out_of_range);
    EXPECT_EQ(oldPoints, refused->GetPointArray().Get());
    EXPECT_EQ(bad.points.size(), refused->GetNumberOfPoints());
}

TEST(TriangulationResultMeshFixer, LogFixResultsWritesDebugLines)
{
    std::vector<std::string> pieces;
    // The capture refers to the local vector, so it has to be reset before the vector goes out of
    // scope. The reset below stands ahead of the first ASSERT, which could leave the test early.
    platform::SetDebugCapture([&pieces](const std::string& piece) { pieces.push_back(piece); });
    const MeshStatistics none;
    // The four times are running totals and the log prints the steps between them: 0.25, then 0.5
    // - 0.25 = 0.25, 1.5 - 0.5 = 1 and 2 - 1.5 = 0.5.
    Fixer::LogFixResults(false, none, none, 0.25, 0.5, 1.5, 2);
    Fixer::LogFixResults(true, none, none, 0.25, 0.5, 1.5, 2);
    Soup s = Sphere();
    Damage(s, DamageCounts{0, 1, 0, 0}, 9);
    Fixer::FixMesh(Shared(s), true);
    platform::SetDebugCapture(platform::DebugCapture());
    ASSERT_EQ(8u, pieces.size());
    const std::string prefix = "QNVUtil: qnvTriangulationResultMeshFixer.cpp (";
    const std::string times =
        "Time spent: 2 || Create EdgeMesh 0.25, Mesh Analysis 0.25, Fix Results 1, Copy to result mesh 0.5\n";
    const std::vector<std::string> texts = {"Mesh Analysis (repair not needed)\n", times,
                                            "Mesh Analysis (prior repair)\n",      "Mesh Analysis (post repair)\n",
                                            times,                                  "Mesh Analysis (prior repair)\n",
                                            "Mesh Analysis (post repair)\n",        "Time spent: "};
    for (std::size_t i = 0; i < pieces.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(0u, pieces[i].find(prefix));
        // The text between the parentheses is left unchecked. The separator is four characters
        // long, so the message starts at body + 4.
        const std::size_t body = pieces[i].find("):\t ");
        ASSERT_NE(std::string::npos, body);
        if (i + 1 < pieces.size())
            EXPECT_EQ(texts[i], pieces[i].substr(body + 4));
        else
            EXPECT_EQ(0u, pieces[i].find(texts[i], body + 4) - (body + 4));
        EXPECT_EQ('\n', pieces[i].back());
    }
}

// An icosphere damaged in every way the repair knows comes back closed,
// consistent and with its volume.
TEST(TriangulationResultMeshFixer, DamagedIcosphereComesBackWhole)
{
    const Soup original = Icosphere(5);
    ASSERT_EQ(20480u, original.triangles.size());
    Soup s = original;
    // The return value counts slits and double-sided pairs only, 50 + 20 = 70; duplicated points
    // and degenerate triangles are not part of it.
    ASSERT_EQ(70, Damage(s, DamageCounts{50, 20, 500, 100}, 1234));
    const MeshPtr mesh = Shared(s);
    const MeshStatistics before(*mesh);
    EXPECT_FALSE(before.MeshIsClosed());
    EXPECT_EQ(100u, before.triangles.numDegeneratedTriangles);
    Fixer::FixMesh(mesh, false);
    const MeshStatistics after(*mesh);
    EXPECT_TRUE(after.MeshIsClosed());
    EXPECT_TRUE(after.MeshIsConsistent());
    EXPECT_EQ(0u, after.triangles.numDegeneratedTriangles);
    EXPECT_EQ(original.triangles.size() + 2 * 50 + 2 * 20, after.triangles.numTriangles);
    const double v0 = Volume(original.points, original.triangles);
    const double v1 = Volume(mesh->GetPoints(), mesh->GetTriangles());
    EXPECT_NEAR(1.0, v1 / v0, 1e-6);
}
} // namespace triangulation_result_mesh_fixer_test
