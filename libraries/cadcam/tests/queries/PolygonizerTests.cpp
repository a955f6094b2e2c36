// Chord approximation of arcs and point-by-point copies of the other kinds.
#include <testsupport/GeometryBuilders.h>

#include <cadcam/qnGeometryPolygonizer.h>
#include <cadcam/qnGeometryUtils.h>

#include <misc/qnConstants.h>

#include <cmath>

namespace polygonizer_tests
{
using namespace cadcam;
using geometry_test::ExpectRootMessage;
using geometry_test::MakeArc;
using geometry_test::MakeLine;
using geometry_test::P;

template <typename T> class PolygonizerTest : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PolygonizerTest, FloatTypes);

TYPED_TEST(PolygonizerTest, ArcChordCounts)
{
    using T = TypeParam;
    struct Case
    {
        double radius;
        double start;
        double sweep;
        double tolerance;
        // Counts points, which is one more than the number of chords.
        std::size_t points;
    };
    // For radius 10 and tolerance 0.01 the largest step is 2 * acos(1 - 0.01 / 10), about 5.13
    // degrees. A full turn then needs 70.2 steps, rounded up to 71 chords and 72 points; a quarter
    // needs about 17.6, so 18 chords and 19 points. The sign of the sweep does not change the
    // count, and a sweep of 0 leaves one point.
    const Case cases[] = {
        {10, 0, 360, 0.01, 72},
        {10, 0, 90, 0.01, 19},
        {10, 30, -90, 0.01, 19},
        // A tolerance not below the radius gives steps of 180 degrees.
        {1, 0, 180, 1, 2},
        {1, 0, 360, 5, 3},
        {1, 10, 0, 0.01, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.sweep << " " << c.tolerance);
        const qn2dArc<T> arc(P<T>(1, 2), static_cast<T>(c.radius), static_cast<T>(c.start), static_cast<T>(c.sweep));
        qn2dPolyLine<T> out;
        // This stray point must be gone afterwards: the free function Polygonize replaces what the
        // polyline holds, whereas the visitor, when used directly on lines and polylines, appends.
        out.AddPoint(P<T>(100, 100));
        Polygonize(arc, out, static_cast<T>(c.tolerance));
        ASSERT_EQ(out.size(), c.points);
        // Both ends are compared exactly, so they must equal the arc's own end points and not
        // merely come close.
        EXPECT_EQ(out.GetPoints().front(), arc.GetStartPoint());
        EXPECT_EQ(out.GetPoints().back(), arc.GetEndPoint());
        // Every chord point on the circle, every sagitta within the tolerance.
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            const qnTPoint2d<T> v = out.GetPoints()[i] - P<T>(1, 2);
            EXPECT_NEAR(v.GetLength(), c.radius, 1e-5);
            // With steps of 180 degrees the chord passes through the centre and its sagitta is the
            // whole radius, so those cases skip the check.
            if (i > 0 && c.tolerance < c.radius)
            {
                // The sagitta is the radius less the distance from the centre to the chord's
                // midpoint. For 71 chords on radius 10 it is about 0.0098, just under the 0.01
                // allowed.
                const qnTPoint2d<T> mid = (out.GetPoints()[i] + out.GetPoints()[i - 1]) * T(0.5) - P<T>(1, 2);
                EXPECT_LE(c.radius - mid.GetLength(), c.tolerance * (1 + 1e-5));
            }
        }
    }
}

TEST(Polygonizer, ClockwiseArcRunsClockwise)
{
    const qn2dArc<double> arc(P<double>(0, 0), 1.0, 90.0, -90.0);
    qn2dPolyLine<double> out;
    Polygonize(arc, out, 0.01);
    // The centre is the origin, so each point is its own radius vector and a negative cross
    // product means a clockwise turn: (0, 1) to (1, 0) gives -1.
    for (std::size_t i = 1; i < out.size(); ++i)
        EXPECT_LT(out.GetPoints()[i - 1].Cross(out.GetPoints()[i]), 0.0);
    // The cosine is exactly 0 at the quarter turn.
    const qn2dArc<double> half(P<double>(0, 0), 2.0, 0.0, 180.0);
    // The tolerance is the sagitta of a 90 degree step on radius 2, about 0.586. The extra 1e-9
    // keeps rounding from pushing 180 / 90 above 2 and adding a third chord.
    Polygonize(half, out, 2.0 * (1.0 - std::cos(misc::kPi / 4)) + 1e-9);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.GetPoints()[1].x, 0.0);
    EXPECT_NEAR(out.GetPoints()[1].y, 2.0, 1e-15);
}

TEST(Polygonizer, TinyRadiusGivesTheCentre)
{
    const qn2dArc<double> arc(P<double>(3, 4), 1e-13, 0.0, 90.0);
    qn2dPolyLine<double> out;
    Polygonize(arc, out, 0.01);
    // The quarter sweep is dropped as well: one point remains, and it is the centre.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.GetPoints().front(), P<double>(3, 4));
}

