// The per-cell kernels of the cube-topology surface extraction: the pairing
// of a face's edge vertices (exact up to 8 vertices, greedy beyond) on faces
// of 4, 6, 8, 10 and 16 vertices; the point matcher's pairing by normals on
// 4, 8 and 16 border points; and one merge pass over 1,000 deferred cycles,
// one unit square per cell of a 10 x 10 x 10 block.
//
// Faces: the vertices lie evenly along the four sides of the unit face in
// walk order, their normals pointing away from the centre of a circle that
// crosses the face, as where a round boss meets the cell. Figures are per
// face (pairing, matching) and per cycle (merge).
#include <Brenvik/CycleCollection.h>
#include <Brenvik/DexelFieldEdgeExtractor2d.h>
#include <qnArdevalCore/rendering/qnvPointMatchingRecord.h>
#include <qnArdevalCore/triangulation/qnvPointMatcher.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace
{
using Brenvik::CellBox;
using Brenvik::CycleCollection;
using Extractor = Brenvik::DexelFieldEdgeExtractor2d::Extractor;
using Ref = Extractor::Ref;
using Ardeval::qnvMatchingPoint;
using Ardeval::qnvNailPoint;

constexpr float kCentre[2] = {0.43f, 0.58f};

// The point at walk parameter t in [0, 4) on the unit face's sides: side 0
// (y = 0, x rising), 1 (x = 1), 2 (y = 1, x falling), 3 (x = 0).
void OnBorder(float t, int& side, float& x, float& y)
{
    side = std::min(3, int(t));
    const float f = t - float(side);
    x = side == 0 ? f : side == 1 ? 1.0f : side == 2 ? 1.0f - f : 0.0f;
    y = side == 0 ? 0.0f : side == 1 ? f : side == 2 ? 1.0f : 1.0f - f;
}

void RadialNormal(float x, float y, float& nx, float& ny)
{
    const float dx = x - kCentre[0], dy = y - kCentre[1], l = std::hypot(dx, dy);
    nx = dx / l;
    ny = dy / l;
}

// Edge vertices on face 0 (z = 0) of the unit cell.
struct EdgeFace
{
    explicit EdgeFace(int n)
    {
        static const int edges[4] = {4, 11, 5, 8};
        for (int i = 0; i < n; ++i)
        {
            int side;
            float x, y;
            OnBorder(4.0f * (float(i) + 0.37f) / float(n), side, x, y);
            points.emplace_back();
            qnvNailPoint& p = points.back();
            p.position[0] = x;
            p.position[1] = y;
            RadialNormal(x, y, p.normal[0], p.normal[1]);
            p.entry = i % 2 == 0 ? 1u : 0u;
            refs.push_back(Ref(&p, edges[side]));
        }
    }
    std::deque<qnvNailPoint> points;
    std::vector<Ref> refs;
};

void BM_PairByMinimumCost(benchmark::State& state)
{
    const int n = int(state.range(0));
    const EdgeFace face(n);
    CellBox box;
    for (int i = 0; i < 3; ++i)
        box.max[i] = 1.0f;
    const Extractor extractor(0, box);
    std::vector<Ref> work = face.refs;
    for (auto _ : state)
    {
        std::copy(face.refs.begin(), face.refs.end(), work.begin());
        benchmark::DoNotOptimize(extractor.PairByMinimumCost(work.data(), work.data() + work.size()));
        benchmark::ClobberMemory();
    }
    state.counters["per_face"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PairByMinimumCost)->Arg(4)->Arg(6)->Arg(8)->Arg(10)->Arg(16);

void BM_MatchPointsByNormals(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<qnvMatchingPoint> points(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        int side;
        float x, y;
        OnBorder(4.0f * (float(i) + 0.37f) / float(n), side, x, y);
        qnvMatchingPoint& p = points[std::size_t(i)];
        p.position[0] = x;
        p.position[1] = y;
        RadialNormal(x, y, p.normal[0], p.normal[1]);
        p.tag = side;
    }
    const float faceBox[6] = {0, 0, 0, 1, 1, 0};
    Ardeval::qnvNailNeighbours::NailLinks links;
    std::vector<std::int32_t> pairs(static_cast<std::size_t>(n), -1);
    for (auto _ : state)
    {
        links.MatchPoints(pairs.data(), points.data(), n, faceBox, 2, nullptr);
        benchmark::DoNotOptimize(pairs.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_face"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MatchPointsByNormals)->Arg(4)->Arg(8)->Arg(16);

// One counter-clockwise unit square per cell of the block, in the cell's
// lower z plane: neighbours in a layer run their shared edge in opposite
// directions, so each layer can merge.
class Block
{
public:
    static constexpr int kSide = 10;

    Block()
    {
        for (int k = 0; k < kSide; ++k)
            for (int j = 0; j < kSide; ++j)
                for (int i = 0; i < kSide; ++i)
                {
                    Brenvik::Cycle c;
                    const float x = float(i), y = float(j), z = float(k);
                    c.vertices.push_back(Ref(Make(x, y, z), 8));
                    c.vertices.push_back(Ref(Make(x + 1, y, z), 4));
                    c.vertices.push_back(Ref(Make(x + 1, y + 1, z), 11));
                    c.vertices.push_back(Ref(Make(x, y + 1, z), 5));
                    c.tag = std::uint64_t(i + kSide * (j + kSide * k));
                    cycles.push_back(c);
                }
    }

    std::vector<Brenvik::Cycle> cycles;

private:
    const qnvNailPoint* Make(float x, float y, float z)
    {
        m_points.emplace_back();
        qnvNailPoint& p = m_points.back();
        p.position[0] = x;
        p.position[1] = y;
        p.position[2] = z;
        return &p;
    }
    std::deque<qnvNailPoint> m_points;
};

void BM_AddDeferredCycles(benchmark::State& state)
{
    const Block block;
    for (auto _ : state)
    {
        CycleCollection collection;
        for (const Brenvik::Cycle& c : block.cycles)
            collection.AddCycle(c);
        benchmark::DoNotOptimize(collection.GetCycles().size());
    }
    state.counters["per_cycle"] = benchmark::Counter(double(state.iterations()) * double(block.cycles.size()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddDeferredCycles)->Unit(benchmark::kMicrosecond);

void BM_MergeCycles(benchmark::State& state)
{
    const Block block;
    std::size_t merged = 0;
    std::unique_ptr<CycleCollection> collection;
    for (auto _ : state)
    {
        state.PauseTiming();
        collection = std::make_unique<CycleCollection>();
        for (const Brenvik::Cycle& c : block.cycles)
            collection->AddCycle(c);
        const std::size_t before = collection->GetCycles().size();
        state.ResumeTiming();
        collection->MergeCycles();
        merged = before - collection->GetCycles().size();
        benchmark::DoNotOptimize(merged);
    }
    state.counters["merges"] = double(merged);
    state.counters["per_cycle"] = benchmark::Counter(double(state.iterations()) * double(block.cycles.size()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MergeCycles)->Unit(benchmark::kMicrosecond);
} // namespace
