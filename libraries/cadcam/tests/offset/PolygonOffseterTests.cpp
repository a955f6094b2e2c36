/*
 * Checks the polygon offsetter on small shapes whose results can be worked out by hand, then the
 * generator that moves lines and makes corner arcs. The side is relative to the direction of
 * travel: outward means to the right, which is outside for the counter-clockwise rings used here.
 * Corners turning away from the offset side get arcs, the others are trimmed to where the moved
 * lines meet. Pieces are compared by position in the result, so their order and direction are part
 * of what is tested.
 */
#include <testsupport/GeometryBuilders.h>

#include <cadcam/qn2dPolygonOffseter.h>

#include <misc/qnConstants.h>

#include <cmath>
#include <vector>

namespace polygon_offseter_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dArc;
using cadcam::qn2dContour;
using cadcam::qn2dLine;
using cadcam::qn2dPolyLine;
using Point = cadcam::qnTPoint2d<double>;
using Offseter = cadcam::qn2dPolygonOffseter<double, cadcam::qnOffsetGenerator<double>>;

// Counter-clockwise, and closed by repeating the first point; without that repeat it would be an
// open path with no closing corner. Tests share it, so it is const.
const qn2dPolyLine<double> kSquare = PolyLineOf({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}});

// The last setting picks the side, 1 for right and 0 for left. The first must be 1 here: with 0
// the offset is refused, as the error test shows.
Offseter MakeOffseter(bool outward)
{
    Offseter offseter;
    offseter.SetSettings(1, 1, outward ? 1 : 0);
    return offseter;
}

// The pieces stay alive with the vector, whatever happens to the contour.
class PieceList
{
public:
    // Copies the smart pointers, not the geometries, so callers may pass a contour that is a
    // temporary.
    explicit PieceList(const qn2dContour<double>& contour) : m_pieces(contour.begin(), contour.end()) {}
    std::size_t size() const { return m_pieces.size(); }
    // The index is not checked, so tests assert the size first. The pointer is borrowed and valid
    // while the list lives.
    const cadcam::qn2dGeometry<double>* operator[](std::size_t i) const { return m_pieces[i].Get(); }
    auto begin() const { return m_pieces.begin(); }
    auto end() const { return m_pieces.end(); }

private:
    std::vector<misc::qnAutoPointer<cadcam::qn2dGeometry<double>>> m_pieces;
};

PieceList Pieces(const qn2dContour<double>& contour)
{
    return PieceList(contour);
}

// Direction counts: the same line reversed fails. The assertion on the kind leaves only this
// helper, and the calling test goes on.
void ExpectLine(const cadcam::qn2dGeometry<double>* g, const Point& start, const Point& end)
{
    const auto* line = dynamic_cast<const qn2dLine<double>*>(g);
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->GetStartPoint().x, start.x, 1e-9);
    EXPECT_NEAR(line->GetStartPoint().y, start.y, 1e-9);
    EXPECT_NEAR(line->GetEndPoint().x, end.x, 1e-9);
    EXPECT_NEAR(line->GetEndPoint().y, end.y, 1e-9);
}

// The radius is fixed at 1, so this fits offsets by 1 only; the sweep of +90 demands a
// counter-clockwise arc.
void ExpectQuarterArc(const cadcam::qn2dGeometry<double>* g, const Point& center, double startAngle)
{
    const auto* arc = dynamic_cast<const qn2dArc<double>*>(g);
    ASSERT_NE(arc, nullptr);
    EXPECT_NEAR(arc->GetCenter().x, center.x, 1e-9);
    EXPECT_NEAR(arc->GetCenter().y, center.y, 1e-9);
    EXPECT_NEAR(arc->GetRadius(), 1.0, 1e-9);
    // The trimmed arc is rebuilt through three points, so 0 may come back as a hair below 360.
    EXPECT_NEAR(std::remainder(arc->GetStartAngle() - startAngle, 360.0), 0.0, 1e-9);
    EXPECT_NEAR(arc->GetSweepAngle(), 90.0, 1e-9);
}

