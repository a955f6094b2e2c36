#include "EngineToolTestSupport.h"
#include "RecordingWorkpiece.h"
#include "ToolTraceTestSupport.h"

#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace simulation_player_test
{
using namespace Ardeval;

namespace
{
using enginetooltest::ErrorText;

// Move i ends at x = i and carries sequence number i, so a test can tell from the number which
// move it got back. The moves all use tool 0. The number given to tool t equals its list index,
// and the tests below use the same number as key into the behaviour map.
void Fill(qnvSimulationList& list, int tools, int moves)
{
    for (int t = 0; t < tools; ++t)
        list.AppendTool(qnvToolPointer(new qnvTool(enginetooltest::MakeGeneric(1, 0, 0, 1), t, 20)));
    for (int i = 0; i < moves; ++i)
    {
        qnvAdditionalMoveParameters parameters;
        parameters.toolIdx = 0;
        parameters.sequenceNumber = i;
        list.AppendMove(qnvGeneralLinearToolTrace(tracetest::At(0, 0, 0), tracetest::At(float(i), 0, 0)),
                        parameters);
    }
}

// Axes the stand-in symmetry test answers true for, and the axes it was asked.
std::set<int> g_rotational;
// Kept in call order, as the tests compare the sequence of axes and not just which ones were
// asked.
std::vector<int> g_asked;
bool RotationalAbout(qnvWorkpiece&, std::int32_t axis)
{
    g_asked.push_back(axis);
    return g_rotational.count(axis) != 0;
}

class SpindleAxis : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = qnvTurningSpindleState::isRotational;
        qnvTurningSpindleState::isRotational = &RotationalAbout;
        g_asked.clear();
    }
    void TearDown() override { qnvTurningSpindleState::isRotational = m_saved; }
    qnvTurningSpindleState::RotationalTest m_saved = nullptr;
    stocktest::RecordingWorkpiece stock;
};
} // namespace

TEST(SimulationPlayer, MoveIndicesAndLastMove)
{
    qnvSimulationList list;
    Fill(list, 1, 3);
    qnvSimulationPlayer player(list);
    // A new player stands before move 0, so there is no last move and asking for one throws.
    EXPECT_FALSE(player.HasSimulatedMoves());
    EXPECT_EQ(ErrorText([&] { player.GetLastSimulatedMove(); }),
              "Ardeval::qnvSimulationPlayer::GetLastSimulatedMove: Cannot return last simulated move of "
              "simulation-list!");
    // The last simulated move is the one before the next: with next at 2 it is move 1.
    player.SetNextMoveToSimulate(2);
    EXPECT_EQ(1, player.GetLastSimulatedMove().GetParameters().sequenceNumber);
    // An index equal to the list size is allowed and means the end; with three moves, 3 passes and
    // 4 is refused.
    player.SetNextMoveToSimulate(3);
    EXPECT_TRUE(player.IsAtEnd());
    EXPECT_EQ(
        ErrorText([&] { player.SetNextMoveToSimulate(4); }),
        "Ardeval::qnvSimulationPlayer::SetNextMoveToSimulate: NextMoveToSimulate-index must not be greater "
        "than current vector-size!");
    // Beyond the list after moves were dropped: the last move.
    player.nextMoveToSimulate = 10;
    // The field is written directly because the setter refuses such an index. The lookup limits it
    // to the list: 10 with three moves gives index 2.
    EXPECT_EQ(2, player.GetLastSimulatedMove().GetParameters().sequenceNumber);
    player.Reset();
    EXPECT_EQ(0u, player.nextMoveToSimulate);
}

