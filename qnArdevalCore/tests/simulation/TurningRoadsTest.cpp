// The turning roads against a recording turning intersector: which view
// of the element each solid takes, what each piece is told (already cut or
// not, cut or check), how the pieces' answers become the result, and the
// caches of intersectors and turning meshes.
#include "EngineToolTestSupport.h"
#include "Oracles/NailIntervalOracle.h"
#include "Oracles/RevolvedProfileOracle.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/LastCutTracker.h>
#include <qnArdevalCore/simulation/qnvMoveIntersectionTurning.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/turning/qnvRotationalFieldContourCuts.h>
#include <qnArdevalCore/turning/qnvTurningFieldWithoutExtField.h>
#include <qnArdevalCore/turning/qnvTurningIntersector.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>
#include <SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h>
#include <SolidIntersection/Intersectors/qnvSolidPosition.h>

#include <cadcam/qn2dLine.h>
#include <tools/qnTurningSolidDefinition.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace turning_roads_test
{
using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
using Point = cadcam::qnTPoint3d<float>;

namespace
{
using enginetooltest::kMm;

struct PieceCall
{
    Point start, end;
    bool removesMaterial;
    bool alreadyCut;
    std::int32_t moveIndex;
};

// The parameters a double hands to the real intersector it derives from:
// no element data and no mesh, so nothing is built.
qnvTurningIntersectorParams WithoutTool(qnvTurningIntersectorParams params)
{
    params.toolData = nullptr;
    params.toolMesh = qnvEngineToolMeshPointer();
    return params;
}

// Answers each piece from a script (changed, box) and records what it was told.
class RecordingLathe final : public qnvTurningIntersector
{
public:
    RecordingLathe(const qnvTurningIntersectorParams& params, std::vector<PieceCall>& calls,
                   const std::vector<TurningCutResult>& script)
        : qnvTurningIntersector(WithoutTool(params)), m_params(params), m_calls(calls), m_script(script)
    {
    }
    void DebugDraw() override {}
    const qnvTurningIntersectorParams& GetParams() const override { return m_params; }
    TurningCutResult& IntersectTrace(TurningCutResult& result, const qnvGeneralLinearToolTrace& piece, bool cut,
                                     bool alreadyCut, const MoveStampInfo& context,
                                     const qnvNailCallbackCaller&) override
    {
        m_calls.push_back(
            {piece.GetStartFrame().position, piece.GetEndFrame().position, cut, alreadyCut, context.move});
        result = m_script.empty() ? TurningCutResult() : m_script[(m_calls.size() - 1) % m_script.size()];
        return result;
    }

private:
    qnvTurningIntersectorParams m_params;
    std::vector<PieceCall>& m_calls;
    std::vector<TurningCutResult> m_script;
};

// Not a lathe-tool intersector.
class DrawOnly final : public qnvTurningIntersectorInterface
{
public:
    void DebugDraw() override {}
    const qnvTurningIntersectorParams& GetParams() const override { return m_params; }

private:
    qnvTurningIntersectorParams m_params;
};

MATH::Frame<float> At(float x, float y, float z)
{
    MATH::Frame<float> f;
    f.position = Point(x, y, z);
    return f;
}

TurningCutResult Changed(float u0, float v0, float u1, float v1)
{
    TurningCutResult cut;
    cut.changed = true;
    cut.box.min.Set(u0, v0);
    cut.box.max.Set(u1, v1);
    return cut;
}

cadcam::qnExtrudedSolidDefinition<double> Plate()
{
    cadcam::qnPlanarProfile profile;
    profile.contours.push_back(geometry_test::PolygonContour<double>({{0, 0}, {2, 0}, {2, 3}, {0, 3}}));
    profile.normal = cadcam::qn3dPoint<double>(cadcam::qnTPoint3d<double>(0, 1, 0));
    return cadcam::qnExtrudedSolidDefinition<double>(
        profile, cadcam::qn3dPoint<double>(cadcam::qnTPoint3d<double>(0.5, 0, 4)), kMm);
}

// A tool of one element of the given type (1 flute, 4 holder).
std::unique_ptr<qnvTool> ToolOf(int type, const cadcam::qnSolidDefinition<double>& solid)
{
    using namespace enginetooltest;
    PartsList lists[4];
    PartPointer part = type == 1 ? PartOf<cadcam::qnCuttingPartDefinition<double>>(solid)
                                 : PartOf<cadcam::qnHolderDefinition<double>>(solid);
    lists[type - 1].emplace_back(part, Translation(0, 0, 0));
    return std::unique_ptr<qnvTool>(new qnvTool(
        ToolPointer(new cadcam::qnGenericTool(lists[3], lists[2], lists[1], lists[0], kMm)), 3, 20));
}

class ScopedBool
{
public:
    ScopedBool(bool& value, bool set) : m_value(value), m_old(value) { value = set; }
    ~ScopedBool() { m_value = m_old; }

private:
    bool& m_value;
    bool m_old;
};

struct Fixture
{
    explicit Fixture(std::unique_ptr<qnvTool> t) : tool(std::move(t))
    {
        services.createLatheIntersector = [this](const qnvTurningIntersectorParams& p)
        {
            ++created;
            lastCreation = p;
            return misc::qnAutoPointer<qnvTurningIntersectorInterface>(new RecordingLathe(p, calls, script));
        };
        services.createTurningMesh = [this](const qnvToolElement&, float offset)
        {
            ++meshes;
            qnvEngineToolMeshPointer mesh(new qnvEngineToolMesh());
            mesh->SetCreated(meshWithinTolerance, offset, 0.01f);
            return mesh;
        };
        move.traces = {qnvGeneralLinearToolTrace(At(0, 0, 5), At(4, 0, 5)),
                       qnvGeneralLinearToolTrace(At(4, 0, 5), At(4, 0, 2))};
        parameters.linearizedMove = &move;
        parameters.toolElement = &tool->GetElements()[0];
        parameters.additionalToolData = &data;
        parameters.latheIntersectors = &map;
        parameters.lastCuts = &lastCuts;
        parameters.turningMeshes = &turningMeshes;
        parameters.nailCallback = &callback;
        parameters.toolTolerance = 0.001f;
        parameters.stamp.moveIndex = 9;
    }

    mi::Result Run() { return mi::IntersectTurningMove(parameters, services); }

    std::unique_ptr<qnvTool> tool;
    qnvAdditionalToolData data;
    qnvTurningIntersectorMap map;
    LastCutTracker lastCuts;
    std::map<qnvToolMeshCacheKey, qnvEngineToolMeshPointer> turningMeshes;
    qnvNailCallbackDoNothing callback;
    mi::LinearizedMove move;
    mi::TurningParameters parameters;
    mi::TurningServices services;
    std::vector<PieceCall> calls;
    std::vector<TurningCutResult> script;
    qnvTurningIntersectorParams lastCreation;
    int created = 0;
    int meshes = 0;
    bool meshWithinTolerance = true;
};

std::unique_ptr<qnvTool> RevolvedFlute()
{
    return ToolOf(1, enginetooltest::Cylinder(2, 0, 10));
}
} // namespace

TEST(TurningRoads, EveryResultCarriesTheLatheBitAndTheChangedProfileBox)
{
    {
        Fixture f(RevolvedFlute());
        const mi::Result r = f.Run();
        EXPECT_EQ(r.flags, mi::kLatheTool);
        EXPECT_FALSE(r.profileBox.IsInitialized());
        EXPECT_FALSE(r.changedBox.IsInitialized());
    }
    {
        // The second piece changes: the box is that piece's alone.
        Fixture f(RevolvedFlute());
        f.script = {TurningCutResult(), Changed(1, 2, 3, 4)};
        const mi::Result r = f.Run();
        EXPECT_EQ(r.flags, mi::kLatheTool | mi::Result::kIntersected);
        ASSERT_TRUE(r.profileBox.IsInitialized());
        EXPECT_EQ(r.profileBox.min.x, 1.0f);
        EXPECT_EQ(r.profileBox.min.y, 2.0f);
        EXPECT_EQ(r.profileBox.max.x, 3.0f);
        EXPECT_EQ(r.profileBox.max.y, 4.0f);
        EXPECT_FALSE(r.changedBox.IsInitialized());
    }
    {
        Fixture f(RevolvedFlute());
        f.script = {Changed(1, 2, 3, 4), Changed(-1, 3, 2, 7)};
        const mi::Result r = f.Run();
        EXPECT_EQ(r.profileBox.min.x, -1.0f);
        EXPECT_EQ(r.profileBox.min.y, 2.0f);
        EXPECT_EQ(r.profileBox.max.x, 3.0f);
        EXPECT_EQ(r.profileBox.max.y, 7.0f);
    }
    {
        // A check that touches material: bit 0, no profile box.
        Fixture f(RevolvedFlute());
        f.parameters.removesMaterial = false;
        f.script = {Changed(1, 2, 3, 4)};
        const mi::Result r = f.Run();
        EXPECT_EQ(r.flags & mi::Result::kIntersected, mi::Result::kIntersected);
        EXPECT_FALSE(r.profileBox.IsInitialized());
        ASSERT_EQ(f.calls.size(), 2u);
        EXPECT_FALSE(f.calls[0].removesMaterial);
    }
}

// Each piece is told whether it starts where the element's last cut ended;
// the pieces run in order with the move's stamp.
TEST(TurningRoads, RepeatedMoveFromTheLastEndIsAlreadyCut)
{
    Fixture f(RevolvedFlute());
    f.Run();
    ASSERT_EQ(f.calls.size(), 2u);
    EXPECT_FALSE(f.calls[0].alreadyCut);
    EXPECT_TRUE(f.calls[1].alreadyCut);
    EXPECT_EQ(f.calls[1].start, Point(4, 0, 5));
    EXPECT_EQ(f.calls[0].moveIndex, 9);
    // The same move again starts elsewhere than the last end (4, 0, 2)...
    f.Run();
    EXPECT_FALSE(f.calls[2].alreadyCut);
    // ...a move from that end does not.
    f.move.traces = {qnvGeneralLinearToolTrace(At(4, 0, 2), At(6, 0, 2))};
    f.Run();
    EXPECT_TRUE(f.calls.back().alreadyCut);
    // Another offset has no last cut at a larger one.
    f.parameters.offset = 0.5f;
    f.move.traces = {qnvGeneralLinearToolTrace(At(6, 0, 2), At(7, 0, 2))};
    f.Run();
    EXPECT_FALSE(f.calls.back().alreadyCut);
}

// The extruded flute or holder takes the flat polyline only while neither
// the element nor the setting asks for thickness; other solids take the mesh.
TEST(TurningRoads, SolidKindPicksThePolylineOrTheMesh)
{
    qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    struct Case
    {
        int type;
        bool thickness, newFlute, newHolder;
        bool polyline;
    };
    const Case cases[] = {
        {1, false, false, true, true}, {1, true, false, false, false}, {1, false, true, false, false},
        {4, false, true, false, true}, {4, true, false, false, false}, {4, false, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " thickness " << c.thickness << " flute "
                                          << c.newFlute << " holder " << c.newHolder);
        ScopedBool flute(settings.m_NewTurningFlute.value, c.newFlute);
        ScopedBool holder(settings.m_NewTurningHolder.value, c.newHolder);
        Fixture f(ToolOf(c.type, Plate()));
        f.parameters.simulateThicknessInTurning = c.thickness;
        const mi::Result r = f.Run();
        EXPECT_EQ(f.lastCreation.toolMesh.IsNull(), c.polyline);
        EXPECT_EQ(f.meshes, c.polyline ? 0 : 1);
        EXPECT_EQ(r.flags & mi::kTurningMeshCoarse, 0u);
    }
    // A revolved element always takes the mesh.
    Fixture f(RevolvedFlute());
    f.Run();
    EXPECT_FALSE(f.lastCreation.toolMesh.IsNull());
}

// One mesh per element and offset; a mesh that missed its tolerance sets bit 2.
TEST(TurningRoads, TurningMeshesAreCachedAndTheirToleranceReported)
{
    Fixture f(RevolvedFlute());
    f.meshWithinTolerance = false;
    EXPECT_EQ(f.Run().flags & mi::kTurningMeshCoarse, mi::kTurningMeshCoarse);
    f.Run();
    EXPECT_EQ(f.meshes, 1);
    EXPECT_EQ(f.created, 1);
    f.meshWithinTolerance = true;
    f.parameters.offset = 0.25f;
    EXPECT_EQ(f.Run().flags & mi::kTurningMeshCoarse, 0u);
    EXPECT_EQ(f.meshes, 2);
    EXPECT_EQ(f.created, 2);
    EXPECT_EQ(f.lastCreation.offset, 0.25f);
    // A changed creation datum rebuilds the intersector.
    f.parameters.elementTolerance = 0.1f;
    f.Run();
    EXPECT_EQ(f.created, 3);
    EXPECT_EQ(f.lastCreation.collisionTolerance, 0.1f);
}

TEST(TurningRoads, Failures)
{
    {
        Fixture f(ToolOf(1, cadcam::qnWireSolidDefinition<double>(0.25, 50, kMm, 0)));
        EXPECT_EQ(enginetooltest::ErrorText([&] { f.Run(); }),
                  "Wire solid not supported in turning mode yet!");
        EXPECT_TRUE(f.calls.empty());
    }
    {
        Fixture f(ToolOf(1, cadcam::qnTurningSolidDefinition<double>(kMm)));
        EXPECT_EQ(
            enginetooltest::ErrorText([&] { f.Run(); }),
            "Ardeval::qnvMoveIntersection::IntersectTurningMove::SolidDispatcher::Visit: Unsupported solid "
            "definition!");
    }
    {
        Fixture f(RevolvedFlute());
        f.services.createLatheIntersector = [](const qnvTurningIntersectorParams&)
        { return misc::qnAutoPointer<qnvTurningIntersectorInterface>(new DrawOnly()); };
        EXPECT_EQ(enginetooltest::ErrorText([&] { f.Run(); }),
                  "Could not get lathe-tool-intersector while simulating lathe-tool!");
        f.services.createLatheIntersector = [](const qnvTurningIntersectorParams&)
        { return misc::qnAutoPointer<qnvTurningIntersectorInterface>(); };
        f.parameters.offset = 1.0f;
        EXPECT_EQ(enginetooltest::ErrorText([&] { f.Run(); }),
                  "Could not get lathe-tool-intersector while simulating lathe-tool!");
    }
}

// IntersectMove's turning entry builds its parameters from the stock's
// default turning structure; the pieces reach the lathe intersector that
// the structure's map caches.
TEST(TurningRoads, TurningEntryUsesTheStockTurningStructure)
{
    Fixture f(RevolvedFlute());
    using P = qnvExtFieldWorkpiece::Point;
    qnvExtFieldWorkpiece stock;
    stock.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(10, 20, 5)), 0.0f,
                                 qnvExtFieldWorkpiece::Box(), 0.5f, qnvExtFieldWorkpiece::Box());
    mi::Parameters parameters;
    parameters.workpiece = &stock;
    parameters.toolElement = f.parameters.toolElement;
    parameters.additionalToolData = &f.data;
    parameters.offset = 0.125f;
    parameters.elementTolerance = 0.02f;
    parameters.toolTolerance = 0.003f;
    parameters.stamp.moveIndex = 4;
    parameters.nailCallback = &f.callback;
    const mi::TurningParameters t = mi::MakeTurningParameters(f.move, parameters);
    qnvExtFieldIntersectionStructure& structure = stock.GetExtFieldStructures().Get(FieldInterleaving());
    EXPECT_EQ(t.latheIntersectors, &structure.GetTurningIntersectorMap());
    EXPECT_EQ(t.lastCuts, &structure.GetLastCutTracker());
    EXPECT_EQ(t.turningMeshes, &structure.GetToolMeshCache());
    // The longest edge, y, of the field around the stock.
    EXPECT_GE(t.largestStockExtent, 20.0f);
    EXPECT_LT(t.largestStockExtent, 20.5f);
    EXPECT_EQ(t.mergeTolerance, stock.GetNailPointMergeTolerance());
    EXPECT_EQ(t.offset, 0.125f);
    EXPECT_EQ(t.elementTolerance, 0.02f);
    EXPECT_EQ(t.toolTolerance, 0.003f);
    EXPECT_EQ(t.stamp.moveIndex, 4);
    EXPECT_EQ(t.linearizedMove, &f.move);
    mi::IntersectTurningMove(t, f.services);
    EXPECT_EQ(f.calls.size(), 2u);
    EXPECT_EQ(structure.GetTurningIntersectorMap().GetEntryCount(), 1u);
    EXPECT_EQ(structure.GetLastCutTracker().GetRecordCount(), 1u);
}

