// Records of the intersection engine: unsorted, unmerged, parameters on both geometries.
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qnIntersectionEngine.h>

#include <cmath>
#include <vector>

namespace intersection_engine_tests
{
using namespace cadcam;
using geometry_test::ExpectNotImplemented;
using geometry_test::MakeLine;
using geometry_test::P;

namespace
{
template <typename T> using Records = std::vector<qnIsIntersect::IntersectionPoint<T>>;

struct Expected
{
    double first;
    double second;
    double x;
    double y;
};

template <typename T> void ExpectRecords(const Records<T>& actual, const std::vector<Expected>& expected, double tol)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(actual[i].firstParameter, expected[i].first, tol);
        EXPECT_NEAR(actual[i].secondParameter, expected[i].second, tol);
        EXPECT_NEAR(actual[i].point.x, expected[i].x, tol);
        EXPECT_NEAR(actual[i].point.y, expected[i].y, tol);
    }
}

template <typename T> qn2dArc<T> Circle(double cx, double cy, double r)
{
    return qn2dArc<T>(P<T>(cx, cy), static_cast<T>(r), T(0), T(360));
}
} // namespace

template <typename T> class LineLineTest : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(LineLineTest, FloatTypes);

TYPED_TEST(LineLineTest, RecordsOfSegmentPairs)
{
    using T = TypeParam;
    struct Case
    {
        const char* name;
        double a[4];
        double b[4];
        std::vector<Expected> records;
    };
    const Case cases[] = {
        {"crossing at midpoints", {0, 0, 2, 2}, {0, 2, 2, 0}, {{0.5, 0.5, 1, 1}}},
        {"equal segments", {0, 0, 1, 0}, {0, 0, 1, 0}, {{0, 0, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {1, 1, 1, 0}}},
        {"touching collinear", {0, 0, 1, 0}, {1, 0, 2, 0}, {{1, 0, 1, 0}, {1, 0, 1, 0}}},
        {"shared end point", {0, 0, 1, 0}, {1, 0, 2, 5}, {{1, 0, 1, 0}}},
        {"parallel distinct", {0, 0, 1, 0}, {0, 1, 1, 1}, {}},
        {"collinear disjoint", {0, 0, 1, 0}, {2, 0, 3, 0}, {}},
        {"end misses by a hair", {0, 0, 1, 0}, {0.5, 1e-5, 0.5, 1}, {}},
        {"touching interior", {0, 0, 2, 0}, {1, 0, 1, 3}, {{0.5, 0, 1, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qn2dLine<T> a(P<T>(c.a[0], c.a[1]), P<T>(c.a[2], c.a[3]));
        const qn2dLine<T> b(P<T>(c.b[0], c.b[1]), P<T>(c.b[2], c.b[3]));
        ExpectRecords(FindIntersections(a, b), c.records, 1e-6);
    }
}

TEST(IntersectionEngine, SharedEndPointsGiveExactParameters)
{
    const qn2dLine<double> a(P<double>(0.1, 0.3), P<double>(0.7, 0.9));
    const qn2dLine<double> b(P<double>(0.7, 0.9), P<double>(1.3, -2.1));
    const Records<double> r = FindIntersections(a, b);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].firstParameter, 1.0);
    EXPECT_EQ(r[0].secondParameter, 0.0);
    EXPECT_EQ(r[0].point, P<double>(0.7, 0.9));
}

TEST(IntersectionEngine, ExchangedArgumentsExchangeParameters)
{
    // A line and an arc are computed by the same call in both orders: bit for bit exchanged.
    const qn2dLine<double> line(P<double>(-2, 0.3), P<double>(2, 0.5));
    const qn2dArc<double> arc(P<double>(0.2, 0.1), 1.3, 10.0, 200.0);
    const Records<double> ab = FindIntersections(line, arc);
    const Records<double> ba = FindIntersections(arc, line);
    ASSERT_EQ(ab.size(), 2u);
    ASSERT_EQ(ba.size(), 2u);
    for (std::size_t i = 0; i < ab.size(); ++i)
    {
        EXPECT_EQ(ab[i].firstParameter, ba[i].secondParameter);
        EXPECT_EQ(ab[i].secondParameter, ba[i].firstParameter);
        EXPECT_EQ(ab[i].point, ba[i].point);
    }
    // Two circles are computed from the other centre: the same points, in the other order.
    const Records<double> cd = FindIntersections(Circle<double>(0.2, 0.1, 1.3), Circle<double>(1.1, -0.4, 0.9));
    const Records<double> dc = FindIntersections(Circle<double>(1.1, -0.4, 0.9), Circle<double>(0.2, 0.1, 1.3));
    ASSERT_EQ(cd.size(), 2u);
    ASSERT_EQ(dc.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
    {
        const qnIsIntersect::IntersectionPoint<double>& other = dc[1 - i];
        EXPECT_NEAR(cd[i].firstParameter, other.secondParameter, 1e-12);
        EXPECT_NEAR(cd[i].secondParameter, other.firstParameter, 1e-12);
        EXPECT_NEAR((cd[i].point - other.point).GetLength(), 0.0, 1e-12);
    }
}

TEST(IntersectionEngine, LineAndCircle)
{
    // Exactly tangent: a zero discriminant gives the double root twice.
    const qn2dArc<double> circle = Circle<double>(0, 0, 1);
    const qn2dLine<double> tangent(P<double>(-2, 1), P<double>(2, 1));
    ExpectRecords(FindIntersections(tangent, circle), {{0.5, 0.25, 0, 1}, {0.5, 0.25, 0, 1}}, 1e-15);

    // One ulp outside the circle: no real root, the foot of the perpendicular is taken.
    const double y = std::nextafter(1.0, 2.0);
    const qn2dLine<double> grazing(P<double>(-1, y), P<double>(1, y));
    ExpectRecords(FindIntersections(grazing, circle), {{0.5, 0.25, 0, y}}, 1e-15);
    const qn2dLine<double> missing(P<double>(-1, 1 + 1e-12), P<double>(1, 1 + 1e-12));
    EXPECT_TRUE(FindIntersections(missing, circle).empty());

    // Through the centre of a half circle: only the crossing on the arc.
    const qn2dArc<double> upper(P<double>(0, 0), 1.0, 0.0, 180.0);
    const qn2dLine<double> vertical(P<double>(0, -2), P<double>(0, 2));
    ExpectRecords(FindIntersections(vertical, upper), {{0.75, 0.5, 0, 1}}, 1e-15);
    // A secant: both crossings, in root order, parameters on the arc second.
    const qn2dLine<double> secant(P<double>(-2, 0.5), P<double>(2, 0.5));
    const double x = std::sqrt(0.75);
    ExpectRecords(FindIntersections(secant, upper), {{(2 + x) / 4, 30.0 / 180.0, x, 0.5}, {(2 - x) / 4, 150.0 / 180.0, -x, 0.5}},
                  1e-14);
    ExpectRecords(FindIntersections(upper, secant), {{30.0 / 180.0, (2 + x) / 4, x, 0.5}, {150.0 / 180.0, (2 - x) / 4, -x, 0.5}},
                  1e-14);
}

TEST(IntersectionEngine, ArcAndArc)
{
    // Touching from outside: the height collapses, both candidates coincide.
    const Records<double> touching = FindIntersections(Circle<double>(0, 0, 1), Circle<double>(2, 0, 1));
    ASSERT_EQ(touching.size(), 2u);
    EXPECT_NEAR(touching[0].point.x, 1.0, 1e-15);
    EXPECT_EQ(touching[0].point, touching[1].point);

    // Concentric, even overlapping on one circle: nothing.
    const qn2dArc<double> a(P<double>(0, 0), 1.0, 0.0, 90.0);
    const qn2dArc<double> b(P<double>(0, 0), 1.0, 45.0, 90.0);
    EXPECT_TRUE(FindIntersections(a, b).empty());
    EXPECT_TRUE(FindIntersections(Circle<double>(0, 0, 1), Circle<double>(0.1, 0, 3)).empty());

    // Two crossings of unit circles 1 apart, both on the quarter arcs.
    const qn2dArc<double> left(P<double>(0, 0), 1.0, 0.0, 90.0);
    const qn2dArc<double> right(P<double>(1, 0), 1.0, 90.0, 90.0);
    const double h = std::sqrt(0.75);
    ExpectRecords(FindIntersections(left, right), {{60.0 / 90.0, 30.0 / 90.0, 0.5, h}}, 1e-14);

    const qn2dArc<float> fl(P<float>(0, 0), 1.0f, 0.0f, 90.0f);
    const qn2dArc<float> fr(P<float>(1, 0), 1.0f, 90.0f, 90.0f);
    ExpectRecords(FindIntersections(fl, fr), {{60.0 / 90.0, 30.0 / 90.0, 0.5, h}}, 1e-6);
}

TEST(IntersectionEngine, DiagonalOfClosedSquare)
{
    qn2dContour<double> square;
    square.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    square.AddGeometry(MakeLine<double>(1, 0, 1, 1));
    square.AddGeometry(MakeLine<double>(1, 1, 0, 1));
    square.AddGeometry(MakeLine<double>(0, 1, 0, 0));
    const qn2dLine<double> diagonal(P<double>(0, 0), P<double>(1, 1));
    // C twice: reported by the second piece, and again by the joint check of the third.
    const std::vector<Expected> expected = {{0, 0, 0, 0}, {1, 0.5, 1, 1}, {1, 0.5, 1, 1}, {0, 1, 0, 0}};
    ExpectRecords(FindIntersections(diagonal, square), expected, 0.0);
    const Records<double> reversed = FindIntersections(square, diagonal);
    ASSERT_EQ(reversed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(reversed[i].firstParameter, expected[i].second);
        EXPECT_EQ(reversed[i].secondParameter, expected[i].first);
    }
}

TEST(IntersectionEngine, JointOfAnOpenContour)
{
    // The line passes exactly through the joint: the first piece reports it at its end,
    // the second piece's own record is skipped as a repeat, and the joint check adds it again.
    qn2dContour<double> corner;
    corner.AddGeometry(MakeLine<double>(0, 0, 2, 0));
    corner.AddGeometry(MakeLine<double>(2, 0, 2, 2));
    const qn2dLine<double> line(P<double>(1, -1), P<double>(3, 1));
    ExpectRecords(FindIntersections(line, corner), {{0.5, 0.5, 2, 0}, {0.5, 0.5, 2, 0}}, 1e-15);

    const qn2dContour<double> empty;
    EXPECT_TRUE(IntersectWithContour(line, empty).empty());
}

TEST(IntersectionEngine, ContoursAgainstContours)
{
    qn2dContour<double> a;
    a.AddGeometry(MakeLine<double>(0, 0, 2, 0));
    a.AddGeometry(MakeLine<double>(2, 0, 2, 2));
    qn2dContour<double> b;
    b.AddGeometry(MakeLine<double>(1, -1, 1, 1));
    b.AddGeometry(MakeLine<double>(1, 1, 3, 1));
    // In the order of the first contour's pieces, both parameters over whole contours.
    ExpectRecords(FindIntersections(a, b), {{0.25, 0.25, 1, 0}, {0.75, 0.75, 2, 1}}, 1e-15);
}

TEST(IntersectionEngine, UnhandledKindsAreNotImplemented)
{
    const qn2dLine<double> line(P<double>(0, 0), P<double>(1, 1));
    qn2dClosedContour<double> closed;
    closed.AddGeometry(MakeLine<double>(0, 1, 1, 0));
    qn2dPolyLine<double> polyLine;
    polyLine.AddPoint(P<double>(0, 1));
    polyLine.AddPoint(P<double>(1, 0));
    const qn2dPoint<double> point(P<double>(0.5, 0.5));
    for (const qn2dGeometry<double>* g : {static_cast<const qn2dGeometry<double>*>(&closed),
                                          static_cast<const qn2dGeometry<double>*>(&polyLine),
                                          static_cast<const qn2dGeometry<double>*>(&point)})
    {
        ExpectNotImplemented([&] { FindIntersections(line, *g); });
        ExpectNotImplemented([&] { FindIntersections(*g, line); });
    }
}
} // namespace intersection_engine_tests
