/*
 * Switches the workpiece draw mode: it first brings up to date what the new mode displays,
 * deviations or chunk marks, and then hands the matching coloring mode to the visualizer.
 * SetDrawMode is the way in and calls RunSideEffects before it records the mode.
 */
#include <qnArdevalCore/comparison/qnvDrawModeHandler.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>

#include <misc/qnException.h>

namespace Ardeval
{
// The engine is kept as a plain pointer, so it must outlive this handler.
qnvDrawModeHandler::qnvDrawModeHandler(qnvEngine& engine) : m_engine(&engine)
{
    m_engine->GetParameters()->GetVertexDataVisualizer()->GetDrawModeRef() = qnvVertexDataVisualizer::kSolid;
}

bool qnvDrawModeHandler::NeedsCutHistory(std::int32_t mode)
{
    return mode == 3 || mode == 4 || mode == 5 || mode == 6 || mode == 12;
}

void qnvDrawModeHandler::RunSideEffects(std::int32_t mode)
{
    qnvEngine& engine = *m_engine;
    qnvEngineInterface::WorkpieceHolder& stock = engine.GetStockHolder();
    // Without a stock there is nothing to prepare, yet SetDrawMode still completes the switch.
    if (stock.IsNull())
        return;
    if (IsDeviationMode(mode))
    {
        engine.PrepareComparerForStock(*stock);
        // The next switch to the chunk mode marks the chunks anew.
        qnvChangeTracker& snapshot = *engine.GetChunkChangeTracker();
        snapshot.lastSeen = *engine.GetStockChangeCounter() - 1;
    }
    else if (mode == kChunkMode)
    {
        if (qnvEngineDebug::GetInstance()->m_NewChunk.value)
            engine.UpdateAllChunksWithPostProcessing();
        else if (engine.GetChunkChangeTracker()->IsStale())
            engine.MarkChunks();
    }
}

void qnvDrawModeHandler::SetDrawMode(std::int32_t mode)
{
    // This test comes before the early return, so even setting the current deviation mode again
    // throws. Nothing has been changed by then.
    if (IsDeviationMode(mode) && m_engine->IsIncrementalChunkDetectionEnabled())
        throw misc::qnException(0, L"Cannot use deviation draw mode while incremental part detection enabled!");
    if (!m_force && mode == currentWorkpieceDrawMode)
        return;
    RunSideEffects(mode);
    qnvParameters& parameters = *m_engine->GetParameters();
    parameters.GetVertexDataVisualizer()->GetDrawModeRef() = qnvVertexDataVisualizer::ColoringModeOfDrawMode(mode);
    if (mode == qnvVertexDataVisualizer::kRawOperation)
        QNV_DEBUG_LINE(L"qnvEngine::SetDrawMode(9999");
    // Recorded after the side effects: if they throw, the old mode and m_force remain, and a
    // repeated call does the work again.
    currentWorkpieceDrawMode = mode;
    parameters.GetDrawModeState(2);
    m_force = false;
}
} // namespace Ardeval
