// The move attributes a caller sets between cuts: stored in the record that
// every new move copies, or in the parameters, with an event in the
// simulation list where a re-simulation has to apply the change at the same
// move index.
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/recording/qnvNcLogger.h>
#include <qnArdevalCore/comparison/qnvDrawModeHandler.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <misc/qnException.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
// Returns null for a number without a name, which SetTurningSpindleMode uses to leave out its
// debug line. The names are literals, so the pointer stays valid.
const wchar_t* TurningModeName(std::int32_t mode)
{
    switch (mode)
    {
    case 0:
        return L"TURNING_SPINDLE_OFF";
    case 1:
        return L"TURNING_SPINDLE_ON";
    case 2:
        return L"TURNING_SPINDLE_AUTO_SELECT";
    default:
        return nullptr;
    }
}

bool IsKnownTurningMode(std::int32_t mode)
{
    // The cast to unsigned checks both ends with one comparison: 0, 1 and 2 pass, while -1 becomes
    // 4294967295 and fails like 3 does.
    return static_cast<std::uint32_t>(mode) <= 2u;
}
} // namespace

void qnvEngine::SetOperation(std::int32_t operationId)
{
    // Both lambdas capture by reference and are declared ahead of the frame, so they and the
    // arguments they read outlive it. The other setters here keep the same order.
    auto arguments = [&](std::wostream& out) { out << L" id=" << operationId; };
    auto record = [&](qnvBinRecorder& r) { r.SetOperation(operationId); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetOperation, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // The comparison must come before the assignment below; it limits the debug line to real
    // changes, while the value is stored in either case.
    if (operationId != m_cut->moveAttributes.operationId)
        QNV_DEBUG_LINE(L"SetOperation(" << operationId << L") ");
    m_cut->moveAttributes.operationId = operationId;
}

// The feed goes only into the call's arguments and the recording. This method stores nothing in
// the move attributes, so moves appended later do not carry the feed from there.
void qnvEngine::SetFeed(float feed)
{
    auto arguments = [&](std::wostream& out) { out << L" feed=" << feed; };
    auto record = [&](qnvBinRecorder& r) { r.SetFeed(feed); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetFeed, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
}

// Handled like SetFeed: the speed is passed to the frame and no move attribute is changed.
void qnvEngine::SetSpindleSpeed(float speed)
{
    auto arguments = [&](std::wostream& out) { out << L" speed=" << speed; };
    auto record = [&](qnvBinRecorder& r) { r.SetSpindleSpeed(speed); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetSpindleSpeed, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
}

// The older names forward through the public interface and open no recorder
// guard, so the target is recorded under its own name.
void qnvEngine::SetSpindleMode(std::int32_t mode)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetSpindleMode);
    static_cast<qnDravikArdeval*>(this)->SetTurningSpindleMode(mode);
}

std::int32_t qnvEngine::GetSpindleMode()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetSpindleMode);
    return static_cast<qnDravikArdeval*>(this)->GetTurningSpindleMode();
}

void qnvEngine::ResetSpindleMode()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::ResetSpindleMode);
    static_cast<qnDravikArdeval*>(this)->ResetTurningSpindleMode();
}

void qnvEngine::SetSpindleAxis(std::int32_t axis)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetSpindleAxis);
    static_cast<qnDravikArdeval*>(this)->SetTurningRotaryAxis(axis);
}

std::int32_t qnvEngine::GetSpindleAxis()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetSpindleAxis);
    return static_cast<qnDravikArdeval*>(this)->GetTurningRotaryAxis();
}

// Opens no frame of its own, so the call appears as SetMoveID. A float holds whole numbers exactly
// only up to 16777216; 16777217 would be stored as 16777216.
void qnvEngine::SetMoveNumber(std::int32_t number)
{
    static_cast<qnDravikArdeval*>(this)->SetMoveID(static_cast<float>(number));
}

