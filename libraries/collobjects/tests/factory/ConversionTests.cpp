/*
 * Converts shapes, polylines, points and meshes to solid collision objects and checks the results
 * from outside. Convex shapes are compared with closed-form support values, that is, how far the
 * body reaches in a given direction. Polylines and meshes are checked by closest-pair distances to
 * point probes, the mesh against a brute-force oracle. Inputs the factory refuses are checked by
 * exception text and, in several cases, by code.
 */
#include "FactoryTestSupport.h"

#include "collobjects/factory/qnCollSolidConverter.h"
#include "collobjects/factory/qnCollSolidObjectFactory.h"
#include "collobjects/shapes/qnBox.h"
#include "collobjects/shapes/qnRevolvedShapes.h"

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPoint.h>
#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qn3dLine.h>
#include <cadcam/qn3dPoint.h>
#include <cadcam/qn3dPolyLine.h>

#include <collision/api/ResponseApi.h>
#include <collision/api/ShapeApi.h>

#include <testsupport/GeometryBuilders.h>

#include <tools/qnCenterlineShape.h>

namespace conversion_tests
{
using namespace collobjectstest;
using geometry_test::ErrorMessage;

namespace
{
using P3 = cadcam::qnTPoint3d<double>;
using PointPointer = misc::qnAutoPointer<cadcam::qn3dPoint<double>>;

// Each call makes a new point, so shapes built from separate calls share no centre.
PointPointer Pt(double x, double y, double z)
{
    return PointPointer(new cadcam::qn3dPoint<double>(P3(x, y, z)));
}

DT_Vec3 V(const P3& p)
{
    return {p.x, p.y, p.z};
}

DT_ObjectHandle HandleOf(const ObjectPointer& object)
{
    // The cast to a reference throws if the object is not a solid, which ends the test instead of
    // passing on a null handle.
    return dynamic_cast<solid::qnCollSolidObject&>(*object).GetObjectHandle();
}

ObjectPointer Convert(const cadcam::qn3dShape<double>& shape)
{
    // The factory lives only for this call, so the returned object has to work without it.
    solid::qnCollSolidObjectFactory factory;
    return factory.CreateObject(shape, L"shape");
}

// The frustum between radius r1 at p1 and r2 at p2: the larger support of its
// two rims.
double FrustumSupport(const P3& p1, const P3& p2, double r1, double r2, const DT_Vec3& w)
{
    const DT_Vec3 a = (V(p2) - V(p1)) * (1 / Length(V(p2) - V(p1)));
    // perp is the part of w across the axis. Each rim reaches its centre's projection plus its
    // radius times perp. With radius 2 at the origin and 5 at z = 4, the direction x gives max(2,
    // 5) = 5 and z gives max(0, 4) = 4.
    const double perp = Length(w - a * Dot(w, a));
    return std::fmax(Dot(w, V(p1)) + r1 * perp, Dot(w, V(p2)) + r2 * perp);
}

// FrustumSupport reads r2 in every case, so the cylinder repeats its radius there and the cone has
// 0, although their constructors take r1 alone.
struct AxisCase
{
    const char* name;
    P3 p1, p2;
    double r1, r2;
};

// A convex body is fixed by its support values, so agreement over many directions checks shape,
// size and placement at once. ASSERT_NEAR leaves this helper at the first mismatch, but not the
// calling test.
void ExpectSupport(const ObjectPointer& object, const std::function<double(const DT_Vec3&)>& expected)
{
    const DT_ObjectHandle handle = HandleOf(object);
    for (const DT_Vec3& w : Directions(1000))
        ASSERT_NEAR(SupportValue(handle, w), expected(w), 1e-9) << w.x << " " << w.y << " " << w.z;
}
} // namespace

TEST(SolidConversion, FrustumShapesSupportLikeTheirClosedForms)
{
    // The axes are mostly oblique, so a wrong rotation shows up. The truncated cones cover a
    // smaller radius first and two equal radii.
    const AxisCase cases[] = {
        {"cylinder", P3(1, 2, 3), P3(2, -1, 5), 1.5, 1.5},
        {"cone", P3(-1, 0, 2), P3(0.5, 1, 4), 2.0, 0.0},
        {"truncated 2 to 5", P3(0, 1, 0), P3(3, 1, 4), 2.0, 5.0},
        {"truncated equal", P3(0, 0, 0), P3(0, 0, 4), 1.25, 1.25},
    };
    for (const AxisCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ObjectPointer object;
        // The name picks the constructor, and any name but these two builds a truncated cone, so
        // renaming a case changes what it tests.
        if (std::string(c.name) == "cylinder")
            object = Convert(
                cadcam::qnCylinder<double>(Pt(c.p1.x, c.p1.y, c.p1.z), Pt(c.p2.x, c.p2.y, c.p2.z), c.r1));
        else if (std::string(c.name) == "cone")
            object =
                Convert(cadcam::qnCone<double>(Pt(c.p1.x, c.p1.y, c.p1.z), Pt(c.p2.x, c.p2.y, c.p2.z), c.r1));
        else
            object = Convert(cadcam::qnTruncatedCone<double>(Pt(c.p1.x, c.p1.y, c.p1.z),
                                                             Pt(c.p2.x, c.p2.y, c.p2.z), c.r1, c.r2));
        ExpectSupport(object, [&](const DT_Vec3& w) { return FrustumSupport(c.p1, c.p2, c.r1, c.r2, w); });
        EXPECT_EQ(object->GetName(), misc::qnstring(L"shape"));
    }
}

TEST(SolidConversion, TruncatedConeRunsFromTheLargerRadius)
{
    ObjectPointer object = Convert(cadcam::qnTruncatedCone<double>(Pt(0, 0, 0), Pt(0, 0, 4), 2.0, 5.0));
    const Matrix m = object->GetTransformation();
    // Local +y from the second point (radius 5) to the first (radius 2).
    EXPECT_NEAR(m(2, 1), -1.0, 1e-12);
    // The origin sits halfway along the axis, between z = 0 and z = 4.
    EXPECT_NEAR(m(2, 3), 2.0, 1e-12);
    EXPECT_EQ(dynamic_cast<solid::qnCollSolidComplexObject&>(*object).GetComponents().size(), 2u);
}

TEST(SolidConversion, TorusBoxAndSphereSupportLikeTheirClosedForms)
{
    {
        SCOPED_TRACE("torus");
        const P3 p1(1, 1, 1), p2(1, 1.6, 1.8);
        ObjectPointer object =
            Convert(cadcam::qnTorus<double>(Pt(p1.x, p1.y, p1.z), Pt(p2.x, p2.y, p2.z), 3.0));
        // The points differ by (0, 0.6, 0.8), which already has length 1, so no normalizing is
        // needed. Half that length is the tube radius 0.5 added below.
        const DT_Vec3 a = (V(p2) - V(p1)) * 1.0;
        const DT_Vec3 m = (V(p1) + V(p2)) * 0.5;
        ExpectSupport(object,
                      [&](const DT_Vec3& w) { return Dot(w, m) + 3.0 * Length(w - a * Dot(w, a)) + 0.5; });
        // Outer radius 3.5 across the axis.
        EXPECT_NEAR(SupportValue(HandleOf(object), DT_Vec3{1, 0, 0}), 1 + 3.5, 1e-9);
    }
    {
        SCOPED_TRACE("box");
        const cadcam::qnBox<double> box(Pt(1, -2, 3), 2, 3, 4, Pt(1, 1, 0), 30);
        const Matrix placement = box.GetTransformationMatrix();
        const double sizes[3] = {2, 3, 4};
        // The centre's projection plus, for each box axis, half the size times the absolute cosine
        // between w and that axis. The axes come from the box's own placement matrix, so this
        // tests the conversion against that matrix, not the matrix itself.
        ExpectSupport(Convert(box),
                      [&](const DT_Vec3& w)
                      {
                          double value = w.x * 1 + w.y * -2 + w.z * 3;
                          for (int i = 0; i < 3; ++i)
                              value += 0.5 * sizes[i] *
                                       std::fabs(w.x * placement(0, i) + w.y * placement(1, i) +
                                                 w.z * placement(2, i));
                          return value;
                      });
    }
    {
        SCOPED_TRACE("sphere");
        // For a unit direction a sphere reaches its centre's projection plus the radius.
        ExpectSupport(Convert(cadcam::qnSphere<double>(Pt(4, 5, -6), 2.5)),
                      [&](const DT_Vec3& w) { return 4 * w.x + 5 * w.y - 6 * w.z + 2.5; });
    }
}

// Accepted kinds are probed with points at known distances. Refused kinds must throw, and the
// different empty inputs are told apart by code: 10003 for a 3d polyline, 10001 for a 2d one and
// 10000 for a mesh.
TEST(SolidConversion, GeometryKindsAndRefusals)
{
    solid::qnCollSolidObjectFactory factory;
    cadcam::qn3dPolyLine<double> three;
    // The points form an L: one segment along x, then one along y at x = 1.
    three.GetPoints() = {P3(0, 0, 0), P3(1, 0, 0), P3(1, 2, 0)};
    ObjectPointer polyline = factory.CreateObject(three, L"line");
    EXPECT_EQ(polyline->GetName(), misc::qnstring(L"line"));
    // Two segment parts: a point at (3, 1, 0) is nearest the second one.
    {
        ObjectPointer probe = factory.CreateObject(cadcam::qn3dPoint<double>(P3(3, 1, 0)), L"p");
        DT_Vector3 a, b;
        // The nearest point is (1, 1, 0) on the second segment, 2 away.
        EXPECT_NEAR(DT_GetClosestPair(HandleOf(polyline), HandleOf(probe), 100, a, b), 2.0, 1e-9);
        ObjectPointer probe2 = factory.CreateObject(cadcam::qn3dPoint<double>(P3(0.5, -1, 0)), L"p");
        // This probe is nearest the first segment, at (0.5, 0, 0), so both parts are shown to take
        // part.
        EXPECT_NEAR(DT_GetClosestPair(HandleOf(polyline), HandleOf(probe2), 100, a, b), 1.0, 1e-9);
    }
    // One point makes no segment, so it is refused with the same message as an empty line.
    cadcam::qn3dPolyLine<double> one;
    one.GetPoints() = {P3(0, 0, 0)};
    EXPECT_EQ(ErrorMessage([&] { factory.CreateObject(one, L"x"); }),
              L"An empty 3d polyline was passed for cadcam to solid conversion");
    try
    {
        factory.CreateObject(one, L"x");
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), 10003);
    }

    // A 2d polyline is expected to lie in the plane z = 0: a probe 2 above its middle must be 2
    // away, with the near point at height 0.
    auto flat = geometry_test::PolyLineOf<double>({{0, 0}, {2, 0}});
    ObjectPointer flatObject = factory.CreateObject(flat, L"flat");
    {
        ObjectPointer probe = factory.CreateObject(cadcam::qn3dPoint<double>(P3(1, 0, 2)), L"p");
        DT_Vector3 a, b;
        EXPECT_NEAR(DT_GetClosestPair(HandleOf(flatObject), HandleOf(probe), 100, a, b), 2.0, 1e-9);
        EXPECT_NEAR(a[2], 0.0, 1e-12);
    }
    auto single = geometry_test::PolyLineOf<double>({{0, 0}});
    try
    {
        factory.CreateObject(single, L"x");
        // Reached only if nothing was thrown; without it the test would pass in silence.
        ADD_FAILURE();
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), 10001);
        EXPECT_EQ(e.GetMessage(),
                  misc::qnstring(L"An empty 2d polyline was passed for cadcam to solid conversion"));
    }
    // Arcs and contours are refused outright, not approximated by segments.
    auto arc = geometry_test::MakeArc<double>(0, 0, 1, 0, 90);
    EXPECT_EQ(ErrorMessage([&] { factory.CreateObject(*arc, L"x"); }),
              L"[SolidObjectCreator]: Geometry objects not implemented yet");
    auto contour = geometry_test::SquareContour(0, 0, 1);
    EXPECT_EQ(ErrorMessage([&] { factory.CreateObject(contour, L"x"); }),
              L"[SolidObjectCreator]: Geometry objects not implemented yet");

    // This mesh is given units but no triangles.
    MeshD empty(measures::qnUnitsFactory::Units(1));
    try
    {
        factory.CreateObject(empty, L"x");
        ADD_FAILURE();
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), 10000);
        EXPECT_EQ(e.GetMessage(), misc::qnstring(L"An empty mesh was passed for cadcam to solid conversion"));
    }
}

