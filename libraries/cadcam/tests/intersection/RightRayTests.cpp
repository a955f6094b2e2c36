/*
 * Checks how contours are cut at the axis extremes of their arcs and how a ray going right from a
 * point is counted against the pieces. The cut has to come first, because the count rejects an arc
 * with an extremum between its ends. Pieces turns a cut contour into the pointer list that the
 * count and the point location take, together with a tolerance. The expected values come from
 * small tables and from independent answers: a plain reference split compared by bits, the
 * distance query, and the formula of a rounded slot. Counting through a bounding box tree has to
 * agree with counting over the list.
 */
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qnGeometryCopy.h>
#include <cadcam/qnIsInside.h>
#include <cadcam/qnMinSquaredDistance.h>
#include <cadcam/qnRightRayIntersection.h>

#include <boost/make_shared.hpp>

#include <cadcam/qnScaleCalculator.h>

#include <misc/qnConstants.h>
#include <misc/qnFastTrig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace right_ray_tests
{
namespace
{
using namespace geometry_test;
using Geometry = cadcam::qn2dGeometry<double>;
using Shared = boost::shared_ptr<Geometry>;
using Auto = misc::qnAutoPointer<Geometry>;
using Inside = cadcam::qnIsInside<double>;

std::vector<Shared> Pieces(const cadcam::qn2dContour<double>& contour)
{
    std::vector<Shared> pieces;
    for (const auto& member : contour)
        pieces.push_back(cadcam::qnGeometryCopy::Copy<cadcam::qnGeometryCopy::SharedGeometry>(*member));
    return pieces;
}

// A full turn whose single joint lies at the start angle, so the caller chooses whether the joint
// falls on an axis extreme.
cadcam::qn2dContour<double> UnitCircle(double start)
{
    cadcam::qn2dContour<double> circle;
    circle.AddGeometry(Auto(new cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, start, 360.0)));
    return circle;
}

struct Counts
{
    std::uint64_t crossings;
    // Tells whether the point lies on the outline: zero means it does not. A point on a joint
    // belongs to two pieces, so the table test below checks only for nonzero.
    std::uint64_t boundary;
};

Counts Count(const cadcam::qnTPoint2d<double>& p, const std::vector<Shared>& pieces, double tolerance)
{
    // The 99s are no expected result, so a counter that is left unset, or added to instead of
    // assigned, shows up as a mismatch.
    Counts counts{99, 99};
    Inside::CountRightRayIntersection(p, pieces, tolerance, counts.crossings, counts.boundary);
    return counts;
}

TEST(RightRayTest, SplitArcsAtExtremumPoints)
{
    // From 0 the extremes at 90, 180 and 270 lie inside the arc and the one at 0 is already the
    // joint: 4 pieces. From 45 the one at 360 lies inside as well: 5 pieces.
    EXPECT_EQ(cadcam::SplitContourAtExtremumPoints(UnitCircle(0)).size(), 4u);
    EXPECT_EQ(cadcam::SplitContourAtExtremumPoints(UnitCircle(45)).size(), 5u);

    const std::vector<cadcam::qn2dArc<double>> half =
        cadcam::SplitArcAtExtremumPoints(cadcam::qn2dArc<double>(P<double>(0, 0), 2.0, 0.0, 180.0), 1e-12);
    ASSERT_EQ(half.size(), 2u);
    // The comparison is exact, so the joint must be (0, 2) without the tiny x that a cosine of a
    // rounded pi/2 would leave.
    EXPECT_EQ(half[0].GetEndPoint(), P<double>(0, 2));
    EXPECT_EQ(half[1].GetStartPoint(), P<double>(0, 2));
    EXPECT_EQ(half[1].GetEndPoint(), P<double>(-2, 0));

    // Clockwise pieces stay clockwise and come in travel order.
    const std::vector<cadcam::qn2dArc<double>> cw =
        cadcam::SplitArcAtExtremumPoints(cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, 100.0, -200.0), 1e-12);
    // The arc runs from 100 down to -100 and passes 90, 0 and -90, which gives three joints and
    // four pieces.
    ASSERT_EQ(cw.size(), 4u);
    EXPECT_LT(cw[0].GetSweepAngle(), 0.0);
    EXPECT_EQ(cw[0].GetEndPoint(), P<double>(0, 1));
    EXPECT_EQ(cw[1].GetEndPoint(), P<double>(1, 0));
    EXPECT_EQ(cw[2].GetEndPoint(), P<double>(0, -1));

    // Within the angular margin, or within the chord tolerance of an end: no split.
    EXPECT_EQ(cadcam::SplitArcAtExtremumPoints(
                  cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, 0.0, 90.0000000000001), 1e-12)
                  .size(),
              1u);
    // The extreme at 90 is one degree from the end at 91. The chord between them is 2 * sin(0.5
    // degrees), about 0.0175: below 0.1, so there is no cut here, but above 0.01, so the next call
    // does cut.
    EXPECT_EQ(cadcam::SplitArcAtExtremumPoints(cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, 0.0, 91.0), 0.1)
                  .size(),
              1u);
    EXPECT_EQ(cadcam::SplitArcAtExtremumPoints(cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, 0.0, 91.0), 0.01)
                  .size(),
              2u);
    // The arc ends at 310, so 90, 180 and 270 are inside.
    EXPECT_EQ(
        cadcam::SplitArcAtExtremumPoints(cadcam::qn2dArc<float>(P<float>(0, 0), 1.0f, 10.0f, 300.0f), 1e-6f)
            .size(),
        4u);

    // Lines and points pass through; other kinds are not split.
    cadcam::qn2dContour<double> mixed;
    mixed.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    mixed.AddGeometry(Auto(new cadcam::qn2dPoint<double>(P<double>(1, 0))));
    EXPECT_EQ(cadcam::SplitContourAtExtremumPoints(mixed).size(), 2u);
    cadcam::qn2dContour<double> nested;
    nested.AddGeometry(Auto(new cadcam::qn2dContour<double>(mixed)));
    ExpectNotImplemented([&] { cadcam::SplitContourAtExtremumPoints(nested); });
}

