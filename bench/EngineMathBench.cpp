// The oriented-box overlap test and the quaternion-to-matrix path, both run
// per move and per collision mesh in the engine.
#include <qnArdevalGeom/qnvBox.h>
#include <qnArdevalMath/Quaternion.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
using Ardeval::qnvAlignedBox3;
using Ardeval::qnvBox3;
using P = cadcam::qnTPoint3d<float>;
using Q = MATH::Quaternion<float>;

// Draws points in the cube from -1 to 1 and keeps those inside the unit ball, so the directions
// don't crowd towards the cube's corners: (1, 1, 0) has length 1.41 and is drawn again. About half
// the draws pass.
P RandomDirection(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1, 1);
    for (;;)
    {
        P d(u(rng), u(rng), u(rng));
        const float length = d.GetLength();
        // The lower bound keeps the division away from zero and from very short vectors, whose
        // rounding would spoil the direction.
        if (length > 0.1f && length <= 1)
            return d * (1 / length);
    }
}

qnvBox3 RandomBox(std::mt19937& rng, float spread)
{
    std::uniform_real_distribution<float> pos(-spread, spread), size(0.2f, 2), spin(-180, 180);
    const Q q = MATH::QuaternionFromDirectionAndSpin(RandomDirection(rng), spin(rng));
    const Ardeval::qnvMatrix4 m = MATH::QuaternionToMatrix4(q);
    // Half extents, so the box's edges run from 0.4 to 4.
    const Ardeval::qnvVector3 half(size(rng), size(rng), size(rng));
    qnvBox3 box(qnvAlignedBox3(-half, half), m.GetRotation());
    // The box is built symmetric about the origin, so its orientation and its place are drawn
    // independently; the centre is set last.
    box.centre = Ardeval::qnvVector3(pos(rng), pos(rng), pos(rng));
    return box;
}

// Pairs spread so that about half of them overlap.
std::vector<std::pair<qnvBox3, qnvBox3>> MakePairs(std::size_t count)
{
    // The fixed seed gives every run the same pairs, and a smaller count yields the first pairs of
    // a larger one.
    std::mt19937 rng(1);
    std::vector<std::pair<qnvBox3, qnvBox3>> pairs;
    pairs.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        pairs.emplace_back(RandomBox(rng, 2.5f), RandomBox(rng, 2.5f));
    return pairs;
}

void BM_BoxTestOverlap(benchmark::State& state)
{
    const auto pairs = MakePairs(4096);
    for (auto _ : state)
    {
        int overlapping = 0;
        // The sum makes each test's result count, so that the compiler can't drop the calls.
        for (const auto& p : pairs)
            overlapping += qnvBox3::TestOverlap(p.first, p.second) ? 1 : 0;
        benchmark::DoNotOptimize(overlapping);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
}
BENCHMARK(BM_BoxTestOverlap);

void BM_BoxGetOverlapBounds(benchmark::State& state)
{
    // These are the first 1024 of the 4096 pairs that the overlap test runs on.
    const auto pairs = MakePairs(1024);
    qnvAlignedBox3 inA, inB;
    for (auto _ : state)
    {
        for (const auto& p : pairs)
        {
            qnvBox3::GetOverlapBounds(p.first, p.second, inA, inB);
            benchmark::DoNotOptimize(inA);
            benchmark::DoNotOptimize(inB);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
}
BENCHMARK(BM_BoxGetOverlapBounds);

// Direction and spin to orientation, then to the matrix that places a tool.
void BM_QuaternionToMatrix(benchmark::State& state)
{
    // Inputs are drawn before the timed loop, which keeps the redraws in RandomDirection off the
    // clock.
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> spin(-180, 180);
    std::vector<std::pair<P, float>> inputs;
    for (int i = 0; i < 4096; ++i)
        inputs.emplace_back(RandomDirection(rng), spin(rng));
    for (auto _ : state)
    {
        for (const auto& in : inputs)
        {
            const Ardeval::qnvMatrix4 m =
                MATH::QuaternionToMatrix4(MATH::QuaternionFromDirectionAndSpin(in.first, in.second));
            benchmark::DoNotOptimize(m);
        }
    }
    // Counts single conversions, 4096 per iteration, so the reported rate is per orientation.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.size()));
}
BENCHMARK(BM_QuaternionToMatrix);
} // namespace
