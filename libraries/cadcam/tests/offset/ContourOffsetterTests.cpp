/*
 * Exercises contour offsetting by comparing results with closed-form lengths, areas and bounding
 * boxes. Tests build shapes from squares, circles, polygons and arcs, pass them to the offsetter
 * or its free-function entry points, and reduce the returned contours to counts and totals, so few
 * checks depend on where a contour starts. Positive distances grow the filled region and negative
 * ones shrink it, which means holes move the opposite way to outer boundaries. The tests share
 * helpers but no state, so they can run in any order.
 */
#include <testsupport/ContourArea.h>
#include <testsupport/GeometryBuilders.h>

#include <cadcam/qn2dContourOffsetter.h>
#include <cadcam/qn2dGeometries.h>
#include <cadcam/qnContourOffset.h>
#include <cadcam/qnGeometryUtils.h>

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace contour_offsetter_tests
{
using namespace cadcam;

namespace
{
using namespace geometry_test;
using Point = qnTPoint2d<double>;
using Contour = qn2dContour<double>;
using AutoGeometry = misc::qnAutoPointer<qn2dGeometry<double>>;
using misc::kPi;

// Summary of one contour that does not depend on which geometry comes first or on the direction of
// travel.
struct Shape
{
    std::size_t lines = 0;
    std::size_t arcs = 0;
    double length = 0.0;
    qn2dBoundingBox<double> box;
};

// Walks the geometries once. Whatever is not an arc counts as a line, so a point geometry would
// land in lines too. The box is merged from a default-constructed one, which must not contribute
// the origin: the inward square test expects min.x of 0.25, not 0.
Shape Describe(const Contour& c)
{
    Shape s;
    for (const auto& g : c)
    {
        if (qnGeometryUtils::IsArc(*g))
            ++s.arcs;
        else
            ++s.lines;
        s.length += g->GetLength();
        s.box.Merge(g->GetBoundingBox());
    }
    return s;
}

// Adds up the lengths of outer boundaries and holes alike. An empty result gives 0.0, which lets
// table rows that expect no contours share the same length check.
double TotalLength(const std::vector<Contour>& cs)
{
    double l = 0.0;
    for (const Contour& c : cs)
        l += c.GetLength();
    return l;
}

// Builds a new contour scaled about the origin. For an arc the centre and radius scale while the
// angles stay, which holds for a positive k only. Other geometry is rebuilt as a straight line
// between its end points.
Contour Scaled(const Contour& c, double k)
{
    Contour out;
    for (const auto& g : c)
    {
        if (const auto* arc = dynamic_cast<const qn2dArc<double>*>(g.Get()))
            out.AddGeometry(AutoGeometry(new qn2dArc<double>(arc->GetCenter() * k, arc->GetRadius() * k,
                                                             arc->GetStartAngle(), arc->GetSweepAngle())));
        else
            out.AddGeometry(MakeLine<double>(g->GetStartPoint().x * k, g->GetStartPoint().y * k,
                                             g->GetEndPoint().x * k, g->GetEndPoint().y * k));
    }
    return out;
}
} // namespace

TEST(ContourOffsetter, UnitSquareOutwardsGetsRoundCorners)
{
    // Both orientations must grow: for a single contour the sign of the distance decides the
    // direction, not the winding.
    for (bool ccw : {true, false})
    {
        const auto result = qn2dContourOffsetter::Offset({SquareContour(0, 0, 1, ccw)}, 1.0);
        ASSERT_EQ(result.size(), 1u) << ccw;
        EXPECT_TRUE(result[0].IsClosed());
        const Shape s = Describe(result[0]);
        EXPECT_EQ(s.lines, 4u);
        EXPECT_EQ(s.arcs, 4u);
        // The four sides keep length 1 and the four quarter arcs of radius 1 add up to one full
        // circle, 2 pi.
        EXPECT_NEAR(s.length, 4.0 + 2.0 * kPi, 1e-9);
        EXPECT_NEAR(s.box.min.x, -1.0, 1e-12);
        EXPECT_NEAR(s.box.max.y, 2.0, 1e-12);
        // Area is the square (1), four 1 x 1 strips along the sides (4) and four quarter discs
        // (pi). The absolute value removes any dependence on the result's winding.
        EXPECT_NEAR(std::fabs(SignedArea(result[0])), 1.0 + 4.0 + kPi, 1e-9);
    }
}

TEST(ContourOffsetter, UnitSquareInwardsKeepsSharpCorners)
{
    const auto result = qn2dContourOffsetter::Offset({SquareContour(0, 0, 1)}, -0.25);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].IsClosed());
    const Shape s = Describe(result[0]);
    EXPECT_EQ(s.arcs, 0u);
    EXPECT_EQ(s.lines, 4u);
    // Each side loses 0.25 at both ends, 1 - 0.5 = 0.5, so the perimeter is 4 * 0.5 = 2.
    EXPECT_NEAR(s.length, 2.0, 1e-12);
    EXPECT_NEAR(s.box.min.x, 0.25, 1e-12);
    EXPECT_NEAR(s.box.min.y, 0.25, 1e-12);
    EXPECT_NEAR(s.box.max.x, 0.75, 1e-12);
    EXPECT_NEAR(s.box.max.y, 0.75, 1e-12);
}

