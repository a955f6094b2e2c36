/*
 * Checks lines and arcs: end points, angles, lengths, bounding boxes, reversal, copying and the
 * range checks of the setters. Both kinds cache derived values, so many tests first read a value,
 * then change the geometry and read again to see that the cache was refreshed or rightly kept. An
 * arc keeps its stored angles when reversed and presents swapped ends and a negated sweep through
 * its getters. A long random test compares arc boxes with a plain reference calculation, byte for
 * byte.
 */
#include <testsupport/GeometryTestSupport.h>

#include <misc/qnConstants.h>
#include <misc/qnFastTrig.h>
#include <misc/qnRangeException.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace line_arc_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dArc;
using cadcam::qn2dLine;

// Empty fixture that only carries the number type, so each typed test runs for float and double.
template <typename T> class LineArcTest : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(LineArcTest, Precisions);

// Ten times the library's own tolerance for T, which leaves room for rounding in the computed
// points.
template <typename T> T Tol()
{
    return cadcam::qn2dTolerance<T>::kTolerance * T(10);
}

// Takes the expected values as double and narrows them to T first, so that float runs are not
// charged for digits a float cannot hold.
template <typename T> void ExpectPointNear(const cadcam::qnTPoint2d<T>& actual, double x, double y)
{
    EXPECT_NEAR(actual.x, static_cast<T>(x), Tol<T>()) << "x";
    EXPECT_NEAR(actual.y, static_cast<T>(y), Tol<T>()) << "y";
}

TYPED_TEST(LineArcTest, LineCachesItsBoxAndKeepsItOnReverse)
{
    using T = TypeParam;
    qn2dLine<T> line(P<T>(3, 1), P<T>(0, 5));
    EXPECT_TRUE(line.IsBoxDirty());
    // The ends differ by 3 and 4, so the length is exactly 5.
    EXPECT_EQ(line.GetLength(), T(5));
    // The first request for the box computes it; from then on the line is no longer dirty.
    EXPECT_EQ(line.GetBoundingBox().min, P<T>(0, 1));
    EXPECT_EQ(line.GetBoundingBox().max, P<T>(3, 5));
    EXPECT_FALSE(line.IsBoxDirty());

    line.Reverse();
    // Swapping the ends does not move the extremes, so the cached box stays valid.
    EXPECT_FALSE(line.IsBoxDirty());
    EXPECT_EQ(line.GetStartPoint(), P<T>(0, 5));
    EXPECT_EQ(line.GetEndPoint(), P<T>(3, 1));
    EXPECT_EQ(line.GetBoundingBox().max, P<T>(3, 5));

    const qn2dLine<T> copy(line);
    EXPECT_FALSE(copy.IsBoxDirty());
    EXPECT_EQ(copy.GetBoundingBox(), line.GetBoundingBox());

    // Moving an end point can change the extremes, so the box has to be marked dirty. Without
    // that, the next check would still see the old minimum (0, 1).
    line.SetEndPoint(P<T>(-1, -1));
    EXPECT_TRUE(line.IsBoxDirty());
    EXPECT_EQ(line.GetBoundingBox().min, P<T>(-1, -1));
    // A single line has no joints, so even a gap tolerance of zero holds.
    EXPECT_TRUE(line.IsContinuous(T(0)));
}

TYPED_TEST(LineArcTest, QuarterArcEndsExactlyOnTheAxis)
{
    using T = TypeParam;
    // From angle 0 the start is (1 + 2, 1), and from angle 90 the end is (1, 1 + 2).
    const qn2dArc<T> arc(P<T>(1, 1), T(2), T(0), T(90));
    EXPECT_EQ(arc.GetStartPoint(), P<T>(3, 1));
    EXPECT_EQ(arc.GetEndPoint(), P<T>(1, 3));
    // 0 and 90 are the ends, not strictly inside: the box is that of the end points.
    EXPECT_EQ(arc.GetBoundingBox(), cadcam::qn2dBoundingBox<T>(P<T>(3, 1), P<T>(1, 3)));
    // A quarter of the circumference 2 * pi * 2 is pi.
    EXPECT_NEAR(arc.GetLength(), static_cast<T>(misc::kPi), Tol<T>());
    EXPECT_TRUE(arc.IsContinuous(T(0)));
}

