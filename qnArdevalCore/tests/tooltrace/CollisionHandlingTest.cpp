/*
 * Pins down the tolerance rules of collision checks: the offset given to a tool element, the
 * tolerance and safety distance looked up by element type, and the test for a retract along the
 * tool axis. The offset depends on that retract test, because a rapid move made of one retracting
 * piece is treated differently from other rapid moves. Element types run from 1 to 4 as flute,
 * shaft, arbor and holder, and a type outside that range must raise an exact error text. The
 * larger tests walk a table of cases and use SCOPED_TRACE to name the failing row.
 */
#include "EngineToolTestSupport.h"
#include "ToolTraceTestSupport.h"

#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvCollisionHandling.h>

#include <gtest/gtest.h>

namespace collision_handling_test
{
namespace
{
using namespace enginetooltest;
namespace ch = Ardeval::qnvCollisionHandling;
using tracetest::At;
using P = cadcam::qnTPoint3d<float>;

// Makes a move of a single linear piece; the tolerance stands for the linearisation error and
// stays zero for a move that is straight already.
ch::LinearizedMove Straight(const P& from, const P& to, float tolerance = 0.0f)
{
    ch::LinearizedMove move;
    move.traces.emplace_back(At(from.x, from.y, from.z), At(to.x, to.y, to.z));
    move.tolerance = tolerance;
    return move;
}

// The flute value lies above the rapid one and the other three lie below it, so the result of a
// rapid case shows which of the two was used.
ch::CollisionTolerances Tolerances()
{
    ch::CollisionTolerances t;
    t.flute = 0.3f;
    t.shaft = 0.05f;
    t.arbor = 0.07f;
    t.holder = 0.05f;
    t.rapid = 0.1f;
    t.fieldMagnitudeFloor = 1e-3f;
    return t;
}

TEST(CollisionHandling, OffsetCases)
{
    const ToolPointer revolved(Ardeval::qnGenericToolHelper::ConvertToGenericTool(*EndMill(), 0.0f));
    const ToolPointer wire(
        Ardeval::qnGenericToolHelper::ConvertToGenericTool(cadcam::qnWireTool(0.2f, 20.0f, kMm, true), 0.0f));
    // With the flute at 0.01 the linearisation error of 0.02 dominates, and the expected offset is
    // that error enlarged by a thousandth: 0.02 * 1.001 = 0.02002.
    ch::CollisionTolerances arcTolerances = Tolerances();
    arcTolerances.flute = 0.01f;
    // A floor of 0.5 exceeds both the shaft's 0.05 and the rapid 0.1, so it alone decides the
    // offset of -0.5.
    ch::CollisionTolerances highFloor = Tolerances();
    highFloor.fieldMagnitudeFloor = 0.5f;
    // Both pieces rise along the axis, yet a move of more than one piece gets the plain rapid
    // offset, not the one for retracts.
    ch::LinearizedMove twoPieces = Straight({0, 0, 0}, {0, 0, 5});
    twoPieces.traces.emplace_back(At(0, 0, 5), At(0, 0, 10));
    ch::LinearizedMove none;

    struct Case
    {
        const char* name;
        int type;
        const cadcam::qnTool* tool;
        bool rapid;
        ch::LinearizedMove move;
        ch::CollisionTolerances tolerances;
        float offset;
    };
    // Expected offsets are negated tolerances. A rapid move uses the rapid 0.1, except that a
    // single retracting piece takes the larger of that and the element's own value: max(0.3, 0.1)
    // = 0.3 for the flute, max(0.05, 0.1) = 0.1 for the holder. The plunge is a single piece too,
    // but runs against the axis and stays at 0.1.
    const Case cases[] = {
        {"shaft, straight", 2, revolved.Get(), false, Straight({0, 0, 0}, {10, 0, 0}), Tolerances(), -0.05f},
        {"arc linearised coarser than the tolerance", 1, revolved.Get(), false,
         Straight({0, 0, 0}, {1, 1, 0}, 0.02f), arcTolerances, -0.02002f},
        {"rapid retract of the flute", 1, revolved.Get(), true, Straight({0, 0, 0}, {0, 0, 10}), Tolerances(),
         -0.3f},
        {"rapid sideways", 1, revolved.Get(), true, Straight({0, 0, 0}, {10, 0, 0}), Tolerances(), -0.1f},
        {"rapid retract of the holder", 4, revolved.Get(), true, Straight({0, 0, 0}, {0, 0, 10}),
         Tolerances(), -0.1f},
        {"rapid retract below the field floor", 2, revolved.Get(), true, Straight({0, 0, 0}, {0, 0, 10}),
         highFloor, -0.5f},
        {"rapid plunge", 1, revolved.Get(), true, Straight({0, 0, 10}, {0, 0, 0}), Tolerances(), -0.1f},
        {"rapid in two pieces", 1, revolved.Get(), true, twoPieces, Tolerances(), -0.1f},
        {"rapid wire without pieces", 1, wire.Get(), true, none, Tolerances(), -0.1f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(
            ch::ComputeToolElementOffsetForCollision(c.type, *c.tool, c.rapid, c.move, c.tolerances),
            c.offset);
    }
    // A rapid move of the revolved tool needs a piece to test for a retract, so an empty move is
    // an error; the wire case above gets its offset without one.
    EXPECT_EQ(
        ErrorText([&] { ch::ComputeToolElementOffsetForCollision(1, *revolved, true, none, Tolerances()); }),
        "Expected linearized trace in ComputeToolElementOffsetForCollision!");
    EXPECT_EQ(
        ErrorText([&] { ch::ComputeToolElementOffsetForCollision(5, *revolved, false, none, Tolerances()); }),
        "Unknown tool element in qnvCollisionHandling::GetToolElementCollisionTolerance.");
}

TEST(CollisionHandling, TolerancesAndDistancesByElementType)
{
    const ch::CollisionTolerances t = Tolerances();
    const float tolerances[] = {0.3f, 0.05f, 0.07f, 0.05f};
    // Each distance equals its type number, so a mixed-up member shows at once.
    ch::SafetyDistances d;
    d.flute = 1;
    d.shaft = 2;
    d.arbor = 3;
    d.holder = 4;
    for (int type = 1; type <= 4; ++type)
    {
        EXPECT_EQ(ch::GetToolElementCollisionTolerance(type, t), tolerances[type - 1]);
        EXPECT_EQ(ch::GetToolElementSafetyDistance(type, d), static_cast<float>(type));
    }
    EXPECT_EQ(ErrorText([&] { ch::GetToolElementSafetyDistance(0, d); }),
              "Unknown tool element in qnvCollisionHandling::GetToolElementSafetyDistance.");
    // The member look-up of the sweep boxes, with its own text.
    for (int type = 1; type <= 4; ++type)
        EXPECT_EQ(d.GetForToolElement(type), static_cast<float>(type));
    for (const int type : {0, 5})
        EXPECT_EQ(ErrorText([&] { d.GetForToolElement(type); }),
                  "Ardeval::qnvCollisionHandling::SafetyDistances::GetForToolElement: Unknown tool element!");
}

TEST(CollisionHandling, RetractAlongToolAxis)
{
    using Trace = Ardeval::qnvRevolvedLinearToolTrace;
    struct Case
    {
        const char* name;
        Trace trace;
        bool retract;
    };
    const P up(0, 0, 1);
    // Each trace is start position, start axis, end position, end axis. No motion counts as a
    // retract. A sideways drift of 0.01 over a rise of 5 is tolerated and 0.2 is not; an axis
    // change of 5e-6 is tolerated and 2e-5 is not. The last case moves by (3, 0, 4), which is 5
    // times its axis (0.6, 0, 0.8), so the test follows the tool's axis and not world Z.
    const Case cases[] = {
        {"straight up", Trace({0, 0, 0}, up, {0, 0, 5}, up), true},
        {"standing still", Trace({1, 2, 3}, up, {1, 2, 3}, up), true},
        {"down", Trace({0, 0, 5}, up, {0, 0, 0}, up), false},
        {"sideways", Trace({0, 0, 0}, up, {5, 0, 0}, up), false},
        {"slightly off the axis", Trace({0, 0, 0}, up, {0.01f, 0, 5}, up), true},
        {"too far off the axis", Trace({0, 0, 0}, up, {0.2f, 0, 5}, up), false},
        {"axis tilting above the limit", Trace({0, 0, 0}, up, {0, 0, 5}, P(2e-5f, 0, 1)), false},
        {"axis tilting within the limit", Trace({0, 0, 0}, up, {0, 0, 5}, P(5e-6f, 0, 1)), true},
        {"along a tilted axis", Trace({0, 0, 0}, P(0.6f, 0, 0.8f), {3, 0, 4}, P(0.6f, 0, 0.8f)), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ch::IsRetractAlongToolAxis(c.trace), c.retract);
    }
}
} // namespace
} // namespace collision_handling_test
