// Cutting with the turning intersector: the steps of a trace (one for a
// fixed orientation, forward and backward sub-steps for a change), the
// profile road's mapping (signed in planes through the axis, snapped near
// it), its culling and its arc-contour branch, and the mesh road's culling,
// done-bits and check-only walk over the sub-volumes, with the swept boxes
// of triangles crossing the axis in either orientation.
#include "DiagnosticsTestSupport.h"
#include "Oracles/TurningSweepOracle.h"
#include "SettingsTestSupport.h"
#include "turning/TurningIntersectorTestSupport.h"

#include <cadcam/qn2dLine.h>
#include <testsupport/GeometryBuilders.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace turning_intersector_cut_test
{

using namespace Ardeval;
using namespace turningtest;

namespace turningintersectorcuttest
{
using PD = cadcam::qnTPoint2d<double>;
using Triangles = std::vector<qnvTurningTriangle>;
using Box2 = qnvTurningIntersector::Box2;
using P2 = cadcam::qnTPoint2d<float>;

// A square of side 2 in the tool's XZ plane with a corner at the tool
// origin, extruded 1 along tool -Y.
cadcam::qnExtrudedSolidDefinition<double> SquareInsert()
{
    cadcam::qnPlanarProfile profile;
    profile.contours = {geometry_test::PolygonContour<double>({{0, 0}, {2, 0}, {2, 2}, {0, 2}})};
    profile.normal = cadcam::qn3dPoint<double>(cadcam::qnTPoint3d<double>(0, 1, 0));
    return cadcam::qnExtrudedSolidDefinition<double>(
        profile, cadcam::qn3dPoint<double>(cadcam::qnTPoint3d<double>(0, 0, -1)), enginetooltest::kMm);
}

// x from -10 to 30, radius up to 30, at 0.1.
std::unique_ptr<qnvTurningFieldWithoutExtField> BigStock()
{
    return Cylinder(401, 301, 0.1f, -10.0f);
}

qnvTurningIntersectorParams MeshToolKey(qnvUpdatebleTurningField* field, const Triangles& triangles, bool octree,
                                        bool nailGroups = false)
{
    qnvTurningIntersectorParams key;
    key.rotationalField = field;
    key.toolMesh = MeshOf(triangles);
    key.useTurningToolOctree = octree;
    key.useTurningNailGroups = nailGroups;
    key.collisionTolerance = 0.01f;
    key.size = 10.0f;
    key.mergeTolerance = 1e-4f;
    return key;
}

Frame Placed(float x, float y, float z, const Quaternion& q = Quaternion())
{
    return Frame(Point(x, y, z), q);
}

bool SameFrame(const Frame& a, const Frame& b)
{
    return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
           a.orientation == b.orientation;
}

// The leaves of the octree in the order the cut visits them.
void Leaves(const qnvTurningIntersector::OctreeNode& node, std::vector<const qnvTurningIntersector::ToolSubvolume*>& out)
{
    if (!node.data.triangleIndices.empty())
        out.push_back(&node.data);
    for (std::size_t j = 0; j < 8; ++j)
        if (const qnvTurningIntersector::OctreeNode* child = node.GetNextNode(j))
            Leaves(*child, out);
}

std::vector<const qnvTurningIntersector::ToolSubvolume*> Leaves(const qnvTurningIntersector& in)
{
    std::vector<const qnvTurningIntersector::ToolSubvolume*> leaves;
    Leaves(in.GetOctreeRoot(), leaves);
    return leaves;
}

// The sub-step count of an orientation change, from the tool's Z and X axes.
std::int64_t SubSteps(const qnvTurningIntersector& in, const Frame& S, const Frame& E)
{
    const auto angle = [&](const Point& axis)
    {
        const Point a = Quaternion::Rotate(S.orientation, axis), b = Quaternion::Rotate(E.orientation, axis);
        const double d = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
        return std::acos(std::max(-1.0, std::min(1.0, d))) * 180.0 / 3.14159265358979323846;
    };
    return std::max(std::int64_t(angle(Point(0, 0, 1)) / double(in.GetMaxStepAngleB())) + 1,
                    std::int64_t(angle(Point(1, 0, 0)) / double(in.GetMaxStepAngleA())) + 1);
}

// Settings from a file of the test's own and the debugger output captured.
class LoggedCut : public settingstest::SettingsTest
{
protected:
    void SetUp() override
    {
        settingstest::SettingsTest::SetUp();
        WriteIni("[DebugEngine]\nShowDebugMessages=1\n");
        Register(&m_handler);
    }
    void Show() { m_capture.Clear(); }
    std::vector<std::string> Lines() const { return diagtest::DebugLineTexts(m_capture.Text(), nullptr); }

    settingstest::DebugCapture m_capture;
    settingstest::CountingHandler m_handler;
};

// The model of a prism's revolved hull on every nail of the field,
// compared with the field: the first differences, at most five.
std::vector<std::string> HullDifferences(const qnvRotationalField& before, const qnvRotationalField& field,
                                         const std::vector<oracle::SpacePoint>& body, float tolerance)
{
    const auto edges = oracle::PrismEdges(int(body.size() / 2));
    std::vector<std::string> out;
    for (int f = 0; f < 2; ++f)
    {
        const qnvTDexelField1d& old = f == 0 ? *before.radialNails : *before.axialNails;
        const qnvTDexelField1d& nails = f == 0 ? *field.radialNails : *field.axialNails;
        for (std::int32_t k = 0; k < nails.GetCount() && out.size() < 5; ++k)
        {
            oracle::NailIntervalOracle model(old.GetNail(k));
            const double c = double(nails.scaling.origin) + double(k) * nails.scaling.spacing;
            double lo = 0.0, hi = 0.0;
            if (f == 0 && oracle::ConvexSliceRadii(body, edges, c, lo, hi))
                model.Subtract(float(lo), float(hi));
            if (f == 1)
                for (const oracle::Stretch& s : oracle::ConvexRadiusStretches(body, c))
                    model.Subtract(float(s.first), float(s.second));
            const std::string d = model.MaterialDiffersBeyond(nails.GetNail(k), tolerance);
            if (!d.empty())
                out.push_back((f == 0 ? "radial nail " : "axial nail ") + std::to_string(k) + ": " + d);
        }
    }
    return out;
}
} // namespace turningintersectorcuttest

using namespace turningintersectorcuttest;

// ---------------------------------------------------------------- the steps of a trace

// The last straight step shows how the trace was split: a fixed orientation
// is one step S -> E; a change gives n sub-steps, each cut forward and then
// backward, so that the last one runs from E back to the (n-1)-th frame.
TEST(TurningIntersectorCut, ATraceIsOneStepOrForwardAndBackwardSubSteps)
{
    const ScopedSetting<int> convexParts(Settings().m_TurningArcs.value, 0);
    struct Case
    {
        const char* name;
        Frame from, to;
        bool split;
        // The 2 mm square at tolerance 0.01 steps by acos(0.995), 5.73 degrees.
        std::int64_t subSteps;
    };
    const Case cases[] = {
        {"the same orientation, moving", At(0, 0, 5), At(10, 0, 5), false, 1},
        {"the same orientation, standing", At(4, 0, 5), At(4, 0, 5), false, 1},
        {"below both step angles", At(0, 0, 5), At(10, 0, 5, 0.01f), true, 1},
        {"a quarter turn", At(0, 0, 5), At(10, 0, 5, 90), true, 16},
        {"half a turn", At(0, 0, 5), At(10, 0, 5, 180), true, 32},
        {"half a turn about X", Placed(0, 0, 5), Placed(10, 0, 5, Quaternion::FromAxisAngle(180.0f, 1, 0, 0)), true,
         32},
    };
    const OneElementTool tool(SquareInsert());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stock = BigStock();
        qnvTurningIntersector in(KeyFor(stock.get(), tool));
        ASSERT_EQ(in.GetConvexParts().size(), 1u);
        EXPECT_TRUE(Cut(in, c.from, c.to).changed);
        const float* segment = in.GetConvexParts()[0].segment;
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_TRUE(std::isfinite(segment[k]));
        }
        if (!c.split)
        {
            EXPECT_EQ(segment[0], c.from.position.x);
            EXPECT_EQ(segment[2], c.to.position.x);
            continue;
        }
        const std::int64_t n = SubSteps(in, c.from, c.to);
        EXPECT_EQ(n, c.subSteps);
        EXPECT_EQ(segment[0], c.to.position.x);
        const float previous = n == 1 ? c.from.position.x : 10.0f * float(n - 1) / float(n);
        EXPECT_NEAR(segment[2], previous, 1e-4f);
    }
}

