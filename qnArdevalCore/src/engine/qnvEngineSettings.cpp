// The engine-wide settings: callbacks' neighbours (progress handler, status),
// thread operations, the floating-point switch, the memory limit, the
// experimental settings, the debug streams of the contexts, the geometry and
// mesh options, and how a changed settings file reaches the engine.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvRuntime.h>
#include <qnArdevalCore/engine/qnArdevalGlobalData.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

namespace Ardeval
{
// Runs on the watcher's thread inside the settings notification, which holds
// the settings' notify mutex that the engine destructor's release also takes:
// waiting here for the engine could hang both threads, so the change is only
// marked.
void qnvEngine::ParamsHandler::ParamsChanged()
{
    // A mark and not a count: several changes before the engine next looks are applied as one.
    m_engine.m_settingsChangePending.store(true);
}

// The engine's side of the hand-over from ParamsChanged: it does the work that the watcher's
// thread may not do.
void qnvEngine::ApplyPendingSettingsChange()
{
    // Reads and clears the mark in one step and before the work, so a change that arrives while
    // the settings are being applied sets it again and is handled by the next call. Clearing it
    // afterwards would lose that change.
    if (!m_settingsChangePending.exchange(false))
        return;
    ApplyRecordingSettings();
    StartNcLogFromSettings();
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    if (!settings->m_PrintMemorySizes.value)
        return;
    if (qnvExtFieldWorkpiece* stock = GetExtFieldWorkpiece())
        QNV_LOG_LINE(L"5x-Model current memory: " << stock->GetMemoryUsage());
}

// The collision flags left by SimulateSingleMove: bits 0 to 3 are collisions of the four tool
// elements, bits 4 to 7 safety-distance hits, so 33 means a collision of the first element and a
// safety hit of the second. ResetCutState sets it back to 0.
std::int32_t qnvEngine::GetStatusValue()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetStatusValue);
    return static_cast<std::int32_t>(m_cut->lastCollisionFlags);
}

// Recorded under an operation name of its own, which keeps it apart from the overload without a
// value.
void qnvEngine::ActivateThreads(std::uint64_t value)
{
    auto arguments = [&](std::wostream& out) { out << L" value=" << value; };
    auto record = [&](qnvBinRecorder& r) { r.ActivateThreadsWithHandler(value); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::ActivateThreadsWithHandler, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
}

void qnvEngine::ActivateThreads()
{
    auto record = [&](qnvBinRecorder& r) { r.ActivateThreads(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::ActivateThreads, qnvCallArguments(),
                             MakeRecordWriter(record));
}

void qnvEngine::SuspendThreads()
{
    auto record = [&](qnvBinRecorder& r) { r.SuspendThreads(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SuspendThreads, qnvCallArguments(),
                             MakeRecordWriter(record));
}

void qnvEngine::SetFloatingPointExceptionsEnabled(bool on)
{
    auto arguments = [&](std::wostream& out) { out << L" on=" << on; };
    auto record = [&](qnvBinRecorder& r) { r.SetFloatingPointExceptionsEnabled(on); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetFloatingPointExceptionsEnabled,
                             MakeCallArguments(arguments), MakeRecordWriter(record));
    // The engine keeps its own wish here and leaves it to ApplyFloatingPointSetting to bring it
    // into effect. The getter reads another field, m_floatingPointExceptions, so it should not be
    // taken as an echo of this value.
    m_ownFloatingPointSwitch = on;
    ApplyFloatingPointSetting();
}

bool qnvEngine::GetFloatingPointExceptionsEnabled()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetFloatingPointExceptionsEnabled);
    return m_floatingPointExceptions;
}

void qnvEngine::SetProgressHandler(qnDravikArdevalProgressHandler* handler)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetProgressHandler);
    // Kept as a plain pointer, so the handler must outlive its use or be replaced first. The
    // current stock and the backup each get it too, so that both report to the same handler.
    m_progressHandler = handler;
    if (m_apWorkpiece)
        m_apWorkpiece->SetProgressHandler(handler);
    if (m_backup)
        m_backup->SetProgressHandler(handler);
}

