// From milling to turning on a cylinder stock of 100 mm diameter and 200 mm
// length about X at 0.2 mm (1,001 x 501 x 501 positions, about 1.25 million
// nails) into a rotational field over the same axial grid and radii [0, 50]:
// the rotational test on the cylinder (passes) and on the cylinder with a
// milled flat (fails early), the central-plane update, the full conversion
// of the milled cylinder with "ParallelTurning" off and on 1, 4 and 8
// threads, the same after a change confined to 10 mm of the axis, and the
// yardstick: a plain single-threaded envelope scan (every ortho nail
// interval turned into its exact radius range, united per axial row).
#include "ParallelTurningScope.h"
#include "turning/MillTurnStockSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/turning/qnvConvert3dToRotational.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

constexpr float kSpacing = 0.2f;

// The flat: five side-by-side passes of a 10 mm end mill, 5 mm deep along
// 100 mm of the axis, as the box they sweep with the cutter's round ends.
millturn::Solid Cylinder(bool milled)
{
    millturn::Solid s = millturn::AxisCylinder(0, 50.0, -99.9, 99.9);
    if (milled)
    {
        s.holes.push_back(millturn::Primitive::MakeBox({-50.0, -25.0, 45.0}, {50.0, 25.0, 60.0}));
        for (int pass = 0; pass < 5; ++pass)
        {
            const double y = -20.0 + 10.0 * pass;
            for (double x : {-50.0, 50.0})
                s.holes.push_back(millturn::Primitive::MakeCylinder(2, {x, y, 0.0}, 5.0, 45.0, 60.0));
        }
    }
    return s;
}

struct Stocks
{
    std::unique_ptr<qnvExtFieldWorkpiece> cylinder;
    std::unique_ptr<qnvExtFieldWorkpiece> milled;

    static Stocks& Get()
    {
        static Stocks stocks{millturn::MakeStock({-100.0, -50.0, -50.0}, {100.0, 50.0, 50.0}, kSpacing, Cylinder(false)),
                             millturn::MakeStock({-100.0, -50.0, -50.0}, {100.0, 50.0, 50.0}, kSpacing, Cylinder(true))};
        return stocks;
    }
};

std::unique_ptr<qnvRotationalField> MakeField(qnvExtFieldWorkpiece& stock)
{
    const Scaling axial = stock.GetFieldScalings()[0];
    const Scaling radial(251, kSpacing, 250 * kSpacing, 0.0f);
    auto field = std::make_unique<qnvRotationalField>(axial, 0.0f, radial, 0.0f);
    field->ClearNails();
    return field;
}

std::int64_t NailCount(const qnvExtFieldWorkpiece& stock, int direction)
{
    const qnvListSurface& s = stock.GetSurface(direction);
    return static_cast<std::int64_t>(s.GetCountU()) * s.GetCountV();
}

struct Threads : ParallelTurningScope
{
    // 0: "ParallelTurning" off.
    explicit Threads(int count) : ParallelTurningScope(count > 0, count) {}
};