// Narrows to float and forwards to the float overload, which records and stores the id. Digits
// beyond float precision are lost here.
void qnvEngine::SetMoveID(double moveId)
{
    static_cast<qnDravikArdeval*>(this)->SetMoveID(static_cast<float>(moveId));
}

qnvTurningSpindleState& qnvEngine::GetSpindleState()
{
    // A three-direction stock carries its own state; other stocks share the
    // engine's, which no turning road reads.
    if (qnvExtFieldWorkpiece* stock = GetExtFieldWorkpiece())
        return stock->GetTurningSpindleState();
    // The reference belongs either to the stock or to m_cut, so callers must fetch it again after
    // the stock is replaced rather than keep it.
    return m_cut->spindleState;
}

void qnvEngine::SetTurningRotaryAxis(std::int32_t axis)
{
    auto arguments = [&](std::wostream& out) { out << L" axis=" << axis; };
    auto record = [&](qnvBinRecorder& r) { r.SetTurningRotaryAxis(axis); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetTurningRotaryAxis, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Stored for every kind of stock, and without one, because GetTurningRotaryAxis answers from
    // here and AppendMoveToLists passes it to a new move cache. Only a three-direction stock also
    // gets its spindle state updated and an event in the list.
    m_cut->turningRotaryAxis = axis;
    if (qnvExtFieldWorkpiece* stock = GetExtFieldWorkpiece())
    {
        GetSpindleState().UpdateRotaryAxis(axis, *stock);
        m_simulationList->AddEvent(EventPointer(new SetTurningRotaryAxisEvent(axis)));
    }
}

std::int32_t qnvEngine::GetTurningRotaryAxis()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetTurningRotaryAxis);
    return m_cut->turningRotaryAxis;
}

// A mode is refused only if three things meet: there is a three-direction stock, the mode is
// outside 0 to 2, and the debug setting is outside that range too. With such a stock, mode 5
// throws while the setting is -1 but is stored while the setting is 1. Without such a stock, mode
// 5 is stored in m_cut and no event is added.
void qnvEngine::SetTurningSpindleMode(std::int32_t mode)
{
    auto arguments = [&](std::wostream& out) { out << L" mode=" << mode; };
    auto record = [&](qnvBinRecorder& r) { r.SetTurningSpindleMode(mode); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetTurningSpindleMode, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    qnvExtFieldWorkpiece* stock = GetExtFieldWorkpiece();
    // A mode the spindle state cannot evaluate is refused before anything
    // takes it; stored, it would make every later cut fail.
    if (stock != nullptr && !IsKnownTurningMode(mode) &&
        !IsKnownTurningMode(qnvEngineDebug::GetInstance()->m_TurningSpindle.value))
        throw misc::qnException(0, L"Unknown turning mode in qnvTurningSpindleState::IsOn!");
    // Logged after the refusal above, so the NC log never receives a mode that was turned down.
    m_ncLogger->SetTurningSpindleMode(mode);
    // Kept for the debug line at the end, which is written only when the mode has changed and has
    // a name.
    const std::int32_t previous = m_cut->turningSpindleMode;
    m_cut->turningSpindleMode = mode;
    if (stock != nullptr)
    {
        GetSpindleState().mode = mode;
        // The result is not used; the call evaluates the new mode at once. It stands before
        // AddEvent, so if it throws, the simulation list gets no event for this mode.
        GetSpindleState().IsOn();
        m_simulationList->AddEvent(EventPointer(new SetTurningSpindleModeEvent(mode)));
    }
    const wchar_t* name = TurningModeName(mode);
    if (mode != previous && name != nullptr)
        QNV_DEBUG_LINE(L"Set turning spindle mode to " << name << L" ");
}

std::int32_t qnvEngine::GetTurningSpindleMode()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetTurningSpindleMode);
    // Answers from m_cut and not from the stock's spindle state, so a mode set before there was a
    // three-direction stock is returned as well.
    return m_cut->turningSpindleMode;
}