// The split at the axis extremes as it was: points gathered in a growing vector, pieces
// built by value and then copied one by one onto the heap.
template <typename T> std::vector<cadcam::qn2dArc<T>> ReferenceSplitArc(const cadcam::qn2dArc<T>& arc, T tolerance)
{
    // Angular margin in degrees: an extreme this close to an end, or closer, is taken for the end
    // itself.
    const T delta = std::is_same<T, float>::value ? T(1e-6f) : T(1e-12);
    const T sweep = arc.GetSweepAngle();
    const T a1 = arc.GetStartAngle();
    const T a2 = a1 + sweep;
    const T lo = std::min(a1, a2);
    const T hi = std::max(a1, a2);
    // Direction of travel. With a zero sweep it is 0, and as lo equals hi then, no extreme passes
    // the test in the loop and the result is one piece from start to end.
    const T sigma = sweep > T(0) ? T(1) : (sweep < T(0) ? T(-1) : T(0));
    const cadcam::qnTPoint2d<T>& c = arc.GetCenter();
    const T r = arc.GetRadius();
    std::vector<cadcam::qnTPoint2d<T>> points;
    points.push_back(arc.GetStartPoint());
    // Multiplying by sigma makes the candidates come in travel order, which the pairing of
    // neighbours below relies on. For start 100 and sweep -200, k = -90, 0, 90 gives 90, 0, -90.
    // The range must cover both end angles; starts of 0 to 360 with sweeps of up to 360 either way
    // stay between -360 and 720.
    for (int k = -720; k <= 720; k += 90)
    {
        const T g = static_cast<T>(k) * sigma;
        if (!(g - delta > lo && hi - delta > g))
            continue;
        // Angle to the nearer end, from which the chord follows as 2r * sin(h / 2). A cut that
        // would leave a piece with a chord no longer than the tolerance is dropped.
        const T h = std::min(g - lo, hi - g);
        const T chord =
            T(2) * r * std::fabs(std::sin(static_cast<T>(h / T(2) * static_cast<T>(misc::kDegToRad))));
        if (chord <= tolerance)
            continue;
        // The degree versions of sine and cosine matter here: the pieces are compared by bits, so
        // another way to compute the same point could differ in the last place.
        points.emplace_back(c.x + r * misc::CosDeg(g), c.y + r * misc::SinDeg(g));
    }
    points.push_back(arc.GetEndPoint());
    std::vector<cadcam::qn2dArc<T>> pieces;
    // Neighbouring points become arcs about the same centre. The last argument is true for a
    // negative sweep; two points on a circle alone do not say which way round the arc goes.
    for (std::size_t i = 1; i < points.size(); ++i)
        pieces.emplace_back(c, points[i - 1], points[i], sigma == T(-1));
    return pieces;
}

