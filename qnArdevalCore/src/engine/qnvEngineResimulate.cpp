// Re-simulation of the whole simulation list into a stock, as the zoom needs
// it after it swapped in a fresh stock of finer precision: a local player
// walks the moves from 0 to where the engine's player stands, with
// do-nothing nail callbacks and its own delayed-cut records, so nothing the
// engine reports about its own run (player, move flags, collision flags,
// cutting results) changes. The stock change counter tells the rest.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/chunks/qnvChunkOperations.h>
#include <qnArdevalCore/chunks/qnvIncrementalChunkIntegration.h>
#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/simulation/qnvMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvParallelMoveSimulator.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <chrono>

namespace Ardeval
{
namespace
{
namespace ms = qnvMoveSimulation;

constexpr std::uint32_t kResimulateAdded = 4u;

void RestartTimer(qnvEngineCutState& cut)
{
    cut.timerRunning = false;
    cut.timerStart = std::chrono::steady_clock::now();
    cut.timerRunning = true;
}
} // namespace

bool qnvEngine::ResimulateAllMoves()
{
    qnvDurationLogger duration("Ardeval::qnvEngine::ResimulateAllMoves");
    qnvWorkpiece& stock = *GetWorkpiece();
    qnvEngineCutState& cut = *m_cut;
    RestartTimer(cut);
    const bool ok = ResimulateMoves(stock, m_progressHandler);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - cut.timerStart).count();
    QNV_DEBUG_LINE((ok ? L"Zooming done after " : L"Zooming aborted after ") << seconds << L"s.");
    cut.timerRunning = false;
    return ok;
}

bool qnvEngine::ResimulateMoves(qnvWorkpiece& stock, qnIProgressHandlerBase* handler)
{
    qnvEngineCutState& cut = *m_cut;
    GetIncrementalChunkIntegration().Disable();
    const std::uint64_t end = m_player->nextMoveToSimulate;
    qnvSimulationPlayer player(*m_simulationList);
    if (qnvExtFieldWorkpiece* three = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
        three->GetTurningSpindleState().ResetTurningDetection();
    RestartTimer(cut);

    ms::Context context;
    context.smoothAnimation = false;
    FillSimulationSettings(stock, context);
    qnvAbstractNailCallback* nothing = &cut.nailCallbacks.doNothing;
    for (int k = 0; k < 4; ++k)
        context.cutCallbacks[k] = context.collisionCallbacks[k] = context.engagementCallbacks[k] = nothing;
    // Cuts the run puts off are kept apart from the engine's own.
    ms::MoveSimulationRecords records;
    context.records = &records;
    ms::Scratch scratch;
    // Events replayed from move 0 must not move the engine's wire plane.
    WirePlaneInterpolation wirePlane = cut.wirePlane;
    qnvMultipleMoveSimulation::ReplayHooks hooks;
    hooks.spindleState = &GetSpindleState();
    hooks.wirePlane = &wirePlane;
    hooks.deleteOrKeepChunks = &qnvChunkOperations::ReplayDeleteOrKeepChunks;

    // A run from move 0 first replays what was filed before the first move.
    std::uint64_t nextEvent = m_simulationList->events.GetNextEventIndex(0);
    qnvMultipleMoveSimulation::ApplyEventsUpTo(*m_simulationList, 0, nextEvent, context, FieldInterleaving(),
                                               hooks);
    std::vector<ms::MoveResult> results;
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    qnvMultipleMoveSimulation::IterateOverMoves(player, static_cast<std::int64_t>(end), context, results,
                                                settings->m_UseParallelSolidIntersection.value,
                                                cut.parallelSimulator, scratch, handler, hooks);
    for (const ms::MoveResult& result : results)
        if (result.flags & kResimulateAdded)
            ++m_stockChangeCounter;

    const qnvMoveIntersection::Roads& roads =
        cut.roads != nullptr ? *cut.roads : qnvMoveIntersection::DefaultRoads();
    if (!settings->m_DrawTracePolygon.value)
    {
        ms::FlushPendingCuts(records, stock, context.intersectionSettings, roads);
        stock.ClearIntersectionStructures();
        ++m_stockChangeCounter;
    }
    else if (!ms::HasNoDelayedCuts(records))
        // The local records end here: their cuts are made, the stock keeps its own pending ones.
        ms::PerformAllDelayedCuts(records, stock, context.intersectionSettings, roads);
    return player.nextMoveToSimulate == end;
}
} // namespace Ardeval
