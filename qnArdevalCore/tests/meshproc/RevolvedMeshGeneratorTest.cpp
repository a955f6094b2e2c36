// Tool element meshes revolved from their profiles: rings, fans, caps,
// halfedge normals and volume by the divergence theorem; every vertex on the
// surface of revolution; the tool element road and the dumps.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not). The warning is off up
// to the unit's end, so the file stays out of the test batches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "EngineToolSettingsTest.h"
#include "EngineToolTestSupport.h"
#include "ScopedSettingSupport.h"

#include <qnArdevalCore/meshproc/qnvRevolvedMeshGenerator.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvMeshCreation.h>
#include <qnArdevalCore/tooltrace/qnvToolMeshUtility.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPoint.h>
#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <memory>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace revolved_mesh_generator_test
{
using Generator = cadcam::qnvRevolvedMeshGenerator<double>;
using Mesh = cadcam::qnvRevolvedOpenMesh;
using Contour = cadcam::qn2dContour<double>;
using P2 = cadcam::qnTPoint2d<double>;
using Ardeval::qnvEngineDebug;
using settingstest::ScopedSetting;
constexpr double kPi = 3.14159265358979323846;

// The points are joined in the order given and nothing closes the contour by itself: a closed
// profile has to repeat its first point at the end. Four points give three lines, five points
// four.
Contour Lines(std::initializer_list<P2> points)
{
    return geometry_test::LinesThrough<double>(points);
}

// Enclosed volume by the divergence theorem, in double.
double Volume(const Mesh& mesh)
{
    // The sum is an enclosed volume only for a closed triangle mesh, so the tests pair it with a
    // check for zero boundary halfedges. The sign follows the winding: outward faces give a
    // positive result, so an inside-out mesh fails the comparison as well.
    double v = 0;
    for (const auto f : mesh.faces())
    {
        // The float coordinates are widened before the products are formed, so rounding in the sum
        // stays far below the 1e-5 relative tolerance of the callers.
        std::vector<OpenMesh::Vec3d> c;
        for (const auto vh : mesh.fv_range(f))
        {
            const auto& p = mesh.point(vh);
            c.emplace_back(p[0], p[1], p[2]);
        }
        // One sixth of the triple product is the signed volume of the tetrahedron between the
        // origin and the face. Faces turned away from the origin add and faces turned towards it
        // subtract, which leaves just the inside.
        v += OpenMesh::dot(c[0], OpenMesh::cross(c[1], c[2])) / 6.0;
    }
    return v;
}

// A halfedge without a face on its side marks an open border. Zero therefore means closed: a
// missing cap on a ring of 36 vertices would show up as 36.
std::size_t BoundaryHalfedges(const Mesh& mesh)
{
    std::size_t n = 0;
    for (const auto h : mesh.halfedges())
        n += mesh.is_boundary(h) ? 1 : 0;
    return n;
}

// Turns the outcome of a call into text, so that one comparison covers both the throwing and the
// normal case. Only qnException is caught; another exception type passes through and fails the
// test by itself.
std::string MessageOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage().ToStdString();
    }
    return "no exception";
}

// Every vertex lies on the surface made by revolving the profile's points
// about the z axis: its radius and height are those of a profile point.
void ExpectOnSurfaceOfRevolution(const Mesh& mesh, const std::vector<P2>& profilePoints)
{
    for (const auto v : mesh.vertices())
    {
        const auto& p = mesh.point(v);
        const double r = std::hypot(double(p[0]), double(p[1]));
        // A vertex on the axis is accepted at any height, because a cap centre need not be a point
        // of the profile. Tests that care about the centres' heights check them separately.
        bool found = r < 1e-4; // a fan or cap centre on the axis
        for (const P2& q : profilePoints)
            found = found || (std::fabs(r - q.x) < 1e-4 && std::fabs(p[2] - q.y) < 1e-5);
        EXPECT_TRUE(found) << p[0] << " " << p[1] << " " << p[2];
    }
}

