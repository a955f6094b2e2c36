// The mesh rasterisers on a closed tool mesh of 20,000 triangles: its volume
// into an 80 mm three-direction field segment at 0.1 mm (641,601 nails per
// direction) with 1, 4 and 8 interleaving divisions in parallel, the scan
// template alone into one direction on one thread, and the list surfaces'
// depth rasteriser over the same triangles into one surface.
// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: g++ reports it once inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "MeshRasterBenchMesh.h"

#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldRasterizer.h>
#include <qnArdevalCore/meshcut/qnvMeshVolumeSubtractor.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvListSurfaceSegment.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace meshrasterbench
{
namespace
{
using namespace Ardeval;
using P = cadcam::qnTPoint3d<float>;

// Sums the list lengths of the nails in all three directions. Each direction's segment has its own
// offset and size, so the loops run in field indices, from the offset up to but not including
// offset plus count.
std::size_t Elements(const qnvExtFieldSegment& segment)
{
    std::size_t count = 0;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurfaceSegment& s = segment.GetSegment(d);
        for (std::int32_t j = s.GetJOffset(); j < s.GetJOffset() + s.GetCountV(); ++j)
            for (std::int32_t i = s.GetIOffset(); i < s.GetIOffset() + s.GetCountU(); ++i)
                count += s.GetNail(i, j)->size();
    }
    return count;
}

// Has to match Axis(): 801 nails at 0.1 mm span (801 - 1) x 0.1 = 80 mm along each axis.
const cadcam::qn3dBoundingBox<float> kBox(P(0.0f, 0.0f, 0.0f), P(80.0f, 80.0f, 80.0f));

// Each iteration rasterises into a segment of its own, so the element count doesn't depend on how
// many iterations the library chooses. Building, counting and destroying that segment happen while
// the timer is paused.
void BM_MeshVolumeIntoSegment(benchmark::State& state)
{
    const qnvOpenMesh& mesh = ToolMesh();
    const std::int32_t divisions = std::int32_t(state.range(0));
    MeshVolumeSubtraction::MoveInfo move;
    move.moveIndex = 3;
    std::size_t elements = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto segment = std::make_unique<qnvExtFieldSegment>(Axis(), Axis(), Axis(), kBox);
        state.ResumeTiming();
        MeshVolumeSubtraction::RasterizeMeshToExtFieldSegmentInParallel(mesh, Placement(), *segment, divisions, move);
        state.PauseTiming();
        elements = Elements(*segment);
        // Freed while the timer is still paused; left to the end of the scope, the release would
        // fall into the timed part.
        segment.reset();
        state.ResumeTiming();
    }
    // The library multiplies an iteration-invariant rate by the iteration count and divides it by
    // the time, so the work of a single pass is given here.
    const double triangles = double(mesh.n_faces());
    state.counters["triangles/s"] = benchmark::Counter(triangles, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["elements/s"] = benchmark::Counter(double(elements), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["elements"] = double(elements);
}
BENCHMARK(BM_MeshVolumeIntoSegment)->ArgName("divisions")->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// One direction's samples appended per node, as the plain z-buffer peer
// does, or only summed (the scan's own cost).
template <bool Append> class OneDirectionScan final : public qnTriangleToHeightFieldRasterizer<OneDirectionScan<Append>>
{
public:
    // Only the appending variant pays for cells: 801 x 801 = 641,601 vectors, one per node. The
    // summing variant leaves the array empty, so its branch of AddPointAt must not index it.
    OneDirectionScan()
        : qnTriangleToHeightFieldRasterizer<OneDirectionScan<Append>>(Axis(), Axis(), true, 0.0), cells(Append ? 801u * 801u : 0u)
    {
    }
    // Nodes are stored row by row: node (2, 1) goes to cell 2 + 801 x 1 = 803. The branch is
    // chosen at compile time, so neither variant pays for a test per sample.
    void AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&)[3]) override
    {
        if constexpr (Append)
            cells[std::size_t(i) + 801u * std::size_t(j)].push_back(height);
        else
        {
            sum += height;
            ++count;
        }
    }
    void AddMinNailAt(std::int32_t, std::int32_t) override {}
    void AddMaxNailAt(std::int32_t, std::int32_t) override {}
    std::vector<std::vector<float>> cells;
    double sum = 0.0;
    std::size_t count = 0;
};
} // namespace

