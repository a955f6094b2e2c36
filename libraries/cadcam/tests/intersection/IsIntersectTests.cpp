// Exact segment tests, polyline loops and piecewise location tests.
#include <testsupport/GeometryBuilders.h>

#include <cadcam/qnIsIntersect.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace is_intersect_tests
{
using namespace cadcam;
using geometry_test::ExpectRootMessage;
using geometry_test::MakeLine;
using geometry_test::P;
using geometry_test::PolyLineOf;
using geometry_test::SquarePolyLine;

template <typename T> class SegmentTest : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SegmentTest, FloatTypes);

// The answers are exact, with no tolerance, and a mere touch counts as a hit.
TYPED_TEST(SegmentTest, ExactSegmentIntersection)
{
    using T = TypeParam;
    struct Case
    {
        const char* name;
        double a[4];
        double b[4];
        bool hit;
    };
    // Two rows guard against shortcuts. In "lines cross beyond the segment" the infinite lines
    // meet at (2, 0), past the end at x = 1. In the last row the boxes overlap, but the short
    // segment stays below the diagonal y = x.
    const Case cases[] = {
        {"shared end point", {0, 0, 1, 0}, {1, 0, 2, 5}, true},
        {"collinear disjoint", {0, 0, 1, 0}, {2, 0, 3, 0}, false},
        {"collinear overlapping", {0, 0, 2, 0}, {1, 0, 3, 0}, true},
        {"collinear touching", {0, 0, 1, 0}, {1, 0, 2, 0}, true},
        {"parallel distinct", {0, 0, 1, 0}, {0, 1, 1, 1}, false},
        {"touching interior", {0, 0, 2, 0}, {1, 0, 1, 3}, true},
        {"crossing", {0, 0, 2, 2}, {0, 2, 2, 0}, true},
        {"lines cross beyond the segment", {0, 0, 1, 0}, {2, -1, 2, 1}, false},
        {"boxes overlap but no touch", {0, 0, 2, 2}, {1.5, 0, 2, 0.4}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnTPoint2d<T> a = P<T>(c.a[0], c.a[1]), b = P<T>(c.a[2], c.a[3]);
        const qnTPoint2d<T> d0 = P<T>(c.b[0], c.b[1]), d1 = P<T>(c.b[2], c.b[3]);
        EXPECT_EQ(qnIsIntersect::IsIntersect(a, b, d0, d1), c.hit);
        // Exchanges the segments and reverses both at once: the answer may not depend on order or
        // direction.
        EXPECT_EQ(qnIsIntersect::IsIntersect(d1, d0, b, a), c.hit);
        EXPECT_EQ(qnIsIntersect::IsIntersect(qn2dLine<T>(a, b), qn2dLine<T>(d0, d1)), c.hit);
        // A polyline of two points must behave as the one segment it holds.
        EXPECT_EQ(qnIsIntersect::IsIntersect(a, b, PolyLineOf<T>({{c.b[0], c.b[1]}, {c.b[2], c.b[3]}})),
                  c.hit);
    }
}

TEST(IsIntersect, OnePointPolyLinesAreTestedExactly)
{
    const qn2dPolyLine<double> diagonal = PolyLineOf<double>({{0, 0}, {2, 2}});
    EXPECT_TRUE(qnIsIntersect::IsIntersect(PolyLineOf<double>({{1, 1}}), diagonal));
    EXPECT_TRUE(qnIsIntersect::IsIntersect(diagonal, PolyLineOf<double>({{1, 1}})));
    // Only 1e-7 off the diagonal and already a miss.
    EXPECT_FALSE(qnIsIntersect::IsIntersect(PolyLineOf<double>({{1, 1.0000001}}), diagonal));
    EXPECT_TRUE(qnIsIntersect::IsIntersect(PolyLineOf<double>({{1, 1}}), PolyLineOf<double>({{1, 1}})));

    // Receive the start points of the segments that meet. A one-point polyline has no segment to
    // name, so FindIntersection throws for a pair that IsIntersect accepts above.
    const qnTPoint2d<double>* a = nullptr;
    const qnTPoint2d<double>* b = nullptr;
    ExpectRootMessage(
        [&] {
            qnIsIntersect::FindIntersection(diagonal, PolyLineOf<double>({{1, 1}}), a, b);
        },
        L"cadcam::qnIsIntersect::FindIntersection: FindIntersection can't proceed with single-point "
        L"polylines.");
}

TEST(IsIntersect, FirstIntersectingSegmentPair)
{
    const qn2dPolyLine<double> a = PolyLineOf<double>({{0, 0}, {1, 0}, {1, 2}, {3, 2}});
    const qn2dPolyLine<double> b = PolyLineOf<double>({{0, 5}, {2, 5}, {2, 1}, {5, 1}});
    // On success these point into the polylines' own points, at the start of each segment, so they
    // are usable only while a and b live and stay unchanged.
    const qnTPoint2d<double>* first = nullptr;
    const qnTPoint2d<double>* second = nullptr;
    ASSERT_TRUE(qnIsIntersect::FindIntersection(a, b, first, second));
    // (1, 2)-(3, 2) meets (2, 5)-(2, 1).
    EXPECT_EQ(first, &a.GetPoints()[2]);
    // Index 1 is the segment from (2, 5) down to (2, 1); it meets the third segment of a at (2,
    // 2).
    EXPECT_EQ(second, &b.GetPoints()[1]);
    EXPECT_FALSE(qnIsIntersect::FindIntersection(a, PolyLineOf<double>({{5, 5}, {6, 6}}), first, second));
}

TEST(IsIntersect, SegmentThroughAPolygonVertexIsReportedTwice)
{
    // The segment x = 1 has length 4 and passes the vertices (1, 0) and (1, 2) at 1/4 and 3/4.
    // Each belongs to two edges, and each edge reports it. For (1, 0) these are the first and the
    // last edge.
    const qn2dPolyLine<double> diamond = PolyLineOf<double>({{1, 0}, {2, 1}, {1, 2}, {0, 1}, {1, 0}});
    std::vector<double> parameters;
    ASSERT_TRUE(qnIsIntersect::FindIntersection(P<double>(1, -1), P<double>(1, 3), diamond, parameters));
    // Sorted here because the test makes no demand on the order in which the edges report.
    std::sort(parameters.begin(), parameters.end());
    ASSERT_EQ(parameters.size(), 4u);
    EXPECT_EQ(parameters[0], 0.25);
    EXPECT_EQ(parameters[1], 0.25);
    EXPECT_EQ(parameters[2], 0.75);
    EXPECT_EQ(parameters[3], 0.75);
    // Appended, never cleared.
    EXPECT_TRUE(qnIsIntersect::FindIntersection(qn2dLine<double>(P<double>(0, 0.5), P<double>(3, 0.5)), diamond,
                                                parameters));
    // At height 0.5 the line cuts two edges away from their ends, at x = 0.5 and 1.5: two more on
    // top of the four.
    EXPECT_EQ(parameters.size(), 6u);
}

TEST(IsIntersect, CrossingParametersStayWithinTheOverlap)
{
    std::vector<double> parameters;
    // Collinear: the middle of the covered part of the segment.
    ASSERT_TRUE(qnIsIntersect::FindIntersection(P<double>(0, 0), P<double>(4, 0),
                                                PolyLineOf<double>({{1, 0}, {3, 0}}), parameters));
    // An overlap gives one value, not its two ends: x from 1 to 3 is covered, the middle 2 lies at
    // 2/4 = 0.5.
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(parameters[0], 0.5);
    // Shared end points are exact without any division.
    EXPECT_EQ(GetSegmentIntersectionParameter(P<double>(0.1, 0.3), P<double>(0.7, 0.9), P<double>(0.7, 0.9),
                                              P<double>(1.3, -2.1)),
              1.0);
    EXPECT_EQ(GetSegmentIntersectionParameter(P<double>(0.1, 0.3), P<double>(0.7, 0.9), P<double>(1.3, -2.1),
                                              P<double>(0.1, 0.3)),
              0.0);
    // The crossing is (1, 0), halfway along the first segment but a quarter along the second, so
    // sA / g is the parameter on the first. The sign of g cancels in the quotient.
    const SideValues<double> v =
        ComputeSideValues(P<double>(0, 0), P<double>(2, 0), P<double>(1, -1), P<double>(1, 3));
    EXPECT_EQ(v.g, -8.0);
    EXPECT_EQ(v.sA / v.g, 0.5);
    // Start and end coincide, so there is no direction to project on; the result is 0 instead of a
    // division by zero.
    EXPECT_EQ(GetProjectionParameter(P<double>(1, 1), P<double>(1, 1), P<double>(5, 5)), 0.0);
    // The foot is not limited to the segment: x = 5 lies beyond the end at 2.
    EXPECT_EQ(ProjectPointOnLine(P<double>(0, 0), P<double>(2, 0), P<double>(5, 5)), P<double>(5, 0));
}

TEST(IsIntersect, PiecesInsideAndOutside)
{
    const qn2dPolyLine<double> square = SquarePolyLine(0, 0, 2);
    // Pieces that run along the border count neither as inside nor as outside, so a polygon
    // compared with itself gives false both times.
    EXPECT_FALSE(qnIsIntersect::IsSomePartInside(square, square));
    EXPECT_FALSE(qnIsIntersect::IsSomePartOutside(square, square));
    const qn2dPolyLine<double> straddling = SquarePolyLine(1, 1, 2);
    EXPECT_TRUE(qnIsIntersect::IsSomePartInside(straddling, square));
    EXPECT_TRUE(qnIsIntersect::IsSomePartOutside(straddling, square));
    const qn2dPolyLine<double> inner = SquarePolyLine(0.5, 0.5, 1);
    EXPECT_TRUE(qnIsIntersect::IsSomePartInside(inner, square));
    EXPECT_FALSE(qnIsIntersect::IsSomePartOutside(inner, square));

    // Starts at a value no crossing can have, so an output left unwritten would show.
    double parameter = -1;
    // The 1 asks for an inside piece, in the codes of GetPointLocation. The segment is 4 long and
    // enters the square at x = 0, so the piece found starts at 1/4, the value returned.
    ASSERT_TRUE(qnIsIntersect::IsSomePartOfSegmentIn(P<double>(-1, 1), P<double>(3, 1), square, 1, parameter));
    EXPECT_EQ(parameter, 0.25);
    // The point does lie outside, the location asked for, yet the answer is false: a single point
    // has no segment and so no piece.
    EXPECT_FALSE(qnIsIntersect::IsSomePartOfPolyLineIn(PolyLineOf<double>({{5, 5}}), square, 0));
}

TEST(IsIntersect, DisjointSegmentsMustBeSorted)
{
    const qn2dPolyLine<double> square = SquarePolyLine(0, 0, 2);
    double parameter = -1;
    // The piece from 0 to 0.7 has its middle at x = -0.3, outside the square.
    const std::vector<double> unsorted{0, 0.7, 0.5, 1};
    // Asked for an inside piece, the search passes over the first one and then meets the step back
    // from 0.7 to 0.5, where it throws.
    ExpectRootMessage(
        [&] { qnIsIntersect::IsSomeOfDisjointSegmentsIn(P<double>(-1, 1), P<double>(1, 1), unsorted, square, 1, parameter); },
        L"cadcam::qnIsIntersect::IsSomeOfDisjointSegmentsIn: Intersection parameters must be sorted!");
    // Asked for an outside piece, the same list succeeds: the first piece matches and the search
    // ends before it reaches the disorder. The order is checked only as far as the search goes,
    // and the start of the piece, 0, is returned.
    EXPECT_TRUE(qnIsIntersect::IsSomeOfDisjointSegmentsIn(P<double>(-1, 1), P<double>(1, 1), unsorted, square, 0,
                                                          parameter));
    EXPECT_EQ(parameter, 0.0);
}

TEST(IsIntersect, ArcAgainstPolyLine)
{
    const qn2dArc<double> arc(P<double>(0, 0), 1.0, 0.0, 180.0);
    // The middle vertex lies on the arc: the first segment reports it at its end, after its
    // other crossing, and the second segment at its start.
    const qn2dPolyLine<double> polyLine = PolyLineOf<double>({{-2, 0.5}, {0, 1}, {0, 3}});
    std::vector<double> parameters;
    std::vector<qnIsIntersect::PolyLinePosition<double>> positions;
    ASSERT_TRUE(qnIsIntersect::FindIntersection(arc, polyLine, parameters, positions));
    ASSERT_EQ(parameters.size(), positions.size());
    ASSERT_FALSE(positions.empty());
    // Rebuilds each point from its position on the polyline. The arc is centred at the origin with
    // radius 1, so the distance from the origin must be 1.
    for (std::size_t i = 0; i < positions.size(); ++i)
    {
        const qnTPoint2d<double>& r = *positions[i].segmentStart;
        // The segment's end is the next point in the polyline's storage, so a position must never
        // name the last point as its start.
        const qnTPoint2d<double>& s = *(positions[i].segmentStart + 1);
        const qnTPoint2d<double> onLine = r + (s - r) * positions[i].parameter;
        EXPECT_NEAR(std::hypot(onLine.x, onLine.y), 1.0, 1e-12);
    }
    ASSERT_EQ(parameters.size(), 3u);
    // The vertex (0, 1) sits at 90 of the 180 degrees of the arc, hence 0.5. The first segment's
    // other crossing, near x = -0.47, is checked only by the loop above.
    EXPECT_NEAR(parameters[0], 0.5, 1e-12);
    EXPECT_NEAR(parameters[2], 0.5, 1e-12);
    EXPECT_EQ(positions[2].segmentStart, &polyLine.GetPoints()[1]);
    EXPECT_EQ(positions[2].parameter, 0.0);

    std::vector<double> viaGeometry;
    // The cast picks the overload for a general geometry, which has to find the arc's type itself.
    // It must give the same values in the same order, compared without tolerance.
    EXPECT_TRUE(qnIsIntersect::FindIntersection(static_cast<const qn2dGeometry<double>&>(arc), polyLine, viaGeometry));
    EXPECT_EQ(viaGeometry, parameters);
    // The point lies on the arc, yet a polyline without segments gives false here, where the
    // overload for two polylines throws.
    EXPECT_FALSE(qnIsIntersect::FindIntersection(arc, PolyLineOf<double>({{0, 1}}), parameters, positions));
}

TEST(IsIntersect, GeometryPairsAndContours)
{
    const qn2dLine<float> line(P<float>(-2, 0.5), P<float>(2, 0.5));
    const qn2dArc<float> arc(P<float>(0, 0), 1.0f, 0.0f, 180.0f);
    EXPECT_TRUE(qnIsIntersect::IsIntersect(static_cast<const qn2dGeometry<float>&>(line), arc));
    std::vector<float> parameters;
    EXPECT_TRUE(qnIsIntersect::FindIntersection(line, arc, parameters));
    EXPECT_EQ(parameters.size(), 2u);

    // Only the second pieces meet, at (2, 1), so a test that stops at the first pair of pieces
    // would miss it.
    qn2dContour<float> a;
    a.AddGeometry(MakeLine<float>(0, 0, 2, 0));
    a.AddGeometry(MakeLine<float>(2, 0, 2, 2));
    qn2dContour<float> b;
    b.AddGeometry(MakeLine<float>(3, 3, 3, 1));
    b.AddGeometry(MakeLine<float>(3, 1, 1, 1));
    EXPECT_TRUE(qnIsIntersect::IsIntersect(a, b));
    qn2dContour<float> far;
    far.AddGeometry(MakeLine<float>(5, 5, 6, 6));
    EXPECT_FALSE(qnIsIntersect::IsIntersect(a, far));

    // The outputs follow the order of the arguments: arc first, line second.
    std::vector<double> onArc, onLine;
    const qn2dArc<double> arcD(P<double>(0, 0), 1.0, 0.0, 180.0);
    EXPECT_TRUE(qnIsIntersect::FindIntersection(arcD, qn2dLine<double>(P<double>(0, -2), P<double>(0, 2)), onArc, onLine));
    // The line also meets the full circle at (0, -1), which is not on the half arc and must be
    // dropped. The crossing kept, (0, 1), is at 90/180 on the arc and 3/4 on the line.
    ASSERT_EQ(onArc.size(), 1u);
    EXPECT_DOUBLE_EQ(onArc[0], 0.5);
    EXPECT_DOUBLE_EQ(onLine[0], 0.75);
}

TEST(IsIntersect, LinesIntersection)
{
    const qn2dLine<double> xAxis(P<double>(0, 0), P<double>(1, 0));
    qnTPoint2d<double> point(7, 7);
    // Lines are taken as infinite: y = x + 1 meets the axis at x = -1, outside both segments.
    EXPECT_TRUE(qnIsIntersect::GetLinesIntersection(xAxis, qn2dLine<double>(P<double>(0, 1), P<double>(1, 2)), point));
    EXPECT_EQ(point, P<double>(-1, 0));
    // Reset to a marker so that the parallel case can show that the point is left untouched when
    // the answer is false.
    point = P<double>(7, 7);
    EXPECT_FALSE(qnIsIntersect::GetLinesIntersection(xAxis, qn2dLine<double>(P<double>(0, 1), P<double>(5, 1)), point));
    EXPECT_EQ(point, P<double>(7, 7));
    // Two segments on one line count as intersecting even without overlap; the point returned is
    // the start of the first.
    EXPECT_TRUE(qnIsIntersect::GetLinesIntersection(xAxis, qn2dLine<double>(P<double>(3, 0), P<double>(5, 0)), point));
    EXPECT_EQ(point, P<double>(0, 0));
}

TEST(IsIntersect, BoxRelations)
{
    auto box = [](float x0, float y0, float x1, float y1) { return qn2dBoundingBox<float>(P<float>(x0, y0), P<float>(x1, y1)); };
    const qn2dBoundingBox<float> unit = box(0, 0, 1, 1);
    // The codes grow with the common part: 0 nothing, 1 a corner point, 2 a piece of an edge, 3 an
    // area.
    EXPECT_EQ(qnIsIntersect::GetBoxesRelation(unit, box(1, 0, 2, 1)), 2);
    EXPECT_EQ(qnIsIntersect::GetBoxesRelation(unit, box(1, 1, 2, 2)), 1);
    EXPECT_EQ(qnIsIntersect::GetBoxesRelation(box(0, 0, 2, 2), box(1, 1, 3, 3)), 3);
    EXPECT_EQ(qnIsIntersect::GetBoxesRelation(unit, box(2, 2, 3, 3)), 0);

    EXPECT_TRUE(qnIsIntersect::BoxesOverlap(unit, box(1, 1, 2, 2), 0.0f));
    // The gap is 0.5. Growing both boxes by 0.25 would close it and touching counts, so false
    // shows that the tolerance is applied once, not per box.
    EXPECT_FALSE(qnIsIntersect::BoxesOverlap(unit, box(1.5f, 0, 2, 1), 0.25f));
    // A gap equal to the tolerance still counts as overlap; 0.5 and 1.5 are exact in float, so
    // rounding plays no part.
    EXPECT_TRUE(qnIsIntersect::BoxesOverlap(unit, box(1.5f, 0, 2, 1), 0.5f));
    const qn2dBoundingBox<double> d(P<double>(0, 0), P<double>(1, 1));
    EXPECT_FALSE(qnIsIntersect::BoxesOverlap(d, qn2dBoundingBox<double>(P<double>(0, 1.1), P<double>(1, 2)), 0.05));
}
} // namespace is_intersect_tests
