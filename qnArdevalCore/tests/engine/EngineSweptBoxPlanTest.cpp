// The outside-the-stock decision with the element loop kept between moves:
// one kept plan through changes of tool, behaviour, safety distances and
// element set answers as the decision made afresh, and the engine's buffered
// cuts skip exactly the moves whose whole swept box misses the stock's field
// box while the tool, its behaviour and the distances change between cuts.
#include "engine/EngineCutTestSupport.h"
#include "engine/SweptBoxTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/stock/qnSweepBBoxMove.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvCollisionHandling.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace engine_swept_box_plan_test
{
using namespace enginecuttest;
using sweptboxtest::Apart;
using sweptboxtest::BoxOf;

namespace
{
namespace sweep = Ardeval::qnSweepBBox;
using Q = MATH::Quaternion<float>;
using Behavior = ArdevalUtil::qnvToolBehavior;
using Safety = Ardeval::qnvCollisionHandling::SafetyDistances;

Frame Posed(float x, float y, float z, const Q& q = Q())
{
    Frame f;
    f.position = Point(x, y, z);
    f.orientation = q;
    return f;
}

// Gives fixed distances and counts how often it was asked.
struct CountingSafety final : sweep::SafetySource
{
    Safety distances;
    mutable int asked = 0;
    Safety Get() const override
    {
        ++asked;
        return distances;
    }
};

Safety All(float d)
{
    Safety s;
    s.flute = s.shaft = s.arbor = s.holder = d;
    return s;
}

// A 4 mm end mill no part of which is wider.
enginetooltest::ToolPointer SmallEndMill()
{
    return enginetooltest::ToolPointer(new cadcam::qnEndMill(
        4, enginetooltest::Holder(4, 20), 30, 20, enginetooltest::Arbor(4, 20), enginetooltest::kMm));
}

class EngineSweptBoxPlan : public CutEngineTest
{
protected:
    const Ardeval::qnvTool& CurrentTool()
    {
        const std::uint64_t index =
            engine->GetSimulationPlayer()->activeToolBase + engine->GetCurrentCutToolIndex();
        return List().tools.GetToolEntry(index);
    }
    std::int32_t NextMoveNumber()
    {
        const std::int32_t count = MoveCount();
        return count == 0 ? 0 : Record(count - 1).sequenceNumber + 1;
    }
};

// Level and tilted lines, one turning its axis, and an arc, about a target
// box [0,20] x [0,20] x [0,10]: beside it at growing distances, through it,
// above it.
std::vector<std::shared_ptr<Ardeval::qnvToolTrace>> Moves()
{
    using namespace Ardeval;
    const Q tilt = Q::FromAxisAngle(25.0f, 0.0f, 1.0f, 0.0f);
    std::vector<std::shared_ptr<qnvToolTrace>> moves;
    for (const float gap : {0.5f, 1.5f, 3.0f, 4.5f, 6.0f, 9.0f})
    {
        moves.push_back(std::make_shared<qnvGeneralLinearToolTrace>(Posed(-gap, 2, 5), Posed(-gap, 18, 5)));
        moves.push_back(
            std::make_shared<qnvGeneralLinearToolTrace>(Posed(20 + gap, 18, 4), Posed(20 + gap, 2, 4)));
        moves.push_back(
            std::make_shared<qnvGeneralLinearToolTrace>(Posed(10, -gap, 5, tilt), Posed(12, -gap, 5, tilt)));
        moves.push_back(
            std::make_shared<qnvGeneralLinearToolTrace>(Posed(5, 20 + gap, 5), Posed(8, 20 + gap, 6, tilt)));
        moves.push_back(
            std::make_shared<qnvGeneralLinearToolTrace>(Posed(5, 5, 10 + gap), Posed(15, 5, 10 + gap)));
    }
    moves.push_back(std::make_shared<qnvGeneralLinearToolTrace>(Posed(2, 3, 8), Posed(17, 3, 8)));
    moves.push_back(std::make_shared<qnvTwoPointHelixToolTrace>(Posed(-3, 10, 5), Posed(10, -3, 5),
                                                                Point(10, 10, 5), Point(0, 0, 1)));
    return moves;
}
} // namespace

// One plan kept through every change answers as the decision made afresh.
TEST_F(EngineSweptBoxPlan, AKeptPlanDecidesAsTheDecisionMadeAfresh)
{
    MakeEngine();
    engine->SetTools({{enginetooltest::EndMill(), 7}, {SmallEndMill(), 8}});
    const sweep::Box target = BoxOf(Point(0, 0, 0), Point(20, 20, 10));
    const std::vector<std::shared_ptr<Ardeval::qnvToolTrace>> moves = Moves();
    Behavior checked;
    checked.Flute.RemovesMaterial = true;
    checked.Flute.IsSafetyDistanceChecked = true;
    checked.Shaft.IsSafetyDistanceChecked = true;
    checked.Holder.IsSafetyDistanceChecked = true;
    Behavior plain;
    plain.Flute.RemovesMaterial = true;
    sweep::ToolPlan plan;
    CountingSafety safety;
    std::size_t decisions = 0, met = 0, asked = 0;
    // Each step changes one thing the plan reads.
    struct Step
    {
        const char* name;
        std::uint64_t tool;
        const Behavior* behavior;
        float distance;
        bool includeAll;
        bool turning;
    };
    const Step steps[] = {
        {"large tool", 0, nullptr, 0.0f, true, false},
        {"small tool", 1, nullptr, 0.0f, true, false},
        {"large tool again", 0, nullptr, 0.0f, true, false},
        {"distances unread", 0, nullptr, 4.0f, true, false},
        {"safety checked", 0, &checked, 4.0f, true, false},
        {"distance grown", 0, &checked, 7.0f, true, false},
        {"distance negative", 0, &checked, -1.5f, true, false},
        {"flute only", 0, &plain, -1.5f, false, false},
        {"all elements", 0, &plain, -1.5f, true, false},
        {"small tool checked", 1, &checked, 2.0f, true, false},
        {"turning", 1, &checked, 2.0f, true, true},
        {"small tool, distance kept", 1, &checked, 2.0f, true, false},
    };
    const Behavior* last = nullptr;
    std::uint64_t lastTool = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        const Ardeval::qnvTool& tool = List().tools.GetToolEntry(step.tool);
        Ardeval::qnvAdditionalToolData& data = List().additionalToolData;
        // A behaviour set again would change the tool data: the distance steps change nothing else.
        if (step.behavior != nullptr && (step.behavior != last || step.tool != lastTool))
            data.SetToolBehavior(0, tool.uniqueId, *step.behavior);
        last = step.behavior;
        lastTool = step.tool;
        safety.distances = All(step.distance);
        const int askedBefore = safety.asked;
        sweep::MoveContext context;
        context.turning = step.turning;
        for (std::size_t m = 0; m < moves.size(); ++m)
        {
            const Ardeval::qnvToolTrace& trace = *moves[m];
            const sweep::MoveOfTool move{std::int64_t(m), tool.uniqueId};
            const Behavior& behavior = plan.GetBehavior(data, m, tool.uniqueId);
            ASSERT_EQ(&behavior, &data.GetToolBehavior(m, tool.uniqueId));
            sweep::Pieces freshPieces, keptPieces;
            const bool fresh = sweep::MissesBox(trace, move, tool, data, context, *engine->GetWorkpiece(),
                                                safety.distances, step.includeAll, freshPieces, target);
            const bool kept = sweep::MissesBox(trace, move, tool, data, context, *engine->GetWorkpiece(),
                                               safety, step.includeAll, keptPieces, target, behavior, plan);
            ASSERT_EQ(kept, fresh) << "move " << m;
            // The oracle: the whole box's own overlap.
            const sweep::Box whole = sweep::ComputeForToolMove(
                trace, move, tool, data, context, *engine->GetWorkpiece(), safety.distances, step.includeAll);
            ASSERT_EQ(kept, Apart(whole, target)) << "move " << m;
            ++decisions;
            met += kept ? 0 : 1;
        }
        // Distances are read where an element checks them, else only when the plan is made.
        if (step.behavior == &checked)
        {
            EXPECT_GE(safety.asked - askedBefore, int(moves.size()));
        }
        asked += std::size_t(safety.asked - askedBefore);
    }
    EXPECT_LT(asked, decisions);
    EXPECT_GT(met, decisions / 8);
    EXPECT_GT(decisions - met, decisions / 8);
    // A move without number gives the empty box: it misses, as before.
    const Ardeval::qnvTool& tool = List().tools.GetToolEntry(0);
    sweep::Pieces pieces;
    EXPECT_TRUE(sweep::MissesBox(*moves.back(), sweep::MoveOfTool{-1, tool.uniqueId}, tool,
                                 List().additionalToolData, sweep::MoveContext(), *engine->GetWorkpiece(),
                                 safety, true, pieces, target,
                                 plan.GetBehavior(List().additionalToolData, 0, tool.uniqueId), plan));
}