TEST(Polygonizer, AppendsWithoutRepeatingTheLastPoint)
{
    qn2dPolyLine<double> out;
    out.AddPoint(P<double>(0, 0));
    // The visitor keeps working on the same polyline, so the calls below build on each other's
    // result.
    qn2dGeometryPolygonizer<double> polygonizer(out, 0.01);
    // The line starts at the last point, so its end alone is added. The zero-length line and the
    // point after it add nothing.
    qn2dLine<double>(P<double>(0, 0), P<double>(1, 0)).AcceptVisitor(polygonizer);
    EXPECT_EQ(out.size(), 2u);
    qn2dLine<double>(P<double>(1, 0), P<double>(1, 0)).AcceptVisitor(polygonizer);
    EXPECT_EQ(out.size(), 2u);
    qn2dPoint<double>(P<double>(1, 0)).AcceptVisitor(polygonizer);
    EXPECT_EQ(out.size(), 2u);

    // Leading points that coincide with the last one are skipped, the rest pushed as they are.
    qn2dPolyLine<double> more;
    more.PushBackPoint(P<double>(1, 0));
    more.PushBackPoint(P<double>(1, 0));
    more.PushBackPoint(P<double>(2, 0));
    more.PushBackPoint(P<double>(2, 0));
    // Both copies of (1, 0) are skipped and both copies of (2, 0) are kept, so the size goes from
    // 2 to 4.
    more.AcceptVisitor(polygonizer);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out.GetPoints()[2], P<double>(2, 0));
    EXPECT_EQ(out.GetPoints()[3], P<double>(2, 0));
}

TEST(Polygonizer, ContoursCloseExactly)
{
    qn2dContour<double> contour;
    contour.AddGeometry(MakeLine<double>(-1, 0, 1, 0));
    // The upper half circle from (1, 0) back to (-1, 0), built from those very points.
    contour.AddGeometry(misc::qnAutoPointer<qn2dGeometry<double>>(
        new qn2dArc<double>(P<double>(0, 0), P<double>(1, 0), P<double>(-1, 0), false)));
    ASSERT_TRUE(contour.IsClosed());
    qn2dPolyLine<double> out;
    Polygonize(contour, out, 0.001);
    // Closing relies on the last arc point being the stored end (-1, 0); a value recomputed from
    // the angle could miss it by rounding.
    EXPECT_TRUE(out.IsClosed());
    EXPECT_EQ(out.GetPoints().front(), P<double>(-1, 0));
    // At radius 1 and tolerance 0.001 the step is again about 5.13 degrees, which splits the half
    // circle into 36 chords.
    EXPECT_GT(out.size(), 10u);

    qn2dClosedContour<double> closed(contour);
    qn2dPolyLine<double> fromClosed;
    Polygonize(closed, fromClosed, 0.001);
    EXPECT_EQ(fromClosed.GetPoints(), out.GetPoints());
}

TEST(Polygonizer, ZeroLengthContourReplacesTheOutput)
{
    qn2dContour<double> degenerate;
    degenerate.AddGeometry(MakeLine<double>(5, 5, 5, 5));
    // An arc around (5, 6) with radius 1 starts at (5, 5) for 270 degrees, so both members lie on
    // one point.
    degenerate.AddGeometry(MakeArc<double>(5, 6, 1.0, 270.0, 0.0));
    qn2dPolyLine<double> out;
    out.AddPoint(P<double>(0, 0));
    out.AddPoint(P<double>(1, 0));
    qn2dGeometryPolygonizer<double> polygonizer(out, 0.01);
    // Here even the visitor discards the two points already present and leaves the single common
    // point.
    degenerate.AcceptVisitor(polygonizer);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.GetPoints().front(), P<double>(5, 5));
}

TEST(Polygonizer, ToleranceTooSmallForTheRadius)
{
    const qn2dArc<double> arc(P<double>(0, 0), 10.0, 0.0, 90.0);
    qn2dPolyLine<double> out;
    // Tolerance 0 falls back to the minimum step of 1e-12 radians; 90 degrees would take about
    // 1.57e12 steps, more than 32 bits hold.
    ExpectRootMessage([&] { Polygonize(arc, out, 0.0); },
                      L"cadcam::GetArcSegmentsCount: Tolerance too small for the arc radius.");
    // The arguments are tolerance, radius and sweep in degrees. An empty sweep still counts as one
    // segment.
    EXPECT_EQ(GetArcSegmentsCount(0.0, 1.0, 0.0), 1);
    EXPECT_GT(GetArcSegmentsCount(2e-10, 1.0, 360.0), 100000);

    // At the minimum step of 1e-12 the count is given while it fits 32 bits.
    EXPECT_EQ(GetArcSegmentsCount(0.0, 1.0, 1e-8), 175);
    // A tolerance of 1e-11 still uses the minimum step: 1e-6 degrees is 1.7453e-8 radians, hence
    // 17454 steps. At 1e-10 the step comes from the sagitta, about 2.83e-5 radians, and one degree
    // needs 618.
    EXPECT_EQ(GetArcSegmentsCount(1e-11, 1.0, 1e-6), 17454);
    EXPECT_EQ(GetArcSegmentsCount(1e-10, 1.0, 1.0), 618);
    // 0.1 degrees gives 1745329252 steps, below the signed limit of 2147483647; 0.2 degrees would
    // give twice that and is refused.
    EXPECT_EQ(GetArcSegmentsCount(0.0, 1.0, 0.1), 1745329252);
    ExpectRootMessage([&] { GetArcSegmentsCount(0.0, 1.0, 0.2); },
                      L"cadcam::GetArcSegmentsCount: Tolerance too small for the arc radius.");
    // A tiny arc is polygonised at tolerance 0.
    const qn2dArc<double> tiny(P<double>(0, 0), 1000.0, 0.0, 1e-8);
    // The same 175 steps as for radius 1, since the minimum step is an angle, plus the start
    // point.
    Polygonize(tiny, out, 0.0);
    EXPECT_EQ(out.size(), 176u);
}
} // namespace polygonizer_tests
