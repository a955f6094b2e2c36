#include <testsupport/AssertionRecorder.h>

#include <qnArdevalGeom/qnvIntersect.h>

#include <misc/qnConstants.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace engine_query_test
{
using namespace Ardeval;

class EngineQueryTest : public AssertionRecorder
{
};

TEST_F(EngineQueryTest, CircleSegmentCount)
{
    EXPECT_EQ(qnvCircle2::GetSegmentCount(10, 0.01f, 0.1f, 100), 71);
    EXPECT_EQ(qnvCircle2::GetSegmentCount(0.005f, 0.01f, 0.1f, 100), 2); // radius below the deviation
    EXPECT_EQ(qnvCircle2::GetSegmentCount(0.04f, 0.01f, 0.1f, 100), 2);  // radius below half the minimum
    // The minimum length wins when the half chord is shorter: h = 5, asin(0.5) = 30 degrees.
    EXPECT_EQ(qnvCircle2::GetSegmentCount(10, 0.01f, 10, 100), 6);
    // The maximum length caps a long chord: h = 1, angle = asin(0.1).
    EXPECT_EQ(qnvCircle2::GetSegmentCount(10, 5, 0.1f, 2), int(std::ceil(misc::kPi / std::asin(0.1))));
    EXPECT_TRUE(Reported().empty());
    qnvCircle2::GetSegmentCount(10, 1e-7f, 0.1f, 0.05f);
    EXPECT_EQ(Reported(), (std::vector<std::string>{
                              "deviation > Math::epsilon",
                              "(minSegmentLength >= Math::epsilon) && (maxSegmentLength >= minSegmentLength)"}));
}

TEST_F(EngineQueryTest, TwoDimensionalRays)
{
    struct Case
    {
        const char* name;
        qnvRay2 r0, r1;
        int result;
        float t0, t1;
    } cases[] = {
        {"crossing", {{0, 0}, {1, 0}}, {{2, -1}, {0, 1}}, 1, 2, 1},
        {"crossing behind ray 0", {{0, 0}, {1, 0}}, {{-2, -1}, {0, 1}}, 0, 0, 0},
        {"crossing behind ray 1", {{0, 0}, {1, 0}}, {{2, 1}, {0, 1}}, 0, 0, 0},
        {"parallel lines", {{0, 0}, {1, 0}}, {{0, 1}, {1, 0}}, 0, 0, 0},
        {"facing each other", {{0, 0}, {1, 0}}, {{5, 0}, {-1, 0}}, INT_MAX, 5, 0},
        {"same sense, ahead", {{0, 0}, {1, 0}}, {{3, 0}, {1, 0}}, INT_MAX, 3, 0},
        {"same sense, behind", {{0, 0}, {1, 0}}, {{-3, 0}, {1, 0}}, INT_MAX, 0, 3},
        {"pointing apart", {{0, 0}, {1, 0}}, {{-3, 0}, {-1, 0}}, 0, 0, 0},
        {"same origin", {{1, 1}, {0, 1}}, {{1, 1}, {0, -1}}, INT_MAX, 0, 0},
    };
    for (const Case& c : cases)
    {
        qnvRay2Intersect query(c.r0, c.r1);
        const int result = query.Find(1e-6f);
        EXPECT_EQ(result, c.result) << c.name;
        if (result != 0)
        {
            EXPECT_FLOAT_EQ(query.t0, c.t0) << c.name;
            EXPECT_FLOAT_EQ(query.t1, c.t1) << c.name;
        }
    }
    EXPECT_TRUE(Reported().empty());
    qnvRay2Intersect query(cases[0].r0, cases[0].r1);
    query.Find(0);
    EXPECT_EQ(Reported(), std::vector<std::string>{"tol > 0"});
    query.Find(-1);
    EXPECT_EQ(Reported().at(1), "dotThreshold >= 0");
}

TEST_F(EngineQueryTest, RayAgainstPlane)
{
    const qnvPlane3 plane{{0, 0, 1}, 2}; // z = 2
    struct Case
    {
        const char* name;
        qnvRay3 ray;
        bool front;
        bool lineHit, rayHit;
        float t;
    } cases[] = {
        {"down onto the front", {{0, 0, 5}, {0, 0, -1}}, false, true, true, 3},
        {"down, front only", {{0, 0, 5}, {0, 0, -1}}, true, true, true, 3},
        {"up from below, front only", {{0, 0, 0}, {0, 0, 1}}, true, false, false, 0},
        {"up from below", {{0, 0, 0}, {0, 0, 1}}, false, true, true, 2},
        {"away from the plane", {{0, 0, 5}, {0, 0, 1}}, false, true, false, -3},
        {"parallel inside", {{1, 1, 2}, {1, 0, 0}}, false, true, true, 0},
        {"parallel inside, front only", {{1, 1, 2}, {1, 0, 0}}, true, true, true, 0},
        {"parallel outside", {{1, 1, 3}, {1, 0, 0}}, false, false, false, 0},
    };
    for (const Case& c : cases)
    {
        qnvRayPlaneIntersect line(c.ray, plane);
        EXPECT_EQ(line.FindLine(c.front), c.lineHit) << c.name;
        if (c.lineHit)
        {
            EXPECT_FLOAT_EQ(line.t, c.t) << c.name;
        }
        qnvRayPlaneIntersect ray(c.ray, plane);
        EXPECT_EQ(ray.FindRay(c.front), c.rayHit) << c.name;
    }
}

TEST_F(EngineQueryTest, RayAgainstAlignedBox)
{
    const qnvAlignedBox3 cube({0, 0, 0}, {1, 1, 1});
    struct Case
    {
        const char* name;
        qnvRay3 ray;
        bool hit;
        float tNear, tFar;
        int entry, exit;
    } cases[] = {
        {"along +x", {{-1, 0.5f, 0.5f}, {1, 0, 0}}, true, 1, 2, -1, 1},
        {"along -x", {{2, 0.5f, 0.5f}, {-1, 0, 0}}, true, 1, 2, 1, -1},
        {"down through the top", {{0.5f, 0.5f, 3}, {0, 0, -1}}, true, 2, 3, 3, -3},
        {"diagonal in through x, out through y", {{-1, 0.25f, 0.5f}, {1, 0.5f, 0}}, true, 1, 1.5f, -1, 2},
        {"box behind the ray", {{3, 0.5f, 0.5f}, {1, 0, 0}}, true, -3, -2, -1, 1},
        {"misses beside", {{-1, 2, 0.5f}, {1, 0, 0}}, false, 0, 0, 0, 0},
        {"misses diagonally", {{-1, 0.5f, 0.5f}, {1, 1, 0}}, false, 0, 0, 0, 0},
        {"parallel on the boundary slab", {{-1, 1, 0.5f}, {1, 0, 0}}, true, 1, 2, -1, 1},
        {"negative zero direction", {{-1, 0.5f, 0.5f}, {1, -0.0f, 0}}, true, 1, 2, -1, 1},
    };
    for (const Case& c : cases)
    {
        const qnvRayAlignedBox3Intersect query(c.ray, cube);
        float tNear = 0, tFar = 0;
        int entry = 0, exit = 0;
        EXPECT_EQ(query.Test(tNear, tFar, entry, exit), c.hit) << c.name;
        if (!c.hit)
            continue;
        EXPECT_FLOAT_EQ(tNear, c.tNear) << c.name;
        EXPECT_FLOAT_EQ(tFar, c.tFar) << c.name;
        EXPECT_EQ(entry, c.entry) << c.name;
        EXPECT_EQ(exit, c.exit) << c.name;
    }
}
} // namespace engine_query_test
