#include <collprim/model/CollTriangle.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using P = cadcam::qnTPoint3d<double>;

TEST(CollTriangle, NormalAndSphereFromTheVertices)
{
    const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 2, 0};
    const cc::CollTriangle t(a, b, c);
    EXPECT_EQ(t.Normal(), P(0, 0, 1));
    for (const P& v : {t.V0(), t.V1(), t.V2()})
        EXPECT_LE((v - t.SphereCentre()).GetLength(), t.sphereRadius);
    const cc::CollTriangle flat(a, a, c);
    EXPECT_EQ(flat.Normal(), P(0, 0, 0)) << "no area, no normal";
}

TEST(CollTriangle, ContainsWithinTheWidenedEdges)
{
    // Edges of length 1 to the right angle; R is the sphere radius.
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
    const cc::CollTriangle t(a, b, c);
    const double R = t.sphereRadius;
    const double d = 1.0 / std::sqrt(2.0);
    const struct
    {
        const char* name;
        P point;
        bool inside;
    } cases[] = {
        {"centroid", P(1.0 / 3, 1.0 / 3, 0), true},
        {"far above the plane", P(0.2, 0.2, 50), true},
        {"vertex", P(1, 0, 0), true},
        {"1e-13 R below edge 0", P(0.5, -1e-13 * R, 0), true},
        {"1e-11 R below edge 0", P(0.5, -1e-11 * R, 0), false},
        {"1e-13 R left of edge 1", P(-1e-13 * R, 0.5, 0), true},
        {"1e-11 R left of edge 1", P(-1e-11 * R, 0.5, 0), false},
        {"1e-13 R beyond edge 2", P(0.5 + 1e-13 * R * d, 0.5 + 1e-13 * R * d, 0), true},
        {"1e-11 R beyond edge 2", P(0.5 + 1e-11 * R * d, 0.5 + 1e-11 * R * d, 0), false},
        {"outside", P(2, 2, 0), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.Contains(c.point), c.inside);
    }
}
} // namespace
