// The remaining stock height's filtered pass: the cycle filter's and the
// handler's cases on hand-made cycles and triangles, the refusals, the
// direction's length, and the height on cut stocks against the maximum over
// every triangle of a full pass clipped exactly to the region (in double,
// with its own plane axes and its own inside test).
#include "ExtFieldTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/engine/qnArdevalException.h>
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/triangulation/qnRemainingStockHeight.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <Brenvik/CycleCollection.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace remaining_stock_height_test
{
using namespace Ardeval;
using namespace Ardeval::StockHeight;
using nailneighbourtest::ScopedSetting;
using P2 = cadcam::qnTPoint2d<float>;
using Tree = std::vector<ArdevalUtil::qnPolyLine3dTreeNode>;

// Repeats the first corner at the end, because the height query refuses a polyline that is not
// closed. The corner list must not be empty.
cadcam::qn3dPolyLine<float> Outline(const std::vector<P2>& corners, float z = 0.0f)
{
    cadcam::qn3dPolyLine<float> line;
    for (const P2& p : corners)
        line.AddPoint(Point(p.x, p.y, z));
    line.AddPoint(Point(corners.front().x, corners.front().y, z));
    return line;
}

cadcam::qn3dPolyLine<float> Square(float x0, float y0, float x1, float y1)
{
    return Outline({P2(x0, y0), P2(x1, y0), P2(x1, y1), P2(x0, y1)});
}

// Makes every line an outline of its own without children. Tests that need a hole add it
// afterwards as a child of a root.
Tree Roots(std::vector<cadcam::qn3dPolyLine<float>> lines)
{
    Tree roots(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k)
        roots[k].polyline = lines[k];
    return roots;
}

// A box of 20 x 20 x 10 with its corner at the origin, giving 41 nails per side at the default
// spacing. The visualizer is set by hand, as the render passes run over the stock's shared data.
std::unique_ptr<qnvExtFieldWorkpiece> Stock(float spacing = 0.5f)
{
    auto stock = nailneighbourtest::BoxStock(Point(0, 0, 0), Point(20, 20, 10), spacing);
    stock->SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer));
    return stock;
}

// A cycle through the points, held with them.
struct HandCycle
{
    // The point list gets its full size before any address is taken; growing it in the loop could
    // move the points and leave earlier references dangling.
    explicit HandCycle(const std::vector<std::array<float, 3>>& corners) : points(corners.size())
    {
        for (std::size_t k = 0; k < corners.size(); ++k)
        {
            for (int a = 0; a < 3; ++a)
                points[k].position[a] = corners[k][std::size_t(a)];
            cycle.vertices.push_back(Brenvik::VertexRef(&points[k], 0));
        }
    }
    std::vector<qnvNailPoint> points;
    Brenvik::Cycle cycle;
};

