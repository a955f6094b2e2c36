// The render preparation of the three-direction stock: the selector's
// sub-volumes in batches of at most 20, each batch triangulated in one
// OpenMP loop, failures healed, T-vertices repaired and every finished
// sub-volume handed to the consumer.
//
// A heal moves, removes and adds nail points of the sub-volume's enlarged
// nail box, which holds border nails its neighbours read. So the parallel
// loop only marks a failed sub-volume; its local heal, its re-triangulation
// and, when still failing, its long heal run after the loop on the calling
// thread in batch order. The serial path heals at once.
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvRuntime.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvUniformNailModelAdapter.h>
#include <qnArdevalCore/triangulation/qnvCollectTrianglePool.h>
#include <qnArdevalCore/triangulation/qnvNailTriangulation2d.h>
#include <qnArdevalCore/triangulation/qnvPointMatcher.h>

#include <qnArdevalUtil/qnGLFunctions.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>
#include <misc/qnThreadParams.h>
#include <moves/qnPhysicalCoreCount.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Ardeval
{
namespace
{
using Instance = qnvExtFieldRenderManager::RenderInstance;
using Grid = Instance::Grid;

// Sub-volumes between two progress reports of a pass.
constexpr std::int32_t kPrepareProgressInterval = 10;

// One batch entry's heal state.
struct HealRecord
{
    // Failed in the parallel loop: the local heal is still to come.
    bool localPending = false;
    // Still failing after the local heal: the long heal is to come.
    bool pending = false;
    std::int32_t corner[3] = {-1, -1, -1};
    // The alpha of the sub-volume's colour, kept for its re-triangulations.
    std::uint8_t alpha = 255;
    double healTime = 0.0;
    double retriangulationTime = 0.0;
};

// What every attempt of a batch shares.
struct Attempt
{
    qnvExtFieldWorkpiece* stock;
    const Grid* grid;
    const qnTriangulationFilter* filter;
    const qnvExtFieldRenderManager::TriangulationProbe* probe;
    std::int32_t strategy;
    std::int32_t meshQuality;
    float weight;
    bool decimation;
    bool fullResolution;
    // "EnablePunching": the sheet is drawn as its top plane, section by
    // section, in the colour of the sub-volume.
    bool punching;
    const qnvVertexDataVisualizer* visualizer;
};

// The attempt of one preparation: the visualiser's quality and edge weight
// with the settings' fallbacks.
Attempt MakeAttempt(qnvExtFieldWorkpiece* stock, const Grid& grid, const qnTriangulationFilter* filter,
                    const qnvExtFieldRenderManager::TriangulationProbe& probe, std::int32_t strategy,
                    bool fullResolution, const qnvVertexDataVisualizer& visualizer, const qnvEngineDebug& settings)
{
    const float threshold = visualizer.GetEdgesThreshold();
    return Attempt{stock,
                   &grid,
                   filter,
                   &probe,
                   strategy,
                   visualizer.GetMeshQuality(),
                   1.0f - (threshold < 0.0f ? settings.m_EdgesThreshold.value : threshold),
                   settings.m_EnableDecimation5x.value,
                   fullResolution,
                   settings.m_EnablePunching.value,
                   &visualizer};
}

double Now()
{
    return omp_get_wtime();
}

// Binds the entry to its sub-volume: index, settings, nail bounds and the
// stock.
void BindEntry(qnvCollectTriangle& ct, const Attempt& a, bool sentinelOnly, std::uint8_t alpha)
{
    const Grid& grid = *a.grid;
    const std::size_t index = static_cast<std::size_t>(ct.linearIndex);
    std::int32_t c[3];
    grid.CoordinatesOf(index, c[0], c[1], c[2]);
    const std::uint64_t edge = static_cast<std::uint64_t>(grid.GetEdgeLength());
    const std::uint64_t x0 = std::uint64_t(c[0]) * edge, y0 = std::uint64_t(c[1]) * edge,
                        z0 = std::uint64_t(c[2]) * edge;
    ct.SetSubVolumeIndex(c[0], c[1], c[2]);
    ct.ReadSubdivisionSettings();
    if (ct.strategy == 0)
        ct.strategy = a.strategy;
    ct.ResetBuilder();
    ct.SetFullResolution(a.fullResolution);
    ct.SetFeatureMode(1);
    qnvCollectTriangle::NailBounds bounds;
    const std::uint64_t b[6] = {x0, y0, z0, x0 + edge, y0 + edge, z0 + edge};
    for (int q = 0; q < 6; ++q)
        bounds.values[q] = static_cast<std::int32_t>(b[q]);
    ct.SetNailBounds(bounds);
    ct.minCubeSize = a.fullResolution ? 1 : MinCubeSizeForMeshQuality(a.meshQuality, edge);
    // With an engine the sub-volume reads the moves reaching its world box;
    // the entry keeps the reader, its locks go when the sub-volume is done.
    std::shared_ptr<qnvMoveListView> moves;
    if (qnvEngineInterface* owner = a.stock->GetOwner())
        if (qnvSimulationList* list = owner->GetSimulationList())
        {
            qnvWorkpiece::Scaling s[3];
            a.stock->GetFieldScaling(s[0], s[1], s[2]);
            qnvLocalMoveList::Region region;
            for (int q = 0; q < 3; ++q)
            {
                region.min[std::size_t(q)] = s[q].origin + float(b[q]) * s[q].spacing;
                region.max[std::size_t(q)] = s[q].origin + float(b[q + 3]) * s[q].spacing;
            }
            moves = std::make_shared<qnvMoveListView>(*list, region);
        }
    ct.Prepare(x0, y0, z0, edge, *a.stock, std::move(moves), sentinelOnly, 1, a.weight);
    ct.builder.alphaMask = std::uint32_t(alpha) << 24;
}

// The sub-volume is done: its moves may be released again.
void ReleaseMoves(qnvCollectTriangle& ct)
{
    if (ct.localSimulationList)
        ct.localSimulationList->GetLocal().ReleaseRegion();
}

// The colour of the first nail point inside the nail box {x0, y0, z0, x1,
// y1, z1} (clamped to the field): Z nails first, then Y, then X. False, and
// the colour as it was, when the box holds none.
bool GetSubVolumeVertexColor(qnvExtFieldWorkpiece& stock, const std::int32_t box[6],
                             const qnvVertexDataVisualizer& visualizer, qnvColorData& colour)
{
    const qnvUniformNailModelAdapter<qnvExtFieldWorkpiece> adapter(stock);
    const qnvAxisScalings scalings = adapter.GetScalings();
    const qnvAxisOffsets offsets = adapter.GetOffsets();
    std::int32_t lo[3], hi[3];
    for (int d = 0; d < 3; ++d)
    {
        lo[d] = std::max(box[d], 0);
        hi[d] = std::min(box[d + 3], scalings.Get(d).count);
    }
    // Direction d's nails are indexed by the axes (d + 1) % 3 and (d + 2) %
    // 3; the Y nails are searched X outer, the others first axis outer.
    for (const int d : {2, 1, 0})
    {
        const int p = (d + 1) % 3, q = (d + 2) % 3;
        const int outer = d == 1 ? q : p, inner = d == 1 ? p : q;
        const ArdevalUtil::qnFieldCoordinateScaling& s = scalings.Get(d);
        for (std::int32_t u = lo[outer]; u < hi[outer]; ++u)
            for (std::int32_t v = lo[inner]; v < hi[inner]; ++v)
            {
                const std::int32_t i = d == 1 ? v : u, j = d == 1 ? u : v;
                const qnvSurfaceElementList* nail = adapter.GetConstNailFastButUnsafe(d, i, j);
                if (nail == nullptr)
                    continue;
                for (const qnvSurfaceElement& e : *nail)
                {
                    const std::int32_t k =
                        ArdevalUtil::qnFieldCoordinateScaling::GetFloorIndex(e.height + offsets.Get(d), s.spacing,
                                                                             s.origin);
                    if (k >= lo[d] && k < hi[d])
                    {
                        visualizer.GetVertexColor(e.vertexData, colour);
                        return true;
                    }
                }
            }
    }
    return false;
}

// The colour of the entry's sub-volume, opaque black when it holds no nail
// point.
qnvColorData SubVolumeColour(const qnvCollectTriangle& ct, const Attempt& a)
{
    std::int32_t c[3];
    a.grid->CoordinatesOf(static_cast<std::size_t>(ct.linearIndex), c[0], c[1], c[2]);
    const std::int32_t edge = a.grid->GetEdgeLength();
    const std::int32_t box[6] = {c[0] * edge, c[1] * edge, c[2] * edge,
                                 (c[0] + 1) * edge, (c[1] + 1) * edge, (c[2] + 1) * edge};
    qnvColorData colour(0, 0, 0, 255);
    GetSubVolumeVertexColor(*a.stock, box, *a.visualizer, colour);
    return colour;
}

// The working resolution of the entry's sub-volume.
void SetEntrySize(qnvCollectTriangle& ct, const Grid& grid)
{
    const std::size_t index = static_cast<std::size_t>(ct.linearIndex);
    ct.size = static_cast<std::uint64_t>(grid.GetEdgeLength()) *
              static_cast<std::uint64_t>(std::max(grid[index].refineFactor, 1));
    ct.errorText.wide.clear();
}

// Sets up the entry for its sub-volume and triangulates it once.
bool TriangulateOnce(qnvCollectTriangle& ct, const Attempt& a, int attempt, std::uint8_t alpha)
{
    const Grid& grid = *a.grid;
    const std::size_t index = static_cast<std::size_t>(ct.linearIndex);
    const bool sentinelOnly = grid[index].sentinelOnly && attempt < 2 && !a.fullResolution;
    BindEntry(ct, a, sentinelOnly, alpha);
    std::int32_t c[3];
    grid.CoordinatesOf(index, c[0], c[1], c[2]);
    const std::uint64_t edge = static_cast<std::uint64_t>(grid.GetEdgeLength());
    ct.LoadCachedElements(std::uint64_t(c[0]) * edge, std::uint64_t(c[1]) * edge, std::uint64_t(c[2]) * edge, edge,
                          *a.stock, sentinelOnly);
    SetEntrySize(ct, grid);
    std::optional<CubeFilterScope> scope;
    if (a.filter != nullptr)
        scope.emplace(ct.builder, *a.filter);
    const bool forced = *a.probe && (*a.probe)(static_cast<std::int32_t>(index), attempt);
    const bool done = ct.Triangulate(a.decimation) && !forced;
    if (done)
        ct.builder.RemoveFins();
    return done;
}

std::array<std::int32_t, 6> HealCells(const HealRecord& r, std::int32_t a)
{
    // The nail box of the sub-volume with its upper border layer.
    return {r.corner[0], r.corner[0] + a + 1, r.corner[1], r.corner[1] + a + 1, r.corner[2], r.corner[2] + a + 1};
}

void MarkFailed(qnvCollectTriangle& ct, HealRecord& r, const Grid& grid)
{
    std::int32_t c[3];
    grid.CoordinatesOf(static_cast<std::size_t>(ct.linearIndex), c[0], c[1], c[2]);
    for (int q = 0; q < 3; ++q)
        r.corner[q] = c[q] * grid.GetEdgeLength();
}

// The local heal and one more try; true when the sub-volume is done.
bool HealLocally(qnvCollectTriangle& ct, HealRecord& r, const Attempt& a, Instance& instance)
{
    double start = Now();
    const bool changed = a.stock->HealCells(HealCells(r, a.grid->GetEdgeLength()));
    ++instance.healStatistics.local;
    r.healTime += Now() - start;
    start = Now();
    bool done = false;
    if (changed)
        done = TriangulateOnce(ct, a, 1, r.alpha);
    r.retriangulationTime += Now() - start;
    if (!done)
    {
        r.pending = true;
        ct.ResetBuilder();
    }
    return done;
}

// The long heal of a pending sub-volume and its re-triangulation.
void HealAndRetriangulate(qnvCollectTriangle& ct, HealRecord& r, const Attempt& a, Instance& instance,
                          std::atomic<std::size_t>& total)
{
    if (!r.pending)
        return;
    r.pending = false;
    const std::int32_t size = a.grid->GetEdgeLength();
    double start = Now();
    a.stock->HealCellsSecondPass(HealCells(r, size));
    ++instance.healStatistics.longHeals;
    r.healTime += Now() - start;
    start = Now();
    if (!TriangulateOnce(ct, a, 2, r.alpha))
    {
        QNV_DEBUG_LINE(L"Warning: Render after heal failed! (" << r.corner[0] << L"," << r.corner[1] << L","
                                                               << r.corner[2] << L", size:" << size << L")");
        ++instance.healStatistics.failed;
    }
    r.retriangulationTime += Now() - start;
    ct.builder.TriangulateCycleCollection();
    total += ct.builder.GetTriangleList().GetTriangleCount();
    ReleaseMoves(ct);
}

// The punched sheet's sub-volume: the section through its nail window,
// widened by one nail at the far ends so neighbouring windows meet. Only the
// sub-volumes holding the traced layer draw it; the ones above it would draw
// the same plane again.
void TriangulatePunchedSection(qnvCollectTriangle& ct, const Attempt& a, std::atomic<std::size_t>& total)
{
    const qnvColorData colour = SubVolumeColour(ct, a);
    BindEntry(ct, a, false, colour.alpha);
    SetEntrySize(ct, *a.grid);
    ct.builder.TriangulateCycleCollection();
    Brenvik::BuildCubeTrianglesTriangleList& list = ct.builder.GetTriangleList();
    const qnvCollectTriangle::NailBounds& b = ct.nailBounds;
    if (b.values[2] <= 1 && 1 < b.values[5])
    {
        const qnvNailTriangulation2d::Window window = {b.values[0], b.values[3] + 1, b.values[1], b.values[4] + 1};
        qnvNailTriangulation2d::Triangulate(*a.stock, nullptr, 2, window, colour.ToWord(), a.weight,
                                            ct.builder.GetEdgeList(), list);
    }
    else
        list.Clear();
    // Plane triangles carry no level words: the repair converts none.
    list.cubeSize = ct.size;
    total += list.GetTriangleCount();
    ReleaseMoves(ct);
}

// The ordinary triangulation of one sub-volume. In the parallel loop a
// failure is only marked; on the serial path the heals follow at once.
void TriangulateSubVolume(qnvCollectTriangle& ct, HealRecord& r, const Attempt& a, Instance& instance,
                          std::atomic<std::size_t>& total, bool inParallel)
{
    ++instance.healStatistics.triangulated;
    if (a.punching)
    {
        TriangulatePunchedSection(ct, a, total);
        return;
    }
    r.alpha = SubVolumeColour(ct, a).alpha;
    const bool done = TriangulateOnce(ct, a, 0, r.alpha);
    if (!done && qnvEngineDebug::GetInstance()->m_Heal.value)
    {
        MarkFailed(ct, r, *a.grid);
        if (inParallel)
        {
            r.localPending = true;
            return;
        }
        if (!HealLocally(ct, r, a, instance))
        {
            HealAndRetriangulate(ct, r, a, instance, total);
            return;
        }
    }
    ct.builder.TriangulateCycleCollection();
    total += ct.builder.GetTriangleList().GetTriangleCount();
    ReleaseMoves(ct);
}

// A sub-volume refined earlier: the triangles stored for it, at the refined
// resolution, stand for a new triangulation.
void UseRefinedTriangles(qnvCollectTriangle& ct, const Attempt& a,
                         const qnvExtFieldRenderManager::RefinedTriangles& entry, std::atomic<std::size_t>& total)
{
    BindEntry(ct, a, false, SubVolumeColour(ct, a).alpha);
    SetEntrySize(ct, *a.grid);
    ct.builder.TriangulateCycleCollection();
    Brenvik::BuildCubeTrianglesTriangleList& list = ct.builder.GetTriangleList();
    list.Clear();
    // Each corner's vertex id is checked on the way in.
    list.AppendTriangles(entry.GetTriangles().begin(), entry.GetTriangles().end());
    list.GetVertexTable() = entry.GetVertexTable();
    list.GetAuxiliaryList() = entry.GetAuxiliaryList();
    // The level words as stored. Triangles stored without them (the quality
    // copies keep only the triangles) were finished at their own resolution:
    // counted at the working one, the repair converts none of their words.
    list.cubeSize = entry.cubeSize != 0 ? entry.cubeSize : ct.size;
    list.level = entry.level;
    total += list.GetTriangleCount();
    ReleaseMoves(ct);
}

// The refined entry or the triangulation of one batch position.
void PrepareEntry(qnvCollectTriangle& ct, HealRecord& r, const Attempt& a, Instance& instance,
                  const qnvExtFieldRenderManager::RefinedTriangles* refined, std::atomic<std::size_t>& total,
                  bool inParallel)
{
    if (refined != nullptr)
        UseRefinedTriangles(ct, a, *refined, total);
    else
        TriangulateSubVolume(ct, r, a, instance, total, inParallel);
}

// With "ShowCurrentStockBoundingBox": the diagonal of the stock's box as one
// yellow line.
void DrawStockBoxDiagonal(qnvExtFieldWorkpiece& stock)
{
    if (!qnvEngineDebug::GetInstance()->m_ShowCurrentStockBoundingBox.value)
        return;
    qnvWorkpiece::Point lo, hi;
    stock.GetStockBoundingBox(lo, hi);
    using GL = ArdevalUtil::qnGLFunctions;
    GL::glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
    GL::glBegin(GL::GL_LINES);
    GL::glVertex3f(lo.x, lo.y, lo.z);
    GL::glVertex3f(hi.x, hi.y, hi.z);
    GL::glEnd();
}

int TriangulationThreads(const qnvVertexDataVisualizer& visualizer)
{
    const std::int32_t setting = qnvEngineDebug::GetInstance()->m_TriangulateOpenMPThreads.value;
    if (setting != 0)
        return std::max(1, setting);
    const std::int64_t cores = std::max<std::int64_t>(1, misc::GetPhysicalCoreCount());
    std::int64_t threads = std::min<std::int64_t>(4, cores);
    const std::int32_t kind = visualizer.GetColoringKind();
    if (kind == 2 || kind == 16)
        threads = std::min<std::int64_t>(threads, misc::qnOpenMPParams::GetThreadCount());
    return static_cast<int>(std::max<std::int64_t>(1, threads));
}

// The marked tiles over the changed sub-volumes, summarised on the pass's
// team before the selector's walk reads them: each tile reads its own nails
// and writes only its own summary, the one the walk would compute itself.
void RefreshChangedTiles(Instance& instance, int threads)
{
    const Grid& grid = instance.subVolumes;
    const std::int32_t counts[3] = {grid.GetCountX(), grid.GetCountY(), grid.GetCountZ()};
    std::vector<std::pair<std::int32_t, std::int32_t>> marked;
    for (int d = 0; d < 3; ++d)
    {
        Instance::Tiling& tiling = instance.GetTiling(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const std::int32_t perRow = tiling.GetLayout().groupsPerRow;
        if (perRow <= 0)
            continue;
        const auto rows = static_cast<std::int32_t>(tiling.GetGroupCount() / std::size_t(perRow));
        RangeI a = instance.changedRanges[u], b = instance.changedRanges[v];
        a.Intersect(RangeI(0, std::min(counts[u], perRow)));
        b.Intersect(RangeI(0, std::min(counts[v], rows)));
        marked.clear();
        for (std::int32_t gj = b.begin; gj < b.end; ++gj)
            for (std::int32_t gi = a.begin; gi < a.end; ++gi)
                if (tiling.IsGroupChanged(gi, gj))
                    marked.emplace_back(gi, gj);
        // An error may not leave the region: the first in tile order reaches
        // the caller unchanged.
        std::vector<std::exception_ptr> errors(marked.size());
        // A few tiles (after one move) are not worth waking the team.
        const bool team = marked.size() >= 32;
#pragma omp parallel for schedule(dynamic, 8) num_threads(threads) if (team)
        for (std::int64_t m = 0; m < std::int64_t(marked.size()); ++m)
        {
            try
            {
                tiling.GetCurrentGroup(marked[std::size_t(m)].first, marked[std::size_t(m)].second);
            }
            catch (...)
            {
                errors[std::size_t(m)] = std::current_exception();
            }
        }
        for (const std::exception_ptr& e : errors)
            if (e)
                std::rethrow_exception(e);
    }
}

// The records and changed ranges of an instance, written back when the
// preparation ends, also through an exception.
class SavedRenderState
{
public:
    explicit SavedRenderState(const misc::qnAutoPointer<Instance>& instance)
        : m_instance(instance), m_records(instance->subVolumes.elements),
          m_ranges{instance->changedRanges[0], instance->changedRanges[1], instance->changedRanges[2]}
    {
    }
    ~SavedRenderState()
    {
        m_instance->subVolumes.elements = m_records;
        for (int a = 0; a < 3; ++a)
            m_instance->changedRanges[a] = m_ranges[a];
    }
    SavedRenderState(const SavedRenderState&) = delete;
    SavedRenderState& operator=(const SavedRenderState&) = delete;

private:
    misc::qnAutoPointer<Instance> m_instance;
    std::vector<qnBaseRenderSubVolume> m_records;
    RangeI m_ranges[3];
};
} // namespace

qnvExtFieldRenderManager::PassReport qnvExtFieldRenderManager::PrepareRender(qnPrimitivesHandler& consumer,
                                                                             qnSubvolumeSelectorBase& selector,
                                                                             const qnTriangulationFilter& filter,
                                                                             bool commit)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const qnvDurationLogger duration("Ardeval::qnvExtFieldRenderManager::PrepareRender");
    PassReport report;
    auto* stock = dynamic_cast<qnvExtFieldWorkpiece*>(m_workpiece);
    const qnvVertexDataVisualizer* visualizer = stock != nullptr ? stock->GetEngineSharedData().Get() : nullptr;
    if (visualizer == nullptr)
        misc::ThrowNullPointerAccess();
    if (!stock->IsAllDirections() || !settings.m_GenerateTriangles.value)
        return report;
    const bool keep = !commit;
    CreateInstance(false);
    std::optional<SavedRenderState> saved;
    if (keep)
        saved.emplace(m_instance);
    // Drawn from now on, even by an export: the saved state does not undo it.
    stock->SetRenderPrepared(true);
    ++m_renderCount;
    if (settings.m_SubvolumesUpdated.value == 0 || !commit)
        stock->FlushPendingCuts();
    DrawStockBoxDiagonal(*stock);
    CreateInstance(false);
    // The instance may be rebuilt by a changed field; keep this one alive.
    const misc::qnAutoPointer<RenderInstance> held = m_instance;
    RenderInstance& instance = *held;
    if (settings.m_Heal.value && settings.m_HealAll.value)
        stock->HealAll();
    // An abort asked for before the pass leaves everything as it is.
    if (m_progressHandler != nullptr && m_progressHandler->IsAborted())
        return report;
    const int threads = TriangulationThreads(*visualizer);
    const bool parallel = omp_in_parallel() == 0 && threads > 1 && !m_disableParallelTriangulation &&
                          settings.m_ParallelTriangulation.value;
    if (parallel && !settings.m_EnablePunching.value)
        RefreshChangedTiles(instance, threads);
    bool whole = false;
    selector.Begin(whole);
    report.selected = selector.Count();
    if (selector.Count() == 0)
        return report;
    if (auto* engineHandler = dynamic_cast<qnDravikArdevalProgressHandler*>(m_progressHandler))
        engineHandler->SetJobType(qnDravikArdevalProgressHandler::JobDrawStockMesh);
    qnvLoopProgress progress(m_progressHandler, kPrepareProgressInterval, static_cast<std::int32_t>(selector.Count()), 0);
    const int mode = GetTVertexRepairMode(m_eliminateTVertices, whole);
    ++m_passes;
    m_lastStrategy = m_subdivisionStrategy;
    m_lastRepairMode = mode;
    qnvCollectTrianglePool& pool = instance.GetTrianglePool();
    pool.m_debug = settings.m_DebugTrianglePool.value;
    pool.CleanUp();

    Grid& grid = instance.subVolumes;
    const Attempt attempt =
        MakeAttempt(stock, grid, &filter, m_probe, m_subdivisionStrategy, m_fullResolution, *visualizer, settings);
    std::atomic<std::size_t> total{0};
    const std::int32_t before[3] = {instance.healStatistics.local.load(), instance.healStatistics.longHeals.load(),
                                    instance.healStatistics.failed.load()};
    double triangulationTime = 0.0, postProcessTime = 0.0, repairTime = 0.0, healTime = 0.0,
           retriangulationTime = 0.0;
    qnvCollectTrianglePool::CollectTriangles batch;
    // Per position: the edge map a worker made for the repair, or empty.
    qnvCollectTrianglePool::EdgeMaps sides;
    std::vector<HealRecord> heal;
    std::vector<std::exception_ptr> errors;
    // Per position: the stored refined triangles to take, or null.
    std::vector<const RefinedTriangles*> refined;
    const std::int32_t* first = nullptr;
    const std::int32_t* behind = nullptr;
    bool last = false;
    std::size_t n = selector.NextBatch(first, behind, last);
    while (n > 0)
    {
        pool.FillWithFree(batch, n);
        refined.assign(n, nullptr);
        for (std::size_t p = 0; p < n; ++p)
        {
            if (batch[p].IsNull())
                misc::ThrowNullPointerAccess();
            if (commit)
                grid[std::size_t(first[p])].refineFactor = 1;
            batch[p]->linearIndex = first[p];
            std::int32_t c[3];
            grid.CoordinatesOf(std::size_t(first[p]), c[0], c[1], c[2]);
            if (HasRefinedTriangles(c[0], c[1], c[2]))
                refined[p] = &(*m_refined)(c[0], c[1], c[2]);
        }
        double start = Now();
        {
            static const misc::qnstring entry =
                L"void qnvExtFieldRenderManager::Triangulate(CollectTriangleArray& ctArray,size_t &num)";
            CheckMemoryLoad(entry);
            heal.assign(n, HealRecord());
            errors.assign(n, nullptr);
            sides.assign(n, misc::qnAutoPointer<CubeFaceSideMap>());
            if (parallel)
            {
                // Workers find their engine data made, whatever thread count
                // this pass asks for.
                if (auto* engine = dynamic_cast<qnvEngine*>(stock->GetOwner()))
                    engine->PreparePerThreadData(threads);
                std::fenv_t environment;
                std::fegetenv(&environment);
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
                for (std::int64_t p = 0; p < std::int64_t(n); ++p)
                {
                    std::fenv_t own;
                    std::fegetenv(&own);
                    std::fesetenv(&environment);
                    try
                    {
                        PrepareEntry(*batch[std::size_t(p)], heal[std::size_t(p)], attempt, instance,
                                     refined[std::size_t(p)], total, true);
                        // Its own part of the repair, unless a heal after
                        // the loop changes its triangles.
                        if (mode == 2 && !heal[std::size_t(p)].localPending &&
                            batch[std::size_t(p)]->errorText.wide.empty())
                            sides[std::size_t(p)] = pool.PrepareOwnRepair(*batch[std::size_t(p)]);
                    }
                    catch (...)
                    {
                        errors[std::size_t(p)] = std::current_exception();
                    }
                    std::fesetenv(&own);
                }
                for (std::size_t p = 0; p < n; ++p)
                {
                    if (!batch[p]->errorText.wide.empty())
                        throw misc::qnException(0, misc::qnstring(batch[p]->errorText.wide.c_str()));
                    if (errors[p])
                        std::rethrow_exception(errors[p]);
                }
                // The heals the loop left, one after the other.
                for (std::size_t p = 0; p < n; ++p)
                {
                    if (!heal[p].localPending)
                        continue;
                    heal[p].localPending = false;
                    if (HealLocally(*batch[p], heal[p], attempt, instance))
                    {
                        batch[p]->builder.TriangulateCycleCollection();
                        total += batch[p]->builder.GetTriangleList().GetTriangleCount();
                        ReleaseMoves(*batch[p]);
                    }
                }
            }
            else
                for (std::size_t p = 0; p < n; ++p)
                {
                    PrepareEntry(*batch[p], heal[p], attempt, instance, refined[p], total, false);
                    if (!batch[p]->errorText.wide.empty())
                        throw misc::qnException(0, misc::qnstring(batch[p]->errorText.wide.c_str()));
                }
            for (std::size_t p = 0; p < n; ++p)
                HealAndRetriangulate(*batch[p], heal[p], attempt, instance, total);
            for (const HealRecord& r : heal)
            {
                healTime += r.healTime;
                retriangulationTime += r.retriangulationTime;
            }
            static const misc::qnstring exit =
                L"CheckMemoryLoad void qnvExtFieldRenderManager::Triangulate( GLsizei\t*t_ids, size_t &num)";
            CheckMemoryLoad(exit);
        }
        triangulationTime += Now() - start;
        start = Now();
        pool.RepairTVertices(batch, mode, sides);
        repairTime += Now() - start;
        pool.FillWithFinished(batch, last);
        for (qnvCollectTrianglePool::CollectTrianglePointer& ct : batch)
        {
            ct->builder.TriangulateCycleCollection();
            qnBaseRenderSubVolume& r = grid[std::size_t(ct->linearIndex)];
            r.triangleCount = ct->builder.GetTriangleList().GetTriangleCount();
            r.listedCount = ct->builder.GetTriangleList().GetAuxiliaryList().size();
            report.triangles += r.triangleCount;
        }
        start = Now();
        for (qnvCollectTrianglePool::CollectTrianglePointer& ct : batch)
            consumer.HandlePrimitives(*ct);
        postProcessTime += Now() - start;
        report.subVolumes += n;
        pool.ShrinkFreePool(batch, 40);
        progress.Update(static_cast<std::int32_t>(selector.Position()));
        // The groups handed over so far stay; the caller resets the render data.
        if (progress.IsAborted())
            break;
        n = last ? 0 : selector.NextBatch(first, behind, last);
    }
    if (!progress.IsAborted())
        progress.Finish();
    selector.End();
    instance.edgesDrawn = visualizer->GetShowColorEdges();
    report.localHeals = std::uint64_t(instance.healStatistics.local.load() - before[0]);
    report.longHeals = std::uint64_t(instance.healStatistics.longHeals.load() - before[1]);
    report.failed = std::uint64_t(instance.healStatistics.failed.load() - before[2]);
    report.retried = report.localHeals;
    report.triangulateSeconds = triangulationTime;
    report.repairSeconds = repairTime;
    report.handOverSeconds = postProcessTime;
    if (settings.m_ShowTriangleNumber.value)
        QNV_DEBUG_LINE(L"Number of Triangles in Draw/Render: " << total.load());
    if (settings.m_LogDurations.value)
    {
        QNV_DEBUG_LINE(L"triangulationTime" << L"=" << triangulationTime << L", " << L"postProcessTime" << L"="
                                             << postProcessTime);
        QNV_DEBUG_LINE(L"healTime" << L"=" << healTime << L", " << L"triangAfterHealTime" << L"="
                                    << retriangulationTime << L", " << L"repairTVertTime" << L"=" << repairTime);
    }
    return report;
}
bool qnvExtFieldRenderManager::DebugPointMatching(std::int32_t x, std::int32_t y, std::int32_t z,
                                                  const float point[3])
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    auto* stock = dynamic_cast<qnvExtFieldWorkpiece*>(m_workpiece);
    const qnvVertexDataVisualizer* visualizer = stock != nullptr ? stock->GetEngineSharedData().Get() : nullptr;
    if (visualizer == nullptr)
        misc::ThrowNullPointerAccess();
    if (!stock->IsAllDirections())
        return false;
    CreateInstance(false);
    const misc::qnAutoPointer<RenderInstance> held = m_instance;
    const Grid& grid = held->subVolumes;
    if (x < 0 || y < 0 || z < 0 || x >= grid.GetCountX() || y >= grid.GetCountY() || z >= grid.GetCountZ())
        return false;
    const Attempt attempt =
        MakeAttempt(stock, grid, nullptr, m_probe, m_subdivisionStrategy, m_fullResolution, *visualizer, settings);
    // A collect triangle of its own: the pooled ones and the drawn groups stay as they are.
    qnvCollectTriangle ct;
    ct.linearIndex = static_cast<std::int64_t>(grid.IndexOf(x, y, z));
    qnvNailNeighbours::NailLinks& links = ct.builder.GetTopology().GetLinks();
    links.SetDebugPoint(point);
    try
    {
        TriangulateOnce(ct, attempt, 0, SubVolumeColour(ct, attempt).alpha);
    }
    catch (...)
    {
        links.ClearDebugPoint();
        throw;
    }
    links.ClearDebugPoint();
    return links.ShowDebugWindow();
}
} // namespace Ardeval