TEST(ContourOffsetter, InwardOffsetOfHalfTheSideOrMoreIsEmpty)
{
    // At -0.5 the square shrinks to its centre point; beyond that opposite sides pass each other,
    // and the result must be empty rather than an inverted square.
    for (double d : {-0.5, -0.75, -1.0, -10.0})
        EXPECT_TRUE(qn2dContourOffsetter::Offset({SquareContour(0, 0, 1)}, d).empty()) << d;
}

TEST(ContourOffsetter, Circles)
{
    struct Case
    {
        double radius;
        double distance;
        std::size_t count;
        double length;
    };
    // A circle stays a circle of radius r + d, so 2 + 1 gives length 6 pi. Radius 1 with -1
    // reaches exactly zero and must vanish, as must the negative radius from -1.5.
    const Case cases[] = {{1.0, -1.0, 0, 0.0}, {2.0, -1.0, 1, 2.0 * kPi}, {2.0, 1.0, 1, 6.0 * kPi},
                          {1.0, -1.5, 0, 0.0}, {1.0, 0.5, 1, 3.0 * kPi}};
    for (const Case& c : cases)
    {
        const auto result = qn2dContourOffsetter::Offset({CircleContour(0.5, -0.25, c.radius)}, c.distance);
        ASSERT_EQ(result.size(), c.count) << c.radius << " " << c.distance;
        EXPECT_NEAR(TotalLength(result), c.length, 1e-9);
        for (const Contour& r : result)
            EXPECT_TRUE(r.IsClosed());
    }
}

TEST(ContourOffsetter, SquareWithHole)
{
    // A 10 x 10 square with a 2 x 2 hole in the middle.
    const std::vector<Contour> shape{SquareContour(0, 0, 10), SquareContour(4, 4, 2, false)};
    {
        const auto result = qn2dContourOffsetter::Offset(shape, 0.5);
        ASSERT_EQ(result.size(), 2u);
        // Absolute areas are added, so the hole counts positively here instead of being subtracted
        // from the outer area.
        double areaSum = 0.0;
        for (const Contour& c : result)
            areaSum += std::fabs(SignedArea(c));
        // Outer: 11 x 11 with rounded corners; hole: 1 x 1 square.
        EXPECT_NEAR(areaSum, (121.0 - 1.0 + 0.25 * kPi) + 1.0, 1e-9);
    }
    {
        const auto result = qn2dContourOffsetter::Offset(shape, 1.0);
        // The 2 x 2 hole shrinks by 1 from each side and disappears, leaving only the outer 12 x
        // 12 outline with rounded corners.
        ASSERT_EQ(result.size(), 1u);
        EXPECT_NEAR(std::fabs(SignedArea(result[0])), 144.0 - 4.0 + kPi, 1e-9);
    }
    {
        const auto result = qn2dContourOffsetter::Offset(shape, -1.0);
        ASSERT_EQ(result.size(), 2u);
        double areaSum = 0.0;
        for (const Contour& c : result)
            areaSum += std::fabs(SignedArea(c));
        // Outer: 8 x 8; hole: 4 x 4 with rounded corners.
        EXPECT_NEAR(areaSum, 64.0 + (16.0 - 4.0 + kPi), 1e-9);
    }
}

