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
#include "PocketEngine.h"

#include <qnArdevalCore/chunks/qnvChunkFloodFill.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvNailPointLinker.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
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

std::unique_ptr<qnvEngine> CutStock()
{
    auto engine = pocketengine::CutPocket("ChunkDetectionBench");
    engine->SetTool(
        enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::Cylinder(kSlotRadius, 0.0, 30.0))),
        2);
    const float x = pocketjob::kSide / 2.0f;
    engine->Cut(At(Point(x, -5.0f, -1.0f)), At(Point(x, pocketjob::kSide + 5.0f, -1.0f)));
    engine->OnSimulationEnded();
    return engine;
}

// The yardstick over the linker's points; the number of components with links.
class UnionFind
{
public:
    std::size_t Run(const NailPointLinker& linker)
    {
        const std::vector<NailPointReference>& points = linker.references;
        const std::size_t n = points.size();
        m_parent.resize(n);
        std::iota(m_parent.begin(), m_parent.end(), 0u);
        m_size.assign(n, 1u);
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

private:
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

    std::vector<std::uint32_t> m_parent;
    std::vector<std::uint32_t> m_size;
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
} // namespace
