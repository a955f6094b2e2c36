// Contact of two segments within a tolerance.
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qnSegmentContact.h>

namespace segment_contact_tests
{
using namespace cadcam;
using geometry_test::ExpectRootMessage;
using geometry_test::P;

namespace
{
// Each segment is given as x0, y0, x1, y1. The expected x and y are read only when there is a
// contact; in the other rows they are fillers.
struct ContactCase
{
    const char* name;
    double a[4];
    double b[4];
    double tolerance;
    SegmentContactKind kind;
    double x;
    double y;
};
} // namespace

template <typename T> class SegmentContactTest : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SegmentContactTest, FloatTypes);

TYPED_TEST(SegmentContactTest, Classification)
{
    using T = TypeParam;
    // The contact point depends on the kind. An overlap gives the middle of the shared stretch: 0
    // to 2 and 1 to 3 share 1 to 2, hence 1.5. The short collinear gap gives the middle of the
    // gap, (1 + 1.005) / 2 = 1.0025, whereas two near ends at an angle give the end of the first
    // segment, (1, 0).
    const ContactCase cases[] = {
        {"crossing interiors", {0, 0, 2, 2}, {0, 2, 2, 0}, 0, SegmentContactKind::Crossing, 1, 1},
        {"shared end point", {0, 0, 1, 0}, {1, 0, 2, 5}, 0, SegmentContactKind::Touching, 1, 0},
        {"standing on the segment", {0, 0, 2, 0}, {1, 0.005, 1, 1}, 0.01, SegmentContactKind::Touching, 1, 0.005},
        {"lifted off the segment", {0, 0, 2, 0}, {1, 0.02, 1, 1}, 0.01, SegmentContactKind::NoContact, 0, 0},
        {"collinear overlap", {0, 0, 2, 0}, {1, 0, 3, 0}, 0.5, SegmentContactKind::Overlapping, 1.5, 0},
        {"collinear overlap, reversed", {0, 0, 2, 0}, {3, 0, 1, 0}, 0.5, SegmentContactKind::Overlapping, 1.5, 0},
        {"short gap", {0, 0, 1, 0}, {1.005, 0, 2, 0}, 0.01, SegmentContactKind::Touching, 1.0025, 0},
        {"parallel apart", {0, 0, 1, 0}, {0, 0.5, 1, 0.5}, 0.1, SegmentContactKind::NoContact, 0, 0},
        {"end point near the other's end", {0, 0, 1, 0}, {1.005, 0.001, 1.5, 1}, 0.01, SegmentContactKind::Touching,
         1, 0},
        {"missing lines", {0, 0, 1, 0}, {2, -1, 2, 1}, 0.01, SegmentContactKind::NoContact, 0, 0},
        {"one lying on the other", {0, 0, 4, 0}, {1, 0.001, 3, -0.001}, 0.01, SegmentContactKind::Overlapping, 2, 0},
    };
    for (const ContactCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qn2dLine<T> first(P<T>(c.a[0], c.a[1]), P<T>(c.a[2], c.a[3]));
        const qn2dLine<T> second(P<T>(c.b[0], c.b[1]), P<T>(c.b[2], c.b[3]));
        // A value far from the expected points, so a contact reported without setting the point
        // fails.
        qnTPoint2d<T> point(T(-99), T(-99));
        EXPECT_EQ(IntersectSegmentsWithTolerance(first, second, point, static_cast<T>(c.tolerance)), c.kind);
        if (c.kind != SegmentContactKind::NoContact)
        {
            // The margin leaves room for float rounding, as the same rows run for float and
            // double.
            EXPECT_NEAR(point.x, c.x, 1e-6);
            EXPECT_NEAR(point.y, c.y, 1e-6);
        }
    }
}

TEST(SegmentContact, Helpers)
{
    EXPECT_EQ(GetDistanceToSegmentInterior(P<double>(0, 0), P<double>(2, 0), P<double>(1, 3)), 3.0);
    // The foot of the perpendicular is the end (0, 0) itself, which is not interior, so the answer
    // is -1 and not 3.
    EXPECT_EQ(GetDistanceToSegmentInterior(P<double>(0, 0), P<double>(2, 0), P<double>(0, 3)), -1.0);
    // A segment of zero length gives the plain distance to its point.
    EXPECT_EQ(GetDistanceToSegmentInterior(P<double>(0, 0), P<double>(0, 0), P<double>(3, 4)), 5.0);
    const std::array<double, 4> d =
        GetEndPointDistancesToInteriors(P<double>(0, 0), P<double>(2, 0), P<double>(1, 1), P<double>(5, 1));
    // The first two entries are the ends of the first segment against the second, the last two the
    // reverse. Here (0, 0) falls left of 1 to 5 and gives -1, while (2, 0) falls inside and gives
    // 1.
    EXPECT_EQ(d[0], -1.0);
    EXPECT_EQ(d[1], 1.0);
    EXPECT_EQ(d[2], 1.0);
    EXPECT_EQ(d[3], -1.0);
    qnTPoint2d<double> shared;
    EXPECT_TRUE(FindSharedEndPoint(P<double>(0, 0), P<double>(2, 0), P<double>(3, 3), P<double>(2, 0), shared));
    EXPECT_EQ(shared, P<double>(2, 0));
    EXPECT_FALSE(FindSharedEndPoint(P<double>(0, 0), P<double>(2, 0), P<double>(3, 3), P<double>(2, 1), shared));
}

TEST(SegmentContact, DegenerateFirstSegmentOnTheOverlapPath)
{
    const qn2dLine<double> dot(P<double>(1, 1), P<double>(1, 1));
    const qn2dLine<double> line(P<double>(0, 0), P<double>(2, 0));
    qnTPoint2d<double> point;
    // A first segment of zero length ends in an exception here, not in NoContact, so callers have
    // to expect it.
    ExpectRootMessage([&] { IntersectSegmentsWithTolerance(dot, line, point, 0.0); },
                      L"cadcam::qnMinSquaredDistance::CalculateToLine: Impossible to calculate distance to "
                      L"degenerate line");
}
} // namespace segment_contact_tests