TEST(RemainingStockHeight, TheCycleFilterTakesCyclesThatCanRaiseTheMaximumOverTheRegion)
{
    // A diamond whose box corners are none of its vertices, rising towards x.
    const std::vector<std::array<float, 3>> diamond = {{2, 0, 1}, {4, 2, 3}, {2, 4, 1}, {0, 2, 0}};
    // One starting maximum and region, whether the cycle must be let through, and the shared
    // maximum afterwards. Acceptance and raising are separate: a cycle may pass without raising
    // anything.
    struct Case
    {
        const char* name;
        std::vector<cadcam::qn3dPolyLine<float>> region;
        float maximum;
        bool accepted;
        float raisedTo;
    };
    // The value that stands for no height found yet, the same one the query returns for a miss.
    const float none = -3e38f;
    // Only a vertex inside the region raises the maximum. The box corner, inner region and strip
    // cases hold no vertex, yet must be accepted, since the triangles may still reach the region.
    // Refusal needs a region clear of the box or no vertex strictly above the maximum: a top of 3
    // against a maximum of 3 is refused.
    const Case cases[] = {
        {"a vertex inside raises the maximum", {Square(3.5f, 1.5f, 4.5f, 2.5f)}, none, true, 3.0f},
        {"the highest vertex inside wins", {Square(-1, -1, 5, 5)}, none, true, 3.0f},
        {"box corner (min x, min y)", {Square(-0.2f, -0.2f, 0.2f, 0.2f)}, none, true, none},
        {"box corner (max x, min y)", {Square(3.8f, -0.2f, 4.2f, 0.2f)}, none, true, none},
        {"box corner (min x, max y)", {Square(-0.2f, 3.8f, 0.2f, 4.2f)}, none, true, none},
        {"box corner (max x, max y)", {Square(3.8f, 3.8f, 4.2f, 4.2f)}, none, true, none},
        {"a region inside the polygon", {Square(1.8f, 1.8f, 2.2f, 2.2f)}, none, true, none},
        {"a strip crossing the polygon, no point inside", {Square(0.2f, -1, 0.4f, 5)}, none, true, none},
        {"a region beside it", {Square(10, 10, 11, 11)}, none, false, none},
        {"nothing above the maximum", {Square(-1, -1, 5, 5)}, 3.0f, false, 3.0f},
        {"only the highest vertex above, outside", {Square(-0.5f, 1.5f, 0.5f, 2.5f)}, 2.0f, true, 2.0f},
    };
    const HandCycle hand(diamond);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Region region = MakeRegion(Point(0, 0, 1), c.region);
        const HeightFrame frame(Point(0, 0, 1), 0.0f, region);
        const float up[3] = {0, 0, 1};
        qnvWorkpiece::Scaling s(41, 0.5f, 20.0f, 0.0f);
        // The cube filter starts from the same maximum as the shared one, so that the last check
        // can tell whether a raise was passed on to it.
        qnCubeFilterMaxHeight cube(c.maximum, up, 0.0f, s, s, s);
        SharedMaximum shared(&cube);
        // A new shared maximum starts at -3e38, so the case's own starting value is brought in by
        // raising it.
        shared.Raise(c.maximum);
        const qnMaxHeightCycleFilter filter(frame, shared);
        EXPECT_EQ(c.accepted, filter.Accept(hand.cycle));
        EXPECT_EQ(c.raisedTo, shared.Get());
        EXPECT_EQ(c.raisedTo, cube.GetMaximum()) << "the cube filter's threshold follows";
    }
}

// A cell's cycle around a box corner: its triangles fan from the corner, a
// feature vertex outside the cycle's outline, which reaches over a region
// that the outline misses.
TEST(RemainingStockHeight, TheCycleFilterJudgesACycleByItsCellBox)
{
    // Six of the eight corners of the box from (16, 0, 0) to (20, 16, 5). The corner (20, 0, 0) is
    // absent; it is the feature vertex used by the triangle at the end.
    const HandCycle corner({{20, 16, 0}, {20, 16, 5}, {20, 0, 5}, {16, 0, 5}, {16, 0, 0}, {16, 16, 0}});
    const Point n(0.3f, -0.4f, 1.2f);
    Tree tree = Roots({Square(19.7f, 4.8f, 29.5f, 12.3f)});
    // The child is a hole that leaves a frame 1 unit wide, so only this narrow band counts as
    // region.
    tree[0].children.resize(1);
    tree[0].children[0].polyline = Square(20.7f, 5.8f, 28.5f, 11.3f);
    const Region region = MakeRegion(n, tree);
    const HeightFrame frame(n, -1.0f, region);
    for (const bool withBox : {true, false})
    {
        SCOPED_TRACE(withBox);
        // A copy, so each round can set its own box. Its vertex references still point into the
        // points of corner, which outlives the loop.
        Brenvik::Cycle cycle = corner.cycle;
        const float lo[3] = {16, 0, 0}, hi[3] = {20, 16, 5};
        for (int a = 0; a < 3; ++a)
        {
            // Minimum 1 above maximum 0 is an empty box, which marks the cycle as having no cell
            // box.
            cycle.box.min[a] = withBox ? lo[a] : 1.0f;
            cycle.box.max[a] = withBox ? hi[a] : 0.0f;
        }
        SharedMaximum shared(nullptr);
        const qnMaxHeightCycleFilter filter(frame, shared);
        // Without a cell box the vertices' box stands for it.
        EXPECT_TRUE(filter.Accept(cycle));
        // No vertex lies over the region, so the cycle passes without raising the maximum.
        EXPECT_EQ(-3e38f, shared.Get());
    }
    // The corner's triangle reaches over the region.
    qnMaxHeightPrimitivesHandler handler(frame, nullptr, nullptr);
    const float a[3] = {20, 16, 0}, b[3] = {20, 16, 5}, c[3] = {20, 0, 0};
    // Heights are 0.3 x - 0.4 y + 1.2 z + 1, which gives 0.6, 6.6 and 7 at the three corners. Any
    // hit inside the triangle is therefore above 0, while a miss would leave -3e38.
    handler.TryTriangle(a, b, c);
    EXPECT_GT(handler.GetMaxHeight(), 0.0f);
}

