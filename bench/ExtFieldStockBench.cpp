// The three-direction stock: set-up time and held bytes of box, cylinder and
// mesh stocks at 250 and 500 nails per axis (three fields); the offsetted-
// mesh fill (three sections) on 1 and 3 threads; and IsBoxEmpty and
// GetMaterialBoxInBox per second after 1,000 random box cuts.
#include "ExtFieldTestSupport.h"

#include <qnArdevalCore/collision/qnTFractedMesh.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <testsupport/MeshTestSupport.h>

#include <benchmark/benchmark.h>
#include <omp.h>

#include <memory>
#include <random>

namespace
{
using Ardeval::qnvExtFieldWorkpiece;
using Box = qnvExtFieldWorkpiece::Box;
using P = cadcam::qnTPoint3d<float>;
using V = Ardeval::math::TVector3<float>;

// Edge length of the cube stock. The cases divide it by their nail count to get the precision: 100
// / 250 = 0.4, 100 / 500 = 0.2.
constexpr float kSide = 100.0f;

// Sets the direction mode before the geometry is filled in; the caller owns the stock. Timed by
// the set-up cases, but run ahead of the timing in Query.
std::unique_ptr<qnvExtFieldWorkpiece> MakeStock(const Ardeval::qnvInitStockGeometry& geometry,
                                                float precision)
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(geometry, 0.0f, Box(), precision, Box());
    return stock;
}

// A box mesh with one triangle doubled: the same solid, but no box stock.
misc::qnAutoPointer<cadcam::qnTMesh<float>> AlmostBoxMesh()
{
    // A copy of the helper's mesh, so the extra triangle goes into this one alone.
    misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh(
        new cadcam::qnTMesh<float>(*mesh_test::BoxMesh(P(0, 0, 0), P(kSide, kSide, kSide))));
    mesh->GetTriangles().push_back(mesh->GetTriangles()[2]);
    return mesh;
}

// `kind` indexes `geometries` and must stay within 0 to 2, in step with the names registered
// below. All three geometries are built whichever is used, but ahead of the timed loop.
template <int kind> void Setup(benchmark::State& state)
{
    const float precision = kSide / static_cast<float>(state.range(0));
    const Ardeval::qnvInitStockCube cube(P(0, 0, 0), P(kSide, kSide, kSide));
    const Ardeval::qnvInitStockCylinder cylinder(kSide / 2, kSide, P(0, 0, 1), P(kSide / 2, kSide / 2, 0));
    const Ardeval::qnvInitStockMesh mesh(AlmostBoxMesh());
    const Ardeval::qnvInitStockGeometry* geometries[3] = {&cube, &cylinder, &mesh};
    double bytes = 0;
    for (auto _ : state)
    {
        // Destroyed at the end of each iteration, so the time covers releasing the stock as well
        // as filling it.
        const auto stock = MakeStock(*geometries[kind], precision);
        bytes = double(stock->GetMemoryUsage());
        benchmark::DoNotOptimize(stock.get());
    }
    state.counters["bytes"] = bytes;
}

void OffsettedMesh(benchmark::State& state)
{
    misc::qnAutoPointer<cadcam::qnTFractedMesh<float>> fracted(new cadcam::qnTFractedMesh<float>());
    fracted->AddMesh(mesh_test::BoxMesh(P(0, 0, 0), P(20, 20, 20)), 1.0f, 0);
    const Ardeval::qnvInitStockOffsettedMesh geometry(fracted);
    // The thread count outlives this function, so it is put back after the loop; otherwise later
    // cases would run their parallel regions with it.
    const int before = omp_get_max_threads();
    omp_set_num_threads(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        // The 20 wide box grown by 1 on both sides is 22 wide, which gives 60 nails per axis.
        const auto stock = MakeStock(geometry, 22.0f / 60.0f);
        benchmark::DoNotOptimize(stock.get());
    }
    omp_set_num_threads(before);
}

template <bool bounds> void Query(benchmark::State& state)
{
    const float precision = kSide / static_cast<float>(state.range(0));
    const auto stock = MakeStock(Ardeval::qnvInitStockCube(P(0, 0, 0), P(kSide, kSide, kSide)), precision);
    // The fixed seed gives both precisions and both queries the same cuts and boxes.
    std::mt19937 random(11);
    // Corners range from -5 to 105, so some boxes straddle the stock's faces and some miss it: one
    // from -5 with size 3 ends at -2.
    std::uniform_real_distribution<float> at(-5.0f, kSide + 5.0f), size(1.0f, 8.0f);
    for (int k = 0; k < 1000; ++k)
    {
        const P lo(at(random), at(random), at(random));
        stocktest::CutBox(*stock, lo, lo + P(size(random), size(random), size(random)), false);
    }
    stock->MarkAllNailsChanged();
    std::vector<Ardeval::qnvAlignedBox3> boxes;
    for (int k = 0; k < 1024; ++k)
    {
        const V lo(at(random), at(random), at(random));
        boxes.emplace_back(lo, lo + V(size(random), size(random), size(random)));
    }
    const Ardeval::FieldInterleaving single;
    std::size_t k = 0;
    for (auto _ : state)
    {
        // The mask wraps only because there are 1024 boxes, a power of two: query 1024 takes box 0
        // again. Change both numbers together.
        const Ardeval::qnvAlignedBox3& box = boxes[k++ & 1023];
        if (bounds)
            benchmark::DoNotOptimize(stock->GetMaterialBoxInBox(box, single));
        else
            benchmark::DoNotOptimize(stock->IsBoxEmpty(box, single));
    }
    // One query per iteration, so the reported items per second are queries per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
} // namespace

BENCHMARK_TEMPLATE(Setup, 0)->Name("ExtFieldSetup/box")->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Setup, 1)
    ->Name("ExtFieldSetup/cylinder")
    ->Arg(250)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Setup, 2)->Name("ExtFieldSetup/mesh")->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
// Measured in wall time, since the main thread's CPU time would leave out the work of the other
// threads.
BENCHMARK(OffsettedMesh)
    ->Name("ExtFieldSetup/offsettedMesh60/threads")
    ->Arg(1)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(Query, false)->Name("ExtFieldQuery/IsBoxEmpty")->Arg(250)->Arg(500);
BENCHMARK_TEMPLATE(Query, true)->Name("ExtFieldQuery/GetMaterialBoxInBox")->Arg(250)->Arg(500);
