// The iterative 5-axis intersector: a flat end mill of radius 5 and flute
// length 30 moving 20 across a three-direction stock (spacing 0.5, 128 or
// 250 nails per axis) while its axis turns by 10, 30 or 80 degrees.
// Iterative5xMove: the bridge's whole move (three directions, write-back;
// the first iteration cuts, later ones run the same move over the cut
// nails), time per move and nails per second. Iterative5xNails: the per-nail
// search alone in one direction over the nails under the move's box.
#include <SolidIntersection/Intersectors/qnvIterative5xIntersector.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace iterative5xbench
{
using namespace Ardeval;
using namespace Ardeval::Iterative5x;
using P2 = cadcam::qnTPoint2d<double>;
using P3 = cadcam::qnTPoint3d<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Contour = cadcam::qn2dContour<double>;

// Both cases take their trace from Move and let RangesUnder turn it into index ranges and a box.
// One passes these to the bridge, the other walks the ranges itself and calls the cylinder
// intersector for each nail. A nail along direction d is addressed by its indices on axes (d + 1)
// % 3 and (d + 2) % 3, and the nail counts and the search loop both rely on that order. The trace
// is set before any nail is searched.
constexpr float kSpacing = 0.5f;
constexpr double kPi = 3.14159265358979323846;

struct Stock
{
    // 128 nails have 127 gaps, so each axis runs from 0 to 63.5, and the default nails span that
    // whole length.
    explicit Stock(int nails)
    {
        const Scaling axis(nails, kSpacing, kSpacing * float(nails - 1), 0.0f);
        cadcam::qn3dBoundingBox<float> world;
        workpiece.SetDirectionMode(true);
        workpiece.InitializeWorldFromScaling(axis, axis, axis, world, kSpacing);
        for (int d = 0; d < 3; ++d)
            workpiece.GetSurface(d).SetAllToDefault(0.0f, kSpacing * float(nails - 1));
    }
    qnvExtFieldWorkpiece workpiece;
};

std::unique_ptr<MultipleIntersectorsBridge> FlatEndMill()
{
    // The profile leaves the axis at the bottom, climbs the flute and returns to the axis at the
    // top; each line starts where the one before it ends.
    Contour c;
    c.AddGeometry(Contour::GeometryPointer(new cadcam::qn2dLine<double>(P2(0, 0), P2(5, 0))));
    c.AddGeometry(Contour::GeometryPointer(new cadcam::qn2dLine<double>(P2(5, 0), P2(5, 30))));
    c.AddGeometry(Contour::GeometryPointer(new cadcam::qn2dLine<double>(P2(5, 30), P2(0, 30))));
    IntersectorFactory factory(0.01);
    return factory.CreateBridge(cadcam::ToolElementProfileData(c, 1, 0.0));
}

// Centred in the stock, its tip a quarter deep.
qnvRevolvedLinearToolTrace Move(int nails, double degrees)
{
    // For 128 nails mid is 31.75 and depth 47.625, so the tip goes from x = 21.75 to 41.75. The
    // end axis has length 1 for any angle; 30 degrees give (0.5, 0, 0.866).
    const float mid = 0.5f * kSpacing * float(nails - 1), depth = 0.75f * kSpacing * float(nails - 1);
    const double a = degrees * kPi / 180.0;
    return qnvRevolvedLinearToolTrace(P3(mid - 10, mid, depth), P3(0, 0, 1), P3(mid + 10, mid + 2, depth),
                                      P3(float(std::sin(a)), 0.0f, float(std::cos(a))));
}

// The nail ranges under the move's box (the tool's reach around its path).
void RangesUnder(const qnvRevolvedLinearToolTrace& trace, int nails, NailIndexRange (&ranges)[3],
                 float (&box)[6])
{
    const P3 a = trace.GetStoredStartPosition(), b = trace.GetStoredEndPosition();
    // The farthest point of the tool lies about 30.4 from its tip, the root of 5² + 30², so 35
    // covers it however the axis leans.
    const float reach = 35.0f;
    const float lo[3] = {std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach, std::min(a.z, b.z) - reach};
    const float hi[3] = {std::max(a.x, b.x) + reach, std::max(a.y, b.y) + reach, std::max(a.z, b.z) + reach};
    for (int k = 0; k < 3; ++k)
    {
        // end is exclusive, hence the + 1. With 250 nails the x reach of 17.25 to 107.25 gives
        // first = 34 and end = 216, which is 182 nails.
        ranges[k].first = std::max(0, int(std::floor(lo[k] / kSpacing)));
        ranges[k].end = std::min(nails, int(std::ceil(hi[k] / kSpacing)) + 1);
        // The box holds the three minima, then the three maxima. Only the minima are clamped to
        // the stock; a maximum may lie beyond it.
        box[k] = std::max(0.0f, lo[k]);
        box[k + 3] = hi[k];
    }
}

void Iterative5xMove(benchmark::State& state)
{
    const int nails = int(state.range(0));
    const double degrees = double(state.range(1));
    Stock stock(nails);
    const auto bridge = FlatEndMill();
    const qnvRevolvedLinearToolTrace trace = Move(nails, degrees);
    NailIndexRange ranges[3];
    float box[6];
    RangesUnder(trace, nails, ranges, box);
    MoveStampRecord stamp;
    stamp.moveIndex = 1;
    stamp.stampCode = 1;
    NailRangeRequest request;
    // The request keeps addresses of locals, which must stay alive until the loop ends.
    request.ranges = ranges;
    request.box = box;
    request.stamp = &stamp;
    request.stock = &stock.workpiece;
    std::int64_t walked = 0;
    // With 250 nails the ranges hold 182, 146 and 134 nails, so the sum is 19,564 + 24,388 +
    // 26,572 = 70,524.
    for (int d = 0; d < 3; ++d)
        walked += std::int64_t(ranges[(d + 1) % 3].end - ranges[(d + 1) % 3].first) *
                  (ranges[(d + 2) % 3].end - ranges[(d + 2) % 3].first);
    for (auto _ : state)
    {
        // Setting the trace is timed here as part of the move; Iterative5xNails does it once
        // before its loop.
        bridge->SetTrace(trace);
        benchmark::DoNotOptimize(bridge->IntersectNails(request));
    }
    state.counters["nails"] = double(walked);
    // The library multiplies this kind of counter by the iterations, so walked must be the count
    // of a single move.
    state.counters["nails/s"] =
        benchmark::Counter(double(walked), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Iterative5xMove)->ArgsProduct({{128, 250}, {10, 30, 80}})->Unit(benchmark::kMillisecond);

void Iterative5xNails(benchmark::State& state)
{
    const int nails = 250;
    const int D = int(state.range(0));
    // Radius 5 and height 0 to 30 match the profile in FlatEndMill; change them together.
    qnvIterative5xCylinderIntersector cyl(5, 0, 30);
    const qnvRevolvedLinearToolTrace trace = Move(nails, 30);
    cyl.SetTrace(trace);
    NailIndexRange ranges[3];
    float box[6];
    RangesUnder(trace, nails, ranges, box);
    const int a1 = (D + 1) % 3, a2 = (D + 2) % 3;
    std::vector<NailInterval> out;
    out.reserve(4);
    std::int64_t count = 0;
    for (auto _ : state)
    {
        float P[3];
        // The point starts at the low side of the box along D; the loops set the other two
        // coordinates from the nail's indices.
        P[D] = box[D];
        for (int i = ranges[a1].first; i < ranges[a1].end; ++i)
            for (int j = ranges[a2].first; j < ranges[a2].end; ++j)
            {
                P[a1] = float(i) * kSpacing;
                P[a2] = float(j) * kSpacing;
                // clear keeps the reserved capacity, so the vector need not allocate for each
                // nail.
                out.clear();
                benchmark::DoNotOptimize(cyl.Intersect(D, P, out));
            }
        // Assigned, not added up, since the counter below expects the nails of one iteration.
        count = std::int64_t(ranges[a1].end - ranges[a1].first) * (ranges[a2].end - ranges[a2].first);
    }
    state.counters["nails/s"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Iterative5xNails)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
} // namespace iterative5xbench
