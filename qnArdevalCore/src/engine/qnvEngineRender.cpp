// Rendering through a caller's render target, the render options, the
// forced redraw and the box plausibility test; the internal operations that
// bring a stock's render data in line with the engine before a drawing.
#include <qnArdevalCore/engine/qnvEngine.h>

#include "qnvEngineVisualizerScope.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnAbortedOperationException.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/engine/qnvRenderTrianglesToOpenMeshConverter.h>
#include <qnArdevalCore/engine/qnvStockCallbacks.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnRendererPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <qnArdevalUtil/qnErrorHandler.h>
#include <qnArdevalUtil/qnGLResourceManager.h>

#include <cadcam/qnTPoint.h>

#include <misc/qnException.h>

#include <algorithm>
#include <mutex>

namespace Ardeval
{
namespace
{
// Tells whether a colouring kind makes UpdateAfterStockSet rebuild the sub-volumes of a
// three-direction stock. The -1 used there for a missing visualizer matches none of the four
// values, so nothing is rebuilt then.
bool IsStockResetKind(std::int32_t kind)
{
    return kind == 2 || kind == 13 || kind == 14 || kind == 16;
}
} // namespace

// Creates the output only while m_sceneOutput is null, so the section planes can be set or read
// before anything was drawn. The caller gets a reference to an object that m_sceneOutput keeps
// owning.
qnv3DOutput& qnvEngine::GetOrCreateSceneOutput()
{
    if (m_sceneOutput.IsNull())
        m_sceneOutput = misc::qnAutoPointer<qnv3DOutput>(new qnvOpenGLOutput(nullptr, m_deferredRenderOperations));
    return *m_sceneOutput;
}

// The call is made for its effect and its result is dropped. Render passes 0 the same way once a
// drawing went through.
void qnvEngine::RequestRedraw()
{
    m_parameters->GetDrawModeState(2);
}

// Reads the state directly instead of through GetDrawModeState, which takes a value and would
// disturb the state that is being asked for.
std::uint32_t qnvEngine::GetDrawModeStateValue() const
{
    return m_parameters->drawModeState.Get();
}

// Copies both policies from the debug settings at each call, so a changed setting takes effect
// with the next render to a caller's target. The first goes to a global handler and thus reaches
// beyond this engine; the second goes to the manager behind m_glResources.
void qnvEngine::ApplyGLErrorPolicies()
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    ArdevalUtil::GlobalErrorHandler.SetPolicy(settings.m_GLFunctionsErrorPolicy.value);
    m_glResources->SetErrorPolicy(settings.m_GLResourceManagerErrorPolicy.value);
}

// Without a renderer this is a plain Draw. Otherwise it holds the refinement lock, flushes the
// queued group operations, updates the stock and then draws by stock type. The draw state drops to
// 0 only after a complete drawing; an abort or another exception skips that step, so the request
// for a redraw survives.
void qnvEngine::Render(ArdevalUtil::qnvAbstractRendererBase* renderer)
{
    // The log and the recording learn only whether a renderer was given, not which one.
    auto arguments = [&](std::wostream& out) { out << L" renderer=" << (renderer != nullptr ? 1 : 0); };
    auto record = [&](qnvBinRecorder& r) { r.Render(renderer != nullptr); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::Render, MakeCallArguments(arguments), MakeRecordWriter(record));
    if (renderer == nullptr)
    {
        Draw();
        return;
    }
    ApplyGLErrorPolicies();
    {
        // Held until the end of this block, so the stock update, the drawing and the reset after
        // an abort all run under it. It is released before frame.CheckAbort().
        StockRefine::ScopedLock lock = m_refine->LockForRefinement(true);
        if (!m_renderFlag)
        {
            m_renderFlag = true;
            m_parameters->GetDrawModeState(2);
        }
        m_glResources->DeletePendingObjects();
        if (m_deferredRenderOperations.IsNull())
            misc::ThrowNullPointerAccess();
        // Both flushes come before the test for a stock, so groups queued for deletion or hiding
        // still reach the renderer when the engine has no stock left.
        m_deferredRenderOperations->FlushGroupDeletions(renderer);
        m_deferredRenderOperations->FlushVisibilityChanges(renderer);
        if (!m_apWorkpiece)
            return;
        // A second holder keeps the stock alive through the drawing, even if m_apWorkpiece is
        // given another stock meanwhile.
        const WorkpieceHolder stock = m_apWorkpiece;
        try
        {
            // The variant without a lock is the right one here, because this function already
            // holds the refinement lock.
            RefreshWorkpiece(*stock, *m_stockCallbacks);
            UpdateAfterStockSet(*stock, *m_stockCallbacks);
            qnvVertexDataVisualizer* visualizer = stock->GetEngineSharedData().Get();
            if (visualizer == nullptr)
                misc::ThrowNullPointerAccess();
            // Named so that it lives until the end of the try block and spans the drawing calls
            // below.
            const VisualizerRenderScope colours(*this, *stock, *visualizer);
            // Read after RefreshWorkpiece, which can itself request a redraw when the edge
            // threshold changed. Reading it earlier would miss that request.
            const bool fullRedraw = m_parameters->drawModeState.Get() == 3;
            // The concrete stock type picks the drawing path. A stock of neither type draws
            // nothing and still ends with state 0.
            if (auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(stock.Get()))
                RenderThreeDirectionStock(*three, *renderer, fullRedraw);
            else if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(stock.Get()))
                RenderHeightFieldStock(*field, *renderer, fullRedraw);
            // Throwing here skips the reset of the draw state below, so an aborted picture does
            // not count as finished.
            if (m_progressHandler != nullptr && m_progressHandler->IsAborted())
                throw qnAbortedOperationException();
            m_parameters->GetDrawModeState(0);
        }
        catch (const qnAbortedOperationException&)
        {
            QNV_DEBUG_LINE(L"qnvEngine::Render() - User requested abort");
            // Part of the sub-volumes may have been sent and part not, so all are set up to be
            // produced again by the next render.
            ResetRendering();
        }
    }
    // The catch above has swallowed the abort exception, so control gets here after an abort as
    // well.
    frame.CheckAbort();
}