TEST(ContourOffsetter, ResultScalesWithTheInput)
{
    const std::vector<Contour> shape{SquareContour(0, 0, 10), SquareContour(4, 4, 2, false)};
    const auto reference = qn2dContourOffsetter::Offset(shape, 0.5);
    for (double k : {1e-3, 1e6})
    {
        // The distance scales together with the shape; otherwise the result would not be a scaled
        // copy of the reference.
        const auto scaled = qn2dContourOffsetter::Offset({Scaled(shape[0], k), Scaled(shape[1], k)}, 0.5 * k);
        ASSERT_EQ(scaled.size(), reference.size()) << k;
        for (std::size_t i = 0; i < scaled.size(); ++i)
        {
            // Pairing by index requires the offsetter to return outer boundary and hole in the
            // same order at every tested scale.
            const Shape a = Describe(reference[i]);
            const Shape b = Describe(scaled[i]);
            EXPECT_EQ(a.lines, b.lines);
            EXPECT_EQ(a.arcs, b.arcs);
            // The tolerance scales as well: 1e-12 for k = 1e-3 and 1e-3 for k = 1e6, the same
            // relative precision.
            EXPECT_NEAR(b.length, a.length * k, 1e-9 * k);
            EXPECT_NEAR(b.box.min.x, a.box.min.x * k, 1e-9 * k);
            EXPECT_NEAR(b.box.max.y, a.box.max.y * k, 1e-9 * k);
        }
    }
}

TEST(ContourOffsetter, OpenContoursAreRefused)
{
    Contour open;
    open.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    open.AddGeometry(MakeLine<double>(1, 0, 1, 1));
    // Zero is included because open input must be refused even when there is nothing to offset.
    for (double d : {0.0, 1.0, -0.25})
    {
        SCOPED_TRACE(d);
        geometry_test::ExpectRootMessage(
            [&] { qn2dContourOffsetter::Offset({open}, d); },
            L"cadcam::qn2dContourOffsetter::ValidateInput: Doesn't support open contours.");
    }
}

TEST(ContourOffsetter, TinyOrNoDistanceAndEmptyInputGiveCopies)
{
    const std::vector<Contour> shape{SquareContour(0, 0, 1)};
    for (double d : {0.0, 1e-12, -1e-12})
    {
        const auto result = qn2dContourOffsetter::Offset(shape, d);
        ASSERT_EQ(result.size(), 1u);
        // Four geometries show that 1e-12 is treated as no distance; a real outward offset would
        // add four corner arcs and give eight.
        EXPECT_EQ(result[0].size(), 4u);
        // Different pointers prove that the geometry is cloned, so the result does not share
        // objects with the input.
        EXPECT_NE(result[0].begin()->Get(), shape[0].begin()->Get());
    }
    EXPECT_TRUE(qn2dContourOffsetter::Offset({}, 1.0).empty());
}

TEST(ContourOffsetter, NeighbouringSquaresMergeOrStayApart)
{
    // The gap between the squares is 0.5. Offsetting by 0.5 closes 1.0 and merges them; offsetting
    // by 0.2 closes only 0.4 and leaves two contours.
    const std::vector<Contour> shape{SquareContour(0, 0, 1), SquareContour(1.5, 0, 1)};
    EXPECT_EQ(qn2dContourOffsetter::Offset(shape, 0.5).size(), 1u);
    EXPECT_EQ(qn2dContourOffsetter::Offset(shape, 0.2).size(), 2u);
}

TEST(ContourOffsetter, FacesTwiceTheDistanceApartCancel)
{
    // A slot of width 2 offset inwards by 1: the two long offsets coincide and cancel.
    const auto result = qn2dContourOffsetter::Offset({SquareContour(0, 0, 2)}, -1.0);
    EXPECT_TRUE(result.empty());
    const auto slot =
        qn2dContourOffsetter::Offset({PolygonContour({{0, 0}, {10, 0}, {10, 2}, {0, 2}})}, -1.0);
    EXPECT_EQ(slot.size(), 0u);
}

TEST(ContourOffsetter, SquaresTouchingAfterOffsetMergeAlongTheSharedFace)
{
    // The facing offsets coincide on x = 1.5 and cancel each other.
    const auto result = qn2dContourOffsetter::Offset({SquareContour(0, 0, 1), SquareContour(2, 0, 1)}, 0.5);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].IsClosed());
    // Each grown square has area 1 + 4 * 0.5 + 0.25 pi = 3 + 0.25 pi. They touch without
    // overlapping, so the merged area is exactly the sum.
    EXPECT_NEAR(std::fabs(SignedArea(result[0])), 2.0 * (3.0 + 0.25 * kPi), 1e-9);
}

