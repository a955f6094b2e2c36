// The engine parameters' simulation options as a pass of the move
// simulation gets them: the stamping correction, and the lathe octree
// unless its setting decides; every pass (cutting, collision, safety,
// turning) carries both, and without options both stay off.
#include "EngineToolTestSupport.h"
#include "RecordingWorkpiece.h"
#include "ToolTraceTestSupport.h"
#include "simulation/RecordingRoad.h"

#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/simulation/qnvMoveSimulation.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace simulation_options_test
{
using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
namespace ms = Ardeval::qnvMoveSimulation;
using Settings = ArdevalUtil::qnvExperimentalSettings;

namespace
{
// Fields other than these two keep the defaults of the settings class, so two cases differ in
// nothing but the flags under test.
Settings Options(bool correct, bool octree)
{
    Settings s;
    s.m_correctStampingRotation = correct;
    s.m_useTurningToolOctree = octree;
    return s;
}

// What a pass was handed, by road.
struct Seen
{
    std::string road;
    bool correct;
    bool octree;
};
// The roads are plain function pointers and can't carry a fixture, so the log lives in a
// function-local static that outlasts each test. It has to be cleared before a run whose entries
// are to be checked, or passes of an earlier run are counted too.
std::vector<Seen>& SeenPasses()
{
    static std::vector<Seen> seen;
    return seen;
}

// Stands in for the revolved road: it notes the two flags and returns a default result without
// touching the stock.
mi::Result SeenPiece(const mi::LinearizedToolTraceSegment&, const qnvToolTrace&, const mi::Parameters& p)
{
    SeenPasses().push_back({"piece", p.correctStampingRotation, p.useTurningToolOctree});
    return mi::Result();
}

mi::Result SeenTurning(const qnvToolTrace&, const mi::LinearizedMove&, const mi::Parameters& p)
{
    SeenPasses().push_back({"turning", p.correctStampingRotation, p.useTurningToolOctree});
    return mi::Result();
}

// Starts from the default roads and swaps just the revolved and the turning one, so a pass that
// took another road would run for real and leave no entry. The table is static because the context
// keeps its address.
const mi::Roads& SeeingRoads()
{
    static const mi::Roads roads = []
    {
        mi::Roads r = mi::DefaultRoads();
        r.revolved = &SeenPiece;
        r.turning = &SeenTurning;
        return r;
    }();
    return roads;
}

// A flute, a shaft and a holder that cut, are checked for collisions and
// keep a safety distance: every kind of pass runs.
struct SimulationFixture
{
    SimulationFixture() : tool(enginetooltest::ToolPointer(enginetooltest::MakeGeneric(1, 1, 0, 1)), 2, 20)
    {
        data.PrecomputeNewTool(tool);
        ArdevalUtil::qnvToolBehavior b;
        for (ArdevalUtil::qnvToolElementBehavior* e : {&b.Flute, &b.Shaft, &b.Arbor, &b.Holder})
        {
            e->RemovesMaterial = true;
            e->IsCollisionChecked = true;
            e->IsSafetyDistanceChecked = true;
        }
        data.SetToolBehavior(0, tool.uniqueId, b);
        // The twelve callbacks are split in three groups of four: k = 2 takes 2 for cutting, 6 for
        // collision and 10 for engagement, so no two slots share one.
        for (int k = 0; k < 4; ++k)
        {
            context.cutCallbacks[k] = &callbacks[k];
            context.collisionCallbacks[k] = &callbacks[4 + k];
            context.engagementCallbacks[k] = &callbacks[8 + k];
        }
        // The context points into this fixture's own members, so a copied fixture would still
        // refer to the original.
        context.workpiece = &stock;
        context.additionalToolData = &data;
        context.records = &records;
        context.roads = &SeeingRoads();
        context.toolMinimalTolerance = 0.01f;
        context.settings = ms::SimulationSettings();
        // Building a fixture empties the shared log, which also discards what an earlier fixture
        // recorded.
        SeenPasses().clear();
    }
    void Simulate(bool turning)
    {
        qnvAdditionalMoveParameters parameters;
        // Counting up gives a second move on the same fixture a sequence number of its own.
        parameters.sequenceNumber = moveCount++;
        // With automatic selection off, the argument settles the road: the test below finds just
        // "piece" for false and just "turning" for true.
        parameters.turningAutoSelect = false;
        parameters.turning = turning;
        const qnvToolMove move(qnvGeneralLinearToolTrace(tracetest::At(0, 0, 0), tracetest::At(10, 0, 0)),
                               parameters, 0u);
        ms::MoveResult result;
        ms::SimulateMove(move, tool, context, FieldInterleaving(), scratch, result);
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
} // namespace

TEST(SimulationOptions, FlagsOfAPassFromTheOptionsAndTheOctreeSetting)
{
    struct Case
    {
        bool hasOptions, correct, octree;
        std::int32_t setting;
        bool expectCorrect, expectOctree;
    };
    // A negative setting leaves the octree to the options (-1 and -5 act alike), 1 turns it on
    // even without options, and 0 or 2 turn it off although the options ask for it. The setting
    // has no effect on the stamping correction, which follows the options alone.
    const Case cases[] = {
        {false, false, false, -1, false, false}, {false, false, false, 1, false, true},
        {true, false, false, -1, false, false},  {true, true, false, -1, true, false},
        {true, false, true, -1, false, true},    {true, true, true, -1, true, true},
        {true, true, true, 0, true, false},      {true, false, false, 1, false, true},
        {true, false, true, 2, false, false},    {true, false, true, -5, false, true},
    };
    for (const Case& c : cases)
    {
        const Settings options = Options(c.correct, c.octree);
        mi::Parameters p;
        // Both fields start as the opposite of what is expected, so a call that leaves one of them
        // unwritten fails.
        p.correctStampingRotation = !c.expectCorrect;
        p.useTurningToolOctree = !c.expectOctree;
        mi::SetSimulationOptions(p, c.hasOptions ? &options : nullptr, c.setting);
        EXPECT_EQ(p.correctStampingRotation, c.expectCorrect) << c.correct << c.octree << " " << c.setting;
        EXPECT_EQ(p.useTurningToolOctree, c.expectOctree) << c.correct << c.octree << " " << c.setting;
    }
}

// Cutting, collision and safety passes, and the turning road, get the
// context's options; without options both stay off.
TEST(SimulationOptions, EveryPassOfTheMoveSimulationCarriesTheContextOptions)
{
    struct Case
    {
        bool correct, octree;
        std::int32_t setting;
        bool expectOctree;
    };
    const Case cases[] = {
        {true, false, -1, false}, {false, true, -1, true}, {true, true, 0, false}, {false, false, 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.correct) + std::to_string(c.octree) + " " + std::to_string(c.setting));
        // Declared ahead of the fixture because the context keeps its address while the moves run.
        const Settings options = Options(c.correct, c.octree);
        SimulationFixture f;
        f.context.toleranceBlock = &options;
        f.context.settings.useTurningToolOctree = c.setting;
        f.Simulate(false);
        // Per element a collision and a safety pass at least.
        ASSERT_GE(SeenPasses().size(), 6u);
        for (const Seen& s : SeenPasses())
        {
            EXPECT_EQ(s.road, "piece");
            EXPECT_EQ(s.correct, c.correct);
            EXPECT_EQ(s.octree, c.expectOctree);
        }

        // The turning run needs another stock than the recording one. The context points at this
        // local until the iteration ends, and no move is simulated after that.
        qnvExtFieldWorkpiece threeDirections;
        f.context.workpiece = &threeDirections;
        // The first run's entries name the road "piece" and would fail the turning check below.
        SeenPasses().clear();
        f.Simulate(true);
        // A loop over an empty log would pass without checking anything.
        ASSERT_FALSE(SeenPasses().empty());
        for (const Seen& s : SeenPasses())
        {
            EXPECT_EQ(s.road, "turning");
            EXPECT_EQ(s.correct, c.correct);
            EXPECT_EQ(s.octree, c.expectOctree);
        }
    }
    // This fixture never gets a toleranceBlock and keeps the default octree setting, which
    // therefore must not switch the octree on by itself.
    SimulationFixture f;
    f.Simulate(false);
    ASSERT_FALSE(SeenPasses().empty());
    for (const Seen& s : SeenPasses())
        EXPECT_TRUE(!s.correct && !s.octree);
}
} // namespace simulation_options_test