// Only a visitor slot: no geometry is of this kind by itself.
class TestCurve : public cadcam::qn2dCurve<double>
{
public:
    // This type is known only to the test, so the call can bind only to an overload for one of its
    // base classes. That is how a curve that is neither line nor arc reaches a visitor.
    void AcceptVisitor(cadcam::qn2dGeometryVisitor<double>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(cadcam::qn2dGeometryConstVisitor<double>& visitor) const override { visitor.Visit(*this); }
    const box_type& GetBoundingBox() const override { return m_box; }
    const point_type& GetStartPoint() const override { return m_point; }
    const point_type& GetEndPoint() const override { return m_point; }
    bool IsContinuous(double) const override { return true; }
    double GetLength() const override { return 0; }

private:
    point_type m_point;
    box_type m_box;
};

TEST(RevolvedMeshGenerator, RectangleAndOpenProfiles)
{
    // The cross-section is a regular 36-gon inscribed in the circle of radius 5, not the circle:
    // 36 triangles of 0.5 * 25 * sin(10°), times the height 10, is about 781.4, while the true
    // cylinder has 785.4. The tolerance of 1e-5 is tight enough to tell the two apart.
    const double volume = 36 * 0.5 * 25 * std::sin(10 * kPi / 180) * 10;
    {
        Mesh mesh;
        const Generator g(mesh, Lines({{0, 0}, {5, 0}, {5, 10}, {0, 10}}), 10.0f, 10.0f);
        EXPECT_EQ(36, g.GetRingCount());
        // The two profile points on the axis give one vertex each, the two at radius 5 a ring of
        // 36 each: 74 in all.
        EXPECT_EQ(2u + 2u * 36u, mesh.n_vertices());
        // 36 triangles in the bottom fan, 72 in the wall (two per step) and 36 in the top fan.
        EXPECT_EQ(144u, mesh.n_faces());
        EXPECT_EQ(0u, BoundaryHalfedges(mesh));
        EXPECT_NEAR(volume, Volume(mesh), volume * 1e-5);
        ExpectOnSurfaceOfRevolution(mesh, {{0, 0}, {5, 0}, {5, 10}, {0, 10}});
        // Flat normals: down on the bottom, up on the top, radial on the wall.
        for (const auto f : mesh.faces())
            for (const auto h : mesh.fh_range(f))
            {
                // Normals are stored per halfedge and belong to the corner the halfedge points to.
                // A rim vertex can thus be shared by cap and wall and still have a sharp edge
                // between them.
                const auto n = mesh.normal(h);
                const auto& p = mesh.point(mesh.to_vertex_handle(h));
                const auto& a = mesh.point(mesh.from_vertex_handle(h));
                const auto& b = mesh.point(mesh.to_vertex_handle(mesh.next_halfedge_handle(h)));
                // p, a and b are the three corners of the triangle. All at one height means a cap
                // triangle; a wall triangle has corners at both 0 and 10, so it goes to the other
                // branch.
                if (a[2] == p[2] && b[2] == p[2])
                {
                    EXPECT_EQ(OpenMesh::Vec3f(0, 0, p[2] == 0 ? -1.0f : 1.0f), n);
                }
                else
                {
                    const float r = std::hypot(p[0], p[1]);
                    EXPECT_NEAR(p[0] / r, n[0], 1e-5f);
                    EXPECT_NEAR(p[1] / r, n[1], 1e-5f);
                    EXPECT_EQ(0.0f, n[2]);
                }
            }
    }
    {
        Mesh mesh;
        // Neither end of this profile touches the axis, so the generator has to add both cap
        // centres. The result has the same counts and volume as the rectangle above.
        const Generator g(mesh, Lines({{5, 0}, {5, 10}}), 10.0f, 10.0f);
        EXPECT_EQ(2u * 36u + 2u, mesh.n_vertices());
        EXPECT_EQ(144u, mesh.n_faces());
        EXPECT_EQ(0u, BoundaryHalfedges(mesh));
        EXPECT_NEAR(volume, Volume(mesh), volume * 1e-5);
        // The set merges equal heights, so it shows where the centres are but not how many there
        // are; the vertex count above rules out extras.
        std::set<float> centres;
        for (const auto v : mesh.vertices())
            if (mesh.point(v)[0] == 0 && mesh.point(v)[1] == 0)
                centres.insert(mesh.point(v)[2]);
        EXPECT_EQ((std::set<float>{0.0f, 10.0f}), centres);
        ASSERT_EQ(1u, g.GetChains().size());
    }
}

TEST(RevolvedMeshGenerator, ClosedRingProfileRepeatedPointsAndArcs)
{
    {
        Mesh mesh;
        const Generator g(mesh, Lines({{5, 0}, {8, 0}, {8, 3}, {5, 3}, {5, 0}}), 10.0f, 10.0f);
        // The repeated start point gets a ring of its own: five rings, the first and last at the
        // same place, and no axis vertices.
        EXPECT_EQ(5u * 36u, mesh.n_vertices());
        // Four profile lines give 72 triangles each. The further 72 join the last ring to the
        // first; as these rings coincide, the triangles have no area, yet they are what closes the
        // mesh.
        EXPECT_EQ(4u * 72u + 72u, mesh.n_faces());
        EXPECT_EQ(0u, BoundaryHalfedges(mesh));
        std::size_t flat = 0;
        for (const auto f : mesh.faces())
            flat += mesh.calc_face_area(f) == 0.0f ? 1 : 0;
        EXPECT_EQ(72u, flat);
        // The outer 36-gon of radius 8 less the inner one of radius 5, times the height 3, about
        // 365.7. The zero-area triangles add nothing.
        const double volume = 36 * 0.5 * std::sin(10 * kPi / 180) * (64 - 25) * 3;
        EXPECT_NEAR(volume, Volume(mesh), volume * 1e-5);
    }
    {
        // The end of one line is the start of the next: no new ring, only the end normal.
        Mesh mesh;
        Generator g(mesh, Lines({{5, 0}, {5, 10}, {5, 20}}), 10.0f, 10.0f);
        EXPECT_EQ(3u * 36u + 2u, mesh.n_vertices());
        const std::size_t vertices = mesh.n_vertices();
        // The point equals the last one of the chain, so only the normal handed in may change
        // anything.
        g.AddProfilePoint(P2(5, 20), P2(1, 0));
        EXPECT_EQ(vertices, mesh.n_vertices());
        EXPECT_EQ(P2(1, 0), g.GetChains().back().endNormal);
        // An arc of radius below 1e-12 adds nothing.
        g.Visit(cadcam::qn2dArc<double>(P2(5, 20), 1e-13, 0, 90));
        EXPECT_EQ(vertices, mesh.n_vertices());
        EXPECT_EQ("Not supported by qnvRevolvedMeshGenerator!", MessageOf([&] { g.Visit(TestCurve()); }));
        // Given as part of a contour, the curve is refused earlier than in a direct Visit call:
        // the message now names the splitter, which handles the contour first.
        Contour withCurve = Lines({{5, 0}, {5, 10}});
        withCurve.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new TestCurve()));
        Mesh other;
        EXPECT_EQ("Not supported by qn2dGeometryYMonotoneSplitter!",
                  MessageOf([&] { Generator(other, withCurve, 10.0f, 10.0f); }));
    }
    {
        // A quarter arc of radius 5 about the origin from the axis at -5 up to (5, 0):
        // 37 profile points (one on the axis), radial normals.
        Contour arc;
        arc.AddGeometry(geometry_test::MakeArc<double>(0, 0, 5, 270, 90));
        Mesh mesh;
        const Generator g(mesh, arc, 5.0f, 10.0f);
        // 360 degrees in steps of 5.
        EXPECT_EQ(72, g.GetRingCount());
        // The profile point on the axis, 36 rings of 72, and the centre of the cap that closes the
        // open end at height 0.
        EXPECT_EQ(1u + 36u * 72u + 1u, mesh.n_vertices());
        for (const auto h : mesh.halfedges())
        {
            // A boundary halfedge has no face and so no corner whose normal could be compared.
            if (mesh.is_boundary(h))
                continue;
            // On a sphere about the origin the outward normal is the position divided by the
            // radius. Only the cap's centre is left out below, so the cap triangles' corners on
            // the rim are held to the radial normal too.
            const auto& p = mesh.point(mesh.to_vertex_handle(h));
            if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                continue; // the flat cap's centre
            const auto n = mesh.normal(h);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(p[k] / 5.0f, n[k], 2e-4f);
        }
        EXPECT_EQ(0u, BoundaryHalfedges(mesh));
    }
}

