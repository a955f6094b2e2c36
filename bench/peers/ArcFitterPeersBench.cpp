// The polyline arc fitter on 10^4 points on a circle (no open peer fits arcs
// this way): one long run grown point by point and closed into a full circle,
// whose final coverage check is the costly step. Reports the time per point;
// the output must be the one circle the points lie on.
#include <cadcam/qnPolyLineArcFitter.h>

#include <misc/qnConstants.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
using Point = cadcam::qnTPoint2d<double>;

constexpr std::size_t kPoints = 10000;
constexpr double kRadius = 100.0;

cadcam::qn2dPolyLine<double> SampledCircle()
{
    cadcam::qn2dPolyLine<double> polyLine;
    polyLine.Reserve(kPoints);
    for (std::size_t i = 0; i + 1 < kPoints; ++i)
    {
        const double a = 2.0 * misc::kPi * static_cast<double>(i) / static_cast<double>(kPoints - 1);
        polyLine.PushBackPoint(Point(kRadius * std::cos(a), kRadius * std::sin(a)));
    }
    polyLine.PushBackPoint(polyLine.GetPoints().front());
    return polyLine;
}

void BM_ArcFitter_CirclePoints(benchmark::State& state)
{
    const cadcam::qn2dPolyLine<double> polyLine = SampledCircle();
    const cadcam::qnPolyLineArcFitter fitter(1000.0, true);
    const auto check = fitter.Fit2dPolyline(polyLine, 1e-3);
    const auto* arc =
        check->size() == 1 ? dynamic_cast<const cadcam::qn2dArc<double>*>(check->begin()->Get()) : nullptr;
    if (arc == nullptr || std::fabs(arc->GetRadius() - kRadius) > 1e-3 ||
        std::fabs(std::fabs(arc->GetSweepAngle()) - 360.0) > 1e-9)
    {
        state.SkipWithError("the fit is not the sampled circle");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(fitter.Fit2dPolyline(polyLine, 1e-3));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kPoints));
    state.counters["per_point"] =
        benchmark::Counter(static_cast<double>(kPoints),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ArcFitter_CirclePoints)->Unit(benchmark::kMillisecond);
} // namespace