// Start and sweep in degrees, with the box expected for a unit circle around the origin.
struct ArcBoxCase
{
    double start;
    double sweep;
    double minX, minY, maxX, maxY;
};

TYPED_TEST(LineArcTest, BoxAddsTheAxisExtremesInsideTheSweep)
{
    using T = TypeParam;
    // Sine and cosine of 45 degrees, the coordinates of the arc ends in the first two rows.
    const double h = std::sqrt(0.5);
    // An axis extreme counts only when its angle lies inside the sweep. Start 350 with sweep 20
    // runs to 370 and passes 360, so the maximum x is 1. Start 30 with sweep 300 runs to 330 and
    // passes 90, 180 and 270 but not 360, so the maximum x stays at the ends, cos 30.
    const ArcBoxCase cases[] = {
        {45, 90, -h, h, h, 1},   // through 90
        {135, -90, -h, h, h, 1}, // the same path clockwise
        {350, 20, std::cos(10 * misc::kPi / 180), -std::sin(10 * misc::kPi / 180), 1,
         std::sin(10 * misc::kPi / 180)},
        {10, -20, std::cos(10 * misc::kPi / 180), -std::sin(10 * misc::kPi / 180), 1,
         std::sin(10 * misc::kPi / 180)},
        {0, 360, -1, -1, 1, 1},   // full circle
        {90, -360, -1, -1, 1, 1}, // full circle clockwise
        {30, 300, -1, -1, std::cos(30 * misc::kPi / 180), 1},
        {0, 180, -1, 0, 1, 1},
    };
    for (const ArcBoxCase& c : cases)
    {
        const qn2dArc<T> arc(P<T>(0, 0), T(1), static_cast<T>(c.start), static_cast<T>(c.sweep));
        const cadcam::qn2dBoundingBox<T>& box = arc.GetBoundingBox();
        SCOPED_TRACE(::testing::Message() << "start " << c.start << " sweep " << c.sweep);
        ExpectPointNear<T>(box.min, c.minX, c.minY);
        ExpectPointNear<T>(box.max, c.maxX, c.maxY);
    }
}

TYPED_TEST(LineArcTest, FullCircleStartsAndEndsAtOnePoint)
{
    using T = TypeParam;
    for (T sweep : {T(360), T(-360)})
    {
        qn2dArc<T> arc(P<T>(2, 0), T(1), T(30), sweep);
        // The end angle is 390 or -330, the same direction as 30, so both ends must fall on one
        // point.
        EXPECT_EQ(arc.GetStartPoint(), arc.GetEndPoint());
        EXPECT_NEAR(arc.GetLength(), static_cast<T>(2 * misc::kPi), Tol<T>());
        arc.Reverse();
        EXPECT_EQ(arc.GetStartPoint(), arc.GetEndPoint());
        EXPECT_EQ(arc.GetSweepAngle(), -sweep);
        // Centre (2, 0) and radius 1 give x from 1 to 3 and y from -1 to 1, whichever way the
        // circle runs.
        ExpectPointNear<T>(arc.GetBoundingBox().min, 1, -1);
        ExpectPointNear<T>(arc.GetBoundingBox().max, 3, 1);
    }
}

