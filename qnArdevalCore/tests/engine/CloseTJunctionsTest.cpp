// The export's closing of T-junctions against a reference kept apart: the
// same cuts made with hashed sets of welded positions and directed edges,
// each point's open edges taken in order of their end. Hand-made meshes
// (a T-junction, a fin pair, signed zeros, a NaN corner, edges off the
// segment) and the meshes of cut three-direction stocks must come out the
// same, triangle for triangle in order.
#include "SettingsTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/RandomCutStocks.h"
#include "engine/StockSurfaceTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvStockSurfaceMesh.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace close_tjunctions_test
{
using namespace Ardeval;
using namespace stocksurfacetest;

template <typename Triangles, typename EdgeKey>
bool ReferenceRemoveFinPairs(Triangles& triangles, const std::vector<std::uint32_t>& id,
                    const std::unordered_set<std::uint64_t>& repeated, EdgeKey edgeKey)
{
    // The corners from the smallest id on, in the triangle's order or reversed.
    using Key = std::array<std::uint32_t, 3>;
    const auto keyOf = [&](std::uint32_t t, bool reversed)
    {
        Key c;
        for (int k = 0; k < 3; ++k)
            c[std::size_t(k)] = id[triangles[t].indices[reversed && k != 0 ? 3 - k : k]];
        std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
        return c;
    };
    std::vector<std::pair<Key, std::uint32_t>> order;
    for (std::uint32_t t = 0; t < triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            if (repeated.count(edgeKey(id[triangles[t].indices[k]], id[triangles[t].indices[(k + 1) % 3]])) != 0)
            {
                order.emplace_back(keyOf(t, false), t);
                break;
            }
    std::sort(order.begin(), order.end());
    std::vector<char> drop(triangles.size(), 0);
    bool any = false;
    for (const auto& entry : order)
    {
        if (drop[entry.second] != 0)
            continue;
        const Key wanted = keyOf(entry.second, true);
        if (wanted == entry.first)
            continue;
        for (auto it = std::lower_bound(order.begin(), order.end(), std::make_pair(wanted, std::uint32_t(0)));
             it != order.end() && it->first == wanted; ++it)
            if (drop[it->second] == 0)
            {
                drop[it->second] = drop[entry.second] = 1;
                any = true;
                break;
            }
    }
    if (!any)
        return false;
    std::size_t kept = 0;
    for (std::size_t t = 0; t < triangles.size(); ++t)
        if (drop[t] == 0)
            triangles[kept++] = triangles[t];
    triangles.resize(kept);
    return true;
}

// The sub-volume repair cuts face edges at edge vertices only; where a
// coarse box's edge ends at a corner vertex inside a cell face (the stock's
// outer edges crossing a sub-volume boundary), the finer side's vertices on
// that edge stay unmatched. Each open edge whose reverse runs as a chain of
// open edges along the same segment is cut at the chain's vertices here,
// after the fins are gone.
void ReferenceCloseTJunctions(FloatMesh& mesh)
{
    // Hashed: an export runs into millions of triangles.
    using Key = std::array<float, 3>;
    struct KeyHash
    {
        std::size_t operator()(const Key& k) const
        {
            std::size_t h = 0;
            for (const float f : k)
                h = h * 1000003u ^ std::hash<float>()(f);
            return h;
        }
    };
    const auto edgeKey = [](std::uint32_t a, std::uint32_t b) { return (std::uint64_t(a) << 32) | b; };
    auto& points = mesh.GetPoints();
    auto& triangles = mesh.GetTriangles();
    std::unordered_map<Key, std::uint32_t, KeyHash> weld(points.size());
    std::vector<std::uint32_t> id(points.size()), pointOf;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const auto r = weld.emplace(Key{points[i].x, points[i].y, points[i].z}, std::uint32_t(pointOf.size()));
        if (r.second)
            pointOf.push_back(std::uint32_t(i));
        id[i] = r.first->second;
    }
    std::unordered_set<std::uint64_t> edges(3 * triangles.size());
    std::unordered_set<std::uint64_t> repeated;
    for (const auto& t : triangles)
        for (int k = 0; k < 3; ++k)
        {
            const std::uint64_t e = edgeKey(id[t.indices[k]], id[t.indices[(k + 1) % 3]]);
            if (!edges.insert(e).second)
                repeated.insert(e);
        }
    if (!repeated.empty() && ReferenceRemoveFinPairs(triangles, id, repeated, edgeKey))
    {
        edges.clear();
        for (const auto& t : triangles)
            for (int k = 0; k < 3; ++k)
                edges.insert(edgeKey(id[t.indices[k]], id[t.indices[(k + 1) % 3]]));
    }
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> open;
    for (const std::uint64_t e : edges)
    {
        const auto a = std::uint32_t(e >> 32), b = std::uint32_t(e);
        if (edges.count(edgeKey(b, a)) == 0)
            open[a].push_back(b);
    }
    // Each point's open edges in order of their end: the order the
    // library's edge list gives.
    for (auto& o : open)
        std::sort(o.second.begin(), o.second.end());
    if (open.empty())
        return;
    const auto at = [&](std::uint32_t w) { return points[pointOf[w]]; };
    // The open edges from v back to u whose inner vertices lie on the
    // segment, in order from v; false when there is no such chain.
    const auto chain = [&](std::uint32_t u, std::uint32_t v, std::vector<std::uint32_t>& inner)
    {
        inner.clear();
        const auto pu = at(u), pv = at(v);
        const double d[3] = {double(pu.x) - pv.x, double(pu.y) - pv.y, double(pu.z) - pv.z};
        const double length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (length2 == 0.0)
            return false;
        // Where a curved wall meets a flat one on a nail row, the finer
        // side's vertex lies off the coarse edge by about 1e-4 of its length.
        const double slack = 1e-6 * length2 + 1e-12;
        std::uint32_t current = v;
        double along = 0.0;
        for (int step = 0; step < 256; ++step)
        {
            const auto out = open.find(current);
            if (out == open.end())
                return false;
            std::uint32_t next = current;
            for (const std::uint32_t y : out->second)
            {
                if (y == u)
                    return !inner.empty();
                const auto py = at(y);
                const double q[3] = {double(py.x) - pv.x, double(py.y) - pv.y, double(py.z) - pv.z};
                const double s = (q[0] * d[0] + q[1] * d[1] + q[2] * d[2]) / length2;
                if (s <= along || s >= 1.0)
                    continue;
                double off = 0.0;
                for (int a = 0; a < 3; ++a)
                    off += (q[a] - s * d[a]) * (q[a] - s * d[a]);
                if (off <= slack)
                {
                    next = y;
                    along = s;
                    break;
                }
            }
            if (next == current)
                return false;
            inner.push_back(next);
            current = next;
        }
        return false;
    };
    std::vector<std::remove_reference_t<decltype(triangles[0])>> result, work(triangles.begin(), triangles.end());
    result.reserve(triangles.size());
    std::vector<std::uint32_t> inner;
    while (!work.empty())
    {
        const auto t = work.back();
        work.pop_back();
        int k = 0;
        for (; k < 3; ++k)
        {
            const std::uint32_t u = id[t.indices[k]], v = id[t.indices[(k + 1) % 3]];
            if (edges.count(edgeKey(v, u)) == 0 && chain(u, v, inner))
                break;
        }
        if (k == 3)
        {
            result.push_back(t);
            continue;
        }
        // A fan from the opposite corner over u, the chain backwards, v.
        std::vector<std::uint32_t> run{t.indices[k]};
        for (auto w = inner.rbegin(); w != inner.rend(); ++w)
            run.push_back(pointOf[*w]);
        run.push_back(t.indices[(k + 1) % 3]);
        for (std::size_t r = 0; r + 1 < run.size(); ++r)
        {
            auto part = t;
            part.indices[k] = run[r];
            part.indices[(k + 1) % 3] = run[r + 1];
            work.push_back(part);
            edges.insert(edgeKey(id[run[r]], id[run[r + 1]]));
        }
    }
    triangles.swap(result);
}

FloatMesh MakeMesh(const std::vector<P>& points, const std::vector<std::array<std::uint32_t, 3>>& corners)
{
    FloatMesh::PointVectorPtr p(new FloatMesh::PointVector(points.begin(), points.end()));
    FloatMesh::TriangleVectorPtr t(new FloatMesh::TriangleVector);
    for (const auto& c : corners)
        t->emplace_back(c[0], c[1], c[2], P(0, 0, 1));
    return FloatMesh(p, t, measures::qnUnitsFactory::Units(1));
}

// Same points, same triangles in the same order.
void ExpectSame(const FloatMesh& got, const FloatMesh& want)
{
    ASSERT_EQ(got.GetPoints().size(), want.GetPoints().size());
    ASSERT_EQ(got.GetTriangles().size(), want.GetTriangles().size());
    for (std::size_t t = 0; t < got.GetTriangles().size(); ++t)
        for (std::size_t k = 0; k < 3; ++k)
            ASSERT_EQ(got.GetTriangles()[t][k], want.GetTriangles()[t][k]) << "triangle " << t << " corner " << k;
}

struct SmallCase
{
    const char* name;
    std::vector<P> points;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::size_t trianglesAfter;
};

TEST(CloseTJunctions, SmallMeshesAgreeWithTheReference)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A coarse triangle over the edge (0,0)-(2,0) that two finer triangles
    // below cut at (1,0), and variants of it.
    const std::vector<P> tPoints{P(0, 0, 0), P(2, 0, 0), P(1, 1, 0), P(1, 0, 0), P(1.5f, -1, 0), P(0.5f, -1, 0)};
    const std::vector<std::array<std::uint32_t, 3>> tTriangles{{0, 1, 2}, {1, 3, 4}, {3, 0, 5}};
    std::vector<P> signedZero = tPoints;
    signedZero.push_back(P(-0.0f, 0.0f, -0.0f));
    std::vector<P> offLine = tPoints;
    offLine[3] = P(1, 0.01f, 0);
    std::vector<P> withNan = tPoints;
    withNan.push_back(P(nan, 0, 0));
    withNan.push_back(P(nan, 0, 0));
    const std::vector<SmallCase> cases{
        {"empty", {}, {}, 0},
        {"T-junction", tPoints, tTriangles, 4},
        {"signed zero welds", signedZero, {{0, 1, 2}, {1, 3, 4}, {3, 6, 5}}, 4},
        {"vertex off the edge", offLine, tTriangles, 3},
        {"NaN corners never weld", withNan, {{0, 1, 2}, {1, 3, 4}, {3, 0, 5}, {6, 7, 2}, {7, 6, 4}}, 6},
        // Triangles 0 and 1 are a fin hung on the edge of triangles 2 and 3
        // (they repeat 0->1 and 1->0).
        {"fin pair", {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1), P(0, -1, 0)},
         {{0, 1, 2}, {0, 2, 1}, {0, 1, 3}, {1, 0, 4}}, 2},
        {"point edge", {P(0, 0, 0), P(0, 0, 0), P(1, 0, 0)}, {{0, 1, 2}}, 1},
        {"closed tetrahedron", {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1)},
         {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}}, 4},
    };
    for (const SmallCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        FloatMesh ours = MakeMesh(c.points, c.triangles), reference = MakeMesh(c.points, c.triangles);
        CloseTJunctions(ours);
        ReferenceCloseTJunctions(reference);
        EXPECT_EQ(ours.GetTriangles().size(), c.trianglesAfter);
        ExpectSame(ours, reference);
    }
}