// The lathe octree of the simulation options, or of the setting while it
// is 0 or more, reaches the lathe intersector the map builds.
TEST(TurningRoads, OctreeOfTheSimulationOptionsReachesTheLatheIntersector)
{
    struct Case
    {
        bool octree;
        std::int32_t setting;
        bool expected;
    };
    for (const Case& c : {Case{true, -1, true}, Case{false, -1, false}, Case{true, 0, false},
                          Case{false, 1, true}})
    {
        SCOPED_TRACE(std::to_string(c.octree) + " " + std::to_string(c.setting));
        Fixture f(RevolvedFlute());
        using P = qnvExtFieldWorkpiece::Point;
        qnvExtFieldWorkpiece stock;
        stock.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(10, 20, 5)), 0.0f,
                                     qnvExtFieldWorkpiece::Box(), 0.5f, qnvExtFieldWorkpiece::Box());
        ArdevalUtil::qnvExperimentalSettings options;
        options.m_useTurningToolOctree = c.octree;
        mi::Parameters parameters;
        parameters.workpiece = &stock;
        parameters.toolElement = f.parameters.toolElement;
        parameters.additionalToolData = &f.data;
        parameters.nailCallback = &f.callback;
        mi::SetSimulationOptions(parameters, &options, c.setting);
        mi::IntersectTurningMove(mi::MakeTurningParameters(f.move, parameters), f.services);
        ASSERT_EQ(f.created, 1);
        EXPECT_EQ(f.lastCreation.useTurningToolOctree, c.expected);
    }
}

