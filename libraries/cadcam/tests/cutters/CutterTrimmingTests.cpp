/*
 * Trims lines, arcs and whole contours with circle and rectangle cutters and checks what is left
 * outside them. Small factories build the cutters, a tree is made from them, and the surviving
 * pieces are compared, in order along the source geometry, with end points worked out by hand. Two
 * tests call the helpers directly that cut out a parameter range and build a contour from interval
 * bounds. The last test trims a contour in place and also covers a member that cannot be trimmed
 * and an empty contour.
 */
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn2dCircleCutter.h>
#include <cadcam/qn2dCutterUtils.h>
#include <cadcam/qn2dRectangleCutter.h>
#include <cadcam/qn2dSubGeometryCalculator.h>

#include <cmath>
#include <vector>

namespace cutter_trimming_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dArc;
using cadcam::qn2dContour;
using cadcam::qn2dLine;
using Point = cadcam::qnTPoint2d<double>;
using Utils = intersect::qn2dCutterUtils<double>;
using GeometryPointer = misc::qnAutoPointer<cadcam::qn2dGeometry<double>>;

// Counts the cutters the walk hands to the functor, to show where it stops.
class CountingCutter : public intersect::qn2dCircleCutter<double>
{
public:
    // The counter is held by reference, so it must outlive the cutter and the tree that uses it.
    // Several cutters may share one counter.
    CountingCutter(const Point& center, double radius, int& visits)
        : intersect::qn2dCircleCutter<double>(center, radius), m_visits(visits)
    {
    }
    using intersect::qn2dCircleCutter<double>::Visit;
    // Counts visits by lines only. The using-declaration above keeps the base's other Visit
    // overloads visible, which this override would otherwise hide.
    void Visit(const qn2dLine<double>& line) override
    {
        ++m_visits;
        intersect::qn2dCircleCutter<double>::Visit(line);
    }

private:
    int& m_visits;
};

Utils::CutterTree Tree(const Utils::Cutters& cutters)
{
    return Utils::CutterTree(cutters);
}

Utils::CutterPointer Circle(double x, double y, double r)
{
    return Utils::CutterPointer(new intersect::qn2dCircleCutter<double>(Point(x, y), r));
}

// The rectangle follows the axis from (x0, y0) to (x1, y1) and reaches d to both sides, but not
// past the ends: (0, 0, 10, 0, 1) covers x from 0 to 10 and y from -1 to 1.
Utils::CutterPointer Rectangle(double x0, double y0, double x1, double y1, double d)
{
    return Utils::CutterPointer(
        new intersect::qn2dRectangleCutter<double>(qn2dLine<double>(Point(x0, y0), Point(x1, y1)), d));
}

// A piece of another kind fails at the null check. ASSERT_NE leaves this helper only, so the
// calling test goes on with its next line.
void ExpectLine(const cadcam::qn2dGeometry<double>& g, const Point& start, const Point& end)
{
    const auto* line = dynamic_cast<const qn2dLine<double>*>(&g);
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->GetStartPoint().x, start.x, 1e-9);
    EXPECT_NEAR(line->GetStartPoint().y, start.y, 1e-9);
    EXPECT_NEAR(line->GetEndPoint().x, end.x, 1e-9);
    EXPECT_NEAR(line->GetEndPoint().y, end.y, 1e-9);
}

TEST(CutterTrimming, LineThroughACircleLeavesTwoPieces)
{
    // The unit circle meets the line y = 0 at x = -1 and x = 1, so the middle 2 of its 10 units
    // go.
    const Utils::CutterTree tree = Tree({Circle(0, 0, 1)});
    const auto pieces = Utils::TrimGeometryWithCutters(qn2dLine<double>(Point(-5, 0), Point(5, 0)), tree);
    ASSERT_EQ(pieces->size(), 2u);
    ExpectLine(**pieces->begin(), Point(-5, 0), Point(-1, 0));
    ExpectLine(**std::next(pieces->begin()), Point(1, 0), Point(5, 0));
}