TYPED_TEST(LineArcTest, ReversedView)
{
    using T = TypeParam;
    qn2dArc<T> arc(P<T>(0, 0), T(2), T(300), T(100));
    // Taken by value before Reverse, so that the caches are filled and there is something to
    // compare with afterwards.
    const cadcam::qnTPoint2d<T> start = arc.GetStartPoint();
    const cadcam::qnTPoint2d<T> end = arc.GetEndPoint();
    const cadcam::qn2dBoundingBox<T> box = arc.GetBoundingBox();
    const T length = arc.GetLength();

    arc.Reverse();
    EXPECT_TRUE(arc.IsReversed());
    EXPECT_EQ(arc.GetStartPoint(), end);
    EXPECT_EQ(arc.GetEndPoint(), start);
    EXPECT_EQ(arc.GetStartAngle(), T(40)); // 300 + 100, normalised
    EXPECT_EQ(arc.GetSweepAngle(), T(-100));
    // Reversal leaves the stored angles alone; only the view through GetStartAngle and
    // GetSweepAngle changes. That is why a second Reverse gives back exactly 300, with no
    // arithmetic to undo.
    EXPECT_EQ(arc.GetStoredStartAngle(), T(300));
    EXPECT_EQ(arc.GetStoredSweepAngle(), T(100));
    EXPECT_EQ(arc.GetLength(), length);
    EXPECT_EQ(arc.GetBoundingBox(), box);

    arc.Reverse();
    EXPECT_FALSE(arc.IsReversed());
    EXPECT_EQ(arc.GetStartAngle(), T(300));
    EXPECT_EQ(arc.GetStartPoint(), start);
}

TYPED_TEST(LineArcTest, ReverseSwapsTheCachedPointsWithoutRecomputing)
{
    using T = TypeParam;
    // Given points a little off the computed ones are kept as the cache.
    const T off = cadcam::qn2dTolerance<T>::kTolerance;
    const cadcam::qnTPoint2d<T> givenStart(T(1) + off, T(0));
    const cadcam::qnTPoint2d<T> givenEnd(T(0), T(1) + off);
    // The constructor accepts the points although they are off by one tolerance. Recomputing them
    // would give (1, 0) and (0, 1), so the offsets show whether Reverse really swaps the cached
    // values.
    qn2dArc<T> arc(P<T>(0, 0), T(1), T(0), T(90), givenStart, givenEnd);
    EXPECT_EQ(arc.GetStartPoint(), givenStart);
    arc.Reverse();
    EXPECT_EQ(arc.GetStartPoint(), givenEnd);
    EXPECT_EQ(arc.GetEndPoint(), givenStart);

    // Points never computed stay dirty across Reverse and come out right.
    qn2dArc<T> lazy(P<T>(0, 0), T(1), T(0), T(90));
    // Reversed before any end point was asked for, so the points are first computed in the
    // reversed state.
    lazy.Reverse();
    EXPECT_EQ(lazy.GetStartPoint(), P<T>(0, 1));
    EXPECT_EQ(lazy.GetEndPoint(), P<T>(1, 0));
}

