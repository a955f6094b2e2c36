// Collision meshes against the stock beside FCL in one process: a closed
// holder shape (cylinder on a cone, about 100,000 triangles, 40 long)
// against a block with a wavy top (100 x 100 x 20, about 100,000 triangles)
// made the stock at 0.1. The cold check moves the holder to a fresh frame
// before every check; FCL measures distance (clear, near) or collides
// (into) at the same frames. Also the build costs, the offsetter and the
// duplicate removal against a hash set of sorted corner triples. FCL runs in
// double, the precision its library is built for (float would instantiate
// its whole narrow phase in this file).
#include "TargetMeshTestSupport.h"

#include <qnArdevalCore/collision/qnMeshOffseter.h>
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/math/bv/OBBRSS.h>
#include <fcl/narrowphase/collision.h>
#include <fcl/narrowphase/distance.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <cstring>
#include <tuple>
#include <unordered_set>

namespace
{
using targetmeshtest::MeshF;
using targetmeshtest::P3f;
using Checker = Ardeval::qnvMeshCollisionChecker;
using Frame = MATH::Frame<float>;
using Model = fcl::BVHModel<fcl::OBBRSS<double>>;

// Heights run from 16.5 to 19.5. Placement relies on the crest value of 19.5, so the two must
// change together.
double Top(double x, double y)
{
    return 18.0 + 1.5 * std::sin(0.3 * x) * std::cos(0.25 * y);
}

// Cone from radius 3 at z = 0 to 8 at z = 15, cylinder of 8 up to z = 40, closed.
MeshF Holder(int segments, int rings)
{
    // Each segment gives 4 * rings side triangles and 2 cap triangles: Holder(500, 50) has 500 *
    // 202 = 101,000 triangles on 101 * 500 + 2 = 50,502 points.
    MeshF mesh(measures::qnUnitsFactory::Millimeters);
    auto& points = mesh.GetPoints();
    auto& triangles = mesh.GetTriangles();
    for (int r = 0; r <= 2 * rings; ++r)
    {
        // Rings 0 to `rings` climb the cone and the rest climb the cylinder. Both share the ring
        // at r = rings, where z is 15 and the radius 8, so there is no gap or doubled ring at the
        // joint.
        const float z = r <= rings ? 15.0f * float(r) / float(rings) : 15.0f + 25.0f * float(r - rings) / float(rings);
        const float radius = r <= rings ? 3.0f + 5.0f * float(r) / float(rings) : 8.0f;
        for (int s = 0; s < segments; ++s)
        {
            const double a = 2.0 * 3.14159265358979 * s / segments;
            points.push_back(P3f(float(radius * std::cos(a)), float(radius * std::sin(a)), z));
        }
    }
    // Taken before the two cap centres are appended, so `bottom` is the index of the lower centre
    // and bottom + 1 that of the upper one.
    const std::uint32_t bottom = std::uint32_t(points.size());
    points.push_back(P3f(0, 0, 0));
    points.push_back(P3f(0, 0, 40));
    // Points were pushed ring by ring, which makes r * segments the start of ring r. The modulo
    // joins the last segment to the first: with 500 segments, s + 1 = 500 becomes column 0, so the
    // seam reuses its points and the surface stays closed.
    const auto at = [segments](int r, int s) { return std::uint32_t(r * segments + s % segments); };
    for (int s = 0; s < segments; ++s)
    {
        for (int r = 0; r < 2 * rings; ++r)
        {
            // Corners run counter-clockwise seen from outside. The caps keep to this as well,
            // which is why the bottom one takes s + 1 before s and the top one s before s + 1.
            triangles.emplace_back(at(r, s), at(r, s + 1), at(r + 1, s + 1), P3f());
            triangles.emplace_back(at(r, s), at(r + 1, s + 1), at(r + 1, s), P3f());
        }
        triangles.emplace_back(bottom, at(0, s + 1), at(0, s), P3f());
        triangles.emplace_back(bottom + 1, at(2 * rings, s), at(2 * rings, s + 1), P3f());
    }
    return mesh;
}

// Copies the mesh into FCL's double-precision types and builds the bounding volume tree. Points
// keep their order, so the triangle indices carry over unchanged.
std::shared_ptr<Model> BuildModel(const MeshF& mesh)
{
    std::vector<fcl::Vector3<double>> points;
    for (const P3f& p : mesh.GetPoints())
        points.emplace_back(p.x, p.y, p.z);
    std::vector<fcl::Triangle> triangles;
    for (const auto& t : mesh.GetTriangles())
        triangles.emplace_back(t.indices[0], t.indices[1], t.indices[2]);
    auto model = std::make_shared<Model>();
    // FCL takes geometry only between beginModel and endModel, and endModel is what builds the
    // tree, so a query has to wait for it.
    model->beginModel();
    model->addSubModel(points, triangles);
    model->endModel();
    return model;
}

fcl::Transform3<double> ToFcl(const Frame& f)
{
    // Starting from identity leaves just the rotation and the translation to fill in. The
    // quaternion constructor takes w first, and the orientation must have unit length for the
    // matrix to be a pure rotation.
    fcl::Transform3<double> t = fcl::Transform3<double>::Identity();
    t.linear() = fcl::Quaternion<double>(f.orientation.w, f.orientation.x, f.orientation.y, f.orientation.z)
                     .toRotationMatrix();
    t.translation() = fcl::Vector3<double>(f.position.x, f.position.y, f.position.z);
    return t;
}

// Holds both sides of the comparison, built from the same two meshes: the stock and checker for
// one, the two BVH models for the other. The meshes are member initialisers, so they exist before
// the constructor body reads them.
struct Scene
{
    MeshF holder = Holder(500, 50);
    MeshF block = targetmeshtest::MakeHeightField(0, 0, 100, 100, 223, 223, 0, Top, true);
    Ardeval::qnvExtFieldWorkpiece stock;
    Checker checker;
    std::int32_t id = 0;
    std::shared_ptr<Model> holderModel;
    std::shared_ptr<Model> blockModel;

