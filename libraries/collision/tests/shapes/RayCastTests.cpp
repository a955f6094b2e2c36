// The exact ray casts of the box, the sphere and the triangle.
#include "CollisionTestSupport.h"

#include "collision/shapes/ConvexShapes.h"
#include "collision/shapes/VertexShapes.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

namespace ray_cast_tests
{
namespace
{
using namespace collisiontest;

// Rays with hand-worked answers are cast at one shape per test, each row going through RunCases. A
// row's param is the fraction of the way from source to target at which the ray meets the shape,
// so 0 is source and 1 is target. A source inside the box or sphere is a hit at 0 with a zero
// normal, while a miss must leave the caller's values alone.
struct RayCase
{
    std::string name;
    DT_Vec3 source;
    DT_Vec3 target;
    // Goes in as the starting value of param and caps the cast: the box ray that enters at 1/3 is
    // a miss with 0.3.
    double maxParam;
    bool hit;
    // Read only for a hit, like normal; the 0 and {} of the miss rows are not compared.
    double param;
    DT_Vec3 normal;
};

void RunCases(const DT_Convex& shape, const std::vector<RayCase>& cases)
{
    for (const RayCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        double param = c.maxParam;
        // No row expects this normal, so a hit that fails to write it and a miss that does write
        // it both show.
        DT_Vec3 normal(7, 7, 7);
        // The flags are sticky: without the reset, one bad division would also fail the rows after
        // it.
        std::feclearexcept(FE_ALL_EXCEPT);
        const bool hit = shape.RayCast(c.source, c.target, param, normal);
        EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO | FE_INVALID)) << "a division by zero or 0/0";
        ASSERT_EQ(hit, c.hit);
        if (hit)
        {
            EXPECT_NEAR(param, c.param, 1e-12);
            EXPECT_NEAR(normal.x, c.normal.x, 1e-12);
            EXPECT_NEAR(normal.y, c.normal.y, 1e-12);
            EXPECT_NEAR(normal.z, c.normal.z, 1e-12);
        }
        else
        {
            EXPECT_EQ(param, c.maxParam);
            EXPECT_EQ(normal, DT_Vec3(7, 7, 7));
        }
    }
}

TEST(RayCast, Box)
{
    // The arguments are full edge lengths, so the faces lie 1, 2 and 3 from the centre. From x = 3
    // to -3 the ray meets x = 1 after 2 of 6 units, hence 1/3.
    const DT_Box box(2, 4, 6);
    RunCases(box, {
                      {"inside", {0.5, 0.5, 0.5}, {5, 0, 0}, 1, true, 0, {0, 0, 0}},
                      {"through +x", {3, 0, 0}, {-3, 0, 0}, 1, true, 1.0 / 3, {1, 0, 0}},
                      {"through -z", {0.2, 0.1, -7}, {0.2, 0.1, 0}, 1, true, 4.0 / 7, {0, 0, -1}},
                      {"edge on", {-2, 3, 0}, {0, 1, 0}, 1, true, 0.5, {-1, 0, 0}},
                      {"both beyond +y, no division", {0, 5, 0}, {0, 6, 0}, 1, false, 0, {}},
                      {"both beyond -x", {-2, -9, 1}, {-3, 9, 2}, 1, false, 0, {}},
                      {"beside", {3, 3, 0}, {-3, 3, 0}, 1, false, 0, {}},
                      {"stops short", {5, 0, 0}, {3, 0, 0}, 1, false, 0, {}},
                      {"hit beyond param", {3, 0, 0}, {-3, 0, 0}, 0.3, false, 0, {}},
                      {"param 0 outside", {3, 0, 0}, {-3, 0, 0}, 0, false, 0, {}},
                  });
}

TEST(RayCast, Sphere)
{
    const DT_Sphere sphere(2);
    // The end point still counts: from z = 6 to 2 the surface is met after 4 of 4 units, param 1.
    RunCases(sphere, {
                         {"inside", {0.5, 0, 0}, {9, 9, 9}, 1, true, 0, {0, 0, 0}},
                         {"through", {4, 0, 0}, {-4, 0, 0}, 1, true, 0.25, {1, 0, 0}},
                         {"from above", {0, 0, 6}, {0, 0, 2}, 1, true, 1, {0, 0, 1}},
                         {"pointing away", {4, 0, 0}, {8, 0, 0}, 1, false, 0, {}},
                         {"beside", {4, 3, 0}, {-4, 3, 0}, 1, false, 0, {}},
                         {"hit beyond param", {4, 0, 0}, {-4, 0, 0}, 0.2, false, 0, {}},
                         {"no length, inside", {1, 1, 0}, {1, 1, 0}, 1, true, 0, {0, 0, 0}},
                         {"no length, on", {2, 0, 0}, {2, 0, 0}, 1, true, 0, {0, 0, 0}},
                         {"no length, outside", {3, 0, 0}, {3, 0, 0}, 1, false, 0, {}},
                     });
}

TEST(RayCast, Triangle)
{
    const PointSet points({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
    const DT_Triangle triangle(points.Base(), 0, 1, 2);
    // n = e1 x e2 = (0, 0, 4); the normal faces the side the ray comes from.
    RunCases(triangle, {
                           {"from above", {0.5, 0.5, 2}, {0.5, 0.5, -2}, 1, true, 0.5, {0, 0, 4}},
                           {"from below", {0.5, 0.5, -2}, {0.5, 0.5, 2}, 1, true, 0.5, {0, 0, -4}},
                           {"edge", {1, 1, 1}, {1, 1, -1}, 1, true, 0.5, {0, 0, 4}},
                           {"corner", {2, 0, 3}, {2, 0, -1}, 1, true, 0.75, {0, 0, 4}},
                           {"outside the edge", {1.01, 1, 1}, {1.01, 1, -1}, 1, false, 0, {}},
                           {"in the plane", {-1, 0.5, 0}, {3, 0.5, 0}, 1, false, 0, {}},
                           {"hit beyond param", {0.5, 0.5, 2}, {0.5, 0.5, -2}, 0.4, false, 0, {}},
                           {"stops short", {0.5, 0.5, 2}, {0.5, 0.5, 1}, 1, false, 0, {}},
                       });
    // Points on one line make e1 x e2 zero. The ray does cross that line at (0.5, 0, 0), yet must
    // miss without dividing by zero.
    const PointSet flat({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    RunCases(DT_Triangle(flat.Base(), 0, 1, 2), {{"no area", {0.5, 0, 1}, {0.5, 0, -1}, 1, false, 0, {}}});
}
} // namespace
} // namespace ray_cast_tests
