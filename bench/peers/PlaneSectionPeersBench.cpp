// CGAL's Polygon_mesh_slicer on the pocket stock's triangles, copied into a
// CGAL::Surface_mesh before the timing, side by side with SliceMeshByPlanes
// on the same mesh: one plane at z = 19 (CGAL's AABB tree built inside the
// timed call) and 100 planes z = 0.1 to 19.9 (one tree for all), each
// iteration running both, with the ratios against the goals.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <meshtools/qnvOpenMeshTypes.h>
#include <qnArdevalCore/triangulation/qnvPlaneSections.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_slicer.h>
#include <CGAL/Surface_mesh.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

namespace planartriangulationbench
{
Ardeval::qnvOpenMesh& PocketMesh();
}

namespace planesectionpeersbench
{
namespace
{
using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<K::Point_3>;
using Slicer = CGAL::Polygon_mesh_slicer<SurfaceMesh, K>;
using Polylines = std::vector<std::vector<K::Point_3>>;

struct Peer
{
    SurfaceMesh mesh;
    // Faces that did not get into the CGAL mesh. Its slices run without them, so the count is
    // reported beside the times.
    std::size_t refused = 0;
};

Peer& CgalMesh()
{
    // The copy is made once, on the first call, and shared by all later runs.
    static std::unique_ptr<Peer> peer = []
    {
        auto p = std::make_unique<Peer>();
        const Ardeval::qnvOpenMesh& source = planartriangulationbench::PocketMesh();
        // Maps an OpenMesh vertex index to its CGAL index by position, so the vertices must be
        // visited in the order 0, 1, 2 and so on.
        std::vector<SurfaceMesh::Vertex_index> vertices;
        vertices.reserve(source.n_vertices());
        for (const auto v : source.vertices())
        {
            const auto& q = source.point(v);
            vertices.push_back(p->mesh.add_vertex(K::Point_3(q[0], q[1], q[2])));
        }
        for (const auto f : source.faces())
        {
            std::vector<SurfaceMesh::Vertex_index> corners;
            for (const auto v : source.fv_range(f))
                corners.push_back(vertices[std::size_t(v.idx())]);
            // The size test comes first, so corners[2] is never read from a shorter face. add_face
            // returns the null face when the new face would break the mesh's topology.
            if (corners.size() != 3 || p->mesh.add_face(corners[0], corners[1], corners[2]) == SurfaceMesh::null_face())
                ++p->refused;
        }
        return p;
    }();
    return *peer;
}

void BM_PlaneSectionsBesideCgal(benchmark::State& state)
{
    const Ardeval::qnvOpenMesh& mesh = planartriangulationbench::PocketMesh();
    Peer& peer = CgalMesh();
    const bool hundred = state.range(0) == 1;
    const int threads = int(state.range(1));
    std::vector<float> offsets;
    if (hundred)
        for (int k = 0; k < 100; ++k)
            offsets.push_back(0.1f + 0.19797979f * float(k));
    else
        offsets.push_back(19.0f);
    double ours = 0.0, cgal = 0.0;
    std::size_t ourContours = 0, cgalPolylines = 0;
    // The thread count is a process-wide setting here: it is changed for our part only and put
    // back before CGAL's part, so it is also restored when the loop ends.
    const int saved = omp_get_max_threads();
    for (auto _ : state)
    {
        omp_set_num_threads(threads);
        double start = omp_get_wtime();
        const auto result = Ardeval::SliceMeshByPlanes(mesh, cadcam::qnTPoint3d<float>(0, 0, 1), offsets, 0.005f);
        ours += omp_get_wtime() - start;
        // Reset in each iteration, so the counter shows the contours of one pass and not a running
        // sum.
        ourContours = 0;
        for (const auto& plane : *result)
            ourContours += plane.size();
        omp_set_num_threads(saved);
        start = omp_get_wtime();
        // The constructor builds the AABB tree, so its cost is timed once per iteration and, with
        // 100 planes, spread over all of them.
        Slicer slicer(peer.mesh);
        Polylines polylines;
        // CGAL's plane is ax + by + cz + d = 0, so the height z = 19 is passed as d = -19. The
        // polylines of all planes are appended to one list.
        for (const float z : offsets)
            slicer(K::Plane_3(0, 0, 1, -double(z)), std::back_inserter(polylines));
        cgal += omp_get_wtime() - start;
        cgalPolylines = polylines.size();
        benchmark::DoNotOptimize(polylines.data());
    }
    // Planes cut in total, for example 5 iterations of 100 planes = 500, which makes the times
    // below per plane.
    const double n = double(state.iterations()) * double(offsets.size());
    state.counters["ours_ms_per_plane"] = 1e3 * ours / n;
    state.counters["cgal_ms_per_plane"] = 1e3 * cgal / n;
    state.counters["ours_over_cgal"] = cgal > 0.0 ? ours / cgal : 0.0;
    state.counters["our_top_contours"] = double(ourContours);
    state.counters["cgal_polylines"] = double(cgalPolylines);
    state.counters["cgal_refused_faces"] = double(peer.refused);
    // The ratio allowed: at most 3 for the hundred planes and 1 for the single one. It decides
    // only the printed word; missing it does not fail the run.
    const double goal = hundred ? 3.0 : 1.0;
    std::printf("%s: ours %.2f ms per plane on %d threads, CGAL %.2f ms; ratio %.2f (goal <= %.0f: %s)\n",
                hundred ? "100 planes" : "1 plane", 1e3 * ours / n, threads, 1e3 * cgal / n,
                cgal > 0.0 ? ours / cgal : 0.0, goal, cgal > 0.0 && ours / cgal <= goal ? "met" : "not met");
}
// The pairs are {hundred, threads}: one plane on 1 thread, then 100 planes on 8. Real time is used
// because the main thread's CPU time would leave out the other OpenMP threads; it covers our part
// and CGAL's together, so the separate figures are in the counters.
BENCHMARK(BM_PlaneSectionsBesideCgal)->Args({0, 1})->Args({1, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
} // namespace planesectionpeersbench