// Draws by one of three routes: the rotational instance while the turning spindle is on, the
// decimated mesh when a decimation quality above 0 is set, and otherwise the ordinary sub-volume
// triangulation. Only the last one passes the progress handler to the render manager. The caller
// must hold the refinement lock.
void qnvEngine::RenderThreeDirectionStock(qnvExtFieldWorkpiece& stock, ArdevalUtil::qnvAbstractRendererBase& renderer,
                                          bool fullRedraw)
{
    stock.SetOwner(this);
    qnRendererPrimitivesHandler handler(stock, &renderer, m_renderOptions, &m_simulationList->moveList);
    // Refined sub-volumes reach the caller's renderer like the coarse ones.
    m_refine->ApplyRefinedResults(stock, handler);
    qnvExtFieldRenderManager& manager = stock.GetRenderManager();
    qnvUpdatedRenderable_RotationalFieldInstance& rotational = stock.GetRotationalFieldInstance();
    if (fullRedraw)
    {
        // Both representations are invalidated although only one is drawn below. The state returns
        // to 0 after this drawing, so the other one would otherwise show old data when the view
        // changes between turning and normal.
        manager.InvalidateAllSubVolumes();
        rotational.InvalidateRenderer();
    }
    const bool turning = stock.GetTurningSpindleState().IsOn();
    // Visibility is touched only when the view flips. With m_turningView false and the spindle now
    // on, the sub-volume groups are queued as hidden, the rotational groups are shown, and the
    // field remembers true for the next call.
    if (turning != m_turningView)
    {
        manager.QueueGroupVisibility(!turning);
        rotational.SetRenderGroupsVisible(turning);
        m_turningView = turning;
    }
    // The flush in Render ran before the change queued just above; without this second one the old
    // view would stay visible for this drawing.
    m_deferredRenderOperations->FlushVisibilityChanges(&renderer);
    if (turning)
    {
        rotational.SetRenderFlag(GetDrawMode() == 9999);
        rotational.SetRenderContext(&GetGLResourceManager());
        // The edge threshold is passed as its complement, so a setting of 0.2 arrives as 0.8.
        rotational.Render(stock.GetEngineSharedData().Get(),
                          1.0f - qnvEngineDebug::GetInstance()->m_EdgesThreshold.value, &renderer, &m_renderOptions);
        return;
    }
    // A quality of 0 or less leaves decimation off and falls through to the ordinary
    // triangulation.
    const float quality = m_parameters->experimentalSettings.m_decimationQuality;
    if (quality > 0.0f)
    {
        QNV_DEBUG_LINE(L"Render - decimation quality " << quality);
        RenderDecimatedThreeDirectionStock(stock, renderer, quality, m_parameters->IsFastMeshDecimation());
        return;
    }
    qnRendererSubvolumeSelector selector(stock, &renderer, false, false, qnRendererSubvolumeSelector::Everything());
    const qnTriangulationFilter filter =
        CreateStandardTriangulationFilter(stock, qnRendererSubvolumeSelector::Everything());
    // Only the caller's render reports to the handler and stops on its abort.
    struct ReportingScope
    {
        qnvExtFieldRenderManager& manager;
        // Runs also when PrepareRender throws on an abort, so the manager does not keep the
        // handler after this call.
        ~ReportingScope() { manager.SetProgressHandler(nullptr); }
    } reporting{manager};
    manager.SetProgressHandler(m_progressHandler);
    manager.PrepareRender(handler, selector, filter, true);
}

