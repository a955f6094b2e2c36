/*
 * Runs the cutting engine's life cycle, its tool list and the behaviour flags of its tools, on top
 * of subsystems that the constructor creates and wires together. Operations such as SetTools first
 * open a qnvEngineCallFrame with the operation's name and writers for its arguments and its
 * recording, then change state. New tools are appended to the simulation list and a base index
 * marks where the active ones begin. Behaviour changes go to the tool and, under the current move
 * count, to the simulation list. ResetEngineState empties this state, and the destructor runs it
 * before it takes the subsystems down in a fixed order.
 */
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/comparison/SweepDistanceQuery.h>
#include <qnArdevalCore/rendering/qnvWorkpieceTexture.h>
#include <qnArdevalCore/engine/qnArdevalToolState.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>

#include <qnArdevalCore/chunks/qnvIncrementalChunkIntegration.h>
#include <qnArdevalCore/collision/qnvChunkCollisionCollector.h>
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/collision/qnvMotionSimulation.h>
#include <qnArdevalCore/comparison/qnvDrawModeHandler.h>
#include <qnArdevalCore/comparison/qnvEngagementHandling.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnArdevalGlobalData.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnToolLoggerVisitor.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/engine/qnvStockCallbacks.h>
#include <qnArdevalCore/recording/qnvBinPlayer.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/recording/qnvNcLogger.h>
#include <qnArdevalCore/rendering/qnvDrawLabelsHandler.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/rendering/qnvZooming.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvNailSlabStore.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnvCutInterpolator.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <misc/qnNullPointer.h>
#include <misc/qnmiscCodes.h>
#include <misc/qnmiscException.h>
#include <tools/qnGenericTool.h>
#include <tools/qnTool.h>
#include <tools/qnToolTypeInfo.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <typeinfo>

