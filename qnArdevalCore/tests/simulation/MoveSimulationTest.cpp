/*
 * Runs single moves through the move simulation against a recording road and workpiece, and checks
 * which tool elements make a pass, in which order, with what offset and with which flag words.
 * Fixture keeps the tool, its behaviour, the callbacks and the simulation records together, and
 * Simulate turns two frames into one move. The records last from move to move, so a later move in
 * a test can depend on where an earlier one cut or on a cut it left queued. The road log is
 * reached through a global accessor and also grows from move to move, so tests clear its cuts
 * before looking at a further move. A few tests leave the fixture aside and call post-processing,
 * element selection or the stored flag layout directly.
 */
#include "EngineToolTestSupport.h"
#include "RecordingRoad.h"
#include "RecordingWorkpiece.h"
#include "ToolTraceTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/simulation/qnvMoveSimulation.h>
#include <qnArdevalCore/stock/qnSweepBBoxMove.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace move_simulation_test
{
using namespace Ardeval;
namespace ms = Ardeval::qnvMoveSimulation;
using Behavior = ArdevalUtil::qnvToolBehavior;
using Q = MATH::Quaternion<float>;

namespace
{
using enginetooltest::ErrorText;

// A revolved tool of a flute, a shaft and a holder on a stock that is neither
// 3-axis nor three-direction; every pass goes to the recording road.
struct Fixture
{
    Fixture() : tool(enginetooltest::ToolPointer(enginetooltest::MakeGeneric(1, 1, 0, 1)), 2, 20)
    {
        data.PrecomputeNewTool(tool);
        roadtest::Log().Clear();
        // The twelve callbacks fall into three groups of four: 0 to 3 for cuts, 4 to 7 for
        // collisions, 8 to 11 for engagement. For k = 2 the entries used are 2, 6 and 10.
        for (int k = 0; k < 4; ++k)
        {
            context.cutCallbacks[k] = &callbacks[k];
            context.collisionCallbacks[k] = &callbacks[4 + k];
            context.engagementCallbacks[k] = &callbacks[8 + k];
        }
        // The context holds plain pointers to members of this object, so a copied fixture would
        // still point into the one it was copied from.
        context.workpiece = &stock;
        context.additionalToolData = &data;
        context.records = &records;
        context.roads = &roadtest::RecordingRoads();
        context.toolMinimalTolerance = 0.01f;
        context.settings = ms::SimulationSettings();
        SetBehavior(true, false, false);
    }
    void SetBehavior(bool cuts, bool checked, bool safety)
    {
        Behavior b;
        // The loop goes over the addresses of the members, so the writes land in b itself. All
        // four element kinds get the same three switches.
        for (ArdevalUtil::qnvToolElementBehavior* e : {&b.Flute, &b.Shaft, &b.Arbor, &b.Holder})
        {
            e->RemovesMaterial = cuts;
            e->IsCollisionChecked = checked;
            e->IsSafetyDistanceChecked = safety;
        }
        SetBehavior(b);
    }
    void SetBehavior(const Behavior& b) { data.SetToolBehavior(0, tool.uniqueId, b); }
    // A number of -2 stands for the running count, which leaves -1 free to be passed on as a real
    // negative move number.
    ms::MoveResult Simulate(const MATH::Frame<float>& from, const MATH::Frame<float>& to, bool rapid = false,
                            int number = -2)
    {
        qnvAdditionalMoveParameters parameters;
        parameters.sequenceNumber = number == -2 ? moveCount : number;
        parameters.rapid = rapid;
        // Counted before the simulation runs, so a move that throws still uses up its number, as
        // does a move given an explicit one.
        ++moveCount;
        const qnvToolMove move(qnvGeneralLinearToolTrace(from, to), parameters, 0u);
        ms::MoveResult result;
        ms::SimulateMove(move, tool, context, FieldInterleaving(), scratch, result);
        return result;
    }
    ms::MoveResult AlongX(float from, float to, bool rapid = false)
    {
        return Simulate(tracetest::At(from, 0, 0), tracetest::At(to, 0, 0), rapid);
    }
    // The element indices the road saw, in order.
    std::string Passes() const
    {
        // One word per recorded pass, "m" for a cut and "c" for a collision check, followed by the
        // element index: a cut by element 2 and then a check of element 0 gives "m2 c0".
        std::string s;
        for (const roadtest::Cut& c : roadtest::Log().cuts)
            s += std::string(s.empty() ? "" : " ") + (c.collisionCheck ? "c" : "m") +
                 std::to_string(c.element);
        return s;
    }

    qnvTool tool;
    qnvAdditionalToolData data;
    stocktest::RecordingWorkpiece stock;
    roadtest::SilentCallback callbacks[12];
    ms::MoveSimulationRecords records;
    ms::Context context;
    ms::Scratch scratch;
    int moveCount = 0;
};

const Q kDown(0, 1, 0, 0); // the tool axis turned onto -Z
} // namespace

TEST(MoveSimulation, BehaviourWithEveryElementOffTouchesNothing)
{
    Fixture f;
    f.SetBehavior(false, false, false);
    const ms::MoveResult result = f.AlongX(0, 10);
    EXPECT_TRUE(result == ms::MoveResult());
    EXPECT_TRUE(roadtest::Log().cuts.empty());
    // Every callback still hears of the move.
    for (const auto& c : f.callbacks)
        EXPECT_EQ(1, c.moves.load());
}

TEST(MoveSimulation, ElementOrderSidewaysAndPlunging)
{
    Fixture f;
    // With the axis in its default direction a sideways move takes the elements from the holder
    // down to the flute. The same kind of move with the axis turned over reverses that.
    f.AlongX(0, 10);
    EXPECT_EQ("m2 m1 m0", f.Passes());
    roadtest::Log().cuts.clear();
    // The axis turned downwards: flutes first.
    f.Simulate(tracetest::At(0, 0, 0, kDown), tracetest::At(5, 0, 0, kDown));
    EXPECT_EQ("m0 m1 m2", f.Passes());
    roadtest::Log().cuts.clear();
    // Plunging along the axis.
    f.Simulate(tracetest::At(0, 0, 10), tracetest::At(0, 0, 0));
    EXPECT_EQ("m0 m1 m2", f.Passes());
}

TEST(MoveSimulation, ResultWordsAndMoveFlags)
{
    Fixture f;
    roadtest::Log().cutFlags = 1u | 8u | 16u;
    const ms::MoveResult result = f.AlongX(0, 10);
    // bit 0 intersected, 2 changed, 4 from r bit 3, 5 from r bit 4.
    EXPECT_EQ(1u | 4u | 16u | 32u, result.flags);
    // The word for the whole move equals the flute's own word, so the translated bits appear at
    // both levels.
    EXPECT_EQ(result.flags, result.elementFlags[0]);
    EXPECT_EQ(0u, result.elementFlags[2]);
    EXPECT_EQ(10.0f, result.changedBox.max.x);
    // Stored: bit 0 from bit 2, bits 8 and 9 from bits 4 and 5.
    EXPECT_EQ(1u | 256u | 512u, ms::MoveFlagsFromResult(result));
}

// A run's flags replace each of its moves' words from the first index on, in
// the stored layout; the moves before and after keep theirs.
TEST(MoveSimulation, RunFlagsReplaceTheRunsMovesWords)
{
    qnvMoveList moves;
    for (int i = 0; i < 6; ++i)
    {
        qnvAdditionalMoveParameters parameters;
        parameters.sequenceNumber = i;
        moves.AppendMove(qnvGeneralLinearToolTrace(tracetest::At(0, 0, 0), tracetest::At(float(i + 1), 0, 0)),
                         parameters);
        // All bits are set beforehand, so a stored bit that was merely added to, and not replaced,
        // would show up in the comparison.
        moves.GetMoveUnsafe(i).SetFlags(0xffffffffu);
    }
    std::vector<ms::MoveResult> results(3);
    results[0].flags = 1u << 2;
    results[1].flags = 1u << 1;
    // Bits 3 to 8 are set. Bit 3 gives 0x4, bits 4 and 5 give 0x300, and bits 6 to 8 give 0x70000,
    // which together make the 0x70304 expected for move 4.
    results[2].flags = 0x1f8u;
    // Three results from index 2 on cover moves 2, 3 and 4, so moves 0, 1 and 5 must keep all
    // their bits.
    ms::SetMoveFlagsFromResults(moves, 2, results);
    // Bits 2, 1 and 3 go to 0, 1 and 2; 4 and 5 to 8 and 9; 6 to 8 to 16 to 18.
    const std::uint32_t expected[6] = {0xffffffffu, 0xffffffffu, 0x1u, 0x2u, 0x70304u, 0xffffffffu};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], moves.GetMoveUnsafe(i).GetFlags()) << "move " << i;
}