TYPED_TEST(LineArcTest, FromCentreAndEndPoints)
{
    using T = TypeParam;
    // The last argument selects the clockwise direction. The start lies at 0 degrees and the end
    // at 90, so going counterclockwise sweeps 90.
    const qn2dArc<T> ccw(P<T>(0, 0), P<T>(1, 0), P<T>(0, 1), false);
    EXPECT_EQ(ccw.GetRadius(), T(1));
    EXPECT_EQ(ccw.GetStartAngle(), T(0));
    // Angles are in degrees and much larger than the unit coordinates, hence the wider tolerance.
    EXPECT_NEAR(ccw.GetSweepAngle(), T(90), Tol<T>() * 100);
    EXPECT_EQ(ccw.GetEndPoint(), P<T>(0, 1)); // the given point, not a recomputed one

    const qn2dArc<T> cw(P<T>(0, 0), P<T>(1, 0), P<T>(0, 1), true);
    // The same ends the other way round: 90 - 360 = -270.
    EXPECT_NEAR(cw.GetSweepAngle(), T(-270), Tol<T>() * 100);

    // The start is at 270 degrees and the end at 0. The difference of -270 has the wrong sign for
    // a counterclockwise arc, so a full turn is added and the sweep is 90.
    const qn2dArc<T> wrapped(P<T>(0, 0), P<T>(0, -1), P<T>(1, 0), false);
    EXPECT_NEAR(wrapped.GetStartAngle(), T(270), Tol<T>() * 100);
    EXPECT_NEAR(wrapped.GetSweepAngle(), T(90), Tol<T>() * 100);

    // With coinciding ends the angles cannot tell an empty arc from a full circle, so the
    // direction decides: counterclockwise gives sweep 0, clockwise gives -360.
    const qn2dArc<T> none(P<T>(5, 5), P<T>(6, 5), P<T>(6, 5), false);
    EXPECT_EQ(none.GetSweepAngle(), T(0));
    EXPECT_EQ(none.GetLength(), T(0));
    const qn2dArc<T> circle(P<T>(5, 5), P<T>(6, 5), P<T>(6, 5), true);
    EXPECT_EQ(circle.GetSweepAngle(), T(-360));
    EXPECT_NEAR(circle.GetLength(), static_cast<T>(2 * misc::kPi), Tol<T>());

    // The start is 1 away from the centre and the end 2, so no single radius fits.
    ExpectRootMessage([] { qn2dArc<T>(P<T>(0, 0), P<T>(1, 0), P<T>(0, 2), false); },
                      L"Provided start/end points to Arc constructor are in different distance from center.");
}

TYPED_TEST(LineArcTest, GivenEndPointsMustAgree)
{
    using T = TypeParam;
    EXPECT_NO_THROW(qn2dArc<T>(P<T>(0, 0), T(1), T(0), T(90), P<T>(1, 0), P<T>(0, 1)));
    // The message carries the class name with its number type, so the expected text depends on T.
    const std::wstring name =
        sizeof(T) == sizeof(float) ? L"cadcam::qn2dArc<float>::qn2dArc" : L"cadcam::qn2dArc<double>::qn2dArc";
    // Radius 1 and angle 90 put the end at (0, 1); the given point is 0.01 off, far beyond the
    // tolerance.
    ExpectRootMessage([] { qn2dArc<T>(P<T>(0, 0), T(1), T(0), T(90), P<T>(1, 0), P<T>(0, 1.01)); },
                      name + L": Arc end points are in conflict with other data.");
}

TYPED_TEST(LineArcTest, SettersRefuseOutOfRangeValues)
{
    using T = TypeParam;
    qn2dArc<T> arc(P<T>(0, 0), T(2), T(10), T(20));
    try
    {
        arc.SetRadius(T(-1));
        FAIL() << "no exception";
    }
    catch (const misc::qnRangeException<T>& e)
    {
        // The numbers are printed with six decimals, so the text is the same for float and double.
        EXPECT_EQ(std::wstring(e.GetMessage()),
                  L"Given value (-1.000000) is less than allowed min value (0.000000)");
    }
    // A refused value leaves the old one in place; the same holds for both angles below.
    EXPECT_EQ(arc.GetRadius(), T(2));
    EXPECT_THROW(arc.SetStartAngle(T(400)), misc::qnRangeException<T>);
    EXPECT_EQ(arc.GetStartAngle(), T(10));
    EXPECT_THROW(arc.SetSweepAngle(T(-361)), misc::qnRangeException<T>);
    EXPECT_EQ(arc.GetSweepAngle(), T(20));

    // Bounds are inclusive.
    EXPECT_NO_THROW(arc.SetStartAngle(T(360)));
    EXPECT_NO_THROW(arc.SetSweepAngle(T(-360)));
    EXPECT_NO_THROW(arc.SetRadius(qn2dArc<T>::kMaxRadius));

    // Set stores in order: a failing start angle keeps the new centre and radius.
    qn2dArc<T> partial(P<T>(0, 0), T(1), T(0), T(90));
    // The sweep comes after the failing start angle and is therefore not stored: it stays 90
    // instead of becoming 10.
    EXPECT_THROW(partial.Set(P<T>(5, 5), T(3), T(400), T(10)), misc::qnRangeException<T>);
    EXPECT_EQ(partial.GetCenter(), P<T>(5, 5));
    EXPECT_EQ(partial.GetRadius(), T(3));
    EXPECT_EQ(partial.GetStartAngle(), T(0));
    EXPECT_EQ(partial.GetSweepAngle(), T(90));
}

