/*
 * Drives a run of tool moves over the stock and keeps the results, the stock's marks and the
 * player's position in step. The outer IterateOverMoves cuts the run into stretches with
 * EndOfParallelRun; each goes to the parallel simulator or to the inner IterateOverMoves, the loop
 * for one thread, which the simulator's divisions call as well. PrepareRecords has to come before
 * a stretch, PostProcess after it, and only then does the player advance. The shared results
 * vector holds one entry per completed move in move order, so its growth tells how far a stretch
 * came.
 */
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvRuntime.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/simulation/qnvBlockMerge.h>
#include <qnArdevalCore/simulation/qnvParallelMoveSimulator.h>
#include <qnArdevalCore/simulation/qnvRunTimeline.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceQueries.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <misc/qnIProgressHandlerBase.h>

#include <omp.h>

#include <iterator>
#include <limits>
#include <typeinfo>

namespace Ardeval
{
// The last position starts one before the first move, so the first report comes after interval - 1
// moves. With start 100 and interval 10 it comes at position 109 as step 9, the next at 119 as
// step 19. Without a handler the object may be created on any thread.
qnvLoopProgress::qnvLoopProgress(qnIProgressHandlerBase* handler, std::int32_t interval,
                                 std::int32_t stepCount, std::int32_t start)
    : m_handler(handler), m_interval(interval), m_stepCount(stepCount), m_lastPosition(start - 1),
      m_start(start)
{
    if (m_handler == nullptr)
        return;
    if (omp_get_thread_num() != 0)
        RaiseQnException("Cannot create qnvLoopProgress in non-main-threads!");
    m_handler->SetStepCount(static_cast<std::uint32_t>(stepCount));
}

void qnvLoopProgress::Update(std::int32_t position)
{
    // Only thread 0 of the team talks to the handler, so in a parallel run the reports follow the
    // moves of division 0 alone.
    if (m_handler == nullptr || omp_get_thread_num() != 0 || position < m_lastPosition + m_interval)
        return;
    m_handler->SetPos(static_cast<std::uint32_t>(position - m_start));
    m_lastPosition = position;
    // The handler is asked for an abort only when a report is due, so an abort can take up to an
    // interval of moves to be noticed. The atomic flag carries it to the other threads.
    if (m_handler->IsAborted())
        m_aborted.store(true, std::memory_order_release);
}

void qnvLoopProgress::Finish()
{
    // Closes the gap the interval leaves: with start 100 and 25 steps the last report is at 119,
    // and this one sets step 25. A second call finds the end position already stored and does
    // nothing.
    if (m_handler == nullptr || omp_get_thread_num() != 0 || m_lastPosition >= m_start + m_stepCount)
        return;
    m_handler->SetPos(static_cast<std::uint32_t>(m_stepCount));
    m_lastPosition = m_start + m_stepCount;
}

std::int32_t qnvLoopProgress::GetPos() const
{
    if (m_handler != nullptr && omp_get_thread_num() != 0)
        RaiseQnException("Cannot call GetPos in non-main-threads!");
    // This is the position last reported, not the one last reached; before any report it is start
    // - 1.
    return m_lastPosition;
}

bool BeginProgress(qnIProgressHandlerBase* handler, std::uint32_t stepCount)
{
    if (handler == nullptr)
        return false;
    handler->Reset();
    handler->SetStepCount(stepCount);
    return true;
}

namespace qnvMultipleMoveSimulation
{
namespace
{
// The progress job type of a run of simulated moves.
constexpr std::int32_t kSimulationJobType = 9;
using qnvMoveSimulation::MoveResult;

template <typename F> void ForEachCallback(const qnvMoveSimulation::Context& context, F&& f)
{
    // Visits twelve places, four in each of the three sets, and all of them must hold a callback.
    // An object registered in several places is visited once for each.
    for (auto* const* set : {context.cutCallbacks, context.collisionCallbacks, context.engagementCallbacks})
        for (int k = 0; k < 4; ++k)
            f(*set[k]);
}

bool HasPendingDivisionCuts(qnvMoveSimulation::MoveSimulationRecords& records)
{
    for (const qnvMoveSimulation::InterleavingRecords& r : records.Divisions())
        if (HasPendingDelayedCuts(r.delayedCuts))
            return true;
    return false;
}

// The 3-axis stock's marks of a run's results, taken block by block by the
// divisions that merge the blocks: each block's sub-volume rectangles and
// the union of its milling boxes, kept under the block's first move until
// PostProcess joins them on the calling thread. A block writes only its own
// moves' places.
class GatheredMarks final : public qnvMergedBlockHook
{
public:
    using Rectangle = qnvFieldWorkpiece::SubVolumeRectangle;

