// The wire and extruded roads on the three-direction stock: wire moves cut
// into every nail direction against the brute-force capsule sweep (the wire
// oracle), their changed boxes in world axes, a square extrusion swept
// across its plane against its analytic box, and the refusals on the
// 3-axis stock.
#include "Oracles/NailIntervalOracle.h"
#include "Oracles/WireSweepOracle.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <testsupport/ExtrudedSolidBuilders.h>
#include <tools/qnWireSolidDefinition.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace extruded_wire_road_test
{
using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
using Point = cadcam::qnTPoint3d<float>;
using Frame = MATH::Frame<float>;
using Quat = MATH::Quaternion<float>;

namespace
{
constexpr float kSize = 10.0f;
constexpr float kTop = 8.0f;
constexpr float kSpacing = 0.5f;

using roadtest::At;

// The axis turned by `degrees` about x.
Frame TurnedAboutX(const Point& p, float degrees)
{
    Frame f = At(p);
    // Half the angle in radians: 25 degrees gives about 0.218. The local z axis then points along
    // (0, -sin, cos) of the full angle, about (0, -0.42, 0.91).
    const float h = degrees * 3.14159265f / 360.0f;
    f.orientation.w = std::cos(h);
    f.orientation.x = std::sin(h);
    f.orientation.y = 0.0f;
    f.orientation.z = 0.0f;
    return f;
}

// Joins the stock and parameters of the road setup with the traces cut on it, so that a test can
// run any piece road with two frames.
struct Fixture : roadtest::ExtFieldRoadSetup
{
    Fixture(const cadcam::qnSolidDefinition<double>& solid, bool allDirections)
        : ExtFieldRoadSetup(enginetooltest::BallEnd(2.0f, 10.0f), kSize, kTop, kSpacing, allDirections)
    {
        // The address alone is kept, so the solid has to live as long as cuts are made with this
        // fixture.
        parameters.solid = &solid;
        // Cut raises the index before it calls the road, so the first cut is stamped 4.
        parameters.stamp.moveIndex = 3;
    }

    mi::Result Cut(mi::PieceRoad road, const Frame& a, const Frame& b)
    {
        // The whole move serves as its own single piece. The piece points into the vector, so it
        // is built after the append, which may move the elements.
        traces.emplace_back(a, b);
        const mi::LinearizedToolTraceSegment piece{&traces.back(), 0.0f};
        ++parameters.stamp.moveIndex;
        return road(piece, traces.back(), parameters);
    }

    std::vector<qnvGeneralLinearToolTrace> traces;
};

using Intervals = std::vector<sioracle::LineInterval>;

// A nail's material in world heights.
Intervals MaterialOf(const qnvSurfaceElementList& nail, float base)
{
    // Nail heights count from the surface's base offset. Adding it here lets the material be
    // compared directly with the oracles, which work in world coordinates.
    Intervals out;
    const oracle::NailIntervalOracle model(nail);
    for (const auto& [lo, hi] : model.Intervals())
        out.push_back({double(lo) + base, double(hi) + base});
    return out;
}

// The parts of `intervals` within the material.
Intervals Within(const Intervals& intervals, const Intervals& material)
{
    // Works piece by piece, so an interval that bridges a gap is split: [1, 6] within [0, 2] and
    // [5, 8] gives [1, 2] and [5, 6].
    Intervals out;
    for (const auto& m : material)
        for (const auto& c : sioracle::Clip(intervals, m.low, m.high))
            out.push_back(c);
    return out;
}

// What the cut took out of the material a nail held before.
Intervals Removed(const Intervals& before, const Intervals& after)
{
    // Walks up each old interval and collects the gaps the new material leaves. Before [0, 8] and
    // after [0, 2], [5, 8]: `from` goes to 2, the piece starting at 5 yields [2, 5], and `from`
    // ends at 8, so no tail is added. With nothing left, the whole old interval comes back. The
    // new intervals must be in ascending order.
    Intervals out;
    for (const auto& m : before)
    {
        double from = m.low;
        for (const auto& a : sioracle::Clip(after, m.low, m.high))
        {
            // The strict comparison keeps pieces of zero length out, so an untouched nail gives an
            // empty list.
            if (a.low > from)
                out.push_back({from, a.low});
            from = std::max(from, a.high);
        }
        if (from < m.high)
            out.push_back({from, m.high});
    }
    return out;
}

std::string Describe(const Intervals& v)
{
    // std::to_string writes six decimals, so tests that compare these strings treat intervals
    // equal to that many digits as the same. An empty list gives an empty string.
    std::string s;
    for (const auto& p : v)
        s += "[" + std::to_string(p.low) + ", " + std::to_string(p.high) + "] ";
    return s;
}

double& Coordinate(sioracle::WireVec& v, int axis)
{
    // Returns a reference so that it can be written through as well as read. That rules out const
    // vectors, which is why callers copy a line's origin first.
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// A nail's grid indices and its line in world axes. The origin's component along the nail stays 0,
// so a distance along the line is a world coordinate and compares directly with MaterialOf.
struct NailLine
{
    int i, j;
    sioracle::WireVec origin, direction;
};

// Visits the nails of direction d with i outside and j inside. The order is a contract: Snapshot
// stores its lists in it, and the checks count through them with a running index.
template <class Check> void ForEveryNail(const qnvExtFieldWorkpiece& stock, int d, Check&& check)
{
    const qnvListSurface& surface = stock.GetSurface(d);
    for (int i = 0; i < surface.GetCountU(); ++i)
        for (int j = 0; j < surface.GetCountV(); ++j)
        {
            NailLine line{i, j, {}, {}};
            Coordinate(line.direction, d) = 1.0;
            // The grid axes follow the nail direction cyclically: X nails are placed by (y, z), Y
            // nails by (z, x) and Z nails by (x, y).
            Coordinate(line.origin, (d + 1) % 3) =
                surface.GetScalingU().origin + float(i) * surface.GetScalingU().spacing;
            Coordinate(line.origin, (d + 2) % 3) =
                surface.GetScalingV().origin + float(j) * surface.GetScalingV().spacing;
            check(line, *surface.GetNail(i, j), surface.GetBaseOffset());
        }
}

std::vector<Intervals> Snapshot(const qnvExtFieldWorkpiece& stock, int d)
{
    // One list per nail in visiting order, without indices. It has to be taken before the cut,
    // since the stock keeps no copy of its old material for these tests to read.
    std::vector<Intervals> nails;
    ForEveryNail(stock, d,
                 [&](const NailLine&, const qnvSurfaceElementList& nail, float base)
                 { nails.push_back(MaterialOf(nail, base)); });
    return nails;
}

sioracle::WireVec Vec(const Point& p)
{
    return {p.x, p.y, p.z};
}

struct WireCase
{
    const char* name;
    double diameter;
    double length; // 0: infinite
    Frame start, end;
};

// The wire along the tool axis from the position; an infinite one reaches
// far past the stock both ways.
sioracle::WireSeg WireAt(const WireCase& c, const Frame& f)
{
    // A trace that stands still at the frame yields the tool axis and position by the trace's own
    // conversion, so the oracle and the road share one convention for the axis.
    qnvRevolvedLinearToolTrace revolved;
    qnvGeneralLinearToolTrace(f, f).ToRevolvedLinearTrace(revolved);
    const Point a = revolved.GetStoredStartDirection(), p = revolved.GetStoredStartPosition();
    // A length of exactly 0 marks the infinite wire; 100 each way is far beyond a stock of 10. A
    // finite wire starts at the position and runs up the axis only.
    if (c.length == 0.0)
        return {Vec(p - a * 100.0f), Vec(p + a * 100.0f)};
    return {Vec(p), Vec(p + a * float(c.length))};
}

// The first wire reaches from z = -2 to 10 and so passes right through the stock, whose top is at
// 8. The second starts at 3.1 and leaves material under its end. The last two lean about x, one
// steadily and one turning during the move.
const WireCase kWireCases[] = {
    {"vertical finite wire through the stock, sideways", 1.2, 12.0, At(Point(2.1f, 3.3f, -2.0f)),
     At(Point(7.3f, 5.9f, -2.0f))},
    {"finite wire ending inside the stock", 1.0, 10.0, At(Point(3.2f, 2.7f, 3.1f)),
     At(Point(6.9f, 7.1f, 3.1f))},
    {"infinite wire tilted 25 degrees, along x", 0.8, 0.0, TurnedAboutX(Point(1.7f, 5.1f, 4.0f), 25.0f),
     TurnedAboutX(Point(8.2f, 5.1f, 4.0f), 25.0f)},
    {"infinite wire turning from 0 to 30 degrees", 0.8, 0.0, TurnedAboutX(Point(2.4f, 4.6f, 4.0f), 0.0f),
     TurnedAboutX(Point(7.6f, 4.6f, 4.0f), 30.0f)},
};
} // namespace

// Every nail of every direction: the oracle's cover of radius r (less a
// little) is gone, and nothing beyond its cover grown by the sampling gap
// and the hull's excess over a turning wire.
TEST(ExtrudedWireRoad, WireCutEqualsCapsuleSweepOnEveryNail)
{
    for (const WireCase& c : kWireCases)
    {
        SCOPED_TRACE(c.name);
        const cadcam::qnWireSolidDefinition<double> wire(c.diameter, c.length, enginetooltest::kMm,
                                                         c.length == 0.0 ? 1 : 0);
        Fixture f(wire, true);
        // Removed needs the material from before the cut, and the cut changes the nails in place.
        std::vector<Intervals> before[3];
        for (int d = 0; d < 3; ++d)
            before[d] = Snapshot(f.stock, d);
        const mi::Result r = f.Cut(mi::IntersectMove_Wire, c.start, c.end);
        EXPECT_EQ(r.flags, mi::Result::kIntersected);

        const sioracle::WireSweepOracle oracle({WireAt(c, c.start), WireAt(c, c.end)}, 400);
        const double radius = c.diameter / 2.0;
        // The cases turn about x alone, so comparing that one quaternion component is enough to
        // tell a turning wire.
        const bool turns = c.start.orientation.x != c.end.orientation.x;
        // For the wire of diameter 1.2 the inner cover has radius 0.598 and the outer 0.602 plus
        // the sampling gap. A turning wire gets 0.05 in place of 0.002.
        const double inner = radius - 2e-3, outer = radius + oracle.SamplingGap() + (turns ? 0.05 : 2e-3);
        for (int d = 0; d < 3; ++d)
        {
            // Reporting stops at three faults per direction so that a broken road does not flood
            // the log.
            int faults = 0, cut = 0;
            std::size_t k = 0;
            ForEveryNail(f.stock, d,
                         [&](const NailLine& line, const qnvSurfaceElementList& nail, float base)
                         {
                             // The index advances for every nail visited, in step with the
                             // snapshot.
                             const Intervals& material = before[d][k++];
                             const Intervals removed = Removed(material, MaterialOf(nail, base));
                             // The cover is clipped to the old material because a wire can only
                             // take what was there. The upper bound needs no clipping, as the
                             // removed parts already lie within the material.
                             const Intervals must =
                                 Within(oracle.Cover(line.origin, line.direction, inner), material);
                             const Intervals may = oracle.Cover(line.origin, line.direction, outer);
                             cut += removed.empty() ? 0 : 1;
                             // Two inclusions bound the cut from both sides: what must go is
                             // within what went, and what went is within what may go, each with a
                             // slack of 0.002.
                             if (faults < 3 && !(sioracle::CoveredBy(must, removed, 2e-3) &&
                                                 sioracle::CoveredBy(removed, may, 2e-3)))
                             {
                                 ++faults;
                                 ADD_FAILURE() << "direction " << d << " nail " << line.i << ", " << line.j
                                               << ": cut " << Describe(removed) << " must " << Describe(must)
                                               << " may " << Describe(may);
                             }
                         });
            // Guards against a pass with nothing to compare, such as a direction whose nails the
            // wire never met.
            EXPECT_GT(cut, 0) << "direction " << d;
        }
    }
}

// The changed box is the wire at both ends grown by its radius, in world
// axes whichever nail direction reported it.
TEST(ExtrudedWireRoad, WireChangedBoxIsInWorldAxes)
{
    const cadcam::qnWireSolidDefinition<double> wire(1.2, 12.0, enginetooltest::kMm, 0);
    const Point p0(2.1f, 3.3f, -2.0f), p1(7.3f, 5.9f, -2.0f);
    for (const bool all : {false, true})
    {
        SCOPED_TRACE(all ? "all directions" : "Z nails alone");
        Fixture f(wire, all);
        const mi::Result r = f.Cut(mi::IntersectMove_Wire, At(p0), At(p1));
        ASSERT_TRUE(r.changedBox.IsInitialized());
        EXPECT_NEAR(r.changedBox.min.x, 2.1f - 0.6f, 1e-4f);
        EXPECT_NEAR(r.changedBox.max.x, 7.3f + 0.6f, 1e-4f);
        EXPECT_NEAR(r.changedBox.min.y, 3.3f - 0.6f, 1e-4f);
        EXPECT_NEAR(r.changedBox.max.y, 5.9f + 0.6f, 1e-4f);
        // The box is that of the wire, not of the chips: z runs from -2.6 to 10.6 although the
        // stock's top is at 8.
        EXPECT_NEAR(r.changedBox.min.z, -2.0f - 0.6f, 1e-4f);
        EXPECT_NEAR(r.changedBox.max.z, 10.0f + 0.6f, 1e-4f);
    }
}

TEST(ExtrudedWireRoad, NailBoxesTurnBackToWorldAxes)
{
    // Ordered as low (u, v, along) and then high. With a base of 10 the heights 3 and 6 become 13
    // and 16; for X nails u is y and v is z, so the low corner is (13, 1, 2).
    const float local[6] = {1, 2, 3, 4, 5, 6};
    struct Case
    {
        int direction;
        Point min, max;
    };
    // X nails see (y, z, x), Y nails (z, x, y); the nail coordinate is raised by the base.
    const Case cases[] = {{0, Point(13, 1, 2), Point(16, 4, 5)},
                          {1, Point(2, 13, 1), Point(5, 16, 4)},
                          {2, Point(1, 2, 13), Point(4, 5, 16)}};
    for (const Case& c : cases)
    {
        const cadcam::qn3dBoundingBox<float> box = mi::NailBoxToWorld(local, c.direction, 10.0f);
        // Exact equality is fine here, since small whole numbers are represented exactly in float.
        EXPECT_EQ(box.min, c.min) << c.direction;
        EXPECT_EQ(box.max, c.max) << c.direction;
    }
    // Lows above highs mean an empty box. Turning the axes and adding the base must not make it
    // look like a real one.
    const float empty[6] = {3e38f, 3e38f, 3e38f, -3e38f, -3e38f, -3e38f};
    EXPECT_FALSE(mi::NailBoxToWorld(empty, 0, 10.0f).IsInitialized());
}

// A wire moving above the stock changes nothing and reports the empty box.
TEST(ExtrudedWireRoad, WireMissingTheStockReportsNothing)
{
    const cadcam::qnWireSolidDefinition<double> wire(1.0, 5.0, enginetooltest::kMm, 0);
    Fixture f(wire, true);
    // The wire's lower end is at z = 9 with a radius of 0.5, so it comes no lower than 8.5, clear
    // of the top at 8.
    const mi::Result r = f.Cut(mi::IntersectMove_Wire, At(Point(2, 2, 9)), At(Point(8, 8, 9)));
    EXPECT_EQ(r.flags, 0u);
    EXPECT_FALSE(r.changedBox.IsInitialized());
}

namespace
{
// Local x along -Y, local z up: the profile plane faces +X.
Frame FacingX(const Point& p)
{
    Frame f = At(p);
    // Turning by -90 degrees about z sends local x to -Y and leaves z alone, so the profile's
    // first coordinate runs along Y and its second along Z.
    f.orientation = Quat::FromAxisAngle(-90.0f, 0.0f, 0.0f, 1.0f);
    return f;
}

cadcam::qnExtrudedSolidDefinition<double> UnitSquare()
{
    using P2 = cadcam::qnTPoint2d<double>;
    // The profile spans -1 to 1 across and 0 to 2 upward, so the frame's position is the middle of
    // the bottom edge: at (5.2, 4.1) it covers y 4.2 to 6.2 and z 4.1 to 6.1.
    return geometry_test::ExtrudedPolygonSolid({{P2(-1, 0), P2(1, 0), P2(1, 2), P2(-1, 2)}});
}

// Whether a value lies inside (lo, hi) away from the ends.
bool Inside(double v, double lo, double hi)
{
    // Inside and Near differ by a band of 0.001 on either side of an edge. With a low edge of 4.2,
    // the value 4.1995 is Near but not Inside, 4.3 is both and 4.0 is neither.
    return v > lo + 1e-3 && v < hi - 1e-3;
}
bool Near(double v, double lo, double hi)
{
    return v > lo - 1e-3 && v < hi + 1e-3;
}

// The square at (x, 5.2, 4.1) facing +X swept from x = 2.1 to 7.1 covers
// [2.1, 7.1] x [4.2, 6.2] x [4.1, 6.1]; every nail through the box loses
// exactly its stretch of it, every nail clear of it nothing.
void ExpectSweptSquareBox(const qnvExtFieldWorkpiece& stock, const std::vector<Intervals> (&before)[3])
{
    const double lo[3] = {2.1, 4.2, 4.1}, hi[3] = {7.1, 6.2, 6.1};
    for (int d = 0; d < 3; ++d)
    {
        // The same cyclic order ForEveryNail uses to place its lines, so u and v are the two axes
        // across the nail.
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        int cut = 0;
        std::size_t k = 0;
        ForEveryNail(stock, d,
                     [&](const NailLine& line, const qnvSurfaceElementList& nail, float base)
                     {
                         // The index has to advance before the early returns below. Skipping it
                         // for a grazing nail would pair all later nails with the wrong snapshot.
                         const Intervals& material = before[d][k++];
                         sioracle::WireVec o = line.origin;
                         const double a = Coordinate(o, u), b = Coordinate(o, v);
                         if (Near(a, lo[u], hi[u]) && Near(b, lo[v], hi[v]) &&
                             !(Inside(a, lo[u], hi[u]) && Inside(b, lo[v], hi[v])))
                             return; // a grazing line may go either way
                         const Intervals removed = Removed(material, MaterialOf(nail, base));
                         if (!Inside(a, lo[u], hi[u]) || !Inside(b, lo[v], hi[v]))
                         {
                             EXPECT_TRUE(removed.empty()) << d << ": " << line.i << ", " << line.j;
                             return;
                         }
                         ++cut;
                         // A fatal failure returns from the lambda only, so the remaining nails
                         // are still checked; it keeps removed[0] from being read on an empty
                         // list.
                         ASSERT_EQ(removed.size(), 1u) << d << ": " << line.i << ", " << line.j;
                         EXPECT_NEAR(removed[0].low, lo[d], 1e-4) << d << ": " << line.i << ", " << line.j;
                         EXPECT_NEAR(removed[0].high, hi[d], 1e-4) << d << ": " << line.i << ", " << line.j;
                     });
        EXPECT_GT(cut, 0) << d;
    }
}
} // namespace

TEST(ExtrudedWireRoad, SquareExtrusionSweepsItsAnalyticBox)
{
    const auto square = UnitSquare();
    for (const bool unbuffered : {true, false})
    {
        SCOPED_TRACE(unbuffered ? "unbuffered" : "buffered");
        Fixture f(square, true);
        // Covers both ways through the road: an unbuffered cut changes the nails at once, a
        // buffered one waits in the stock and reports kBuffered.
        f.parameters.unbuffered = unbuffered;
        std::vector<Intervals> before[3];
        for (int d = 0; d < 3; ++d)
            before[d] = Snapshot(f.stock, d);
        const mi::Result r = f.Cut(mi::IntersectMove_ExtrudedSolid, FacingX(Point(2.1f, 5.2f, 4.1f)),
                                   FacingX(Point(7.1f, 5.2f, 4.1f)));
        EXPECT_EQ(r.flags, unbuffered ? mi::Result::kIntersected : mi::Result::kBuffered);
        // The changed box holds the swept square.
        ASSERT_TRUE(r.changedBox.IsInitialized());
        // One-sided comparisons: the box may be larger than the swept square, but must not miss
        // part of it.
        EXPECT_LE(r.changedBox.min.x, 2.1f);
        EXPECT_GE(r.changedBox.max.x, 7.1f);
        EXPECT_LE(r.changedBox.min.y, 4.2f);
        EXPECT_GE(r.changedBox.max.y, 6.2f);
        EXPECT_LE(r.changedBox.min.z, 4.1f);
        EXPECT_GE(r.changedBox.max.z, 6.1f);
        // Pending cuts have to reach the nails before they are read. Without this the buffered run
        // could find them unchanged.
        f.stock.FlushPendingCuts();
        ExpectSweptSquareBox(f.stock, before);
    }
}

TEST(ExtrudedWireRoad, ExtrusionAndWireAreRefusedOnTheThreeAxisStock)
{
    const auto square = UnitSquare();
    const cadcam::qnWireSolidDefinition<double> wire(1.0, 5.0, enginetooltest::kMm, 0);
    roadtest::ThreeAxisRoadSetup f(enginetooltest::BallEnd(2.0f, 10.0f), kSize, kTop, kSpacing);
    const qnvGeneralLinearToolTrace trace(At(Point(2, 2, 5)), At(Point(8, 8, 5)));
    // The roads are called directly, as this setup has no Cut helper. Both refusals are compared
    // by their full text, so rewording a message breaks the test.
    const mi::LinearizedToolTraceSegment piece{&trace, 0.0f};
    f.parameters.solid = &square;
    EXPECT_EQ(
        enginetooltest::ErrorText([&] { mi::IntersectMove_ExtrudedSolid(piece, trace, f.parameters); }),
        "Cannot handle extruded tool-part in qnvMoveIntersection::IntersectMove_ExtrudedSolid, please use "
        "5axis data-model!");
    f.parameters.solid = &wire;
    EXPECT_EQ(enginetooltest::ErrorText([&] { mi::IntersectMove_Wire(piece, trace, f.parameters); }),
              "Wire-simulation only supported for 5ax-mode. Please choose a 5ax-workpiece-model!");
}

namespace
{
// A 2 x 2 square punch of height 1 pointing down through a 1 mm sheet
// [0, 10] x [0, 10] x [0, 1]: local y turned up, the contour in the sheet
// plane.
struct PunchFixture : Fixture
{
    PunchFixture() : Fixture(square, true)
    {
        using P = qnvExtFieldWorkpiece::Point;
        // Replaces the block made by the base with a sheet 1 thick. At a spacing of 0.5 the X and
        // Y nails lie in layers across its thickness, and index 1 is the middle one.
        stock.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(kSize, kSize, 1.0f)), 0.0f,
                                     qnvExtFieldWorkpiece::Box(), kSpacing, qnvExtFieldWorkpiece::Box());
        stock.SetSingleThreaded(true);
        parameters.toolTolerance = 1e-3f;
        // The counter is shared by all fixtures, so each new one sets it back; read it before
        // building the next.
        meshCalls = 0;
    }

    static Frame Punch(float x, float y, float z)
    {
        Frame f = At(Point(x, y, z));
        // A quarter turn about x brings local y upright and lays the contour, held in local x and
        // z, into the sheet plane.
        f.orientation = Quat::FromAxisAngle(90.0f, 1.0f, 0.0f, 0.0f);
        return f;
    }

    static mi::Result MeshRoad(const mi::LinearizedToolTraceSegment&, const qnvToolTrace&,
                               const mi::Parameters&)
    {
        // Cuts nothing: it counts the call and returns 64, by which a test can tell that the
        // punching road handed the move over and passed this result back.
        ++meshCalls;
        mi::Result r;
        r.flags = 64u;
        return r;
    }

    static mi::Result Road(const mi::LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                           const mi::Parameters& parameters)
    {
        // Binds the mesh road as the fallback, which gives the punching road the signature that
        // Cut expects.
        return mi::IntersectMove_Punching(piece, move, parameters, MeshRoad);
    }

    // Down through the sheet at (x, y).
    mi::Result PunchAt(float x, float y) { return Cut(Road, Punch(x, y, 3.0f), Punch(x, y, -1.0f)); }

    std::vector<Intervals> Nails(int d) const { return Snapshot(stock, d); }

    // A member because parameters.solid holds its address for as long as the fixture cuts.
    const cadcam::qnExtrudedSolidDefinition<double> square = UnitSquareAbout();
    // Static because MeshRoad is static and has no fixture to count in.
    static int meshCalls;

    static cadcam::qnExtrudedSolidDefinition<double> UnitSquareAbout()
    {
        using P2 = cadcam::qnTPoint2d<double>;
        // Centred on the origin, unlike the square of the sweep test, so the hole reaches 1 to
        // each side of the position.
        return geometry_test::ExtrudedPolygonSolid({{P2(-1, -1), P2(1, -1), P2(1, 1), P2(-1, 1)}});
    }
};
int PunchFixture::meshCalls = 0;

// The hole [cx - 1, cx + 1] x [cy - 1, cy + 1]: the middle layer's X and Y
// nails through it lose its stretch, the Z nails inside are empty, the rest
// keep what they held before.
void ExpectHole(const PunchFixture& f, const std::vector<Intervals> (&before)[3], double cx, double cy)
{
    const double lo[2] = {cx - 1, cy - 1}, hi[2] = {cx + 1, cy + 1};
    for (int d = 0; d < 3; ++d)
    {
        std::size_t k = 0;
        int holes = 0;
        ForEveryNail(f.stock, d,
                     [&](const NailLine& line, const qnvSurfaceElementList& nail, float base)
                     {
                         const Intervals& material = before[d][k++];
                         const Intervals removed = Removed(material, MaterialOf(nail, base));
                         sioracle::WireVec o = line.origin;
                         const double x = Coordinate(o, 0), y = Coordinate(o, 1);
                         // The layer index is j for X nails and i for Y nails, since z is their
                         // second and first grid axis respectively. Z nails have no layer.
                         const bool middle = d == 0 ? line.j == 1 : d == 1 ? line.i == 1 : true;
                         const double across = d == 0 ? y : x;
                         // X nails are placed across the hole by y and Y nails by x; this picks
                         // the matching pair of bounds.
                         const int acrossAxis = d == 0 ? 1 : 0;
                         if (d < 2 && Near(across, lo[acrossAxis], hi[acrossAxis]) &&
                             !Inside(across, lo[acrossAxis], hi[acrossAxis]))
                             return;
                         if (d == 2 && Near(x, lo[0], hi[0]) && Near(y, lo[1], hi[1]) &&
                             !(Inside(x, lo[0], hi[0]) && Inside(y, lo[1], hi[1])))
                             return;
                         // A Z nail has to lie within the hole in both x and y, an X or Y nail in
                         // the middle layer and between the two edges. Nails along an edge were
                         // left out above.
                         const bool through = d == 2
                                                  ? Inside(x, lo[0], hi[0]) && Inside(y, lo[1], hi[1])
                                                  : middle && Inside(across, lo[acrossAxis], hi[acrossAxis]);
                         if (!through)
                         {
                             EXPECT_TRUE(removed.empty()) << d << ": " << line.i << ", " << line.j;
                             return;
                         }
                         ++holes;
                         if (d == 2)
                         {
                             // The punch travels from above the sheet to below it, so a Z nail in
                             // the hole keeps nothing at all.
                             EXPECT_TRUE(MaterialOf(nail, base).empty()) << line.i << ", " << line.j;
                             return;
                         }
                         ASSERT_EQ(removed.size(), 1u) << d << ": " << line.i << ", " << line.j;
                         EXPECT_NEAR(removed[0].low, lo[d], 1e-3) << d << ": " << line.i << ", " << line.j;
                         EXPECT_NEAR(removed[0].high, hi[d], 1e-3) << d << ": " << line.i << ", " << line.j;
                     });
        EXPECT_GT(holes, 0) << d;
    }
}

void Capture(const PunchFixture& f, std::vector<Intervals> (&nails)[3])
{
    for (int d = 0; d < 3; ++d)
        nails[d] = f.Nails(d);
}
} // namespace

