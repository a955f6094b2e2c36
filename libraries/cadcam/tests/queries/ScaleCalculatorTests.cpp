/*
 * Checks that GetGeometryScale gives the largest absolute coordinate found in a geometry, in float
 * and in double. Lines and polylines are measured by their points, arcs by centre and radius, and
 * contours by the largest value among their members, however nested. The expected values are
 * exactly representable in both types, which is why they are compared without a tolerance. NaN
 * must survive the search for the maximum, and a closed contour must be reported as not
 * implemented.
 */
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qnScaleCalculator.h>

#include <cmath>
#include <limits>

namespace scale_calculator_tests
{
namespace
{
using namespace geometry_test;
using cadcam::GetGeometryScale;

template <typename T> class ScaleCalculatorTest : public ::testing::Test
{
};
using ScaleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ScaleCalculatorTest, ScaleTypes);

TYPED_TEST(ScaleCalculatorTest, EveryKind)
{
    using T = TypeParam;
    const cadcam::qn2dLine<T> line(P<T>(-3, 2), P<T>(1, -5));
    // The largest of 3, 2, 1 and 5; the sign is ignored.
    EXPECT_EQ(GetGeometryScale(line), T(5));

    // The bound holds whatever part of the circle the arc covers.
    const cadcam::qn2dArc<T> arc(P<T>(10, -20), T(1), T(200), T(-30));
    // The centre's largest coordinate plus the radius: 20 + 1. The arc itself runs from 200 to 170
    // degrees and never comes near y = -21, so this is an upper bound and not the exact extent.
    EXPECT_EQ(GetGeometryScale(arc), T(21));

    cadcam::qn2dPolyLine<T> polyLine;
    // Without points there is nothing to measure and the scale is 0.
    EXPECT_EQ(GetGeometryScale(polyLine), T(0));
    polyLine.AddPoint(P<T>(0.5, 0.25));
    polyLine.AddPoint(P<T>(-0.75, 0));
    EXPECT_EQ(GetGeometryScale(polyLine), T(0.75));

    cadcam::qn2dContour<T> contour;
    EXPECT_EQ(GetGeometryScale(contour), T(0));
    contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<T>>(new cadcam::qn2dLine<T>(line)));
    contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<T>>(new cadcam::qn2dArc<T>(arc)));
    EXPECT_EQ(GetGeometryScale(contour), T(21));

    EXPECT_EQ(GetGeometryScale(cadcam::qn2dPoint<T>(P<T>(0, 0))), T(0));
    EXPECT_EQ(GetGeometryScale(cadcam::qn2dPoint<T>(P<T>(2, -7))), T(7));
}

TYPED_TEST(ScaleCalculatorTest, NestedContourAndNaN)
{
    using T = TypeParam;
    cadcam::qn2dContour<T> inner;
    // The largest value, 9, sits one level down, so the outer contour has to descend into its
    // member.
    inner.AddGeometry(MakeLine<T>(0, 0, -9, 1));
    cadcam::qn2dContour<T> outer;
    outer.AddGeometry(MakeLine<T>(0, 0, 1, 1));
    outer.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<T>>(new cadcam::qn2dContour<T>(inner)));
    EXPECT_EQ(GetGeometryScale(outer), T(9));

    const T nan = std::numeric_limits<T>::quiet_NaN();
    cadcam::qn2dPolyLine<T> polyLine;
    polyLine.AddPoint(P<T>(1, 1));
    // NaN stands between two ordinary points: a plain comparison with the later 5 could lose it,
    // yet the result must stay NaN.
    polyLine.AddPoint(cadcam::qnTPoint2d<T>(nan, T(0)));
    polyLine.AddPoint(P<T>(5, 5));
    EXPECT_TRUE(std::isnan(GetGeometryScale(polyLine)));
}

TEST(ScaleCalculatorTest, ClosedContourIsNotImplemented)
{
    cadcam::qn2dContour<double> source;
    source.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    const cadcam::qn2dClosedContour<double> closed(source);
    ExpectNotImplemented([&] { GetGeometryScale(closed); });

    cadcam::qn2dContour<double> holder;
    holder.AddGeometry(
        misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new cadcam::qn2dClosedContour<double>(source)));
    // The refusal also has to come through when the closed contour is a member of an open one.
    ExpectNotImplemented([&] { GetGeometryScale(holder); });
}
} // namespace
} // namespace scale_calculator_tests