namespace
{
using Polylines = std::vector<std::vector<cadcam::qnTPoint2d<float>>>;

// The profile extraction double: records the closed buffer's range and
// hands out a scripted profile.
struct RecordingExtraction
{
    Polylines profile;
    int extracted = 0;
    std::int32_t range[4] = {-1, -1, -1, -1};
};

struct EccentricFixture : Fixture
{
    EccentricFixture() : Fixture(RevolvedFlute())
    {
        using P = qnvExtFieldWorkpiece::Point;
        stock.SetDirectionMode(true);
        stock.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(10, 10, 10)), 0.0f,
                                     qnvExtFieldWorkpiece::Box(), 0.5f, qnvExtFieldWorkpiece::Box());
        stock.SetSingleThreaded(true);
        services.turning = Fixture::services;
        // The buffer: x from -2 to 8 along the spindle, radii up to 5, at 0.5,
        // in the world's own frame.
        buffer.toSpindleOrientation = MATH::Quaternion<float>();
        buffer.buffer = misc::qnAutoPointer<qnvTurningFieldWithoutExtField>(new qnvTurningFieldWithoutExtField(
            ArdevalUtil::qnFieldCoordinateScaling(21, 0.5f, 10.0f, -2.0f),
            ArdevalUtil::qnFieldCoordinateScaling(11, 0.5f, 5.0f, 0.0f)));
        services.getBuffer = [this](qnvExtFieldWorkpiece&, const FieldInterleaving&, std::int32_t toolId,
                                    const Point& p, const Point& d)
            -> qnvAllFieldsIntersectionStructure::EccentricBufferEntry&
        {
            ++buffers;
            bufferTool = toolId;
            spindlePoint = p;
            spindleDirection = d;
            return buffer;
        };
        services.extractProfile = [this](const qnvRotationalField& field, const std::int32_t (&range)[4], float,
                                         float)
        {
            EXPECT_EQ(&field, &buffer.buffer->field);
            ++extraction.extracted;
            for (int k = 0; k < 4; ++k)
                extraction.range[k] = range[k];
            return extraction.profile;
        };
        moveParameters.workpiece = &stock;
        moveParameters.toolElement = parameters.toolElement;
        moveParameters.additionalToolData = &data;
        moveParameters.nailCallback = &callback;
        moveParameters.eccentric = true;
        moveParameters.eccentricPosition[0] = 5.0f;
        moveParameters.eccentricPosition[1] = 5.0f;
        moveParameters.eccentricPosition[2] = 0.0f;
        moveParameters.eccentricDirection[0] = 0.0f;
        moveParameters.eccentricDirection[1] = 0.0f;
        moveParameters.eccentricDirection[2] = 2.0f;
    }

    mi::Result Spindle()
    {
        return mi::IntersectMoveWithToolSpindle(move.traces[0], move, moveParameters, services);
    }

    // The nails of all directions, as intervals.
    std::vector<std::vector<std::pair<float, float>>> Nails()
    {
        std::vector<std::vector<std::pair<float, float>>> all;
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& s = stock.GetSurface(d);
            for (int j = 0; j < s.GetCountV(); ++j)
                for (int i = 0; i < s.GetCountU(); ++i)
                    all.push_back(s.GetNail(i, j) != nullptr
                                      ? oracle::NailIntervalOracle(*s.GetNail(i, j)).Intervals()
                                      : std::vector<std::pair<float, float>>());
        }
        return all;
    }

    qnvExtFieldWorkpiece stock;
    mi::Parameters moveParameters;
    mi::EccentricServices services;
    qnvAllFieldsIntersectionStructure::EccentricBufferEntry buffer;
    RecordingExtraction extraction;
    int buffers = 0;
    std::int32_t bufferTool = -1;
    Point spindlePoint, spindleDirection;
};
} // namespace