namespace Ardeval
{
namespace
{
constexpr float kUnset = 3e38f;

// Engine numbers, the registry of living engines and the export counter of
// the stock export on reset: shared by every engine of the process.
struct EngineRegistry
{
    // Guards the other three members; hold it for each read or write of them. It is not recursive,
    // so no callback should run while it is held.
    std::mutex mutex;
    // Only ever counts up, so the number of a destroyed engine is not given to a later one.
    std::int32_t nextNumber = 0;
    std::uint64_t exportCounter = 0;
    std::map<const qnvEngine*, std::int32_t> engines;
};

// Never destroyed: an engine held in a static may die in the exit handlers
// after a registry of static storage would be gone.
EngineRegistry& Registry()
{
    // The language makes the initialization of a local static thread-safe, so engines created at
    // the same time on different threads share one registry.
    static EngineRegistry* const registry = new EngineRegistry();
    return *registry;
}

// Leaves the box inverted, with minimum 3e38 and maximum -3e38. Growing it by a point at 5 gives
// min(3e38, 5) = 5 and max(-3e38, 5) = 5, so the first point sets both sides.
void EmptyBox(float box[6])
{
    std::fill(box, box + 3, kUnset);
    std::fill(box + 3, box + 6, -kUnset);
}

// The run-time type's readable name ("cadcam::qnEndMill").
std::string TypeName(const cadcam::qnTool& tool)
{
    const char* mangled = typeid(tool).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // The text is copied before the buffer is freed. __cxa_demangle allocates with malloc, hence
    // std::free, which also accepts the null pointer of a failed call; the mangled name then
    // serves as the result.
    const std::string name = (status == 0 && readable != nullptr) ? readable : mangled;
    std::free(readable);
    return name;
}

[[noreturn]] void ThrowEmptyTool()
{
    throw misc::qnException(0,
                            misc::qnstring(L"Ardeval::qnvEngine::AppendToolToList: A pointer to a tool is 0. "
                                           L"Could not set active tools!"));
}

// The engine's own texts, installed over the handler's defaults.
qnvLabelTexts DefaultLabelTexts()
{
    // The position in the array is all that ties a text to its use, so the order must stay,
    // including the empty entry at index 7. The array size and the loop bound belong together.
    static const wchar_t* const texts[14] = {L"Gouge in Target",
                                             L"Excess Material",
                                             L"Surface point",
                                             L"Position%|15t|: %0.2f/%0.2f/%0.2f",
                                             L"Deviation %|15t|: %0.4f",
                                             L"Deviation abs.%|15t|: %0.4f",
                                             L"Deviation rel.%|15t|: %0.4f",
                                             L"",
                                             L"Part number%|15t|: %d",
                                             L"Move number%|15t|: %d",
                                             L"Tool number%|15t|: %d",
                                             L"Operation number%|15t|: %d",
                                             L"Tool collision",
                                             L"Distance  : %0.4f"};
    qnvLabelTexts record;
    for (int k = 0; k < 14; ++k)
        record.texts[k] = texts[k];
    return record;
}

} // namespace

qnvEngine::qnvEngine() : qnvEngine(false) {}

qnvEngine::qnvEngine(ScratchEngine) : qnvEngine(true) {}

// Both public constructors delegate here. A scratch engine gets the same subsystems but does not
// start the NC log or a recording from the settings. The order of creation matters, since later
// subsystems take pointers or references to earlier ones.
qnvEngine::qnvEngine(bool scratch)
    : m_log(new misc::qnNullTxtOutputStream()), m_paramsHandler(*this),
      m_globalData(new qnArdevalGlobalData(this))
{
    m_scratch = scratch;
    for (qnvChangeTracker& tracker : m_trackers)
    {
        tracker.counter = &m_stockChangeCounter;
        // One behind the counter, so each tracker starts out of step and takes the first look at
        // the stock as a change. With the counter at 5 it begins at 4.
        tracker.lastSeen = m_stockChangeCounter - 1;
    }
    EmptyBox(m_constrainArea);
    EmptyBox(m_additiveWorkspace);
    // Comes before the player and the engagement handling, which are both built on this list and
    // must see the same tools.
    m_simulationList.reset(new qnvSimulationList());
    m_player.reset(new qnvSimulationPlayer(*m_simulationList));
    m_cut.reset(new qnvEngineCutState());
    m_ncLogger = misc::qnAutoPointer<qnvNcLogger>(new qnvNcLogger());
    m_chunkCollector.reset(new qnvChunkCollisionCollector());
    // The callbacks get plain pointers, here and for the engagement handling below. The engine
    // keeps the ownership, so replacing either object means setting its pointer again.
    m_cut->nailCallbacks.chunkCollisionCollector = m_chunkCollector.get();
    m_engagement.reset(new qnvEngagementHandling(m_simulationList->tools, m_simulationList->additionalToolData));
    m_cut->nailCallbacks.engagementHandling = m_engagement.get();
    ResetSweepDistanceQueries();
    m_stockCallbacks.reset(new qnvStockCallbacks());
    m_refine.reset(new StockRefine(this));
    // Parameters and collision meshes of the engine-wide settings.
    m_parameters.reset(new qnvParameters());
    // The parameters borrow this pointer. They can outlive the engine through public views, which
    // is why the destructor sets it back to null before anything else.
    m_parameters->SetColorSchemeLock(m_refine.get());
    m_deferredRenderOperations =
        misc::qnAutoPointer<qnvDeferredRenderOperations>(new qnvDeferredRenderOperations());
    m_glResources.reset(new ArdevalUtil::qnGLResourceManager());
    // Takes the address of a member of the deferred render operations, so these must exist already
    // and must not be replaced while the checker is in use.
    m_meshCollisionChecker.reset(new qnvMeshCollisionChecker(&m_deferredRenderOperations->displayListNames));
    m_targetComparisonHandler =
        misc::qnAutoPointer<qnvTargetComparisonHandler>(new qnvTargetComparisonHandler());
    m_pendingTargets.reset(new qnvPendingTargets(*this));
    m_zooming.reset(new qnvZooming(*this));
    m_labels.reset(new qnvDrawLabelsHandler());
    m_labels->SetLabelTexts(DefaultLabelTexts());
    // Experimental methods.
    m_experimental.reset(new qnExperimental::Methods(*this));
    m_motionSimulation.reset(new qnvMotionSimulation(*this));

    qnvEngineDebug::CreateInstance(&m_paramsHandler);
    // Set only once CreateInstance has returned. The destructor reads it to release the settings
    // instance exactly when one was taken.
    m_settingsRegistered = true;
    try
    {
        ApplyFloatingPointSetting();
        {
            EngineRegistry& registry = Registry();
            std::lock_guard<std::mutex> lock(registry.mutex);
            m_number = registry.nextNumber++;
            QNV_DEBUG_LINE(L"Creating Ardeval number " << m_number);
            registry.engines[this] = m_number;
        }
        qnFloatExceptionGuard guard(m_floatingPointExceptions);
        m_recorder.reset();
        m_selectionMode = qnvEngineDebug::GetInstance()->m_PointMatchingDebug.value ? 0 : 1;
        // Must exist before the SetDrawMode call that follows, which uses the handler without a
        // null check.
        m_drawModeHandler = std::make_shared<qnvDrawModeHandler>(*this);
        SetDrawMode(2);
        StartNcLogFromSettings();
        ApplyRecordingSettings();
        EmptyBox(m_additiveWorkspace);
        // The engine's next stocks take the nail slabs its earlier ones emptied.
        qnvNailSlabStore::HoldReserve();
    }
    catch (...)
    {
        {
            // The destructor does not run for an engine whose constructor throws. The registry
            // entry and the settings instance therefore have to be given back here, or the
            // registry would keep a pointer to an engine that never came to be. The nail slab
            // reserve is taken last in the try block, so there is none to drop.
            EngineRegistry& registry = Registry();
            std::lock_guard<std::mutex> lock(registry.mutex);
            registry.engines.erase(this);
        }
        m_recorder.reset();
        qnvEngineDebug::ReleaseInstance(&m_paramsHandler);
        throw;
    }
}

// Exceptions are logged and swallowed, because one that left a destructor would end the process.
// The steps after the try block run in either case, so they must cope with a reset that stopped
// half-way.
qnvEngine::~qnvEngine()
{
    // Public views that outlive the engine must neither lock nor record.
    m_parameters->SetColorSchemeLock(nullptr);
    m_parameters->SetColorSchemeRecorder(nullptr);
    try
    {
        // The lock belongs to m_refine and ends with the try block, so it is released before
        // m_refine itself is destroyed further down.
        StockRefine::ScopedLock lock = m_refine->LockForEngineCall();

        // A stock someone else still holds must not keep our record.
        for (qnvWorkpiece* stock : {m_apWorkpiece.Get(), m_backup.Get()})
            if (stock != nullptr && stock->GetCallbacks() == m_stockCallbacks.get())
                stock->SetCallbacks(nullptr);
        // The reset applies the settings again and can thereby start a recording; the later
        // m_recorder.reset() ends it.
        ResetEngineState();
        ClearTargets();
        qnFloatExceptionGuard guard(m_floatingPointExceptions);
        {
            EngineRegistry& registry = Registry();
            std::lock_guard<std::mutex> registryLock(registry.mutex);
            QNV_DEBUG_LINE(L"Destroying Ardeval number " << m_number);
            registry.engines.erase(this);
        }
        // Called after the registry lock has been given back, since a callback that creates or
        // destroys another engine needs that mutex itself.
        NotifyDestroyed();
    }
    catch (const std::exception& error)
    {
        QNV_LOG_LINE(L"qnvEngine::~qnvEngine() - exception while destroying: " << error.what());
    }
    catch (...)
    {
        QNV_LOG_LINE(L"qnvEngine::~qnvEngine() - unknown exception while destroying");
    }
    {
        // A reset that threw part-way may have left the engine registered.
        EngineRegistry& registry = Registry();
        std::lock_guard<std::mutex> registryLock(registry.mutex);
        // Erasing a key that is already gone does nothing, so the normal path can pass here as
        // well.
        registry.engines.erase(this);
    }
    m_observers.clear();
    m_listeners.clear();
    // The refinement ends before the recorder goes, the recorder before the
    // simulation list.
    m_refine.reset();
    m_recorder.reset();
    m_player.reset();
    m_simulationList.reset();
    if (m_settingsRegistered)
        qnvEngineDebug::ReleaseInstance(&m_paramsHandler);
    // A change marked during the last notification is dropped with the engine.
    m_settingsChangePending.store(false);
    if (qnArdevalGlobalData::GetCurrent() == m_globalData.get())
        qnArdevalGlobalData::SetCurrent(nullptr);
    // The last engine's going frees the kept slabs; its own stock's go with it.
    qnvNailSlabStore::DropReserve();
}

// Takes the first entry afresh in each round instead of iterating, because a callback may
// unregister itself or others and so invalidate an iterator. Erasing by key does no harm if the
// entry has left already. Anyone registered during a callback is notified too, as the loops end
// only with empty sets.
void qnvEngine::NotifyDestroyed()
{
    // A callback that does not unregister itself is dropped after its notice.
    while (!m_observers.empty())
    {
        qnDravikArdevalObserver* first = *m_observers.begin();
        first->OnEngineDestroyed();
        m_observers.erase(first);
    }
    while (!m_listeners.empty())
    {
        qnDravikArdevalListener* first = *m_listeners.begin();
        first->OnEngineDestroyed();
        m_listeners.erase(first);
    }
}

// The value -1 leaves the decision to the engine's own switch. Otherwise 1 turns the exceptions on
// and any other value, such as 0 or 2, turns them off.
void qnvEngine::ApplyFloatingPointSetting()
{
    const std::int32_t setting = qnvEngineDebug::GetInstance()->m_EnableFPE.value;
    if (setting == -1)
        m_floatingPointExceptions = m_ownFloatingPointSwitch;
    else
        m_floatingPointExceptions = setting == 1;
}

// Brings the recorder in line with the settings, and does nothing when they already agree, so it
// can be called again after each reload. A recording that runs while the folder changes is stopped
// and started anew, so that it continues in the new folder.
void qnvEngine::ApplyRecordingSettings()
{
    if (m_scratch)
        return;
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    const bool enabled = settings->m_VlbLogEnabled.value;
    const misc::qnstring folder = settings->GetLogDirectory();
    const bool folderChanged = folder != m_appliedLogFolder;
    // Remembered even while nothing is recorded; otherwise an old folder change would restart a
    // recording that was begun later in the right place.
    m_appliedLogFolder = folder;
    const bool recording = m_recorder != nullptr;
    if (!recording && enabled)
        StartRecord();
    else if (recording && !enabled)
        StopRecord();
    else if (recording && enabled && folderChanged)
    {
        StopRecord();
        StartRecord();
    }
}

void qnvEngine::StartNcLogFromSettings()
{
    if (!m_scratch)
        m_ncLogger->StartFromSettings();
}

// Shared with the destructor. The order counts: the export needs the stock, the moves go before
// the cut state, and the settings are read again only after the old state is gone. It makes no
// call to drop the targets, so the destructor calls ClearTargets separately.
void qnvEngine::ResetEngineState()
{
    QNV_DEBUG_LINE(L"Resetting Ardeval");
    if (qnvEngineDebug::GetInstance()->m_ExportStockOnReset.value)
    {
        std::wstring name;
        {
            // The lock covers just the making of the name and is free again before GetMesh runs.
            // Counter and engine number together keep the names of one process apart: the first
            // export, made by engine 3, is stock_0_ardeval3.stl.
            EngineRegistry& registry = Registry();
            std::lock_guard<std::mutex> lock(registry.mutex);
            name = L"stock_" + std::to_wstring(registry.exportCounter++) + L"_ardeval" +
                   std::to_wstring(m_number) + L".stl";
        }
        GetMesh(misc::qnstring(name), 0.0f);
    }
    // The player and the engagement tracking work on the simulation list, so both are stopped
    // before the list is emptied.
    m_player->Reset();
    StopEngagementTrackingLocked();
    m_simulationList->Clear();
    ResetSweepDistanceQueries();
    // The buffer and the records of the cut road go with the moves and the stock.
    ResetCutState();
    ClearCuttingResults();
    if (m_scratch)
        m_ncLogger->Stop();
    else
        m_ncLogger->Restart();
    m_zooming->Reset();
    ClearMarkersAndDistances();
    if (m_apWorkpiece)
    {
        m_apWorkpiece.Reset();
        m_refine->StopAndLock().Unlock();
    }
    RequestRedraw();
    // Puts the trackers out of step with the counter, so whatever they watch is seen as changed
    // after the reset.
    ++m_stockChangeCounter;
    // The loop runs over a copy, because OnEngineReset may register or unregister observers, which
    // would change m_observers during the iteration.
    const std::set<qnDravikArdevalObserver*> observers = m_observers;
    for (qnDravikArdevalObserver* observer : observers)
        observer->OnEngineReset();
    // Has to precede the three calls below, which all read the reloaded values.
    qnvEngineDebug::ReloadInstance();
    ApplyFloatingPointSetting();
    StartNcLogFromSettings();
    ApplyRecordingSettings();
    // Debug drawings belong to the state that was reset.
    ClearAllDebugDrawGroups();
}

misc::qnTxtOutputStreamPtr& qnvEngine::GetLog()
{
    if (m_log.IsNull())
        throw misc::qnException(0, misc::qnstring(L"Logger is null in qnvEngine"));
    return m_log;
}

// Throws only when a handler is set, it reports an abort and the setting asks for an exception.
// With the setting off the abort flag stays set for others to read.
void qnvEngine::CheckAbort()
{
    if (m_progressHandler == nullptr || !m_progressHandler->IsAborted() ||
        !qnvEngineDebug::GetInstance()->m_AbortOperationThrowsException.value)
        return;
    // Cleared before the throw; otherwise the next operation would abort at its first check.
    m_progressHandler->SetAborted(false);
    throw qnmiscException(misc::kUserBreak);
}

qnvBinRecorder* qnvEngine::GetRecorder()
{
    if (!m_recorder)
        misc::ThrowNullPointerAccess();
    return m_recorder.get();
}

// Never returns null but throws instead. Code that can do without a stock should ask HasStock
// first.
qnvWorkpiece* qnvEngine::GetWorkpiece()
{
    if (!m_apWorkpiece)
        throw misc::qnException(0, misc::qnstring(L"Velmor: Active workpiece is not initialized!"));
    return m_apWorkpiece.Get();
}

// The corners may come in any order: (5, 0, 0) and (1, 2, 3) give the minimum (1, 0, 0) and the
// maximum (5, 2, 3). When the box is switched off the corners are not read and the area becomes
// the inverted empty box. The result points to the engine's own six floats, so it shows later
// changes and ends with the engine.
const float* qnvEngine::SetConstrainBox(bool on, const float minCorner[3], const float maxCorner[3])
{
    if (!on)
        EmptyBox(m_constrainArea);
    else
        for (int axis = 0; axis < 3; ++axis)
        {
            m_constrainArea[axis] = std::min(minCorner[axis], maxCorner[axis]);
            m_constrainArea[axis + 3] = std::max(minCorner[axis], maxCorner[axis]);
        }
    return m_constrainArea;
}

float qnvEngine::GetCuttingTolerance()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetCuttingTolerance);
    return m_parameters->cuttingTolerance;
}

