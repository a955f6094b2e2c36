// Chunk detection on the pocket of EngineCutBench: a 100 x 100 x 20 mm box
// at 0.1 mm (1001 x 1001 x 201 nails, three-direction stock), the 1,000
// level moves of a 10 mm ball end mill 2 mm deep, and a 2 mm slot through
// the whole height at x = 50 mm that cuts the stock in two; all cut through
// the engine's public interface outside every timed region.
//
// - Link and flood every chunk sub-volume of edge 32 (plus the shared
//   layer) that holds nail points, one thread, one reused linker with all
//   three walk flags on and one pass state (allocator, kept ids, work area,
//   records). An untimed first pass heals and hands out the ids; the timed
//   passes keep them. Counters: the linker's, the fill's and the write-back's
//   milliseconds apart, the fill's points per second, its time per
//   sub-volume, and the ratio of the fill to the yardstick. The fill and the
//   yardstick run three times on each sub-volume's links and count their
//   fastest run.
// - Yardstick: a plain union-find over the same linked points (path
//   halving, the smaller tree under the larger root), timed on the same
//   links right after each fill. Goal: the fill within 1.5 times it (the
//   fill does more: kept ids, boxes, isolated points).
//
// The update of a model's detection, on the three-direction stock above and
// on the 3-axis stock cut alike (1001 x 1001 nails):
// - the first update of a fresh detection state (everything invalid);
// - the incremental update after one more plunge of the ball (the
//   sub-volumes it reaches invalid);
// - the yardstick beside them: a plain union-find labelling of the stock's
//   material intervals (neighbouring parallel nails joined where their
//   intervals overlap, crossing intervals at their common lattice points;
//   path halving, the smaller tree under the larger root), single-threaded.
//   Goals: the first update within 2 times it, the incremental one at least
//   20 times faster than it. The update is serial; its time with 1 and 8
//   OpenMP threads shows that nothing else competes.
//
// The engine's chunk operations on the same stocks, through its public
// interface, beside the same yardstick on the same nails:
// - GetNumberOfChunks after the cuts on a reset detection (the full
//   detection, the splinter check and the lookup);
// - GetNumberOfChunks after one more plunge (incremental);
// - DeleteChunksTouching at a point of one piece, then GetNumberOfChunks.
//   Goals: the first within 2 times the yardstick, the incremental one at
//   least 20 times faster than it, the deletion with its recount within 2
//   times it. All serial: 1 and 8 threads show it.
// - On the 3-axis stock the floor beside them, in the same process on the
//   same columns: a stripped prototype of the least work the detection's
//   result needs (per sub-volume a flood fill of its columns into local
//   chunks with point counts and boxes, ids written into the elements, the
//   local ids meeting across borders, their union), its first run, its
//   update of the plunge's sub-volumes and a deletion of one chunk with the
//   whole recount that follows it (the 3-axis deletion invalidates the whole
//   field).
//
// The older detection ("NewChunk" off) on the three-direction stock, beside
// the same yardstick on the same nails and the newer detection's first
// GetNumberOfChunks, side by side in one process:
// - the engine's MarkChunks through the whole-stock detector, its count
//   cache cleared before each run, with "MarkPartsMergeSmall" on (Arg 1)
//   and off (Arg 0); the stock's memory before and after the first run
//   (its untouched cells get private nails);
// - DeleteChunksTouching at a point of one piece, which marks first, on a
//   freshly cut stock.
// - MarkChunks on the same box never cut, with its memory before and after.
//   Goal: MarkChunks within 2 times the yardstick with the merge on, its
//   count that of the newer detection (2). Single-threaded.
//
// Chunks between stocks on the three-direction stock above (two chunks),
// one thread, as the split-off, merge, movability and zoom are serial:
// - SplitOffChunksWithIds of the half at x > 50 into a second engine, then
//   MergeChunksAfterSplit back; yardstick: one plain copy (memcpy) of the
//   moved half's surface elements. Goal: each within 3 times the copy.
// - The movability update of both chunks (six walks of the field); yardstick:
//   a plain scan of the same nails for the smallest gap per chunk and
//   direction to another chunk's material. Goal: within 2 times the scan.
// - The chunk zoom of the two chunks onto a stock of the same grid cut the
//   same way, after a deletion of one chunk on the old stock.
#include "EngineToolTestSupport.h"
#include "PocketEngine.h"
#include "PocketJob.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkDetector.h>
#include <qnArdevalCore/chunks/qnvChunkDetectionDexelModels.h>
#include <qnArdevalCore/chunks/qnvChunkDetectionImplementation.h>
#include <qnArdevalCore/chunks/qnvChunkFloodFill.h>
#include <qnArdevalCore/chunks/qnvChunkMovability.h>
#include <qnArdevalCore/chunks/qnvChunkOperations.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/stock/qnSimulationCopyStream.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/triangulation/qnvNailPointLinker.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;
using qnvNailNeighbours::NailPointLinker;
using qnvNailNeighbours::NailPointReference;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kChunkEdge = 32;
constexpr double kSlotRadius = 1.0;
constexpr int kRepeats = 3;

using pocketengine::At;

std::unique_ptr<qnvEngine> CutStock(std::int32_t dataModel = 3)
{
    auto engine = pocketengine::CutPocket("ChunkDetectionBench", dataModel);
    engine->SetTool(
        enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::Cylinder(kSlotRadius, 0.0, 30.0))),
        2);
    const float x = pocketjob::kSide / 2.0f;
    engine->Cut(At(Point(x, -5.0f, -1.0f)), At(Point(x, pocketjob::kSide + 5.0f, -1.0f)));
    engine->OnSimulationEnded();
    return engine;
}

// Path halving, the smaller tree under the larger root.
class DisjointSets
{
public:
    void Reset(std::size_t n)
    {
        m_parent.resize(n);
        std::iota(m_parent.begin(), m_parent.end(), 0u);
        m_size.assign(n, 1u);
    }
    std::uint32_t Find(std::uint32_t a)
    {
        while (m_parent[a] != a)
            a = m_parent[a] = m_parent[m_parent[a]];
        return a;
    }
    void Join(std::uint32_t a, std::uint32_t b)
    {
        a = Find(a);
        b = Find(b);
        if (a == b)
            return;
        if (m_size[a] < m_size[b])
            std::swap(a, b);
        m_parent[b] = a;
        m_size[a] += m_size[b];
    }

private:
    std::vector<std::uint32_t> m_parent;
    std::vector<std::uint32_t> m_size;
};

// The yardstick over the linker's points; the number of components with links.
class UnionFind : private DisjointSets
{
public:
    std::size_t Run(const NailPointLinker& linker)
    {
        const std::vector<NailPointReference>& points = linker.references;
        const std::size_t n = points.size();
        Reset(n);
        for (const NailPointReference& p : points)
            for (const NailPointReference* l : p.links)
                if (l != nullptr)
                    Join(std::uint32_t(p.vectorIndex), std::uint32_t(l->vectorIndex));
        std::size_t components = 0;
        for (std::size_t k = 0; k < n; ++k)
        {
            const NailPointReference& p = points[k];
            const bool linked = p.links[0] != nullptr || p.links[1] != nullptr || p.links[2] != nullptr ||
                                p.links[3] != nullptr;
            components += linked && Find(std::uint32_t(k)) == k ? 1u : 0u;
        }
        return components;
    }
};

struct Scene
{
    Scene() : engine(CutStock()), stock(dynamic_cast<qnvExtFieldWorkpiece&>(*engine->GetWorkpiece()))
    {
        Scaling s[3];
        stock.GetFieldScaling(s[0], s[1], s[2]);
        for (std::int32_t z = 0; z < s[2].count; z += kChunkEdge)
            for (std::int32_t y = 0; y < s[1].count; y += kChunkEdge)
                for (std::int32_t x = 0; x < s[0].count; x += kChunkEdge)
                {
                    const ChunkRangeBox box = {RangeI(x, std::min(s[0].count, x + kChunkEdge + 1)),
                                               RangeI(y, std::min(s[1].count, y + kChunkEdge + 1)),
                                               RangeI(z, std::min(s[2].count, z + kChunkEdge + 1))};
                    subVolumes.push_back(box);
                    index.push_back({x / kChunkEdge, y / kChunkEdge, z / kChunkEdge});
                }
        ids.resize(subVolumes.size());
    }

    std::unique_ptr<qnvEngine> engine;
    qnvExtFieldWorkpiece& stock;
    std::vector<ChunkRangeBox> subVolumes;
    std::vector<ChunkSubVolumeIndex3> index;
    std::vector<std::vector<std::int32_t>> ids;
};

