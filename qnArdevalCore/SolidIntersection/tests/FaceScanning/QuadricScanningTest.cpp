/*
 * Checks how circles and lines, seen along z, answer for their x on a row of constant y, and how
 * arcs are cut into pieces that run one way in y. Expected values come from a separate
 * double-precision parametrisation; the circle's own frame is used only where an arc's local
 * angles are needed. The later tests take hand-made or appended pieces through the edge ordering
 * and the debug drawing, including a curve type those visitors don't know. Pieces are appended to
 * a vector the caller owns, and no test depends on another.
 */
#include "DebugMessageCapture.h"

#include "SolidIntersection/FaceScanning/qnvQuadricScanning.h"

#include "FaceScanning/CurveTestSupport.h"
#include "SolidIntersection/Sweepers/qnvDebugDrawGroup.h"

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace quadric_scanning_test
{
namespace
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;
using Point2d = cadcam::qnTPoint2d<float>;
constexpr double kPi = 3.14159265358979323846;

struct D3
{
    double x, y, z;
};
D3 Cross(const D3& a, const D3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
D3 Unit(const D3& a)
{
    const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x / l, a.y / l, a.z / l};
}

Point UnitAxis(double tilt, double azimuth)
{
    return Point(float(std::sin(tilt) * std::cos(azimuth)), float(std::sin(tilt) * std::sin(azimuth)),
                 float(std::cos(tilt)));
}

// An in-plane basis (e1, e2) with e1 x e2 = axis, in double, independent of
// the circle's own frames.
void Basis(const Point& axis, D3& e1, D3& e2)
{
    const D3 a{axis.x, axis.y, axis.z};
    // The helper must not be parallel to the axis or the cross product vanishes. For an axis near
    // z, with |z| of 0.9 or more, x is taken instead.
    const D3 helper = std::fabs(a.z) < 0.9 ? D3{0, 0, 1} : D3{1, 0, 0};
    e1 = Unit(Cross(helper, a));
    e2 = Cross(a, e1);
}

// The projected circle's x values on the row y, solved in double from the
// parametrisation c + r (cos t e1 + sin t e2).
bool CircleXs(const qnvCircle3d& c, double y, double& xl, double& xr)
{
    D3 e1, e2;
    Basis(c.position.orientation.GetVector(), e1, e2);
    const double r = c.radius, A = r * e1.y, B = r * e2.y, q = y - c.position.position.y;
    // Relative to the centre, y is A cos t + B sin t = m cos(t - phi), so m is the half height of
    // the projection and the two solutions are phi plus or minus acos(q / m). With no height, or a
    // row beyond it, there is no solution.
    const double m = std::hypot(A, B);
    if (m == 0.0 || std::fabs(q) > m)
        return false;
    const double phi = std::atan2(B, A), d = std::acos(q / m);
    double xs[2];
    for (int k = 0; k < 2; ++k)
    {
        const double t = phi + (k == 0 ? d : -d);
        xs[k] = c.position.position.x + r * (std::cos(t) * e1.x + std::sin(t) * e2.x);
    }
    xl = std::min(xs[0], xs[1]);
    xr = std::max(xs[0], xs[1]);
    return true;
}

qnvCircle3d MakeCircle(const Point& centre, const Point& axis, float radius)
{
    return qnvCircle3d(qnvSolidPosition(centre, axis), radius);
}

TEST(QuadricScanningCurves, CircleXAtYMatchesTheParametrisedCircleOnTiltedAxes)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> tilt(0.05, kPi - 0.05), az(-kPi, kPi), u(-1.0, 1.0);
    for (int n = 0; n < 200; ++n)
    {
        const Point axis = UnitAxis(tilt(rng), az(rng));
        if (std::fabs(axis.z) <= 2e-5f)
            continue;
        const qnvCircle3d c = MakeCircle(Point(float(3 * u(rng)), float(3 * u(rng)), float(u(rng))), axis,
                                         float(1.0 + 2.0 * (u(rng) + 1.0)));
        // The fractions stay within 0.95 of the half height: towards the top and bottom x changes
        // ever faster with y, and float rounding of y could swamp the tolerance.
        for (double f : {-0.95, -0.5, 0.0, 0.3, 0.9})
        {
            double xl, xr;
            D3 e1, e2;
            Basis(axis, e1, e2);
            const double half = c.radius * std::hypot(e1.y, e2.y);
            const double y = c.position.position.y + f * half;
            ASSERT_TRUE(CircleXs(c, y, xl, xr));
            float gl, gr;
            c.GetXAtY(float(y), gl, gr);
            EXPECT_NEAR(gl, xl, 2e-3 * (1.0 + c.radius)) << n << " f=" << f;
            EXPECT_NEAR(gr, xr, 2e-3 * (1.0 + c.radius)) << n << " f=" << f;
        }
    }
}

