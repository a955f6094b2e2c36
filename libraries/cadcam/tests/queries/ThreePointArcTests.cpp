#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qnThreePointArc.h>

#include <misc/qnConstants.h>
#include <misc/qnRangeException.h>

#include <cmath>

namespace
{
using namespace geometry_test;
using cadcam::qnTPoint2d;

template <typename T> class ThreePointArcTest : public ::testing::Test
{
};
using ArcTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ThreePointArcTest, ArcTypes);

template <typename T> double Tol()
{
    return std::is_same<T, float>::value ? 1e-5 : 1e-12;
}

template <typename T> void ExpectNear(const qnTPoint2d<T>& actual, double x, double y, double tolerance)
{
    EXPECT_NEAR(double(actual.x), x, tolerance);
    EXPECT_NEAR(double(actual.y), y, tolerance);
}

TYPED_TEST(ThreePointArcTest, CircleCenter)
{
    using T = TypeParam;
    ExpectNear(cadcam::GetCircleCenter(P<T>(1, 0), P<T>(0, 1), P<T>(-1, 0)), 0, 0, Tol<T>());
    ExpectNear(cadcam::GetCircleCenter(P<T>(3, 7), P<T>(8, 2), P<T>(3, -3)), 3, 2, 10 * Tol<T>());
    ExpectRootMessage([] { cadcam::GetCircleCenter(P<T>(0, 0), P<T>(1, 1), P<T>(2, 2)); },
                      L"GetCircleCenter trough tree points failed.");
    ExpectRootMessage([] { cadcam::GetCircleCenter(P<T>(0, 0), P<T>(1, 1), P<T>(0, 0)); },
                      L"GetCircleCenter trough tree points failed.");
    // A = B: the first bisector has no length and its start, the midpoint, is the answer.
    EXPECT_EQ(cadcam::GetCircleCenter(P<T>(1, 1), P<T>(1, 1), P<T>(5, 3)), P<T>(1, 1));
}

TYPED_TEST(ThreePointArcTest, ArcThroughThreePoints)
{
    using T = TypeParam;
    const auto ccw = cadcam::MakeArcThroughThreePoints(P<T>(1, 0), P<T>(0, 1), P<T>(-1, 0));
    ExpectNear(ccw->GetCenter(), 0, 0, Tol<T>());
    EXPECT_NEAR(double(ccw->GetRadius()), 1.0, Tol<T>());
    EXPECT_NEAR(double(ccw->GetStartAngle()), 0.0, 1e-4);
    EXPECT_NEAR(double(ccw->GetSweepAngle()), 180.0, 1e-4);
    EXPECT_EQ(ccw->GetStartPoint(), P<T>(1, 0));
    EXPECT_EQ(ccw->GetEndPoint(), P<T>(-1, 0));

    const auto cw = cadcam::MakeArcThroughThreePoints(P<T>(-1, 0), P<T>(0, 1), P<T>(1, 0));
    EXPECT_NEAR(double(cw->GetSweepAngle()), -180.0, 1e-4);
    EXPECT_NEAR(double(cw->GetStartAngle()), 180.0, 1e-4);

    // The middle point decides the way round: the long way through (0, -1).
    const auto longWay = cadcam::MakeArcThroughThreePoints(P<T>(1, 0), P<T>(0, -1), P<T>(0, 1));
    EXPECT_NEAR(double(longWay->GetSweepAngle()), -270.0, 1e-4);

    const auto full = cadcam::MakeArcThroughThreePoints(P<T>(1, 0), P<T>(3, 0), P<T>(1, 0));
    EXPECT_EQ(full->GetCenter(), P<T>(2, 0));
    EXPECT_EQ(full->GetRadius(), T(1));
    EXPECT_EQ(full->GetStartAngle(), T(0));
    EXPECT_EQ(full->GetSweepAngle(), T(360));

    const wchar_t* coincide = L"Impossible to create arc through three points where some points coincide.";
    ExpectRootMessage([] { cadcam::MakeArcThroughThreePoints(P<T>(1, 0), P<T>(1, 0), P<T>(-1, 0)); },
                      coincide);
    ExpectRootMessage([] { cadcam::MakeArcThroughThreePoints(P<T>(1, 0), P<T>(-1, 0), P<T>(-1, 0)); },
                      coincide);
    ExpectRootMessage([] { cadcam::MakeArcThroughThreePoints(P<T>(0, 0), P<T>(1, 0), P<T>(2, 0)); },
                      L"GetCircleCenter trough tree points failed.");
}

