// The engine parameters' simulation options on their way to the
// intersectors: what they decide for a pass (the stamping correction, the
// lathe octree against its setting), that every pass of the move simulation
// carries them, that every road's intersector options take the correction,
// and that the stamping follows the pass's flag, even from a cached
// intersector built for the other one, unless "CorrectStampingRotation"
// overrides it.
#include "EngineToolTestSupport.h"
#include "RecordingWorkpiece.h"
#include "ToolTraceTestSupport.h"
#include "simulation/RecordingRoad.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/simulation/qnvMoveSimulation.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/FaceScanning/qnvPolygonIntersector.h>
#include <SolidIntersection/Intersectors/ToolElementUniqueId.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorCollection.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorOneSide.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorTwoSides.h>

#include <testsupport/ExtrudedSolidBuilders.h>
#include <tools/qnWireSolidDefinition.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace simulation_options_test
{
using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
namespace ms = Ardeval::qnvMoveSimulation;
using Point = cadcam::qnTPoint3d<float>;
using Settings = ArdevalUtil::qnvExperimentalSettings;
using IntersectorPointer = misc::qnAutoPointer<qnvSolidIntersectorInterface>;

namespace
{
using roadtest::At;
using roadtest::ScopedInt;
using roadtest::Tilted;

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
std::vector<Seen>& SeenPasses()
{
    static std::vector<Seen> seen;
    return seen;
}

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
        for (int k = 0; k < 4; ++k)
        {
            context.cutCallbacks[k] = &callbacks[k];
            context.collisionCallbacks[k] = &callbacks[4 + k];
            context.engagementCallbacks[k] = &callbacks[8 + k];
        }
        context.workpiece = &stock;
        context.additionalToolData = &data;
        context.records = &records;
        context.roads = &SeeingRoads();
        context.toolMinimalTolerance = 0.01f;
        context.settings = ms::SimulationSettings();
        SeenPasses().clear();
    }
    void Simulate(bool turning)
    {
        qnvAdditionalMoveParameters parameters;
        parameters.sequenceNumber = moveCount++;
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

// The list-surface and 3-axis roads' stamping: a ball end mill whose axis
// turns from +Z by 20 degrees about x along the move.
struct StampCase
{
    bool flag;
    std::int32_t setting;
    bool corrects;
};
const StampCase kStampCases[] = {
    {false, -1, false}, {true, -1, true}, {false, 1, true},
    {true, 0, false},   {true, 1, true},  {false, 0, false},
};

std::string Describe(const StampCase& c)
{
    return std::string("flag ") + (c.flag ? "on" : "off") + ", setting " + std::to_string(c.setting);
}

struct ListSurfaceFixture : roadtest::ExtFieldRoadSetup
{
    ListSurfaceFixture() : ExtFieldRoadSetup(enginetooltest::BallEnd(2.0, 10.0), 10.0f, 8.0f, 0.5f, false) {}

    void CutTurning(const Point& a, const Point& b)
    {
        traces.emplace_back(At(a), Tilted(b));
        const mi::LinearizedToolTraceSegment piece{&traces.back(), 0.0f};
        ++parameters.stamp.moveIndex;
        mi::IntersectMove_Revolved(piece, traces.back(), parameters);
    }

    // The Z surface's cached intersector of the flute, as the road looks it up.
    IntersectorPointer Cached()
    {
        qnvSolidIntersectorStaticOptions options;
        options.interleaving = parameters.interleaving;
        options.cutValue = parameters.approximationTolerance;
        bool built = false;
        IntersectorPointer found =
            stock.GetSurface(2)
                .GetIntersectionStructures()
                .Get(parameters.interleaving)
                .GetSolidIntersectorMap()
                .GetIntersector(
                    ToolElementUniqueId::FromElementId(parameters.toolElement->GetElementId()),
                    [&built](const qnvSolidIntersectorStaticOptions&)
                    {
                        built = true;
                        return IntersectorPointer();
                    },
                    options);
        EXPECT_FALSE(built) << "the road left no intersector of these options";
        return found;
    }

    std::vector<qnvGeneralLinearToolTrace> traces;
};

// Whether the convex parts of the road's collection all stamp with the
// correction; a mixed answer fails.
bool TwoSidedCorrects(const IntersectorPointer& intersector)
{
    const auto* collection = dynamic_cast<const qnvSolidIntersectorCollection*>(intersector.Get());
    EXPECT_NE(collection, nullptr);
    if (collection == nullptr || collection->GetCount() == 0)
        return false;
    std::size_t correcting = 0;
    for (std::size_t k = 0; k < collection->GetCount(); ++k)
    {
        const auto* part = dynamic_cast<const qnvSolidIntersectorTwoSides*>(&collection->GetIntersector(k));
        EXPECT_NE(part, nullptr);
        if (part != nullptr && part->GetStampInterpolator().CorrectsRotation())
            ++correcting;
    }
    EXPECT_TRUE(correcting == 0 || correcting == collection->GetCount()) << correcting;
    return correcting == collection->GetCount();
}
} // namespace

TEST(SimulationOptions, FlagsOfAPassFromTheOptionsAndTheOctreeSetting)
{
    struct Case
    {
        bool hasOptions, correct, octree;
        std::int32_t setting;
        bool expectCorrect, expectOctree;
    };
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

        qnvExtFieldWorkpiece threeDirections;
        f.context.workpiece = &threeDirections;
        SeenPasses().clear();
        f.Simulate(true);
        ASSERT_FALSE(SeenPasses().empty());
        for (const Seen& s : SeenPasses())
        {
            EXPECT_EQ(s.road, "turning");
            EXPECT_EQ(s.correct, c.correct);
            EXPECT_EQ(s.octree, c.expectOctree);
        }
    }
    SimulationFixture f;
    f.Simulate(false);
    ASSERT_FALSE(SeenPasses().empty());
    for (const Seen& s : SeenPasses())
        EXPECT_TRUE(!s.correct && !s.octree);
}