// The detection states read the sub-volume edge when they are made.
struct ScopedChunkEdge
{
    ScopedChunkEdge() : old(qnvEngineDebug::GetInstance()->m_ChunkSubVolumeSize.value)
    {
        qnvEngineDebug::GetInstance()->m_ChunkSubVolumeSize.value = kChunkEdge;
    }
    ~ScopedChunkEdge() { qnvEngineDebug::GetInstance()->m_ChunkSubVolumeSize.value = old; }
    int old;
};

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

void BM_LinkAndFloodChunkSubVolumes(benchmark::State& state)
{
    static Scene scene;
    NailPointLinker linker;
    for (bool& walk : linker.walkFlags)
        walk = true;
    const UniqueNailCreator<qnvExtFieldWorkpiece> creator(scene.stock);
    FloodFillWorkArea work;
    IdAllocator allocator;
    LocalChunkRecords records;
    ChunkIdSet kept;
    std::vector<IsolatedNailPoint> isolated;
    UnionFind yardstick;
    std::vector<std::int32_t> fresh;

    double link = 0.0, fill = 0.0, write = 0.0, unionFind = 0.0;
    std::size_t points = 0, filled = 0, chunks = 0, components = 0;
    const auto pass = [&](bool timed)
    {
        link = fill = write = unionFind = 0.0;
        points = filled = chunks = components = 0;
        kept.Clear();
        isolated.clear();
        std::int32_t isolatedCount = 0;
        for (std::size_t s = 0; s < scene.subVolumes.size(); ++s)
        {
            const ChunkRangeBox& box = scene.subVolumes[s];
            const Clock::time_point t0 = Clock::now();
            qnvNailNeighbours::LinkNailsInSubVolume(linker, scene.stock, box, nullptr);
            const Clock::time_point t1 = Clock::now();
            link += Seconds(t0, t1);
            if (linker.references.empty())
            {
                scene.ids[s].clear();
                continue;
            }
            // Each timed kernel runs kRepeats times on the same links and
            // counts its fastest run, so that the other processes of the
            // machine do not decide the ratio. A repeated fill finds what
            // the first found: the points carry the ids of the last pass.
            double bestFill = 1e30, bestUnionFind = 1e30;
            const std::size_t isolatedBefore = isolated.size();
            for (int r = 0; r < kRepeats; ++r)
            {
                fresh.clear();
                isolated.resize(isolatedBefore);
                const std::int32_t counted = isolatedCount;
                const Clock::time_point a = Clock::now();
                qnvChunkFloodFill::FloodFillAndKeepExistingIds(box, scene.index[s], linker, work, allocator,
                                                               scene.ids[s], fresh, records, kept, isolated,
                                                               isolatedCount);
                bestFill = std::min(bestFill, Seconds(a, Clock::now()));
                if (r + 1 < kRepeats)
                    isolatedCount = counted;
            }
            const Clock::time_point t2 = Clock::now();
            WriteIdsToNailPoints(linker.references, work.ids, box, creator);
            const Clock::time_point t3 = Clock::now();
            std::size_t c = 0;
            for (int r = 0; r < kRepeats; ++r)
            {
                const Clock::time_point a = Clock::now();
                c = yardstick.Run(linker);
                bestUnionFind = std::min(bestUnionFind, Seconds(a, Clock::now()));
            }
            fill += bestFill;
            write += Seconds(t2, t3);
            unionFind += bestUnionFind;
            scene.ids[s] = fresh;
            points += linker.references.size();
            ++filled;
            chunks += fresh.size();
            components += c;
            benchmark::DoNotOptimize(c);
        }
        (void)timed;
    };
    // Heals the stock and hands out the ids.
    pass(false);
    for (auto _ : state)
        pass(true);
    state.counters["subVolumes"] = double(filled);
    state.counters["nailPoints"] = double(points);
    state.counters["localChunks"] = double(chunks);
    state.counters["unionFindComponents"] = double(components);
    state.counters["link_ms"] = link * 1e3;
    state.counters["fill_ms"] = fill * 1e3;
    state.counters["write_ms"] = write * 1e3;
    state.counters["unionFind_ms"] = unionFind * 1e3;
    state.counters["fill_us_per_subVolume"] = filled > 0 ? fill * 1e6 / double(filled) : 0.0;
    state.counters["fill_points/s"] = fill > 0.0 ? double(points) / fill : 0.0;
    state.counters["fill/unionFind"] = unionFind > 0.0 ? fill / unionFind : 0.0;
}
BENCHMARK(BM_LinkAndFloodChunkSubVolumes)->Unit(benchmark::kMillisecond)->Iterations(3);

// Union-find over the material intervals of the stock as it stands.
class IntervalUnionFind : private DisjointSets
{
public:
    std::size_t Run(const qnvExtFieldWorkpiece& stock)
    {
        Scaling s[3];
        stock.GetFieldScaling(s[0], s[1], s[2]);
        std::size_t count = 0;
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& surface = stock.GetSurface(d);
            const std::size_t cells = std::size_t(surface.GetCountU()) * std::size_t(surface.GetCountV());
            m_first[d].resize(cells + 1);
            for (int j = 0; j < surface.GetCountV(); ++j)
                for (int i = 0; i < surface.GetCountU(); ++i)
                {
                    m_first[d][std::size_t(i) + std::size_t(j) * std::size_t(surface.GetCountU())] = count;
                    count += surface.GetNail(i, j)->size() / 2;
                }
            m_first[d][cells] = count;
        }
        Reset(count);
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& surface = stock.GetSurface(d);
            const int nu = surface.GetCountU(), nv = surface.GetCountV();
            for (int j = 0; j < nv; ++j)
                for (int i = 0; i < nu; ++i)
                {
                    const std::size_t a = m_first[d][std::size_t(i) + std::size_t(j) * std::size_t(nu)];
                    if (i + 1 < nu)
                        JoinOverlaps(*surface.GetNail(i, j), *surface.GetNail(i + 1, j), a,
                                     m_first[d][std::size_t(i + 1) + std::size_t(j) * std::size_t(nu)]);
                    if (j + 1 < nv)
                        JoinOverlaps(*surface.GetNail(i, j), *surface.GetNail(i, j + 1), a,
                                     m_first[d][std::size_t(i) + std::size_t(j + 1) * std::size_t(nu)]);
                }
        }
        // Every lattice point inside a Z interval joins the X and Y intervals through it.
        const qnvListSurface& zs = stock.GetSurface(2);
        const qnvListSurface& xs = stock.GetSurface(0);
        const qnvListSurface& ys = stock.GetSurface(1);
        for (int y = 0; y < s[1].count; ++y)
            for (int x = 0; x < s[0].count; ++x)
            {
                const qnvSurfaceElementList& nail = *zs.GetNail(x, y);
                const std::size_t first = m_first[2][std::size_t(x) + std::size_t(y) * std::size_t(s[0].count)];
                for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
                {
                    const float lo = zs.GetBaseOffset() + nail[k].height, hi = zs.GetBaseOffset() + nail[k + 1].height;
                    const std::int32_t z0 = std::max(0, std::int32_t(std::ceil((lo - s[2].origin) / s[2].spacing)));
                    for (std::int32_t z = z0; z < s[2].count && s[2].GetCoordinate(z) <= hi; ++z)
                    {
                        const std::uint32_t self = std::uint32_t(first + k / 2);
                        JoinAt(xs, 0, y, z, s[0].GetCoordinate(x), s[1].count, self);
                        JoinAt(ys, 1, z, x, s[1].GetCoordinate(y), s[2].count, self);
                    }
                }
            }
        std::size_t components = 0;
        for (std::size_t k = 0; k < count; ++k)
            components += Find(std::uint32_t(k)) == k ? 1u : 0u;
        return components;
    }

private:
    void JoinOverlaps(const qnvSurfaceElementList& a, const qnvSurfaceElementList& b, std::size_t fa, std::size_t fb)
    {
        std::size_t s = 0, t = 0;
        while (s + 1 < a.size() && t + 1 < b.size())
        {
            if (a[s].height < b[t + 1].height && b[t].height < a[s + 1].height)
                Join(std::uint32_t(fa + s / 2), std::uint32_t(fb + t / 2));
            if (a[s + 1].height < b[t + 1].height)
                s += 2;
            else
                t += 2;
        }
    }
    // The interval of nail (u, v) of the surface containing coordinate c.
    void JoinAt(const qnvListSurface& surface, int d, int u, int v, float c, std::int32_t countU, std::uint32_t self)
    {
        const qnvSurfaceElementList& nail = *surface.GetNail(u, v);
        const float h = c - surface.GetBaseOffset();
        for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
            if (nail[k].height <= h && h <= nail[k + 1].height)
            {
                Join(self, std::uint32_t(m_first[d][std::size_t(u) + std::size_t(v) * std::size_t(countU)] + k / 2));
                return;
            }
    }

    std::vector<std::size_t> m_first[3];
};