// Accepts a null tool, which matters because SetTools logs its list before checking it. The
// detailed text needs the tool log setting, and each output needs the debug message setting.
void qnvEngine::LogTool(misc::qnAutoPointer<cadcam::qnTool> tool, std::int32_t number)
{
    const bool show = qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value;
    if (show)
        QNV_LOG_LINE(L"SetTool(" << cadcam::NameToolKind(tool.Get()) << L", " << number << L")");
    if (!tool || !qnvEngineDebug::GetInstance()->m_ToolLog.value)
        return;
    // A tool that the visitor cannot describe must not stop the tool change that is being logged,
    // so the exception ends here as a log line.
    try
    {
        std::wostringstream text;
        misc::qnTxtOutputStreamPtr out(&text);
        cadcam::qnToolLoggerVisitor logger(out);
        tool->AcceptVisitor(logger);
        if (show)
            QNV_LOG_LINE(text.str());
    }
    catch (const misc::qnException& error)
    {
        if (show)
            QNV_LOG_LINE(L"Tool not logable: " << error.GetMessage());
    }
}

// Public operations.

void qnvEngine::SetMeshExportQuality(std::int32_t quality)
{
    auto arguments = [&](std::wostream& out) { out << L" quality=" << quality; };
    const auto record = [&](qnvBinRecorder& r) { r.SetMeshExportQuality(quality); };
    // The frame is opened before the member changes. The two lambdas capture the argument by
    // reference: one writes it as text, the other repeats the call on a recorder. The other
    // recorded setters follow the same pattern.
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetMeshExportQuality, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    m_meshExportQuality = quality;
}