TEST(MoveSimulation, NegativeMoveNumberRefusedBeforeAnyCallback)
{
    Fixture f;
    // The number is checked before any work is done, so a refused move leaves no trace in the
    // callbacks or the road log.
    EXPECT_EQ(ErrorText([&] { f.Simulate(tracetest::At(0, 0, 0), tracetest::At(1, 0, 0), false, -1); }),
              "Unexpected negative move-number in qnvMoveSimulation::PreProcessingForAdditionalFeatures!");
    for (const auto& c : f.callbacks)
        EXPECT_EQ(0, c.moves.load());
    EXPECT_TRUE(roadtest::Log().cuts.empty());
}

TEST(MoveSimulation, SafetyAndCollisionPasses)
{
    Fixture f;
    // The safety distance enlarges the flute and the tolerance shrinks it, which is why the two
    // flute passes below have offsets of 0.5 and -0.25.
    f.context.safetyDistances.flute = 0.5f;
    f.context.tolerances.flute = 0.25f;
    f.SetBehavior(false, true, true);
    roadtest::Log().collisionFlags = 1u;
    const ms::MoveResult result = f.Simulate(tracetest::At(0, 0, 0, kDown), tracetest::At(5, 0, 0, kDown));
    // Per element: the safety pass, then the collision pass.
    EXPECT_EQ("c0 c0 c1 c1 c2 c2", f.Passes());
    EXPECT_EQ(0.5f, roadtest::Log().cuts[0].offset);
    EXPECT_EQ(-0.25f, roadtest::Log().cuts[1].offset);
    // Each of the two checks sets its own bit in the element's word. Bit 0 stays clear because no
    // cutting pass ran.
    EXPECT_EQ(2u | 8u, result.elementFlags[0]);
    // Nothing removes material: no box.
    EXPECT_FALSE(result.changedBox.IsInitialized());
}

