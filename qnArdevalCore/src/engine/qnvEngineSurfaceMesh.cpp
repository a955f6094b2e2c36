// The surface of the current stock as a float mesh or a binary STL file. The
// road follows the stock model: the rotational field in turning, the render
// manager for the three-direction stock with all three nail directions, the
// stock's own triangulator otherwise. A tolerance other than exactly 0
// reduces the mesh before it is returned or written.
#if defined(__GNUC__) && !defined(__clang__)
// OpenMesh's property arrays copy default vectors whose components are unset.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/chunks/qnvChunkDetection.h>

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/engine/qnvStockCallbacks.h>
#include <qnArdevalCore/engine/qnvRenderedTriangleDump.h>
#include <qnArdevalCore/engine/qnvRenderTrianglesToOpenMeshConverter.h>
#include <qnArdevalCore/engine/qnvStockSurfaceMesh.h>
#include <qnArdevalCore/meshproc/qnvMeshDecimator.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/turning/qnvRotationalFieldSTLConverter.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>
#include <qnArdevalCore/triangulation/qnvExtTriangulatorMarchingSegments.h>
#include <qnArdevalCore/triangulation/qnvExtTriangulatorMeshBuilder.h>
#include <qnArdevalCore/triangulation/qnCubeFilterBase.h>
#include <qnArdevalCore/triangulation/qnvPlaneSections.h>
#include <qnArdevalCore/triangulation/qnvTriangulator.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvNailNeighbourTriangulator.h>

#include <meshtools/qnTriangleCollector.h>
#include <mesh/qnSTLWriter.h>
#include <misc/qnException.h>
#include <misc/qnFileName.h>
#include <misc/qnFloatException.h>
#include <misc/qnNullPointer.h>
#include <misc/qnTimer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Ardeval
{
namespace
{
qnvExtFieldWorkpiece* AsThreeDirectionStock(qnvWorkpiece& stock)
{
    struct Finder final : qnvWorkpieceVisitor
    {
        void Visit(qnvExtFieldWorkpiece& w) override { found = &w; }
        void Visit(qnvFieldWorkpiece&) override {}
        qnvExtFieldWorkpiece* found = nullptr;
    } finder;
    stock.Accept(finder);
    return finder.found;
}

using PointArray = cadcam::qnContainerMeshF::PointVectorPtr;
using TriangleArray = cadcam::qnContainerMeshF::TriangleVectorPtr;

// New arrays of the triangulation's positions, each moved by the offset when
// one is given, and of its triangles unchanged: one pass over each.
void CopyTriangulationArrays(const qnvTriangulationMesh& triangulation, const cadcam::qnTPoint3d<float>* offset,
                             PointArray& points, TriangleArray& triangles)
{
    const auto& from = triangulation.GetPoints();
    points = PointArray(new cadcam::qnContainerMeshF::PointVector());
    cadcam::qnContainerMeshF::PointVector& to = *points;
    to.reserve(from.size());
    if (offset == nullptr)
        for (const auto& p : from)
            to.push_back(p.point);
    else
        for (const auto& p : from)
            to.push_back(p.point + *offset);
    const auto& faces = triangulation.GetTriangles();
    triangles = TriangleArray(new cadcam::qnContainerMeshF::TriangleVector());
    triangles->reserve(faces.size());
    for (const auto& t : faces)
        triangles->emplace_back(t.indices[0], t.indices[1], t.indices[2], t.normal);
}
} // namespace

misc::qnAutoPointer<cadcam::qnContainerMeshF> CopyTriangulationToContainerMesh(
    const misc::qnAutoPointer<qnvTriangulationMesh>& triangulation)
{
    if (triangulation.IsNull())
        return misc::qnAutoPointer<cadcam::qnContainerMeshF>(
            new cadcam::qnContainerMeshF(measures::qnUnitsFactory::Units(1), 1e-6f));
    PointArray points;
    TriangleArray triangles;
    CopyTriangulationArrays(*triangulation, nullptr, points, triangles);
    return misc::qnAutoPointer<cadcam::qnContainerMeshF>(
        new cadcam::qnContainerMeshF(points, triangles, triangulation->GetUnits(), 1e-6f));
}

namespace
{
using P3 = cadcam::qnTPoint3d<float>;

// The marching-segments walk's triangles as float positions in the world:
// the container builder's triangles (its drop test, its normals in grid
// units, its order) with the stock's transform (x and y times the spacing,
// then the origin added), but no vertex-data point array in between.
class WorldPositionSink final : public qnvExtTriangulatorMeshBuilder
{
public:
    WorldPositionSink(float scaleX, float scaleY, const P3* origin, std::size_t triangles)
        : m_scaleX(scaleX), m_scaleY(scaleY), m_moved(origin != nullptr), m_origin(m_moved ? *origin : P3()),
          m_points(new cadcam::qnContainerMeshF::PointVector()),
          m_triangles(new cadcam::qnContainerMeshF::TriangleVector())
    {
        m_points->reserve(3u * triangles);
        m_triangles->reserve(triangles);
    }

    void Begin() override {}
    void AddTriangle(const qnvVertexPoint& p0, const qnvVertexPoint& p1, const qnvVertexPoint& p2) override
    {
        const P3 n = (p2.point - p1.point).Cross(p0.point - p1.point);
        if (n.x * n.x + n.y * n.y + n.z * n.z <= qnvExtTriangulatorContainerMeshBuilder::kMinSquaredCross)
            return;
        cadcam::qnContainerMeshF::PointVector& points = *m_points;
        points.push_back(World(p0.point));
        points.push_back(World(p1.point));
        points.push_back(World(p2.point));
        const auto c = static_cast<std::uint32_t>(points.size());
        m_triangles->emplace_back(c - 3, c - 2, c - 1, n);
    }
    // The walk emits single triangles only.
    void AddQuad(const qnvVertexPoint&, const qnvVertexPoint&, const qnvVertexPoint&, const qnvVertexPoint&,
                 bool) override
    {
        throw misc::qnException(0, L"The world position mesh takes no quads");
    }
    void MergeLastQuads() override {}

    misc::qnAutoPointer<cadcam::qnTMesh<float>> TakeMesh()
    {
        return misc::qnAutoPointer<cadcam::qnTMesh<float>>(
            new cadcam::qnTMesh<float>(m_points, m_triangles, measures::qnUnitsFactory::Units(1)));
    }

private:
    P3 World(const P3& grid) const
    {
        P3 p(grid.x * m_scaleX, grid.y * m_scaleY, grid.z);
        if (m_moved)
            p += m_origin;
        return p;
    }

    float m_scaleX;
    float m_scaleY;
    bool m_moved;
    P3 m_origin;
    PointArray m_points;
    TriangleArray m_triangles;
};

// The three-direction stock walked straight into world positions; an empty
// pointer where the stock's own road must run (another triangulator, or a
// spacing that the stock's transform rejects).
misc::qnAutoPointer<cadcam::qnTMesh<float>> WalkIntoWorldMesh(qnvExtFieldWorkpiece& stock)
{
    auto* walk = dynamic_cast<qnvExtTriangulatorMarchingSegments*>(stock.GetTriangulator().Get());
    if (walk == nullptr)
        return misc::qnAutoPointer<cadcam::qnTMesh<float>>();
    const qnvWorkpiece::Scaling& sx = stock.GetXYScalings()[0];
    const qnvWorkpiece::Scaling& sy = stock.GetXYScalings()[1];
    const float scaleX = sx.length / float(sx.count - 1), scaleY = sy.length / float(sy.count - 1);
    if (!std::isfinite(scaleX) || !std::isfinite(scaleY) || scaleX == 0.0f || scaleY == 0.0f)
        return misc::qnAutoPointer<cadcam::qnTMesh<float>>();
    qnvWorkpiece::Point origin;
    const bool moved = stock.GetTriangulationWorldOffset(origin);
    const int countX = stock.GetNailCountX(), countY = stock.GetNailCountY();
    WorldPositionSink sink(scaleX, scaleY, moved ? &origin : nullptr,
                           2u * qnvExtTriangulatorMarchingSegments::CountWalkedElements(stock, -1, countX, -1, countY));
    walk->Walk(stock, sink, -1, countX, -1, countY);
    return sink.TakeMesh();
}
} // namespace

misc::qnAutoPointer<cadcam::qnTMesh<float>> TriangulationInWorldAsMesh(qnvWorkpiece& stock)
{
    if (qnvExtFieldWorkpiece* three = AsThreeDirectionStock(stock))
    {
        three->FlushPendingCuts();
        if (misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh = WalkIntoWorldMesh(*three))
            return mesh;
    }
    const qnvWorkpiece::Triangulation triangulation = stock.GetTriangulation(-1);
    if (triangulation.IsNull())
        return misc::qnAutoPointer<cadcam::qnTMesh<float>>(
            new cadcam::qnTMesh<float>(measures::qnUnitsFactory::Units(1)));
    qnvWorkpiece::Point origin;
    const bool moved = stock.GetTriangulationWorldOffset(origin);
    PointArray points;
    TriangleArray triangles;
    CopyTriangulationArrays(*triangulation, moved ? &origin : nullptr, points, triangles);
    return misc::qnAutoPointer<cadcam::qnTMesh<float>>(
        new cadcam::qnTMesh<float>(points, triangles, triangulation->GetUnits()));
}

void ReduceStockMesh(cadcam::qnTMesh<float>& mesh, float tolerance, bool fastMode)
{
    ReduceStockMesh(mesh, tolerance, fastMode, &DecimateOpenMesh<qnvOpenMesh>);
}

void ReduceStockMesh(cadcam::qnTMesh<float>& mesh, float tolerance, bool fastMode, qnvStockMeshDecimator decimate)
{
    qnvOpenMesh reduced;
    qnTriangleCollector::ImportToOpenMesh(reduced, mesh);
    const float bound = tolerance < 1e-6f ? 1e-6f : tolerance;
    decimate(reduced, bound, fastMode, true, false, 1.04f, 10.0f, 16, 100, 25000, 100, 500, 150, 5);
    cadcam::qnContainerMeshF result(mesh.GetUnits(), 1e-6f);
    qnTriangleCollector::ToOpenMesh(reduced, result);
    // Every face may have gone: the result is then empty, not the input.
    mesh.SetData(cadcam::qnContainerMeshF::PointVectorPtr(new cadcam::qnContainerMeshF::PointVector(result.GetPoints())),
                 cadcam::qnContainerMeshF::TriangleVectorPtr(
                     new cadcam::qnContainerMeshF::TriangleVector(result.GetTriangles())));
}

namespace
{
using MeshHolder = qnvEngine::MeshHolder;

// Two triangles with the same welded corners in opposite order are a fin of
// no thickness, which bounds no material: the cube triangulation leaves one
// now and then where sub-volumes meet, in no cube face, so the builder's own
// removal of opposite pairs in cube faces cannot see it. Both go; the others
// keep their order. A fin repeats directed edges of the surface it hangs on:
// only the triangles with a repeated directed edge are candidates. Returns
// whether a pair went.
template <typename Triangles, typename EdgeKey>
bool RemoveFinPairs(Triangles& triangles, const std::vector<std::uint32_t>& id,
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

// The welded id of every point by exact position (-0 and +0 alike, a NaN
// corner never joined), numbered in order of first occurrence, and the
// first point of every id; an open-addressing table sized once.
template <typename Points>
void WeldExactPositions(const Points& points, std::vector<std::uint32_t>& id, std::vector<std::uint32_t>& pointOf)
{
    const std::size_t n = points.size();
    id.resize(n);
    pointOf.clear();
    std::size_t capacity = 16;
    while (capacity < 2 * n)
        capacity *= 2;
    const std::size_t mask = capacity - 1;
    constexpr std::uint32_t kEmpty = 0xffffffffu;
    std::vector<std::uint32_t> slots(capacity, kEmpty);
    const auto bitsOf = [](float f)
    {
        f += 0.0f;
        std::uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto& p = points[i];
        if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z))
        {
            id[i] = std::uint32_t(pointOf.size());
            pointOf.push_back(std::uint32_t(i));
            continue;
        }
        const std::uint32_t bx = bitsOf(p.x), by = bitsOf(p.y), bz = bitsOf(p.z);
        std::uint64_t h = (std::uint64_t(bx) * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(by) * 0xC2B2AE3D27D4EB4Full) ^
                          (std::uint64_t(bz) * 0x165667B19E3779F9ull);
        h ^= h >> 29;
        std::size_t slot = std::size_t(h) & mask;
        for (;; slot = (slot + 1) & mask)
        {
            const std::uint32_t w = slots[slot];
            if (w == kEmpty)
            {
                slots[slot] = std::uint32_t(pointOf.size());
                id[i] = std::uint32_t(pointOf.size());
                pointOf.push_back(std::uint32_t(i));
                break;
            }
            const auto& q = points[pointOf[w]];
            if (bitsOf(q.x) == bx && bitsOf(q.y) == by && bitsOf(q.z) == bz)
            {
                id[i] = w;
                break;
            }
        }
    }
}

// The directed edges of a triangle list, each as the key of its undirected
// edge with the direction in the lowest bit and the edge's place (3 t + k),
// sorted by key (radix, by the key's used bits only): an edge's two
// directions lie side by side.
struct SortedEdges
{
    struct Entry
    {
        std::uint64_t key;
        std::uint32_t place;
    };
    int idBits = 1;
    std::vector<Entry> entries;

    std::uint64_t KeyOf(std::uint32_t a, std::uint32_t b) const
    {
        const std::uint64_t lo = std::min(a, b), hi = std::max(a, b);
        return (((lo << idBits) | hi) << 1) | (a > b ? 1u : 0u);
    }
    // The directed edge a key stands for, as (a << 32) | b.
    std::uint64_t DirectedOf(std::uint64_t key) const
    {
        const std::uint64_t pair = key >> 1, lo = pair >> idBits, hi = pair & ((std::uint64_t(1) << idBits) - 1);
        return (key & 1u) != 0 ? (hi << 32) | lo : (lo << 32) | hi;
    }
    bool Contains(std::uint64_t key) const
    {
        const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                         [](const Entry& e, std::uint64_t k) { return e.key < k; });
        return it != entries.end() && it->key == key;
    }

    template <typename Triangles>
    void Build(const Triangles& triangles, const std::vector<std::uint32_t>& id, std::size_t ids)
    {
        idBits = 1;
        while (idBits < 31 && (std::uint64_t(1) << idBits) < ids)
            ++idBits;
        entries.resize(3 * triangles.size());
        for (std::size_t t = 0; t < triangles.size(); ++t)
            for (int k = 0; k < 3; ++k)
                entries[3 * t + std::size_t(k)] = {
                    KeyOf(id[triangles[t].indices[k]], id[triangles[t].indices[(k + 1) % 3]]),
                    std::uint32_t(3 * t + std::size_t(k))};
        const int keyBits = 2 * idBits + 1;
        constexpr int kDigit = 11;
        constexpr std::size_t kBuckets = std::size_t(1) << kDigit;
        std::vector<Entry> other(entries.size());
        std::vector<std::size_t> count(kBuckets);
        for (int shift = 0; shift < keyBits; shift += kDigit)
        {
            std::fill(count.begin(), count.end(), 0);
            for (const Entry& e : entries)
                ++count[(e.key >> shift) & (kBuckets - 1)];
            std::size_t sum = 0;
            for (std::size_t& c : count)
            {
                const std::size_t here = c;
                c = sum;
                sum += here;
            }
            for (const Entry& e : entries)
                other[count[(e.key >> shift) & (kBuckets - 1)]++] = e;
            entries.swap(other);
        }
    }
};
} // namespace

