#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnArdevalGlobalData.h>
#include <qnArdevalCore/engine/qnToolLoggerVisitor.h>
#include <qnArdevalCore/engine/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <misc/qnNullPointer.h>
#include <misc/qnmiscCodes.h>
#include <misc/qnmiscException.h>
#include <tools/qnTool.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

namespace Ardeval
{
namespace
{
constexpr float kUnset = 3e38f;

// Engine numbers, the registry of living engines and the export counter of
// the stock export on reset: shared by every engine of the process.
struct EngineRegistry
{
    std::mutex mutex;
    std::int32_t nextNumber = 0;
    std::uint64_t exportCounter = 0;
    std::map<const qnvEngine*, std::int32_t> engines;
};

EngineRegistry& Registry()
{
    static EngineRegistry registry;
    return registry;
}

void EmptyBox(float box[6])
{
    std::fill(box, box + 3, kUnset);
    std::fill(box + 3, box + 6, -kUnset);
}

[[noreturn]] void ThrowNotBuilt(const char* operation)
{
    throw misc::qnException(0, misc::qnstring(std::string("Not available in this engine: ") + operation));
}

bool IsCutHistoryMode(std::int32_t mode)
{
    return mode == 3 || mode == 4 || mode == 5 || mode == 6 || mode == 12;
}
} // namespace

void qnvEngine::ParamsHandler::ParamsChanged()
{
    m_engine.ApplyRecordingSettings();
}

qnvEngine::qnvEngine()
    : m_cuttingTolerance(kUnset), m_log(new misc::qnNullTxtOutputStream()), m_paramsHandler(*this),
      m_globalData(new qnArdevalGlobalData(this))
{
    for (qnvChangeTracker& tracker : m_trackers)
    {
        tracker.counter = &m_stockChangeCounter;
        tracker.lastSeen = m_stockChangeCounter - 1;
    }
    EmptyBox(m_constrainArea);
    EmptyBox(m_additiveWorkspace);
    m_refine.reset(new StockRefine(this));

    qnvEngineDebug::CreateInstance(&m_paramsHandler);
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
        m_drawMode = 15;
        static_cast<qnDravikArdeval*>(this)->SetDrawMode(2);
        ApplyRecordingSettings();
        EmptyBox(m_additiveWorkspace);
    }
    catch (...)
    {
        {
            EngineRegistry& registry = Registry();
            std::lock_guard<std::mutex> lock(registry.mutex);
            registry.engines.erase(this);
        }
        m_recorder.reset();
        qnvEngineDebug::ReleaseInstance(&m_paramsHandler);
        throw;
    }
}

qnvEngine::~qnvEngine()
{
    try
    {
        struct HeldLock
        {
            StockRefine* refine;
            bool held;
            ~HeldLock()
            {
                if (held)
                    refine->Unlock();
            }
        } lock{m_refine.get(), m_refine->LockForEngineCall()};

        ResetEngineState();
        static_cast<qnDravikArdeval*>(this)->ClearTargets();
        qnFloatExceptionGuard guard(m_floatingPointExceptions);
        {
            EngineRegistry& registry = Registry();
            std::lock_guard<std::mutex> registryLock(registry.mutex);
            QNV_DEBUG_LINE(L"Destroying Ardeval number " << m_number);
            registry.engines.erase(this);
        }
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
        registry.engines.erase(this);
    }
    m_observers.clear();
    m_listeners.clear();
    // The refinement ends before the recorder goes, the recorder before the
    // simulation list.
    m_refine.reset();
    m_recorder.reset();
    if (m_settingsRegistered)
        qnvEngineDebug::ReleaseInstance(&m_paramsHandler);
    if (qnArdevalGlobalData::GetCurrent() == m_globalData.get())
        qnArdevalGlobalData::SetCurrent(nullptr);
}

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

void qnvEngine::ApplyFloatingPointSetting()
{
    const std::int32_t setting = qnvEngineDebug::GetInstance()->m_EnableFPE.value;
    if (setting == -1)
        m_floatingPointExceptions = m_ownFloatingPointSwitch;
    else
        m_floatingPointExceptions = setting == 1;
}

void qnvEngine::ApplyRecordingSettings()
{
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    const bool enabled = settings->m_VlbLogEnabled.value;
    const misc::qnstring folder = settings->GetLogDirectory();
    const bool folderChanged = folder != m_appliedLogFolder;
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

void qnvEngine::ResetEngineState()
{
    QNV_DEBUG_LINE(L"Resetting Ardeval");
    if (qnvEngineDebug::GetInstance()->m_ExportStockOnReset.value)
    {
        std::wstring name;
        {
            EngineRegistry& registry = Registry();
            std::lock_guard<std::mutex> lock(registry.mutex);
            name = L"stock_" + std::to_wstring(registry.exportCounter++) + L"_ardeval" +
                   std::to_wstring(m_number) + L".stl";
        }
        GetMesh(misc::qnstring(name), 0.0f);
    }
    if (m_apWorkpiece)
    {
        m_apWorkpiece.Reset();
        if (m_refine->StopAndLock())
            m_refine->Unlock();
    }
    m_drawModeRequest = 2;
    ++m_stockChangeCounter;
    const std::set<qnDravikArdevalObserver*> observers = m_observers;
    for (qnDravikArdevalObserver* observer : observers)
        observer->OnEngineReset();
    qnvEngineDebug::ReloadInstance();
    ApplyFloatingPointSetting();
    ApplyRecordingSettings();
}

misc::qnTxtOutputStreamPtr& qnvEngine::GetLog()
{
    if (m_log.IsNull())
        throw misc::qnException(0, misc::qnstring(L"Logger is null in qnvEngine"));
    return m_log;
}

void qnvEngine::CheckAbort()
{
    if (m_progressHandler == nullptr || !m_progressHandler->IsAborted() ||
        !qnvEngineDebug::GetInstance()->m_AbortOperationThrowsException.value)
        return;
    m_progressHandler->SetAborted(false);
    throw qnmiscException(misc::kUserBreak);
}

void qnvEngine::ReplaceStockRefine(std::unique_ptr<StockRefine> refine)
{
    if (!refine)
        misc::ThrowNullPointerAccess();
    m_refine = std::move(refine);
}

qnvBinRecorder* qnvEngine::GetRecorder()
{
    if (!m_recorder)
        misc::ThrowNullPointerAccess();
    return m_recorder.get();
}

qnvWorkpiece* qnvEngine::GetWorkpiece()
{
    if (!m_apWorkpiece)
        throw misc::qnException(0, misc::qnstring(L"Velmor: Active workpiece is not initialized!"));
    return m_apWorkpiece.Get();
}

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
    struct Scope
    {
        qnArdevalGlobalData* saved = qnArdevalGlobalData::GetCurrent();
        ~Scope() { qnArdevalGlobalData::SetCurrent(saved); }
    } scope;
    qnArdevalGlobalData::SetCurrent(m_globalData.get());
    return m_cuttingTolerance;
}

