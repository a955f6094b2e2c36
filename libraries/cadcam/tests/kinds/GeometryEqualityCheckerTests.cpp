/*
 * Checks the equality checker visitor. A checker is built around a reference line or arc, the
 * tested geometry sends itself to it through AcceptVisitor, and IsEqual then gives the result of
 * the latest visit. Arcs match on centre and radius alone, lines on their end points in either
 * order, and the other kinds tried here raise the not-implemented error.
 */
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn2dGeometryEqualityChecker.h>

#include <limits>

namespace geometry_equality_checker_tests
{
namespace
{
using namespace geometry_test;

template <typename T> class EqualityCheckerTest : public ::testing::Test
{
};
using CheckerTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(EqualityCheckerTest, CheckerTypes);

template <typename G, typename T>
bool Equal(intersect::qn2dGeometryEqualityChecker<G>& checker, const cadcam::qn2dGeometry<T>& tested)
{
    // Goes through the base class, so the geometry's own kind selects the visitor method.
    tested.AcceptVisitor(checker);
    return checker.IsEqual();
}

TYPED_TEST(EqualityCheckerTest, ArcsCompareCircleOnly)
{
    using T = TypeParam;
    using Arc = cadcam::qn2dArc<T>;
    intersect::qn2dGeometryEqualityChecker<const Arc> checker(Arc(P<T>(1, 2), T(3), T(0), T(90)));
    // No geometry has visited yet, so the result starts as false.
    EXPECT_FALSE(checker.IsEqual());
    // Start and sweep differ from the reference (180 and 20 against 0 and 90), but centre (1, 2)
    // and radius 3 agree.
    EXPECT_TRUE(Equal(checker, Arc(P<T>(1, 2), T(3), T(180), T(20))));
    EXPECT_TRUE(Equal(checker, Arc(P<T>(1, 2), T(3), T(90), T(-90))));
    EXPECT_FALSE(Equal(checker, Arc(P<T>(1, 2), T(3.5), T(0), T(90))));
    EXPECT_FALSE(Equal(checker, Arc(P<T>(1, 2.5), T(3), T(0), T(90))));
    // A line never equals an arc reference, and a failed visit resets the result.
    EXPECT_TRUE(Equal(checker, Arc(P<T>(1, 2), T(3), T(0), T(90))));
    EXPECT_FALSE(Equal(checker, cadcam::qn2dLine<T>(P<T>(4, 2), P<T>(1, 5))));
}

TYPED_TEST(EqualityCheckerTest, LinesCompareEndPointsInEitherOrder)
{
    using T = TypeParam;
    using Line = cadcam::qn2dLine<T>;
    const Line reference(P<T>(0, 0), P<T>(1, 0));
    intersect::qn2dGeometryEqualityChecker<const Line> checker(reference);
    EXPECT_TRUE(Equal(checker, Line(P<T>(0, 0), P<T>(1, 0))));
    EXPECT_TRUE(Equal(checker, Line(P<T>(1, 0), P<T>(0, 0))));
    // The smallest positive value of T, so an end point of (1, tiny) against (1, 0) shows that no
    // tolerance is applied.
    const T tiny = std::numeric_limits<T>::denorm_min();
    EXPECT_FALSE(Equal(checker, Line(P<T>(0, 0), cadcam::qnTPoint2d<T>(T(1), tiny))));
    EXPECT_FALSE(Equal(checker, Line(P<T>(0, 0), P<T>(0, 0))));
    EXPECT_FALSE(Equal(checker, cadcam::qn2dArc<T>(P<T>(0, 0), T(1), T(0), T(90))));

    const T nan = std::numeric_limits<T>::quiet_NaN();
    const Line withNan(cadcam::qnTPoint2d<T>(nan, T(0)), P<T>(1, 0));
    // NaN differs from itself, so even one and the same line object does not match.
    EXPECT_FALSE(intersect::IsSameLine(withNan, withNan));
    EXPECT_TRUE(intersect::IsSameLine(reference, Line(P<T>(1, 0), P<T>(0, 0))));
}

TYPED_TEST(EqualityCheckerTest, OtherKindsAreNotImplemented)
{
    using T = TypeParam;
    intersect::qn2dGeometryEqualityChecker<const cadcam::qn2dLine<T>> lineChecker(
        cadcam::qn2dLine<T>(P<T>(0, 0), P<T>(1, 0)));
    intersect::qn2dGeometryEqualityChecker<const cadcam::qn2dArc<T>> arcChecker(
        cadcam::qn2dArc<T>(P<T>(0, 0), T(1), T(0), T(90)));
    const cadcam::qn2dPoint<T> point(P<T>(0, 0));
    cadcam::qn2dPolyLine<T> polyLine;
    polyLine.AddPoint(P<T>(0, 0));
    polyLine.AddPoint(P<T>(1, 0));
    cadcam::qn2dContour<T> contour;
    contour.AddGeometry(MakeLine<T>(0, 0, 1, 0));
    // Base pointers let one loop drive the three kinds through both checkers.
    const cadcam::qn2dGeometry<T>* others[] = {&point, &polyLine, &contour};
    for (const cadcam::qn2dGeometry<T>* g : others)
    {
        ExpectNotImplemented([&] { g->AcceptVisitor(lineChecker); });
        ExpectNotImplemented([&] { g->AcceptVisitor(arcChecker); });
    }
}
} // namespace
} // namespace geometry_equality_checker_tests