TEST(ExtrudedWireRoad, PunchingOnceAPlace)
{
    PunchFixture f;
    std::vector<Intervals> before[3];
    Capture(f, before);
    const mi::Result first = f.PunchAt(5.1f, 5.2f);
    EXPECT_EQ(first.flags, mi::Result::kIntersected);
    ExpectHole(f, before, 5.1, 5.2);
    EXPECT_NEAR(first.changedBox.min.x, 4.1f, 1e-4f);
    EXPECT_NEAR(first.changedBox.max.x, 6.1f, 1e-4f);
    EXPECT_NEAR(first.changedBox.min.y, 4.2f, 1e-4f);
    EXPECT_NEAR(first.changedBox.max.y, 6.2f, 1e-4f);
    // In z the box only has to span the sheet's thickness, while its x and y sides must match the
    // hole.
    EXPECT_LE(first.changedBox.min.z, 0.0f);
    EXPECT_GE(first.changedBox.max.z, 1.0f);
    // The new ends face out of the material along the nail, stamped with the move.
    for (int d = 0; d < 2; ++d)
    {
        const qnvListSurface& surface = f.stock.GetSurface(d);
        const auto& rows = d == 0 ? surface.GetScalingU() : surface.GetScalingV();
        // Picks the row nearest the hole's centre. With an origin of 0, y = 5.2 gives 10.4 and so
        // row 10 at y = 5.0, well inside 4.2 to 6.2.
        const int row = int(std::lround(((d == 0 ? 5.2 : 5.1) - rows.origin) / rows.spacing));
        const qnvSurfaceElementList& nail = *surface.GetNail(d == 0 ? row : 1, d == 0 ? 1 : row);
        // The hole splits the nail into two pieces, hence four ends. End 1 closes the lower piece
        // and faces up the nail, end 2 opens the upper piece and faces down it.
        ASSERT_EQ(nail.size(), 4u) << d;
        EXPECT_NEAR(nail[1].vertexData.normal[2], 1.0f, 1e-6f) << d;
        EXPECT_NEAR(nail[2].vertexData.normal[2], -1.0f, 1e-6f) << d;
        // Cut leaves the index it used in the parameters, so it can still be read here, before
        // another punch raises it.
        EXPECT_EQ(nail[1].vertexData.GetMoveIndex(), f.parameters.stamp.moveIndex) << d;
        EXPECT_EQ(nail[2].vertexData.GetToolElementKind(), 1) << d;
    }

    std::vector<Intervals> punched[3];
    Capture(f, punched);
    {
        SCOPED_TRACE("the same place again, and lowered again after a lift");
        EXPECT_EQ(f.PunchAt(5.1f, 5.2f).flags, 0u);
        // Other start and end heights at the same x and y: the place alone decides that there is
        // nothing more to punch.
        EXPECT_EQ(f.Cut(PunchFixture::Road, PunchFixture::Punch(5.1f, 5.2f, 4.0f),
                        PunchFixture::Punch(5.1f, 5.2f, -0.5f))
                      .flags,
                  0u);
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(f.Nails(d).size(), punched[d].size());
        std::vector<Intervals> again[3];
        Capture(f, again);
        for (int d = 0; d < 3; ++d)
            for (std::size_t k = 0; k < again[d].size(); ++k)
                ASSERT_EQ(Describe(again[d][k]), Describe(punched[d][k])) << d << ", " << k;
    }
    {
        SCOPED_TRACE("sideways at a new place");
        // Uses the punched sheet as the new starting point, so the first hole has to survive. The
        // new hole spans y 6.2 to 8.2 and x 1.1 to 3.1, so no nail crosses both holes and one
        // removed piece per nail still holds.
        const mi::Result side = f.PunchAt(2.1f, 7.2f);
        EXPECT_EQ(side.flags, mi::Result::kIntersected);
        ExpectHole(f, punched, 2.1, 7.2);
    }
    EXPECT_EQ(PunchFixture::meshCalls, 0);
}

