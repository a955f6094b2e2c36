// The shared mesh-test helpers, and the mesh fixer's T-vertex and hole
// repairs against oracles of their own: a brute-force point-on-segment
// test, summed triangle areas and a plain tally of edge uses.
#include <qnvMeshTestHelpers.h>
#include <qnvTestingMeshSamples.h>

#include <qnArdevalUtil/qnvTriangulationResultMeshFixer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace mesh_test_helpers_test
{
namespace
{
using Ardeval::SimpleChangeableMesh::HalfEdge;
using Ardeval::SimpleChangeableMesh::qnvSimpleChangeableMeshWithEdges;
using Ardeval::SimpleChangeableMesh::TriangleHandle;
using ArdevalMeshTesting::Handle;
using ArdevalMeshTesting::Name;
using ArdevalMeshTesting::qnvTestingMeshCreationHelper;
using ResultFixer = Ardeval::qnvTriangulationResultMeshFixer<float>;
using Mesh = cadcam::qnTMesh<float>;

// Defining TestBody makes the helper a concrete class, so a test can hold one as a plain local
// variable and load a sample by hand. The using lines lift the source mesh and the name table into
// public access, which the free functions and tests below read directly.
class SampleProbe : public qnvTestingMeshCreationHelper
{
public:
    void TestBody() override {}
    using qnvTestingMeshCreationHelper::meshSrc;
    using qnvTestingMeshCreationHelper::vertexHandles;
};

// Walks the whole name table, since it is keyed by name and the search is by handle. A handle with
// no entry adds a non-fatal failure and gives back a value with every bit set, so the calling test
// runs on and reports its other findings too.
Name NameOfVertex(const SampleProbe& probe, Handle handle)
{
    for (const auto& entry : probe.vertexHandles)
    {
        if (entry.second == handle)
            return entry.first;
    }
    ADD_FAILURE() << "no name for vertex " << handle;
    return ~Name(0);
}

// Strictly between the ends, within 1e-4 of the line through them.
bool LiesInsideSegment(const cadcam::qnTPoint3d<float>& p, const cadcam::qnTPoint3d<float>& a,
                       const cadcam::qnTPoint3d<float>& b)
{
    // Each difference is taken in double, so it adds no float rounding to that already in the
    // stored coordinates.
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
    const double wx = double(p.x) - a.x, wy = double(p.y) - a.y, wz = double(p.z) - a.z;
    const double len2 = ux * ux + uy * uy + uz * uz;
    // Ends that coincide have no inside, and the division below would be by zero.
    if (len2 == 0)
        return false;
    // The position of p's foot along the segment, 0 at a and 1 at b. With a (0,0,0), b (4,0,0) and
    // p (1,0,0) this is 4 / 16 = 0.25 and the offset left over is zero, so p lies inside; p equal
    // to a gives 0 and is refused.
    const double t = (wx * ux + wy * uy + wz * uz) / len2;
    const double dx = wx - t * ux, dy = wy - t * uy, dz = wz - t * uz;
    // The margin at the ends is a fraction of the segment's length, while the offset from the line
    // is measured in the mesh's own units.
    return t > 1e-6 && t < 1 - 1e-6 && std::sqrt(dx * dx + dy * dy + dz * dz) < 1e-4;
}

// Areas are summed without sign, so a flipped triangle still adds and an overlap counts twice.
// Cutting a triangle in two at a point on its edge leaves the sum as it was, which is what the
// T-vertex test relies on.
double SummedArea(const Mesh& mesh)
{
    double area = 0;
    const auto& points = mesh.GetPoints();
    for (const auto& t : mesh.GetTriangles())
    {
        const auto& a = points[t.indices[0]];
        const auto& b = points[t.indices[1]];
        const auto& c = points[t.indices[2]];
        const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
        const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
        // The cross product of two sides; half its length is the triangle's area, and a degenerate
        // triangle adds zero.
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        area += 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
    }
    return area;
}

// The undirected edges that exactly one triangle runs along.
std::set<std::pair<std::uint64_t, std::uint64_t>> EdgesWithOneUse(const Mesh& mesh)
{
    // Keyed with the smaller index first, so both directions of an edge share one count. Triangles
    // (0,1,2) and (2,1,3) run along 1-2 and 2-1, which gives (1,2) two uses and the other four
    // edges one each.
    std::map<std::pair<std::uint64_t, std::uint64_t>, int> uses;
    for (const auto& t : mesh.GetTriangles())
    {
        for (int i = 0; i < 3; ++i)
        {
            // The remainder leads the third side from corner 2 back to corner 0.
            const std::uint64_t a = t.indices[i], b = t.indices[(i + 1) % 3];
            ++uses[std::make_pair(std::min(a, b), std::max(a, b))];
        }
    }
    std::set<std::pair<std::uint64_t, std::uint64_t>> once;
    for (const auto& entry : uses)
    {
        // Edges with three or more uses drop out just like those with two, so the result shows
        // open borders and slits but not edges shared too often.
        if (entry.second == 1)
            once.insert(entry.first);
    }
    return once;
}

TEST(MeshTestHelpers, HalfEdgePrintsAsItsTwoHandles)
{
    EXPECT_EQ("(3, 7)", testing::PrintToString(HalfEdge(3, 7)));
}

TEST(MeshTestHelpers, ContainsSameEdgesComparesLengthThenMembership)
{
    const std::vector<HalfEdge> abc = {HalfEdge(1, 2), HalfEdge(2, 3), HalfEdge(3, 1)};
    const std::vector<HalfEdge> cab = {HalfEdge(3, 1), HalfEdge(1, 2), HalfEdge(2, 3)};
    // The same three edges with their ends swapped: direction counts, so this must not match abc.
    const std::vector<HalfEdge> reversed = {HalfEdge(2, 1), HalfEdge(3, 2), HalfEdge(1, 3)};
    const std::vector<HalfEdge> shorter = {HalfEdge(1, 2), HalfEdge(2, 3)};
    EXPECT_TRUE(ArdevalMeshTesting::ContainsSameEdges(abc, cab));
    EXPECT_FALSE(ArdevalMeshTesting::ContainsSameEdges(abc, reversed));
    EXPECT_FALSE(ArdevalMeshTesting::ContainsSameEdges(abc, shorter));
    // Every edge of the shorter list is in abc, so only the length comparison can refuse this one;
    // both argument orders are tried.
    EXPECT_FALSE(ArdevalMeshTesting::ContainsSameEdges(shorter, abc));
    EXPECT_TRUE(ArdevalMeshTesting::ContainsSameElements({5, 8, 9}, {9, 5, 8}));
    EXPECT_FALSE(ArdevalMeshTesting::ContainsSameElements({5, 8, 9}, {9, 5}));
    EXPECT_FALSE(ArdevalMeshTesting::ContainsSameElements({5, 8, 9}, {9, 5, 7}));
}

TEST(MeshTestHelpers, GetAllPermutationsGivesEveryOrderAscending)
{
    // No input gives no orders at all, rather than a single empty order.
    EXPECT_TRUE(ArdevalMeshTesting::GetAllPermutations({}).empty());
    // Deliberately out of order, as the first result has to be the sorted one and not the input as
    // given. Four different handles have 4! = 24 orders.
    const auto orders = ArdevalMeshTesting::GetAllPermutations({31, 21, 32, 22});
    ASSERT_EQ(24u, orders.size());
    std::set<std::vector<TriangleHandle>> distinct(orders.begin(), orders.end());
    EXPECT_EQ(24u, distinct.size());
    EXPECT_EQ((std::vector<TriangleHandle>{21, 22, 31, 32}), orders.front());
    EXPECT_EQ((std::vector<TriangleHandle>{32, 31, 22, 21}), orders.back());
    // A strict rise from each order to the next rules out both a wrong sequence and a repeat.
    for (std::size_t i = 1; i < orders.size(); ++i)
        EXPECT_LT(orders[i - 1], orders[i]);
    // Sorting each order back must give the four handles, so none is lost or doubled within an
    // order.
    for (const auto& order : orders)
    {
        std::vector<TriangleHandle> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ((std::vector<TriangleHandle>{21, 22, 31, 32}), sorted);
    }
}

TEST(MeshFixerOracle, TVerticesOfTheSampleLieInsideTheirLongEdges)
{
    SampleProbe probe;
    probe.LoadSample<ArdevalMeshTesting::CompleteMeshes::SampleWithTVertices>();
    const qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*probe.meshSrc);
    const auto records = ResultFixer::FindTVertices(edgeMesh);
    std::set<Name> names;
    const auto& points = probe.meshSrc->GetPoints();
    for (const auto& r : records)
    {
        names.insert(NameOfVertex(probe, r.tVertex));
        EXPECT_TRUE(LiesInsideSegment(points[r.tVertex], points[r.longEdgeFrom], points[r.longEdgeTo]))
            << "vertex " << NameOfVertex(probe, r.tVertex);
    }
    // A vertex recorded twice would shrink the set of names below the number of records.
    EXPECT_EQ(records.size(), names.size());
    EXPECT_EQ((std::set<Name>{17, 18, 23, 25, 37}), names);
}

TEST(MeshFixerOracle, FixedTVerticesKeepTheAreaAndCloseTheirSlits)
{
    SampleProbe probe;
    probe.LoadSample<ArdevalMeshTesting::CompleteMeshes::SampleWithTVertices>();
    EXPECT_NEAR(39.5, SummedArea(*probe.meshSrc), 1e-4);
    // Counted before the repair, to be set against the 35 left afterwards. Each of the sample's
    // five T-vertices leaves three edges with one use: the long edge and its two halves. Splitting
    // the long edge removes it and gives both halves a second use, so 50 - 5 * 3 = 35.
    EXPECT_EQ(50u, EdgesWithOneUse(*probe.meshSrc).size());
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*probe.meshSrc);
    ResultFixer::FindAndFixTVertices(edgeMesh);
    const auto result = edgeMesh.CreateMesh();
    // An unchanged area shows that the slits were closed by splitting triangles, with none lost,
    // doubled or laid over another.
    EXPECT_NEAR(39.5, SummedArea(*result), 1e-4);
    EXPECT_EQ(35u, EdgesWithOneUse(*result).size());
}

