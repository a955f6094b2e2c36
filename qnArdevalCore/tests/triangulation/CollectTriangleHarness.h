#pragma once
// The render road's pass over the render sub-volumes of a three-direction
// stock as the tests and the benchmarks drive it: the stock's render manager
// over every sub-volume (PrepareRender with the all selector, no filter, the
// records kept).
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <cstdint>

namespace collecttriangletest
{
using PassReport = Ardeval::qnvExtFieldRenderManager::PassReport;

struct PrepareOptions
{
    bool fullResolution = false;
    // 0: the manager's own thread count.
    int threads = 0;
};

// One preparation of every sub-volume into the handler. The stock gets a
// visualiser when it has none; its edge threshold is left to
// "EdgesThreshold", as the static pass reads it.
inline PassReport Prepare(Ardeval::qnvExtFieldWorkpiece& stock, Ardeval::qnPrimitivesHandler& handler,
                          const PrepareOptions& options = PrepareOptions())
{
    using namespace Ardeval;
    if (stock.GetEngineSharedData().Get() == nullptr)
        stock.SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer));
    stock.GetEngineSharedData()->SetEdgesThreshold(-1.0f);
    qnvSetting<std::int32_t>& threads = qnvEngineDebug::GetInstance()->m_TriangulateOpenMPThreads;
    const std::int32_t oldThreads = threads.value;
    if (options.threads > 0)
        threads.value = options.threads;
    qnvExtFieldRenderManager& manager = stock.GetRenderManager();
    manager.SetFullResolution(options.fullResolution);
    qnAllSubvolumeSelector all(stock);
    const qnTriangulationFilter none;
    PassReport report;
    try
    {
        report = manager.PrepareRender(handler, all, none, false);
    }
    catch (...)
    {
        manager.SetFullResolution(false);
        threads.value = oldThreads;
        throw;
    }
    manager.SetFullResolution(false);
    threads.value = oldThreads;
    return report;
}
} // namespace collecttriangletest
