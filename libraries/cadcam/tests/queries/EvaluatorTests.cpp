// Points from parameters and parameters from points.
#include <testsupport/GeometryBuilders.h>

#include <cadcam/qnGeometryEvaluator.h>

#include <misc/qnConstants.h>

#include <cmath>
#include <limits>

namespace evaluator_tests
{
using namespace cadcam;
using geometry_test::ExpectNotImplemented;
using geometry_test::ExpectPointNear;
using geometry_test::ExpectRootMessage;
using geometry_test::MakeLine;
using geometry_test::P;

namespace
{

// Builds the expected text with the library's own helper, so the tests fix the operation name and
// the reason but not how the two are joined.
std::wstring Message(const char* operation, const wchar_t* text)
{
    return std::wstring(misc::MakeErrorMessage(operation, text));
}

// The length is 2 with the corner at (1, 0), so parameter 0.5 falls exactly on the joint of both
// members.
template <typename T> qn2dContour<T> TwoUnitLines()
{
    qn2dContour<T> c;
    c.AddGeometry(MakeLine<T>(0, 0, 1, 0));
    c.AddGeometry(MakeLine<T>(1, 0, 1, 1));
    return c;
}

// Follows the same path as TwoUnitLines, so both kinds of figure can be checked against the same
// points.
template <typename T> qn2dPolyLine<T> ThreePointPolyLine()
{
    qn2dPolyLine<T> p;
    p.AddPoint(P<T>(0, 0));
    p.AddPoint(P<T>(1, 0));
    p.AddPoint(P<T>(1, 1));
    return p;
}

} // namespace

// The quarter arc around the origin from 0 to 90 degrees: each half is
// evaluated from its nearer end, and t = 2 continues around from the end.
template <typename T> class ArcEvaluationTest : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ArcEvaluationTest, FloatTypes);