TEST(MeshFixerOracle, ClosingTheSingleMissingTriangleLeavesTheBorderOnly)
{
    SampleProbe probe;
    probe.LoadSample<ArdevalMeshTesting::CompleteMeshes::SampleForVertexToEdgeLookup>();
    qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*probe.meshSrc);
    ResultFixer::CloseSingleMissingTriangles(edgeMesh);
    const auto result = edgeMesh.CreateMesh();
    const auto h = [&probe](Name n) { return probe.GetVertexHandle(n); };
    // Puts the smaller handle first, as EdgesWithOneUse does; otherwise an equal edge could
    // compare as different.
    const auto edge = [](std::uint64_t a, std::uint64_t b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
    // The outer rim as a closed loop of four edges. The three sides of an open triangular hole
    // would show up as further edges with one use, so equality proves both that the hole is gone
    // and that the rim is untouched.
    const std::set<std::pair<std::uint64_t, std::uint64_t>> border = {
        edge(h(1440), h(1140)), edge(h(1140), h(1110)), edge(h(1110), h(1410)), edge(h(1410), h(1440))};
    // Handles looked up in the source are compared with point indices of the result, so this also
    // needs CreateMesh to keep the numbering of the vertices.
    EXPECT_EQ(border, EdgesWithOneUse(*result));
}
} // namespace
} // namespace mesh_test_helpers_test