TEST(ThreePointGeometryTest, LinesArcsAndNothing)
{
    using cadcam::MakeGeometryThroughThreePoints;
    struct Case
    {
        const char* name;
        qnTPoint2d<double> s, m, e;
        geometry_test::Slot kind;
    };
    const Case cases[] = {
        {"collinear, middle between", P<double>(0, 0), P<double>(1, 0), P<double>(2, 0), Slot::Line},
        {"collinear, middle beyond", P<double>(0, 0), P<double>(3, 0), P<double>(2, 0), Slot::None},
        {"collinear, middle before", P<double>(0, 0), P<double>(-1, 0), P<double>(2, 0), Slot::None},
        {"too flat", P<double>(0, 0), P<double>(1, 1e-9), P<double>(2, 0), Slot::Line},
        {"all equal", P<double>(0, 0), P<double>(0, 0), P<double>(0, 0), Slot::None},
        {"half circle", P<double>(1, 0), P<double>(0, 1), P<double>(-1, 0), Slot::Arc},
        {"full circle", P<double>(1, 0), P<double>(3, 0), P<double>(1, 0), Slot::Arc},
        // Collinear by the band, so the coinciding middle makes a line, not an error.
        {"middle on the start", P<double>(1, 0), P<double>(1, 0), P<double>(2, 0), Slot::Line},
    };
    for (const Case& c : cases)
    {
        const misc::qnAutoPointer<cadcam::qn2dGeometry<double>> g =
            MakeGeometryThroughThreePoints(c.s, c.m, c.e);
        if (c.kind == Slot::None)
        {
            EXPECT_TRUE(g.IsNull()) << c.name;
            continue;
        }
        ASSERT_FALSE(g.IsNull()) << c.name;
        EXPECT_EQ(ConstSlotOf(*g), c.kind) << c.name;
        if (c.s == c.e)
            continue;
        EXPECT_EQ(g->GetStartPoint(), c.s) << c.name;
        EXPECT_EQ(g->GetEndPoint(), c.e) << c.name;
    }
}

TYPED_TEST(ThreePointArcTest, TangentDirections)
{
    using T = TypeParam;
    using Calc = cadcam::qn2dGeometryTangentCalc<T>;
    const double tol = 10 * Tol<T>();
    const cadcam::qn2dLine<T> line(P<T>(0, 0), P<T>(3, 4));
    for (const T t : {T(0), T(0.3), T(1)})
        EXPECT_EQ(Calc::GetDirection(line, t), P<T>(3, 4));

    const cadcam::qn2dArc<T> arc(P<T>(0, 0), T(2), T(0), T(90));
    ExpectNear(Calc::GetDirection(arc, T(0)), 0, 2, tol);
    ExpectNear(Calc::GetDirection(arc, T(1)), -2, 0, tol);
    typename Calc::qnDirectionCalcVisitor half(T(0.5));
    arc.AcceptVisitor(half);
    ExpectNear(half.GetDirection(), -std::sqrt(2.0), std::sqrt(2.0), tol);
    // From t = 0.5 on, the tangent segment ends at the point.
    ExpectNear(half.GetTangentLine().GetEndPoint(), std::sqrt(2.0), std::sqrt(2.0), tol);
    typename Calc::qnDirectionCalcVisitor early(T(0.25));
    arc.AcceptVisitor(early);
    ExpectNear(early.GetTangentLine().GetStartPoint(), 2 * std::cos(misc::kPi / 8),
               2 * std::sin(misc::kPi / 8), tol);

    cadcam::qn2dArc<T> reversed(arc);
    reversed.Reverse();
    ExpectNear(Calc::GetDirection(reversed, T(0)), 2, 0, tol);
    ExpectNear(Calc::GetDirection(reversed, T(0.5)), std::sqrt(2.0), -std::sqrt(2.0), tol);

    EXPECT_THROW(typename Calc::qnDirectionCalcVisitor(T(1.5)), misc::qnRangeException<T>);
    EXPECT_THROW(typename Calc::qnDirectionCalcVisitor(T(-0.1)), misc::qnRangeException<T>);
    cadcam::qn2dPolyLine<T> polyLine;
    polyLine.AddPoint(P<T>(0, 0));
    polyLine.AddPoint(P<T>(1, 0));
    ExpectNotImplemented([&] { Calc::GetDirection(polyLine, T(0.5)); });
    ExpectNotImplemented([&] { Calc::GetDirection(cadcam::qn2dPoint<T>(P<T>(0, 0)), T(0.5)); });
}

TYPED_TEST(ThreePointArcTest, ContourTangents)
{
    using T = TypeParam;
    using Calc = cadcam::qn2dGeometryTangentCalc<T>;
    cadcam::qn2dContour<T> contour;
    contour.AddGeometry(MakeLine<T>(0, 0, 1, 0));
    contour.AddGeometry(MakeLine<T>(1, 0, 1, 3));
    // Target length 2: the second member at local parameter 1/3.
    typename Calc::qnDirectionCalcVisitor visitor(T(0.5));
    contour.AcceptVisitor(visitor);
    EXPECT_EQ(visitor.GetDirection(), P<T>(0, 3));
    EXPECT_EQ(Calc::GetDirection(contour, T(0)), P<T>(1, 0));
    EXPECT_EQ(Calc::GetDirection(contour, T(1)), P<T>(0, 3));
    // The joint itself belongs to the first member.
    EXPECT_EQ(Calc::GetDirection(contour, T(0.25)), P<T>(1, 0));

    ExpectRootMessage([] { Calc::GetDirection(cadcam::qn2dContour<T>(), T(0.5)); },
                      L"Can't determine tangent for empty contour");
    cadcam::qn2dContour<T> holed;
    holed.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<T>>());
    ExpectRootMessage([&] { Calc::GetDirection(holed, T(0)); }, L"Accessing QN_NULL pointer");
}
} // namespace
