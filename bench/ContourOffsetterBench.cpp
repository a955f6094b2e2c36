// The contour offsetter on a closed 1,000-segment wavy ring of lines and
// arcs, outwards and inwards, as the tool-part meshing calls it.
#include <cadcam/qn2dContourOffsetter.h>
#include <cadcam/qn2dGeometries.h>

#include <misc/qnConstants.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace
{
using Point = cadcam::qnTPoint2d<double>;
using Geometry = misc::qnAutoPointer<cadcam::qn2dGeometry<double>>;

constexpr std::size_t kSegments = 1000;

// Every tenth segment is an arc through the ring's own points.
cadcam::qn2dContour<double> WavyRing()
{
    // The ring runs counter-clockwise with 25 waves of height 0.5 on a radius of 10, which leaves
    // 40 segments to a wave.
    std::vector<Point> points(kSegments);
    for (std::size_t i = 0; i < kSegments; ++i)
    {
        const double a = 2.0 * misc::kPi * static_cast<double>(i) / static_cast<double>(kSegments);
        const double r = 10.0 + 0.5 * std::sin(25.0 * a);
        points[i] = Point(r * std::cos(a), r * std::sin(a));
    }
    cadcam::qn2dContour<double> ring;
    for (std::size_t i = 0; i < kSegments; ++i)
    {
        const Point& a = points[i];
        // The modulo leads the last segment back to point 0, which closes the ring.
        const Point& b = points[(i + 1) % kSegments];
        // Holds for i = 5, 15 and so on up to 995: 100 arcs among 900 lines.
        if (i % 10 == 5)
        {
            // A shallow arc bulging outwards over the chord.
            const Point middle((a.x + b.x) / 2.0, (a.y + b.y) / 2.0);
            const Point chord(b.x - a.x, b.y - a.y);
            const double half = chord.GetLength() / 2.0;
            // Puts the centre four half chords to the left of a to b, the inner side of this ring.
            // For a half chord of 1 the radius is sqrt(17) = 4.123, so the arc rises 0.123 above
            // the chord.
            const double h = 4.0 * half;
            const Point centre(middle.x - chord.y / (2.0 * half) * h, middle.y + chord.x / (2.0 * half) * h);
            ring.AddGeometry(Geometry(new cadcam::qn2dArc<double>(centre, a, b, false)));
        }
        else
            ring.AddGeometry(Geometry(new cadcam::qn2dLine<double>(a, b)));
    }
    return ring;
}

void BM_OffsetContour(benchmark::State& state)
{
    const std::vector<cadcam::qn2dContour<double>> input{WavyRing()};
    // The argument is in hundredths: 20, -20 and 100 become 0.2, -0.2 and 1.0. The waves' tightest
    // radius of curvature is about 0.3, so 0.2 stays below it while 1.0 is well beyond.
    const double distance = static_cast<double>(state.range(0)) / 100.0;
    std::size_t pieces = 0;
    for (auto _ : state)
    {
        const std::vector<cadcam::qn2dContour<double>> result =
            cadcam::qn2dContourOffsetter::Offset(input, distance);
        // Reset on each pass, so the counter shows the segments of one result and not a running
        // total.
        pieces = 0;
        for (const auto& contour : result)
            pieces += contour.size();
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["pieces"] = static_cast<double>(pieces);
}
} // namespace

BENCHMARK(BM_OffsetContour)->Arg(20)->Arg(-20)->Arg(100)->Unit(benchmark::kMillisecond);
