// The cut operations: each builds the move of the current tool, then takes
// the single-move road (simulated at once) or the buffered road (simulated
// later by SimulateBufferedCuts). A move whose swept box misses the stock
// is neither appended nor simulated and takes no move number. Arguments that
// are not finite, an orientation that is no rotation and a thread pitch of 0
// are refused before the move is built, a helix thread on a 3-axis stock
// before its pieces are made: nothing of the stock, the buffer or the lists
// changes then, only the call is recorded.
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/recording/qnvNcLogger.h>
#include <qnArdevalCore/rendering/qnvZooming.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/simulation/qnvMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceQueries.h>

#include <qnArdevalUtil/qnMove.h>

#include <misc/qnException.h>

#include <cmath>
#include <typeinfo>

namespace Ardeval
{
namespace
{
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;

// The tool axis is the local z axis turned by the frame's orientation: the identity rotation gives
// (0,0,1), a quarter turn about x moves it into the y axis.
Point Direction(const Frame& f)
{
    return MATH::Quaternion<float>::Rotate(f.orientation, Point(0, 0, 1));
}

// Writes up to eight significant digits instead of the stream's default six, so that close
// positions can still be told apart in the cut log. A point reads like "[1,2.5,-3]".
std::wstring PointText(const Point& p)
{
    std::wostringstream out;
    out.precision(8);
    out << L"[" << p.x << L"," << p.y << L"," << p.z << L"]";
    return out.str();
}

// The checks of a cut's arguments, before any move is built or stored: a
// number that is not finite is refused, and so is an orientation that is no
// rotation (zero or not finite); an orientation off unit length by more than
// float rounding stands for the rotation of its unit quaternion.
[[noreturn]] void ThrowBadArgument(const char* operation, const wchar_t* text)
{
    // The operation's name goes into the message together with the text, which is why each cut
    // method passes its own name through all the checks.
    throw misc::qnException(0, misc::MakeErrorMessage(operation, text));
}

// False as soon as one coordinate is infinite or not a number.
bool IsFinite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

void CheckPoint(const char* operation, const Point& p, const wchar_t* text)
{
    if (!IsFinite(p))
        ThrowBadArgument(operation, text);
}

void CheckNumber(const char* operation, float value, const wchar_t* text)
{
    if (!std::isfinite(value))
        ThrowBadArgument(operation, text);
}

// Only for a frame already found bad. CheckPoint throws if the position is at fault; if it
// returns, the orientation is the only cause left, and the second throw reports it. That is also
// why the function never returns.
[[noreturn]] void ThrowBadFrame(const char* operation, const Frame& frame, bool start)
{
    CheckPoint(operation, frame.position,
               start ? L"Start position is not finite!" : L"End position is not finite!");
    ThrowBadArgument(operation, start ? L"Start orientation is zero or not finite!"
                                      : L"End orientation is zero or not finite!");
}

// Expects a squared length that is finite and above 0, as CheckedFrame has tested. A quaternion
// (2,0,0,0) has squared length 4 and length 2, and becomes (1,0,0,0). The division is done in
// double and rounded to float once at the end; the position is taken over unchanged.
Frame UnitFrame(const Frame& frame, double length2)
{
    const MATH::Quaternion<float>& q = frame.orientation;
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    const double length = std::sqrt(length2);
    Frame unit = frame;
    unit.orientation =
        MATH::Quaternion<float>(float(w / length), float(x / length), float(y / length), float(z / length));
    return unit;
}

// The usual unit frame without a call; a bad one fails with the position's
// message first, then the orientation's.
inline Frame CheckedFrame(const char* operation, const Frame& frame, bool start)
{
    const MATH::Quaternion<float>& q = frame.orientation;
    // The squares are formed in double because they would not always fit in a float: a component
    // of 1e30 squares to 1e60, beyond the float range but harmless here. Tiny components likewise
    // do not vanish to 0.
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    const double length2 = w * w + x * x + y * y + z * z;
    // Written as "not greater than 0" so that a squared length that is not a number is caught too,
    // since every comparison with it is false. Infinity passes that test and is caught by the last
    // one.
    if (!IsFinite(frame.position) || !(length2 > 0.0) || !std::isfinite(length2))
        ThrowBadFrame(operation, frame, start);
    // The tolerance applies to the squared length, so the length itself may be off by about half
    // of it. Such a frame is returned bit for bit. A length of 1.001 gives 1.002001 squared and is
    // rescaled.
    if (std::fabs(length2 - 1.0) <= 1e-6)
        return frame;
    return UnitFrame(frame, length2);
}

void CheckCircle(const char* operation, const Point& center, const Point& normal)
{
    CheckPoint(operation, center, L"Circle center is not finite!");
    CheckPoint(operation, normal, L"Circle normal is not finite!");
}

void CheckSweep(const char* operation, float sweepAngle, const Point& center, const Point& normal,
                float heightChange, float radiusChange)
{
    // The order of the tests decides which message a call with several bad numbers gets: angle,
    // centre, normal, height change, then radius change.
    CheckNumber(operation, sweepAngle, L"Sweep angle is not finite!");
    CheckCircle(operation, center, normal);
    CheckNumber(operation, heightChange, L"Height change is not finite!");
    CheckNumber(operation, radiusChange, L"Radius change is not finite!");
}

// A pitch the thread trace takes as 0 winds no thread.
void CheckThread(const char* operation, float pitch, float startOffset)
{
    // The sign of the pitch is free: -1.5 passes, while 0.0000005 counts as 0. The test for a
    // finite value is needed as well, because a pitch that is not a number would slip through the
    // comparison.
    if (!std::isfinite(pitch) || std::fabs(pitch) <= 1e-6f)
        ThrowBadArgument(operation, L"Thread pitch must be finite and not 0!");
    CheckNumber(operation, startOffset, L"Thread start offset is not finite!");
}

// A 3-axis stock cannot cut a helix thread: refused before the move's pieces
// are made, as its simulation would refuse it after them.
[[gnu::noinline]] void CheckThreadingOfCurvedTrace(const qnvToolTrace& trace, const qnvWorkpiece& stock)
{
    // The helix test comes first, so the stock's type matters only for a helix. The cast works on
    // a pointer, which yields null for another kind of stock; a cast to a reference would throw
    // its own exception instead of this message.
    if (ToolTraceUtil::IsHelixThreadCut(trace) &&
        dynamic_cast<const qnvExtFieldWorkpiece*>(&stock) == nullptr)
        throw misc::qnException(0, L"Threading is only supported for 5axis model!");
}

// A straight trace, the usual one, winds no thread: told in line.
inline void CheckThreadingSupported(const qnvToolTrace& trace, const qnvWorkpiece& stock)
{
    // Compares the exact dynamic type, which is cheaper than a cast. A class derived from the
    // linear trace would not match and would simply take the full check.
    if (typeid(trace) != typeid(qnvGeneralLinearToolTrace))
        CheckThreadingOfCurvedTrace(trace, stock);
}

// Out of line, so that the move's numbering stays small enough to inline.
[[noreturn, gnu::noinline]] void ThrowCutToolOutOfRange()
{
    throw misc::qnException(0,
                            L"Cut-tool-index is not in range of current tools! Could not create new move!");
}

// "<label>[x,y,z] / Roll <spin>".
std::wstring OrientationText(const Frame& f)
{
    std::wostringstream out;
    out.precision(8);
    out << PointText(Direction(f)) << L" / Roll " << MATH::Quaternion<float>::GetAngleAroundZ(f.orientation);
    return out.str();
}
} // namespace

// Public cut operations.

void qnvEngine::DebugCollisionTimeIfAsked(const ArdevalUtil::qnMove& move)
{
    // The stock is required because DebugCollisionTime scales its tolerance by it. Without one the
    // debug search is skipped, and the cut itself decides whether a missing stock is an error.
    if (qnvEngineDebug::GetInstance()->m_CollisionTimes.value && HasWorkpiece())
        DebugCollisionTime(move);
}

// Returns what the simulation of this one move reports. It is false when the swept box misses the
// stock or when the simulation is switched off by the debug setting.
bool qnvEngine::Cut(const Frame& start, const Frame& end)
{
    auto record = [&](qnvBinRecorder& r) { r.Cut(start, end); };
    qnvEngineCallFrame frame(*this, qnvEngineCallFrame::CutScopes(), qnvEngineOperation::Cut,
                             MakeRecordWriter(record));
    const char* name = "Ardeval::qnvEngine::Cut";
    // Both frames are checked before the timer and the statistics, so a refused cut neither starts
    // the clock nor counts. From here on only the checked frames are used; the recorder gets the
    // frames as the caller gave them.
    const Frame from = CheckedFrame(name, start, true), to = CheckedFrame(name, end, false);
    StartSimulationTimer();
    m_cut->stats.IncrementInCall(qnvCutMethodStats::Cut);
    // The straight move is made only for the debug setting.
    if (qnvEngineDebug::GetInstance()->m_CollisionTimes.value)
        DebugCollisionTimeIfAsked(ArdevalUtil::qnLinearMove(from, to));
    return AddMoveAndSimulate(m_cut->traceCreator.CreateLinear(from, to));
}

// Same preparation as Cut, but the move only joins the buffer. There is no result to return, and
// no stock is needed yet.
void qnvEngine::BufferedCut(const Frame& start, const Frame& end)
{
    auto record = [&](qnvBinRecorder& r) { r.BufferedCut(start, end); };
    qnvEngineCallFrame frame(*this, qnvEngineCallFrame::CutScopes(), qnvEngineOperation::BufferedCut,
                             MakeRecordWriter(record));
    const char* name = "Ardeval::qnvEngine::BufferedCut";
    const Frame from = CheckedFrame(name, start, true), to = CheckedFrame(name, end, false);
    StartSimulationTimer();
    m_cut->stats.IncrementInCall(qnvCutMethodStats::BufferedCut);
    // The straight move is made only for the debug setting.
    if (qnvEngineDebug::GetInstance()->m_CollisionTimes.value)
        DebugCollisionTimeIfAsked(ArdevalUtil::qnLinearMove(from, to));
    AddMoveToBuffer(m_cut->traceCreator.CreateLinear(from, to));
}

bool qnvEngine::CircularCut(const Frame& start, const Frame& end, const Point3f& center,
                            const Point3f& normal)
{
    auto record = [&](qnvBinRecorder& r) { r.CircularCut(start, end, center, normal); };
    qnvEngineCallFrame frame(*this, qnvEngineCallFrame::CutScopes(), qnvEngineOperation::CircularCut,
                             MakeRecordWriter(record));
    const char* name = "Ardeval::qnvEngine::CircularCut";
    const Frame from = CheckedFrame(name, start, true), to = CheckedFrame(name, end, false);
    CheckCircle(name, center, normal);
    StartSimulationTimer();
    m_cut->stats.IncrementInCall(qnvCutMethodStats::CircularCut);
    // One move object serves both the debug search and the trace, so both see the same checked
    // frames and the same circle.
    const ArdevalUtil::qnCircularMove move(from, to, center, normal);
    DebugCollisionTimeIfAsked(move);
    return AddMoveAndSimulate(m_cut->traceCreator.CreateFromMove(move));
}

// The buffered twin of CircularCut: the same checks in the same order, so an argument refused
// there is refused here and not first when the buffer is simulated.
void qnvEngine::BufferedCircularCut(const Frame& start, const Frame& end, const Point3f& center,
                                    const Point3f& normal)
{
    auto record = [&](qnvBinRecorder& r) { r.BufferedCircularCut(start, end, center, normal); };
    qnvEngineCallFrame frame(*this, qnvEngineCallFrame::CutScopes(), qnvEngineOperation::BufferedCircularCut,
                             MakeRecordWriter(record));
    const char* name = "Ardeval::qnvEngine::BufferedCircularCut";
    const Frame from = CheckedFrame(name, start, true), to = CheckedFrame(name, end, false);
    CheckCircle(name, center, normal);
    StartSimulationTimer();
    m_cut->stats.IncrementInCall(qnvCutMethodStats::BufferedCircularCut);
    const ArdevalUtil::qnCircularMove move(from, to, center, normal);
    DebugCollisionTimeIfAsked(move);
    AddMoveToBuffer(m_cut->traceCreator.CreateFromMove(move));
}

namespace
{
// A true result needs both a caller that did not ask for a helix and a debug setting that does not
// force one. The setting can turn the approximation off, but never on.
bool UsesCircleApproximation(bool helix)
{
    return !helix && !qnvEngineDebug::GetInstance()->m_ForceHelixThreads.value;
}
} // namespace

// Takes no end frame, since angle, height change and radius change describe the path from the
// start. So there is one frame to check, and CheckSweep covers the remaining numbers.
bool qnvEngine::CircularSweepCut(const Frame& start, float sweepAngle, const Point3f& center,
                                 const Point3f& normal, float heightChange, float radiusChange)
{
    auto record = [&](qnvBinRecorder& r) { r.CircularSweepCut(start, sweepAngle, center, normal, heightChange, radiusChange); };
    qnvEngineCallFrame frame(*this, qnvEngineCallFrame::CutScopes(), qnvEngineOperation::CircularSweepCut,
                             MakeRecordWriter(record));
    const char* name = "Ardeval::qnvEngine::CircularSweepCut";
    const Frame from = CheckedFrame(name, start, true);
    CheckSweep(name, sweepAngle, center, normal, heightChange, radiusChange);
    StartSimulationTimer();
    m_cut->stats.IncrementInCall(qnvCutMethodStats::CircularSweepCut);
    const ArdevalUtil::qnCircularSweepMove move(from, sweepAngle, center, normal, heightChange, radiusChange);
    DebugCollisionTimeIfAsked(move);
    return AddMoveAndSimulate(m_cut->traceCreator.CreateFromMove(move));
}

// Differs from CircularSweepCut in its last step only, apart from the names it records and counts
// under. A change to the checks belongs in both.
void qnvEngine::BufferedCircularSweepCut(const Frame& start, float sweepAngle, const Point3f& center,
                                         const Point3f& normal, float heightChange, float radiusChange)
{
    auto record = [&](qnvBinRecorder& r) { r.BufferedCircularSweepCut(start, sweepAngle, center, normal, heightChange, radiusChange); };
    qnvEngineCallFrame frame(*this, qnvEngineCallFrame::CutScopes(),
                             qnvEngineOperation::BufferedCircularSweepCut, MakeRecordWriter(record));
    const char* name = "Ardeval::qnvEngine::BufferedCircularSweepCut";
    const Frame from = CheckedFrame(name, start, true);
    CheckSweep(name, sweepAngle, center, normal, heightChange, radiusChange);
    StartSimulationTimer();
    m_cut->stats.IncrementInCall(qnvCutMethodStats::BufferedCircularSweepCut);
    const ArdevalUtil::qnCircularSweepMove move(from, sweepAngle, center, normal, heightChange, radiusChange);
    DebugCollisionTimeIfAsked(move);
    AddMoveToBuffer(m_cut->traceCreator.CreateFromMove(move));
}

// The overload without a pitch makes a grinding thread and is recorded under that name, though its
// messages say ThreadCut.
bool qnvEngine::ThreadCut(const Frame& start, const Frame& end)
{
    auto record = [&](qnvBinRecorder& r) { r.GrindingThreadCut(start, end); };
    qnvEngineCallFrame frame(*this, qnvEngineCallFrame::CutScopes(), qnvEngineOperation::GrindingThreadCut,
                             MakeRecordWriter(record));
    const char* name = "Ardeval::qnvEngine::ThreadCut";
    const Frame from = CheckedFrame(name, start, true), to = CheckedFrame(name, end, false);
    StartSimulationTimer();
    // The trace is kept in the cut state, and the buffered overload assigns to the same member.
    // The next grinding thread cut overwrites it.
    m_cut->grindingThreadTrace = qnvGrindingThreadToolTrace(from, to, m_cut->turningRotaryAxis);
    return AddMoveAndSimulate(m_cut->grindingThreadTrace);
}

bool qnvEngine::ThreadCut(const Frame& start, const Frame& end, float pitch, float startOffset, bool helix)
{
    auto record = [&](qnvBinRecorder& r) { r.ThreadCut(start, end, pitch, startOffset, helix); };
    qnvEngineCallFrame frame(*this, qnvEngineCallFrame::CutScopes(), qnvEngineOperation::ThreadCut,
                             MakeRecordWriter(record));
    const char* name = "Ardeval::qnvEngine::ThreadCut";
    const Frame from = CheckedFrame(name, start, true), to = CheckedFrame(name, end, false);
    // Has to come before the trace is built, as a pitch of 0 winds no thread. The frames are
    // tested first, so a bad frame is reported ahead of a bad pitch.
    CheckThread(name, pitch, startOffset);
    StartSimulationTimer();
    // The last argument is the opposite of the caller's wish: helix true gives false here, and the
    // trace is then a real helix, which AddMoveAndSimulate refuses on a 3-axis stock.
    m_cut->threadTrace = qnvThreadToolTrace(from, to, pitch, startOffset, m_cut->turningRotaryAxis,
                                            UsesCircleApproximation(helix));
    return AddMoveAndSimulate(m_cut->threadTrace);
}

void qnvEngine::BufferedThreadCut(const Frame& start, const Frame& end)
{
    auto record = [&](qnvBinRecorder& r) { r.BufferedGrindingThreadCut(start, end); };
    qnvEngineCallFrame frame(*this, qnvEngineCallFrame::CutScopes(),
                             qnvEngineOperation::BufferedGrindingThreadCut, MakeRecordWriter(record));
    const char* name = "Ardeval::qnvEngine::BufferedThreadCut";
    const Frame from = CheckedFrame(name, start, true), to = CheckedFrame(name, end, false);
    StartSimulationTimer();
    // Uses the same member as the direct grinding cut. Passing it on at once matters, because a
    // second buffered call replaces its content.
    m_cut->grindingThreadTrace = qnvGrindingThreadToolTrace(from, to, m_cut->turningRotaryAxis);
    AddMoveToBuffer(m_cut->grindingThreadTrace);
}

void qnvEngine::BufferedThreadCut(const Frame& start, const Frame& end, float pitch, float startOffset,
                                  bool helix)
{
    auto record = [&](qnvBinRecorder& r) { r.BufferedThreadCut(start, end, pitch, startOffset, helix); };
    qnvEngineCallFrame frame(*this, qnvEngineCallFrame::CutScopes(), qnvEngineOperation::BufferedThreadCut,
                             MakeRecordWriter(record));
    const char* name = "Ardeval::qnvEngine::BufferedThreadCut";
    const Frame from = CheckedFrame(name, start, true), to = CheckedFrame(name, end, false);
    CheckThread(name, pitch, startOffset);
    StartSimulationTimer();
    // Built exactly as in the direct ThreadCut, including the forced helix setting as it stands
    // now. Changing that setting later does not reach a trace already built.
    m_cut->threadTrace = qnvThreadToolTrace(from, to, pitch, startOffset, m_cut->turningRotaryAxis,
                                            UsesCircleApproximation(helix));
    AddMoveToBuffer(m_cut->threadTrace);
}

// The two roads.

void qnvEngine::StartSimulationTimer()
{
    // The first cut sets the start time, and later cuts leave it alone as long as the flag is set.
    // The measured span therefore begins with the first cut of a run, not with the latest one.
    if (m_cut->timerRunning)
        return;
    m_cut->timerStart = std::chrono::steady_clock::now();
    m_cut->timerRunning = true;
}

bool qnvEngine::AddMoveAndSimulate(const qnvToolTrace& trace)
{
    // First of all tests, because the lines below dereference the stock.
    if (!HasWorkpiece())
        throw misc::qnException(
            0, L"Cannot simulate Cut without a stock, please call SetMesh() or SetStock*() first!");
    // Stored moves have to be cut in their order. With 5 moves in the list the player must stand
    // at 5; at 3, this move would overtake two older ones.
    if (m_player->nextMoveToSimulate != m_simulationList->GetMoveCount())
        throw misc::qnException(0,
                                L"There are buffered moves, that were not simulated yet. Can't simulate the "
                                L"current single move directly, call SimulateBufferedMoves() first!");
    // A move outside the zoom box still cuts the full stock.
    if (IsZoomedIn())
        m_zooming->DecreaseZoom();
    // A reference to the attributes in the cut state, not a copy. It describes this move until the
    // next CreateNewMove writes over it.
    const qnvAdditionalMoveParameters& record = CreateNewMove();
    // Stands before AppendMoveToLists, so a refused helix leaves no entry in the move list.
    CheckThreadingSupported(trace, *m_apWorkpiece);
    const bool outside = IsMoveOutsideStock(trace, record, *m_apWorkpiece);
    bool removed = false;
    // No simulation runs for such a move, so nothing else would replace the collision flags of the
    // move before it. Zero says that this move collided with nothing.
    if (outside)
        m_cut->lastCollisionFlags = 0;
    else
    {
        qnvToolMove& move = AppendMoveToLists(trace, record);
        // With the simulation switched off the move is still in the lists, and the method reports
        // that nothing was removed.
        if (!qnvEngineDebug::GetInstance()->m_DisableMoveSimulation.value)
            removed = SimulateSingleMove(move);
    }
    // Runs for moves that miss the stock as well, because the tool has travelled all the same and
    // its last position must follow.
    UpdateAfterMove(trace, outside);
    return removed;
}

void qnvEngine::AddMoveToBuffer(const qnvToolTrace& trace)
{
    const qnvAdditionalMoveParameters& record = CreateNewMove();
    // Buffering is allowed before a stock is set. A helix can then not be judged yet, so the test
    // is left out instead of refusing the move.
    if (HasWorkpiece())
        CheckThreadingSupported(trace, *m_apWorkpiece);
    // Without a stock there is no box to miss, so every move is kept.
    const bool outside = HasWorkpiece() && IsMoveOutsideStock(trace, record, *m_apWorkpiece);
    // One flag is stored per buffered move, while the record goes to one of two places. For moves
    // that hit, miss and hit, the flags are 0, 1, 0, the skipped list gets one record and the move
    // list two. The flags are what keeps the original order, so a move must never be stored
    // without its flag.
    m_cut->skipFlags.push_back(outside ? 1u : 0u);
    if (outside)
        m_cut->skippedMoves.push_back(record);
    else
        AppendMoveToLists(trace, record);
    UpdateAfterMove(trace, outside);
}

// Fills the attributes for the coming move but adds nothing to the lists. Calling it again without
// an append gives the same number again, which is how a move that misses the stock uses none up.
const qnvAdditionalMoveParameters& qnvEngine::CreateNewMove()
{
    const std::uint64_t toolIndex = m_player->activeToolBase + m_currentCutTool;
    // The first comparison catches an unsigned sum that wrapped round and came out smaller than
    // one of its parts. The second is the normal range: base 10 and tool 2 give 12, which needs at
    // least 13 tools.
    if (toolIndex < m_currentCutTool || toolIndex >= m_simulationList->tools.GetCount())
        ThrowCutToolOutOfRange();
    const std::int32_t count = m_simulationList->moveList.GetMoveCount();
    // Counts on from the last stored move's number and not from the list's length. If the last
    // number is 7, a skipped move gets 8, and the next stored one gets 8 as well.
    const std::int32_t number =
        count == 0 ? 0
                   : m_simulationList->moveList.GetMoveUnsafe(count - 1).GetParameters().sequenceNumber + 1;
    // Written in place: three things are set here, and the other attributes, such as the rapid
    // flag that GetRapidMode reads, keep the values they had.
    qnvAdditionalMoveParameters& attributes = m_cut->moveAttributes;
    attributes.toolIdx = static_cast<std::int64_t>(toolIndex);
    attributes.sequenceNumber = number;
    attributes.SetSpindleModeFlags(m_cut->turningSpindleMode);
    return attributes;
}

// True means that the move can be left out, so every doubtful case has to answer false. A move
// kept without need costs time, whereas one left out wrongly would leave material standing.
bool qnvEngine::IsMoveOutsideStock(const qnvToolTrace& trace, const qnvAdditionalMoveParameters& record,
                                   qnvWorkpiece& stock)
{
    // An index outside the tool list cannot be judged, and false keeps the move. The test also
    // covers the unchecked access to the entries below.
    if (record.toolIdx < 0 ||
        static_cast<std::uint64_t>(record.toolIdx) >= m_simulationList->tools.GetCount())
        return false;
    // In range, as just tested.
    const qnvTool& tool = *m_simulationList->tools.GetEntries()[static_cast<std::size_t>(record.toolIdx)];
    const qnvAdditionalToolData& data = m_simulationList->additionalToolData;
    // A negative number is raised to 0 before the cast; -1 would otherwise turn into the largest
    // unsigned value and ask for the tool data of a move far behind the last.
    const std::uint64_t number =
        static_cast<std::uint64_t>(record.sequenceNumber < 0 ? 0 : record.sequenceNumber);
    // The behaviour and the element loop are kept between moves while the
    // tool, its data and the distances stay.
    qnSweepBBox::ToolPlan& plan = m_cut->sweepPlan;
    const ArdevalUtil::qnvToolBehavior& behavior = plan.GetBehavior(data, number, tool.uniqueId);
    qnSweepBBox::MoveContext context;
    // Only the three-direction stock turns: the plain 3-axis stock is told by its type alone.
    context.turning = typeid(stock) != typeid(qnvFieldWorkpiece) &&
                      qnvMoveSimulation::GetTurningMode(record, trace, tool, behavior, stock);
    // The rotary axis is passed on in any case; whether the move turns is told by the flag above.
    context.turningAxis = m_cut->turningRotaryAxis;
    context.debugDraw = qnvEngineDebug::GetInstance()->m_DebugSweepBBoxes.value;
    // The nail field's box: fixed with the stock, and it holds the additive
    // workspace, where material may appear. The swept box is made only where
    // a point it holds does not decide.
    struct Safety final : qnSweepBBox::SafetySource
    {
        explicit Safety(const qnvEngine& e) : engine(e) {}
        // The distances are fetched from the engine when the box test calls this, not before, so a
        // move decided without them does not pay for the lookup.
        qnvCollisionHandling::SafetyDistances Get() const override { return engine.GetSafetyDistances(); }
        const qnvEngine& engine;
    };
    // The Safety object is a temporary that lives until this full expression ends, so the test may
    // use it throughout the call but must not keep it.
    return qnSweepBBox::MissesBox(trace, qnSweepBBox::MoveOfTool{record.sequenceNumber, tool.uniqueId}, tool,
                                  data, context, stock, Safety(*this), true, m_cut->sweepPieces,
                                  stock.GetFieldBox(), behavior, plan);
}

void qnvEngine::UpdateAfterMove(const qnvToolTrace& trace, bool outside)
{
    // Counted before either way out of the method, so moves that miss the stock count for the
    // animation too.
    m_cut->smoothAnimation.CountCut();
    const std::uint64_t toolIndex = m_player->activeToolBase + m_currentCutTool;
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    // Both settings are needed. With either one off, the short way below does the two things that
    // matter to later calls: it moves the last position on and writes the NC log.
    const bool cutLog = settings->m_CutLog.value && settings->m_ShowDebugMessages.value;
    // Without the cut log nothing reads the position before the move.
    if (!cutLog)
    {
        m_player->UpdateLastPositionOfTools(toolIndex, trace.GetEndFrame());
        // A move that misses the stock is dropped from the NC log only when the log is limited to
        // cutting tools. Every other move is written. The same condition stands again below for
        // the way with the cut log, and the two must agree.
        if (!outside || !settings->m_LogOnlyCuttingTools.value)
            m_ncLogger->Cut(trace, m_cut->moveAttributes);
        return;
    }
    // The position before this move, only for the cut log's lines.
    const Frame last =
        toolIndex < m_simulationList->tools.GetCount() ? m_player->GetLastToolPosition(toolIndex) : Frame();
    // Must follow the reading of the last position above. The other way round, the old position
    // would be lost, and each start would be compared with the move's own end.
    m_player->UpdateLastPositionOfTools(toolIndex, trace.GetEndFrame());
    if (!outside || !settings->m_LogOnlyCuttingTools.value)
        m_ncLogger->Cut(trace, m_cut->moveAttributes);
    const qnvTool& tool = m_simulationList->tools.GetToolEntry(toolIndex);
    const Frame start = trace.GetStartFrame(), end = trace.GetEndFrame();
    const Point startPosition = start.position, endPosition = end.position;
    // The count is taken after the move was stored. A move left out did not raise it and shows the
    // same number as the line before.
    QNV_LOG_LINE(L"MoveNo/ID: " << m_simulationList->GetMoveCount() << L"/" << m_cut->moveAttributes.moveId);
    QNV_LOG_LINE(L"   ToolNo: " << toolIndex << L"/" << tool.uniqueId);
    // The comparison is exact, without a tolerance. If the tool last stopped at [10,0,0] and this
    // move starts at [10,0,5], the line is marked as unconnected.
    QNV_LOG_LINE(L" startPos: " << PointText(startPosition)
                                << (startPosition != last.position ? L", (unconnected)" : L""));
    QNV_LOG_LINE(L"   endPos: " << PointText(endPosition));
    // End minus start: from [0,0,10] to [5,0,8] this prints [5,0,-2].
    QNV_LOG_LINE(L"  tipDiff: " << PointText(endPosition - startPosition));
    // The whole orientation is compared, not just the printed axis, so a tool that only turned
    // about its own axis is marked too.
    QNV_LOG_LINE(L" startOri: " << OrientationText(start)
                                << (start.orientation != last.orientation ? L", (unconnected)" : L""));
    QNV_LOG_LINE(L"   endOri: " << OrientationText(end));
    QNV_LOG_LINE(L" excluded: " << (outside ? L"yes" : L"no"));
    // Only a thread trace has more to tell: its straight form and its winding.
    const auto* thread = dynamic_cast<const qnvThreadToolTrace*>(&trace);
    if (thread == nullptr)
        return;
    const Frame linearStart = thread->GetStoredStartFrame(), linearEnd = thread->GetUnrotatedEndFrame();
    QNV_LOG_LINE(L" startPosLinear: " << PointText(linearStart.position));
    QNV_LOG_LINE(L"   endPosLinear: " << PointText(linearEnd.position));
    // The difference between the straight ends, without the thread's winding. It can differ from
    // the tipDiff line above, which uses the frames the trace reports as its start and end.
    QNV_LOG_LINE(L"  tipDiffLinear: " << PointText(linearEnd.position - linearStart.position));
    QNV_LOG_LINE(L" startOriLinear: " << OrientationText(linearStart));
    QNV_LOG_LINE(L"   endOriLinear: " << OrientationText(linearEnd));
    // Prints 1 for the circle approximation and 0 for a true helix, so the effect of the forced
    // helix setting can be read from the log.
    QNV_LOG_LINE(L"   circleApprox: " << (thread->IsNotAHelix() ? 1 : 0));
    QNV_LOG_LINE(L"          pitch: " << thread->GetPitch());
    QNV_LOG_LINE(L"         offset: " << thread->GetOffset());
}
} // namespace Ardeval