TEST(MoveSimulation, CollisionCheckedFluteWithoutTheFullElementCut)
{
    Fixture f;
    f.SetBehavior(true, true, false);
    f.context.tolerances.flute = 0.25f;
    // Every element both cuts and is checked here. With this switch off a single pass per element
    // does both jobs, so three passes are logged and none of them is a plain cut.
    f.context.settings.cutWithFullCollisionElement = false;
    f.Simulate(tracetest::At(0, 0, 0, kDown), tracetest::At(5, 0, 0, kDown));
    // Only the shrunk collision pass removes material.
    EXPECT_EQ("c0 c1 c2", f.Passes());
    EXPECT_TRUE(roadtest::Log().cuts[0].removesMaterial);
}

TEST(MoveSimulation, RapidSplitAtTheAccelerationTolerance)
{
    Fixture f;
    f.SetBehavior(true, false, false);
    f.context.tolerances.rapidAcceleration = 4.0f;
    f.context.tolerances.rapid = 0.5f;
    // This cut ends at 0 and gives the rapid a position to continue from. The next test has no
    // such cut, and its rapid is not split.
    f.Simulate(tracetest::At(-5, 0, 0, kDown), tracetest::At(0, 0, 0, kDown));
    // Cleared so that entry 0 below belongs to the rapid and not to the cut before it.
    roadtest::Log().cuts.clear();
    // Continues from the last cut: the first 4 mm cut, the rest checked.
    f.Simulate(tracetest::At(0, 0, 0, kDown), tracetest::At(10, 0, 0, kDown), true);
    const std::vector<roadtest::Cut> cuts = roadtest::Log().cuts;
    // Further passes may follow for the other elements, so only a lower bound is asserted. It has
    // to stop the test, because entries 0 and 1 are read next.
    ASSERT_GE(cuts.size(), 2u);
    EXPECT_FALSE(cuts[0].collisionCheck);
    EXPECT_NEAR(0.0f, cuts[0].startX, 1e-5f);
    EXPECT_NEAR(4.0f, cuts[0].endX, 1e-4f);
    EXPECT_TRUE(cuts[1].collisionCheck);
    // The check takes over where the cut stopped: of the 10 mm, 0 to 4 is cut and 4 to 10 is
    // checked, the latter shrunk by the rapid tolerance of 0.5.
    EXPECT_NEAR(4.0f, cuts[1].startX, 1e-4f);
    EXPECT_NEAR(10.0f, cuts[1].endX, 1e-5f);
    EXPECT_EQ(-0.5f, cuts[1].offset);
}

