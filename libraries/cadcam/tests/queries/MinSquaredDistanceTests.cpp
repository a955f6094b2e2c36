// Squared distances from a point to segments, lines, arcs, polylines and contours.
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qnMinSquaredDistance.h>

#include <cmath>
#include <random>

namespace min_squared_distance_tests
{
using namespace cadcam;
using geometry_test::ExpectNotImplemented;
using geometry_test::ExpectRootMessage;
using geometry_test::MakeLine;
using geometry_test::P;

TEST(MinSquaredDistance, ClosestPointOnSegment)
{
    struct Case
    {
        double px, py;
        double t;
        double cx, cy;
        double d2;
    };
    // The point (2, 1) projects to parameter 2 on the segment from (0, 0) to (1, 0). It is clamped
    // to 1, so the closest point is (1, 0) and the squared distance 1 + 1 = 2. The second case
    // clamps to 0 in the same way, and the third projects inside.
    const Case cases[] = {
        {2, 1, 1.0, 1, 0, 2.0},
        {-1, 1, 0.0, 0, 0, 2.0},
        {0.5, 3, 0.5, 0.5, 0, 9.0},
    };
    for (const Case& c : cases)
    {
        // The start value lies outside 0 to 1, so a call that never writes t cannot pass.
        double t = -7;
        qnTPoint2d<double> closest;
        const double d2 = qnMinSquaredDistance::GetClosestPointOnSegment(P<double>(c.px, c.py), P<double>(0, 0),
                                                                         P<double>(1, 0), t, closest);
        // Exact comparison works here because these inputs and results have exact binary values.
        EXPECT_EQ(t, c.t);
        EXPECT_EQ(closest, P<double>(c.cx, c.cy));
        EXPECT_EQ(d2, c.d2);
    }
    // A degenerate segment gives its point without dividing.
    float t = -7;
    qnTPoint2d<float> closest;
    EXPECT_EQ(qnMinSquaredDistance::GetClosestPointOnSegment(P<float>(3, 4), P<float>(0, 0), P<float>(0, 0), t, closest),
              25.0f);
    // Dividing by the zero squared length would have given NaN, which equals nothing, so this
    // check would fail.
    EXPECT_EQ(t, 0.0f);
}

TEST(MinSquaredDistance, UnboundedLine)
{
    double t;
    qnTPoint2d<double> foot;
    // The same point as in the first segment case, but nothing is clamped here: the parameter
    // stays 2, the foot is (2, 0) and the squared distance is 1 instead of 2.
    EXPECT_EQ(qnMinSquaredDistance::CalculateToLine(P<double>(2, 1), P<double>(0, 0), P<double>(1, 0), t, foot), 1.0);
    EXPECT_EQ(t, 2.0);
    EXPECT_EQ(foot, P<double>(2, 0));
    // Two equal points give no direction, so this query throws, unlike the segment query, which
    // answers with the point.
    ExpectRootMessage(
        [&] { qnMinSquaredDistance::CalculateToLine(P<double>(2, 1), P<double>(1, 1), P<double>(1, 1), t, foot); },
        L"cadcam::qnMinSquaredDistance::CalculateToLine: Impossible to calculate distance to degenerate line");
}

TEST(MinSquaredDistance, Arcs)
{
    qn2dArc<double> quarter(P<double>(0, 0), 1.0, 0.0, 90.0);
    // Built like the quarter arc and then turned round, while the clockwise arc below gets its
    // direction from a negative sweep. All three cover the same quarter circle, so the point (2,
    // 2) has parameter 0.5 on each of them.
    qn2dArc<double> reversed(P<double>(0, 0), 1.0, 0.0, 90.0);
    reversed.Reverse();
    const qn2dArc<double> clockwise(P<double>(0, 0), 1.0, 90.0, -90.0);
    struct Case
    {
        // Points at the local arcs above, which have to outlive the table.
        const qn2dArc<double>* arc;
        double px, py;
        double t;
        double d2;
    };
    // The point (2, 2) is 2 * sqrt(2) from the centre and the radius is 1, so the squared distance
    // is about 3.343.
    const double inside = (1 - 2 * std::sqrt(2.0)) * (1 - 2 * std::sqrt(2.0));
    // From (0, -2) the start (1, 0) is at 1 + 4 = 5 and the end (0, 1) at 9, so the start wins.
    // From (-2, -2) both ends are at 13.
    const Case cases[] = {
        {&quarter, 2, 2, 0.5, inside},
        {&quarter, 0, -2, 0.0, 5.0},
        // Equally far from both ends: the end point wins.
        {&quarter, -2, -2, 1.0, 13.0},
        {&reversed, 2, 2, 0.5, inside},
        {&clockwise, 2, 2, 0.5, inside},
    };
    for (const Case& c : cases)
    {
        double t;
        qnTPoint2d<double> closest;
        const double d2 = qnMinSquaredDistance::CalculateToGeometry(P<double>(c.px, c.py), *c.arc, t, closest);
        EXPECT_NEAR(t, c.t, 1e-15);
        EXPECT_NEAR(d2, c.d2, 1e-12);
        // Ties the returned point to the returned distance, so the table needs no coordinates for
        // the closest point.
        EXPECT_NEAR((closest - P<double>(c.px, c.py)).GetLength2(), c.d2, 1e-12);
    }
    // No sweep: the start point.
    const qn2dArc<double> flat(P<double>(0, 0), 1.0, 0.0, 0.0);
    double t = -1;
    qnTPoint2d<double> closest;
    // The arc is only its start point (1, 0), which is 2 away from (3, 0), so the squared distance
    // is 4.
    EXPECT_EQ(qnMinSquaredDistance::CalculateToGeometry(P<double>(3, 0), flat, t, closest), 4.0);
    EXPECT_EQ(t, 0.0);
}

// Without the nearest point: the same squared distance and parameter, bit for
// bit, inside the sweep, beyond either end, on the circle and at the centre.
TEST(MinSquaredDistance, ArcsWithoutPointGiveTheSameDistanceAndParameter)
{
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
    std::uniform_real_distribution<double> angle(0.0, 360.0);
    for (int round = 0; round < 400; ++round)
    {
        // The sweep repeats every 7 rounds and the reversal below every 5. As 7 and 5 share no
        // factor, each sweep is met both reversed and not reversed. The modulus 7 has to match the
        // length of this array.
        const double sweeps[] = {-350.0, -90.0, -1e-13, 0.0, 37.5, 180.0, 360.0};
        // The radius lies between 0.1 and 3.1, so it is never zero.
        qn2dArc<double> arc(P<double>(coordinate(random), coordinate(random)), 0.1 + std::fabs(coordinate(random)),
                            angle(random), sweeps[round % 7]);
        if (round % 5 == 0)
            arc.Reverse();
        // Taken after the possible reversal, so the end points belong to the arc as it is tested.
        // The last point lies outside the circle, on the ray from the centre through the start.
        const qnTPoint2d<double> points[] = {P<double>(coordinate(random), coordinate(random)), arc.GetCenter(),
                                             arc.GetStartPoint(), arc.GetEndPoint(),
                                             arc.GetCenter() + (arc.GetStartPoint() - arc.GetCenter()) * 1.5};
        for (const qnTPoint2d<double>& p : points)
        {
            SCOPED_TRACE(::testing::Message() << "round " << round);
            double t = -1.0;
            qnTPoint2d<double> closest;
            const double expected = qnMinSquaredDistance::CalculateToGeometry(p, arc, t, closest);
            // Differs from the start value of t, so the comparison fails if neither call writes
            // its parameter.
            double u = -2.0;
            EXPECT_EQ(qnMinSquaredDistance::CalculateToGeometry(p, arc, u), expected);
            EXPECT_EQ(u, t);
        }
    }
}

TEST(MinSquaredDistance, PolyLinesAndContours)
{
    qn2dPolyLine<double> polyLine;
    polyLine.AddPoint(P<double>(0, 0));
    polyLine.AddPoint(P<double>(1, 0));
    polyLine.AddPoint(P<double>(1, 1));
    qn2dPolyLine<double>::const_iterator start;
    double t;
    qnTPoint2d<double> closest;
    // The nearest point is (1, 0.5) on the second segment. The iterator names the first vertex of
    // that segment, and t is the position within the segment, not along the whole polyline.
    EXPECT_EQ(qnMinSquaredDistance::CalculateToGeometry(P<double>(2, 0.5), polyLine, start, t, closest), 1.0);
    EXPECT_EQ(start, polyLine.begin() + 1);
    EXPECT_EQ(t, 0.5);
    // Equally near the two segments meeting at (1, 0): the earlier one is reported.
    EXPECT_EQ(qnMinSquaredDistance::CalculateToGeometry(P<double>(2, -1), polyLine, start, t, closest), 2.0);
    EXPECT_EQ(start, polyLine.begin());
    // The later segment would have reported the same corner with parameter 0.
    EXPECT_EQ(t, 1.0);

    qn2dPolyLine<double> empty;
    ExpectRootMessage([&] { qnMinSquaredDistance::CalculateToGeometry(P<double>(0, 0), empty, start, t, closest); },
                      L"cadcam::qnMinSquaredDistance::CalculateToGeometry: Impossible to calculate distance to "
                      L"epmty polyline");

    qn2dContour<double> contour;
    contour.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    // Continues from the end of the line at (1, 0) to (2, 1), its angle running from 270 to 360
    // degrees. The point (3, 1) is nearest to that end, which gives distance 1 and parameter 1.
    contour.AddGeometry(misc::qnAutoPointer<qn2dGeometry<double>>(new qn2dArc<double>(P<double>(1, 1), 1.0, 270, 90)));
    EXPECT_NEAR(qnMinSquaredDistance::CalculateToGeometry(P<double>(3, 1), contour), 1.0, 1e-15);
    // The parameter is the nearest member's, the point the nearest point itself.
    EXPECT_NEAR(qnMinSquaredDistance::CalculateToGeometryWithPoint(P<double>(3, 1), contour, t, closest), 1.0, 1e-15);
    EXPECT_NEAR(t, 1.0, 1e-15);
    EXPECT_NEAR(closest.x, 2.0, 1e-15);
    EXPECT_NEAR(closest.y, 1.0, 1e-15);

    const qn2dContour<double> none;
    ExpectRootMessage([&] { qnMinSquaredDistance::CalculateToGeometry(P<double>(0, 0), none); },
                      L"cadcam::qnMinSquaredDistance::CalculateToGeometry: Impossible to calculate distance to "
                      L"empty contour");
    qn2dClosedContour<double> closed;
    closed.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    // The cast makes the call start from the general geometry type. A closed contour has to be
    // reported as not implemented there instead of getting a distance.
    ExpectNotImplemented(
        [&] { qnMinSquaredDistance::CalculateToGeometry(P<double>(0, 0), static_cast<const qn2dGeometry<double>&>(closed)); });
}

TEST(MinSquaredDistance, WithPointOfLinesIsTheEvaluatorsPoint)
{
    const qn2dLine<double> line(P<double>(0.1, 0.7), P<double>(3.3, -2.9));
    double t;
    qnTPoint2d<double> closest;
    qnMinSquaredDistance::CalculateToGeometryWithPoint(P<double>(2, 2), line, t, closest);
    // The expected point uses the weighted form (1 - t) * a + t * b and is compared exactly. The
    // form a + t * (b - a) is equal on paper but can round differently, so changing the formula
    // can break this check.
    EXPECT_EQ(closest, P<double>((1 - t) * 0.1 + t * 3.3, (1 - t) * 0.7 + t * -2.9));
    const qn2dPoint<double> point(P<double>(5, 5));
    // A point has no extent, so the parameter is 0 and the squared distance is 3 * 3 + 4 * 4 = 25.
    EXPECT_EQ(qnMinSquaredDistance::CalculateToGeometryWithPoint(P<double>(2, 1), point, t, closest), 25.0);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(closest, P<double>(5, 5));
}
} // namespace min_squared_distance_tests