// Compares the library's answer on a large mesh with a scan over each triangle by the oracle,
// which shares no code with the library.
TEST(SolidConversion, MeshAnswersClosestPointsLikeBruteForce)
{
    auto mesh = GridMesh(71, -3, -3, 0, 6); // 10082 triangles
    solid::qnCollSolidObjectFactory factory;
    ObjectPointer object = factory.CreateObject(*mesh, L"mesh");
    const std::vector<Tri> triangles = TrianglesOf(*mesh);
    // The fixed seed gives the same probes on each run, so a failure can be repeated. Heights are
    // halved and stay within 2 of the plane z = 0.
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> u(-4, 4);
    for (int k = 0; k < 12; ++k)
    {
        const P3 p(u(random), u(random), 0.5 * u(random));
        ObjectPointer probe = factory.CreateObject(cadcam::qn3dPoint<double>(p), L"p");
        double expected = 1e300;
        // The oracle gets the triangles of the same mesh that was converted, so any difference
        // comes from the conversion or the library's query.
        for (const Tri& t : triangles)
            expected = std::fmin(expected, collobjects_oracle::PointTriangle({p.x, p.y, p.z}, t));
        DT_Vector3 a, b;
        EXPECT_NEAR(DT_GetClosestPair(HandleOf(object), HandleOf(probe), 100, a, b), expected, 1e-7);
    }
}

TEST(SolidConversion, ZeroLengthAxisFailsWhilePlacing)
{
    // The centres are shared: moved onto each other after construction.
    PointPointer first = Pt(0, 0, 0);
    // The pointers are kept in variables because the cylinder holds these same points, and moving
    // one later changes the cylinder.
    PointPointer second = Pt(0, 0, 2);
    const cadcam::qnCylinder<double> cylinder(first, second, 1);
    // The cylinder was valid when built; now both centres coincide and the axis has length zero.
    // Conversion reads the current positions, so the failure appears there.
    second->SetPosition(P3(0, 0, 0));
    try
    {
        Convert(cylinder);
        ADD_FAILURE();
    }
    catch (const misc::qnException& e)
    {
        // The error comes from normalizing the axis and must reach the caller with its own code
        // and text, not reworded by the factory.
        EXPECT_EQ(e.GetCode(), 2189);
        EXPECT_EQ(e.GetMessage(), misc::qnstring(L"Can't normalize null vector."));
    }
}
} // namespace conversion_tests