    // For the moves [first, first + moves); the caller's hook, if any, sees each block next.
    GatheredMarks(const qnvFieldWorkpiece& stock, std::int64_t first, std::size_t moves,
                  qnvMergedBlockHook* next)
        : m_layout(stock.GetSubVolumeLayout()), m_first(first), m_moves(moves), m_gathered(moves, 0),
          m_blocks(new Block[moves]), m_rectangles(new Rectangle[moves]), m_next(next)
    {
    }

    void Merged(std::int64_t firstMove, const MoveResult* results, std::size_t count) override
    {
        // The caller's hook is served before the range check, so it also sees blocks this object
        // does not keep.
        if (m_next != nullptr)
            m_next->Merged(firstMove, results, count);
        // A move before m_first wraps to a huge offset here; the signed comparison below rejects
        // it before the offset is used. Otherwise the offset is the block's place: with m_first
        // 100, a block of moves 108 to 111 writes rectangles from place 8 on, at most up to place
        // 11, and only entry 8 of the other two arrays.
        const std::size_t at = static_cast<std::size_t>(firstMove - m_first);
        if (firstMove < m_first || at + count > m_moves)
            return;
        Rectangle* const out = m_rectangles.get() + at;
        std::size_t kept = 0;
        // A block's rectangles are at most its boxes.
        const auto keep = [out, &kept](std::int32_t s0, std::int32_t s1, std::int32_t t0, std::int32_t t1) {
            out[kept++] = Rectangle{s0, s1, t0, t1};
        };
        qnvIndexRectangleUnion<decltype(keep)> rectangles(keep);
        qnvFieldWorkpiece::Box boxes;
        for (std::size_t k = 0; k < count; ++k)
        {
            const qnvFieldWorkpiece::Box& box = results[k].changedBox;
            if (!box.IsInitialized())
                continue;
            const Rectangle r = m_layout.Of(box);
            rectangles.Add(r.s0, r.s1, r.t0, r.t1);
            boxes += box;
        }
        // Rectangles arrive through the keep callback, so kept is read only after the union has
        // been finished.
        rectangles.Finish();
        m_blocks[at] = Block{count, kept, boxes};
        // A block without any milling box is recorded too, with zero rectangles, so that the join
        // can step over all its moves at once.
        m_gathered[at] = 1;
        // Relaxed order is enough, because the count is read after the parallel region, and the
        // region's end synchronises the threads.
        m_blockCount.fetch_add(1, std::memory_order_relaxed);
    }

    // Read once the region is over.
    bool IsEmpty() const { return m_blockCount.load(std::memory_order_relaxed) == 0; }

