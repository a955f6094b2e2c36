/*
 * Checks a simulation list through its parts: tools, moves, events and the additional data kept
 * for its tools. Most tests fill a list with MillTool and AppendMoves, then query it or apply
 * events through a ReplayContext whose pointers select the list, stock, spindle state or wire
 * plane to act on. MarkEvent and ResetRecordingStock turn a replay into text logs that can be
 * compared. The order of appends matters, because events and tool behaviours are filed under move
 * indices, and some of them take the move count at the time of the call.
 */
#include "EngineToolTestSupport.h"
#include "RecordingWorkpiece.h"
#include "ToolTraceTestSupport.h"

#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace simulation_list_test
{
using namespace Ardeval;

namespace
{
using enginetooltest::ErrorText;

// Each call allocates a new tool, so changing one entry cannot affect another. The caller picks
// uniqueId, and it need not match the index in the list: one test puts a tool with uniqueId 7 at
// index 0.
qnvToolPointer MillTool(int uniqueId)
{
    return qnvToolPointer(new qnvTool(enginetooltest::MakeGeneric(1, 1, 0, 1), uniqueId, 20));
}

qnvToolPointer FailingTool(int uniqueId)
{
    using namespace enginetooltest;
    // An extruded flute outside the XZ plane has no additional data.
    cadcam::qnPlanarProfile profile;
    profile.contours.push_back(geometry_test::PolygonContour<double>({{0, 0}, {2, 0}, {2, 3}, {0, 3}}));
    // The normal along Z is what puts the profile outside the XZ plane; the extrusion of 4 runs
    // along the same axis.
    profile.normal = cadcam::qn3dPoint<double>(cadcam::qnTPoint3d<double>(0, 0, 1));
    const cadcam::qnExtrudedSolidDefinition<double> solid(
        profile, cadcam::qn3dPoint<double>(cadcam::qnTPoint3d<double>(0, 0, 4)), kMm);
    // The constructor takes the lists in reverse, so lists[0] becomes its fourth argument, the
    // place for the flute. The other three stay empty.
    PartsList lists[4];
    lists[0].emplace_back(PartOf<cadcam::qnCuttingPartDefinition<double>>(solid), Translation(0, 0, 0));
    return qnvToolPointer(new qnvTool(
        ToolPointer(new cadcam::qnGenericTool(lists[3], lists[2], lists[1], lists[0], kMm)), uniqueId, 20));
}

// All moves run from the origin to x = 1, so they differ only in tool and sequence number.
void AppendMoves(qnvSimulationList& list, int count, std::int64_t tool)
{
    for (int i = 0; i < count; ++i)
    {
        qnvAdditionalMoveParameters parameters;
        parameters.toolIdx = tool;
        // Read before the append, so numbers start at 0 and run on across calls: calls for 2 and
        // then 1 moves give 0, 1, 2.
        parameters.sequenceNumber = static_cast<std::int32_t>(list.GetMoveCount());
        list.AppendMove(qnvGeneralLinearToolTrace(tracetest::At(0, 0, 0), tracetest::At(1, 0, 0)),
                        parameters);
    }
}

// Writes its mark into a shared log when applied.
class MarkEvent final : public SimulationEvent
{
public:
    MarkEvent(std::vector<std::string>& log, std::string mark) : m_log(log), m_mark(std::move(mark)) {}
    void Apply(const ReplayContext& context) override
    {
        m_log.push_back(m_mark + "@" + std::to_string(context.moveIndex));
    }

private:
    // Only a reference is held, so the log has to outlive every call to Apply.
    std::vector<std::string>& m_log;
    std::string m_mark;
};

class ResetRecordingStock : public stocktest::RecordingWorkpiece
{
public:
    // The tool arrives as the address of a 64-bit number and is read during the call, so no
    // pointer is kept. The entry is tool:division/count; tool 1 in the first of three divisions
    // gives "1:0/3".
    void ResetIntersectionStructure(void* tool, const FieldInterleaving& interleaving) override
    {
        resets.push_back(std::to_string(*static_cast<std::uint64_t*>(tool)) + ":" +
                         std::to_string(interleaving.divisionNumber) + "/" +
                         std::to_string(interleaving.divisionCount));
    }
    std::vector<std::string> resets;
};
} // namespace

TEST(SimulationList, ToolListRangesAndErrors)
{
    qnvSimulationList list;
    list.AppendTool(MillTool(0));
    list.AppendTool(MillTool(1));
    EXPECT_EQ(2u, list.tools.GetToolRange(0, 2).size());
    // The end is exclusive, and an empty range right behind the last tool is still valid.
    EXPECT_EQ(0u, list.tools.GetToolRange(2, 2).size());
    // Also empty, but it begins beyond the count of 2, so it is refused.
    EXPECT_EQ(ErrorText([&] { list.tools.GetToolRange(3, 3); }),
              "Ardeval::qnvToolList::GetToolRange: Range out of bound!");
    EXPECT_EQ(ErrorText([&] { list.tools.GetToolRange(2, 1); }),
              "Ardeval::qnvToolList::GetToolRange: Begin bigger than end!");
    // With two tools, 2 is the first invalid index.
    EXPECT_EQ(ErrorText([&] { list.tools.GetToolEntry(2); }),
              "Could not get tool-entry from tool-list! Index is not valid!");
    EXPECT_EQ(ErrorText([&] { list.AppendTool(qnvToolPointer()); }),
              "Ardeval::qnvToolList::AppendTool: Can't append null-pointer to tool-list!");
    EXPECT_EQ(ErrorText([&] { list.events.AddEvent(EventPointer(), 0); }),
              "Ardeval::qnvEventList::AddEvent: Cannot attach null event!");
}

// A copy whose tools are written (behaviour events) leaves the original's alone.
TEST(SimulationList, OwnToolCopiesKeepEveryEntryField)
{
    qnvSimulationList list;
    list.AppendTool(MillTool(7));
    qnvTool& original = list.tools.GetToolEntry(0);
    // These values differ from those of a new tool, so a copy that rebuilt the entry instead of
    // taking over its fields would be noticed.
    original.id = 3;
    original.cuttingParts[2] = false;
    original.moveModes[1] = false;
    original.behavior.Flute.RemovesMaterial = true;

    qnvToolList copy;
    // This tool has to disappear: CopyOwnTools replaces the content, so the count afterwards is 1,
    // not 2.
    copy.AppendTool(MillTool(9));
    copy.CopyOwnTools(list.tools);
    ASSERT_EQ(1u, copy.GetCount());
    qnvTool& tool = copy.GetToolEntry(0);
    EXPECT_NE(&tool, &original);
    // The entries are separate objects, but both still refer to the same underlying tool.
    EXPECT_EQ(tool.GetToolPtr().Get(), original.GetToolPtr().Get());
    EXPECT_EQ(7, tool.uniqueId);
    EXPECT_EQ(original.toolType, tool.toolType);
    EXPECT_EQ(3, tool.id);
    EXPECT_FALSE(tool.cuttingParts[2]);
    EXPECT_TRUE(tool.cuttingParts[0]);
    EXPECT_FALSE(tool.moveModes[1]);
    EXPECT_TRUE(tool.behavior.Flute.RemovesMaterial);
    tool.behavior.Flute.RemovesMaterial = false;
    EXPECT_TRUE(original.behavior.Flute.RemovesMaterial);
}

TEST(SimulationList, ToolWhoseDataFailsIsNotKept)
{
    qnvSimulationList list;
    list.AppendTool(MillTool(0));
    // Only the presence of an error is checked, not its wording.
    EXPECT_NE(ErrorText([&] { list.AppendTool(FailingTool(1)); }), "");
    EXPECT_EQ(1u, list.tools.GetCount());
    // The next tool takes the free index and finds its own data there.
    list.AppendTool(MillTool(1));
    EXPECT_EQ(2u, list.tools.GetCount());
    EXPECT_NO_THROW(list.additionalToolData.GetToolData(1));
    EXPECT_NO_THROW(list.additionalToolData.GetToolBehavior(0, 1));
}

TEST(SimulationList, BehaviourRecordedFromTheCurrentMove)
{
    qnvSimulationList list;
    list.AppendTool(MillTool(0));
    AppendMoves(list, 3, 0);
    qnvToolPointer second = MillTool(1);
    // Set before AppendTool, which records the behaviour the tool has at that moment.
    second->behavior.EccentricMode = 7;
    list.AppendTool(second);
    // Three moves exist when the second tool is appended, so its behaviour starts at move 3 and a
    // look-up at move 2 finds nothing.
    EXPECT_EQ(ErrorText([&] { list.additionalToolData.GetToolBehavior(2, 1); }) != "", true);
    EXPECT_EQ(7, list.additionalToolData.GetToolBehavior(3, 1).EccentricMode);
}

TEST(SimulationList, RememberActiveToolBaseFilesUnderTheMoveCount)
{
    qnvSimulationList list;
    list.AppendTool(MillTool(0));
    AppendMoves(list, 4, 0);
    // One tool is in the list, yet 1 is accepted: the upper bound is the tool count itself, and 2
    // is the first value refused.
    list.RememberActiveToolBase(1);
    EXPECT_EQ(ErrorText([&] { list.RememberActiveToolBase(2); }),
              "Ardeval::qnvSimulationList::RememberActiveToolBase: Active tool-base-index is out of range "
              "and can't "
              "be saved!");
    // The refused call must not leave an event behind.
    ASSERT_EQ(1u, list.events.GetCount());
    // The four moves have indices 0 to 3, so the event sits where the next appended move will be.
    EXPECT_EQ(4u, list.events.GetEntries().begin()->index);
    EXPECT_TRUE(list.events.GetEntries().begin()->event->IsToolChangeEvent());
}

TEST(SimulationList, EventsReplayInFilingOrderAtTheirIndex)
{
    qnvSimulationList list;
    std::vector<std::string> log;
    // Filed out of index order on purpose, with "a" at 2 between two events at 5.
    list.events.AddEvent(EventPointer(new MarkEvent(log, "b")), 5);
    list.events.AddEvent(EventPointer(new MarkEvent(log, "a")), 2);
    list.events.AddEvent(EventPointer(new MarkEvent(log, "c")), 5);
    list.events.AddEvent(EventPointer(new MarkEvent(log, "d")), 5);
    EXPECT_EQ(2u, list.events.GetNextEventIndex(0));
    // The search skips the event at 2 and finds the next occupied index; from 6 on there is none.
    EXPECT_EQ(5u, list.events.GetNextEventIndex(3));
    EXPECT_EQ(qnvEventList::kNoEvent, list.events.GetNextEventIndex(6));

    ReplayContext context;
    context.simulationList = &list;
    context.moveIndex = 5;
    list.events.ApplyEvents(context);
    EXPECT_EQ((std::vector<std::string>{"b@5", "c@5", "d@5"}), log);
    // Interleaved: shared events still once.
    log.clear();
    // Four divisions, with the context at number 0.
    context.interleaving = FieldInterleaving(4, 0);
    list.events.ApplyEvents(context);
    EXPECT_EQ((std::vector<std::string>{"b@5", "c@5", "d@5"}), log);
}

TEST(SimulationList, ToolChangeResetsEveryInterleavingWithTheToolOfTheMove)
{
    qnvSimulationList list;
    list.AppendTool(MillTool(0));
    list.AppendTool(MillTool(1));
    // Moves 0 and 1 use tool 0, move 2 uses tool 1.
    AppendMoves(list, 2, 0);
    AppendMoves(list, 1, 1);
    ResetRecordingStock stock;
    list.events.AddEvent(EventPointer(new ToolChangeEvent()), 2);
    list.events.AddEvent(EventPointer(new ToolChangeEvent()), 3);

    ReplayContext context;
    context.simulationList = &list;
    context.stock = &stock;
    context.moveIndex = 2;
    context.interleaving = FieldInterleaving(3, 0);
    list.events.ApplyEvents(context);
    // One event at move 2 resets all three divisions, although the context names only division 0,
    // and does so with tool 1, the tool of move 2.
    EXPECT_EQ((std::vector<std::string>{"1:0/3", "1:1/3", "1:2/3"}), stock.resets);
    // At the move count the tool is the number of tools.
    stock.resets.clear();
    context.moveIndex = 3;
    // The default is a single division with number 0, hence "0/1" in the log.
    context.interleaving = FieldInterleaving();
    list.events.ApplyEvents(context);
    EXPECT_EQ((std::vector<std::string>{"2:0/1"}), stock.resets);
}

TEST(SimulationList, BehaviourEventChangesTheToolOfItsMove)
{
    qnvSimulationList list;
    list.AppendTool(MillTool(0));
    AppendMoves(list, 2, 0);
    ArdevalUtil::qnvToolBehavior behavior;
    behavior.EccentricMode = 9;
    SetToolBehaviorEvent event(behavior);
    ReplayContext context;
    context.simulationList = &list;
    // This case has to come first: once the event has taken effect at move 1, the mode would
    // already be 9.
    context.moveIndex = 2; // the move count: nothing
    event.Apply(context);
    EXPECT_NE(9, list.tools.GetToolEntry(0).behavior.EccentricMode);
    context.moveIndex = 1;
    event.Apply(context);
    EXPECT_EQ(9, list.tools.GetToolEntry(0).behavior.EccentricMode);
}

TEST(SimulationList, TurningEventsNeedTheThreeDirectionStock)
{
    qnvSimulationList list;
    stocktest::RecordingWorkpiece stock;
    qnvTurningSpindleState state;
    // Set by hand so that a reset taking effect would show.
    state.turningDetected = true;
    ReplayContext context;
    context.simulationList = &list;
    context.stock = &stock;
    context.spindleState = &state;
    SetTurningSpindleModeEvent(0).Apply(context);
    SetTurningRotaryAxisEvent(2).Apply(context);
    ResetTurningSpindleModeEvent().Apply(context);
    // The events ask for mode 0 and axis 2, but this stock is not a three direction one, so
    // neither value arrives.
    EXPECT_EQ(2, state.mode);
    EXPECT_EQ(0, state.rotaryAxis);
    EXPECT_TRUE(state.turningDetected);
}

TEST(SimulationList, WirePlaneAndChunkEvents)
{
    qnvSimulationList list;
    WirePlaneInterpolation plane;
    ReplayContext context;
    context.simulationList = &list;
    context.wirePlane = &plane;
    // The upper limit comes before the lower one in the constructor: 5 ends up in high, -1 in low.
    SetWirePlaneInterpolationEvent(cadcam::qnTPoint3d<float>(1, 2, 3), 5.0f, -1.0f).Apply(context);
    EXPECT_EQ(-1.0f, plane.low);
    EXPECT_EQ(5.0f, plane.high);
    EXPECT_EQ(2.0f, plane.point.y);

    DeleteOrKeepChunksEvent chunks;
    chunks.keep = true;
    // The context has no stock. When zoomed the event passes without needing one; otherwise it
    // reports an error.
    context.zoomed = true;
    EXPECT_NO_THROW(chunks.Apply(context));
    context.zoomed = false;
    EXPECT_NE(ErrorText([&] { chunks.Apply(context); }), "");
}

TEST(SimulationList, WireAnalyzerCases)
{
    using namespace enginetooltest;
    const cadcam::qnWireSolidDefinition<double> infinite(1.0, 10.0, kMm, 1);
    PartsList lists[4];
    lists[0].emplace_back(PartOf<cadcam::qnCuttingPartDefinition<double>>(infinite), Translation(0, 0, 0));
    const cadcam::qnGenericTool wire(lists[3], lists[2], lists[1], lists[0], kMm);
    using Q = MATH::Quaternion<float>;
    // Axis (0, sqrt(0.75), 0.5) at the start, vertical at the end.
    const float half = std::acos(0.5f) / 2;
    // A quaternion takes half the angle: acos(0.5) is 60 degrees, so the cosine and sine of 30
    // degrees tilt the axis about X until its Z component is 0.5.
    const Q tilted(std::cos(half), std::sin(half), 0, 0);

    qnvWireAnalyzer analyzer;
    analyzer.AnalyzeMove(qnvGeneralLinearToolTrace(tracetest::At(0, 0, 0, tilted), tracetest::At(1, 0, 0)),
                         wire);
    EXPECT_TRUE(analyzer.infiniteWireSeen);
    // A tilt of 60 degrees does not count as strong, but it is enough to rule out a vertical wire.
    EXPECT_FALSE(analyzer.strongTilt);
    EXPECT_FALSE(analyzer.allVertical);
    EXPECT_TRUE(analyzer.IsInfiniteWireOnly());

    // The named pointer keeps the tool alive while the reference below is in use.
    const GenericPointer otherTool = MakeGeneric(1, 0, 0, 0);
    const cadcam::qnGenericTool& other = *otherTool;
    analyzer.AnalyzeMove(qnvGeneralLinearToolTrace(tracetest::At(0, 0, 0), tracetest::At(1, 0, 0)), other);
    EXPECT_TRUE(analyzer.analysisStopped);
    // Half the angle again: 1.4 radians, about 80 degrees, steeper than the first tilt. strongTilt
    // still stays false, because the tool before it stopped the analysis.
    const Q flat(std::cos(0.7f), std::sin(0.7f), 0, 0);
    analyzer.AnalyzeMove(qnvGeneralLinearToolTrace(tracetest::At(0, 0, 0, flat), tracetest::At(1, 0, 0)),
                         wire);
    EXPECT_FALSE(analyzer.strongTilt);
    EXPECT_FALSE(analyzer.IsInfiniteWireOnly());
}

TEST(SimulationList, ClearAndCopy)
{
    qnvSimulationList list;
    list.AppendTool(MillTool(0));
    AppendMoves(list, 3, 0);
    list.RememberActiveToolBase(0);
    // Taken before Clear, so the checks on the copy show that it shares no content with the
    // emptied list.
    const qnvSimulationList copy(list);
    EXPECT_EQ(3u, copy.GetMoveCount());
    EXPECT_EQ(1u, copy.events.GetCount());
    EXPECT_NO_THROW(copy.additionalToolData.GetToolData(0));
    list.Clear();
    EXPECT_EQ(0u, list.GetMoveCount());
    EXPECT_EQ(0u, list.tools.GetCount());
    EXPECT_EQ(0u, list.events.GetCount());
    EXPECT_EQ(1u, copy.tools.GetCount());
}
// Behaviours that change in the middle of runs of moves of two tools: a
// parallel run ends at the first eccentric move, as each move's own look-up
// says.
TEST(SimulationList, ParallelRunsEndAtTheFirstEccentricMove)
{
    qnvSimulationList list;
    list.AppendTool(MillTool(0));
    list.AppendTool(MillTool(1));
    ArdevalUtil::qnvToolBehavior eccentric, plain;
    eccentric.EccentricMode = 1;
    // Tool 1 eccentric from move 7 to 12 and from 25, tool 0 from 31 to 33.
    const struct
    {
        // Entries must be sorted by move, since the loop below walks them once with a single
        // index.
        std::uint64_t move;
        int tool;
        bool eccentric;
    } changes[] = {{7, 1, true}, {12, 1, false}, {25, 1, true}, {31, 0, true}, {33, 0, false}};
    std::size_t next = 0;
    for (int i = 0; i < 40; ++i)
    {
        while (next < std::size(changes) && changes[next].move == static_cast<std::uint64_t>(i))
        {
            // Recorded before move i is appended, so the change already holds for that move.
            list.additionalToolData.SetToolBehavior(changes[next].move, changes[next].tool,
                                                    changes[next].eccentric ? eccentric : plain);
            ++next;
        }
        // The tool switches every three moves: 0 to 2 use tool 0, 3 to 5 tool 1, 6 to 8 tool 0
        // again.
        AppendMoves(list, 1, (i / 3) % 2);
    }
    stocktest::RecordingWorkpiece stock;
    // Each start is tried with an empty run, a single move, up to nine moves and everything to the
    // end.
    for (std::int64_t from = 0; from < 40; ++from)
        for (const std::int64_t stop :
             {from, from + 1, std::min<std::int64_t>(from + 9, 40), std::int64_t(40)})
        {
            // A plain search serves as reference: the result is the first eccentric move, or stop
            // if there is none. Assigning expected also ends the loop, since a is below stop.
            std::int64_t expected = stop;
            for (std::int64_t a = from; a < stop && expected == stop; ++a)
            {
                const qnvToolMove& move = list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(a));
                // Behaviours are looked up by uniqueId, which equals the list index for these two
                // tools.
                const int tool = list.tools.GetToolEntryOfMove(move.GetParameters()).uniqueId;
                if (list.additionalToolData.GetToolBehavior(static_cast<std::uint64_t>(a), tool)
                        .EccentricMode == 1)
                    expected = a;
            }
            EXPECT_EQ(expected, qnvMultipleMoveSimulation::EndOfParallelRun(list, from, stop, stock))
                << from << "-" << stop;
        }
    // The change at 7 has no effect on moves 7 and 8, which use tool 0.
    EXPECT_EQ(9, qnvMultipleMoveSimulation::EndOfParallelRun(list, 0, 40, stock))
        << "tool 1's first move from 7";
    // Tool 1 is plain again from 12, and moves 25 and 26 belong to tool 0, so the run reaches 27.
    EXPECT_EQ(27, qnvMultipleMoveSimulation::EndOfParallelRun(list, 12, 40, stock))
        << "tool 1's first move from 25";
}
} // namespace simulation_list_test