TEST(QuadricScanningCurves, EdgeOnCirclesAndHorizontalLinesGiveOneX)
{
    const qnvCircle3d edgeOn = MakeCircle(Point(1, 2, 0), Point(0.6f, 0.8f, 0), 3);
    float xl, xr;
    // The circle itself reaches only from y = 2 - 3 * 0.6 = 0.2 to 3.8, so the answer for row 4
    // lies on its chord extended.
    edgeOn.GetXAtY(4.0f, xl, xr);
    // The chord through the centre perpendicular to (0.6, 0.8): x = 1 - 0.8 (y - 2) / 0.6.
    EXPECT_FLOAT_EQ(xl, 1.0f - 0.8f * 2.0f / 0.6f);
    EXPECT_EQ(xl, xr);
    const qnvCircle3d alongY = MakeCircle(Point(1, 2, 0), Point(0, 1, 0), 3);
    // A curve lying along the rows has no single x. Rows at larger y give 3e38, rows at smaller y
    // give -3e38 and its own row gives 0; the flat line below follows the same convention.
    alongY.GetXAtY(3.0f, xl, xr);
    EXPECT_EQ(xl, 3e38f);
    alongY.GetXAtY(1.0f, xl, xr);
    EXPECT_EQ(xl, -3e38f);
    alongY.GetXAtY(2.0f, xl, xr);
    EXPECT_EQ(xl, 0.0f);

    const qnvLine3d flat(Point(1, 2, 0), Point(4, 0, 0));
    EXPECT_EQ(flat.GetXAtY(2.5f), 3e38f);
    EXPECT_EQ(flat.GetXAtY(1.5f), -3e38f);
    EXPECT_EQ(flat.GetXAtY(2.0f), 0.0f);
    const qnvLine3d slanted(Point(1, 2, 5), Point(2, 4, 1));
    EXPECT_FLOAT_EQ(slanted.GetXAtY(4.0f), 2.0f);
}

// An arc of the circle from local angle a0 sweeping `sweep` (ccw about the axis).
qnvCircleSegment3d MakeArc(const qnvCircle3d& c, double a0, double sweep, bool full = false)
{
    qnvCircleSegment3d arc;
    arc.circle = c;
    arc.start = Point2d(float(c.radius * std::cos(a0)), float(c.radius * std::sin(a0)));
    arc.end = Point2d(float(c.radius * std::cos(a0 + sweep)), float(c.radius * std::sin(a0 + sweep)));
    // A sweep of 2 pi brings end back onto start, so a whole circle can't be told from an empty
    // arc by its ends; the flag says which it is.
    arc.full = full;
    return arc;
}

