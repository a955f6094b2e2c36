/*
 * Checks whether tested geometry stays within a distance of a reference, for lists of float
 * contours and for a single double geometry against a polyline. The reference is turned into
 * cutters, such as a disc around a vertex and a rectangle along a segment, and the answer is true
 * when these together cover the tested geometry. A table of cases and some hand-computed limits
 * come first, then the inputs that must throw. The last test compares CheckGeometry with a second
 * implementation that adds the same kinds of cutters in another order, over random arcs.
 */
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn2dCircleCutter.h>
#include <cadcam/qn2dRectangleCutter.h>
#include <cadcam/qnWithinDistance.h>

#include <misc/qnConstants.h>
#include <misc/qnRangeException.h>

#include <cmath>
#include <random>
#include <vector>

namespace within_distance_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qnWithinDistance::CheckContours;
using cadcam::qnWithinDistance::CheckGeometry;
using Contour = cadcam::qn2dContour<float>;
using AutoF = misc::qnAutoPointer<cadcam::qn2dGeometry<float>>;

Contour LineContour(double x0, double y0, double x1, double y1)
{
    Contour contour;
    contour.AddGeometry(MakeLine<float>(x0, y0, x1, y1));
    return contour;
}

// An arc of radius 10 about the origin from (0, 10) to (-10, 0), then a line down to (-10, -10).
Contour ArcThenLine()
{
    Contour contour;
    contour.AddGeometry(AutoF(new cadcam::qn2dArc<float>(P<float>(0, 0), 10.0f, 90.0f, 90.0f)));
    contour.AddGeometry(MakeLine<float>(-10, 0, -10, -10));
    return contour;
}