bool qnvEngine::HasStock()
{
    return HasWorkpiece();
}


void qnvEngine::RegisterListener(qnDravikArdevalListener* listener)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::RegisterListener);
    m_listeners.insert(listener);
}

void qnvEngine::UnregisterListener(qnDravikArdevalListener* listener)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::UnregisterListener);
    m_listeners.erase(listener);
}

void qnvEngine::ClearTargets()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::ClearTargets);
    DropAllTargets();
}

void qnvEngine::DropAllTargets()
{
    // The display lists are deleted while the map still knows their names; clearing the map first
    // would leave them allocated.
    for (const auto& entry : m_targetDisplayLists)
        m_glResources->DeleteList(entry.second);
    m_targetDisplayLists.clear();
    if (m_targetComparisonHandler)
        m_targetComparisonHandler->ClearTargets();
    if (m_pendingTargets)
        m_pendingTargets->Clear();
}

const ArdevalUtil::qnvToolBehavior& qnvEngine::GetDefaultToolBehavior() const
{
    return m_parameters->toolBehavior;
}

void qnvEngine::SetDrawMode(std::int32_t mode)
{
    auto arguments = [&](std::wostream& out) { out << L" mode=" << mode; };
    const auto record = [&](qnvBinRecorder& r) { r.SetDrawMode(mode); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetDrawMode, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Checked before the handler hears of the mode, so a refused mode leaves the present one in
    // force. Only modes that need the cut history are subject to the check.
    CheckDrawModeAllowed(mode);
    m_drawModeHandler->SetDrawMode(mode);
}

void qnvEngine::CheckDrawModeAllowed(std::int32_t mode) const
{
    if (qnvDrawModeHandler::NeedsCutHistory(mode))
        CheckRefinementAllowed("Ardeval::qnvEngine::SetDrawMode");
}

std::int32_t qnvEngine::GetDrawMode()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetDrawMode);
    // The handler is made late in the constructor, so a call before that point reports the unset
    // mode instead of following a null pointer.
    return m_drawModeHandler ? m_drawModeHandler->currentWorkpieceDrawMode : qnvDrawModeHandler::kUnsetMode;
}

