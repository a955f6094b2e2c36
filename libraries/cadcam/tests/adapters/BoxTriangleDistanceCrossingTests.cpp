// A large triangle whose face crosses a small box, with all its edges outside
// the box and every box corner off the triangle.
#include <cadcam/qnWildMagicAdapters.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace box_triangle_distance_crossing_tests
{
using P3f = cadcam::qnTPoint3d<float>;

TEST(BoxTriangleDistanceCrossing, FacesThroughTheBoxAreAtZero)
{
    const cadcam::qn3dBoundingBox<float> box(P3f(0, 0, 0), P3f(1, 1, 1));
    const struct
    {
        const char* name;
        P3f a, b, c;
        float expected;
    } cases[] = {
        {"flat through the middle", P3f(-20, -20, 0.5f), P3f(40, -20, 0.5f), P3f(-20, 40, 0.5f), 0.0f},
        {"tilted through the centre", P3f(-20, -20, 41.5f), P3f(40, -20, -18.5f), P3f(-20, 40, -18.5f), 0.0f},
        {"flat above the box", P3f(-20, -20, 3), P3f(40, -20, 3), P3f(-20, 40, 3), 4.0f},
        {"flat below the box", P3f(-20, -20, -0.5f), P3f(40, -20, -0.5f), P3f(-20, 40, -0.5f), 0.25f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.expected, cadcam::GetBoxTriangleSquaredDistance(box, c.a, c.b, c.c), 1e-4f);
    }
}

// The plane z = h through a box [0, 1]^3 sampled finely: a triangle far
// larger than the box is 0 away exactly when the plane meets the box.
TEST(BoxTriangleDistanceCrossing, AgreesWithThePlaneDistanceOfLargeTriangles)
{
    const cadcam::qn3dBoundingBox<float> box(P3f(0, 0, 0), P3f(1, 1, 1));
    std::mt19937 rng(4105);
    std::uniform_real_distribution<float> height(-2.0f, 3.0f);
    for (int n = 0; n < 500; ++n)
    {
        const float h = height(rng);
        const float outside = h < 0.0f ? -h : (h > 1.0f ? h - 1.0f : 0.0f);
        SCOPED_TRACE(h);
        EXPECT_NEAR(outside * outside,
                    cadcam::GetBoxTriangleSquaredDistance(box, P3f(-20, -20, h), P3f(40, -20, h), P3f(-20, 40, h)),
                    1e-4f);
    }
}
} // namespace box_triangle_distance_crossing_tests