// Resets the turning detection of a three-direction stock and adds an event so that a
// re-simulation repeats the reset at the same move. The mode in m_cut is not touched, so
// GetTurningSpindleMode answers as before. For other stocks nothing happens beyond the frame.
void qnvEngine::ResetTurningSpindleMode()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::ResetTurningSpindleMode);
    if (GetExtFieldWorkpiece() == nullptr)
        return;
    GetSpindleState().ResetTurningDetection();
    m_simulationList->AddEvent(EventPointer(new ResetTurningSpindleModeEvent()));
}

void qnvEngine::SetMoveID(float moveId)
{
    auto arguments = [&](std::wostream& out) { out << L" id=" << moveId; };
    auto record = [&](qnvBinRecorder& r) { r.SetMoveID(moveId); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetMoveID, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // No event is added: every new move copies this record, so a re-simulation finds the id in the
    // move itself. The same holds for the operation, the description and the rapid flag.
    m_cut->moveAttributes.moveId = moveId;
}

void qnvEngine::SetMoveDescription(misc::qnstring description)
{
    auto arguments = [&](std::wostream& out) { out << L" text=" << description; };
    auto record = [&](qnvBinRecorder& r) { r.SetMoveDescription(description); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetMoveDescription, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Moved out only after the frame has been built, because both lambdas refer to the same
    // string.
    m_cut->moveAttributes.text = std::move(description);
}

void qnvEngine::SetRapidMode(bool rapid)
{
    auto arguments = [&](std::wostream& out) { out << L" rapid=" << rapid; };
    auto record = [&](qnvBinRecorder& r) { r.SetRapidMode(rapid); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetRapidMode, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    m_cut->moveAttributes.rapid = rapid;
}

void qnvEngine::SetWirePlaneInterpolation(const Point3f& vector, float first, float second)
{
    // The record keeps the caller's order; the parameters and the event the sorted one.
    auto arguments = [&](std::wostream& out)
    {
        out << L" vector=(" << vector.x << L"," << vector.y << L"," << vector.z << L") " << first << L" "
            << second;
    };
    auto record = [&](qnvBinRecorder& r) { r.SetWirePlaneInterpolation(vector, first, second); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetWirePlaneInterpolation, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    m_cut->wirePlane.point = vector;
    // The two values may come in either order: 5 and 2 give low 2 and high 5, and equal values
    // give an interval of zero length.
    m_cut->wirePlane.low = std::min(first, second);
    m_cut->wirePlane.high = std::max(first, second);
    m_simulationList->AddEvent(EventPointer(new SetWirePlaneInterpolationEvent(vector, first, second)));
}

void qnvEngine::SetNoCutHistory(bool disabled)
{
    auto arguments = [&](std::wostream& out) { out << L" disabled=" << disabled; };
    auto record = [&](qnvBinRecorder& r) { r.SetNoCutHistory(disabled); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetNoCutHistory, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // The draw and selection modes that show the cut history are left, whatever the flag.
    if (qnvDrawModeHandler::NeedsCutHistory(m_drawModeHandler->currentWorkpieceDrawMode))
        m_drawModeHandler->SetDrawMode(0);
    // Refinement and the modes that depend on the cut history are stopped before the flag below
    // changes. This happens for disabled=false too, so even switching the history on again ends a
    // running automatic refinement.
    m_refine->StopAutoRefine();
    // Only selection modes 3 and 6 fall back to 0; any other selection mode survives the call.
    if (m_selectionMode == 3 || m_selectionMode == 6)
        m_selectionMode = 0;
    m_parameters->cutHistoryDisabled = disabled;
}

bool qnvEngine::GetNoCutHistory()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetNoCutHistory);
    // The answer comes from the parameters' own method and not straight from the field that
    // SetNoCutHistory writes, so look at that method before relying on the two being equal.
    return m_parameters->IsCutHistoryDisabled();
}
} // namespace Ardeval
