/*
 * Checks the row-by-row polygon scan against an independent inside test in double precision. An
 * Outline takes in every line and arc twice, once as y-monotone float pieces for
 * ScanYMonotoneSegments and once as a tessellation for the oracle. RecordingSpans is the callback
 * of the scan and turns the reported row spans into counts per nail, which most tests hold against
 * the oracle's Contains. The other tests use special outlines, hand-made edges or a counting
 * comparer to pin down span counts, the closing of the outline, a failing merge and the choice of
 * edges that get compared.
 */
#include "Oracles/RevolvedFaceOracle.h"

#include "SolidIntersection/FaceScanning/qnvPolygonScanning.h"
#include "SolidIntersection/FaceScanning/qnvRevolvedFaceScanning.h"

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace polygon_scanning_test
{
namespace
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;
using Point2d = cadcam::qnTPoint2d<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Edge = qnvPolygonScanning::Edge;
constexpr double kPi = 3.14159265358979323846;

// Builds a square grid: both axes share count, spacing and origin, and only the rows are
// interleaved. The length spans count - 1 gaps, so 64 nails spaced 10/63 cover exactly 0 to 10.
// The defaults give one division that holds all rows.
qnvScanGrid MakeGrid(int count, float spacing, float origin, int divisionCount = 1, int divisionNumber = 0)
{
    qnvScanGrid g;
    const float length = float(count - 1) * spacing;
    g.xScaling = Scaling(count, spacing, length, origin);
    g.yScaling = qnvFieldCoordinateInterleavedScaling<Scaling>(
        Scaling(count, spacing, length, origin), FieldInterleaving(divisionCount, divisionNumber));
    return g;
}

// The nails of each span, from the left piece's x (included) to the right
// piece's (excluded); every span and nail is recorded.
struct RecordingSpans
{
    // Evaluates both bounding curves at each row's own y, so slanted edges and arcs are followed
    // exactly rather than by the x of their end points. A nail on the left curve counts and one on
    // the right does not, hence two spans sharing an edge never both claim a nail.
    void operator()(int first, int end, const Edge& left, const Edge& right)
    {
        spans.push_back({first, end});
        // Only the nail loop is clipped to the rows of this division; the span itself was stored
        // as reported, so tests on `spans` see the raw row limits.
        for (int i = std::max(first, 0); i < std::min(end, grid->yScaling.divisionScaling.count); ++i)
        {
            const float y = grid->yScaling.GetRowCoordinate(i);
            const float xl = GetSegmentXAtY(*left.segment, y), xr = GetSegmentXAtY(*right.segment, y);
            for (int j = 0; j < grid->xScaling.count; ++j)
            {
                const float x = grid->xScaling.GetCoordinate(j);
                if (x >= xl && x < xr)
                    ++nails[{j, i}];
            }
        }
    }
    const qnvScanGrid* grid;
    std::vector<std::pair<int, int>> spans;
    // Keyed by column, then row. The value counts visits, so a result of 2 reveals overlapping
    // spans that a plain set would hide.
    std::map<std::pair<int, int>, int> nails;
};

// A closed outline of lines and arcs in the plane z = 0, kept with its
// double-precision tessellation.
struct Outline
{
    // Held through pointers because a piece refers to its curve by address: the curve stays where
    // it is while these vectors grow. The outline must therefore outlive every use or copy of
    // `pieces`.
    std::vector<std::unique_ptr<qnvLineSegment3d>> lines;
    std::vector<std::unique_ptr<qnvCircleSegment3d>> arcs;
    qnvYMonotoneSegments pieces;
    sioracle::TessellatedOutline oracle;

    // Moves only the oracle. The float pieces carry their own start points, so the caller has to
    // begin its first line or arc at this same corner.
    void Start(float x, float y) { oracle.MoveTo(x, y); }
    void Line(const Point& s, const Point& e)
    {
        lines.push_back(std::make_unique<qnvLineSegment3d>(s, e));
        lines.back()->AppendYMonotoneSegments(pieces);
        oracle.LineTo(e.x, e.y);
    }
    // An arc from s to e bulging by `sagitta` times the chord to the right
    // of the direction of travel (negative: to the left).
    void Arc(const Point& s, const Point& e, double sagitta)
    {
        const double dx = double(e.x) - s.x, dy = double(e.y) - s.y, c = std::hypot(dx, dy);
        // Radius from chord c and height h. A chord of 2 with sagitta 0.25 gives h = 0.5 and
        // radius (1 + 0.25) / 1 = 1.25, with the centre 0.75 from the chord. A zero sagitta or a
        // zero chord would divide by zero, so straight edges must go through Line.
        const double h = std::fabs(sagitta) * c, radius = (c * c / 4 + h * h) / (2 * h);
        // (nx, ny) points to the left of travel. A positive sagitta puts the centre on that side,
        // so the arc bulges right and runs counterclockwise; a negative one mirrors both.
        const double nx = -dy / c, ny = dx / c, side = sagitta > 0 ? 1.0 : -1.0;
        const double cx = (s.x + e.x) / 2.0 + side * nx * (radius - h),
                     cy = (s.y + e.y) / 2.0 + side * ny * (radius - h);
        // The arcsine yields the smaller of the two arcs over the chord, which is the right one
        // only while the sagitta does not exceed 0.5, a half circle.
        const double angle = 2.0 * std::asin(c / (2.0 * radius));
        auto arc = std::make_unique<qnvCircleSegment3d>();
        // The circle's axis is +z or -z according to the side, so seen along its own axis the arc
        // runs counterclockwise in both cases. Start and end are then expressed in that local
        // frame.
        arc->circle = qnvCircle3d(
            qnvSolidPosition(Point(float(cx), float(cy), 0.0f), Point(0, 0, float(side))), float(radius));
        const Point ls = arc->circle.worldToLocal.Apply(s), le = arc->circle.worldToLocal.Apply(e);
        arc->start = Point2d(ls.x, ls.y);
        arc->end = Point2d(le.x, le.y);
        arc->AppendYMonotoneSegments(pieces);
        // Arc pieces end on the float circle; the next piece starts there.
        if (!pieces.empty())
            pieces.back().end = e;
        arcs.push_back(std::move(arc));
        oracle.ArcTo(cx, cy, side * angle);
    }
};

// Draws corners in counterclockwise order around (5, 5) and retries until the oracle finds the
// outline free of self-intersections. The generator moves on with every attempt, so a fixed seed
// still gives a repeatable sequence.
std::unique_ptr<Outline> RandomOutline(std::mt19937& rng, bool concave)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (;;)
    {
        auto outline = std::make_unique<Outline>();
        // Gives 5 to 12 corners.
        const int n = 5 + int(u(rng) * 8);
        std::vector<Point> corners;
        for (int k = 0; k < n; ++k)
        {
            // The jitter takes at most 0.6 of a sector, so neighbouring corners stay at least 0.4
            // of a sector apart and keep their angular order.
            const double a = 2 * kPi * (k + 0.6 * u(rng)) / n;
            const double r = concave ? 1.5 + 2.5 * u(rng) : 3.5;
            corners.push_back(Point(float(5 + r * std::cos(a)), float(5 + r * std::sin(a)), 0.0f));
        }
        outline->Start(corners[0].x, corners[0].y);
        for (int k = 0; k < n; ++k)
        {
            const Point& s = corners[k];
            const Point& e = corners[(k + 1) % n];
            // Below 0.4 the edge is straight. With `concave` set, 0.4 to 0.7 gives an arc bulging
            // inwards and the rest bulge outwards; without it all arcs bulge outwards. The sagitta
            // lies between 0.05 and 0.25 of the chord.
            const double pick = u(rng);
            if (pick < 0.4)
                outline->Line(s, e);
            else
                outline->Arc(s, e, (concave && pick < 0.7 ? -1.0 : 1.0) * (0.05 + 0.2 * u(rng)));
        }
        if (outline->oracle.IsSimple())
            return outline;
    }
}

