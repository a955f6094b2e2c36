#pragma once
// The render road's pass over the render sub-volumes of a three-direction
// stock, as the tests and the benchmark drive the collect-triangle pool
// until the render manager does: per pass the pool's logging switch from
// "DebugTrianglePool" and CleanUp; per batch of at most 20 sub-volumes
// FillWithFree, each collect triangle set up in the render road's order,
// Triangulate ("EnableDecimation5x") for all of them in an OpenMP loop with
// a dynamic schedule (a failed sub-volume is healed and tried once more
// after the loop, error texts rethrown after it), RepairTVertices,
// FillWithFinished (last batch), the cycle triangulation and the hand-over
// to the primitives handler, ShrinkFreePool (40).
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnvFieldRenderSubVolumes3d.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvCollectTrianglePool.h>

#include <misc/qnException.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace collecttriangletest
{
struct PassOptions
{
    // 0 none, 1 each alone, 2 through the pending map.
    int repairMode = 2;
    bool fullResolution = false;
    std::uint8_t featureMode = 1;
    std::int32_t meshQuality = 0;
    // 0: the runtime's default.
    int threads = 0;
};

struct PassReport
{
    std::uint64_t subVolumes = 0;
    std::uint64_t retried = 0;
    std::uint64_t failed = 0;
    std::uint64_t triangles = 0;
};

// The render grid over the stock's field with edge-cell cubes; a cube is
// untouched when every nail of its three rectangles is still shared (and
// `classify` holds; else every cube counts as cut).
inline std::unique_ptr<Ardeval::qnvFieldRenderSubVolumes3d> MakeRenderGrid(Ardeval::qnvExtFieldWorkpiece& stock,
                                                                          std::int32_t edge, bool classify = true)
{
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    auto grid = std::make_unique<Ardeval::qnvFieldRenderSubVolumes3d>(s[0], s[1], s[2], edge);
    for (std::size_t c = 0; c < grid->elements.size(); ++c)
    {
        std::int32_t x = 0, y = 0, z = 0;
        grid->CoordinatesOf(c, x, y, z);
        const std::int32_t cell[3] = {x, y, z};
        bool untouched = classify;
        for (int d = 0; d < 3 && untouched; ++d)
        {
            const int u = (d + 1) % 3, v = (d + 2) % 3;
            const Ardeval::qnvListSurface& surface = stock.GetSurface(d);
            untouched = surface.AllCellsShared(cell[u] * edge, cell[u] * edge + edge, cell[v] * edge,
                                               cell[v] * edge + edge);
        }
        (*grid)[c].initialStock = untouched;
    }
    return grid;
}

// One pass over the sub-volumes (linear indices; all when empty).
inline PassReport RunPass(Ardeval::qnvCollectTrianglePool& pool, const Ardeval::qnvFieldRenderSubVolumes3d& grid,
                          Ardeval::qnvExtFieldWorkpiece& stock, Ardeval::qnPrimitivesHandler& handler,
                          const PassOptions& options, std::vector<std::size_t> indices = {})
{
    using namespace Ardeval;
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    if (indices.empty())
        for (std::size_t c = 0; c < grid.elements.size(); ++c)
            if (!grid[c].withoutSurface)
                indices.push_back(c);
    PassReport report;
    pool.m_debug = settings.m_DebugTrianglePool.value;
    pool.CleanUp();
    const std::uint64_t edge = static_cast<std::uint64_t>(grid.GetEdgeLength());
    const float weight = 1.0f - settings.m_EdgesThreshold.value;
    const bool decimation = settings.m_EnableDecimation5x.value;
    qnvCollectTrianglePool::CollectTriangles batch;
    const int threads = options.threads > 0 ? options.threads : omp_get_max_threads();
    constexpr std::size_t kBatch = 20;
    for (std::size_t first = 0; first < indices.size(); first += kBatch)
    {
        const std::size_t n = std::min(kBatch, indices.size() - first);
        const bool last = first + n == indices.size();
        pool.FillWithFree(batch, n);
        struct Setup
        {
            std::uint64_t i, j, k;
            bool initial;
        };
        std::vector<Setup> setups(n);
        for (std::size_t e = 0; e < n; ++e)
        {
            qnvCollectTriangle& ct = *batch[e];
            const std::size_t index = indices[first + e];
            std::int32_t x = 0, y = 0, z = 0;
            grid.CoordinatesOf(index, x, y, z);
            ct.linearIndex = static_cast<std::int64_t>(index);
            ct.SetSubVolumeIndex(x, y, z);
            const qnvRenderSubVolumeDescriptor& descriptor = grid[index];
            const std::uint64_t size = edge * static_cast<std::uint64_t>(std::max(descriptor.level, 1));
            Setup& s = setups[e];
            s = {std::uint64_t(x) * edge, std::uint64_t(y) * edge, std::uint64_t(z) * edge, descriptor.initialStock};
            ct.ReadSubdivisionSettings();
            ct.ResetBuilder();
            ct.SetFullResolution(options.fullResolution);
            ct.SetFeatureMode(options.featureMode);
            qnvCollectTriangle::NailBounds bounds;
            const std::uint64_t b[6] = {s.i, s.j, s.k, s.i + edge, s.j + edge, s.k + edge};
            for (int q = 0; q < 6; ++q)
                bounds.values[q] = static_cast<std::int32_t>(b[q]);
            ct.SetNailBounds(bounds);
            ct.minCubeSize = options.fullResolution ? 1 : MinCubeSizeForMeshQuality(options.meshQuality, edge);
            ct.Prepare(s.i, s.j, s.k, edge, stock, nullptr, s.initial, 1, weight);
            ct.LoadCachedElements(s.i, s.j, s.k, edge, stock, s.initial);
            ct.size = size;
            ct.errorText.wide.clear();
        }
        std::vector<char> done(n, 0);
#pragma omp parallel for schedule(dynamic) num_threads(threads)
        for (std::int64_t e = 0; e < std::int64_t(n); ++e)
        {
            qnvCollectTriangle& ct = *batch[std::size_t(e)];
            try
            {
                done[std::size_t(e)] = ct.Triangulate(decimation) ? 1 : 0;
            }
            catch (const misc::qnException& error)
            {
                ct.errorText.wide = error.GetMessage().c_str();
            }
            catch (const std::exception& error)
            {
                const std::string text = error.what();
                ct.errorText.wide.assign(text.begin(), text.end());
            }
        }
        for (std::size_t e = 0; e < n; ++e)
            if (!batch[e]->errorText.wide.empty())
                throw misc::qnException(0, batch[e]->errorText.wide);
        for (std::size_t e = 0; e < n; ++e)
        {
            if (done[e] != 0)
                continue;
            // Heal the cube's nails and try once more.
            qnvCollectTriangle& ct = *batch[e];
            const Setup& s = setups[e];
            const std::array<std::int32_t, 6> cells = {
                std::int32_t(s.i), std::int32_t(s.i + edge), std::int32_t(s.j),
                std::int32_t(s.j + edge), std::int32_t(s.k), std::int32_t(s.k + edge)};
            stock.HealCells(cells);
            ct.ResetBuilder();
            ct.Prepare(s.i, s.j, s.k, edge, stock, nullptr, s.initial, 1, weight);
            ct.LoadCachedElements(s.i, s.j, s.k, edge, stock, s.initial);
            ++report.retried;
            if (!ct.Triangulate(decimation))
                ++report.failed;
        }
        report.subVolumes += n;
        pool.RepairTVertices(batch, options.repairMode);
        pool.FillWithFinished(batch, last);
        for (const qnvCollectTrianglePool::CollectTrianglePointer& ct : batch)
        {
            ct->builder.TriangulateCycleCollection();
            report.triangles += ct->builder.GetTriangleList().GetTriangleCount();
            handler.HandlePrimitives(*ct);
        }
        pool.ShrinkFreePool(batch, 40);
    }
    return report;
}
} // namespace collecttriangletest