TEST(SimulationOptions, ListSurfaceIntersectorsStampAsTheFlagOrTheSettingSays)
{
    for (const StampCase& c : kStampCases)
    {
        SCOPED_TRACE(Describe(c));
        ScopedInt setting(qnvEngineDebug::GetInstance()->m_CorrectStampingRotation.value, c.setting);
        ListSurfaceFixture f;
        f.parameters.correctStampingRotation = c.flag;
        f.CutTurning(Point(2, 5, 7), Point(8, 5, 7));
        const IntersectorPointer cached = f.Cached();
        ASSERT_FALSE(cached.IsNull());
        EXPECT_EQ(cached->GetOptions().stampInterpolationFlag, c.flag);
        EXPECT_EQ(TwoSidedCorrects(cached), c.corrects);
    }
}

// The cache does not key on the flag: the intersector built for one pass
// stamps the next pass as that pass asks.
TEST(SimulationOptions, CachedIntersectorTakesTheFlagOfEachLookup)
{
    ListSurfaceFixture f;
    f.parameters.correctStampingRotation = false;
    f.CutTurning(Point(2, 5, 7), Point(8, 5, 7));
    const IntersectorPointer first = f.Cached();
    ASSERT_FALSE(first.IsNull());
    EXPECT_FALSE(TwoSidedCorrects(first));

    f.parameters.correctStampingRotation = true;
    f.CutTurning(Point(2, 7, 7), Point(8, 7, 7));
    const IntersectorPointer second = f.Cached();
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_FALSE(second->GetOptions().stampInterpolationFlag);
    EXPECT_TRUE(TwoSidedCorrects(second));

    f.parameters.correctStampingRotation = false;
    f.CutTurning(Point(2, 3, 7), Point(8, 3, 7));
    EXPECT_FALSE(TwoSidedCorrects(f.Cached()));
}

