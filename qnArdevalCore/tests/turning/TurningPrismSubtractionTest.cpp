// The triangle kernels of the mesh road and the prism subtraction built on
// them, against an independent model: a triangle revolved about X removes,
// on the nail at x, the radii from the distance of its section to the axis
// to its farthest point, and on the nail at radius rho the stretches of x at
// which that circle meets it. A prism removes the same for its hull.
#include "Oracles/TurningSweepOracle.h"
#include "turning/TurningIntersectorTestSupport.h"

#include <qnArdevalCore/collision/qnvCollisionQuery.h>
#include <qnArdevalCore/turning/qnvRotationalFieldContourCuts.h>
#include <qnArdevalCore/turning/qnvTurningPrismSubtraction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace turning_prism_subtraction_test
{

using namespace Ardeval;
using namespace turningtest;

namespace turningprismsubtractiontest
{
using oracle::SpacePoint;
using oracle::Stretch;

std::vector<SpacePoint> BodyOf(const std::vector<Point>& points)
{
    std::vector<SpacePoint> body;
    for (const Point& p : points)
        body.push_back({p.x, p.y, p.z});
    return body;
}

std::vector<SpacePoint> BodyOf(const qnvTurningTriangle& t)
{
    return BodyOf(std::vector<Point>{t.p[0], t.p[1], t.p[2]});
}

double NailPosition(const qnvTDexelField1d& nails, std::int32_t k)
{
    return double(nails.scaling.origin) + double(k) * nails.scaling.spacing;
}

// One 1-D field of its own with what the kernels need.
struct KernelRig
{
    KernelRig(const Scaling& grid, float lo, float hi) : field(grid, 0.0f, {lo, hi})
    {
        changed.assign(std::size_t(grid.count), false);
        context.stampTemplate = MakeTurningStampTemplate(Stamp());
        context.cutState = &state;
        context.changedNails = &changed;
        context.tolerance = 1e-4f;
        context.query = &query;
        for (std::int32_t k = 0; k < grid.count; ++k)
            models.emplace_back(field.GetNail(k));
    }

    // The first nails that differ from the model, at most five.
    std::vector<std::string> Differences(float tolerance) const
    {
        std::vector<std::string> out;
        for (std::int32_t k = 0; k < field.GetCount() && out.size() < 5; ++k)
        {
            const std::string d = models[std::size_t(k)].MaterialDiffersBeyond(field.GetNail(k), tolerance);
            if (!d.empty())
                out.push_back("nail " + std::to_string(k) + ": " + d);
        }
        return out;
    }

    // The nails that lost material have their changed bit, the others not.
    int ChangedBitMismatches(const std::vector<Intervals>& before) const
    {
        int mismatches = 0;
        for (std::int32_t k = 0; k < field.GetCount(); ++k)
            mismatches += (NailIntervals(field, k) != before[std::size_t(k)]) != changed[std::size_t(k)] ? 1 : 0;
        return mismatches;
    }

    std::vector<Intervals> Nails() const
    {
        std::vector<Intervals> nails;
        for (std::int32_t k = 0; k < field.GetCount(); ++k)
            nails.push_back(NailIntervals(field, k));
        return nails;
    }

    qnvTDexelField1d field;
    qnvIntervalContext state{0.0f, 0.0f};
    std::vector<bool> changed;
    qnvCollisionQuery query;
    qnvTriangleCutContext context;
    qnvPolygonScanLists lists;
    std::vector<oracle::NailIntervalOracle> models;
};

// The nails along x (radialNails): x from -1 to 5 at 0.1, material at
// radii [-1, 10].
KernelRig RadialRig()
{
    return KernelRig(Grid(61, 0.1f, -1.0f), -1.0f, 10.0f);
}

// The nails at the radii 0 to 6 at 0.1 (axialNails), material along x in [-2, 6].
KernelRig AxialRig()
{
    return KernelRig(Grid(61, 0.1f, 0.0f), -2.0f, 6.0f);
}

// The model of the triangle's slices on the nails along x.
void ModelSlices(KernelRig& rig, const std::vector<SpacePoint>& body, const std::vector<std::pair<int, int>>* edges)
{
    for (std::int32_t k = 0; k < rig.field.GetCount(); ++k)
    {
        double lo = 0.0, hi = 0.0;
        const double x = NailPosition(rig.field, k);
        const bool hit = edges != nullptr ? oracle::ConvexSliceRadii(body, *edges, x, lo, hi)
                                          : oracle::ConvexSliceRadii(body, x, lo, hi);
        if (hit)
            rig.models[std::size_t(k)].Subtract(float(lo), float(hi));
    }
}

// The model of the triangle's circle stretches on the nails at radii.
void ModelCircles(KernelRig& rig, const std::vector<SpacePoint>& body)
{
    for (std::int32_t k = 0; k < rig.field.GetCount(); ++k)
        for (const Stretch& s : oracle::ConvexRadiusStretches(body, NailPosition(rig.field, k)))
            rig.models[std::size_t(k)].Subtract(float(s.first), float(s.second));
}

const qnvSurfaceElement* ElementAt(const qnvSurfaceElementList& nail, float height)
{
    for (const qnvSurfaceElement& e : nail)
        if (std::fabs(e.height - height) <= 1e-5f)
            return &e;
    return nullptr;
}

// A stock about X (x in [-1, 3], radius up to 3, at 0.1) and an intersector
// on it, for the prisms.
struct PrismRig
{
    PrismRig() : stock(Cylinder(41, 31, 0.1f, -1.0f)), tool(DiamondInsert()), in(KeyFor(stock.get(), tool)) {}

    bool Subtract(const qnvTurningTriangle& triangle, const Point& D, bool checkOnly = false,
                  const qnvMaterialExtents& extents = qnvMaterialExtents())
    {
        qnvTurningIntersector::TriangleProfile profile;
        profile.Build(triangle, Frame(), Frame(D, Quaternion()), in.GetTriangleTolerance());
        const qnvCollisionQuery query;
        return in.SubtractTrianglePrism(stock->field, profile, checkOnly, 0.0f, extents, Stamp(), query);
    }

    std::unique_ptr<qnvTurningFieldWithoutExtField> stock;
    OneElementTool tool;
    qnvTurningIntersector in;
};
} // namespace turningprismsubtractiontest

using namespace turningprismsubtractiontest;

// On the nails along x every triangle removes its slice's radii.
TEST(TurningPrismSubtraction, NailsAlongTheAxisLoseEachSliceOfTheTriangle)
{
    struct Case
    {
        const char* name;
        qnvTurningTriangle triangle;
    };
    const Case cases[] = {
        {"a general triangle", Tri(Point(0.33f, 2, 1), Point(2.17f, -1, 3), Point(3.41f, 0.5f, 5.5f))},
        {"a short edge on a nail plane", Tri(Point(1.0f, 1, 2), Point(1.0f, -1, 4), Point(3.05f, 0, 6))},
        {"normal in the (x, z) plane", Tri(Point(0.33f, 1.5f, 2), Point(2.17f, -0.5f, 2), Point(3.41f, 1, 2))},
        {"a section passing the axis at a distance", Tri(Point(0.55f, 1, -2), Point(2.45f, 1, -2), Point(1.5f, 1, 3))},
        {"sections through the axis", Tri(Point(0.55f, 0, -2), Point(2.45f, 0, -2), Point(1.5f, 0, 3))},
        {"vertices in any order", Tri(Point(3.41f, 0.5f, 5.5f), Point(0.33f, 2, 1), Point(2.17f, -1, 3))},
        {"beyond the grid", Tri(Point(-3.0f, 1, 1), Point(7.0f, 1, 2), Point(2.0f, 2, 4))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KernelRig rig = RadialRig();
        const std::vector<Intervals> before = rig.Nails();
        ModelSlices(rig, BodyOf(c.triangle), nullptr);
        EXPECT_TRUE(rig.field.SubtractTriangleAxialGrid(c.triangle, rig.context));
        const std::vector<std::string> differences = rig.Differences(1e-4f);
        EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
        EXPECT_EQ(rig.ChangedBitMismatches(before), 0);
    }
}

// An edge shorter along x than the tolerance gives no section: the nail in
// its plane, which only that edge reaches, keeps its material.
TEST(TurningPrismSubtraction, AnEdgeAlmostInANailPlaneGivesNoSection)
{
    KernelRig rig = RadialRig();
    // Nail 20 lies at x = 1; the edge runs from x = 1 to 1 + 5e-5.
    const qnvTurningTriangle t = Tri(Point(1.0f, 1, 2), Point(1.00005f, -1, 4), Point(3.05f, 0, 6));
    const Intervals untouched = NailIntervals(rig.field, 20);
    ModelSlices(rig, BodyOf(t), nullptr);
    rig.models[20] = oracle::NailIntervalOracle(rig.field.GetNail(20));
    EXPECT_TRUE(rig.field.SubtractTriangleAxialGrid(t, rig.context));
    EXPECT_EQ(NailIntervals(rig.field, 20), untouched);
    const std::vector<std::string> differences = rig.Differences(1e-4f);
    EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
}

// A section through the axis starts at radius 0 with the entry normal
// (0, 0, 1); one passing at a distance starts there with the triangle's
// normal turned outward.
TEST(TurningPrismSubtraction, ASectionThroughTheAxisStartsAtRadiusZero)
{
    struct Case
    {
        const char* name;
        qnvTurningTriangle triangle;
        float lower;
        float normal[3];
    };
    // Nail 25 at x = 1.5, where both triangles' sections run from z = 3 to
    // z = -2: in the plane y = 0, and at y = 1 in a plane of normal
    // (-4.75, 9.5, 0).
    const Case cases[] = {
        {"through the axis", Tri(Point(0.55f, 0, -2), Point(2.45f, 0, -2), Point(1.5f, 0, 3)), 0.0f, {0, 0, 1}},
        {"at distance 1, the plane tilted in x",
         Tri(Point(0.55f, 0.525f, -2), Point(2.45f, 1.475f, -2), Point(1.5f, 1, 3)),
         1.0f,
         {-0.4472136f, 0, 0.8944272f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KernelRig rig = RadialRig();
        ASSERT_TRUE(rig.field.SubtractTriangleAxialGrid(c.triangle, rig.context));
        const qnvSurfaceElement* e = ElementAt(rig.field.GetNail(25), c.lower);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->vertexData.stamp, rig.context.stampTemplate.stamp);
        const float length = std::sqrt(e->vertexData.normal[0] * e->vertexData.normal[0] +
                                       e->vertexData.normal[2] * e->vertexData.normal[2]);
        EXPECT_NEAR(e->vertexData.normal[0] / length, c.normal[0], 1e-6f);
        EXPECT_EQ(e->vertexData.normal[1], c.normal[1]);
        EXPECT_NEAR(e->vertexData.normal[2] / length, c.normal[2], 1e-6f);
    }
}

// On the nails at radii every triangle removes the stretches where their
// circle meets it: turned about the axis first when its normal has a y
// part, split at y = 0 in two pieces (a vertex on the plane) or three.
TEST(TurningPrismSubtraction, NailsAtRadiiLoseTheCircleStretchesOfTheTriangle)
{
    struct Case
    {
        const char* name;
        qnvTurningTriangle triangle;
        float tolerance;
    };
    const Case cases[] = {
        {"in the plane y = 0 above the axis", Tri(Point(0.33f, 0, 1.02f), Point(2.17f, 0, 3.03f), Point(3.41f, 0, 1.5f)),
         1e-4f},
        {"normal in the (x, z) plane, one side",
         Tri(Point(0.33f, 0.5f, 2.03f), Point(2.17f, 1.5f, 2.03f), Point(3.41f, 0.8f, 2.03f)), 1e-4f},
        {"split in two", Tri(Point(0.33f, 1.5f, 2.03f), Point(2.17f, 0, 2.03f), Point(3.41f, -1, 2.03f)), 1e-4f},
        {"split in three", Tri(Point(0.33f, 1.5f, 2.03f), Point(2.17f, -0.5f, 2.03f), Point(3.41f, 1, 2.03f)),
         1e-4f},
        {"turned about the axis first", Tri(Point(0.33f, 1.2f, 1.6f), Point(2.17f, 2.4f, 3.2f), Point(3.41f, 1.8f, 2.4f)),
         1e-4f},
        {"across the axis in a plane through it", Tri(Point(0.55f, 0, -2), Point(2.45f, 0, -2), Point(1.5f, 0, 3)),
         1e-4f},
        {"vertices in any order", Tri(Point(3.41f, 1, 2.03f), Point(0.33f, 1.5f, 2.03f), Point(2.17f, -0.5f, 2.03f)),
         1e-4f},
        {"a tilted plane", Tri(Point(0.33f, 2, 1), Point(2.17f, -1, 3), Point(3.41f, 0.5f, 5.5f)), 1e-4f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KernelRig rig = AxialRig();
        const std::vector<Intervals> before = rig.Nails();
        ModelCircles(rig, BodyOf(c.triangle));
        qnvTurningTriangle copy = c.triangle;
        EXPECT_TRUE(rig.field.SubtractTriangleRadialGrid(copy, rig.context, rig.lists));
        const std::vector<std::string> differences = rig.Differences(c.tolerance);
        EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
        EXPECT_EQ(rig.ChangedBitMismatches(before), 0);
    }
}

// A degenerate triangle is no cut; check-only reports the touch and changes
// nothing.
TEST(TurningPrismSubtraction, DegenerateAndCheckOnlyTrianglesChangeNothing)
{
    struct Case
    {
        const char* name;
        qnvTurningTriangle triangle;
        bool checkOnly;
        bool touches;
    };
    const Case cases[] = {
        {"a needle", Tri(Point(0.33f, 0, 1), Point(2.17f, 0, 1), Point(3.41f, 0, 1)), false, false},
        {"check-only over material", Tri(Point(0.33f, 1.5f, 2), Point(2.17f, -0.5f, 2), Point(3.41f, 1, 2)), true,
         true},
        {"check-only beyond the material",
         Tri(Point(-5.0f, 1.5f, 2), Point(-4.0f, -0.5f, 2), Point(-3.0f, 1, 2)), true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KernelRig axial = AxialRig();
        KernelRig radial = RadialRig();
        axial.context.checkOnly = radial.context.checkOnly = c.checkOnly;
        const std::vector<Intervals> axialBefore = axial.Nails(), radialBefore = radial.Nails();
        qnvTurningTriangle copy = c.triangle;
        EXPECT_EQ(axial.field.SubtractTriangleRadialGrid(copy, axial.context, axial.lists), c.touches);
        if (c.checkOnly)
        {
            EXPECT_EQ(radial.field.SubtractTriangleAxialGrid(c.triangle, radial.context), c.touches);
        }
        EXPECT_EQ(axial.Nails(), axialBefore);
        EXPECT_EQ(radial.Nails(), radialBefore);
        EXPECT_EQ(std::count(axial.changed.begin(), axial.changed.end(), true), 0);
    }
}

// A scan polygon whose edges do not close throws.
TEST(TurningPrismSubtraction, AnUnclosedScanPolygonThrows)
{
    KernelRig rig = AxialRig();
    const Point points[4] = {Point(0.5f, 0, 0.12f), Point(1.5f, 0, 0.52f), Point(2.5f, 0, 0.22f),
                             Point(3.5f, 0, 0.62f)};
    for (const Point& p : points)
        rig.lists.vertices.push_back(MakeScanVertex(p, rig.field, 1e-4f));
    for (std::int32_t k = 0; k < 3; ++k)
    {
        qnvScanEdge e;
        e.from = k;
        e.to = k + 1;
        rig.lists.edges.push_back(e);
    }
    qnvSpanContext span;
    span.field = &rig.field;
    span.cut = &rig.context;
    EXPECT_EQ(enginetooltest::ErrorText([&] { qnvPolygonScanning(rig.lists, span).Run(); }),
              "qnvPolygonScanning: Could not find merge-partner!");
}

// The prism of a triangle swept along D, against the model of its hull (the
// triangle at both ends): swept across the axis it removes the core between
// its faces and the axis too, so that no ring of material survives inside.
TEST(TurningPrismSubtraction, APrismRemovesItsRevolvedHull)
{
    struct Case
    {
        const char* name;
        qnvTurningTriangle triangle;
        Point D;
    };
    const Case cases[] = {
        {"straight through the axis", Tri(Point(0, -1, 1), Point(2, -1, 1), Point(1, 1, 1)), Point(0, 0, -2)},
        {"through the axis, slanted", Tri(Point(0.2f, -1, 1.2f), Point(1.8f, -0.8f, 0.9f), Point(1.1f, 1.2f, 1.1f)),
         Point(0.3f, 0.1f, -2.4f)},
        {"beside the axis", Tri(Point(0, 0.5f, 1), Point(2, 0.5f, 1), Point(1, 1.5f, 1)), Point(0, 0, -2)},
        {"along the axis", Tri(Point(-0.5f, 0.3f, 0.8f), Point(-0.5f, 1.3f, 0.8f), Point(-0.5f, 0.8f, 2.0f)),
         Point(2.5f, 0, 0)},
        // A tool's side wall a hundredth thick, far from the axis at the
        // start: its thin faces meet the axis where only a precise solve
        // finds the core's ends.
        {"a thin wall through the axis",
         Tri(Point(-1.98848f, 0, 34.87711f), Point(2.774954f, -0.01f, 24.661905f), Point(2.774954f, 0, 24.661905f)),
         Point(0, 0, -26)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PrismRig rig;
        std::vector<Point> points;
        for (const Point& p : c.triangle.p)
        {
            points.push_back(p);
            points.push_back(p + c.D);
        }
        const std::vector<SpacePoint> body = BodyOf(points);
        const auto edges = oracle::PrismEdges(3);
        const qnvRotationalField& field = rig.stock->field;
        std::vector<oracle::NailIntervalOracle> models[2];
        for (int f = 0; f < 2; ++f)
        {
            const qnvTDexelField1d& nails = f == 0 ? *field.radialNails : *field.axialNails;
            for (std::int32_t k = 0; k < nails.GetCount(); ++k)
            {
                oracle::NailIntervalOracle model(nails.GetNail(k));
                const double c0 = NailPosition(nails, k);
                double lo = 0.0, hi = 0.0;
                if (f == 0 && oracle::ConvexSliceRadii(body, edges, c0, lo, hi))
                    model.Subtract(float(lo), float(hi));
                if (f == 1)
                    for (const Stretch& s : oracle::ConvexRadiusStretches(body, c0))
                        model.Subtract(float(s.first), float(s.second));
                models[f].push_back(model);
            }
        }
        EXPECT_TRUE(rig.Subtract(c.triangle, c.D));
        std::vector<std::string> differences;
        for (int f = 0; f < 2; ++f)
        {
            const qnvTDexelField1d& nails = f == 0 ? *field.radialNails : *field.axialNails;
            for (std::int32_t k = 0; k < nails.GetCount() && differences.size() < 5; ++k)
            {
                const std::string d = models[f][std::size_t(k)].MaterialDiffersBeyond(nails.GetNail(k), 2e-4f);
                if (!d.empty())
                    differences.push_back((f == 0 ? "radial nail " : "axial nail ") + std::to_string(k) + ": " + d);
            }
        }
        EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
    }
}

// Check-only: the touch is reported, nothing changes.
TEST(TurningPrismSubtraction, ACheckOnlyPrismChangesNothing)
{
    PrismRig rig;
    const std::vector<Intervals> before = AllNails(rig.stock->field);
    EXPECT_TRUE(rig.Subtract(Tri(Point(0, -1, 1), Point(2, -1, 1), Point(1, 1, 1)), Point(0, 0, -2), true));
    EXPECT_EQ(AllNails(rig.stock->field), before);
    EXPECT_FALSE(rig.Subtract(Tri(Point(0, -1, 5), Point(2, -1, 5), Point(1, 1, 5)), Point(0, 0, 1), true));
}

// The material extents reject a prism whose box only reaches a material
// bound: a box side exactly on it is no overlap (>= and <=), a hair beyond
// it is.
TEST(TurningPrismSubtraction, ABoxSideOnAMaterialBoundIsRejected)
{
    // The prism's box: x in [0, 2], radius in [1, sqrt(2)] (the triangle
    // y in [0, 1] at z = 1, no sweep).
    const qnvTurningTriangle t = Tri(Point(0, 0, 1), Point(2, 0, 1), Point(1, 1, 1));
    enum Side
    {
        kMinX,
        kMaxX,
        kMinR,
        kMaxR,
        kNone
    };
    struct Case
    {
        const char* name;
        float qnvMaterialExtents::*memberA;
        Side sideA;
        float nudgeA;
        float qnvMaterialExtents::*memberB;
        Side sideB;
        float nudgeB;
        bool cuts;
    };
    const float hair = 1e-3f;
    const Case cases[] = {
        {"radial top and axial top on the box's low sides", &qnvMaterialExtents::radialTopA, kMinR, 0.0f,
         &qnvMaterialExtents::axialTopB, kMinX, 0.0f, false},
        {"radial bottom and axial bottom on its high sides", &qnvMaterialExtents::radialBottomA, kMaxR, 0.0f,
         &qnvMaterialExtents::axialBottomB, kMaxX, 0.0f, false},
        {"axial end and radial end on its low sides", &qnvMaterialExtents::axialEndA, kMinX, 0.0f,
         &qnvMaterialExtents::radialEndB, kMinR, 0.0f, false},
        {"axial start and radial start on its high sides", &qnvMaterialExtents::axialStartA, kMaxX, 0.0f,
         &qnvMaterialExtents::radialStartB, kMaxR, 0.0f, false},
        {"radial top a hair above", &qnvMaterialExtents::radialTopA, kMinR, hair, &qnvMaterialExtents::axialTopB,
         kMinX, 0.0f, true},
        {"axial bottom a hair below", &qnvMaterialExtents::radialBottomA, kMaxR, 0.0f,
         &qnvMaterialExtents::axialBottomB, kMaxX, -hair, true},
        {"radial start a hair below", &qnvMaterialExtents::axialStartA, kMaxX, 0.0f,
         &qnvMaterialExtents::radialStartB, kMaxR, -hair, true},
        {"unbounded", &qnvMaterialExtents::radialTopA, kNone, 0.0f, &qnvMaterialExtents::axialTopB, kNone, 0.0f,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PrismRig rig;
        qnvTurningIntersector::TriangleProfile profile;
        profile.Build(t, Frame(), Frame(), rig.in.GetTriangleTolerance());
        const qnvTurningIntersector::Box2& box = profile.sweptBox;
        ASSERT_NEAR(box.min.x, 0.0f, 1e-6f);
        ASSERT_NEAR(box.max.x, 2.0f, 1e-6f);
        ASSERT_NEAR(box.min.y, 1.0f, 1e-6f);
        ASSERT_NEAR(box.max.y, std::sqrt(2.0f), 1e-6f);
        const auto value = [&](Side side, float nudge)
        {
            const float sides[5] = {box.min.x, box.max.x, box.min.y, box.max.y, 3e38f};
            return sides[side] + nudge;
        };
        qnvMaterialExtents extents;
        extents.*c.memberA = value(c.sideA, c.nudgeA);
        extents.*c.memberB = value(c.sideB, c.nudgeB);
        const std::vector<Intervals> before = AllNails(rig.stock->field);
        EXPECT_EQ(rig.Subtract(t, Point(0, 0, 0), false, extents), c.cuts);
        EXPECT_EQ(AllNails(rig.stock->field) != before, c.cuts);
    }
}

// The extents of the free and uncovered lists inside a box (x in [0, 10],
// radius in [2, 8]).
TEST(TurningPrismSubtraction, MaterialExtentsFromTheFreeLists)
{
    using List = qnvIntervalList;
    const float inf = 3e38f;
    struct Case
    {
        const char* name;
        List freeRadiiA, uncoveredAxialA, freeAxialB, uncoveredRadiiB;
        float expected[8];
    };
    const Case cases[] = {
        {"no lists", {}, {}, {}, {}, {inf, -inf, inf, -inf, inf, -inf, inf, -inf}},
        {"material inside on both sides",
         {{-inf, 3}, {5, inf}},
         {{-inf, 1}, {9, inf}},
         {{-inf, 4}, {6, inf}},
         {{-inf, 2.5f}, {7, inf}},
         {5, 3, 9, 1, 6, 4, 7, 2.5f}},
        {"material reaching beyond the box", {{-inf, 3}}, {{9, inf}}, {{6, inf}}, {{-inf, 2.5f}},
         {inf, 3, 9, -inf, 6, -inf, inf, 2.5f}},
        {"everything free", {{-inf, inf}}, {{-inf, inf}}, {{-inf, inf}}, {{-inf, inf}}, {2, 8, 0, 10, 0, 10, 2, 8}},
        {"free only outside the box", {{-inf, 1}, {9, inf}}, {{-inf, -1}, {11, inf}}, {{-inf, -2}}, {{8.5f, inf}},
         {inf, -inf, inf, -inf, inf, -inf, inf, -inf}},
        {"free stretches touching the box sides", {{-inf, 2}, {8, inf}}, {{-inf, 0}}, {{10, inf}}, {{3, 4}},
         {inf, -inf, inf, -inf, inf, -inf, inf, -inf}},
    };
    const qnvTurningIntersector::Box2 box(cadcam::qnTPoint2d<float>(0, 2), cadcam::qnTPoint2d<float>(10, 8));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnvMaterialExtents e = qnvTurningIntersector::GetMaterialExtents(box, c.freeRadiiA, c.uncoveredAxialA,
                                                                                 c.freeAxialB, c.uncoveredRadiiB);
        const float got[8] = {e.radialTopA, e.radialBottomA, e.axialEndA, e.axialStartA,
                              e.axialTopB,  e.axialBottomB,  e.radialEndB, e.radialStartB};
        for (int k = 0; k < 8; ++k)
        {
            SCOPED_TRACE(k);
            EXPECT_EQ(got[k], c.expected[k]);
        }
    }
}
} // namespace turning_prism_subtraction_test
