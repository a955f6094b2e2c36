// The swept box of a whole move, taken in one pass over its pieces without
// keeping them, against the boxes of its elements one by one over the stored
// pieces, on the engine's own tools and stocks and a table of lines, arcs,
// helices and threads; the decision whether that box misses a box against
// the whole box's own overlap; and the piece bound of the conversion itself.
#include "engine/EngineCutTestSupport.h"
#include "engine/SweptBoxTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/stock/qnSweepBBoxMove.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvCollisionHandling.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceCreator.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace engine_swept_box_test
{

using namespace enginecuttest;
using enginetooltest::ErrorText;
using sweptboxtest::Apart;
using sweptboxtest::BoxOf;

namespace
{
namespace sweep = Ardeval::qnSweepBBox;
using Q = MATH::Quaternion<float>;
using Behavior = ArdevalUtil::qnvToolBehavior;

// Without a fourth argument the frame takes a default-constructed quaternion; the cases that need
// another axis direction pass one.
Frame Posed(float x, float y, float z, const Q& q = Q())
{
    Frame f;
    f.position = Point(x, y, z);
    f.orientation = q;
    return f;
}

// One row of the trace table. The name only labels failures; the shared pointer lets the table be
// copied without copying a trace.
struct TraceCase
{
    std::string name;
    std::shared_ptr<Ardeval::qnvToolTrace> trace;
};

// Builds the moves both table tests run through. Between them they cover one piece, a handful of
// pieces and far more than one run, because the pass over the pieces can go wrong where one run
// ends and the next begins.
std::vector<TraceCase> Traces()
{
    using namespace Ardeval;
    const Q tilt = Q::FromAxisAngle(20.0f, 1.0f, 0.0f, 0.0f);
    // Shared by the arcs about the vertical. The quarter arc starts at (15, 10) and ends at (10,
    // 15), both 5 from the center; ending at (10, 5) instead makes the same radius go three
    // quarters round, counter-clockwise seen from above.
    const Point center(10, 10, 6), up(0, 0, 1);
    std::vector<TraceCase> cases;
    // Takes ownership of the raw pointer at once, so each row below can use a plain new without
    // deleting anything.
    const auto add = [&](const std::string& name, qnvToolTrace* trace) {
        cases.push_back(TraceCase{name, std::shared_ptr<qnvToolTrace>(trace)});
    };
    add("line turning its axis", new qnvGeneralLinearToolTrace(Posed(2, 3, 8), Posed(17, 12, 6, tilt)));
    add("level line", new qnvGeneralLinearToolTrace(Posed(2, 3, 8), Posed(17, 3, 8)));
    add("tilted line", new qnvGeneralLinearToolTrace(Posed(2, 3, 8, tilt), Posed(17, 12, 6, tilt)));
    add("quarter arc", new qnvTwoPointHelixToolTrace(Posed(15, 10, 6), Posed(10, 15, 6), center, up));
    add("three quarters falling",
        new qnvTwoPointHelixToolTrace(Posed(15, 10, 8), Posed(10, 5, 4), center, up));
    add("sweep of 90 degrees", new qnvSweepHelixToolTrace(Posed(10, 4, 7), 90.0f, center, up, 0.0f, 0.0f));
    add("two turns down", new qnvSweepHelixToolTrace(Posed(10, 4, 9), 720.0f, center, up, -6.0f, 0.0f));
    // More pieces than one run of the box holds.
    add("ten turns widening", new qnvSweepHelixToolTrace(Posed(10, 7, 8), 3600.0f, center, up, -2.0f, 4.0f));
    // The negative angle turns the other way, -36000 / 360 = -100 turns, and the axis (0, 1, 1) is
    // deliberately neither vertical nor of unit length.
    add("a hundred turns back, tilted",
        new qnvSweepHelixToolTrace(Posed(10, 5, 8, tilt), -36000.0f, center, Point(0, 1, 1), -3.0f, 0.0f));
    add("helix thread", new qnvThreadToolTrace(Posed(2, 10, 8), Posed(18, 10, 8), 1.5f, 0.25f, 0, false));
    // Pitch 0.05 over 8 mm makes 160 turns, so this row gives many pieces from a thread as the row
    // above gives them from a sweep.
    add("fine helix thread",
        new qnvThreadToolTrace(Posed(6, 10, 8), Posed(14, 10, 8), 0.05f, 0.0f, 0, false));
    add("left-hand thread widening",
        new qnvThreadToolTrace(Posed(2, 10, 6), Posed(18, 12, 9), -0.8f, 0.1f, 0, false));
    // The last argument chooses the point thread over the helix thread. 16 mm at pitch 0.01 is
    // 1600 pitches.
    add("point thread", new qnvThreadToolTrace(Posed(2, 10, 8), Posed(18, 10, 8), 0.01f, 0.3f, 0, true));
    // Pitch 0 is the edge case where length divided by pitch has no finite value; the conversion
    // must still yield pieces with a usable box.
    add("thread without pitch",
        new qnvThreadToolTrace(Posed(2, 10, 8), Posed(18, 10, 8), 0.0f, 0.0f, 0, false));
    add("grinding thread", new qnvGrindingThreadToolTrace(Posed(2, 10, 8), Posed(18, 10, 8), 0));
    return cases;
}

// Adds the slow reference to the cut fixture: ElementByElement applies the same element selection
// as the whole-move box but asks for each element separately, so the two results can be compared
// exactly.
class EngineSweptBox : public CutEngineTest
{
protected:
    // The tool's element boxes one by one, each over the stored pieces.
    sweep::Box ElementByElement(const Ardeval::qnvToolTrace& trace, const Ardeval::qnvTool& tool,
                                const sweep::MoveContext& context,
                                const Ardeval::qnvCollisionHandling::SafetyDistances& safety, bool includeAll)
    {
        const Ardeval::qnvAdditionalToolData& data = List().additionalToolData;
        // Looked up for move 0, the same number the one-pass call is given; with another number
        // the two sides could read different behaviours.
        const Behavior& behavior = data.GetToolBehavior(0, tool.uniqueId);
        sweep::Box result;
        for (const Ardeval::qnvToolElementPointer& pointer : tool.GetElements())
        {
            const Ardeval::qnvToolElement& element = *pointer;
            // Elements without element data add nothing to the box, and they are passed over
            // before their behaviour or safety distance is asked for.
            if (!data.HasElementData(element.GetElementId()))
                continue;
            const std::int32_t type = element.GetElementType();
            const ArdevalUtil::qnvToolElementBehavior& b = *Behavior::GetToolElementBehavior(behavior, type);
            // With includeAll false only elements that remove material count; with it true the
            // others widen the box too.
            if (!b.RemovesMaterial && !includeAll)
                continue;
            // A new buffer for each element, so the reference never depends on pieces left by the
            // element before it.
            sweep::Pieces pieces;
            result += sweep::ComputeForToolElement(
                trace, element, b, data, context,
                Ardeval::qnvCollisionHandling::GetToolElementSafetyDistance(type, safety),
                *engine->GetWorkpiece(), pieces, tool.GetTool());
        }
        // Stays uninitialized when every element was passed over; the caller asserts against that
        // before it compares.
        return result;
    }
};

// Runs 2 data models x 4 tools x 15 traces x 2 turning states x 2 element choices, 480
// comparisons. The engine is rebuilt for each model and tool, while the traces are shared since
// nothing in them depends on the engine.
TEST_F(EngineSweptBox, OnePassWithoutStoredPiecesGivesTheElementBoxesBitForBit)
{
    const std::vector<TraceCase> traces = Traces();
    Ardeval::qnvCollisionHandling::SafetyDistances safety;
    // Four different values, so that a distance taken from the wrong element changes the box
    // wherever distances are read.
    safety.flute = 0.5f;
    safety.shaft = 1.25f;
    safety.arbor = 2.0f;
    safety.holder = 3.0f;
    for (const std::int32_t model : {1, 3})
        for (const enginetooltest::ToolMaker& maker :
             {enginetooltest::ToolMaker{"end mill", [] { return enginetooltest::EndMill(); }},
              enginetooltest::ToolMaker{"bull-nose mill", [] { return enginetooltest::BullMill(); }},
              enginetooltest::ToolMaker{"generic revolved", [] { return enginetooltest::GenericRevolved(); }},
              enginetooltest::ToolMaker{"generic extruded",
                                        [] { return enginetooltest::GenericExtruded(); }}})
        {
            // The order matters: the engine must exist before the stock is placed and the tool
            // set, and the tool reference below is taken only after SetTool has changed the list.
            MakeEngine("", false, false);
            PlaceStock(model);
            engine->SetTool(maker.make(), 7);
            // The entry just added is the last one, whatever entries the engine held before.
            const Ardeval::qnvTool& tool = List().tools.GetToolEntry(List().tools.GetCount() - 1);
            for (const TraceCase& t : traces)
                for (const bool turning : {false, true})
                    for (const bool includeAll : {false, true})
                    {
                        SCOPED_TRACE(testing::Message()
                                     << "data model " << model << ", " << maker.name << ", " << t.name
                                     << (turning ? ", turning" : "") << (includeAll ? ", all elements" : ""));
                        sweep::MoveContext context;
                        context.turning = turning;
                        context.turningAxis = 0;
                        const sweep::Box expected =
                            ElementByElement(*t.trace, tool, context, safety, includeAll);
                        // Handed in from outside so that its size and capacity can be looked at
                        // after the call.
                        sweep::Pieces buffer;
                        const sweep::Box box = sweep::ComputeForToolMove(
                            *t.trace, sweep::MoveOfTool{0, tool.uniqueId}, tool, List().additionalToolData,
                            context, *engine->GetWorkpiece(), safety, includeAll, buffer);
                        // Two empty boxes would compare equal and prove nothing, so the reference
                        // must hold something first.
                        ASSERT_TRUE(expected.IsInitialized());
                        // Exact float equality without tolerance: the one-pass box must round just
                        // as the element boxes do, so a reordered sum or transform in either path
                        // can fail here.
                        EXPECT_EQ(box.min.x, expected.min.x);
                        EXPECT_EQ(box.min.y, expected.min.y);
                        EXPECT_EQ(box.min.z, expected.min.z);
                        EXPECT_EQ(box.max.x, expected.max.x);
                        EXPECT_EQ(box.max.y, expected.max.y);
                        EXPECT_EQ(box.max.z, expected.max.z);
                        // At most one run of pieces is ever kept.
                        EXPECT_LE(buffer.size(), 1024u);
                        // Capacity is checked beside size because clearing a vector keeps its
                        // memory: a buffer that once held 5000 pieces and was then emptied would
                        // pass the size check but not this one.
                        EXPECT_LE(buffer.capacity(), 1024u);
                    }
        }
}

float Axis(const Point& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// The conditional yields the member itself, not a copy, so the assignment writes into p. Any axis
// other than 0 or 1 means z, as in Axis.
void SetAxis(Point& p, int axis, float value)
{
    (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = value;
}

// Boxes about the whole box and the tool tip at the move's start: the box
// itself, boxes that touch each face from outside and one float further
// out, boxes that end at the tip, hold it, or stop one float short of it
// along an axis, the empty box and a huge one.
std::vector<sweep::Box> Targets(const sweep::Box& whole, const Point& tip)
{
    // Only a direction for nextafter, which steps to the neighbouring float towards it; no box
    // gets an infinite corner from this.
    const float inf = std::numeric_limits<float>::infinity();
    // Half-width of the slabs below. They are so wide on the other two axes that only the axis
    // under test decides.
    const Point far(1e6f, 1e6f, 1e6f), one(1, 1, 1);
    std::vector<sweep::Box> targets{whole,
                                    BoxOf(tip, tip),
                                    BoxOf(tip - one, tip),
                                    BoxOf(tip, tip + one),
                                    sweep::Box(),
                                    BoxOf(Point(-1e30f, -1e30f, -1e30f), Point(1e30f, 1e30f, 1e30f))};
    // An empty box has no faces to build on, so a move without number gets only the six targets
    // above.
    if (!whole.IsInitialized())
        return targets;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float lo = Axis(whole.min, axis), hi = Axis(whole.max, axis);
        // Slabs ending at the lower face. With lo = 2 the upper ends are 2 and about 1.9999999, so
        // a wrong strict or non-strict comparison shows on one of the pair.
        for (const float below : {lo, std::nextafter(lo, -inf)})
        {
            sweep::Box t = BoxOf(Point(0, 0, 0) - far, far);
            SetAxis(t.max, axis, below);
            targets.push_back(t);
        }
        for (const float above : {hi, std::nextafter(hi, inf)})
        {
            sweep::Box t = BoxOf(Point(0, 0, 0) - far, far);
            SetAxis(t.min, axis, above);
            targets.push_back(t);
        }
        const float at = Axis(tip, axis);
        // Small boxes about the tip whose upper end is the tip or one float short of it. They
        // probe a decision that settles early on the tip, where an error of one float would give
        // the wrong answer.
        for (const float end : {at, std::nextafter(at, -inf)})
        {
            sweep::Box t = BoxOf(tip - one, tip + one);
            SetAxis(t.max, axis, end);
            targets.push_back(t);
        }
        for (const float start : {at, std::nextafter(at, inf)})
        {
            sweep::Box t = BoxOf(tip - one, tip + one);
            SetAxis(t.min, axis, start);
            targets.push_back(t);
        }
    }
    // 6 targets for an empty whole box, otherwise 6 + 3 axes x 8 = 30.
    return targets;
}

// The expected answer is always Apart on the whole box, computed without MissesBox. Whatever
// shortcut MissesBox takes, its answer must be the same for every target.
TEST_F(EngineSweptBox, MissesBoxDecidesAsTheWholeBoxOnEveryTarget)
{
    const std::vector<TraceCase> traces = Traces();
    Ardeval::qnvCollisionHandling::SafetyDistances grown, shrunk;
    grown.flute = 0.5f;
    grown.shaft = 1.25f;
    grown.arbor = 2.0f;
    grown.holder = 3.0f;
    // Only flute and shaft turn negative; arbor and holder keep 2 and 3, so one set mixes
    // shrinking and growing distances.
    shrunk = grown;
    shrunk.flute = -0.75f;
    shrunk.shaft = -0.25f;
    // Makes flute and shaft read their safety distances, so that the grown and shrunk sets matter
    // for these elements.
    Behavior checked;
    checked.Flute.RemovesMaterial = true;
    checked.Flute.IsSafetyDistanceChecked = true;
    checked.Shaft.IsSafetyDistanceChecked = true;
    std::size_t decisions = 0, met = 0;
    for (const std::int32_t model : {1})
        for (const enginetooltest::ToolMaker& maker :
             {enginetooltest::ToolMaker{"end mill", [] { return enginetooltest::EndMill(); }},
              enginetooltest::ToolMaker{"generic revolved", [] { return enginetooltest::GenericRevolved(); }},
              enginetooltest::ToolMaker{"generic extruded",
                                        [] { return enginetooltest::GenericExtruded(); }}})
            for (const bool safetyChecked : {false, true})
            {
                MakeEngine("", false, false);
                PlaceStock(model);
                engine->SetTool(maker.make(), 7);
                const Ardeval::qnvTool& tool = List().tools.GetToolEntry(List().tools.GetCount() - 1);
                if (safetyChecked)
                    List().additionalToolData.SetToolBehavior(0, tool.uniqueId, checked);
                for (const TraceCase& t : traces)
                {
                    // Converted here only to count the pieces; the boxes are computed from the
                    // trace itself.
                    std::vector<Ardeval::qnvGeneralLinearToolTrace> all;
                    Ardeval::ToolTraceUtil::ConvertToGeneralLinearToolTrace(*t.trace, all,
                                                                            *engine->GetWorkpiece(), 0);
                    // 2048 is two full runs of 1024, so these traces need at least a third run.
                    const bool manyRuns = all.size() > 2048;
                    for (const bool turning : {false, true})
                        for (const bool includeAll : {false, true})
                            for (const auto* safety : {&grown, &shrunk})
                                for (const std::int64_t number : {std::int64_t(0), std::int64_t(-1)})
                                {
                                    // The empty box of a move without number, and a move of
                                    // many runs of pieces: once per trace and tool.
                                    const bool once = number < 0 || manyRuns;
                                    // Keeps just the first combination for the costly or trivial
                                    // cases. An ordinary trace gets 8 combinations for move 0 and
                                    // 1 for move -1; a trace of many runs gets 1 for each.
                                    if (once && (turning || includeAll || safety != &grown))
                                        continue;
                                    SCOPED_TRACE(testing::Message()
                                                 << "data model " << model << ", " << maker.name
                                                 << (safetyChecked ? ", safety checked" : "") << ", "
                                                 << t.name << (turning ? ", turning" : "")
                                                 << (includeAll ? ", all elements" : "")
                                                 << (safety == &shrunk ? ", negative distances" : "")
                                                 << ", move " << number);
                                    sweep::MoveContext context;
                                    context.turning = turning;
                                    context.turningAxis = 0;
                                    const sweep::MoveOfTool move{number, tool.uniqueId};
                                    const Ardeval::qnvAdditionalToolData& data = List().additionalToolData;
                                    // One buffer serves all targets in turn without being cleared
                                    // here, so pieces left by one decision must not influence the
                                    // next.
                                    sweep::Pieces pieces;
                                    const sweep::Box whole = sweep::ComputeForToolMove(
                                        *t.trace, move, tool, data, context, *engine->GetWorkpiece(), *safety,
                                        includeAll);
                                    // Looked up for move 0 even when the number is -1; it is
                                    // handed on only for number 0, where it is the behaviour in
                                    // force.
                                    const Behavior& behavior = data.GetToolBehavior(0, tool.uniqueId);
                                    const std::vector<sweep::Box> targets =
                                        Targets(whole, t.trace->GetStartFrame().position);
                                    for (std::size_t k = 0; k < targets.size(); ++k)
                                    {
                                        const sweep::Box& target = targets[k];
                                        const bool expected = Apart(whole, target);
                                        // The behaviour looked up or handed in, in turn.
                                        const Behavior* known =
                                            number >= 0 && k % 2 == 1 ? &behavior : nullptr;
                                        // A null behaviour leaves the lookup to MissesBox and a
                                        // given one replaces it; odd targets take the second way,
                                        // and both must agree with the whole box.
                                        ASSERT_EQ(sweep::MissesBox(*t.trace, move, tool, data, context,
                                                                   *engine->GetWorkpiece(), *safety,
                                                                   includeAll, pieces, target, known),
                                                  expected)
                                            << "target " << target.min.x << " " << target.min.y << " "
                                            << target.min.z << " / " << target.max.x << " " << target.max.y
                                            << " " << target.max.z;
                                        ++decisions;
                                        // Counts the targets that are not missed; the misses are
                                        // decisions - met.
                                        met += expected ? 0 : 1;
                                    }
                                    EXPECT_LE(pieces.size(), 1024u);
                                }
                }
            }
    // Both answers were given many times.
    EXPECT_GT(met, decisions / 4);
    EXPECT_GT(decisions - met, decisions / 4);
}

// Drawing the boxes and the conversion's refusal stay what the whole box
// gives, also where the tip lies in the target.
TEST_F(EngineSweptBox, MissesBoxDrawsAndFailsAsTheWholeBox)
{
    MakeEngine();
    const Ardeval::qnvTool& tool = List().tools.GetToolEntry(List().tools.GetCount() - 1);
    const Ardeval::qnvAdditionalToolData& data = List().additionalToolData;
    Ardeval::qnvCollisionHandling::SafetyDistances safety;
    const Ardeval::qnvGeneralLinearToolTrace line(Posed(2, 3, 8), Posed(17, 3, 8));
    const Point tip = line.GetStartFrame().position;
    // The tip (2, 3, 8) lies 1 inside every face, so the start of the move alone already settles
    // that the target is met.
    const sweep::Box around = BoxOf(tip - Point(1, 1, 1), tip + Point(1, 1, 1));
    sweep::MoveContext drawing;
    drawing.debugDraw = true;
    sweep::Pieces pieces;
    // Groups are found by name and not through the engine, so lines drawn earlier must go before
    // the reference is drawn.
    Ardeval::RemoveDebugDrawGroups(L"sweepBBoxes");
    // The box itself is not needed; the call is made for the lines it draws.
    sweep::ComputeForToolMove(line, sweep::MoveOfTool{0, tool.uniqueId}, tool, data, drawing,
                              *engine->GetWorkpiece(), safety, true, pieces);
    const std::vector<Ardeval::DebugDrawLine> expected =
        Ardeval::GetDebugDrawGroup(L"sweepBBoxes", 0).GetLines();
    // Without any reference line the comparison below would pass on nothing.
    ASSERT_FALSE(expected.empty());
    // Expected holds its own copy of the lines, so the group can be emptied; what is read next
    // then comes from MissesBox alone.
    Ardeval::RemoveDebugDrawGroups(L"sweepBBoxes");
    // An early answer from the tip must not cut the drawing short: with debugDraw set, the same
    // lines in the same order are required.
    EXPECT_FALSE(sweep::MissesBox(line, sweep::MoveOfTool{0, tool.uniqueId}, tool, data, drawing,
                                  *engine->GetWorkpiece(), safety, true, pieces, around));
    const std::vector<Ardeval::DebugDrawLine> drawn =
        Ardeval::GetDebugDrawGroup(L"sweepBBoxes", 0).GetLines();
    // Must stop the test on a difference, because the loop indexes both vectors by the size of
    // one.
    ASSERT_EQ(drawn.size(), expected.size());
    for (std::size_t i = 0; i < drawn.size(); ++i)
    {
        EXPECT_EQ(drawn[i].first, expected[i].first) << i;
        EXPECT_EQ(drawn[i].second, expected[i].second) << i;
    }
    Ardeval::RemoveDebugDrawGroups(L"sweepBBoxes");

    // 3.6e8 degrees are a million turns, and the bound would leave fewer than 17 pieces for each.
    const Ardeval::qnvSweepHelixToolTrace endless(Posed(10, 5, 8), 3.6e8f, Point(10, 10, 6), Point(0, 0, 1),
                                                  0.0f, 0.0f);
    // Holds the start (10, 5, 8), so the answer would be known from the tip; the refusal must be
    // raised all the same.
    const sweep::Box atStart = BoxOf(Point(9, 4, 7), Point(11, 6, 9));
    EXPECT_EQ(ErrorText(
                  [&]
                  {
                      sweep::MissesBox(endless, sweep::MoveOfTool{0, tool.uniqueId}, tool, data,
                                       sweep::MoveContext(), *engine->GetWorkpiece(), safety, true, pieces,
                                       atStart);
                  }),
              "Ardeval::ToolTraceUtil::ConvertToGeneralLinearToolTrace: The move cannot be split "
              "into at most 16777216 linear pieces!");
}

// Each refused case must give the same message and leave no pieces behind; an ordinary thread at
// the end shows that the bound does not catch normal moves.
TEST_F(EngineSweptBox, ConversionRefusesATraceBeyondThePieceBoundBeforeItsFirstPiece)
{
    using namespace Ardeval;
    const std::string bound =
        "Ardeval::ToolTraceUtil::ConvertToGeneralLinearToolTrace: The move cannot be split "
        "into at most 16777216 linear pieces!";
    // Ordered comparisons with NaN are false, so a check of the form count > limit would let it
    // pass; the NaN cases guard against that form.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Point center(10, 10, 6), up(0, 0, 1);
    struct Case
    {
        std::string name;
        std::shared_ptr<qnvToolTrace> trace;
    };
    // The cases reach the bound in different ways. Pitch 2e-6 over 8 mm is 4 million turns, or 16
    // million quarter turns: still below the bound until each is split into chords. The point
    // thread, 20 / 1.1e-6, comes to about 18.2 million and lies only just above it. 3e38 degrees
    // gives a count beyond any 64-bit integer.
    const Case cases[] = {
        {"sweep of 3.6e8 degrees",
         std::make_shared<qnvSweepHelixToolTrace>(Posed(10, 5, 8), 3.6e8f, center, up, 0.0f, 0.0f)},
        {"sweep of 3e38 degrees",
         std::make_shared<qnvSweepHelixToolTrace>(Posed(10, 5, 8), 3e38f, center, up, 0.0f, 0.0f)},
        {"sweep of NaN degrees",
         std::make_shared<qnvSweepHelixToolTrace>(Posed(10, 5, 8), nan, center, up, 0.0f, 0.0f)},
        {"helix thread of pitch 2e-6",
         std::make_shared<qnvThreadToolTrace>(Posed(6, 10, 8), Posed(14, 10, 8), 2e-6f, 0.0f, 0, false)},
        {"helix thread of NaN pitch",
         std::make_shared<qnvThreadToolTrace>(Posed(6, 10, 8), Posed(14, 10, 8), nan, 0.0f, 0, false)},
        {"point thread of NaN pitch",
         std::make_shared<qnvThreadToolTrace>(Posed(6, 10, 8), Posed(14, 10, 8), nan, 0.0f, 0, true)},
        {"point thread of pitch 1.1e-6 over 20 mm",
         std::make_shared<qnvThreadToolTrace>(Posed(0, 10, 8), Posed(20, 10, 8), 1.1e-6f, 0.0f, 0, true)},
    };
    MakeEngine();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts with three pieces so that the check for emptiness also proves that old content is
        // dropped on refusal.
        std::vector<qnvGeneralLinearToolTrace> pieces(3);
        EXPECT_EQ(
            ErrorText([&] { ToolTraceUtil::ConvertToGeneralLinearToolTrace(*c.trace, pieces, *stock, 0); }),
            bound);
        EXPECT_TRUE(pieces.empty());
    }
    // An ordinary thread still converts: 64 quarter turns of 30 or 31 chords.
    std::vector<qnvGeneralLinearToolTrace> pieces;
    // 8 mm at pitch 0.5 are 16 turns, hence the 64 quarter turns, giving 1920 to 1984 chords.
    ToolTraceUtil::ConvertToGeneralLinearToolTrace(
        qnvThreadToolTrace(Posed(6, 10, 8), Posed(14, 10, 8), 0.5f, 0.0f, 0, false), pieces, *stock, 0);
    // The limits leave one quarter turn of slack on either side, 63 x 30 = 1890 and 65 x 31 =
    // 2015, so rounding at the thread's end does not fail the test.
    EXPECT_GE(pieces.size(), 63u * 30u);
    EXPECT_LE(pieces.size(), 65u * 31u);
}
} // namespace
} // namespace engine_swept_box_test