TEST(ExtrudedWireRoad, PunchingFallsBackOrSkips)
{
    struct Case
    {
        const char* name;
        Frame start, end;
        int meshCalls;
    };
    Frame tilted = PunchFixture::Punch(5.1f, 5.2f, 3.0f), tiltedEnd = PunchFixture::Punch(5.1f, 5.2f, -1.0f);
    // 80 degrees in place of 90 leaves the punch 10 degrees off upright, at both ends alike.
    tilted.orientation = tiltedEnd.orientation = Quat::FromAxisAngle(80.0f, 1.0f, 0.0f, 0.0f);
    // A tilted punch or one that shifts sideways goes to the mesh road. One that stops at 0.8,
    // above the middle layer at 0.5, or comes down at x = 25 beside a sheet ending at 10, is
    // skipped: no cut and no fallback.
    const Case cases[] = {
        {"tilted", tilted, tiltedEnd, 1},
        {"sideways", PunchFixture::Punch(5.1f, 5.2f, 3.0f), PunchFixture::Punch(6.1f, 5.2f, -1.0f), 1},
        {"above the sheet's middle", PunchFixture::Punch(5.1f, 5.2f, 3.0f),
         PunchFixture::Punch(5.1f, 5.2f, 0.8f), 0},
        {"beside the sheet", PunchFixture::Punch(25.0f, 5.2f, 3.0f), PunchFixture::Punch(25.0f, 5.2f, -1.0f),
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PunchFixture f;
        const mi::Result r = f.Cut(PunchFixture::Road, c.start, c.end);
        EXPECT_EQ(PunchFixture::meshCalls, c.meshCalls);
        EXPECT_EQ(r.flags, c.meshCalls != 0 ? 64u : 0u);
    }
    {
        PunchFixture f;
        f.parameters.stamp.moveIndex = qnvVertexData::kMaxMoveIndex; // the cut takes the next index
        EXPECT_EQ(enginetooltest::ErrorText([&] { f.PunchAt(5.1f, 5.2f); }),
                  "Cannot handle more than 1073741822 moves!");
    }
    roadtest::ThreeAxisRoadSetup flat(enginetooltest::BallEnd(2.0f, 10.0f), kSize, kTop, kSpacing);
    const auto square = PunchFixture::UnitSquareAbout();
    flat.parameters.solid = &square;
    const qnvGeneralLinearToolTrace trace(PunchFixture::Punch(5, 5, 3), PunchFixture::Punch(5, 5, -1));
    EXPECT_EQ(
        enginetooltest::ErrorText(
            [&] {
                PunchFixture::Road({&trace, 0.0f}, trace, flat.parameters);
            }),
        "Cannot handle extruded tool-part in qnvMoveIntersection::IntersectMove_ExtrudedSolid, please use "
        "5axis data-model!");
}

// Three interleaved passes, each on its own share of the rows and with its
// own punch memory, punch what one pass punches.
TEST(ExtrudedWireRoad, InterleavedPunchesCutWhatOnePassCuts)
{
    PunchFixture one;
    one.PunchAt(5.1f, 5.2f);
    PunchFixture shared;
    shared.stock.SetInterleaving(3, true);
    // Cut raises the index on every call, so it is put back before each pass and all three stamp
    // the same move.
    const std::int32_t move = shared.parameters.stamp.moveIndex;
    for (int k = 0; k < 3; ++k)
    {
        shared.parameters.interleaving = FieldInterleaving(3, k);
        shared.parameters.stamp.moveIndex = move;
        // Each pass has to cut although the place is the same, unlike the repeated punch above,
        // because the passes do not share their memory of punched places.
        EXPECT_EQ(shared.PunchAt(5.1f, 5.2f).flags, mi::Result::kIntersected) << k;
    }
    for (int d = 0; d < 3; ++d)
    {
        // The interleaved stock must hold as many nails in the same order, which makes an index by
        // index comparison with the single pass meaningful.
        const std::vector<Intervals> a = one.Nails(d), b = shared.Nails(d);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k)
            ASSERT_EQ(Describe(a[k]), Describe(b[k])) << d << ", " << k;
    }
}
} // namespace extruded_wire_road_test