    const qnvFieldWorkpiece::SubVolumeLayout& GetLayout() const { return m_layout; }
    // The block gathered from move `move`, else null.
    struct Block
    {
        std::size_t moves, rectangles;
        qnvFieldWorkpiece::Box boxes;
    };
    const Block* At(std::int64_t move) const
    {
        const std::size_t at = static_cast<std::size_t>(move - m_first);
        // Only the first move of a block finds it; a move in a block's middle, outside the run or
        // cut outside the parallel stretches gives null.
        return move >= m_first && at < m_moves && m_gathered[at] != 0 ? &m_blocks[at] : nullptr;
    }
    const Rectangle* RectanglesAt(std::int64_t move) const
    {
        // Makes no check of its own: valid only for a move for which At has returned a block.
        return m_rectangles.get() + static_cast<std::size_t>(move - m_first);
    }

private:
    // Taken when the run's first parallel stretch starts. PostProcess asks the stock through
    // CanJoin whether rectangles in this layout still fit before it uses them.
    const qnvFieldWorkpiece::SubVolumeLayout m_layout;
    const std::int64_t m_first;
    const std::size_t m_moves;
    // One byte per move, not vector<bool>, whose packed bits could not be written by several
    // threads at once.
    std::vector<std::uint8_t> m_gathered;
    // An entry has meaning only where m_gathered is set, and the same goes for the rectangles
    // below.
    std::unique_ptr<Block[]> m_blocks;
    std::unique_ptr<Rectangle[]> m_rectangles;
    std::atomic<std::size_t> m_blockCount{0};
    // Not owned, and may be null.
    qnvMergedBlockHook* const m_next;
};

// Whether every move of [first, first + count) is loaded (GetMoveUnsafe does not throw).
bool AllLoaded(const qnvMoveList& moves, std::int64_t first, std::size_t count)
{
    // Any exception counts as not loaded. The caller then goes move by move and meets the same
    // exception at the move that causes it, after marking the ones before.
    try
    {
        for (std::size_t k = 0; k < count; ++k)
            moves.GetMoveUnsafe(static_cast<std::int32_t>(first + std::int64_t(k)));
    }
    catch (...)
    {
        return false;
    }
    return true;
}

// The 3-axis stock's marks with the gathered blocks joined in move order;
// a block with a released move goes box by box, so that the marks of the
// moves before it are made as the exception leaves.
void JoinGatheredMarks(qnvSimulationList& list, qnvFieldWorkpiece& stock, const GatheredMarks& gathered,
                       const std::vector<MoveResult>& results, std::size_t from, std::int64_t firstMove)
{
    // Lives outside the loop, so it collects the marks of the whole stretch and is destroyed also
    // when a move throws below.
    qnvFieldWorkpiece::SubVolumeMarks marks(stock);
    for (std::size_t k = from; k < results.size();)
    {
        const std::int64_t move = firstMove + std::int64_t(k - from);
        const GatheredMarks::Block* block = gathered.At(move);
        // Results can end inside a block when a run was cut short. Such a block is not joined, as
        // its rectangles cover moves that have no result here; its moves go one by one, since At
        // gives null for the later ones.
        if (block != nullptr && block->moves <= results.size() - k &&
            AllLoaded(list.moveList, move, block->moves))
        {
            marks.AddGathered(gathered.RectanglesAt(move), block->rectangles, block->boxes);
            k += block->moves;
            continue;
        }
        // Called only for its exception: a released move must throw before its box is marked.
        list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(move));
        if (results[k].changedBox.IsInitialized())
            marks.AddBox(results[k].changedBox);
        ++k;
    }
}

void PostProcess(qnvSimulationList& list, const qnvMoveSimulation::Context& context,
                 const std::vector<MoveResult>& results, std::size_t from, std::int64_t firstMove,
                 const GatheredMarks* gathered = nullptr)
{
    // Handles only the results from index from on, as the earlier ones were marked with their own
    // stretch. Result k belongs to move firstMove + (k - from): with from 5 and firstMove 40,
    // result 7 is move 42.
    if (from >= results.size())
        return;
    const qnvMoveSimulation::PostProcessingTarget target(*context.workpiece);
    // The gathered blocks span the whole run, so they may be non-empty for a stretch cut on one
    // thread. At then returns null for its moves and the join adds their boxes singly.
    if (target.threeAxis != nullptr && gathered != nullptr && !gathered->IsEmpty() &&
        target.threeAxis->CanJoin(gathered->GetLayout()))
    {
        JoinGatheredMarks(list, *target.threeAxis, *gathered, results, from, firstMove);
        return;
    }
    // The run's milling boxes are marked together, also when a move fails.
    qnvMoveSimulation::RunMarks marks(target, results.size() - from);
    if (target.threeAxis != nullptr)
    {
        // The 3-axis stock's only mark of a result is its milling box.
        for (std::size_t k = from; k < results.size(); ++k)
        {
            list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(firstMove + std::int64_t(k - from)));
            if (results[k].changedBox.IsInitialized())
                marks.Add(results[k].changedBox);
        }
    }
    else
        for (std::size_t k = from; k < results.size(); ++k)
        {
            list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(firstMove + std::int64_t(k - from)));
            qnvMoveSimulation::NonParallelPostProcessing(results[k], marks, context.smoothAnimation);
        }
    marks.Flush();
}
} // namespace

