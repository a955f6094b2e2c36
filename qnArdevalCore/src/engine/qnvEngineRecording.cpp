// Recording and replay control: none of these is recorded; the recorder
// takes the engine lock itself for the snapshot at the head of a log.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvSettingsNotification.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnArdevalToolState.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/recording/qnvBinPlayer.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <misc/qnException.h>
#include <misc/qnFileName.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace Ardeval
{
namespace
{
// The same file once both exist: same device and inode, else the same path.
bool IsSameFile(const misc::qnstring& a, const misc::qnstring& b)
{
    if (a == b)
        return true;
    struct stat first = {}, second = {};
    if (::stat(a.ToStdString().c_str(), &first) != 0 || ::stat(b.ToStdString().c_str(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
} // namespace

void qnvEngine::StartRecord(misc::qnstring fileName)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::StartRecord);
    if (fileName.empty())
    {
        QNV_DEBUG_LINE(L"can't start record: StartRecord(empty string)");
        return;
    }
    QNV_DEBUG_LINE(L"Start recording: " << fileName);
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    bool flush = m_recordFlush;
    if (settings->m_FlushVlbLog.value >= 0)
        flush = settings->m_FlushVlbLog.value > 0;
    // A new recorder on the file the attached one writes would truncate it
    // under the old one, whose release then finishes its stream into the new log.
    if (m_recorder && IsSameFile(m_recorder->GetFileName(), fileName))
    {
        m_parameters->SetColorSchemeRecorder(nullptr);
        m_recorder.reset();
    }
    m_recorder = std::make_shared<qnvBinRecorder>(*this, fileName, flush);
    m_parameters->SetColorSchemeRecorder(m_recorder);
    if (settings->m_ToolLog.value)
        m_toolState = std::make_shared<qnArdevalToolState>(fileName + L".tl");
}

void qnvEngine::StartRecord()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::StartRecord);
    if (IsRecording())
        return;
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    const misc::qnstring root = misc::qnstring(settings->m_VlbLogFileNameRoot.value) + L"ardeval" +
                                misc::qnstring(std::to_wstring(GetEngineNumber())) + L"_";
    StartRecord(misc::qnFileSystem::BuildThreadTaggedFileName(settings->GetLogDirectory(), L".vlb", root));
}

void qnvEngine::SetRecordFlush(bool flush)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetRecordFlush);
    m_recordFlush = flush;
}

void qnvEngine::StopRecord()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::StopRecord);
    if (m_recorder)
        m_recorder->SimulationEnd_Success();
    m_parameters->SetColorSchemeRecorder(nullptr);
    m_recorder.reset();
    m_toolState.reset();
}

void qnvEngine::StopRecordingAfterFailure()
{
    m_parameters->SetColorSchemeRecorder(nullptr);
    m_recorder.reset();
    m_toolState.reset();
}

bool qnvEngine::IsRecording()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::IsRecording);
    return m_recorder != nullptr;
}

void qnvEngine::OpenRecord(misc::qnstring fileName)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::OpenRecord);
    // Loading the snapshot replaces the stock: not under a refinement pass.
    StockRefine::ScopedLock lock = GetStockRefine()->LockForEngineCall();
    std::unique_ptr<qnvBinPlayer> player = std::make_unique<qnvBinPlayer>(fileName, *this);
    m_recordPlayer = std::move(player);
}

bool qnvEngine::IsRecordOpen()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::IsRecordOpen);
    return m_recordPlayer != nullptr;
}

misc::qnstring qnvEngine::NextStep()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::NextStep);
    if (!m_recordPlayer)
        return misc::qnstring();
    misc::qnstring text;
    try
    {
        text = m_recordPlayer->Deserialize();
    }
    catch (const misc::qnException& error)
    {
        CloseRecord();
        QNV_DEBUG_LINE(L"EXCEPTION: " << error.GetFullMessage());
        throw misc::qnException(error);
    }
    const bool hide = qnvEngineDebug::GetInstance()->m_HideVlb.value;
    if (!text.empty())
    {
        if (!hide)
            QNV_DEBUG_LINE(L"NextStep: " << text);
        return text;
    }
    CloseRecord();
    if (!hide)
        QNV_DEBUG_LINE(L"NextStep: Record end");
    return text;
}

void qnvEngine::CloseRecord()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::CloseRecord);
    {
        StockRefine::ScopedLock lock = GetStockRefine()->LockForEngineCall();
        EndSimulationRun();
    }
    m_recordPlayer.reset();
}

bool qnvEngine::SetSettingsFile(misc::qnstring path)
{
    bool opened = false;
    try
    {
        std::ifstream probe(path.ToStdString(), std::ios::binary);
        opened = probe.is_open();
    }
    catch (...)
    {
        opened = false;
    }
    if (!opened)
    {
        QNV_LOG_LINE(L"Could not open " << path);
        return false;
    }
    // Reads the new file into a new object first: a parse error keeps the old settings.
    qnvEngineDebug::RecreateInstance(path);
    // Every engine applies the new file at its next locked call, as after a
    // watcher's re-read: NC log and recording follow the file switched to.
    NotifySettingsHandlers();
    return true;
}

void qnvEngine::LogSystemInformationString(const misc::qnstring& text)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::LogSystemInformationString);
    QNV_LOG_LINE(text);
}
} // namespace Ardeval