void qnvEngine::RegisterObserver(qnDravikArdevalObserver* observer)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::RegisterObserver);
    // The set holds each observer once, so registering the same one twice still gives one notice
    // and needs one removal. The engine does not own it.
    m_observers.insert(observer);
}

void qnvEngine::UnregisterObserver(qnDravikArdevalObserver* observer)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::UnregisterObserver);
    m_observers.erase(observer);
}

std::int32_t qnvEngine::GetSelectionMode()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetSelectionMode);
    return m_selectionMode;
}

// Internal operations whose subsystems come later.

qnvZooming* qnvEngine::GetZooming()
{
    return m_zooming.get();
}

// The caller holds the registry for as long as it keeps the returned lock. Creating or destroying
// an engine on another thread waits meanwhile; doing so on the same thread would deadlock, as the
// mutex is not recursive.
std::unique_lock<std::mutex> qnvEngine::LockEngineRegistry()
{
    return std::unique_lock<std::mutex>(Registry().mutex);
}
qnvSimulationBookkeeping* qnvEngine::GetSimulationBookkeeping()
{
    ThrowNotBuilt("GetSimulationBookkeeping");
}
qnvExtFieldWorkpiece* qnvEngine::GetExtFieldWorkpiece()
{
    // Gives null both without a stock and for a stock of another type, so callers have one case to
    // test.
    return dynamic_cast<qnvExtFieldWorkpiece*>(m_apWorkpiece.Get());
}

qnvEngineInterface::MeshHolder& qnvEngine::GetMesh(MeshHolder& out, const misc::qnstring& fileName,
                                                   float tolerance)
{
    out = static_cast<qnDravikArdeval*>(this)->GetMesh(fileName, tolerance);
    return out;
}

void qnvEngine::DropWorkpieceBackup()
{
    m_backup.Reset();
}

// Tool list.

bool qnvEngine::HasActiveTool() const
{
    // SetTools puts the base at the old tool count. After a call with an empty list base and count
    // are equal, and no tool is active although older ones are still listed.
    return m_player->activeToolBase < m_simulationList->tools.GetCount();
}

// Turns the index within the active tools into one for the whole list: base 4 and current tool 1
// give 5. The result is not checked against the list here.
std::uint64_t qnvEngine::GetCurrentToolIndex() const
{
    return m_player->activeToolBase + m_currentCutTool;
}

// Appends one tool without touching the base or the current index, which is left to SetTools. The
// tool starts with the behaviour and flags that the parameters hold at this moment.
void qnvEngine::AppendToolToList(ToolPointer tool, std::int32_t number)
{
    if (!tool)
        ThrowEmptyTool();
    const std::uint64_t index = m_simulationList->tools.GetCount();
    const cadcam::qnToolTypeInfo typeInfo(*tool);
    // Read from the tool as it was passed in, since the list entry holds only the converted
    // generic tool.
    const std::int32_t family = typeInfo.GetToolFamily();
    const misc::qnAutoPointer<cadcam::qnGenericTool> converted =
        qnGenericToolHelper::ConvertToGenericTool(*tool, m_parameters->cuttingTolerance);
    qnvToolPointer entry(new qnvTool(ToolPointer(converted), static_cast<std::int32_t>(index), family));
    entry->id = number;
    entry->behavior = m_parameters->toolBehavior;
    // The four flags stand for edge, non-cutting edge, arbor and holder, in the order used by
    // SetCuttingPart and SetMoveModes.
    std::copy(m_parameters->cuttingPart, m_parameters->cuttingPart + 4, entry->cuttingParts);
    std::copy(m_parameters->moveModes, m_parameters->moveModes + 4, entry->moveModes);
    m_simulationList->AppendTool(entry);
    QNV_DEBUG_LINE(L"Added tool, uniqueId=" << entry->uniqueId << L", activeIndex="
                                            << static_cast<std::int64_t>(index - m_player->activeToolBase)
                                            << L", type: " << TypeName(*tool).c_str());
}