// Check-only: touching material is reported, no nail changes; through air
// nothing is reported.
TEST(TurningIntersectorCut, CheckOnlyReportsTheTouchAndChangesNothing)
{
    struct Case
    {
        const char* name;
        Frame from, to;
        bool touches;
    };
    const Case cases[] = {
        {"over material", At(0, 0, 5), At(10, 0, 5), true},
        {"turning over material", At(0, 0, 5), At(10, 0, 5, 30), true},
        {"in air", At(0, 0, 40), At(10, 0, 40), false},
    };
    const OneElementTool tool(SquareInsert());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stock = BigStock();
        qnvTurningIntersector in(KeyFor(stock.get(), tool));
        const std::vector<Intervals> before = AllNails(stock->field);
        EXPECT_EQ(Cut(in, c.from, c.to, false).changed, c.touches);
        EXPECT_EQ(AllNails(stock->field), before);
        EXPECT_EQ(std::count(stock->changedOrthoNails.begin(), stock->changedOrthoNails.end(), true), 0);
        EXPECT_EQ(std::count(stock->changedParallelNails.begin(), stock->changedParallelNails.end(), true), 0);
    }
}

// A tool with a mesh and convex parts moving axially (tool Z along +X,
// y = 0, one orientation) is cut through its parts only; any other move of
// it through its mesh.
TEST(TurningIntersectorCut, AnAxialMoveOfAMeshToolWithPartsTakesTheProfileRoad)
{
    const Quaternion alongX = Quaternion::FromAxisAngle(90.0f, 0, 1, 0);
    struct Case
    {
        const char* name;
        Frame from, to;
        bool profileRoad;
    };
    const Case cases[] = {
        {"axial", Placed(0, 0, 5, alongX), Placed(10, 0, 5, alongX), true},
        {"axial, off the plane y = 0", Placed(0, 0.5f, 5, alongX), Placed(10, 0.5f, 5, alongX), false},
        {"tool Z across the axis", Placed(0, 0, 5), Placed(10, 0, 5), false},
        {"axial, turning", Placed(0, 0, 5, alongX), Placed(10, 0, 5, Quaternion::FromAxisAngle(80.0f, 0, 1, 0)),
         false},
    };
    const OneElementTool tool(SquareInsert());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stock = BigStock();
        qnvTurningIntersectorParams key = KeyFor(stock.get(), tool);
        key.toolMesh = MeshOf(BoxTriangles(Point(0, -1, 0), Point(2, 0, 2)));
        qnvTurningIntersector in(key);
        ASSERT_EQ(in.GetConvexParts().size(), 1u);
        ASSERT_FALSE(in.GetGridSubvolumes().empty());
        EXPECT_EQ(qnvTurningIntersector::IsAxialMove(c.from, c.to), c.profileRoad);
        EXPECT_TRUE(Cut(in, c.from, c.to).changed);
        const bool partsSwept = !in.GetConvexParts()[0].segmentsA.GetSegments().empty();
        // The sub-volumes' profiles are those of the construction (at the
        // identity) until the mesh road builds them for a step.
        bool meshCut = false;
        for (const auto& subvolume : in.GetGridSubvolumes())
            meshCut = meshCut || !SameFrame(subvolume.profileSet.profileFrame, Frame());
        EXPECT_EQ(partsSwept, c.profileRoad);
        EXPECT_EQ(meshCut, !c.profileRoad);
    }
}