TEST(RemainingStockHeight, TheHandlerFindsTheHeightWhereTheRegionMeetsATriangle)
{
    // A triangle rising along x from 0 at x = 0 to 10 at x = 10.
    const float corners[3][3] = {{0, 0, 0}, {10, 0, 10}, {0, 10, 0}};
    struct Case
    {
        const char* name;
        std::vector<cadcam::qn3dPolyLine<float>> region;
        float height;
        // NAN: several points tie.
        float x, y;
    };
    // The square from 4 to 8 leaves the triangle where y = 4 meets x + y = 10, at x = 6. The
    // slanted side from (8, -2) to (6, 2) crosses y = 0 at x = 7. With the hole from x = 5 on, the
    // whole line x = 5 ties, so y is left open.
    const Case cases[] = {
        {"the high corner inside", {Square(9, -1, 11, 1)}, 10.0f, 10, 0},
        {"a square inside the triangle", {Square(2, 2, 3, 3)}, 3.0f, 3, 2},
        {"the boundary crossing the hypotenuse", {Square(4, 4, 8, 8)}, 6.0f, 6, 4},
        {"the boundary crossing the bottom edge", {Outline({P2(6, -2), P2(8, -2), P2(6, 2)})}, 7.0f, 7, 0},
        {"a region with a hole over the high part", {Square(-1, -1, 11, 11), Square(5, -1, 11, 11)}, 5.0f, 5, NAN},
        {"beside the triangle", {Square(20, 20, 21, 21)}, -3e38f, 0, 0},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // The second outline, if any, is a hole of the first.
        Tree roots = Roots({k.region[0]});
        if (k.region.size() > 1)
            roots[0].children.resize(1), roots[0].children[0].polyline = k.region[1];
        const Region region = MakeRegion(Point(0, 0, 1), roots);
        const HeightFrame frame(Point(0, 0, 1), 0.0f, region);
        // One handler serves all three corner orders and keeps its maximum between them, so an
        // order that found a point too high would show up.
        qnMaxHeightPrimitivesHandler handler(frame, nullptr, nullptr);
        // Every corner order finds the same.
        for (int turn = 0; turn < 3; ++turn)
        {
            handler.TryTriangle(corners[turn % 3], corners[(turn + 1) % 3], corners[(turn + 2) % 3]);
            EXPECT_NEAR(k.height, handler.GetMaxHeight(), 1e-5f);
        }
        if (k.height > -3e38f)
        {
            EXPECT_NEAR(k.x, handler.GetPosition().x, 1e-5f);
            if (!std::isnan(k.y))
            {
                EXPECT_NEAR(k.y, handler.GetPosition().y, 1e-5f);
            }
            // The direction is straight up with no offset, so the position's z has to equal the
            // height.
            EXPECT_NEAR(k.height, handler.GetPosition().z, 1e-5f);
        }
        else
        {
            // Without a hit the position stays at the origin, next to the height -3e38.
            EXPECT_EQ(Point(0, 0, 0), handler.GetPosition());
        }
    }
}

TEST(RemainingStockHeight, ADegenerateProjectionIsNotSearched)
{
    // Corners outside a region that crosses the projected triangle.
    struct Case
    {
        float width;
        bool found;
    };
    // The width is twice the projected area of the triangle. A width of 1e-6 is still treated as
    // edge-on and skipped, 1e-5 is searched.
    const Case cases[] = {{1e-7f, false}, {5e-7f, false}, {1e-6f, false}, {1e-5f, true}, {1e-1f, true}};
    // The strip from x = 0.2 to 0.3 holds none of the corners, so the height can only come from
    // the boundary crossings. It is 1 + x, hence 1.3 at the strip's far side.
    const Region region = MakeRegion(Point(0, 0, 1), {Square(0.2f, -0.1f, 0.3f, 0.1f)});
    const HeightFrame frame(Point(0, 0, 1), 0.0f, region);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        qnMaxHeightPrimitivesHandler handler(frame, nullptr, nullptr);
        const float a[3] = {0, 0, 1}, b[3] = {1, 0, 2}, d[3] = {0, c.width, 1};
        handler.TryTriangle(a, b, d);
        EXPECT_EQ(c.found, handler.GetMaxHeight() > -3e38f);
        if (c.found)
        {
            EXPECT_NEAR(1.3f, handler.GetMaxHeight(), 1e-5f);
        }
    }
}