void qnvEngine::LogTool(misc::qnAutoPointer<cadcam::qnTool> tool, std::int32_t number)
{
    const bool show = qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value;
    if (show)
        QNV_LOG_LINE(L"SetTool(" << cadcam::NameToolKind(tool.Get()) << L", " << number << L")");
    if (!tool || !qnvEngineDebug::GetInstance()->m_ToolLog.value)
        return;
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

misc::qnAutoPointer<cadcam::qnTMesh<float>> qnvEngine::GetMesh(const misc::qnstring& fileName,
                                                               float tolerance)
{
    auto arguments = [&](std::wostream& out) { out << L" file=" << fileName << L" tol=" << tolerance; };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetMesh, MakeCallArguments(arguments));
    // Recorded even when nested: this operation keeps no recorder guard.
    if (m_recorder)
        m_recorder->RecordCall(GetEngineOperationInfo(qnvEngineOperation::GetMesh).logName,
                               MakeCallArguments(arguments).Text());
    QNV_DEBUG_LINE(L"qnvEngine::GetMesh - no stock surface is produced by this engine yet");
    if (!fileName.empty())
        return misc::qnAutoPointer<cadcam::qnTMesh<float>>();
    return misc::qnAutoPointer<cadcam::qnTMesh<float>>(
        new cadcam::qnTMesh<float>(measures::qnUnitsFactory::Millimeters));
}

void qnvEngine::SetMeshQuality(std::int32_t quality)
{
    auto arguments = [&](std::wostream& out) { out << L" quality=" << quality; };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetMeshQuality, MakeCallArguments(arguments));
    if (quality == m_meshQuality)
        return;
    m_meshQuality = quality;
    ForceRedraw();
}

void qnvEngine::SetMeshExportQuality(std::int32_t quality)
{
    auto arguments = [&](std::wostream& out) { out << L" quality=" << quality; };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetMeshExportQuality, MakeCallArguments(arguments));
    m_meshExportQuality = quality;
}

bool qnvEngine::HasStock()
{
    return HasWorkpiece();
}

void qnvEngine::Reset()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::Reset);
    ResetEngineState();
    EmptyBox(m_additiveWorkspace);
}

void qnvEngine::ResetToInitialStock()
{
    ThrowNotBuilt("ResetToInitialStock");
}

void qnvEngine::ForceRedraw()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::ForceRedraw);
    m_drawModeRequest = 2;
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
    m_targetDisplayLists.clear();
}

void qnvEngine::SetDrawMode(std::int32_t mode)
{
    auto arguments = [&](std::wostream& out) { out << L" mode=" << mode; };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetDrawMode, MakeCallArguments(arguments));
    if (IsCutHistoryMode(mode) && m_cutHistoryDisabled)
        throw misc::qnException(
            0, misc::qnstring(L"This feature is not enabled without cut history. \t\t\t\t   "
                              L"Please call SetNoCutHistory(false) or try to avoid this feature! \t\t\t\t   "
                              L"Problem occured while calling: Ardeval::qnvEngine::SetDrawMode"));
    m_drawMode = mode;
}

std::int32_t qnvEngine::GetDrawMode()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetDrawMode);
    return m_drawMode;
}

void qnvEngine::RegisterObserver(qnDravikArdevalObserver* observer)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::RegisterObserver);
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

void qnvEngine::StartRecord()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::StartRecord);
    m_recorder = std::make_shared<qnvBinRecorder>();
}

void qnvEngine::StopRecord()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::StopRecord);
    m_recorder.reset();
}

bool qnvEngine::IsRecording()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::IsRecording);
    return m_recorder != nullptr;
}

void qnvEngine::SetProgressHandler(qnDravikArdevalProgressHandler* handler)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetProgressHandler);
    m_progressHandler = handler;
}

void qnvEngine::SetTool(const void*, std::int32_t)
{
    ThrowNotBuilt("SetTool");
}
void qnvEngine::SetCurrentCutTool(std::uint64_t)
{
    ThrowNotBuilt("SetCurrentCutTool");
}
std::uint64_t qnvEngine::GetCurrentCutTool()
{
    ThrowNotBuilt("GetCurrentCutTool");
}
void qnvEngine::SetToolbehavior(const ArdevalUtil::qnvToolBehavior&)
{
    ThrowNotBuilt("SetToolbehavior");
}
void qnvEngine::GetToolbehavior(ArdevalUtil::qnvToolBehavior&)
{
    ThrowNotBuilt("GetToolbehavior");
}
} // namespace Ardeval