    Scene()
    {
        stock.SetDirectionMode(true);
        // The stock is given a heap copy, as `block` itself is still needed for BuildModel below.
        stock.InitializeFromGeometry(Ardeval::qnvInitStockMesh(misc::qnAutoPointer<MeshF>(new MeshF(block))), 0.0f,
                                     Ardeval::qnvExtFieldWorkpiece::Box(), 0.1f, Ardeval::qnvExtFieldWorkpiece::Box());
        // The three values are the holder's safety distances, which kGaps is chosen around. The id
        // is kept because MoveMesh addresses the holder by it.
        id = checker.AddMesh(Checker::Mesh(new MeshF(holder)), {2.0f, 0.5f, 0.0f});
        holderModel = BuildModel(holder);
        blockModel = BuildModel(block);
    }
};

Scene& GetScene()
{
    // Built once, on the first call, and shared by the query benches. They call this ahead of
    // their timing loops, so the build is not timed. The holder stays where the last bench left
    // it, so each bench that checks it must move it first.
    static Scene scene;
    return scene;
}

// The holder's tip `gap` above a crest of the wavy top (sin(0.3 x) = cos(0.25 y) = 1,
// where the top falls away on every side, so the gap is the clearance); a
// negative gap goes into it.
Frame Placement(float gap, int variant)
{
    const double pi = 3.14159265358979;
    // Two whole turns are added to both phases to reach a crest near the middle of the block: 0.3
    // x = 4.5 pi and 0.25 y = 4 pi, where Top is 19.5. A gap of 0.3 then puts the tip at z = 19.8.
    const double x = (0.5 * pi + 4.0 * pi) / 0.3; // 47.12
    const double y = 4.0 * pi / 0.25;             // 50.27
    // Shifts x by 0 to 0.063 so that consecutive variants never share a frame; the sequence
    // repeats after 64. Even the largest shift lowers the surface under the tip's centre by less
    // than 0.0003, so the clearance hardly changes.
    const float jitter = 1e-3f * float(variant % 64);
    return Frame(P3f(float(x) + jitter, float(y), float(Top(x, y)) + gap), MATH::Quaternion<float>(1, 0, 0, 0));
}

const float kGaps[3] = {2.5f, 0.3f, -1.0f};

void BM_CheckMeshesCold(benchmark::State& state)
{
    // Fetched before the loop so that a first call's scene build stays out of the measurement.
    Scene& scene = GetScene();
    const float gap = kGaps[state.range(0)];
    Ardeval::qnvCollisionQuery::Request request;
    request.wantsCollisionPoint = state.range(1) != 0;
    const Ardeval::qnvCollisionQuery query(request, nullptr, nullptr);
    std::vector<Ardeval::MeshCollisionRecord> records;
    int variant = 0;
    for (auto _ : state)
    {
        // The move is part of the measured time. Without it, every check after the first would
        // repeat the query of an unchanged frame, which is what BM_CheckMeshesCached measures.
        scene.checker.MoveMesh(scene.id, Placement(gap, ++variant));
        scene.checker.CheckMeshes(scene.stock, records, query);
        benchmark::DoNotOptimize(records.data());
    }
    // Shows which safety distance the last check reported first. No record gives -1, which cannot
    // be mistaken for one of the distances 2, 0.5 and 0.
    state.counters["level"] = records.empty() ? -1.0 : records.front().safetyDistance;
}
BENCHMARK(BM_CheckMeshesCold)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"placement", "point"})
    ->Unit(benchmark::kMicrosecond);

