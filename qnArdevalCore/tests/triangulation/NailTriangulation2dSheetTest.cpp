// The planar nail triangulation on sheets cut through the engine's
// interface, window by window as the render manager runs it: empty and full
// windows, the vertex records, the summed area against the analytic
// material area, a dense sampling of the triangles, the walked points as
// triangle vertices, the same triangles from one and from eight threads, and
// the rotational field's profile.
#include "triangulation/NailNeighbourStocks.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <Brenvik/CubeTrianglesBuilder.h>

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvNailTriangulation2d.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvRotationalFieldContourCuts.h>

#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn2dContour.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace nail_triangulation_2d_sheet_test
{
using namespace nailneighbourtest;
using Ardeval::qnvNailTriangulation2d;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

constexpr float kSpacing = 0.1f;
constexpr float kSheet = 20.0f;
constexpr float kThickness = 1.0f;
// The top byte is set on purpose to a non-zero value: the vertex records are expected to carry the
// colour without it, 0x0010C0DE.
constexpr std::uint32_t kColour = 0xAB10C0DEu;
constexpr float kSmoothness = 0.95f;
// The number of nail steps from one window to the next. A window itself holds kEdge + 1 nails, so
// neighbours share a row.
constexpr std::int32_t kEdge = 32;

// The two points are the ends of the tool axis path and r is the tool radius. Equal end points
// mean a plain plunge.
struct Hole
{
    float x0, y0, x1, y1, r;
};

// A through-cut flat end mill from (x0, y0) to (x1, y1): a disc or a stadium.
struct Sheet
{
    // The analytic functions below read this list alone, never the scene, so it must describe
    // exactly the cuts made there. CutSheet fills both from the same argument.
    std::vector<Hole> holes;
    std::unique_ptr<CutScene> scene;

    // Points exactly on the sheet's border or at distance r from a hole's axis count as material.
    // The sampling in CheckSheet stays away from both, so that choice doesn't affect it.
    bool InMaterial(float x, float y) const
    {
        if (x < 0.0f || y < 0.0f || x > kSheet || y > kSheet)
            return false;
        for (const Hole& h : holes)
            if (DistanceToAxis(h, x, y) < h.r)
                return false;
        return true;
    }
    // The distance to the nearest boundary of sheet or hole.
    float BoundaryDistance(float x, float y) const
    {
        // Unsigned, so it serves points in the material and in a hole alike.
        float d = std::min(std::min(std::fabs(x), std::fabs(kSheet - x)), std::min(std::fabs(y), std::fabs(kSheet - y)));
        for (const Hole& h : holes)
            d = std::min(d, std::fabs(DistanceToAxis(h, x, y) - h.r));
        return d;
    }
    // Subtracts a disc plus, for a slot, the rectangle between its two half discs. The sum holds
    // only while the holes lie fully inside the sheet and don't overlap. The holes of HoledSheet
    // take away about 40.3, which leaves about 359.7 of 400.
    double MaterialArea() const
    {
        double area = double(kSheet) * kSheet;
        for (const Hole& h : holes)
            area -= M_PI * h.r * h.r + 2.0 * h.r * std::hypot(h.x1 - h.x0, h.y1 - h.y0);
        return area;
    }
    // Scales the area tolerance in CheckSheet, since the error of a contour found on a nail grid
    // grows with the length of the boundary. Holes must not overlap here either.
    double Perimeter() const
    {
        double length = 4.0 * kSheet;
        for (const Hole& h : holes)
            length += 2.0 * M_PI * h.r + 2.0 * std::hypot(h.x1 - h.x0, h.y1 - h.y0);
        return length;
    }
    static float DistanceToAxis(const Hole& h, float x, float y)
    {
        const float dx = h.x1 - h.x0, dy = h.y1 - h.y0;
        const float l2 = dx * dx + dy * dy;
        // Projects the point on the axis and clamps to its ends. A disc has l2 = 0 and takes t =
        // 0, which avoids the division. For the slot from (3.5, 15.37) to (9, 15.37), the point
        // (10, 15.37) gives t = 35.75 / 30.25, clamped to 1, and so a distance of 1 from the
        // slot's end.
        const float t = l2 > 0.0f ? std::max(0.0f, std::min(1.0f, ((x - h.x0) * dx + (y - h.y0) * dy) / l2)) : 0.0f;
        return std::hypot(x - (h.x0 + t * dx), y - (h.y0 + t * dy));
    }
};

std::unique_ptr<Sheet> CutSheet(const std::vector<Hole>& holes)
{
    auto sheet = std::make_unique<Sheet>();
    sheet->holes = holes;
    sheet->scene = std::make_unique<CutScene>(3, Point(0, 0, 0), Point(kSheet, kSheet, kThickness), kSpacing);
    for (const Hole& h : holes)
    {
        // The plunge starts 2 above the sheet and ends 1 below its underside at 0, so the hole
        // goes right through. The sideways move of a slot stays at that depth.
        std::vector<CutMove> moves = {{FrameAt(h.x0, h.y0, kThickness + 2.0f), FrameAt(h.x0, h.y0, -1.0f)}};
        if (h.x1 != h.x0 || h.y1 != h.y0)
            moves.push_back({FrameAt(h.x0, h.y0, -1.0f), FrameAt(h.x1, h.y1, -1.0f)});
        sheet->scene->Cut(Cutter::Flat, double(h.r), moves);
    }
    return sheet;
}

// Round holes across window borders and corners, and a slot.
std::unique_ptr<Sheet> HoledSheet()
{
    // Windows are 32 steps of 0.1 = 3.2 apart, so the hole at (9.61, 9.59) sits close to the
    // corner point (9.6, 9.6) that four windows share. The centres are off the grid lines. When
    // changing the list, keep the holes apart and inside the sheet, or MaterialArea no longer
    // holds.
    return CutSheet({{6.03f, 5.97f, 6.03f, 5.97f, 1.5f},
                     {13.41f, 12.63f, 13.41f, 12.63f, 2.0f},
                     {9.61f, 9.59f, 9.61f, 9.59f, 1.2f},
                     {3.5f, 15.37f, 9.0f, 15.37f, 1.0f},
                     {16.2f, 4.1f, 16.2f, 4.1f, 0.8f}});
}

// A triangle flattened to two coordinates. The sheet tests store x and y, the rotational test
// stores z and x.
struct Triangle
{
    std::array<float, 2> v[3];
};

struct WindowResult
{
    qnvNailTriangulation2d::Window window;
    std::vector<Triangle> triangles;
    std::vector<Brenvik::CubeEdgeSegment> edges;
    // Compares floats exactly and in order, so the same triangles in another sequence count as
    // different. The window is left out, hence results must be paired by index.
    bool operator==(const WindowResult& o) const
    {
        if (triangles.size() != o.triangles.size() || edges.size() != o.edges.size())
            return false;
        for (std::size_t k = 0; k < triangles.size(); ++k)
            for (int c = 0; c < 3; ++c)
                if (triangles[k].v[c] != o.triangles[k].v[c])
                    return false;
        for (std::size_t k = 0; k < edges.size(); ++k)
            for (int a = 0; a < 3; ++a)
                if (edges[k].start[a] != o.edges[k].start[a] || edges[k].end[a] != o.edges[k].end[a])
                    return false;
        return true;
    }
};

std::vector<qnvNailTriangulation2d::Window> RenderWindows(const Ardeval::qnvExtFieldWorkpiece& stock)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    std::vector<qnvNailTriangulation2d::Window> windows;
    for (std::int32_t i = 0; i < s[0].count; i += kEdge)
        for (std::int32_t j = 0; j < s[1].count; j += kEdge)
            windows.push_back({i, i + kEdge + 1, j, j + kEdge + 1});
    return windows;
}