// The 3-axis columns: [0, h] joined with each neighbour whose top is above 0 too.
std::size_t ColumnUnionFind(const qnvFieldWorkpiece& stock, DisjointSets& sets)
{
    const int nx = stock.GetXYScalings()[0].count, ny = stock.GetXYScalings()[1].count;
    sets.Reset(std::size_t(nx) * std::size_t(ny));
    const auto full = [&](int i, int j) { return stock.GetNailHeight(i, j) > 0.0f; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
        {
            if (!full(i, j))
                continue;
            const std::uint32_t a = std::uint32_t(i + j * nx);
            if (i + 1 < nx && full(i + 1, j))
                sets.Join(a, a + 1);
            if (j + 1 < ny && full(i, j + 1))
                sets.Join(a, a + std::uint32_t(nx));
        }
    std::size_t components = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            components += full(i, j) && sets.Find(std::uint32_t(i + j * nx)) == std::uint32_t(i + j * nx) ? 1u : 0u;
    return components;
}

// The floor of the 3-axis detection: the least work its result needs. Per
// sub-volume of kChunkEdge x kChunkEdge columns a flood fill of the columns
// with material (4-neighbours) into local chunks with their point count and
// box, the local id written into every column's element; the pairs of local
// ids that meet across each border between sub-volumes; then the global
// chunks as the union of the local ones over all stored pairs. An update
// redoes only the sub-volumes of a range and the borders they touch.
class ThreeAxisChunkPrototype
{
public:
    explicit ThreeAxisChunkPrototype(qnvFieldWorkpiece& stock)
        : m_stock(stock), m_nx(stock.GetXYScalings()[0].count), m_ny(stock.GetXYScalings()[1].count),
          m_sx((m_nx + kChunkEdge - 1) / kChunkEdge), m_sy((m_ny + kChunkEdge - 1) / kChunkEdge),
          m_cells(std::size_t(m_sx) * std::size_t(m_sy)), m_borders(2 * m_cells.size()),
          m_ids(std::size_t(m_nx) * std::size_t(m_ny), -1)
    {
    }
    // Deletes the chunk with material at column (i, j) (its columns
    // emptied), then the whole detection again, as the 3-axis deletion
    // invalidates the whole field. The heights go to `saved` first.
    std::size_t DeleteAt(int i, int j, std::vector<float>& saved)
    {
        saved.resize(m_ids.size());
        const std::uint32_t root = m_sets.Find(std::uint32_t(m_ids[Index(i, j)]));
        for (int b = 0; b < m_ny; ++b)
            for (int a = 0; a < m_nx; ++a)
            {
                qnvSurfaceElement& e = At(a, b);
                saved[Index(a, b)] = e.height;
                if (e.height > 0.0f && m_sets.Find(std::uint32_t(m_ids[Index(a, b)])) == root)
                {
                    e.height = 0.0f;
                    e.vertexData.chunkId = -1;
                }
            }
        return Full();
    }
    void RestoreHeights(const std::vector<float>& saved)
    {
        for (int b = 0; b < m_ny; ++b)
            for (int a = 0; a < m_nx; ++a)
                At(a, b).height = saved[Index(a, b)];
    }
    std::size_t Full() { return Update(0, m_sx, 0, m_sy); }
    // The sub-volumes holding the columns of the box.
    std::size_t Update(const cadcam::qn3dBoundingBox<float>& box)
    {
        const Scaling& sx = m_stock.GetXYScalings()[0];
        const Scaling& sy = m_stock.GetXYScalings()[1];
        const auto cell = [](float v, const Scaling& s, int n)
        { return std::min(n - 1, std::max(0, int(std::floor((v - s.origin) / s.spacing)) / kChunkEdge)); };
        return Update(cell(box.min.x, sx, m_sx), cell(box.max.x, sx, m_sx) + 1, cell(box.min.y, sy, m_sy),
                      cell(box.max.y, sy, m_sy) + 1);
    }

private:
    struct Chunk
    {
        std::uint64_t points = 0;
        float lo[2] = {3e38f, 3e38f}, hi[3] = {-3e38f, -3e38f, -3e38f};
    };
    struct Cell
    {
        std::int32_t firstId = 0;
        std::vector<Chunk> chunks;
    };

    qnvSurfaceElement& At(int i, int j) { return m_stock.GetNail(i, j); }
    std::size_t Index(int i, int j) const { return std::size_t(i) + std::size_t(j) * std::size_t(m_nx); }

    std::size_t Update(int a0, int a1, int b0, int b1)
    {
        for (int b = b0; b < b1; ++b)
            for (int a = a0; a < a1; ++a)
                Flood(a, b);
        for (int b = std::max(0, b0 - 1); b < std::min(m_sy, b1 + 1); ++b)
            for (int a = std::max(0, a0 - 1); a < std::min(m_sx, a1 + 1); ++a)
                Borders(a, b);
        // The global chunks over all stored pairs.
        m_sets.Reset(std::size_t(m_nextId));
        for (const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs : m_borders)
            for (const auto& p : pairs)
                m_sets.Join(std::uint32_t(p.first), std::uint32_t(p.second));
        std::size_t chunks = 0;
        for (const Cell& c : m_cells)
            for (std::size_t k = 0; k < c.chunks.size(); ++k)
            {
                const std::uint32_t id = std::uint32_t(c.firstId) + std::uint32_t(k);
                chunks += m_sets.Find(id) == id ? 1u : 0u;
            }
        return chunks;
    }

    void Flood(int a, int b)
    {
        Cell& cell = m_cells[std::size_t(a) + std::size_t(b) * std::size_t(m_sx)];
        cell.chunks.clear();
        cell.firstId = m_nextId;
        const int i0 = a * kChunkEdge, i1 = std::min(m_nx, i0 + kChunkEdge);
        const int j0 = b * kChunkEdge, j1 = std::min(m_ny, j0 + kChunkEdge);
        const Scaling& sx = m_stock.GetXYScalings()[0];
        const Scaling& sy = m_stock.GetXYScalings()[1];
        m_mark.assign(std::size_t(kChunkEdge) * std::size_t(kChunkEdge), 0);
        const auto local = [&](int i, int j) { return std::size_t(i - i0) + std::size_t(j - j0) * kChunkEdge; };
        for (int j = j0; j < j1; ++j)
            for (int i = i0; i < i1; ++i)
            {
                if (m_mark[local(i, j)] != 0 || !(At(i, j).height > 0.0f))
                    continue;
                const std::int32_t id = m_nextId++;
                cell.chunks.emplace_back();
                Chunk& chunk = cell.chunks.back();
                m_stack.assign(1, {i, j});
                m_mark[local(i, j)] = 1;
                while (!m_stack.empty())
                {
                    const std::pair<int, int> p = m_stack.back();
                    m_stack.pop_back();
                    qnvSurfaceElement& e = At(p.first, p.second);
                    e.vertexData.chunkId = id;
                    m_ids[Index(p.first, p.second)] = id;
                    ++chunk.points;
                    chunk.lo[0] = std::min(chunk.lo[0], float(p.first));
                    chunk.lo[1] = std::min(chunk.lo[1], float(p.second));
                    chunk.hi[0] = std::max(chunk.hi[0], float(p.first));
                    chunk.hi[1] = std::max(chunk.hi[1], float(p.second));
                    chunk.hi[2] = std::max(chunk.hi[2], e.height);
                    const std::pair<int, int> next[4] = {{p.first - 1, p.second}, {p.first + 1, p.second},
                                                         {p.first, p.second - 1}, {p.first, p.second + 1}};
                    for (const auto& q : next)
                        if (q.first >= i0 && q.first < i1 && q.second >= j0 && q.second < j1 &&
                            m_mark[local(q.first, q.second)] == 0 && At(q.first, q.second).height > 0.0f)
                        {
                            m_mark[local(q.first, q.second)] = 1;
                            m_stack.push_back(q);
                        }
                }
                for (int k = 0; k < 2; ++k)
                {
                    const Scaling& s = k == 0 ? sx : sy;
                    chunk.lo[k] = chunk.lo[k] * s.spacing + s.origin;
                    chunk.hi[k] = chunk.hi[k] * s.spacing + s.origin;
                }
            }
    }

    // The pairs across the sub-volume's right and upper borders.
    void Borders(int a, int b)
    {
        const std::size_t c = std::size_t(a) + std::size_t(b) * std::size_t(m_sx);
        const int i0 = a * kChunkEdge, i1 = std::min(m_nx, i0 + kChunkEdge);
        const int j0 = b * kChunkEdge, j1 = std::min(m_ny, j0 + kChunkEdge);
        const auto pair = [&](std::vector<std::pair<std::int32_t, std::int32_t>>& pairs, int i, int j, int k, int l)
        {
            const qnvSurfaceElement& p = At(i, j);
            const qnvSurfaceElement& q = At(k, l);
            if (!(p.height > 0.0f) || !(q.height > 0.0f))
                return;
            const std::pair<std::int32_t, std::int32_t> e(m_ids[Index(i, j)], m_ids[Index(k, l)]);
            if (pairs.empty() || pairs.back() != e)
                pairs.push_back(e);
        };
        std::vector<std::pair<std::int32_t, std::int32_t>>& right = m_borders[2 * c];
        right.clear();
        if (a + 1 < m_sx)
            for (int j = j0; j < j1; ++j)
                pair(right, i1 - 1, j, i1, j);
        std::vector<std::pair<std::int32_t, std::int32_t>>& up = m_borders[2 * c + 1];
        up.clear();
        if (b + 1 < m_sy)
            for (int i = i0; i < i1; ++i)
                pair(up, i, j1 - 1, i, j1);
    }

    qnvFieldWorkpiece& m_stock;
    int m_nx, m_ny, m_sx, m_sy;
    std::vector<Cell> m_cells;
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> m_borders;
    // The prototype's own copy of the ids, read across borders.
    std::vector<std::int32_t> m_ids;
    std::vector<std::uint8_t> m_mark;
    std::vector<std::pair<int, int>> m_stack;
    DisjointSets m_sets;
    std::int32_t m_nextId = 0;
};

// The chunk ids of the 3-axis stock's elements, kept aside while the
// prototype writes its own, so the engine's detection is left as it was.
std::vector<std::int32_t> SaveChunkIds(qnvFieldWorkpiece& stock)
{
    std::vector<std::int32_t> ids;
    for (int j = 0; j < stock.GetXYScalings()[1].count; ++j)
        for (int i = 0; i < stock.GetXYScalings()[0].count; ++i)
            ids.push_back(stock.GetNail(i, j).vertexData.chunkId);
    return ids;
}
void RestoreChunkIds(qnvFieldWorkpiece& stock, const std::vector<std::int32_t>& ids)
{
    std::size_t k = 0;
    for (int j = 0; j < stock.GetXYScalings()[1].count; ++j)
        for (int i = 0; i < stock.GetXYScalings()[0].count; ++i)
            stock.GetNail(i, j).vertexData.chunkId = ids[k++];
}

// The plunge of the incremental case: 1 mm below the pocket floor, on a
// sub-volume corner.
constexpr float kPlungeXY = 25.6f;

cadcam::qn3dBoundingBox<float> PlungeBox()
{
    const float r = pocketjob::kRadius;
    return cadcam::qn3dBoundingBox<float>(
        Point(kPlungeXY - r, kPlungeXY - r, pocketjob::kTop - pocketjob::kDepth - 1.0f - r),
        Point(kPlungeXY + r, kPlungeXY + r, pocketjob::kTop + 1.0f));
}

void Plunge(qnvEngine& engine, float depth)
{
    engine.SetTool(enginetooltest::ToolPointer(
                       roadtest::OneFluteTool(enginetooltest::BallEnd(double(pocketjob::kRadius), 30.0))),
                   3);
    engine.Cut(At(Point(kPlungeXY, kPlungeXY, pocketjob::kTop + 5.0f)),
               At(Point(kPlungeXY, kPlungeXY, pocketjob::kTop - pocketjob::kDepth - depth)));
    engine.OnSimulationEnded();
}

template <typename Detection, typename Stock> struct UpdateScene
{
    explicit UpdateScene(std::int32_t dataModel)
        : engine(CutStock(dataModel)), stock(dynamic_cast<Stock&>(*engine->GetWorkpiece()))
    {
    }
    std::unique_ptr<qnvEngine> engine;
    Stock& stock;
};

double YardstickSeconds(qnvExtFieldWorkpiece& stock, std::size_t& components)
{
    IntervalUnionFind uf;
    const auto a = Clock::now();
    components = uf.Run(stock);
    return Seconds(a, Clock::now());
}

double YardstickSeconds(qnvFieldWorkpiece& stock, std::size_t& components)
{
    DisjointSets sets;
    const auto a = Clock::now();
    components = ColumnUnionFind(stock, sets);
    return Seconds(a, Clock::now());
}

template <typename Detection, typename Stock> void RunUpdateBench(benchmark::State& state, std::int32_t dataModel)
{
    static UpdateScene<Detection, Stock> scene(dataModel);
    const int threads = int(state.range(0));
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    const ScopedChunkEdge edge;
    double first = 0.0, incremental = 0.0, yardstick = 0.0;
    std::int32_t chunks = 0, invalid = 0;
    std::size_t components = 0;
    float depth = 1.0f;
    for (auto _ : state)
    {
        Detection detection(scene.stock, &scene.stock);
        bool flags[2];
        auto a = Clock::now();
        const ChunkUpdateResult r = detection.RecomputeChunksInInvalidSubVolumes(false, nullptr, false, flags, false);
        first = Seconds(a, Clock::now());
        chunks = r.current;
        yardstick = YardstickSeconds(scene.stock, components);
        // One more plunge, a little deeper each round.
        Plunge(*scene.engine, depth);
        depth += 0.2f;
        detection.invalidatedSpace.InvalidateSpace(PlungeBox());
        const InvalidatedSpace::Ranges& r2 = detection.invalidatedSpace.invalidSubVolumeRanges;
        invalid = std::int32_t(r2[0].GetSize() * r2[1].GetSize() * r2[2].GetSize());
        a = Clock::now();
        detection.RecomputeChunksInInvalidSubVolumes(false, nullptr, false, flags, false);
        incremental = Seconds(a, Clock::now());
    }
    omp_set_num_threads(before);
    state.counters["threads"] = threads;
    state.counters["chunks"] = chunks;
    state.counters["unionFindComponents"] = double(components);
    state.counters["first_ms"] = first * 1e3;
    state.counters["incremental_ms"] = incremental * 1e3;
    state.counters["invalidSubVolumes"] = invalid;
    state.counters["unionFind_ms"] = yardstick * 1e3;
    state.counters["first/unionFind"] = yardstick > 0.0 ? first / yardstick : 0.0;
    state.counters["unionFind/incremental"] = incremental > 0.0 ? yardstick / incremental : 0.0;
}

void BM_ChunkUpdateThreeDirections(benchmark::State& state)
{
    RunUpdateBench<qnvChunkDetectionMilling, qnvExtFieldWorkpiece>(state, 3);
}
void BM_ChunkUpdateThreeAxis(benchmark::State& state)
{
    RunUpdateBench<qnvChunkDetection3axis, qnvFieldWorkpiece>(state, 1);
}
// The prototype's three cases on the 3-axis stock beside the engine's; the
// stock's heights and ids are as the engine left them after each.
struct PrototypeTimes
{
    double first = 0.0, incremental = 0.0, deletion = 0.0;
    std::size_t chunks = 0, chunksAfterDeletion = 0;
};

template <typename Stock> void RunEngineChunksBench(benchmark::State& state, std::int32_t dataModel)
{
    const int threads = int(state.range(0));
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    const ScopedChunkEdge edge;
    // The deletion changes the stock: every run cuts its own.
    std::unique_ptr<qnvEngine> engine = CutStock(dataModel);
    Stock& stock = dynamic_cast<Stock&>(*engine->GetWorkpiece());
    double first = 0.0, incremental = 0.0, deletion = 0.0, yardstick = 0.0;
    std::int32_t chunks = 0, after = 0;
    std::int64_t deleted = 0;
    std::size_t components = 0;
    PrototypeTimes prototype;
    constexpr bool kThreeAxis = std::is_same<Stock, qnvFieldWorkpiece>::value;
    for (auto _ : state)
    {
        engine->GetWorkpiece()->GetChunkDetection().Reset();
        auto a = Clock::now();
        chunks = engine->GetNumberOfChunks();
        first = Seconds(a, Clock::now());
        yardstick = YardstickSeconds(stock, components);
        std::unique_ptr<ThreeAxisChunkPrototype> floor;
        if constexpr (kThreeAxis)
        {
            const std::vector<std::int32_t> ids = SaveChunkIds(stock);
            floor = std::make_unique<ThreeAxisChunkPrototype>(stock);
            a = Clock::now();
            prototype.chunks = floor->Full();
            prototype.first = Seconds(a, Clock::now());
            RestoreChunkIds(stock, ids);
        }
        Plunge(*engine, 1.0f);
        a = Clock::now();
        engine->GetNumberOfChunks();
        incremental = Seconds(a, Clock::now());
        if constexpr (kThreeAxis)
        {
            const std::vector<std::int32_t> ids = SaveChunkIds(stock);
            a = Clock::now();
            floor->Update(PlungeBox());
            prototype.incremental = Seconds(a, Clock::now());
            const Scaling& sx = stock.GetXYScalings()[0];
            const Scaling& sy = stock.GetXYScalings()[1];
            std::vector<float> heights;
            a = Clock::now();
            prototype.chunksAfterDeletion =
                floor->DeleteAt(int(std::lround((10.0f - sx.origin) / sx.spacing)),
                                int(std::lround((10.0f - sy.origin) / sy.spacing)), heights);
            prototype.deletion = Seconds(a, Clock::now());
            floor->RestoreHeights(heights);
            RestoreChunkIds(stock, ids);
        }
        a = Clock::now();
        deleted = engine->DeleteChunksTouching({Point(10.0f, 10.0f, 0.05f)}, 0.2f);
        after = engine->GetNumberOfChunks();
        deletion = Seconds(a, Clock::now());
    }
    omp_set_num_threads(before);
    state.counters["threads"] = threads;
    state.counters["chunks"] = chunks;
    state.counters["deleted"] = double(deleted);
    state.counters["chunksAfterDeletion"] = after;
    state.counters["unionFindComponents"] = double(components);
    state.counters["first_ms"] = first * 1e3;
    state.counters["incremental_ms"] = incremental * 1e3;
    state.counters["deletion_ms"] = deletion * 1e3;
    state.counters["unionFind_ms"] = yardstick * 1e3;
    state.counters["first/unionFind"] = yardstick > 0.0 ? first / yardstick : 0.0;
    state.counters["unionFind/incremental"] = incremental > 0.0 ? yardstick / incremental : 0.0;
    state.counters["deletion/unionFind"] = yardstick > 0.0 ? deletion / yardstick : 0.0;
    if (kThreeAxis)
    {
        state.counters["prototypeChunks"] = double(prototype.chunks);
        state.counters["prototypeChunksAfterDeletion"] = double(prototype.chunksAfterDeletion);
        state.counters["prototypeFirst_ms"] = prototype.first * 1e3;
        state.counters["prototypeIncremental_ms"] = prototype.incremental * 1e3;
        state.counters["prototypeDeletion_ms"] = prototype.deletion * 1e3;
        state.counters["prototypeFirst/unionFind"] = yardstick > 0.0 ? prototype.first / yardstick : 0.0;
        state.counters["unionFind/prototypeIncremental"] =
            prototype.incremental > 0.0 ? yardstick / prototype.incremental : 0.0;
        state.counters["prototypeDeletion/unionFind"] = yardstick > 0.0 ? prototype.deletion / yardstick : 0.0;
    }
}

void BM_EngineChunksThreeDirections(benchmark::State& state)
{
    RunEngineChunksBench<qnvExtFieldWorkpiece>(state, 3);
}
void BM_EngineChunksThreeAxis(benchmark::State& state) { RunEngineChunksBench<qnvFieldWorkpiece>(state, 1); }

struct ScopedEngineSetting
{
    ScopedEngineSetting(qnvSetting<bool> qnvEngineDebug::*member, bool value)
        : m_member(member), m_old((qnvEngineDebug::GetInstance()->*member).value)
    {
        (qnvEngineDebug::GetInstance()->*member).value = value;
    }
    ~ScopedEngineSetting() { (qnvEngineDebug::GetInstance()->*m_member).value = m_old; }
    qnvSetting<bool> qnvEngineDebug::*m_member;
    bool m_old;
};

void BM_OlderChunkDetection(benchmark::State& state)
{
    const bool merge = state.range(0) != 0;
    std::unique_ptr<qnvEngine> engine = CutStock(3);
    qnvExtFieldWorkpiece& stock = dynamic_cast<qnvExtFieldWorkpiece&>(*engine->GetWorkpiece());
    const ScopedEngineSetting mergeSmall(&qnvEngineDebug::m_MarkPartsMergeSmall, merge);
    double newer = 0.0;
    std::int32_t newerChunks = 0;
    {
        const ScopedChunkEdge edge;
        stock.GetChunkDetection().Reset();
        const auto a = Clock::now();
        newerChunks = engine->GetNumberOfChunks();
        newer = Seconds(a, Clock::now());
    }
    const ScopedEngineSetting older(&qnvEngineDebug::m_NewChunk, false);
    const double memoryBefore = double(stock.GetMemoryUsage());
    double memoryAfter = 0.0, best = 1e30, total = 0.0;
    std::int64_t chunks = 0;
    int runs = 0;
    for (auto _ : state)
    {
        // A new counter value: the cached count is stale.
        ++*engine->GetStockChangeCounter();
        const auto a = Clock::now();
        chunks = engine->MarkChunks();
        const double t = Seconds(a, Clock::now());
        best = std::min(best, t);
        total += t;
        ++runs;
        if (memoryAfter == 0.0)
            memoryAfter = double(stock.GetMemoryUsage());
    }
    std::size_t components = 0;
    double yardstick = 1e30;
    for (int k = 0; k < kRepeats; ++k)
        yardstick = std::min(yardstick, YardstickSeconds(stock, components));
    state.counters["mergeSmall"] = merge ? 1 : 0;
    state.counters["chunks"] = double(chunks);
    state.counters["newChunkCount"] = newerChunks;
    state.counters["unionFindComponents"] = double(components);
    state.counters["markChunks_ms"] = best * 1e3;
    state.counters["markChunksMean_ms"] = runs > 0 ? total / runs * 1e3 : 0.0;
    state.counters["newChunkFirst_ms"] = newer * 1e3;
    state.counters["unionFind_ms"] = yardstick * 1e3;
    state.counters["markChunks/unionFind"] = yardstick > 0.0 ? best / yardstick : 0.0;
    state.counters["newChunkFirst/unionFind"] = yardstick > 0.0 ? newer / yardstick : 0.0;
    state.counters["memoryBefore_MB"] = memoryBefore / 1048576.0;
    state.counters["memoryAfter_MB"] = memoryAfter / 1048576.0;
}

void BM_OlderChunkDeletion(benchmark::State& state)
{
    double deletion = 0.0, yardstick = 0.0;
    std::int64_t deleted = 0, after = 0;
    std::size_t components = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<qnvEngine> engine = CutStock(3);
        qnvExtFieldWorkpiece& stock = dynamic_cast<qnvExtFieldWorkpiece&>(*engine->GetWorkpiece());
        yardstick = YardstickSeconds(stock, components);
        const ScopedEngineSetting older(&qnvEngineDebug::m_NewChunk, false);
        state.ResumeTiming();
        const auto a = Clock::now();
        deleted = engine->DeleteChunksTouching({Point(10.0f, 10.0f, 0.05f)}, 0.2f);
        deletion = Seconds(a, Clock::now());
        state.PauseTiming();
        after = engine->MarkChunks();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["deleted"] = double(deleted);
    state.counters["chunksAfterDeletion"] = double(after);
    state.counters["unionFindComponents"] = double(components);
    state.counters["deletion_ms"] = deletion * 1e3;
    state.counters["unionFind_ms"] = yardstick * 1e3;
    state.counters["deletion/unionFind"] = yardstick > 0.0 ? deletion / yardstick : 0.0;
}

// The same box never cut: every cell still shares its direction's default
// nail until the detector gives it a private copy.
void BM_OlderChunkDetectionUncut(benchmark::State& state)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    qnvEngineDebug::SetDefaultSettingsFilePath(
        misc::qnstring(folder + "/ChunkDetectionBench-no-such-folder/ArdevalEngine.ini"));
    auto engine = std::make_unique<qnvEngine>();
    engine->ForceDataModel(3);
    engine->SetPrecision(pocketjob::kSpacing);
    const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
    engine->SetStockCube(Point(0, 0, 0), Point(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop), none, noneMax);
    qnvExtFieldWorkpiece& stock = dynamic_cast<qnvExtFieldWorkpiece&>(*engine->GetWorkpiece());
    const ScopedEngineSetting older(&qnvEngineDebug::m_NewChunk, false);
    const double memoryBefore = double(stock.GetMemoryUsage());
    double memoryAfter = 0.0, best = 1e30;
    std::int64_t chunks = 0;
    for (auto _ : state)
    {
        ++*engine->GetStockChangeCounter();
        const auto a = Clock::now();
        chunks = engine->MarkChunks();
        best = std::min(best, Seconds(a, Clock::now()));
        if (memoryAfter == 0.0)
            memoryAfter = double(stock.GetMemoryUsage());
    }
    std::size_t components = 0;
    const double yardstick = YardstickSeconds(stock, components);
    state.counters["chunks"] = double(chunks);
    state.counters["unionFindComponents"] = double(components);
    state.counters["markChunks_ms"] = best * 1e3;
    state.counters["unionFind_ms"] = yardstick * 1e3;
    state.counters["markChunks/unionFind"] = yardstick > 0.0 ? best / yardstick : 0.0;
    state.counters["memoryBefore_MB"] = memoryBefore / 1048576.0;
    state.counters["memoryAfter_MB"] = memoryAfter / 1048576.0;
}