// Replaces the active tools without removing earlier ones, so absolute indices already in use stay
// valid. With 3 tools listed, a call with 2 more gives them the indices 3 and 4, sets the base to
// 3 and makes tool 3 the current one.
void qnvEngine::SetTools(const ToolList& tools)
{
    auto arguments = [&](std::wostream& out)
    {
        out << L" count=" << tools.size();
        for (const auto& pair : tools)
            out << L" (" << cadcam::NameToolKind(pair.first.Get()) << L", " << pair.second << L")";
    };
    auto record = [&](qnvBinRecorder& r) { r.SetTools(tools); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetTools, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    const qnArdevalToolStateCallGuard toolState(m_toolState);
    QNV_DEBUG_LINE(L"SetTools(" << tools.size() << L")");
    for (const auto& pair : tools)
        LogTool(pair.first, pair.second);
    // The whole list is checked before anything is appended, so a refused
    // list leaves the tool list, the base and the current index as they were.
    for (const auto& pair : tools)
        if (!pair.first)
            ThrowEmptyTool();
    // Must be read before the appending loop, as the old count becomes the new base. The base
    // moves only after all tools are in the list.
    const std::uint64_t oldCount = m_simulationList->tools.GetCount();
    for (const auto& pair : tools)
        AppendToolToList(pair.first, pair.second);
    m_player->SetActiveToolBase(oldCount);
    m_simulationList->RememberActiveToolBase(oldCount);
    static_cast<qnDravikArdeval*>(this)->SetCurrentCutTool(0);
    // Without a stock there is nothing whose trackers would have to notice the new tool.
    if (m_apWorkpiece)
        ++m_stockChangeCounter;
    m_smoothAnimationToolCount = tools.size();
    // The old tool's debug drawing goes with it.
    if (qnvEngineDebug::GetInstance()->m_DebugTool.value)
        RemoveDebugDrawGroups(L"DebugTool");
    m_ncLogger->SetTool(tools);
    if (toolState.ShouldWrite())
        toolState.Get()->SetTools(tools);
}

// Handled as a list of one, so the check for a null tool and all changes to the list happen in
// SetTools.
void qnvEngine::SetTool(ToolPointer tool, std::int32_t number)
{
    auto arguments = [&](std::wostream& out)
    { out << L" tool=" << cadcam::NameToolKind(tool.Get()) << L" number=" << number; };
    auto record = [&](qnvBinRecorder& r) { r.SetTool(tool, number); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetTool, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    const qnArdevalToolStateCallGuard toolState(m_toolState);
    LogTool(tool, number);
    const ToolList list(1, std::make_pair(tool, number));
    static_cast<qnDravikArdeval*>(this)->SetTools(list);
    if (toolState.ShouldWrite())
        toolState.Get()->SetTool(tool, number);
}

void qnvEngine::SetCurrentCutTool(std::uint64_t index)
{
    auto arguments = [&](std::wostream& out) { out << L" index=" << index; };
    auto record = [&](qnvBinRecorder& r) { r.SetCurrentCutTool(index); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetCurrentCutTool, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Index 0 is accepted without a check, because SetTools sets it even after an empty list. Any
    // other index has to name a tool that exists.
    if (index != 0)
    {
        const std::uint64_t absolute = m_player->activeToolBase + index;
        // The first comparison catches an unsigned sum that wraps: base 3 plus the largest 64-bit
        // index gives 2, which is below the index and would otherwise look like a listed tool.
        if (absolute < index || absolute >= m_simulationList->tools.GetCount())
            throw misc::qnException(0,
                                    misc::qnstring(L"The current-cut-tool-index is too big and can't be set! "
                                                   L"Not enough tools were defined by SetTools(...)."));
    }
    // Changed only after the check, so a refused index leaves the old one in place.
    m_currentCutTool = index;
    m_ncLogger->SetLoggedTool(index);
}

// Returns an empty pointer rather than throwing when the current index names no tool, which is the
// case before the first SetTools.
qnvEngine::ToolPointer qnvEngine::GetCurrentCutTool()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetCurrentCutTool);
    const std::uint64_t absolute = GetCurrentToolIndex();
    if (absolute < m_currentCutTool || absolute >= m_simulationList->tools.GetCount())
        return ToolPointer();
    return m_simulationList->tools.GetToolEntry(absolute).GetToolPtr();
}

MATH::Frame<float> qnvEngine::GetCurrentPosition()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetCurrentPosition);
    const std::uint64_t absolute = GetCurrentToolIndex();
    // The same test as in GetCurrentCutTool; without a current tool the position is a
    // default-constructed frame.
    if (absolute < m_currentCutTool || absolute >= m_simulationList->tools.GetCount())
        return MATH::Frame<float>();
    return m_player->GetLastToolPosition(absolute);
}

// Tool behaviours, move modes and cutting parts.