void IsRotationalBench(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = state.range(0) == 0 ? *Stocks::Get().cylinder : *Stocks::Get().milled;
    bool result = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(result = IsRotational(stock, 0));
    state.counters["rotational"] = result ? 1.0 : 0.0;
    // A passing stock has every nail of both views read; a failing one stops early.
    if (result)
        state.counters["nails/s"] = benchmark::Counter(static_cast<double>(NailCount(stock, 2) + NailCount(stock, 1)),
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

void CentralPlaneBench(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = *Stocks::Get().cylinder;
    auto field = MakeField(stock);
    const qnvRotationalConversionViews v = qnvRotationalConversionViews::Create(stock, 0);
    for (auto _ : state)
    {
        field->ClearNails();
        qnvConvert3dToRotational::SimpleUpdate(v.orthoFirstView, *field->radialNails);
        qnvConvert3dToRotational::SimpleUpdate(v.parallelSwappedView, *field->axialNails);
    }
    state.counters["nails/s"] =
        benchmark::Counter(static_cast<double>(v.orthoFirstView.first.count + v.parallelSwappedView.first.count),
                           benchmark::Counter::kIsIterationInvariantRate);
}

void Convert(qnvRotationalConversionState& s, const qnvRotationalConversionViews& v, qnvRotationalField& field)
{
    s.emptiedRows.clear();
    qnvConvert3dToRotational::ConvertFully(v, s, field);
}

// range(0): threads (0 "ParallelTurning" off); range(1): 1 for the change
// confined to x in [-5, 5].
void FullConversionBench(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = *Stocks::Get().milled;
    auto field = MakeField(stock);
    const qnvRotationalConversionViews v = qnvRotationalConversionViews::Create(stock, 0);
    qnvRotationalConversionState s = qnvRotationalConversionState::WholeStock(v);
    const Threads threads(static_cast<int>(state.range(0)));
    std::int64_t nails = NailCount(stock, 2) + NailCount(stock, 1) + NailCount(stock, 0);
    if (state.range(1) == 1)
    {
        Convert(s, v, *field);
        const int count = v.orthoFirstView.first.count;
        int changed = 0;
        for (int i = 0; i < count; ++i)
        {
            const float x = v.orthoFirstView.first.origin + static_cast<float>(i) * v.orthoFirstView.first.spacing;
            const bool in = x >= -5.0f && x <= 5.0f;
            s.orthoFirstSliceFlags[static_cast<std::size_t>(i)] = in;
            s.orthoSecondSliceFlags[static_cast<std::size_t>(i)] = in;
            changed += in ? 1 : 0;
        }
        s.ranges = {RangeF(-5.0f, 5.0f)};
        nails = static_cast<std::int64_t>(changed) * (v.orthoFirstView.second.count + v.orthoSecondSwappedView.second.count) +
                NailCount(stock, 0);
    }
    for (auto _ : state)
        Convert(s, v, *field);
    state.counters["nails/s"] =
        benchmark::Counter(static_cast<double>(nails), benchmark::Counter::kIsIterationInvariantRate);
}

// Every ortho nail interval turned into its exact radius range, united per axial row.
void PlainEnvelopeScanBench(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = *Stocks::Get().milled;
    const qnvRotationalConversionViews v = qnvRotationalConversionViews::Create(stock, 0);
    const int count = v.orthoFirstView.first.count;
    std::vector<std::vector<std::pair<float, float>>> rows(static_cast<std::size_t>(count));
    const auto scan = [&](const auto& view) {
        for (int i = 0; i < count; ++i)
        {
            auto& row = rows[static_cast<std::size_t>(i)];
            for (int j = 0; j < view.second.count; ++j)
            {
                const float y = view.second.origin + static_cast<float>(j) * view.second.spacing;
                const qnvSurfaceElementList& nail =
                    std::decay_t<decltype(view)>::GetDexelListOrThrow(view, i, j);
                for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
                {
                    const float z0 = view.baseOffset + nail[k].height, z1 = view.baseOffset + nail[k + 1].height;
                    const float lo = z0 <= 0.0f && z1 >= 0.0f ? std::fabs(y)
                                                              : std::hypot(y, std::min(std::fabs(z0), std::fabs(z1)));
                    row.emplace_back(lo, std::hypot(y, std::max(std::fabs(z0), std::fabs(z1))));
                }
            }
        }
    };
    for (auto _ : state)
    {
        for (auto& row : rows)
            row.clear();
        scan(v.orthoFirstView);
        scan(v.orthoSecondSwappedView);
        for (auto& row : rows)
        {
            std::sort(row.begin(), row.end());
            std::size_t out = 0;
            for (std::size_t k = 0; k < row.size(); ++k)
            {
                if (out > 0 && row[k].first <= row[out - 1].second)
                    row[out - 1].second = std::max(row[out - 1].second, row[k].second);
                else
                    row[out++] = row[k];
            }
            row.resize(out);
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["nails/s"] = benchmark::Counter(static_cast<double>(NailCount(stock, 2) + NailCount(stock, 1)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK(IsRotationalBench)->ArgName("milled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CentralPlaneBench)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainEnvelopeScanBench)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(FullConversionBench)
    ->ArgNames({"threads", "local"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({0, 1})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
