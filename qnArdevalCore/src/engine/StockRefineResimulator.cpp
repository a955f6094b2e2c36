// One refinement pass: preconditions, a snapshot of the simulation list, the
// tasks and the move map, the job run and its statistics. The engine and its
// stock are read only under the refinement lock, one short step at a time.
#include <qnArdevalCore/engine/StockRefineResimulator.h>

#include "StockRefinePassStandIns.h"

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/StockRefineSelection.h>
#include <qnArdevalCore/simulation/qnMoveCache.h>
#include <qnArdevalCore/simulation/qnvMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnSweepBBoxMove.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvCollisionHandling.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <misc/qnException.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace Ardeval
{
namespace
{
// A depth and not a flag, so that marks can be nested: the thread counts as a refinement thread
// until the outermost mark is gone.
thread_local int t_refinementDepth = 0;
// Shared by all resimulators in the process, hence atomic.
std::atomic<std::int32_t> s_runningPasses{0};

using Clock = std::chrono::steady_clock;

double ResimulatorSecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts a pass as running for its whole life, also when it leaves early.
class RunningPass
{
public:
    RunningPass() { s_runningPasses.fetch_add(1); }
    ~RunningPass() { s_runningPasses.fetch_sub(1); }
    // A copy would run the destructor a second time and lower the count below the number of passes
    // really running.
    RunningPass(const RunningPass&) = delete;
    RunningPass& operator=(const RunningPass&) = delete;
};

// A grid of one cell on each axis. It gives the layout members a valid value until the first pass
// takes over the stock's real layout.
SubVolumeLayout OneCellLayout()
{
    const ArdevalUtil::qnFieldCoordinateScaling none(0, 1.0f, 0.0f, 0.0f);
    return MakeSubVolumeLayout(SubVolumeAxis::Divide(none, 1), SubVolumeAxis::Divide(none, 1),
                               SubVolumeAxis::Divide(none, 1));
}

// Returns 0 for a null pointer and for an engine that is not a qnvEngine, so log lines can be
// written before the engine has been checked.
std::int32_t EngineNumber(qnvEngineInterface* engine)
{
    const auto* e = dynamic_cast<qnvEngine*>(engine);
    return e != nullptr ? e->GetEngineNumber() : 0;
}

// The swept boxes of the snapshot's moves, as the move cache places them.
class SnapshotMoveBoxes final : public qnvSubVolumeMoveMap::BoxSource
{
public:
    // The list and the stock are held by reference and must outlive this object; the safety
    // distances are copied.
    SnapshotMoveBoxes(const qnvSimulationList& list, qnvWorkpiece& stock,
                      const qnvCollisionHandling::SafetyDistances& safety, std::int32_t turningAxis)
        : m_list(list), m_stock(stock), m_safety(safety), m_turningAxis(turningAxis)
    {
    }
    std::uint64_t GetMoveCount() const override { return m_list.GetMoveCount(); }
    // Returns false and leaves min and max untouched when the move has no swept box.
    bool GetSweptBox(std::uint64_t index, qnvSubVolumeMoveMap::Box& min,
                     qnvSubVolumeMoveMap::Box& max) const override
    {
        const MoveCache::Box box = MoveCache::ComputeListMoveSweptBox(
            m_list, m_list.moveList, std::int32_t(index), m_stock, m_safety, m_turningAxis, m_pieces);
        if (!box.IsInitialized())
            return false;
        min = box.min;
        max = box.max;
        return true;
    }

private:
    const qnvSimulationList& m_list;
    qnvWorkpiece& m_stock;
    qnvCollisionHandling::SafetyDistances m_safety;
    std::int32_t m_turningAxis;
    // Working storage handed to each box computation; mutable because GetSweptBox is const.
    mutable qnSweepBBox::Pieces m_pieces;
};
} // namespace

// Marks the calling thread for the lifetime of the object. The counter belongs to the thread, so
// the mark must be destroyed on the thread that created it.
StockRefineResimulator::RefinementThreadMark::RefinementThreadMark()
{
    ++t_refinementDepth;
}

StockRefineResimulator::RefinementThreadMark::~RefinementThreadMark()
{
    --t_refinementDepth;
}

bool StockRefineResimulator::IsRefinementThread()
{
    return t_refinementDepth > 0;
}

std::int32_t StockRefineResimulator::GetRunningPassCount()
{
    return s_runningPasses.load();
}

StockRefineResimulator::StockRefineResimulator(StockRefine* owner)
    : m_layout(OneCellLayout()), m_refinedResults(OneCellLayout()), m_owner(owner)
{
}

StockRefineResimulator::~StockRefineResimulator() = default;

// Reads the flag without the lock, so the answer can be out of date at once. ApplyRefinedResults
// tests it again under the lock.
bool StockRefineResimulator::HasRefinedResults() const
{
    return m_hasRefinedResults.load();
}

// Waits for the lock, so the caller must not already hold m_resultsLock. Clearing m_resultStock as
// well makes the next RefreshRefinedGrid build a new grid, even for the same stock and layout.
void StockRefineResimulator::DiscardRefinedResults()
{
    const std::unique_lock<std::shared_mutex> guard(m_resultsLock);
    for (std::shared_ptr<PrimitivesContainer>& cell : m_refinedResults.elements)
        cell.reset();
    m_resultsPending.store(0);
    m_hasRefinedResults.store(false);
    m_resultStock = nullptr;
}

// Prepares the results grid for the stock and layout that RunPass has just stored. If both are
// unchanged, results not yet handed over are kept; otherwise the grid is replaced and they are
// dropped, because their indices would no longer fit.
void StockRefineResimulator::RefreshRefinedGrid()
{
    const std::unique_lock<std::shared_mutex> guard(m_resultsLock);
    if (m_stock == m_resultStock && m_layout == m_refinedResults.axes)
        return;
    m_resultStock = m_stock;
    m_refinedResults = RefinedResults(m_layout);
    m_resultsPending.store(0);
    m_hasRefinedResults.store(false);
}

// Puts the tasks with the most moves first within each box group and leaves the order of the
// groups alone. Move counts 3 and 9 in group 1 and 20 in group 2 become 9, 3, 20. Without a move
// map the order stays as it is.
void StockRefineResimulator::SortTasksByMoveCount(std::vector<RefineTask>& tasks) const
{
    const qnvSubVolumeMoveMap* map = m_moveMap.get();
    if (map == nullptr)
        return;
    // A task outside the map's grid touches no move of it.
    const auto moves = [map](const RefineTask& t) -> std::size_t
    {
        const auto& grid = map->moves;
        if (t.x < 0 || t.y < 0 || t.z < 0 || t.x >= grid.GetCountX() || t.y >= grid.GetCountY() ||
            t.z >= grid.GetCountZ())
            return 0;
        return map->GetMoves(t.x, t.y, t.z).size();
    };
    auto first = tasks.begin();
    while (first != tasks.end())
    {
        // Finds the end of the run with the same boxGroup. Only neighbouring tasks form a run, so
        // a group split over two places is sorted as two separate parts.
        auto last = first;
        while (last != tasks.end() && last->boxGroup == first->boxGroup)
            ++last;
        std::sort(first, last, [&](const RefineTask& a, const RefineTask& b) { return moves(a) > moves(b); });
        first = last;
    }
}

void StockRefineResimulator::Resimulate(const std::vector<StockRefinedBox>& boxes,
                                        ArdevalUtil::RefineNotifier* notifier)
{
    const RunningPass counted;
    m_notifier = notifier;
    // A test pass replaces the whole pass; it is still counted as running and still receives the
    // notifier.
    if (m_testPass)
    {
        m_testPass(boxes, notifier);
        return;
    }
    // The snapshot, the move map and the third slot never outlive the pass.
    struct PassData
    {
        // The destructor also runs when RunPass returns early or throws. After a full pass the
        // data has already been released, and the second release only resets empty pointers.
        StockRefineResimulator& r;
        ~PassData() { r.ReleasePassData(); }
    } const release{*this};
    RunPass(boxes);
}

void StockRefineResimulator::ReleasePassData()
{
    m_passData.reset();
    m_moveMap.reset();
    m_simulationList.reset();
}

// Expects the refinement lock to be held and m_stock to be null. m_stock is set only when every
// check has passed. Apart from zoom mode, each failed check also discards the stored results,
// since the current stock can no longer use them.
bool StockRefineResimulator::CheckPreconditions()
{
    const std::int32_t n = EngineNumber(m_engine);
    if (m_engine == nullptr || !m_engine->HasWorkpiece())
    {
        DiscardRefinedResults();
        return false;
    }
    // Zoom mode only stops this pass; results from an earlier one are kept.
    if (GetPassSteps().IsZoomedIn(*this))
    {
        QNV_DEBUG_LINE(L"StockRefinement(" << n << L"): unable to refine in zoom mode");
        return false;
    }
    qnvExtFieldWorkpiece* stock = m_engine->GetExtFieldWorkpiece();
    if (stock == nullptr)
    {
        QNV_DEBUG_LINE(L"StockRefinement(" << n << L"): not implemented for 3axis model");
        DiscardRefinedResults();
        return false;
    }
    if (stock->GetTurningSpindleState().IsOn())
    {
        QNV_DEBUG_LINE(L"StockRefinement(" << n << L"): not implemented for turning!");
        DiscardRefinedResults();
        return false;
    }
    if (!stock->IsRefinementEnabled())
    {
        QNV_DEBUG_LINE(L"StockRefinement(" << n << L"): refinement is disabled for the current stock");
        DiscardRefinedResults();
        return false;
    }
    m_stock = stock;
    return true;
}

// Copies the engine's list so that the tasks can read moves and tools after the lock is released.
// The copy is stored in m_simulationList only once it has its own tools.
void StockRefineResimulator::TakeSnapshot()
{
    const qnvSimulationList& list = *m_engine->GetSimulationList();
    auto snapshot = std::make_shared<qnvSimulationList>(list);
    // New tool objects, so that the snapshot shares none with the engine.
    snapshot->tools.CopyOwnTools(list.tools);
    m_simulationList = std::move(snapshot);
}

// Needs the snapshot, m_stock and m_layout, so it runs after all three are set. The measured time
// is handed back for the statistics.
void StockRefineResimulator::CreateMoveMap(double& seconds)
{
    const Clock::time_point start = Clock::now();
    qnvCollisionHandling::SafetyDistances safety;
    if (const qnvParameters* parameters = m_engine->GetParameters())
    {
        safety = qnvCollisionHandling::ToSafetyDistances(parameters->GetSafetyDistances());
    }
    auto* engine = dynamic_cast<qnvEngine*>(m_engine);
    // Axis 2 is the default when the engine is not a qnvEngine and so has no cut state to ask.
    const std::int32_t turningAxis = engine != nullptr ? engine->GetCutState().turningRotaryAxis : 2;
    const SnapshotMoveBoxes boxes(*m_simulationList, *m_stock, safety, turningAxis);
    m_moveMap = std::make_shared<qnvSubVolumeMoveMap>(m_layout, boxes, m_stock->ScaleByFieldMagnitude(1e-5f));
    seconds = ResimulatorSecondsSince(start);
}

// Runs the steps in an order they depend on: the checks set stock and layout, the snapshot feeds
// the task selection, and the move map feeds the sorting. The refinement lock is released between
// the steps, so the engine can get in between.
void StockRefineResimulator::RunPass(const std::vector<StockRefinedBox>& boxes)
{
    m_engine = m_owner->GetEngine();
    const std::int32_t n = EngineNumber(m_engine);
    QNV_DEBUG_LINE(L"StockRefinement(" << n << L"): starting...");
    const Clock::time_point start = Clock::now();
    {
        const StockRefine::ScopedLock lock = m_owner->LockForRefinement(true);
        // Cleared first, so that a failed check leaves no pointer from an earlier pass.
        m_stock = nullptr;
        if (!CheckPreconditions())
            return;
        const qnvWorkpiece::Box& box = m_stock->GetFieldBox();
        const float field[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
        std::copy(field, field + 6, m_fieldBox);
        // Taking over the render grid's axes makes refined cell x, y, z the same place as render
        // record x, y, z, which ApplyRefinedResults relies on.
        m_layout = m_stock->GetRenderManager().GetRenderSubVolumes().subVolumes.axes;
        auto* engine = dynamic_cast<qnvEngine*>(m_engine);
        // Also true when the engine is not a qnvEngine, as there are then no cut records to look
        // at.
        m_allStructuresReady =
            engine == nullptr || qnvMoveSimulation::HasNoDelayedCuts(engine->GetCutState().records);
    }
    RefreshRefinedGrid();
    {
        const StockRefine::ScopedLock lock = m_owner->LockForRefinement(true);
        TakeSnapshot();
    }
    std::vector<RefineTask> tasks = GetPassSteps().SelectTasks(*this, boxes);
    // Leaves before the move map is built. The snapshot taken above is released by the guard in
    // Resimulate.
    if (tasks.empty())
    {
        QNV_DEBUG_LINE(L"StockRefinement(" << n << L"): nothing to do");
        return;
    }
    double moveMapTime = 0.0;
    {
        const StockRefine::ScopedLock lock = m_owner->LockForRefinement(true);
        CreateMoveMap(moveMapTime);
    }
    // Bytes to megabytes: 3145728 bytes are logged as 3 MB.
    QNV_DEBUG_LINE(L"StockRefinement(" << n << L"): created moveMap: "
                                       << double(m_moveMap->GetMemorySize()) / 1048576.0 << L" MB");
    SortTasksByMoveCount(tasks);
    m_chunksUpdated = false;
    {
        const StockRefine::ScopedLock lock = m_owner->LockForRefinement(true);
        m_chunksUpdated = UpdateChunksForRefinement(*this);
    }

    // Measured from the start of the pass, so it includes any time spent waiting for the lock.
    const double preparation = ResimulatorSecondsSince(start);
    RefineStatistics statistics;
    misc::qnAutoPointer<misc::qnException> failure;
    try
    {
        RunTasks(tasks, statistics);
    }
    catch (const misc::qnException& e)
    {
        // The exception is cloned to outlive the handler, so the statistics can be logged and the
        // pass data released before it is thrown again. Exceptions of other types skip the logging
        // and leave the release to the guard in Resimulate.
        failure = e.Clone();
    }
    LogStatistics(statistics, preparation, moveMapTime, bool(failure));
    ReleasePassData();
    // Throwing here ends the method, so the profile table is printed and cleared only after a pass
    // that succeeded.
    if (failure)
        failure->Throw();
    PrintProfileReport();
    ClearProfileTable();
}

void StockRefineResimulator::LogStatistics(const RefineStatistics& s, double preparation, double moveMapTime,
                                           bool aborted) const
{
    if (!qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        return;
    const std::int32_t n = EngineNumber(m_engine);
    // The named steps of the task time; the rest is logged as "others". With a task time of 10 s
    // and steps adding up to 9 s, "others" shows 1 s.
    const float parts = s.stockInitTime + s.movesPrepareTime + s.recutTime + s.deviationTime + s.redrawTime;
    QNV_LOG_LINE(L"StockRefinement(" << n << L"): " << (aborted ? L"ABORTED after " : L"FINISHED after ")
                                     << float(s.jobTime + preparation) << L" s");
    // The move map is part of the preparation, so it is subtracted for "others": 2 s of
    // preparation with 0.5 s for the map leaves 1.5 s.
    QNV_LOG_LINE(L"StockRefinement(" << n << L"): preparation time: " << float(preparation) << L" s ("
                                     << L"moveMapCreate: " << float(moveMapTime) << L" s, " << L"others: "
                                     << float(preparation - moveMapTime) << L" s)");
    QNV_LOG_LINE(L"StockRefinement(" << n << L"): resimulation summary time: " << s.taskTime << L" s ("
                                     << L"stockInit: " << s.stockInitTime << L" s, " << L"movesPrepare: "
                                     << s.movesPrepareTime << L" s, " << L"recut: " << s.recutTime << L" s, "
                                     << L"deviation: " << s.deviationTime << L" s, " << L"redraw: "
                                     << s.redrawTime << L" s, " << L"others: " << (s.taskTime - parts)
                                     << L" s)");
    QNV_LOG_LINE(L"StockRefinement(" << n << L"): computed triangles: " << s.triangleCount
                                     << L", computed edges: " << s.edgeCount);
}
} // namespace Ardeval