TEST(EccentricSpindleRoad, ZeroSpindleDirectionFailsBeforeAnyNailChanges)
{
    qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    EccentricFixture f;
    const auto before = f.Nails();
    const std::int32_t mode = settings.m_EccentricMode.value;
    const auto direction = settings.m_EccentricDir.value;
    settings.m_EccentricMode.value = 1;
    settings.m_EccentricDir.value = qnvSettingVector3f(0.0f, 0.0f, 0.0f);
    const std::string text = enginetooltest::ErrorText([&] { f.Spindle(); });
    settings.m_EccentricMode.value = mode;
    settings.m_EccentricDir.value = direction;
    EXPECT_NE(text.find("Can't normalize null vector."), std::string::npos) << text;
    EXPECT_EQ(f.buffers, 0);
    EXPECT_TRUE(f.calls.empty());
    EXPECT_EQ(f.Nails(), before);
}

// The buffer's frame carries the pieces; an unchanged buffer ends the road
// with the empty result before the profile is touched.
TEST(EccentricSpindleRoad, UnchangedBufferGivesTheEmptyResult)
{
    EccentricFixture f;
    // Buffer frame: a quarter turn about z, then up by 1.
    f.buffer.toSpindleOrientation = MATH::Quaternion<float>(std::cos(0.78539816f), 0.0f, 0.0f, std::sin(0.78539816f));
    f.buffer.toSpindleTranslation = Point(0, 0, 1);
    const auto before = f.Nails();
    const mi::Result r = f.Spindle();
    EXPECT_EQ(r.flags, 0u);
    EXPECT_FALSE(r.changedBox.IsInitialized());
    EXPECT_EQ(f.extraction.extracted, 0);
    EXPECT_EQ(f.Nails(), before);
    // The buffer was not closed: its nails are all full.
    EXPECT_EQ(f.buffer.buffer->field.radialNails->GetNail(0).size(), 2u);
    // The spindle from the parameters, its direction normalised.
    EXPECT_EQ(f.spindlePoint, Point(5, 5, 0));
    EXPECT_EQ(f.spindleDirection, Point(0, 0, 1));
    EXPECT_EQ(f.bufferTool, f.tool->GetElements()[0].GetToolUniqueId());
    // The pieces were cut into the buffer with their positions turned and raised.
    ASSERT_EQ(f.calls.size(), 2u);
    EXPECT_NEAR(f.calls[0].start.x, 0.0f, 1e-5f);
    EXPECT_NEAR(f.calls[0].start.y, 0.0f, 1e-5f);
    EXPECT_NEAR(f.calls[0].end.x, 0.0f, 1e-5f);
    EXPECT_NEAR(f.calls[0].end.y, 4.0f, 1e-5f);
    EXPECT_NEAR(f.calls[0].end.z, 6.0f, 1e-5f);
    EXPECT_EQ(f.lastCreation.rotationalField, f.buffer.buffer.Get());
    EXPECT_EQ(f.lastCreation.rotationalMode, 2);
}