// Cuts still queued in the structures a run leaves are performed before it starts.
void PrepareRecords(const qnvMoveSimulation::Context& context, std::int32_t divisions)
{
    qnvMoveSimulation::MoveSimulationRecords& records = *context.records;
    const qnvMoveIntersection::Roads& roads =
        context.roads != nullptr ? *context.roads : qnvMoveIntersection::DefaultRoads();
    // For several divisions the single structure is left behind, and the division structures as
    // well if their number changes. For one division only the division structures are left. Going
    // from 4 divisions to 4 again keeps their queued cuts, while going from 4 to 6 performs them
    // first.
    const bool leaving =
        divisions > 1 ? HasPendingDelayedCuts(records.Single().delayedCuts) ||
                            (records.GetDivisionCount() != divisions && HasPendingDivisionCuts(records))
                      : HasPendingDivisionCuts(records);
    if (leaving)
        qnvMoveSimulation::PerformAllDelayedCuts(records, *context.workpiece, context.intersectionSettings,
                                                 roads);
    // Must follow the delayed cuts, which are queued in the very records that are set up anew
    // here. A run with one division leaves the count alone, so a later parallel stretch of the
    // same size finds its records ready.
    if (divisions > 1 && records.GetDivisionCount() != divisions)
        records.SetDivisionCount(divisions);
}

void ApplyEventsUpTo(qnvSimulationList& list, std::uint64_t a, std::uint64_t& nextEventIndex,
                     const qnvMoveSimulation::Context& context, const FieldInterleaving& interleaving,
                     const ReplayHooks& hooks)
{
    // The bound is inclusive. With events at 5, 7 and 12 and a = 7, those at 5 and 7 are applied
    // and nextEventIndex is left at 12 for the next call.
    while (nextEventIndex <= a)
    {
        ReplayContext replay;
        replay.moveIndex = nextEventIndex;
        replay.simulationList = &list;
        replay.stock = context.workpiece;
        replay.chunkState = context.chunkState;
        replay.interleaving = interleaving;
        replay.zoomed = context.zoomed;
        replay.spindleState = hooks.spindleState;
        replay.wirePlane = hooks.wirePlane;
        replay.deleteOrKeepChunks = hooks.deleteOrKeepChunks;
        list.events.ApplyEvents(replay);
        nextEventIndex = list.events.GetNextEventIndex(nextEventIndex + 1);
    }
}

