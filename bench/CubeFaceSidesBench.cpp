// The triangle optimiser's cube-face side records: the triangle lists of
// every render sub-volume of EngineCutBench's pocket on a three-direction
// stock at 0.25 mm (copied out of one full PrepareRender pass before the
// timing), each collected with CollectCubeFaceSides into one reused map.
// The yardstick puts the same keys and records, per list, with reserve and
// emplace into one std::unordered_map with a plain key hash. Goal: at most
// 1.2 x the yardstick. Records per second are reported.
#include "ExtFieldSurfaceBenchStock.h"

#include "triangulation/CollectTriangleHarness.h"

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangleOptimizer.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace
{
using namespace Ardeval;
using TrianglesList = qnvCollectTriangleOptimizer::TrianglesList;

class CopyingHandler final : public qnPrimitivesHandler
{
public:
    void HandlePrimitives(qnvCollectTriangle& collectTriangle) override
    {
        collectTriangle.builder.TriangulateCycleCollection();
        if (collectTriangle.builder.GetTriangleList().GetTriangleCount() > 0)
            lists.push_back(collectTriangle.builder.GetTriangleList());
    }
    std::vector<TrianglesList> lists;
};

struct PlainKeyHash
{
    std::size_t operator()(const CubeFaceSideKey& k) const
    {
        return std::hash<std::uint64_t>()(k.key) ^ (std::size_t(k.face) << 1);
    }
};

struct Input
{
    Input()
    {
        engine = extfieldsurfacebench::MakePocketEngine(3, 0.25f);
        CopyingHandler handler;
        collecttriangletest::Prepare(*engine->GetExtFieldWorkpiece(), handler);
        lists = std::move(handler.lists);
        // The yardstick's input: what the optimiser records for each list.
        CubeFaceSideMap map;
        for (const TrianglesList& list : lists)
        {
            qnvCollectTriangleOptimizer().CollectCubeFaceSides(list, map);
            records.push_back(map.Values());
            total += map.size();
            triangles += list.GetTriangleCount();
        }
    }
    std::unique_ptr<qnvEngine> engine;
    std::vector<TrianglesList> lists;
    std::vector<std::vector<CubeFaceSideMap::value_type>> records;
    std::size_t total = 0, triangles = 0;
};

const Input& GetInput()
{
    static const Input input;
    return input;
}

void Report(benchmark::State& state, const Input& input)
{
    state.counters["records/s"] =
        benchmark::Counter(double(input.total), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["records"] = double(input.total);
    state.counters["lists"] = double(input.lists.size());
    state.counters["triangles"] = double(input.triangles);
}

void BM_CollectCubeFaceSides(benchmark::State& state)
{
    const Input& input = GetInput();
    const qnvCollectTriangleOptimizer optimiser;
    CubeFaceSideMap map;
    for (auto _ : state)
    {
        std::size_t n = 0;
        for (const TrianglesList& list : input.lists)
        {
            optimiser.CollectCubeFaceSides(list, map);
            n += map.size();
        }
        benchmark::DoNotOptimize(n);
    }
    Report(state, input);
}
BENCHMARK(BM_CollectCubeFaceSides)->Unit(benchmark::kMillisecond);

void BM_YardstickUnorderedMap(benchmark::State& state)
{
    const Input& input = GetInput();
    std::unordered_map<CubeFaceSideKey, CubeFaceSide, PlainKeyHash> map;
    for (auto _ : state)
    {
        std::size_t n = 0;
        for (std::size_t k = 0; k < input.lists.size(); ++k)
        {
            map.clear();
            map.reserve(3 * input.lists[k].GetTriangleCount());
            for (const CubeFaceSideMap::value_type& r : input.records[k])
                map.emplace(r.first, r.second);
            n += map.size();
        }
        benchmark::DoNotOptimize(n);
    }
    Report(state, input);
}
BENCHMARK(BM_YardstickUnorderedMap)->Unit(benchmark::kMillisecond);
} // namespace