BENCHMARK(BM_OlderChunkDetection)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OlderChunkDetectionUncut)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OlderChunkDeletion)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChunkUpdateThreeAxis)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChunkUpdateThreeDirections)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EngineChunksThreeAxis)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EngineChunksThreeDirections)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

// The bytes of the surface elements of the half at x > 50 copied once.
[[gnu::noinline]] double HalfCopySeconds(const qnvExtFieldWorkpiece& stock, std::size_t& bytes)
{
    // Runs of elements: whole Y and Z nails beyond x = 50, the X nails' elements beyond it.
    std::vector<std::pair<const qnvSurfaceElement*, std::size_t>> runs;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                const qnvSurfaceElementList& nail = *s.GetNail(i, j);
                if (nail.empty())
                    continue;
                if (d == 0)
                {
                    std::size_t k = 0;
                    while (k < nail.size() && nail[k].height + s.GetBaseOffset() <= 50.0f)
                        ++k;
                    if (k < nail.size())
                        runs.emplace_back(nail.data() + k, nail.size() - k);
                    continue;
                }
                const float x = d == 1 ? s.GetScalingV().GetCoordinate(j) : s.GetScalingU().GetCoordinate(i);
                if (x > 50.0f)
                    runs.emplace_back(nail.data(), nail.size());
            }
    }
    std::size_t count = 0;
    for (const auto& r : runs)
        count += r.second;
    bytes = count * sizeof(qnvSurfaceElement);
    std::vector<qnvSurfaceElement> copy(count);
    const auto a = Clock::now();
    std::size_t at = 0;
    for (const auto& r : runs)
    {
        std::memcpy(static_cast<void*>(copy.data() + at), r.first, r.second * sizeof(qnvSurfaceElement));
        at += r.second;
    }
    const double seconds = Seconds(a, Clock::now());
    benchmark::DoNotOptimize(copy.data());
    return seconds;
}