using namespace enginetooltest;
using Ardeval::qnvAdditionalToolData;
using Ardeval::qnvFieldWorkpiece;
using Ardeval::qnvTool;

// A named tool factory: each call of make builds a new tool, so no two cases share one.
struct RevolvedTool
{
    std::string name;
    std::function<ToolPointer()> make;
};

std::vector<RevolvedTool> Tools()
{
    // Later tests take the first entry by index, so the ball end mill has to stay at the front.
    return {{"ball end mill", [] { return ToolPointer(new cadcam::qnSpherMill(10, Holder(), 40, 30, Arbor(), kMm)); }},
            {"bull-nose mill", [] {
                 return ToolPointer(new cadcam::qnBullMill(
                     50, Holder(80, 40), 40, 30, Arbor(50, 50), 5,
                     cadcam::qnTypedRevolvedTool::qnShoulderDefinitionExtender(50, 40, kMm), kMm));
             }},
            {"drill", [] { return ToolPointer(new cadcam::qnDrill(8, Holder(), 40, 30, Arbor(), 118, kMm)); }}};
}

// Distance in the (radius, height) plane from q to the profile's lines and arcs.
double DistanceToProfile(const Contour& profile, const P2& q)
{
    // Geometry other than lines and arcs is passed over. A profile with neither returns this huge
    // value, which fails the caller's limit instead of passing unnoticed.
    double best = 1e30;
    for (const auto& g : profile)
    {
        if (const auto* line = dynamic_cast<const cadcam::qn2dLine<double>*>(g.Get()))
        {
            const P2 a = line->GetStartPoint(), b = line->GetEndPoint();
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            // The foot of the perpendicular, clamped to the segment; a line of zero length counts
            // as its start point. For the line (5, 0) to (5, 10) and q = (5, 12), t is 1.2,
            // clamped to 1, and the distance is 2.
            const double t = len2 > 0 ? std::max(0.0, std::min(1.0, ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2)) : 0;
            best = std::min(best, std::hypot(q.x - a.x - t * dx, q.y - a.y - t * dy));
        }
        else if (const auto* arc = dynamic_cast<const cadcam::qn2dArc<double>*>(g.Get()))
        {
            const P2 c = arc->GetCenter();
            double angle = std::atan2(q.y - c.y, q.x - c.x) * 180 / kPi - arc->GetStartAngle();
            const double sweep = arc->GetSweepAngle();
            // Brings the angle from the arc's start into the sweep's direction, 0 to 360 or 0 to
            // -360. With start 270 and sweep 90, a point at -45 degrees gives -315, plus 720 is
            // 405, and the remainder 45 lies within the sweep.
            angle = sweep >= 0 ? std::fmod(angle + 720, 360) : -std::fmod(-angle + 720, 360);
            const bool within = sweep >= 0 ? angle <= sweep + 1e-6 : angle >= sweep - 1e-6;
            if (within)
                best = std::min(best, std::fabs(std::hypot(q.x - c.x, q.y - c.y) - arc->GetRadius()));
            // The end points count in any case. They cover points beyond the arc, and a point a
            // rounding error before the start, whose angle wraps to nearly 360 and misses the
            // sweep.
            for (const P2& e : {arc->GetStartPoint(), arc->GetEndPoint()})
                best = std::min(best, std::hypot(q.x - e.x, q.y - e.y));
        }
    }
    return best;
}

