// The self-intersection check on simple polygons around the switch from the
// pairwise test to the plane sweep (55 pieces) and far beyond it, and the
// minimum convex partition of star-shaped polygons.
#include <cadcam/qn2dConvexDecomposition.h>
#include <cadcam/qn2dSelfIntersectionChecker.h>

#include <misc/qnConstants.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
using Point = cadcam::qnTPoint2d<double>;
using PolyLine = cadcam::qn2dPolyLine<double>;

// Vertices in angular order around the origin at random radii: simple, so
// the check has to look at everything before it answers.
std::vector<Point> StarVertices(std::size_t count, double minRadius, double maxRadius, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> radius(minRadius, maxRadius);
    std::vector<Point> vertices;
    vertices.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const double angle = 2 * misc::kPi * static_cast<double>(i) / static_cast<double>(count);
        const double r = radius(rng);
        vertices.emplace_back(r * std::cos(angle), r * std::sin(angle));
    }
    return vertices;
}

PolyLine ClosedPolygon(const std::vector<Point>& vertices)
{
    PolyLine polygon;
    polygon.Reserve(vertices.size() + 1);
    for (const Point& p : vertices)
        polygon.AddPoint(p);
    polygon.Close();
    return polygon;
}

void BM_HasSelfIntersections(benchmark::State& state)
{
    const std::size_t segments = static_cast<std::size_t>(state.range(0));
    const PolyLine polygon = ClosedPolygon(StarVertices(segments, 5.0, 10.0, 7));
    for (auto _ : state)
        benchmark::DoNotOptimize(cadcam::HasSelfIntersections(polygon));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(segments));
}
// 50 runs pairwise, 55 the sweep.
BENCHMARK(BM_HasSelfIntersections)->Arg(50)->Arg(55)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Alternating radii: every second vertex is reflex.
void BM_MinimumConvexPartitionStar(benchmark::State& state)
{
    const std::size_t count = static_cast<std::size_t>(state.range(0));
    std::vector<Point> vertices;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double angle = 2 * misc::kPi * static_cast<double>(i) / static_cast<double>(count);
        const double r = i % 2 == 0 ? 10.0 : 6.0;
        vertices.emplace_back(r * std::cos(angle), r * std::sin(angle));
    }
    std::size_t diagonals = 0;
    for (auto _ : state)
    {
        const auto cuts = cadcam::qn2dConvexDecomposition::MinimumConvexPartition(vertices);
        diagonals = cuts.size();
        benchmark::DoNotOptimize(cuts.data());
    }
    state.counters["pieces"] = static_cast<double>(diagonals + 1);
}
BENCHMARK(BM_MinimumConvexPartitionStar)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// The whole decomposition of a polygon with random radii, pieces traced.
void BM_ConvexDecompositionSolve(benchmark::State& state)
{
    const std::size_t count = static_cast<std::size_t>(state.range(0));
    const PolyLine polygon = ClosedPolygon(StarVertices(count, 5.0, 10.0, 11));
    std::size_t pieces = 0;
    for (auto _ : state)
    {
        std::vector<PolyLine> result;
        cadcam::qn2dConvexDecomposition::Solve(polygon, result);
        pieces = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_ConvexDecompositionSolve)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
} // namespace