TEST(MoveSimulation, RapidStartingElsewhereIsCheckedWhole)
{
    Fixture f;
    f.SetBehavior(false, false, false);
    Behavior b;
    b.Holder.IsCollisionChecked = true; // the holder removes nothing
    f.SetBehavior(b);
    f.context.tolerances.rapidAcceleration = 4.0f;
    f.Simulate(tracetest::At(0, 0, 0, kDown), tracetest::At(10, 0, 0, kDown), true);
    // A single pass from 0 to 10 shows that the acceleration length of 4 did not divide this move.
    ASSERT_EQ(1u, roadtest::Log().cuts.size());
    EXPECT_TRUE(roadtest::Log().cuts[0].collisionCheck);
    EXPECT_EQ(0.0f, roadtest::Log().cuts[0].startX);
    EXPECT_EQ(10.0f, roadtest::Log().cuts[0].endX);
}

TEST(MoveSimulation, DelayedCutReportedByTheLaterMoveOrTheFlush)
{
    Fixture f;
    Behavior b;
    // Only the flute is switched on, so each pass in the log belongs to element 0.
    b.Flute.RemovesMaterial = true;
    f.SetBehavior(b);
    // Rapid flute moves are collision-checked whole (no acceleration length)
    // and then cut; a move shorter than its collision offset is delayed.
    f.context.tolerances.rapid = 1.0f;
    roadtest::Log().cutFlags = 1u;
    // The move is 0.5 long and the rapid tolerance is 1, so the check runs at once while the cut
    // goes into the records, and the result does not report an intersection yet.
    const ms::MoveResult first =
        f.Simulate(tracetest::At(0, 0, 0, kDown), tracetest::At(0.5f, 0, 0, kDown), true);
    EXPECT_EQ("c0", f.Passes());
    EXPECT_EQ(0u, first.flags & 1u);
    EXPECT_FALSE(ms::HasNoDelayedCuts(f.records));
    // Ending 1 away from the queued end is not due; farther is.
    EXPECT_EQ(0u, f.Simulate(tracetest::At(0.5f, 0, 0, kDown), tracetest::At(1.5f, 0, 0, kDown), true).flags &
                      1u);
    // Ends 19.5 away from the queued end, so the waiting cut is carried out during this move and
    // the queue is empty afterwards.
    const ms::MoveResult later = f.AlongX(1.5f, 20);
    EXPECT_EQ(1u, later.elementFlags[0] & 1u);
    EXPECT_TRUE(ms::HasNoDelayedCuts(f.records));

    // A queued cut left at the end of the moves is performed by the flush.
    roadtest::Log().cuts.clear();
    f.Simulate(tracetest::At(20, 0, 0, kDown), tracetest::At(20.5f, 0, 0, kDown), true);
    EXPECT_FALSE(ms::HasNoDelayedCuts(f.records));
    // The flush needs no further move: it takes the queued cuts from the records and runs them on
    // the given stock and road.
    const ms::MoveResult flushed =
        ms::FlushPendingCuts(f.records, f.stock, f.context.intersectionSettings, roadtest::RecordingRoads());
    EXPECT_TRUE(ms::HasNoDelayedCuts(f.records));
    // Bit 0 for the intersection and bit 2 for the changed stock, 1 + 4 = 5.
    EXPECT_EQ(5u, flushed.elementFlags[0]);
    // The check comes from the rapid itself, the cut from the flush.
    EXPECT_EQ("c0 m0", f.Passes());
}

