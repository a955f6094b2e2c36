#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn2dReflector.h>
#include <cadcam/qn2dTranslator.h>

namespace reflect_translate_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dArc;
using cadcam::qn2dContour;
using cadcam::qn2dLine;
using cadcam::qn2dPolyLine;
using cadcam::qn2dReflector;
using cadcam::qn2dTranslator;
using Point = cadcam::qnTPoint2d<double>;

void ExpectNear(const Point& actual, const Point& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
}

TEST(Reflector, LineAndArcThroughTheOrigin)
{
    const auto line = qn2dReflector::ReflectLine(qn2dLine<double>(Point(1, 2), Point(3, 4)));
    EXPECT_EQ(line->GetStartPoint(), Point(-1, -2));
    EXPECT_EQ(line->GetEndPoint(), Point(-3, -4));

    const auto arc = qn2dReflector::ReflectArc(qn2dArc<double>(Point(1, 0), 1.0, 0.0, 90.0));
    EXPECT_EQ(arc->GetCenter(), Point(-1, 0));
    EXPECT_DOUBLE_EQ(arc->GetStartAngle(), 180.0);
    EXPECT_DOUBLE_EQ(arc->GetSweepAngle(), 90.0);
    ExpectNear(arc->GetStartPoint(), Point(-2, 0));
    ExpectNear(arc->GetEndPoint(), Point(-1, -1));

    const auto clockwise = qn2dReflector::ReflectArc(qn2dArc<double>(Point(0, 0), 2.0, 270.0, -45.0));
    EXPECT_DOUBLE_EQ(clockwise->GetStartAngle(), 90.0);
    EXPECT_DOUBLE_EQ(clockwise->GetSweepAngle(), -45.0);
}

TEST(Reflector, ContourPieceByPieceAndUnsupportedKinds)
{
    qn2dContour<double> contour;
    contour.AddGeometry(MakeLine<double>(0, 0, 2, 0));
    contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(
        new qn2dArc<double>(Point(2, 1), 1.0, 270.0, 90.0)));
    const auto reflected = qn2dReflector::Reflect(contour);
    const auto& result = dynamic_cast<const qn2dContour<double>&>(*reflected);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_NE(result.begin()->Get(), contour.begin()->Get());
    ExpectNear(result.GetStartPoint(), Point(0, 0));
    ExpectNear(result.GetEndPoint(), Point(-3, -1));
    EXPECT_TRUE(result.IsContinuous(1e-12));
    // The source is untouched.
    ExpectNear(contour.GetEndPoint(), Point(3, 1));

    qn2dPolyLine<double> polyLine;
    polyLine.AddPoint(Point(0, 0));
    polyLine.AddPoint(Point(1, 0));
    ExpectNotImplemented([&] { qn2dReflector::Reflect(polyLine); });
    contour.AddGeometry(
        misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new qn2dPolyLine<double>(polyLine)));
    ExpectNotImplemented([&] { qn2dReflector::Reflect(contour); });
    ExpectNotImplemented([&] { qn2dReflector::Reflect(cadcam::qn2dPoint<double>(Point(1, 1))); });
}

TEST(Translator, EveryKindMovesByTheVector)
{
    const Point v(5, 5);
    qn2dPolyLine<double> polyLine;
    polyLine.PushBackPoint(Point(0, 0));
    polyLine.PushBackPoint(Point(0, 0));
    polyLine.PushBackPoint(Point(1, 0));
    const auto moved = qn2dTranslator::TranslatePolyLine(polyLine, v);
    EXPECT_EQ(moved->GetPoints(), (std::vector<Point>{{5, 5}, {6, 5}}));
    EXPECT_TRUE(qn2dTranslator::TranslatePolyLine(qn2dPolyLine<double>(), v)->empty());
    const auto viaVisitor = qn2dTranslator::Translate(polyLine, v);
    EXPECT_EQ(dynamic_cast<const qn2dPolyLine<double>&>(*viaVisitor).size(), 2u);

    qn2dArc<double> reversed(Point(0, 0), 1.0, 0.0, 90.0);
    reversed.Reverse();
    const auto arc = qn2dTranslator::TranslateArc(reversed, Point(1, 2));
    EXPECT_EQ(arc->GetCenter(), Point(1, 2));
    ExpectNear(arc->GetStartPoint(), Point(1, 3));
    ExpectNear(arc->GetEndPoint(), Point(2, 2));
    EXPECT_DOUBLE_EQ(arc->GetSweepAngle(), -90.0);

    qn2dContour<double> contour;
    contour.AddGeometry(MakeLine<double>(0, 0, 1, 1));
    contour.AddGeometry(MakeLine<double>(1, 1, 2, 0));
    const auto contourMoved = qn2dTranslator::TranslateContour(contour, Point(-1, 0));
    EXPECT_EQ(contourMoved->GetStartPoint(), Point(-1, 0));
    EXPECT_EQ(contourMoved->GetEndPoint(), Point(1, 0));
    EXPECT_EQ(contour.GetStartPoint(), Point(0, 0));
    ExpectNotImplemented([&] { qn2dTranslator::Translate(cadcam::qn2dPoint<double>(Point(1, 1)), v); });
}

TEST(ShiftLineAlongNormal, MovesEachEndToTheLeftByItsOffset)
{
    qn2dLine<double> line(Point(0, 0), Point(2, 0));
    line.GetBoundingBox();
    cadcam::ShiftLineAlongNormal(line, 1.0, 3.0);
    EXPECT_EQ(line.GetStartPoint(), Point(0, 1));
    EXPECT_EQ(line.GetEndPoint(), Point(2, 3));
    EXPECT_EQ(line.GetBoundingBox().max, Point(2, 3));

    qn2dLine<double> right(Point(0, 0), Point(2, 0));
    cadcam::ShiftLineAlongNormal(right, -1.0, -1.0);
    EXPECT_EQ(right.GetStartPoint(), Point(0, -1));
    EXPECT_EQ(right.GetEndPoint(), Point(2, -1));

    qn2dLine<float> diagonal(cadcam::qnTPoint2d<float>(0, 0), cadcam::qnTPoint2d<float>(3, 4));
    cadcam::ShiftLineAlongNormal(diagonal, 5.0f, 5.0f);
    EXPECT_FLOAT_EQ(diagonal.GetStartPoint().x, -4.0f);
    EXPECT_FLOAT_EQ(diagonal.GetStartPoint().y, 3.0f);

    qn2dLine<double> point(Point(1, 1), Point(1, 1));
    ExpectCadcamCode([&] { cadcam::ShiftLineAlongNormal(point, 1.0, 1.0); },
                     cadcam::kCantNormalizeNullVector);
    EXPECT_EQ(point.GetStartPoint(), Point(1, 1));
}
} // namespace
} // namespace reflect_translate_tests
