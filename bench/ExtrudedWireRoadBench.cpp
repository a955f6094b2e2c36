// The wire and extruded roads of the move intersection on a three-direction
// stock of 200 nails per axis (spacing 0.25 mm, all directions): a 0.25 mm
// wire cutting short sideways moves through the sheet, straight and tilted
// by 20 degrees, and a 2 mm square extrusion swept across its plane, each
// through the road (cache lookup, per-direction setup, intersect), and a
// 2 mm square punched through a 1 mm sheet of the same grid. Counter: moves
// per second.
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <testsupport/ExtrudedSolidBuilders.h>
#include <tools/qnWireSolidDefinition.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
using Point = cadcam::qnTPoint3d<float>;
using Frame = MATH::Frame<float>;

namespace
{
constexpr int kNails = 200;
constexpr float kSpacing = 0.25f;
constexpr float kSize = kSpacing * float(kNails - 1);
constexpr int kMoves = 400;

struct Setup : roadtest::ExtFieldRoadSetup
{
    explicit Setup(const cadcam::qnSolidDefinition<double>& solid)
        : ExtFieldRoadSetup(enginetooltest::BallEnd(2.0, 10.0), kSize, kSize, kSpacing, true)
    {
        parameters.solid = &solid;
        parameters.unbuffered = true;
    }
};

// Short moves along x, one row per 1 mm in y, the frames from `frame`.
template <class MakeFrame> std::vector<qnvGeneralLinearToolTrace> Rows(MakeFrame frame, float z)
{
    std::vector<qnvGeneralLinearToolTrace> traces;
    for (int k = 0; k < kMoves; ++k)
    {
        const float x = 2.0f + float(k % 40) * 1.1f, y = 2.0f + float(k / 40) * 4.0f;
        traces.emplace_back(frame(Point(x, y, z)), frame(Point(x + 1.1f, y, z)));
    }
    return traces;
}

void RunRoad(benchmark::State& state, mi::PieceRoad road, Setup& setup,
             const std::vector<qnvGeneralLinearToolTrace>& traces)
{
    std::size_t k = 0;
    std::int64_t moves = 0;
    for (auto _ : state)
    {
        setup.parameters.stamp.moveIndex = std::int32_t(k);
        const mi::LinearizedToolTraceSegment piece{&traces[k], 0.0f};
        benchmark::DoNotOptimize(road(piece, traces[k], setup.parameters));
        k = (k + 1) % traces.size();
        ++moves;
    }
    state.counters["moves/s"] = benchmark::Counter(double(moves), benchmark::Counter::kIsRate);
}

Frame TiltedAt(const Point& p)
{
    return roadtest::Tilted(p);
}

void BM_WireRoad(benchmark::State& state)
{
    const cadcam::qnWireSolidDefinition<double> wire(0.25, 80.0, enginetooltest::kMm, 0);
    auto setup = std::make_unique<Setup>(wire);
    const bool tilted = state.range(0) != 0;
    const auto traces = tilted ? Rows(TiltedAt, -5.0f) : Rows(roadtest::At, -5.0f);
    RunRoad(state, mi::IntersectMove_Wire, *setup, traces);
}
BENCHMARK(BM_WireRoad)->Arg(0)->Arg(1)->Iterations(kMoves)->Unit(benchmark::kMicrosecond);

Frame FacingX(const Point& p)
{
    Frame f = roadtest::At(p);
    f.orientation = MATH::Quaternion<float>::FromAxisAngle(-90.0f, 0.0f, 0.0f, 1.0f);
    return f;
}

void BM_ExtrudedRoad(benchmark::State& state)
{
    using P2 = cadcam::qnTPoint2d<double>;
    const auto square = geometry_test::ExtrudedPolygonSolid({{P2(-1, 0), P2(1, 0), P2(1, 2), P2(-1, 2)}});
    auto setup = std::make_unique<Setup>(square);
    RunRoad(state, mi::IntersectMove_ExtrudedSolid, *setup, Rows(FacingX, 20.0f));
}
BENCHMARK(BM_ExtrudedRoad)->Iterations(kMoves)->Unit(benchmark::kMicrosecond);

mi::Result NoMeshRoad(const mi::LinearizedToolTraceSegment&, const qnvToolTrace&, const mi::Parameters&)
{
    return mi::Result();
}

mi::Result Punching(const mi::LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                    const mi::Parameters& parameters)
{
    return mi::IntersectMove_Punching(piece, move, parameters, NoMeshRoad);
}

// The same square punched down through a 1 mm sheet at 400 places.
void BM_PunchingRoad(benchmark::State& state)
{
    using P2 = cadcam::qnTPoint2d<double>;
    const auto square = geometry_test::ExtrudedPolygonSolid({{P2(-1, -1), P2(1, -1), P2(1, 1), P2(-1, 1)}});
    auto setup = std::make_unique<Setup>(square);
    using P = qnvExtFieldWorkpiece::Point;
    setup->stock.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(kSize, kSize, 1.0f)), 0.0f,
                                        qnvExtFieldWorkpiece::Box(), kSpacing, qnvExtFieldWorkpiece::Box());
    setup->stock.SetSingleThreaded(true);
    setup->parameters.toolTolerance = 1e-3f;
    std::vector<qnvGeneralLinearToolTrace> traces;
    const auto punch = [](float x, float y, float z)
    {
        Frame f = roadtest::At(Point(x, y, z));
        f.orientation = MATH::Quaternion<float>::FromAxisAngle(90.0f, 1.0f, 0.0f, 0.0f);
        return f;
    };
    for (int k = 0; k < kMoves; ++k)
    {
        const float x = 2.0f + float(k % 20) * 2.3f, y = 2.0f + float(k / 20) * 2.3f;
        traces.emplace_back(punch(x, y, 3.0f), punch(x, y, -1.0f));
    }
    RunRoad(state, Punching, *setup, traces);
}
BENCHMARK(BM_PunchingRoad)->Iterations(kMoves)->Unit(benchmark::kMicrosecond);
} // namespace