// The sub-volume repair cuts face edges at edge vertices only; where a
// coarse box's edge ends at a corner vertex inside a cell face (the stock's
// outer edges crossing a sub-volume boundary), the finer side's vertices on
// that edge stay unmatched. Each open edge whose reverse runs as a chain of
// open edges along the same segment is cut at the chain's vertices here,
// after the fins are gone.
void CloseTJunctions(cadcam::qnTMesh<float>& mesh)
{
    const auto edgeKey = [](std::uint32_t a, std::uint32_t b) { return (std::uint64_t(a) << 32) | b; };
    auto& points = mesh.GetPoints();
    auto& triangles = mesh.GetTriangles();
    std::vector<std::uint32_t> id, pointOf;
    WeldExactPositions(points, id, pointOf);
    SortedEdges edges;
    edges.Build(triangles, id, pointOf.size());
    std::unordered_set<std::uint64_t> repeated;
    for (std::size_t i = 1; i < edges.entries.size(); ++i)
        if (edges.entries[i].key == edges.entries[i - 1].key)
            repeated.insert(edges.DirectedOf(edges.entries[i].key));
    if (!repeated.empty() && RemoveFinPairs(triangles, id, repeated, edgeKey))
        edges.Build(triangles, id, pointOf.size());
    // Per edge place: whether the reverse edge is there (an edge from a
    // point to itself is its own reverse); the open edges by start point,
    // each once, in order of their end.
    std::vector<char> reversed(edges.entries.size(), 0);
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> open;
    for (std::size_t g = 0; g < edges.entries.size();)
    {
        const std::uint64_t pair = edges.entries[g].key >> 1;
        std::size_t end = g;
        bool directions[2] = {false, false};
        while (end < edges.entries.size() && (edges.entries[end].key >> 1) == pair)
            directions[edges.entries[end++].key & 1u] = true;
        const bool loop = (pair >> edges.idBits) == (pair & ((std::uint64_t(1) << edges.idBits) - 1));
        for (std::size_t i = g; i < end; ++i)
            reversed[edges.entries[i].place] = loop || directions[1 - (edges.entries[i].key & 1u)] ? 1 : 0;
        for (int d = 0; d < 2; ++d)
            if (directions[d] && !directions[1 - d] && !loop)
            {
                const std::uint64_t e = edges.DirectedOf((pair << 1) | std::uint64_t(d));
                open[std::uint32_t(e >> 32)].push_back(std::uint32_t(e));
            }
        g = end;
    }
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
    using Triangle = std::remove_reference_t<decltype(triangles[0])>;
    // The edges the cuts add: later triangles find them as reverses.
    std::unordered_set<std::uint64_t> added;
    const auto hasReverse = [&](std::uint32_t u, std::uint32_t v, std::size_t place)
    {
        if (place != std::size_t(-1) ? reversed[place] != 0 : (u == v || edges.Contains(edges.KeyOf(v, u))))
            return true;
        return !added.empty() && added.count(edgeKey(v, u)) != 0;
    };
    std::vector<Triangle> result, parts;
    result.reserve(triangles.size());
    std::vector<std::uint32_t> inner;
    // From the last triangle back, each one's parts before the next.
    std::size_t next = triangles.size();
    while (next > 0 || !parts.empty())
    {
        const bool original = parts.empty();
        const std::size_t index = original ? --next : 0;
        Triangle t = original ? triangles[index] : parts.back();
        if (!original)
            parts.pop_back();
        int k = 0;
        for (; k < 3; ++k)
        {
            const std::uint32_t u = id[t.indices[k]], v = id[t.indices[(k + 1) % 3]];
            if (!hasReverse(u, v, original ? 3 * index + std::size_t(k) : std::size_t(-1)) && chain(u, v, inner))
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
            parts.push_back(part);
            added.insert(edgeKey(id[run[r]], id[run[r + 1]]));
        }
    }
    triangles.swap(result);
}