TEST(TurningIntersectorCut, AnUnknownTurningAxisThrows)
{
    auto stock = BigStock();
    const OneElementTool tool(SquareInsert());
    qnvTurningIntersectorParams key = KeyFor(stock.get(), tool);
    key.rotationalMode = 3;
    qnvTurningIntersector in(key);
    EXPECT_EQ(enginetooltest::ErrorText([&] { Cut(in, At(0, 0, 5), At(10, 0, 5)); }),
              "Unknown turning-axis in qnvTurningTransformations::Transform_To_TurningAxisIsX_System!");
}

// ---------------------------------------------------------------- the profile road

// A tool that does not reach the material changes nothing and writes no
// working set.
TEST(TurningIntersectorCut, ASweptBoxInAirWritesNoWorkingSet)
{
    struct Case
    {
        const char* name;
        Frame from, to;
    };
    const Case cases[] = {
        {"above the stock", At(0, 0, 35), At(10, 0, 35)},
        {"beyond its end", At(35, 0, 5), At(45, 0, 5)},
        {"turning above it", At(0, 0, 40), At(10, 0, 40, 30)},
    };
    const OneElementTool tool(SquareInsert());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stock = BigStock();
        qnvTurningIntersector in(KeyFor(stock.get(), tool));
        const TurningCutResult r = Cut(in, c.from, c.to);
        EXPECT_FALSE(r.changed);
        EXPECT_FALSE(r.box.IsInitialized());
        EXPECT_TRUE(in.GetConvexParts()[0].segmentsA.GetSegments().empty());
        EXPECT_TRUE(in.GetConvexParts()[0].segmentsB.GetSegments().empty());
    }
}

