// Convex and complex collision queries per second: GJK intersect (cold, and
// with the separating axis of the previous call kept warm) and closest points
// on random placed pairs of spheres, boxes and polytopes of 8, 64 and 512
// points, with the average GJK iteration count; polyhedron support queries
// against the linear scan at 10^4 points; a mesh of about 10^5 triangles
// against a sphere and against a second mesh.
#include <collision/api/ShapeApi.h>
#include <collision/complex/Complex.h>
#include <collision/complex/ComplexQueries.h>
#include <collision/queries/ConvexQueries.h>
#include <collision/shapes/CompoundShapes.h>
#include <collision/shapes/ConvexShapes.h>
#include <collision/shapes/Polyhedron.h>
#include <collision/shapes/VertexBase.h>
#include <collision/shapes/VertexShapes.h>

#include <misc/qnConstants.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using misc::kPi;
// Pairs per kind, and so the queries in one pass of the timed loops below. Each pair uses two
// consecutive shapes, so 2048 shapes are built.
constexpr int kPairs = 1024;

// Three independent normal draws have a joint density that depends only on their length, so
// dividing by the length leaves every direction equally likely. The distribution object is new on
// each call, so the result depends on nothing but the generator's state.
DT_Vec3 RandomUnit(std::mt19937_64& random)
{
    std::normal_distribution<double> normal;
    const DT_Vec3 v(normal(random), normal(random), normal(random));
    return v / Length(v);
}

// Four normal draws scaled to length one form a uniformly distributed unit quaternion (x, y, z,
// w), which is then written out as a matrix.
DT_Basis RandomRotation(std::mt19937_64& random)
{
    std::normal_distribution<double> normal;
    double x = normal(random), y = normal(random), z = normal(random), w = normal(random);
    const double l = std::sqrt(x * x + y * y + z * z + w * w);
    x /= l;
    y /= l;
    z /= l;
    w /= l;
    DT_Basis m;
    // These formulas give a pure rotation only for a unit quaternion, hence the divisions above.
    // With x = y = 0 and z = w = sqrt(1/2), the rows become (0, -1, 0), (1, 0, 0) and (0, 0, 1), a
    // quarter turn about z.
    m.row[0] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)};
    m.row[1] = {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)};
    m.row[2] = {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)};
    return m;
}

// Counts support queries to give the iteration count (two per iteration).
class Counting : public DT_Convex
{
public:
    // Keeps a reference only, so the wrapped shape must outlive this object.
    explicit Counting(const DT_Convex& shape) : m_shape(shape) {}
    DT_Vec3 Support(const DT_Vec3& v) const override
    {
        ++calls;
        return m_shape.Support(v);
    }
    // Mutable because Support is const in the base class.
    mutable long calls = 0;

private:
    const DT_Convex& m_shape;
};

// Placed shape pairs of one kind, about half of them overlapping.
struct Pairs
{
    std::vector<std::unique_ptr<DT_Convex>> shapes;
    // Growing this outer vector moves the inner ones, which keep their heap buffers, so the
    // pointers taken from earlier clouds stay valid. The same holds for the index lists.
    std::vector<std::vector<DT_Vec3>> clouds;
    std::vector<std::unique_ptr<DT_VertexBase>> bases;
    std::vector<std::vector<std::uint32_t>> indices;
    std::vector<DT_Xform> placements;
    std::vector<std::unique_ptr<DT_Transform>> placed;
    // One axis per pair, carried from one intersect call to the next. The warm runs depend on it
    // surviving between iterations.
    std::vector<DT_Vec3> axes;