namespace
{
// The values an export switches, put back on every way out; with a
// tolerance the edges threshold becomes the setting "EdgesThreshold".
class ExportStateScope
{
public:
    ExportStateScope(qnvVertexDataVisualizer& visualizer, qnvExtFieldRenderManager& manager)
        : m_visualizer(visualizer), m_manager(manager), m_showColorEdges(visualizer.GetShowColorEdges()),
          m_meshQuality(visualizer.GetMeshQuality()), m_strategy(manager.GetSubdivisionStrategy()),
          m_eliminate(manager.GetEliminateTVertices()), m_tolerance(manager.GetSubdivisionTolerance())
    {
    }
    ~ExportStateScope()
    {
        m_visualizer.SetShowColorEdges(m_showColorEdges);
        m_visualizer.SetMeshQuality(m_meshQuality);
        m_manager.SetSubdivisionStrategy(m_strategy);
        m_manager.SetEliminateTVertices(m_eliminate);
        m_manager.SetSubdivisionTolerance(m_tolerance);
        if (m_withTolerance)
            m_visualizer.SetEdgesThreshold(qnvEngineDebug::GetInstance()->m_EdgesThreshold.value);
    }
    ExportStateScope(const ExportStateScope&) = delete;
    ExportStateScope& operator=(const ExportStateScope&) = delete;