TYPED_TEST(ArcEvaluationTest, HalvesFromTheirNearerEnd)
{
    using T = TypeParam;
    // Unit radius around the origin, so the expected point at an angle is simply its cosine and
    // sine.
    const qn2dArc<T> arc(P<T>(0, 0), T(1), T(0), T(90));
    const double tol = std::is_same<T, float>::value ? 1e-6 : 1e-15;
    // One parameter with its expected angle, the end it should be evaluated from and the parameter
    // counted from that end.
    struct Case
    {
        double t;
        double angle;
        bool fromStart;
        double localT;
    };
    // From the start the local parameter is t itself, from the end it is 1 - t: 0.75 becomes 0.25
    // and 2.0 becomes -1.0, which is one more sweep beyond the end, at 180 degrees. The middle,
    // 0.5, belongs to the end half.
    const Case cases[] = {
        {0.25, 22.5, true, 0.25},
        {0.5, 45.0, false, 0.5},
        {0.75, 67.5, false, 0.25},
        {2.0, 180.0, false, -1.0},
        {-1.0, -90.0, true, -1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        const qnTPoint2d<T> p = qnGeometryEvaluator::GetPointFromParameter(arc, static_cast<T>(c.t));
        ExpectPointNear(p, std::cos(c.angle * misc::kDegToRad), std::sin(c.angle * misc::kDegToRad), tol);
        const qnTPoint2d<T> direct =
            c.fromStart ? qnGeometryEvaluator::GetPointFromParameterFromStart(arc, static_cast<T>(c.localT))
                        : qnGeometryEvaluator::GetPointFromParameterFromEnd(arc, static_cast<T>(c.localT));
        // Exact equality is intended: evaluating from the other end may differ in the last bits,
        // so this shows which end was used.
        EXPECT_EQ(p, direct);
        // Through the generic form the same path is taken.
        EXPECT_EQ(qnGeometryEvaluator::GetPointFromParameter(static_cast<const qn2dGeometry<T>&>(arc),
                                                             static_cast<T>(c.t)),
                  p);
    }
}

TYPED_TEST(ArcEvaluationTest, ReversedAndClockwiseArcsRunInTheirDirection)
{
    using T = TypeParam;
    const double tol = std::is_same<T, float>::value ? 1e-6 : 1e-15;
    qn2dArc<T> reversed(P<T>(0, 0), T(1), T(0), T(90));
    // After reversing, the arc starts at 90 degrees and runs down to 0, just like the clockwise
    // one. Parameter 0.25 is therefore at 90 - 22.5 = 67.5 degrees.
    reversed.Reverse();
    const qn2dArc<T> clockwise(P<T>(0, 0), T(1), T(90), T(-90));
    // The cast gives both list entries the same pointer type, without which the type of the braced
    // list could not be deduced.
    for (const qn2dArc<T>* arc : {static_cast<const qn2dArc<T>*>(&reversed), &clockwise})
    {
        ExpectPointNear(qnGeometryEvaluator::GetPointFromParameter(*arc, T(0.25)),
                        std::cos(67.5 * misc::kDegToRad), std::sin(67.5 * misc::kDegToRad), tol);
        ExpectPointNear(qnGeometryEvaluator::GetPointFromParameter(*arc, T(0.75)),
                        std::cos(22.5 * misc::kDegToRad), std::sin(22.5 * misc::kDegToRad), tol);
    }
}

TEST(GeometryEvaluator, ExactEndParametersReturnTheStoredPoints)
{
    // The stored end point (0, 1) differs from the rotated value in its last bits.
    const qn2dArc<double> arc(P<double>(0, 0), P<double>(1, 0), P<double>(0, 1), false);
    // In double the cosine of 90 degrees is about 6e-17 and not 0, so exact equality needs the
    // stored point instead of a computed one.
    EXPECT_EQ(qnGeometryEvaluator::GetPointFromParameter(arc, 1.0), P<double>(0, 1));
    EXPECT_EQ(qnGeometryEvaluator::GetPointFromParameter(arc, 0.0), P<double>(1, 0));
    // Counted from the end, parameter 0 is the end point.
    EXPECT_EQ(qnGeometryEvaluator::GetPointFromParameterFromEnd(arc, 0.0), P<double>(0, 1));
    const qn2dContour<double> c = TwoUnitLines<double>();
    EXPECT_EQ(qnGeometryEvaluator::GetPointFromParameter(c, 1.0), P<double>(1, 1));
}

TEST(GeometryEvaluator, LinesExtrapolateFiguresRefuseOutOfRangeParameters)
{
    const qn2dLine<double> line(P<double>(0, 0), P<double>(10, 0));
    // The line is 10 long, so 1.5 lands 5 beyond its end and -0.5 lands 5 before its start.
    EXPECT_EQ(qnGeometryEvaluator::GetPointFromParameter(line, 1.5), P<double>(15, 0));
    EXPECT_EQ(qnGeometryEvaluator::GetPointFromParameter(line, -0.5), P<double>(-5, 0));

    // The contour and the polyline cover the same stretch as the line, so the refusal comes from
    // the kind of figure and not from its shape.
    qn2dContour<double> contour;
    contour.AddGeometry(MakeLine<double>(0, 0, 10, 0));
    qn2dPolyLine<double> polyLine;
    polyLine.AddPoint(P<double>(0, 0));
    polyLine.AddPoint(P<double>(10, 0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double t;
        const char* contourOperation;
    };
    // The operation named in the message shows which way the walk went: 1.5 is taken from the end,
    // -0.5 from the start. NaN compares false with everything and is expected on the end side.
    const Case cases[] = {
        {1.5, "cadcam::qnGeometryEvaluator::GetContPointFromParameterFromEndTemplate"},
        {-0.5, "cadcam::qnGeometryEvaluator::GetContPointFromParameterFromStartTemplate"},
        {nan, "cadcam::qnGeometryEvaluator::GetContPointFromParameterFromEndTemplate"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        ExpectRootMessage([&] { qnGeometryEvaluator::GetPointFromParameter(contour, c.t); },
                          Message(c.contourOperation, L"Param should be within [0, 1] range"));
        // For polylines one function serves both directions, so the same name is expected in every
        // case.
        ExpectRootMessage([&] { qnGeometryEvaluator::GetPointFromParameter(polyLine, c.t); },
                          Message("cadcam::qnGeometryEvaluator::GetPolyPointFromParameterFromStartOrEndTemplate",
                                  L"Param should be within [0, 1] range"));
    }
}

TEST(GeometryEvaluator, ZeroLengthGeometries)
{
    const qn2dLine<double> line(P<double>(3, 4), P<double>(3, 4));
    // Inside the range a zero-length line still has an answer, its single point. Beyond the range
    // there is no direction to continue in, so the call is refused.
    EXPECT_EQ(qnGeometryEvaluator::GetPointFromParameter(line, 0.5), P<double>(3, 4));
    const std::wstring zeroLength =
        Message("cadcam::qnGeometryEvaluator::GetPointFromParameter", L"Impossible to evaluate zero-length geometry.");
    ExpectRootMessage([&] { qnGeometryEvaluator::GetPointFromParameter(line, 2.0); }, zeroLength);
    // The generic form refuses every parameter, the exact ends included.
    const qn2dGeometry<double>& generic = line;
    for (double t : {0.0, 0.5, 1.0})
        ExpectRootMessage([&] { qnGeometryEvaluator::GetPointFromParameter(generic, t); }, zeroLength);

    // A sweep of 0 degrees gives the arc no length even though its radius is 1.
    const qn2dArc<double> arc(P<double>(0, 0), 1.0, 30.0, 0.0);
    ExpectRootMessage([&] { qnGeometryEvaluator::GetPointFromParameterFromStart(arc, 3.0); },
                      Message("cadcam::qnGeometryEvaluator::GetPointFromParameterFromStart",
                              L"Impossible to evaluate zero-length geometry."));
}

TEST(GeometryEvaluator, ContourAndPolyLineWalks)
{
    const qn2dContour<double> contour = TwoUnitLines<double>();
    // From the end, the second line's window already holds the target: its start point exactly.
    EXPECT_EQ(qnGeometryEvaluator::GetPointFromParameter(contour, 0.5), P<double>(1, 0));
    // A quarter of the length 2 is 0.5 along the first line; 0.75 is 1.5 along, which is 0.5 up
    // the second.
    EXPECT_EQ(qnGeometryEvaluator::GetPointFromParameter(contour, 0.25), P<double>(0.5, 0));
    EXPECT_EQ(qnGeometryEvaluator::GetPointFromParameter(contour, 0.75), P<double>(1, 0.5));

    const qn2dPolyLine<double> polyLine = ThreePointPolyLine<double>();
    EXPECT_EQ(qnGeometryEvaluator::GetPointFromParameter(polyLine, 0.25), P<double>(0.5, 0));
    EXPECT_EQ(qnGeometryEvaluator::GetPointFromParameter(polyLine, 0.75), P<double>(1, 0.5));
    // The corner must come out exactly here too, whichever of the two segments provides it.
    EXPECT_EQ(qnGeometryEvaluator::GetPointFromParameter(polyLine, 0.5), P<double>(1, 0));

    const qn2dContour<float> floatContour = TwoUnitLines<float>();
    // The expected coordinates are exact in float, so no tolerance is needed.
    EXPECT_EQ(qnGeometryEvaluator::GetPointFromParameter(floatContour, 0.75f), P<float>(1, 0.5));
}

TEST(GeometryEvaluator, ContourWalkStaysOnTheContour)
{
    // Longer than 1, so L * s lies beyond L + eps for s accepted within eps of 1.
    qn2dContour<double> contour;
    contour.AddGeometry(MakeLine<double>(1, 1, 11, 1));
    contour.AddGeometry(MakeLine<double>(11, 1, 11, 11));
    // The length is 20, so 1 + 5e-13 asks for a distance 1e-11 past the end. The walk runs out of
    // members and has to return the last point rather than fail or extrapolate.
    EXPECT_EQ(qnGeometryEvaluator::GetContPointFromParameterFromStartTemplate(contour, 1.0 + 5e-13),
              P<double>(11, 11));
    // Counted from the end, a parameter of 1 is the start of the contour, so the walk stops at (1,
    // 1).
    EXPECT_EQ(qnGeometryEvaluator::GetContPointFromParameterFromEndTemplate(contour, 1.0 + 5e-13), P<double>(1, 1));
    EXPECT_EQ(qnGeometryEvaluator::GetContPointFromParameterFromStartTemplate(contour, -5e-13), P<double>(1, 1));
}

TEST(GeometryEvaluator, DegenerateMembersAreSteppedOver)
{
    qn2dContour<double> contour;
    // Zero-length members stand before and after the one real line, so walks from either end meet
    // one first.
    contour.AddGeometry(MakeLine<double>(0, 0, 0, 0));
    contour.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    contour.AddGeometry(MakeLine<double>(1, 0, 1, 0));
    const qnTPoint2d<double> nearStart = qnGeometryEvaluator::GetPointFromParameter(contour, 5e-13);
    // The tolerance of 1e-20 tells 5e-13 from 0: the point must come from the real line and not
    // from the degenerate member before it.
    EXPECT_NEAR(nearStart.x, 5e-13, 1e-20);
    // This walk begins at the end and has to pass the zero-length last member first.
    EXPECT_EQ(qnGeometryEvaluator::GetPointFromParameter(contour, 0.75), P<double>(0.75, 0));
    // The degenerate first member holds the point within the on-geometry tolerance.
    EXPECT_NEAR(qnGeometryEvaluator::GetParameterFromPoint(contour, P<double>(1e-13, 0)), 1e-13, 1e-12);
    // Zero-length members add nothing to the total of 1, so the parameter equals x.
    EXPECT_DOUBLE_EQ(qnGeometryEvaluator::GetParameterFromPoint(contour, P<double>(0.5, 0)), 0.5);
}

TEST(GeometryEvaluator, UnhandledKindsAreNotImplemented)
{
    qn2dClosedContour<double> closed;
    // The second line runs back over the first, so (0.5, 0) lies on both. The first hit counts:
    // 0.5 of a total length of 2 gives 0.25, not 0.75.
    closed.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    closed.AddGeometry(MakeLine<double>(1, 0, 0, 0));
    // Seen through the base type, the evaluator has to go by the actual kind of the object, and a
    // closed contour is not one it handles.
    const qn2dGeometry<double>& g = closed;
    ExpectNotImplemented([&] { qnGeometryEvaluator::GetPointFromParameter(g, 0.3); });
    ExpectNotImplemented([&] { qnGeometryEvaluator::GetParameterFromPoint(g, P<double>(0.5, 0)); });
    // The contour form goes straight to the members.
    EXPECT_DOUBLE_EQ(qnGeometryEvaluator::GetParameterFromPoint(static_cast<const qn2dContour<double>&>(closed),
                                                                P<double>(0.5, 0)),
                     0.25);
    // A point geometry has no length: the zero-length rule comes first.
    const qn2dPoint<double> point(P<double>(1, 1));
    ExpectRootMessage([&] { qnGeometryEvaluator::GetPointFromParameter(point, 0.3); },
                      Message("cadcam::qnGeometryEvaluator::GetPointFromParameter",
                              L"Impossible to evaluate zero-length geometry."));
}

TEST(GeometryEvaluator, ParametersOfPointsOnLines)
{
    const qn2dLine<double> line(P<double>(0, 0), P<double>(10, 0));
    EXPECT_DOUBLE_EQ(qnGeometryEvaluator::GetParameterFromPoint(line, P<double>(2.5, 0)), 0.25);
    ExpectRootMessage([&] { qnGeometryEvaluator::GetParameterFromPoint(line, P<double>(2.5, 3)); },
                      Message("cadcam::qnGeometryEvaluator::GetParameterFromPointTemplate",
                              L"Point is not on the given geometry."));
    // The projection drops the distance of 3 from the line and keeps the position along it, 2.5 of
    // 10.
    EXPECT_DOUBLE_EQ(qnGeometryEvaluator::GetProjectionPointParameter(line, P<double>(2.5, 3)), 0.25);
    // The result is not limited to the range 0 to 1: 15 of 10 gives 1.5.
    EXPECT_DOUBLE_EQ(qnGeometryEvaluator::GetProjectionPointParameter(line, P<double>(15, 7)), 1.5);
}

// The allowed distance grows with the coordinates but has a lower bound. At x = 1e6 the limit lies
// between 0.9e-6 and 1.1e-6, about 1e-12 times x. At x = 0.5 that factor alone would give 5e-13,
// yet 0.9e-12 is still accepted, so the limit stays near 1e-12.
TEST(GeometryEvaluator, OnGeometryToleranceScalesWithThePoint)
{
    const qn2dLine<double> far(P<double>(0, 0), P<double>(2e6, 0));
    const qn2dLine<double> near(P<double>(-1, 0), P<double>(1, 0));
    struct Case
    {
        const qn2dLine<double>* line;
        double x;
        double y;
        bool on;
    };
    const Case cases[] = {
        {&far, 1e6, 0.9e-6, true},
        {&far, 1e6, 1.1e-6, false},
        {&near, 0.5, 0.9e-12, true},
        {&near, 0.5, 1.1e-12, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.y);
        bool on = true;
        try
        {
            // The parameter itself is of no interest; whether the call throws tells if the point
            // counts as on the line.
            qnGeometryEvaluator::GetParameterFromPoint(*c.line, P<double>(c.x, c.y));
        }
        catch (const misc::qnException&)
        {
            on = false;
        }
        EXPECT_EQ(on, c.on);
    }
}

TEST(GeometryEvaluator, ArcParametersAndProjections)
{
    const qn2dArc<double> ccw(P<double>(0, 0), 1.0, 0.0, 90.0);
    const qn2dArc<double> cw(P<double>(0, 0), 1.0, 90.0, -90.0);
    auto at = [](double degrees)
    { return P<double>(std::cos(degrees * misc::kDegToRad), std::sin(degrees * misc::kDegToRad)); };
    EXPECT_NEAR(qnGeometryEvaluator::GetParameterFromPoint(ccw, at(45)), 0.5, 1e-14);
    // The angle is divided by the sweep, so 180 degrees on a sweep of 90 gives 2.
    EXPECT_NEAR(qnGeometryEvaluator::GetProjectionPointParameter(ccw, at(180)), 2.0, 1e-14);
    // Just before the start means almost a full turn ahead, near 3.99, and not a small negative
    // parameter.
    EXPECT_NEAR(qnGeometryEvaluator::GetProjectionPointParameter(ccw, at(359)), 359.0 / 90.0, 1e-12);
    EXPECT_NEAR(qnGeometryEvaluator::GetParameterFromPoint(cw, at(45)), 0.5, 1e-14);
    // Measured clockwise from 90 degrees, the point at 180 is 270 degrees away, which is three
    // sweeps of 90.
    EXPECT_NEAR(qnGeometryEvaluator::GetProjectionPointParameter(cw, at(180)), 3.0, 1e-14);
    // Distance from the circle plays no role in the projection.
    EXPECT_NEAR(qnGeometryEvaluator::GetProjectionPointParameter(ccw, P<double>(5, 5)), 0.5, 1e-14);
    // The arc's own end point must give exactly 1, without rounding from the angle computation.
    EXPECT_EQ(qnGeometryEvaluator::GetProjectionPointParameter(ccw, ccw.GetEndPoint()), 1.0);
}

TEST(GeometryEvaluator, ParametersAndLengthsOnContoursAndPolyLines)
{
    const qn2dContour<double> contour = TwoUnitLines<double>();
    EXPECT_DOUBLE_EQ(qnGeometryEvaluator::GetParameterFromPoint(contour, P<double>(1, 0.5)), 0.75);
    EXPECT_DOUBLE_EQ(qnGeometryEvaluator::GetParameterFromPoint(contour, P<double>(0.5, 0)), 0.25);
    // The corner belongs to both lines, and either way the length up to it is 1 of 2.
    EXPECT_EQ(qnGeometryEvaluator::GetParameterFromPoint(contour, P<double>(1, 0)), 0.5);
    EXPECT_EQ(qnGeometryEvaluator::GetContourLengthFromEndToPointTemplate(contour, P<double>(1, 0)), 1.0);
    // The whole first line counts 1, and 0.25 of the second is added.
    EXPECT_EQ(qnGeometryEvaluator::GetContourLengthFromStartToPointTemplate(contour, P<double>(1, 0.25)), 1.25);
    ExpectRootMessage(
        [&] { qnGeometryEvaluator::GetContourLengthFromStartToPointTemplate(contour, P<double>(0.5, 0.5)); },
        Message("cadcam::qnGeometryEvaluator::GetContourLengthFromStartToPointTemplate",
                L"Point is not on the given geometry."));

    const qn2dPolyLine<double> polyLine = ThreePointPolyLine<double>();
    // The flag selects the end to measure from: true is the start, false the end. The first point
    // is therefore 0 away from one and the full length of 2 from the other.
    EXPECT_EQ(qnGeometryEvaluator::GetPolyLengthFromStartOrEndToPointTemplate(polyLine, P<double>(0, 0), true), 0.0);
    EXPECT_EQ(qnGeometryEvaluator::GetPolyLengthFromStartOrEndToPointTemplate(polyLine, P<double>(0, 0), false), 2.0);
    EXPECT_DOUBLE_EQ(qnGeometryEvaluator::GetParameterFromPoint(static_cast<const qn2dGeometry<double>&>(polyLine),
                                                                P<double>(1, 0.5)),
                     0.75);
    ExpectRootMessage(
        [&] { qnGeometryEvaluator::GetPolyLengthFromStartOrEndToPointTemplate(polyLine, P<double>(2, 2), true); },
        Message("cadcam::qnGeometryEvaluator::GetPolyLengthFromStartOrEndToPointTemplate",
                L"Point is not on the given geometry."));

    // On a contour ending where it begins, the common point is its start.
    qn2dContour<double> loop = TwoUnitLines<double>();
    // The closing line leads back to the origin, so that point is both the start and the end. The
    // expected parameter is 0 and not 1.
    loop.AddGeometry(MakeLine<double>(1, 1, 0, 0));
    EXPECT_EQ(qnGeometryEvaluator::GetParameterFromPoint(loop, P<double>(0, 0)), 0.0);
}
} // namespace evaluator_tests