TEST(PolygonOffseter, SquareOutwardGetsFourLinesAndFourQuarterArcs)
{
    const auto result = MakeOffseter(true).Offset(kSquare, 1.0);
    const auto pieces = Pieces(*result);
    ASSERT_EQ(pieces.size(), 8u);
    ExpectLine(pieces[0], Point(0, -1), Point(4, -1));
    // Travelling along +x, the right-hand side points to 270 degrees, so the arc runs from (4,-1)
    // to (5,0) and joins the two moved sides.
    ExpectQuarterArc(pieces[1], Point(4, 0), 270.0);
    ExpectLine(pieces[2], Point(5, 0), Point(5, 4));
    ExpectQuarterArc(pieces[3], Point(4, 4), 0.0);
    ExpectLine(pieces[4], Point(4, 5), Point(0, 5));
    ExpectQuarterArc(pieces[5], Point(0, 4), 90.0);
    ExpectLine(pieces[6], Point(-1, 4), Point(-1, 0));
    // The arc at the closing corner comes last and leads back to the first piece's start at
    // (0,-1).
    ExpectQuarterArc(pieces[7], Point(0, 0), 180.0);
    EXPECT_TRUE(result->IsContinuous(1e-9));
    // Four sides of 4 make 16, and four quarter arcs of radius 1 make a full circle, 2 pi.
    EXPECT_NEAR(result->GetLength(), 16.0 + 2.0 * misc::kPi, 1e-9);
}

TEST(PolygonOffseter, SquareInwardShrinksWithoutArcsInTheInputDirection)
{
    const auto result = MakeOffseter(false).Offset(kSquare, 1.0);
    const auto pieces = Pieces(*result);
    ASSERT_EQ(pieces.size(), 4u);
    // The bottom side moved to y = 1 still spans 0 to 4; trimming cuts it to 1 to 3, where it
    // meets its neighbours.
    ExpectLine(pieces[0], Point(1, 1), Point(3, 1));
    ExpectLine(pieces[1], Point(3, 1), Point(3, 3));
    ExpectLine(pieces[2], Point(3, 3), Point(1, 3));
    ExpectLine(pieces[3], Point(1, 3), Point(1, 1));
    // The input is untouched.
    EXPECT_EQ(kSquare.GetPoints()[1], Point(4, 0));
}

TEST(PolygonOffseter, OpenPolyLineGetsNoEndArcs)
{
    const qn2dPolyLine<double> corner = PolyLineOf({{0, 0}, {4, 0}, {4, 4}});
    const auto right = Pieces(*MakeOffseter(true).Offset(corner, 1.0));
    ASSERT_EQ(right.size(), 3u);
    ExpectLine(right[0], Point(0, -1), Point(4, -1));
    ExpectQuarterArc(right[1], Point(4, 0), 270.0);
    ExpectLine(right[2], Point(5, 0), Point(5, 4));

    // On the inner side of the bend the moved lines cross at (3,1) and are cut there, so no arc is
    // needed. The outer ends stay square to the path's ends.
    const auto left = Pieces(*MakeOffseter(false).Offset(corner, 1.0));
    ASSERT_EQ(left.size(), 2u);
    ExpectLine(left[0], Point(0, 1), Point(3, 1));
    ExpectLine(left[1], Point(3, 1), Point(3, 4));
}

TEST(PolygonOffseter, CollinearAndRepeatedPointsAreCleanedFirst)
{
    // A straight vertex in mid-side, a repeated corner and a closing vertex in mid-side.
    const qn2dPolyLine<double> noisy =
        PolyLineOf({{2, 0}, {4, 0}, {4, 0}, {4, 2}, {4, 4}, {0, 4}, {0, 0}, {1, 0}, {2, 0}});
    const auto pieces = Pieces(*MakeOffseter(true).Offset(noisy, 1.0));
    // Nine points reduce to the four corners. A leftover vertex in mid-side would make no arc but
    // split a line in two, so this total catches what the arc count alone would miss.
    ASSERT_EQ(pieces.size(), 8u);
    int arcs = 0;
    for (const auto& piece : pieces)
        arcs += dynamic_cast<const qn2dArc<double>*>(piece.Get()) != nullptr ? 1 : 0;
    EXPECT_EQ(arcs, 4);
}