// Comparing bytes is stricter than ==: 0.0 and -0.0 differ, while two NaNs of the same pattern are
// equal.
template <typename T> void AppendBits(std::string& out, T value)
{
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    out.append(raw, sizeof(T));
}

// Every stored and cached value of the pieces, box included, by its bits.
template <typename T> void AppendArc(std::string& out, const cadcam::qn2dArc<T>& arc)
{
    const auto& box = arc.GetBoundingBox();
    for (T value : {arc.GetCenter().x, arc.GetCenter().y, arc.GetRadius(), arc.GetStoredStartAngle(),
                    arc.GetStoredSweepAngle(), arc.GetStartPoint().x, arc.GetStartPoint().y, arc.GetEndPoint().x,
                    arc.GetEndPoint().y, box.GetMin().x, box.GetMin().y, box.GetMax().x, box.GetMax().y})
        AppendBits(out, value);
    // Each arc adds thirteen values and this one letter, a fixed length, so equal strings also
    // mean equal numbers of pieces.
    out += arc.IsReversed() ? 'r' : 'f';
}

// Turns a thrown misc::qnException into text, so that a split which fails must fail with the same
// message as the reference. Other exceptions are not caught here and fail the test.
template <typename F> std::string SplitOutcome(F&& split)
{
    try
    {
        return split();
    }
    catch (const misc::qnException& error)
    {
        std::string out = "error ";
        // Characters outside ASCII become question marks, so messages that differ only in those
        // compare equal.
        for (const wchar_t c : error.GetFullMessage())
            out += c < 128 ? static_cast<char>(c) : '?';
        return out;
    }
}