TEST(ContourOffsetter, ArcProfileOffsets)
{
    // A half disc of radius 2: its inward offset by 0.5 keeps a concentric arc of radius 1.5.
    Contour half;
    // Angles are in degrees. The arc runs from (2, 0) to (-2, 0), where the next line starts, so
    // the contour closes.
    half.AddGeometry(AutoGeometry(new qn2dArc<double>(Point(0, 0), 2.0, 0.0, 180.0)));
    half.AddGeometry(MakeLine<double>(-2, 0, 2, 0));
    const auto inner = qn2dContourOffsetter::Offset({half}, -0.5);
    ASSERT_EQ(inner.size(), 1u);
    const Shape s = Describe(inner[0]);
    EXPECT_NEAR(s.box.min.y, 0.5, 1e-12);
    EXPECT_NEAR(s.box.max.y, 1.5, 1e-12);
    const auto outer = qn2dContourOffsetter::Offset({half}, 0.5);
    ASSERT_EQ(outer.size(), 1u);
    // The terms are a half disc of radius 2.5, the 4 x 0.5 strip below the diameter, and two
    // quarter discs of radius 0.5 at its ends.
    EXPECT_NEAR(std::fabs(SignedArea(outer[0])), 0.5 * kPi * 6.25 + 4.0 * 0.5 + 0.5 * kPi * 0.25, 1e-9);
}

TEST(ContourOffsetEntryPoints, ContoursAndPolyLines)
{
    const std::vector<Contour> shape{SquareContour(0, 0, 1)};
    const auto copy = OffsetContours(shape, 1e-13);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].size(), 4u);
    EXPECT_NEAR(TotalLength(OffsetContours(shape, 1.0)), 4.0 + 2.0 * kPi, 1e-9);

    // The first point is repeated at the end to close the polyline.
    qn2dPolyLine<double> square;
    // A collinear extra point on the bottom side is cleaned away first.
    for (const Point& p : {Point(0, 0), Point(0.5, 0), Point(1, 0), Point(1, 1), Point(0, 1), Point(0, 0)})
        square.AddPoint(p);
    const auto unchanged = OffsetPolyLines({square}, 0.0);
    ASSERT_EQ(unchanged.size(), 1u);
    EXPECT_EQ(unchanged[0].size(), 5u);
    const auto prepared = PrepareContoursFromPolyLines({square});
    ASSERT_EQ(prepared.size(), 1u);
    // One geometry per side: the point at (0.5, 0) no longer splits the bottom.
    EXPECT_EQ(prepared[0].size(), 4u);
    const auto offset = OffsetPolyLines({square}, -0.25);
    ASSERT_EQ(offset.size(), 1u);
    EXPECT_NEAR(offset[0].GetLength(), 2.0, 1e-12);
    EXPECT_TRUE(OffsetPolyLines({}, 1.0).empty());
}

TEST(ContourOffsetEntryPoints, MaxContourScale)
{
    EXPECT_EQ(GetMaxContourScale({}), 0.0);
    // The expected 5 is the circle's right edge, 3 + 2; the square reaches only 1.
    EXPECT_DOUBLE_EQ(GetMaxContourScale({SquareContour(0, 0, 1), CircleContour(3, -1, 2)}), 5.0);
}

TEST(ContourOffsetter, ConcaveShapesTable)
{
    // Perimeter 12, with arms of width 1 and the reflex corner at (1, 1).
    const Contour lShape = PolygonContour({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}});
    const Contour uShape = PolygonContour({{0, 0}, {5, 0}, {5, 5}, {3, 5}, {3, 1}, {2, 1}, {2, 5}, {0, 5}});
    struct Case
    {
        const char* name;
        // Points at the local contours above, which must outlive the table.
        const Contour* shape;
        double distance;
        std::size_t count;
        double length;
    };
    const Case cases[] = {
        // Five convex corners get arcs; the reflex corner shortens two offsets.
        {"L out", &lShape, 0.3, 1, 12.0 + 2.5 * kPi * 0.3 - 0.6},
        // Convex corners stay sharp; the reflex corner gets a quarter arc.
        {"L in", &lShape, -0.3, 1, 12.0 - 3.0 + 0.5 * kPi * 0.3},
        // The arms collapse; only the region around the reflex corner stays.
        {"L in to the centre lines", &lShape, -0.5, 1, 1.0 + 0.25 * kPi},
        {"L in too far", &lShape, -0.6, 0, 0.0},
        // The slot of width 1 closes; its mouth keeps two quarter arcs.
        {"U closing", &uShape, 0.5, 1, 19.0 + 1.5 * kPi},
    };
    for (const Case& c : cases)
    {
        const auto result = qn2dContourOffsetter::Offset({*c.shape}, c.distance);
        ASSERT_EQ(result.size(), c.count) << c.name;
        EXPECT_NEAR(TotalLength(result), c.length, 1e-9) << c.name;
        for (const Contour& r : result)
            EXPECT_TRUE(r.IsClosed()) << c.name;
    }
}