TEST(SimulationOptions, HeightFieldIntersectorsStampAsTheFlagOrTheSettingSays)
{
    for (const StampCase& c : kStampCases)
    {
        SCOPED_TRACE(Describe(c));
        ScopedInt setting(qnvEngineDebug::GetInstance()->m_CorrectStampingRotation.value, c.setting);
        roadtest::ThreeAxisRoadSetup f(enginetooltest::BallEnd(2.0, 10.0), 10.0f, 8.0f, 0.5f);
        f.parameters.correctStampingRotation = c.flag;
        const mi::ThreeAxisCreators real = mi::DefaultThreeAxisCreators(f.parameters, f.stock);
        std::vector<bool> built;
        IntersectorPointer general;
        mi::ThreeAxisCreators creators;
        creators.primitive = [&](const qnvSolidIntersectorStaticOptions& o)
        {
            built.push_back(o.stampInterpolationFlag);
            return real.primitive(o);
        };
        creators.general = [&](const qnvSolidIntersectorStaticOptions& o)
        {
            built.push_back(o.stampInterpolationFlag);
            general = real.general(o);
            return general;
        };
        // Axis up: the primitive collection; then a turning axis: the general one.
        const qnvGeneralLinearToolTrace level(At(Point(2, 5, 7)), At(Point(8, 5, 7)));
        mi::IntersectMove_Revolved_3axisModel({&level, 0.0f}, f.stock, f.parameters, creators);
        const qnvGeneralLinearToolTrace turning(At(Point(2, 3, 7)), Tilted(Point(8, 3, 7)));
        mi::IntersectMove_Revolved_3axisModel({&turning, 0.0f}, f.stock, f.parameters, creators);
        ASSERT_EQ(built.size(), 2u);
        EXPECT_EQ(built[0], c.flag);
        EXPECT_EQ(built[1], c.flag);
        const auto* oneSided = dynamic_cast<const qnvSolidIntersectorOneSide*>(general.Get());
        ASSERT_NE(oneSided, nullptr);
        EXPECT_EQ(oneSided->GetStampInterpolator().CorrectsRotation(), c.corrects);
    }
}

TEST(SimulationOptions, WireAndExtrusionIntersectorsAreBuiltWithTheFlag)
{
    const cadcam::qnWireSolidDefinition<double> wire(1.0, 12.0, enginetooltest::kMm, 0);
    using P2 = cadcam::qnTPoint2d<double>;
    const auto square = geometry_test::ExtrudedPolygonSolid({{P2(-1, 0), P2(1, 0), P2(1, 2), P2(-1, 2)}});
    for (const bool flag : {false, true})
    {
        SCOPED_TRACE(flag ? "flag on" : "flag off");
        roadtest::ExtFieldRoadSetup f(enginetooltest::BallEnd(2.0, 10.0), 10.0f, 8.0f, 0.5f, false);
        f.parameters.correctStampingRotation = flag;
        const ToolElementUniqueId id =
            ToolElementUniqueId::FromElementId(f.parameters.toolElement->GetElementId());
        qnvIntersectionStructure& structure =
            f.stock.GetSurface(2).GetIntersectionStructures().Get(FieldInterleaving());

        f.parameters.solid = &wire;
        const qnvGeneralLinearToolTrace across(At(Point(2, 5, 2)), At(Point(8, 5, 2)));
        mi::IntersectMove_Wire({&across, 0.0f}, across, f.parameters);
        qnvSolidIntersectorStaticOptions options;
        options.cutValue = f.parameters.approximationTolerance;
        bool built = false;
        const IntersectorPointer cached = structure.GetSolidIntersectorMap().GetIntersector(
            id,
            [&built](const qnvSolidIntersectorStaticOptions&)
            {
                built = true;
                return IntersectorPointer();
            },
            options);
        EXPECT_FALSE(built);
        ASSERT_FALSE(cached.IsNull());
        EXPECT_EQ(cached->GetOptions().stampInterpolationFlag, flag);

        f.parameters.solid = &square;
        qnvPolygonIntersectorParameters key;
        key.solid = &square;
        key.surface = &f.stock.GetSurface(2);
        // As the road decides before its intersector takes a buffer.
        key.options.useSharedBuffer = !structure.GetFieldPool().CanProvideFieldBuffers(1);
        const qnvGeneralLinearToolTrace sideways(At(Point(2, 5, 4)), At(Point(8, 5, 4)));
        mi::IntersectMove_ExtrudedSolid({&sideways, 0.0f}, sideways, f.parameters);
        built = false;
        const qnvPolygonIntersectorMap::Pointer polygon = structure.GetPolygonIntersectorMap().GetIntersector(
            qnvPolygonIntersectorMap::Key{id.first, id.second, key},
            [&built](const qnvPolygonIntersectorParameters&)
            {
                built = true;
                return qnvPolygonIntersectorMap::Pointer();
            },
            key);
        EXPECT_FALSE(built);
        ASSERT_FALSE(polygon.IsNull());
        EXPECT_EQ(polygon->GetParameters().options.stampInterpolationFlag, flag);
    }
}
} // namespace simulation_options_test
