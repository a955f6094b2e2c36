// Support mappings and boxes of every convex kind: the fixed answers of zero
// and axis directions and of exact ties, and every support point against a
// brute-force maximum over a dense sample of the shape's surface.
#include "CollisionTestSupport.h"

#include "collision/shapes/CompoundShapes.h"
#include "collision/shapes/ConvexShapes.h"
#include "collision/shapes/VertexShapes.h"

#include <misc/qnConstants.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

namespace support_mapping_tests
{
namespace
{
using namespace collisiontest;

using misc::kPi;

// A support mapping returns, for a direction v, a point p of the shape with the largest Dot(v, p).
// The first tests compare such points with known answers through ExpectVec, whose default
// tolerance of 0 demands equal coordinates. The last test needs no known answers: Circle and
// SphereSample fill point lists, MaximumOver turns a list into a function of the direction, and a
// Sampled row pairs that function with the shape and a membership test.
void ExpectVec(const DT_Vec3& actual, const DT_Vec3& expected, double tolerance = 0.0)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

struct FixedCase
{
    std::string name;
    // Held as a call, not as a result, so that it runs inside the loop under the trace that names
    // its row.
    std::function<DT_Vec3()> support;
    DT_Vec3 expected;
};

const PointSet& TrianglePoints()
{
    // Built on the first call and kept until the program ends, so the Base() taken from the
    // returned reference stays valid.
    static const PointSet points({{1, 0, 0}, {0, 2, 0}, {0, 0, 3}});
    return points;
}

TEST(SupportMapping, FixedDirectionsGiveTheDocumentedPoints)
{
    const DT_Box box(2, 4, 6);
    const DT_Cone cone(1, 4);
    const DT_Cylinder cylinder(1, 4);
    const DT_Sphere sphere(2);
    const DT_Disk disk(3);
    const DT_Barrel barrel(5, 6);
    const DT_LineSegment segment({1, 2, 3}, {4, 5, 6});
    const DT_Triangle triangle(TrianglePoints().Base(), 0, 1, 2);
    const PointSet polytopePoints({{1, 1, 1}, {-1, 2, 0}, {3, -1, 2}});
    const DT_Polytope& polytope = polytopePoints.Polytope();
    // Along the zero direction every point ties at Dot 0, so the rows pin which one each shape
    // picks.
    const DT_Vec3 zero;
    const DT_Vec3 up(0, 1, 0);
    const DT_Vec3 down(0, -1, 0);
    // Sizes are full heights and edges, centred at the origin: the cone of height 4 has its apex
    // at y = 2 and its base at y = -2. For -y the cone answers with the rim point (1, -2, 0), but
    // the cylinder and the barrel with the centre of the cap.
    const std::vector<FixedCase> cases = {
        {"box, zero", [&] { return box.Support(zero); }, {1, 2, 3}},
        {"cone, zero", [&] { return cone.Support(zero); }, {1, -2, 0}},
        {"cylinder, zero", [&] { return cylinder.Support(zero); }, {0, 2, 0}},
        {"sphere, zero", [&] { return sphere.Support(zero); }, {2, 0, 0}},
        {"disk, zero", [&] { return disk.Support(zero); }, {0, 0, 0}},
        {"barrel, zero", [&] { return barrel.Support(zero); }, {0, 3, 0}},
        {"segment, zero", [&] { return segment.Support(zero); }, {4, 5, 6}},
        {"triangle, zero", [&] { return triangle.Support(zero); }, {1, 0, 0}},
        {"polytope, zero", [&] { return polytope.Support(zero); }, {1, 1, 1}},
        {"cylinder, +y", [&] { return cylinder.Support(up); }, {0, 2, 0}},
        {"cylinder, -y", [&] { return cylinder.Support(down); }, {0, -2, 0}},
        {"disk, +y", [&] { return disk.Support(up); }, {0, 0, 0}},
        {"disk, -y", [&] { return disk.Support(down); }, {0, 0, 0}},
        {"barrel, +y", [&] { return barrel.Support(up); }, {0, 3, 0}},
        {"barrel, -y", [&] { return barrel.Support(down); }, {0, -3, 0}},
        {"cone, +y", [&] { return cone.Support(up); }, {0, 2, 0}},
        {"cone, -y", [&] { return cone.Support(down); }, {1, -2, 0}},
    };
    for (const FixedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectVec(c.support(), c.expected);
    }
}

TEST(SupportMapping, ExactTiesGoToTheRim)
{
    // Base radius 3, height 4: the sine is 3/5 and (4, 3, 0) is the side's normal.
    const DT_Cone cone(3, 4);
    const DT_Vec3 v(4, 3, 0);
    // The tie must hold exactly in floating point, or the next check would test rounding instead.
    // Here |v| = 5 and 5 * 3/5 = 3; apex and rim both give 6: 3 * 2 for (0, 2, 0) and 4 * 3 - 3 *
    // 2 for (3, -2, 0).
    ASSERT_EQ(v.y, Length(v) * cone.GetSine());
    ExpectVec(cone.Support(v), {3, -2, 0});
    // A slightly larger y tips the balance to the apex: it gains 2 per unit of y while the rim
    // loses 2.
    ExpectVec(cone.Support({4, 3.0000001, 0}), {0, 2, 0});

    // Radius 5, height 6: |v.y| R = H |v| = 15 for v = (4, 3, 0), rim radius 4.
    const DT_Barrel barrel(5, 6);
    ASSERT_EQ(barrel.GetRimRadius(), 4.0);
    // Both directions have length 5, the barrel's radius, and |y| = 3, its half height, so the
    // expected rim point is the direction itself, one for each cap.
    for (const DT_Vec3& w : {DT_Vec3(4, 3, 0), DT_Vec3(0, -3, 4)})
    {
        SCOPED_TRACE(w.y);
        ASSERT_EQ(std::fabs(w.y) * 5, 3 * Length(w));
        ExpectVec(barrel.Support(w), {w.x, w.y < 0 ? -3.0 : 3.0, w.z});
    }
    // Just below the tie the sphere answers: v R / |v|.
    const DT_Vec3 side(4, 2.9, 0);
    ExpectVec(barrel.Support(side), side * (5 / Length(side)), 1e-15);
}

TEST(SupportMapping, TiesBetweenVerticesKeepTheDocumentedOne)
{
    // All four points have x = 1, and the last repeats the second. Along x the polytope must keep
    // the first point.
    const PointSet square({{1, 0, 0}, {1, 1, 0}, {1, -1, 0}, {1, 1, 0}});
    const DT_Vec3 x(1, 0, 0);
    ExpectVec(square.Polytope().Support(x), {1, 0, 0});
    // The triangle also keeps its first vertex, but in the order of the indices given: 1 comes
    // first here, so (1, 1, 0) wins over point 0.
    const DT_Triangle triangle(square.Base(), 1, 0, 2);
    ExpectVec(triangle.Support(x), {1, 1, 0});
    ExpectVec(triangle.Support({0, 1, 0}), {1, 1, 0});
    // A segment tie goes to the second end, unlike the triangle and the polytope; the hull below
    // likewise prefers its second operand.
    const DT_LineSegment segment({0, 0, 1}, {0, 0, -1});
    ExpectVec(segment.Support(x), {0, 0, -1});
    const DT_Point a({1, 0, 0});
    const DT_Point b({1, 0, 5});
    ExpectVec(DT_Hull(a, b).Support(x), {1, 0, 5});
}

TEST(SupportMapping, BoxesOfPlacedShapes)
{
    const DT_Sphere sphere(1);
    // The second argument widens the box on every side: radius 1 plus 0.5 gives 1.5.
    const DT_BBox sphereBox = sphere.GetBBox(DT_Xform(), 0.5);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(sphereBox.range[i].lower, -1.5);
        EXPECT_EQ(sphereBox.range[i].upper, 1.5);
    }
    const DT_Box box(2, 4, 6);
    // A quarter turn about z swaps the x and y extents: half sizes (1, 2, 3) become (2, 1, 3), and
    // the shift by 10 puts x between 8 and 12.
    const DT_Xform turned = Placement(RotationOf(0, 0, std::sqrt(0.5), std::sqrt(0.5)), {10, 0, 0});
    const DT_BBox placed = box.GetBBox(turned, 0.0);
    EXPECT_NEAR(placed.range[0].lower, 8, 1e-12);
    EXPECT_NEAR(placed.range[0].upper, 12, 1e-12);
    EXPECT_NEAR(placed.range[1].lower, -1, 1e-12);
    EXPECT_NEAR(placed.range[1].upper, 1, 1e-12);
    EXPECT_NEAR(placed.range[2].lower, -3, 1e-12);
    EXPECT_NEAR(placed.range[2].upper, 3, 1e-12);
    // Only the rotation goes in, so the box stays centred at the origin and x ends at 2, not 12.
    const DT_BBox rotated = box.GetRotatedBBox(turned.basis);
    EXPECT_NEAR(rotated.range[0].upper, 2, 1e-12);
    EXPECT_NEAR(rotated.range[1].lower, -1, 1e-12);