    void SwitchForTolerance(float tolerance, float precision)
    {
        m_withTolerance = true;
        m_visualizer.SetEdgesThreshold(std::min(tolerance / precision, 1.0f));
        m_manager.SetSubdivisionStrategy(2);
        m_manager.SetSubdivisionTolerance(tolerance);
        m_manager.SetEliminateTVertices(true);
    }

private:
    qnvVertexDataVisualizer& m_visualizer;
    qnvExtFieldRenderManager& m_manager;
    bool m_showColorEdges;
    std::int32_t m_meshQuality;
    std::int32_t m_strategy;
    bool m_eliminate;
    float m_tolerance;
    bool m_withTolerance = false;
};


// The reduced mesh written (then the result is empty) or returned.
MeshHolder ReduceAndDeliver(MeshHolder mesh, const misc::qnstring& fileName, float tolerance, bool fastMode,
                            ::qnPerformanceTimer& timer)
{
    ReduceStockMesh(*mesh, tolerance, fastMode);
    QNV_DEBUG_LINE(L"Mesh reduction done after " << timer.GetElapsed());
    if (fileName.empty())
        return mesh;
    cadcam::WriteMeshToSTLFile<float>(qnFileName(fileName), *mesh, true, true, false);
    QNV_DEBUG_LINE(L"Write mesh done after " << timer.GetElapsed());
    return MeshHolder();
}
} // namespace

misc::qnAutoPointer<cadcam::qnTMesh<float>> qnvEngine::GetMesh(const misc::qnstring& fileName, float tolerance)
{
    // The text log gets the name alone; the recorder the file and tolerance.
    auto blank = [](std::wostream& out) { out << L" "; };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetMesh, MakeCallArguments(blank));
    // Recorded even when nested: this operation keeps no recorder guard.
    if (m_recorder)
        m_recorder->GetMesh(fileName.empty() ? nullptr : &fileName, tolerance);
    if (qnvEngineDebug::GetInstance()->m_UseNailNeighbourTriangulator.value)
    {
        // The stock refinement writes chunk data under the engine lock, which
        // the nail-neighbour road reads.
        StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
        qnvWorkpiece& stock = *GetWorkpiece();
        // The mesh leaves the stock: cuts still held by the intersectors go in first.
        stock.FlushPendingCuts();
        NailNeighbourTriangulator::NailNeighbourTriangulationParameters parameters;
        parameters.simulationList = GetSimulationList();
        const qnvWorkpiece::Point& low = stock.GetWorldBoxMin();
        const qnvWorkpiece::Point& high = stock.GetWorldBoxMax();
        parameters.box = {low.x, low.y, low.z, high.x, high.y, high.z};
        return NailNeighbourTriangulator::GetNailNeighbourMesh(stock, parameters, fileName);
    }
    return GetMeshImpl(fileName, misc::qnAutoPointer<StockMeshList>(), misc::qnAutoPointer<StockTagList>(),
                       tolerance);
}