    // The argument selects the kind of shape and also seeds the generator, so each kind gets its
    // own repeatable sequence: 8 points gives seed 25.
    explicit Pairs(int points)
    {
        std::mt19937_64 random(static_cast<std::uint64_t>(points) + 17);
        std::uniform_real_distribution<double> size(0.5, 1.5);
        placements.reserve(2 * kPairs);
        for (int k = 0; k < 2 * kPairs; ++k)
        {
            if (points == 0)
                shapes.emplace_back(new DT_Sphere(size(random)));
            else if (points == 1)
                shapes.emplace_back(new DT_Box(2 * size(random), 2 * size(random), 2 * size(random)));
            else
            {
                // Points lie 0.5 to 1.5 from the centre in random directions, so some can fall
                // inside the hull of the others.
                std::vector<DT_Vec3> cloud;
                for (int i = 0; i < points; ++i)
                    cloud.push_back(RandomUnit(random) * size(random));
                clouds.push_back(std::move(cloud));
                bases.emplace_back(new DT_VertexBase(clouds.back().data(), 0));
                indices.emplace_back(points);
                for (int i = 0; i < points; ++i)
                    indices.back()[i] = static_cast<std::uint32_t>(i);
                shapes.emplace_back(new DT_Polytope(*bases.back(), static_cast<std::uint32_t>(points),
                                                    indices.back().data()));
            }
            DT_Xform x;
            x.basis = RandomRotation(random);
            // Even entries stay at the origin and odd ones move 0.5 to 4 away, which makes that
            // the distance between the centres of a pair. For spheres the radii add up to 2 on
            // average, so about (2 - 0.5) / 3.5 = 43 % of the pairs overlap.
            x.origin = k % 2 == 0
                           ? DT_Vec3()
                           : RandomUnit(random) * std::uniform_real_distribution<double>(0.5, 4)(random);
            x.type = 3;
            placements.push_back(x);
        }
        // Runs once shapes and placements are complete, so no later growth of either vector can
        // move an element a transform was built from.
        for (int k = 0; k < 2 * kPairs; ++k)
            placed.emplace_back(new DT_Transform(placements[k], *shapes[k]));
        axes.assign(kPairs, DT_Vec3());
    }
    // Pair k is entries 2k and 2k + 1: this one sits at the origin, its partner is displaced.
    const DT_Convex& A(int k) const { return *placed[2 * k]; }
    const DT_Convex& B(int k) const { return *placed[2 * k + 1]; }

    // Repeats the queries through counting wrappers and averages the support calls made on the
    // first shape. Each iteration asks both shapes once, so that count alone is the iteration
    // count. It works on its own axes and leaves the members untouched.
    double Iterations(bool warm, bool distance)
    {
        long calls = 0;
        std::vector<DT_Vec3> v(kPairs);
        for (int round = 0; round < (warm ? 2 : 1); ++round)
        {
            // A warm run makes two rounds: the first only fills the axes, and this reset drops its
            // calls so that the second alone is counted.
            calls = 0;
            for (int k = 0; k < kPairs; ++k)
            {
                const Counting a(A(k));
                const Counting b(B(k));
                if (distance)
                {
                    DT_Vec3 pa;
                    DT_Vec3 pb;
                    closest_points(a, b, DBL_MAX, pa, pb);
                }
                else
                {
                    if (!warm)
                        v[k] = DT_Vec3();
                    intersect(a, b, v[k]);
                }
                calls += a.calls;
            }
        }
        return static_cast<double>(calls) / kPairs;
    }
};

// Builds the pairs of a kind on first use and shares them between benchmarks. Any count other than
// 0, 1, 8 and 64 lands in the last slot, whose contents are fixed by the first such count, so a
// further size needs a slot of its own.
Pairs& PairsOf(int points)
{
    static std::unique_ptr<Pairs> cache[5];
    const int slot = points == 0 ? 0 : points == 1 ? 1 : points == 8 ? 2 : points == 64 ? 3 : 4;
    if (!cache[slot])
        cache[slot].reset(new Pairs(points));
    return *cache[slot];
}

void BM_Intersect(benchmark::State& state)
{
    Pairs& pairs = PairsOf(static_cast<int>(state.range(0)));
    const bool warm = state.range(1) != 0;
    int hits = 0;
    for (auto _ : state)
        for (int k = 0; k < kPairs; ++k)
        {
            // A cold query starts from the zero vector. A warm one starts from the axis this same
            // pair left behind in the previous pass.
            if (!warm)
                pairs.axes[k] = DT_Vec3();
            hits += intersect(pairs.A(k), pairs.B(k), pairs.axes[k]);
        }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kPairs);
    // Evaluated after the timed loop, so the counting wrappers add nothing to the measured time.
    state.counters["iterations"] = pairs.Iterations(warm, false);
}
// Kind: 0 spheres, 1 boxes, else polytopes of that many points.
BENCHMARK(BM_Intersect)->ArgsProduct({{0, 1, 8, 64, 512}, {0, 1}})->ArgNames({"kind", "warm"});

