/*
 * Opens the scopes an engine call needs and closes them when the frame object is destroyed. A
 * table gives each operation its timer name, log name and profile bits, and the general
 * constructor tests those bits in a fixed order: global data context, timers, floating-point
 * guard, refinement lock, text log, record. The cut constructor opens a fixed set of scopes
 * without reading the bits, and compile-time asserts keep the two in step. Recording rests on a
 * call depth kept in the recorder, so a call nested inside another recorded one leaves no record
 * of its own.
 */
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>

#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnArdevalGlobalData.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngine.h>

#include <sstream>

namespace Ardeval
{
namespace
{
// The list and report forms are overloads of one operation: the profile
// knows the operation, the text log and the record keep the form.
constexpr const char* TimerName(qnvEngineOperation operation, const char* own)
{
    return operation == qnvEngineOperation::AddCollisionMeshWithRange ? "Ardeval::qnvEngine::AddCollisionMesh"
           : operation == qnvEngineOperation::GetCollidingMeshesCollisionReport
               ? "Ardeval::qnvEngine::GetCollidingMeshes"
               : own;
}

// Rows are looked up by enum value, so the macro list must follow the order of the enum; the
// assert below compares just the counts. GetCollidingMeshesCollisionReport, for example, is timed
// as Ardeval::qnvEngine::GetCollidingMeshes but logged under its own name.
const qnvEngineOperationInfo kOperations[] = {
#define QNV_ENGINE_OPERATION_INFO(name, profile)                                                             \
    {TimerName(qnvEngineOperation::name, "Ardeval::qnvEngine::" #name), "qnvEngine::" #name,                 \
     static_cast<std::uint16_t>(profile)},
    QNV_ENGINE_FRAME_OPERATIONS(QNV_ENGINE_OPERATION_INFO)
#undef QNV_ENGINE_OPERATION_INFO
};
static_assert(sizeof(kOperations) / sizeof(kOperations[0]) ==
                  static_cast<std::size_t>(qnvEngineOperation::Count),
              "one table row per operation");

// Repeats the profiles as a switch so that they can be read at compile time by the asserts below.
// An operation outside the list yields 0, which opens no scope.
constexpr std::uint16_t ProfileOf(qnvEngineOperation operation)
{
    switch (operation)
    {
#define QNV_ENGINE_OPERATION_PROFILE(name, profile)                                                          \
    case qnvEngineOperation::name:                                                                           \
        return static_cast<std::uint16_t>(profile);
        QNV_ENGINE_FRAME_OPERATIONS(QNV_ENGINE_OPERATION_PROFILE)
#undef QNV_ENGINE_OPERATION_PROFILE
    default:
        return 0;
    }
}

// The operations that open the cut frame.
constexpr std::uint16_t kCutProfile = frame::G | frame::F | frame::L | frame::R;
// The cut constructor hard-codes these four scopes. Giving one of these operations another bit,
// such as frame::T, stops the build here, because that constructor would not act on it.
static_assert(ProfileOf(qnvEngineOperation::Cut) == kCutProfile &&
                  ProfileOf(qnvEngineOperation::BufferedCut) == kCutProfile &&
                  ProfileOf(qnvEngineOperation::CircularCut) == kCutProfile &&
                  ProfileOf(qnvEngineOperation::BufferedCircularCut) == kCutProfile &&
                  ProfileOf(qnvEngineOperation::CircularSweepCut) == kCutProfile &&
                  ProfileOf(qnvEngineOperation::BufferedCircularSweepCut) == kCutProfile &&
                  ProfileOf(qnvEngineOperation::GrindingThreadCut) == kCutProfile &&
                  ProfileOf(qnvEngineOperation::ThreadCut) == kCutProfile &&
                  ProfileOf(qnvEngineOperation::BufferedGrindingThreadCut) == kCutProfile &&
                  ProfileOf(qnvEngineOperation::BufferedThreadCut) == kCutProfile,
              "the cut frame opens the cut operations' scopes");
} // namespace

// The index is not range-checked: the operation must be below Count.
const qnvEngineOperationInfo& GetEngineOperationInfo(qnvEngineOperation operation)
{
    return kOperations[static_cast<std::size_t>(operation)];
}

void WriteFrameArgument(std::wostream& out, const MATH::Frame<float>& f)
{
    out << L"(" << f.position.x << L"," << f.position.y << L"," << f.position.z << L"|" << f.orientation.w << L","
        << f.orientation.x << L"," << f.orientation.y << L"," << f.orientation.z << L")";
}

std::wstring qnvCallArguments::Text() const
{
    if (writer == nullptr)
        return std::wstring();
    std::wostringstream out;
    // Eight significant digits instead of the default six: the float nearest 1234.5678 prints as
    // 1234.5677, not 1234.57.
    out.precision(8);
    writer(data, out);
    return out.str();
}

qnvBinRecorderCallGuard::qnvBinRecorderCallGuard(const std::shared_ptr<qnvBinRecorder>& holder)
    : m_recorder(holder)
{
    if (m_recorder)
        m_recorder->RaiseCallDepth();
}

qnvBinRecorderCallGuard::~qnvBinRecorderCallGuard()
{
    if (m_recorder)
        m_recorder->LowerCallDepth();
}

bool qnvBinRecorderCallGuard::ShouldRecord() const
{
    // The guard has already raised the depth for its own call, so an outermost call sees 1 and a
    // nested one 2 or more.
    return m_recorder && m_recorder->GetCallDepth() <= 1;
}

void qnvBinRecorderCallGuard::RecordIfOutermost(const qnvRecordWriter& writer) const
{
    if (ShouldRecord())
        writer.writer(writer.data, *m_recorder);
}

// Taken when an operation has no record writer. A nested call or a missing recorder passes
// quietly; an outermost call is reported under the recorder's method name, so "qnvEngine::Cut"
// becomes "qnvBinRecorder::Cut".
void qnvBinRecorderCallGuard::RecordIfOutermost(const char* name, const qnvCallArguments&) const
{
    if (!ShouldRecord())
        return;
    const std::string text(name);
    const std::string engine = "qnvEngine::";
    if (text.compare(0, engine.size(), engine) == 0)
        qnvBinRecorder::ThrowWriterNotBuilt(("qnvBinRecorder::" + text.substr(engine.size())).c_str());
    qnvBinRecorder::ThrowWriterNotBuilt(name);
}

// The flag decides, not the pointer, so a saved null context is put back as well.
qnvEngineCallFrame::ContextScope::~ContextScope()
{
    if (active)
        qnArdevalGlobalData::SetCurrent(saved);
}

qnvEngineCallFrame::qnvEngineCallFrame(qnvEngine& engine, qnvEngineOperation operation,
                                       const qnvCallArguments& arguments, const qnvRecordWriter& writer)
    : m_engine(engine)
{
    const qnvEngineOperationInfo& info = GetEngineOperationInfo(operation);
    const std::uint16_t profile = info.profile;
    if (profile & frame::G)
    {
        // Saved and flagged before the switch, so the old context also returns if a later step of
        // this constructor throws.
        m_context.saved = qnArdevalGlobalData::GetCurrent();
        m_context.active = true;
        qnArdevalGlobalData::SetCurrent(&engine.GetGlobalData());
    }
    if (profile & frame::D)
        m_duration.emplace(info.timerName, true);
    if (profile & frame::P)
        m_profile.emplace(info.timerName, true);
    if (profile & frame::F)
        m_floatGuard.emplace(engine.IsFloatingPointGuardOn());
    // At most one lock mode applies; if several bits are set, L wins over S, S over Z, and Z over
    // Q.
    if (profile & (frame::L | frame::S | frame::Z | frame::Q))
    {
        StockRefine* refine = engine.GetStockRefine();
        if (profile & frame::L)
            m_lock = refine->LockForEngineCall();
        else if (profile & frame::S)
            m_lock = refine->StopAndLock();
        else if (profile & frame::Z)
        {
            refine->StopRefine();
            m_lock = refine->LockForEngineCall();
        }
        else
            m_lock = refine->LockForRefinement(true);
        // A settings change marked by the watcher applies under the lock, first.
        engine.ApplyPendingSettingsChange();
    }
    if (profile & frame::T)
    {
        misc::qnTxtOutputStreamPtr& log = engine.GetLog();
        log.WriteText(info.logName);
        if (arguments.writer != nullptr)
            log.WriteString(arguments.Text());
        log.WriteString(misc::TxtLineEnd());
    }
    // Comes last, so the record is written with the lock held and pending settings applied.
    if (profile & frame::R)
    {
        m_recorderGuard.emplace(engine.GetRecorderHolder());
        if (writer.writer != nullptr)
            m_recorderGuard->RecordIfOutermost(writer);
        else
            m_recorderGuard->RecordIfOutermost(info.logName);
    }
}

// Returns the scope as a prvalue that directly initialises the member. A temporary would restore
// the old context in its destructor, before the call had begun.
qnvEngineCallFrame::ContextScope qnvEngineCallFrame::OpenContext(qnvEngine& engine)
{
    qnArdevalGlobalData* saved = qnArdevalGlobalData::GetCurrent();
    qnArdevalGlobalData::SetCurrent(&engine.GetGlobalData());
    return ContextScope{saved, true};
}

qnvEngineCallFrame::qnvEngineCallFrame(qnvEngine& engine, CutScopes, qnvEngineOperation operation,
                                       const qnvRecordWriter& writer)
    : m_engine(engine), m_context(OpenContext(engine)),
      m_floatGuard(std::in_place, engine.IsFloatingPointGuardOn()),
      m_lock(engine.GetStockRefine()->LockForEngineCall())
{
    // A settings change marked by the watcher applies under the lock, first.
    engine.ApplyPendingSettingsChange();
    // Without a recorder the guard would hold nothing and record nothing.
    const std::shared_ptr<qnvBinRecorder>& holder = engine.GetRecorderHolder();
    if (!holder)
        return;
    // Must exist before recording, since its constructor raises the depth that RecordIfOutermost
    // tests.
    m_recorderGuard.emplace(holder);
    if (writer.writer != nullptr)
        m_recorderGuard->RecordIfOutermost(writer);
    else
        m_recorderGuard->RecordIfOutermost(GetEngineOperationInfo(operation).logName);
}

void qnvEngineCallFrame::CheckAbort()
{
    m_engine.CheckAbort();
}
} // namespace Ardeval