// Walks the arc in double and checks that every sample lies on the piece
// reached so far, at that piece's x for its y: the pieces are the arc in
// order and each one's branch is the right one.
void ExpectPiecesFollowTheArc(const qnvCircleSegment3d& arc, double a0, double sweep,
                              const qnvYMonotoneSegments& pieces)
{
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.front().start, arc.GetStartPoint());
    for (std::size_t k = 1; k < pieces.size(); ++k)
        EXPECT_EQ(pieces[k].start, pieces[k - 1].end);
    const Point axis = arc.circle.position.orientation.GetVector();
    // The half height of the circle in y: radius 2.5 with axis.y = 0.6 gives 2. The clamp keeps
    // rounding from sending a negative number to the square root.
    const double yTop = arc.circle.radius * std::sqrt(std::max(0.0, 1.0 - double(axis.y) * axis.y));
    // Where each piece ends, as the arc's sweep angle from its start.
    std::vector<double> ends;
    for (const qnvYMonotoneSegment& piece : pieces)
    {
        const Point l = arc.circle.worldToLocal.Apply(piece.end);
        double a = std::atan2(double(l.y), double(l.x)) - a0;
        // Angles from atan2 are wrapped into the turn after a0. An end within 1e-4 of the start
        // counts as a whole turn on, not as zero progress.
        while (a <= 1e-4)
            a += 2 * kPi;
        // The last piece takes the sweep itself, since on a full arc its end coincides with the
        // start and its angle may round to either side.
        ends.push_back(&piece == &pieces.back() ? sweep : a);
    }
    std::size_t k = 0;
    const int steps = 400;
    for (int i = 1; i < steps; ++i)
    {
        const double a = a0 + sweep * i / steps;
        // k only moves forward, so pieces that come out of order or go missing leave samples
        // compared against the wrong piece.
        while (k + 1 < pieces.size() && sweep * i / steps > ends[k])
            ++k;
        const Point local(float(arc.circle.radius * std::cos(a)), float(arc.circle.radius * std::sin(a)),
                          0.0f);
        const Point p = arc.circle.localToWorld.Apply(local);
        const qnvYMonotoneSegment& s = pieces[k];
        EXPECT_LE((p.y - s.start.y) * (p.y - s.end.y), 1e-4f) << "sample " << i << " piece " << k;
        // Near the top and bottom x is ill-conditioned in y.
        if (std::fabs(p.y - arc.circle.position.position.y) > 0.9 * yTop)
            continue;
        EXPECT_NEAR(GetSegmentXAtY(s, p.y), p.x, 2e-3) << "sample " << i << " piece " << k;
    }
    EXPECT_EQ(k + 1, pieces.size());
}

TEST(QuadricScanningCurves, ArcsSplitIntoYMonotonePiecesThatFollowTheArc)
{
    struct Case
    {
        const char* name;
        Point axis;
        double a0, sweep;
        bool full;
        // 0 means the count isn't checked. A full arc starting away from the top and bottom gives
        // 3: as far as the first turning point, the whole other half, and the rest back to the
        // start.
        std::size_t pieces;
    };
    const Point up = UnitAxis(0.4, 0.7), down = UnitAxis(2.6, -1.1);
    // Local angles are measured in each circle's own frame; which half the
    // ends lie on is read off the world, so the counts come from sampling.
    const Case cases[] = {
        {"short up", up, 0.2, 0.5, false, 0},   {"short down", down, 1.0, 0.4, false, 0},
        {"across up", up, 0.0, 2.5, false, 0},  {"across down", down, 2.0, 2.2, false, 0},
        {"long up", up, 0.3, 5.5, false, 0},    {"long down", down, -1.0, 5.8, false, 0},
        {"full up", up, 0.7, 2 * kPi, true, 3}, {"full down", down, -2.0, 2 * kPi, true, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnvCircleSegment3d arc =
            MakeArc(MakeCircle(Point(1, -2, 0.5f), c.axis, 2.5f), c.a0, c.sweep, c.full);
        qnvYMonotoneSegments pieces;
        arc.AppendYMonotoneSegments(pieces);
        ExpectPiecesFollowTheArc(arc, c.a0, c.sweep, pieces);
        if (c.pieces != 0)
        {
            EXPECT_EQ(pieces.size(), c.pieces);
        }
        // y turns round at each cut, so neighbouring pieces lie on opposite sides of the circle
        // and the branch has to alternate.
        for (std::size_t k = 1; k < pieces.size(); ++k)
            EXPECT_NE(pieces[k].leftBranch, pieces[k - 1].leftBranch);
    }
}

// An axis tilted in the xz plane has its circle's top and bottom where the
// half arcs of a face outline end: such ends belong to the half the arc
// runs through, whatever the rounding of their side.
TEST(QuadricScanningCurves, ArcsEndingAtTheTopOrBottomKeepTheirHalf)
{
    for (const Point& direction : {Point(-1, 0, 1), Point(1, 0, -1), Point(1, 0, 1), Point(0, 0, 1)})
    {
        const Point axis = direction * (1.0f / direction.GetLength());
        SCOPED_TRACE(::testing::Message() << "axis " << axis.x << " " << axis.y << " " << axis.z);
        const Point centre(0.757f, -0.07f, 0.1f);
        const qnvCircle3d circle = MakeCircle(centre, axis, 2.5f);
        // With axis.y = 0 the circle reaches its full radius in y, so its top is at centre + (0,
        // 2.5, 0). Going through worldToLocal gives its angle in the circle's own frame.
        const Point top = circle.worldToLocal.Apply(centre + Point(0.0f, 2.5f, 0.0f));
        const double aTop = std::atan2(double(top.y), double(top.x));
        const struct
        {
            double a0, sweep;
            bool full;
            // Half a turn from the top or from the bottom is one piece, and a full turn from the
            // top is two. Starting a quarter turn later, half a turn crosses one extreme and also
            // gives two.
            std::size_t pieces;
        } cases[] = {{aTop, kPi, false, 1},
                     {aTop + kPi, kPi, false, 1},
                     {aTop, 2 * kPi, true, 2},
                     {aTop + 0.5 * kPi, kPi, false, 2}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << "from " << c.a0 << " over " << c.sweep);
            const qnvCircleSegment3d arc = MakeArc(circle, c.a0, c.sweep, c.full);
            qnvYMonotoneSegments pieces;
            arc.AppendYMonotoneSegments(pieces);
            ExpectPiecesFollowTheArc(arc, c.a0, c.sweep, pieces);
            EXPECT_EQ(pieces.size(), c.pieces);
        }
    }
}

