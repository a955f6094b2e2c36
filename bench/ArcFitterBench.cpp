// The polyline arc fitter on 10^4 points: the road of tool contours into
// analytic collision primitives (maximum radius 1000, joined lines).
#include <cadcam/qnPolyLineArcFitter.h>

#include <misc/qnConstants.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>

namespace
{
using Point = cadcam::qnTPoint2d<double>;

constexpr std::size_t kPoints = 10000;

// A wavy profile of varying curvature: no run is one circle for long.
cadcam::qn2dPolyLine<double> WavyProfile()
{
    cadcam::qn2dPolyLine<double> polyLine;
    polyLine.Reserve(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i)
    {
        // Dividing by kPoints - 1 places the last point at 40 pi, so the main sine runs through 20
        // full periods of about 500 points each.
        const double x = 40.0 * misc::kPi * static_cast<double>(i) / static_cast<double>(kPoints - 1);
        polyLine.PushBackPoint(Point(x, 3.0 * std::sin(x) + 0.5 * std::sin(3.1 * x)));
    }
    return polyLine;
}

// Closed circle samples: one long run grown point by point.
cadcam::qn2dPolyLine<double> SampledCircle()
{
    cadcam::qn2dPolyLine<double> polyLine;
    polyLine.Reserve(kPoints);
    for (std::size_t i = 0; i + 1 < kPoints; ++i)
    {
        const double a = 2.0 * misc::kPi * static_cast<double>(i) / static_cast<double>(kPoints - 1);
        polyLine.PushBackPoint(Point(100.0 * std::cos(a), 100.0 * std::sin(a)));
    }
    // The loop stops one short, and the start point is copied as the last of the 10000. Computing
    // it from the angle 2 pi would leave a rounding error in the sine, and the two ends would not
    // coincide exactly.
    polyLine.PushBackPoint(polyLine.GetPoints().front());
    return polyLine;
}

void BM_FitWavyProfile(benchmark::State& state)
{
    const cadcam::qn2dPolyLine<double> polyLine = WavyProfile();
    const cadcam::qnPolyLineArcFitter fitter(1000.0, true);
    // Declared outside the loop because the counter reports the piece count of the last pass.
    std::size_t pieces = 0;
    for (auto _ : state)
    {
        const auto contour = fitter.Fit2dPolyline(polyLine, 1e-3);
        pieces = contour->size();
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["pieces"] = static_cast<double>(pieces);
    // An item is one input point, so the reported rate is points per second and not fits per
    // second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kPoints));
}
BENCHMARK(BM_FitWavyProfile)->Unit(benchmark::kMillisecond);

void BM_FitSampledCircle(benchmark::State& state)
{
    const cadcam::qn2dPolyLine<double> polyLine = SampledCircle();
    // The sampled radius of 100 lies well under the maximum of 1000 given here, so that limit does
    // not keep the circle from being fitted with arcs.
    const cadcam::qnPolyLineArcFitter fitter(1000.0, true);
    std::size_t pieces = 0;
    for (auto _ : state)
    {
        const auto contour = fitter.Fit2dPolyline(polyLine, 1e-3);
        pieces = contour->size();
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["pieces"] = static_cast<double>(pieces);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kPoints));
}
BENCHMARK(BM_FitSampledCircle)->Unit(benchmark::kMillisecond);
} // namespace