void BM_ClosestPoints(benchmark::State& state)
{
    Pairs& pairs = PairsOf(static_cast<int>(state.range(0)));
    double sum = 0;
    for (auto _ : state)
        for (int k = 0; k < kPairs; ++k)
        {
            DT_Vec3 pa;
            DT_Vec3 pb;
            sum += closest_points(pairs.A(k), pairs.B(k), DBL_MAX, pa, pb);
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kPairs);
    // One cold round in distance mode; closest_points takes no axis to carry over.
    state.counters["iterations"] = pairs.Iterations(false, true);
}
BENCHMARK(BM_ClosestPoints)->ArgsProduct({{0, 1, 8, 64, 512}})->ArgNames({"kind"});

// 10^4 points in a ball (few on the hull) or on a sphere (all on it).
struct Cloud
{
    std::vector<DT_Vec3> points;
    std::vector<std::uint32_t> indices;
    std::unique_ptr<DT_VertexBase> base;
    std::unique_ptr<DT_Polytope> polytope;
    std::unique_ptr<DT_Polyhedron> polyhedron;
    std::vector<DT_Vec3> directions;

    explicit Cloud(bool surface)
    {
        std::mt19937_64 random(5);
        for (int i = 0; i < 10000; ++i)
        {
            // The cube root spreads the points evenly over the ball's volume, since the volume
            // within r grows as r cubed. A draw of 0.125 gives r = 1: half the radius holds an
            // eighth of the volume.
            const double r =
                surface ? 2 : 2 * std::cbrt(std::uniform_real_distribution<double>(0.01, 1)(random));
            points.push_back(RandomUnit(random) * r);
            indices.push_back(static_cast<std::uint32_t>(i));
        }
        // The base takes the raw array, so it is made only after the last push_back; growth of the
        // vector would move the points.
        base.reset(new DT_VertexBase(points.data(), 0));
        polytope.reset(new DT_Polytope(*base, 10000, indices.data()));
        // Both shapes use the same base and indices, so their timings differ by search method
        // alone.
        polyhedron.reset(new DT_Polyhedron(*base, 10000, indices.data()));
        for (int i = 0; i < 4096; ++i)
            directions.push_back(RandomUnit(random));
    }
};

// Both clouds are built on the first call, whichever is asked for. Callers fetch theirs before the
// timed loop.
Cloud& SharedCloud(bool surface)
{
    static Cloud ball(false);
    static Cloud sphere(true);
    return surface ? sphere : ball;
}

void BM_SupportAt10000Points(benchmark::State& state)
{
    Cloud& cloud = SharedCloud(state.range(1) != 0);
    // The two operands have different types, so one is cast to the common base for the conditional
    // to compile.
    const DT_Convex& shape =
        state.range(0) != 0 ? static_cast<const DT_Convex&>(*cloud.polyhedron) : *cloud.polytope;
    double sum = 0;
    for (auto _ : state)
        for (const DT_Vec3& v : cloud.directions)
            sum += shape.SupportValue(v);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cloud.directions.size()));
    // Both counters describe the polyhedron, even when the polytope is being timed.
    state.counters["hull vertices"] = cloud.polyhedron->GetVertexCount();
    state.counters["layers"] = cloud.polyhedron->GetLayerCount(cloud.polyhedron->GetStartVertex());
}
// 0: the linear-scan polytope, 1: the polyhedron's walk; points in a ball
// (surface 0) or on a sphere (surface 1).
BENCHMARK(BM_SupportAt10000Points)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"polyhedron", "surface"});

void BM_BuildPolyhedronAt10000Points(benchmark::State& state)
{
    Cloud& cloud = SharedCloud(state.range(0) != 0);
    for (auto _ : state)
    {
        // The polyhedron is destroyed at the end of each pass, so the time covers building and
        // destruction.
        DT_Polyhedron polyhedron(*cloud.base, 10000, cloud.indices.data());
        benchmark::DoNotOptimize(polyhedron.GetVertexCount());
    }
}
BENCHMARK(BM_BuildPolyhedronAt10000Points)->Arg(0)->Arg(1)->ArgName("surface")->Unit(benchmark::kMillisecond);