TEST(PolygonOffseter, TwoPolyLinesTrimEachOther)
{
    // Two unit squares 1.5 apart: their offsets by 1 overlap in the gap.
    const std::vector<qn2dPolyLine<double>> squares = {
        PolyLineOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}),
        PolyLineOf({{2.5, 0}, {3.5, 0}, {3.5, 1}, {2.5, 1}, {2.5, 0}})};
    // With 1.5 between the squares, any point level with them in the gap is at most 0.75 from one,
    // so no piece may end there.
    const auto result = MakeOffseter(true).OffsetPolyLineList(squares, 1.0);
    for (const auto& piece : *result)
    {
        // Nothing left lies between the squares nearer than the distance to both.
        const Point start = piece->GetStartPoint();
        const Point end = piece->GetEndPoint();
        for (const Point& p : {start, end})
            EXPECT_FALSE(p.x > 1.0 + 1e-9 && p.x < 2.5 - 1e-9 && p.y > 0.0 && p.y < 1.0);
    }
    // An empty result would pass the loop above without a single check.
    EXPECT_FALSE(result->empty());
    // Untrimmed, each outline is 4 + 2 pi long, about 10.28; being shorter than the two together
    // shows that something was cut away.
    EXPECT_LT(result->GetLength(), 2.0 * (4.0 + 2.0 * misc::kPi));
}

TEST(PolygonOffseter, SpikeGetsNoHalfTurnArc)
{
    // At (4,0) the path folds straight back. The generator makes a half-turn arc for a fold, as
    // tested further down, but none may reach the offsetter's result.
    const auto pieces = Pieces(*MakeOffseter(true).Offset(PolyLineOf({{0, 0}, {4, 0}, {2, 0}}), 1.0));
    ASSERT_GT(pieces.size(), 0u);
    for (const auto& piece : pieces)
        EXPECT_EQ(dynamic_cast<const qn2dArc<double>*>(piece.Get()), nullptr);
}

TEST(PolygonOffseter, ZeroDistanceEmptyInputAndErrors)
{
    // A distance of 1e-13 counts as zero: the sides come back in place and in the input direction,
    // even with the inward setting.
    const auto copy = Pieces(*MakeOffseter(false).Offset(kSquare, 1e-13));
    ASSERT_EQ(copy.size(), 4u);
    ExpectLine(copy[0], Point(0, 0), Point(4, 0));
    ExpectLine(copy[3], Point(0, 4), Point(0, 0));
    EXPECT_TRUE(MakeOffseter(true).OffsetPolyLineList({}, 1.0)->empty());

    Offseter off;
    off.SetSettings(0, 1, 1);
    ExpectCadcamCode([&] { off.Offset(kSquare, 1.0); }, cadcam::kLineCrossoverHandlingIsNotImplementedYet);
    // The side is chosen by the settings, not by the sign, so a negative distance is an error.
    ExpectCadcamCode([&] { MakeOffseter(true).Offset(kSquare, -1.0); },
                     cadcam::kNegativeOffsetDistanceNotAllowed);
}

TEST(OffsetGenerator, CornerArcOnlyForCounterClockwiseTurns)
{
    using Generator = cadcam::qnOffsetGenerator<double>;
    // The corner comes first, then the incoming and outgoing directions and the radius. Turning
    // from +x to +y is a left turn of 90, and the arc starts at 270, on the right of the incoming
    // direction.
    const auto left = Generator::MakeCornerArc(Point(1, 1), Point(1, 0), Point(0, 1), 0.5);
    ASSERT_FALSE(left.IsNull());
    EXPECT_DOUBLE_EQ(left->GetStartAngle(), 270.0);
    EXPECT_DOUBLE_EQ(left->GetSweepAngle(), 90.0);
    // A clockwise turn, a straight run and a vanishing radius each give a null pointer, which
    // callers must test before use.
    EXPECT_TRUE(Generator::MakeCornerArc(Point(1, 1), Point(1, 0), Point(0, -1), 0.5).IsNull());
    EXPECT_TRUE(Generator::MakeCornerArc(Point(1, 1), Point(1, 0), Point(1, 0), 0.5).IsNull());
    EXPECT_TRUE(Generator::MakeCornerArc(Point(1, 1), Point(1, 0), Point(0, 1), 1e-13).IsNull());
    // A fold back that comes out as -180 degrees is taken as +180.
    const auto fold = Generator::MakeCornerArc(Point(0, 0), Point(1, 0), Point(-1, -0.0), 1.0);
    ASSERT_FALSE(fold.IsNull());
    EXPECT_DOUBLE_EQ(fold->GetSweepAngle(), 180.0);

    qn2dLine<double> line(Point(0, 0), Point(2, 0));
    // The line is moved in place; right of +x is -y, so both ends drop by 1.5 and the length
    // stays.
    Generator::MoveLineToTheRight(line, 1.5);
    EXPECT_EQ(line.GetStartPoint(), Point(0, -1.5));
    EXPECT_EQ(line.GetEndPoint(), Point(2, -1.5));
}
} // namespace
} // namespace polygon_offseter_tests