qnvEngine::MeshHolder qnvEngine::GetMeshImpl(const misc::qnstring& fileName,
                                             const misc::qnAutoPointer<StockMeshList>& perTagMeshes,
                                             const misc::qnAutoPointer<StockTagList>& tags, float tolerance)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    qnvDurationLogger duration("Ardeval::qnvEngine::GetMesh", settings.m_LogDurations.value);
    StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
    if (!m_apWorkpiece)
        return MeshHolder();
    qnFloatExceptionGuard guard(m_floatingPointExceptions);
    const misc::qnAutoPointer<qnvWorkpiece> holder = m_apWorkpiece;
    qnvWorkpiece& stock = *holder;
    m_stockCallbacks->progressHandler = m_progressHandler;
    BindWorkpiece(stock, *m_stockCallbacks);
    const bool fastMode = m_parameters->IsFastMeshDecimation();
    qnvExtFieldWorkpiece* three = AsThreeDirectionStock(stock);
    if (three != nullptr && three->GetTurningSpindleState().IsOn())
    {
        // The revolved rotational field while the spindle turns.
        qnvRotationalField& field = three->GetRotationalFieldInstance().GetUpdatedField();
        const int axis = three->GetTurningSpindleState().rotaryAxis;
        const float cosine = 1.0f - settings.m_EdgesThreshold.value;
        if (!fileName.empty())
        {
            qnvRotationalFieldSTLConverter::SaveSTL(field, axis, fileName, cosine, 48);
            return MeshHolder();
        }
        MeshHolder mesh;
        qnvRotationalFieldSTLConverter::SaveSTL(field, axis, mesh, cosine, 48);
        return mesh;
    }
    if (three != nullptr && three->IsAllDirections())
    {
        three->FlushPendingCuts();
        m_parameters->GetVertexDataVisualizer()->SetEdgesThreshold(settings.m_EdgesThreshold.value);
        if (tolerance == 0.0f)
            return ExportStockTriangles(*three, fileName, perTagMeshes, tags, 0.0f);
        ::qnPerformanceTimer timer;
        timer.Start();
        QNV_DEBUG_LINE(L"Triangulate export mesh - begin ");
        MeshHolder mesh = ExportStockTriangles(*three, misc::qnstring(), perTagMeshes, tags, tolerance);
        QNV_DEBUG_LINE(L"Export mesh - Number of triangles: " << mesh->GetTriangles().size());
        QNV_DEBUG_LINE(L"Triangulate export mesh done after " << timer.GetElapsed() << L" - begin mesh reduction");
        return ReduceAndDeliver(mesh, fileName, tolerance, fastMode, timer);
    }
    if (DumpRenderedTrianglesIfOptimized(stock, fileName))
        return MeshHolder();
    return ExportTriangulatorMesh(stock, fileName, tolerance, fastMode);
}

qnvEngine::MeshHolder qnvEngine::ExportTriangulatorMesh(qnvWorkpiece& stock, const misc::qnstring& fileName,
                                                        float tolerance, bool fastMode)
{
    if (const misc::qnAutoPointer<qnvTriangulator> triangulator = stock.GetTriangulator())
        triangulator->Invalidate();
    ::qnPerformanceTimer timer;
    timer.Start();
    if (tolerance == 0.0f && !fileName.empty())
    {
        qnSTLWriterPrimitivesHandler writer(fileName);
        const qnvWorkpiece::SubVolumes subVolumes = stock.GetSubVolumes();
        const int count = subVolumes.IsNull() ? 0 : static_cast<int>(subVolumes->size());
        if (count == 0)
            stock.TriangulateSubVolumeInWorld(&writer, -1);
        for (int s = 0; s < count; ++s)
            stock.TriangulateSubVolumeInWorld(&writer, s);
        writer.Close();
        return MeshHolder();
    }
    MeshHolder mesh = TriangulationInWorldAsMesh(stock);
    if (tolerance == 0.0f)
        return mesh;
    return ReduceAndDeliver(mesh, fileName, tolerance, fastMode, timer);
}

qnvEngine::MeshHolder qnvEngine::GetChunkMesh(std::int32_t chunkId, const misc::qnstring& fileName, float tolerance)
{
    // Not recorded and without log line: the engine lock only.
    StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
    if (!m_apWorkpiece)
        return MeshHolder();
    qnvWorkpiece& stock = *m_apWorkpiece;
    qnvExtFieldWorkpiece* three = AsThreeDirectionStock(stock);
    auto* field = dynamic_cast<qnvFieldWorkpiece*>(&stock);
    if (three == nullptr && field == nullptr)
        ThrowNotBuilt("qnvEngine::GetChunkMesh");
    stock.FlushPendingCuts();
    qnvChunkDetection& detection = stock.GetChunkDetection();
    detection.UpdateChunks(GetSimulationList(), false, false);
    const WorkpieceHolder chunkHolder = CreateEmptyStockLike(stock);
    m_stockCallbacks->progressHandler = m_progressHandler;
    BindWorkpiece(*chunkHolder, *m_stockCallbacks);
    const GlobalChunkIdLookup lookup = detection.GetGlobalChunkIdLookup();
    if (field != nullptr)
    {
        // One element per nail: the chunk's nails keep theirs, the others
        // stay empty, and the chunk stock is triangulated as a 3-axis stock.
        auto& chunk = dynamic_cast<qnvFieldWorkpiece&>(*chunkHolder);
        const int nx = field->GetXYScalings()[0].count, ny = field->GetXYScalings()[1].count;
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
            {
                const qnvSurfaceElement& e = field->GetNail(i, j);
                if (e.height > 0.0f && TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId,
                                                                     e.vertexData.chunkId) == chunkId)
                    chunk.GetNail(i, j) = e;
            }
        chunk.MarkAllNailsChanged();
        chunk.InvalidateAll();
        return ExportTriangulatorMesh(chunk, fileName, tolerance, m_parameters->IsFastMeshDecimation());
    }
    auto& chunk = dynamic_cast<qnvExtFieldWorkpiece&>(*chunkHolder);
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& from = three->GetSurface(d);
        qnvListSurface& to = chunk.GetSurface(d);
        for (int i = 0; i < from.GetCountU(); ++i)
            for (int j = 0; j < from.GetCountV(); ++j)
            {
                const qnvSurfaceElementList* nail = from.GetNail(i, j);
                qnvSurfaceElementList* target = nullptr;
                for (const qnvSurfaceElement& e : *nail)
                {
                    if (TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId,
                                                      e.vertexData.chunkId) != chunkId)
                        continue;
                    if (target == nullptr)
                        target = to.GetNailForWrite(i, j);
                    target->push_back(e);
                }
            }
    }
    m_parameters->GetVertexDataVisualizer()->SetEdgesThreshold(qnvEngineDebug::GetInstance()->m_EdgesThreshold.value);
    if (tolerance == 0.0f)
        return ExportStockTriangles(chunk, fileName, misc::qnAutoPointer<StockMeshList>(),
                                    misc::qnAutoPointer<StockTagList>(), 0.0f);
    ::qnPerformanceTimer timer;
    timer.Start();
    MeshHolder mesh = ExportStockTriangles(chunk, misc::qnstring(), misc::qnAutoPointer<StockMeshList>(),
                                           misc::qnAutoPointer<StockTagList>(), tolerance);
    return ReduceAndDeliver(mesh, fileName, tolerance, m_parameters->IsFastMeshDecimation(), timer);
}