TEST(SimulationPlayer, ActiveToolsAndPositions)
{
    qnvSimulationList list;
    Fill(list, 3, 0);
    qnvSimulationPlayer player(list);
    // The base is the index of the first active tool: 1 of three leaves two tools, 3 leaves none
    // and is still valid, 4 throws.
    player.SetActiveToolBase(1);
    EXPECT_EQ(2u, player.GetActiveTools().size());
    player.SetActiveToolBase(3);
    EXPECT_EQ(0u, player.GetActiveTools().size());
    EXPECT_EQ(ErrorText([&] { player.SetActiveToolBase(4); }),
              "Ardeval::qnvSimulationPlayer::SetActiveToolBase: Active tool-base-index is out of range and "
              "can't be "
              "set!");

    const qnvSimulationPlayer::Frame moved = tracetest::At(1, 2, 3);
    player.UpdateLastPositionOfTools(2, moved);
    // One update for tool 2 leaves an entry for each of the three tools, and tool 0, which has not
    // moved, reads as the default frame.
    ASSERT_EQ(3u, player.lastToolPositions.size());
    tracetest::ExpectSameFrame(qnvSimulationPlayer::Frame(), player.GetLastToolPosition(0));
    tracetest::ExpectSameFrame(moved, player.GetLastToolPosition(2));
    EXPECT_EQ(
        ErrorText([&] { player.GetLastToolPosition(3); }),
        "Ardeval::qnvSimulationPlayer::GetLastToolPosition: Could not get last tool-position! Index is not "
        "valid!");
    EXPECT_EQ(
        ErrorText([&] { player.UpdateLastPositionOfTools(3, moved); }),
        "Ardeval::qnvSimulationPlayer::UpdateLastPositionOfTools: Could not update last tool-position! Index "
        "is not valid!");
    // A tool without a behaviour fails the update after the position is kept.
    std::map<std::int32_t, qnvAdditionalToolData::BehaviorMap> behaviors =
        list.additionalToolData.GetBehaviors();
    // Two ways to lack a behaviour: tool 1 has no entry at all, tool 2 has an entry with an empty
    // map. Both must give the same error, while tool 0 stays whole and still passes. The edits are
    // made on a copy and take effect with ReplaceBehaviors.
    behaviors.erase(1);
    behaviors[2].clear();
    list.additionalToolData.ReplaceBehaviors(behaviors);
    player.UpdateLastPositionOfTools(0, moved);
    for (const std::uint64_t tool : {std::uint64_t(1), std::uint64_t(2)})
    {
        EXPECT_EQ(ErrorText([&] { player.UpdateLastPositionOfTools(tool, tracetest::At(4, 5, 6)); }),
                  "Could not find behavior in qnvAdditionalToolData::GetToolBehavior!");
        // The position is stored before the behaviour check throws, so a caller that catches the
        // error finds the new position and not the old one.
        tracetest::ExpectSameFrame(tracetest::At(4, 5, 6), player.GetLastToolPosition(tool));
    }
}

// The same tool moving again after its behaviours changed: the check is made
// again, also where the last move's tool had them.
TEST(SimulationPlayer, TheBehaviourCheckFollowsTheToolData)
{
    qnvSimulationList list;
    Fill(list, 2, 0);
    qnvSimulationPlayer player(list);
    // Several updates with one tool, so that a check result remembered from the last move would
    // show up as a missing error once the tool data changes.
    for (int k = 0; k < 3; ++k)
        player.UpdateLastPositionOfTools(1, tracetest::At(float(k), 0, 0));
    std::map<std::int32_t, qnvAdditionalToolData::BehaviorMap> behaviors =
        list.additionalToolData.GetBehaviors();
    // Copied before the clear, as it is needed to restore the behaviours further down.
    const qnvAdditionalToolData::BehaviorMap kept = behaviors[1];
    behaviors[1].clear();
    list.additionalToolData.ReplaceBehaviors(behaviors);
    EXPECT_EQ(ErrorText([&] { player.UpdateLastPositionOfTools(1, tracetest::At(7, 0, 0)); }),
              "Could not find behavior in qnvAdditionalToolData::GetToolBehavior!");
    tracetest::ExpectSameFrame(tracetest::At(7, 0, 0), player.GetLastToolPosition(1));
    // Back again: the update passes, and fails once more after a clear.
    behaviors[1] = kept;
    list.additionalToolData.ReplaceBehaviors(behaviors);
    player.UpdateLastPositionOfTools(1, tracetest::At(8, 0, 0));
    player.UpdateLastPositionOfTools(1, tracetest::At(9, 0, 0));
    // Clear takes the behaviours of both tools: the update fails for tool 1, which moved last, and
    // for tool 0, which has not moved yet.
    list.additionalToolData.Clear();
    EXPECT_EQ(ErrorText([&] { player.UpdateLastPositionOfTools(1, tracetest::At(10, 0, 0)); }),
              "Could not find behavior in qnvAdditionalToolData::GetToolBehavior!");
    EXPECT_EQ(ErrorText([&] { player.UpdateLastPositionOfTools(0, tracetest::At(10, 0, 0)); }),
              "Could not find behavior in qnvAdditionalToolData::GetToolBehavior!");
}