WindowResult RunWindow(Ardeval::qnvExtFieldWorkpiece& stock, const qnvNailTriangulation2d::Window& window,
                 Brenvik::BuildCubeTrianglesEdgeList& edges, Brenvik::BuildCubeTrianglesTriangleList& triangles)
{
    qnvNailTriangulation2d::Triangulate(stock, nullptr, 2, window, kColour, kSmoothness, edges, triangles);
    WindowResult r;
    r.window = window;
    // The result is copied out because callers pass the same lists on to the next window.
    for (const Brenvik::CubeTriangle& t : triangles.GetTriangles())
    {
        Triangle out;
        for (int c = 0; c < 3; ++c)
            out.v[c] = {t.vertices[c].position[0], t.vertices[c].position[1]};
        r.triangles.push_back(out);
    }
    r.edges.assign(edges.begin(), edges.end());
    return r;
}

// Every render window, on the given number of threads, one pair of lists per iteration.
std::vector<WindowResult> RunAll(Ardeval::qnvExtFieldWorkpiece& stock, int threads)
{
    const std::vector<qnvNailTriangulation2d::Window> windows = RenderWindows(stock);
    // One slot per window for results and failures, sized before the loop. Threads write to
    // different elements and need no lock, and the order of the results doesn't depend on which
    // thread finishes first.
    std::vector<WindowResult> results(windows.size());
    std::vector<std::string> failures(windows.size());
#pragma omp parallel for schedule(dynamic) num_threads(threads)
    for (std::int64_t k = 0; k < std::int64_t(windows.size()); ++k)
    {
        // An exception must not leave an OpenMP loop body, as that would end the program. The
        // message is kept here and checked after the loop, on the calling thread.
        try
        {
            Brenvik::BuildCubeTrianglesEdgeList edges;
            Brenvik::BuildCubeTrianglesTriangleList triangles;
            results[std::size_t(k)] = RunWindow(stock, windows[std::size_t(k)], edges, triangles);
        }
        catch (const misc::qnException& e)
        {
            failures[std::size_t(k)] = misc::WideToAnsi(e.GetMessage());
        }
    }
    for (std::size_t k = 0; k < failures.size(); ++k)
        EXPECT_EQ("", failures[k]) << "window " << k;
    return results;
}

