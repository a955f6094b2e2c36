// The robust triangle check of moving cylinder, cone and torus primitives
// against 10^5 triangles about the path, 1 % of them needles grazing the
// tool's side (the configurations the kernels give up on): checks per
// second through Check, the share that took a fallback and the cost of one
// fallback. And the solid checker: a 10^4-triangle mesh tool against a
// 10^5-triangle partner across three clearance levels, and the mesh
// primitive's checker of a cylinder tool against a 10^5-triangle mesh.
#include <collprim/kinds/qnCollCone.h>
#include <collprim/kinds/qnCollCylinder.h>
#include <collprim/kinds/qnCollTorus.h>
#include <collprim/mesh/qnCollMesh.h>

#include <collobjects/factory/qnCollSolidObjectFactory.h>
#include <collobjects/objects/qnCollChecker.h>
#include <collobjects/shapes/qnRevolvedShapes.h>
#include <collobjects/solid/qnCollSolidChecker.h>

#include <mesh/qnTMesh.h>

#include "PrimitiveBenchTriangles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace
{
using cadcam::qnTPoint3d;
using ObjectPointer = collision::qnCollObject<double>::ObjectPointer;

// Every hundredth triangle becomes a needle whose tip grazes the tool's
// side at radius `radius`, half way up, somewhere along the motion.
struct GrazedTriangles : benchprim::Triangles
{
    // The base class fills its containers first; the body then overwrites some vertices and
    // rebuilds the triangles from them. The motion must travel across its start axis, because a
    // parallel travel gives a zero cross product and a division by zero in side.
    GrazedTriangles(const cc::qnCollMotion& motion, double radius, double height) : Triangles(motion, 11)
    {
        // The fixed seed gives the same needles in each run, so timings stay comparable.
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> u(0, 1);
        const qnTPoint3d<double> travel = motion.endPoint - motion.startPoint;
        // Unit vector square to both travel and axis. For travel (20, 5, -3) and axis (0, 0, 1)
        // the cross product is (5, -20, 0), so side is about (0.243, -0.970, 0). Moving along the
        // path does not change a point's distance in this direction, so the tip stays tangent
        // instead of being run over.
        const qnTPoint3d<double> side =
            travel.Cross(motion.startAxis) * (1.0 / travel.Cross(motion.startAxis).GetLength());
        for (std::size_t i = 0; i < vertices.size(); i += 100)
        {
            const cc::qnCollPosition p = motion.GetPositionAt(u(rng));
            const qnTPoint3d<double> tip = p.point + p.axis * (0.5 * height) + side * radius;
            // The other two corners lie 2 further out than the tip, which leaves the tip as the
            // nearest corner to the tool.
            const qnTPoint3d<double> far = tip + side * 2 + p.axis * (0.3 * u(rng));
            // The short edge is 0.001 to 0.011 of the travel, about 0.02 to 0.23 for a travel
            // length of 20.8. The 1e-3 keeps the needle from collapsing to a segment when the
            // random number is 0.
            const qnTPoint3d<double> wide = far + travel * (0.01 * u(rng) + 1e-3);
            vertices[i] = {tip.x, tip.y, tip.z, far.x, far.y, far.z, wide.x, wide.y, wide.z};
        }
        // Rebuilt in the order of vertices, so both containers agree index by index. The loop
        // takes v by reference, so the pointers passed on point into vertices and not into a loop
        // copy.
        triangles.clear();
        for (const std::array<double, 9>& v : vertices)
            triangles.emplace_back(&v[0], &v[3], &v[6]);
    }
};

// An untimed pass marks the triangles whose CheckMain reports an exception; the timed loop then
// runs Check on the whole set and clocks the marked ones separately. The marks hold only for this
// motion, so SetMotion has to come first.
void RobustChecks(benchmark::State& state, cc::qnCollPrimitiveGeo& primitive, double radius, double height)
{
    const cc::qnCollMotion motion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(20, 5, -3),
                                  qnTPoint3d<double>(0, 0, 1));
    const GrazedTriangles input(motion, radius, height);
    primitive.SetMotion(motion);
    std::vector<char> fallback(input.triangles.size());
    long fallbacks = 0;
    for (std::size_t i = 0; i < input.triangles.size(); ++i)
    {
        fallback[i] = primitive.CheckMain(input.triangles[i]).HasException();
        fallbacks += fallback[i];
    }
    long checks = 0, collisions = 0, thrown = 0;
    double fallbackSeconds = 0;
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < input.triangles.size(); ++i)
        {
            // The clock is read only for marked triangles, since two reads around each ordinary
            // check would distort the throughput.
            const auto start =
                fallback[i] ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
            try
            {
                collisions += primitive.Check(input.triangles[i]).collides;
            }
            catch (...)
            {
                // A throwing check is counted and the pass goes on. It adds nothing to collisions,
                // yet its time still enters fallbackSeconds if the triangle is marked.
                ++thrown;
            }
            if (fallback[i])
                fallbackSeconds +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        checks += static_cast<long>(input.triangles.size());
    }
    state.SetItemsProcessed(checks);
    const double rounds = static_cast<double>(checks) / static_cast<double>(input.triangles.size());
    state.counters["fallback_share"] =
        static_cast<double>(fallbacks) / static_cast<double>(input.triangles.size());
    // Mean microseconds of one marked Check call: 0.05 s over 10 rounds with 1000 marked triangles
    // gives 5. Without marked triangles the result is 0 instead of 0 / 0.
    state.counters["us_per_fallback"] =
        fallbacks > 0 ? 1e6 * fallbackSeconds / (rounds * static_cast<double>(fallbacks)) : 0.0;
    state.counters["collision_share"] = static_cast<double>(collisions) / static_cast<double>(checks);
    state.counters["thrown_share"] = static_cast<double>(thrown) / static_cast<double>(checks);
}