    const PointSet points({{1, 5, -2}, {-3, 0, 4}, {2, 2, 2}});
    const DT_BBox local = points.Polytope().GetLocalBBox();
    EXPECT_EQ(local.Lower(), DT_Vec3(-3, 0, -2));
    EXPECT_EQ(local.Upper(), DT_Vec3(2, 5, 4));
    const DT_BBox triangleBox = DT_Triangle(points.Base(), 0, 1, 2).GetLocalBBox();
    EXPECT_EQ(triangleBox.Lower(), local.Lower());
    EXPECT_EQ(triangleBox.Upper(), local.Upper());
}

// A dense sample of a shape's surface and an independent membership test.
struct Sampled
{
    std::string name;
    const DT_Convex* shape;
    // Largest Dot(v, p) over the sample for a direction v. Being a function, it lets the sum's row
    // add two maxima instead of storing every pair of points.
    std::function<double(const DT_Vec3&)> sampleMaximum;
    std::function<bool(const DT_Vec3&)> contains;
    // Rough size of the shape as placed; the allowed errors grow with it.
    double scale;
};

// Appends to out, so calls can build up one surface ring by ring. The angle stops one step short
// of the full turn, and radius 0 merely gives n copies of the axis point.
void Circle(std::vector<DT_Vec3>& out, double radius, double y, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const double a = 2 * kPi * i / n;
        out.push_back({radius * std::cos(a), y, radius * std::sin(a)});
    }
}

