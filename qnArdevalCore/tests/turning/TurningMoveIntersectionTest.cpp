// The move intersection's turning road with the real turning intersector on
// a rotational field of its own: an insert (the flat polyline view) and a
// revolved flute (the mesh view) cut the field as the intersector cuts it
// alone, the result carries the flags and the union of the pieces' boxes,
// the last cuts are recorded, and the intersector is built once per key.
#include "turning/TurningIntersectorTestSupport.h"

#include <qnArdevalCore/simulation/LastCutTracker.h>
#include <qnArdevalCore/simulation/qnvMoveIntersectionTurning.h>
#include <qnArdevalCore/turning/qnvRotationalFieldContourCuts.h>
#include <qnArdevalCore/turning/qnvRotationalProfileExtraction.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace turning_move_intersection_test
{

using namespace Ardeval;
using namespace turningtest;
namespace mi = Ardeval::qnvMoveIntersection;

namespace turningmoveintersectiontest
{
// The road's parameters over a stock of radius 20, x from 0 to 40, with
// the real services, counting the intersectors built.
struct Road
{
    explicit Road(const cadcam::qnSolidDefinition<double>& solid) : tool(solid), stock(Cylinder(401, 201, 0.1f))
    {
        services.createLatheIntersector = [this](const qnvTurningIntersectorParams& p)
        {
            ++created;
            lastCreation = p;
            return mi::DefaultTurningServices().createLatheIntersector(p);
        };
        services.createTurningMesh = mi::DefaultTurningServices().createTurningMesh;
        parameters.linearizedMove = &move;
        parameters.toolElement = &tool.tool->GetElements()[0];
        parameters.additionalToolData = &tool.data;
        parameters.rotationalField = stock.get();
        parameters.turningAxis = 0;
        parameters.latheIntersectors = &map;
        parameters.lastCuts = &lastCuts;
        parameters.turningMeshes = &turningMeshes;
        parameters.nailCallback = &callback;
        parameters.elementTolerance = 0.01f;
        parameters.largestStockExtent = 40.0f;
        parameters.mergeTolerance = 1e-4f;
        parameters.toolTolerance = 0.001f;
        parameters.stamp.moveIndex = 9;
    }

    mi::Result Run() { return mi::IntersectTurningMove(parameters, services); }

    OneElementTool tool;
    std::unique_ptr<qnvTurningFieldWithoutExtField> stock;
    qnvTurningIntersectorMap map;
    LastCutTracker lastCuts;
    std::map<qnvToolMeshCacheKey, qnvEngineToolMeshPointer> turningMeshes;
    qnvNailCallbackDoNothing callback;
    mi::LinearizedMove move;
    mi::TurningParameters parameters;
    mi::TurningServices services;
    qnvTurningIntersectorParams lastCreation;
    int created = 0;
};

struct Case
{
    const char* name;
    bool mesh;
    std::vector<std::pair<Frame, Frame>> pieces;
    bool changes;
};
} // namespace turningmoveintersectiontest

using namespace turningmoveintersectiontest;

// Each piece through the intersector the road built, and the same pieces
// through an intersector of the same key on a twin stock: the same nails,
// the same box, the flags, the last cut at the last piece's end.
TEST(TurningMoveIntersection, TheRoadCutsAsItsIntersectorCuts)
{
    const Case cases[] = {
        {"an insert facing and turning", false,
         {{At(38, 0, 25), At(38, 0, 12)}, {At(38, 0, 12), At(20, 0, 18)}, {At(20, 0, 18), At(20, 0, 25)}}, true},
        {"an insert in air", false, {{At(10, 0, 40), At(30, 0, 40)}}, false},
        {"a revolved flute plunging and moving", true,
         {{At(20, 0, 25), At(20, 0, 17)}, {At(20, 0, 17), At(30, 0, 16)}}, true},
        {"a revolved flute in air", true, {{At(10, 0, 40), At(30, 0, 40)}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Road road(c.mesh ? static_cast<const cadcam::qnSolidDefinition<double>&>(enginetooltest::Cylinder(2, 0, 10))
                         : static_cast<const cadcam::qnSolidDefinition<double>&>(DiamondInsert()));
        for (const auto& p : c.pieces)
            road.move.traces.push_back(qnvGeneralLinearToolTrace(p.first, p.second));
        const mi::Result r = road.Run();
        ASSERT_EQ(road.created, 1);
        EXPECT_EQ(road.lastCreation.toolMesh.IsNull(), !c.mesh);
        EXPECT_EQ(r.flags & mi::kLatheTool, mi::kLatheTool);
        EXPECT_EQ((r.flags & mi::Result::kIntersected) != 0, c.changes);
        EXPECT_FALSE(r.changedBox.IsInitialized());

        auto twin = Cylinder(401, 201, 0.1f);
        qnvTurningIntersectorParams key = road.lastCreation;
        key.rotationalField = twin.get();
        qnvTurningIntersector alone(key);
        TurningCutResult expected;
        for (const auto& p : c.pieces)
            expected.Merge(Cut(alone, p.first, p.second, true, 9));
        EXPECT_EQ(expected.changed, c.changes);
        EXPECT_EQ(AllNails(road.stock->field), AllNails(twin->field));
        EXPECT_EQ(r.profileBox.IsInitialized(), c.changes);
        if (c.changes)
        {
            EXPECT_EQ(r.profileBox.min.x, expected.box.min.x);
            EXPECT_EQ(r.profileBox.min.y, expected.box.min.y);
            EXPECT_EQ(r.profileBox.max.x, expected.box.max.x);
            EXPECT_EQ(r.profileBox.max.y, expected.box.max.y);
            // The cut elements carry the move's stamp.
            mi::MoveStamp stamp;
            MoveStampInfo info;
            info.move = 9;
            info.code = stamp.elementKind;
            info.flagA = stamp.stamp;
            const std::int32_t code = MakeTurningStampTemplate(info).stamp;
            bool stamped = false;
            for (std::int32_t k = 0; k < road.stock->field.radialNails->GetCount(); ++k)
                for (const qnvSurfaceElement& e : road.stock->field.radialNails->GetNail(k))
                    stamped = stamped || e.vertexData.stamp == code;
            EXPECT_TRUE(stamped);
        }
        const std::uint64_t id = road.parameters.toolElement->GetElementId();
        EXPECT_TRUE(road.lastCuts.PositionWasAlreadyCut(id, 0.0f, c.mesh, c.pieces.back().second, 0.001f));
        EXPECT_FALSE(road.lastCuts.PositionWasAlreadyCut(id, 0.0f, c.mesh, At(0, 0, 100), 0.001f));
    }
}

// The intersector lives in the map while its key stays; another offset is
// another key and builds another one.
TEST(TurningMoveIntersection, TheIntersectorIsBuiltOncePerKey)
{
    Road road(DiamondInsert());
    road.move.traces = {qnvGeneralLinearToolTrace(At(45, 0, 25), At(45, 0, 18)),
                        qnvGeneralLinearToolTrace(At(45, 0, 18), At(20, 0, 18))};
    road.Run();
    road.Run();
    EXPECT_EQ(road.created, 1);
    EXPECT_EQ(road.map.GetEntryCount(), 1u);
    road.parameters.offset = 0.2f;
    road.Run();
    EXPECT_EQ(road.created, 2);
    EXPECT_EQ(road.lastCreation.offset, 0.2f);
    EXPECT_EQ(road.map.GetEntryCount(), 2u);
    road.parameters.offset = 0.0f;
    road.Run();
    EXPECT_EQ(road.created, 2);
}

// The eccentric road's profile extraction runs on the turning stock's field:
// its outlines come back closed.
TEST(TurningMoveIntersection, TheProfileExtractionGivesClosedOutlines)
{
    auto stock = Cylinder(11, 11, 0.1f);
    const std::int32_t range[4] = {0, 10, 0, 10};
    const auto lines =
        qnvRotationalProfileExtraction::ExtractLinearizedProfile(stock->field, range, 0.01f, 0.9f, false);
    ASSERT_FALSE(lines->empty());
    for (const auto& line : *lines)
        EXPECT_TRUE(line.IsClosed());
}
} // namespace turning_move_intersection_test
