// Where two border points' tangent rays meet, case by case on the square
// [0, 10] x [0, 10], with the parameters worked out by hand.
#include <qnArdevalCore/chunks/qnvBorderRays.h>

#include <gtest/gtest.h>

namespace border_rays_test
{

namespace BorderRaysTest
{
using Ardeval::IntersectBorderRays;
using Ardeval::kNoMeeting;
using P = cadcam::qnTPoint2d<float>;

TEST(IntersectBorderRays, TableOfBranches)
{
    const struct
    {
        const char* name;
        // By the expected values, the first ray runs along (n.y, -n.x) and the second along (-n.y,
        // n.x). In the corner case n1 (0, 1) leads from (2, 0) along +X and n2 (-1, 0) from (10,
        // 3) along -Y, so they meet at (10, 0) with t1 8 and t2 3.
        P p1, n1;
        // Sides count from 0 at y = 0 over x = 10 and y = 10 to 3 at x = 0. A ray is not cut at
        // its own side.
        int side1;
        P p2, n2;
        int side2;
        // Parameters count in lengths of the normal as given: with n2 (-1, -1) the lines cross at
        // (13, 0) for t2 3, and t1 is cut from 11 to 8 at x = 10.
        float t1, t2;
        int result;
    } cases[] = {
        {"parallel, opposite normals, both cut back", {2, 0}, {0, 1}, 0, {3, 10}, {0, -1}, 2, 8, 7, 2},
        {"parallel, opposite, the first heading for its own side", {10, 5}, {0, 1}, 1, {3, 10}, {0, -1}, 2,
         kNoMeeting, 7, 2},
        {"parallel, same side, the second ahead", {0, 5}, {1, 0}, 3, {4, 5}, {1, 0}, 1, 5, 0, 2},
        {"parallel, the first ahead", {4, 5}, {1, 0}, 1, {0, 5}, {1, 0}, 3, 0, 5, 2},
        {"meeting inside at the corner", {2, 0}, {0, 1}, 0, {10, 3}, {-1, 0}, 1, 8, 3, 1},
        {"both behind", {2, 0}, {0, -1}, 0, {10, 3}, {1, 0}, 1, 2, 7, 2},
        {"the first behind", {2, 0}, {0, 1}, 0, {0, 4}, {-1, 0}, 3, 0, 4, 1},
        {"the second behind", {2, 0}, {0, 1}, 0, {5, 4}, {1, 0}, 2, 3, 0, 1},
        {"both behind, cut back at other sides", {0, 4}, {-1, 0}, 3, {2, 0}, {0, -1}, 0, 6, 8, 2},
        {"meeting outside: the first cut back", {2, 0}, {0, 1}, 0, {10, 3}, {-1, -1}, 1, 8, 3, 2},
        {"a ray along its own side is not cut", {2, 0}, {1, 0}, 0, {8, 0}, {1, 0}, 0, kNoMeeting, 0, 1},
        {"zero direction stays", {2, 0}, {0, 0}, 0, {8, 0}, {0, 0}, 0, 0, kNoMeeting, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Ardeval::qnvBorderRayMeeting m =
            IntersectBorderRays(c.p1, c.n1, c.side1, c.p2, c.n2, c.side2, P(0, 0), P(10, 10));
        EXPECT_EQ(c.t1, m.t1);
        EXPECT_EQ(c.t2, m.t2);
        EXPECT_EQ(c.result, m.result);
    }
}
} // namespace BorderRaysTest
} // namespace border_rays_test