TEST(CutterTrimming, OutsideEveryBoxStaysWholeAndInsideVanishes)
{
    int visits = 0;
    const Utils::Cutters cutters = {Utils::CutterPointer(new CountingCutter(Point(0, 0), 10, visits)),
                                    Utils::CutterPointer(new CountingCutter(Point(1, 0), 10, visits)),
                                    Circle(100, 100, 1)};
    const Utils::CutterTree tree = Tree(cutters);
    // The cutters reach no further than x = 10, 11 and 101, so a line starting at x = 200 meets
    // none of them. The counter is not reset afterwards, so the final count of 1 also shows that
    // no counting cutter was visited here.
    const qn2dLine<double> far(Point(200, 0), Point(201, 0));
    const auto whole = Utils::TrimGeometryWithCutters(far, tree);
    ASSERT_EQ(whole->size(), 1u);
    ExpectLine(**whole->begin(), Point(200, 0), Point(201, 0));

    const auto gone = Utils::TrimGeometryWithCutters(qn2dLine<double>(Point(-1, 0), Point(1, 0)), tree);
    EXPECT_TRUE(gone->empty());
    // The first disc covers the line, so the second one is never asked.
    EXPECT_EQ(visits, 1);
}

TEST(CutterTrimming, RectangleSidesAndInterior)
{
    const Utils::CutterTree tree = Tree({Rectangle(0, 0, 10, 0, 1)});
    // Exactly the left side: on the boundary, so it survives whole.
    const auto side = Utils::TrimGeometryWithCutters(qn2dLine<double>(Point(0, 1), Point(10, 1)), tree);
    ASSERT_EQ(side->size(), 1u);
    ExpectLine(**side->begin(), Point(0, 1), Point(10, 1));
    // A crossing line loses what lies inside the band.
    const auto crossing = Utils::TrimGeometryWithCutters(qn2dLine<double>(Point(5, -3), Point(5, 3)), tree);
    ASSERT_EQ(crossing->size(), 2u);
    ExpectLine(**crossing->begin(), Point(5, -3), Point(5, -1));
    ExpectLine(**std::next(crossing->begin()), Point(5, 1), Point(5, 3));
    // Along the band beyond its short side only the outer part stays.
    const auto along = Utils::TrimGeometryWithCutters(qn2dLine<double>(Point(5, 0), Point(15, 0)), tree);
    ASSERT_EQ(along->size(), 1u);
    ExpectLine(**along->begin(), Point(10, 0), Point(15, 0));
}

TEST(CutterTrimming, ArcPiecesStayArcs)
{
    // The disc contains the start of the arc, so one piece is left, running from the rim of the
    // disc to (-2, 0).
    const Utils::CutterTree tree = Tree({Circle(2, 0, 1)});
    // The upper half circle of radius 2 around the origin, from (2, 0) to (-2, 0).
    const qn2dArc<double> arc(Point(0, 0), 2.0, 0.0, 180.0);
    const auto pieces = Utils::TrimGeometryWithCutters(arc, tree);
    ASSERT_EQ(pieces->size(), 1u);
    const auto* piece = dynamic_cast<const qn2dArc<double>*>(pieces->begin()->Get());
    ASSERT_NE(piece, nullptr);
    EXPECT_NEAR(piece->GetRadius(), 2.0, 1e-9);
    EXPECT_NEAR(piece->GetCenter().x, 0.0, 1e-9);
    EXPECT_NEAR(piece->GetCenter().y, 0.0, 1e-9);
    // The new start is checked by its distance to the disc's centre: it must lie on the rim, 1
    // away from (2, 0).
    EXPECT_NEAR((piece->GetStartPoint() - Point(2, 0)).GetLength(), 1.0, 1e-9);
    EXPECT_NEAR(piece->GetEndPoint().x, -2.0, 1e-12);
    // A positive sweep shows that the piece still runs in the direction of the source arc.
    EXPECT_GT(piece->GetSweepAngle(), 0.0);
}