bool IterateOverMoves(qnvSimulationPlayer& player, std::int64_t start, std::int64_t stop,
                      const qnvMoveSimulation::Context& context, std::vector<MoveResult>& results,
                      const FieldInterleaving& interleaving, qnvMoveSimulation::Scratch& scratch,
                      qnvLoopProgress& progress, const ReplayHooks& hooks, bool applyEvents,
                      PreparedRecords* prepared)
{
    // An empty range is allowed and returns true. Otherwise the result says whether all moves up
    // to stop were cut; on an exception, results holds the moves completed before it.
    if (stop < start)
        RaiseQnException("Invalid stop-index in IterateOverMoves!");
    qnvSimulationList& list = player.GetSimulationList();
    results.reserve(results.size() + static_cast<std::size_t>(stop - start));
    // Events at start itself count as applied, because the run that ended there has done so; the
    // search begins one move later.
    std::uint64_t nextEvent = list.events.GetNextEventIndex(static_cast<std::uint64_t>(start) + 1);
    for (std::int64_t i = start; i < stop; ++i)
    {
        const qnvToolMove& move = list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(i));
        const qnvTool& tool = list.tools.GetToolEntryOfMove(move.GetParameters());
        // The next move's record and move come from other cores' caches:
        // asked for now, they arrive while this move cuts.
        if (prepared != nullptr && i + 1 < stop)
        {
            // The test for i + 1 < stop also keeps the loop from touching a move outside its
            // range, which might not be loaded and would throw.
            prepared->Ahead(i + 1);
            const char* const next =
                reinterpret_cast<const char*>(&list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(i + 1)));
            // One request for each 64 bytes, the usual size of a cache line.
            for (std::size_t at = 0; at < sizeof(qnvToolMove); at += 64)
                __builtin_prefetch(next + at);
        }
        MoveResult result;
        if (prepared != nullptr)
            qnvMoveSimulation::SimulatePreparedMove(move, tool, context, interleaving, prepared->Ready(i),
                                                    scratch, result);
        else
            qnvMoveSimulation::SimulateMove(move, tool, context, interleaving, scratch, result);
        // Has to be stored before Cut below, which tells the block merge that the move is done;
        // the merge reads the divisions' result vectors.
        results.push_back(result);
        if (prepared != nullptr)
            prepared->Cut(i);
        QN_RUN_MOVE_DONE(i);
        progress.Update(static_cast<std::int32_t>(i + 1));
        // The events before the next move are applied also when the loop stops here,
        // so that a later run starting there sees them.
        if (applyEvents)
            ApplyEventsUpTo(list, static_cast<std::uint64_t>(i + 1), nextEvent, context, interleaving, hooks);
        // An abort noticed at the last move still counts as complete. For moves 10 to 19, stopping
        // after move 19 returns true, after move 15 false.
        if (progress.IsAborted())
            return i + 1 == stop;
        if ((i - start) % 1000 == 0)
            CheckMemoryLoad(L"qnvMultipleMoveSimulation::IterateOverMoves");
    }
    return true;
}

std::int64_t EndOfParallelRun(const qnvSimulationList& list, std::int64_t from, std::int64_t stop,
                              const qnvWorkpiece& stock)
{
    // Finds the first move in [from, stop) that has to be cut by itself, or stop if there is none.
    // A return value equal to from tells the caller that the very next move is such a one.
    const std::int64_t count = list.moveList.GetMoveCount();
    // Turning needs the three-direction stock: on another stock no move turns.
    const bool threeDirection = dynamic_cast<const qnvExtFieldWorkpiece*>(&stock) != nullptr;
    // A run of moves shares its tool and its behaviour: each is looked up
    // again only where the tool changes or the move leaves the moves the
    // behaviour holds for, [behaviourFrom, behaviourEnd).
    const qnvTool* tool = nullptr;
    std::int64_t toolIndex = 0;
    const ArdevalUtil::qnvToolBehavior* behaviour = nullptr;
    std::int32_t behaviourTool = 0;
    std::uint64_t behaviourFrom = 0, behaviourEnd = 0;
    for (std::int64_t a = from; a < stop; ++a)
    {
        const qnvToolMove& move = list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(a));
        if (tool == nullptr || move.GetParameters().toolIdx != toolIndex)
        {
            tool = &list.tools.GetToolEntryOfMove(move.GetParameters());
            toolIndex = move.GetParameters().toolIdx;
        }
        const std::int32_t m = move.GetParameters().sequenceNumber;
        // Checked before the number is turned into a move index. A bad number ends the stretch
        // instead of raising an error, so the move is cut singly.
        if (m < 0 || m >= count)
        {
            if (qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
                LogLine(std::wstring(L"Unexpected invalid MoveNumber!"));
            return a;
        }
        const std::uint64_t moveIndex = static_cast<std::uint64_t>(list.moveList.ConvertToMoveIndex(m));
        // The tool is cached by its index, the behaviour by the tool's uniqueId, so entries that
        // share an id also share the lookup.
        if (behaviour == nullptr || tool->uniqueId != behaviourTool || moveIndex < behaviourFrom ||
            moveIndex >= behaviourEnd)
        {
            behaviour = &list.additionalToolData.GetToolBehavior(moveIndex, tool->uniqueId);
            behaviourTool = tool->uniqueId;
            // Found, so the tool's map holds an entry at or before the move.
            const qnvAdditionalToolData::BehaviorMap& map =
                list.additionalToolData.GetBehaviors().find(tool->uniqueId)->second;
            const auto next = map.upper_bound(moveIndex);
            // An entry holds from its key up to the next key. With keys 0, 50 and 120, move 70
            // gives the range [50, 120); after the last key the range is open.
            behaviourEnd = next == map.end() ? std::numeric_limits<std::uint64_t>::max() : next->first;
            behaviourFrom = std::prev(next)->first;
        }
        const ArdevalUtil::qnvToolBehavior& behavior = *behaviour;
        const qnvToolTrace& trace = *move.GetTrace();
        // A straight trace is neither thread kind.
        const bool straight = typeid(trace) == typeid(qnvGeneralLinearToolTrace);
        // Turning, both thread kinds and EccentricMode 1 end the stretch. The cheap tests for
        // stock and trace type stand first, so that most of the work is skipped for straight moves
        // on other stocks.
        if ((threeDirection && qnvMoveSimulation::GetTurningMode(move, *tool, behavior, stock)) ||
            (!straight &&
             (ToolTraceUtil::IsHelixThreadCut(trace) || ToolTraceUtil::IsGrindingThreadCut(trace))) ||
            behavior.EccentricMode == 1)
            return a;
    }
    return stop;
}