namespace
{
// Material removal follows either set; collision checks only the moving
// parts that do not cut; rapid reports are suppressed for cutting parts
// that are not moving.
bool SameBehavior(const ArdevalUtil::qnvToolBehavior& a, const ArdevalUtil::qnvToolBehavior& b)
{
    // The record has no padding (its layout is asserted), so bytes compare fields.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

void WriteBehavior(std::wostream& out, const ArdevalUtil::qnvToolBehavior& b)
{
    // Tool elements are numbered from 1 to 4, while the flag arrays for the same parts run from 0
    // to 3.
    for (std::int32_t k = 1; k <= 4; ++k)
    {
        const ArdevalUtil::qnvToolElementBehavior& e =
            *ArdevalUtil::qnvToolBehavior::GetToolElementBehavior(b, k);
        out << L' ' << e.RemovesMaterial << e.IsCollisionChecked << e.RapidCollisionReportSuppressed
            << e.SimulateHoles << e.SimulateThicknessInTurning << e.IsSafetyDistanceChecked << e.AddsMaterial;
    }
    out << L" eccentric=" << b.EccentricMode;
}
} // namespace

// A negative tool id stands for the behaviour common to all tools. Nothing is written unless both
// debug settings are on.
void qnvEngine::LogToolBehavior(const ArdevalUtil::qnvToolBehavior& behavior, std::int32_t toolId)
{
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    if (!settings->m_DebugToolBehavior.value || !settings->m_ShowDebugMessages.value)
        return;
    if (toolId < 0)
        QNV_LOG_LINE(L"Toolbehavior for all:");
    else
        QNV_LOG_LINE(L"Toolbehavior for tool " << toolId << L":");
    for (std::int32_t i = 0; i < 4; ++i)
    {
        const ArdevalUtil::qnvToolElementBehavior& e =
            *ArdevalUtil::qnvToolBehavior::GetToolElementBehavior(behavior, i + 1);
        QNV_LOG_LINE(L"i=" << i << L", e.RemovesMaterial=" << int(e.RemovesMaterial)
                           << L", e.IsCollisionChecked=" << int(e.IsCollisionChecked)
                           << L", e.IsSafetyDistanceChecked=" << int(e.IsSafetyDistanceChecked));
        QNV_LOG_LINE(L"e.RapidCollisionReportSuppressed="
                     << int(e.RapidCollisionReportSuppressed) << L", e.SimulateHoles=" << int(e.SimulateHoles)
                     << L", e.SimulateThicknessInTurning=" << int(e.SimulateThicknessInTurning));
    }
}

// Stores a behaviour in the tool and in the history kept by the simulation list. With 12 moves
// listed, numbered 0 to 11, the change is filed under 12, the number the next move gets, so
// earlier moves keep what they were made with.
void qnvEngine::ApplyToolBehavior(qnvTool& tool, const ArdevalUtil::qnvToolBehavior& behavior)
{
    const std::uint64_t moveCount = m_simulationList->GetMoveCount();
    const ArdevalUtil::qnvToolBehavior& inForce =
        m_simulationList->additionalToolData.GetToolBehavior(moveCount, tool.uniqueId);
    // Compared with both the tool's own record and the history, since either may differ from the
    // new value alone. If both agree no event is added, so repeating a call does not lengthen the
    // list.
    if (!SameBehavior(behavior, tool.behavior) || !SameBehavior(behavior, inForce))
    {
        tool.behavior = behavior;
        m_simulationList->AddEvent(EventPointer(new SetToolBehaviorEvent(behavior)));
        m_simulationList->additionalToolData.SetToolBehavior(moveCount, tool.uniqueId, behavior);
    }
    LogToolBehavior(behavior, tool.uniqueId);
}

void qnvEngine::SetToolbehavior(const ArdevalUtil::qnvToolBehavior& behavior, bool currentToolOnly)
{
    auto arguments = [&](std::wostream& out)
    {
        WriteBehavior(out, behavior);
        out << L" current=" << currentToolOnly;
    };
    auto record = [&](qnvBinRecorder& r) { r.SetToolbehavior(behavior, currentToolOnly); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetToolbehavior, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Asking for the current tool only has no effect while no tool is active: the call then goes
    // on below and sets the common behaviour.
    if (currentToolOnly && HasActiveTool())
    {
        const std::uint64_t absolute = GetCurrentToolIndex();
        if (absolute >= m_simulationList->tools.GetCount())
            throw misc::qnException(
                0, misc::qnstring(L"Cannot set tool-behaviour to current tool, because no tool "
                                  L"is defined. Call SetTools(...) first."));
        ApplyToolBehavior(m_simulationList->tools.GetToolEntry(absolute), behavior);
        return;
    }
    // Kept in the parameters as well, so tools appended later start with it. The loop then brings
    // the tools that are already active up to date.
    m_parameters->toolBehavior = behavior;
    for (const qnvToolPointer& tool : m_player->GetActiveTools())
        ApplyToolBehavior(*tool, behavior);
    LogToolBehavior(behavior, -1);
}

// Falls back to the common behaviour when no tool is active, in step with what SetToolbehavior
// does in that case.
void qnvEngine::GetToolbehavior(ArdevalUtil::qnvToolBehavior& behavior, bool ofCurrentTool)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetToolbehavior);
    if (ofCurrentTool && HasActiveTool())
        behavior = m_simulationList->tools.GetToolEntry(GetCurrentToolIndex()).behavior;
    else
        behavior = m_parameters->toolBehavior;
}

