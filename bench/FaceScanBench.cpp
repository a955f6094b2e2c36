// The face scanner over a 1000 x 1000 grid: nails per second of the row kinds
// K1-K4 (a disc swept along or across its axis, moves along X or Y), the
// planes K6, K7, the general cylinders K5 and K8 (diagonal moves), the
// sphere K9 and the cone surface, on long rows (one rectangle covering the grid) and on
// intervals of 1 to 9 nails (a strip that wide over every row), SSE2 against
// the scalar twin. The setter writes into flat arrays, so the kernels
// dominate. Then the intermediate field: both ends of a plane strip set and
// applied to a list surface, per nail. Every run counts the allocations after
// its warm-up; there must be none.
#include "SolidIntersection/FaceScanning/internal/qnvFaceScannerImpl.h"
#include "SolidIntersection/FaceScanning/qnvFieldCoordinateScanner.h"
#include "SolidIntersection/FaceScanning/qnvParallelogramSegments.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"

#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <benchmark/benchmark.h>

#include <testsupport/AllocationCounting.h>

#include <cmath>
#include <vector>

// Runs the face scanner over a square grid with two kinds of target: plain arrays, which leave
// little but the scan itself to measure, and an intermediate field whose result is applied to a
// list surface. For the arrays, Outline builds the region to fill, Scan picks the face that leads
// to the wanted row kind, and ArraySetter stores height and normal. One full pass runs before the
// counter is created, so the counted passes repeat work whose buffers have already been sized.
// Outlines end half a step between nails, which makes the number of nails reached, and so the
// reported rate, exact.
QN_COUNTING_OPERATOR_NEW

namespace
{
using namespace Ardeval;
using namespace Ardeval::SI::FaceScanning;
using Point = cadcam::qnTPoint3d<float>;
using V2 = qnvSegment::Vector2d;

constexpr int kCount = 1000;
constexpr float kSpacing = 0.01f;

qnvSweepGrid MakeGrid()
{
    // One scaling serves both axes: 1000 nails from 0 to 9.99, the extent being 999 steps of 0.01.
    const ArdevalUtil::qnFieldCoordinateScaling axis(kCount, kSpacing, (kCount - 1) * kSpacing, 0.0f);
    qnvSweepGrid g;
    g.firstAxis = axis;
    g.rowAxis = qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>(
        axis, FieldInterleaving(1, 0));
    g.stepA = g.stepB = 1e-6f;
    return g;
}

// Writes without comparing, so a later scan simply overwrites an earlier one. It does not own the
// arrays, and it is filled by position, so heights must stay declared before normals.
struct ArraySetter
{
    float* SetHeight(std::int32_t i, std::int32_t j, float h) const
    {
        // Nails of one row lie side by side, and normals take three floats each: i = 3, j = 2
        // gives k = 2003 and a normal at floats 6009 to 6011. Nothing checks the range, so i and j
        // must stay within 0 to 999.
        const std::size_t k = std::size_t(i) + std::size_t(j) * kCount;
        heights[k] = h;
        return normals + 3 * k;
    }
    static void WriteNormal(float* slot, float x, float y, float z)
    {
        slot[0] = x;
        slot[1] = y;
        slot[2] = z;
    }
    float* heights;
    float* normals;
};
using ArrayScanner = qnvTFieldCoordinateScanner_RangeAndBounding<ArraySetter>;

enum class Kind
{
    K1,
    K2,
    K3,
    K4,
    K5,
    K6,
    K7,
    K8,
    K9,
    Cone
};

Point Unit(float x, float y, float z)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    return Point(x / l, y / l, z / l);
}

// The outline: the whole grid (width 0) or a strip `width` nails wide,
// across the move for the column kinds.
void Outline(qnvParallelogramSegments& quad, qnvSegmentCollection& collection, int width, bool columns)
{
    // Half a step inside the grid: 0.005 lies between nails 0 and 1, 9.985 between nails 998 and
    // 999, so nails 1 to 998 are covered. No edge falls on a nail, where rounding could decide
    // whether it counts.
    float lo = 0.5f * kSpacing, hi = (kCount - 1.5f) * kSpacing;
    float a0 = lo, a1 = hi;
    if (width > 0)
    {
        // A strip from 400.5 to 400.5 + width holds exactly width nails: for width 3 these are
        // 401, 402 and 403.
        a0 = 400.5f * kSpacing;
        a1 = (400.5f + width) * kSpacing;
    }
    // For the column kinds the strip is long in x and narrow in y, otherwise the reverse. With
    // width 0 both branches give the same square.
    if (columns)
        quad.SetCorners(V2(lo, a0), V2(hi, a0), V2(hi, a1), V2(lo, a1));
    else
        quad.SetCorners(V2(a0, lo), V2(a1, lo), V2(a1, hi), V2(a0, hi));
    quad.GetCollection(collection);
}

