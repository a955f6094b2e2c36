// The bounds scanner of mesh-tool cutting into the sweep's nail bounds: a
// strip of triangles across the Z surface of a three-direction stock, per
// triangle, for grids of 64, 256 and 1024 nails a side (the strip keeps its
// share of the grid).
// OpenMesh's property arrays grow by a copy of a default vector, which g++
// reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshcut/qnvBoundsTriangleScanner.h>
#include <qnArdevalCore/meshcut/qnvMeshToolSweep.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace Ardeval;
using P = cadcam::qnTPoint3d<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

namespace
{
void BM_ScanMeshPieceZ(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const float size = 100.0f, spacing = size / float(n - 1);
    qnvExtFieldWorkpiece stock;
    cadcam::qn3dBoundingBox<float> world;
    stock.InitializeWorldFromScaling(Scaling(n, spacing, size, 0.0f), Scaling(n, spacing, size, 0.0f),
                                     Scaling(n, spacing, size, 0.0f), world, 1.0f);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> at(0.0f, size), rise(0.0f, 10.0f);
    std::vector<P> corners;
    for (int t = 0; t < 64; ++t)
    {
        const P c(at(random), at(random), rise(random));
        corners.push_back(c);
        corners.push_back(c + P(12.0f, 1.0f, rise(random)));
        corners.push_back(c + P(2.0f, 11.0f, rise(random)));
    }
    const P normals[3] = {P(0, 0, 1), P(0.1f, 0, 1), P(0, 0.1f, 1)};
    const float up[3] = {0.0f, 0.0f, 1.0f};
    qnvExtFieldRenderUpdateProxy proxy;
    NailBoundsContext context(stock, 2, FieldInterleaving(), proxy, qnvMoveIntersection::MoveStamp(), 0.0f);
    BoundsTriangleScanner<qnvExtFieldWorkpiece, Z> scanner(context);
    scanner.SetDirection(up);
    for (auto _ : state)
    {
        for (std::size_t t = 0; t + 2 < corners.size(); t += 3)
        {
            const P v[3] = {corners[t], corners[t + 1], corners[t + 2]};
            scanner.ScanTriangle(v, normals);
        }
        benchmark::DoNotOptimize(context.GetBounds().size());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(corners.size() / 3));
    // The same nails every pass: the bounds hold each once.
    state.counters["nails"] = double(context.GetBounds().size());
}
BENCHMARK(BM_ScanMeshPieceZ)->Arg(64)->Arg(256)->Arg(1024);
} // namespace