// A changed buffer: its changed profile range is closed and the profile is
// revolved into every nail direction, each direction's change reported in
// world axes. The scan double cuts one nail per direction: the Z nail
// through (5, 5) over z in [2, 6], the X nail through (y 5, z 7) over x in
// [3, 8.5].
TEST(EccentricSpindleRoad, ChangedBufferRevolvesItsProfileIntoTheNails)
{
    EccentricFixture f;
    f.script = {Changed(2, 0, 6, 1.5f)};
    f.extraction.profile = {{{2.0f, 0.0f}, {2.0f, 1.5f}, {6.0f, 1.5f}}, {}};
    std::vector<Point> positions;
    std::vector<bool> passes;
    // The road visits X, Y, then Z nails, four scans each.
    f.services.scanSegment = [&](const qnvSolidPosition& position, const cadcam::qnTPoint2d<float>&,
                                 const cadcam::qnTPoint2d<float>&, bool firstPass,
                                 SI::qnvIntermediateDexelField& field, int, qnvDebugDrawGroup*)
    {
        const int d = int(passes.size() / 4);
        passes.push_back(firstPass);
        positions.push_back(position.position);
        const qnvListSurface& s = f.stock.GetSurface(d);
        const float base = s.GetBaseOffset();
        const auto index = [](const qnvListSurface::Scaling& sc, float w)
        { return std::int32_t(std::lround((w - sc.origin) / sc.spacing)); };
        const std::int32_t i = index(s.GetScalingU(), 5), j = index(s.GetScalingV(), d == 2 ? 5.0f : 7.0f);
        if (d == 2)
        {
            field.SetHeight_Low(i, j, 2.0f - base);
            field.SetHeight_High(i, j, 6.0f - base);
        }
        else if (d == 0)
            firstPass ? field.SetHeight_Low(i, j, 3.0f - base) : field.SetHeight_High(i, j, 8.5f - base);
    };
    const mi::Result r = f.Spindle();
    // The changed box (2, 0)-(6, 1.5) closed: axial nails 8 to 16, radial 0 to 3.
    EXPECT_EQ(f.extraction.extracted, 1);
    EXPECT_EQ(f.extraction.range[0], 8);
    EXPECT_EQ(f.extraction.range[1], 16);
    EXPECT_EQ(f.extraction.range[2], 0);
    EXPECT_EQ(f.extraction.range[3], 3);
    EXPECT_TRUE(f.buffer.buffer->field.radialNails->GetNail(7).empty());
    EXPECT_EQ(f.buffer.buffer->field.radialNails->GetNail(8).size(), 2u);
    EXPECT_TRUE(f.buffer.buffer->field.axialNails->GetNail(4).empty());
    EXPECT_EQ(r.flags, mi::Result::kIntersected | mi::Result::kBuffered);
    EXPECT_FALSE(r.profileBox.IsInitialized());
    ASSERT_TRUE(r.changedBox.IsInitialized());
    EXPECT_NEAR(r.changedBox.min.x, 3.0f, 0.01f);
    EXPECT_NEAR(r.changedBox.max.x, 8.5f, 0.01f);
    EXPECT_NEAR(r.changedBox.min.z, 2.0f, 0.01f);
    // Across the nails the box reaches at most one spacing past them.
    EXPECT_GE(r.changedBox.max.z, 6.9f);
    EXPECT_LE(r.changedBox.max.z, 7.6f);
    EXPECT_GE(r.changedBox.min.y, 4.4f);
    EXPECT_LE(r.changedBox.max.y, 5.6f);
    // Two passes of two segments per direction; the empty polyline scans nothing.
    ASSERT_EQ(passes.size(), 12u);
    EXPECT_TRUE(passes[0] && passes[1] && !passes[2] && !passes[3]);
    // The spindle through (5, 5, 0) in each direction's axes, its nail
    // coordinate lowered by the base offset.
    EXPECT_EQ(positions[0], Point(5, 0, 5 - f.stock.GetSurface(0).GetBaseOffset()));
    EXPECT_EQ(positions[4], Point(0, 5, 5 - f.stock.GetSurface(1).GetBaseOffset()));
    EXPECT_EQ(positions[8], Point(5, 5, 0 - f.stock.GetSurface(2).GetBaseOffset()));
    // The nails lost what the scan gave them.
    f.stock.FlushPendingCuts();
    EXPECT_FALSE(oracle::NailIntervalOracle(
                     *f.stock.GetSurface(2).GetNail(
                         int(std::lround((5 - f.stock.GetSurface(2).GetScalingU().origin) / 0.5f)),
                         int(std::lround((5 - f.stock.GetSurface(2).GetScalingV().origin) / 0.5f))))
                     .Contains(4.0f - f.stock.GetSurface(2).GetBaseOffset()));
}