// Spreads points evenly along a spiral: equal steps in y cut a sphere into bands of equal area,
// and each point turns by the golden angle. The 0.5 keeps y off the poles; n = 4 gives 0.75, 0.25,
// -0.25, -0.75.
std::vector<DT_Vec3> SphereSample(double radius, int n)
{
    std::vector<DT_Vec3> out;
    const double golden = kPi * (3 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i)
    {
        const double y = 1 - 2 * (i + 0.5) / n;
        const double r = std::sqrt(1 - y * y);
        out.push_back(DT_Vec3(r * std::cos(golden * i), y, r * std::sin(golden * i)) * radius);
    }
    return out;
}

std::function<double(const DT_Vec3&)> MaximumOver(std::vector<DT_Vec3> sample)
{
    // The closure owns the moved list, so the function outlives the caller's vector.
    return [sample = std::move(sample)](const DT_Vec3& v)
    {
        // Starts below any finite value because every product may be negative, as with a single
        // point facing away from v.
        double best = -DBL_MAX;
        for (const DT_Vec3& p : sample)
            best = std::max(best, Dot(v, p));
        return best;
    };
}

// Exact comparison: a shape made of vertices must return one of them unchanged, not a point near
// it.
bool IsOneOf(const DT_Vec3& p, const std::vector<DT_Vec3>& points)
{
    return std::find(points.begin(), points.end(), p) != points.end();
}

