// Trimming a raw offset by the rectangle and disc cutters of its source: the
// grid trimmer of the polygon offsetter against the tree trimming of the
// cutter utilities, on a 1,000-vertex star (spikes narrower than the
// distance) and on 576 short segments of 32 half-disc bumps, at distance 0.5;
// the grid trimmer both on the cutters and on records it makes from the sources.
#include <cadcam/qn2dCutterUtils.h>
#include <cadcam/qn2dOffsetTrimmer.h>
#include <cadcam/qn2dPolygonOffseter.h>
#include <cadcam/qnPolyLineHelpers.h>

#include <misc/qnConstants.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
using Point = cadcam::qnTPoint2d<double>;
using Contour = cadcam::qn2dContour<double>;
using Generator = cadcam::qnOffsetGenerator<double>;
using Utils = intersect::qn2dCutterUtils<double>;

constexpr double kDistance = 0.5;

Point Polar(const Point& centre, double radius, double degrees)
{
    const double a = degrees * misc::kPi / 180.0;
    return centre + Point(radius * std::cos(a), radius * std::sin(a));
}

cadcam::qn2dPolyLine<double> Star()
{
    cadcam::qn2dPolyLine<double> ring;
    for (int i = 0; i < 1000; ++i)
        ring.AddPoint(Polar(Point(0, 0), i % 2 == 0 ? 10.0 : 9.0, 0.36 * i));
    ring.Close();
    return ring;
}

cadcam::qn2dPolyLine<double> Bumps()
{
    cadcam::qn2dPolyLine<double> ring;
    for (int k = 0; k < 32; ++k)
        for (int s = 0; s <= 17; ++s)
            ring.AddPoint(Polar(Polar(Point(0, 0), 10.0, 11.25 * k), 0.6, 11.25 * k - 90.0 + 180.0 * s / 17));
    ring.Close();
    return ring;
}

// The source's cutters and its raw offset: moved segments with an arc at every left turn.
struct Input
{
    std::vector<cadcam::qn2dPolyLine<double>> sources;
    Utils::Cutters cutters;
    Contour raw;
};

Input MakeInput(const cadcam::qn2dPolyLine<double>& source)
{
    Input input;
    input.sources.assign(1, source);
    const std::vector<Contour> contours = cadcam::ConvertPolyLinesToContours({source});
    input.cutters = Utils::CreateCutters(contours, kDistance);
    const Utils::Cutters discs = Utils::CreateVertexCutters(contours, kDistance);
    input.cutters.insert(input.cutters.end(), discs.begin(), discs.end());
    const std::vector<Point>& points = source.GetPoints();
    for (std::size_t k = 0; k + 1 < points.size(); ++k)
    {
        misc::qnAutoPointer<cadcam::qn2dLine<double>> line(
            new cadcam::qn2dLine<double>(points[k], points[k + 1]));
        Generator::MoveLineToTheRight(*line, kDistance);
        input.raw.AddGeometry(line);
        const Point next = points[k + 2 < points.size() ? k + 2 : 1];
        const Generator::ArcPointer arc = Generator::MakeCornerArc(points[k + 1], points[k + 1] - points[k],
                                                                   next - points[k + 1], kDistance);
        if (!arc.IsNull())
            input.raw.AddGeometry(arc);
    }
    return input;
}

const Input& GetInput(int which)
{
    static const Input star = MakeInput(Star());
    static const Input bumps = MakeInput(Bumps());
    return which == 0 ? star : bumps;
}

void BM_GridTrimmer(benchmark::State& state)
{
    const Input& input = GetInput(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        Contour trimmed;
        cadcam::qn2dOffsetTrimmer(input.cutters).Trim(input.raw, trimmed);
        benchmark::DoNotOptimize(trimmed.size());
    }
    state.counters["pieces"] = static_cast<double>(input.raw.size());
}
BENCHMARK(BM_GridTrimmer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// As the polygon offsetter trims: the trimmer makes its own records from the sources.
void BM_GridTrimmerFromSources(benchmark::State& state)
{
    const Input& input = GetInput(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        Contour trimmed;
        cadcam::qn2dOffsetTrimmer(input.sources, kDistance).Trim(input.raw, trimmed);
        benchmark::DoNotOptimize(trimmed.size());
    }
    state.counters["pieces"] = static_cast<double>(input.raw.size());
}
BENCHMARK(BM_GridTrimmerFromSources)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TreeTrimming(benchmark::State& state)
{
    const Input& input = GetInput(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        Contour trimmed(input.raw);
        Utils::TrimContourWithCutters(trimmed, Utils::CutterTree(input.cutters));
        benchmark::DoNotOptimize(trimmed.size());
    }
    state.counters["pieces"] = static_cast<double>(input.raw.size());
}
BENCHMARK(BM_TreeTrimming)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