void BM_RobustCylinder(benchmark::State& state)
{
    cc::qnCollCylinder cylinder(0, 1, 2, 0, benchprim::kTolerance);
    RobustChecks(state, cylinder, 1, 2);
}
BENCHMARK(BM_RobustCylinder)->Unit(benchmark::kMillisecond);

void BM_RobustCone(benchmark::State& state)
{
    cc::qnCollCone cone(0, 1, 1, 2, benchprim::kTolerance, 0);
    RobustChecks(state, cone, 1, 2);
}
BENCHMARK(BM_RobustCone)->Unit(benchmark::kMillisecond);

// The last two arguments put the needle tips 1.5 from the axis and 0.5 along it from the moving
// point.
void BM_RobustTorus(benchmark::State& state)
{
    cc::qnCollTorus torus(0, 1.5, 0.5, benchprim::kTolerance);
    RobustChecks(state, torus, 1.5, 1);
}
BENCHMARK(BM_RobustTorus)->Unit(benchmark::kMillisecond);

// A wavy sheet of cells x cells squares, two triangles each.
std::unique_ptr<cadcam::qnTMesh<double>> Sheet(int cells, double size, double z0)
{
    auto mesh = std::make_unique<cadcam::qnTMesh<double>>(measures::qnUnitsFactory::Units(1));
    auto& points = mesh->GetPoints();
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
        {
            // Centres the sheet on the origin. size is a double, so the division by cells is not
            // an integer one.
            const double x = size * i / cells - size / 2, y = size * j / cells - size / 2;
            points.push_back(qnTPoint3d<double>(x, y, z0 + 0.2 * std::sin(1.7 * x) * std::cos(1.3 * y)));
        }
    auto& triangles = mesh->GetTriangles();
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
        {
            // A row holds cells + 1 points. With cells = 71, i = 2 and j = 1 the corners are a =
            // 74, b = 75, c = 146 and d = 147. Both triangles share the diagonal a-d and wind the
            // same way, in line with the upward normal they are given.
            const std::uint32_t a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
            triangles.emplace_back(a, b, d, qnTPoint3d<double>(0, 0, 1));
            triangles.emplace_back(a, d, c, qnTPoint3d<double>(0, 0, 1));
        }
    return mesh;
}