void qnvEngine::SetMemoryLimit(float limit)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetMemoryLimit);
    SetMemoryLoadLimit(limit);
}

float qnvEngine::GetMemoryLimit()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetMemoryLimit);
    return GetMemoryLoadLimit();
}

void qnvEngine::GetExperimentalSettings(ArdevalUtil::qnvExperimentalSettings& settings)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetExperimentalSettings);
    // The caller gets a copy; changing it has no effect until it is passed back to
    // SetExperimentalSettings.
    settings = m_parameters->experimentalSettings;
}

void qnvEngine::SetExperimentalSettings(const ArdevalUtil::qnvExperimentalSettings& settings)
{
    auto arguments = [&](std::wostream& out)
    {
        out << L" subVolumeSize=" << settings.m_subVolumeSize << L" eliminateTVertices=" << settings.m_eliminateTVertices
            << L" disableParallelTriangulation=" << settings.m_disableParallelTriangulation
            << L" enableSharpEdges=" << settings.m_enableSharpEdges;
    };
    auto record = [&](qnvBinRecorder& r) { r.SetExperimentalSettings(settings); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetExperimentalSettings,
                             MakeCallArguments(arguments), MakeRecordWriter(record));
    // Replaces the whole block, including the sharp-edge switch that SetRenderOptionFlag writes.
    // To change one value, read the settings first, alter it and write them back. A simulation
    // context points at this block rather than copying it.
    m_parameters->experimentalSettings = settings;
}

// Writes one field of the experimental settings. Unlike SetExperimentalSettings it opens no call
// frame, so it passes no arguments or recording along.
void qnvEngine::SetRenderOptionFlag(bool on)
{
    m_parameters->experimentalSettings.m_enableSharpEdges = on;
}

// Sets the stream of this engine's own context, while SetGlobalDataValue sets that of the default
// context shared by the process. In both cases a plain pointer is passed, so the stream has to
// outlive its use.
void qnvEngine::SetThreadDataValue(std::wostream* stream)
{
    m_globalData->SetLogStream(stream);
}

void qnvEngine::SetGlobalDataValue(std::wostream* stream)
{
    qnArdevalGlobalData::GetDefault().SetLogStream(stream);
}

void qnvEngine::ResetGlobalDataValue()
{
    // Takes the engine out of the default context and gives it the default output stream again, so
    // that the context no longer refers to an engine or stream that may be about to go.
    qnArdevalGlobalData& defaults = qnArdevalGlobalData::GetDefault();
    defaults.SetEngine(nullptr);
    defaults.SetLogStream(ArdevalUtil::GetDefaultOutputStream());
}

void qnvEngine::SetGeometryOption(bool on)
{
    // Stored as a number that is 0 or 1; the getter takes anything but 0 as on. The extraction and
    // mesh options follow the same pattern.
    m_parameters->geometryOption = on ? 1 : 0;
}

bool qnvEngine::GetGeometryOption()
{
    return m_parameters->geometryOption != 0;
}

void qnvEngine::SetExtractionOption(bool on)
{
    m_extractionOption = on ? 1 : 0;
}

bool qnvEngine::GetExtractionOption() const
{
    return m_extractionOption != 0;
}

void qnvEngine::SetMeshOption(bool on)
{
    m_parameters->meshOption = on ? 1 : 0;
}

bool qnvEngine::GetMeshOption()
{
    return m_parameters->meshOption != 0;
}

const qnvParameters* qnvEngine::GetParameters() const
{
    // The engine stays the owner: the pointer is for use while the engine lives and must not be
    // deleted.
    return m_parameters.get();
}

qnvParameters* qnvEngine::GetParameters()
{
    return m_parameters.get();
}
} // namespace Ardeval