qnvEngine::MeshHolder qnvEngine::GetRawMesh(qnvWorkpiece& stock, const misc::qnstring& fileName, float tolerance,
                                            bool decimate)
{
    StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
    // The raw mesh's own tolerance is the render manager's and the
    // decimation's: the extraction itself does not reduce again.
    auto extract = [this](qnvExtFieldWorkpiece& result, const misc::qnstring& name)
    {
        m_stockCallbacks->progressHandler = m_progressHandler;
        BindWorkpiece(result, *m_stockCallbacks);
        return ExportStockTriangles(result, name, misc::qnAutoPointer<StockMeshList>(),
                                    misc::qnAutoPointer<StockTagList>(), 0.0f);
    };
    return m_cut->cuttingResultCollector.GetRawMesh(stock, fileName, tolerance, decimate, extract,
                                                    &qnvCuttingResultCollector::DecimateRawMesh);
}

qnvEngine::MeshHolder qnvEngine::ExportStockTriangles(qnvExtFieldWorkpiece& stock, const misc::qnstring& fileName,
                                                      const misc::qnAutoPointer<StockMeshList>& perTagMeshes,
                                                      const misc::qnAutoPointer<StockTagList>& tags, float tolerance)
{
    const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer = m_parameters->GetVertexDataVisualizer();
    if (visualizer.IsNull())
        misc::ThrowNullPointerAccess();
    qnvExtFieldRenderManager& manager = stock.GetRenderManager();
    // The preparation reads the stock's own visualiser.
    if (stock.GetEngineSharedData().IsNull())
        stock.SetEngineSharedData(visualizer);
    ExportStateScope state(*visualizer, manager);
    visualizer->SetShowColorEdges(false);
    visualizer->SetMeshQuality(m_meshExportQuality);
    const bool withTolerance = tolerance != 0.0f;
    const qnTriangulationFilter filters = CreateEdgeVertexDataFilter(stock);
    if (!fileName.empty())
    {
        if (withTolerance)
            state.SwitchForTolerance(tolerance, stock.GetPrecision());
        qnSTLWriterPrimitivesHandler handler(fileName);
        qnRendererSubvolumeSelector selector(stock, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
        manager.PrepareRender(handler, selector, filters, false);
        handler.Close();
        return MeshHolder();
    }
    MeshHolder mesh(new cadcam::qnTMesh<float>(measures::qnUnitsFactory::Units(1)));
    if (!perTagMeshes.IsNull() && !tags.IsNull())
    {
        perTagMeshes->clear();
        tags->clear();
    }
    if (withTolerance)
        state.SwitchForTolerance(tolerance, stock.GetPrecision());
    qnMeshPrimitivesHandler handler;
    qnRendererSubvolumeSelector selector(stock, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
    manager.PrepareRender(handler, selector, filters, false);
    qnMeshPrimitivesHandler::FillMesh(handler, *mesh, perTagMeshes, tags);
    CloseTJunctions(*mesh);
    return mesh;
}

std::int32_t qnvEngine::GetMeshQuality()
{
    const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer = m_parameters->GetVertexDataVisualizer();
    return visualizer.IsNull() ? 1 : visualizer->GetMeshQuality();
}

void qnvEngine::SetMeshQuality(std::int32_t quality)
{
    auto arguments = [&](std::wostream& out) { out << L" quality=" << quality; };
    const auto record = [&](qnvBinRecorder& r) { r.SetMeshQuality(quality); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetMeshQuality, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer = m_parameters->GetVertexDataVisualizer();
    if (visualizer.IsNull())
        misc::ThrowNullPointerAccess();
    if (quality == visualizer->GetMeshQuality())
        return;
    visualizer->SetMeshQuality(quality);
    ForceRedraw();
}

// The stock's outlines in parallel planes: the stock mesh sliced plane by
// plane, its nested contours turned into regions with their holes.
namespace
{
// A contour at even depth is a region with its children as holes; the
// islands in those holes follow it as regions of their own.
void AppendRegions(const SectionContour& outer, std::vector<qnvEngine::PlaneRegion>& regions)
{
    qnvEngine::PlaneRegion region;
    region.boundary = outer.contour;
    for (const SectionContour& hole : outer.children)
        region.holes.push_back(hole.contour);
    regions.push_back(std::move(region));
    for (const SectionContour& hole : outer.children)
        for (const SectionContour& island : hole.children)
            AppendRegions(island, regions);
}
} // namespace

bool qnvEngine::RunThreeDirectionPass(const std::function<void(qnvExtFieldWorkpiece&)>& pass)
{
    // The refinement thread rewrites the nails under the engine lock, so the
    // triangulation of the planes' sub-volumes holds it too.
    StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
    if (!m_apWorkpiece)
        misc::ThrowNullPointerAccess();
    const misc::qnAutoPointer<qnvWorkpiece> holder = m_apWorkpiece;
    qnvExtFieldWorkpiece* three = AsThreeDirectionStock(*holder);
    if (three == nullptr || !three->IsAllDirections() || three->GetTurningSpindleState().IsOn())
        return false;
    qnFloatExceptionGuard guard(m_floatingPointExceptions);
    m_stockCallbacks->progressHandler = m_progressHandler;
    BindWorkpiece(*three, *m_stockCallbacks);
    three->SetOwner(this);
    three->FlushPendingCuts();
    const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer = m_parameters->GetVertexDataVisualizer();
    if (visualizer.IsNull())
        misc::ThrowNullPointerAccess();
    if (three->GetEngineSharedData().IsNull())
        three->SetEngineSharedData(visualizer);
    // The geometry option goes back to its value on every way out.
    struct GeometryOptionScope
    {
        std::uint8_t& option;
        const std::uint8_t saved;
        explicit GeometryOptionScope(std::uint8_t& o) : option(o), saved(o) { option = 1; }
        ~GeometryOptionScope() { option = saved; }
        GeometryOptionScope(const GeometryOptionScope&) = delete;
        GeometryOptionScope& operator=(const GeometryOptionScope&) = delete;
    } option(m_parameters->geometryOption);
    pass(*three);
    return true;
}

bool qnvEngine::TriangulatePlaneSections(qnPrimitivesHandler& handler, const Point3& direction,
                                         const std::vector<float>& offsets)
{
    return RunThreeDirectionPass(
        [&](qnvExtFieldWorkpiece& three)
        {
            // The cells of the planes the slicing cuts.
            cadcam::qnTPoint3d<double> unit;
            std::vector<double> through;
            SectionPlanes(direction, offsets, unit, through);
            const float normal[3] = {float(unit.x), float(unit.y), float(unit.z)};
            const std::vector<float> planes(through.begin(), through.end());
            qnvWorkpiece::Scaling scalings[3];
            three.GetFieldScaling(scalings[0], scalings[1], scalings[2]);
            qnTriangulationFilter filters;
            filters.cubeFilter =
                misc::qnAutoPointer<qnCubeFilterBase>(new mesh::qnCubeFilterPlane(normal, planes, scalings));
            qnPlanesSubvolumeSelector selector(three, normal, planes);
            three.GetRenderManager().PrepareRender(handler, selector, filters, false);
        });
}

misc::qnAutoPointer<qnvEngine::PlaneRegions> qnvEngine::GetIntersectionPlanesStock(const Point3& direction,
                                                                                  const std::vector<float>& offsets)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetIntersectionPlanesStock);
    qnvBinRecorderCallGuard recorderGuard(m_recorder);
    const auto record = [&](qnvBinRecorder& r) { r.GetIntersectionPlanesStock(direction, offsets); };
    recorderGuard.RecordIfOutermost(MakeRecordWriter(record));
    if (!HasWorkpiece())
        misc::ThrowNullPointerAccess();
    const float precision = m_apWorkpiece->GetPrecision();
    qnvOpenMesh open;
    bool rendered = false;
    {
        qnvRenderTrianglesToOpenMeshConverter<qnvOpenMesh> converter(open);
        rendered = TriangulatePlaneSections(converter, direction, offsets);
    }
    if (!rendered)
    {
        // The stock mesh road holds the engine lock while it reads the nails.
        const MeshHolder mesh = GetMeshImpl(misc::qnstring(), misc::qnAutoPointer<StockMeshList>(),
                                            misc::qnAutoPointer<StockTagList>(), 0.0f);
        if (mesh)
            qnTriangleCollector::ImportToOpenMesh(open, *mesh);
    }
    const misc::qnAutoPointer<qnvPlaneSections> sections = SliceMeshByPlanes(open, direction, offsets, 0.05f * precision);
    misc::qnAutoPointer<PlaneRegions> result(new PlaneRegions());
    for (const std::vector<SectionContour>& plane : *sections)
    {
        std::vector<PlaneRegion> regions;
        for (const SectionContour& outer : plane)
            AppendRegions(outer, regions);
        result->push_back(std::move(regions));
    }
    return result;
}
} // namespace Ardeval
