#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn2dArcStripCutter.h>
#include <cadcam/qn2dCircleCutter.h>
#include <cadcam/qn2dCutterUtils.h>
#include <cadcam/qn2dRectangleCutter.h>

#include <vector>

namespace cutter_factory_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dArc;
using cadcam::qn2dContour;
using Point = cadcam::qnTPoint2d<double>;
using Utils = intersect::qn2dCutterUtils<double>;
using GeometryPointer = misc::qnAutoPointer<cadcam::qn2dGeometry<double>>;

// Three lines and a closing arc: (0,0) -> (2,0) -> (2,1) -> (0,1), then a half circle back to (0,0).
qn2dContour<double> LinesAndArc()
{
    qn2dContour<double> contour;
    contour.AddGeometry(MakeLine<double>(0, 0, 2, 0));
    contour.AddGeometry(MakeLine<double>(2, 0, 2, 1));
    contour.AddGeometry(MakeLine<double>(2, 1, 0, 1));
    contour.AddGeometry(GeometryPointer(new qn2dArc<double>(Point(0, 0.5), 0.5, 90.0, 180.0)));
    return contour;
}

TEST(CutterFactory, ChoosesTheCutterByKind)
{
    const std::vector<Utils::CutterPointer> cutters = Utils::CreateContourCutters(LinesAndArc(), 0.25);
    ASSERT_EQ(cutters.size(), 4u);
    for (int i = 0; i < 3; ++i)
    {
        const auto* rectangle = dynamic_cast<const intersect::qn2dRectangleCutter<double>*>(cutters[i].Get());
        ASSERT_NE(rectangle, nullptr) << i;
        EXPECT_EQ(rectangle->GetDistance(), 0.25);
    }
    const auto* strip = dynamic_cast<const intersect::qn2dArcStripCutter<double>*>(cutters[3].Get());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetDistance(), 0.25);
    EXPECT_EQ(strip->GetSourceArc().GetRadius(), 0.5);

    intersect::qn2dCutterFactory<double> factory;
    const auto disc =
        Utils::CreateCutter(factory, GeometryPointer(new cadcam::qn2dPoint<double>(Point(3, 4))), 2.0);
    const auto* circle = dynamic_cast<const intersect::qn2dCircleCutter<double>*>(disc.Get());
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->GetCenter(), Point(3, 4));
    EXPECT_EQ(circle->GetRadius(), 2.0);
    // A cutter already handed out survives the factory's next one.
    const auto line = Utils::CreateCutter(factory, MakeLine<double>(0, 0, 1, 0), 1.0);
    EXPECT_EQ(disc.GetRefCount(), 1);
    EXPECT_EQ(circle->GetRadius(), 2.0);
    EXPECT_EQ(factory.cutter, line);
}

TEST(CutterFactory, UnsupportedKindsAndEmptyInputs)
{
    qn2dContour<double> nested;
    nested.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    qn2dContour<double> outer;
    outer.AddGeometry(MakeLine<double>(-1, 0, 0, 0));
    outer.AddGeometry(GeometryPointer(new qn2dContour<double>(nested)));
    ExpectNotImplemented([&] { Utils::CreateContourCutters(outer, 1.0); });
    qn2dContour<double> withPolyLine;
    withPolyLine.AddGeometry(GeometryPointer(new cadcam::qn2dPolyLine<double>()));
    ExpectNotImplemented([&] { Utils::CreateContourCutters(withPolyLine, 1.0); });
    qn2dContour<double> withNull;
    withNull.AddGeometry(GeometryPointer());
    ExpectRootMessage([&] { Utils::CreateContourCutters(withNull, 1.0); }, L"Accessing QN_NULL pointer");

    EXPECT_TRUE(Utils::CreateCutters({}, 1.0).empty());
    EXPECT_TRUE(Utils::CreateVertexCutters({}, 1.0).empty());
    EXPECT_TRUE(Utils::CreatePointCutters({}, 1.0).empty());
    EXPECT_TRUE(Utils::CreateContourCutters(qn2dContour<double>(), 1.0).empty());
    ExpectCadcamCode([&] { Utils::CreateVertexCutters({qn2dContour<double>()}, 1.0); },
                     cadcam::kEmptyContourDoesntHaveStartEndPoints);
}

TEST(CutterFactory, VertexCuttersOfOpenAndClosedContours)
{
    qn2dContour<double> open;
    open.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    open.AddGeometry(MakeLine<double>(1, 0, 1, 1));
    const std::vector<qn2dContour<double>> contours = {open, LinesAndArc()};
    const auto cutters = Utils::CreateVertexCutters(contours, 0.5);
    const std::vector<Point> expected = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}};
    ASSERT_EQ(cutters.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const auto* circle = dynamic_cast<const intersect::qn2dCircleCutter<double>*>(cutters[i].Get());
        ASSERT_NE(circle, nullptr) << i;
        EXPECT_NEAR(circle->GetCenter().x, expected[i].x, 1e-12) << i;
        EXPECT_NEAR(circle->GetCenter().y, expected[i].y, 1e-12) << i;
        EXPECT_EQ(circle->GetRadius(), 0.5);
    }
    // All geometry cutters of both contours, in order.
    EXPECT_EQ(Utils::CreateCutters(contours, 0.5).size(), 6u);
}
} // namespace
} // namespace cutter_factory_tests