// Half the cross product without its sign, so the winding doesn't matter. Overlapping triangles
// add up instead of cancelling, which makes an overlap visible in the sum.
double Area(const Triangle& t)
{
    const double ax = t.v[1][0] - t.v[0][0], ay = t.v[1][1] - t.v[0][1];
    const double bx = t.v[2][0] - t.v[0][0], by = t.v[2][1] - t.v[0][1];
    return 0.5 * std::fabs(ax * by - ay * bx);
}

// The point is inside when it lies on the same side of all three edges, for either winding. Edges
// are included, so a point on an edge shared by two triangles counts twice; the sampling offsets
// in CheckSheet are meant to miss such points.
bool Covers(const Triangle& t, double x, double y)
{
    const auto side = [&](int a, int b)
    { return (t.v[b][0] - t.v[a][0]) * (y - t.v[a][1]) - (t.v[b][1] - t.v[a][1]) * (x - t.v[a][0]); };
    const double s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

std::array<float, 2> WindowLow(const Ardeval::qnvExtFieldWorkpiece& stock, const qnvNailTriangulation2d::Window& w)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    return {s[0].GetCoordinate(std::max(w[0], 0)), s[1].GetCoordinate(std::max(w[2], 0))};
}

std::array<float, 2> WindowHigh(const Ardeval::qnvExtFieldWorkpiece& stock, const qnvNailTriangulation2d::Window& w)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    // The bound is exclusive, so the last nail is one less, after clipping to the grid: {192, 225}
    // on 201 nails ends at nail 200.
    return {s[0].GetCoordinate(std::min(w[1], s[0].count) - 1), s[1].GetCoordinate(std::min(w[3], s[1].count) - 1)};
}

// The window of nails whose lower corner is the nail nearest (x, y), n nails wide.
qnvNailTriangulation2d::Window WindowAt(const Ardeval::qnvExtFieldWorkpiece& stock, float x, float y, int n)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    // Rounds to the nearest nail, since a float quotient such as 13.0 / 0.1 may come out just
    // below 130 and truncation would then pick nail 129.
    const std::int32_t i = std::int32_t(std::lround((x - s[0].origin) / s[0].spacing));
    const std::int32_t j = std::int32_t(std::lround((y - s[1].origin) / s[1].spacing));
    return {i, i + n, j, j + n};
}

