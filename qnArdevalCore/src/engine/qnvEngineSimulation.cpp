// The hand-off between the engine and the move simulation: the cutting
// context assembled before a run, one appended move simulated at once, the
// buffered moves simulated together through the player, and what the engine
// keeps of the results (move flags, reports, the last collision flags, the
// changed region). Every run begins with PrepareSimulation and ends with
// FinishSimulation.
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/chunks/qnvChunkOperations.h>
#include <qnArdevalCore/chunks/qnvIncrementalChunkIntegration.h>
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/collision/qnvChunkCollisionCollector.h>
#include <qnArdevalCore/comparison/qnvEngagementHandling.h>
#include <qnArdevalCore/rendering/qnvZooming.h>

#include <qnArdevalCore/collision/qnvVolumeComputation.h>
#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/qnvBlockMerge.h>
#include <qnArdevalCore/simulation/qnvMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvParallelMoveSimulator.h>
#include <qnArdevalCore/simulation/qnvRunTimeline.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <misc/qnException.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace Ardeval
{
namespace
{
namespace ms = qnvMoveSimulation;

// Bits of a move result, used for the whole move and for each tool element, and combined freely: 3
// is material removed with a collision, 257 material removed with a flush asked for.
constexpr std::uint32_t kRemoved = 1u, kCollision = 2u, kAdded = 4u, kSafety = 8u, kFlush = 256u;

// The elements are counted from 0 to 3 here but from 1 in the look-up. The result is dereferenced
// at once, so k has to stay in that range.
const ArdevalUtil::qnvToolElementBehavior& ElementBehavior(const ArdevalUtil::qnvToolBehavior& behavior,
                                                           int k)
{
    return *ArdevalUtil::qnvToolBehavior::GetToolElementBehavior(behavior, k + 1);
}

// The report of a move of the tool; no debug line.
void FillMoveReport(qnvMoveReport& report, const ms::MoveResult& result,
                    const qnvAdditionalMoveParameters& record, const qnvTool& tool,
                    std::uint64_t activeToolBase)
{
    // Starts from an empty report, since the bits below are only ever added and the entry may be
    // one in a reused vector.
    report = qnvMoveReport();
    report.materialRemoved = (result.flags & kRemoved) != 0;
    report.moveId = record.moveId;
    report.toolId = tool.uniqueId;
    // Counted from the active tool base, so tool 7 with base 5 gives 2. The base is made signed
    // first, so a tool before it gives a negative number instead of a huge one.
    report.relativeToolIndex = record.toolIdx - static_cast<std::int64_t>(activeToolBase);
    report.flushRequested = (result.flags & kFlush) != 0;
    // Bits 0 to 3, one for each element: collisions of the first and the fourth element give 1 + 8
    // = 9. In a rapid move an element whose behaviour suppresses such reports is left out, so the
    // move can have the collision flag and still report none.
    if (result.flags & kCollision)
        for (int k = 0; k < 4; ++k)
            if ((result.elementFlags[k] & kCollision) &&
                !(record.rapid && ElementBehavior(tool.behavior, k).RapidCollisionReportSuppressed))
                report.collisionFlags |= 1 << k;
    // Bits 4 to 7 in the same element order, so the second element gives 32. The suppression for
    // rapid moves does not apply here.
    if (result.flags & kSafety)
        for (int k = 0; k < 4; ++k)
            if (result.elementFlags[k] & kSafety)
                report.collisionFlags |= 1 << (4 + k);
}

// The tool of a run of moves, looked up again only where a move names
// another; a look-up fails as the move's own would.
class RunTool
{
public:
    explicit RunTool(const qnvToolList& tools) : m_tools(tools) {}
    const qnvTool& Of(const qnvAdditionalMoveParameters& record)
    {
        // The null test makes the first call look the tool up even when its index is 0, which is
        // also the starting value of m_index.
        if (m_tool == nullptr || record.toolIdx != m_index)
        {
            // Points into the tool list, which must not change while this object is in use. If the
            // look-up throws, the remembered tool and index still belong together.
            m_tool = &m_tools.GetToolEntryOfMove(record);
            m_index = record.toolIdx;
        }
        return *m_tool;
    }

private:
    const qnvToolList& m_tools;
    const qnvTool* m_tool = nullptr;
    std::int64_t m_index = 0;
};

// The reports of a buffered run's moves, made block by block by the
// divisions that merge the blocks of a parallel region, each into its move's
// place, and each block's results merged into its total; a block whose tool
// look-up fails is left to the calling thread. For a run without skipped
// moves (report k is move first + k) and without events, so that the tools
// and the tool base stay as they are.
class BlockReports final : public qnvMergedBlockHook
{
public:
    // All arrays get their full size here, so the divisions can write to their own places at the
    // same time without anything being moved in memory. The block table has some spare entries,
    // and a block that finds no room is handled later by the calling thread.
    BlockReports(const qnvSimulationList& list, std::uint64_t activeToolBase, std::int64_t first,
                 std::size_t count)
        : m_list(list), m_activeToolBase(activeToolBase), m_first(first), m_reports(count), m_made(count, 0),
          m_blocks(count / static_cast<std::size_t>(qnvBlockMerge::kMergeBlock) + 16)
    {
    }

    // Called by the divisions, possibly several at once. A block counts as made only when its mark
    // is set at the very end; every earlier return leaves the mark at 0, and then Take and
    // MergeTotal work from the single results.
    void Merged(std::int64_t firstMove, const ms::MoveResult* results, std::size_t count) override
    {
        const std::size_t at = static_cast<std::size_t>(firstMove - m_first);
        // For a move before the first one the subtraction has wrapped around, so this test has to
        // come before the index is used.
        if (firstMove < m_first || at >= m_reports.size())
            return;
        // Cuts the block to the reports there are: with first move 100 and 50 reports, a block of
        // 16 starting at move 140 fills the last 10.
        count = std::min(count, m_reports.size() - at);
        Block block{count, ms::MoveResult()};
        try
        {
            RunTool tool(m_list.tools);
            for (std::size_t k = 0; k < count; ++k)
            {
                const qnvAdditionalMoveParameters& record =
                    m_list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(firstMove + std::int64_t(k)))
                        .GetParameters();
                FillMoveReport(m_reports[at + k], results[k], record, tool.Of(record), m_activeToolBase);
                block.total.Merge(results[k]);
            }
        }
        catch (...)
        {
            // No exception may leave a division here. Reports already written for this block do no
            // harm, because Take fills them again.
            return;
        }
        // The counter only hands out distinct places and no other data depends on its order, so
        // relaxed ordering is enough.
        const std::size_t slot = m_blockCount.fetch_add(1, std::memory_order_relaxed);
        // More blocks than expected: the block stays unmarked and its moves are handled one by
        // one.
        if (slot >= m_blocks.size())
            return;
        m_blocks[slot] = block;
        // Stored plus one, so that 0 can mean no block. The mark stands only at the block's first
        // move; the others are skipped through the block's length.
        m_made[at] = static_cast<std::uint32_t>(slot + 1);
    }

    // The reports of the first `covered` moves into `reports`, those no
    // block made filled as CreateMoveReports fills them; false (reports
    // untouched) where that would fail or the tool base moved.
    bool Take(std::size_t covered, std::uint64_t activeToolBase, std::vector<qnvMoveReport>& reports,
              const ms::MoveResult* results)
    {
        // The relative tool indices in the finished reports were counted from the old base, so a
        // base that has moved makes them all useless.
        if (activeToolBase != m_activeToolBase || covered > m_reports.size())
            return false;
        try
        {
            RunTool tool(m_list.tools);
            for (std::size_t k = 0; k < covered;)
            {
                if (m_made[k] != 0)
                {
                    // Jumps over a finished block as a whole: a block of 64 moves marked at 128
                    // leads on to 192.
                    k += m_blocks[m_made[k] - 1].moves;
                    continue;
                }
                const qnvAdditionalMoveParameters& record =
                    m_list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(m_first + std::int64_t(k)))
                        .GetParameters();
                FillMoveReport(m_reports[k], results[k], record, tool.Of(record), m_activeToolBase);
                ++k;
            }
        }
        catch (...)
        {
            // The caller then builds the reports with CreateMoveReports, where the same look-up
            // failure comes up in the usual way.
            return false;
        }
        // Only now are the caller's reports touched. The swap hands the memory over without
        // copying, and this object must not be asked for reports again.
        m_reports.resize(covered);
        reports.swap(m_reports);
        return true;
    }

    // total merged with the results in order, the made blocks' totals in
    // place of their results. A union from the empty box, as each block's,
    // leaves a total whose boxes reach beyond the empty box's corners
    // otherwise: those merge result by result.
    void MergeTotal(ms::MoveResult& total, const ms::MoveResult* results, std::size_t count) const
    {
        using Box3 = cadcam::qn3dBoundingBox<float>;
        using Box2 = cadcam::qn2dBoundingBox<float>;
        const Box3& c = total.changedBox;
        const Box2& p = total.profileBox;
        // The comparisons are strict, so a box lying exactly on the empty corners still joins. One
        // component beyond them is enough to switch the whole merge to single results.
        const bool joins = !(c.min.x > Box3::kEmpty || c.min.y > Box3::kEmpty || c.min.z > Box3::kEmpty ||
                             c.max.x < -Box3::kEmpty || c.max.y < -Box3::kEmpty || c.max.z < -Box3::kEmpty ||
                             p.min.x > Box2::kEmpty || p.min.y > Box2::kEmpty || p.max.x < -Box2::kEmpty ||
                             p.max.y < -Box2::kEmpty);
        for (std::size_t k = 0; k < count;)
        {
            // There can be more results than reports; those beyond the last report have no mark
            // and are merged singly.
            const std::uint32_t made = k < m_made.size() ? m_made[k] : 0;
            // A block's total can be used only if all its moves are among the results given;
            // otherwise it would bring in moves that are not asked for.
            if (joins && made != 0 && m_blocks[made - 1].moves <= count - k)
            {
                total.Merge(m_blocks[made - 1].total);
                k += m_blocks[made - 1].moves;
                continue;
            }
            total.Merge(results[k]);
            ++k;
        }
    }

private:
    struct Block
    {
        std::size_t moves;
        ms::MoveResult total;
    };
    const qnvSimulationList& m_list;
    const std::uint64_t m_activeToolBase;
    const std::int64_t m_first;
    std::vector<qnvMoveReport> m_reports;
    // At a block's first move, its place in m_blocks + 1.
    std::vector<std::uint32_t> m_made;
    std::vector<Block> m_blocks;
    std::atomic<std::size_t> m_blockCount{0};
};

