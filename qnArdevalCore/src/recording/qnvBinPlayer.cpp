/*
 * Replays a binary engine log. The constructor opens the file and, for newer logs, loads the
 * snapshot that stands before the records; after that, a call of Deserialize reads one four-byte
 * opcode and hands the record's body to the handler for that code, which repeats the logged call
 * on the engine. Records carry no length, so a handler must read exactly the bytes of its record,
 * or the next opcode is read from the wrong place. The handlers share the streams, the engine and
 * the trace text, which Deserialize returns with the step number in front.
 */
#include <qnArdevalCore/recording/qnvBinPlayer.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/persistence/qnvBinLogStreams.h>

#include <misc/qnException.h>
#include <moves/qnBinBasicTypes.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <string>

namespace Ardeval
{
namespace
{
// One row of the table below. Rows must be in ascending order of code, since both lookups use a
// binary search; a row out of order could make accepted codes look unknown.
struct OpcodeName
{
    std::uint32_t code;
    const char* name;
};

// Every accepted opcode with the record name of its handler.
const OpcodeName kAccepted[] = {
#include "qnvBinPlayerOpcodes.inc"
};

// A version 677 log has an engine snapshot before its first record; a version 676 log starts with
// the records at once.
constexpr std::int32_t kFirstSnapshotVersion = 677;

// A log is outside input: whatever its reading raises besides the library's
// own errors (archive, length and allocation errors of false counts) leaves
// as the library's error, saying where in the log it happened.
template <class F> void WithLogErrors(const std::wstring& where, std::uint64_t position, const F& work)
{
    try
    {
        work();
    }
    catch (const misc::qnException&)
    {
        throw;
    }
    catch (const std::exception& error)
    {
        throw misc::qnException(0, misc::qnstring(L"Corrupt VLB log: ") + misc::qnstring(std::string(error.what())) +
                                       misc::qnstring(L" (" + where + L", content position " +
                                                      std::to_wstring(position) + L")"));
    }
}
} // namespace

bool qnvBinPlayer::IsAcceptedOpcode(std::uint32_t code)
{
    const auto found = std::lower_bound(std::begin(kAccepted), std::end(kAccepted), code,
                                        [](const OpcodeName& entry, std::uint32_t value) { return entry.code < value; });
    return found != std::end(kAccepted) && found->code == code;
}

const char* qnvBinPlayer::GetHandlerName(std::uint32_t code)
{
    const auto found = std::lower_bound(std::begin(kAccepted), std::end(kAccepted), code,
                                        [](const OpcodeName& entry, std::uint32_t value) { return entry.code < value; });
    return found != std::end(kAccepted) && found->code == code ? found->name : "";
}

// The snapshot, when there is one, has to be consumed here, because the first call of Deserialize
// expects the stream to stand on an opcode.
qnvBinPlayer::qnvBinPlayer(const misc::qnstring& fileName, qnvEngine& engine) : m_engine(engine)
{
    m_input = std::make_unique<ArdevalUtil::qnvBinInputStream>(fileName);
    BindStreams();
    const std::int32_t version = m_input->GetVersion();
    QNV_DEBUG_LINE(L"VLB has version " << version << L" (0x" << std::hex << version << std::dec << L")");
    if (version < kFirstSnapshotVersion)
        return;
    WithLogErrors(L"snapshot", m_input->GetContentPosition(),
                  [&]
                  {
                      if (!qnvEngineDebug::GetInstance()->m_VlbDisableLoad.value)
                      {
                          engine.LoadEngineSnapshot(*m_raw);
                          return;
                      }
                      // The snapshot has no length: it is read into a scratch engine that
                      // neither records nor keeps an NC log, then dropped.
                      qnvEngine scratch(qnvEngine::ScratchEngine{});
                      scratch.LoadEngineSnapshot(*m_raw);
                  });
}

qnvBinPlayer::~qnvBinPlayer() = default;

// m_raw and m_basic are borrowed from m_input and live only as long as it does, so code that
// replaces m_input must bind again before the next read. The step count then starts over.
void qnvBinPlayer::BindStreams()
{
    if (m_input == nullptr)
        misc::ThrowNullPointerAccess();
    m_raw = &m_input->Raw();
    m_basic = &m_input->Basic();
    m_stepCount = 0;
}

std::int32_t qnvBinPlayer::GetVersion() const
{
    return m_input->GetVersion();
}

misc::qnstring qnvBinPlayer::GetReplaceToolFileName() const
{
    return qnvEngineDebug::GetInstance()->m_VlbLogReplaceToolFileName.value;
}

// Tells a clean end from a cut-off one: false means that no byte of a further opcode was there,
// while one to three bytes raise the truncation error.
bool qnvBinPlayer::ReadOpcode(std::uint32_t& code)
{
    const std::uint64_t position = m_input->GetContentPosition();
    const std::uint64_t remaining = m_raw->GetRemainingBytes();
    if (remaining == 0)
        return false;
    std::uint8_t bytes[4] = {};
    std::uint64_t got = 0;
    const auto truncated = [&](const misc::qnException* cause)
    {
        return misc::qnException(0,
                                 misc::qnstring(L"Truncated VLB log: incomplete opcode at content position ") +
                                     misc::qnstring(std::to_wstring(position)),
                                 cause);
    };
    try
    {
        while (got < 4)
        {
            // Read takes the wanted length and changes it to the length delivered, so a short read
            // continues where it stopped: after 3 bytes, the next round asks for 1.
            std::uint64_t length = 4 - got;
            m_raw->Read(bytes + got, length);
            if (length == 0)
                break;
            got += length;
        }
    }
    catch (const misc::qnException& error)
    {
        throw truncated(&error);
    }
    if (got == 0)
        return false;
    if (got < 4)
        throw truncated(nullptr);
    // Assembled low byte first whatever the machine's byte order: the bytes 6, 1, 0, 0 give 6 +
    // 256 = 262.
    code = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
    return true;
}

misc::qnstring qnvBinPlayer::Deserialize()
{
    std::uint32_t code = 0;
    if (!ReadOpcode(code))
    {
        m_trace.clear();
        return misc::qnstring();
    }
    // These two codes end the simulation: the engine is told, the step is not counted, and the
    // caller gets an empty text as at the end of the log.
    if (code == 12 || code == 13)
    {
        m_engine.OnSimulationEnded();
        return misc::qnstring();
    }
    // Taken after the opcode, so an error names the place where the record's body begins.
    const std::uint64_t position = m_input->GetContentPosition();
    WithLogErrors(L"opcode " + std::to_wstring(code), position, [&] { Dispatch(code); });
    // Counted only after the record was replayed; if Dispatch throws, the number stays.
    ++m_stepCount;
    m_trace = misc::qnstring(std::to_wstring(static_cast<std::uint32_t>(m_stepCount)) + L": ") + m_trace;
    return m_trace;
}

void qnvBinPlayer::Dispatch(std::uint32_t code)
{
    switch (code)
    {
    case 64:
        m_trace = L"Draw()";
        return;
    case 65:
        m_trace = L"Reset()";
        m_engine.Reset();
        return;
    case 66:
        m_trace = L"ResetToInitialStock()";
        m_engine.ResetToInitialStock();
        return;
    case 72:
        m_engine.ActivateThreads();
        return;
    case 74:
        m_engine.SuspendThreads();
        return;
    case 78:
        m_engine.ClearMeasurementMarker(-1);
        return;
    case 79:
        m_engine.ClearMeasurementDistance(-1);
        return;
    case 80:
        m_engine.CalculateGougeExcess();
        return;
    case 221:
        return;
    case 7:
        OldCut_Deserialize();
        return;
    case 8:
        WireCut_Deserialize();
        return;
    case 44:
    case 45:
        Cut_Deserialize(code == 45);
        return;
    case 11:
    case 47:
        CircularCut_Deserialize(code == 47);
        return;
    case 107:
    case 108:
        CircularSweepCut_Deserialize(code == 108);
        return;
    case 67:
    case 68:
        ThreadCut_Deserialize(code == 68);
        return;
    case 158:
    case 159:
        GrindingThreadCut_Deserialize(code == 159);
        return;
    case 241:
        LogSystemInformationString_Deserialize();
        return;
    default:
        break;
    }
    // The groups are asked in turn, and the first one that knows the code replays it. A group that
    // does not know it must return false without having read anything, or the next group would
    // start in the middle of the record.
    if (DispatchSimulationControl(code) || DispatchStockSetUp(code) || DispatchToolsAndTargets(code) ||
        DispatchSavingAndLoading(code) || DispatchChunks(code) || DispatchCollision(code) ||
        DispatchRefinement(code) || DispatchQueries(code) || DispatchDisplay(code))
        return;
    // Without a record length an unknown record cannot be skipped, so the replay stops here.
    QNV_DEBUG_LINE(L"unknown id: " << code);
    throw misc::qnException(0, misc::qnstring(L"Unknown function Block-Id read in qnvBinPlayer::Deserialize, found ") +
                                   misc::qnstring(std::to_wstring(code)));
}

void qnvBinPlayer::LogSystemInformationString_Deserialize()
{
    std::wstring text;
    m_basic->ReadWString(text);
    QNV_DEBUG_LINE(L"VLB System Information:\n" << text);
    m_trace = L"LogSystemInformationString()";
}
} // namespace Ardeval