// Random arcs of every size and way round, a few tiny or nearly full, some reversed, split
// through the arc list and through the contour: the pieces are the reference's, bit for bit.
template <typename T> void ExpectSplitsMatchTheReference()
{
    using Arc = cadcam::qn2dArc<T>;
    // The fixed seed repeats the same arcs on each run, so a reported case number can be found
    // again. Adding or removing a draw in the loop shifts all later cases.
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::size_t differences = 0;
    for (int i = 0; i < 6000; ++i)
    {
        // Radii spread evenly by magnitude from 1e-4 to 1e4.
        const double r = std::pow(10.0, 8 * unit(random) - 4);
        const double start = 360 * unit(random);
        double sweep = 720 * unit(random) - 360;
        // These overrides run in order and the last match wins. This one gives at most 0.00005
        // degrees either way, the next falls just short of a full turn, and the third gives
        // multiples of 90 from -360 to 360, zero included: i = 13 gives 90 * (4 - 4) = 0 and i =
        // 26 gives 90 * (8 - 4) = 360.
        if (i % 7 == 0)
            sweep = (unit(random) - 0.5) * 1e-4;
        if (i % 11 == 0)
            sweep = (i % 2 == 0 ? 360 : -360) * (1 - 1e-7 * unit(random));
        if (i % 13 == 0)
            sweep = 90.0 * static_cast<double>(i % 9 - 4);
        Arc arc(cadcam::qnTPoint2d<T>(T(200 * unit(random) - 100), T(200 * unit(random) - 100)), T(r),
                T(start), T(sweep));
        if (i % 3 == 0)
            arc.Reverse();
        // From a hundred-millionth of the radius up to the whole radius, so that the chord test
        // both keeps and drops cuts.
        const T tolerance = T(r * std::pow(10.0, -8 * unit(random)));
        const std::string expected = SplitOutcome([&] {
            std::string out;
            for (const Arc& piece : ReferenceSplitArc(arc, tolerance))
                AppendArc(out, piece);
            return out;
        });
        const std::string actual = SplitOutcome([&] {
            std::string out;
            for (const Arc& piece : cadcam::SplitArcAtExtremumPoints(arc, tolerance))
                AppendArc(out, piece);
            return out;
        });
        cadcam::qn2dContour<T> contour;
        contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<T>>(new Arc(arc)));
        // The contour split takes no tolerance from the caller. The reference needs the same one
        // to match by bits: the scale of the contour times 1e-6 for float or 1e-12 for double.
        const T scaled = cadcam::GetGeometryScale(contour) *
                         (std::is_same<T, float>::value ? T(1e-6f) : T(1e-12));
        const std::string expectedInContour = SplitOutcome([&] {
            std::string out;
            for (const Arc& piece : ReferenceSplitArc(arc, scaled))
                AppendArc(out, piece);
            return out;
        });
        const std::string actualInContour = SplitOutcome([&] {
            std::string out;
            // A piece that is not an arc makes the cast throw std::bad_cast, which SplitOutcome
            // lets through.
            for (const auto& piece : cadcam::SplitContourAtExtremumPoints(contour))
                AppendArc(out, dynamic_cast<const Arc&>(*piece));
            return out;
        });
        // The counter goes up only on a mismatch, thanks to the short circuit, and only the first
        // five are printed. The check after the loop still sees them all.
        if ((expected != actual || expectedInContour != actualInContour) && ++differences <= 5)
            ADD_FAILURE() << "case " << i << ": radius " << r << ", start " << start << ", sweep " << sweep;
    }
    EXPECT_EQ(differences, 0u);
}

TEST(RightRayTest, SplitsMatchTheReferenceBitForBit)
{
    ExpectSplitsMatchTheReference<float>();
    ExpectSplitsMatchTheReference<double>();
}

TEST(RightRayTest, CountsOverTheUnitCircle)
{
    const std::vector<Shared> pieces = Pieces(cadcam::SplitContourAtExtremumPoints(UnitCircle(0)));
    struct Case
    {
        const char* name;
        double x;
        double y;
        std::uint64_t crossings;
        bool onBoundary;
        // 0 is outside, 1 inside, 2 on the outline.
        std::int32_t location;
    };
    // The crossings fit a rule that counts a piece through its upper end but not through its lower
    // one. From the centre the ray meets the joint (1, 0), and only the lower right quarter
    // counts: 1, odd, inside. From (-2, 1) both upper quarters count at the top joint: 2, even,
    // outside. From (-2, -1) neither lower quarter counts: 0. Counting both ends would give 2 at
    // the centre and turn it into an outside point.
    const Case cases[] = {
        {"centre", 0, 0, 1, false, 1},
        {"outside right", 2, 0, 0, false, 0},
        {"on the rightmost point", 1, 0, 0, true, 2},
        {"top joint", 0, 1, 0, true, 2},
        {"left of the top joint", -2, 1, 2, false, 0},
        {"left of the bottom joint", -2, -1, 0, false, 0},
        {"inside, off the axes", 0.3, -0.6, 1, false, 1},
        {"left outside at mid height", -3, 0.5, 2, false, 0},
    };
    for (const Case& c : cases)
    {
        const Counts counts = Count(P<double>(c.x, c.y), pieces, 1e-9);
        EXPECT_EQ(counts.crossings, c.crossings) << c.name;
        EXPECT_EQ(counts.boundary != 0, c.onBoundary) << c.name;
        EXPECT_EQ(Inside::GetPointLocation(P<double>(c.x, c.y), pieces, 1e-9), c.location) << c.name;
    }
}