template <class Scanner, class Lanes>
void Scan(qnvFaceScanner<Scanner, Lanes>& faces, qnvSegmentCollection& c, Kind kind)
{
    // Above the middle of the grid. A radius of 4.9 about 5 reaches from 0.1 to 9.9, just inside
    // the grid's edges.
    const Point center(5.0f, 5.0f, 2.0f);
    const float r = 4.9f;
    switch (kind)
    {
    case Kind::K1:
        // Move and disc axis point the same way here, which sweeps a cylinder along its own axis;
        // K2 and K5 do the same along y and along the diagonal.
        faces.ScanDisc(
            c, center,
            qnvSweepDirections(qnvVectorDirections(Point(4, 0, 3)), qnvUnitVectorDirections(Unit(4, 0, 3))),
            r);
        break;
    case Kind::K2:
        faces.ScanDisc(
            c, center,
            qnvSweepDirections(qnvVectorDirections(Point(0, 4, 3)), qnvUnitVectorDirections(Unit(0, 4, 3))),
            r);
        break;
    case Kind::K3:
        // Same move as K1, but with a tilted disc axis, so the disc is swept across its axis. K4
        // and K8 are the counterparts for y and the diagonal.
        faces.ScanDisc(c, center,
                       qnvSweepDirections(qnvVectorDirections(Point(4, 0, 3)),
                                          qnvUnitVectorDirections(Unit(0.2f, 0.1f, 1))),
                       r);
        break;
    case Kind::K4:
        faces.ScanDisc(c, center,
                       qnvSweepDirections(qnvVectorDirections(Point(0, 4, 3)),
                                          qnvUnitVectorDirections(Unit(0.2f, 0.1f, 1))),
                       r);
        break;
    case Kind::K5:
        faces.ScanDisc(
            c, center,
            qnvSweepDirections(qnvVectorDirections(Point(3, 3, 2)), qnvUnitVectorDirections(Unit(3, 3, 2))),
            r);
        break;
    case Kind::K6:
        faces.ScanPlane(c, qnvSolidPosition(center, Point(0, 0, 1)));
        break;
    case Kind::K7:
        faces.ScanPlane(c, qnvSolidPosition(center, Unit(0.3f, -0.2f, 1)));
        break;
    case Kind::K8:
        faces.ScanDisc(c, center,
                       qnvSweepDirections(qnvVectorDirections(Point(3, 3, 2)),
                                          qnvUnitVectorDirections(Unit(0.2f, 0.1f, 1))),
                       r);
        break;
    case Kind::K9:
        // The radius must exceed the distance from the centre to the farthest corner, about 7.07,
        // for the sphere to lie over every nail; 8 does.
        faces.ScanSphere(c, center, 8.0f);
        break;
    case Kind::Cone:
    {
        SI::Solid::qnvCone cone(1.0f, 4.9f, 3.0f);
        cone.SetPosition(center, qnvUnitVectorDirections(Unit(0.2f, 0.1f, 1)));
        faces.ScanConeSurface(c, cone);
        break;
    }
    }
}

template <Kind kind, class Lanes> void FaceKind(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    // Both kinds move along y, so their strip is turned to lie across that move.
    const bool columns = kind == Kind::K2 || kind == Kind::K4;
    const qnvSweepGrid grid = MakeGrid();
    std::vector<float> heights(std::size_t(kCount) * kCount), normals(3 * heights.size());
    ArraySetter setter{heights.data(), normals.data()};
    ArrayScanner scanner(&setter, &grid);
    // Opens the whole grid to the scanner, so that the outline alone limits the nails. The outline
    // stops at nail 998, which keeps the setter's index inside the arrays.
    scanner.xRange = RangeI(0, kCount);
    scanner.yRange = RangeI(0, kCount);
    qnvFaceScanner<ArrayScanner, Lanes> faces(&scanner);
    qnvParallelogramSegments quad(&grid);
    qnvSegmentCollection collection;
    Outline(quad, collection, width, columns);
    // Warm-up with the same outline and kind as the timed passes.
    Scan(faces, collection, kind);
    std::size_t allocations = 0;
    const testsupport::AllocationCounter counter;
    for (auto _ : state)
    {
        // Scan takes the collection by non-const reference, so each pass starts from a fresh
        // outline. Rebuilding it is part of the measured time but not of the allocation count.
        Outline(quad, collection, width, columns);
        const std::size_t before = counter.Count();
        Scan(faces, collection, kind);
        allocations += counter.Count() - before;
    }
    benchmark::DoNotOptimize(heights.data());
    // Follows the outline: 998 x 998 = 996004 nails for the whole grid, 998 per unit of width for
    // a strip, so 2994 for width 3.
    const std::int64_t nails =
        width > 0 ? std::int64_t(width) * (kCount - 2) : std::int64_t(kCount - 2) * (kCount - 2);
    state.SetItemsProcessed(state.iterations() * nails);
    state.counters["allocsAfterWarmUp"] = static_cast<double>(allocations);
}

