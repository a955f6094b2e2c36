// Point location in polygons and boxes, polygon nesting.
#include <testsupport/GeometryBuilders.h>

#include <cadcam/qnIsInside.h>

#include <limits>

namespace is_inside_tests
{
using namespace cadcam;
using geometry_test::ExpectCadcamCode;
using geometry_test::ExpectRootMessage;
using geometry_test::P;
using geometry_test::PolyLineOf;
using geometry_test::SquarePolyLine;

namespace
{
// One row of a location table, used by the polygon tests and the box test. Values are held in
// double and narrowed where a test runs in float.
struct LocationCase
{
    const char* name;
    double x;
    double y;
    // Half-width of the border band. In the box table a point 0.05 off the edge at tolerance 0.1
    // is on the border from either side, one 0.2 off is outside. Zero leaves just exact hits.
    double tolerance;
    // Expected code: 0 outside, 1 inside, 2 on the border. The border wins over inside and outside
    // within the tolerance.
    std::int32_t location;
};
} // namespace

template <typename T> class PointLocationTest : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PointLocationTest, FloatTypes);

TYPED_TEST(PointLocationTest, UnitSquare)
{
    using T = TypeParam;
    // Lower left corner and side length. The helper repeats the first point at the end, without
    // which the location test would throw.
    const qn2dPolyLine<T> square = SquarePolyLine<T>(0, 0, 1);
    // The rows must hold in float too: 1 + 5e-7 rounds to about 1 + 4.8e-7 there, still above the
    // top edge and within the 1e-6 band.
    const LocationCase cases[] = {
        {"centre", 0.5, 0.5, 1e-9, 1},
        {"right of it", 1.5, 0.5, 1e-9, 0},
        {"on the right edge", 1, 0.5, 1e-9, 2},
        {"in the band above the top", 0.5, 1 + 5e-7, 1e-6, 2},
        // The ray runs along the bottom edge; its vertices are lower ends and not counted.
        {"left, at the bottom's height", -0.5, 0, 1e-9, 0},
        // The top vertices are upper ends of the vertical edges: both counted.
        {"left, at the top's height", -0.5, 1, 1e-9, 0},
        {"on an edge, no tolerance", 0.5, 0, 0, 2},
        {"a vertex, no tolerance", 1, 1, 0, 2},
        {"inside, no tolerance", 0.25, 0.75, 0, 1},
    };
    for (const LocationCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qnIsInside<T>::GetPointLocation(P<T>(c.x, c.y), square, static_cast<T>(c.tolerance)), c.location);
    }
}

TEST(PointLocation, VerticesAtTheRaysHeight)
{
    // A local maximum at (2, 2) is the upper end of both its edges: counted twice.
    // A local minimum at (4, 0) is the upper end of neither: not counted. The vertex
    // (0, 1) on the way up is counted once, by the edge it ends.
    const qn2dPolyLine<double> outline =
        PolyLineOf<double>({{0, -2}, {0, 1}, {2, 2}, {3, 1}, {4, 0}, {6, 1}, {6, -2}, {0, -2}});
    // Worked count for (-1, 1), ray to the right: the edges ending upwards at (0, 1), (3, 1) and
    // twice at (6, 1) give 4, even, so outside. From (0.5, 1) the first is behind the point, which
    // leaves 3, odd, so inside. For (3.5, 0) just the right side at x = 6 counts.
    const LocationCase cases[] = {
        {"local maximum to the right", 1.0, 2.0, 0, 0},
        {"left of the maximum", -1.0, 2.0, 0, 0},
        {"local minimum to the right", 3.5, 0.0, 0, 1},
        {"left of everything at the minimum's height", -1.0, 0.0, 0, 0},
        {"between, at the height of (0, 1)", -1.0, 1.0, 0, 0},
        {"inside at the height of (0, 1)", 0.5, 1.0, 0, 1},
        {"inside at the height of (3, 1)", 2.5, 1.0, 0, 1},
    };
    for (const LocationCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qnIsInside<double>::GetPointLocation(P<double>(c.x, c.y), outline, c.tolerance), c.location);
    }
}

TEST(PointLocation, OpenAndDegeneratePolygons)
{
    const qn2dPolyLine<double> open = PolyLineOf<double>({{0, 0}, {1, 0}, {1, 1}});
    // One point lies within the outline's box, the other far to the right. Both must throw, so a
    // quick rejection by the box may not come before the check that the polygon is closed.
    for (double x : {0.5, 7.0})
        ExpectRootMessage([&] { qnIsInside<double>::GetPointLocation(P<double>(x, 0.2), open, 0.0); },
                          L"cadcam::qnIsInside<double>::GetPointLocation: Open polylines not supported");
    // With no points at all the failure is a cadcam error code raised by the closedness check, not
    // the message for open polylines.
    ExpectCadcamCode([] { qnIsInside<float>::GetPointLocation(P<float>(0, 0), qn2dPolyLine<float>(), 0.0f); },
                     kEmptyContourCantBeCheckedForCloseness);
    // A single point is its own first and last point and so counts as closed. With no edges to
    // cross, the answer is 2 or 0 by distance: 0.1 away is outside at tolerance 0 and on the
    // border at 0.2.
    const qn2dPolyLine<double> single = PolyLineOf<double>({{2, 3}});
    EXPECT_EQ(qnIsInside<double>::GetPointLocation(P<double>(2, 3), single, 0.0), 2);
    EXPECT_EQ(qnIsInside<double>::GetPointLocation(P<double>(2, 3.1), single, 0.0), 0);
    EXPECT_EQ(qnIsInside<double>::GetPointLocation(P<double>(2, 3.1), single, 0.2), 2);
}

