// What the caller and the healing pass learn of a three-direction stock:
// CountNailDefects on 250 nails per axis after 1,000 random box cuts, and
// raw nail delivery (nails per second) over a 1,000-move cut, each move
// reporting a band of Z and X nails that the end of the cut reads and hands
// to the consumers in batches of 1,000.
#include "ExtFieldTestSupport.h"

#include <qnArdevalCore/stock/qnRawNailAccess.h>
#include <qnArdevalCore/stock/qnvCoordinateSelector.h>
#include <qnArdevalCore/stock/qnvExtFieldConsistency.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace
{
using Ardeval::qnvExtFieldWorkpiece;
using Box = qnvExtFieldWorkpiece::Box;
using P = qnvExtFieldWorkpiece::Point;

constexpr float kSide = 100.0f;
// 250 nails per axis.
constexpr float kPrecision = kSide / 249.0f;

std::unique_ptr<qnvExtFieldWorkpiece> CutStock()
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(kSide, kSide, kSide)), 0.0f, Box(),
                                  kPrecision, Box());
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> at(0.0f, kSide), size(1.0f, 8.0f);
    for (int n = 0; n < 1000; ++n)
    {
        const P lo(at(rng), at(rng), at(rng));
        stocktest::CutBox(*stock, lo, P(lo.x + size(rng), lo.y + size(rng), lo.z + size(rng)), false);
    }
    stock->MarkAllNailsChanged();
    return stock;
}

qnvExtFieldWorkpiece& Stock()
{
    static const std::unique_ptr<qnvExtFieldWorkpiece> stock = CutStock();
    return *stock;
}

void BM_CountNailDefects(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = Stock();
    for (auto _ : state)
        benchmark::DoNotOptimize(Ardeval::CountNailDefects(stock));
    state.SetItemsProcessed(state.iterations() * 3 * stock.GetSurface(2).GetCountU() *
                            stock.GetSurface(2).GetCountV());
}
BENCHMARK(BM_CountNailDefects)->Unit(benchmark::kMillisecond);

class Sink final : public ArdevalUtil::qnRawNailAccess::Callback
{
public:
    std::uint64_t nails = 0;
    void ReceiveNails(const ArdevalUtil::qnRawNailAccess::RawNail* batch, std::uint64_t count) override
    {
        nails += count;
        benchmark::DoNotOptimize(batch);
    }
};

void BM_RawNailDeliveryOverACut(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = Stock();
    Sink xy, yz;
    Ardeval::qnRawNailAccess::Buffer buffer(nullptr, &xy, &yz, nullptr, 1000);
    Ardeval::qnRawNailAccess::Callback callback(buffer, stock);
    const int n = stock.GetSurface(2).GetCountU();
    for (auto _ : state)
    {
        // Move m sweeps a 20-nail band along one grid row, reporting each nail twice.
        for (int m = 0; m < 1000; ++m)
            for (int d : {2, 0})
            {
                callback.SetNailDirection(Ardeval::qnvCoordinateSelector(std::uint32_t(d)));
                const int row = (m * 7) % n;
                for (int i = 0; i < 20; ++i)
                    for (int twice = 0; twice < 2; ++twice)
                        callback.OnNail((m + i) % n, row, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr, nullptr,
                                        0);
            }
        callback.DeliverTouched();
    }
    state.SetItemsProcessed(std::int64_t(xy.nails + yz.nails));
}
BENCHMARK(BM_RawNailDeliveryOverACut)->Unit(benchmark::kMillisecond);
} // namespace