// The behaviour in force is found again where the move leaves its moves or
// the tool data change, and a missing one still fails with its message.
TEST_F(EngineSweptBoxPlan, TheKeptBehaviourFollowsItsMovesAndTheToolData)
{
    MakeEngine();
    const Ardeval::qnvTool& tool = List().tools.GetToolEntry(0);
    Ardeval::qnvAdditionalToolData& data = List().additionalToolData;
    Behavior a, b, c;
    a.Flute.RemovesMaterial = true;
    b.Shaft.RemovesMaterial = true;
    c.Holder.RemovesMaterial = true;
    data.SetToolBehavior(0, tool.uniqueId, a);
    data.SetToolBehavior(10, tool.uniqueId, b);
    data.SetToolBehavior(20, tool.uniqueId, c);
    sweep::ToolPlan plan;
    const std::uint64_t order[] = {0, 5, 9, 10, 19, 20, 1000, 3, 15, 25, 9, 10};
    for (const std::uint64_t m : order)
        EXPECT_EQ(&plan.GetBehavior(data, m, tool.uniqueId), &data.GetToolBehavior(m, tool.uniqueId)) << m;
    // Changed in place: the serial tells.
    const std::uint64_t serial = data.GetSerial();
    data.SetToolBehavior(10, tool.uniqueId, a);
    EXPECT_NE(data.GetSerial(), serial);
    for (const std::uint64_t m : order)
        EXPECT_EQ(&plan.GetBehavior(data, m, tool.uniqueId), &data.GetToolBehavior(m, tool.uniqueId)) << m;
    data.ResetBehaviorsToMove(15);
    for (const std::uint64_t m : order)
        EXPECT_EQ(&plan.GetBehavior(data, m, tool.uniqueId), &data.GetToolBehavior(m, tool.uniqueId)) << m;
    data.Clear();
    EXPECT_THROW(plan.GetBehavior(data, 5, tool.uniqueId), misc::qnException);
    // Two objects never share a serial.
    Ardeval::qnvAdditionalToolData other;
    EXPECT_NE(other.GetSerial(), data.GetSerial());
}