// Redraws by flags: a full redraw marks each sub-volume as changed before the render manager walks
// the list. A missing list is an error here, while ResetRendering simply skips it.
void qnvEngine::RenderHeightFieldStock(qnvFieldWorkpiece& stock, ArdevalUtil::qnvAbstractRendererBase& renderer,
                                       bool fullRedraw)
{
    const qnvWorkpiece::SubVolumes list = stock.GetSubVolumes();
    if (list.IsNull())
        misc::ThrowNullPointerAccess();
    if (fullRedraw)
        for (qnvStockSubVolume& record : *list)
            record.changed = true;
    qnvHeightFieldRenderManager& manager = stock.GetRenderManager();
    manager.BeginRender(list->size(), true);
    const auto& s = stock.GetXYScalings();
    // Only x and y lie on a grid with an origin and a spacing. The z direction starts at the lower
    // face of the field box and keeps a scale of 1.
    const float origin[3] = {s[0].origin, s[1].origin, stock.GetFieldBox().min.z};
    const float scale[3] = {s[0].spacing, s[1].spacing, 1.0f};
    qnvRenderProgressThrottle throttle;
    throttle.handler = m_progressHandler;
    manager.Render(list, stock, origin, scale, throttle, &renderer);
}

// Works on m_apWorkpiece, whichever stock that is now. With no stock both casts give null, and
// only the debug line is written.
void qnvEngine::ResetRendering()
{
    if (auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(m_apWorkpiece.Get()))
        three->GetRenderManager().RebuildSubVolumes();
    else if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(m_apWorkpiece.Get()))
    {
        // A new render cycle takes new group ids; every sub-volume fills them.
        field->GetRenderManager().EndRender();
        const qnvWorkpiece::SubVolumes list = field->GetSubVolumes();
        if (!list.IsNull())
            for (qnvStockSubVolume& record : *list)
                record.changed = true;
    }
    else
        QNV_DEBUG_LINE(L"Could not reset rendering");
}

// The options are compared group by group with what is in effect, and each group takes the lock
// and requests a redraw only when it differs. Setting equal options again therefore neither takes
// the refinement lock nor causes a redraw.
void qnvEngine::SetRenderOptions(const RenderOptions::RenderOptions& options)
{
    auto arguments = [&](std::wostream& out) {
        out << L" version=2 meshRenderMode=" << options.meshRenderMode << L" showColorEdges="
            << options.showColorEdges << L" eliminateTVertices=" << options.eliminateTVertices
            << L" renderFlags=" << options.renderFlags;
    };
    const auto record = [&](qnvBinRecorder& r) { r.SetRenderOptions(options); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetRenderOptions, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Stored whether or not anything differs, because this is the copy that GetRenderOptions
    // returns. The drawing uses m_renderOptions, which is replaced further down.
    m_parameters->renderOptions = options;
    if (options.meshRenderMode != m_meshRenderMode)
    {
        StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
        m_meshRenderMode = options.meshRenderMode;
        RequestRedraw();
    }
    const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer = m_parameters->GetVertexDataVisualizer();
    if (visualizer.IsNull())
        misc::ThrowNullPointerAccess();
    if (options.showColorEdges != visualizer->GetShowColorEdges())
    {
        StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
        visualizer->SetShowColorEdges(options.showColorEdges);
        RequestRedraw();
    }
    // This switch is kept in the render manager of the stock. Without a three-direction stock it
    // is only remembered in the stored options.
    if (auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(m_apWorkpiece.Get()))
    {
        qnvExtFieldRenderManager& manager = three->GetRenderManager();
        if (options.eliminateTVertices != manager.GetEliminateTVertices())
        {
            // The render and refinement threads read the switch under the lock.
            StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
            manager.SetEliminateTVertices(options.eliminateTVertices);
            RequestRedraw();
        }
    }
    if (!m_renderOptions.SameSwitches(options))
    {
        StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
        m_renderOptions = options;
        // Tests a single bit: flags of 12 (8 + 4) contain it, flags of 7 do not. The chunk update
        // takes no lock of its own and relies on the one taken above.
        if ((options.renderFlags & 8) != 0)
            UpdateChunkDisplay();
        RequestRedraw();
    }
    QNV_DEBUG_LINE(L"qnvEngine::SetRenderOptions()");
}

void qnvEngine::GetRenderOptions(RenderOptions::RenderOptions& options)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetRenderOptions);
    options = m_parameters->renderOptions;
}

