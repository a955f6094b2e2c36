// The iterative 5-axis road through IntersectMove ("Discrete5x" set): a
// 10 mm flat end mill (flute length 30) across a three-direction stock of
// 250 nails per axis (125 mm box at 0.5 mm), each move 2 mm long while its
// axis turns by 30 degrees about x and back. Counters: moves per second and
// nails per second (the nails under the swept boxes of the three directions).
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
using Point = cadcam::qnTPoint3d<float>;

namespace
{
constexpr float kSize = 125.0f;
constexpr float kSpacing = 0.5f;

MATH::Frame<float> TurnedAboutX(const Point& p, float degrees)
{
    MATH::Frame<float> f = roadtest::At(p);
    const float half = degrees * 3.14159265f / 360.0f;
    f.orientation.w = std::cos(half);
    f.orientation.x = std::sin(half);
    f.orientation.y = 0.0f;
    f.orientation.z = 0.0f;
    return f;
}

void BM_Iterative5xRoad(benchmark::State& state)
{
    roadtest::ScopedInt discrete(qnvEngineDebug::GetInstance()->m_Discrete5x.value, 1);
    auto setup = std::make_unique<roadtest::ExtFieldRoadSetup>(enginetooltest::Cylinder(5.0, 0.0, 30.0),
                                                               kSize, 60.0f, kSpacing, true);
    // A row of moves along x at mid height, the axis swinging 0 -> 30 -> 0.
    std::vector<mi::LinearizedMove> moves;
    for (int k = 0; k < 50; ++k)
    {
        const float x = 10.0f + 2.0f * float(k);
        mi::LinearizedMove m;
        m.traces.emplace_back(TurnedAboutX(Point(x, 60.0f, 45.0f), k % 2 == 0 ? 0.0f : 30.0f),
                              TurnedAboutX(Point(x + 2.0f, 60.0f, 45.0f), k % 2 == 0 ? 30.0f : 0.0f));
        moves.push_back(std::move(m));
    }
    // Nails walked: the cells of each direction's grid under the swept box.
    std::size_t k = 0;
    std::int64_t count = 0;
    double nails = 0.0;
    for (auto _ : state)
    {
        setup->parameters.stamp.moveIndex = std::int32_t(count);
        const mi::LinearizedMove& m = moves[k];
        const mi::Result r = mi::IntersectMove(m.traces[0], m, setup->parameters);
        benchmark::DoNotOptimize(r.flags);
        const cadcam::qn3dBoundingBox<float>& b = r.changedBox;
        if (b.IsInitialized())
        {
            const double ex = (b.max.x - b.min.x) / kSpacing, ey = (b.max.y - b.min.y) / kSpacing,
                         ez = (b.max.z - b.min.z) / kSpacing;
            nails += ex * ey + ey * ez + ez * ex;
        }
        k = (k + 1) % moves.size();
        ++count;
    }
    state.counters["moves/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
    state.counters["nails/s"] = benchmark::Counter(nails, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Iterative5xRoad)->Unit(benchmark::kMillisecond);
} // namespace