// The least walk a split-off of the chunk with global id `id` needs: every
// cell of the three surfaces in memory order, each element's chunk tested
// through a per-local-id table; a nail wholly of the chunk is handed over
// by its pointer, a partial one has its chunk's elements copied out.
[[gnu::noinline]] double FloorWalkSeconds(qnvExtFieldWorkpiece& stock, std::int32_t id, std::size_t& handedOver)
{
    const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    std::vector<std::uint8_t> chosen(lookup.localToGlobal->size() + 1, 0);
    chosen[0] = lookup.defaultGlobalId == id ? 1 : 0;
    for (std::size_t l = 0; l < lookup.localToGlobal->size(); ++l)
        chosen[l + 1] = (*lookup.localToGlobal)[l] == id ? 1 : 0;
    std::vector<const qnvSurfaceElementList*> whole;
    std::vector<qnvSurfaceElement> parts;
    whole.reserve(1u << 20);
    const auto a = Clock::now();
    for (int d = 0; d < 3; ++d)
        for (const qnvListSurface::Cell nail : stock.GetSurface(d).GetCells())
        {
            std::size_t accepted = 0;
            for (const qnvSurfaceElement& e : *nail)
            {
                const std::int32_t c = e.vertexData.chunkId;
                accepted += c >= 0 && std::size_t(c) < chosen.size() ? chosen[std::size_t(c)] : 0;
            }
            if (accepted == 0)
                continue;
            if (accepted == nail->size())
            {
                whole.push_back(nail);
                continue;
            }
            for (const qnvSurfaceElement& e : *nail)
            {
                const std::int32_t c = e.vertexData.chunkId;
                if (c >= 0 && std::size_t(c) < chosen.size() && chosen[std::size_t(c)] != 0)
                    parts.push_back(e);
            }
        }
    const double seconds = Seconds(a, Clock::now());
    handedOver = whole.size();
    benchmark::DoNotOptimize(parts.data());
    return seconds;
}

