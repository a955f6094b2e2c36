// The drawing of the whole scene into the caller's current OpenGL context:
// the stock, targets, tools and collision meshes in one pass or an opaque
// and a transparent pass, then the measurement elements, labels, zoom box
// and debug drawing, with the caller's GL state restored on every way out.
#include <qnArdevalCore/engine/qnvEngine.h>

#include "qnvEngineVisualizerScope.h"

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvSharedTarget.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnAbortedOperationException.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnRendererPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnvDrawLabelsHandler.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvZooming.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <qnArdevalUtil/qnGLContextWrapper.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLListsRenderer.h>
#include <qnArdevalUtil/qnGLResourceManager.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <optional>

namespace Ardeval
{
using GL = ArdevalUtil::qnGLFunctions;

namespace
{
// Only 255 passes: 254 / 255 is below the bound in single precision.
bool IsOpaqueAlpha(std::uint8_t alpha)
{
    return float(alpha) / 255.0f >= 0.9999f;
}

// A reference to the shared settings, so each use reads the value in force at that moment, even in
// the middle of a draw.
const qnvEngineDebug& DrawSettings()
{
    return *qnvEngineDebug::GetInstance();
}

float DistanceBetween(const cadcam::qnTPoint3d<float>& a, const cadcam::qnTPoint3d<float>& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
} // namespace

// The lock is tried first, then the call frame and GL context are set up, and only then is
// anything pushed on the GL stacks. Whether the lock was obtained is decided once and passed down,
// so one draw never updates some parts and merely shows others. An abort or a lack of memory ends
// the picture early without an exception from the drawing itself; any other exception is passed
// on.
void qnvEngine::Draw()
{
    // Without blocking: a running refinement keeps the lock unless it has
    // finished work to show.
    StockRefine::ScopedLock lock = m_refine->LockForRefinement(false);
    if (!lock.TryLockFor(0) && m_refine->HasRefinedResults())
        lock.Lock();
    // False when a refinement holds the lock and has nothing finished to show. The draw then still
    // goes ahead, but it skips the deletions and bindings below and shows the stock without
    // updating it.
    const bool locked = lock.OwnsLock();
    const auto record = [](qnvBinRecorder& r) { r.Draw(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::Draw, {}, MakeRecordWriter(record));
    ApplyGLErrorPolicies();
    const ArdevalUtil::qnGLContextWrapper context;
    if (locked)
    {
        // Deleting GL objects needs a current context, which is why the deletions are put off
        // until a draw. They are also kept under the lock; a draw without it leaves them queued
        // for a later one.
        m_glResources->DeletePendingObjects();
        DeleteQueuedDisplayLists();
        if (m_deferredRenderOperations)
            m_deferredRenderOperations->DeleteBuffers();
        // Both kinds of stock need their render manager to know the command list and the GL
        // resources before the drawing further down. A null stock fails both casts and is passed
        // over.
        if (auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(m_apWorkpiece.Get()))
        {
            three->GetRenderManager().SetCommandList(m_deferredRenderOperations);
            three->GetRenderManager().SetGLResourceManager(m_glResources.get());
        }
        else if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(m_apWorkpiece.Get()))
        {
            field->GetRenderManager().SetCommandList(m_deferredRenderOperations);
            field->GetRenderManager().SetGLResourceManager(m_glResources.get());
        }
    }
    qnvOpenGLOutput::CheckGLError(__FILE__, __LINE__);
    // These flags record what has really been pushed. If something throws between the two pushes,
    // only the matrix is popped; popping a level that was not pushed would upset the caller's
    // stacks.
    bool matrixPushed = false;
    bool attributesPushed = false;
    // Undoes the pushes in reverse order. The flags are cleared on the way, so a second call does
    // nothing: should an error come up after a completed restore, the handler can call it again
    // without popping the caller's own entries.
    const auto restore = [&]
    {
        if (attributesPushed)
            GL::glPopAttrib();
        attributesPushed = false;
        if (matrixPushed)
        {
            // glPopMatrix works on the stack of the current matrix mode, and the drawing may have
            // left another mode selected, so the modelview stack is chosen first.
            GL::glMatrixMode(GL::GL_MODELVIEW);
            GL::glPopMatrix();
        }
        matrixPushed = false;
    };
    try
    {
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glPushMatrix();
        matrixPushed = true;
        // Created only while there is none, and kept for later draws. It has to exist before
        // DrawScenePasses, which uses it without a test.
        if (m_sceneOutput.IsNull())
            m_sceneOutput = misc::qnAutoPointer<qnv3DOutput>(
                new qnvOpenGLOutput(m_texture.get(), m_deferredRenderOperations));
        // The turning view's renderer takes its GL resources from the output
        // before any label step has handed them over.
        if (auto* output = dynamic_cast<qnvOpenGLOutput*>(m_sceneOutput.Get()))
            output->SetResourceManager(m_glResources.get());
        // DrawScenePasses changes the depth function, the depth mask and blending and does not set
        // them back. The matching pop in restore is what keeps these changes from reaching the
        // caller.
        GL::glPushAttrib(0xFFFFF);
        attributesPushed = true;
        // The solids come first, so that the labels, the zoom box and the debug drawing are laid
        // over a finished scene.
        DrawScenePasses(locked);
        DrawMeasurementPoints();
        DrawMeasurementMarkers();
        DrawMeasurementDistances();
        DrawGougeLabels();
        DrawExcessLabels();
        m_zooming->DrawZoomBox();
        if (auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(m_apWorkpiece.Get()))
        {
            // The intersectors kept after the run (the same setting keeps
            // them) show their trace polygons in the turning-axis frame.
            if (DrawSettings().m_DrawTracePolygon.value)
                three->GetExtFieldStructures().DebugDrawAll();
            three->SetOwner(this);
        }
        if (!DrawSettings().m_HideDebugDraw.value)
            DrawAllDebugDrawGroups();
        restore();
    }
    catch (const qnAbortedOperationException&)
    {
        // The abort stops here. Control goes on to the GL error check and frame.CheckAbort below,
        // as after a complete draw.
        restore();
        QNV_DEBUG_LINE(L"qnvEngine::Draw() - User requested abort");
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory costs the rest of this picture only: what was drawn so far stays,
        // the state is restored and the exception is not passed on.
        restore();
        QNV_DEBUG_LINE(
            L"qnvEngine::Draw() - std::bad_alloc not enough memory exception during qnvEngine::Draw() ...");
    }
    catch (...)
    {
        // Unwinding does not run the restore lambda by itself, so it has to be called before the
        // exception leaves.
        restore();
        QNV_DEBUG_LINE(L"qnvEngine::Draw() - Unknown exception has occurred in qnvEngine::Draw()");
        throw;
    }
    qnvOpenGLOutput::CheckGLError(__FILE__, __LINE__);
    // Stands outside the try block, so an exception raised here reaches the caller and is not
    // swallowed by the handlers above.
    frame.CheckAbort();
}

// Transparent parts have to be blended over opaque ones already in the picture, so each part is
// put into one of two passes by its alpha. With a stock alpha of 128 and 255 for targets and
// holder, targets and tools are drawn first and the stock is blended over them.
void qnvEngine::DrawScenePasses(bool locked)
{
    // With blending off, alpha has no effect on the picture and the depth test alone settles what
    // is visible, so one pass in a fixed order is enough.
    if (!m_sceneOutput->IsBlendingEnabled())
    {
        DrawStock(locked);
        DrawTargets();
        DrawTools();
        DrawCollisionMeshes();
        return;
    }
    const bool stockOpaque = IsOpaqueAlpha(qnvColorData::FromWord(m_meshColor).alpha);
    const bool targetsOpaque = IsOpaqueAlpha(m_parameters->targetColor.alpha);
    // The alpha of the holder colour chooses the pass for the whole tool; the colours of the
    // cutting edge, the rest of the tool and the arbor have no say in it.
    const bool toolsOpaque = IsOpaqueAlpha(m_parameters->holderColor.alpha);
    // GL_LEQUAL also lets through a fragment of equal depth, so where two surfaces computed to the
    // same depth coincide, the one drawn later shows.
    GL::glDepthFunc(GL::GL_LEQUAL);
    GL::glEnable(GL::GL_DEPTH_TEST);
    GL::glDisable(GL::GL_BLEND);
    GL::glDepthMask(GL::GL_TRUE);
    if (stockOpaque)
        DrawStock(locked);
    if (targetsOpaque)
        DrawTargets();
    if (toolsOpaque)
        DrawTools();
    // Transparent parts are still tested against the depth of the opaque ones but no longer write
    // their own. Otherwise the first transparent part would hide another one behind it instead of
    // being blended with it.
    GL::glEnable(GL::GL_BLEND);
    GL::glDepthMask(GL::GL_FALSE);
    // These three tests are the exact opposites of the ones in the first pass, so each part is
    // drawn once per picture, in one pass or the other.
    if (!stockOpaque)
        DrawStock(locked);
    if (!targetsOpaque)
        DrawTargets();
    if (!toolsOpaque)
        DrawTools();
}

void qnvEngine::DrawStock(bool locked)
{
    MoveStatistics& statistics = m_moveStatistics;
    // Runs before the visibility test, so the average is kept up even while the stock is hidden. A
    // sum of 12 with a divisor of 4 gives 3; if nothing is added before the next draw, the sum is
    // 0 and the 3 stays. A divisor of 0 makes the sum itself the average and avoids the division.
    if (statistics.sum != 0.0f)
    {
        statistics.average =
            statistics.divisor != 0.0f ? statistics.sum / statistics.divisor : statistics.sum;
        statistics.sum = 0.0f;
    }
    if (!m_parameters->workpieceShown || DrawSettings().m_TurnWorkpieceOff.value || !m_apWorkpiece)
        return;
    const WorkpieceHolder stock = m_apWorkpiece;
    auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(stock.Get());
    // An extended field stock counts as ready in any case. Any other stock needs both its
    // sub-volumes and a renderer, and without them the draw is logged and left out, with no
    // exception.
    const bool hasRenderData =
        three != nullptr ? true : !stock->GetSubVolumes().IsNull() && stock->GetRenderer().Get() != nullptr;
    if (!hasRenderData || !ArdevalUtil::qnGLFunctions::HasCurrentContext())
    {
        QNV_DEBUG_LINE(L"Warning: cannot draw stock without valid context in Draw() call!");
        return;
    }
    // Finished refinement is taken over before the geometry is drawn, so it shows in this same
    // picture. Without the lock the results stay with the refinement until a later draw.
    if (three != nullptr && locked && three->IsAllDirections() && m_refine->HasRefinedResults())
    {
        // The refinement's results go into the stock's own GL target, which the draw then shows.
        StockRefine::ScopedLock again = m_refine->LockForRefinement(true);
        qnvExtFieldRenderManager& manager = three->GetRenderManager();
        manager.SetGLResourceManager(&GetGLResourceManager());
        qnRendererPrimitivesHandler handler(*three, &manager.GetRenderSubVolumes().GetRenderer(), m_renderOptions,
                                            &m_simulationList->moveList);
        m_refine->ApplyRefinedResults(*three, handler);
    }
    DrawStockGeometry(stock, locked);
}

// With the lock, the stock is bound, pending redraw requests are honoured and the mesh may be
// updated. Without it, the method draws what is already there. While the spindle turns, a separate
// view replaces the usual drawing.
void qnvEngine::DrawStockGeometry(const WorkpieceHolder& stock, bool locked)
{
    // The stock is bound to the engine (and gets its visualiser) first.
    if (locked)
    {
        RefreshWorkpieceLocked(*stock, *m_stockCallbacks);
        UpdateAfterStockSet(*stock, *m_stockCallbacks);
    }
    // Without the lock the binding above was skipped, so a stock that has not been bound yet is
    // simply not drawn this time. With the lock the binding has just run, and a missing visualiser
    // is an error.
    qnvVertexDataVisualizer* visualizer = stock->GetEngineSharedData().Get();
    if (visualizer == nullptr)
    {
        if (!locked)
            return;
        misc::ThrowNullPointerAccess();
    }
    auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(stock.Get());
    // The test for null comes first because the later conditions use the pointer. From zoom level
    // count 2 upwards the ordinary stock is drawn even with the spindle on.
    const bool turning = three != nullptr && m_zooming->GetLevelCount() < 2 && three->IsAllDirections() &&
                         three->GetTurningSpindleState().IsOn();
    // Without the lock a refinement pass may be copying the shared
    // visualiser: a draw that only shows what is built leaves it alone.
    std::optional<VisualizerRenderScope> colours;
    // Held in an optional declared outside the if, so the scope lasts until the method returns and
    // covers whichever of the two drawings below is made.
    if (locked || turning)
        colours.emplace(*this, *stock, *visualizer);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    if (locked)
    {
        // The flag works once: it is cleared and turned into a redraw request before the draw mode
        // is read below. A draw without the lock leaves it set for the next one that has it.
        if (m_renderFlag)
        {
            m_renderFlag = false;
            RequestRedraw();
        }
        // Mode 3 asks for a full redraw, so every sub-volume is marked as changed and none is
        // passed over as up to date.
        if (m_parameters->drawModeState.Get() == 3)
        {
            QNV_DEBUG_LINE(L"Full stock redraw");
            const qnvWorkpiece::SubVolumes list = stock->GetSubVolumes();
            if (!list.IsNull())
                for (qnvStockSubVolume& record : *list)
                    record.changed = true;
            // An extended field stock also keeps render data in its render manager and in the
            // rotational field, which the marks on the sub-volumes do not cover.
            if (three != nullptr)
            {
                three->GetRenderManager().InvalidateAllSubVolumes();
                three->GetRotationalFieldInstance().InvalidateRenderer();
            }
        }
    }
    const bool fullRedraw = m_parameters->drawModeState.Get() == 3;
    // This view returns early, so the decimation options put together further down do not apply to
    // it.
    if (turning)
    {
        // The renderer's own GL target needs the engine's resources, as on the Render road.
        three->GetRotationalFieldInstance().SetRenderContext(&GetGLResourceManager());
        m_sceneOutput->DrawTurningWorkpiece(*stock, three->GetRotationalFieldInstance(),
                                            m_edgesThresholdCache, m_progressHandler);
        m_parameters->GetDrawModeState(0);
        m_parameters->GetDrawModeState(1);
        return;
    }
    const qnvEngineDebug& settings = DrawSettings();
    qnvStockDrawOptions options;
    options.drawOnly = false;
    options.decimate = settings.m_EnableDrawDecimation.value;
    options.fastDecimation = m_parameters->IsFastMeshDecimation();
    options.decimationTolerance = m_parameters->experimentalSettings.m_decimationQuality;
    options.decimationSize = settings.m_DrawDecimationSize.value;
    options.ignoreColor = settings.m_DrawDecimationIgnoreColor.value;
    options.colouring = m_parameters->renderOptions;
    options.rendererList = &m_simulationList->moveList;
    // Ties updating to the lock: without it a refinement may still be at work on the same stock.
    options.update = locked;
    WorkpieceHolder drawn = stock;
    m_sceneOutput->DrawWorkpiece(drawn, qnv3DOutput::RenderCells(stock->GetSubVolumes()), m_progressHandler,
                                 options);
    if (fullRedraw)
        QNV_DEBUG_LINE(L"Full stock redraw done in "
                       << std::chrono::duration<double>(Clock::now() - started).count() << L" s");
    m_parameters->GetDrawModeState(0);
}

// Each target's mesh is compiled into a display list the first time it is drawn, and later draws
// replay that list. The list names are kept in m_targetDisplayLists from one draw to the next.
void qnvEngine::DrawTargets()
{
    if (!m_parameters->targetsShown || !m_targetComparisonHandler)
        return;
    if (m_sceneOutput.IsNull())
        misc::ThrowNullPointerAccess();
    for (const auto& entry : m_targetComparisonHandler->GetTargets())
    {
        if (entry.second.target.IsNull())
            misc::ThrowNullPointerAccess();
        const std::int32_t id = entry.first;
        // Id -1 follows the general switch, which is already known to be on after the early
        // return; every other id has a visibility flag of its own.
        const bool shown = id == -1 ? m_parameters->targetsShown : m_parameters->GetVisibilityFlag(id);
        if (!shown)
            continue;
        qnvSharedTarget::TargetPointer mesh;
        {
            const auto resource = entry.second.target->GetTargetResourcePointer();
            if (resource.Get() != nullptr)
                mesh = *resource;
        }
        // A target without a mesh gets no entry in the list map, so it is tried again on the next
        // draw.
        if (mesh.IsNull())
            continue;
        ArdevalUtil::qnGLList list;
        list.Initialise(m_glResources.get());
        // The map is keyed by id alone. If the mesh behind an id is replaced, its entry has to be
        // removed as well, or the old list goes on being drawn.
        const auto found = m_targetDisplayLists.find(id);
        if (found == m_targetDisplayLists.end())
        {
            list.SetName(m_glResources->CreateList());
            m_sceneOutput->CompileMeshList(*mesh, list);
            // Entered only after compiling has succeeded; if that throws, the map does not keep
            // the name of an unfinished list.
            m_targetDisplayLists[id] = list.GetName();
        }
        else
            list.SetName(found->second);
        // The colour is given when the list is drawn and not when it is compiled, so a target can
        // change colour without a new list.
        m_sceneOutput->DrawMeshList(list, qnvColorData::FromWord(entry.second.color));
        // The map owns the name; ClearTargets deletes it.
        list.SetName(0);
        list.Drop();
    }
}

void qnvEngine::DrawTools()
{
    const qnvParameters& p = *m_parameters;
    if (!p.toolShown && !DrawSettings().m_AlwaysDrawTool.value)
        return;
    // Option 0 shows the simulation's own tools where the player last left them. Any other value
    // shows tools supplied through the parameters, where a single tool takes precedence over a
    // list.
    if (p.drawOption == 0)
    {
        const qnvToolList& tools = m_simulationList->tools;
        // Tools below the active base are left out: with a base of 2 and five tools, 2, 3 and 4
        // are drawn. A base at or above the count draws none.
        for (std::uint64_t index = m_player->activeToolBase; index < tools.GetCount(); ++index)
            qnvOpenGLOutput::DrawTool(m_glResources.get(), m_sceneOutput,
                                      m_player->GetLastToolPosition(index), tools.GetToolEntry(index),
                                      p.cuttingEdgeColor, p.nonCuttingEdgeColor, p.arborColor, p.holderColor);
        return;
    }
    if (m_sceneOutput.IsNull())
    {
        QNV_DEBUG_LINE(L"No output engine for custom draw! Aborting draw");
        return;
    }
    if (p.displayTool)
    {
        qnvOpenGLOutput::DrawTool(m_glResources.get(), m_sceneOutput, p.toolDisplayFrame, *p.displayTool,
                                  p.cuttingEdgeColor, p.nonCuttingEdgeColor, p.arborColor, p.holderColor);
        return;
    }
    if (!p.displayTools)
    {
        QNV_DEBUG_LINE(L"No tool avail for custom draw! Aborting draw");
        return;
    }
    // Each entry brings its own position, unlike the single tool above, which uses
    // toolDisplayFrame. The entry's tool must be set, since it is dereferenced here.
    for (const qnvDisplayToolEntry& entry : *p.displayTools)
        qnvOpenGLOutput::DrawTool(m_glResources.get(), m_sceneOutput, entry.position, *entry.tool,
                                  p.cuttingEdgeColor, p.nonCuttingEdgeColor, p.arborColor, p.holderColor);
}

void qnvEngine::DrawCollisionMeshes()
{
    if ((m_parameters->GetDrawCollisionMeshes() || DrawSettings().m_DrawCollisionMeshes.value) &&
        m_meshCollisionChecker)
        m_meshCollisionChecker->Render();
}

// The label methods get their output here, so that the GL resources are handed over before any
// text is drawn. An output of another kind is returned as it is.
qnv3DOutput& qnvEngine::LabelOutput()
{
    if (m_sceneOutput.IsNull())
        misc::ThrowNullPointerAccess();
    if (auto* output = dynamic_cast<qnvOpenGLOutput*>(m_sceneOutput.Get()))
        output->SetResourceManager(m_glResources.get());
    return *m_sceneOutput;
}

void qnvEngine::DrawMeasurementPoint(const qnvMeasurementPoint& element)
{
    // The offset is written into a copy, so the stored element keeps its own value and the label
    // uses the offset in force now, or 0 without a target comparison.
    qnvMeasurementPoint point = element;
    point.deviationOffset =
        m_targetComparisonHandler ? m_targetComparisonHandler->GetDeviationOffset() : 0.0f;
    const std::wstring text = m_labels->BuildSurfacePointLabel(point, m_simulationList.get());
    LabelOutput().DrawLabel(point.vertex, point.labelDirection,
                            m_labels->GetStyle(qnvDrawLabelsHandler::kSurfacePointStyle), text);
}

void qnvEngine::DrawMeasurementPoints()
{
    if (!m_parameters->showMeasurements)
        return;
    for (const qnvMeasurementPoint& point : m_points)
        DrawMeasurementPoint(point);
}

void qnvEngine::DrawMeasurementMarkers()
{
    if (!m_parameters->showMeasurements)
        return;
    for (const qnvMeasurementPoint& point : m_markers)
        DrawMeasurementPoint(point);
}

void qnvEngine::DrawMeasurementDistances()
{
    if (!m_parameters->showMeasurements)
        return;
    const qnvLabelStyle style = m_labels->GetStyle(qnvDrawLabelsHandler::kDistanceStyle);
    const qnvPendingDistance& pending = GetPendingDistance();
    // In this state the element is drawn with both ends on the first vertex, so it has no length
    // in the picture yet.
    if (pending.state == 1)
    {
        const qnvMeasurementDistance& d = pending.distance;
        const std::wstring text =
            m_labels->BuildDistanceLabel(DistanceBetween(d.firstVertex, d.secondVertex));
        LabelOutput().DrawMeasurementDistance(d.firstVertex, d.firstVertex, d.labelDirection, style, text);
    }
    for (const qnvMeasurementDistance& d : m_distances)
    {
        const std::wstring text =
            m_labels->BuildDistanceLabel(DistanceBetween(d.firstVertex, d.secondVertex));
        LabelOutput().DrawMeasurementDistance(d.firstVertex, d.secondVertex, d.labelDirection, style, text);
    }
}

void qnvEngine::DrawGougeLabels()
{
    if (!m_apWorkpiece || !m_showGougeLabels)
        return;
    GougeReportList list;
    GetGougeList(list);
    DrawComparisonLabels(list, true);
}

void qnvEngine::DrawExcessLabels()
{
    if (!m_apWorkpiece || !m_showExcessLabels)
        return;
    GougeReportList list;
    GetExcessList(list);
    DrawComparisonLabels(list, false);
}

void qnvEngine::DrawComparisonLabels(const GougeReportList& list, bool gouges)
{
    const float offset = m_targetComparisonHandler ? m_targetComparisonHandler->GetDeviationOffset() : 0.0f;
    // Held between 0 and 1000: a setting of 5000 gives 1000 and one of -5 gives 0. The lower bound
    // matters because a negative number cast to size_t would become huge and lift the limit
    // altogether.
    const std::int32_t limit = std::max(0, std::min(DrawSettings().m_MaxNumberOfGougesToReport.value, 1000));
    // Takes the labels from the front of the list: with 30 entries and a limit of 20, the last 10
    // get none.
    const std::size_t count = std::min(list.size(), std::size_t(limit));
    const qnvLabelStyle style =
        m_labels->GetStyle(gouges ? qnvDrawLabelsHandler::kGougeStyle : qnvDrawLabelsHandler::kExcessStyle);
    for (std::size_t i = 0; i < count; ++i)
    {
        const ArdevalUtil::GougeReport& entry = list[i];
        const std::wstring text =
            gouges ? m_labels->BuildGougeLabel(entry, offset) : m_labels->BuildExcessLabel(entry, offset);
        LabelOutput().DrawLabel(Point3f(entry.position[0], entry.position[1], entry.position[2]),
                                Point3f(0, 0, 1), style, text);
    }
}

void qnvEngine::DeleteQueuedDisplayLists()
{
    if (m_deferredRenderOperations)
        m_deferredRenderOperations->DeleteDisplayLists();
}
} // namespace Ardeval
