/*
 * Prepares a visualiser for one drawing when the scope object is built and undoes part of that
 * when it is destroyed. The constructor copies in the current settings, simulation list, tool
 * colours, chunk lookup and distance proxy. The threshold, collision flag, simulation list and
 * tool colours are not put back, so they remain until the next scope sets them. The visualiser is
 * held by reference and must outlive the scope.
 */
#pragma once
// The visualiser refreshed from the engine for one drawing or render; the
// distance proxy and the chunk lookup go back when it ends.
#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

namespace Ardeval
{
class qnvEngine::VisualizerRenderScope
{
public:
    // The old lookup is saved in the initialiser list, before the body replaces it.
    VisualizerRenderScope(qnvEngine& engine, qnvWorkpiece& stock, qnvVertexDataVisualizer& visualizer)
        : m_visualizer(visualizer), m_savedLookup(visualizer.SaveChunkLookup())
    {
        const qnvParameters& parameters = *engine.m_parameters;
        visualizer.SetEdgesThreshold(qnvEngineDebug::GetInstance()->m_EdgesThreshold.value);
        visualizer.SetShowCollisions(parameters.collisionColorMode.collisionColoring);
        visualizer.SetSimulationList(engine.m_simulationList.get());
        visualizer.UpdateToolColorMap(engine.m_simulationList->tools);
        const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
        visualizer.SetChunkLookup({lookup.localToGlobal, lookup.marks, lookup.defaultGlobalId});
        // The current comparer answers the deviation colouring; without one
        // every vertex stays not computed.
        m_comparer = engine.m_targetComparisonHandler ? engine.m_targetComparisonHandler->GetComparer()
                                                      : misc::qnAutoPointer<qnvWorkpieceComparer>();
        // The proxy gets a raw pointer; m_comparer keeps the comparer alive for as long as the
        // scope lasts.
        visualizer.SetDistanceProxy(stock, *engine.m_simulationList, m_comparer.Get());
    }
    // The body runs before the members are destroyed, so the proxy is dropped while its comparer
    // still exists.
    ~VisualizerRenderScope()
    {
        m_visualizer.ResetDistanceProxy();
        m_visualizer.RestoreChunkLookup(m_savedLookup);
    }
    // A copy would reset the proxy and restore the lookup a second time.
    VisualizerRenderScope(const VisualizerRenderScope&) = delete;
    VisualizerRenderScope& operator=(const VisualizerRenderScope&) = delete;

private:
    qnvVertexDataVisualizer& m_visualizer;
    qnvVertexDataVisualizer::SavedChunkLookup m_savedLookup;
    misc::qnAutoPointer<qnvWorkpieceComparer> m_comparer;
};
} // namespace Ardeval