void BM_CheckMeshesCached(benchmark::State& state)
{
    Scene& scene = GetScene();
    const Ardeval::qnvCollisionQuery query;
    std::vector<Ardeval::MeshCollisionRecord> records;
    // Variant 1000 is a shift of 0.040, since 1000 % 64 = 40. The check that follows is the first
    // at this frame and runs untimed; the loop then repeats it without moving the holder.
    scene.checker.MoveMesh(scene.id, Placement(0.3f, 1000));
    scene.checker.CheckMeshes(scene.stock, records, query);
    for (auto _ : state)
    {
        scene.checker.CheckMeshes(scene.stock, records, query);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_CheckMeshesCached)->Unit(benchmark::kMicrosecond);

void BM_FclQuery(benchmark::State& state)
{
    Scene& scene = GetScene();
    const float gap = kGaps[state.range(0)];
    // The block stays at identity because its mesh is already in world coordinates; only the
    // holder moves.
    fcl::CollisionObject<double> block(scene.blockModel, fcl::Transform3<double>::Identity());
    int variant = 0;
    for (auto _ : state)
    {
        // A new object per frame shares the prebuilt model through its pointer, so the tree is not
        // built again.
        fcl::CollisionObject<double> holder(scene.holderModel, ToFcl(Placement(gap, ++variant)));
        // A positive gap asks for the distance, and anything else for a plain collision test.
        // Placements 0 and 1 thus report `distance`, and placement 2 reports `colliding`.
        if (gap > 0.0f)
        {
            fcl::DistanceRequest<double> request;
            fcl::DistanceResult<double> result;
            benchmark::DoNotOptimize(fcl::distance(&holder, &block, request, result));
            state.counters["distance"] = result.min_distance;
        }
        else
        {
            fcl::CollisionRequest<double> request;
            fcl::CollisionResult<double> result;
            benchmark::DoNotOptimize(fcl::collide(&holder, &block, request, result));
            state.counters["colliding"] = result.isCollision() ? 1.0 : 0.0;
        }
    }
}
BENCHMARK(BM_FclQuery)->DenseRange(0, 2)->ArgName("placement")->Unit(benchmark::kMicrosecond);

// Ours and FCL's query of the same placement side by side, in turns whose
// order alternates: the mean time of each and their ratio (ours / FCL).
void BM_CheckAgainstFcl(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Scene& scene = GetScene();
    const float gap = kGaps[state.range(0)];
    const Ardeval::qnvCollisionQuery query;
    std::vector<Ardeval::MeshCollisionRecord> records;
    fcl::CollisionObject<double> block(scene.blockModel, fcl::Transform3<double>::Identity());
    double ours = 0.0, peer = 0.0;
    int variant = 0;
    // Times the move and the check together, to match checkPeer, which also counts placing the
    // holder at the frame.
    const auto checkOurs = [&](const Frame& frame)
    {
        const Clock::time_point t0 = Clock::now();
        scene.checker.MoveMesh(scene.id, frame);
        scene.checker.CheckMeshes(scene.stock, records, query);
        benchmark::DoNotOptimize(records.data());
        ours += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    };
    const auto checkPeer = [&](const Frame& frame)
    {
        const Clock::time_point t0 = Clock::now();
        fcl::CollisionObject<double> holder(scene.holderModel, ToFcl(frame));
        if (gap > 0.0f)
        {
            fcl::DistanceRequest<double> request;
            fcl::DistanceResult<double> result;
            benchmark::DoNotOptimize(fcl::distance(&holder, &block, request, result));
        }
        else
        {
            fcl::CollisionRequest<double> request;
            fcl::CollisionResult<double> result;
            benchmark::DoNotOptimize(fcl::collide(&holder, &block, request, result));
        }
        peer += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    };
    for (auto _ : state)
    {
        const Frame frame = Placement(gap, ++variant);
        // Both sides see the same frame, and the order swaps each turn so that neither one gains
        // from always running second. The variant starts at 1, so FCL goes first.
        if (variant % 2 == 0)
        {
            checkOurs(frame);
            checkPeer(frame);
        }
        else
        {
            checkPeer(frame);
            checkOurs(frame);
        }
    }
    // The sums cover all iterations, so they are divided here to give microseconds per query. The
    // benchmark's own time column holds both queries together.
    const double n = double(state.iterations());
    state.counters["ours_us"] = ours / n;
    state.counters["fcl_us"] = peer / n;
    // Below 1 means ours is faster: 50 us against 200 us gives 0.25.
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}
BENCHMARK(BM_CheckAgainstFcl)->DenseRange(0, 2)->ArgName("placement")->Unit(benchmark::kMillisecond);

void BM_AddMesh(benchmark::State& state)
{
    const MeshF holder = Holder(500, 50);
    for (auto _ : state)
    {
        // A new checker each time keeps meshes from piling up across iterations. The timing
        // therefore also takes in the mesh copy and the checker's destruction.
        Checker checker;
        benchmark::DoNotOptimize(checker.AddMesh(Checker::Mesh(new MeshF(holder)), {2.0f, 0.5f, 0.0f}));
    }
}
BENCHMARK(BM_AddMesh)->Unit(benchmark::kMillisecond);

void BM_StockFromBlock(benchmark::State& state)
{
    const MeshF block = targetmeshtest::MakeHeightField(0, 0, 100, 100, 223, 223, 0, Top, true);
    for (auto _ : state)
    {
        // Uses the same block and settings as Scene, so this is the cost of the stock that the
        // query benches run against. The mesh copy and the stock's destruction are timed too.
        Ardeval::qnvExtFieldWorkpiece stock;
        stock.SetDirectionMode(true);
        stock.InitializeFromGeometry(Ardeval::qnvInitStockMesh(misc::qnAutoPointer<MeshF>(new MeshF(block))), 0.0f,
                                     Ardeval::qnvExtFieldWorkpiece::Box(), 0.1f, Ardeval::qnvExtFieldWorkpiece::Box());
        benchmark::DoNotOptimize(&stock);
    }
}
BENCHMARK(BM_StockFromBlock)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FclBuild(benchmark::State& state)
{
    // Argument 0 builds the holder and 1 the block. The mesh is made outside the loop, but
    // BuildModel's conversion to double is timed along with the tree.
    const MeshF mesh = state.range(0) == 0 ? Holder(500, 50)
                                           : targetmeshtest::MakeHeightField(0, 0, 100, 100, 223, 223, 0, Top, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildModel(mesh));
}
BENCHMARK(BM_FclBuild)->Arg(0)->Arg(1)->ArgName("block")->Unit(benchmark::kMillisecond);

void BM_OffsetMesh(benchmark::State& state)
{
    const MeshF holder = Holder(500, 50);
    for (auto _ : state)
        benchmark::DoNotOptimize(Ardeval::OffsetMesh(holder, 1.0f, 0.1f, false, nullptr));
}
// Limited to a single iteration, so the figure is one sample and not a mean.
BENCHMARK(BM_OffsetMesh)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1,000,000 triangles of a grid, one in ten repeated with its corners turned.
MeshF WithDuplicates()
{
    MeshF mesh(measures::qnUnitsFactory::Millimeters);
    // The fixed seed gives both duplicate benches the same input.
    std::mt19937 rng(5);
    // The smallest grid that suffices: 671 * 671 * 2 = 900,482 triangles, while 670 would give
    // 897,800. The size tests in the loops then stop at exactly 900,000.
    static constexpr int n = 671;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            mesh.GetPoints().push_back(P3f(float(i), float(j), float((i * 7 + j * 3) % 5)));
    const auto at = [](int i, int j) { return std::uint32_t(j * (n + 1) + i); };
    auto& triangles = mesh.GetTriangles();
    for (int j = 0; j < n && triangles.size() < 900000; ++j)
        for (int i = 0; i < n && triangles.size() < 900000; ++i)
        {
            triangles.emplace_back(at(i, j), at(i + 1, j), at(i + 1, j + 1), P3f());
            triangles.emplace_back(at(i, j), at(i + 1, j + 1), at(i, j + 1), P3f());
        }
    // The range is fixed before anything is appended, so only grid triangles are picked. One may
    // be picked more than once, but the number of distinct triangles stays 900,000.
    std::uniform_int_distribution<std::size_t> pick(0, triangles.size() - 1);
    while (triangles.size() < 1000000)
    {
        // Held by value, because emplace_back may move the array's storage while its arguments are
        // still in use.
        const auto t = triangles[pick(rng)];
        // Turning the corners from (0, 1, 2) to (1, 2, 0) keeps the winding but defeats a plain
        // comparison of index triples.
        triangles.emplace_back(t.indices[1], t.indices[2], t.indices[0], P3f());
    }
    return mesh;
}

void BM_RemoveDuplicateTriangles(benchmark::State& state)
{
    const MeshF input = WithDuplicates();
    for (auto _ : state)
    {
        // The call removes triangles in place, so each iteration needs a fresh copy or it would
        // find no duplicates after the first. The copy is kept out of the timing.
        state.PauseTiming();
        MeshF mesh = input;
        state.ResumeTiming();
        Ardeval::RemoveDuplicateTriangles(mesh);
        benchmark::DoNotOptimize(mesh.GetTriangles().data());
    }
}
BENCHMARK(BM_RemoveDuplicateTriangles)->Unit(benchmark::kMillisecond);

// Hashes the bit patterns of nine coordinates one after the other. Keys that compare equal must
// have equal bits, which holds here because the grid's coordinates are whole numbers from zero up.
struct TripleHash
{
    std::size_t operator()(const std::array<float, 9>& k) const
    {
        std::size_t h = 1469598103934665603ull;
        for (const float f : k)
        {
            // memcpy reads the float's bits without breaking the aliasing rules.
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f, 4);
            h = (h ^ bits) * 1099511628211ull;
        }
        return h;
    }
};