// A wavy sheet of 2 x 224 x 224 = 100352 triangles over [-10, 10]^2, and a
// closed ball of 800 triangles.
struct Meshes
{
    // The vertex bases are created from these arrays, so the vectors stay here as members and must
    // not change size afterwards.
    std::vector<DT_Vec3> sheetPoints;
    std::vector<DT_Vec3> ballPoints;
    DT_VertexBaseHandle sheetBase;
    DT_VertexBaseHandle ballBase;
    DT_ShapeHandle sheet;
    DT_ShapeHandle ball;
    std::vector<DT_Xform> spots;

    // DT_VertexIndices names no shape: the triangles go to the one opened by DT_NewComplexShape
    // until DT_EndComplexShape closes it. Two builds must therefore not be interleaved. The caller
    // owns the returned handle.
    static DT_ShapeHandle Build(DT_VertexBaseHandle base,
                                const std::vector<std::array<DT_Index, 3>>& triangles)
    {
        const DT_ShapeHandle shape = DT_NewComplexShape(base);
        for (const auto& t : triangles)
            DT_VertexIndices(3, t.data());
        DT_EndComplexShape();
        return shape;
    }

    Meshes()
    {
        const int n = 225;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                // Dividing by n - 1 puts the first point at -10 and the last, i = 224, exactly at
                // 10.
                const double x = -10 + 20.0 * i / (n - 1);
                const double y = -10 + 20.0 * j / (n - 1);
                sheetPoints.push_back({x, y, 0.5 * std::sin(x) * std::cos(y)});
            }
        std::vector<std::array<DT_Index, 3>> sheetTriangles;
        // Row-major index into the sheet's points: at(2, 1) is 227.
        const auto at = [](int i, int j) { return static_cast<DT_Index>(j * n + i); };
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i)
            {
                // Each grid square is split along the diagonal from (i, j) to (i + 1, j + 1), and
                // both halves are wound counter-clockwise seen from above.
                sheetTriangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                sheetTriangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        const int rings = 20;
        const int segments = 20;
        // The bound is inclusive, giving 21 rows of 20 points. The first and last rows shrink to
        // the poles, so one triangle of each pair next to a pole has practically no area.
        for (int i = 0; i <= rings; ++i)
            for (int j = 0; j < segments; ++j)
            {
                const double theta = kPi * i / rings;
                const double phi = 2 * kPi * j / segments;
                ballPoints.push_back(DT_Vec3(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                             std::cos(theta)) *
                                     0.75);
            }
        std::vector<std::array<DT_Index, 3>> ballTriangles;
        for (int i = 0; i < rings; ++i)
            for (int j = 0; j < segments; ++j)
            {
                const DT_Index a = static_cast<DT_Index>(i * segments + j);
                const DT_Index b = static_cast<DT_Index>((i + 1) * segments + j);
                // The modulo joins the last segment to the first without duplicate seam points: i
                // = 0, j = 19 gives a = 19, b = 39, c = 20, d = 0.
                const DT_Index c = static_cast<DT_Index>((i + 1) * segments + (j + 1) % segments);
                const DT_Index d = static_cast<DT_Index>(i * segments + (j + 1) % segments);
                ballTriangles.push_back({a, b, c});
                ballTriangles.push_back({a, c, d});
            }
        sheetBase = DT_NewVertexBase(sheetPoints.data(), 0);
        ballBase = DT_NewVertexBase(ballPoints.data(), 0);
        sheet = Build(sheetBase, sheetTriangles);
        ball = Build(ballBase, ballTriangles);
        std::mt19937_64 random(9);
        // At most 9 from the centre, a ball of radius 0.75 stays within the sheet's edge at 10. At
        // height 1.2 it reaches down to 0.45 and can touch only near a crest of 0.5, so the spots
        // mix hits and misses.
        std::uniform_real_distribution<double> across(-9, 9);
        std::uniform_real_distribution<double> up(-1.2, 1.2);
        for (int k = 0; k < 1024; ++k)
        {
            DT_Xform x;
            x.basis = RandomRotation(random);
            // Braces fix the order of the three draws, so the coordinates are taken as x, y, z.
            x.origin = {across(random), across(random), up(random)};
            x.type = 3;
            spots.push_back(x);
        }
    }
};

Meshes& SharedMeshes()
{
    static Meshes meshes;
    return meshes;
}

