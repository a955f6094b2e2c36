// FindIntersections per pair of 2D lines and arcs: the common service of the
// self-intersection check, splitting, offsetting and tool-profile clean-up.
#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qnIntersectionEngine.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
using Point = cadcam::qnTPoint2d<double>;
using Line = cadcam::qn2dLine<double>;
using Arc = cadcam::qn2dArc<double>;

// Each case draws two vectors from one generator with a fixed seed before timing starts, then
// passes them to RunPairs, which intersects element i of the first with element i of the second.
// RunPairs reads both vectors up to kPairs without asking their size, so a new piece generator has
// to deliver at least that many.
constexpr std::size_t kPairs = 1024;

// Pieces inside one unit square, so that about half of the pairs meet.
std::vector<Line> RandomLines(std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<Line> lines;
    lines.reserve(kPairs);
    for (std::size_t i = 0; i < kPairs; ++i)
        lines.emplace_back(Point(u(rng), u(rng)), Point(u(rng), u(rng)));
    return lines;
}

std::vector<Arc> RandomArcs(std::mt19937& rng)
{
    // The sweep takes either sign, so arcs of both directions occur.
    std::uniform_real_distribution<double> u(0, 1), radius(0.1, 0.6), angle(0, 360), sweep(-270, 270);
    std::vector<Arc> arcs;
    arcs.reserve(kPairs);
    for (std::size_t i = 0; i < kPairs; ++i)
        arcs.emplace_back(Point(u(rng), u(rng)), radius(rng), angle(rng), sweep(rng));
    return arcs;
}

template <typename A, typename B>
void RunPairs(benchmark::State& state, const std::vector<A>& a, const std::vector<B>& b)
{
    std::size_t found = 0;
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < kPairs; ++i)
        {
            const auto records = cadcam::FindIntersections(a[i], b[i]);
            found += records.size();
            benchmark::DoNotOptimize(records.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPairs));
    // found adds up over all iterations, so it is divided by all calls: 512 records in each pass
    // of 1024 pairs give 0.5, however many passes the library chooses to run.
    state.counters["records/pair"] =
        benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations() * kPairs));
}

void BM_FindIntersectionsLineLine(benchmark::State& state)
{
    std::mt19937 rng(11);
    const std::vector<Line> a = RandomLines(rng);
    // The second set continues the same random stream; a generator seeded afresh with 11 would
    // repeat the first set, and each line would meet its own copy.
    const std::vector<Line> b = RandomLines(rng);
    RunPairs(state, a, b);
}

void BM_FindIntersectionsLineArc(benchmark::State& state)
{
    std::mt19937 rng(12);
    const std::vector<Line> a = RandomLines(rng);
    const std::vector<Arc> b = RandomArcs(rng);
    RunPairs(state, a, b);
}

void BM_FindIntersectionsArcArc(benchmark::State& state)
{
    std::mt19937 rng(13);
    const std::vector<Arc> a = RandomArcs(rng);
    const std::vector<Arc> b = RandomArcs(rng);
    RunPairs(state, a, b);
}
} // namespace

BENCHMARK(BM_FindIntersectionsLineLine);
BENCHMARK(BM_FindIntersectionsLineArc);
BENCHMARK(BM_FindIntersectionsArcArc);
