#include <testsupport/SplitTestSupport.h>

#include <misc/qnFastTrig.h>
#include <cadcam/qnGeometryPolygonizer.h>
#include <cadcam/qnMinkowskiSum.h>

#include <cmath>
#include <vector>

namespace
{
using namespace split_test;
using cadcam::qn2dOffsetShape;
using cadcam::qnMinkowskiSum;
using geometry_test::ExpectCadcamCode;
using geometry_test::ExpectRootMessage;
using Texts = std::vector<std::string>;
using Box = cadcam::qn2dBoundingBox<double>;

Contour Rectangle(double x0, double y0, double x1, double y1)
{
    return MakeContour({L(x0, y0, x1, y0), L(x1, y0, x1, y1), L(x1, y1, x0, y1), L(x0, y1, x0, y0)});
}

Contour Circle(double cx, double cy, double r)
{
    return MakeContour({A(cx, cy, r, 0, 360)});
}

// A square of side `side` around the origin, turned by `angle` degrees.
Contour TurnedSquare(double side, double angle)
{
    std::vector<Point> corners;
    for (int k = 0; k < 4; ++k)
    {
        const double a = angle + 45 + 90 * k;
        const double r = side / std::sqrt(2.0);
        corners.emplace_back(r * misc::CosDeg(a), r * misc::SinDeg(a));
    }
    Contour square;
    for (int k = 0; k < 4; ++k)
        square.AddGeometry(
            GeometryPointer(new Line(corners[std::size_t(k)], corners[std::size_t((k + 1) % 4)])));
    return square;
}

Contour Sum(const Contour& source, const std::vector<Contour>& tools)
{
    Contour result;
    qnMinkowskiSum::OffsetOutside(result, source, tools);
    return result;
}

double Area(const Contour& contour)
{
    cadcam::qn2dPolyLine<double> polygon;
    cadcam::Polygonize(contour, polygon, 1e-7);
    return polygon.GetSignedArea();
}

void ExpectClosedClockwise(const Contour& contour)
{
    ASSERT_FALSE(contour.empty());
    EXPECT_TRUE(contour.IsClosed());
    EXPECT_LT(Area(contour), 0.0);
}

TEST(MinkowskiSumTest, SquareWithRectangularTool)
{
    const Contour result = Sum(Rectangle(5, 7, 6, 8), {Rectangle(0, -10, 1, 0)});
    EXPECT_EQ(DescribeAll(result),
              (Texts{"line (4,7)-(4,18)", "line (4,18)-(6,18)", "line (6,18)-(6,7)", "line (6,7)-(4,7)"}));
    ExpectClosedClockwise(result);
    EXPECT_EQ(result.GetBoundingBox(), Box(Point(4, 7), Point(6, 18)));

    // A clockwise source and a clockwise tool give the same outline.
    Contour source = Rectangle(5, 7, 6, 8);
    source.Reverse();
    Contour tool = Rectangle(0, -10, 1, 0);
    tool.Reverse();
    EXPECT_EQ(DescribeAll(Sum(source, {tool})), DescribeAll(result));
}

TEST(MinkowskiSumTest, UnitCircleOfTheToolPieces)
{
    // Keys on the quarter turns are hit exactly: each side of the reflected
    // rectangle [-1, 0] x [0, 10] answers with its midpoint.
    const qn2dOffsetShape rectangle(Rectangle(0, -10, 1, 0));
    const qn2dOffsetShape::Offset up = rectangle.GetOffsetAt(90.0);
    EXPECT_EQ(Point(up.x, up.y), Point(-0.5, 10.0));
    const qn2dOffsetShape::Offset down = rectangle.GetOffsetAt(270.0);
    EXPECT_EQ(Point(down.x, down.y), Point(-0.5, 0.0));
    // Between the keys, the reflected corner.
    const qn2dOffsetShape::Offset between = rectangle.GetOffsetAt(45.0);
    EXPECT_EQ(Point(between.x, between.y), Point(0.0, 10.0));
    EXPECT_EQ(between.radius, 0.0);

    // A circle: one entry, its negated centre and its radius, whatever the direction.
    const qn2dOffsetShape circle(Circle(2, 3, 1.5));
    ASSERT_EQ(circle.GetUnitCircle().size(), 1u);
    const qn2dOffsetShape::UnitCircleEntry& entry = circle.GetUnitCircle().begin()->second;
    EXPECT_EQ(entry.base, Point(-2, -3));
    EXPECT_EQ(entry.radius, 1.5);
    const qn2dOffsetShape::Offset any = circle.GetOffsetAt(123.4);
    EXPECT_EQ(Point(any.x, any.y), Point(-2, -3));
    EXPECT_EQ(any.radius, 1.5);

    ExpectRootMessage([] { qn2dOffsetShape shape{Contour()}; },
                      L"cadcam::qn2dOffsetShape::FillUnitCircle: Tool profile should not be empty.");
}

TEST(MinkowskiSumTest, CornerAfterAnArcHoldsTheCorner)
{
    // A half disc: the corner at the end of its arc has no side of its own
    // direction. Reflected, that corner is the farthest point towards +x,
    // where the right side of the source lies.
    const Contour halfDisc = MakeContour({A(0, 0, 1, 0, 180), L(-1, 0, 1, 0)});
    const qn2dOffsetShape shape(halfDisc);
    const qn2dOffsetShape::Offset right = shape.GetOffsetAt(0.0);
    EXPECT_EQ(Point(right.x, right.y), Point(1, 0));

    const Contour result = Sum(Rectangle(0, 0, 2, 2), {halfDisc});
    ExpectClosedClockwise(result);
    EXPECT_NEAR(result.GetBoundingBox().min.x, -1, 1e-12);
    EXPECT_NEAR(result.GetBoundingBox().max.x, 3, 1e-12);
    EXPECT_NEAR(result.GetBoundingBox().min.y, -1, 1e-12);
    EXPECT_NEAR(result.GetBoundingBox().max.y, 2, 1e-12);
    EXPECT_NEAR(-Area(result), 10 + M_PI / 2, 1e-6);
}

TEST(MinkowskiSumTest, CircularSourcesAndTools)
{
    // Circle and circle: one circle of the summed radius.
    const Contour circles = Sum(Circle(0, 0, 2), {Circle(0, 0, 1)});
    ASSERT_EQ(circles.size(), 1u);
    const auto& merged = dynamic_cast<const Arc&>(**circles.begin());
    EXPECT_NEAR(merged.GetRadius(), 3.0, 1e-12);
    ExpectPointNear(merged.GetCenter(), 0, 0, 1e-12);
    EXPECT_NEAR(std::fabs(merged.GetSweepAngle()), 360.0, 1e-9);

    // A circle around a square tool: a rounded square.
    const Contour rounded = Sum(Circle(0, 0, 2), {Rectangle(-1, -1, 1, 1)});
    ExpectClosedClockwise(rounded);
    EXPECT_EQ(rounded.size(), 8u);
    // The square, its sides pushed out by 2, and the four quarter circles.
    EXPECT_NEAR(-Area(rounded), 4 + 16 + 4 * M_PI, 1e-5);

    // Three quarters of a circle closed by two radii, around a circle tool:
    // the long arc grows as one piece.
    const Contour pie = MakeContour({A(0, 0, 2, 0, 270), L(0, -2, 0, 0), L(0, 0, 2, 0)});
    const Contour grown = Sum(pie, {Circle(0, 0, 0.5)});
    ExpectClosedClockwise(grown);
    double longest = 0.0;
    for (const GeometryPointer& g : grown)
        if (const auto* arc = dynamic_cast<const Arc*>(g.Get()))
            longest = std::max(longest, std::fabs(arc->GetSweepAngle()));
    EXPECT_NEAR(longest, 270.0, 1e-9);
    // The grown sector, the two radii pushed out (overlapping at the reflex
    // corner) and a quarter circle at each convex corner.
    EXPECT_NEAR(-Area(grown), 0.75 * M_PI * 6.25 + 1.75 + M_PI / 8, 1e-5);
}

TEST(MinkowskiSumTest, ConcaveSourceArcs)
{
    // A rectangle with a concave notch of radius 0.5 centred at (2, 2) in its top side.
    const Contour notched = MakeContour({L(0, 0, 4, 0), L(4, 0, 4, 2), L(4, 2, 2.5, 2), A(2, 2, 0.5, 0, -180),
                                         L(1.5, 2, 0, 2), L(0, 2, 0, 0)});
    auto arcsCentredAt = [](const Contour& contour, const Point& centre)
    {
        std::vector<const Arc*> arcs;
        for (const GeometryPointer& g : contour)
            if (const auto* arc = dynamic_cast<const Arc*>(g.Get()))
                if ((arc->GetCenter() - centre).GetLength() < 1e-9)
                    arcs.push_back(arc);
        return arcs;
    };

    // A smaller tool follows the notch with a shrunk arc.
    const Contour small = Sum(notched, {Circle(0, 0, 0.2)});
    ExpectClosedClockwise(small);
    const std::vector<const Arc*> followed = arcsCentredAt(small, Point(2, 2));
    ASSERT_EQ(followed.size(), 1u);
    EXPECT_NEAR(followed[0]->GetRadius(), 0.3, 1e-12);

    // A tool of radius 0.6 does not fit: no arc for the notch, only the
    // circles around its rims, meeting above its middle.
    const Contour large = Sum(notched, {Circle(0, 0, 0.6)});
    ExpectClosedClockwise(large);
    EXPECT_TRUE(arcsCentredAt(large, Point(2, 2)).empty());
    ASSERT_EQ(arcsCentredAt(large, Point(1.5, 2)).size(), 1u);
    ASSERT_EQ(arcsCentredAt(large, Point(2.5, 2)).size(), 1u);
    bool meet = false;
    for (const GeometryPointer& g : large)
        meet = meet || (g->GetEndPoint() - Point(2, 2 + std::sqrt(0.11))).GetLength() < 1e-9;
    EXPECT_TRUE(meet);
}

TEST(MinkowskiSumTest, NonConvexAndSeveralTools)
{
    // An L-shaped tool is decomposed; the sum is the reflected L grown by the source.
    const Contour lTool = MakeContour(
        {L(0, 0, 2, 0), L(2, 0, 2, 1), L(2, 1, 1, 1), L(1, 1, 1, 2), L(1, 2, 0, 2), L(0, 2, 0, 0)});
    const Contour result = Sum(Rectangle(0, 0, 1, 1), {lTool});
    ExpectClosedClockwise(result);
    for (const GeometryPointer& g : result)
        EXPECT_NE(dynamic_cast<const Line*>(g.Get()), nullptr) << Describe(*g);
    // [-2, 1] x [-1, 1] together with [-1, 1] x [-2, 0].
    EXPECT_EQ(result.GetBoundingBox(), Box(Point(-2, -2), Point(1, 1)));
    EXPECT_NEAR(-Area(result), 8.0, 1e-9);

    // Two tools: the outline of the union of their sums, [-1, 1]^2 and [-2, 0.5] x [-1.5, 0.5].
    const Contour both = Sum(Rectangle(0, 0, 1, 1), {Rectangle(0, 0, 1, 1), Rectangle(0.5, 0.5, 2, 1.5)});
    ExpectClosedClockwise(both);
    EXPECT_EQ(both.GetBoundingBox(), Box(Point(-2, -1.5), Point(1, 1)));
    EXPECT_NEAR(-Area(both), 4 + 5 - 2.25, 1e-9);
}

TEST(MinkowskiSumTest, SidesNormalJustBelowFullTurn)
{
    // Parallel squares turned so that one side's normal rounds up to 360 degrees.
    const Contour result = Sum(TurnedSquare(2, -0.02), {TurnedSquare(1, -0.02)});
    ExpectClosedClockwise(result);
    EXPECT_NEAR(-Area(result), 9.0, 1e-4);
}

TEST(MinkowskiSumTest, OpenContoursAreRefused)
{
    const Contour open = MakeContour({L(0, 0, 1, 0), L(1, 0, 1, 1)});
    ExpectRootMessage([&] { Sum(open, {open}); },
                      L"cadcam::qnMinkowskiSum::OffsetOutside: Invalid source contour.");
    ExpectRootMessage(
        [&] {
            Sum(Rectangle(0, 0, 1, 1), {Rectangle(0, 0, 1, 1), open});
        },
        L"cadcam::qnMinkowskiSum::OffsetOutside: Invalid offset contour.");
    ExpectCadcamCode([&] { Sum(Contour(), {}); }, 2190);
}
} // namespace