void Widths(benchmark::internal::Benchmark* b)
{
    // Ten runs per kind, where width 0 stands for the whole grid.
    b->DenseRange(0, 9)->ArgName("width")->Unit(benchmark::kMillisecond);
}

// Registers one kind with both lane types under names that differ only in the ending, such as
// FaceScan/K1/sse2 and FaceScan/K1/scalar.
#define QN_FACE_KIND_BENCH(kind)                                                                             \
    BENCHMARK_TEMPLATE(FaceKind, Kind::kind, qnvLanesSSE2)->Name("FaceScan/" #kind "/sse2")->Apply(Widths);  \
    BENCHMARK_TEMPLATE(FaceKind, Kind::kind, qnvLanesScalar)                                                 \
        ->Name("FaceScan/" #kind "/scalar")                                                                  \
        ->Apply(Widths);
QN_FACE_KIND_BENCH(K1)
QN_FACE_KIND_BENCH(K2)
QN_FACE_KIND_BENCH(K3)
QN_FACE_KIND_BENCH(K4)
QN_FACE_KIND_BENCH(K5)
QN_FACE_KIND_BENCH(K6)
QN_FACE_KIND_BENCH(K7)
QN_FACE_KIND_BENCH(K8)
QN_FACE_KIND_BENCH(K9)
QN_FACE_KIND_BENCH(Cone)
#undef QN_FACE_KIND_BENCH

// Both ends of every nail of a 500 x 500 strip offered and applied as a cut.
void FieldSetAndApply(benchmark::State& state)
{
    using Field = SI::qnvIntermediateDexelField;
    const qnvSweepGrid grid = MakeGrid();
    // From here to the face scanners, each object is given the address or reference of an earlier
    // one, so the declaration order also keeps destruction in the right order.
    qnvListSurface surface(qnvCoordinateSelector(2u));
    surface.Initialize(grid.firstAxis, grid.rowAxis.scaling, 0.0f, 20.0f);
    surface.SetAllToDefault(0.0f, 10.0f);
    Field::Geometry geometry;
    geometry.xScaling = grid.firstAxis;
    geometry.yScaling = grid.rowAxis;
    Field field(surface, nullptr, geometry);
    Field::NailSetter<1, 0> low(&field);
    Field::NailSetter<0, 1> high(&field);
    qnvTFieldCoordinateScanner_RangeAndBounding<Field::NailSetter<1, 0>> lowScanner(&low, &grid);
    qnvTFieldCoordinateScanner_RangeAndBounding<Field::NailSetter<0, 1>> highScanner(&high, &grid);
    for (auto* r : {&lowScanner.xRange, &lowScanner.yRange, &highScanner.xRange, &highScanner.yRange})
        *r = RangeI(0, kCount);
    qnvFaceScanner<decltype(lowScanner)> lowFaces(&lowScanner);
    qnvFaceScanner<decltype(highScanner)> highFaces(&highScanner);
    qnvParallelogramSegments quad(&grid);
    qnvSegmentCollection collection;
    // 2.505 to 7.505 is 250.5 to 750.5 steps, so nails 251 to 750 are inside: 500 each way, as the
    // item count below assumes.
    quad.SetCorners(V2(2.505f, 2.505f), V2(7.505f, 2.505f), V2(7.505f, 7.505f), V2(2.505f, 7.505f));
    const qnvExtFieldRenderUpdateProxy proxy;
    auto run = [&]
    {
        quad.GetCollection(collection);
        lowFaces.ScanPlane(collection, qnvSolidPosition(Point(5, 5, 3), Unit(0.1f, 0.2f, 1)));
        // Given with z negated: the heights here are -6 + 0.1 dx + 0.2 dy, the first plane's 3 -
        // 0.1 dx - 0.2 dy. Negating them gives a plane parallel to the first and 3 above it.
        highFaces.ScanPlane(collection, qnvSolidPosition(Point(5, 5, -6), Unit(0.1f, 0.2f, -1)));
        field.Reset();
        field.ApplyToSurfaceAdditive(proxy, true, false);
    };
    // The surface gets its default nails once and is not restored between passes, so the timed
    // passes work on what this one leaves.
    run();
    std::size_t allocations = 0;
    const testsupport::AllocationCounter counter;
    for (auto _ : state)
    {
        const std::size_t before = counter.Count();
        run();
        allocations += counter.Count() - before;
    }
    state.SetItemsProcessed(state.iterations() * 500 * 500);
    state.counters["allocsAfterWarmUp"] = static_cast<double>(allocations);
}
BENCHMARK(FieldSetAndApply)->Name("IntermediateField/setAndApply")->Unit(benchmark::kMillisecond);
} // namespace
