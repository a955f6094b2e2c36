// The hybrid penetration depth: known depths of spheres and boxes, the
// shallow case with margins, touching shapes, a polytope that runs out of
// storage, and depths computed on eight threads at once.
#include "CollisionTestSupport.h"

#include "collision/api/ShapeApi.h"
#include "collision/queries/PenetrationDepth.h"
#include "collision/shapes/CompoundShapes.h"
#include "collision/shapes/ConvexShapes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <thread>

namespace penetration_depth_tests
{
namespace
{
using namespace collisiontest;

void ExpectVecNear(const DT_Vec3& actual, const DT_Vec3& expected, double tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(PenetrationDepth, OverlappingSpheresAndBoxesWithKnownDepth)
{
    Random random(41);
    for (int k = 0; k < 200; ++k)
    {
        SCOPED_TRACE(k);
        const double ra = Uniform(random, 0.5, 2);
        const double rb = Uniform(random, 0.5, 2);
        const DT_Sphere a(ra);
        const DT_Sphere b(rb);
        const DT_Vec3 direction = RandomUnit(random);
        // Deep overlaps leave every direction nearly as deep, and the
        // polytope's fixed storage then settles the depth but not its
        // direction.
        const bool deep = k % 4 == 0;
        // The distance is a fraction of the radius sum. For two unit spheres the deep cases lie
        // 0.1 to 1 apart and the others 1 to 1.9, so at least 5% of the sum always overlaps.
        const double distance = Uniform(random, deep ? 0.05 : 0.5, deep ? 0.5 : 0.95) * (ra + rb);
        const DT_Xform xa = Placement(RandomRotation(random), RandomPoint(random, 2));
        const DT_Xform xb = Placement(RandomRotation(random), xa.origin + direction * distance);
        DT_Vec3 v;
        DT_Vec3 pa;
        DT_Vec3 pb;
        ASSERT_TRUE(penetration_depth(DT_Transform(xa, a), 0, DT_Transform(xb, b), 0, v, pa, pb));
        // The polytope lies inside the difference: its nearest face is not
        // farther than the true depth.
        const double depth = ra + rb - distance;
        const double tolerance = deep ? 5e-2 : 2e-3;
        // The bounds are uneven on purpose: the depth may exceed the true one by rounding only,
        // but may fall short by 5% in deep cases and 0.2% in the others.
        EXPECT_LE(Length(v), depth * (1 + 1e-9));
        EXPECT_GE(Length(v), depth * (1 - tolerance));
        // The witness points may lie inside their spheres but not outside; that they reach the
        // surface is asked below for the shallower cases only.
        EXPECT_LE(Length(pa - xa.origin), ra * (1 + 1e-9));
        EXPECT_LE(Length(pb - xb.origin), rb * (1 + 1e-9));
        if (!deep)
        {
            // v points from a towards b, so moving b by v separates the pair. Dividing by the
            // length of v makes this a bound on the cosine of the angle.
            EXPECT_GT(Dot(v, direction), (1 - tolerance) * Length(v));
            EXPECT_NEAR(Length(pa - xa.origin), ra, tolerance * ra);
            EXPECT_NEAR(Length(pb - xb.origin), rb, tolerance * rb);
        }
        ExpectVecNear(pa - pb, v, 1e-9);
    }

    const DT_Box box(2, 2, 2);
    struct BoxCase
    {
        DT_Vec3 offset;
        DT_Vec3 expected;
    };
    // The half extents add up to 2, and the axis with the least overlap wins. An offset of (1.5,
    // 0.2, 0.1) overlaps by 0.5, 1.8 and 1.9, so v is 0.5 along x. The sign follows the offset, as
    // the third case shows.
    const BoxCase cases[] = {
        {{1.5, 0.2, 0.1}, {0.5, 0, 0}},
        {{-0.3, 1.8, 0.4}, {0, 0.2, 0}},
        {{0.6, -0.5, -1.7}, {0, 0, -0.3}},
    };
    for (const BoxCase& c : cases)
    {
        SCOPED_TRACE(c.offset.x);
        const DT_Xform xb = Translation(c.offset);
        DT_Vec3 v;
        DT_Vec3 pa;
        DT_Vec3 pb;
        ASSERT_TRUE(penetration_depth(box, 0, DT_Transform(xb, box), 0, v, pa, pb));
        ExpectVecNear(v, c.expected, 1e-9);
        ExpectVecNear(pa - pb, v, 1e-9);
    }
}

TEST(PenetrationDepth, OnlyTheMarginsOverlap)
{
    const DT_Point a({0, 0, 0});
    const DT_Point b({1.5, 0, 0});
    DT_Vec3 v;
    DT_Vec3 pa;
    DT_Vec3 pb;
    // The points are 1.5 apart and the margins reach 2, so only the margins overlap, by 0.5.
    ASSERT_TRUE(penetration_depth(a, 1, b, 1, v, pa, pb));
    // v runs between the cores, from b's to a's; the points move by the margins.
    ExpectVecNear(v, {-1.5, 0, 0}, 1e-12);
    // Each point moves towards the other shape by its own margin: 0 + 1 and 1.5 - 1. Their
    // difference is 0.5 long and is not v, unlike in the cases without margins.
    ExpectVecNear(pa, {1, 0, 0}, 1e-12);
    ExpectVecNear(pb, {0.5, 0, 0}, 1e-12);

    // A box and a segment whose cores are 0.3 apart, margins 0.2 and 0.25.
    const DT_Box box(2, 2, 2);
    const DT_LineSegment segment({1.3, -5, 0.2}, {1.3, 5, 0.2});
    ASSERT_TRUE(penetration_depth(box, 0.2, segment, 0.25, v, pa, pb));
    ExpectVecNear(v, {-0.3, 0, 0}, 1e-9);
    // The segment runs parallel to the box face, so many pairs along y are equally close. Passing
    // the result's own y leaves that coordinate unchecked. In x the points are 1 + 0.2 and 1.3 -
    // 0.25.
    ExpectVecNear(pa, {1.2, pa.y, 0.2}, 1e-9);
    ExpectVecNear(pb, {1.05, pb.y, 0.2}, 1e-9);

    // Margins that do not reach: false.
    v = DT_Vec3();
    // Margins of 0.7 + 0.7 = 1.4 fall short of the distance of 1.5.
    EXPECT_FALSE(penetration_depth(a, 0.7, b, 0.7, v, pa, pb));
}

TEST(PenetrationDepth, ShapesTouchingInOnePointWithoutMarginsGiveFalse)
{
    const DT_Box box(2, 2, 2);
    const DT_Xform corner = Translation({2, 2, 2});
    const DT_Xform edge = Translation({2, -2, 0.5});
    // The first pair shares only the corner (1, 1, 1), the second only the edge at x = 1, y = -1.
    // Neither has volume in common, and pa must keep its nines.
    for (const DT_Xform* x : {&corner, &edge})
    {
        DT_Vec3 v;
        DT_Vec3 pa(9, 9, 9);
        DT_Vec3 pb(9, 9, 9);
        EXPECT_FALSE(penetration_depth(box, 0, DT_Transform(*x, box), 0, v, pa, pb));
        EXPECT_EQ(pa, DT_Vec3(9, 9, 9));
    }
    const DT_Sphere ball(1);
    const DT_Xform apart = Translation({2.5, 0, 0});
    DT_Vec3 v;
    DT_Vec3 pa;
    DT_Vec3 pb;
    EXPECT_FALSE(penetration_depth(ball, 0, DT_Transform(apart, ball), 0, v, pa, pb));
}

TEST(PenetrationDepth, ARunOutOfStorageStopsWithTheBestFace)
{
    // At a requested accuracy of 1e-9 two spheres need far more support points
    // than the 100 the polytope holds.
    DT_SetAccuracy(1e-9);
    const DT_Sphere ball(1);
    const CountingShape a(ball);
    const DT_Xform there = Translation({1.2, 0.3, -0.1});
    const DT_Transform placed(there, ball);
    const CountingShape b(placed);
    DT_Vec3 v;
    DT_Vec3 pa;
    DT_Vec3 pb;
    const bool found = full_penetration_depth(a, b, v, pa, pb);
    // The accuracy is set outside the shapes and would carry over to later tests. It is put back
    // before ASSERT_TRUE, which leaves the function on failure.
    DT_SetAccuracy(0.001);
    ASSERT_TRUE(found);
    // The upper bound allows ten calls beyond the storage; the lower one shows that the polytope
    // really grew instead of stopping early.
    EXPECT_LE(a.Calls(), 100 + 10);
    EXPECT_GT(a.Calls(), 20);
    // The centres are sqrt(1.54) = 1.241 apart, so the depth is about 0.759 and the tolerance
    // about 0.0076.
    const double depth = 2 - Length(there.origin);
    EXPECT_NEAR(Length(v), depth, 1e-2 * depth);
    EXPECT_GT(Dot(v, there.origin), 0.99 * Length(v) * Length(there.origin));
}

struct DepthAnswer
{
    bool found;
    DT_Vec3 v;
    DT_Vec3 pa;
    DT_Vec3 pb;
    // Exact comparison of doubles is intended: the same input must give the same bits on whichever
    // thread it runs.
    bool operator==(const DepthAnswer& o) const
    {
        return found == o.found && v == o.v && pa == o.pa && pb == o.pb;
    }
};

TEST(PenetrationDepth, EightThreadsGiveTheAnswersOfOne)
{
    Random random(43);
    std::vector<std::unique_ptr<PointSet>> clouds;
    std::vector<double> margins;
    for (int k = 0; k < 200; ++k)
    {
        clouds.emplace_back(new PointSet(RandomCloud(random, 30, RandomPoint(random, 1), 1.5)));
        // Margins fall on every third cloud, so the two paths mix: pair 0 has one on its first
        // shape, pair 1 has none, pair 2 has one on its second.
        margins.push_back(k % 3 == 0 ? Uniform(random, 0, 0.3) : 0.0);
    }
    const auto compute = [&](int k)
    {
        const PointSet& a = *clouds[k];
        // The index wraps, so cloud 199 is paired with cloud 0.
        const PointSet& b = *clouds[(k + 1) % clouds.size()];
        DepthAnswer answer{};
        answer.found = penetration_depth(a.Polytope(), margins[k], b.Polytope(),
                                         margins[(k + 1) % margins.size()], answer.v, answer.pa, answer.pb);
        return answer;
    };
    std::vector<DepthAnswer> reference;
    int found = 0;
    for (int k = 0; k < 200; ++k)
    {
        reference.push_back(compute(k));
        found += reference.back().found;
    }
    EXPECT_GT(found, 100);
    // One counter per thread needs no lock, and the counters are read only after the joins.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Thread t starts 25 * t pairs further on, thread 7 at pair 175, so the threads
                // tend to work on different pairs at a time while reading the same clouds.
                for (int round = 0; round < 5; ++round)
                    for (int k = 0; k < 200; ++k)
                        mismatches[t] += !(compute((k + 25 * t) % 200) == reference[(k + 25 * t) % 200]);
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(mismatches[t], 0) << t;
}
} // namespace
} // namespace penetration_depth_tests