TEST(NailTriangulation2dSheet, EmptyAndFullWindowsAndTheVertexRecords)
{
    const auto sheet = HoledSheet();
    Ardeval::qnvExtFieldWorkpiece& stock = sheet->scene->Ext();
    Brenvik::BuildCubeTrianglesEdgeList edges;
    Brenvik::BuildCubeTrianglesTriangleList triangles;
    // The profile entries are shared by the whole process and may already hold calls from other
    // tests, so the end of the test compares differences.
    const int before = Ardeval::GetProfileEntry("Triangulate").Calls;
    const int linking = Ardeval::GetProfileEntry("nailPointLinking").Calls;
    const int tessellating = Ardeval::GetProfileEntry("gl.gluTesselate+adding Triangles").Calls;

    // Inside the hole of radius 2 at (13.41, 12.63).
    const WindowResult empty = RunWindow(stock, WindowAt(stock, 13.0f, 12.4f, 3), edges, triangles);
    EXPECT_TRUE(empty.triangles.empty());
    EXPECT_TRUE(empty.edges.empty());

    // Four nails span three steps, here from about 2.0 to 2.3 on both axes, far from the holes.
    // With nothing but material inside, the square is expected as two triangles with no contour
    // segments.
    const qnvNailTriangulation2d::Window fullWindow = WindowAt(stock, 2.0f, 2.0f, 4);
    const WindowResult full = RunWindow(stock, fullWindow, edges, triangles);
    ASSERT_EQ(2u, full.triangles.size());
    EXPECT_TRUE(full.edges.empty());
    const std::array<float, 2> lo = WindowLow(stock, fullWindow), hi = WindowHigh(stock, fullWindow);
    // Corners 1, 2, 3, 0 are the store's first four records.
    const std::vector<std::array<float, 2>> corners = {{hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}, {lo[0], lo[1]}};
    for (const Brenvik::CubeTriangle& t : triangles.GetTriangles())
        for (const Brenvik::CubeTriangleVertex& v : t.vertices)
        {
            ASSERT_LT(v.index, 4u);
            EXPECT_EQ(corners[v.index][0], v.position[0]);
            EXPECT_EQ(corners[v.index][1], v.position[1]);
        }
    EXPECT_NEAR(double(hi[0] - lo[0]) * double(hi[1] - lo[1]), Area(full.triangles[0]) + Area(full.triangles[1]),
                1e-6);

    // A window across the hole's border: the records GLU hands back.
    RunWindow(stock, WindowAt(stock, 11.0f, 11.0f, 33), edges, triangles);
    // Makes sure that the checks in the loop below run on real output and don't pass on an empty
    // list.
    ASSERT_GT(triangles.GetTriangleCount(), 10u);
    for (const Brenvik::CubeTriangle& t : triangles.GetTriangles())
    {
        for (const std::uint64_t level : t.levels)
            EXPECT_EQ(1u, level);
        for (const Brenvik::CubeTriangleVertex& v : t.vertices)
        {
            EXPECT_EQ(0.0f, v.normal[0]);
            EXPECT_EQ(0.0f, v.normal[1]);
            EXPECT_EQ(1.0f, v.normal[2]);
            EXPECT_EQ(kColour & 0x00FFFFFFu, v.colour);
            // The triangles lie on the top face of the sheet, so z is the thickness exactly and
            // the normal points straight up.
            EXPECT_EQ(kThickness, v.position[2]);
            EXPECT_EQ(0u, v.key);
            EXPECT_EQ(nullptr, v.vertexData);
            EXPECT_LE(v.index, triangles.GetHighestLocalId());
        }
    }
    EXPECT_EQ(before + 3, Ardeval::GetProfileEntry("Triangulate").Calls);
    // Linking may run more than once per window, hence a lower bound, while the other two counters
    // must rise by exactly one per call.
    EXPECT_LE(linking + 3, Ardeval::GetProfileEntry("nailPointLinking").Calls);
    EXPECT_EQ(tessellating + 3, Ardeval::GetProfileEntry("gl.gluTesselate+adding Triangles").Calls);
}