TEST(RemainingStockHeight, AnOpenPolylineIsRefusedBeforeAnyTriangulation)
{
    auto stock = Stock(1.0f);
    int triangulations = 0;
    // Counts the triangulations asked for; the count must still be zero after the refused calls.
    stock->GetRenderManager().SetTriangulationProbe(
        [&](std::int32_t, int)
        {
            ++triangulations;
            return false;
        });
    // Three corners without a return to the first, which makes the line open.
    cadcam::qn3dPolyLine<float> open;
    for (const Point& p : {Point(2, 2, 0), Point(8, 2, 0), Point(8, 8, 0)})
        open.AddPoint(p);
    Tree nested = Roots({Square(0, 0, 10, 10)});
    nested[0].children.resize(1);
    nested[0].children[0].polyline = open;
    const auto passes = stock->GetRenderManager().GetPassCount();
    // The open line comes once as a second root behind a valid one and once as a hole inside a
    // closed outline, so the check has to walk all roots and children before any work begins.
    for (const Tree& tree : {Roots({Square(12, 12, 14, 14), open}), nested})
    {
        // A recognisable position, to show that a refused call leaves the caller's point as it
        // was.
        Point position(7, 8, 9);
        try
        {
            ComputeMaxStockHeight(*stock, Point(0, 0, 1), 0.0f, tree, position);
            ADD_FAILURE() << "no exception";
        }
        catch (const qnArdevalException& e)
        {
            EXPECT_EQ(3323, e.GetCode());
            EXPECT_EQ(L"Found an open polyline. Cannot check if points are inside / outside of this polyline.",
                      e.GetMessage());
        }
        EXPECT_EQ(Point(7, 8, 9), position);
    }
    EXPECT_EQ(0, triangulations);
    EXPECT_EQ(passes, stock->GetRenderManager().GetPassCount());

    // The probe sees the sub-volumes of a real query.
    Point position;
    // A counter-check: a valid region does reach the probe, so the zero above means that nothing
    // was triangulated and not that the probe is deaf.
    ComputeMaxStockHeight(*stock, Point(0, 0, 1), 0.0f, Roots({Square(2, 2, 8, 8)}), position);
    EXPECT_GT(triangulations, 0);
}