// The least code that gives a split-off's cells and its merge back, on the
// stock's own nails in place (so with their memory layout): every cell of
// the three surfaces in memory order, each element judged through a
// per-local-id table; a nail wholly of the chunk is handed over by its
// pointer with its ids translated, a partial one has its chunk's elements
// taken into a new nail; the merge translates the ids back, hands whole
// nails back into empty cells and folds the rest in height order, the moved
// elements after those of equal height, which leaves the stock as it was.
// Sentinel cells stay.
struct FloorTransfer
{
    double split = 0.0;
    double merge = 0.0;
    bool restored = false;
};

[[gnu::noinline]] FloorTransfer FloorTransferSeconds(qnvExtFieldWorkpiece& stock, std::int32_t id)
{
    using Nail = qnvSurfaceElementList;
    const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    std::vector<std::uint8_t> chosen(lookup.localToGlobal->size() + 1, 0);
    std::vector<std::int32_t> translated(chosen.size(), 0);
    chosen[0] = lookup.defaultGlobalId == id ? 1 : 0;
    for (std::size_t l = 0; l < lookup.localToGlobal->size(); ++l)
    {
        chosen[l + 1] = (*lookup.localToGlobal)[l] == id ? 1 : 0;
        translated[l + 1] = std::int32_t(l + 1);
    }
    std::size_t before = 0;
    for (int d = 0; d < 3; ++d)
        for (const qnvListSurface::Cell nail : stock.GetSurface(d).GetCells())
            before += nail->size();
    FloorTransfer result;
    std::vector<std::vector<Nail*>> target(3);
    auto a = Clock::now();
    for (int d = 0; d < 3; ++d)
    {
        qnvListSurface& surface = stock.GetSurface(d);
        Nail* const empty = const_cast<Nail*>(surface.GetEmptyNail());
        const Nail* const full = surface.GetDefaultNail();
        const std::size_t n = surface.GetCells().size();
        qnvListSurface::Cell* const from = n == 0 ? nullptr : surface.GetNailSlot(0, 0);
        std::vector<Nail*>& to = target[size_t(d)];
        to.assign(n, empty);
        for (std::size_t c = 0; c < n; ++c)
        {
            // Asked for ahead as the library's walks do.
            if (c + 32 < n)
                __builtin_prefetch(from[c + 32]);
            if (c + 16 < n)
            {
                __builtin_prefetch(from[c + 16]->data());
                __builtin_prefetch(reinterpret_cast<const char*>(from[c + 16]->data()) + 64);
            }
            Nail& nail = *from[c];
            std::size_t accepted = 0;
            for (const qnvSurfaceElement& e : nail)
            {
                const std::int32_t k = e.vertexData.chunkId;
                accepted += k >= 0 && std::size_t(k) < chosen.size() ? chosen[std::size_t(k)] : 0;
            }
            if (accepted == 0 || from[c] == full)
                continue;
            if (accepted == nail.size())
            {
                to[c] = from[c];
                from[c] = empty;
                for (qnvSurfaceElement& e : *to[c])
                    if (e.vertexData.chunkId >= 1)
                        e.vertexData.chunkId = translated[std::size_t(e.vertexData.chunkId)];
                continue;
            }
            Nail* part = new Nail;
            part->reserve(accepted);
            std::size_t kept = 0;
            for (const qnvSurfaceElement& e : nail)
            {
                const std::int32_t k = e.vertexData.chunkId;
                if (k >= 0 && std::size_t(k) < chosen.size() && chosen[std::size_t(k)] != 0)
                {
                    part->push_back(e);
                    if (k >= 1)
                        part->back().vertexData.chunkId = translated[std::size_t(k)];
                }
                else
                    nail[kept++] = e;
            }
            nail.resize(kept);
            to[c] = part;
        }
    }
    result.split = Seconds(a, Clock::now());
    a = Clock::now();
    for (int d = 0; d < 3; ++d)
    {
        qnvListSurface& surface = stock.GetSurface(d);
        Nail* const empty = const_cast<Nail*>(surface.GetEmptyNail());
        std::vector<Nail*>& from = target[size_t(d)];
        qnvListSurface::Cell* const back = from.empty() ? nullptr : surface.GetNailSlot(0, 0);
        for (std::size_t c = 0; c < from.size(); ++c)
        {
            if (c + 32 < from.size())
            {
                __builtin_prefetch(from[c + 32]);
                __builtin_prefetch(back[c + 32]);
            }
            if (c + 16 < from.size())
                __builtin_prefetch(from[c + 16]->data());
            if (from[c]->empty())
                continue;
            // The merged elements take the receiving stock's ids.
            for (qnvSurfaceElement& e : *from[c])
                if (e.vertexData.chunkId >= 1)
                    e.vertexData.chunkId = translated[std::size_t(e.vertexData.chunkId)];
            if (back[c]->empty())
            {
                back[c] = from[c];
                from[c] = empty;
                continue;
            }
            Nail& into = *back[c];
            const std::size_t n = into.size();
            into.insert(into.end(), from[c]->begin(), from[c]->end());
            std::inplace_merge(into.begin(), into.begin() + std::ptrdiff_t(n), into.end(),
                               [](const qnvSurfaceElement& x, const qnvSurfaceElement& y) { return x.height < y.height; });
            delete from[c];
            from[c] = empty;
        }
    }
    result.merge = Seconds(a, Clock::now());
    std::size_t after = 0;
    for (int d = 0; d < 3; ++d)
        for (const qnvListSurface::Cell nail : stock.GetSurface(d).GetCells())
            after += nail->size();
    result.restored = after == before;
    return result;
}

