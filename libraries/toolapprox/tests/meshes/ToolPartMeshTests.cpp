// The part mesher and the silhouette factory: wire, revolved, extruded and
// mesh solids against closed-form volumes and their faces; the refused solid
// kinds; the silhouette checks and the ends that meet on the axis.
#include "MeshTestSupport.h"

#include <toolapprox/qnMeshFactory.h>
#include <toolapprox/qnToolPartMeshCreator.h>

#include <cadcam/qn2dPoint.h>
#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnToolMeshHelpers.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnWireSolidDefinition.h>

#include <map>
#include <set>

namespace tool_part_mesh_tests
{
namespace
{
using namespace approxtest;
using namespace meshtest;
using PartCreator = cadcam::qnToolPartMeshCreator<double>;
using Factory = cadcam::qnMeshFactory;

Mesh MeshOf(const cadcam::qnSolidDefinition<double>& solid, double offset, double tolerance)
{
    PartCreator creator(offset, tolerance, cadcam::qnToolMeshAuxiliaryPointer());
    solid.AcceptVisitor(creator);
    EXPECT_TRUE(creator.IsOffsetApplied());
    return creator.GetMesh();
}

// The volume of a revolved mesh within its chord bound.
void ExpectSolid(const Mesh& mesh, double volume, double tolerance, double surface)
{
    EXPECT_EQ(OpenEdgeReport(mesh), "");
    EXPECT_EQ(NormalDisagreements(mesh), 0u);
    EXPECT_NEAR(SignedVolume(mesh), volume, 2.0 * tolerance * surface);
}

TEST(ToolPartMesh, WireSolids)
{
    const double tolerance = 1e-3;
    struct Case
    {
        const char* name;
        double diameter;
        double length;
        int infinite;
        bool ball;
    };
    const Case cases[] = {
        {"flag set", 6.0, 20.0, 1, false},
        {"shorter than its radius", 6.0, 2.0, 0, false},
        {"ball end", 6.0, 20.0, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const cadcam::qnWireSolidDefinition<double> wire(c.diameter, c.length, kInch, c.infinite);
        const Mesh mesh = MeshOf(wire, 0.0, tolerance);
        EXPECT_EQ(mesh.GetUnits(), kInch);
        const double r = c.diameter / 2.0;
        const double volume =
            c.ball ? kPi * r * r * (c.length - r) + 2.0 / 3.0 * kPi * r * r * r : kPi * r * r * c.length;
        ExpectSolid(mesh, volume, tolerance, 2.0 * kPi * r * (c.length + r));
        for (const P2& v : RadialVertices(mesh))
        {
            if (c.ball && v.y < r)
                EXPECT_NEAR(Distance(v, P2(0.0, r)), r, 1e-9);
            else
                EXPECT_TRUE(v.y == 0.0 || v.y == c.length || std::fabs(v.x - r) < 1e-9) << v.x << " " << v.y;
        }
    }
    // Offset inward by t: the flat cylinder shrinks on every side.
    const cadcam::qnWireSolidDefinition<double> wire(6.0, 20.0, kMm, 1);
    const double t = 0.5;
    ExpectSolid(MeshOf(wire, t, tolerance), kPi * (3 - t) * (3 - t) * (20 - 2 * t), tolerance,
                2.0 * kPi * 3 * 23);
}

TEST(ToolPartMesh, RevolvedSolidsAreCappedOnlyOffTheAxis)
{
    const double tolerance = 1e-2;
    // A closed ring: no caps, no point on the axis.
    const Contour ring = LinesThrough({{2, 0}, {4, 0}, {4, 3}, {2, 3}, {2, 0}});
    const Mesh ringMesh(*PartCreator::RevolveProfile(kMm, ring, tolerance, 2));
    ExpectSolid(ringMesh, kPi * (16 - 4) * 3, tolerance, 2 * kPi * 4 * 10);
    for (const P3& p : ringMesh.GetPoints())
        EXPECT_GT(std::hypot(p.x, p.y), 1.0);

    // From the axis to the axis: the cap fans collapse and are dropped.
    const Mesh axisToAxis(
        *PartCreator::RevolveProfile(kMm, LinesThrough({{0, 0}, {3, 0}, {3, 5}, {0, 5}}), tolerance, 2));
    ExpectSolid(axisToAxis, kPi * 9 * 5, tolerance, 2 * kPi * 3 * 8);
    // An end off the axis gets its fan to the axis point at its height.
    const Mesh capped(
        *PartCreator::RevolveProfile(kMm, LinesThrough({{3, 0}, {3, 5}, {0, 5}}), tolerance, 2));
    ExpectSolid(capped, kPi * 9 * 5, tolerance, 2 * kPi * 3 * 8);
    EXPECT_EQ(capped.GetNumberOfTriangles(), axisToAxis.GetNumberOfTriangles());
    bool centre = false;
    for (const P3& p : capped.GetPoints())
        centre = centre || p == P3(0, 0, 0);
    EXPECT_TRUE(centre);

    // A profile of one point gives nothing.
    Contour point;
    point.AddGeometry(GeometryPointer(new cadcam::qn2dPoint<double>(P2(1, 1))));
    const misc::qnAutoPointer<cadcam::qnContainerMeshD> none =
        PartCreator::RevolveProfile(kInch, point, 0.01, 2);
    EXPECT_EQ(none->GetNumberOfTriangles(), 0u);
    EXPECT_EQ(none->GetUnits(), kInch);

    // A revolved solid offset inward by t.
    const cadcam::qnRevolvedSolidDefinition<double> cylinder(LinesThrough({{0, 0}, {3, 0}, {3, 5}, {0, 5}}),
                                                             kMm);
    ExpectSolid(MeshOf(cylinder, 0.25, tolerance), kPi * 2.75 * 2.75 * 4.5, tolerance, 2 * kPi * 3 * 8);
}

cadcam::qnExtrudedSolidDefinition<double> Prism(const P3& direction, const P3& extrusion, double start = 0.0)
{
    cadcam::qnPlanarProfile profile;
    profile.contours.push_back(LinesThrough({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}));
    profile.offset = start;
    profile.normal = cadcam::qn3dPoint<double>(direction);
    return cadcam::qnExtrudedSolidDefinition<double>(profile, cadcam::qn3dPoint<double>(extrusion), kMm);
}

TEST(ToolPartMesh, ExtrudedSolidsAreClosedAlongEveryAxis)
{
    struct Case
    {
        const char* name;
        P3 direction;
        P3 extrusion;
        double offset;
        double volume;
        int heightAxis;
    };
    const Case cases[] = {
        {"along z", P3(0, 0, 1), P3(0, 0, 10), 0.0, 40.0, 2},
        {"along y", P3(0, 1, 0), P3(0, 0, 10), 0.0, 40.0, 1},
        {"along x", P3(1, 0, 0), P3(0, 0, 10), 0.0, 40.0, 0},
        {"any other direction", P3(0.6, 0.8, 0), P3(0, 0, 10), 0.0, 40.0, 1},
        {"backwards along y", P3(0, 1, 0), P3(0, 0, -10), 0.0, 40.0, 1},
        {"sheared along z", P3(0, 0, 1), P3(3, -1, 10), 0.0, 40.0, 2},
        {"offset along z", P3(0, 0, 1), P3(0, 0, 10), 0.25, 1.5 * 1.5 * 9.5, 2},
        {"offset backwards along x", P3(1, 0, 0), P3(0, 0, -10), 0.25, 1.5 * 1.5 * 9.5, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Mesh mesh = MeshOf(Prism(c.direction, c.extrusion), c.offset, 1e-3);
        EXPECT_EQ(OpenEdgeReport(mesh), "");
        EXPECT_EQ(NormalDisagreements(mesh), 0u);
        EXPECT_NEAR(SignedVolume(mesh), c.volume, 1e-9);
        const auto& box = mesh.GetBoundingBox();
        const double low = std::min(0.0, c.extrusion.z) + c.offset;
        const double high = std::max(0.0, c.extrusion.z) - c.offset;
        EXPECT_NEAR(box.GetMin()[c.heightAxis], low, 1e-12);
        EXPECT_NEAR(box.GetMax()[c.heightAxis], high, 1e-12);
    }

    // More offset than half the length: both caps at the middle height.
    const Mesh flat = MeshOf(Prism(P3(0, 0, 1), P3(0, 0, 1), 2.0), 0.6, 1e-3);
    ASSERT_GT(flat.GetNumberOfTriangles(), 0u);
    for (const P3& p : flat.GetPoints())
        EXPECT_EQ(p.z, 2.5);
    // Two coincident caps of opposite winding: every edge runs as often one way as the other.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> runs;
    for (const Mesh::triangle_type& t : flat.GetTriangles())
        for (int c = 0; c < 3; ++c)
        {
            const std::uint32_t a = t.indices[c];
            const std::uint32_t b = t.indices[(c + 1) % 3];
            runs[{std::min(a, b), std::max(a, b)}] += a < b ? 1 : -1;
        }
    for (const auto& run : runs)
        EXPECT_EQ(run.second, 0);
    EXPECT_NEAR(SignedVolume(flat), 0.0, 1e-12);
}

TEST(ToolPartMesh, MeshSolidsAreCopiedUnchanged)
{
    const cadcam::qnMeshSolidDefinition<double> solid(Tetrahedron(kInch));
    PartCreator creator(0.5, 1e-3, cadcam::qnToolMeshAuxiliaryPointer());
    solid.AcceptVisitor(creator);
    EXPECT_FALSE(creator.IsOffsetApplied());
    EXPECT_EQ(creator.GetMesh().GetUnits(), kInch);
    EXPECT_TRUE(cadcam::IsSameMesh(creator.GetMesh(), *solid.GetMesh()));
}

class UnknownSolid : public cadcam::qnSolidDefinition<double>
{
public:
    UnknownSolid() : cadcam::qnSolidDefinition<double>(kMm) {}
    void Scale(const Units&, const double&) override {}
    double GetHeight() const override { return 0.0; }
    cadcam::qn2dBoundingBox<double> GetPlanarBoundingBox() const override { return {}; }
    cadcam::qn3dBoundingBox<double> GetBoundingBox3d() const override { return {}; }
    ContourPointer GetPlanarContour() const override { return ContourPointer(); }
    void AcceptVisitor(cadcam::qnSolidDefinitionVisitorGetter<double>& v) override { v.Visit(*this); }
    void AcceptVisitor(cadcam::qnSolidDefinitionVisitorGetter<double>& v) const override
    {
        v.Visit(static_cast<const cadcam::qnSolidDefinition<double>&>(*this));
    }
};

TEST(ToolPartMesh, TurningAndUnknownSolidsAreRefused)
{
    PartCreator creator(0.0, 1e-3, cadcam::qnToolMeshAuxiliaryPointer());
    const cadcam::qnTurningSolidDefinition<double> turning(kMm);
    EXPECT_EQ(ErrorCode([&] { turning.AcceptVisitor(creator); }),
              cadcam::kCouldntHandleTypedExtrudedSolidDefinition);
    EXPECT_EQ(ErrorMessage([&] { turning.AcceptVisitor(creator); }),
              L"Couldn't handle typed extruded solid definition.");
    const UnknownSolid unknown;
    EXPECT_EQ(ErrorCode([&] { unknown.AcceptVisitor(creator); }), cadcam::kCouldntHandleSolidDefinition);
    EXPECT_EQ(ErrorMessage([&] { unknown.AcceptVisitor(creator); }), L"Couldn't handle solid definition");
}

TEST(MeshFactory, SilhouettesAreChecked)
{
    using Silhouettes = std::vector<Factory::Silhouette>;
    struct Case
    {
        const char* name;
        Silhouettes silhouettes;
        const wchar_t* message;
    };
    const Case cases[] = {
        {"one silhouette",
         {{P3(1, 0, 0), P3(1, 0, 1)}},
         L"qnMeshFactory::ValidateSilhouttes -> Profile list must contain at least two profiles!"},
        {"empty first",
         {{}, {P3(1, 0, 0)}},
         L"qnMeshFactory::ValidateSilhouttes -> Profiles must not be empty!"},
        {"different counts",
         {{P3(1, 0, 0), P3(1, 0, 1)}, {P3(0, 1, 0)}},
         L"qnMeshFactory::ValidateSilhouttes -> All profiles must contain the same number of points!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorMessage([&] { Factory::CreateSilhouetteMesh(kMm, c.silhouettes, false, 3, 2); }),
                  c.message);
    }
}

// n silhouettes of the profile turned about z.
std::vector<Factory::Silhouette> Ring(const std::vector<P2>& profile, int n)
{
    std::vector<Factory::Silhouette> ring;
    for (int i = 0; i < n; ++i)
    {
        const double a = 2.0 * kPi * i / n;
        Factory::Silhouette s;
        for (const P2& p : profile)
            s.push_back(P3(p.x * std::cos(a), p.x * std::sin(a), p.y));
        ring.push_back(s);
    }
    return ring;
}

TEST(MeshFactory, EndsOnTheAxisGiveNoDegenerateTriangle)
{
    // Down the outside from the top to a point on the axis: the profile runs
    // downward, so the winding is turned for outward normals.
    const auto ring = Ring({{0, 4}, {2, 4}, {2, 0}, {0, 0}}, 12);
    const Mesh mesh(*Factory::CreateSilhouetteMesh(kMm, ring, false, 3, 2));
    // Per neighbour pair: one top, two side and one bottom triangle.
    EXPECT_EQ(mesh.GetNumberOfTriangles(), 12u * 4u);
    EXPECT_EQ(OpenEdgeReport(mesh), "");
    EXPECT_EQ(NormalDisagreements(mesh), 0u);
    EXPECT_GT(SignedVolume(mesh), 0.0);
    const Mesh reversed(*Factory::CreateSilhouetteMesh(kMm, ring, true, 3, 2));
    EXPECT_NEAR(SignedVolume(reversed), -SignedVolume(mesh), 1e-12);

    // Open at both ends: fans to the axis points close it.
    const auto tube = Ring({{2, 0}, {2, 4}}, 12);
    const Mesh capped(*Factory::CreateSilhouetteMesh(kMm, tube, false, 3, 2));
    EXPECT_EQ(capped.GetNumberOfTriangles(), 12u * 4u);
    EXPECT_EQ(OpenEdgeReport(capped), "");
    EXPECT_GT(SignedVolume(capped), 0.0);
    // Without caps the tube stays open.
    EXPECT_NE(OpenEdgeReport(Mesh(*Factory::CreateSilhouetteMesh(kMm, tube, false, 0, 2))), "");
}
} // namespace
} // namespace tool_part_mesh_tests
