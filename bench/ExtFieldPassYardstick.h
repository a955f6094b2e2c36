#pragma once
// The surface extraction's yardstick pass: a render grid laid over the field
// of a three-direction stock and one plain pass of the collect-triangle pool
// over it (batches of 20, the parallel set-up and Triangulate loop, a local
// heal and one more try, the T-vertex repair, the hand-over), without the
// render manager's records, selectors or heal statistics. The render
// preparation's bench times PrepareRender beside it.
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvFieldRenderSubVolumes3d.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>
#include <qnArdevalCore/triangulation/qnvCollectTrianglePool.h>

#include <misc/qnException.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace extfieldpassyardstick
{
using namespace Ardeval;
using PassReport = qnvExtFieldRenderManager::PassReport;

struct PassOptions
{
    // 0 none, 1 each alone, 2 through the pending map.
    int repairMode = 2;
    bool fullResolution = false;
    std::uint8_t featureMode = 1;
    std::int32_t meshQuality = 0;
    // 0: the runtime's default.
    int threads = 0;
    // Used when the setting "SubdivisionStrategy5x" is 0.
    std::int32_t strategy = 0;
    // 1 - this is the builder's cosine limit; below 0: "EdgesThreshold".
    float edgesThreshold = -1.0f;
    // Installed into every entry's builder when given.
    const qnTriangulationFilter* filters = nullptr;
};

// The render grid over the stock's field with edge-cell cubes: a cube is
// without surface when no nail end point of its three rectangles (far sides
// included) falls into its cells; it is untouched when every nail of its
// three rectangles is still shared (and `classify` holds; else every cube
// counts as cut).
inline std::unique_ptr<qnvFieldRenderSubVolumes3d<>> MakeRenderGrid(qnvExtFieldWorkpiece& stock, std::int32_t edge,
                                                                  bool classify = true)
{
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    auto grid = std::make_unique<qnvFieldRenderSubVolumes3d<>>(s[0], s[1], s[2], edge);
#pragma omp parallel for schedule(dynamic, 16)
    for (std::int64_t c = 0; c < std::int64_t(grid->elements.size()); ++c)
    {
        std::int32_t x = 0, y = 0, z = 0;
        grid->CoordinatesOf(std::size_t(c), x, y, z);
        const std::int32_t cell[3] = {x * edge, y * edge, z * edge};
        bool surface = false;
        for (int d = 0; d < 3 && !surface; ++d)
        {
            const int u = (d + 1) % 3, v = (d + 2) % 3;
            const qnvListSurface& list = stock.GetSurface(d);
            const std::int32_t uEnd = std::min(cell[u] + edge, list.GetCountU() - 1);
            const std::int32_t vEnd = std::min(cell[v] + edge, list.GetCountV() - 1);
            for (std::int32_t a = cell[u]; a <= uEnd && !surface; ++a)
                for (std::int32_t b = cell[v]; b <= vEnd && !surface; ++b)
                {
                    const qnvSurfaceElementList* nail = list.GetNail(a, b);
                    if (nail == nullptr)
                        continue;
                    for (const qnvSurfaceElement& e : *nail)
                    {
                        const std::int32_t g = ArdevalUtil::qnFieldCoordinateScaling::GetFloorIndex(
                            e.height + list.GetBaseOffset(), s[d].spacing, s[d].origin);
                        if (g >= cell[d] && g < cell[d] + edge)
                        {
                            surface = true;
                            break;
                        }
                    }
                }
        }
        bool untouched = classify;
        for (int d = 0; d < 3 && untouched; ++d)
        {
            const int u = (d + 1) % 3, v = (d + 2) % 3;
            const qnvListSurface& list = stock.GetSurface(d);
            untouched = list.AllCellsShared(cell[u], cell[u] + edge, cell[v], cell[v] + edge);
        }
        (*grid)[std::size_t(c)].uniform = !surface;
        (*grid)[std::size_t(c)].sentinelOnly = untouched;
    }
    return grid;
}

// One pass over the grid's cubes (linear indices; every cube with surface
// when empty).
inline PassReport RunPass(qnvCollectTrianglePool& pool, const qnvFieldRenderSubVolumes3d<>& grid, qnvExtFieldWorkpiece& stock,
                          qnPrimitivesHandler& handler, const PassOptions& options, std::vector<std::size_t> indices = {})
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    if (indices.empty())
        for (std::size_t c = 0; c < grid.elements.size(); ++c)
            if (!grid[c].uniform)
                indices.push_back(c);
    PassReport report;
    pool.m_debug = settings.m_DebugTrianglePool.value;
    pool.CleanUp();
    const std::uint64_t edge = static_cast<std::uint64_t>(grid.GetEdgeLength());
    const float threshold = options.edgesThreshold < 0.0f ? settings.m_EdgesThreshold.value : options.edgesThreshold;
    const float weight = 1.0f - threshold;
    const bool decimation = settings.m_EnableDecimation5x.value;
    qnvCollectTrianglePool::CollectTriangles batch;
    const int threads = options.threads > 0 ? options.threads : omp_get_max_threads();
    constexpr std::size_t kBatch = 20;
    struct Setup
    {
        std::uint64_t i, j, k;
        bool initial;
    };
    std::vector<Setup> setups;
    std::vector<char> done;
    std::vector<double> took;
    for (std::size_t first = 0; first < indices.size(); first += kBatch)
    {
        const std::size_t n = std::min(kBatch, indices.size() - first);
        const bool last = first + n == indices.size();
        double clock = omp_get_wtime();
        const auto lap = [&clock](double& phase)
        {
            const double now = omp_get_wtime();
            phase += now - clock;
            clock = now;
        };
        pool.FillWithFree(batch, n);
        setups.assign(n, Setup{0, 0, 0, false});
        for (std::size_t e = 0; e < n; ++e)
        {
            std::int32_t x = 0, y = 0, z = 0;
            grid.CoordinatesOf(indices[first + e], x, y, z);
            setups[e] = {std::uint64_t(x) * edge, std::uint64_t(y) * edge, std::uint64_t(z) * edge,
                         grid[indices[first + e]].sentinelOnly};
        }
        lap(report.setupSeconds);
        done.assign(n, 0);
        took.assign(n, 0.0);
        // Each entry is set up in the collect triangle's call order and
        // triangulated by the thread that takes it.
#pragma omp parallel for schedule(dynamic) num_threads(threads)
        for (std::int64_t e = 0; e < std::int64_t(n); ++e)
        {
            qnvCollectTriangle& ct = *batch[std::size_t(e)];
            const std::size_t index = indices[first + std::size_t(e)];
            const Setup& s = setups[std::size_t(e)];
            const double begin = omp_get_wtime();
            try
            {
                ct.linearIndex = static_cast<std::int64_t>(index);
                ct.SetSubVolumeIndex(std::int32_t(s.i / edge), std::int32_t(s.j / edge), std::int32_t(s.k / edge));
                const std::uint64_t size = edge * static_cast<std::uint64_t>(std::max(grid[index].refineFactor, 1));
                ct.ReadSubdivisionSettings();
                if (ct.strategy == 0)
                    ct.strategy = options.strategy;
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
                std::optional<CubeFilterScope> scope;
                if (options.filters != nullptr)
                    scope.emplace(ct.builder, *options.filters);
                done[std::size_t(e)] = ct.Triangulate(decimation) ? 1 : 0;
                // The parked cycles' triangulation and the fin removal need
                // nothing of the neighbours: done here on the entry's thread,
                // they leave the serial repair and hand-over nothing to do.
                if (done[std::size_t(e)] != 0)
                {
                    ct.builder.TriangulateCycleCollection();
                    ct.builder.RemoveFins();
                }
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
            took[std::size_t(e)] = omp_get_wtime() - begin;
        }
        for (std::size_t e = 0; e < n; ++e)
            report.entrySeconds += took[e];
        report.longestEntrySeconds += *std::max_element(took.begin(), took.end());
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
            std::optional<CubeFilterScope> scope;
            if (options.filters != nullptr)
                scope.emplace(ct.builder, *options.filters);
            if (!ct.Triangulate(decimation))
                ++report.failed;
        }
        report.subVolumes += n;
        lap(report.triangulateSeconds);
        pool.RepairTVertices(batch, options.repairMode);
        pool.FillWithFinished(batch, last);
        lap(report.repairSeconds);
        for (const qnvCollectTrianglePool::CollectTrianglePointer& ct : batch)
        {
            ct->builder.TriangulateCycleCollection();
            report.triangles += ct->builder.GetTriangleList().GetTriangleCount();
            handler.HandlePrimitives(*ct);
        }
        pool.ShrinkFreePool(batch, 40);
        lap(report.handOverSeconds);
    }
    return report;
}
} // namespace extfieldpassyardstick