TYPED_TEST(LineArcTest, SettersRefreshTheCaches)
{
    using T = TypeParam;
    qn2dArc<T> arc(P<T>(0, 0), T(1), T(0), T(90));
    // Reading the end point and then the box fills both caches, which the setters below must
    // invalidate.
    EXPECT_EQ(arc.GetEndPoint(), P<T>(0, 1));
    (void)arc.GetBoundingBox();
    arc.SetRadius(T(2));
    EXPECT_EQ(arc.GetEndPoint(), P<T>(0, 2));
    EXPECT_EQ(arc.GetBoundingBox().max, P<T>(2, 2));
    arc.SetSweepAngle(T(-90));
    // Start 0 and sweep -90 end at -90 degrees, which is (0, -2) with radius 2.
    EXPECT_EQ(arc.GetEndPoint(), P<T>(0, -2));
    arc.SetStartAngle(T(90));
    EXPECT_EQ(arc.GetStartPoint(), P<T>(0, 2));
    // Start 90 and sweep -90 end at angle 0, hence (2, 0).
    EXPECT_EQ(arc.GetEndPoint(), P<T>(2, 0));
}

TYPED_TEST(LineArcTest, CopyKeepsCachesAndReversal)
{
    using T = TypeParam;
    qn2dArc<T> arc(P<T>(1, 0), T(1), T(0), T(90));
    arc.Reverse();
    const qn2dArc<T> copy(arc);
    EXPECT_TRUE(copy.IsReversed());
    EXPECT_EQ(copy.GetStartPoint(), arc.GetStartPoint());
    EXPECT_EQ(copy.GetSweepAngle(), T(-90));
    // The limits travel with the copied values, so a copy still refuses what the source would
    // refuse.
    EXPECT_EQ(copy.GetRadiusValue().GetMax(), qn2dArc<T>::kMaxRadius);
    EXPECT_EQ(copy.GetStartAngleValue().GetMax(), T(360));
    EXPECT_EQ(copy.GetSweepAngleValue().GetMin(), T(-360));

    qn2dArc<T> assigned;
    assigned = arc;
    EXPECT_EQ(assigned.GetStartAngle(), arc.GetStartAngle());
    EXPECT_EQ(assigned.GetEndPoint(), arc.GetEndPoint());
}

// The arc's box as it was made: every axis extreme strictly inside the sweep from its
// own cosine and sine.
template <typename T> cadcam::qn2dBoundingBox<T> ReferenceArcBox(const qn2dArc<T>& arc)
{
    // The end points always belong to the box; the loop only adds extremes between them.
    cadcam::qn2dBoundingBox<T> box(arc.GetStartPoint(), arc.GetEndPoint());
    const T a = arc.GetStartAngle();
    const T b = a + arc.GetSweepAngle();
    // A negative sweep puts b below a, so the two are ordered before the range test.
    const T lo = a < b ? a : b;
    const T hi = a < b ? b : a;
    // Candidate angles run from the smallest possible sum of start and sweep to the largest. They
    // have to go beyond 360: start 350 with sweep 20 needs the candidate 360 between 350 and 370.
    const T from = arc.GetSweepAngleValue().GetMin() + arc.GetStartAngleValue().GetMin();
    const T to = arc.GetSweepAngleValue().GetMax() + arc.GetStartAngleValue().GetMax();
    const T r = arc.GetRadius();
    for (int step = 0;; ++step)
    {
        const T t = from + T(90) * static_cast<T>(step);
        if (!(t <= to))
            break;
        // Strict on both sides: an end lying on an axis is already in the box as an end point, and
        // adding the computed extreme as well could change the last bits.
        if (lo < t && t < hi)
            box.AddPoint(cadcam::qnTPoint2d<T>(arc.GetCenter().x + r * misc::CosDeg(t),
                                               arc.GetCenter().y + r * misc::SinDeg(t)));
    }
    return box;
}