// Holds the stock and the tool data that the mesh functions take. Make has to run before a mesh is
// requested, since it enters the tool's element profiles into data.
class RevolvedMeshGeneratorToolElements : public EngineToolSettingsTest
{
protected:
    void SetUp() override
    {
        EngineToolSettingsTest::SetUp();
        stock.Initialize(qnvFieldWorkpiece::Box(cadcam::qnTPoint3d<float>(-60, -60, -10),
                                                cadcam::qnTPoint3d<float>(60, 60, 50)),
                         1.0f, false);
    }
    std::unique_ptr<qnvTool> Make(const RevolvedTool& t)
    {
        // As the engine holds them: converted to generic tools.
        const auto generic = Ardeval::qnGenericToolHelper::ConvertToGenericTool(*t.make(), 0.0f);
        // The caller owns the returned tool and must keep it as long as it uses a reference to one
        // of its elements.
        std::unique_ptr<qnvTool> tool(new qnvTool(ToolPointer(new cadcam::qnGenericTool(*generic)), 1, 20));
        data.PrecomputeNewTool(*tool);
        return tool;
    }

    qnvFieldWorkpiece stock;
    qnvAdditionalToolData data;
};

TEST_F(RevolvedMeshGeneratorToolElements, StepClampAndElementRoad)
{
    // The step is held between 5 and 20 degrees. A NaN tolerance ends at the coarse limit, and
    // 0.25 gives a value in between: 9 degrees, or 40 vertices per ring.
    EXPECT_EQ(5.0f, Ardeval::RevolvedMeshAngleStep(1e-6f, 10));
    EXPECT_EQ(20.0f, Ardeval::RevolvedMeshAngleStep(std::numeric_limits<float>::quiet_NaN(), 10));
    EXPECT_EQ(20.0f, Ardeval::RevolvedMeshAngleStep(1.0f, 10));
    EXPECT_NEAR(9.0f, Ardeval::RevolvedMeshAngleStep(0.25f, 10), 1e-5f);
    for (const RevolvedTool& t : Tools())
    {
        SCOPED_TRACE(t.name);
        std::unique_ptr<qnvTool> tool;
        ASSERT_EQ("no exception", MessageOf([&] { tool = Make(t); }));
        const Ardeval::qnvToolElement& flute = tool->GetElements()[0];
        ASSERT_TRUE(data.HasToolElementProfileData(flute.GetElementId()));
        for (const float tolerance : {0.01f, 0.5f})
        {
            SCOPED_TRACE(tolerance);
            Mesh mesh;
            // The same element is meshed twice, by the revolving function directly and through the
            // engine's own entry point; equal face and vertex counts show that the second takes
            // the same road.
            Ardeval::CreateRevolvedToolElementMesh(stock, data, flute.GetElementId(), flute.GetElementType(), 0.0f,
                                                   tolerance, mesh);
            const auto engineMesh = Ardeval::CreateToolElementMesh(stock, flute, tolerance, data, 0.0f);
            ASSERT_EQ(mesh.n_faces(), engineMesh->GetSourceMesh()->GetNumberOfTriangles());
            ASSERT_EQ(mesh.n_vertices(), engineMesh->GetSourceMesh()->GetNumberOfPoints());
            EXPECT_EQ(0u, BoundaryHalfedges(mesh));
            // Every vertex on the surface of revolution (caps and fans on the axis).
            Contour profile;
            data.GetToolElementProfileData(flute.GetElementId()).GetContour(profile);
            double worst = 0;
            for (const auto v : mesh.vertices())
            {
                const auto& p = mesh.point(v);
                const double r = std::hypot(double(p[0]), double(p[1]));
                // Cap centres lie on the axis but not necessarily on the profile, so axis vertices
                // are left out of the distance.
                if (r > 1e-6)
                    worst = std::max(worst, DistanceToProfile(profile, P2(r, p[2])));
            }
            // The limit does not grow with the tolerance: a coarse mesh cuts corners between its
            // vertices, but the vertices themselves still lie on the profile.
            EXPECT_LT(worst, 1e-4);
            bool fromGeometry = false;
            const auto solid = Ardeval::qnvToolMeshUtility::CreateMeshForToolElement(flute, double(tolerance), 0.0,
                                                                                     fromGeometry);
            cadcam::qn3dBoundingBox<double> solidBox;
            for (const auto& p : solid->GetPoints())
                solidBox.AddPoint(p);
            const auto& box = engineMesh->GetBoundingBox();
            // Two separately built meshes are compared, so each is granted one tolerance, plus a
            // little for float rounding: 0.0201 for the finer case.
            const double slack = 2.0 * tolerance + 1e-4;
            EXPECT_NEAR(solidBox.GetMin().x, box.min.x, slack);
            EXPECT_NEAR(solidBox.GetMin().y, box.min.y, slack);
            EXPECT_NEAR(solidBox.GetMin().z, box.min.z, slack);
            EXPECT_NEAR(solidBox.GetMax().x, box.max.x, slack);
            EXPECT_NEAR(solidBox.GetMax().y, box.max.y, slack);
            EXPECT_NEAR(solidBox.GetMax().z, box.max.z, slack);
            EXPECT_TRUE(engineMesh->IsCreatedWithTolerance());
        }
    }
    // A tiny tolerance gives 72 vertices per ring, a NaN 18.
    const auto tool = Make(Tools()[0]);
    const Ardeval::qnvToolElement& flute = tool->GetElements()[0];
    for (const auto& c : {std::make_pair(1e-6f, 72u), std::make_pair(std::numeric_limits<float>::quiet_NaN(), 18u)})
    {
        Mesh mesh;
        Ardeval::CreateRevolvedToolElementMesh(stock, data, flute.GetElementId(), 1, 0.0f, c.first, mesh);
        // The exact float height serves as key, which works because the vertices of a ring share
        // one height. Axis vertices are not counted.
        std::map<float, std::size_t> perHeight;
        for (const auto v : mesh.vertices())
            if (mesh.point(v)[0] != 0 || mesh.point(v)[1] != 0)
                ++perHeight[mesh.point(v)[2]];
        // Several rings may lie at one height, so the count need only be a multiple of the ring
        // size. The topmost height, checked after the loop, must hold exactly one ring.
        for (const auto& ring : perHeight)
            EXPECT_EQ(0u, ring.second % c.second) << ring.first;
        EXPECT_EQ(c.second, perHeight.rbegin()->second);
    }
}