TEST(QuadricScanningCurves, DegenerateArcsAndLinesGiveNoPieces)
{
    qnvYMonotoneSegments pieces;
    qnvCircleSegment3d zeroRadius = MakeArc(MakeCircle(Point(0, 0, 0), Point(0, 0, 1), 0.0f), 0.0, 1.0);
    zeroRadius.AppendYMonotoneSegments(pieces);
    qnvCircleSegment3d().AppendYMonotoneSegments(pieces);
    qnvLineSegment3d(Point(1, 2, 3), Point(1, 2, 3)).AppendYMonotoneSegments(pieces);
    EXPECT_TRUE(pieces.empty());
    const qnvLineSegment3d line(Point(1, 2, 3), Point(1, 5, 3));
    line.AppendYMonotoneSegments(pieces);
    ASSERT_EQ(pieces.size(), 1u);
    // The piece points at the segment's own curve instead of a copy, so the segment has to outlive
    // its pieces.
    EXPECT_EQ(pieces[0].curve, &line.GetCurve());
    EXPECT_TRUE(pieces[0].leftBranch);
}

TEST(QuadricScanningCurves, IsLessOrdersEdgesByTheirSpanAndNeverAnEdgeBeforeItself)
{
    // The edges meet at (1, 4), so that end can't order them; halfway, at y = 2, they're at x =
    // 0.5 and 1.5. An edge must not be less than itself, as sorting requires a strict ordering.
    const qnvLine3d left(Point(0, 0, 0), Point(1, 4, 0)), right(Point(2, 0, 0), Point(-1, 4, 0));
    const qnvYMonotoneSegment a{&left, Point(0, 0, 0), Point(1, 4, 0), true};
    const qnvYMonotoneSegment b{&right, Point(2, 0, 0), Point(1, 4, 0), true};
    EXPECT_TRUE(CompareOnSpanUsingLinesAndArcs::IsLess(a, 0, 4, b, 0, 4));
    EXPECT_FALSE(CompareOnSpanUsingLinesAndArcs::IsLess(b, 0, 4, a, 0, 4));
    EXPECT_FALSE(CompareOnSpanUsingLinesAndArcs::IsLess(a, 0, 4, a, 0, 4));
}