// The yardstick: the same keep-the-first rule through a hash set of sorted corners.
void BM_HashSetYardstick(benchmark::State& state)
{
    const MeshF input = WithDuplicates();
    for (auto _ : state)
    {
        // Starts empty in every iteration, so its allocation, filling and release are all timed.
        // Reserving for every triangle avoids rehashing on the way.
        std::unordered_set<std::array<float, 9>, TripleHash> seen;
        seen.reserve(input.GetTriangles().size());
        std::size_t kept = 0;
        for (const auto& t : input.GetTriangles())
        {
            std::array<P3f, 3> c = {input.GetPoints()[t.indices[0]], input.GetPoints()[t.indices[1]],
                                    input.GetPoints()[t.indices[2]]};
            // Ordering the corners by x, then y, then z gives (a, b, c) and (b, c, a) the same
            // key. Triangles of opposite winding would match as well.
            std::sort(c.begin(), c.end(), [](const P3f& a, const P3f& b)
                      { return std::make_tuple(a.x, a.y, a.z) < std::make_tuple(b.x, b.y, b.z); });
            // `second` is true only for the first triangle with a given key, so `kept` ends at
            // 900,000 of the 1,000,000.
            kept += seen.insert({c[0].x, c[0].y, c[0].z, c[1].x, c[1].y, c[1].z, c[2].x, c[2].y, c[2].z}).second;
        }
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(BM_HashSetYardstick)->Unit(benchmark::kMillisecond);
} // namespace