// The least reading any render update of the moved half needs: every nail
// of the half box in both stocks, each element's height once (the group
// summaries are built from them), in memory order, with the nails and
// their elements asked for ahead as the library's walks do.
[[gnu::noinline]] double HalfHeightsReadSeconds(const qnvExtFieldWorkpiece& a, const qnvExtFieldWorkpiece& b,
                                                float& sum)
{
    const auto start = Clock::now();
    float total = 0.0f;
    for (const qnvExtFieldWorkpiece* stock : {&a, &b})
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& s = stock->GetSurface(d);
            const std::vector<qnvListSurface::Cell>& cells = s.GetCells();
            const std::size_t n = cells.size();
            std::size_t index = 0;
            for (int j = 0; j < s.GetCountV(); ++j)
                for (int i = 0; i < s.GetCountU(); ++i, ++index)
                {
                    if (index + 32 < n)
                        __builtin_prefetch(cells[index + 32]);
                    if (index + 16 < n)
                        __builtin_prefetch(cells[index + 16]->data());
                    if (d != 0)
                    {
                        const float x = d == 1 ? s.GetScalingV().GetCoordinate(j) : s.GetScalingU().GetCoordinate(i);
                        if (x <= 50.0f)
                            continue;
                    }
                    for (const qnvSurfaceElement& e : *cells[index])
                        total += e.height;
                }
        }
    sum = total;
    return Seconds(start, Clock::now());
}

// The steps after a move that the move cannot leave out, on the two stocks
// and the moved half: the render managers hear the box and update after the
// cut (ours), and the plain height read that any such update needs.
struct AfterMove
{
    double render = 0.0;
    double heightsRead = 0.0;
    float heightSum = 0.0f;
};

[[gnu::noinline]] AfterMove AfterMoveSeconds(qnvExtFieldWorkpiece& source, qnvExtFieldWorkpiece& target)
{
    AfterMove result;
    qnvStockChangeRegion half;
    cadcam::qn3dBoundingBox<float> box;
    box.SetFromPoints(target.GetWorldBoxMin(), target.GetWorldBoxMax());
    box.min.x = 50.0f;
    half.AddBox(box);
    const auto a = Clock::now();
    half.ApplyToWorkpiece(source);
    half.ApplyToWorkpiece(target);
    result.render = Seconds(a, Clock::now());
    result.heightsRead = HalfHeightsReadSeconds(source, target, result.heightSum);
    return result;
}

// Per chunk and direction the smallest gap to another chunk's material.
[[gnu::noinline]] double GapScanSeconds(qnvExtFieldWorkpiece& stock, float& smallest)
{
    const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    std::map<std::pair<std::int32_t, int>, float> gaps;
    const auto a = Clock::now();
    for (int d = 0; d < 3; ++d)
        for (const qnvListSurface::Cell nail : stock.GetSurface(d).GetCells())
            for (std::size_t k = 1; k + 1 < nail->size(); k += 2)
            {
                const std::int32_t lower = TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId,
                                                                         (*nail)[k].vertexData.chunkId);
                const std::int32_t upper = TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId,
                                                                         (*nail)[k + 1].vertexData.chunkId);
                if (lower == upper)
                    continue;
                const float gap = (*nail)[k + 1].height - (*nail)[k].height;
                float& up = gaps.emplace(std::make_pair(lower, d), 3e38f).first->second;
                up = std::min(up, gap);
                float& down = gaps.emplace(std::make_pair(upper, d + 3), 3e38f).first->second;
                down = std::min(down, gap);
            }
    const double seconds = Seconds(a, Clock::now());
    smallest = 3e38f;
    for (const auto& g : gaps)
        smallest = std::min(smallest, g.second);
    return seconds;
}

// The least code that gives the movability records: a nail of one local id
// cannot block, so every nail's ids are compared once, and only the nails
// of more than one id are walked, both ways, per chunk and element as the
// records are defined. Returns the seconds; `same` tells whether the records
// equal the processor's.
[[gnu::noinline]] double MovabilityFloorSeconds(qnvExtFieldWorkpiece& stock,
                                                const ChunkMovabilityProcessorWithCaching& processor, bool& same,
                                                double& idCheckSeconds)
{
    const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    const std::vector<std::int32_t> ids = stock.GetChunkDetection().GetGlobalChunkIds();
    struct Entry
    {
        float clearance = -1.0f;
        std::int32_t blocking = -1;
    };
    std::vector<Entry> entries(ids.size() * 6);
    // Its necessary part alone, a lower bound: every nail's ids compared.
    auto a = Clock::now();
    std::size_t mixed = 0;
    for (int d = 0; d < 3; ++d)
        for (const qnvListSurface::Cell cell : stock.GetSurface(d).GetCells())
        {
            const qnvSurfaceElementList& nail = *cell;
            const std::size_t n = nail.size();
            std::size_t k = 1;
            while (k < n && nail[k].vertexData.chunkId == nail[0].vertexData.chunkId)
                ++k;
            mixed += n >= 2 && k < n ? 1 : 0;
        }
    idCheckSeconds = Seconds(a, Clock::now());
    benchmark::DoNotOptimize(mixed);
    a = Clock::now();
    for (int d = 0; d < 3; ++d)
        for (const qnvListSurface::Cell cell : stock.GetSurface(d).GetCells())
        {
            const qnvSurfaceElementList& nail = *cell;
            const std::size_t n = nail.size();
            if (n < 2)
                continue;
            std::size_t k = 1;
            while (k < n && nail[k].vertexData.chunkId == nail[0].vertexData.chunkId)
                ++k;
            if (k == n)
                continue;
            for (std::size_t t = 0; t < ids.size(); ++t)
                for (const bool up : {true, false})
                {
                    Entry& entry = entries[t * 6 + std::size_t(up ? d : d + 3)];
                    bool seen = false;
                    float face = 0.0f;
                    for (std::size_t s = 0; s < n; ++s)
                    {
                        const qnvSurfaceElement& e = nail[up ? s : n - 1 - s];
                        const std::int32_t g =
                            TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, e.vertexData.chunkId);
                        if (g == ids[t])
                        {
                            if (up ? e.vertexData.normal[2] >= 0.0f : e.vertexData.normal[2] < 0.0f)
                            {
                                seen = true;
                                face = e.height;
                            }
                        }
                        else if (seen)
                        {
                            const float gap = std::fabs(e.height - face);
                            if (entry.clearance == -1.0f || entry.clearance > gap)
                            {
                                entry.clearance = gap;
                                entry.blocking = g;
                            }
                        }
                    }
                }
        }
    const double seconds = Seconds(a, Clock::now());
    std::vector<ChunkMovability> records;
    processor.GetAllMovabilities(records);
    same = records.size() == ids.size();
    for (std::size_t t = 0; same && t < ids.size(); ++t)
        for (int slot = 0; slot < 6; ++slot)
        {
            const Entry& e = entries[t * 6 + std::size_t(slot)];
            const auto& r = records[t].entries[slot];
            same = same && records[t].chunkId == ids[t] &&
                   (e.blocking == -1 ? r.blockingChunk == -1 && r.distance == 3e38f
                                     : r.blockingChunk == e.blocking && r.distance == e.clearance);
        }
    return seconds;
}