TEST_F(RevolvedMeshGeneratorToolElements, OffsetAndDumps)
{
    // The settings have to be in force before the meshes are created, as the dumps are written
    // during creation. File names are appended directly to the returned folder.
    const std::string folder = UseSettings("ExportToolProfiles=1\nExportMeshTools=1\n");
    ASSERT_TRUE(qnvEngineDebug::GetInstance()->m_ExportMeshTools.value);
    const auto tool = Make(Tools()[0]);
    const Ardeval::qnvToolElement& flute = tool->GetElements()[0];
    Mesh plain, grown;
    Ardeval::CreateRevolvedToolElementMesh(stock, data, flute.GetElementId(), 1, 0.0f, 0.05f, plain);
    Ardeval::CreateRevolvedToolElementMesh(stock, data, flute.GetElementId(), 1, 0.5f, 0.05f, grown);
    auto maxRadius = [](const Mesh& m) {
        float r = 0;
        for (const auto v : m.vertices())
            r = std::max(r, std::hypot(m.point(v)[0], m.point(v)[1]));
        return r;
    };
    // The radial offset should appear in full at the widest ring; the slack equals the tolerance
    // used for both meshes.
    EXPECT_NEAR(maxRadius(plain) + 0.5f, maxRadius(grown), 0.05f);
    char name[128];
    // Has to match the dump's name character for character, so the angle is computed from the same
    // tolerance as the meshes, and %f prints six decimals, as in offset_0.000000.
    std::snprintf(name, sizeof name, "id_%d-%d_elem_1_angle_%f_offset_%f", Ardeval::ToolIdOfElementId(flute.GetElementId()),
                  Ardeval::ElementIndexOfElementId(flute.GetElementId()),
                  double(Ardeval::RevolvedMeshAngleStep(0.05f, 10)), 0.0);
    for (const char* ext : {".txt", ".stl"})
    {
        SCOPED_TRACE(ext);
        ASSERT_TRUE(std::filesystem::exists(folder + name + ext));
        // A file that was merely created, or holds next to nothing, does not count as a dump.
        EXPECT_GT(std::filesystem::file_size(folder + name + ext), 20u);
    }
    // The 15 characters replaced are exactly "offset_0.000000", which gives the name of the grown
    // mesh's dump.
    EXPECT_TRUE(std::filesystem::exists(folder + std::string(name).replace(std::string(name).find("offset_0"), 15, "offset_0.500000") + ".stl"));
}
} // namespace revolved_mesh_generator_test