// The mapping into the turning plane: signed radii while the axis lies in
// the tool's body between its profile plane and the extrusion's end (the
// tool's Y with no axial part above 1e-5), distances otherwise.
TEST(TurningIntersectorCut, RadiiAreSignedOnlyForAProfilePlaneThroughTheAxis)
{
    const ScopedSetting<int> convexParts(Settings().m_TurningArcs.value, 0);
    struct Case
    {
        const char* name;
        float y;
        float degreesAboutZ;
        bool isSigned;
    };
    // The square reaches from z = -0.5 to 1.5 about the origin at z = -0.5:
    // a piece on both sides of the axis.
    const Case cases[] = {
        {"in the plane through the axis", 0.0f, 0.0f, true},
        {"the axis inside the body", 0.6f, 0.0f, true},
        {"the body beside the axis", 1.5f, 0.0f, false},
        {"the profile plane behind the axis", -0.5f, 0.0f, false},
        {"tilted by 0.0005 degrees (Y's axial part 8.7e-6)", 0.0f, 0.0005f, true},
        {"tilted by 0.001 degrees (Y's axial part 1.7e-5)", 0.0f, 0.001f, false},
        {"tilted by 10 degrees", 0.0f, 10.0f, false},
    };
    const OneElementTool tool(SquareInsert());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stock = BigStock();
        qnvTurningIntersector in(KeyFor(stock.get(), tool));
        const Quaternion q = Quaternion::FromAxisAngle(c.degreesAboutZ, 0, 0, 1);
        const Frame S = Placed(5, c.y, -0.5f, q), E = Placed(8, c.y, -0.5f, q);
        EXPECT_EQ(qnvTurningIntersector::IsProfilePlaneThroughAxis(S, E, in.GetExtrusionLength(),
                                                                   in.GetTriangleTolerance()),
                  c.isSigned);
        EXPECT_TRUE(Cut(in, S, E).changed);
        double lo[2], hi[2];
        in.GetConvexParts()[0].segmentsB.GetBounds(lo, hi);
        // The corners (x, 0, z) of the square, turned about Z: at y + x sin,
        // z - 0.5; signed radius z - 0.5 or distance from the axis.
        double rLo = 1e300, rHi = -1e300;
        const double s = std::sin(double(c.degreesAboutZ) * 3.14159265358979323846 / 180.0);
        for (const double x : {0.0, 2.0})
            for (const double z : {-0.5, 1.5})
            {
                const double r = c.isSigned ? z : std::hypot(c.y + x * s, z);
                rLo = std::min(rLo, r);
                rHi = std::max(rHi, r);
            }
        EXPECT_NEAR(lo[1], rLo, 1e-4);
        EXPECT_NEAR(hi[1], rHi, 1e-4);
    }
}