TEST(MoveSimulation, PostProcessingRefusesInconsistentBoxes)
{
    qnvExtFieldWorkpiece stock;
    ms::MoveResult changed;
    // Bit 2 says that the stock changed, and such a result must carry exactly one box: none is
    // refused, a 3D box alone passes, and a 3D box together with a profile box is refused.
    changed.flags = 4u;
    EXPECT_EQ(ErrorText([&] { ms::NonParallelPostProcessing(changed, stock, false); }),
              "Expected bounding box for changed stock in qnvMoveSimulation::NonParallelPostProcessing!");
    changed.changedBox.AddPoint(cadcam::qnTPoint3d<float>(0, 0, 0));
    EXPECT_NO_THROW(ms::NonParallelPostProcessing(changed, stock, false));
    changed.profileBox.AddPoint(cadcam::qnTPoint2d<float>(0, 0));
    EXPECT_EQ(
        ErrorText([&] { ms::NonParallelPostProcessing(changed, stock, false); }),
        "Expected either milling or turning bounding box in qnvMoveSimulation::NonParallelPostProcessing!");
    ms::MoveResult unchanged;
    // The flags are still zero here, so the reverse rule applies and a box without a change is an
    // error.
    unchanged.changedBox.AddPoint(cadcam::qnTPoint3d<float>(0, 0, 0));
    EXPECT_EQ(
        ErrorText([&] { ms::NonParallelPostProcessing(unchanged, stock, false); }),
        "Unexpected bounding box for non-changed stock in qnvMoveSimulation::NonParallelPostProcessing!");
}

TEST(MoveSimulation, EmptyElementsAreNotSelected)
{
    using namespace enginetooltest;
    // The two solids differ only in their first value, 0.0 against 0.5, and that alone decides
    // whether the element counts as empty.
    const cadcam::qnWireSolidDefinition<double> noWire(0.0, 10.0, kMm, 1);
    const cadcam::qnWireSolidDefinition<double> wire(0.5, 10.0, kMm, 1);
    for (const auto* solid : {&noWire, &wire})
    {
        PartsList lists[4];
        lists[0].emplace_back(PartOf<cadcam::qnCuttingPartDefinition<double>>(*solid), Translation(0, 0, 0));
        // The lists are passed in reverse, so the part in list 0 arrives as the last one and
        // becomes the flute that the behaviour below switches on.
        const qnvTool tool(
            GenericPointer(new cadcam::qnGenericTool(lists[3], lists[2], lists[1], lists[0], kMm)), 1, 20);
        qnvAdditionalToolData data;
        data.PrecomputeNewTool(tool);
        Behavior b;
        // The flute is asked to cut in both rounds, so leaving it out in the first is due to its
        // shape and not to its behaviour.
        b.Flute.RemovesMaterial = true;
        std::vector<const qnvToolElement*> selected;
        ms::SelectToolElements(tool, b, data, selected);
        EXPECT_EQ(solid == &wire ? 1u : 0u, selected.size());
    }
}

