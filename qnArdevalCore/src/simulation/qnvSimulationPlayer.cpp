/*
 * Tracks how far a simulation has run through a move list and where each tool last stood. The
 * setters check an index against the list when it is stored, and the getters clamp or check again
 * on reading. Storing a tool position also feeds a debug line, and a small memory of the last tool
 * whose behaviours were found spares repeated look-ups while that line is off.
 */
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <algorithm>
#include <limits>
#include <string>

namespace Ardeval
{
namespace
{
[[noreturn]] void RaisePlayer(const char* operation, const char* text)
{
    RaiseQnException((std::string(operation) + ": " + text).c_str());
}
} // namespace

void qnvSimulationPlayer::SetNextMoveToSimulate(std::uint64_t n)
{
    // An index equal to the move count is accepted and means that no move is left: with 5 moves, 0
    // to 5 are valid.
    if (n > m_list->GetMoveCount())
        RaisePlayer("Ardeval::qnvSimulationPlayer::SetNextMoveToSimulate",
              "NextMoveToSimulate-index must not be greater than current vector-size!");
    nextMoveToSimulate = n;
}

qnvToolMove& qnvSimulationPlayer::GetLastSimulatedMove() const
{
    // The subtraction from nextMoveToSimulate below is unsigned and would wrap at zero, so this
    // check comes first.
    if (!HasSimulatedMoves())
        RaisePlayer("Ardeval::qnvSimulationPlayer::GetLastSimulatedMove",
              "Cannot return last simulated move of simulation-list!");
    // Clamped to the last move in case the list is shorter than the index: next index 5 with 3
    // moves gives min(2, 4) = 2.
    const std::uint64_t index = std::min(m_list->GetMoveCount() - 1, nextMoveToSimulate - 1);
    return m_list->moveList.GetMoveUnsafe(static_cast<std::int32_t>(index));
}

void qnvSimulationPlayer::SetActiveToolBase(std::uint64_t toolBase)
{
    // A base equal to the tool count is allowed and makes the active range empty.
    if (toolBase > m_list->tools.GetCount())
        RaisePlayer("Ardeval::qnvSimulationPlayer::SetActiveToolBase",
              "Active tool-base-index is out of range and can't be set!");
    activeToolBase = toolBase;
}

qnvToolList::Range qnvSimulationPlayer::GetActiveTools() const
{
    const std::uint64_t count = m_list->tools.GetCount();
    // The clamp keeps the start from passing the end: base 5 with 3 tools gives the empty range 3
    // to 3.
    return m_list->tools.GetToolRange(std::min(activeToolBase, count), count);
}

qnvSimulationPlayer::Frame qnvSimulationPlayer::GetLastToolPosition(std::uint64_t toolIndex) const
{
    if (toolIndex >= m_list->tools.GetCount())
        RaisePlayer("Ardeval::qnvSimulationPlayer::GetLastToolPosition",
              "Could not get last tool-position! Index is not valid!");
    // A valid tool with no recorded position yet gets a default frame rather than an error.
    return toolIndex < lastToolPositions.size() ? lastToolPositions[toolIndex] : Frame();
}

void qnvSimulationPlayer::UpdateLastPositionOfTools(std::uint64_t toolIndex, const Frame& frame)
{
    if (toolIndex >= m_list->tools.GetCount())
        RaisePlayer("Ardeval::qnvSimulationPlayer::UpdateLastPositionOfTools",
              "Could not update last tool-position! Index is not valid!");
    // Grows on demand and fills skipped tools with default frames: a first update for tool 3 makes
    // 4 entries.
    if (lastToolPositions.size() <= toolIndex)
        lastToolPositions.resize(toolIndex + 1, Frame());
    lastToolPositions[toolIndex] = frame;
    // The behaviour in force is read only for the debug line; without one the
    // look-up fails as it did.
    const qnvAdditionalToolData& data = m_list->additionalToolData;
    if (qnvEngineDebug::GetInstance()->m_DebugTool.value)
    {
        // Clearing the memory here makes the first call after the debug line is switched off look
        // the tool up afresh.
        m_behaviorsSeen = BehaviorsSeen();
    }
    else
    {
        // Whether the tool has behaviours is found again only when the tool
        // data changed (its serial) or another tool moves.
        if (m_behaviorsSeen.serial == data.GetSerial() && m_behaviorsSeen.toolIndex == toolIndex)
            return;
        const auto tool = data.GetBehaviors().find(static_cast<std::int32_t>(toolIndex));
        if (tool != data.GetBehaviors().end() && !tool->second.empty())
        {
            // Only a successful look-up is remembered; a tool without behaviours goes on to
            // GetToolBehavior below at each call.
            m_behaviorsSeen = BehaviorsSeen{data.GetSerial(), toolIndex};
            return;
        }
        m_behaviorsSeen = BehaviorsSeen();
    }
    const ArdevalUtil::qnvToolBehavior& behavior =
        data.GetToolBehavior(std::numeric_limits<std::uint64_t>::max(), static_cast<std::int32_t>(toolIndex));
    DebugTool(toolIndex, frame, behavior);
}

// Builds text such as "Tool 3, [flute: cuts, checked], [holder: checked]"; an element with no flag
// set is left out.
misc::qnstring DebugToolText(std::uint64_t toolIndex, const ArdevalUtil::qnvToolBehavior& behavior,
                             bool withBehavior)
{
    misc::qnstring text = L"Tool " + misc::UInt64ToString(toolIndex);
    if (!withBehavior)
        return text;
    const ArdevalUtil::qnvToolElementBehavior* kinds[4] = {&behavior.Flute, &behavior.Shaft, &behavior.Arbor,
                                                           &behavior.Holder};
    static const wchar_t* const names[4] = {L"flute", L"shaft", L"arbor", L"holder"};
    for (int k = 0; k < 4; ++k)
    {
        // Each flag brings its own leading separator, and substr(2) below drops the first one.
        std::wstring flags;
        if (kinds[k]->RemovesMaterial)
            flags += L", cuts";
        if (kinds[k]->IsCollisionChecked)
            flags += L", checked";
        if (kinds[k]->IsSafetyDistanceChecked)
            flags += L", safety checked";
        if (!flags.empty())
            text += L", [" + misc::qnstring(names[k]) + L": " + misc::qnstring(flags.substr(2)) + L"]";
    }
    return text;
}

void DebugTool(std::uint64_t toolIndex, const MATH::Frame<float>& frame,
               const ArdevalUtil::qnvToolBehavior& behavior)
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    if (!settings->m_DebugTool.value)
        return;
    std::wostringstream line;
    line << DebugToolText(toolIndex, behavior, settings->m_DebugToolBehavior.value).c_str() << L" at "
         << frame.position.x << L' ' << frame.position.y << L' ' << frame.position.z;
    LogLine(line);
}
} // namespace Ardeval