// Runs the chunk update on the current stock with a freshly made change region. The caller must
// hold the refinement lock.
void qnvEngine::UpdateChunkDisplay()
{
    if (!m_apWorkpiece)
        return;
    qnvStockChangeRegion region;
    m_apWorkpiece->GetChunkDetection().UpdateChunksWithPostProcessing(m_simulationList.get(), region, true, false,
                                                                     false);
}

// Raises the stock change counter too, although no material changed, so code that compares the
// counter also sees a new state.
void qnvEngine::ForceRedraw()
{
    const auto record = [](qnvBinRecorder& r) { r.ForceRedraw(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::ForceRedraw, {}, MakeRecordWriter(record));
    RequestRedraw();
    ++m_stockChangeCounter;
}

bool qnvEngine::CheckBoundingBox(const Point3& first, const Point3& second)
{
    const float dx = std::max(first.x, second.x) - std::min(first.x, second.x);
    const float dy = std::max(first.y, second.y) - std::min(first.y, second.y);
    const float dz = std::max(first.z, second.z) - std::min(first.z, second.z);
    const float smallest = std::min({dx, dy, dz});
    const float largest = std::max({dx, dy, dz});
    // 0 / 0 is NaN, which is not below the bound either.
    return !(smallest / largest < 1e-4f);
}

// For callers that do not hold the refinement lock yet; Render holds it and calls RefreshWorkpiece
// directly.
void qnvEngine::RefreshWorkpieceLocked(qnvWorkpiece& stock, const qnvStockCallbacks& callbacks)
{
    // A plain lock, taken even with no refinement running: the draw calls
    // this with the lock it found free, and must not pause a running pass.
    StockRefine::ScopedLock lock(m_refine.get(), 0);
    lock.Lock();
    RefreshWorkpiece(stock, callbacks);
}

// Gives the stock's render manager this engine's GL resource manager and deferred operations. It
// is repeated before each drawing because the current stock may have been replaced since the last
// one. The refinement lock must be held.
void qnvEngine::RefreshWorkpiece(qnvWorkpiece& stock, const qnvStockCallbacks& callbacks)
{
    BindWorkpiece(stock, callbacks);
    if (auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
    {
        three->GetRenderManager().SetGLResourceManager(m_glResources.get());
        three->GetRenderManager().SetCommandList(m_deferredRenderOperations);
    }
    else if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(&stock))
    {
        field->GetRenderManager().SetGLResourceManager(m_glResources.get());
        field->GetRenderManager().SetCommandList(m_deferredRenderOperations);
    }
    const float threshold = qnvEngineDebug::GetInstance()->m_EdgesThreshold.value;
    // With 0.3 cached and 0.5 in the settings, the new value is stored and one redraw requested;
    // the next call finds them equal and does nothing.
    if (m_edgesThresholdCache != threshold)
    {
        m_edgesThresholdCache = threshold;
        RequestRedraw();
    }
}

// Despite its name it runs at each render to a caller's target. The colouring kind decides the
// work: chunk colouring updates the chunks if incremental detection is on, and the reset kinds
// rebuild the sub-volumes of a three-direction stock.
void qnvEngine::UpdateAfterStockSet(qnvWorkpiece& stock, const qnvStockCallbacks&)
{
    qnvVertexDataVisualizer* visualizer = stock.GetEngineSharedData().Get();
    const std::int32_t kind = visualizer != nullptr ? visualizer->GetColoringKind() : -1;
    if (IsIncrementalChunkDetectionEnabled() && kind == qnvVertexDataVisualizer::kChunkColoring)
    {
        qnvStockChangeRegion region;
        stock.GetChunkDetection().UpdateChunksWithPostProcessing(m_simulationList.get(), region, true, false, false);
    }
    // The target comparison's rerun waits for a ready comparison handler.
    if (IsStockResetKind(kind))
        if (auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
            three->GetRenderManager().RebuildSubVolumes();
}
} // namespace Ardeval