TEST(RightRayTest, LineWhollyToTheRightAndBadInput)
{
    // The ray from (-5, 0.5) meets the diagonal at (0.5, 0.5), well to the right of the point.
    const std::vector<Shared> diagonal = {
        boost::make_shared<cadcam::qn2dLine<double>>(P<double>(0, 0), P<double>(1, 1))};
    const Counts counts = Count(P<double>(-5, 0.5), diagonal, 1e-9);
    EXPECT_EQ(counts.crossings, 1u);
    EXPECT_EQ(counts.boundary, 0u);

    // The top of this half circle, at 90 degrees, lies between its ends, so the uncut arc has to
    // be refused with an error instead of being counted.
    const std::vector<Shared> half = {
        boost::make_shared<cadcam::qn2dArc<double>>(P<double>(0, 0), 1.0, 0.0, 180.0)};
    ExpectRootMessage(
        [&] { Count(P<double>(0, 0.5), half, 1e-9); },
        L"cadcam::qnIsInside<double>::CountRightRayIntersection: Bad input geomteries. Extremum "
        L"points of every geometry must be in the endpoints.");
    cadcam::qn2dContour<double> halfContour;
    halfContour.AddGeometry(Auto(new cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, 0.0, 180.0)));
    halfContour.AddGeometry(MakeLine<double>(-1, 0, 1, 0));
    // The same half circle, closed by its diameter, is accepted once it is cut. The three points
    // lie above the diameter, below it and on it.
    const std::vector<Shared> split = Pieces(cadcam::SplitContourAtExtremumPoints(halfContour));
    EXPECT_EQ(Inside::GetPointLocation(P<double>(0, 0.5), split, 1e-9), 1);
    EXPECT_EQ(Inside::GetPointLocation(P<double>(0, -0.5), split, 1e-9), 0);
    EXPECT_EQ(Inside::GetPointLocation(P<double>(0.5, 0), split, 1e-9), 2);
}

// Points beside random lines at distances around the tolerance, at several
// scales: a line counts as touched exactly when the point's distance to it,
// as the distance query gives it, is within the tolerance.
TEST(RightRayTest, LinesTouchedExactlyWithinTheTolerance)
{
    std::mt19937 random(65);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // Keeps the foot of the perpendicular away from the ends, so the distance to the line is the
    // perpendicular one.
    std::uniform_real_distribution<double> along(0.05, 0.95);
    const double factors[] = {0.0, 0.5, 0.999999, 1.0, 1.000001, 1.5, 2.0, 2.000001, 2.5, 4.0};
    int touched = 0;
    int apart = 0;
    for (const double scale : {1e-3, 1.0, 10.0, 1e4})
        for (int round = 0; round < 60; ++round)
        {
            const double x0 = scale * unit(random);
            const double y0 = scale * unit(random);
            const double x1 = scale * unit(random);
            const double y1 = scale * unit(random);
            const std::vector<Shared> line = {boost::make_shared<cadcam::qn2dLine<double>>(P<double>(x0, y0),
                                                                                          P<double>(x1, y1))};
            const double length = std::hypot(x1 - x0, y1 - y0);
            const double tolerance = scale * 1e-7;
            const double t = along(random);
            for (const double factor : factors)
                for (const double side : {-1.0, 1.0})
                {
                    // The vector (-(y1 - y0), x1 - x0) is perpendicular to the line and as long as
                    // the line. Dividing by the length therefore puts the point factor * tolerance
                    // away, on the side given by the sign.
                    const double offset = side * factor * tolerance / length;
                    const cadcam::qnTPoint2d<double> p(x0 + t * (x1 - x0) - offset * (y1 - y0),
                                                       y0 + t * (y1 - y0) + offset * (x1 - x0));
                    const double d2 = cadcam::qnMinSquaredDistance::CalculateToGeometry(p, *line[0]);
                    // The expectation comes from the distance query and not from the factor, since
                    // at factor 1.0 rounding may put the point on either side of the limit. The
                    // max keeps a slightly negative squared distance out of the square root.
                    const bool within = std::sqrt(std::max(d2, 0.0)) <= tolerance;
                    const Counts counts = Count(p, line, tolerance);
                    SCOPED_TRACE(std::to_string(scale) + " round " + std::to_string(round) + " factor " +
                                 std::to_string(factor));
                    EXPECT_EQ(counts.boundary, within ? 1u : 0u);
                    touched += within;
                    apart += !within;
                }
        }
    // Makes sure that neither outcome is missing: of the 4 * 60 * 20 = 4800 points, many must
    // touch and many must not.
    EXPECT_GT(touched, 500);
    EXPECT_GT(apart, 500);
}