// Rows are taken from the division scaling, so on an interleaved grid just the rows of that
// division are compared, each at its real coordinate.
void ExpectScanMatchesInsideTest(const Outline& outline, const qnvScanGrid& grid)
{
    RecordingSpans spans{&grid, {}, {}};
    qnvPolygonScanning::ScanYMonotoneSegments(outline.pieces, grid, spans);
    int compared = 0;
    for (int i = 0; i < grid.yScaling.divisionScaling.count; ++i)
        for (int j = 0; j < grid.xScaling.count; ++j)
        {
            const double x = grid.xScaling.GetCoordinate(j), y = grid.yScaling.GetRowCoordinate(i);
            auto it = spans.nails.find({j, i});
            const int times = it == spans.nails.end() ? 0 : it->second;
            ASSERT_LE(times, 1) << "nail scanned twice at " << x << ", " << y;
            // Near the boundary float curves and the tessellation may rightly disagree, so such
            // nails are left out of the inside comparison. The check for double visits comes first
            // and covers them too.
            if (outline.oracle.DistanceToBoundary(x, y) < 2e-3)
                continue;
            ++compared;
            EXPECT_EQ(times == 1, outline.oracle.Contains(x, y))
                << "nail " << j << ", " << i << " at " << x << ", " << y;
        }
    // Without this the test would pass unnoticed if every nail were skipped.
    EXPECT_GT(compared, 0);
}