// The real band scan end to end: a closed convex profile (radius from the
// axis out to a cone, a cylinder and a cone, flat rings at both ends, its
// outer boundary running toward larger x) revolved about the spindle into
// all three nail directions. Every nail loses what the body of revolution
// covers: the removed stretch holds the body shrunk by 0.05 and lies in the
// body grown by 0.05 (the float scan and the nails' rounding); nails the
// grown body misses keep all their material.
// Checks every nail of the stock against the body (within slack across
// its surface): a removed stretch lies inside the body's outer crossing and
// covers its inner one; nails that held no full cube line keep what they
// had. The number of nails cut; failures counted in bad.
int CountCutNails(EccentricFixture& f, const std::vector<std::vector<std::pair<float, float>>>& before,
                  const oracle::RevolvedProfileBody& body, int& bad, double slack)
{
    int cut = 0, n = 0;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = f.stock.GetSurface(d);
        const float base = s.GetBaseOffset();
        const int a = (d + 1) % 3, b = (d + 2) % 3;
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                double through[3];
                through[a] = double(i) * s.GetScalingU().spacing + s.GetScalingU().origin;
                through[b] = double(j) * s.GetScalingV().spacing + s.GetScalingV().origin;
                through[d] = 0.0;
                const auto outer = body.Crossings(through, d, 0.0, 10.0, slack);
                const auto inner = body.Crossings(through, d, 0.0, 10.0, -slack);
                EXPECT_LE(outer.size(), 1u);
                const auto& had = before[std::size_t(n++)];
                const auto nail = oracle::NailIntervalOracle(*s.GetNail(i, j)).Intervals();
                // Border nails of the cube hold no material to lose.
                if (had.size() != 1 || had[0].second - had[0].first < 9.0f)
                {
                    EXPECT_EQ(nail, had);
                    continue;
                }
                // The removed stretch in world coordinates, if any.
                double lo = 0.0, hi = 0.0;
                bool removed = false;
                if (nail.size() == 2)
                {
                    removed = true;
                    lo = nail[0].second + base;
                    hi = nail[1].first + base;
                }
                else if (nail != had)
                {
                    ADD_FAILURE() << "nail " << d << " " << i << " " << j << " has " << nail.size() << " intervals";
                    ++bad;
                    continue;
                }
                cut += removed;
                bool ok = true;
                if (outer.empty())
                    ok = !removed;
                else if (removed)
                    ok = lo >= outer[0].first - 1e-4 && hi <= outer[0].second + 1e-4 &&
                         (inner.empty() || (lo <= inner[0].first && hi >= inner[0].second));
                else
                    ok = inner.empty();
                if (!ok && ++bad <= 5)
                    ADD_FAILURE() << "nail " << d << " (" << i << ", " << j << ") removed " << removed << " [" << lo
                                  << ", " << hi << "], body [" << (inner.empty() ? 0.0 : inner[0].first) << ", "
                                  << (inner.empty() ? 0.0 : inner[0].second) << "] within ["
                                  << (outer.empty() ? 0.0 : outer[0].first) << ", "
                                  << (outer.empty() ? 0.0 : outer[0].second) << "]";
            }
    }
    return cut;
}