// A non-zero return ends the query, so at most one contact is reported.
class FirstContact : public DT_PartReporter
{
public:
    int Report(DT_Index, DT_Index, const DT_Vec3&, const DT_Vec3&) override { return 1; }
};

// Returning zero lets the query go on. The count runs over all queries made with this object.
class AllContacts : public DT_PartReporter
{
public:
    int Report(DT_Index, DT_Index, const DT_Vec3&, const DT_Vec3&) override
    {
        ++count;
        return 0;
    }
    long count = 0;
};

// The cast is unchecked: pass only handles that come from DT_NewComplexShape.
const DT_Complex& ComplexOf(DT_ShapeHandle h)
{
    return *reinterpret_cast<const DT_Complex*>(h);
}

// Range 0: stop at the first contact (1) or report every contact (0).
template <typename Query> void RunMeshQueries(benchmark::State& state, double triangles, Query query)
{
    Meshes& meshes = SharedMeshes();
    const bool first = state.range(0) != 0;
    FirstContact stop;
    AllContacts all;
    DT_PartReporter& reporter = first ? static_cast<DT_PartReporter&>(stop) : all;
    int hits = 0;
    for (auto _ : state)
        for (const DT_Xform& spot : meshes.spots)
            hits += query(spot, reporter);
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(meshes.spots.size()));
    state.counters["triangles"] = triangles;
    // The count spans the whole run, so it is divided by passes times spots: 3 passes over 1024
    // spots are 3072 queries. With the stopping reporter it would stay zero, so the counter is
    // left out.
    if (!first)
        state.counters["contacts per query"] =
            static_cast<double>(all.count) / (state.iterations() * meshes.spots.size());
}

void BM_MeshAgainstSphere(benchmark::State& state)
{
    const Meshes& meshes = SharedMeshes();
    const DT_Sphere sphere(0.75);
    RunMeshQueries(state, ComplexOf(meshes.sheet).GetCount(),
                   [&](const DT_Xform& spot, DT_PartReporter& reporter)
                   {
                       // The sheet stays at the default placement and the sphere moves. The
                       // transform is built inside the timed part, and the axis is new for each
                       // query, so nothing is carried between spots.
                       const DT_Transform placed(spot, sphere);
                       DT_Vec3 v;
                       return intersect(ComplexOf(meshes.sheet), DT_Xform(), 0, placed, v, reporter);
                   });
}
BENCHMARK(BM_MeshAgainstSphere)->Arg(1)->Arg(0)->ArgName("first");

void BM_MeshAgainstMesh(benchmark::State& state)
{
    const Meshes& meshes = SharedMeshes();
    RunMeshQueries(state, ComplexOf(meshes.sheet).GetCount() + ComplexOf(meshes.ball).GetCount(),
                   [&](const DT_Xform& spot, DT_PartReporter& reporter)
                   {
                       // A new axis for each spot here too; the ball mesh takes the spot's
                       // placement and the sheet stays put.
                       DT_Vec3 v;
                       return intersect(ComplexOf(meshes.sheet), DT_Xform(), 0, ComplexOf(meshes.ball), spot,
                                        0, v, reporter);
                   });
}
BENCHMARK(BM_MeshAgainstMesh)->Arg(1)->Arg(0)->ArgName("first");

void BM_BuildMeshTree(benchmark::State& state)
{
    Meshes& meshes = SharedMeshes();
    std::vector<std::array<DT_Index, 3>> triangles;
    // Must equal the grid size used in Meshes, because the indices refer to that sheet's vertex
    // base. The first square gives {0, 1, 226} and {0, 226, 225}.
    const int n = 225;
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i)
        {
            const DT_Index a = static_cast<DT_Index>(j * n + i);
            triangles.push_back({a, a + 1, a + n + 1});
            triangles.push_back({a, a + n + 1, a + n});
        }
    for (auto _ : state)
    {
        const DT_ShapeHandle shape = Meshes::Build(meshes.sheetBase, triangles);
        benchmark::DoNotOptimize(shape);
        // Deleting within the loop keeps memory from growing with the iteration count, and its
        // cost is part of the measured time.
        DT_DeleteShape(shape);
    }
}
BENCHMARK(BM_BuildMeshTree)->Unit(benchmark::kMillisecond);
} // namespace