TEST(PolygonScanning, RandomOutlinesOfLinesAndArcsMatchThePointInOutlineTest)
{
    std::mt19937 rng(11);
    const qnvScanGrid grid = MakeGrid(64, 10.0f / 63.0f, 0.0f);
    for (int n = 0; n < 16; ++n)
    {
        SCOPED_TRACE(n);
        // Every third outline, starting with the first, has all its corners at radius 3.5 and
        // outward arcs; the others vary the radius between 1.5 and 4 and may have inward arcs.
        const std::unique_ptr<Outline> outline = RandomOutline(rng, n % 3 != 0);
        ExpectScanMatchesInsideTest(*outline, grid);
    }
}

TEST(PolygonScanning, InterleavedRowsSeeTheSameInside)
{
    std::mt19937 rng(5);
    const std::unique_ptr<Outline> outline = RandomOutline(rng, true);
    for (int number = 0; number < 3; ++number)
        ExpectScanMatchesInsideTest(*outline, MakeGrid(60, 1.0f / 6.0f, 0.0f, 3, number));
}

// Straight outlines from corner lists; corners on grid rows and horizontal
// edges included.
std::unique_ptr<Outline> Polygon(const std::vector<std::pair<float, float>>& corners)
{
    auto outline = std::make_unique<Outline>();
    outline->Start(corners[0].first, corners[0].second);
    for (std::size_t k = 0; k < corners.size(); ++k)
    {
        const auto& s = corners[k];
        const auto& e = corners[(k + 1) % corners.size()];
        outline->Line(Point(s.first, s.second, 0), Point(e.first, e.second, 0));
    }
    return outline;
}

TEST(PolygonScanning, HorizontalEdgesAndCornersOnRowsFollowTheHalfOpenRule)
{
    const qnvScanGrid grid = MakeGrid(12, 1.0f, 0.0f);
    const std::vector<std::vector<std::pair<float, float>>> shapes = {
        {{2.5f, 2}, {8.5f, 2}, {8.5f, 7}, {2.5f, 7}}, // rectangle, rows on edges
        {{1.5f, 1}, {9.5f, 1}, {9.5f, 8}, {6.5f, 8}, {5.5f, 4}, {4.5f, 8}, {1.5f, 8}}, // U with an inner peak
        {{5.2f, 1}, {9.5f, 5}, {5.2f, 9}, {1.5f, 5}},                       // diamond, corners on rows
        {{1.5f, 2}, {5.5f, 5}, {9.5f, 2}, {9.5f, 8}, {5.5f, 5}, {1.5f, 8}}, // bow tie touching at a vertex
    };
    for (std::size_t k = 0; k < shapes.size(); ++k)
    {
        SCOPED_TRACE(k);
        const std::unique_ptr<Outline> outline = Polygon(shapes[k]);
        RecordingSpans spans{&grid, {}, {}};
        qnvPolygonScanning::ScanYMonotoneSegments(outline->pieces, grid, spans);
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j)
            {
                // The shift turns the half-open rule into a plain inside test. In the rectangle
                // the rows 2 to 6 and the columns 3 to 8 are in, while row 7 on the top edge falls
                // out. The x shift is a thousand times the y shift, so that on a slanted left edge
                // the step to the right decides.
                const double x = j, y = i;
                // Half open: left and bottom edges in, right and top out.
                const bool inside = outline->oracle.Contains(x + 1e-9, y + 1e-12);
                auto it = spans.nails.find({j, i});
                EXPECT_EQ(it != spans.nails.end() ? it->second : 0, inside ? 1 : 0) << j << ", " << i;
            }
    }
}

TEST(PolygonScanning, AUShapeHasTwoSpansPerRowBelowItsInnerPeak)
{
    const qnvScanGrid grid = MakeGrid(12, 1.0f, 0.0f);
    const std::unique_ptr<Outline> outline = Polygon(
        {{1.5f, 1.5f}, {4.5f, 1.5f}, {5.5f, 5.5f}, {6.5f, 1.5f}, {9.5f, 1.5f}, {9.5f, 8.5f}, {1.5f, 8.5f}});
    RecordingSpans spans{&grid, {}, {}};
    qnvPolygonScanning::ScanYMonotoneSegments(outline->pieces, grid, spans);
    // Counts spans per row rather than nails, so two spans merged into one would show even if the
    // same nails were hit.
    std::map<int, int> perRow;
    for (const auto& s : spans.spans)
        for (int i = s.first; i < s.second; ++i)
            ++perRow[i];
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(perRow[i], 2) << i;
    for (int i = 6; i <= 8; ++i)
        EXPECT_EQ(perRow[i], 1) << i;
    // The lookups above insert missing rows into the map, but only rows 2 to 8, so counting the
    // keys 1 and 9 still tells whether a span touched them.
    EXPECT_EQ(perRow.count(1) + perRow.count(9), 0u);
}