// The placed triangles (x, y, z) of the bench mesh.
const std::vector<std::array<P, 3>>& PlacedTriangles()
{
    // Placed once and kept, so the benchmarks that ask for the triangles before their loops time
    // no rotation or shift.
    static const std::vector<std::array<P, 3>> triangles = [] {
        std::vector<std::array<P, 3>> out;
        const qnvOpenMesh& mesh = ToolMesh();
        const MATH::Frame<float> frame = Placement();
        for (const auto face : mesh.faces())
        {
            std::array<P, 3> t;
            int k = 0;
            // k counts along with the half-edges and indexes an array of three, so this relies on
            // a mesh made of triangles only.
            for (auto h = mesh.cfh_iter(face); h.is_valid(); ++h, ++k)
            {
                const auto& p = mesh.point(mesh.to_vertex_handle(*h));
                // Rotated first and shifted afterwards: the mesh turns about its own origin, then
                // moves into the cube.
                t[k] = MATH::Quaternion<float>::Rotate(frame.orientation, P(p[0], p[1], p[2])) + frame.position;
            }
            out.push_back(t);
        }
        return out;
    }();
    return triangles;
}

// One scan object serves all iterations, so its per-pass state is reset at the top of the loop.
// The sum alone runs on from pass to pass; it exists to keep the heights in use, not to be
// reported.
template <bool Append> void BM_TemplateScanOneDirection(benchmark::State& state)
{
    const auto& triangles = PlacedTriangles();
    OneDirectionScan<Append> scan;
    std::size_t samples = 0;
    for (auto _ : state)
    {
        // Clearing a vector keeps its capacity, so passes after the first append mostly into
        // memory the cells already own.
        for (auto& cell : scan.cells)
            cell.clear();
        scan.count = 0;
        for (const auto& t : triangles)
            scan.Rasterize(scan.ToGrid({t[0].x, t[0].y, t[0].z}), scan.ToGrid({t[1].x, t[1].y, t[1].z}),
                           scan.ToGrid({t[2].x, t[2].y, t[2].z}));
        // One of the two parts is zero in either variant: the count stays 0 when appending, and
        // there are no cells when summing.
        samples = scan.count;
        for (const auto& cell : scan.cells)
            samples += cell.size();
        benchmark::DoNotOptimize(scan.sum);
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(triangles.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["samples/s"] = benchmark::Counter(double(samples), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["samples"] = double(samples);
}
BENCHMARK_TEMPLATE(BM_TemplateScanOneDirection, true)->Name("BM_TemplateScanOneDirection/append")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_TemplateScanOneDirection, false)->Name("BM_TemplateScanOneDirection/sum")->Unit(benchmark::kMillisecond)->UseRealTime();

// The surface is allocated once and emptied before each pass with the timer paused, so the timed
// part is the RasterizeTriangle calls alone. All triangles are given the same normal.
void BM_ListSurfaceDepth(benchmark::State& state)
{
    const auto& triangles = PlacedTriangles();
    qnvListSurface surface(qnvCoordinateSelector(2u));
    surface.Initialize(Axis(), Axis(), 0.0f, 80.0f);
    std::size_t samples = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        surface.ResetAllToEmpty();
        state.ResumeTiming();
        for (const auto& t : triangles)
            surface.RasterizeTriangle(t[0], t[1], t[2], P(0.0f, 0.0f, 1.0f));
        state.PauseTiming();
        samples = 0;
        // The bounds repeat the nail count of Axis() and have to change with it.
        for (int j = 0; j < 801; ++j)
            for (int i = 0; i < 801; ++i)
                samples += surface.GetNail(i, j)->size();
        state.ResumeTiming();
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(triangles.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["samples/s"] = benchmark::Counter(double(samples), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["samples"] = double(samples);
}
BENCHMARK(BM_ListSurfaceDepth)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace meshrasterbench