// Copies the raw bytes of the four coordinates, so the comparison also tells 0.0 from -0.0, which
// == would not.
template <typename T> std::string BoxBits(const cadcam::qn2dBoundingBox<T>& box)
{
    std::string out;
    for (T value : {box.min.x, box.min.y, box.max.x, box.max.y})
    {
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        out.append(raw, sizeof(T));
    }
    return out;
}

// Random arcs, with starts and sweeps on and beside multiples of 90 degrees, full circles,
// reversed, copied and from end points: the box is the reference's, bit for bit.
TYPED_TEST(LineArcTest, BoxMatchesTheReferenceBitForBit)
{
    using T = TypeParam;
    // The fixed seed repeats the same sequence on each run, so a reported case number can be found
    // again.
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::size_t differences = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const cadcam::qnTPoint2d<T> center(T(200 * unit(random) - 100), T(200 * unit(random) - 100));
        // Radii are spread evenly over the powers of ten from 1e-4 to 1e4.
        const T radius = T(std::pow(10.0, 8 * unit(random) - 4));
        T start = T(360 * unit(random));
        T sweep = T(720 * unit(random) - 360);
        // The cast cuts to 0 to 3, so the start is 0, 90, 180 or 270.
        if (i % 4 == 0)
            start = T(90 * static_cast<int>(4 * unit(random)));
        // The cast cuts to 0 to 8, and subtracting 4 gives multiples of 90 from -360 to 360, zero
        // included.
        if (i % 5 == 0)
            sweep = T(90 * (static_cast<int>(9 * unit(random)) - 4));
        if (i % 7 == 0)
            sweep = unit(random) < 0.5 ? T(360) : T(-360);
        // Moves the start up by one representable step, so that an axis lies just beside the end
        // of the arc instead of on it.
        if (i % 11 == 0)
            start = std::nextafter(start, T(400));
        qn2dArc<T> arc(center, radius, start, sweep);
        if (i % 3 == 0)
            arc.Reverse();
        // Rebuilds the arc from its own ends and direction. A counterclockwise full circle with
        // coinciding ends becomes an arc of sweep 0 here.
        if (i % 13 == 0)
            arc = qn2dArc<T>(center, arc.GetStartPoint(), arc.GetEndPoint(), arc.GetSweepAngle() < T(0));
        // Copied before the test asks the arc for its box, so the copy has to arrive at the right
        // box by itself.
        const qn2dArc<T> copy(arc);
        const std::string expected = BoxBits(ReferenceArcBox(arc));
        // The count goes up for each mismatch, but only the first five are reported. The printed
        // start and sweep are the drawn values, before any reversing or rebuilding.
        if ((BoxBits(arc.GetBoundingBox()) != expected || BoxBits(copy.GetBoundingBox()) != expected) &&
            ++differences <= 5)
            ADD_FAILURE() << "case " << i << ": start " << start << ", sweep " << sweep;
    }
    EXPECT_EQ(differences, 0u);
}

TEST(ArcRadiusBoundTest, SentinelValues)
{
    // The largest radius is a round literal for each type, below the true maximum of that type.
    EXPECT_EQ(qn2dArc<float>::kMaxRadius, 3e38f);
    EXPECT_EQ(qn2dArc<double>::kMaxRadius, 1e308);
    const qn2dArc<float> def;
    EXPECT_EQ(def.GetRadius(), 0.0f);
    EXPECT_EQ(def.GetCenter(), P<float>(0, 0));
    EXPECT_FALSE(def.IsReversed());
}
} // namespace
} // namespace line_arc_tests