TEST(PolygonScanning, ALoopInsideALoopIsAHoleWhenTheirLowestCornersShareARow)
{
    // One outline of two diamonds joined by a bridge between their tops,
    // drawn once each way; the inner diamond runs the other way round. Both
    // bottoms lie in the row from y = 3, the outer one lower: the loop met
    // first in the outline is once the inner, once the outer.
    const qnvScanGrid grid = MakeGrid(12, 1.0f, 0.0f);
    // The bridge from (5.4, 10.4) to (5.3, 7.4) is walked in both directions and encloses nothing.
    // In row 5 the outer diamond reaches from about 1.78 to 9.08 and the inner from 3.88 to 7.05,
    // so nails 2, 3, 8 and 9 are inside and 4 to 7 lie in the hole.
    const std::vector<std::pair<float, float>> innerFirst = {
        {5.5f, 2.9f}, {7.2f, 5.2f}, {5.3f, 7.4f},  {5.4f, 10.4f}, {10.4f, 6.1f},
        {5.6f, 2.1f}, {0.6f, 5.9f}, {5.4f, 10.4f}, {5.3f, 7.4f},  {3.8f, 5.1f}};
    const std::vector<std::pair<float, float>> outerFirst = {
        {5.6f, 2.1f}, {0.6f, 5.9f}, {5.4f, 10.4f}, {5.3f, 7.4f},  {3.8f, 5.1f},
        {5.5f, 2.9f}, {7.2f, 5.2f}, {5.3f, 7.4f},  {5.4f, 10.4f}, {10.4f, 6.1f}};
    for (const auto* corners : {&innerFirst, &outerFirst})
    {
        SCOPED_TRACE(corners == &innerFirst ? "inner first" : "outer first");
        ExpectScanMatchesInsideTest(*Polygon(*corners), grid);
    }
}

TEST(PolygonScanning, EmptyAndSingleRowOutlinesScanNothing)
{
    const qnvScanGrid grid = MakeGrid(12, 1.0f, 0.0f);
    RecordingSpans spans{&grid, {}, {}};
    qnvPolygonScanning::ScanYMonotoneSegments(qnvYMonotoneSegments(), grid, spans);
    // The triangle lies between y = 3.2 and 3.9 and so passes between the rows 3 and 4 without
    // touching either.
    const std::unique_ptr<Outline> flat = Polygon({{1.5f, 3.2f}, {8.5f, 3.4f}, {4.5f, 3.9f}});
    qnvPolygonScanning::ScanYMonotoneSegments(flat->pieces, grid, spans);
    EXPECT_TRUE(spans.nails.empty());
}

TEST(PolygonScanning, TheLastEdgeClosesOntoTheFirstStart)
{
    const qnvScanGrid grid = MakeGrid(12, 1.0f, 0.0f);
    const std::unique_ptr<Outline> closed = Polygon({{1.5f, 1.5f}, {9.5f, 2.5f}, {4.5f, 9.5f}});
    // The copied pieces still refer to the curves owned by `closed`, which has to stay alive for
    // both scans.
    qnvYMonotoneSegments open = closed->pieces;
    open.back().end = Point(1.0f, 1.0f, 0.0f); // stops short of the first start
    RecordingSpans a{&grid, {}, {}}, b{&grid, {}, {}};
    qnvPolygonScanning::ScanYMonotoneSegments(closed->pieces, grid, a);
    qnvPolygonScanning::ScanYMonotoneSegments(open, grid, b);
    // Rules out that the two results agree merely because both are empty.
    EXPECT_FALSE(a.nails.empty());
    EXPECT_EQ(a.nails, b.nails);
}

