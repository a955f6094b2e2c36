#include <cadcam/qnTriangleBoxOverlap.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace triangle_box_overlap_tests
{
namespace
{
using V = cadcam::qnTPoint3d<float>;
using cadcam::qnBoxAxes3f;
using cadcam::qnTriangle3f;

const qnBoxAxes3f kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

bool Overlaps(const V& a, const V& b, const V& c, const V& centre, const qnBoxAxes3f& axes, const V& h)
{
    const qnTriangle3f t = {a, b, c};
    return cadcam::TriangleOverlapsBox(t, centre, axes, h);
}

TEST(TriangleBoxOverlap, AlignedBoxCases)
{
    const V centre(0, 0, 0);
    const V h(1, 1, 0.5f);
    // Touching a face with one vertex overlaps.
    EXPECT_TRUE(Overlaps(V(1, 0, 0), V(2, 0, 0), V(2, 1, 0), centre, kIdentity, h));
    // A triangle in the plane z = 1 above the box.
    EXPECT_FALSE(Overlaps(V(-5, -5, 1), V(5, -5, 1), V(0, 5, 1), centre, kIdentity, h));
    // Crossing the whole box without a vertex inside.
    EXPECT_TRUE(Overlaps(V(-5, -5, 0), V(5, -5, 0), V(0, 5, 0), centre, kIdentity, h));
    // Beside a box corner: only an edge cross product separates.
    EXPECT_FALSE(Overlaps(V(1.5f, 0.9f, 0), V(0.9f, 1.5f, 0), V(1.5f, 1.5f, 0.1f), centre, kIdentity, h));
    // Degenerate triangles: a point inside overlaps, one outside does not.
    EXPECT_TRUE(Overlaps(V(0.2f, 0.3f, 0.1f), V(0.2f, 0.3f, 0.1f), V(0.2f, 0.3f, 0.1f), centre, kIdentity, h));
    EXPECT_FALSE(Overlaps(V(3, 0, 0), V(3, 0, 0), V(3, 0, 0), centre, kIdentity, h));
}

TEST(TriangleBoxOverlap, RotatedBoxTakesTheOrientedPath)
{
    const float c = std::sqrt(0.5f);
    const qnBoxAxes3f rotated = {{c, c, 0}, {-c, c, 0}, {0, 0, 1}};
    EXPECT_FALSE(cadcam::IsIdentityAxes(rotated));
    const V centre(0, 0, 0);
    const V h(1, 1, 0.5f);
    // Near (1.3, 0): inside the rotated box's corner, outside the unrotated box.
    const V a(1.25f, -0.05f, 0), b(1.35f, 0.0f, 0), d(1.25f, 0.05f, 0);
    EXPECT_TRUE(Overlaps(a, b, d, centre, rotated, h));
    EXPECT_FALSE(Overlaps(a, b, d, centre, kIdentity, h));
    // Near (0.95, 0.95): the other way round.
    const V p(0.9f, 0.9f, 0), q(0.95f, 0.9f, 0), r(0.9f, 0.95f, 0);
    EXPECT_FALSE(Overlaps(p, q, r, centre, rotated, h));
    EXPECT_TRUE(Overlaps(p, q, r, centre, kIdentity, h));
}

TEST(TriangleBoxOverlap, IdentityIsRecognisedOnlyExactly)
{
    EXPECT_TRUE(cadcam::IsIdentityAxes(kIdentity));
    qnBoxAxes3f nearly = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    nearly[1][0] = 1e-30f;
    EXPECT_FALSE(cadcam::IsIdentityAxes(nearly));
    nearly[1][0] = 0.0f;
    nearly[2][2] = std::nextafter(1.0f, 2.0f);
    EXPECT_FALSE(cadcam::IsIdentityAxes(nearly));
}

TEST(TriangleBoxOverlap, AlignedAndOrientedPathsAgree)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    std::uniform_real_distribution<float> extent(0.1f, 2.0f);
    int overlapping = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const qnTriangle3f t = {V(coordinate(random), coordinate(random), coordinate(random)),
                                V(coordinate(random), coordinate(random), coordinate(random)),
                                V(coordinate(random), coordinate(random), coordinate(random))};
        const V centre(coordinate(random), coordinate(random), coordinate(random));
        const V h(extent(random), extent(random), extent(random));
        const bool aligned = cadcam::TriangleOverlapsAlignedBox(t, centre, h);
        EXPECT_EQ(aligned, cadcam::TriangleOverlapsOrientedBox(t, centre, kIdentity, h)) << i;
        overlapping += aligned ? 1 : 0;
        // Any vertex inside the box means overlap.
        for (const V& v : t)
            if (std::fabs(v.x - centre.x) <= h.x && std::fabs(v.y - centre.y) <= h.y &&
                std::fabs(v.z - centre.z) <= h.z)
            {
                EXPECT_TRUE(aligned) << i;
            }
    }
    EXPECT_GT(overlapping, 200);
    EXPECT_LT(overlapping, 1800);
}
} // namespace
} // namespace triangle_box_overlap_tests