TEST(PolygonInsidePolygon, Nesting)
{
    const qn2dPolyLine<double> square = SquarePolyLine<double>(0, 0, 4);
    struct Case
    {
        const char* name;
        qn2dPolyLine<double> inner;
        bool inside;
    };
    // The border belongs to the outer polygon, so a copy and a square touching from inside pass.
    // Touching from outside fails although one whole edge lies on the border. The inner outline
    // may be open or a single point; only the outer one must be closed.
    const Case cases[] = {
        {"smaller square inside", SquarePolyLine<double>(1, 1, 2), true},
        {"square crossing an edge", SquarePolyLine<double>(3, 1, 2), false},
        {"a copy of itself", SquarePolyLine<double>(0, 0, 4), true},
        {"touching from inside along an edge", SquarePolyLine<double>(0, 1, 2), true},
        {"touching from outside along an edge", SquarePolyLine<double>(-2, 1, 2), false},
        {"far away", SquarePolyLine<double>(10, 10, 1), false},
        {"one point inside", PolyLineOf<double>({{1, 1}}), true},
        {"open polyline inside", PolyLineOf<double>({{1, 1}, {3, 1}, {3, 3}}), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The outer polygon comes first here, whereas IsBoxInsideBox2d takes the inner box first.
        EXPECT_EQ(qnIsInside<double>::IsPolygonInsidePolygon(square, c.inner), c.inside);
    }
    // The empty cases differ: an empty outer polygon contains nothing and gives false, an empty
    // inner one throws.
    EXPECT_FALSE(qnIsInside<double>::IsPolygonInsidePolygon(qn2dPolyLine<double>(), square));
    // A one-point outer polygon is closed and contains just that same point.
    EXPECT_TRUE(qnIsInside<double>::IsPolygonInsidePolygon(PolyLineOf<double>({{1, 1}}),
                                                           PolyLineOf<double>({{1, 1}})));
    EXPECT_FALSE(qnIsInside<double>::IsPolygonInsidePolygon(PolyLineOf<double>({{1, 1}}),
                                                            PolyLineOf<double>({{1, 2}})));
    ExpectRootMessage([&] { qnIsInside<double>::IsPolygonInsidePolygon(square, qn2dPolyLine<double>()); },
                      L"cadcam::qnIsInside<double>::IsPolygonInsidePolygon: IsPolygonInsidePolygon: empty inner "
                      L"polygon isn't supported.");
    ExpectRootMessage(
        [&] {
            qnIsInside<double>::IsPolygonInsidePolygon(PolyLineOf<double>({{0, 0}, {1, 0}}), square);
        },
        L"cadcam::qnIsInside<double>::IsPolygonInsidePolygon: IsPolygonInsidePolygon: provided outer polygon "
        L"is open.");
}

TEST(BoxLocation, ClassifyAndContain)
{
    const qn2dBoundingBox<double> box(P<double>(0, 0), P<double>(10, 10));
    const LocationCase cases[] = {
        {"inside", 5, 5, 0.1, 1},
        {"in the band, inside", 0.05, 5, 0.1, 2},
        {"in the band, outside", -0.05, 5, 0.1, 2},
        {"outside", -0.2, 5, 0.1, 0},
        {"above", 5, 10.2, 0.1, 0},
        {"on a corner", 10, 10, 0.0, 2},
    };
    for (const LocationCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Apart from the exact corner, the rows stay at least 0.05 away from the limits of the
        // band, so rounding to float in the second call can't change the expected code.
        EXPECT_EQ(ClassifyPointInBox2d(P<double>(c.x, c.y), box, c.tolerance), c.location);
        EXPECT_EQ(ClassifyPointInBox2d(P<float>(c.x, c.y),
                                       qn2dBoundingBox<float>(P<float>(0, 0), P<float>(10, 10)),
                                       static_cast<float>(c.tolerance)),
                  c.location);
    }
    const qn2dBoundingBox<float> f(P<float>(0, 0), P<float>(2, 2));
    EXPECT_TRUE(IsBoxInsideBox2d(f, f));
    // Shares the left and top edges with the outer box: equal coordinates still count as
    // contained.
    EXPECT_TRUE(IsBoxInsideBox2d(qn2dBoundingBox<float>(P<float>(0, 1), P<float>(1, 2)), f));
    EXPECT_FALSE(IsBoxInsideBox2d(f, qn2dBoundingBox<float>(P<float>(0, 1), P<float>(1, 2))));
    qn2dBoundingBox<float> nan = f;
    // Comparisons with NaN are false. The box is rejected only if containment is written as
    // conditions that must hold; a search for a violated bound would find none and accept it.
    nan.max.x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(IsBoxInsideBox2d(nan, f));
}
} // namespace is_inside_tests
