/*
 * Checks small 3D helpers for segments, rays, triangles and planes, and the difference of two 2D
 * points, against values worked out by hand. The segment and ray tests run through tables of
 * cases, and further single checks cover degenerate input and the float versions. Results that go
 * through a division or a root are mostly compared with a tolerance of a few rounding steps. Each
 * test builds its own input and shares no state with the others, so they can run in any order.
 */
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn3dLine.h>
#include <cadcam/qnPointSegmentHelpers.h>

namespace point_segment_helpers_tests
{
namespace
{
using namespace geometry_test;
using P3d = cadcam::qnTPoint3d<double>;
using P3f = cadcam::qnTPoint3d<float>;

TEST(PointSegmentHelpersTest, ClosestPointOnSegment)
{
    struct Case
    {
        P3d p;
        double t;
        P3d closest;
        double squared;
    };
    // The segment has length 1 along z, so the expected parameter is simply the z of the point
    // clamped to 0 to 1. For (1, 0, -1) it is 0, and the squared distance is 1 + 1 = 2.
    const P3d a(0, 0, 0), b(0, 0, 1);
    const Case cases[] = {
        {P3d(0, 0, 2), 1.0, P3d(0, 0, 1), 1.0},
        {P3d(1, 0, -1), 0.0, P3d(0, 0, 0), 2.0},
        {P3d(0, 3, 0.25), 0.25, P3d(0, 0, 0.25), 9.0},
    };
    for (const Case& c : cases)
    {
        double t = -1;
        P3d closest;
        EXPECT_DOUBLE_EQ(cadcam::GetClosestPointOnSegment(c.p, a, b, t, closest), c.squared);
        EXPECT_DOUBLE_EQ(t, c.t);
        EXPECT_EQ(closest, c.closest);
    }
    // A degenerate segment answers with its point, without dividing.
    double t = -1;
    P3d closest;
    // Both ends are the same point, so the answer is the squared distance to it, 1 + 4 + 4 = 9.
    EXPECT_DOUBLE_EQ(cadcam::GetClosestPointOnSegment(P3d(1, 2, 2), a, a, t, closest), 9.0);
    EXPECT_EQ(t, 0.0);

    float tf = -1;
    P3f closestF;
    EXPECT_FLOAT_EQ(cadcam::GetClosestPointOnSegment(P3f(0, 0, 2), P3f(0, 0, 0), P3f(0, 0, 1), tf, closestF),
                    1.0f);
    EXPECT_EQ(tf, 1.0f);

    EXPECT_DOUBLE_EQ(cadcam::GetSquaredDistance3d(P3d(1, 2, 3), P3d(2, 4, 6)), 14.0);
    const cadcam::qn3dLine<double> line(P3d(0, 0, 0), P3d(2, 0, 0));
    EXPECT_DOUBLE_EQ(cadcam::GetSquaredDistanceToLineGeometry3d(P3d(1, 2, 0), line), 4.0);
    // The point lies beyond the end at x = 2, so the distance is measured to (2, 0, 0) and gives 1
    // + 1 = 2. An unbounded line would give 1.
    EXPECT_DOUBLE_EQ(cadcam::GetSquaredDistanceToLineGeometry3d(P3d(3, 0, 1), line), 2.0);
}

TEST(PointSegmentHelpersTest, RayAgainstTriangle)
{
    struct Case
    {
        const char* name;
        P3f origin;
        P3f direction;
        bool hit;
    };
    const P3f v0(0, 0, 0), v1(1, 0, 0), v2(0, 1, 0);
    // Edges, corners and an origin in the triangle count as hits, but a ray running within the
    // plane does not. The hypotenuse is x + y = 1, so 0.5 + 0.5001 just misses it. The slanted ray
    // reaches (0.25, 0.25, 0) after one full direction vector. Directions need not have unit
    // length.
    const Case cases[] = {
        {"down through the inside", P3f(0.25f, 0.25f, 1), P3f(0, 0, -1), true},
        {"up, triangle behind the origin", P3f(0.25f, 0.25f, 1), P3f(0, 0, 1), false},
        {"up from below", P3f(0.25f, 0.25f, -1), P3f(0, 0, 1), true},
        {"through a vertex", P3f(1, 0, 1), P3f(0, 0, -1), true},
        {"through the hypotenuse", P3f(0.5f, 0.5f, 2), P3f(0, 0, -3), true},
        {"just beside the hypotenuse", P3f(0.5f, 0.5001f, 2), P3f(0, 0, -3), false},
        {"outside the triangle", P3f(-0.1f, 0.5f, 1), P3f(0, 0, -1), false},
        {"parallel to the plane", P3f(0.25f, 0.25f, 0), P3f(1, 0, 0), false},
        {"slanted hit", P3f(-1, 0.25f, 1), P3f(1.25f, 0, -1), true},
        {"origin in the triangle", P3f(0.25f, 0.25f, 0), P3f(0, 0, 1), true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(cadcam::IsRayIntersectingTriangle(c.origin, c.direction, v0, v1, v2), c.hit) << c.name;
        // The winding of the triangle does not matter.
        EXPECT_EQ(cadcam::IsRayIntersectingTriangle(c.origin, c.direction, v0, v2, v1), c.hit) << c.name;
    }
}

TEST(PointSegmentHelpersTest, PlaneFromNormalAndPoint)
{
    const cadcam::qnPlane plane = cadcam::MakePlaneFromNormalAndPoint(P3d(0, 0, 2), P3d(1, 1, 3));
    // The normal is scaled to unit length, and the last entry is its dot product with the point,
    // here 1 * 3 = 3. Points p on the plane therefore satisfy n * p = d, with d on the other side
    // of the equation.
    EXPECT_EQ(plane, (cadcam::qnPlane{0, 0, 1, 3}));
    const cadcam::qnPlane tilted = cadcam::MakePlaneFromNormalAndPoint(P3d(3, 4, 0), P3d(1, 1, 7));
    EXPECT_DOUBLE_EQ(tilted[0], 0.6);
    EXPECT_DOUBLE_EQ(tilted[1], 0.8);
    // The unit normal is (0.6, 0.8, 0), so the point (1, 1, 7) gives 0.6 + 0.8 + 0 = 1.4.
    EXPECT_DOUBLE_EQ(tilted[3], 1.4);
    // A normal does not have to be exactly zero to be refused: a length of 1e-13 is already too
    // short to give a direction.
    ExpectRootMessage([] { cadcam::MakePlaneFromNormalAndPoint(P3d(0, 0, 1e-13), P3d(1, 1, 1)); },
                      L"Can't build plane.");
    ExpectRootMessage([] { cadcam::MakePlaneFromNormalAndPoint(P3d(0, 0, 0), P3d(1, 1, 1)); },
                      L"Can't build plane.");
}

TEST(PointSegmentHelpersTest, PointDifference)
{
    const cadcam::qn2dPoint<double> a(P<double>(3, 5)), b(P<double>(1, 7));
    const cadcam::qn2dPoint<double> d = a - b;
    EXPECT_EQ(d.GetPosition(), P<double>(2, -2));
    // The box has to follow the new position and not be carried over from one of the operands.
    EXPECT_EQ(d.GetBoundingBox().min, P<double>(2, -2));
}
} // namespace
} // namespace point_segment_helpers_tests
