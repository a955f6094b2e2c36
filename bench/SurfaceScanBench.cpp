// The scan of faces of revolution over a 1000 x 1000 grid (spacing 0.01):
// faces per second and nails per second of a tilted cone frustum, cylinder and
// annulus of radius about 3 into the upper ends of an intermediate field
// (after the first scan every offer meets a held end); and
// the polygon scanline sweep alone, spans per second on star-shaped outlines
// of 16 and 256 straight edges with a span work that only counts.
#include "SolidIntersection/FaceScanning/qnvPolygonScanning.h"
#include "SolidIntersection/FaceScanning/qnvRevolvedFaceScanning.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Field = SI::qnvIntermediateDexelField;

constexpr int kCount = 1000;
constexpr float kSpacing = 0.01f;

// Owns an intermediate field and the surface and geometry it is built on. Members are destroyed in
// reverse order, so the field goes before the two it was given.
struct FieldFixture
{
    FieldFixture()
    {
        // The third value is the position of the last nail: 999 * 0.01 = 9.99, with the first one
        // at 0.
        const Scaling axis(kCount, kSpacing, float(kCount - 1) * kSpacing, 0.0f);
        surface.Initialize(axis, axis, -20.0f, 20.0f);
        surface.SetAllToDefault(-20.0f, 20.0f);
        geometry.xScaling = axis;
        geometry.yScaling = qnvFieldCoordinateInterleavedScaling<Scaling>(axis, FieldInterleaving(1, 0));
        field = std::make_unique<Field>(surface, nullptr, geometry);
    }
    // Walks the linked list of buffered nails and counts those with an upper end set; a nail
    // buffered without one is passed over.
    int SetNails() const
    {
        int n = 0;
        for (const Field::BufferedNail* p = field->GetPendingHead(); p != nullptr; p = p->next)
            n += p->highSet ? 1 : 0;
        return n;
    }
    qnvListSurface surface{qnvCoordinateSelector(2u)};
    Field::Geometry geometry;
    std::unique_ptr<Field> field;
};

// The profile segment p0 to p1 is revolved about a tilted axis. Each point gives the position
// along the axis first and the radius second.
void ScanFace(benchmark::State& state, qnvProfilePoint p0, qnvProfilePoint p1)
{
    FieldFixture f;
    const float t = 0.6f;
    // The direction has unit length, since 0.6 and 0.8 square to 1 and leave sin² + cos². The axis
    // leans 0.6 radians from Z.
    const qnvSolidPosition position(Point(5.0f, 4.0f, 0.0f),
                                    Point(std::sin(t) * 0.6f, std::sin(t) * 0.8f, std::cos(t)));
    // This untimed scan buffers the nails that are counted next. The timed scans repeat the same
    // face, so that count holds for each of them and gives the nail rate when multiplied by the
    // iterations.
    ScanRevolvedProfileSegment(position, p0, p1, false, *f.field, -1);
    const int nails = f.SetNails();
    for (auto _ : state)
    {
        ScanRevolvedProfileSegment(position, p0, p1, false, *f.field, -1);
        benchmark::ClobberMemory();
    }
    state.counters["faces/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["nails/s"] =
        benchmark::Counter(double(state.iterations()) * nails, benchmark::Counter::kIsRate);
    state.counters["nails"] = nails;
}

void BM_ScanCone(benchmark::State& state)
{
    // Radius falls from 3.2 to 1.0 over an axial length of 2, which makes the frustum.
    ScanFace(state, {0.0f, 3.2f}, {2.0f, 1.0f});
}
void BM_ScanCylinder(benchmark::State& state)
{
    // Equal radii at both ends make the cylinder.
    ScanFace(state, {0.0f, 3.0f}, {2.0f, 3.0f});
}
void BM_ScanAnnulus(benchmark::State& state)
{
    // Equal axial positions make a flat ring between radii 0.5 and 3.2.
    ScanFace(state, {1.0f, 3.2f}, {1.0f, 0.5f});
}
BENCHMARK(BM_ScanCone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanCylinder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanAnnulus)->Unit(benchmark::kMicrosecond);

// Does no work per span beyond counting, so the time measured is that of the sweep itself. The row
// range is half-open: first 3 and end 7 add 4 rows.
struct CountingSpans
{
    void operator()(int first, int end, const qnvPolygonScanning::Edge&, const qnvPolygonScanning::Edge&)
    {
        spans += 1;
        rows += end - first;
    }
    long spans = 0;
    long rows = 0;
};

void BM_PolygonScanning(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Point> corners;
    for (int k = 0; k < n; ++k)
    {
        // The jitter moves a corner by less than half an angular step, so the angles keep rising
        // and the outline cannot cross itself. The radius stays between 2 and 4.5 around (5, 5),
        // so coordinates lie within 0.5 to 9.5, inside the grid's 0 to 9.99.
        const double a = 2.0 * 3.14159265358979 * (k + 0.5 * u(rng)) / n, r = 2.0 + 2.5 * u(rng);
        corners.push_back(Point(float(5 + r * std::cos(a)), float(5 + r * std::sin(a)), 0.0f));
    }
    std::vector<qnvLineSegment3d> lines;
    // The modulo closes the outline: with 16 corners the last edge runs from corner 15 back to
    // corner 0.
    for (int k = 0; k < n; ++k)
        lines.emplace_back(corners[k], corners[(k + 1) % n]);
    // Splitting the edges into pieces monotone in Y happens once, ahead of the loop, and is not
    // part of the measured time.
    qnvYMonotoneSegments pieces;
    for (const qnvLineSegment3d& line : lines)
        line.AppendYMonotoneSegments(pieces);
    // Only the fixture's geometry is used here; no nails are written.
    FieldFixture f;
    // Not reset between rounds, so the totals already cover all iterations and go into the rates
    // without being multiplied.
    CountingSpans spans;
    for (auto _ : state)
    {
        qnvPolygonScanning::ScanYMonotoneSegments(pieces, f.geometry, spans);
        benchmark::DoNotOptimize(spans.spans);
    }
    state.counters["spans/s"] = benchmark::Counter(double(spans.spans), benchmark::Counter::kIsRate);
    state.counters["rows/s"] = benchmark::Counter(double(spans.rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PolygonScanning)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);
} // namespace