// Writes one line for a report. The flags are read as two groups of four bits, so 33 names a flute
// collision and a shaft proximity. A group without bits is left out.
void DebugVerificationResults(const qnvMoveReport& report, std::uint64_t currentCutTool,
                              std::int32_t moveNumber)
{
    static const wchar_t* const names[4] = {L" flute", L" shaft", L" arbor", L" holder"};
    std::wstring text;
    if (report.materialRemoved)
        text += L" removed material,";
    for (int group = 0; group < 2; ++group)
    {
        std::wstring part;
        for (int k = 0; k < 4; ++k)
            if (report.collisionFlags & (1 << (4 * group + k)))
                part += names[k];
        if (!part.empty())
            text += (group == 0 ? L" collisions: " : L" proximity: ") + part + L",";
    }
    // Each part ends in a comma, so the last one is taken off. A move without any findings leaves
    // the text empty, and taking a character from it would be undefined.
    if (!text.empty())
        text.pop_back();
    // Adds the relative index back to the current cut tool to show the tool's number in the whole
    // run.
    QNV_DEBUG_LINE(L"tool(number=" << static_cast<std::int64_t>(currentCutTool) + report.relativeToolIndex
                                   << L", id=" << report.toolId << L", relIdx=" << report.relativeToolIndex
                                   << L"), move(number=" << moveNumber << L", id=" << report.moveId << L"):"
                                   << text);
}
} // namespace