void IterateOverMoves(qnvSimulationPlayer& player, std::int64_t stop,
                      const qnvMoveSimulation::Context& context, std::vector<MoveResult>& results,
                      bool parallel, std::unique_ptr<qnvParallelMoveSimulator>& holder,
                      qnvMoveSimulation::Scratch& scratch, qnIProgressHandlerBase* handler,
                      const ReplayHooks& hooks)
{
    qnvSimulationList& list = player.GetSimulationList();
    const std::int64_t first = static_cast<std::int64_t>(player.nextMoveToSimulate);
    results.clear();
    // Both range checks come before the callbacks are told of the run, so a refused call leaves
    // them untouched; results has been cleared by then.
    if (stop > static_cast<std::int64_t>(list.GetMoveCount()))
        RaiseQnException("Stopping index is out of range, can't simulate tool-moves!");
    if (stop < first)
        RaiseQnException("Stopping index is in the past, can't simulate tool-moves!");
    const std::int64_t n = stop - first;
    QN_RUN_MASTER_MARK(kIterateEnter);
    // The callbacks are told the number of moves also when it is zero.
    ForEachCallback(context,
                    [n](qnvAbstractNailCallback& c) { c.OnStartMoves(static_cast<std::uint64_t>(n)); });
    if (n == 0)
        return;
    // The stock's callbacks are detached while the loop runs and attached
    // again however it ends.
    qnvWorkpiece& stock = *context.workpiece;
    struct CallbacksDetached
    {
        qnvWorkpiece& stock;
        const qnvStockCallbacks* kept;
        ~CallbacksDetached() { stock.SetCallbacks(kept); }
    } detached{stock, stock.GetCallbacks()};
    // Comes after detached has saved the old pointer; the other way round, null would be put back
    // at the end.
    stock.SetCallbacks(nullptr);
    // The cast gives null for a null handler as well as for one of another class, and the job type
    // is then left alone.
    if (auto* engineHandler = dynamic_cast<qnDravikArdevalProgressHandler*>(handler))
        engineHandler->SetJobType(kSimulationJobType);
    qnvLoopProgress progress(handler, 10, static_cast<std::int32_t>(n), static_cast<std::int32_t>(first));
    const bool groups = qnvEngineDebug::GetInstance()->m_GroupsEnabled.value;
    bool parallelAllowed = parallel && !omp_in_parallel() && !context.settings.safeCollisionChecking;
    // A single callback that does not allow parallel moves puts the whole run on one thread.
    ForEachCallback(context, [&](qnvAbstractNailCallback& c) { parallelAllowed &= c.allowsParallelMoves; });
    // The 3-axis stock's marks are gathered by the divisions as they merge.
    std::unique_ptr<GatheredMarks> gathered;
    // A copy, because its merge hook may be replaced by the gathering one. That one passes each
    // block on to the caller's hook, and single-thread stretches use the caller's hooks directly.
    ReplayHooks runHooks = hooks;

    while (static_cast<std::int64_t>(player.nextMoveToSimulate) < stop)
    {
        const std::int64_t next = static_cast<std::int64_t>(player.nextMoveToSimulate);
        // Each pass does one stretch. If move 4 of moves 0 to 9 is a thread cut, the passes are
        // [0, 4), then [4, 5) on one thread, then [5, 10).
        std::int64_t end = EndOfParallelRun(list, next, stop, stock);
        QN_RUN_MASTER_MARK(kEndOfRun);
        bool runParallel = false;
        if (end == next)
            end = next + 1;
        else
            runParallel = parallelAllowed && end - next >= 2;
        const std::size_t before = results.size();
        try
        {
            if (runParallel)
            {
                qnvParallelMoveSimulator& simulator = GetParallelSimulator(holder);
                const qnvMoveSimulation::PostProcessingTarget target(stock);
                // Made once, at the first parallel stretch, and sized for the whole run so that
                // later stretches use it too. With one thread nothing is gathered and PostProcess
                // adds the boxes itself.
                if (gathered == nullptr && target.threeAxis != nullptr && simulator.GetThreadCount() > 1)
                {
                    gathered.reset(new GatheredMarks(*target.threeAxis, first, static_cast<std::size_t>(n),
                                                     hooks.merged));
                    runHooks.merged = gathered.get();
                }
                QN_RUN_MASTER_MARK(kSimulator);
                // Records and stock are given the same thread count, so that both are divided
                // alike when the simulator starts.
                PrepareRecords(context, simulator.GetThreadCount());
                QN_RUN_MASTER_MARK(kRecords);
                stock.SetInterleaving(static_cast<std::uint64_t>(simulator.GetThreadCount()), groups);
                QN_RUN_MASTER_MARK(kInterleaving);
                simulator.Simulate(player, end, context, stock, results, progress, runHooks);
            }
            else
            {
                PrepareRecords(context, 1);
                stock.SetSingleThreaded(groups);
                IterateOverMoves(player, next, end, context, results, FieldInterleaving(), scratch, progress,
                                 hooks);
            }
        }
        catch (...)
        {
            // The moves completed before the failure changed the nails: account for them.
            PostProcess(list, context, results, before, next, gathered.get());
            // Leaves the player at the first move without a result: with next 40 and 7 new results
            // it stands at 47. A failed parallel region takes back its own results, so only the
            // packets finished before it count.
            player.SetNextMoveToSimulate(static_cast<std::uint64_t>(next) + (results.size() - before));
            throw;
        }
        const std::int64_t newEnd = next + static_cast<std::int64_t>(results.size() - before);
        PostProcess(list, context, results, before, next, gathered.get());
        QN_RUN_MASTER_MARK(kPostProcessed);
        player.SetNextMoveToSimulate(static_cast<std::uint64_t>(newEnd));
        // Fewer results than moves means the stretch was aborted. The player already stands at the
        // first uncut move, where a later call goes on.
        if (newEnd != end)
            break;
    }
    // Skipped when a move throws; the handler then keeps the last position reported.
    progress.Finish();
    QN_RUN_MASTER_MARK(kIterateLeave);
}
} // namespace qnvMultipleMoveSimulation
} // namespace Ardeval