TEST(CutterTrimming, SubGeometryOfAFlatArcPieceIsALine)
{
    // The piece between two points so close that the middle is collinear within 1e-12.
    const qn2dArc<double> arc(Point(0, 0), 1.0, 0.0, 90.0);
    // Parameters run from 0 to 1 along the arc. A step of 1e-9 on this quarter circle is about
    // 1.6e-9 long and bulges by roughly 3e-19, far below the limit.
    const auto tiny = Utils::GetSubGeometry(arc, 0.5, 0.5 + 1e-9);
    EXPECT_NE(dynamic_cast<const qn2dLine<double>*>(tiny.Get()), nullptr);
    const auto half = Utils::GetSubGeometry(arc, 0.0, 0.5);
    const auto* halfArc = dynamic_cast<const qn2dArc<double>*>(half.Get());
    ASSERT_NE(halfArc, nullptr);
    // Half of the parameter range takes half of the sweep: 0.5 * 90 = 45.
    EXPECT_NEAR(halfArc->GetSweepAngle(), 45.0, 1e-9);
    // A full circle cut from a point to its end.
    const qn2dArc<double> circle(Point(0, 0), 1.0, 0.0, 360.0);
    const auto rest = Utils::GetSubGeometry(circle, 0.5, 1.0);
    const auto* restArc = dynamic_cast<const qn2dArc<double>*>(rest.Get());
    ASSERT_NE(restArc, nullptr);
    EXPECT_NEAR(restArc->GetSweepAngle(), 180.0, 1e-9);
    EXPECT_NEAR(restArc->GetCenter().y, 0.0, 1e-9);

    cadcam::qn2dPolyLine<double> polyLine;
    polyLine.AddPoint(Point(0, 0));
    polyLine.AddPoint(Point(1, 0));
    ExpectNotImplemented([&] { Utils::GetSubGeometry(polyLine, 0.0, 1.0); });
    ExpectRootMessage(
        [&] { Utils::GetSubGeometry(qn2dLine<double>(Point(1, 1), Point(1, 1)), 0.2, 0.5); },
        L"cadcam::qnGeometryEvaluator::GetPointFromParameter: Impossible to evaluate zero-length "
        L"geometry.");
}

TEST(CutterTrimming, IntervalsShorterThanTheToleranceDisappear)
{
    const qn2dLine<double> line(Point(0, 0), Point(1, 0));
    // The bounds are read in pairs, each a part to keep: 0 to 0.25, 0.5 to 0.5 + 1e-13, and 0.75
    // to 1. The middle pair is too short to become a line.
    const auto contour = Utils::BuildContourFromIntervals(line, {0.0, 0.25, 0.5, 0.5 + 1e-13, 0.75, 1.0});
    ASSERT_EQ(contour->size(), 2u);
    ExpectLine(**contour->begin(), Point(0, 0), Point(0.25, 0));
    ExpectLine(**std::next(contour->begin()), Point(0.75, 0), Point(1, 0));
}

TEST(CutterTrimming, ContourInPlaceKeepsOrderAndGaps)
{
    qn2dContour<double> contour;
    contour.AddGeometry(MakeLine<double>(-5, 0, 5, 0));
    contour.AddGeometry(MakeLine<double>(5, 0, 5, 5));
    contour.AddGeometry(MakeLine<double>(5, 5, 5, 5 + 1e-13));
    // The length is asked for before the trim, so the dirty flag checked below comes from the trim
    // itself.
    const double length = contour.GetLength();
    const Utils::CutterTree tree = Tree({Circle(0, 0, 1), Circle(5, 5, 1)});
    Utils::TrimContourWithCutters(contour, tree);
    EXPECT_TRUE(contour.IsLengthDirty());
    ASSERT_EQ(contour.size(), 3u);
    auto it = contour.begin();
    ExpectLine(**it++, Point(-5, 0), Point(-1, 0));
    ExpectLine(**it++, Point(1, 0), Point(5, 0));
    ExpectLine(**it++, Point(5, 0), Point(5, 4));
    // The first line loses 2 (x from -1 to 1), the second loses 1 (y from 4 to 5), and the third,
    // 1e-13 long, lies inside the disc about (5, 5) and vanishes.
    EXPECT_NEAR(contour.GetLength(), length - 3.0 - 1e-13, 1e-9);

    // A failing member leaves the contour as it was.
    qn2dContour<double> failing;
    failing.AddGeometry(MakeLine<double>(-5, 0, 5, 0));
    failing.AddGeometry(GeometryPointer(new cadcam::qn2dPoint<double>(Point(0, 0))));
    ExpectNotImplemented([&] { Utils::TrimContourWithCutters(failing, tree); });
    // The line ahead of the point could be trimmed. Had its two pieces been written back before
    // the failure, the size would be 3.
    EXPECT_EQ(failing.size(), 2u);

    qn2dContour<double> empty;
    Utils::TrimContourWithCutters(empty, tree);
    EXPECT_TRUE(empty.empty());
}
} // namespace
} // namespace cutter_trimming_tests
