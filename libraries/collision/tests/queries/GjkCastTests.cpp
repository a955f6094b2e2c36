// The GJK ray cast and shape cast against independent answers: the exact
// sphere cast, starts inside, misses, and the overlap interval of a shape
// cast checked by sampling the translation.
#include "CollisionTestSupport.h"

#include "collision/queries/ConvexQueries.h"
#include "collision/shapes/CompoundShapes.h"
#include "collision/shapes/ConvexShapes.h"

#include <gtest/gtest.h>

namespace gjk_cast_tests
{
namespace
{
using namespace collisiontest;

// The same ray is cast twice, in world space through the DT_Transform and in the sphere's own
// space after mapping both ends back. Rotation and translation keep ratios along the ray, so the
// two parameters can be compared directly; only the normal has to be rotated.
TEST(GjkRayCast, SphereThroughATransformAgreesWithTheExactCast)
{
    Random random(3);
    const DT_Sphere sphere(1.5);
    const DT_Xform placement = Placement(RandomRotation(random), {1, 2, -1});
    const DT_Transform placed(placement, sphere);
    const DT_Xform inverse = InverseOf(placement);
    int hits = 0;
    for (int k = 0; k < 2000; ++k)
    {
        SCOPED_TRACE(k);
        // Distances from 0 to 6 around a radius of 1.5 make some rays start inside the sphere,
        // which the zero-parameter branch below needs.
        const DT_Vec3 source = placement.origin + RandomUnit(random) * Uniform(random, 0, 6);
        const DT_Vec3 target = placement.origin + RandomPoint(random, 2.5);
        const double maxParam = Uniform(random, 0, 1.5);
        // RayCast reads its parameter as the upper limit and overwrites it on a hit, so both casts
        // need their own copy of maxParam.
        double exactParam = maxParam;
        DT_Vec3 exactNormal;
        const bool exact = sphere.RayCast(inverse(source), inverse(target), exactParam, exactNormal);
        double param = maxParam;
        DT_Vec3 normal;
        const bool gjk = placed.RayCast(source, target, param, normal);
        // Grazing rays may go either way within the tolerances.
        const DT_Vec3 r = inverse(target) - inverse(source);
        // Point of the infinite line closest to the centre: source minus its projection on r. From
        // (3, 1, 0) with r = (-6, 0, 0) the factor is -18 / 36 = -0.5, which gives (0, 1, 0), a
        // distance of 1.
        const DT_Vec3 nearest = inverse(source) - r * (Dot(inverse(source), r) / Length2(r));
        if (std::fabs(Length(nearest) - 1.5) < 1e-6)
            continue;
        ASSERT_EQ(gjk, exact);
        if (!gjk)
        {
            // A miss leaves the limit untouched, so the comparison is exact.
            EXPECT_EQ(param, maxParam);
            continue;
        }
        ++hits;
        EXPECT_NEAR(param, exactParam, 1e-6);
        // A start inside reports parameter 0 and a zero normal. The other branch divides by the
        // normal's length and must not see that case.
        if (exactParam == 0)
        {
            EXPECT_EQ(normal, DT_Vec3());
        }
        else
        {
            // An outward normal, not normalised: parallel to the exact one.
            const DT_Vec3 worldNormal = placement.basis * exactNormal;
            // The cross product below also vanishes for opposite vectors; this sign check is what
            // rules out an inward normal.
            EXPECT_GT(Dot(normal, worldNormal), 0);
            EXPECT_NEAR(Length(Cross(normal / Length(normal), worldNormal)), 0, 1e-3);
        }
    }
    // Keeps the test from passing on misses alone, where hardly anything is compared.
    EXPECT_GT(hits, 300);
}

TEST(GjkRayCast, BoxThroughATransformAgreesWithTheExactCast)
{
    Random random(31);
    const DT_Box box(1, 2, 3);
    int hits = 0;
    int misses = 0;
    for (int k = 0; k < 3000; ++k)
    {
        SCOPED_TRACE(k);
        const DT_Xform placement = Placement(RandomRotation(random), RandomPoint(random, 2));
        const DT_Transform placed(placement, box);
        const DT_Xform inverse = InverseOf(placement);
        // The box's corners lie sqrt(0.25 + 1 + 2.25) = 1.87 from its centre, so a source at least
        // 2 away is outside.
        const DT_Vec3 source = placement.origin + RandomUnit(random) * Uniform(random, 2, 6);
        const DT_Vec3 target = placement.origin + RandomPoint(random, 2.5);
        double exactParam = 1;
        DT_Vec3 exactNormal;
        const bool exact = box.RayCast(inverse(source), inverse(target), exactParam, exactNormal);
        // Rays that graze an edge may go either way; the exact cast with a
        // slightly bigger and smaller box tells them.
        double p1 = 1;
        double p2 = 1;
        DT_Vec3 n;
        // The two boxes differ by 0.0001 in half extent along an axis. Only a ray that passes or
        // ends within that thin shell gets different answers, and it is skipped.
        if (DT_Box(1.0001, 2.0001, 3.0001).RayCast(inverse(source), inverse(target), p1, n) !=
            DT_Box(0.9999, 1.9999, 2.9999).RayCast(inverse(source), inverse(target), p2, n))
            continue;
        double param = 1;
        DT_Vec3 normal;
        ASSERT_EQ(placed.RayCast(source, target, param, normal), exact);
        if (!exact)
        {
            ++misses;
            continue;
        }
        ++hits;
        EXPECT_NEAR(param, exactParam, 1e-6);
        if (exactParam > 0)
        {
            EXPECT_GT(Dot(normal, placement.basis * exactNormal), 0);
        }
    }
    // Both outcomes must occur often, or the agreement would be shown for one of them only.
    EXPECT_GT(hits, 500);
    EXPECT_GT(misses, 500);
}

TEST(GjkRayCast, StartsInsideMissesAndZeroParam)
{
    const DT_Cylinder cylinder(1, 2);
    const DT_Cone cone(1, 2);
    struct Case
    {
        const char* name;
        const DT_Convex* shape;
        DT_Vec3 source;
        DT_Vec3 target;
        double maxParam;
        bool hit;
        double param;
    };
    // Side hit: x runs from 3 to -3 and meets radius 1 after 2 of 6 units, 1/3; with a limit of
    // 0.3 the same ray misses. Cap hit: y runs from 4 to -4 and meets the cap at 1 after 3 of 8.
    // The last column is not read for misses.
    const Case cases[] = {
        {"inside cylinder", &cylinder, {0.2, 0.3, 0}, {5, 5, 5}, 1, true, 0},
        {"inside cone, param 0", &cone, {0, -0.5, 0}, {5, 0, 0}, 0, true, 0},
        {"beside cylinder", &cylinder, {2, 0, -5}, {2, 0, 5}, 1, false, 0},
        {"away from cone", &cone, {0, 3, 0}, {0, 5, 0}, 1, false, 0},
        {"outside, param 0", &cylinder, {3, 0, 0}, {-3, 0, 0}, 0, false, 0},
        {"cylinder side", &cylinder, {3, 0.5, 0}, {-3, 0.5, 0}, 1, true, 1.0 / 3},
        {"cylinder cap", &cylinder, {0.1, 4, 0.2}, {0.1, -4, 0.2}, 1, true, 3.0 / 8},
        {"beyond param", &cylinder, {3, 0.5, 0}, {-3, 0.5, 0}, 0.3, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        double param = c.maxParam;
        // The nines show whether the normal was written: a miss must leave them, a start inside
        // must replace them with zero.
        DT_Vec3 normal(9, 9, 9);
        ASSERT_EQ(c.shape->RayCast(c.source, c.target, param, normal), c.hit);
        if (c.hit)
        {
            EXPECT_NEAR(param, c.param, 1e-9);
            if (c.param == 0)
            {
                EXPECT_EQ(normal, DT_Vec3());
            }
        }
        else
        {
            EXPECT_EQ(param, c.maxParam);
            EXPECT_EQ(normal, DT_Vec3(9, 9, 9));
        }
    }
}

TEST(GjkShapeCast, OverlapAtTheSourceAndContactBeyondTheTarget)
{
    const DT_Box box(2, 2, 2);
    const DT_Sphere ball(0.5);
    // Unlike RayCast, CastShape does not take the incoming parameter as a limit; the interval test
    // below passes -1 and still expects hits.
    double param = 7;
    DT_Vec3 normal(7, 7, 7);
    ASSERT_TRUE(box.CastShape(ball, {0.8, 0, 0}, {5, 0, 0}, param, normal));
    EXPECT_EQ(param, 0);
    EXPECT_EQ(normal, DT_Vec3());

    param = 7;
    normal = DT_Vec3(7, 7, 7);
    // At x = 2 the ball reaches down to 1.5 while the box ends at 1. Contact would need parameter
    // 3.5 / 3, beyond the target.
    EXPECT_FALSE(box.CastShape(ball, {5, 0, 0}, {2, 0, 0}, param, normal));
    EXPECT_EQ(param, 7);
    EXPECT_EQ(normal, DT_Vec3(7, 7, 7));

    ASSERT_TRUE(box.CastShape(ball, {5, 0, 0}, {-5, 0, 0}, param, normal));
    // The ball touches when its centre is at 1 + 0.5 = 1.5, after 3.5 of 10 units.
    EXPECT_NEAR(param, 0.35, 1e-9);
    EXPECT_GT(normal.x, 0);
}

// Casting B both ways gives l1 and l2; B overlaps A for the parameters from
// l1 to 1 - l2 when l1 + l2 <= 1.
TEST(GjkShapeCast, EntryAndExitMatchTheExactOverlapInterval)
{
    Random random(11);
    int overlapping = 0;
    for (int k = 0; k < 1000; ++k)
    {
        SCOPED_TRACE(k);
        const PointSet cloudA(RandomCloud(random, 12, {}, 1.5));
        const PointSet cloudB(RandomCloud(random, 8, {}, 0.8));
        const DT_Convex& a = cloudA.Polytope();
        const DT_Convex& b = cloudB.Polytope();
        const DT_Vec3 source = RandomUnit(random) * 5 + RandomPoint(random, 1);
        // A target roughly opposite the source leads the path past the origin, around which both
        // clouds lie.
        const DT_Vec3 target = -source + RandomPoint(random, 2);
        double l1 = -1;
        double l2 = -1;
        DT_Vec3 n;
        const bool forward = a.CastShape(b, source, target, l1, n);
        // l2 is measured from the target end, so the exit is at 1 - l2. With l1 = 0.35 and l2 =
        // 0.35 the overlap lasts from 0.35 to 0.65.
        const bool backward = a.CastShape(b, target, source, l2, n);
        double first;
        double last;
        const bool exact = OracleCastInterval(BruteForceHull(cloudA.Points()),
                                              BruteForceHull(cloudB.Points()), source, target, first, last);
        // Grazing paths may go either way.
        if (exact && last - first < 1e-6)
            continue;
        if (!exact)
        {
            // Without an overlap, either a cast misses or the entry comes after the exit. The 1e-6
            // admits near touches, which the filter above skips only when the oracle reports an
            // overlap.
            EXPECT_FALSE(forward && backward && l1 + l2 <= 1 - 1e-6) << l1 << " " << l2;
            continue;
        }
        ++overlapping;
        ASSERT_TRUE(forward && backward && l1 + l2 <= 1);
        EXPECT_NEAR(l1, first, 1e-6);
        EXPECT_NEAR(1 - l2, last, 1e-6);
    }
    EXPECT_GT(overlapping, 300);
}
} // namespace
} // namespace gjk_cast_tests