// Drops what the engine remembers of moves and cuts on a stock: the buffer of skipped and waiting
// moves, the last collision flags and the records of cuts put off.
void qnvEngine::ResetCutState()
{
    qnvEngineCutState& cut = *m_cut;
    cut.skipFlags.clear();
    cut.skippedMoves.clear();
    cut.lastCollisionFlags = 0;
    // The cuts put off on the released stock are dropped with it.
    cut.records = ms::MoveSimulationRecords();
    // With no stock named, the next FillSimulationContext starts fresh records even if a new stock
    // happens to lie at the old address.
    cut.recordsStock = nullptr;
    cut.smoothAnimation.Reset();
}

qnvCollisionHandling::SafetyDistances qnvEngine::GetSafetyDistances() const
{
    return qnvCollisionHandling::ToSafetyDistances(m_parameters->GetSafetyDistances());
}

// Assembles what a run needs: the nail callbacks for the switches in force, the general settings,
// and the records for cuts put off. The context takes pointers to the engine's state, so it is for
// one run only and must not be kept.
void qnvEngine::FillSimulationContext(qnvWorkpiece& stock, ms::Context& context)
{
    qnvEngineCutState& cut = *m_cut;
    // Cuts put off belong to the stock they were made for; carrying them to another would cut the
    // wrong one, so a change of stock throws them away.
    if (cut.recordsStock != &stock)
    {
        cut.records = ms::MoveSimulationRecords();
        cut.recordsStock = &stock;
    }
    NailCallbackSet& set = cut.nailCallbacks;
    set.cuttingResults = &cut.cuttingResults;
    // Raw nail access: the experimental methods' nail callback for this stock.
    if (qnvAbstractNailCallback* raw = m_experimental->PrepareNailCallback(stock))
        if (raw != cut.experimentalNailCallback)
        {
            cut.experimentalNailCallback = raw;
            // The switches below only say whether there is a raw callback, not which one. Without
            // this mark a new callback would look like an unchanged set and the old one would stay
            // in use.
            set.keyValid = false;
        }
    // When no callback is prepared for this call, the one remembered from before is used again.
    set.rawNailCallback = cut.experimentalNailCallback;
    NailCallbackSwitches switches;
    switches.collidingChunks = cut.collidingChunks;
    switches.cuttingResults = HasCuttingResults(cut.cuttingResults);
    switches.engagementTracking = cut.engagementTracking;
    switches.rawNailCallback = cut.experimentalNailCallback != nullptr;
    const cadcam::qnTPoint3d<float> origin = stock.GetFieldOrigin();
    const float fieldOrigin[3] = {origin.x, origin.y, origin.z};
    const NailCallbackOutputs& callbacks = BuildNailCallbacks(set, switches, fieldOrigin, stock);
    StartMoves(callbacks, 1);

    FillSimulationSettings(stock, context);
    std::copy(callbacks.cut, callbacks.cut + 4, context.cutCallbacks);
    std::copy(callbacks.collision, callbacks.collision + 4, context.collisionCallbacks);
    std::copy(callbacks.engagement, callbacks.engagement + 4, context.engagementCallbacks);
    // The records live in the engine's cut state and not in the context, so cuts put off in one
    // run are still there for a later single cut or for the flush at the end.
    context.records = &cut.records;
}