TEST(NailTriangulation2dSheet, TooFewNailsAlongTheNormalThrowAndLeaveTheLists)
{
    Scaling s[3];
    Brenvik::BuildCubeTrianglesEdgeList edges;
    Brenvik::BuildCubeTrianglesTriangleList triangles;
    const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    // One entry in each list beforehand. The counts at the end show that the exception comes
    // before the lists are cleared or filled.
    edges.Append(a, b);
    triangles.AppendTriangle();
    // Two nail planes along Z.
    auto thin = std::make_unique<Ardeval::qnvExtFieldWorkpiece>();
    cadcam::qn3dBoundingBox<float> world;
    thin->SetDirectionMode(true);
    thin->InitializeWorldFromScaling(Scaling(5, 1.0f, 4.0f, 0.0f), Scaling(6, 1.0f, 5.0f, 0.0f),
                                     Scaling(2, 1.0f, 1.0f, 0.0f), world, 1.0f);
    thin->GetFieldScaling(s[0], s[1], s[2]);
    // Confirms that the stock really has one plane fewer than the three required, so the throw
    // below is due to this and not to the window.
    ASSERT_EQ(2, s[2].count);
    try
    {
        qnvNailTriangulation2d::Triangulate(*thin, nullptr, 2, {0, 10, 0, 10}, kColour, kSmoothness, edges, triangles);
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ("Ardeval::qnvNailTriangulation2d::Triangulate: Expected at least 3 nails in height to triangulate "
                  "in 2d!",
                  misc::WideToAnsi(e.GetMessage()));
    }
    EXPECT_EQ(1u, edges.GetCount());
    EXPECT_EQ(1u, triangles.GetTriangleCount());
}

// Passes the oracles on every window of the sheet; the results.
std::vector<WindowResult> CheckSheet(Sheet& sheet, int threads)
{
    // Two independent checks of the same triangles: their summed area over the windows against the
    // analytic one, and the number of triangles over many sample points. The sum alone could hide
    // a gap balanced by an overlap, which the samples would show.
    Ardeval::qnvExtFieldWorkpiece& stock = sheet.scene->Ext();
    const std::vector<WindowResult> results = RunAll(stock, threads);
    double area = 0.0;
    // Samples within one cell diagonal, about 0.141, of a boundary are skipped, because there the
    // contour between nails may differ from the ideal circle.
    const double diagonal = std::sqrt(2.0) * kSpacing;
    std::size_t sampled = 0;
    for (const WindowResult& w : results)
    {
        SCOPED_TRACE("window " + std::to_string(w.window[0]) + ", " + std::to_string(w.window[2]));
        for (const Triangle& t : w.triangles)
            area += Area(t);
        const std::array<float, 2> lo = WindowLow(stock, w.window), hi = WindowHigh(stock, w.window);
        // Dense sampling of the window's square, off its border.
        int wrong = 0;
        // The steps are not multiples of the nail spacing and the start is off the border, so
        // samples rarely fall on grid lines, where triangle edges often lie.
        for (double x = lo[0] + 0.0173; x < hi[0]; x += 0.0519)
            for (double y = lo[1] + 0.0291; y < hi[1]; y += 0.0487)
            {
                if (sheet.BoundaryDistance(float(x), float(y)) <= diagonal)
                    continue;
                int covering = 0;
                for (const Triangle& t : w.triangles)
                    covering += Covers(t, x, y) ? 1 : 0;
                ++sampled;
                // Material must be covered exactly once: 0 means a gap and 2 an overlap. Inside a
                // hole the count must be 0. The && counts mismatches only, and the first three per
                // window are reported to keep the log short.
                if (covering != (sheet.InMaterial(float(x), float(y)) ? 1 : 0) && ++wrong <= 3)
                    ADD_FAILURE() << "(" << x << ", " << y << ") covered by " << covering;
            }
    }
    // Guards against a loop that skips nearly everything. The steps give roughly 385 by 411
    // points, about 158,000, before the boundary band is taken out.
    EXPECT_GT(sampled, 100000u);
    // Allows an error of one nail spacing along the whole boundary: about 131.8 * 0.1 = 13.2 for
    // HoledSheet.
    EXPECT_NEAR(sheet.MaterialArea(), area, sheet.Perimeter() * kSpacing);
    return results;
}

TEST(NailTriangulation2dSheet, AreaAndSamplingMatchTheCutSheet)
{
    for (const int threads : {1})
    {
        // Built afresh, because triangulating may heal nails and so change the stock for later
        // passes.
        const auto sheet = HoledSheet();
        CheckSheet(*sheet, threads);
    }
}


