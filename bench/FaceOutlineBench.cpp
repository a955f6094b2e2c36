// Face outlines on the grid: ClipRow of one segment per row, over 10^6 rows
// crossing the segment (a line, a whole ellipse, an arc, and an inverted
// ellipse that cuts a hole), and the builder fills per move (a disc swept
// along the move by its support points, a half sphere swept with two moves),
// each followed by its gather. Every run counts the allocations made after
// its warm-up; fills must make none.
#include "SolidIntersection/FaceScanning/qnvEllipseSegment.h"
#include "SolidIntersection/FaceScanning/qnvHalfSphereSegments.h"
#include "SolidIntersection/FaceScanning/qnvLineSegment.h"
#include "SolidIntersection/FaceScanning/qnvSweptDiscSegments.h"

#include <benchmark/benchmark.h>

#include <testsupport/AllocationCounting.h>

#include <cmath>
#include <random>
#include <vector>

// Times two layers of the outline code on one shared grid: clipping single rows against a finished
// segment, and rebuilding a whole outline for each new move. Grid, Rows and Moves are tables built
// on first use and only read afterwards, so their cost stays out of the timed loops. Each run
// reads the allocation counter just before and just after the measured work, sums the differences
// and reports them as allocsAfterWarmUp. The summed interval or segment counts go to
// DoNotOptimize, so the work has a used result.
QN_COUNTING_OPERATOR_NEW

namespace
{
using namespace Ardeval::SI::FaceScanning;
using V = cadcam::qnTPoint2d<float>;
using Point = cadcam::qnTPoint3d<float>;

// Both the row count of the grid and the length of the Rows table, so the loop index in ClipRow is
// a valid row number for either.
constexpr int kRows = 1000000;

const Ardeval::qnvSweepGrid& Grid()
{
    static const Ardeval::qnvSweepGrid grid = []
    {
        // The extent covers one step fewer than the count: 3999 steps of 0.01 give 39.99, so x
        // runs from -20 to 19.99, and 999999 steps of 1e-5 give 9.99999 in y, starting at -5.
        const ArdevalUtil::qnFieldCoordinateScaling x(4000, 0.01f, 39.99f, -20.0f);
        const ArdevalUtil::qnFieldCoordinateScaling y(kRows, 1e-5f, 9.99999f, -5.0f);
        Ardeval::qnvSweepGrid g;
        g.firstAxis = x;
        g.rowAxis = Ardeval::qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>(
            y, Ardeval::FieldInterleaving(1, 0));
        g.stepA = g.stepB = 1e-5f;
        return g;
    }();
    return grid;
}

// Rows from -4.5 to 4.5, all crossing the segments below.
const std::vector<float>& Rows()
{
    static const std::vector<float> rows = []
    {
        std::vector<float> r(kRows);
        // The upper end is not reached: the last row lies at 4.499991. Up to 9 million the
        // products are whole numbers that a float holds exactly, so only the division and the sum
        // round.
        for (int i = 0; i < kRows; ++i)
            r[static_cast<std::size_t>(i)] = -4.5f + 9.0f * static_cast<float>(i) / kRows;
        return r;
    }();
    return rows;
}

enum class Kind
{
    Line,
    Ellipse,
    Arc,
    Hole
};

template <Kind kind> void ClipRow(benchmark::State& state)
{
    const Ardeval::qnvSweepGrid& grid = Grid();
    qnvLineSegment line(&grid);
    line.Set(V(-3.0f, -5.0f), V(4.0f, 5.0f), false);
    qnvEllipseSegment ellipse(&grid);
    const V axis(0.6f, 0.8f);
    // The arc's end points are opposite each other, 6 from the centre (4.8 and 3.6 give the root
    // of 36) and at right angles to the axis, so the arc is one half of the ellipse.
    if (kind == Kind::Arc)
        ellipse.SetArc(V(0.0f, 0.0f), 6.0f, 5.0f, axis, V(-4.8f, 3.6f), V(4.8f, -3.6f));
    else
        ellipse.SetFull(V(0.0f, 0.0f), 6.0f, 5.0f, axis);
    ellipse.SetInverted(kind == Kind::Hole);
    // Both shapes are set up whatever the kind; only the chosen one is timed. The casts give the
    // conditional a common type, as the two segment classes do not convert to each other.
    const qnvSegment& segment =
        kind == Kind::Line ? static_cast<const qnvSegment&>(line) : static_cast<const qnvSegment&>(ellipse);
    const std::vector<float>& rows = Rows();
    qnvColumnIntervals intervals;
    // Room for four intervals ahead of the count, so that a row yielding up to four does not have
    // to grow the vector inside the measured loop.
    intervals.intervals.reserve(4);
    long kept = 0;
    std::size_t allocations = 0;
    const testsupport::AllocationCounter counter;
    for (auto _ : state)
    {
        const std::size_t before = counter.Count();
        for (int r = 0; r < kRows; ++r)
        {
            intervals.Reset();
            segment.ClipRow(intervals, rows[static_cast<std::size_t>(r)], r, false);
            kept += static_cast<long>(intervals.intervals.size());
        }
        allocations += counter.Count() - before;
    }
    benchmark::DoNotOptimize(kept);
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["allocsAfterWarmUp"] = static_cast<double>(allocations);
}

BENCHMARK_TEMPLATE(ClipRow, Kind::Line)->Name("ClipRow/line")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ClipRow, Kind::Ellipse)->Name("ClipRow/ellipse")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ClipRow, Kind::Arc)->Name("ClipRow/arc")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ClipRow, Kind::Hole)->Name("ClipRow/invertedEllipse")->Unit(benchmark::kMillisecond);

