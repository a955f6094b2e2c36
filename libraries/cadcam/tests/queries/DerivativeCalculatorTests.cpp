/*
 * Checks the visitor that yields the directions of travel at the start and end of a 2D geometry.
 * DerivativesOf runs a new calculator over one geometry and returns both directions as plain
 * points, which the tests compare with unit vectors, or with zero where no direction exists.
 * Points and general curves are expected to raise an exception instead.
 */
#include <testsupport/SplitTestSupport.h>

#include <cadcam/qn2dDerivativeCalculator.h>

namespace derivative_calculator_tests
{
namespace
{
using namespace split_test;
using cadcam::qn2dDerivativeCalculator;

struct Directions
{
    Point start;
    Point end;
};

Directions DerivativesOf(const Geometry& g)
{
    // The calculator keeps its results as state, so each geometry gets its own.
    qn2dDerivativeCalculator<double> calculator;
    g.AcceptVisitor(calculator);
    return {calculator.GetStartDerivative().GetPosition(), calculator.GetEndDerivative().GetPosition()};
}

struct DerivativeCase
{
    const char* name;
    GeometryPointer geometry;
    Point start;
    Point end;
};

TEST(DerivativeCalculatorTest, LinesAndArcsAtBothEnds)
{
    GeometryPointer reversed = A(0, 0, 2, 0, 90);
    reversed->Reverse();
    // Directions have unit length whatever the size: the line (3, 4) has length 5 and gives (0.6,
    // 0.8). On a counter-clockwise arc the direction at angle a is (-sin a, cos a), so 0 degrees
    // gives (0, 1) and 90 gives (-1, 0). Clockwise travel flips the sign.
    const DerivativeCase cases[] = {
        {"line", L(0, 0, 3, 4), Point(0.6, 0.8), Point(0.6, 0.8)},
        {"zero-length line", L(1, 1, 1, 1), Point(0, 0), Point(0, 0)},
        {"counter-clockwise quarter", A(0, 0, 2, 0, 90), Point(0, 1), Point(-1, 0)},
        {"clockwise quarter", A(0, 0, 2, 90, -90), Point(1, 0), Point(0, -1)},
        {"reversed counter-clockwise quarter", reversed, Point(1, 0), Point(0, -1)},
        {"arc around an offset centre", A(5, -3, 0.5, 180, 180), Point(0, -1), Point(0, 1)},
    };
    for (const DerivativeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Directions d = DerivativesOf(*c.geometry);
        ExpectPointNear(d.start, c.start.x, c.start.y, 1e-12);
        ExpectPointNear(d.end, c.end.x, c.end.y, 1e-12);
    }
}

TEST(DerivativeCalculatorTest, ContourTakesFirstStartAndLastEnd)
{
    // The arc in the middle starts at (2, 5), away from both lines. The result must not depend on
    // it, nor on the members being connected.
    const Contour contour = MakeContour({L(0, 0, 1, 0), A(1, 5, 1, 0, 90), L(1, 0, 1, 1)});
    const Directions d = DerivativesOf(contour);
    ExpectPointNear(d.start, 1, 0);
    ExpectPointNear(d.end, 0, 1);

    // A nested contour follows the same rule.
    Contour outer = MakeContour({GeometryPointer(new Contour(contour))});
    const Directions nested = DerivativesOf(outer);
    ExpectPointNear(nested.start, 1, 0);
    ExpectPointNear(nested.end, 0, 1);

    // The two lines run up and back down, so the start and end directions are opposite although
    // both ends share one point.
    const cadcam::qn2dClosedContour<double> closed(MakeContour({L(0, 0, 0, 2), L(0, 2, 0, 0)}));
    const Directions c = DerivativesOf(closed);
    ExpectPointNear(c.start, 0, 1);
    ExpectPointNear(c.end, 0, -1);
}

TEST(DerivativeCalculatorTest, DegenerateInputsGiveZero)
{
    // Without members there is nothing to visit, and the result is exactly zero rather than an
    // exception.
    const Directions empty = DerivativesOf(Contour());
    ExpectPointNear(empty.start, 0, 0, 0.0);
    ExpectPointNear(empty.end, 0, 0, 0.0);

    // Polylines of fewer than three points: none, one, and one segment.
    cadcam::qn2dPolyLine<double> polyLine;
    // Each pass checks the polyline before adding its point, so the sizes tested are 0, 1 and 2,
    // and the third point is present once the loop ends.
    for (const Point& p : {Point(2, 2), Point(5, 2), Point(5, 6)})
    {
        SCOPED_TRACE(polyLine.GetPoints().size());
        const Directions d = DerivativesOf(polyLine);
        ExpectPointNear(d.start, 0, 0, 0.0);
        ExpectPointNear(d.end, 0, 0, 0.0);
        polyLine.AddPoint(p);
    }
    ASSERT_EQ(polyLine.GetPoints().size(), 3u);
    ExpectPointNear(DerivativesOf(polyLine).start, 1, 0);
}

TEST(DerivativeCalculatorTest, PolyLineUsesItsFirstAndLastSegments)
{
    cadcam::qn2dPolyLine<double> polyLine;
    polyLine.AddPoint(Point(0, 0));
    polyLine.AddPoint(Point(2, 0));
    polyLine.AddPoint(Point(2, 3));
    Directions d = DerivativesOf(polyLine);
    ExpectPointNear(d.start, 1, 0);
    ExpectPointNear(d.end, 0, 1);

    polyLine.AddPoint(Point(-1, 7));
    d = DerivativesOf(polyLine);
    ExpectPointNear(d.start, 1, 0);
    // The new last segment goes from (2, 3) to (-1, 7), which is (-3, 4) with length 5. The start
    // direction stays as it was.
    ExpectPointNear(d.end, -0.6, 0.8);
}

TEST(DerivativeCalculatorTest, PointsAndCurvesHaveNoDirection)
{
    const cadcam::qn2dPoint<double> point(Point(1, 1));
    geometry_test::ExpectRootMessage([&] { DerivativesOf(point); }, L"Not defined for points");
    // The point is the last member, so it decides the end direction and the whole contour is
    // refused, although its first line has a valid start.
    const Contour withPoint = MakeContour({L(0, 0, 1, 0), GeometryPointer(new cadcam::qn2dPoint<double>(Point(1, 0)))});
    geometry_test::ExpectRootMessage([&] { DerivativesOf(withPoint); }, L"Not defined for points");
    geometry_test::ExpectRootMessage([&] { DerivativesOf(TestCurve()); },
                                     L"Derivative-calc not implemented for 2d-curve");
}
} // namespace
} // namespace derivative_calculator_tests