TEST(QuadricScanningCurves, ComparingEdgesWithoutCommonSpanIsReported)
{
    sitest::DebugMessageCapture capture(true);
    const qnvLine3d low(Point(0, 0, 0), Point(1, 1, 0)), high(Point(5, 3, 0), Point(1, 1, 0));
    const qnvYMonotoneSegment a{&low, Point(0, 0, 0), Point(1, 1, 0), true};
    const qnvYMonotoneSegment b{&high, Point(5, 3, 0), Point(6, 4, 0), true};
    // The spans 0 to 1 and 3 to 4 don't overlap. The result is ignored because only the reported
    // message matters here.
    CompareOnSpanUsingLinesAndArcs::IsLess(a, 0, 1, b, 3, 4);
    bool found = false;
    for (const std::string& line : capture.Lines())
        found =
            found || line.find("VELMOR: qnvQuadricScanning (794):\t Warning, trying to compare uncomparable "
                               "edges!") != std::string::npos;
    EXPECT_TRUE(found);
}

using sitest::ForeignCurve;
using sitest::MessageOf;

// The whole text is compared, including the qualified name of the visitor, so a change to either
// breaks the test.
TEST(QuadricScanningCurves, VisitorsRejectForeignCurvesWithTheirNames)
{
    const ForeignCurve foreign;
    const qnvYMonotoneSegment piece{&foreign, Point(0, 0, 0), Point(1, 1, 0), true};
    EXPECT_EQ(
        MessageOf([&] { CompareOnSpanUsingLinesAndArcs::IsLess(piece, 0, 1, piece, 0, 1); }),
        L"Ardeval::CompareOnSpanUsingLinesAndArcs::IsLess::CurveDispatcher::Visit: Unknown qnvCurve3d!");
    qnvDebugDrawGroup group;
    EXPECT_EQ(MessageOf([&] { DebugDrawSegments({piece}, 0, &group); }),
              L"Ardeval::DebugDrawSegments::Dispatcher::Visit: Unknown qnvCurve3d!");
}

TEST(QuadricScanningCurves, DebugDrawingAddsEachPieceUnlessTheIdIsNegative)
{
    const qnvCircleSegment3d arc =
        MakeArc(MakeCircle(Point(0, 0, 0), UnitAxis(0.3, 0.2), 2.0f), 0.0, 2 * kPi, true);
    qnvYMonotoneSegments pieces;
    arc.AppendYMonotoneSegments(pieces);
    const qnvLineSegment3d line(Point(0, 0, 0), Point(1, 1, 1));
    // Appending leaves the arc's three pieces in place, so the line's piece is at index 3.
    line.AppendYMonotoneSegments(pieces);
    qnvDebugDrawGroup group;
    DebugDrawSegments(pieces, -1, &group);
    EXPECT_TRUE(group.GetLines().empty());
    DebugDrawSegments(pieces, 4, &group);
    // Arcs arrive as chains of chords from their start to their end, the
    // line as one line.
    const std::vector<DebugDrawLine> lines = group.GetLines();
    // Four pieces drawn as one line each would give 4, so more than that shows the arcs are
    // divided into chords.
    ASSERT_GT(lines.size(), 4u);
    auto near = [](const Point& a, const Point& b)
    { return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) < 1e-5f; };
    EXPECT_TRUE(near(lines.front().first, pieces[0].start));
    EXPECT_TRUE(near(lines.back().first, pieces[3].start));
    EXPECT_TRUE(near(lines.back().second, pieces[3].end));
    for (const DebugDrawLine& chord : lines)
    {
        const Point& p = chord.first;
        const bool onLine = std::fabs(p.x - p.y) < 1e-5f && std::fabs(p.y - p.z) < 1e-5f;
        const bool onCircle = std::fabs(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) - 2.0f) < 1e-4f;
        EXPECT_TRUE(onLine || onCircle);
    }
}
} // namespace
} // namespace quadric_scanning_test