// Buffered cuts skip exactly the moves whose whole box misses the field box
// while the tool, its behaviour and the distances change between them.
TEST_F(EngineSweptBoxPlan, BufferedCutsSkipAsTheWholeBoxWhileTheToolChanges)
{
    MakeEngine();
    const sweep::Box field = stock->GetFieldBox();
    ArdevalUtil::qnvToolBehavior checked;
    // Each phase changes the tool, its behaviour or a distance, then cuts lines
    // beside the field at growing gaps.
    struct Phase
    {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Phase> phases = {
        {"large tool", [] {}},
        {"small tool", [&] { engine->SetTool(SmallEndMill(), 8); }},
        {"safety checked",
         [&]
         {
             engine->GetToolbehavior(checked, true);
             checked.Flute.IsSafetyDistanceChecked = true;
             checked.Shaft.IsSafetyDistanceChecked = true;
             engine->SetToolbehavior(checked, true);
             engine->SetSafetyDistance(3.0f);
         }},
        {"distance grown", [&] { engine->SetSafetyDistance(6.0f); }},
        {"flute and shaft distances 0",
         [&]
         {
             engine->SetFluteSafetyDistance(0.0f);
             engine->SetShaftSafetyDistance(0.0f);
         }},
        {"two tools, the large one current",
         [&]
         {
             engine->SetTools({{SmallEndMill(), 8}, {enginetooltest::EndMill(), 7}});
             engine->SetCurrentCutTool(1);
         }},
        {"the small one current", [&] { engine->SetCurrentCutTool(0); }},
    };
    std::vector<std::vector<bool>> skipped;
    for (const Phase& phase : phases)
    {
        SCOPED_TRACE(phase.name);
        phase.change();
        skipped.emplace_back();
        for (const float gap : {0.5f, 1.5f, 2.5f, 4.0f, 5.5f, 7.0f, 8.5f, 12.0f})
        {
            const Frame a = At(field.min.x - gap, field.min.y + 2, 5),
                        b = At(field.min.x - gap, field.max.y - 2, 5);
            const Ardeval::qnvTool& tool = CurrentTool();
            const std::int32_t number = NextMoveNumber();
            const Ardeval::qnvAdditionalToolData& data = List().additionalToolData;
            const Safety safety = Ardeval::qnvCollisionHandling::ToSafetyDistances(
                engine->GetParameters()->GetSafetyDistances());
            const Ardeval::qnvGeneralLinearToolTrace line(a, b);
            const bool expected =
                Apart(sweep::ComputeForToolMove(line, sweep::MoveOfTool{number, tool.uniqueId}, tool, data,
                                                sweep::MoveContext(), *stock, safety, true),
                      field);
            const std::int32_t before = MoveCount();
            engine->BufferedCut(a, b);
            ASSERT_FALSE(Cut().skipFlags.empty());
            EXPECT_EQ(Cut().skipFlags.back() == 1u, expected) << "gap " << gap;
            EXPECT_EQ(MoveCount(), before + (expected ? 0 : 1)) << "gap " << gap;
            skipped.back().push_back(expected);
        }
    }
    // The changes moved the border between skipped and cut moves.
    for (std::size_t p = 1; p < phases.size(); ++p)
        EXPECT_NE(skipped[p], skipped[p - 1]) << phases[p].name;
    std::vector<Ardeval::qnvMoveReport> reports;
    engine->SimulateBufferedCuts(reports);
}
} // namespace engine_swept_box_plan_test