TEST(PolygonScanning, AMissingMergePartnerThrowsAndLeavesTheActiveListEmpty)
{
    const qnvScanGrid grid = MakeGrid(12, 1.0f, 0.0f);
    // Two edges leave (5, 1) and end at different vertices: nothing closes them.
    std::vector<qnvPolygonScanning::Vertex> v = {{5, 1, 1}, {2, 6, 6}, {8, 7, 7}};
    const qnvLine3d a(Point(5, 1, 0), Point(-3, 5, 0)), b(Point(5, 1, 0), Point(3, 6, 0));
    const qnvYMonotoneSegment pa{&a, Point(5, 1, 0), Point(2, 6, 0), true};
    const qnvYMonotoneSegment pb{&b, Point(5, 1, 0), Point(8, 7, 0), true};
    std::vector<Edge> edges(2);
    // The edges are linked by hand to vertices and pieces, because an outline built from closed
    // corners could not produce a dangling end. `v`, `pa` and `pb` must outlive the scan and `v`
    // must not be resized.
    edges[0].lower = &v[0];
    edges[0].upper = &v[1];
    edges[0].segment = &pa;
    edges[1].lower = &v[0];
    edges[1].upper = &v[2];
    edges[1].segment = &pb;
    RecordingSpans spans{&grid, {}, {}};
    try
    {
        qnvPolygonScanning::ScanPolygon(edges, spans, CompareOnSpanUsingLinesAndArcs());
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"qnvPolygonScanning: Could not find merge-partner!");
    }
    // The span below the dangling end was scanned and stays scanned.
    ASSERT_EQ(spans.spans.size(), 1u);
    // Both edges start in row 1 and the first one ends at row 6, so the span covers rows 1 to 5
    // before the search for a partner fails.
    EXPECT_EQ(spans.spans[0], std::make_pair(1, 6));
    // The links live in the caller's edges, so pointers left behind by the exception would spoil a
    // later scan of the same edges.
    for (const Edge& e : edges)
        EXPECT_TRUE(e.next == nullptr && e.prev == nullptr);
}

// Wraps the comparer and counts the comparisons of edges without a common
// y span.
struct SpanCheckingComparer
{
    template <class E> bool operator()(const E& a, const E& b) const
    {
        // y0 is the higher of the two lower ends and y1 the lower of the two upper ends. Ranges 1
        // to 3 and 4 to 6 give 4 > 3 and are counted; ranges that merely touch give equality and
        // pass.
        const float y0 = std::max(std::min(a.lower->y, a.upper->y), std::min(b.lower->y, b.upper->y));
        const float y1 = std::min(std::max(a.lower->y, a.upper->y), std::max(b.lower->y, b.upper->y));
        if (y0 > y1)
            ++*uncomparable;
        ++*calls;
        return CompareOnSpanUsingLinesAndArcs()(a, b);
    }
    // The counters sit outside the comparer, so its const call operator can raise them and copies
    // of the comparer add to the same totals.
    int* uncomparable;
    int* calls;
};

struct NoSpans
{
    void operator()(int, int, const Edge&, const Edge&) {}
};

// The sweep compares only edges whose y ranges overlap, so outlines of
// faces of revolution in any pose never reach the uncomparable case.
TEST(PolygonScanning, FacesOfRevolutionNeverCompareEdgesWithoutCommonSpan)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const qnvScanGrid grid = MakeGrid(40, 0.25f, -5.0f);
    int uncomparable = 0, calls = 0;
    for (int n = 0; n < 300; ++n)
    {
        const double tilt = kPi * u(rng), azimuth = 2 * kPi * u(rng);
        const Point axis(float(std::sin(tilt) * std::cos(azimuth)), float(std::sin(tilt) * std::sin(azimuth)),
                         float(std::cos(tilt)));
        const qnvSolidPosition position(Point(float(u(rng) - 0.5), float(u(rng) - 0.5), 0.0f), axis);
        const qnvProfilePoint p0(float(2 * u(rng)), float(0.2 + 2 * u(rng)));
        // Every fifth face has both profile points at the same x; in the others they are 0.1 to
        // 2.1 apart.
        const qnvProfilePoint p1(p0.x + float(n % 5 == 0 ? 0.0 : 0.1 + 2 * u(rng)), float(0.2 + 2 * u(rng)));
        qnvFaceOutline outline;
        BuildFaceOutline(position, p0, p1, outline);
        qnvYMonotoneSegments pieces;
        outline.AppendYMonotoneSegments(pieces);
        NoSpans none;
        qnvPolygonScanning::ScanYMonotoneSegments(pieces, grid, none,
                                                  SpanCheckingComparer{&uncomparable, &calls});
    }
    // A sweep that never called the comparer would meet the next expectation without proving
    // anything.
    EXPECT_GT(calls, 0);
    EXPECT_EQ(uncomparable, 0);
}
} // namespace
} // namespace polygon_scanning_test