// Writes only the x and z translation; the other entries stay as the default constructor leaves
// them.
collision::qnCollObject<double>::Matrix Lifted(double x, double z)
{
    collision::qnCollObject<double>::Matrix m;
    m(0, 3) = x;
    m(2, 3) = z;
    return m;
}

// The tool (10^4 triangles) above the partner (10^5) at gaps that land on
// each of the levels {2, 1, 0} in turn.
void BM_SolidCheckerLevels(benchmark::State& state)
{
    solid::qnCollSolidObjectFactory factory;
    // 71 x 71 x 2 gives 10082 triangles, and 224 x 224 x 2 gives 100352 for the partner.
    const auto tool = Sheet(71, 4, 0);
    const auto partner = Sheet(224, 40, 0);
    ObjectPointer toolObject = factory.CreateObject(*tool, L"tool");
    ObjectPointer partnerObject = factory.CreateObject(*partner, L"partner");
    auto checker = solid::CreateSolidChecker(toolObject, partnerObject, {2.0, 1.0, 0.0});
    // Each sheet waves by up to 0.2, so the vertical distance at a point lies within 0.4 of the
    // gap: 0.9 means 0.5 to 1.3.
    const double gaps[] = {3.6, 2.4, 0.9, 0.45, 1.7, 6.0};
    long checks = 0, hits = 0;
    int step = 0;
    for (auto _ : state)
    {
        const double gap = gaps[step % 6];
        // The checker is created once, outside the timing; only the tool's transformation changes
        // between checks.
        toolObject->SetTransformation(Lifted(0.37 * (step % 50), gap));
        hits += checker->Check();
        ++step;
        ++checks;
    }
    state.SetItemsProcessed(checks);
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(checks);
}
// Twelve iterations run through the six gaps exactly twice, so each gap weighs the same in
// hit_share.
BENCHMARK(BM_SolidCheckerLevels)->Iterations(12)->Unit(benchmark::kMillisecond);

// The mesh primitive's checker: a cylinder tool moved over a 10^5-triangle
// mesh, touching it about every other step.
void BM_MeshPrimitiveChecker(benchmark::State& state)
{
    const auto mesh = Sheet(224, 40, 0);
    const misc::qnAutoPointer<cadcam::qn3dPoint<double>> a(
        new cadcam::qn3dPoint<double>(qnTPoint3d<double>(0, 0, 0)));
    const misc::qnAutoPointer<cadcam::qn3dPoint<double>> b(
        new cadcam::qn3dPoint<double>(qnTPoint3d<double>(0, 0, 5)));
    // The cylinder runs from z = 0 to z = 5 with radius 1, so the z given to Lifted is the height
    // of its lower end.
    ObjectPointer tool =
        solid::qnCollSolidObjectFactory().CreateObject(cadcam::qnCylinder<double>(a, b, 1.0), L"tool");
    cc::qnCollMesh primitive(*mesh, 0, benchprim::kTolerance, tool);
    long checks = 0, hits = 0;
    int step = 0;
    for (auto _ : state)
    {
        // x runs from -15 to 16.27, which keeps the tool within the sheet's -20 to 20. Even steps
        // put the lower end at 0.1, below the highest crests at 0.2; odd steps lift it to 2.7,
        // clear of them. As 60 is even, the low steps repeat the same 30 positions.
        tool->SetTransformation(Lifted(0.53 * (step % 60) - 15, (step % 2) ? 2.7 : 0.1));
        // GetChecker is called inside the loop, so its cost is part of the measured time.
        hits += primitive.GetChecker()->Check();
        ++step;
        ++checks;
    }
    state.SetItemsProcessed(checks);
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(checks);
}
BENCHMARK(BM_MeshPrimitiveChecker)->Unit(benchmark::kMicrosecond);
} // namespace
