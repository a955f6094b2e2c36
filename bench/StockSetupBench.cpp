// Setting up a 3-axis stock: the common initialisation from a box and from a
// vertical cylinder at 500 x 500 and 2000 x 2000 nails, with the bytes the
// stock holds afterwards (height field, nail groups, volume tiles,
// sub-volumes); and GetVolume on 2000 x 2000 nails after one local cut of
// 4 x 4 (40 x 40 nails), which recomputes only the tiles under the cut.
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace
{
using Ardeval::qnvFieldWorkpiece;
using Box = qnvFieldWorkpiece::Box;
using P = cadcam::qnTPoint3d<float>;

constexpr float kSpacing = 0.1f;

// Vectors count by capacity, so memory they reserve but do not fill is included, while the nail
// groups count by the groups that exist.
double HeldBytes(qnvFieldWorkpiece& stock)
{
    const auto& groups = stock.GetNailGroups(Ardeval::FieldInterleaving());
    return double(stock.GetHeightField().GetElements().capacity()) * sizeof(Ardeval::qnvSurfaceElement) +
           double(groups.GetGroupCount()) * sizeof(Ardeval::HeightGroup) +
           double(stock.GetVolumeGrid().GetTileVolumes().capacity()) * sizeof(double) +
           double(stock.GetSubVolumes()->capacity()) * sizeof(Ardeval::qnvStockSubVolume);
}

// The flag is a template argument, so each shape is its own instantiation, but both branches still
// have to compile for either value.
template <bool cylinder> void Setup(benchmark::State& state)
{
    const int nails = static_cast<int>(state.range(0));
    // n nails have n - 1 gaps: 500 nails span 49.9 and 2000 nails span 199.9.
    const float side = (nails - 1) * kSpacing;
    const Ardeval::qnvInitStockCube box(P(0, 0, 0), P(side, side, 30));
    // Radius and axis position are both half the side, so the cylinder touches the four sides of
    // the box above and both shapes cover the same square of nails.
    const Ardeval::qnvInitStockCylinder round(side / 2, 30, P(0, 0, 1), P(side / 2, side / 2, 0));
    double bytes = 0;
    for (auto _ : state)
    {
        // Declared inside the loop so that every round sets up a new stock; its construction and,
        // after timing resumes, its destruction are timed as well.
        qnvFieldWorkpiece stock;
        if (cylinder)
            stock.InitializeFromGeometry(round, 0.0f, Box(), kSpacing, Box());
        else
            stock.InitializeFromGeometry(box, 0.0f, Box(), kSpacing, Box());
        // The bytes have to be read while the stock is alive, so the clock stops for the count
        // instead of the count moving behind the loop.
        state.PauseTiming();
        bytes = HeldBytes(stock);
        state.ResumeTiming();
    }
    state.counters["bytes"] = bytes;
    state.counters["nails"] = double(nails) * nails;
}

void VolumeAfterLocalCut(benchmark::State& state)
{
    constexpr int nails = 2000;
    const float side = (nails - 1) * kSpacing;
    qnvFieldWorkpiece stock;
    stock.InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(side, side, 30)), 0.0f, Box(),
                                 kSpacing, Box());
    std::mt19937 random(4u);
    // The upper bound is inclusive: the largest corner is 1959, whose cut ends at nail 1959 + 39 =
    // 1998, still inside 0 to 1999.
    std::uniform_int_distribution<int> corner(0, nails - 41);
    // The counter runs on over the stock's life, so its value here is subtracted at the end and
    // what the setup counted stays out of the average.
    std::uint64_t tiles = stock.GetVolumeGrid().GetRecomputedTileCount();
    for (auto _ : state)
    {
        state.PauseTiming();
        const int i0 = corner(random), j0 = corner(random);
        // Lowering the heights stands in for a cut and is not timed. Cuts may overlap between
        // rounds; a nail then just loses another 0.001.
        for (int j = j0; j < j0 + 40; ++j)
            for (int i = i0; i < i0 + 40; ++i)
                stock.GetNail(i, j).height -= 0.001f;
        state.ResumeTiming();
        // The box ends on the last changed nail, not one past it: i0 = 100 gives x from 10.0 to
        // 13.9. In Z it spans the full height of 30. It must come after the heights are changed
        // and before GetVolume, which relies on it to know which tiles are stale.
        stock.InvalidateSubVolumes(
            Box(P(i0 * kSpacing, j0 * kSpacing, 0), P((i0 + 39) * kSpacing, (j0 + 39) * kSpacing, 30)));
        benchmark::DoNotOptimize(stock.GetVolume());
    }
    state.counters["tiles_per_query"] =
        double(stock.GetVolumeGrid().GetRecomputedTileCount() - tiles) / double(state.iterations());
}

BENCHMARK_TEMPLATE(Setup, false)->Name("SetupBox")->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Setup, true)->Name("SetupCylinder")->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(VolumeAfterLocalCut)->Unit(benchmark::kMicrosecond);
} // namespace