// A profile point nearer to the axis than the triangle tolerance lies on it;
// the tool origin of the step is kept as it is.
TEST(TurningIntersectorCut, ProfilePointsNearTheAxisAreSnapped)
{
    const ScopedSetting<int> convexParts(Settings().m_TurningArcs.value, 0);
    const OneElementTool tool(SquareInsert());
    struct Case
    {
        const char* name;
        float z;
        bool snapped;
    };
    // The triangle tolerance is 40 x 1e-5 = 4e-4.
    const Case cases[] = {
        {"1e-4 from the axis", 1e-4f, true},
        {"3.9e-4 from the axis", 3.9e-4f, true},
        {"1e-3 from the axis", 1e-3f, false},
        {"below the axis by 2e-4", -2e-4f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stock = BigStock();
        qnvTurningIntersector in(KeyFor(stock.get(), tool));
        ASSERT_NEAR(in.GetTriangleTolerance(), 4e-4f, 1e-9f);
        EXPECT_TRUE(Cut(in, At(5, 0, c.z), At(8, 0, c.z)).changed);
        const auto& part = in.GetConvexParts()[0];
        double lo[2], hi[2];
        part.segmentsB.GetBounds(lo, hi);
        if (c.snapped)
        {
            EXPECT_EQ(lo[1], 0.0);
        }
        else
        {
            EXPECT_NEAR(lo[1], double(c.z), 1e-6);
        }
        EXPECT_EQ(part.segment[1], c.z);
        EXPECT_EQ(part.segment[3], c.z);
    }
}

// The swept box of the contour: the centre's path in (x, radius) widened by
// the box diagonal and the extrusion; a path that passes the axis closer
// than at its ends lowers the minimum radius to that distance less the
// widening, never below 0.
TEST(TurningIntersectorCut, TheSweptContourBoxFollowsTheClosestApproach)
{
    struct Case
    {
        const char* name;
        Point from, to;
    };
    const Case cases[] = {
        {"passing the axis at 6", Point(10, -30, 5), Point(10, 30, 5)},
        {"passing it at 2", Point(10, -30, 1), Point(10, 30, 1)},
        {"through it", Point(10, -30, -1), Point(10, 30, -1)},
        {"closest at an end", Point(10, 0, 20), Point(12, 0, 30)},
        {"obliquely", Point(0, -20, 8), Point(15, 25, 4)},
    };
    auto stock = BigStock();
    const OneElementTool tool(SquareInsert());
    const qnvTurningIntersector in(KeyFor(stock.get(), tool));
    // The centre of the square (1, 0, 1) and the widening: the box diagonal
    // plus the extrusion length.
    const double m = std::sqrt(8.0) + 1.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Box2 box = in.GetSweptContourBox(Frame(c.from, Quaternion()), Frame(c.to, Quaternion()));
        const double py = c.from.y, pz = c.from.z + 1.0, qy = c.to.y, qz = c.to.z + 1.0;
        double closest = std::min(std::hypot(py, pz), std::hypot(qy, qz));
        for (int i = 0; i <= 100000; ++i)
        {
            const double t = i / 100000.0;
            closest = std::min(closest, std::hypot(py + t * (qy - py), pz + t * (qz - pz)));
        }
        EXPECT_NEAR(box.min.y, std::max(closest - m, 0.0), 1e-4);
        EXPECT_NEAR(box.max.y, std::max(std::hypot(py, pz), std::hypot(qy, qz)) + m, 1e-4);
        EXPECT_NEAR(box.min.x, std::min(c.from.x, c.to.x) + 1.0 - m, 1e-4);
        EXPECT_NEAR(box.max.x, std::max(c.from.x, c.to.x) + 1.0 + m, 1e-4);
    }
}

// The arc-contour branch: only a tool standing still, unturned in one
// orientation, without offset, in a plane through the axis, with
// "TurningArcs" not 0.
TEST(TurningIntersectorCut, OnlyAStandingToolWithArcsOnTakesTheArcContours)
{
    struct Case
    {
        const char* name;
        int turningArcs;
        float offset;
        Frame from, to;
        bool arcs;
    };
    const Case cases[] = {
        {"standing", -1, 0.0f, At(20, 0, 19), At(20, 0, 19), true},
        {"standing, turned in its plane", -1, 0.0f, At(20, 0, 19, 20), At(20, 0, 19, 20), true},
        {"standing with TurningArcs 0", 0, 0.0f, At(20, 0, 19), At(20, 0, 19), false},
        {"moving", -1, 0.0f, At(20, 0, 19), At(24, 0, 19), false},
        {"standing with an offset", -1, 0.2f, At(20, 0, 19), At(20, 0, 19), false},
        {"standing beside the axis", -1, 0.0f, At(20, 6, 19), At(20, 6, 19), false},
    };
    const OneElementTool tool(DiamondInsert());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ScopedSetting<int> arcs(Settings().m_TurningArcs.value, c.turningArcs);
        auto stock = Cylinder(401, 201, 0.1f);
        qnvTurningIntersector in(KeyFor(stock.get(), tool, c.offset));
        EXPECT_EQ(in.CanUseArcContours(c.from, c.to), c.arcs);
        const TurningCutResult r = Cut(in, c.from, c.to);
        EXPECT_TRUE(r.changed);
        bool swept = false;
        for (const auto& part : in.GetConvexParts())
            swept = swept || !part.segmentsA.GetSegments().empty();
        EXPECT_EQ(swept, !c.arcs);
        if (c.arcs && c.from.orientation == Quaternion())
        {
            // The contour's own box, placed: the corner's centre at (20, 19).
            EXPECT_NEAR(r.box.min.y, 19.0 - 0.8, 1e-4);
        }
    }
}