// Fills the part of the context that does not depend on nail callbacks, from the cut state and the
// parameters as they are now. A setter such as ForceCorrectMaterialRemovalFlag takes effect for a
// run through these lines.
void qnvEngine::FillSimulationSettings(qnvWorkpiece& stock, ms::Context& context)
{
    qnvEngineCutState& cut = *m_cut;
    context.workpiece = &stock;
    context.turningRotaryAxis = cut.turningRotaryAxis;
    context.tolerances =
        qnvCollisionHandling::ToCollisionTolerances(m_parameters->GetEffectiveTolerances(&stock));
    context.approximationTolerance = m_parameters->cuttingTolerance;
    // 1e-6 times the largest absolute coordinate of the field.
    context.toolMinimalTolerance = stock.ScaleByFieldMagnitude(1e-6f);
    context.projectedCollisionColor = false;
    context.markCollidingElementsOnly = false;
    context.zoomed = IsZoomedIn();
    context.engagementTracking = cut.engagementTracking;
    context.safetyDistances = GetSafetyDistances();
    context.chunkState = &m_trackers[0];
    context.additionalToolData = &m_simulationList->additionalToolData;
    context.forceCorrectMaterialRemoval = cut.forceCorrectMaterialRemoval;
    context.wireClipNormal[0] = cut.wirePlane.point.x;
    context.wireClipNormal[1] = cut.wirePlane.point.y;
    context.wireClipNormal[2] = cut.wirePlane.point.z;
    context.wireClipLow = cut.wirePlane.low;
    context.wireClipHigh = cut.wirePlane.high;
    context.toleranceBlock = &m_parameters->experimentalSettings;
    context.cutHistoryDisabled = m_parameters->IsCutHistoryDisabled();
    context.settings = ms::SimulationSettings::FromEngine();
    context.intersectionSettings = qnvMoveIntersection::Settings::FromEngine();
    context.roads = cut.roads;
}

// Cuts one move that is already in the list, at once and without the player's loop. The move's
// flags, the last collision flags and the changed region are all set before it returns; the answer
// tells only whether material was removed.
bool qnvEngine::SimulateSingleMove(qnvToolMove& move)
{
    PrepareSimulation();
    qnvWorkpiece& stock = *GetWorkpiece();
    const bool groups = qnvEngineDebug::GetInstance()->m_GroupsEnabled.value;
    // With the debug groups on, the stock works on a single thread; the switch is set on each
    // call, so turning the groups off lifts it again.
    stock.SetSingleThreaded(groups);
    // Decided once, so the cut and its post-processing below work with the same answer.
    const bool smooth = m_cut->smoothAnimation.Decide(stock);
    ms::Context context;
    context.smoothAnimation = smooth;
    FillSimulationContext(stock, context);
    ms::MoveResult result;
    const qnvTool& tool = m_simulationList->tools.GetToolEntryOfMove(move.GetParameters());
    qnvCuttingResultCollector& collector = m_cut->cuttingResultCollector;
    // Pairs with FillMoveNumbers, which is called on the good and on the failing road, so that
    // what this move adds to the collector gets its number either way.
    collector.RememberCounts();
    try
    {
        // Cuts a parallel run put off belong to its divisions: they are made first.
        if (m_cut->records.GetDivisionCount() > 0 && !ms::HasNoDelayedCuts(m_cut->records))
            result.Merge(ms::PerformAllDelayedCuts(
                m_cut->records, stock, context.intersectionSettings,
                context.roads != nullptr ? *context.roads : qnvMoveIntersection::DefaultRoads()));
        ms::SimulateMove(move, tool, context, FieldInterleaving(), m_cut->scratch, result);
        ms::NonParallelPostProcessing(result, stock, smooth);
    }
    catch (...)
    {
        // The failed move counts as simulated, so the next single cut is not
        // refused for a buffer the caller never filled.
        move.SetFlags(0);
        m_player->SetNextMoveToSimulate(m_simulationList->GetMoveCount());
        // The records made before the failure keep their move's number.
        collector.FillMoveNumbers(m_simulationList->moveList);
        throw;
    }
    // The numbers are filled in before the results are drawn.
    collector.FillMoveNumbers(m_simulationList->moveList);
    collector.DrawCuttingResults(stock);
    move.SetFlags(ms::MoveFlagsFromResult(result));
    if (result.flags & kRemoved)
    {
        m_parameters->GetDrawModeState(1);
        ++m_stockChangeCounter;
    }
    // Besides giving the collision flags, this also writes the debug line for the move when that
    // setting is on.
    const qnvMoveReport report = CreateMoveReport(result, move.GetParameters());
    m_cut->lastCollisionFlags = static_cast<std::uint32_t>(report.collisionFlags);
    // Has to come before FinishSimulation, which takes the end of the chunk collection from this
    // position and, with the cut history off, sets it back to 0. Set afterwards, it would
    // overwrite that 0.
    m_player->SetNextMoveToSimulate(m_simulationList->GetMoveCount());
    FinishSimulation((result.flags & (kRemoved | kAdded)) != 0, result.changedBox, result.profileBox,
                     (result.flags & kFlush) != 0);
    // Taken from the local result: with the cut history off, FinishSimulation has cleared the list
    // that held the move, so the move must not be touched here.
    return (result.flags & kRemoved) != 0;
}