// An export mesh before its last step: the render manager's pass into the
// mesh handler with the visualiser values of GetMesh, and FillMesh.
FloatMesh ExportBeforeClosing(qnvEngine& engine)
{
    qnvExtFieldWorkpiece& stock = *engine.GetExtFieldWorkpiece();
    const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer = engine.GetParameters()->GetVertexDataVisualizer();
    if (stock.GetEngineSharedData().IsNull())
        stock.SetEngineSharedData(visualizer);
    visualizer->SetEdgesThreshold(qnvEngineDebug::GetInstance()->m_EdgesThreshold.value);
    visualizer->SetShowColorEdges(false);
    visualizer->SetMeshQuality(engine.GetMeshExportQuality());
    qnMeshPrimitivesHandler handler;
    qnRendererSubvolumeSelector selector(stock, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
    const qnTriangulationFilter filters = CreateEdgeVertexDataFilter(stock);
    stock.GetRenderManager().PrepareRender(handler, selector, filters, false);
    FloatMesh mesh(measures::qnUnitsFactory::Units(1));
    qnMeshPrimitivesHandler::FillMesh(handler, mesh);
    return mesh;
}

class CloseTJunctionsOnStocks : public enginetest::EngineTest
{
};

TEST_F(CloseTJunctionsOnStocks, CutThreeDirectionStocksAgreeWithTheReference)
{
    std::size_t cut = 0;
    for (const unsigned seed : {11u, 23u, 196u})
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        int moves = 0;
        const std::unique_ptr<qnvEngine> engine = RandomCutEngine(3, seed, moves);
        FloatMesh ours = ExportBeforeClosing(*engine);
        FloatMesh reference(ours);
        const std::size_t before = ours.GetTriangles().size();
        ASSERT_GT(before, 1000u);
        CloseTJunctions(ours);
        ReferenceCloseTJunctions(reference);
        ExpectSame(ours, reference);
        cut += ours.GetTriangles().size() - std::min(before, ours.GetTriangles().size());
    }
    // The stocks have T-junctions to close: the comparison saw cuts.
    EXPECT_GT(cut, 0u);
}
} // namespace close_tjunctions_test