constexpr int kMoves = 4096;

struct Move
{
    // The disc fill reads only the directions; the half sphere takes the orientation from them and
    // its two moves from moveA and moveB.
    Ardeval::qnvSweepDirections directions;
    Ardeval::qnvUnitVectorDirections moveA;
    Ardeval::qnvUnitVectorDirections moveB;
};

// Normalises in double and rounds once at the end. The vector must not be zero, as 0/0 would give
// NaN components.
Point Unit(double x, double y, double z)
{
    const double l = std::sqrt(x * x + y * y + z * z);
    return Point(static_cast<float>(x / l), static_cast<float>(y / l), static_cast<float>(z / l));
}

// Random moves of a tilted tool, some rising, some falling.
const std::vector<Move>& Moves()
{
    static const std::vector<Move> moves = []
    {
        // The fixed seed gives each run of one binary the same moves; the order in which the draws
        // inside one call are evaluated is up to the compiler.
        std::mt19937 random(11u);
        std::uniform_real_distribution<double> c(-1.0, 1.0);
        const Ardeval::qnvUnitVectorDirections o(Unit(0.3, 0.2, 1.0));
        std::vector<Move> m;
        m.reserve(kMoves);
        for (int i = 0; i < kMoves; ++i)
        {
            const Point a(static_cast<float>(4 * c(random)), static_cast<float>(4 * c(random)),
                          static_cast<float>(c(random)));
            const Point b = Unit(c(random), c(random), 0.5 * c(random));
            m.push_back({Ardeval::qnvSweepDirections(Ardeval::qnvVectorDirections(a), o),
                         Ardeval::qnvVectorDirections(a).unit, Ardeval::qnvUnitVectorDirections(b)});
        }
        return m;
    }();
    return moves;
}

// The first 64 moves are filled uncounted, so that storage the shape keeps can grow first. The
// fill is passed by value but captures its shape by reference, so warm-up and timed calls work on
// the same object.
template <class Fill> void FillPerMove(benchmark::State& state, Fill fill)
{
    const std::vector<Move>& moves = Moves();
    for (int i = 0; i < 64; ++i)
        fill(moves[static_cast<std::size_t>(i)]);
    std::size_t next = 0;
    long segments = 0;
    std::size_t allocations = 0;
    const testsupport::AllocationCounter counter;
    for (auto _ : state)
    {
        // Counted around the fill alone: the benchmark loop allocates too.
        const std::size_t before = counter.Count();
        segments += fill(moves[next]);
        allocations += counter.Count() - before;
        // Wraps after 4096 moves, so longer runs go through the same set again.
        next = (next + 1) % moves.size();
    }
    benchmark::DoNotOptimize(segments);
    state.SetItemsProcessed(state.iterations());
    state.counters["allocsAfterWarmUp"] = static_cast<double>(allocations);
}

void SweptDiscFill(benchmark::State& state)
{
    qnvSweptDiscSegments disc(&Grid(), 2.0f);
    const Point centre(0.3f, -0.4f, 1.0f);
    FillPerMove(state,
                [&](const Move& m)
                {
                    // The sweep is set before the gather, so the returned count belongs to this
                    // move.
                    disc.SetSweepBySupport(centre, m.directions, false);
                    return static_cast<long>(disc.GetCollection().segments.size());
                });
}

void HalfSphereTwoMovesFill(benchmark::State& state)
{
    qnvHalfSphereSegments sphere(&Grid(), 2.0f);
    const Point centre(0.3f, -0.4f, 1.0f);
    FillPerMove(state,
                [&](const Move& m)
                {
                    sphere.SetSwept(centre, m.directions.orientation, m.moveA, m.moveB);
                    return static_cast<long>(sphere.CollectSegments().segments.size());
                });
}

BENCHMARK(SweptDiscFill)->Name("Fill/sweptDiscBySupport");
BENCHMARK(HalfSphereTwoMovesFill)->Name("Fill/halfSphereTwoMoves");
} // namespace