// An element without a flag is left out, and the flags of one element are joined by commas inside
// its brackets. The order is fixed by element, not by when a flag was set: the shaft, set last,
// appears between flute and holder. With the last argument false the text ends after the tool
// number.
TEST(SimulationPlayer, DebugToolText)
{
    ArdevalUtil::qnvToolBehavior behavior;
    EXPECT_EQ(L"Tool 3", DebugToolText(3, behavior, true));
    behavior.Flute.RemovesMaterial = true;
    behavior.Holder.IsCollisionChecked = true;
    EXPECT_EQ(L"Tool 3, [flute: cuts], [holder: checked]", DebugToolText(3, behavior, true));
    behavior.Shaft.RemovesMaterial = true;
    behavior.Shaft.IsSafetyDistanceChecked = true;
    EXPECT_EQ(L"Tool 3, [flute: cuts], [shaft: cuts, safety checked], [holder: checked]",
              DebugToolText(3, behavior, true));
    EXPECT_EQ(L"Tool 3", DebugToolText(3, behavior, false));
}

// The axes are tried in the order 2, 0, 1 and the search ends at the first yes: with 0 and 2 both
// rotational, just 2 is asked. When none answers yes the axis is 0, the same value as a real hit
// on x, so stockIsRotational has to be read along with it.
TEST_F(SpindleAxis, DetectionPrefersZThenX)
{
    qnvTurningSpindleState state;
    g_rotational = {0, 2};
    state.DetectRotaryAxis(stock);
    EXPECT_EQ(2, state.rotaryAxis);
    EXPECT_TRUE(state.stockIsRotational);
    EXPECT_EQ(std::vector<int>{2}, g_asked);

    qnvTurningSpindleState none;
    g_rotational = {};
    g_asked.clear();
    none.DetectRotaryAxis(stock);
    EXPECT_EQ((std::vector<int>{2, 0, 1}), g_asked);
    EXPECT_EQ(0, none.rotaryAxis);
    EXPECT_FALSE(none.stockIsRotational);
}

TEST_F(SpindleAxis, UpdateWithTheCurrentAxisDoesNotTestAgain)
{
    qnvTurningSpindleState state;
    state.stockIsRotational = true;
    // A new state already has axis 0, so this call changes nothing and the flag set by hand
    // survives. Moving to axis 1 asks the symmetry test once, and its no replaces the flag.
    state.UpdateRotaryAxis(0, stock);
    EXPECT_TRUE(g_asked.empty());
    EXPECT_TRUE(state.stockIsRotational);
    state.UpdateRotaryAxis(1, stock);
    EXPECT_EQ(std::vector<int>{1}, g_asked);
    EXPECT_FALSE(state.stockIsRotational);
    // With the stock not rotational the spindle counts as off, and the axis reported is 0 although
    // the update named axis 1.
    EXPECT_EQ(0, GetTurningRotaryAxis(stock, &state));
    EXPECT_FALSE(IsTurningSpindleOn(stock, &state));
}
} // namespace simulation_player_test
