/*
 * Checks which intersection road a move takes and what comes back from it. The fake roads cut
 * nothing: each adds its name to g_calls and returns a flag of its own, so a table row can compare
 * the calls made with those expected. Fixture puts together tools, stock, settings and a move of
 * two segments, and its constructor clears the globals, so each row builds a fresh one before
 * changing its state. IntersectMove is driven through Fixture::Run, while the solid dispatch and
 * the swept box are called directly.
 */
#include "EngineToolTestSupport.h"
#include "Oracles/SweptShapeSampler.h"
#include "RecordingWorkpiece.h"
#include "RotationalProfileTestSupport.h"

#include <qnArdevalCore/simulation/LastCutTracker.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/qnvCoordinateSelector.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <testsupport/GeometryTestSupport.h>
#include <testsupport/MeshTestSupport.h>

#include <tools/qnTurningSolidDefinition.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace move_intersection_test
{
using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
using Point = cadcam::qnTPoint3d<float>;
using Frame = MATH::Frame<float>;
using Strings = std::vector<std::string>;

namespace
{
// What the fake roads were asked, in order.
Strings g_calls;
// The answer of the fake three-direction check; the stock object itself is not asked.
bool g_threeDirection = false;
// Handed out by the fake roads as the tracker for whatever stock is passed, so the tests can look
// up the recorded cuts.
LastCutTracker g_tracker;

mi::Result Flagged(std::uint32_t flags)
{
    mi::Result result;
    // The flag value is also the z of the box, so a merged box shows which results went in: flags
    // 16 gives z = 16.
    result.flags = flags;
    result.changedBox.AddPoint(Point(0, 0, float(flags)));
    return result;
}

// Stands for a road that takes the whole move. The template number picks both name and bit, giving
// flags 1, 2, 4 and 8.
template <int Name> mi::Result MoveRoad(const qnvToolTrace&, const mi::LinearizedMove&, const mi::Parameters&)
{
    static const char* const names[] = {"spindle", "collision mesh", "turning", "grinding"};
    g_calls.push_back(names[Name]);
    return Flagged(1u << Name);
}

// Stands for a road that takes one segment at a time and so may be called several times in a move.
// Its bits start at 16, clear of those of the whole-move roads.
template <int Name>
mi::Result PieceRoad(const mi::LinearizedToolTraceSegment&, const qnvToolTrace&, const mi::Parameters&)
{
    static const char* const names[] = {"revolved", "mesh", "extruded", "punching", "wire"};
    g_calls.push_back(names[Name]);
    return Flagged(16u << Name);
}

// Entries are matched by position, so their order must follow the members of Roads as well as the
// name tables above. The rotational profile is not set here; the thread holder test adds it where
// a case needs it.
mi::Roads FakeRoads()
{
    return mi::Roads{MoveRoad<0>,
                     MoveRoad<1>,
                     MoveRoad<2>,
                     MoveRoad<3>,
                     PieceRoad<0>,
                     PieceRoad<1>,
                     PieceRoad<2>,
                     PieceRoad<3>,
                     PieceRoad<4>,
                     [](const qnvWorkpiece&) { return g_threeDirection; },
                     [](qnvWorkpiece&, const FieldInterleaving&) { return &g_tracker; }};
}

// Keeps the last nail direction it is given and ignores the nails; -1 means that none was set.
class DirectionCallback final : public qnvAbstractNailCallback
{
public:
    void OnNail(std::int32_t, std::int32_t, float, float, const qnvVertexData*, const qnvVertexData*,
                std::int32_t, float, float, const qnvVertexData*, const qnvVertexData*, std::int32_t) override
    {
    }
    void OnStartMoves(std::uint64_t) override {}
    void OnNewMove(const qnvToolMove&) override {}
    void SetNailDirection(const qnvCoordinateSelector& d) override { direction = int(d.GetIndex()); }
    int direction = -1;
};

Frame At(float x, float y, float z)
{
    Frame f;
    f.position = Point(x, y, z);
    return f;
}

// A generic tool with a single part, a 2 x 2 x 5 box given as a mesh. The other three part lists
// stay empty, so element 0 is that box.
enginetooltest::GenericPointer MeshFluteTool()
{
    using namespace enginetooltest;
    PartsList lists[4];
    const cadcam::qnMeshSolidDefinition<double> mesh(mesh_test::BoxMeshOf<double>({-1, -1, 0}, {1, 1, 5}));
    lists[0].emplace_back(PartOf<cadcam::qnCuttingPartDefinition<double>>(mesh), Translation(0, 0, 0));
    return GenericPointer(new cadcam::qnGenericTool(lists[3], lists[2], lists[1], lists[0], kMm));
}

// A complete set of arguments for IntersectMove. The parameters point at other members of the same
// object, so a copy would still refer to the fixture it was made from.
struct Fixture
{
    Fixture()
        : revolvedTool(enginetooltest::ToolPointer(enginetooltest::MakeGeneric(1, 0, 0, 0)), 4, 20),
          meshTool(enginetooltest::ToolPointer(MeshFluteTool()), 5, 20)
    {
        // Both tools are prepared up front, so a case can change tools with Use alone.
        data.PrecomputeNewTool(revolvedTool);
        data.PrecomputeNewTool(meshTool);
        // Default behaviour for both tools; cases that need another tolerance mode store theirs
        // over it.
        data.SetToolBehavior(0, revolvedTool.uniqueId, ArdevalUtil::qnvToolBehavior());
        data.SetToolBehavior(0, meshTool.uniqueId, ArdevalUtil::qnvToolBehavior());
        // These globals outlive a fixture, so they are reset here. A case must therefore set
        // g_threeDirection after construction.
        g_calls.clear();
        g_threeDirection = false;
        g_tracker.Clear();
        // Two segments meeting at x = 5: a segment road that is called for both leaves its name
        // twice.
        move.traces = {qnvGeneralLinearToolTrace(At(0, 0, 0), At(5, 0, 0)),
                       qnvGeneralLinearToolTrace(At(5, 0, 0), At(10, 0, 0))};
        Use(revolvedTool);
        parameters.workpiece = &stock;
        parameters.additionalToolData = &data;
        parameters.nailCallback = &callback;
    }
    void Use(const qnvTool& tool)
    {
        // Element and solid change together here, so that the solid belongs to the element.
        parameters.toolElement = &tool.GetElements()[0];
        parameters.solid = parameters.toolElement->GetSolid();
    }
    mi::Result Run(const qnvToolTrace& trace)
    {
        // The trace selects the road, while the segments to cut come from move, so a thread trace
        // still cuts the two linear segments.
        return mi::IntersectMove(trace, move, parameters, settings, roads);
    }
    mi::Result Run() { return Run(move.traces[0]); }

    qnvTool revolvedTool;
    qnvTool meshTool;
    qnvAdditionalToolData data;
    stocktest::RecordingWorkpiece stock;
    DirectionCallback callback;
    mi::LinearizedMove move;
    mi::Parameters parameters;
    mi::Settings settings;
    mi::Roads roads = FakeRoads();
};

// At namespace scope, so that the case tables of several tests can hold pointers to it.
const qnvThreadToolTrace kThread(At(0, 5, 10), At(0, 5, 0), 1.0f, 0.0f, 2, false);
const qnvGrindingThreadToolTrace kGrinding(At(0, 0, 0), At(1, 0, 0), 2);
} // namespace

// One row per road: the first condition that holds wins.
TEST(MoveIntersection, DecisionTable)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture and reach their
        // state through the fixture or the globals.
        void (*set)(Fixture&);
        // Null means the first segment of the fixture's own move.
        const qnvToolTrace* trace;
        Strings calls;
    };
    const Case cases[] = {
        {"EccentricMode 1", [](Fixture& f) { f.settings.eccentricMode = 1; }, nullptr, {"spindle"}},
        {"eccentric spindle on", [](Fixture& f) { f.parameters.eccentric = true; }, nullptr, {"spindle"}},
        {"EccentricMode 0",
         [](Fixture& f)
         {
             // Setting 0 wins over an eccentric spindle that is switched on.
             f.parameters.eccentric = true;
             f.settings.eccentricMode = 0;
         },
         nullptr,
         {"revolved", "revolved"}},
        {"collision mesh",
         [](Fixture& f)
         {
             // Turning is on as well, which shows that the collision mesh is chosen before
             // turning.
             f.Use(f.meshTool);
             f.parameters.removesMaterial = false;
             f.parameters.offset = 0.5f;
             g_threeDirection = true;
             f.parameters.turningMode = true;
         },
         nullptr,
         {"collision mesh"}},
        {"collision mesh needs three directions",
         [](Fixture& f)
         {
             // The same tool and offset without three directions fall through to the segment road
             // for meshes, once for each segment.
             f.Use(f.meshTool);
             f.parameters.removesMaterial = false;
             f.parameters.offset = 0.5f;
         },
         nullptr,
         {"mesh", "mesh"}},
        {"turning",
         [](Fixture& f)
         {
             // The trace is a thread, yet turning mode decides first.
             g_threeDirection = true;
             f.parameters.turningMode = true;
         },
         &kThread,
         {"turning"}},
        {"threading", [](Fixture&) { g_threeDirection = true; }, &kThread, {"revolved", "revolved"}},
        {"grinding", [](Fixture&) { g_threeDirection = true; }, &kGrinding, {"grinding"}},
        {"linear", [](Fixture&) {}, nullptr, {"revolved", "revolved"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built before set runs, or the constructor would wipe the globals that the case sets.
        Fixture f;
        c.set(f);
        mi::Result result;
        try
        {
            result = c.trace != nullptr ? f.Run(*c.trace) : f.Run();
        }
        catch (const misc::qnException& e)
        {
            // An unexpected exception fails this row and lets the rest of the table run.
            ADD_FAILURE() << e.GetMessage().ToStdString();
        }
        EXPECT_EQ(c.calls, g_calls);
        // The callback starts at -1, so 2 shows that the direction was set, whichever road ran.
        EXPECT_EQ(2, f.callback.direction);
        EXPECT_NE(0u, result.flags);
    }
}

const qnvRotationalField& SolidBarProfile()
{
    // Built once and kept until the program ends, so the returned reference stays valid.
    static const std::unique_ptr<qnvRotationalField> profile = rotationalprofiletest::SolidBar();
    return *profile;
}

int g_profileAsked = 0;

// The bar turns about X.
const qnvRotationalField* CountedProfile(qnvWorkpiece&, std::int32_t& turningAxis)
{
    // The count tells a case that did not consult the profile from one that did and was cut all
    // the same.
    ++g_profileAsked;
    turningAxis = 0;
    return &SolidBarProfile();
}

// The threading road asks the rotational profile about holders only: a
// holder whose positions stay 20 mm from the axis of a bar of radius 10
// leaves the stock alone and reports nothing cut; near the bar, without a
// profile, as a flute or on a 3-axis stock the element is cut as before.
TEST(MoveIntersection, ThreadHolderOutOfReachOfTheRotationalProfileIsNotCut)
{
    // The distance from the axis is z here, as y is 0: 20 lies beyond the bar's radius of 10,
    // while 5 in the next trace lies inside it.
    const qnvThreadToolTrace far(At(5, 0, 20), At(20, 0, 20), 1.0f, 0.0f, 0, false);
    const qnvThreadToolTrace near(At(5, 0, 5), At(20, 0, 5), 1.0f, 0.0f, 0, false);
    struct Case
    {
        const char* name;
        // The holder rows use 4 and the flute row 1; the profile is consulted for 4 alone.
        std::int32_t elementKind;
        const qnvThreadToolTrace* trace;
        bool profile, threeDirection;
        int asked;
        Strings calls;
    };
    const Case cases[] = {
        {"holder out of reach", 4, &far, true, true, 1, {}},
        {"holder near the bar", 4, &near, true, true, 1, {"revolved", "revolved"}},
        {"holder without a profile", 4, &far, false, true, 0, {"revolved", "revolved"}},
        {"flute out of reach", 1, &far, true, true, 0, {"revolved", "revolved"}},
        {"holder on a 3-axis stock", 4, &far, true, false, 0, {"revolved", "revolved"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture f;
        g_threeDirection = c.threeDirection;
        g_profileAsked = 0;
        f.parameters.stamp.elementKind = c.elementKind;
        if (c.profile)
            f.roads.rotationalProfile = CountedProfile;
        // The fixture's segments run along the axis of the bar in each row. The far and near rows
        // differ in the trace alone, so the reach is judged from the trace.
        const mi::Result result = f.Run(*c.trace);
        EXPECT_EQ(c.calls, g_calls);
        EXPECT_EQ(c.asked, g_profileAsked);
        // The checks below concern the skipped cut; rows that expect road calls end here.
        if (!c.calls.empty())
            continue;
        EXPECT_EQ(0u, result.flags);
        EXPECT_FALSE(result.changedBox.IsInitialized());
        // Skipping records no last cut, so this position does not count as already done.
        EXPECT_FALSE(g_tracker.PositionWasAlreadyCut(f.revolvedTool.GetElements()[0].GetElementId(), 0.0f,
                                                     true, At(5, 0, 0), 1e-4f));
    }
}

TEST(MoveIntersection, LinearRoadMergesPiecesAndRecordsLastCuts)
{
    Fixture f;
    // The tracker is asked with an offset, so the questions below must repeat this value.
    f.parameters.offset = 0.25f;
    const mi::Result result = f.Run();
    // Both segments return flag 16, and joining by OR leaves 16 where adding would give 32.
    EXPECT_EQ(16u, result.flags);
    EXPECT_EQ(16.0f, result.changedBox.max.z);
    const std::uint64_t id = f.revolvedTool.GetElements()[0].GetElementId();
    // The end of each segment is recorded, at x = 5 and x = 10, but not the start of the move.
    EXPECT_TRUE(g_tracker.PositionWasAlreadyCut(id, 0.25f, true, At(5, 0, 0), 1e-4f));
    EXPECT_TRUE(g_tracker.PositionWasAlreadyCut(id, 0.25f, true, At(10, 0, 0), 1e-4f));
    EXPECT_FALSE(g_tracker.PositionWasAlreadyCut(id, 0.25f, true, At(0, 0, 0), 1e-4f));
    // An empty linearised move gives the empty result.
    f.move.traces.clear();
    const mi::Result empty = f.Run(qnvGeneralLinearToolTrace());
    EXPECT_EQ(0u, empty.flags);
    EXPECT_FALSE(empty.changedBox.IsInitialized());
    // Merge unites the boxes and ORs the flags.
    mi::Result a = Flagged(1), b = Flagged(4);
    // The result a has no profile box of its own, so after the merge it carries that of b.
    b.profileBox.AddPoint(cadcam::qnTPoint2d<float>(1, 2));
    a.Merge(b);
    // 1 | 4 = 5, and the boxes at z = 1 and z = 4 join into one from 1 to 4.
    EXPECT_EQ(5u, a.flags);
    EXPECT_EQ(1.0f, a.changedBox.min.z);
    EXPECT_EQ(4.0f, a.changedBox.max.z);
    EXPECT_EQ(2.0f, a.profileBox.max.y);
}

TEST(MoveIntersection, ErrorTable)
{
    struct Case
    {
        const char* name;
        void (*set)(Fixture&);
        const qnvToolTrace* trace;
        std::wstring message;
    };
    const qnvTool endMill(enginetooltest::EndMill(), 7, 0);
    // The lambda in the table cannot capture the local tool, so it goes through a static pointer
    // that is set anew on each run.
    static const qnvTool* s_endMill;
    s_endMill = &endMill;
    const Case cases[] = {
        {"non-generic tool", [](Fixture& f) { f.Use(*s_endMill); }, nullptr,
         L"Ardeval::qnvMoveIntersection::IntersectMove: can only intersect with generic tool"},
        {"turning on a 3-axis stock", [](Fixture& f) { f.parameters.turningMode = true; }, nullptr,
         L"Turning mode (stock spindle on) is not supported for the 3x-model. Please chose 5x-model!"},
        {"turning with two interleavings",
         [](Fixture& f)
         {
             // Three directions are on, so the row gets past the refusal of a 3-axis stock and
             // reaches the interleaving check.
             g_threeDirection = true;
             f.parameters.turningMode = true;
             f.parameters.interleaving = FieldInterleaving(2, 1);
         },
         nullptr, L"Turning simulation does not support multi-threading on nails!"},
        {"threading on a 3-axis stock", [](Fixture&) {}, &kThread,
         L"Threading is only supported for 5axis model!"},
        {"grinding on a 3-axis stock", [](Fixture&) {}, &kGrinding,
         L"Grinding is only supported for 5axis model"},
        {"tolerance mode 3",
         [](Fixture& f)
         {
             // The mode is read from the tool's behaviour, so it is stored under the same key 0
             // and tool id that the constructor used.
             g_threeDirection = true;
             ArdevalUtil::qnvToolBehavior behavior;
             behavior.FiveAxisToleranceMode = 3;
             f.data.SetToolBehavior(0, f.revolvedTool.uniqueId, behavior);
         },
         nullptr, L"Ardeval::qnvMoveIntersection::Force5axisMeshAlgorithm: unimplemented tolerance mode"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.set(f);
        geometry_test::ExpectRootMessage([&] { c.trace != nullptr ? f.Run(*c.trace) : f.Run(); }, c.message);
        // The error has to come before a road is called, so that a refused move has cut nothing.
        EXPECT_EQ(Strings(), g_calls);
    }
    // The default eccentric road refuses a stock that is not three-direction.
    Fixture f;
    // With the fakes, the same setting reaches the spindle road even without three directions, so
    // this refusal belongs to the road and not to the selection.
    f.roads = mi::DefaultRoads();
    f.settings.eccentricMode = 1;
    geometry_test::ExpectRootMessage(
        [&] { f.Run(); },
        L"Cannot intersect with eccentric tool spindle in 3axis-model, please chose 5axis model!");
}

TEST(MoveIntersection, MeshToolsSetting)
{
    struct Case
    {
        const char* name;
        // 0 keeps revolved elements on their own road, and 1 sends them to the mesh road even on a
        // 3-axis stock in mode 1. With -1 the mesh road needs three directions, tolerance mode 2
        // and a real movement; the last three rows each take one of these away.
        int meshTools;
        bool threeDirection;
        int toleranceMode;
        bool still;
        Strings calls;
    };
    const Case cases[] = {
        {"MeshTools 0", 0, true, 2, false, {"revolved", "revolved"}},
        {"MeshTools 1", 1, false, 1, false, {"mesh", "mesh"}},
        {"MeshTools -1, mode 2", -1, true, 2, false, {"mesh", "mesh"}},
        {"MeshTools -1, mode 1", -1, true, 1, false, {"revolved", "revolved"}},
        {"MeshTools -1, standing still", -1, true, 2, true, {"revolved"}},
        {"MeshTools -1, 3-axis stock", -1, false, 2, false, {"revolved", "revolved"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.settings.meshTools = c.meshTools;
        g_threeDirection = c.threeDirection;
        ArdevalUtil::qnvToolBehavior behavior;
        behavior.FiveAxisToleranceMode = c.toleranceMode;
        f.data.SetToolBehavior(0, f.revolvedTool.uniqueId, behavior);
        // The ends differ by about a millionth in z, which counts as standing still. There is one
        // segment instead of two, so one call is expected.
        if (c.still)
            f.move.traces = {qnvGeneralLinearToolTrace(At(1, 2, 3), At(1, 2, 3.000001f))};
        f.Run();
        EXPECT_EQ(c.calls, g_calls);
    }
}

// The solid dispatch of one piece, by solid kind and the settings.
TEST(MoveIntersection, SolidDispatch)
{
    const cadcam::qnMeshSolidDefinition<double> mesh(mesh_test::BoxMeshOf<double>({-1, -1, 0}, {1, 1, 5}));
    cadcam::qnPlanarProfile profile;
    profile.contours.push_back(geometry_test::PolygonContour<double>({{0, 0}, {2, 0}, {2, 3}, {0, 3}}));
    const cadcam::qnExtrudedSolidDefinition<double> extruded(
        profile, cadcam::qn3dPoint<double>(cadcam::qnTPoint3d<double>(0, 1, 0)), enginetooltest::kMm);
    const cadcam::qnWireSolidDefinition<double> wire(0.25, 50, enginetooltest::kMm, 0);
    // Opposite directions along z, for the punching rows.
    const qnvGeneralLinearToolTrace down(At(0, 0, 5), At(0, 0, 0)), up(At(0, 0, 0), At(0, 0, 5));
    struct Case
    {
        const char* name;
        const cadcam::qnSolidDefinition<double>* solid;
        int meshTools;
        bool punching;
        const qnvGeneralLinearToolTrace* piece;
        // The move that the segment belongs to. Its type matters: a thread sends an extruded solid
        // to its own road, which a linear move does not.
        const qnvToolTrace* move;
        Strings calls;
    };
    // Without punching, an extruded solid on a linear move is handled as a mesh, so MeshTools 0
    // leaves it uncut; on a thread that setting does not hold it back. Punching cuts on the way
    // down and does nothing on the way up.
    const Case cases[] = {
        {"mesh, MeshTools 0", &mesh, 0, false, &down, &down, {}},
        {"mesh", &mesh, -1, false, &down, &down, {"mesh"}},
        {"extruded, MeshTools 0", &extruded, 0, false, &down, &down, {}},
        {"extruded", &extruded, -1, false, &down, &down, {"mesh"}},
        {"extruded thread", &extruded, 0, false, &down, &kThread, {"extruded"}},
        {"punching down", &extruded, 0, true, &down, &down, {"punching"}},
        {"punching up skipped", &extruded, 0, true, &up, &up, {}},
        {"punching off for threads", &extruded, 0, true, &down, &kThread, {"extruded"}},
        {"wire", &wire, 0, false, &down, &down, {"wire"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The solid alone is exchanged; the element stays that of the revolved tool.
        f.parameters.solid = c.solid;
        f.settings.meshTools = c.meshTools;
        f.settings.enablePunching = c.punching;
        const mi::Result result = mi::IntersectLinearMove_DispatchSolid(
            mi::LinearizedToolTraceSegment{c.piece, 0}, *c.move, f.parameters, f.settings, f.roads);
        EXPECT_EQ(c.calls, g_calls);
        // The fake roads return non-zero flags, so zero means that none was called.
        EXPECT_EQ(c.calls.empty(), result.flags == 0);
    }
    Fixture f;
    // A kind of solid that the dispatch does not handle, which must raise an error and not be
    // passed over silently like the empty rows above.
    const cadcam::qnTurningSolidDefinition<double> insert(enginetooltest::kMm);
    f.parameters.solid = &insert;
    geometry_test::ExpectRootMessage(
        [&]
        {
            mi::IntersectLinearMove_DispatchSolid(mi::LinearizedToolTraceSegment{&down, 0}, down,
                                                  f.parameters, f.settings, f.roads);
        },
        L"Ardeval::qnvMoveIntersection::IntersectLinearMove_DispatchSolid::SolidDispatcher::Visit: "
        L"Unsupported "
        L"solid definition!");
}

TEST(MoveIntersection, RevolvedSweptBox)
{
    // Straight along X: the cylinder's box grown by offset + chord tolerance.
    const qnvRevolvedLinearToolTrace straight(Point(0, 0, 0), Point(0, 0, 1), Point(10, 0, 0),
                                              Point(0, 0, 1));
    // Diameter 4 gives radius 2, and 0.25 + 0.25 adds 0.5, so x runs from 0 - 2.5 to 10 + 2.5. The
    // cylinder starts 2 along the axis and is 10 long, so z runs from 2 - 0.5 to 12 + 0.5.
    const cadcam::qn3dBoundingBox<float> box =
        mi::GetRevolvedSweptBox(straight, 4.0f, 10.0f, 2.0f, 0.25f, 0.25f);
    EXPECT_FLOAT_EQ(-2.5f, box.min.x);
    EXPECT_FLOAT_EQ(-2.5f, box.min.y);
    EXPECT_FLOAT_EQ(1.5f, box.min.z);
    EXPECT_FLOAT_EQ(12.5f, box.max.x);
    EXPECT_FLOAT_EQ(2.5f, box.max.y);
    EXPECT_FLOAT_EQ(12.5f, box.max.z);
    // A tiny element on a long move grows by a share of the box diagonal.
    const qnvRevolvedLinearToolTrace longMove(Point(0, 0, 0), Point(0, 0, 1), Point(1000, 0, 0),
                                              Point(0, 0, 1));
    const cadcam::qn3dBoundingBox<float> tiny =
        mi::GetRevolvedSweptBox(longMove, 1e-3f, 1e-3f, 0.0f, 0.0f, 0.0f);
    // The diagonal is about 1000, so 1e-5 of it is 0.01. Less 0.0005 that is 0.0095 on each side,
    // and with the diameter of 0.001 the box is about 0.02 wide.
    EXPECT_NEAR(2.0f * (1e-5f * tiny.GetDiagonalLength() - 5e-4f) + 1e-3f, tiny.max.y - tiny.min.y, 2e-3f);
    // Without the growth the width would be 0.001, well under this bound.
    EXPECT_GT(tiny.max.y - tiny.min.y, 0.015f);
    // A turning axis: never smaller than the cylinder sampled along the
    // great circle between the moved ends.
    const Point a1 = Point(0.0f, 0.6f, 0.8f);
    // The end axis has length 1, since 0.36 + 0.64 = 1, as the start axis does.
    const qnvRevolvedLinearToolTrace tilting(Point(1, 2, 3), Point(0, 0, 1), Point(6, -2, 4), a1);
    const cadcam::qn3dBoundingBox<float> swept =
        mi::GetRevolvedSweptBox(tilting, 6.0f, 8.0f, 1.5f, 0.0f, 0.0f);
    // The sampler takes the base of the cylinder, so the 1.5 along the axis is already added: z at
    // the start is 3 + 1.5 = 4.5. It also takes the radius 3 where the box function takes the
    // diameter 6.
    const oracle::SampledBox sampled = oracle::SampleCylinderSweep(
        {1, 2, 4.5}, {6, -2 + 0.6 * 1.5, 4 + 0.8 * 1.5}, {0, 0, 1}, {0, 0.6, 0.8}, 3.0, 8.0, 400);
    for (int i = 0; i < 3; ++i)
    {
        const float lo[3] = {swept.min.x, swept.min.y, swept.min.z};
        const float hi[3] = {swept.max.x, swept.max.y, swept.max.z};
        // The box may be larger than the sampled sweep but not smaller; 1e-4 leaves room for
        // rounding.
        EXPECT_LE(lo[i], sampled.min[i] + 1e-4) << i;
        EXPECT_GE(hi[i], sampled.max[i] - 1e-4) << i;
    }
}
} // namespace move_intersection_test