TEST(WithinDistanceTest, CheckContoursCases)
{
    struct Case
    {
        const char* name;
        std::vector<Contour> tested;
        std::vector<Contour> reference;
        float distance;
        bool expected;
    };
    // The corner (-0.8, 0.5) is sqrt(0.64 + 0.25), about 0.943, from (0, 0), so the end disc
    // covers it although it lies past the rectangle. The line at x = 9.5 is within 1 of the full
    // circle of radius 10, but the arc spans only 90 to 180 degrees. Without a reference nothing
    // is covered, while an empty tested side has nothing left uncovered and gives true.
    const Case cases[] = {
        {"parallel at 0.5", {LineContour(0, 0.5, 10, 0.5)}, {LineContour(0, 0, 10, 0)}, 1.0f, true},
        {"parallel at 1.5", {LineContour(0, 1.5, 10, 1.5)}, {LineContour(0, 0, 10, 0)}, 1.0f, false},
        {"parallel at 0.5, reaching past the end caps",
         {LineContour(-0.8, 0.5, 10.8, 0.5)},
         {LineContour(0, 0, 10, 0)},
         1.0f,
         true},
        {"beyond the end cap", {LineContour(-1.5, 0, 5, 0)}, {LineContour(0, 0, 10, 0)}, 1.0f, false},
        {"equal to the reference", {ArcThenLine()}, {ArcThenLine()}, 0.01f, true},
        {"across the strip and the rectangle",
         {LineContour(-10.5, 2, -10.5, -5)},
         {ArcThenLine()},
         1.0f,
         true},
        {"inside the arc's circle but off its range",
         {LineContour(9.5, -1, 9.5, -3)},
         {ArcThenLine()},
         1.0f,
         false},
        {"no reference", {LineContour(0, 0, 1, 0)}, {}, 1.0f, false},
        {"nothing tested", {}, {}, 1.0f, true},
        {"only empty tested contours", {Contour(), Contour()}, {LineContour(0, 0, 1, 0)}, 1.0f, true},
        {"covered by a second reference",
         {LineContour(20, 0.5, 25, 0.5)},
         {LineContour(0, 0, 10, 0), LineContour(20, 0, 30, 0)},
         1.0f,
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckContours(c.tested, c.reference, c.distance), c.expected) << c.name;
}

TEST(WithinDistanceTest, CheckContoursIsOneSided)
{
    const std::vector<Contour> shortLine = {LineContour(2, 0.2, 4, 0.2)};
    const std::vector<Contour> longLine = {LineContour(0, 0, 10, 0)};
    // The short line is 0.2 away from the long one along its whole length. The other way round,
    // the end (10, 0) is about 6 away from the short line, so swapping the arguments changes the
    // answer.
    EXPECT_TRUE(CheckContours(shortLine, longLine, 0.5f));
    EXPECT_FALSE(CheckContours(longLine, shortLine, 0.5f));
}

TEST(WithinDistanceTest, DiscBoundaryBandIsNotCovered)
{
    // A chord of the end disc so close to its rim that every point lies in the
    // excluded band: geometrically within the distance, but left uncovered.
    const double a = 1.0 - 2.5e-13;
    cadcam::qn2dPolyLine<double> reference;
    reference.AddPoint(P<double>(0, 0));
    reference.AddPoint(P<double>(10, 0));
    // The farthest point is about 1 - 2.45e-13 from (0, 0). The line lies left of the rectangle,
    // which starts at x = 0, so the disc alone could cover it.
    const cadcam::qn2dLine<double> nearRim(P<double>(-a, -1e-7), P<double>(-a, 1e-7));
    EXPECT_FALSE(CheckGeometry(nearRim, reference, 1.0));
    const cadcam::qn2dLine<double> wellInside(P<double>(-0.9, -0.3), P<double>(-0.9, 0.3));
    EXPECT_TRUE(CheckGeometry(wellInside, reference, 1.0));
}

TEST(WithinDistanceTest, CheckGeometryAgainstPolyLines)
{
    // One point makes no segment, so its disc is all there is. (1.5, 1.2) is about 0.54 from (1,
    // 1) and covered; (2.5, 1) is 1.5 away and not.
    cadcam::qn2dPolyLine<double> single;
    single.AddPoint(P<double>(1, 1));
    EXPECT_TRUE(CheckGeometry(cadcam::qn2dLine<double>(P<double>(0.5, 1), P<double>(1.5, 1.2)), single, 1.0));
    EXPECT_FALSE(CheckGeometry(cadcam::qn2dLine<double>(P<double>(0.5, 1), P<double>(2.5, 1)), single, 1.0));

    // A half circle of radius 10 against its chords of 10 degrees: the sagitta is about 0.038.
    cadcam::qn2dPolyLine<double> chords;
    // The 19 points give 18 chords. The gap at the middle of a chord is 10 * (1 - cos 5°), about
    // 0.03805, which lies between the two distances tried below.
    for (int k = 0; k <= 18; ++k)
        chords.AddPoint(P<double>(10 * std::cos(k * misc::kPi / 18), 10 * std::sin(k * misc::kPi / 18)));
    const cadcam::qn2dArc<double> arc(P<double>(0, 0), 10.0, 0.0, 180.0);
    EXPECT_TRUE(CheckGeometry(arc, chords, 0.04));
    EXPECT_FALSE(CheckGeometry(arc, chords, 0.03));
    // The arc goes on for 20 degrees past the last chord and ends about 3.47 away from it.
    const cadcam::qn2dArc<double> longer(P<double>(0, 0), 10.0, 0.0, 200.0);
    EXPECT_FALSE(CheckGeometry(longer, chords, 0.04));

    cadcam::qn2dPolyLine<double> empty;
    // A polyline without points yields no cutters, so the arc stays uncovered; this is an answer,
    // not an error.
    EXPECT_FALSE(CheckGeometry(arc, empty, 1.0));
}

TEST(WithinDistanceTest, Failures)
{
    // The tested list is empty here and in several calls below, so these failures come from
    // turning the reference into cutters.
    const std::vector<Contour> emptyReference = {Contour()};
    ExpectRootMessage(
        [&] { CheckContours({}, emptyReference, 1.0f); },
        L"cadcam::qnWithinDistance::`anonymous-namespace'::AddCutters: Contour should not be empty!");

    Contour withPolyLine;
    auto* polyLine = new cadcam::qn2dPolyLine<float>();
    polyLine->AddPoint(P<float>(0, 0));
    polyLine->AddPoint(P<float>(1, 0));
    withPolyLine.AddGeometry(AutoF(polyLine));
    ExpectNotImplemented([&] { CheckContours({}, {withPolyLine}, 1.0f); });
    // A tested polyline fails at the first cutter whose box meets it.
    ExpectNotImplemented([&] { CheckContours({withPolyLine}, {LineContour(0, 0, 1, 0)}, 1.0f); });
    // The polyline spans x from 0 to 1 and the cutters lie near x = 50, so none of them visits it.
    // It counts as uncovered and nothing is thrown.
    EXPECT_FALSE(CheckContours({withPolyLine}, {LineContour(50, 0, 51, 0)}, 1.0f));

    // The second member is a null pointer. Reaching it must throw, whether the contour is the
    // reference or the tested one.
    Contour withHole;
    withHole.AddGeometry(MakeLine<float>(0, 0, 1, 0));
    withHole.AddGeometry(AutoF());
    ExpectRootMessage([&] { CheckContours({}, {withHole}, 1.0f); }, L"Accessing QN_NULL pointer");
    ExpectRootMessage([&] { CheckContours({withHole}, {LineContour(0, 0, 1, 0)}, 1.0f); },
                      L"Accessing QN_NULL pointer");

    // A negative distance is refused even with nothing to test. The exception carries the number
    // type of the call: float for contours, double for the polyline below.
    EXPECT_THROW(CheckContours({}, {LineContour(0, 0, 1, 0)}, -1.0f), misc::qnRangeException<float>);
    cadcam::qn2dPolyLine<double> reference;
    reference.AddPoint(P<double>(0, 0));
    reference.AddPoint(P<double>(1, 0));
    EXPECT_THROW(CheckGeometry(cadcam::qn2dLine<double>(P<double>(0, 0), P<double>(1, 0)), reference, -1.0),
                 misc::qnRangeException<double>);
}
} // namespace