// Carries changed common flags over to the active tools. The argument tells which set has changed,
// and only that set is copied; the other keeps values a tool may have received through
// SetMoveModesOfTool or SetCuttingPartOfTool.
void qnvEngine::ApplyFlagsToActiveTools(bool moveModes)
{
    m_parameters->ComposeToolElementBehaviors();
    LogToolBehavior(m_parameters->toolBehavior, -1);
    for (const qnvToolPointer& tool : m_player->GetActiveTools())
    {
        if (moveModes)
            std::copy(m_parameters->moveModes, m_parameters->moveModes + 4, tool->moveModes);
        else
            std::copy(m_parameters->cuttingPart, m_parameters->cuttingPart + 4, tool->cuttingParts);
        // Composed on a copy, because ApplyToolBehavior decides by comparing the new value with
        // the one still stored in the tool. Composing in place would make that comparison always
        // equal.
        ArdevalUtil::qnvToolBehavior derived = tool->behavior;
        qnvParameters::ComposeToolElementBehaviors(tool->moveModes, tool->cuttingParts, derived);
        ApplyToolBehavior(*tool, derived);
    }
}

// Writes to the current tool alone and leaves the parameters as they are, so neither the other
// active tools nor tools appended later take these flags.
void qnvEngine::ApplyFlagsToCurrentTool(const bool flags[4], bool moveModes)
{
    qnvTool& tool = m_simulationList->tools.GetToolEntry(GetCurrentToolIndex());
    std::copy(flags, flags + 4, moveModes ? tool.moveModes : tool.cuttingParts);
    ArdevalUtil::qnvToolBehavior derived = tool.behavior;
    qnvParameters::ComposeToolElementBehaviors(tool.moveModes, tool.cuttingParts, derived);
    ApplyToolBehavior(tool, derived);
}

namespace
{
void WriteFlags(std::wostream& out, std::initializer_list<bool> flags)
{
    for (bool flag : flags)
        out << L' ' << flag;
}
} // namespace

void qnvEngine::SetMoveModes(bool edge, bool nonCuttingEdge, bool arbor, bool holder)
{
    auto arguments = [&](std::wostream& out) { WriteFlags(out, {edge, nonCuttingEdge, arbor, holder}); };
    auto record = [&](qnvBinRecorder& r) { r.SetMoveModes(edge, nonCuttingEdge, arbor, holder); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetMoveModes, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    const bool flags[4] = {edge, nonCuttingEdge, arbor, holder};
    std::copy(flags, flags + 4, m_parameters->moveModes);
    ApplyFlagsToActiveTools(true);
}

// Leaves the flag of the non-cutting edge, at index 1, as it was. From (1, 1, 0, 0) a call with
// edge off and arbor and holder on leads to (0, 1, 1, 1). It is recorded as a call of its own,
// because the form with four flags would need a value for the flag left out.
void qnvEngine::SetMoveModes(bool edge, bool arbor, bool holder)
{
    auto arguments = [&](std::wostream& out) { WriteFlags(out, {edge, arbor, holder}); };
    auto record = [&](qnvBinRecorder& r) { r.SetMoveModesNoNcEdge(edge, arbor, holder); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetMoveModesNoNcEdge, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    m_parameters->moveModes[0] = edge;
    m_parameters->moveModes[2] = arbor;
    m_parameters->moveModes[3] = holder;
    ApplyFlagsToActiveTools(true);
}

void qnvEngine::SetMoveModesOfTool(bool edge, bool nonCuttingEdge, bool arbor, bool holder)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetMoveModesOfTool);
    const bool flags[4] = {edge, nonCuttingEdge, arbor, holder};
    ApplyFlagsToCurrentTool(flags, true);
}

// Reads the common flags from the parameters, so values given to one tool through
// SetMoveModesOfTool do not show here.
void qnvEngine::GetMoveModes(bool& edge, bool& nonCuttingEdge, bool& arbor, bool& holder)
{
    edge = m_parameters->moveModes[0];
    nonCuttingEdge = m_parameters->moveModes[1];
    arbor = m_parameters->moveModes[2];
    holder = m_parameters->moveModes[3];
}

// The common flags are stored first, since ApplyFlagsToActiveTools copies them from the
// parameters. Passing false there selects the cutting parts and leaves each tool's move modes
// alone.
void qnvEngine::SetCuttingPart(bool edge, bool nonCuttingEdge, bool arbor, bool holder)
{
    auto arguments = [&](std::wostream& out) { WriteFlags(out, {edge, nonCuttingEdge, arbor, holder}); };
    auto record = [&](qnvBinRecorder& r) { r.SetCuttingPart(edge, nonCuttingEdge, arbor, holder); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetCuttingPart, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    const bool flags[4] = {edge, nonCuttingEdge, arbor, holder};
    std::copy(flags, flags + 4, m_parameters->cuttingPart);
    ApplyFlagsToActiveTools(false);
}

// The counterpart of SetMoveModesOfTool: false selects the cutting parts, and the tool's behaviour
// is derived anew from them together with its unchanged move modes.
void qnvEngine::SetCuttingPartOfTool(bool edge, bool nonCuttingEdge, bool arbor, bool holder)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetCuttingPartOfTool);
    const bool flags[4] = {edge, nonCuttingEdge, arbor, holder};
    ApplyFlagsToCurrentTool(flags, false);
}

// Reports the common flags, which can differ from those of the current tool after
// SetCuttingPartOfTool.
void qnvEngine::GetCuttingPart(bool& edge, bool& nonCuttingEdge, bool& arbor, bool& holder)
{
    edge = m_parameters->cuttingPart[0];
    nonCuttingEdge = m_parameters->cuttingPart[1];
    arbor = m_parameters->cuttingPart[2];
    holder = m_parameters->cuttingPart[3];
}
} // namespace Ardeval