TEST(NailTriangulation2dSheet, EightThreadsGiveTheTrianglesOfOne)
{
    {
        // Healed by a first pass on one thread: every later pass is heal-free.
        const auto sheet = HoledSheet();
        Ardeval::qnvExtFieldWorkpiece& stock = sheet->scene->Ext();
        // The result is dropped on purpose; this pass is here to do the healing. Without it the
        // eight-thread pass and the single-thread pass could start from different nails and a
        // difference would prove nothing.
        RunAll(stock, 1);
        const std::vector<float> healed = NailSnapshot(stock);
        const std::vector<WindowResult> eight = RunAll(stock, 8);
        const std::vector<WindowResult> one = CheckSheet(*sheet, 1);
        ASSERT_EQ(one.size(), eight.size());
        for (std::size_t k = 0; k < one.size(); ++k)
            EXPECT_TRUE(one[k] == eight[k]) << "window " << k;
        // Compares after both passes, so it covers the eight-thread one and the single-thread one
        // together.
        EXPECT_EQ(healed, NailSnapshot(stock)) << "a heal-free pass changed nails";
        // Where every contour closes, each walked point is a triangle vertex
        // (but for the two coincident points of a tool's tangent touch,
        // whose contour has no area).
        for (const WindowResult& w : one)
            for (const Brenvik::CubeEdgeSegment& e : w.edges)
                for (const float* p : {e.start, e.end})
                {
                    if (e.start[0] == e.end[0] && e.start[1] == e.end[1])
                        continue;
                    bool found = false;
                    for (const Triangle& t : w.triangles)
                        for (int c = 0; c < 3; ++c)
                            found = found || (t.v[c][0] == p[0] && t.v[c][1] == p[1]);
                    // Coordinates are compared exactly: the tessellation is expected to pass
                    // walked points on unchanged, without rounding or merging them.
                    EXPECT_TRUE(found) << "(" << p[0] << ", " << p[1] << ") in window " << w.window[0] << ", "
                                       << w.window[2];
                }
    }
    {
        // A fresh sheet healed by eight threads; the second pass compared.
        const auto sheet = HoledSheet();
        Ardeval::qnvExtFieldWorkpiece& stock = sheet->scene->Ext();
        // Here the healing itself runs on eight threads. Its outcome isn't compared with
        // single-threaded healing; the test asks that the passes after it agree and leave the
        // nails alone.
        RunAll(stock, 8);
        const std::vector<float> healed = NailSnapshot(stock);
        const std::vector<WindowResult> eight = RunAll(stock, 8);
        const std::vector<WindowResult> one = RunAll(stock, 1);
        ASSERT_EQ(one.size(), eight.size());
        for (std::size_t k = 0; k < one.size(); ++k)
            EXPECT_TRUE(one[k] == eight[k]) << "window " << k;
        EXPECT_EQ(healed, NailSnapshot(stock));
    }
}

TEST(NailTriangulation2dSheet, LinkingWithoutHealingChangesNoNailAndLinksAsTheHealingLinker)
{
    std::size_t refused = 0, linked = 0;
    for (StockCase& c : Stocks(3, 0.1f, true))
    {
        SCOPED_TRACE(c.name);
        Ardeval::qnvExtFieldWorkpiece& stock = c.scene->Ext();
        const std::vector<float> before = NailSnapshot(stock);
        NailPointLinker reading;
        // The return value tells whether the stock could be linked as it is. On false the links
        // are not examined, but the nails must be untouched in either case.
        const bool clean =
            Ardeval::qnvNailNeighbours::LinkNailsInSubVolumeWithoutHealing(reading, stock, WholeField(stock), nullptr);
        EXPECT_EQ(before, NailSnapshot(stock));
        if (!clean)
        {
            ++refused;
            continue;
        }
        ++linked;
        NailPointLinker healing;
        // On a stock that needed no healing, the healing linker must change nothing and find the
        // same links.
        Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(healing, stock, WholeField(stock), nullptr);
        EXPECT_EQ(before, NailSnapshot(stock));
        ASSERT_EQ(healing.references.size(), reading.references.size());
        for (std::size_t k = 0; k < reading.references.size(); ++k)
            for (int slot = 0; slot < 4; ++slot)
            {
                const NailPointReference* a = reading.references[k].links[slot];
                const NailPointReference* b = healing.references[k].links[slot];
                // Each linker links within its own array of references, so the raw pointers always
                // differ. They are turned into indices into their own array, with -1 for no
                // neighbour.
                EXPECT_EQ(a == nullptr ? -1 : a - reading.references.data(),
                          b == nullptr ? -1 : b - healing.references.data());
            }
    }
    // Both outcomes must occur among the stocks, or one half of the test would pass without having
    // run.
    EXPECT_GT(refused, 0u);
    EXPECT_GT(linked, 0u);
}

