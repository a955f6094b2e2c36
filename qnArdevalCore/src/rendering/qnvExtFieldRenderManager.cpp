#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>

#include <qnArdevalCore/chunks/qnvChunkSubVolumeIndex.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvCollectTrianglePool.h>

#include <misc/qnException.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <exception>
#include <optional>
#include <string>

namespace Ardeval
{
qnvExtFieldRenderManager::qnvExtFieldRenderManager(qnvWorkpiece* workpiece) : m_workpiece(workpiece) {}

qnvExtFieldRenderManager::~qnvExtFieldRenderManager()
{
    RebuildSubVolumes();
}

void qnvExtFieldRenderManager::SetBorderCellLayout(const SubVolumeLayout& layout)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_hasBorderLayout && m_borderLayout == layout)
        return;
    m_borderStore.Clear();
    m_borderLayout = layout;
    m_hasBorderLayout = true;
}

void qnvExtFieldRenderManager::EraseBorderCellsInBox(const Box& box)
{
    if (!m_hasBorderLayout || !box.IsInitialized())
        return;
    const SubVolumeRange range = GetSubVolumeRangeForBox(m_borderLayout, box.GetMin(), box.GetMax());
    if (range.IsEmpty())
        return;
    // A cell's border row is the first nail layer of its upper neighbours.
    EraseBorderEntriesOfCells(m_borderStore, {range.lo[0] - 1, range.lo[1] - 1, range.lo[2] - 1},
                              {range.hi[0], range.hi[1], range.hi[2]});
}

void qnvExtFieldRenderManager::InvalidateSubVolumesInBox(const Box& box, bool renderOnly)
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        EraseBorderCellsInBox(box);
        m_invalidated += box;
        ++m_count;
        if (m_logBoxes)
            m_boxes.push_back(box);
    }
    if (m_instance && box.IsInitialized())
    {
        const RenderInstance::Grid& grid = m_instance->subVolumes;
        RangeI r[3];
        qnFieldCoordinateScaling3d::GetIndexRangesForBox(grid.GetScaling(0), grid.GetScaling(1), grid.GetScaling(2),
                                                         box, r[0], r[1], r[2]);
        InvalidateSubVolumes(r[0], r[1], r[2], renderOnly);
    }
}

void qnvExtFieldRenderManager::InvalidateRegion(const Box& box)
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        EraseBorderCellsInBox(box);
        m_invalidated += box;
        ++m_regionCount;
    }
    ClearSentinelOnlyInBox(box);
}

void qnvExtFieldRenderManager::Reset()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_invalidated = Box();
    m_count = m_regionCount = 0;
    m_boxes.clear();
    m_indexBoxCount = 0;
    m_indexBoxes.clear();
}

namespace
{
qnvExtFieldWorkpiece& ExtFieldOf(qnvWorkpiece* workpiece)
{
    auto* stock = dynamic_cast<qnvExtFieldWorkpiece*>(workpiece);
    if (stock == nullptr)
        throw misc::qnException(0, L"Accessing QN_NULL pointer");
    return *stock;
}

} // namespace

bool qnvExtFieldRenderManager::IsRenderSubVolumeUntouched(std::int32_t x, std::int32_t y, std::int32_t z)
{
    const qnvFieldRenderSubVolumes3d<>& grid = GetRenderSubVolumes().subVolumes;
    qnvExtFieldWorkpiece& stock = ExtFieldOf(m_workpiece);
    const std::int32_t cube[3] = {x, y, z};
    const std::int32_t edge = grid.GetEdgeLength();
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        // The nails through the cube, its upper layer included.
        const std::int32_t u0 = std::max(0, cube[u] * edge), v0 = std::max(0, cube[v] * edge);
        const std::int32_t u1 = std::min(surface.GetCountU(), (cube[u] + 1) * edge + 1);
        const std::int32_t v1 = std::min(surface.GetCountV(), (cube[v] + 1) * edge + 1);
        for (std::int32_t j = v0; j < v1; ++j)
            for (std::int32_t i = u0; i < u1; ++i)
            {
                const qnvSurfaceElementList* nail = surface.GetNail(i, j);
                if (nail != surface.GetEmptyNail() && nail != surface.GetDefaultNail())
                    return false;
            }
    }
    return true;
}

void qnvExtFieldRenderManager::InvalidateSubVolumesInIndexBox(const IndexBox& box)
{
    const Box world = CreateNailBoxFromIndexRange(box, CopyFieldScaling(ExtFieldOf(m_workpiece)));
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        EraseBorderCellsInBox(world);
        m_invalidated += world;
        ++m_indexBoxCount;
        if (m_logBoxes)
            m_indexBoxes.push_back(box);
    }
    InvalidateSubVolumes(box[0], box[1], box[2], false);
}

int qnvExtFieldRenderManager::GetTVertexRepairMode(bool eliminate, bool wholeGridSelected)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const std::int32_t setting = settings.m_EliminateTVertices.value;
    if (setting != INT_MAX)
        eliminate = setting == 1;
    const std::int32_t type = settings.m_TVertexRepairType5x.value;
    if (setting == INT_MAX || type <= 0)
        return !eliminate ? 0 : wholeGridSelected ? 2 : 1;
    return type == 1 || type == 2 ? type : 0;
}

std::unique_ptr<qnvFieldRenderSubVolumes3d<>> qnvExtFieldRenderManager::MakeRenderGrid(qnvExtFieldWorkpiece& stock,
                                                                                    std::int32_t edge,
                                                                                    bool classify)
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

qnvExtFieldRenderManager::PassReport qnvExtFieldRenderManager::RunPass(qnvCollectTrianglePool& pool,
                                                                       const qnvFieldRenderSubVolumes3d<>& grid,
                                                                       qnvExtFieldWorkpiece& stock,
                                                                       qnPrimitivesHandler& handler,
                                                                       const PassOptions& options,
                                                                       std::vector<std::size_t> indices)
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
} // namespace Ardeval
