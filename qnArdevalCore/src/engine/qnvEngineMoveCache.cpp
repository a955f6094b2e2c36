// Appending a move to the simulation list and keeping the move cache one
// page behind the simulation.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/qnMoveCache.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvCollisionHandling.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

namespace Ardeval
{
qnvToolMove& qnvEngine::AppendMoveToLists(const qnvToolTrace& trace,
                                          const qnvAdditionalMoveParameters& record)
{
    qnvMoveList& moveList = m_simulationList->moveList;
    // A buffered move may come before any stock: there is nothing to divide
    // the cache by yet.
    qnvWorkpiece* stock = m_apWorkpiece.Get();
    // The cache is made before the first move goes in, so that a stock that
    // cannot be cached leaves the list as it was.
    if (stock != nullptr && moveList.GetMoveCount() == 0 && !moveList.GetMoveCache() &&
        qnvEngineDebug::GetInstance()->m_MoveCache.value)
    {
        std::shared_ptr<MoveCache> cache =
            MoveCache::ForWorkpiece(*stock, m_parameters->experimentalSettings.m_subVolumeSize);
        const qnvCollisionHandling::SafetyDistances safety = GetSafetyDistances();
        const float distances[4] = {safety.flute, safety.shaft, safety.arbor, safety.holder};
        cache->SetSweptBoxSettings(distances, m_cut->turningRotaryAxis);
        moveList.SetMoveCache(std::move(cache));
        moveList.SetCachingMode(true);
    }
    qnvToolMove& move = m_simulationList->AppendMove(trace, record);
    if (stock != nullptr && moveList.GetMoveCache())
        moveList.GetMoveCache()->CacheMoves(
            *m_simulationList, static_cast<std::int32_t>(m_player->nextMoveToSimulate) - 1, *stock, false);
    return move;
}
} // namespace Ardeval
