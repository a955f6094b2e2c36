// The engine's one road to a new stock (SetStock with its attach and post
// set-up), the report of every change of the stock's material
// (OnStockModified) and the stock's boxes.
//
// A new stock is built, checked for memory and initialised while only the
// set-up holds it; the engine installs it once it is initialised, so a
// failed set-up leaves the engine without a stock, never with a half-built one.
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/recording/qnvNcLogger.h>
#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvIncrementalChunkIntegration.h>
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <qnArdevalCore/diagnostics/qnMemoryStatus.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <misc/qnNullPointer.h>
#include <tools/qnTool.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

namespace Ardeval
{
namespace
{
constexpr float kStockUnset = 3e38f;

using Box = cadcam::qn3dBoundingBox<float>;
using Point3 = cadcam::qnTPoint3d<float>;

Box BoxOf(const float box[6])
{
    Box result;
    result.min.Set(box[0], box[1], box[2]);
    result.max.Set(box[3], box[4], box[5]);
    return result;
}

void StoreBox(const Box& box, float out[6])
{
    const float values[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    std::copy(values, values + 6, out);
}

// An additive workspace counts only when it is a real box: not empty, not
// flat on any axis, its corners apart.
bool IsAdditiveBoxUsable(const Box& box)
{
    if (!box.IsInitialized())
        return false;
    if (box.max.x - box.min.x == 0.0f || box.max.y - box.min.y == 0.0f || box.max.z - box.min.z == 0.0f)
        return false;
    return !(box.min == box.max);
}

[[noreturn]] void ThrowBadStock(const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnvEngine::SetStock", text));
}

bool IsFinite(const Point3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// What a stock model would take without a word and turn into a wrong stock:
// the shapes' own numbers first, then the box they span.
class StockGeometryCheck final : public qnvInitStockGeometryVisitor
{
public:
    // A profile without area is the three-direction stock's own refusal.
    void Visit(const qnvInitStockRevolved& geometry) override
    {
        qnvExtFieldWorkpiece::CheckStockThickness(geometry.GetBoundingBox());
    }
    void Visit(const qnvInitStockOffsettedMesh&) override {}
    void Visit(const qnvInitStockMesh& geometry) override
    {
        const cadcam::qnTMesh<float>& mesh = *geometry.GetMesh();
        if (!std::all_of(mesh.GetPoints().begin(), mesh.GetPoints().end(),
                         [](const Point3& p) { return IsFinite(p); }))
            ThrowBadStock(L"Mesh-stock has a vertex that is not finite!");
    }
    void Visit(const qnvInitStockCylinder& geometry) override
    {
        // A negative height is the cylinder along the reversed axis; a
        // negative radius is no cylinder.
        if (!(geometry.GetRadius() > 0.0f) || !std::isfinite(geometry.GetRadius()))
            ThrowBadStock(L"Cylinder-stock radius must be finite and greater than 0!");
        if (geometry.GetHeight() == 0.0f || !std::isfinite(geometry.GetHeight()))
            ThrowBadStock(L"Cylinder-stock height must be finite and not 0!");
        if (!IsFinite(geometry.GetBasePoint()))
            ThrowBadStock(L"Cylinder-stock base point is not finite!");
    }
    void Visit(const qnvInitStockCube& geometry) override
    {
        if (!IsFinite(geometry.GetFirstCorner()) || !IsFinite(geometry.GetSecondCorner()))
            ThrowBadStock(L"Cube-stock corner is not finite!");
    }
    void Visit(const qnvInitStockGeometry&) override {}
};

void CheckStockGeometry(const qnvInitStockGeometry& geometry, float precision)
{
    StockGeometryCheck check;
    geometry.Accept(check);
    const Box& box = geometry.GetBoundingBox();
    if (!IsFinite(box.min) || !IsFinite(box.max))
        ThrowBadStock(L"Stock geometry is not finite!");
    const float extent[3] = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    // Also a box so far out that float cannot tell its sides apart.
    if (!(std::min({extent[0], extent[1], extent[2]}) > 0.0f))
        ThrowBadStock(L"Stock has no volume!");
    if (!std::isfinite(extent[0]) || !std::isfinite(extent[1]) || !std::isfinite(extent[2]))
        ThrowBadStock(L"Stock geometry is not finite!");
    // Coarser, and a stock is no more than the nails at its corners.
    if (precision > std::max({extent[0], extent[1], extent[2]}))
        ThrowBadStock(L"Precision is larger than the stock!");
}

[[noreturn]] void ThrowOutOfMemory(const wchar_t* text)
{
    LogMemoryStatus();
    throw misc::qnException(0, misc::qnstring(text));
}

// The rotational box as a 3D box: the axial range along the turning axis,
// the largest radius across the other two axes.
Box RotationalBoxIn3d(const qnvStockChangeRegion& region)
{
    Box box;
    if (region.rotationalMin[0] == kStockUnset && region.rotationalMin[1] == kStockUnset &&
        region.rotationalMax[0] == -kStockUnset && region.rotationalMax[1] == -kStockUnset)
        return box;
    const float r = std::max(std::abs(region.rotationalMin[1]), std::abs(region.rotationalMax[1]));
    float lo[3] = {-r, -r, -r};
    float hi[3] = {r, r, r};
    const std::int32_t axis = std::clamp(region.turningAxis, 0, 2);
    lo[axis] = region.rotationalMin[0];
    hi[axis] = region.rotationalMax[0];
    box.min.Set(lo[0], lo[1], lo[2]);
    box.max.Set(hi[0], hi[1], hi[2]);
    return box;
}
} // namespace

void qnvEngine::ReleaseStock()
{
    // The cut road's buffer and its records of the stock go with it.
    ResetCutState();
    if (!m_apWorkpiece)
        return;
    m_apWorkpiece.Reset();
    m_refine->StopAndLock().Unlock();
}

void qnvEngine::AttachWorkpiece(const WorkpieceHolder& stock)
{
    if (!stock)
        misc::ThrowNullPointerAccess();
    // An update in the chunk draw mode keeps a snapshot for the chunk colours.
    stock->GetChunkDetection().SetDrawModeState(m_drawModeHandler);
    stock->SetProgressHandler(m_progressHandler);
    // Another stock model needs the other comparer.
    if (m_targetComparisonHandler && m_targetComparisonHandler->NeedsNewComparer(*stock))
        m_targetComparisonHandler->RebuildComparer(*stock);
}

void qnvEngine::SetStock(const qnvInitStockGeometry& geometry, float tolerance, const Point3& additiveFirst,
                         const Point3& additiveSecond)
{
    qnvBinRecorderCallGuard recorderGuard(m_recorder);
    auto record = [&](qnvBinRecorder& r) { r.SetStock(geometry, tolerance); };
    recorderGuard.RecordIfOutermost(MakeRecordWriter(record));

    // Refused before anything of the engine changed: the old stock stays.
    CheckStockGeometry(geometry, m_parameters->precision);
    m_ncLogger->SetStock(geometry);

    m_initialGeometry = geometry.Clone();
    m_initialGeometryTolerance = tolerance;
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    if (settings->m_ShowDebugMessages.value)
        QNV_LOG_LINE(L"Begin - qnvEngine::SetStock()");
    const auto started = std::chrono::steady_clock::now();

    m_sceneOutput.Reset();

    // The tools from the active base on survive the new stock, in their order.
    std::vector<std::pair<ToolPointer, std::int32_t>> tools;
    for (std::uint64_t i = m_player->activeToolBase; i < m_simulationList->tools.GetCount(); ++i)
    {
        const qnvTool& tool = m_simulationList->tools.GetToolEntry(i);
        tools.emplace_back(tool.GetToolPtr(), tool.id);
    }
    m_simulationList->Clear();
    m_player->Reset();
    for (const auto& entry : tools)
        AppendToolToList(entry.first, entry.second);
    m_player->SetActiveToolBase(0);
    m_simulationList->RememberActiveToolBase(0);

    ReleaseStock();
    WorkpieceHolder stock = Ardeval::CreateWorkpieceForDataModel(m_parameters->dataModel);
    AttachWorkpiece(stock);

    auto* extStock = dynamic_cast<qnvExtFieldWorkpiece*>(stock.Get());
    if (extStock != nullptr)
    {
        extStock->SetOwner(this);
        extStock->GetTurningSpindleState().mode = m_cut->turningSpindleMode;
        extStock->SetCheckStock(m_parameters->checkStock || settings->m_CheckStock.value);
        extStock->SetSecondSwitch(true);
        extStock->SetSmoothing(m_parameters->meshOption != 0 || settings->m_MeshStockSmoothing.value);
    }

    // The empty box given as its two corners stays empty; any other pair of
    // corners spans the box between them.
    Box additiveBox;
    const bool emptyGiven = additiveFirst == Point3(kStockUnset, kStockUnset, kStockUnset) &&
                            additiveSecond == Point3(-kStockUnset, -kStockUnset, -kStockUnset);
    if (!emptyGiven)
        additiveBox.SetFromPoints(additiveFirst, additiveSecond);
    StoreBox(additiveBox, m_additiveWorkspace);

    const Box constrainBox = BoxOf(m_constrainArea);
    const Box& geometryBox = m_initialGeometry->GetBoundingBox();
    const int status = stock->CheckMemory(m_parameters->precision, geometryBox, constrainBox);
    if (status == 3)
        ThrowOutOfMemory(L"Velmor: Not enough main memory for stock model! Initialization canceled");
    if (status == 0 && IsAdditiveBoxUsable(additiveBox))
    {
        Box united = geometryBox;
        united += additiveBox;
        if (stock->CheckMemory(m_parameters->precision, united, constrainBox) == 3)
            ThrowOutOfMemory(L"Velmor: Not enough main memory for stock model in additive simulation mode! "
                             L"Initialization canceled! Please, check additive space box!");
    }

    try
    {
        stock->InitializeFromGeometry(*m_initialGeometry, tolerance, constrainBox, m_parameters->precision, additiveBox);
    }
    catch (const misc::qnException& error)
    {
        ReleaseStock();
        if (error.GetMessage() == misc::qnstring(L"User canceled."))
            return;
        throw;
    }
    catch (...)
    {
        ReleaseStock();
        throw;
    }

    if (extStock != nullptr)
    {
        qnvTurningSpindleState& spindle = extStock->GetTurningSpindleState();
        spindle.UpdateRotaryAxis(m_cut->turningRotaryAxis, *extStock);
        spindle.DetectRotaryAxis(*extStock);
        m_cut->turningRotaryAxis = spindle.rotaryAxis;
        m_simulationList->AddEvent(EventPointer(new SetTurningRotaryAxisEvent(m_cut->turningRotaryAxis)));
        m_simulationList->AddEvent(EventPointer(new SetTurningSpindleModeEvent(m_cut->turningSpindleMode)));
        extStock->GetRotationalFieldInstance().SetRotationalChangesPending();
    }

    m_apWorkpiece = stock;
    RequestRedraw();
    ++m_stockChangeCounter;
    FinishStockSetUp(m_apWorkpiece);
    // The caller's cutting-result vectors belonged to the previous stock.
    ClearCuttingResults();
    if (settings->m_DebugCuttingResults.value)
        RegisterCuttingResultDebugging(true);
    SetUpEngagementTracking(*m_apWorkpiece);

    if (settings->m_ShowDebugMessages.value)
    {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        QNV_LOG_LINE(L"qnvEngine::SetGeometry() - done in " << seconds << L"sec.");
    }
}

void qnvEngine::AddNewGeo(const qnvInitStockGeometry& geometry)
{
    StockRefine::ScopedLock lock = GetStockRefine()->LockForEngineCall();
    qnvBinRecorderCallGuard recorderGuard(m_recorder);
    auto record = [&](qnvBinRecorder& r) { r.AddNewGeo(geometry); };
    recorderGuard.RecordIfOutermost(MakeRecordWriter(record));
    if (!m_apWorkpiece)
        misc::ThrowNullPointerAccess();
    m_apWorkpiece->AddVolume(geometry, m_parameters->precision);
    RequestRedraw();
    ++m_stockChangeCounter;
    qnvStockChangeRegion region;
    const Box& box = geometry.GetBoundingBox();
    if (box.IsInitialized())
    {
        const float lo[3] = {box.min.x, box.min.y, box.min.z};
        const float hi[3] = {box.max.x, box.max.y, box.max.z};
        std::copy(lo, lo + 3, region.minCorner);
        std::copy(hi, hi + 3, region.maxCorner);
    }
    OnStockModified(region, true);
}

void qnvEngine::FinishStockSetUp(const WorkpieceHolder& stock)
{
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    const bool incremental = IsIncrementalChunkDetectionEnabled();
    // With the new detection, chunks are only brought up to date while a
    // handler listens; none can be set yet.
    if (!settings->m_NewChunk.value)
        GetIncrementalChunkIntegration().Enable(incremental, *stock);
    // Targets given before any stock take effect now.
    m_pendingTargets->Apply();
    if (auto* extStock = dynamic_cast<qnvExtFieldWorkpiece*>(stock.Get()))
    {
        extStock->GetRotationalFieldInstance().SetRenderGroupList(m_deferredRenderOperations);
        if (settings->m_ShowDebugMessages.value)
            QNV_LOG_LINE(L"5x-Model current memory: " << (extStock->GetMemoryUsage() >> 20) << L" MB");
    }
    // The stock's loops may ask for enhanced normals from now on.
    ResetSweepDistanceQueries();
    stock->SetOwner(this);
    ClearMarkersAndDistances();
}

qnvIncrementalChunkIntegration& qnvEngine::GetIncrementalChunkIntegration()
{
    if (!m_chunkIntegration)
        m_chunkIntegration.reset(new qnvIncrementalChunkIntegration());
    return *m_chunkIntegration;
}

bool qnvEngine::IsIncrementalChunkDetectionEnabled() { return !m_chunkHandler.IsNull(); }

void qnvEngine::NoteStockChange(const qnvStockChangeRegion& region)
{
    if (!region.IsEmpty())
        ++m_stockChangeCounter;
    if (m_apWorkpiece)
    {
        m_apWorkpiece->GetChunkDetection().InvalidateSpace(region);
        Box changed;
        changed.min.Set(region.minCorner[0], region.minCorner[1], region.minCorner[2]);
        changed.max.Set(region.maxCorner[0], region.maxCorner[1], region.maxCorner[2]);
        changed += RotationalBoxIn3d(region);
        m_apWorkpiece->GetModifiedRegion() += changed;
    }
}

void qnvEngine::OnStockModified(const qnvStockChangeRegion& region, bool notify)
{
    NoteStockChange(region);
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    if (settings.m_NewChunk.value && m_apWorkpiece)
    {
        qnvChunkDetection& detection = GetWorkpiece()->GetChunkDetection();
        const auto update = [&]() {
            qnvStockChangeRegion splinters;
            detection.UpdateChunksWithPostProcessing(GetSimulationList(), splinters, true, false, false);
            // Splinters removed by the update changed the stock too.
            if (!splinters.IsEmpty())
                NoteStockChange(splinters);
            const ChunkUpdateResult counts = detection.GetUpdateResult();
            detection.ResetUpdateResult();
            return counts;
        };
        if (IsIncrementalChunkDetectionEnabled())
        {
            const ChunkUpdateResult c = update();
            const std::lock_guard<std::recursive_mutex> hold(m_chunkHandlerMutex);
            // A copy: the handler may switch detection off meanwhile.
            const misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler> handler = m_chunkHandler;
            if (notify && !handler.IsNull() && (c.added > 0 || c.removed > 0))
            {
                handler->OnChunkCountChanged(this, c.previous, c.current);
                handler->OnChunksChanged(this, c.previous, c.current, c.added, c.removed);
            }
        }
        if (settings.m_DebugIncrementalChunks.value)
        {
            const ChunkUpdateResult c = update();
            if (settings.m_ShowDebugMessages.value)
                QNV_LOG_LINE(L"c.GetChunksBefore()=" << c.previous << L", c.GetChunksNow()=" << c.current
                                                     << L", c.GetChunksCreated()=" << c.added
                                                     << L", c.GetChunksRemoved()=" << c.removed);
        }
    }
    if (m_targetComparisonHandler)
        m_targetComparisonHandler->Reset();
    // Colliding meshes are checked again against the changed stock.
    if (m_meshCollisionChecker)
        m_meshCollisionChecker->MarkMeshesDirty(false);
}

void qnvEngine::GetCurrentStockBoundingBox(Point3& minCorner, Point3& maxCorner)
{
    const auto record = [](qnvBinRecorder& r) { r.GetCurrentStockBoundingBox(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetCurrentStockBoundingBox, qnvCallArguments(),
                             MakeRecordWriter(record));
    qnvChangeTracker& tracker = m_trackers[2];
    if (!m_apWorkpiece)
    {
        std::fill(m_stockBoxCache, m_stockBoxCache + 3, kStockUnset);
        std::fill(m_stockBoxCache + 3, m_stockBoxCache + 6, -kStockUnset);
    }
    else if (tracker.IsStale())
    {
        Box material;
        m_apWorkpiece->GetStockBoundingBox(material.min, material.max);
        StoreBox(material, m_stockBoxCache);
        tracker.MarkSeen();
    }
    minCorner.Set(m_stockBoxCache[0], m_stockBoxCache[1], m_stockBoxCache[2]);
    maxCorner.Set(m_stockBoxCache[3], m_stockBoxCache[4], m_stockBoxCache[5]);
}

void qnvEngine::GetWorkpieceBoundingBox(Point3& minCorner, Point3& maxCorner)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetWorkpieceBoundingBox);
    if (!m_apWorkpiece)
    {
        minCorner.Set(kStockUnset, kStockUnset, kStockUnset);
        maxCorner.Set(-kStockUnset, -kStockUnset, -kStockUnset);
        return;
    }
    minCorner = m_apWorkpiece->GetFieldOrigin();
    maxCorner = minCorner + m_apWorkpiece->GetSize();
}
} // namespace Ardeval