// Processor time: the machine is shared, and every step here runs on one thread.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void BM_ChunksBetweenStocks(benchmark::State& state)
{
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    const ScopedChunkEdge edge;
    std::unique_ptr<qnvEngine> engine = CutStock(3);
    std::unique_ptr<qnvEngine> replacement = CutStock(3);
    auto& stock = dynamic_cast<qnvExtFieldWorkpiece&>(*engine->GetWorkpiece());
    double split = 0.0, merge = 0.0, copy = 0.0, floor = 0.0, movability = 0.0, scan = 0.0, zoom = 0.0;
    double splitCpu = 0.0, mergeCpu = 0.0, floorCpuSeconds = 0.0, mergeRender = 0.0, heightsRead = 0.0;
    double splitRender = 0.0, splitHeightsRead = 0.0, engineCopy = 0.0;
    float heightSum = 0.0f;
    double connections = 0.0;
    bool connectionsKept = false;
    FloorTransfer floorTransfer;
    double movabilityFloor = 0.0, idCheck = 0.0;
    bool movabilityFloorSame = false;
    std::size_t bytes = 0, handedOver = 0;
    std::int32_t chunks = 0, splitChunks = 0, merged = 0, zoomed = 0;
    float smallest = 0.0f;
    for (auto _ : state)
    {
        chunks = engine->GetNumberOfChunks();
        std::vector<std::int32_t> right;
        engine->FindChunksAtPositions({Point(75.0f, 50.0f, 0.0f)}, 0.2f, right);
        copy = HalfCopySeconds(stock, bytes);
        floor = right.empty() ? 0.0 : FloorWalkSeconds(stock, right[0], handedOver);
        const double floorCpu = CpuSeconds();
        if (!right.empty())
            FloorWalkSeconds(stock, right[0], handedOver);
        floorCpuSeconds = CpuSeconds() - floorCpu;
        if (!right.empty())
            floorTransfer = FloorTransferSeconds(stock, right[0]);
        // The engine copy a split-off starts with: a structure-only stream.
        auto a = Clock::now();
        {
            qnvEngine copyOnly;
            qnSimulationCopyStream stream(1, qnSimulationCopyStream::kEngineBlockSize,
                                          qnSimulationCopyStream::kEngineBlockSize);
            SaveEngineState(*engine, stream);
            copyOnly.LoadEngineSnapshot(stream);
            engineCopy = Seconds(a, Clock::now());
        }
        qnvEngine target;
        a = Clock::now();
        double cpu = CpuSeconds();
        engine->SplitOffChunksWithIds(target, right);
        split = Seconds(a, Clock::now());
        splitCpu = CpuSeconds() - cpu;
        {
            const AfterMove after =
                AfterMoveSeconds(stock, dynamic_cast<qnvExtFieldWorkpiece&>(*target.GetWorkpiece()));
            splitRender = after.render;
            splitHeightsRead = after.heightsRead;
            heightSum += after.heightSum;
        }
        splitChunks = target.GetNumberOfChunks();
        engine->GetNumberOfChunks();
        a = Clock::now();
        cpu = CpuSeconds();
        engine->MergeChunksAfterSplit(target);
        merge = Seconds(a, Clock::now());
        mergeCpu = CpuSeconds() - cpu;
        {
            const AfterMove after =
                AfterMoveSeconds(dynamic_cast<qnvExtFieldWorkpiece&>(*target.GetWorkpiece()), stock);
            mergeRender = after.render;
            heightsRead = after.heightsRead;
            heightSum += after.heightSum;
            // The detection-data move ends with the connection rebuild of
            // both grids; on grids the merge left it finds nothing to change.
            connectionsKept = true;
            a = Clock::now();
            for (qnvWorkpiece* w : {target.GetWorkpiece(), engine->GetWorkpiece()})
            {
                const ChunkDetectionDataView view = w->GetChunkDetection().GetDetectionData();
                if (view.grid != nullptr)
                    connectionsKept = !UpdateAllFaceConnections(*view.grid) && connectionsKept;
            }
            connections = Seconds(a, Clock::now());
        }
        merged = engine->GetNumberOfChunks();

        ChunkMovabilityProcessorWithCaching processor;
        a = Clock::now();
        processor.Update(1, stock);
        movability = Seconds(a, Clock::now());
        scan = GapScanSeconds(stock, smallest);
        movabilityFloor = MovabilityFloorSeconds(stock, processor, movabilityFloorSame, idCheck);

        engine->DeleteChunksTouching({Point(10.0f, 10.0f, 0.05f)}, 0.2f);
        replacement->GetNumberOfChunks();
        qnvWorkpiece& fresh = *replacement->GetWorkpiece();
        cadcam::qn3dBoundingBox<float> box;
        box.SetFromPoints(fresh.GetWorldBoxMin(), fresh.GetWorldBoxMax());
        a = Clock::now();
        qnvChunkOperations::ChunkZoom(stock, fresh, box, replacement->GetSimulationList());
        zoom = Seconds(a, Clock::now());
        zoomed = replacement->GetNumberOfChunks();
    }
    omp_set_num_threads(before);
    state.counters["chunks"] = chunks;
    state.counters["splitOffChunks"] = splitChunks;
    state.counters["chunksAfterMerge"] = merged;
    state.counters["chunksAfterZoom"] = zoomed;
    state.counters["movedMB"] = double(bytes) / 1048576.0;
    state.counters["copy_ms"] = copy * 1e3;
    state.counters["splitOff_ms"] = split * 1e3;
    state.counters["merge_ms"] = merge * 1e3;
    state.counters["splitOff/copy"] = copy > 0.0 ? split / copy : 0.0;
    state.counters["merge/copy"] = copy > 0.0 ? merge / copy : 0.0;
    state.counters["floorWalk_ms"] = floor * 1e3;
    state.counters["splitOffCpu_ms"] = splitCpu * 1e3;
    state.counters["mergeCpu_ms"] = mergeCpu * 1e3;
    state.counters["floorWalkCpu_ms"] = floorCpuSeconds * 1e3;
    state.counters["wholeNailsHandedOver"] = double(handedOver);
    state.counters["splitOff/floorWalk"] = floor > 0.0 ? split / floor : 0.0;
    state.counters["floorSplitOff_ms"] = floorTransfer.split * 1e3;
    state.counters["floorMerge_ms"] = floorTransfer.merge * 1e3;
    state.counters["floorRestored"] = floorTransfer.restored ? 1 : 0;
    state.counters["floorSplitOff/copy"] = copy > 0.0 ? floorTransfer.split / copy : 0.0;
    state.counters["floorMerge/copy"] = copy > 0.0 ? floorTransfer.merge / copy : 0.0;
    state.counters["splitOff/floorSplitOff"] = floorTransfer.split > 0.0 ? split / floorTransfer.split : 0.0;
    state.counters["merge/floorMerge"] = floorTransfer.merge > 0.0 ? merge / floorTransfer.merge : 0.0;
    // The split-off's floors as the merge's below, each with the engine copy
    // it starts with (its detection data stay).
    const double floorSplitRender = floorTransfer.split + splitRender + engineCopy;
    const double floorSplitRead = floorTransfer.split + splitHeightsRead + engineCopy;
    state.counters["engineCopy_ms"] = engineCopy * 1e3;
    state.counters["splitOffRender_ms"] = splitRender * 1e3;
    state.counters["splitOffHeightsRead_ms"] = splitHeightsRead * 1e3;
    state.counters["floorSplitOffWithRender/copy"] = copy > 0.0 ? floorSplitRender / copy : 0.0;
    state.counters["splitOff/floorSplitOffWithRender"] = floorSplitRender > 0.0 ? split / floorSplitRender : 0.0;
    state.counters["floorSplitOffWithRead/copy"] = copy > 0.0 ? floorSplitRead / copy : 0.0;
    state.counters["merge/floorWalk"] = floor > 0.0 ? merge / floor : 0.0;
    // The stripped merge with the render step it cannot leave out.
    const double floorMergeAll = floorTransfer.merge + mergeRender;
    state.counters["mergeRender_ms"] = mergeRender * 1e3;
    state.counters["mergeRender/copy"] = copy > 0.0 ? mergeRender / copy : 0.0;
    state.counters["floorMergeWithRender_ms"] = floorMergeAll * 1e3;
    state.counters["floorMergeWithRender/copy"] = copy > 0.0 ? floorMergeAll / copy : 0.0;
    state.counters["merge/floorMergeWithRender"] = floorMergeAll > 0.0 ? merge / floorMergeAll : 0.0;
    // A floor that owes nothing to the render manager's code: the stripped
    // merge, one read of the heights its update must look at, and the
    // connection rebuild the detection-data move ends with.
    const double floorMergeRead = floorTransfer.merge + heightsRead + connections;
    state.counters["connectionRebuild_ms"] = connections * 1e3;
    state.counters["connectionsKept"] = connectionsKept ? 1 : 0;
    state.counters["halfHeightsRead_ms"] = heightsRead * 1e3;
    state.counters["floorMergeWithRead_ms"] = floorMergeRead * 1e3;
    state.counters["floorMergeWithRead/copy"] = copy > 0.0 ? floorMergeRead / copy : 0.0;
    benchmark::DoNotOptimize(heightSum);
    state.counters["movability_ms"] = movability * 1e3;
    state.counters["gapScan_ms"] = scan * 1e3;
    state.counters["movability/scan"] = scan > 0.0 ? movability / scan : 0.0;
    state.counters["movabilityFloor_ms"] = movabilityFloor * 1e3;
    state.counters["movabilityFloorSame"] = movabilityFloorSame ? 1 : 0;
    state.counters["idCheck_ms"] = idCheck * 1e3;
    state.counters["idCheck/scan"] = scan > 0.0 ? idCheck / scan : 0.0;
    state.counters["movabilityFloor/scan"] = scan > 0.0 ? movabilityFloor / scan : 0.0;
    state.counters["movability/movabilityFloor"] = movabilityFloor > 0.0 ? movability / movabilityFloor : 0.0;
    state.counters["smallestGap"] = smallest;
    state.counters["zoom_ms"] = zoom * 1e3;
}
BENCHMARK(BM_ChunksBetweenStocks)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
