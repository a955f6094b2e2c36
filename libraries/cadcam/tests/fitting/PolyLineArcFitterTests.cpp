/*
 * Fits lines and arcs to polylines and checks the resulting contour for its number of pieces,
 * turning direction, end points and distance from the input. Sampled circles, arcs, a sine and a
 * slot outline go through a fitter that is built with a maximum radius and a flag for joining
 * collinear points. The distance check runs both ways, since a contour can touch every sample and
 * still stray between them. The sampling steps matter: a round shape can come back as one arc only
 * while its chords stay within the tolerance of the circle.
 */
#include <testsupport/GeometryBuilders.h>

#include <cadcam/qnGeometryEvaluator.h>
#include <cadcam/qnMinSquaredDistance.h>
#include <cadcam/qnPolyLineArcFitter.h>

#include <misc/qnConstants.h>

#include <cmath>
#include <vector>

namespace poly_line_arc_fitter_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dArc;
using cadcam::qn2dContour;
using cadcam::qn2dLine;
using cadcam::qn2dPolyLine;
using cadcam::qnPolyLineArcFitter;
using Pt = cadcam::qnTPoint2d<double>;
using ContourPtr = misc::qnAutoPointer<qn2dContour<double>>;

// Points on a circle; the closing point, when asked for, is the first point exactly.
qn2dPolyLine<double> CirclePoints(const Pt& centre, double radius, int count, double startDeg, double sweepDeg,
                                  bool close)
{
    std::vector<Pt> points;
    // Both forms give count segments. An open run has count + 1 computed points; a closed one
    // computes count points and adds the first again, so 360 steps give 361 points either way.
    const int last = close ? count - 1 : count;
    for (int i = 0; i <= last; ++i)
    {
        // A negative sweep walks the circle clockwise, which is how the tests choose the
        // direction.
        const double a = (startDeg + sweepDeg * i / count) * misc::kPi / 180.0;
        points.emplace_back(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
    }
    // The first point is copied because the cosine and sine at start + 360 degrees may differ from
    // those at the start in the last bits, and the full circle tests depend on exact equality.
    if (close)
        points.push_back(points.front());
    return PolyLineOf(points);
}

std::size_t CountArcs(const qn2dContour<double>& contour)
{
    // The cast gives null for a geometry that is not an arc, so lines add nothing to the count.
    std::size_t arcs = 0;
    for (const auto& g : contour)
        arcs += dynamic_cast<const qn2dArc<double>*>(g.Get()) != nullptr ? 1 : 0;
    return arcs;
}

// Both ways within the tolerance: every polyline point near the contour, and
// points along every fitted geometry near the polyline.
void ExpectWithinTolerance(const qn2dContour<double>& contour, const qn2dPolyLine<double>& polyLine,
                           double tolerance)
{
    // The distances compared below are squared, so the limit is squared too. The added 1e-9 leaves
    // room for rounding.
    const double limit = (tolerance + 1e-9) * (tolerance + 1e-9);
    for (const Pt& p : polyLine.GetPoints())
        EXPECT_LE(cadcam::qnMinSquaredDistance::CalculateToGeometry(p, contour), limit);
    for (const auto& g : contour)
        for (int k = 0; k <= 20; ++k)
        {
            // Each geometry is probed at 21 parameters from 0 to 1 in steps of 0.05, both ends
            // included. An arc that went the wrong way round between correct end points would fail
            // here, though the loop over the polyline points alone could miss it.
            const Pt q = cadcam::qnGeometryEvaluator::GetPointFromParameter(*g, k / 20.0);
            qn2dPolyLine<double>::const_iterator segment;
            double t = 0.0;
            Pt closest;
            EXPECT_LE(cadcam::qnMinSquaredDistance::CalculateToGeometry(q, polyLine, segment, t, closest), limit);
        }
}

TEST(PolyLineArcFitter, ShortPolyLinesAndZeroToleranceKeepTheirSegments)
{
    const qnPolyLineArcFitter fitter(1000.0, true);
    EXPECT_TRUE(fitter.Fit2dPolyline(qn2dPolyLine<double>(), 0.1)->empty());
    const qn2dPolyLine<double> four = PolyLineOf({Pt(0, 0), Pt(1, 1), Pt(2, 0), Pt(3, 1)});
    // Three segments come back even though the tolerance would allow more work: four points are
    // too few to start a fit.
    EXPECT_EQ(fitter.Fit2dPolyline(four, 0.1)->size(), 3u);
    const qn2dPolyLine<double> arc = CirclePoints(Pt(0, 0), 5, 20, 0, 90, false);
    const ContourPtr zero = fitter.Fit2dPolyline(arc, 0.0);
    // With zero tolerance the 21 samples of the quarter circle keep their 20 segments as lines.
    EXPECT_EQ(zero->size(), 20u);
    EXPECT_EQ(CountArcs(*zero), 0u);
}

TEST(PolyLineArcFitter, CollinearPointsGiveOneLineOrTheSegments)
{
    // The third point lies about 3.5e-13 off the diagonal, far inside the tolerance, and the
    // spacing is uneven, so joining must not rely on equal steps or exact collinearity.
    const qn2dPolyLine<double> straight =
        PolyLineOf({Pt(0, 0), Pt(1, 1), Pt(2, 2 + 5e-13), Pt(3.5, 3.5), Pt(4, 4), Pt(6, 6)});
    const ContourPtr joined = qnPolyLineArcFitter(1000.0, true).Fit2dPolyline(straight, 0.01);
    ASSERT_EQ(joined->size(), 1u);
    EXPECT_EQ(joined->GetStartPoint(), Pt(0, 0));
    EXPECT_EQ(joined->GetEndPoint(), Pt(6, 6));
    // With the flag off, the six points give five lines that keep their own end points. The line
    // at index 2 therefore still starts at the slightly displaced point, and the joints match
    // without any tolerance.
    const ContourPtr separate = qnPolyLineArcFitter(1000.0, false).Fit2dPolyline(straight, 0.01);
    ASSERT_EQ(separate->size(), 5u);
    EXPECT_EQ((*std::next(separate->begin(), 2))->GetStartPoint(), Pt(2, 2 + 5e-13));
    EXPECT_TRUE(separate->IsContinuous(0.0));
}

TEST(PolyLineArcFitter, SampledFullCircleIsOne360DegreeArc)
{
    for (const double sweep : {360.0, -360.0})
    {
        // 1 degree steps: the chords stay within 4e-4 of the circle.
        const qn2dPolyLine<double> circle = CirclePoints(Pt(3, -2), 10, 360, 30, sweep, true);
        const ContourPtr result = qnPolyLineArcFitter(1000.0, true).Fit2dPolyline(circle, 1e-3);
        ASSERT_EQ(result->size(), 1u) << sweep;
        const auto* arc = dynamic_cast<const qn2dArc<double>*>(result->begin()->Get());
        // A null here would crash the checks below, so the test stops if the piece is a line.
        ASSERT_NE(arc, nullptr);
        // The sweep sign follows the turning direction of the first segment.
        EXPECT_EQ(arc->GetSweepAngle(), sweep);
        EXPECT_NEAR(arc->GetCenter().x, 3, 1e-3);
        EXPECT_NEAR(arc->GetCenter().y, -2, 1e-3);
        EXPECT_NEAR(arc->GetRadius(), 10, 1e-3);
        ExpectWithinTolerance(*result, circle, 1e-3);
    }
}

TEST(PolyLineArcFitter, ClosingPointOffInTheLastBitIsNotAFullCircle)
{
    qn2dPolyLine<double> circle = CirclePoints(Pt(0, 0), 10, 360, 0, 360, true);
    std::vector<Pt> points = circle.GetPoints();
    // The closing point has x = 10 and moves to the next double above it, about 1.8e-15 away. That
    // is enough for the polyline no longer to end exactly where it began.
    points.back().x = std::nextafter(points.back().x, 20.0);
    const qn2dPolyLine<double> almost = PolyLineOf(points);
    const ContourPtr result = qnPolyLineArcFitter(1000.0, true).Fit2dPolyline(almost, 1e-3);
    EXPECT_GT(result->size(), 1u);
    for (const auto& g : *result)
    {
        const auto* arc = dynamic_cast<const qn2dArc<double>*>(g.Get());
        // A null pointer means a line, which is allowed; an arc must stay short of the full turn
        // in both directions.
        EXPECT_TRUE(arc == nullptr || std::fabs(arc->GetSweepAngle()) < 360.0);
    }
    EXPECT_TRUE(result->IsContinuous(1e-12));
    ExpectWithinTolerance(*result, almost, 1e-3);
}

TEST(PolyLineArcFitter, SampledArcsInBothDirectionsAreOneArcEach)
{
    struct Case
    {
        double start;
        double sweep;
    };
    // The cases cover both directions and sweeps below and above 180 degrees. Sweeps of 200 and
    // -160 degrees share the same end points, so the signed sweep has to be checked to tell the
    // right arc from its complement.
    for (const Case c : {Case{10, 120}, Case{200, -150}, Case{-30, 200}, Case{90, -300}})
    {
        // At most 1 degree steps: the chords stay within 1e-3 of the circle.
        const qn2dPolyLine<double> samples = CirclePoints(Pt(-4, 7), 25, 300, c.start, c.sweep, false);
        const ContourPtr result = qnPolyLineArcFitter(1000.0, true).Fit2dPolyline(samples, 1e-3);
        ASSERT_EQ(result->size(), 1u) << c.start << " " << c.sweep;
        const auto* arc = dynamic_cast<const qn2dArc<double>*>(result->begin()->Get());
        ASSERT_NE(arc, nullptr);
        EXPECT_NEAR(arc->GetSweepAngle(), c.sweep, 0.01);
        EXPECT_NEAR(arc->GetRadius(), 25, 1e-3);
        // The end points must be the samples themselves, not points recomputed from the fitted
        // centre and radius, or neighbouring pieces would not meet.
        EXPECT_EQ(arc->GetStartPoint(), samples.GetPoints().front());
        EXPECT_EQ(arc->GetEndPoint(), samples.GetPoints().back());
        ExpectWithinTolerance(*result, samples, 1e-3);
    }
}

// A sine profile has no circle anywhere: the run ends where the tolerance band
// would be left, so every piece keeps to the band, in both directions.
TEST(PolyLineArcFitter, SineProfileIsCoveredByFewArcsWithinTheTolerance)
{
    std::vector<Pt> points;
    for (int i = 0; i <= 400; ++i)
    {
        const double x = 4.0 * misc::kPi * i / 400.0;
        points.emplace_back(x, 3.0 * std::sin(x));
    }
    const qn2dPolyLine<double> sine = PolyLineOf(points);
    const double tolerance = 0.01;
    const ContourPtr result = qnPolyLineArcFitter(1000.0, true).Fit2dPolyline(sine, tolerance);
    EXPECT_TRUE(result->IsContinuous(1e-12));
    EXPECT_EQ(result->GetStartPoint(), points.front());
    EXPECT_EQ(result->GetEndPoint(), points.back());
    ExpectWithinTolerance(*result, sine, tolerance);
    // Far fewer pieces than the 400 segments, nearly all of them arcs; the
    // greedy runs give this exact count.
    EXPECT_EQ(result->size(), 17u);
    // At most two of the 17 pieces may be lines, so at least 15 must be arcs.
    EXPECT_GE(CountArcs(*result), result->size() - 2);

    // Consecutive runs share their boundary point: every joint is a sample.
    for (const auto& g : *result)
        EXPECT_NE(std::find(points.begin(), points.end(), g->GetStartPoint()), points.end());
}

TEST(PolyLineArcFitter, MaximumRadiusLimitsTheArcs)
{
    // A gentle arc of radius 5000 whose chord exceeds 2000: never one arc.
    const qn2dPolyLine<double> gentle = CirclePoints(Pt(0, -5000), 5000, 200, 66, 48, false);
    const double tolerance = 0.05;
    const ContourPtr result = qnPolyLineArcFitter(1000.0, true).Fit2dPolyline(gentle, tolerance);
    EXPECT_GT(result->size(), 1u);
    for (const auto& g : *result)
    {
        // No chord can be longer than the diameter, so a maximum radius of 1000 limits each piece
        // to 2000; the bound is checked for lines as well as arcs.
        EXPECT_LE((g->GetEndPoint() - g->GetStartPoint()).GetLength(), 2000.0);
        if (const auto* arc = dynamic_cast<const qn2dArc<double>*>(g.Get()))
        {
            EXPECT_LE(arc->GetRadius(), 1000.0 + 1e-6);
        }
    }
    ExpectWithinTolerance(*result, gentle, tolerance);

    // With room for the radius, the same samples are one arc.
    const ContourPtr wide = qnPolyLineArcFitter(1e5, true).Fit2dPolyline(gentle, tolerance);
    EXPECT_EQ(wide->size(), 1u);
    EXPECT_EQ(CountArcs(*wide), 1u);
}

TEST(PolyLineArcFitter, StraightPartsBetweenArcsAndCornersStayExact)
{
    // A slot outline: line, half circle, line, half circle, closed.
    std::vector<Pt> points;
    for (int i = 0; i <= 10; ++i)
        points.emplace_back(i, 0);
    // The half circle about (10, 2) leaves out i = 0 and i = 36, since (10, 0) and (10, 4) come
    // from the straight sides. Including them would add points repeated up to rounding. The left
    // half circle below does the same.
    for (int i = 1; i < 36; ++i)
        points.emplace_back(10 + 2 * std::sin(misc::kPi * i / 36), 2 - 2 * std::cos(misc::kPi * i / 36));
    for (int i = 10; i >= 0; --i)
        points.emplace_back(i, 4);
    for (int i = 1; i < 36; ++i)
        points.emplace_back(-2 * std::sin(misc::kPi * i / 36), 2 + 2 * std::cos(misc::kPi * i / 36));
    // The literal start point closes the outline exactly.
    points.emplace_back(0, 0);
    const qn2dPolyLine<double> slot = PolyLineOf(points);
    // 5 degree steps on radius 2: chords within 2e-3 of the circle.
    const ContourPtr result = qnPolyLineArcFitter(1000.0, true).Fit2dPolyline(slot, 3e-3);
    ExpectWithinTolerance(*result, slot, 3e-3);
    EXPECT_TRUE(result->IsClosed());
    // Two lines and two half circles would be four pieces; the bound leaves room for two more
    // lines where straight parts and arcs meet.
    EXPECT_LE(result->size(), 6u);
    EXPECT_EQ(CountArcs(*result), 2u);
}

TEST(PolyLineArcFitter, RepeatedPointAtARunStartThrows)
{
    const qn2dPolyLine<double> repeated =
        PolyLineOf({Pt(0, 0), Pt(0, 0), Pt(1, 1), Pt(2, 0), Pt(3, 1), Pt(4, 0)});
    // The first segment has no length and so no direction. The polyline is longer than the four
    // points that are returned unfitted, so the fit really starts and fails on it.
    ExpectCadcamCode([&] { qnPolyLineArcFitter(1000.0, true).Fit2dPolyline(repeated, 0.1); },
                     cadcam::kCantNormalizeNullVector);
}
} // namespace
} // namespace poly_line_arc_fitter_tests
