#pragma once
// Walks the engine's simulation list: how many of its moves were simulated,
// which tools are active (from the active tool base to the end of the tool
// list) and where each tool was last seen. Used on the engine's thread; the
// move loop's threads only read it.
//
// Failures throw misc::qnException with code 0 before anything changes.
#include <qnArdevalCore/simulation/qnvSimulationList.h>

#include <qnArdevalMath/Quaternion.h>

#include <misc/qnstring.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvSimulationPlayer
{
public:
    using Frame = MATH::Frame<float>;

    explicit qnvSimulationPlayer(qnvSimulationList& list) : m_list(&list) {}

    void Reset()
    {
        nextMoveToSimulate = 0;
        activeToolBase = 0;
    }
    // n may equal the number of moves.
    void SetNextMoveToSimulate(std::uint64_t n);
    bool IsAtEnd() const { return nextMoveToSimulate == m_list->GetMoveCount(); }
    bool HasSimulatedMoves() const { return nextMoveToSimulate != 0 && m_list->GetMoveCount() != 0; }
    // Also after moves were dropped without a reset: then the last move of the list.
    qnvToolMove& GetLastSimulatedMove() const;
    void SetActiveToolBase(std::uint64_t toolBase);
    qnvToolList::Range GetActiveTools() const;
    // The identity frame for a tool that never moved.
    Frame GetLastToolPosition(std::uint64_t toolIndex) const;
    // Stores the frame before the tool's behaviour is looked up (which throws when it has none).
    void UpdateLastPositionOfTools(std::uint64_t toolIndex, const Frame& frame);

    qnvSimulationList& GetSimulationList() const { return *m_list; }

    std::uint64_t nextMoveToSimulate = 0;
    std::uint64_t activeToolBase = 0;
    std::vector<Frame> lastToolPositions;

private:
    // The tool data's serial and the tool last found with behaviours (none: serial 0).
    struct BehaviorsSeen
    {
        std::uint64_t serial = 0;
        std::uint64_t toolIndex = 0;
    };

    qnvSimulationList* m_list;
    BehaviorsSeen m_behaviorsSeen;
};

// "Tool <t>" and, per element kind with a flag set, ", [<kind>: <flags>]".
// withBehavior adds the flags.
misc::qnstring DebugToolText(std::uint64_t toolIndex, const ArdevalUtil::qnvToolBehavior& behavior,
                             bool withBehavior);
// With the setting "DebugTool" on, the tool's label; written as a debug
// line until a debug-draw facility exists.
void DebugTool(std::uint64_t toolIndex, const MATH::Frame<float>& frame,
               const ArdevalUtil::qnvToolBehavior& behavior);
} // namespace Ardeval
