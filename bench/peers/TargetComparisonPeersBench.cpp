// The yardstick of the target comparison: the cases of
// bench/TargetComparisonBench.cpp in this binary, and over exactly the same
// nail end points and target, CGAL's AABB tree with accelerated distance
// queries (closest point and primitive) on 1 and 8 threads, plus CGAL's
// Side_of_triangle_mesh with it for the like-for-like signed answer; and
// the same closest-point queries over the 1001 x 1001 nail tops of the
// 3-axis stock. The summary adds the comparers' passes against CGAL's
// queries.
#include "TargetComparisonJob.h"

#define CGAL_DISABLE_ROUNDING_MATH_CHECK
#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace targetcomparisonjob;
using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<K::Point_3>;
using Primitive = CGAL::AABB_face_graph_triangle_primitive<SurfaceMesh>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, Primitive>>;
using Side = CGAL::Side_of_triangle_mesh<SurfaceMesh, K>;

// The tree's primitives refer back into `mesh`, so the mesh must stay in place and unchanged once
// the tree is built. Declaring `mesh` before `tree` also matters: members are destroyed in reverse
// order, so the tree goes first.
struct Peer
{
    explicit Peer(const std::vector<P3f>& at)
    {
        const MeshF& target = TheTarget();
        std::vector<SurfaceMesh::Vertex_index> vertices;
        // Vertex handles are collected in point order, so a triangle's index k finds its vertex as
        // `vertices[k]` in the faces below.
        for (const P3f& p : target.GetPoints())
            vertices.push_back(mesh.add_vertex(K::Point_3(p.x, p.y, p.z)));
        for (const auto& t : target.GetTriangles())
            mesh.add_face(vertices[t.indices[0]], vertices[t.indices[1]], vertices[t.indices[2]]);
        tree = std::make_unique<Tree>(faces(mesh).first, faces(mesh).second, mesh);
        // Builds a search structure that gives each query a nearby starting point, so that far
        // branches of the tree are discarded early.
        tree->accelerate_distance_queries();
        for (const P3f& p : at)
            points.emplace_back(p.x, p.y, p.z);
    }
    SurfaceMesh mesh;
    std::unique_ptr<Tree> tree;
    std::vector<K::Point_3> points;
};

Peer& ThePeer()
{
    // Built on the first call and then shared by every thread count. The benchmarks fetch it
    // before their timed work, which keeps mesh and tree construction out of the results.
    static Peer peer(TheJob().points);
    return peer;
}

// The tree over the same target, asked at the 3-axis stock's nail tops.
Peer& TheFieldPeer()
{
    static Peer peer(TheFieldJob().points);
    return peer;
}