TEST(MoveSimulation, ElementOrderOnTheThreeDirectionStock)
{
    Fixture f;
    qnvExtFieldWorkpiece stock;
    // Swapped in before the first move. The same sideways move that gives "m2 m1 m0" on the
    // recording stock gives the opposite order on this one.
    f.context.workpiece = &stock;
    // A tip that does not rise along the axis: flutes first, sideways too.
    f.AlongX(0, 10);
    EXPECT_EQ("m0 m1 m2", f.Passes());
    roadtest::Log().cuts.clear();
    // Rising: the holder first.
    f.Simulate(tracetest::At(0, 0, 0), tracetest::At(3, 0, 10));
    EXPECT_EQ("m2 m1 m0", f.Passes());
}

TEST(MoveSimulation, PerMoveDebugLayerAndSweepBoxDrawing)
{
    Fixture f;
    // Groups are looked up by name outside the fixture, so anything left by an earlier test would
    // spoil the line counts. They are removed again at the end for the same reason.
    RemoveDebugDrawGroups(L"sweepBBoxes");
    RemoveDebugDrawGroups(L"perMove");
    qnvDebugDrawGroup& perMove = GetDebugDrawGroup(L"perMove", 0);
    // The layer applies to the lines added after it: the first line goes to layer 1, the second to
    // layer 0, and only the second survives a move.
    perMove.SetLayer(1).AddLine({0, 0, 0}, {1, 0, 0}).SetLayer(0).AddLine({0, 0, 0}, {0, 1, 0});
    f.AlongX(0, 10);
    ASSERT_EQ(1u, perMove.GetLines().size()) << "layer 1 goes before every move";
    EXPECT_EQ(0, perMove.GetLines()[0].layer);
    const qnvDebugDrawGroup& boxes = GetDebugDrawGroup(L"sweepBBoxes", 0);
    EXPECT_TRUE(boxes.GetLines().empty()) << "off unless asked";

    f.context.settings.debugSweepBBoxes = true;
    f.AlongX(0, 10);
    // Each of the three elements: two yellow local boxes and one red sweep box, two labels.
    const std::vector<DebugDrawLine> lines = boxes.GetLines();
    // A box is drawn as 12 edges, so three boxes make 36 lines per element and 108 for the three
    // elements.
    ASSERT_EQ(3u * 36u, lines.size());
    EXPECT_EQ(6u, boxes.GetTexts().size());
    cadcam::qn3dBoundingBox<float> red;
    for (const DebugDrawLine& l : lines)
    {
        EXPECT_EQ(2, l.layer);
        // Only the red lines are joined, since the yellow local boxes would distort the union.
        if (l.color == DebugDrawColor{1, 0, 0, 1})
            red += cadcam::qn3dBoundingBox<float>(l.first, l.second);
    }
    // The red boxes join to the move's sweep box.
    qnSweepBBox::MoveContext plain;
    const cadcam::qn3dBoundingBox<float> whole = qnSweepBBox::ComputeForToolMove(
        qnvGeneralLinearToolTrace(tracetest::At(0, 0, 0), tracetest::At(10, 0, 0)),
        qnSweepBBox::MoveOfTool{1, f.tool.uniqueId}, f.tool, f.data, plain, f.stock,
        f.context.safetyDistances, false);
    ASSERT_TRUE(whole.IsInitialized());
    // Compared without a tolerance, so the drawn boxes must join to exactly the box computed for
    // the whole tool.
    EXPECT_EQ(whole.min, red.min);
    EXPECT_EQ(whole.max, red.max);
    RemoveDebugDrawGroups(L"sweepBBoxes");
    RemoveDebugDrawGroups(L"perMove");
}
} // namespace move_simulation_test