TEST(TurningIntersectorCut, AMovingArcContourThrows)
{
    auto stock = Cylinder(401, 201, 0.1f);
    const OneElementTool tool(DiamondInsert());
    qnvTurningIntersector in(KeyFor(stock.get(), tool));
    EXPECT_EQ(enginetooltest::ErrorText([&] { in.IntersectContourWithLinearSweep(At(20, 0, 19), At(22, 0, 19), true,
                                                                                  Stamp()); }),
              "Ardeval::qnvTurningIntersector::IntersectContourWithLinearSweep: Moving arc contours not implemented "
              "yet!");
}

// A profile plane perpendicular to the axis has no direction across it: the
// arc contours are not cut and a warning is logged.
TEST_F(LoggedCut, AnArcContourAcrossTheAxisIsRefusedWithAWarning)
{
    auto stock = Cylinder(401, 201, 0.1f);
    const OneElementTool tool(DiamondInsert());
    qnvTurningIntersector in(KeyFor(stock.get(), tool));
    // The turn that takes tool Y exactly onto X.
    const Frame across = Placed(20, 0, 19, Quaternion(0.5f, -0.5f, -0.5f, -0.5f));
    const Point Y = Quaternion::Rotate(across.orientation, Point(0, 1, 0));
    ASSERT_TRUE(Y.x == 1.0f && Y.y == 0.0f && Y.z == 0.0f);
    const std::vector<Intervals> before = AllNails(stock->field);
    Show();
    const TurningCutResult r = in.IntersectContourWithLinearSweep(across, across, true, Stamp());
    EXPECT_FALSE(r.changed);
    EXPECT_FALSE(r.box.IsInitialized());
    EXPECT_EQ(Lines(), std::vector<std::string>{
                           "Warning: tried to remove with arc contour but contour is not parallel to rotation axis!"});
    EXPECT_EQ(AllNails(stock->field), before);
}