// Files the totals under the name and thread count, for example "cgal-signed/8", the form of key
// that PeerRatios looks up. The rate counts ThePeer's points, so it holds only for a benchmark
// that queries exactly those.
void Record(benchmark::State& state, const std::string& name, double total, double processor)
{
    RecordSeconds(name + "/" + std::to_string(state.range(0)), total, processor,
                  static_cast<double>(state.iterations()));
    state.counters["points/s"] = benchmark::Counter(static_cast<double>(ThePeer().points.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// The callable given to TimePointLoop answers for one point index. The query also finds the
// nearest primitive, but only the z of the closest point is returned.
void ClosestPointCase(benchmark::State& state, Peer& peer, const char* name)
{
    TimePointLoop(
        state, name,
        [&peer](std::size_t k)
        { return CGAL::to_double(peer.tree->closest_point_and_primitive(peer.points[k]).first.z()); },
        static_cast<std::int64_t>(peer.points.size()));
}

void BM_CgalClosestPoint(benchmark::State& state)
{
    ClosestPointCase(state, ThePeer(), "cgal");
}

void BM_CgalFieldClosestPoint(benchmark::State& state)
{
    ClosestPointCase(state, TheFieldPeer(), "field-cgal");
}

// Closest point and the side of the closed mesh: each thread its own side
// tester (it keeps state of its own while it answers).
void BM_CgalSignedDistance(benchmark::State& state)
{
    Peer& peer = ThePeer();
    const int threads = static_cast<int>(state.range(0));
    const std::int64_t n = static_cast<std::int64_t>(peer.points.size());
    // One tester per possible thread number, made before the clock starts; all of them share the
    // one tree. The team has at most `threads` members, so the thread number always indexes within
    // `sides`.
    std::vector<std::unique_ptr<Side>> sides;
    for (int t = 0; t < threads; ++t)
        sides.emplace_back(new Side(*peer.tree));
    double total = 0.0, processor = 0.0;
    for (auto _ : state)
    {
        double sum = 0.0;
        const double s = Time(
            [&]
            {
#pragma omp parallel num_threads(threads) reduction(+ : sum)
                {
                    const Side& side = *sides[static_cast<std::size_t>(omp_get_thread_num())];
#pragma omp for schedule(dynamic, 1024)
                    for (std::int64_t k = 0; k < n; ++k)
                    {
                        const K::Point_3& p = peer.points[static_cast<std::size_t>(k)];
                        const double d = std::sqrt(CGAL::to_double(peer.tree->squared_distance(p)));
                        // The tree gives only an unsigned distance; the side test supplies the
                        // sign. A squared distance of 0.25 becomes -0.5 inside and 0.5 outside,
                        // and a point on the surface takes the positive branch.
                        sum += side(p) == CGAL::ON_BOUNDED_SIDE ? -d : d;
                    }
                }
            });
        benchmark::DoNotOptimize(sum);
        // The cases are registered with manual time, so the reported duration is what is set here.
        state.SetIterationTime(s);
        total += s;
        processor += LastProcessorSeconds();
    }
    Record(state, "cgal-signed", total, processor);
}

void PeerRatios()
{
    const auto& s = Seconds();
    const auto ratio = [&s](const char* label, const char* a, const char* b)
    {
        // Both keys are tested before `at`, which would throw on a missing one, so a filtered run
        // just prints fewer lines. The result is a over b: 2 s against 4 s prints 0.50, meaning a
        // took half the time.
        if (s.count(a) != 0 && s.count(b) != 0 && s.at(b) > 0)
            std::printf("  %-66s %8.2f\n", label, s.at(a) / s.at(b));
    };
    ratio("signed pass / CGAL closest point, 1 thread (goal < 1)", "signed/1", "cgal/1");
    ratio("signed pass / CGAL closest point, 8 threads", "signed/8", "cgal/8");
    ratio("signed pass / CGAL closest point and side, 1 thread", "signed/1", "cgal-signed/1");
    ratio("signed pass / CGAL closest point and side, 8 threads", "signed/8", "cgal-signed/8");
    ratio("CGAL closest point 1 thread / 8 threads", "cgal/1", "cgal/8");
    // Here the 8-thread figure is on top, unlike the speed-up line above: 1.00 means that
    // threading cost no extra processor time.
    ratio("  its processor time on 8 threads / on 1 thread", "cpu cgal/8", "cpu cgal/1");
    ratio("3-axis pass / CGAL closest point on the tops, 1 thread (goal < 1)", "field/1", "field-cgal/1");
    ratio("3-axis pass / CGAL closest point on the tops, 8 threads", "field/8", "field-cgal/8");
    ratio("plain distance loop / CGAL closest point on the tops, 1 thread", "field-plain/1", "field-cgal/1");
    ratio("CGAL closest point on the tops 1 thread / 8 threads", "field-cgal/1", "field-cgal/8");
}

// The comma expression registers the hook during static initialisation and yields true; the
// variable exists for that side effect.
const bool kHooked = (SummaryHooks().push_back(PeerRatios), true);

// Each argument becomes `state.range(0)` and thus the key's suffix. PeerRatios names "/1" and "/8"
// literally, so a change of thread counts must be made there too.
void Threads(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}
} // namespace

BENCHMARK(BM_CgalClosestPoint)->Apply(Threads);
BENCHMARK(BM_CgalSignedDistance)->Apply(Threads);
BENCHMARK(BM_CgalFieldClosestPoint)->Apply(Threads);