TEST(RightRayTest, TreeCountsMatchListCounts)
{
    // A rounded slot: two half circles joined by lines, split into monotone pieces.
    cadcam::qn2dContour<double> slot;
    slot.AddGeometry(MakeLine<double>(0, -1, 4, -1));
    // Runs from (4, -1) through (5, 0) to (4, 1). The extreme at 360 degrees cuts it in two, as
    // 180 degrees cuts the other half circle.
    slot.AddGeometry(Auto(new cadcam::qn2dArc<double>(P<double>(4, 0), 1.0, 270.0, 180.0)));
    slot.AddGeometry(MakeLine<double>(4, 1, 0, 1));
    slot.AddGeometry(Auto(new cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, 90.0, 180.0)));
    const cadcam::qn2dContour<double> pieces = cadcam::SplitContourAtExtremumPoints(slot);
    const std::vector<Shared> shared = Pieces(pieces);
    std::vector<Auto> autos(pieces.begin(), pieces.end());
    // One tree for each pointer type: the shared one is used for the counts, the other for the
    // point location.
    const cadcam::qnBoundingBoxesTree<Geometry, boost::shared_ptr> sharedTree(shared);
    const cadcam::qnBoundingBoxesTree<Geometry, misc::qnAutoPointer> autoTree(autos);

    int insideCount = 0;
    // Steps of 0.25 are exact in binary, so the grid lands exactly on the joints and on the lines
    // y = -1 and y = 1, where counting is most delicate.
    for (double x = -1.5; x <= 5.5; x += 0.25)
        for (double y = -1.5; y <= 1.5; y += 0.25)
        {
            const cadcam::qnTPoint2d<double> p(x, y);
            const Counts listCounts = Count(p, shared, 1e-9);
            // Starts from other values than Count does, so a counter left unset by both calls
            // would not compare equal.
            Counts treeCounts{7, 7};
            Inside::CountRightRayIntersection(p, sharedTree, 1e-9, treeCounts.crossings, treeCounts.boundary);
            // The tree prunes pieces left of the point, which the list counts as nothing either.
            EXPECT_EQ(treeCounts.crossings, listCounts.crossings) << x << ", " << y;
            EXPECT_EQ(treeCounts.boundary, listCounts.boundary) << x << ", " << y;
            const std::int32_t location = Inside::GetPointLocation(p, autoTree, 1e-9);
            EXPECT_EQ(location, Inside::GetPointLocation(p, shared, 1e-9)) << x << ", " << y;
            // The expected location from the slot's shape.
            const double dx = x < 0 ? x : (x > 4 ? x - 4 : 0.0);
            // Squared distance to the middle segment from (0, 0) to (4, 0); the outline is where
            // it equals 1. For (4.5, 0.5), dx is 0.5 and r2 is 0.5, inside; for (5, 0) it is 1, on
            // the outline.
            const double r2 = dx * dx + y * y;
            const std::int32_t expected = std::fabs(r2 - 1) < 1e-12 ? 2 : (r2 < 1 ? 1 : 0);
            EXPECT_EQ(location, expected) << x << ", " << y;
            insideCount += location == 1;
        }
    // Guards against a grid that hardly enters the slot.
    EXPECT_GT(insideCount, 20);
}
} // namespace
} // namespace right_ray_tests
