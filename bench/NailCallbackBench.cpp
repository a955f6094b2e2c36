// The per-nail report every cut pays: OnNail forwarded through one caller and
// through two (a callback that forwards through a caller of its own), against
// a plain virtual call of the callback.
#include "SolidIntersection/Intersectors/qnvNailCallback.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
constexpr int kNails = 1024;

class SummingCallback : public Ardeval::qnvAbstractNailCallback
{
public:
    void OnNail(std::int32_t nailA, std::int32_t nailB, float from1, float to1, const Ardeval::qnvVertexData*,
                const Ardeval::qnvVertexData*, std::int32_t kind1, float from2, float to2,
                const Ardeval::qnvVertexData*, const Ardeval::qnvVertexData*, std::int32_t kind2) override
    {
        sum += (from1 + to1) + (from2 + to2);
        count += nailA + nailB + kind1 + kind2;
    }
    void OnStartMoves(std::uint64_t) override {}
    void OnNewMove(const Ardeval::qnvToolMove&) override {}
    void SetNailDirection(const Ardeval::qnvCoordinateSelector&) override {}

    float sum = 0.0f;
    std::int64_t count = 0;
};

// A registered callback that hands every report on with an offset of its own.
class ForwardingCallback : public Ardeval::qnvAbstractNailCallback
{
public:
    explicit ForwardingCallback(Ardeval::qnvAbstractNailCallback* target) : m_inner(target, 5.0f) {}
    void OnNail(std::int32_t nailA, std::int32_t nailB, float from1, float to1,
                const Ardeval::qnvVertexData* fromAttributes1, const Ardeval::qnvVertexData* toAttributes1,
                std::int32_t kind1, float from2, float to2, const Ardeval::qnvVertexData* fromAttributes2,
                const Ardeval::qnvVertexData* toAttributes2, std::int32_t kind2) override
    {
        m_inner.Call(nailA, nailB, from1, to1, fromAttributes1, toAttributes1, kind1, from2, to2,
                     fromAttributes2, toAttributes2, kind2);
    }
    void OnStartMoves(std::uint64_t) override {}
    void OnNewMove(const Ardeval::qnvToolMove&) override {}
    void SetNailDirection(const Ardeval::qnvCoordinateSelector&) override {}

private:
    Ardeval::qnvNailCallbackCaller m_inner;
};

// Reports kNails nails per iteration through `report`.
template <typename Report> void Walk(benchmark::State& state, const SummingCallback& sink, Report report)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kNails; ++i)
        {
            const float h = static_cast<float>(i);
            report(i, h);
        }
    }
    benchmark::DoNotOptimize(sink.sum);
    benchmark::DoNotOptimize(sink.count);
    state.SetItemsProcessed(state.iterations() * kNails);
}

// The walker's caller aimed at `target`, both hidden from the optimiser as a
// walker's caller and a registered callback are.
void WalkThroughCaller(benchmark::State& state, const SummingCallback& sink,
                       Ardeval::qnvAbstractNailCallback* target)
{
    benchmark::DoNotOptimize(target);
    Ardeval::qnvNailCallbackCaller caller(target, 10.0f);
    const Ardeval::qnvNailCallbackCaller* walker = &caller;
    benchmark::DoNotOptimize(walker);
    Walk(state, sink,
         [walker](int i, float h)
         { walker->Call(i, 7, h, h + 1.0f, nullptr, nullptr, 1, h, h + 1.0f, nullptr, nullptr, 1); });
}

void BM_DirectVirtualCall(benchmark::State& state)
{
    SummingCallback sink;
    Ardeval::qnvAbstractNailCallback* target = &sink;
    benchmark::DoNotOptimize(target);
    Walk(state, sink,
         [target](int i, float h)
         { target->OnNail(i, 7, h, h + 1.0f, nullptr, nullptr, 1, h, h + 1.0f, nullptr, nullptr, 1); });
}
BENCHMARK(BM_DirectVirtualCall);

void BM_ThroughOneCaller(benchmark::State& state)
{
    SummingCallback sink;
    WalkThroughCaller(state, sink, &sink);
}
BENCHMARK(BM_ThroughOneCaller);

void BM_ThroughTwoCallers(benchmark::State& state)
{
    SummingCallback sink;
    ForwardingCallback forwarder(&sink);
    WalkThroughCaller(state, sink, &forwarder);
}
BENCHMARK(BM_ThroughTwoCallers);
} // namespace
