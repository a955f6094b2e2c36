#include <collprim/model/CollTriangle.h>

#include <gtest/gtest.h>

#include <cmath>

namespace coll_triangle_tests
{
namespace
{
using cadcam::qnTPoint3d;

TEST(CollTriangle, NormalAndSphereFromTheVertices)
{
    const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 2, 0};
    const cc::CollTriangle t(a, b, c);
    EXPECT_EQ(t.Normal(), qnTPoint3d<double>(0, 0, 1));
    for (const qnTPoint3d<double>& v : {t.V0(), t.V1(), t.V2()})
        EXPECT_LE((v - t.SphereCentre()).GetLength(), t.sphereRadius);
    const cc::CollTriangle flat(a, a, c);
    EXPECT_EQ(flat.Normal(), qnTPoint3d<double>(0, 0, 0)) << "no area, no normal";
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
        qnTPoint3d<double> point;
        bool inside;
    } cases[] = {
        {"centroid", qnTPoint3d<double>(1.0 / 3, 1.0 / 3, 0), true},
        {"far above the plane", qnTPoint3d<double>(0.2, 0.2, 50), true},
        {"vertex", qnTPoint3d<double>(1, 0, 0), true},
        {"1e-13 R below edge 0", qnTPoint3d<double>(0.5, -1e-13 * R, 0), true},
        {"1e-11 R below edge 0", qnTPoint3d<double>(0.5, -1e-11 * R, 0), false},
        {"1e-13 R left of edge 1", qnTPoint3d<double>(-1e-13 * R, 0.5, 0), true},
        {"1e-11 R left of edge 1", qnTPoint3d<double>(-1e-11 * R, 0.5, 0), false},
        {"1e-13 R beyond edge 2", qnTPoint3d<double>(0.5 + 1e-13 * R * d, 0.5 + 1e-13 * R * d, 0), true},
        {"1e-11 R beyond edge 2", qnTPoint3d<double>(0.5 + 1e-11 * R * d, 0.5 + 1e-11 * R * d, 0), false},
        {"outside", qnTPoint3d<double>(2, 2, 0), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.Contains(c.point), c.inside);
    }
}
} // namespace
} // namespace coll_triangle_tests