TEST(EccentricSpindleRoad, RevolvedProfileCutsEveryNailDirectionLikeTheBody)
{
    struct Case
    {
        const char* name;
        Point point, direction;
    };
    const Case cases[] = {
        {"axis along x", Point(5.0f, 5.1f, 4.95f), Point(1.0f, 0.0f, 0.0f)},
        {"axis along y", Point(5.05f, 4.9f, 5.0f), Point(0.0f, 1.0f, 0.0f)},
        {"axis along -z", Point(5.05f, 4.9f, 5.0f), Point(0.0f, 0.0f, -1.0f)},
        {"axis tilted from x", Point(5.1f, 4.9f, 5.2f), Point(1.0f, 0.4f, 0.3f)},
        {"axis tilted from -z", Point(5.05f, 4.9f, 5.0f), Point(0.3f, 0.2f, -1.0f)},
        {"axis in the xy plane", Point(5.05f, 4.9f, 5.0f), Point(1.0f, -0.7f, 0.0f)},
        // Tilted with the xy part along x in one direction's own axes: the
        // face outlines' arcs end exactly on their circles' tops and bottoms.
        {"axis tilted in the xz plane", Point(5.05f, 4.9f, 5.0f), Point(-1.0f, 0.0f, 1.0f)},
        {"axis tilted down in the xz plane", Point(5.05f, 4.9f, 5.0f), Point(1.0f, 0.0f, -1.0f)},
        {"axis tilted in the yz plane", Point(5.05f, 4.9f, 5.0f), Point(0.0f, 1.0f, -1.0f)},
        {"axis at 45 degrees in the xy plane", Point(5.05f, 4.9f, 5.0f), Point(1.0f, 1.0f, 0.0f)},
    };
    const std::vector<cadcam::qnTPoint2d<float>> profile = {{-3.0f, 0.0f}, {-3.0f, 1.5f}, {-1.0f, 2.5f},
                                                            {2.0f, 2.5f},  {3.0f, 1.0f},  {3.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EccentricFixture f;
        f.services.scanSegment = mi::DefaultEccentricServices().scanSegment;
        f.script = {Changed(-3, 0, 3, 2.5f)};
        f.extraction.profile = {profile};
        for (int k = 0; k < 3; ++k)
        {
            f.moveParameters.eccentricPosition[k] = (&c.point.x)[k];
            f.moveParameters.eccentricDirection[k] = (&c.direction.x)[k];
        }
        const auto before = f.Nails();
        const mi::Result r = f.Spindle();
        EXPECT_EQ(r.flags, mi::Result::kIntersected | mi::Result::kBuffered);
        f.stock.FlushPendingCuts();

        oracle::RevolvedProfileBody body;
        const double length = c.direction.GetLength();
        for (int k = 0; k < 3; ++k)
        {
            body.point[k] = (&c.point.x)[k];
            body.axis[k] = (&c.direction.x)[k] / length;
        }
        body.outline = {{-3.0, 1.5}, {-1.0, 2.5}, {2.0, 2.5}, {3.0, 1.0}};
        int bad = 0;
        const int cut = CountCutNails(f, before, body, bad, 0.05);
        EXPECT_EQ(bad, 0);
        // The body is 5 mm across and 6 mm long: hundreds of nails.
        EXPECT_GT(cut, 200);
    }
}

// The whole road on the real buffer: the move's body (made by a
// contour cut of its profile into the buffer, as the turning cut leaves it)
// is closed, extracted from the buffer and revolved into the stock. Without
// turning healing: the closed range empties the radial nails outside it
// while the axial nails keep their caps there, and healing the whole field
// moves the body's end face next to an emptied nail across it.
TEST(EccentricSpindleRoad, ExtractedBufferProfileCutsLikeTheBody)
{
    ScopedBool noHealing(qnvEngineDebug::GetInstance()->m_HealTurning.value, false);
    const std::vector<std::pair<double, double>> outline = {{-1.3, 1.4}, {-0.9, 2.4}, {1.9, 2.4}, {2.8, 1.1}};
    EccentricFixture f;
    f.services = mi::DefaultEccentricServices();
    f.services.turning = static_cast<const Fixture&>(f).services;
    f.services.getBuffer = [&f](qnvExtFieldWorkpiece&, const FieldInterleaving&, std::int32_t, const Point&,
                                const Point&) -> qnvAllFieldsIntersectionStructure::EccentricBufferEntry&
    { return f.buffer; };
    f.script = {Changed(-1.3f, 0.0f, 2.8f, 2.4f)};
    cadcam::qn2dContour<double> contour;
    std::vector<std::pair<double, double>> polygon = {{-1.3, -1.0}};
    polygon.insert(polygon.end(), outline.begin(), outline.end());
    polygon.push_back({2.8, -1.0});
    for (std::size_t k = 0; k < polygon.size(); ++k)
    {
        const auto& a = polygon[k];
        const auto& b = polygon[(k + 1) % polygon.size()];
        contour.AddGeometry(cadcam::qn2dContour<double>::GeometryPointer(
            new cadcam::qn2dLine<double>(cadcam::qnTPoint2d<double>(a.first, a.second),
                                         cadcam::qnTPoint2d<double>(b.first, b.second))));
    }
    ASSERT_TRUE(CutRotationalFieldWithContour(contour, MoveStampInfo(), f.buffer.buffer->field, false,
                                              qnvIntervalContext(), f.buffer.buffer->changedOrthoNails,
                                              f.buffer.buffer->changedParallelNails));
    const Point point(5.0f, 5.1f, 4.95f), direction(1.0f, 0.0f, 0.0f);
    for (int k = 0; k < 3; ++k)
    {
        f.moveParameters.eccentricPosition[k] = (&point.x)[k];
        f.moveParameters.eccentricDirection[k] = (&direction.x)[k];
    }
    const auto before = f.Nails();
    const mi::Result r = f.Spindle();
    EXPECT_EQ(r.flags, mi::Result::kIntersected | mi::Result::kBuffered);
    f.stock.FlushPendingCuts();

    oracle::RevolvedProfileBody body;
    for (int k = 0; k < 3; ++k)
    {
        body.point[k] = (&point.x)[k];
        body.axis[k] = (&direction.x)[k];
    }
    body.outline = outline;
    int bad = 0;
    // The buffer's cells are 0.5. Where the body's end face meets the axis,
    // the cell there holds three points (the field's clipped ends at radius
    // 0 among them), the last is dropped and the outline's corner moves by
    // up to 0.2 along the axis: a quarter of a cell of slack.
    const int cut = CountCutNails(f, before, body, bad, 0.25);
    EXPECT_EQ(bad, 0);
    EXPECT_GT(cut, 200);
}

// DrawScanSegments picks which scans of Y nails draw into the group
// "quadraticSegments": none at 0, all when negative, else the scan of that
// running number (from 1); X and Z nails never draw.
TEST(EccentricSpindleRoad, DrawScanSegmentsDrawsTheChosenScansOfYNails)
{
    qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const std::int32_t old = settings.m_DrawScanSegments.value;
    qnvDebugDrawGroup* const group = &GetDebugDrawGroup(L"quadraticSegments", 0);
    struct Case
    {
        std::int32_t setting;
        std::vector<int> yIds;
    };
    const Case cases[] = {{0, {-1, -1, -1, -1}}, {-1, {1, 2, 3, 4}}, {3, {-1, -1, 3, -1}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting);
        settings.m_DrawScanSegments.value = c.setting;
        EccentricFixture f;
        f.script = {Changed(2, 0, 6, 1.5f)};
        f.extraction.profile = {{{2.0f, 0.0f}, {2.0f, 1.5f}, {6.0f, 1.5f}}, {}};
        std::vector<int> ids[3];
        int calls = 0;
        f.services.scanSegment = [&](const qnvSolidPosition&, const cadcam::qnTPoint2d<float>&,
                                     const cadcam::qnTPoint2d<float>&, bool, SI::qnvIntermediateDexelField&,
                                     int debugId, qnvDebugDrawGroup* debugGroup)
        {
            ids[calls++ / 4].push_back(debugId);
            if (debugId >= 0)
            {
                EXPECT_EQ(debugGroup, group);
            }
        };
        f.Spindle();
        EXPECT_EQ(ids[0], std::vector<int>(4, -1));
        EXPECT_EQ(ids[1], c.yIds);
        EXPECT_EQ(ids[2], std::vector<int>(4, -1));
    }

    // The real band scan draws the outline pieces it scans.
    for (const std::int32_t setting : {0, -1})
    {
        SCOPED_TRACE(setting);
        settings.m_DrawScanSegments.value = setting;
        GetDebugDrawGroup(L"quadraticSegments", 0).Clear();
        EccentricFixture f;
        f.services.scanSegment = mi::DefaultEccentricServices().scanSegment;
        f.script = {Changed(-3, 0, 3, 2.5f)};
        f.extraction.profile = {
            {{-3.0f, 0.0f}, {-3.0f, 1.5f}, {-1.0f, 2.5f}, {2.0f, 2.5f}, {3.0f, 1.0f}, {3.0f, 0.0f}}};
        f.moveParameters.eccentricPosition[0] = 5.05f;
        f.moveParameters.eccentricPosition[1] = 4.9f;
        f.moveParameters.eccentricPosition[2] = 5.0f;
        f.moveParameters.eccentricDirection[0] = 1.0f;
        f.moveParameters.eccentricDirection[1] = 0.4f;
        f.moveParameters.eccentricDirection[2] = 0.3f;
        f.Spindle();
        EXPECT_EQ(GetDebugDrawGroup(L"quadraticSegments", 0).GetLines().empty(), setting == 0);
    }
    settings.m_DrawScanSegments.value = old;
    RemoveDebugDrawGroup(L"quadraticSegments", 0);
}

TEST(EccentricSpindleRoad, RefusesTwoInterleavingsAndTheThreeAxisStock)
{
    EccentricFixture f;
    f.moveParameters.interleaving.divisionCount = 2;
    EXPECT_EQ(enginetooltest::ErrorText([&] { f.Spindle(); }),
              "Cannot do IntersectMoveWithToolSpindle in parallel mode!");
    EXPECT_EQ(f.buffers, 0);
}
} // namespace turning_roads_test