TEST(RemainingStockHeight, TheDirectionsLengthScalesTheHeightOnly)
{
    auto stock = Stock();
    // Two pockets of different depth under a slanted region, so that the highest point depends on
    // the direction.
    stocktest::CutBox(*stock, Point(5, 5, 6), Point(12, 9, 11));
    stocktest::CutBox(*stock, Point(3, 11, 8), Point(9, 16, 11));
    const Tree region = Roots({Outline({P2(4, 4), P2(13, 6), P2(7, 15)})});
    struct Case
    {
        const char* name;
        Point unit;
        float offset;
    };
    const float s = 1.0f / std::sqrt(2.0f);
    // Each direction has length 1, so doubling it makes the factor between the two calls exactly
    // 2.
    const Case cases[] = {{"up", Point(0, 0, 1), 0.0f}, {"up, offset", Point(0, 0, 1), 2.5f},
                          {"tilted", Point(s, 0, s), 0.0f}, {"tilted, offset", Point(0, -0.6f, 0.8f), 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Point at1, at2;
        const float h1 = ComputeMaxStockHeight(*stock, c.unit, c.offset, region, at1);
        // The height is n * p - offset. Doubling both n and the offset doubles it and leaves the
        // highest point where it was; doubling n alone would not.
        const float h2 = ComputeMaxStockHeight(*stock, c.unit * 2.0f, 2.0f * c.offset, region, at2);
        ASSERT_GT(h1, -3e38f);
        EXPECT_NEAR(2.0f * h1, h2, 1e-4f);
        // Flat tops tie along a face: the point lies at the same height.
        EXPECT_NEAR(c.unit.x * at2.x + c.unit.y * at2.y + c.unit.z * at2.z - c.offset, h1, 1e-4f);
        // Only the case straight up without offset also demands the same point from both calls.
        // The others may pick different points of a tie.
        if (c.offset == 0.0f && c.unit.z == 1.0f)
        {
            EXPECT_NEAR(0.0f, (at1 - at2).GetLength(), 1e-4f) << "the same position";
        }
    }
    // Below the plane the highest point still counts; nothing over an empty region.
    Point at(1, 2, 3);
    // This corner of the stock is uncut, so the top is at 10 and the height is 10 - 25 = -15. A
    // negative height is a valid result and is not to be mistaken for a miss.
    EXPECT_NEAR(10.0f - 25.0f, ComputeMaxStockHeight(*stock, Point(0, 0, 1), 25.0f, Roots({Square(15, 15, 18, 18)}), at),
                1e-4f);
    EXPECT_NEAR(10.0f, at.z, 1e-4f);
    EXPECT_EQ(-3e38f, ComputeMaxStockHeight(*stock, Point(0, 0, 1), 0.0f, Tree(), at));
    // The point held the earlier result and is set back to the origin when nothing is found.
    EXPECT_EQ(Point(0, 0, 0), at);
    try
    {
        // A zero direction defines no height and must end in an exception instead of a number.
        ComputeMaxStockHeight(*stock, Point(0, 0, 0), 0.0f, region, at);
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(2189, e.GetCode());
    }
}

// ----------------------------------------------------------------- the oracle

using D2 = std::array<double, 2>;
using Ring = std::vector<D2>;

// Three corners in double, the coordinates of corner v at indices 3v to 3v + 2, so that a corner
// can be passed on as a plain pointer.
struct Triangle3
{
    std::array<double, 9> p;
};

// Every triangle of a full pass over the whole stock, unfiltered.
class Collector final : public qnPrimitivesHandler
{
public:
    // The builder must triangulate its cycles before its triangle list can be read. All corners
    // are copied out, so the triangles can be searched after the pass.
    void HandlePrimitives(qnvCollectTriangle& ct) override
    {
        ct.builder.TriangulateCycleCollection();
        for (const Brenvik::CubeTriangle& t : ct.builder.GetTriangleList().GetTriangles())
        {
            Triangle3 out;
            for (int v = 0; v < 3; ++v)
                for (int a = 0; a < 3; ++a)
                    out.p[std::size_t(v * 3 + a)] = t.vertices[v].position[a];
            triangles.push_back(out);
        }
    }
    std::vector<Triangle3> triangles;
};

// Twice the signed area of the triangle o, a, b, positive when the corners run counterclockwise.
double Cross2(const D2& o, const D2& a, const D2& b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Even-odd over all rings (the regions here are one outline with holes).
bool InRings(const D2& p, const std::vector<Ring>& rings)
{
    // Flips for each edge crossed to the right of the point, so a point in a hole flips twice and
    // ends outside. The one-sided comparison counts a corner shared by two edges once and skips
    // level edges, which also keeps the division from dividing by zero.
    bool inside = false;
    for (const Ring& r : rings)
        for (std::size_t k = 0, l = r.size() - 1; k < r.size(); l = k++)
            if ((r[k][1] > p[1]) != (r[l][1] > p[1]) &&
                p[0] < (r[l][0] - r[k][0]) * (p[1] - r[k][1]) / (r[l][1] - r[k][1]) + r[k][0])
                inside = !inside;
    return inside;
}

double SegmentDistance(const D2& p, const D2& a, const D2& b)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2 : 0.0;
    // The foot of the perpendicular is held on the segment. For p = (5, 1) and a segment from (0,
    // 0) to (4, 0), t is 1.25 and becomes 1, so the distance is to the end, about 1.41. A segment
    // of no length has t = 0 and measures to its start.
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

// The highest point often lies right on an outline, where rounding can tip the even-odd test
// either way, so points within the tolerance of an edge count as inside.
bool NearRings(const D2& p, const std::vector<Ring>& rings, double tolerance)
{
    if (InRings(p, rings))
        return true;
    for (const Ring& r : rings)
        for (std::size_t k = 0; k < r.size(); ++k)
            if (SegmentDistance(p, r[k], r[(k + 1) % r.size()]) <= tolerance)
                return true;
    return false;
}

// Solves a + t r = c + s d for two segments and writes the point only when both parameters are
// within 0 to 1. From (0, 0)-(4, 0) and (1, -1)-(1, 1) come t = 0.25, s = 0.5 and the point (1,
// 0). Parallel segments report no meeting.
bool Meet(const D2& a, const D2& b, const D2& c, const D2& d, D2& at)
{
    const double rx = b[0] - a[0], ry = b[1] - a[1], sx = d[0] - c[0], sy = d[1] - c[1];
    const double den = rx * sy - ry * sx;
    if (std::fabs(den) < 1e-18)
        return false;
    const double qx = c[0] - a[0], qy = c[1] - a[1];
    const double t = (qx * sy - qy * sx) / den, s = (qx * ry - qy * rx) / den;
    if (t < 0 || t > 1 || s < 0 || s > 1)
        return false;
    at = {a[0] + t * rx, a[1] + t * ry};
    return true;
}

// The query in the oracle's own frame: heights along n, plane axes by Gram-Schmidt.
struct OracleFrame
{
    // n keeps its given length, because heights scale with it, while the plane axes are built from
    // the unit vector m so that distances in the plane stay true.
    explicit OracleFrame(const Point& direction, double offset) : o(offset)
    {
        n = {direction.x, direction.y, direction.z};
        const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const std::array<double, 3> m = {n[0] / l, n[1] / l, n[2] / l};
        // The seed must not run nearly along the direction, or little would be left after
        // subtracting its share. For (0, 0, 1) the x axis is taken, giving a = (1, 0, 0) and b =
        // (0, 1, 0).
        const std::array<double, 3> seed = std::fabs(m[0]) < 0.9 ? std::array<double, 3>{1, 0, 0}
                                                                  : std::array<double, 3>{0, 1, 0};
        const double d = seed[0] * m[0] + seed[1] * m[1] + seed[2] * m[2];
        a = {seed[0] - d * m[0], seed[1] - d * m[1], seed[2] - d * m[2]};
        const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        for (double& x : a)
            x /= la;
        b = {m[1] * a[2] - m[2] * a[1], m[2] * a[0] - m[0] * a[2], m[0] * a[1] - m[1] * a[0]};
    }
    D2 Plane(const double* p) const
    {
        return {a[0] * p[0] + a[1] * p[1] + a[2] * p[2], b[0] * p[0] + b[1] * p[1] + b[2] * p[2]};
    }
    double Height(const double* p) const { return n[0] * p[0] + n[1] * p[1] + n[2] * p[2] - o; }
    std::array<double, 3> n, a, b;
    double o;
};

// The maximum height over the triangle clipped to the rings: at its corners
// inside, the ring corners inside it and the crossings of the outlines; -1e300
// when they do not meet. A triangle seen edge-on counts as its outline.
double ClippedMaximum(const Triangle3& t, const OracleFrame& f, const std::vector<Ring>& rings)
{
    // Height is linear over a triangle, so its maximum over the clipped part lies at a corner of
    // that part. The three kinds of points tested below cover those corners.
    D2 q[3];
    double h[3];
    for (int v = 0; v < 3; ++v)
    {
        q[v] = f.Plane(&t.p[std::size_t(v * 3)]);
        h[v] = f.Height(&t.p[std::size_t(v * 3)]);
    }
    const double area = Cross2(q[0], q[1], q[2]);
    // An edge-on triangle has next to no projected area, and the weights below would divide by it.
    const bool flat = std::fabs(area) <= 1e-9;
    // Interpolates by the share of the triangle's area opposite each corner. Numerator and area
    // change sign together, so the winding does not matter. The edge argument is used only for a
    // flat triangle.
    auto heightAt = [&](const D2& p, int edge)
    {
        if (!flat)
            return (Cross2(p, q[1], q[2]) * h[0] + Cross2(q[0], p, q[2]) * h[1] + Cross2(q[0], q[1], p) * h[2]) /
                   area;
        // Along the edge, by its length.
        const D2& s = q[edge];
        const D2& e = q[(edge + 1) % 3];
        const double l = std::hypot(e[0] - s[0], e[1] - s[1]);
        // An edge seen end-on has no length in the plane; the weight 0 then gives the height of
        // its first corner.
        const double w = l > 0 ? std::hypot(p[0] - s[0], p[1] - s[1]) / l : 0.0;
        return h[edge] + w * (h[(edge + 1) % 3] - h[edge]);
    };
    double best = -1e300;
    for (int v = 0; v < 3; ++v)
        if (InRings(q[v], rings))
            best = std::max(best, h[v]);
    for (const Ring& r : rings)
        for (std::size_t k = 0; k < r.size(); ++k)
        {
            const D2& p = r[k];
            // Multiplying by the area makes the test hold for both windings, and points on an edge
            // count. Flat triangles are left out, since their products are near zero and say
            // nothing.
            if (!flat && Cross2(q[0], q[1], p) * area >= 0 && Cross2(q[1], q[2], p) * area >= 0 &&
                Cross2(q[2], q[0], p) * area >= 0)
                best = std::max(best, heightAt(p, 0));
            // Every side of the triangle is tried against the outline edge from p to the next
            // corner, the last corner joining back to the first.
            for (int e = 0; e < 3; ++e)
            {
                D2 at;
                if (Meet(q[e], q[(e + 1) % 3], p, r[(k + 1) % r.size()], at))
                    best = std::max(best, heightAt(at, flat ? e : 0));
            }
        }
    return best;
}

// The same region in two forms: the tree that the query takes and the projected rings that the
// oracle clips with.
struct OracleRegion
{
    Tree tree;
    std::vector<Ring> rings;
};

// Outlines in the z = 0 plane; the oracle's rings are their projections.
OracleRegion RandomRegion(std::mt19937& random, const OracleFrame& f, int kind)
{
    // Starting corners reach 2 units beyond the 20 x 20 stock on each side, so some regions hang
    // over its rim or miss it altogether.
    std::uniform_real_distribution<float> at(-2.0f, 22.0f), size(0.5f, 9.0f);
    const float x = at(random), y = at(random), w = size(random), h = size(random);
    std::vector<std::vector<P2>> outlines;
    // Kind 0 is a rectangle, kind 1 a slanted triangle, and any other a rectangle with a hole that
    // leaves a frame 1 unit wide.
    if (kind == 0)
        outlines = {{P2(x, y), P2(x + w, y), P2(x + w, y + h), P2(x, y + h)}};
    else if (kind == 1)
        outlines = {{P2(x, y), P2(x + w, y + 0.3f * h), P2(x + 0.4f * w, y + h)}};
    else
        outlines = {{P2(x, y), P2(x + w + 2, y), P2(x + w + 2, y + h + 2), P2(x, y + h + 2)},
                    {P2(x + 1, y + 1), P2(x + w + 1, y + 1), P2(x + w + 1, y + h + 1), P2(x + 1, y + h + 1)}};
    OracleRegion r;
    r.tree = Roots({Outline(outlines[0])});
    if (outlines.size() > 1)
    {
        r.tree[0].children.resize(1);
        r.tree[0].children[0].polyline = Outline(outlines[1]);
    }
    for (const auto& outline : outlines)
    {
        Ring ring;
        for (const P2& p : outline)
        {
            // The outline is projected along the direction by the oracle's own axes. Its closing
            // point is not repeated, because the ring functions join the ends themselves.
            const double w3[3] = {p.x, p.y, 0.0};
            ring.push_back(f.Plane(w3));
        }
        r.rings.push_back(ring);
    }
    return r;
}

TEST(RemainingStockHeight, EqualsTheMaximumOfTheFullPassClippedToTheRegion)
{
    // A fixed seed makes stocks and regions repeat from run to run.
    std::mt19937 random(24134);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const Point directions[] = {Point(0, 0, 1), Point(0, 0.6f, 0.8f), Point(0.3f, -0.4f, 1.2f)};
    // Single precision results on a stock 20 units wide: the tolerance comes to 0.0002.
    const double tolerance = 1e-5 * 20.0;
    int compared = 0, found = 0;
    for (int stockCase = 0; stockCase < 6; ++stockCase)
    {
        auto stock = Stock();
        // The box stock first, then five seeded cut ones.
        for (int cut = 0; stockCase > 0 && cut < 6; ++cut)
        {
            const float x = 20 * unit(random), y = 20 * unit(random), z = 2 + 8 * unit(random);
            stocktest::CutBox(*stock, Point(x - 4, y - 4, z), Point(x + 4 * unit(random), y + 4 * unit(random), 11));
        }
        // One full pass per stock serves all its queries. It has to come after the cuts, and the
        // check for an empty list keeps the comparison from passing on nothing.
        Collector full;
        qnAllSubvolumeSelector all(*stock);
        stock->GetRenderManager().PrepareRender(full, all, qnTriangulationFilter(), false);
        ASSERT_FALSE(full.triangles.empty());
        for (int query = 0; query < 20; ++query)
        {
            // The query number picks both direction and region kind, so each direction goes with
            // one kind: straight up with the rectangles, for example.
            const Point& n = directions[query % 3];
            const float offset = 3.0f * unit(random) - 1.0f;
            const OracleFrame frame(n, offset);
            const OracleRegion region = RandomRegion(random, frame, query % 3);
            double expected = -1e300;
            for (const Triangle3& t : full.triangles)
                expected = std::max(expected, ClippedMaximum(t, frame, region.rings));
            // The outcome may not depend on how many threads share the running maximum, so each
            // query is made with one and with eight.
            for (const std::int32_t threads : {1, 8})
            {
                SCOPED_TRACE(::testing::Message() << "stock " << stockCase << " query " << query << " threads "
                                                  << threads);
                ScopedSetting<std::int32_t> setting(&qnvEngineDebug::m_TriangulateOpenMPThreads, threads);
                Point position;
                const float height = ComputeMaxStockHeight(*stock, n, offset, region.tree, position);
                ++compared;
                // The exact comparison holds because -1e300 is only ever assigned, never
                // calculated; it means that no triangle met the region.
                if (expected == -1e300)
                {
                    EXPECT_EQ(-3e38f, height);
                    EXPECT_EQ(Point(0, 0, 0), position);
                    continue;
                }
                ++found;
                ASSERT_NEAR(expected, double(height), tolerance);
                const double p[3] = {position.x, position.y, position.z};
                EXPECT_NEAR(double(height), frame.Height(p), tolerance) << "the position is at that height";
                EXPECT_TRUE(NearRings(frame.Plane(p), region.rings, tolerance)) << "the position is in the region";
                // Some triangle holds the position and reaches that height over the region.
                bool held = false;
                // Several triangles can tie, as on a flat top, so any one that reaches the height
                // and holds the position will do.
                for (const Triangle3& t : full.triangles)
                {
                    if (std::fabs(ClippedMaximum(t, frame, region.rings) - double(height)) > tolerance)
                        continue;
                    D2 q[3];
                    for (int v = 0; v < 3; ++v)
                        q[v] = frame.Plane(&t.p[std::size_t(v * 3)]);
                    const D2 at = frame.Plane(p);
                    const double area = Cross2(q[0], q[1], q[2]);
                    bool inside = true;
                    // The cross product is the distance from the edge line times the edge length,
                    // so the tolerance is multiplied by that length. The sign of the area evens
                    // out the winding, and the segment distance still accepts points close to an
                    // edge.
                    for (int e = 0; e < 3 && inside; ++e)
                        inside = Cross2(q[e], q[(e + 1) % 3], at) * (area >= 0 ? 1.0 : -1.0) >=
                                     -tolerance * std::hypot(q[(e + 1) % 3][0] - q[e][0], q[(e + 1) % 3][1] - q[e][1]) ||
                                 SegmentDistance(at, q[e], q[(e + 1) % 3]) <= tolerance;
                    if (inside)
                    {
                        held = true;
                        break;
                    }
                }
                EXPECT_TRUE(held);
            }
        }
    }
    // Six stocks, twenty queries and two thread counts make 240 comparisons; the count shows that
    // no loop was cut short.
    EXPECT_EQ(6 * 20 * 2, compared);
    // More than 120 of them must have found a height, otherwise the test would mostly compare
    // misses.
    EXPECT_GT(found, compared / 2) << "most regions meet the stock";
}
} // namespace remaining_stock_height_test