TEST(ContourOffsetter, NestedContoursAndDegenerateInput)
{
    const auto nested = qn2dContourOffsetter::Offset(
        {SquareContour(0, 0, 10), SquareContour(2, 2, 6, false), SquareContour(4, 4, 2)}, 0.5);
    ASSERT_EQ(nested.size(), 3u);
    // The hole shrinks to 5 x 5 (length 20) while the outer square and the island grow with
    // rounded corners. The island grows to 3 x 3 and still fits inside the hole, so nothing
    // merges.
    EXPECT_NEAR(TotalLength(nested), (40.0 + kPi) + 20.0 + (8.0 + kPi), 1e-9);

    EXPECT_TRUE(qn2dContourOffsetter::Offset({Contour()}, 1.0).empty());
    // A lone point grows into a circle.
    Contour point;
    point.AddGeometry(AutoGeometry(new qn2dPoint<double>(Point(1, 1))));
    const auto circle = qn2dContourOffsetter::Offset({point}, 0.5);
    ASSERT_EQ(circle.size(), 1u);
    EXPECT_NEAR(circle[0].GetLength(), kPi, 1e-12);
}

TEST(ContourOffsetter, ConvexPolygonsFollowSteinersFormula)
{
    // Outwards, a convex polygon's offset has length P + 2 pi d and area A + P d + pi d^2.
    std::uint32_t state = 12345u;
    // Small fixed-seed generator that relies on unsigned 32-bit wraparound. The top 24 bits
    // divided by 2^24 give a value in [0, 1), so the polygons repeat on every run.
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
    };
    for (int shape = 0; shape < 6; ++shape)
    {
        const int n = 3 + 5 * shape;
        std::vector<double> angles;
        for (int i = 0; i < n; ++i)
            angles.push_back(2.0 * kPi * (i + 0.2 + 0.6 * next()) / n);
        std::vector<Point> points;
        for (double a : angles)
            points.emplace_back(3.0 * std::cos(a) + 1.0, 3.0 * std::sin(a) - 2.0);
        const Contour polygon = PolygonContour(points);
        const double perimeter = polygon.GetLength();
        // Used without an absolute value, so the counter-clockwise order of the points matters
        // here.
        const double area = SignedArea(polygon);
        for (double d : {0.05, 0.5, 4.0})
        {
            const auto result = qn2dContourOffsetter::Offset({polygon}, d);
            ASSERT_EQ(result.size(), 1u) << n << " " << d;
            EXPECT_NEAR(result[0].GetLength(), perimeter + 2.0 * kPi * d, 1e-9) << n << " " << d;
            EXPECT_NEAR(std::fabs(SignedArea(result[0])), area + perimeter * d + kPi * d * d, 1e-8) << n << " " << d;
        }
    }
}

TEST(ContourOffsetter, ArcsScaleWithTheInputToo)
{
    // The centre lies off the origin, so scaling must move the arc as well as resize it.
    Contour half;
    half.AddGeometry(AutoGeometry(new qn2dArc<double>(Point(1, 1), 2.0, 0.0, 180.0)));
    half.AddGeometry(MakeLine<double>(-1, 1, 3, 1));
    for (double d : {0.5, -0.5})
    {
        const auto reference = qn2dContourOffsetter::Offset({half}, d);
        ASSERT_EQ(reference.size(), 1u);
        for (double k : {1e-4, 1e6})
        {
            const auto scaled = qn2dContourOffsetter::Offset({Scaled(half, k)}, d * k);
            ASSERT_EQ(scaled.size(), 1u) << k;
            const Shape a = Describe(reference[0]);
            const Shape b = Describe(scaled[0]);
            EXPECT_EQ(a.lines, b.lines) << k;
            EXPECT_EQ(a.arcs, b.arcs) << k;
            EXPECT_NEAR(b.length / k, a.length, 1e-9) << k;
            // Areas grow with k squared, so dividing by it brings both results to the same size
            // before the tolerance applies.
            EXPECT_NEAR(std::fabs(SignedArea(scaled[0])) / (k * k), std::fabs(SignedArea(reference[0])), 1e-8) << k;
        }
    }
}
} // namespace contour_offsetter_tests
