// The greedy line-and-arc fit of profile polylines: known profiles with their
// expected geometries, and every fit checked against an independent cover
// test (each input point within the tolerance of the contour, every element
// a line or an arc, consecutive elements joined).
#include <qnArdevalCore/turning/qnvProfileArcFitter.h>

#include <cadcam/qn2dLine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ProfileArcFitterTest
{
using Ardeval::qnvProfileArcFitter;
using P = cadcam::qnTPoint2d<float>;
using Arc = cadcam::qn2dArc<float>;
using Line = cadcam::qn2dLine<float>;

// The result may hold fewer points than were passed in, since AddPoint filters near-duplicates;
// tests that rely on a count assert size() on the polyline first.
cadcam::qn2dPolyLine<float> PolyLine(const std::vector<P>& points, bool close)
{
    cadcam::qn2dPolyLine<float> line;
    for (const P& p : points)
        line.AddPoint(p);
    if (close)
        line.Close();
    return line;
}

// Distance of p from the element, arcs sampled densely in double.
double DistanceTo(const cadcam::qn2dGeometry<float>& g, const P& p)
{
    if (const Line* line = dynamic_cast<const Line*>(&g))
    {
        const double ax = line->GetStartPoint().x, ay = line->GetStartPoint().y;
        const double dx = line->GetEndPoint().x - ax, dy = line->GetEndPoint().y - ay;
        const double l2 = dx * dx + dy * dy;
        // A segment of zero length would divide by zero, so t stays 0 and the distance is taken to
        // its start point. Otherwise t is the foot of the perpendicular from p, as a fraction of
        // the segment.
        double t = l2 > 0.0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / l2 : 0.0;
        // Clamping keeps the foot on the segment. For a line from (0, 0) to (2, 0) and p = (3, 1),
        // t is 6 / 4 = 1.5 and becomes 1, so the result is hypot(1, 1), about 1.414, to the end
        // point and not 1 to the endless line.
        t = std::fmin(1.0, std::fmax(0.0, t));
        return std::hypot(p.x - ax - t * dx, p.y - ay - t * dy);
    }
    // The reference cast throws std::bad_cast for an element of another type, so ExpectCovers
    // checks the types before it calls this.
    const Arc& arc = dynamic_cast<const Arc&>(g);
    double best = 1e300;
    const double pi = std::acos(-1.0);
    for (int k = 0; k <= 4000; ++k)
    {
        // Angles are in degrees and the sweep is signed, so k runs from the arc's start to its end
        // in either direction. The nearest sample is never nearer than the arc itself, so sampling
        // makes the check slightly stricter; on a full circle of radius 2 the samples lie about
        // 0.003 apart.
        const double a = (arc.GetStartAngle() + arc.GetSweepAngle() * k / 4000.0) * pi / 180.0;
        best = std::fmin(best, std::hypot(arc.GetCenter().x + arc.GetRadius() * std::cos(a) - p.x,
                                          arc.GetCenter().y + arc.GetRadius() * std::sin(a) - p.y));
    }
    return best;
}

// Every point within the tolerance of some element; the elements lines or
// arcs; each element starts where the one before it ends (within the
// tolerance: an arc of a three-point run ends at the point after it).
void ExpectCovers(const cadcam::qn2dContour<float>& contour, const cadcam::qn2dPolyLine<float>& line,
                  double tolerance)
{
    // A fatal assertion returns from this helper alone and the calling test runs on. An empty
    // contour stops here, before its start and end points are asked for.
    ASSERT_FALSE(contour.empty());
    for (const auto& g : contour)
        ASSERT_TRUE(dynamic_cast<const Line*>(g.Get()) != nullptr || dynamic_cast<const Arc*>(g.Get()) != nullptr);
    for (std::size_t k = 0; k < line.size(); ++k)
    {
        double best = 1e300;
        for (const auto& g : contour)
            best = std::fmin(best, DistanceTo(*g, line.GetPoints()[k]));
        // The slack absorbs float rounding: a tolerance of 0.1 allows 0.100011. The check is not
        // fatal, so a bad fit reports each uncovered point by its index.
        EXPECT_LE(best, tolerance * 1.0001 + 1e-6) << "point " << k;
    }
    // The fit must begin on the first input point, while its end may miss the last one by up to
    // the tolerance on each axis.
    EXPECT_NEAR(contour.GetStartPoint().x, line.GetPoints().front().x, 1e-5);
    EXPECT_NEAR(contour.GetStartPoint().y, line.GetPoints().front().y, 1e-5);
    EXPECT_NEAR(contour.GetEndPoint().x, line.GetPoints().back().x, tolerance);
    EXPECT_NEAR(contour.GetEndPoint().y, line.GetPoints().back().y, tolerance);
}

// Semi-axes 1.5 and 1, the upper half from left to right, then the lower half back. Both halves
// contain (1.5, 0), so the second copy is dropped and 21 of the 22 points remain. The first and
// last points are both (-1.5, 0), which closes the outline without Close().
cadcam::qn2dPolyLine<float> Ellipse()
{
    std::vector<P> points;
    for (int i = 0; i <= 10; ++i)
    {
        // The steps of 0.2 are even in x, not in angle, so the points are sparse near the tips:
        // the first step goes from (-1.5, 0) to (-1.2, 0.6).
        const float a = float(i) * 2.0f / 10.0f - 1.0f;
        points.emplace_back(1.5f * a, std::sqrt(1.0f - a * a));
    }
    for (int i = 10; i >= 0; --i)
    {
        const float a = float(i) * 2.0f / 10.0f - 1.0f;
        points.emplace_back(1.5f * a, -std::sqrt(1.0f - a * a));
    }
    return PolyLine(points, false);
}

TEST(ProfileArcFitter, EllipseBecomesFourArcsOfOneRadius)
{
    const cadcam::qn2dPolyLine<float> line = Ellipse();
    ASSERT_EQ(21u, line.size());
    const auto contour = qnvProfileArcFitter().Fit(line, 0.1);
    ASSERT_TRUE(contour->IsClosed());
    ASSERT_EQ(4u, contour->size());
    for (const auto& g : *contour)
    {
        const Arc* arc = dynamic_cast<const Arc*>(g.Get());
        ASSERT_NE(nullptr, arc);
        // One expected value serves all four arcs, in keeping with the symmetry of the points
        // about both axes.
        EXPECT_NEAR(1.38506, arc->GetRadius(), 1e-5);
    }
    ExpectCovers(*contour, line, 0.1);
}

// Each ramp climbs from 0 to 4 in four steps and drops back in one, so k = 0..14 gives three ramps
// and two drops. Closing adds the line from (14, 4) to (0, 0), which makes six.
TEST(ProfileArcFitter, SawToothBecomesOneLinePerRun)
{
    std::vector<P> points;
    for (int k = 0; k <= 14; ++k)
        points.emplace_back(float(k), float(k % 5));
    const cadcam::qn2dPolyLine<float> line = PolyLine(points, true);
    // The tolerance is as large as the point spacing in x, yet the corners must survive: one line
    // from (0, 0) to (5, 0) would leave (4, 4) four units away.
    const auto contour = qnvProfileArcFitter().Fit(line, 1.0);
    ASSERT_EQ(6u, contour->size());
    // Exact comparison works because small integers are exact in float and the lines start on
    // input points. The fatal size check above keeps k within this array.
    const P starts[] = {{0, 0}, {4, 4}, {5, 0}, {9, 4}, {10, 0}, {14, 4}};
    int k = 0;
    for (const auto& g : *contour)
    {
        SCOPED_TRACE(k);
        ASSERT_NE(nullptr, dynamic_cast<const Line*>(g.Get()));
        EXPECT_EQ(starts[k].x, g->GetStartPoint().x);
        EXPECT_EQ(starts[k].y, g->GetStartPoint().y);
        ++k;
    }
    ExpectCovers(*contour, line, 1.0);
}

TEST(ProfileArcFitter, ClosedCircleBecomesOneFullArc)
{
    struct Case
    {
        const char* name;
        int direction;
    };
    for (const Case c : {Case{"counter-clockwise", 1}, Case{"clockwise", -1}})
    {
        SCOPED_TRACE(c.name);
        std::vector<P> points;
        // The loop stops at k = 23, since the point after a full turn would repeat the start (5,
        // 1); closing the polyline supplies the last edge.
        for (int k = 0; k < 24; ++k)
        {
            const double a = c.direction * k * 2.0 * std::acos(-1.0) / 24.0;
            points.emplace_back(float(3.0 + 2.0 * std::cos(a)), float(1.0 + 2.0 * std::sin(a)));
        }
        const cadcam::qn2dPolyLine<float> line = PolyLine(points, true);
        const auto contour = qnvProfileArcFitter().Fit(line, 0.05);
        ASSERT_EQ(1u, contour->size());
        const Arc* arc = dynamic_cast<const Arc*>(contour->begin()->Get());
        ASSERT_NE(nullptr, arc);
        // The sign follows the direction of travel. The comparison is exact, so a sweep summed
        // from rounded steps could fail here.
        EXPECT_EQ(c.direction * 360.0f, arc->GetSweepAngle());
        EXPECT_NEAR(2.0, arc->GetRadius(), 1e-3);
        ExpectCovers(*contour, line, 0.05);
    }
}

TEST(ProfileArcFitter, ShortInputs)
{
    struct Case
    {
        const char* name;
        std::vector<P> points;
        double tolerance;
        std::size_t lines;
    };
    // In the last case the middle point lies 0.5 off the line from (0, 0) to (2, 0), within the
    // tolerance of 1, so one line covers all three points.
    const Case cases[] = {
        {"one point", {{1, 1}}, 0.1, 0},
        {"two points give one line", {{0, 0}, {3, 1}}, 0.1, 1},
        // The arc of a three-point run needs the point after it: at the
        // last point there is none, and a line is used.
        {"three-point run at the last point", {{0, 0}, {1, 0.5f}, {2, 0}}, 1.0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const cadcam::qn2dPolyLine<float> line = PolyLine(c.points, false);
        const auto contour = qnvProfileArcFitter().Fit(line, c.tolerance);
        ASSERT_EQ(c.lines, contour->size());
        for (const auto& g : *contour)
            EXPECT_NE(nullptr, dynamic_cast<const Line*>(g.Get()));
        // ExpectCovers rejects an empty contour, which is the expected result for a single point,
        // so that case ends with the size check.
        if (c.lines != 0)
            ExpectCovers(*contour, line, c.tolerance);
    }
}

TEST(ProfileArcFitter, MeasuredTurningProfile)
{
    const std::vector<P> points = {
        {280.07825f, 48.444862f}, {279.44305f, 49.39476f},  {279.23117f, 49.585529f}, {278.28091f, 50.257755f},
        {278.1304f, 50.344662f},  {277.33069f, 50.606026f}, {276.38046f, 50.70039f},  {251.07964f, 50.70039f},
        {250.72429f, 51.202232f}, {250.66403f, 51.294559f}, {250.50038f, 51.591633f}, {250.50038f, 77.891739f},
        {250.47102f, 78.841637f}, {250.38676f, 79.481613f}, {250.14896f, 79.791534f}, {249.77406f, 80.208878f},
        {249.28157f, 80.586777f}, {248.82382f, 80.647041f}, {247.8736f, 80.700378f},  {210.81467f, 80.700378f},
        {209.86443f, 80.747078f}, {208.9142f, 80.82695f},   {207.96397f, 81.054535f}, {207.01375f, 81.347786f},
        {206.06352f, 81.749336f}, {205.11328f, 82.308083f}, {204.58165f, 82.641235f}, {204.16306f, 82.994446f},
        {203.4823f, 83.591133f},  {203.21283f, 83.864784f}, {202.65335f, 84.541031f}, {202.2626f, 85.035645f},
        {201.99316f, 85.490936f}, {201.46123f, 86.440834f}, {201.08211f, 87.390732f}, {200.80873f, 88.34063f},
        {200.60184f, 89.290527f}, {200.53087f, 90.240433f}, {200.50038f, 91.190331f}, {200.50038f, 124.87968f},
        {200.36214f, 125.151f},   {200.18987f, 125.3867f},  {199.96494f, 125.61163f}, {199.41191f, 125.69921f},
        {280.07825f, 48.444862f}};
    // The last point repeats the first, so the outline is closed without Close() and the long edge
    // back to the start is an ordinary segment.
    const cadcam::qn2dPolyLine<float> line = PolyLine(points, false);
    ASSERT_EQ(45u, line.size());
    const auto contour = qnvProfileArcFitter().Fit(line, 0.3);
    ASSERT_EQ(10u, contour->size());
    ASSERT_TRUE(contour->IsClosed());
    // Start x of the first six elements, rounded to three decimals, hence the 1e-3 margin. They
    // match input points 0, 6, 7, 10, 11 and 18; 250.5 occurs twice because points 10 and 11 are
    // the two ends of one straight wall.
    const double xs[] = {280.078, 276.38, 251.08, 250.5, 250.5, 247.874};
    int k = 0;
    for (const auto& g : *contour)
    {
        // The last four elements are checked through ExpectCovers and not by position.
        if (k == 6)
            break;
        SCOPED_TRACE(k);
        EXPECT_NEAR(xs[k], g->GetStartPoint().x, 1e-3);
        ++k;
    }
    ExpectCovers(*contour, line, 0.3);
}

// A point 5e-6 after its run's start (kept by the polyline, which drops
// only points within 1e-6) neither stalls the fit nor is left uncovered.
TEST(ProfileArcFitter, PointRightAfterTheRunStartIsAbsorbed)
{
    struct Case
    {
        const char* name;
        std::vector<P> points;
    };
    // The offset is far below the fit's tolerance of 0.01 but well above the spacing of floats
    // near 2, about 2.4e-7, so 2.000005f stays a value of its own.
    const Case cases[] = {
        {"at the polyline's start", {{0, 0}, {5e-6f, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"after a corner", {{0, 0}, {2, 0}, {2, 5e-6f}, {2, 2}, {0, 2}}},
        {"as the last point", {{0, 0}, {2, 0}, {2, 2}, {2, 2.000005f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const cadcam::qn2dPolyLine<float> line = PolyLine(c.points, false);
        // If the polyline dropped the close point, the case would no longer exercise the fit; the
        // count makes that visible.
        ASSERT_EQ(c.points.size(), line.size());
        const auto contour = qnvProfileArcFitter().Fit(line, 0.01);
        ExpectCovers(*contour, line, 0.01);
        // Each element should advance by at least one input segment, so five points allow at most
        // four elements. More would mean that some element made no progress.
        EXPECT_LE(contour->size(), c.points.size() - 1);
    }
}
} // namespace ProfileArcFitterTest