// The box of a working set with the radii folded onto radius >= 0.
TEST(TurningIntersectorCut, TheRadialBoxFoldsNegativeRadii)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<PD, PD>> segments;
        bool initialized;
        float box[4];
    };
    const Case cases[] = {
        {"empty", {}, false, {0, 0, 0, 0}},
        {"above the axis", {{{1, 2}, {3, 4}}}, true, {1, 2, 3, 4}},
        {"across it, the upper side larger", {{{1, -2}, {3, 4}}}, true, {1, 0, 3, 4}},
        {"across it, the lower side larger", {{{1, -5}, {3, 2}}}, true, {1, 0, 3, 5}},
        {"below it", {{{1, -5}, {3, -2}}}, true, {1, 2, 3, 5}},
        {"touching it from below", {{{1, -5}, {3, 0}}}, true, {1, 0, 3, 5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSegmentSet2d set;
        for (const auto& s : c.segments)
        {
            const double a[2] = {s.first.x, s.first.y}, b[2] = {s.second.x, s.second.y};
            set.AddSegment(a, b, 0);
        }
        const Box2 box = qnvTurningIntersector::GetRadialBox(set);
        ASSERT_EQ(box.IsInitialized(), c.initialized);
        if (!c.initialized)
            continue;
        EXPECT_EQ(box.min.x, c.box[0]);
        EXPECT_EQ(box.min.y, c.box[1]);
        EXPECT_EQ(box.max.x, c.box[2]);
        EXPECT_EQ(box.max.y, c.box[3]);
    }
}

// The guarded setters refuse a value that inverts the box and leave it.
TEST(TurningIntersectorCut, GuardedSettersRefuseInvertingValues)
{
    struct Case
    {
        const char* name;
        void (*set)(cadcam::qn2dBoundingBox<float>&, float);
        float value;
        const char* error;
        float box[4];
    };
    const Case cases[] = {
        {"maximum x raised", &SetMaxX, 3.0f, "", {0, 0, 3, 1}},
        {"maximum x onto the minimum", &SetMaxX, 0.0f, "", {0, 0, 0, 1}},
        {"maximum x below the minimum", &SetMaxX, -0.5f, "Maximum x is less than minimum x!", {0, 0, 2, 1}},
        {"maximum y below the minimum", &SetMaxY, -0.5f, "Maximum y is less than minimum y!", {0, 0, 2, 1}},
        {"minimum x lowered", &SetMinX, -1.0f, "", {-1, 0, 2, 1}},
        {"minimum x above the maximum", &SetMinX, 2.5f, "Minimum x is more than maximum x!", {0, 0, 2, 1}},
        {"minimum y onto the maximum", &SetMinY, 1.0f, "", {0, 1, 2, 1}},
        {"minimum y above the maximum", &SetMinY, 1.5f, "Minimum y is more than maximum y!", {0, 0, 2, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        cadcam::qn2dBoundingBox<float> box(P2(0, 0), P2(2, 1));
        EXPECT_EQ(enginetooltest::ErrorText([&] { c.set(box, c.value); }), c.error);
        EXPECT_EQ(box.min.x, c.box[0]);
        EXPECT_EQ(box.min.y, c.box[1]);
        EXPECT_EQ(box.max.x, c.box[2]);
        EXPECT_EQ(box.max.y, c.box[3]);
    }
}

// ---------------------------------------------------------------- the mesh road

// A sub-volume moved through air builds no profiles: they stay those of
// the construction, at the identity.
TEST(TurningIntersectorCut, ASubvolumeInAirBuildsNoProfiles)
{
    for (const bool octree : {false, true})
    {
        SCOPED_TRACE(octree ? "octree" : "grid");
        auto stock = BigStock();
        qnvTurningIntersector in(MeshToolKey(stock.get(), BoxTriangles(Point(-2, -2, 0), Point(2, 2, 4)), octree));
        const TurningCutResult r = Cut(in, Placed(0, 0, 40), Placed(10, 0, 40));
        EXPECT_FALSE(r.changed);
        EXPECT_FALSE(r.box.IsInitialized());
        for (const auto& subvolume : in.GetGridSubvolumes())
        {
            EXPECT_TRUE(SameFrame(subvolume.profileSet.profileFrame, Frame()));
        }
        for (const auto* leaf : Leaves(in))
        {
            EXPECT_TRUE(SameFrame(leaf->profileSet.profileFrame, Frame()));
        }
    }
}

// With the nail groups a triangle in several octree leaves is built and cut
// in the first leaf the step reaches; its slots in the later ones stay as
// they were (the construction's, at the identity). Without them every leaf
// the step reaches builds all of its triangles (placed at x + 5).
TEST(TurningIntersectorCut, DoneBitsKeepASharedTriangleToItsFirstLeaf)
{
    for (const bool nailGroups : {true, false})
    {
        SCOPED_TRACE(nailGroups ? "with nail groups" : "without");
        auto stock = BigStock();
        qnvTurningIntersector in(
            MeshToolKey(stock.get(), BoxTriangles(Point(-2, -2, 3), Point(2, 2, 7)), true, nailGroups));
        const auto leaves = Leaves(in);
        ASSERT_GT(leaves.size(), 1u);
        const Frame E = Placed(6, 0, 0);
        EXPECT_TRUE(Cut(in, Placed(5, 0, 0), E).changed);
        std::vector<bool> seen(in.GetMeshTriangles().size(), false);
        int laterSlots = 0;
        for (const auto* leaf : leaves)
        {
            // A leaf the step culled (its material already removed by the
            // leaves before it) keeps the construction's profiles.
            if (!SameFrame(leaf->profileSet.profileFrame, E))
                continue;
            for (std::size_t k = 0; k < leaf->triangleIndices.size(); ++k)
            {
                const std::size_t t = std::size_t(leaf->triangleIndices[k]);
                const qnvTurningIntersector::TriangleProfile& profile = leaf->profileSet.profiles[k];
                const bool built = profile.startTriangle.p[0].x == in.GetMeshTriangles()[t].p[0].x + 5.0f;
                if (!seen[t])
                {
                    EXPECT_TRUE(built);
                }
                else
                {
                    ++laterSlots;
                    EXPECT_EQ(built, !nailGroups);
                }
                seen[t] = true;
            }
        }
        if (nailGroups)
        {
            EXPECT_GT(laterSlots, 0);
        }
        EXPECT_EQ(std::count(in.GetTriangleDoneBits().begin(), in.GetTriangleDoneBits().end(), true),
                  nailGroups ? std::ptrdiff_t(in.GetMeshTriangles().size()) : 0);
    }
}

// Check-only: a leaf stops at its first touching triangle, but every
// sibling is still reached (each leaf's profiles are built for the step).
TEST(TurningIntersectorCut, CheckOnlyStillVisitsEveryLeaf)
{
    auto stock = BigStock();
    qnvTurningIntersector in(MeshToolKey(stock.get(), BoxTriangles(Point(-2, -2, 3), Point(2, 2, 7)), true));
    const std::vector<Intervals> before = AllNails(stock->field);
    const Frame E = Placed(6, 0, 0);
    EXPECT_TRUE(Cut(in, Placed(5, 0, 0), E, false).changed);
    EXPECT_EQ(AllNails(stock->field), before);
    const auto leaves = Leaves(in);
    ASSERT_GT(leaves.size(), 1u);
    for (const auto* leaf : leaves)
    {
        EXPECT_TRUE(SameFrame(leaf->profileSet.profileFrame, E));
    }
}

// Whether the sweep of a triangle covers the axis does not depend on the
// orientation of its (y, z) shadow; a covering sweep has minimum radius 0.
TEST(TurningIntersectorCut, ATriangleSweptAcrossTheAxisHasMinimumRadiusZeroInEitherOrientation)
{
    struct Case
    {
        const char* name;
        P2 a, b, c;
        Point D;
        bool covers;
        float minRadius;
    };
    const Case cases[] = {
        {"counter-clockwise, moved down by 3", P2(-5, 1), P2(5, 1), P2(0, 10), Point(0, 0, -3), true, 0.0f},
        {"clockwise, moved down by 3", P2(-5, 1), P2(0, 10), P2(5, 1), Point(0, 0, -3), true, 0.0f},
        {"counter-clockwise, moved down by 0.5", P2(-5, 1), P2(5, 1), P2(0, 10), Point(0, 0, -0.5f), false, 0.5f},
        {"clockwise, moved down by 0.5", P2(-5, 1), P2(0, 10), P2(5, 1), Point(0, 0, -0.5f), false, 0.5f},
        {"clockwise around the axis, standing", P2(-5, -1), P2(0, 10), P2(5, -1), Point(0, 0, 0), true, 0.0f},
        {"counter-clockwise around the axis, moving along it", P2(-5, -1), P2(5, -1), P2(0, 10), Point(4, 0, 0),
         true, 0.0f},
        {"an edge shorter than the tolerance", P2(-5, 1), P2(-5, 1.000001f), P2(0, 10), Point(0, 0, -3), false, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnvTurningTriangle t = Tri(Point(0, c.a.x, c.a.y), Point(1, c.b.x, c.b.y), Point(2, c.c.x, c.c.y));
        EXPECT_EQ(qnvTurningIntersector::SweptTriangleCoversAxis(t, c.D, 1e-4f), c.covers);
        const Box2 box = qnvTurningIntersector::GetSweptTriangleBox(t, c.D, 1e-4f);
        if (c.minRadius >= 0.0f)
        {
            EXPECT_NEAR(box.min.y, c.minRadius, 1e-6f);
        }
    }
}

// A mesh of clockwise triangles only (in (y, z)) swept across a thin rod:
// the sub-volume is not culled, and the rod is removed where the revolved
// prism reaches it, core included.
TEST(TurningIntersectorCut, ClockwiseTrianglesSweptAcrossTheAxisRemoveTheCore)
{
    const Point P0(0, -5, 1), P1(1, 0, 10), P2_(2, 5, 1), D(0, 0, -3);
    ASSERT_LT((P1.y - P0.y) * (P2_.z - P0.z) - (P1.z - P0.z) * (P2_.y - P0.y), 0.0f);
    const std::vector<oracle::SpacePoint> body = {{P0.x, P0.y, P0.z}, {P0.x, P0.y, P0.z + D.z},
                                                  {P1.x, P1.y, P1.z}, {P1.x, P1.y, P1.z + D.z},
                                                  {P2_.x, P2_.y, P2_.z}, {P2_.x, P2_.y, P2_.z + D.z}};
    for (const bool octree : {false, true})
    {
        SCOPED_TRACE(octree ? "octree" : "grid");
        // A rod of radius 0.5, x from -1 to 3.
        auto stock = Cylinder(81, 11, 0.05f, -1.0f);
        auto untouched = Cylinder(81, 11, 0.05f, -1.0f);
        qnvTurningIntersector in(MeshToolKey(stock.get(), {Tri(P0, P1, P2_)}, octree));
        EXPECT_TRUE(Cut(in, Placed(0, 0, 0), Placed(D.x, D.y, D.z)).changed);
        const std::vector<std::string> differences = HullDifferences(untouched->field, stock->field, body, 2e-4f);
        EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
        // The rod is cut through near x = 1.
        EXPECT_TRUE(NailIntervals(*stock->field.radialNails, 40).empty());
    }
}
} // namespace turning_intersector_cut_test