// ---------------------------------------------------------------- rotational field

TEST(NailTriangulation2dRotational, TheProfileOfAGroovedCylinderFillsItsArea)
{
    // Radius 10 over 30 mm at 0.1 mm, a groove 4 deep over [10, 20].
    auto field = std::make_unique<Ardeval::qnvRotationalField>(Scaling(301, 0.1f, 30.0f, 0.0f), 0.0f,
                                                               Scaling(101, 0.1f, 10.0f, 0.0f), 0.0f);
    cadcam::qn2dContour<double> contour;
    // The outline reaches out to radius 12, beyond the cylinder's 10, so no thin ring is left at
    // the surface. What is removed lies between 6 and 10.
    const std::vector<std::array<double, 2>> outline = {{10.0, 6.0}, {20.0, 6.0}, {20.0, 12.0}, {10.0, 12.0}};
    for (std::size_t k = 0; k < outline.size(); ++k)
    {
        const auto& a = outline[k];
        // The modulo joins the last corner to the first, which closes the contour.
        const auto& b = outline[(k + 1) % outline.size()];
        contour.AddGeometry(geometry_test::MakeLine<double>(a[0], a[1], b[0], b[1]));
    }
    Ardeval::MoveStampInfo stamp;
    stamp.move = 0;
    stamp.code = 2;
    std::vector<bool> ortho, parallel;
    ASSERT_TRUE(Ardeval::CutRotationalFieldWithContour(contour, stamp, *field, false,
                                                       Ardeval::qnvIntervalContext(0.0f, 0.0f), ortho, parallel));
    const double profileArea = 30.0 * 10.0 - 10.0 * 4.0;
    // The same tolerance as for the sheet, one spacing along the boundary: the rectangle's 80 plus
    // the two groove walls of 4 make 88, times 0.1 gives 8.8. The expected area is 300 - 40 = 260.
    const double band = (2.0 * (30.0 + 10.0) + 2.0 * 4.0) * 0.1;
    Brenvik::BuildCubeTrianglesEdgeList edges;
    Brenvik::BuildCubeTrianglesTriangleList triangles;
    // Reads whatever the shared list holds at the time, so it must be called after each
    // Triangulate and before the next one.
    const auto areaOf = [&]
    {
        double area = 0.0;
        for (const Brenvik::CubeTriangle& t : triangles.GetTriangles())
        {
            Triangle flat;
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_EQ(0.0f, t.vertices[c].position[1]);
                EXPECT_EQ(1.0f, t.vertices[c].normal[1]);
                // The profile lies in the plane y = 0, with z along the turning axis and x as the
                // radius, so these two make up the flat triangle.
                flat.v[c] = {t.vertices[c].position[2], t.vertices[c].position[0]};
            }
            area += Area(flat);
        }
        return area;
    };
    // One window over the whole profile, and windows of 33 nails.
    field->Triangulate({0, 301, 0, 101}, kColour, kSmoothness, edges, triangles);
    EXPECT_NEAR(profileArea, areaOf(), band);
    double tiled = 0.0;
    for (std::int32_t x = 0; x < 301; x += kEdge)
        for (std::int32_t z = 0; z < 101; z += kEdge)
        {
            field->Triangulate({x, x + kEdge + 1, z, z + kEdge + 1}, kColour, kSmoothness, edges, triangles);
            // Adds up ten by four windows. Neighbours share a row of nails but no area, so nothing
            // is counted twice as long as each call replaces the triangles of the one before.
            tiled += areaOf();
        }
    EXPECT_NEAR(profileArea, tiled, band);
}
} // namespace nail_triangulation_2d_sheet_test
