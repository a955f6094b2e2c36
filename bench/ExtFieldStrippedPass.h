#pragma once
// The stripped render pass: the least code that hands over the same
// triangles as the render manager's full pass over a stock that needs no
// heal. The same sub-volumes in the same batches of twenty, each set up and
// triangulated on a worker as the manager does it (its move reader
// included) and given the steps of its repair that read nothing but its own
// triangles, then the same serial T-vertex repair through the pool's
// pending map and the same hand-over; no selector, records, heal
// bookkeeping, colour search, timers, memory checks or progress. Timed
// beside PrepareRender it shows what the fixed results leave to gain.
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/engine/qnvEngineInterface.h>
#include <qnArdevalCore/rendering/qnvFieldRenderSubVolumes3d.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>
#include <qnArdevalCore/triangulation/qnvCollectTrianglePool.h>

#include <omp.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace extfieldstrippedpass
{
using namespace Ardeval;

struct Options
{
    int threads = 1;
    // The manager's: subdivision strategy, mesh quality, edge weight,
    // decimation switch, the alpha of every sub-volume's colour.
    std::int32_t strategy = 0;
    std::int32_t meshQuality = 0;
    float weight = 0.0f;
    bool decimation = false;
    std::uint8_t alpha = 255;
};

// Thread CPU seconds of a pass: per batch each entry's set-up and
// triangulation, and all the calling thread does outside the loop.
struct Profile
{
    std::vector<std::vector<double>> entries;
    double serial = 0.0;
};

inline double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The loop's makespan on `threads` workers that each take the next entry
// when free (the dynamic schedule of chunk 1), summed over the batches.
inline double LoopMakespan(const Profile& profile, int threads)
{
    double sum = 0.0;
    std::vector<double> free;
    for (const std::vector<double>& batch : profile.entries)
    {
        free.assign(std::size_t(threads), 0.0);
        for (const double e : batch)
            *std::min_element(free.begin(), free.end()) += e;
        sum += *std::max_element(free.begin(), free.end());
    }
    return sum;
}

// One pass over the given linear indices; throws when a sub-volume fails
// (this pass has no heals).
inline void Run(qnvCollectTrianglePool& pool, const qnvFieldRenderSubVolumes3d<>& grid, qnvExtFieldWorkpiece& stock,
                const std::vector<std::int32_t>& indices, qnPrimitivesHandler& consumer, const Options& o,
                Profile* profile = nullptr)
{
    double clock = profile != nullptr ? ThreadSeconds() : 0.0;
    constexpr std::size_t kBatch = 20;
    const std::uint64_t edge = static_cast<std::uint64_t>(grid.GetEdgeLength());
    const std::uint16_t minCube = MinCubeSizeForMeshQuality(o.meshQuality, edge);
    qnvWorkpiece::Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    qnvSimulationList* list = stock.GetOwner() != nullptr ? stock.GetOwner()->GetSimulationList() : nullptr;
    qnvCollectTrianglePool::CollectTriangles batch;
    std::vector<char> failed;
    qnvCollectTrianglePool::EdgeMaps sides;
    pool.CleanUp();
    for (std::size_t first = 0; first < indices.size(); first += kBatch)
    {
        const std::size_t n = std::min(kBatch, indices.size() - first);
        pool.FillWithFree(batch, n);
        failed.assign(n, 0);
        sides.assign(n, misc::qnAutoPointer<CubeFaceSideMap>());
        if (profile != nullptr)
        {
            profile->serial += ThreadSeconds() - clock;
            profile->entries.emplace_back(n, 0.0);
        }
#pragma omp parallel for schedule(dynamic, 1) num_threads(o.threads)
        for (std::int64_t p = 0; p < std::int64_t(n); ++p)
        {
            qnvCollectTriangle& ct = *batch[std::size_t(p)];
            const std::int32_t index = indices[first + std::size_t(p)];
            std::int32_t c[3];
            grid.CoordinatesOf(std::size_t(index), c[0], c[1], c[2]);
            const std::uint64_t b[6] = {std::uint64_t(c[0]) * edge, std::uint64_t(c[1]) * edge,
                                        std::uint64_t(c[2]) * edge, std::uint64_t(c[0] + 1) * edge,
                                        std::uint64_t(c[1] + 1) * edge, std::uint64_t(c[2] + 1) * edge};
            const qnBaseRenderSubVolume& record = grid[std::size_t(index)];
            const double begin = profile != nullptr ? ThreadSeconds() : 0.0;
            try
            {
                ct.linearIndex = index;
                ct.SetSubVolumeIndex(c[0], c[1], c[2]);
                ct.ReadSubdivisionSettings();
                if (ct.strategy == 0)
                    ct.strategy = o.strategy;
                ct.ResetBuilder();
                ct.SetFullResolution(false);
                ct.SetFeatureMode(1);
                qnvCollectTriangle::NailBounds bounds;
                for (int q = 0; q < 6; ++q)
                    bounds.values[q] = static_cast<std::int32_t>(b[q]);
                ct.SetNailBounds(bounds);
                ct.minCubeSize = minCube;
                std::shared_ptr<qnvMoveListView> moves;
                if (list != nullptr)
                {
                    qnvLocalMoveList::Region region;
                    for (int q = 0; q < 3; ++q)
                    {
                        region.min[std::size_t(q)] = s[q].origin + float(b[q]) * s[q].spacing;
                        region.max[std::size_t(q)] = s[q].origin + float(b[q + 3]) * s[q].spacing;
                    }
                    moves = std::make_shared<qnvMoveListView>(*list, region);
                }
                ct.Prepare(b[0], b[1], b[2], edge, stock, std::move(moves), record.sentinelOnly, 1, o.weight);
                ct.builder.alphaMask = std::uint32_t(o.alpha) << 24;
                ct.LoadCachedElements(b[0], b[1], b[2], edge, stock, record.sentinelOnly);
                ct.size = edge * static_cast<std::uint64_t>(std::max(record.refineFactor, 1));
                if (ct.Triangulate(o.decimation))
                {
                    ct.builder.RemoveFins();
                    sides[std::size_t(p)] = pool.PrepareOwnRepair(ct);
                }
                else
                    failed[std::size_t(p)] = 1;
                if (ct.localSimulationList)
                    ct.localSimulationList->GetLocal().ReleaseRegion();
            }
            catch (...)
            {
                failed[std::size_t(p)] = 1;
            }
            if (profile != nullptr)
                profile->entries.back()[std::size_t(p)] = ThreadSeconds() - begin;
        }
        if (profile != nullptr)
            clock = ThreadSeconds();
        if (std::find(failed.begin(), failed.end(), 1) != failed.end())
            throw std::runtime_error("the stripped pass met a sub-volume that needs a heal");
        pool.RepairTVertices(batch, 2, sides);
        pool.FillWithFinished(batch, first + n == indices.size());
        for (const qnvCollectTrianglePool::CollectTrianglePointer& ct : batch)
        {
            ct->builder.TriangulateCycleCollection();
            consumer.HandlePrimitives(*ct);
        }
        pool.ShrinkFreePool(batch, 40);
    }
    if (profile != nullptr)
        profile->serial += ThreadSeconds() - clock;
}
} // namespace extfieldstrippedpass