namespace
{
// The cutters in their first order: every segment's rectangle, then every vertex disc.
bool CheckGeometryRectanglesFirst(const cadcam::qn2dGeometry<double>& geometry,
                                  const cadcam::qn2dPolyLine<double>& polyLine, double distance)
{
    // The union of the cutters covers the same area in whatever order they stand, so the result
    // should equal that of CheckGeometry.
    std::vector<misc::qnAutoPointer<intersect::qn2dCutter<double>>> cutters;
    const auto end = polyLine.GetLinesEnd();
    for (auto it = polyLine.GetLinesBegin(); it != end; ++it)
        cutters.emplace_back(new intersect::qn2dRectangleCutter<double>(*it, distance));
    for (const cadcam::qnTPoint2d<double>& point : polyLine)
        cutters.emplace_back(new intersect::qn2dCircleCutter<double>(point, distance));
    return cadcam::qnWithinDistance::IsCoveredByCutters(geometry, cutters);
}
} // namespace

TEST(WithinDistanceTest, CheckGeometryAgreesWithRectanglesFirstOrder)
{
    // Noisy chords of random circles against the circle's arc, the tolerance
    // around the sagitta so that both answers occur.
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int covered = 0;
    int uncovered = 0;
    for (int trial = 0; trial < 400; ++trial)
    {
        const cadcam::qnTPoint2d<double> centre(20.0 * unit(random) - 10.0, 20.0 * unit(random) - 10.0);
        const double radius = 0.5 + 20.0 * unit(random);
        const double start = 360.0 * unit(random);
        // The sweep is between 10 and 360 degrees, in either direction.
        const double sweep = (unit(random) < 0.5 ? -1.0 : 1.0) * (10.0 + 350.0 * unit(random));
        // This gives 2 to 61 points. Fewer than two would make the divisor count - 1 in the next
        // line zero.
        const int count = 2 + static_cast<int>(60.0 * unit(random));
        // The angle between neighbouring points, in radians: a sweep of 90 degrees with 4 points
        // gives 30 degrees, about 0.5236.
        const double step = sweep / (count - 1) * misc::kPi / 180.0;
        const double sagitta = radius * (1.0 - std::cos(step / 2.0));
        // The points stray from the circle by at most one sagitta, so the noise scales with the
        // chords.
        const double noise = sagitta * unit(random);
        cadcam::qn2dPolyLine<double> chords;
        for (int k = 0; k < count; ++k)
        {
            const double a = start * misc::kPi / 180.0 + step * k;
            const double r = radius + noise * (2.0 * unit(random) - 1.0);
            chords.AddPoint(P<double>(centre.x + r * std::cos(a), centre.y + r * std::sin(a)));
        }
        // Between half and one and a half times the sum: a sagitta of 0.04 with noise 0.02 gives a
        // tolerance from 0.03 to 0.09.
        const double tolerance = (sagitta + noise) * (0.5 + unit(random));
        const cadcam::qn2dArc<double> arc(centre, radius, start, sweep);
        // The straight line between the two outer points adds a second kind of geometry to each
        // trial.
        const cadcam::qn2dLine<double> chord(chords.GetPoints().front(), chords.GetPoints().back());
        const cadcam::qn2dGeometry<double>* geometries[] = {&arc, &chord};
        for (const cadcam::qn2dGeometry<double>* geometry : geometries)
        {
            const bool expected = CheckGeometryRectanglesFirst(*geometry, chords, tolerance);
            ASSERT_EQ(CheckGeometry(*geometry, chords, tolerance), expected) << "trial " << trial;
            (expected ? covered : uncovered)++;
        }
    }
    // Of the 800 comparisons more than 50 must fall on either side, so the test cannot pass on one
    // answer alone.
    EXPECT_GT(covered, 50);
    EXPECT_GT(uncovered, 50);
}
} // namespace within_distance_tests