TEST(SupportMapping, SupportPointsMatchADenseSurfaceSample)
{
    // A fixed seed makes the run repeatable. The cloud is drawn before the rotation, so swapping
    // or inserting draws changes the shapes tested.
    Random random(101);
    const double tol = 1e-9;
    const DT_Box box(2, 3, 5);
    const DT_Cone cone(1.5, 3);
    const DT_Cylinder cylinder(1.2, 2.5);
    const DT_Sphere sphere(1.7);
    const DT_Disk disk(2.2);
    const DT_Barrel barrel(2, 3);
    const DT_Vec3 pointAt(0.3, -0.2, 0.9);
    const DT_Point point(pointAt);
    const DT_Vec3 a(-1, 0.5, 2);
    const DT_Vec3 b(2, -1, 0);
    const DT_LineSegment segment(a, b);
    const PointSet cloud(RandomCloud(random, 40, {0.5, 0, 0}, 2));
    // These indices must match those given to the triangle below, since corners is both its sample
    // and its membership list.
    const std::vector<DT_Vec3> corners = {cloud.Points()[3], cloud.Points()[7], cloud.Points()[11]};
    const DT_Triangle triangle(cloud.Base(), 3, 7, 11);
    const DT_Minkowski sum(box, sphere);
    const DT_Hull hull(cylinder, point);
    const DT_Xform placement = Placement(RandomRotation(random), {3, -1, 2});
    const DT_Transform placedCone(placement, cone);

    std::vector<DT_Vec3> boxSample;
    // Both ends of the grid are included, so the corners, where a box has its maximum, belong to
    // the sample.
    const int n = 60;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
        {
            const double u = -1 + 2.0 * i / n;
            const double w = -1 + 2.0 * j / n;
            for (double side : {-1.0, 1.0})
            {
                boxSample.push_back({side * 1, u * 1.5, w * 2.5});
                boxSample.push_back({u * 1, side * 1.5, w * 2.5});
                boxSample.push_back({u * 1, w * 1.5, side * 2.5});
            }
        }
    std::vector<DT_Vec3> coneSample = {{0, 1.5, 0}};
    // The base is filled with rings up to the rim. With 2000 points a direction lies at most
    // 0.00157 rad from one, which costs about 1.2e-6 of the radius, far below the 2e-4 allowed
    // later.
    for (int k = 0; k <= 100; ++k)
        Circle(coneSample, 1.5 * k / 100, -1.5, 2000);
    for (int k = 0; k <= 200; ++k)
        Circle(coneSample, 1.5 * k / 200, 1.5 - 3.0 * k / 200, 400);
    std::vector<DT_Vec3> cylinderSample;
    for (int k = 0; k <= 50; ++k)
    {
        Circle(cylinderSample, 1.2, -1.25 + 2.5 * k / 50, 2000);
        Circle(cylinderSample, 1.2 * k / 50, 1.25, 400);
        Circle(cylinderSample, 1.2 * k / 50, -1.25, 400);
    }
    std::vector<DT_Vec3> diskSample;
    Circle(diskSample, 2.2, 0, 20000);
    std::vector<DT_Vec3> barrelSample;
    // The round side is the part of the sphere between the caps; the loop below adds the caps,
    // with rim radius sqrt(4 - 2.25), about 1.32.
    for (const DT_Vec3& p : SphereSample(2, 200000))
        if (std::fabs(p.y) <= 1.5)
            barrelSample.push_back(p);
    const double rim = std::sqrt(4 - 1.5 * 1.5);
    for (int k = 0; k <= 50; ++k)
    {
        Circle(barrelSample, rim * k / 50, 1.5, 2000);
        Circle(barrelSample, rim * k / 50, -1.5, 2000);
    }
    std::vector<DT_Vec3> segmentSample;
    for (int k = 0; k <= 1000; ++k)
        segmentSample.push_back(a + (b - a) * (k / 1000.0));
    // The largest Dot over a convex hull is reached on one of its operands, so joining their
    // samples is enough.
    std::vector<DT_Vec3> hullSample = cylinderSample;
    hullSample.push_back(pointAt);

    const auto inBox = [=](const DT_Vec3& p)
    { return std::fabs(p.x) <= 1 + tol && std::fabs(p.y) <= 1.5 + tol && std::fabs(p.z) <= 2.5 + tol; };
    const auto inCone = [=](const DT_Vec3& p)
    {
        const double r = std::sqrt(p.x * p.x + p.z * p.z);
        // The allowed radius shrinks linearly with height: 1.5 at the base, 0.75 at y = 0 and 0 at
        // the apex.
        return p.y >= -1.5 - tol && p.y <= 1.5 + tol && r <= 1.5 * (1.5 - p.y) / 3 + tol;
    };
    const auto inCylinder = [=](const DT_Vec3& p)
    { return std::sqrt(p.x * p.x + p.z * p.z) <= 1.2 + tol && std::fabs(p.y) <= 1.25 + tol; };
    const auto sphereMaximum = MaximumOver(SphereSample(1.7, 200000));
    const auto boxMaximum = MaximumOver(boxSample);
    // Segment, triangle and polytope accept only their end points or vertices, and the hull only
    // points of its operands, which is stricter than lying inside. The transformed cone's answer
    // is moved back by the inverse placement and tested in local coordinates.
    const std::vector<Sampled> shapes = {
        {"box", &box, boxMaximum, inBox, 3},
        {"cone", &cone, MaximumOver(coneSample), inCone, 2},
        {"cylinder", &cylinder, MaximumOver(cylinderSample), inCylinder, 1.5},
        {"sphere", &sphere, sphereMaximum, [=](const DT_Vec3& p) { return Length(p) <= 1.7 + tol; }, 1.7},
        {"disk", &disk, MaximumOver(diskSample),
         [=](const DT_Vec3& p)
         { return std::fabs(p.y) <= tol && std::sqrt(p.x * p.x + p.z * p.z) <= 2.2 + tol; },
         2.2},
        {"barrel", &barrel, MaximumOver(barrelSample),
         [=](const DT_Vec3& p) { return Length(p) <= 2 + tol && std::fabs(p.y) <= 1.5 + tol; }, 2},
        {"point", &point, MaximumOver({pointAt}), [=](const DT_Vec3& p) { return p == pointAt; }, 1},
        {"segment", &segment, MaximumOver(segmentSample), [=](const DT_Vec3& p) { return p == a || p == b; },
         2},
        {"triangle", &triangle, MaximumOver(corners), [=](const DT_Vec3& p) { return IsOneOf(p, corners); },
         2},
        {"polytope", &cloud.Polytope(), MaximumOver(cloud.Points()),
         [&](const DT_Vec3& p) { return IsOneOf(p, cloud.Points()); }, 2},
        // The sum's sample is the sums of the operands' samples, whose maximum
        // is the sum of theirs.
        {"minkowski", &sum, [&](const DT_Vec3& v) { return boxMaximum(v) + sphereMaximum(v); },
         [&](const DT_Vec3& p)
         {
             // Clamping gives the box point nearest to p; p lies in the sum when that point is
             // within the sphere's radius. For p = (2.7, 0, 0) it is (1, 0, 0), at distance 1.7,
             // just on the surface.
             const DT_Vec3 c(std::max(-1.0, std::min(1.0, p.x)), std::max(-1.5, std::min(1.5, p.y)),
                             std::max(-2.5, std::min(2.5, p.z)));
             return Length(p - c) <= 1.7 + tol;
         },
         5},
        {"hull", &hull, MaximumOver(hullSample),
         [=](const DT_Vec3& p) { return inCylinder(p) || p == pointAt; }, 1.5},
        {"transform", &placedCone, MaximumOver(Transformed(coneSample, placement)),
         [=](const DT_Vec3& p) { return inCone(InverseOf(placement)(p)); }, 5},
    };

    for (const Sampled& s : shapes)
    {
        SCOPED_TRACE(s.name);
        // Seeded anew for each shape, so all meet the same directions and a new row does not alter
        // the others.
        Random directions(7);
        int failures = 0;
        for (int k = 0; k < 1000 && failures < 5; ++k)
        {
            // Lengths from 0.1 to 10 check that Support copes with directions that are not unit
            // vectors; the bounds below scale with the length to match.
            const DT_Vec3 v = RandomUnit(directions) * Uniform(directions, 0.1, 10);
            const double best = s.sampleMaximum(v);
            const DT_Vec3 p = s.shape->Support(v);
            const double value = Dot(v, p);
            const double length = Length(v);
            // The bounds are uneven on purpose: sample points belong to the shape, so the support
            // value may fall below their best only by rounding, but may exceed it by the gaps
            // between samples. For the sphere and a unit v that is 1.7e-12 below and 3.4e-4 above.
            // SupportValue must also agree with Dot(v, Support(v)).
            const bool ok = value >= best - 1e-12 * s.scale * length &&
                            value <= best + 2e-4 * s.scale * length && s.contains(p) &&
                            std::fabs(s.shape->SupportValue(v) - value) <= 1e-12 * s.scale * length;
            if (!ok)
            {
                ++failures;
                ADD_FAILURE() << "direction (" << v.x << ", " << v.y << ", " << v.z << "): support value "
                              << value << ", sample maximum " << best << ", SupportValue "
                              << s.shape->SupportValue(v);
            }
        }
    }
}
} // namespace
} // namespace support_mapping_tests
