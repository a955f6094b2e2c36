// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: g++ reports it once inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "ClosedToolMeshes.h"
#include "Oracles/MeshRayOracle.h"
#include "StockTestSupport.h"

#include <qnArdevalCore/meshcut/qnvTriangleDepthRasterizer.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace triangle_depth_rasterizer_test
{
using Ardeval::qnvListSurface;
using Ardeval::qnvOpenMesh;
using Ardeval::qnvTriangleDepthRasterizer;
using Ardeval::qnvVertexData;
using P = cadcam::qnTPoint3d<float>;
using Node = std::pair<int, int>;

namespace
{
// Stands in for the receiver of the rasterizer's results. Element, default and maximum callbacks
// go to separate lists, so a test can tell which kind of visit was made. Nodes are kept in
// visiting order with duplicates, which lets a test notice a node visited twice.
class Recorder : public Ardeval::detail::qnvRasterizerDepth
{
public:
    void AddElementAt(float x, float y, float depth, const qnvVertexData* data) override
    {
        // The callback passes node positions as floats; the cast turns them into indices and would
        // cut off a fraction.
        nodes.emplace_back(int(x), int(y));
        depths.push_back(depth);
        last = *data;
    }
    void SetDefaultNailAt(float x, float y) override { defaults.emplace_back(int(x), int(y)); }
    void SetMaxNailAt(float x, float y) override { maxes.emplace_back(int(x), int(y)); }

    std::vector<Node> nodes, defaults, maxes;
    std::vector<float> depths;
    // Holds the data of the latest element only, so a test that reads it must first be sure that
    // its triangle hit a node.
    qnvVertexData last;
};

// nI x nJ nodes at unit spacing.
struct Grid
{
    // The box reaches from 0 to count - 1, so 6 nodes span 5 units and a vertex coordinate equals
    // a node index. With one row the extent is 0, the case in which the rasterizer has to fall
    // back to a scale of 1.
    Grid(int nI, int nJ) : rasterizer(nI, nJ, P(float(nI - 1), float(nJ - 1), 10.0f), nullptr, 0)
    {
        rasterizer.SetCallback(&recorder);
    }
    // Returns a copy, so the result survives the next call, which clears the node list. The
    // depths, default and maximum lists are not cleared and keep growing over several calls on one
    // grid.
    std::vector<Node> Depth(const P& a, const P& b, const P& c)
    {
        recorder.nodes.clear();
        rasterizer.RasterizeTriangleDepth(a, b, c, P(0.0f, 0.0f, 1.0f));
        return recorder.nodes;
    }
    // Declared before the rasterizer, which is given its address, so it is destroyed after it.
    Recorder recorder;
    qnvTriangleDepthRasterizer rasterizer;
};

std::vector<Node> Sorted(std::vector<Node> nodes)
{
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

// The nodes i, j >= 0 with i + j <= n and both at most limit.
std::vector<Node> CornerTriangleNodes(int n, int limit = 100)
{
    // With n = 6 and limit = 5 this gives 26 nodes: the 36 of a 6 x 6 grid less the 10 whose
    // indices add up to 7 or more.
    std::vector<Node> out;
    for (int i = 0; i <= std::min(n, limit); ++i)
        for (int j = 0; i + j <= n && j <= limit; ++j)
            out.emplace_back(i, j);
    return out;
}
} // namespace

TEST(TriangleDepthRasterizer, HalvesAndBoundsVisitEdgesAndCornersOnce)
{
    struct Case
    {
        const char* name;
        P a, b, c;
        std::vector<Node> expected;
    };
    // Edges count as covered on all sides here. The third case splits at the middle vertex (3, 2),
    // so row 2 borders both halves and must still be reported once. Collinear vertices give no
    // node, although (2, 2) lies on their line.
    const Case cases[] = {
        {"flat bottom on grid lines", P(0, 0, 1), P(4, 0, 1), P(0, 4, 1), CornerTriangleNodes(4)},
        {"flat top", P(0, 0, 1), P(4, 4, 1), P(0, 4, 1),
         {{0, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {2, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}},
        {"middle vertex on a row", P(1, 0, 0), P(3, 2, 0), P(1, 4, 0),
         {{1, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {1, 4}}},
        {"no area", P(0, 0, 0), P(2, 2, 0), P(4, 4, 0), {}},
        {"partly outside the grid", P(-3, -3, 0), P(9, -3, 0), P(-3, 9, 0), CornerTriangleNodes(6, 5)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Grid grid(6, 6);
        const std::vector<Node> nodes = grid.Depth(c.a, c.b, c.c);
        // Sorting drops the visiting order but keeps duplicates, so a node reported twice makes
        // the lists differ.
        EXPECT_EQ(Sorted(c.expected), Sorted(nodes));
    }
}

TEST(TriangleDepthRasterizer, EveryVertexOrderSortsTheSame)
{
    // The six orders of three distinct ordinates, and two with equal ones.
    const P v[3] = {P(0.5f, 0.2f, 1), P(4.6f, 2.5f, 2), P(1.3f, 4.8f, 3)};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    Grid reference(6, 6);
    const std::vector<Node> expected = Sorted(reference.Depth(v[0], v[1], v[2]));
    ASSERT_GT(expected.size(), 5u);
    for (const auto& o : orders)
    {
        SCOPED_TRACE(std::to_string(o[0]) + std::to_string(o[1]) + std::to_string(o[2]));
        Grid grid(6, 6);
        EXPECT_EQ(expected, Sorted(grid.Depth(v[o[0]], v[o[1]], v[o[2]])));
        // No tolerance is needed, because a depth outside the vertices' range is not reported at
        // all.
        for (const float z : grid.recorder.depths)
            EXPECT_TRUE(z >= 1.0f && z <= 3.0f);
    }
}

TEST(TriangleDepthRasterizer, SharedEdgesAreVisitedByBoth)
{
    Grid grid(6, 6);
    // The halves cover i + j <= 4 and i + j >= 4, 15 nodes each. That makes 30 visits of 25 nodes,
    // with the 5 nodes of the diagonal counted twice.
    std::vector<Node> all = grid.Depth(P(0, 0, 0), P(4, 0, 0), P(0, 4, 0));
    const std::vector<Node> second = grid.Depth(P(4, 0, 0), P(4, 4, 0), P(0, 4, 0));
    all.insert(all.end(), second.begin(), second.end());
    std::map<Node, int> count;
    for (const Node& n : all)
        ++count[n];
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j)
        {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            EXPECT_EQ(i + j == 4 ? 2 : 1, count[Node(i, j)]);
        }
}

TEST(TriangleDepthRasterizer, DepthsOutsideTheVertexRangeAreSkipped)
{
    // Search triangles whose plane depth, as the rasteriser evaluates it in
    // float, rounds beyond a vertex's depth at that vertex's node.
    std::mt19937 random(3);
    // The standard leaves the numbers drawn by this distribution to the library, so the test
    // searches up to 2000 triangles and stops at 5 finds instead of relying on one known triangle.
    std::uniform_real_distribution<float> z(-3.0f, 3.0f);
    int found = 0;
    for (int t = 0; t < 2000 && found < 5; ++t)
    {
        // The vertices sit exactly on nodes. As edges and corners are covered, a vertex node
        // missing from the result can only have been dropped for its depth.
        const P a(0, 0, z(random)), b(5, 1, z(random)), c(2, 5, z(random));
        Grid grid(6, 6);
        const std::vector<Node> nodes = grid.Depth(a, b, c);
        const float zmin = std::min(a.z, std::min(b.z, c.z)), zmax = std::max(a.z, std::max(b.z, c.z));
        for (const float d : grid.recorder.depths)
            ASSERT_TRUE(zmin <= d && d <= zmax);
        // Vertex nodes a (0, 0), b (5, 1), c (2, 5) are covered; a missing one was skipped.
        for (const Node& corner : {Node(5, 1), Node(2, 5)})
            if (std::find(nodes.begin(), nodes.end(), corner) == nodes.end())
                ++found;
    }
    EXPECT_GT(found, 0) << "no triangle rounded outside its depth range";
}

TEST(TriangleDepthRasterizer, DataScalesAndCaps)
{
    Grid grid(6, 1);
    EXPECT_FLOAT_EQ(1.0f, grid.rasterizer.GetScaleJ()) << "a single row scales by 1";
    // Row 0 cuts the slanted sides a quarter of the way up, at x = 1.125 and x = 4.875, which
    // leaves nodes 2, 3 and 4.
    EXPECT_EQ(Sorted({{2, 0}, {3, 0}, {4, 0}}), Sorted(grid.Depth(P(0.5f, -0.5f, 2), P(5.5f, -0.5f, 2), P(3, 1.5f, 2))));
    // Row 0 spans x = 1.25 to 2.75 here and hits node 2 alone. The previous triangle had the
    // normal (0, 0, 1), so reading 0.6 shows that the data was replaced.
    grid.rasterizer.RasterizeTriangleDepth(P(0.5f, -0.5f, 2), P(3.5f, -0.5f, 2), P(2, 0.5f, 2), P(0.6f, 0, 0.8f));
    EXPECT_EQ(-1, grid.recorder.last.deviation);
    EXPECT_EQ(0.6f, grid.recorder.last.normal[0]);
    EXPECT_EQ(0.8f, grid.recorder.last.normal[2]);
    EXPECT_EQ(0, grid.recorder.last.stamp);
    EXPECT_EQ(-1, grid.recorder.last.chunkId);
    EXPECT_EQ(-1, grid.recorder.last.auxId);

    Grid caps(6, 6);
    // The vertex depths 1, 9 and -7 differ widely, yet all 15 nodes have to be marked.
    caps.rasterizer.RasterizeTriangleMaxNails(P(0, 0, 1), P(4, 0, 9), P(0, 4, -7), P(0, 0, 1));
    caps.rasterizer.RasterizeTriangleDefaultNails(P(0, 0, 1), P(4, 0, 9), P(0, 4, -7), P(0, 0, 1));
    EXPECT_EQ(Sorted(CornerTriangleNodes(4)), Sorted(caps.recorder.maxes)) << "no depth range for caps";
    EXPECT_EQ(Sorted(CornerTriangleNodes(4)), Sorted(caps.recorder.defaults));

    // Initialize has not been called on this surface, and scanning a triangle then throws instead
    // of writing to a grid.
    qnvListSurface without(Ardeval::qnvCoordinateSelector(2u));
    EXPECT_THROW(without.RasterizeTriangle(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1)), misc::qnException);
}

TEST(TriangleDepthRasterizer, AClosedMeshGivesTheRayCastCrossings)
{
    qnvOpenMesh mesh;
    // The position is kept off multiples of 0.25. Both neighbours report a node on their shared
    // edge, so a nail running exactly through a mesh edge would get one crossing twice and break
    // the count below.
    closedmeshes::AddTorus(mesh, 2.5, 1.0, 40, 16, {5.03, 4.97, 5.01});
    closedmeshes::Finish(mesh);
    // A Z surface of 41 x 41 nails at 0.25 from the origin.
    qnvListSurface surface(Ardeval::qnvCoordinateSelector(2u));
    surface.Initialize(stocktest::Axis(41, 0.25f), stocktest::Axis(41, 0.25f), 0.0f, 10.0f);
    std::vector<oracle::Triangle3> triangles;
    for (const auto face : mesh.faces())
    {
        // Each face is stored twice: as floats for the surface and in the oracle's own type, so
        // that both work on the same vertices. The arrays have room for three corners, so the mesh
        // must consist of triangles.
        P p[3];
        oracle::Triangle3 t;
        int k = 0;
        for (auto h = mesh.cfh_iter(face); h.is_valid(); ++h, ++k)
        {
            const auto& q = mesh.point(mesh.to_vertex_handle(*h));
            p[k] = P(q[0], q[1], q[2]);
            t[k] = {q[0], q[1], q[2]};
        }
        triangles.push_back(t);
        const auto& n = mesh.normal(face);
        surface.RasterizeTriangle(p[0], p[1], p[2], P(n[0], n[1], n[2]));
    }
    int crossed = 0;
    for (int j = 0; j < 41; ++j)
        for (int i = 0; i < 41; ++i)
        {
            std::vector<float> heights;
            for (const auto& e : *surface.GetNail(i, j))
                heights.push_back(e.height);
            // Faces are scanned in mesh order, so heights arrive unordered. Once sorted, entries
            // 2k and 2k + 1 are the entry and exit of interval k.
            std::sort(heights.begin(), heights.end());
            const oracle::Intervals expected = oracle::RayIntervals(triangles, 2, 0.25 * i, 0.25 * j, -1.0);
            // This has to stop the test on a mismatch, since the loop below indexes the heights by
            // the number of intervals.
            ASSERT_EQ(expected.size() * 2, heights.size()) << i << "," << j;
            for (std::size_t k = 0; k < expected.size(); ++k)
            {
                EXPECT_NEAR(expected[k].first, heights[2 * k], 1e-4);
                EXPECT_NEAR(expected[k].second, heights[2 * k + 1], 1e-4);
            }
            crossed += expected.empty() ? 0 : 1;
        }
    // Nails that miss the mesh pass with two empty lists, so enough of them must really cross it.
    EXPECT_GT(crossed, 300);
}
} // namespace triangle_depth_rasterizer_test