// Simulates all moves waiting in the buffer and gives one report for each move it covers, skipped
// ones included. The vector is output: whatever the caller had in it is replaced.
void qnvEngine::SimulateBufferedCuts(std::vector<qnvMoveReport>& reports)
{
    auto arguments = [&](std::wostream& out)
    {
        out << L" count=" << reports.size();
        for (const qnvMoveReport& report : reports)
            out << L" (" << report.collisionFlags << L"," << report.materialRemoved << L")";
    };
    auto record = [&](qnvBinRecorder& r) { r.SimulateBufferedCuts(reports); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SimulateBufferedCuts, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    m_cut->stats.Increment(qnvCutMethodStats::SimulateBufferedCuts);
    PrepareSimulation();
    bool removed = false;
    // Both boxes start out empty and grow with each result; FinishSimulation tests whether they
    // were ever filled.
    cadcam::qn3dBoundingBox<float> changedBox;
    cadcam::qn2dBoundingBox<float> rotationalBox;
    SimulatePendingMoves(reports, removed, changedBox, rotationalBox);
    if (removed)
        ++m_stockChangeCounter;
    bool flush = false;
    // One move asking for a flush is enough for the run. Skipped moves have an empty result and
    // never ask.
    for (const qnvMoveReport& report : reports)
        flush |= report.flushRequested;
    FinishSimulation(removed, changedBox, rotationalBox, flush);
}

// Runs the moves from the player's position to the end of the list, writes their flags, merges
// their changes and makes the reports. The boxes and the removed flag are added to, not set, so
// the caller has to initialise them.
void qnvEngine::SimulatePendingMoves(std::vector<qnvMoveReport>& reports, bool& removed,
                                     cadcam::qn3dBoundingBox<float>& changedBox,
                                     cadcam::qn2dBoundingBox<float>& rotationalBox)
{
    qnvEngineCutState& cut = *m_cut;
    const std::uint64_t first = m_player->nextMoveToSimulate;
    const std::uint64_t end = m_simulationList->GetMoveCount();
    // Cleared before the test below, so that a run with nothing to simulate does not report the
    // results of the last one.
    cut.results.clear();
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    std::unique_ptr<BlockReports> blockReports;
    // With no move waiting or the simulation switched off, the block is skipped, but the position
    // still moves to the end and the buffer is emptied, so these moves are not offered again.
    if (first != end && !settings->m_DisableMoveSimulation.value)
    {
        qnvWorkpiece& stock = *GetWorkpiece();
        ms::Context context;
        // One decision for the whole run, made before the context is filled.
        context.smoothAnimation = cut.smoothAnimation.Decide(stock);
        FillSimulationContext(stock, context);
        qnvMultipleMoveSimulation::ReplayHooks hooks;
        hooks.spindleState = &GetSpindleState();
        hooks.wirePlane = &cut.wirePlane;
        hooks.deleteOrKeepChunks = &qnvChunkOperations::ReplayDeleteOrKeepChunks;
        qnvCuttingResultCollector& collector = cut.cuttingResultCollector;
        collector.RememberCounts();
        // Without skipped moves, debug lines or events the divisions make the
        // reports as they merge.
        if (settings->m_UseParallelSolidIntersection.value && cut.skippedMoves.empty() &&
            !settings->m_DebugVerificationResults.value &&
            m_simulationList->events.GetNextEventIndex(first + 1) > end)
        {
            blockReports.reset(new BlockReports(*m_simulationList, m_player->activeToolBase,
                                                static_cast<std::int64_t>(first),
                                                std::min<std::size_t>(cut.skipFlags.size(), end - first)));
            // The blocks report to this object while the moves are still running; the object lives
            // past the run because the totals and the reports are taken from it below.
            hooks.merged = blockReports.get();
        }
        try
        {
            // Advances the player's position as moves are completed. The handler below relies on
            // it to tell the completed moves from the rest.
            qnvMultipleMoveSimulation::IterateOverMoves(
                *m_player, static_cast<std::int64_t>(end), context, cut.results,
                settings->m_UseParallelSolidIntersection.value, cut.parallelSimulator, cut.scratch,
                m_progressHandler, hooks);
        }
        catch (...)
        {
            // The moves completed before the failure keep their flags and
            // leave the buffer, so that the next run reports the rest in order.
            const std::uint64_t done = m_player->nextMoveToSimulate - first;
            // The chunks of the completed moves stay readable.
            m_chunkCollector->SetEndMove(m_player->nextMoveToSimulate);
            // The number of completed moves: a run from move 100 that fails with the position at
            // 137 keeps 37 results. Anything beyond belongs to moves that did not finish and must
            // not set flags.
            cut.results.resize(static_cast<std::size_t>(done));
            ms::SetMoveFlagsFromResults(m_simulationList->moveList, static_cast<std::int32_t>(first),
                                        cut.results);
            DropReportedFromBuffer(done);
            // The kept moves' records (and the failing move's) keep their numbers.
            collector.FillMoveNumbers(m_simulationList->moveList);
            // No reports are made and FinishSimulation does not run on this road; the caller sees
            // the exception.
            throw;
        }
        collector.FillMoveNumbers(m_simulationList->moveList);
        collector.DrawCuttingResults(stock);
        ms::SetMoveFlagsFromResults(m_simulationList->moveList, static_cast<std::int32_t>(first),
                                    cut.results);
        // The totals are kept in a local: the out-parameters could alias the
        // results, so each result would store them back.
        ms::MoveResult total;
        // Starts from the caller's boxes, so a region they already hold is kept.
        total.changedBox = changedBox;
        total.profileBox = rotationalBox;
        if (blockReports != nullptr)
            blockReports->MergeTotal(total, cut.results.data(), cut.results.size());
        else
            for (const ms::MoveResult& result : cut.results)
                total.Merge(result);
        // Added material counts as a change too, so removed means changed here.
        removed |= (total.flags & (kRemoved | kAdded)) != 0;
        changedBox = total.changedBox;
        rotationalBox = total.profileBox;
    }
    // Has to come after the failure handling, which reads the old position, and before
    // FinishSimulation in the caller, which reads the new one.
    m_player->SetNextMoveToSimulate(end);
    // The reports made by the divisions are taken if they can be used; otherwise they are all made
    // here from the results. Both roads cover the same moves.
    if (blockReports == nullptr || !blockReports->Take(std::min(cut.skipFlags.size(), cut.results.size()),
                                                       m_player->activeToolBase, reports, cut.results.data()))
        CreateMoveReports(static_cast<std::int64_t>(first), reports);
    // Emptied only now, because the number and the order of the reports come from these flags.
    cut.skipFlags.clear();
    cut.skippedMoves.clear();
    // Done last, so the setting hides collisions in the reports only; the flags already written to
    // the moves stay. Both bounds are tested, as the two lists can differ in length.
    if (settings->m_DisableColResult.value)
        for (std::size_t k = 0; k < cut.results.size() && k < reports.size(); ++k)
            reports[k].collisionFlags = 0;
}

// After a failed run, takes the completed moves off the front of the buffer together with the
// skipped ones between them. With flags 0, 1, 0, 0 and two completed moves it removes three flags
// and one skipped record. Skipped moves after the last completed one stay for the next run.
void qnvEngine::DropReportedFromBuffer(std::uint64_t simulated)
{
    qnvEngineCutState& cut = *m_cut;
    std::size_t end = 0, skipped = 0;
    for (std::uint64_t seen = 0; seen < simulated && end < cut.skipFlags.size(); ++end)
    {
        if (cut.skipFlags[end] == 0)
            ++seen;
        else
            ++skipped;
    }
    // Both lists are cut by their own count, so the first remaining skip flag still matches the
    // first remaining skipped record.
    cut.skipFlags.erase(cut.skipFlags.begin(), cut.skipFlags.begin() + static_cast<std::ptrdiff_t>(end));
    cut.skippedMoves.erase(cut.skippedMoves.begin(),
                           cut.skippedMoves.begin() + static_cast<std::ptrdiff_t>(skipped));
}

// Makes the reports in buffer order, where a flag of 0 is a simulated move and any other a skipped
// one. Simulated moves take their data from the results and the move list, skipped ones from their
// stored records.
void qnvEngine::CreateMoveReports(std::int64_t first, std::vector<qnvMoveReport>& reports)
{
    const qnvEngineCutState& cut = *m_cut;
    const std::size_t resultCount = cut.results.size();
    std::size_t covered = 0, simulatedSeen = 0;
    // Every skipped move has its record: without one, each flag is a simulated move.
    if (cut.skippedMoves.empty())
        covered = std::min(cut.skipFlags.size(), resultCount);
    else
        for (const std::uint8_t flag : cut.skipFlags)
        {
            // Stops at the first simulated move without a result. Flags 0, 1, 0 with a single
            // result give two reports: the simulated move and the skipped one behind it.
            if (flag == 0)
            {
                if (simulatedSeen == resultCount)
                    break;
                ++simulatedSeen;
            }
            ++covered;
        }
    reports.resize(covered);
    std::size_t skipped = 0, simulated = 0;
    // Skipped moves are reported with this empty result, so they carry their move and tool ids but
    // no removal, collision or flush.
    const ms::MoveResult empty;
    // With debug lines each report takes its own road; else a run of moves
    // shares its tool's look-up, which fails as the move's own would.
    const bool debugLines = qnvEngineDebug::GetInstance()->m_DebugVerificationResults.value;
    RunTool tool(m_simulationList->tools);
    for (std::size_t k = 0; k < covered; ++k)
    {
        const bool skippedMove = cut.skipFlags[k] != 0;
        // Reads the result before the next statement advances the counter; the move index there is
        // first plus the same counter, so result and move stay in step.
        const ms::MoveResult& result = skippedMove ? empty : cut.results[simulated];
        const qnvAdditionalMoveParameters& record =
            skippedMove ? cut.skippedMoves[skipped++]
                        : m_simulationList->moveList
                              .GetMoveUnsafe(static_cast<std::int32_t>(first + std::int64_t(simulated++)))
                              .GetParameters();
        if (debugLines)
        {
            reports[k] = CreateMoveReport(result, record);
            continue;
        }
        FillMoveReport(reports[k], result, record, tool.Of(record), m_player->activeToolBase);
    }
}

// The road for a single report, with the debug line when the setting asks for it. The tool look-up
// can fail, and then no line is written.
qnvMoveReport qnvEngine::CreateMoveReport(const ms::MoveResult& result,
                                          const qnvAdditionalMoveParameters& record)
{
    qnvMoveReport report;
    FillMoveReport(report, result, record, m_simulationList->tools.GetToolEntryOfMove(record),
                   m_player->activeToolBase);
    if (qnvEngineDebug::GetInstance()->m_DebugVerificationResults.value)
        DebugVerificationResults(report, m_currentCutTool, record.sequenceNumber);
    return report;
}

// Readies stock and collectors for a run. It has to come before the context is filled, because it
// may change the zoom level that the context records.
void qnvEngine::PrepareSimulation()
{
    // The label handler comes with its own operations.
    // Debug drawings of the last run (layer 2) do not outlive it.
    RemoveLayerFromAllGroups(2);
    // Opens the range of moves whose chunks are collected, at the first move about to run;
    // FinishSimulation closes it.
    if (HasWorkpiece())
        m_chunkCollector->StartCollecting(m_player->nextMoveToSimulate, *m_apWorkpiece);
    // The older chunk detection compares the stock before and after the cuts, so this call and
    // ComputeAfterCuts depend on the same setting and belong together.
    if (HasWorkpiece() && !qnvEngineDebug::GetInstance()->m_NewChunk.value)
        GetIncrementalChunkIntegration().ComputeBeforeCuts(IsIncrementalChunkDetectionEnabled(), *m_apWorkpiece,
                                                           m_simulationList.get(), 0, 0.0f);
    // A single cut works on the full stock.
    if (IsZoomedIn())
        m_zooming->DecreaseZoom();
}

// Ends a run that changed nothing: no region is reported, but the collectors are closed and the
// listeners are still told.
void qnvEngine::FinishSimulation()
{
    FinishSimulation(false, cadcam::qn3dBoundingBox<float>(), cadcam::qn2dBoundingBox<float>(), false);
}

// Turns the two boxes into one region for OnStockModified. A box that was never filled is left
// out, so its corners keep the region's starting values and are not mistaken for a real extent.
void qnvEngine::ReportChangedRegion(const cadcam::qn3dBoundingBox<float>& changedBox,
                                    const cadcam::qn2dBoundingBox<float>& rotationalBox,
                                    std::int32_t turningAxis)
{
    qnvStockChangeRegion region;
    if (changedBox.IsInitialized())
    {
        const float lo[3] = {changedBox.min.x, changedBox.min.y, changedBox.min.z};
        const float hi[3] = {changedBox.max.x, changedBox.max.y, changedBox.max.z};
        std::copy(lo, lo + 3, region.minCorner);
        std::copy(hi, hi + 3, region.maxCorner);
    }
    if (rotationalBox.IsInitialized())
    {
        region.rotationalMin[0] = rotationalBox.min.x;
        region.rotationalMin[1] = rotationalBox.min.y;
        region.rotationalMax[0] = rotationalBox.max.x;
        region.rotationalMax[1] = rotationalBox.max.y;
    }
    region.turningAxis = turningAxis;
    OnStockModified(region, true);
}

// Closes every run: it reports the changed region, updates what depends on the stock, tells the
// listeners and, without cut history, drops the moves. The player's position must already be set
// to its new value.
void qnvEngine::FinishSimulation(bool changed, const cadcam::qn3dBoundingBox<float>& changedBox,
                                 const cadcam::qn2dBoundingBox<float>& rotationalBox, bool flushRequested)
{
    qnvExtFieldWorkpiece* three = GetExtFieldWorkpiece();
    m_chunkCollector->SetEndMove(m_player->nextMoveToSimulate);
    if (qnvEngineDebug::GetInstance()->m_DebugEngagement.value)
        m_engagement->LogResults();
    m_cut->cuttingResultDebugging.LogAndClear();
    if (changed)
    {
        // The axis comes from the stock and the spindle state as they are after the cuts; without
        // a stock it is 0.
        const std::int32_t axis =
            HasWorkpiece() ? ::Ardeval::GetTurningRotaryAxis(*m_apWorkpiece, &GetSpindleState()) : 0;
        ReportChangedRegion(changedBox, rotationalBox, axis);
        // The three-direction stock's post-processing leaves its volume grids
        // as they were; the changed box brings them up to date.
        if (three != nullptr && changedBox.IsInitialized())
            qnvVolumeComputation::Invalidate(*three, changedBox);
        // Flushes only for the three-direction stock, and only if a box shows that something
        // changed, so a bare request costs nothing.
        if (flushRequested && three != nullptr &&
            (changedBox.IsInitialized() || rotationalBox.IsInitialized()))
        {
            // The pending cuts are made before the buffers are released.
            three->FlushPendingCuts();
            three->ReleaseIntersectionBuffers();
        }
    }
    if (HasWorkpiece() && !qnvEngineDebug::GetInstance()->m_NewChunk.value)
        GetIncrementalChunkIntegration().ComputeAfterCuts(*m_apWorkpiece, m_chunkHandler, *this,
                                                          three != nullptr ? three->GetRenderManager().GetSubVolumeSize()
                                                                           : 32,
                                                          &m_trackers[0], m_parameters.get());
    // Raw nail access: every cut ends with its nails written and delivered.
    m_experimental->DeliverTouchedNails();
    // Goes through a copy of the set, so a listener can register or remove itself during the call
    // without breaking the loop.
    for (qnDravikArdevalListener* listener : std::set<qnDravikArdevalListener*>(m_listeners))
        listener->OnSimulationFinished();
    // Comes last, so the chunk work and the listeners above still find the moves of this run in
    // the list.
    if (m_parameters->IsCutHistoryDisabled())
    {
        m_simulationList->moveList.Clear();
        m_simulationList->events.Clear();
        // The list is empty now and the next move appended gets index 0, so the position has to go
        // back too, or that move would never count as waiting.
        m_player->SetNextMoveToSimulate(0);
        // The next moves take the dropped ones' indices.
        ResetSweepDistanceQueries();
    }
}

// The final end of a simulation. It makes all cuts put off, ends the run as a stop does, and then
// also closes what a mere stop leaves open: the timer, the benchmark, the method counts, the
// turning detection and the engagement tracking.
void qnvEngine::OnSimulationEnded()
{
    auto record = [&](qnvBinRecorder& r) { r.OnSimulationEnded(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::OnSimulationEnded, qnvCallArguments(),
                             MakeRecordWriter(record));
    qnvEngineCutState& cut = *m_cut;
    QN_RUN_MASTER_MARK(kEndedEnter);
    // Not made needless by the flush inside EndSimulationRun, which is left out while the trace
    // polygon setting is on.
    if (HasWorkpiece())
        ms::FlushPendingCuts(cut.records, *m_apWorkpiece, qnvMoveIntersection::Settings::FromEngine(),
                             cut.roads != nullptr ? *cut.roads : qnvMoveIntersection::DefaultRoads());
    QN_RUN_MASTER_MARK(kEndedFlushed);
    EndSimulationRun();
    if (cut.timerRunning)
    {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - cut.timerStart).count();
        QNV_DEBUG_LINE(L"Velmor-simulation ended after " << seconds << L"s.");
        // Logged once for each start: a second end without a new start writes no time.
        cut.timerRunning = false;
    }
    LogCollisionBenchmark();
    m_collisionBenchmark = CollisionBenchmark();
    LogCutMethodStats(cut.stats);
    // Cleared after the log line, so the next counts start from zero.
    cut.stats.Reset();
    if (qnvExtFieldWorkpiece* three = GetExtFieldWorkpiece())
    {
        three->FlushPendingCuts();
        // Comes after the flush, so the test for a rotational stock sees the final shape.
        GetSpindleState().RefreshStockIsRotational(*three);
        GetSpindleState().ResetTurningDetection();
    }
    // Raw nail access: after the final flush.
    m_experimental->DeliverTouchedNails();
    StopEngagementTrackingLocked();
    DebugLogMemory();
}

// Opens no call frame of its own and expects to run inside a call that already holds the engine.
// Tracker and flag are changed together, because each new context takes the flag to decide whether
// to track.
void qnvEngine::StopEngagementTrackingLocked()
{
    m_engagement->StopTracking();
    m_cut->engagementTracking = false;
}

void qnvEngine::SetUpEngagementTracking(qnvWorkpiece& stock)
{
    // Stops any earlier tracking first, so with the debug setting off the result is no tracking at
    // all, not the old one carried on.
    StopEngagementTrackingLocked();
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    if (!settings->m_DebugEngagement.value)
        return;
    ArdevalUtil::qnFieldCoordinateScaling x, y, z;
    stock.GetFieldScaling(x, y, z);
    // The tracker takes the scaling of this stock's field, so it has to be set up again for
    // another stock.
    m_engagement->StartTracking(x, y, z, settings->m_EngagementPrecision.value, 0.0f, 0.0f);
    m_cut->engagementTracking = true;
}

void qnvEngine::DebugLogMemory()
{
    // The shift divides by 1048576 and drops the fraction, so 3145728 is shown as 3. Other kinds
    // of stock write nothing.
    if (const qnvExtFieldWorkpiece* three = GetExtFieldWorkpiece())
        QNV_DEBUG_LINE(L"5x-Model current memory: " << (three->GetMemoryUsage() >> 20) << L" MB");
}

// Ends the run but keeps the method counts, the timer and the engagement tracking going, unlike
// OnSimulationEnded.
void qnvEngine::OnSimulationStopped()
{
    auto record = [&](qnvBinRecorder& r) { r.OnSimulationStopped(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::OnSimulationStopped, qnvCallArguments(),
                             MakeRecordWriter(record));
    EndSimulationRun();
}

// The part shared by stop and end: makes the cuts put off, frees the intersection structures,
// delivers the touched nails and prints the profile.
void qnvEngine::EndSimulationRun()
{
    LogCollisionBenchmark();
    qnvEngineCutState& cut = *m_cut;
    // With the trace polygon setting on, cuts put off stay in their records and the structures
    // stay in place.
    if (HasWorkpiece() && !qnvEngineDebug::GetInstance()->m_DrawTracePolygon.value)
    {
        qnvWorkpiece& stock = *m_apWorkpiece;
        ms::FlushPendingCuts(cut.records, stock, qnvMoveIntersection::Settings::FromEngine(),
                             cut.roads != nullptr ? *cut.roads : qnvMoveIntersection::DefaultRoads());
        QN_RUN_MASTER_MARK(kEndRunFlushed);
        // Only after the flush, whose cuts still belong to the run.
        stock.ClearIntersectionStructures();
        QN_RUN_MASTER_MARK(kEndRunCleared);
        // Raised without checking whether the flush cut anything, so the stock counts as changed
        // after every such end.
        ++m_stockChangeCounter;
    }
    // The parallel simulator stays: it lives until the wanted thread count
    // changes or the engine goes, so the next run reuses its memory instead
    // of faulting in fresh pages.
    // Raw nail access: the run's nails are written now.
    m_experimental->DeliverTouchedNails();
    if (qnvEngineDebug::GetInstance()->m_PrintMemorySizes.value)
        DebugLogMemory();
    // The run's profile: every report covers one run.
    PrintProfileReport();
    // Cleared right after printing, so that the next report does not add this run's times again.
    ClearProfileTable();
    QN_RUN_MASTER_MARK(kEndRunLeave);
}

void qnvEngine::ForceCorrectMaterialRemovalFlag(bool force)
{
    auto arguments = [&](std::wostream& out) { out << L" force=" << force; };
    auto record = [&](qnvBinRecorder& r) { r.ForceCorrectMaterialRemovalFlag(force); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::ForceCorrectMaterialRemovalFlag, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Only stored here; a run takes it over when its context is filled, so it takes effect from
    // the next simulation call.
    m_cut->forceCorrectMaterialRemoval = force;
}
// One level is the unzoomed stock, so zoomed means at least two. Without a zooming object the
// answer is false, which lets the settings be filled in that case too.
bool qnvEngine::IsZoomedIn() const
{
    return m_zooming != nullptr && m_zooming->GetLevelCount() > 1;
}
} // namespace Ardeval
