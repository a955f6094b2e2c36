// GJK and the penetration depth against libccd (intersection, depth) and FCL
// (distance) on random convex pairs: spheres, boxes, cylinders, cones and
// polytopes under random placements. The oracles get support functions and
// shapes of their own, written here, not ours.
#include "CollisionTestSupport.h"
#include "ConvexOperands.h"

#include "collision/queries/ConvexQueries.h"
#include "collision/queries/PenetrationDepth.h"
#include "collision/shapes/CompoundShapes.h"
#include "collision/shapes/ConvexShapes.h"

#include <ccd/ccd.h>
#include <fcl/narrowphase/collision_object.h>
#include <fcl/narrowphase/distance.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cstdio>
#include <memory>

namespace convex_oracle_tests
{
namespace
{
using namespace collisiontest;

// libccd's support function: the shape's own formulas in its own frame.
void OracleSupport(const void* object, const ccd_vec3_t* direction, ccd_vec3_t* out)
{
    // The void pointer is the Operand that the tests pass straight to libccd, so every object
    // handed over with these settings has to be one.
    const Operand& s = *static_cast<const Operand*>(object);
    const DT_Vec3 world(direction->v[0], direction->v[1], direction->v[2]);
    // A support point p maximises Dot(basis * p, world), which equals Dot(p, transpose(basis) *
    // world). Taking the direction into the shape's frame lets the cases below ignore the
    // placement until the end.
    const DT_Vec3 d = TransposeTimes(s.placement.basis, world);
    DT_Vec3 p;
    // Length of the direction's part across the y axis, which is the axis of the cylinder and the
    // cone.
    const double across = std::sqrt(d.x * d.x + d.z * d.z);
    switch (s.kind)
    {
    case Kind::Sphere:
        p = d * (s.radius / Length(d));
        break;
    case Kind::Box:
        p = {d.x < 0 ? -s.extent.x : s.extent.x, d.y < 0 ? -s.extent.y : s.extent.y,
             d.z < 0 ? -s.extent.z : s.extent.z};
        break;
    case Kind::Cylinder:
        p.y = d.y < 0 ? -s.half : s.half;
        // With the direction along the axis there is nothing to divide by. p.x and p.z then stay
        // zero, and the cap's centre is as good a support point as its rim.
        if (across > 0)
        {
            p.x = d.x * s.radius / across;
            p.z = d.z * s.radius / across;
        }
        break;
    case Kind::Cone:
        // The apex scores d.y * half and the best rim point -d.y * half + radius * across; the
        // larger wins and a tie goes to the apex. With half 1 and radius 1, d = (1, 1, 0) gives 1
        // against 0, the apex, while d = (1, 0, 0) gives 0 against 1, the rim.
        if (d.y * s.half >= -d.y * s.half + s.radius * across)
            p = {0, s.half, 0};
        else
        {
            p.y = -s.half;
            if (across > 0)
            {
                p.x = d.x * s.radius / across;
                p.z = d.z * s.radius / across;
            }
        }
        break;
    case Kind::Polytope:
        p = s.points[0];
        // A plain scan over all points, so the oracle shares no search with the code under test.
        // On a tie the earlier point stays.
        for (const DT_Vec3& q : s.points)
            if (Dot(d, q) > Dot(d, p))
                p = q;
        break;
    }
    const DT_Vec3 w = s.placement(p);
    out->v[0] = w.x;
    out->v[1] = w.y;
    out->v[2] = w.z;
}

// libccd's MPR starts from a point inside each shape. The local origin serves for every kind but
// the polytope, whose points may lie anywhere, so their mean is taken: it is a convex combination
// and cannot leave the hull.
void OracleCentre(const void* object, ccd_vec3_t* centre)
{
    const Operand& s = *static_cast<const Operand*>(object);
    DT_Vec3 c;
    if (s.kind == Kind::Polytope)
    {
        for (const DT_Vec3& p : s.points)
            c += p;
        c = c / static_cast<double>(s.points.size());
    }
    const DT_Vec3 w = s.placement(c);
    centre->v[0] = w.x;
    centre->v[1] = w.y;
    centre->v[2] = w.z;
}

// One set of callbacks serves both operands, because the functions switch on the operand's kind.
// The GJK, MPR and penetration calls all use it.
ccd_t OracleSettings()
{
    ccd_t ccd;
    // Fills every field with libccd's defaults, so it has to come before the assignments below.
    CCD_INIT(&ccd);
    ccd.support1 = OracleSupport;
    ccd.support2 = OracleSupport;
    ccd.center1 = OracleCentre;
    ccd.center2 = OracleCentre;
    ccd.max_iterations = 1000;
    // The penetration test accepts agreement within 1e-6, so the expansion has to stop well below
    // that.
    ccd.epa_tolerance = 1e-8;
    return ccd;
}

TEST(ConvexOracles, RandomPairsAgainstLibccdAndFcl)
{
    Random random(2024);
    const Kind kinds[] = {Kind::Sphere, Kind::Box, Kind::Cylinder, Kind::Cone, Kind::Polytope};
    const ccd_t ccd = OracleSettings();
    int separated = 0;
    int overlapping = 0;
    int grazing = 0;
    for (int k = 0; k < 10000; ++k)
    {
        SCOPED_TRACE(k);
        const auto a = RandomOperand(random, kinds[random() % 5], RandomPoint(random, 0.5));
        // The wider spread of the second operand, 2.2 against 0.5, is what yields a good number of
        // both separated and overlapping pairs; the counts at the end depend on it.
        const auto b = RandomOperand(random, kinds[random() % 5], RandomPoint(random, 2.2));
        const bool ccdHit = ccdGJKIntersect(a.get(), b.get(), &ccd) != 0;

        fcl::CollisionObjectd fa(FclGeometry(*a), FclPlacement(*a));
        fcl::CollisionObjectd fb(FclGeometry(*b), FclPlacement(*b));
        // FCL iterates to its tolerance; 1e-9 keeps it well inside ours.
        fcl::DistanceRequestd request;
        request.distance_tolerance = 1e-9;
        fcl::DistanceResultd result;
        fcl::distance(&fa, &fb, request, result);
        // Positive means apart, and only then is the value compared. For overlapping pairs nothing
        // but the sign matters.
        const double fclDistance = result.min_distance;

        DT_Vec3 pa;
        DT_Vec3 pb;
        // The result is a squared distance, hence the square root in the comparison below. DBL_MAX
        // as the limit rules out the early exit for distant pairs.
        const double d2 = closest_points(*a->placed, *b->placed, DBL_MAX, pa, pb);
        DT_Vec3 v;
        const bool hit = intersect(*a->placed, *b->placed, v);
        // Pairs within rounding of touching may go either way in any of the three.
        if (fclDistance > -1e-6 && fclDistance < 1e-6)
        {
            // These pairs skip every check, so they are counted and capped at the end; otherwise a
            // growing share of them could empty the test unnoticed.
            ++grazing;
            continue;
        }
        if (fclDistance > 0)
        {
            ++separated;
            EXPECT_FALSE(ccdHit);
            EXPECT_FALSE(hit);
            // 1e-5 relative, and FCL's default tolerance of 1e-6 for the
            // near-touching pairs, where GJK's rounding shows.
            EXPECT_TRUE(RelativelyNear(std::sqrt(d2), fclDistance, 1e-5, 1e-6));
        }
        else
        {
            ++overlapping;
            EXPECT_TRUE(ccdHit);
            EXPECT_TRUE(hit);
            // Squared again: 1e-12 is a distance of 1e-6, the same width as the grazing band.
            EXPECT_LE(d2, 1e-12);
        }
    }
    // Floors on both outcomes keep the test from passing on pairs of one sort after a change to
    // the generator or the spreads.
    EXPECT_GT(separated, 3000);
    EXPECT_GT(overlapping, 2000);
    EXPECT_LT(grazing, 20);
}

// Polytopes and boxes against the exact depth (the smallest projection
// overlap over the separating-axis candidates); libccd's expansion, whose
// polytope also lies inside the difference, never reports a deeper one.
TEST(ConvexOracles, PenetrationDepthOfPolytopes)
{
    Random random(2025);
    const ccd_t ccd = OracleSettings();
    int compared = 0;
    int libccdAgrees = 0;
    for (int k = 0; k < 2000; ++k)
    {
        SCOPED_TRACE(k);
        // The two remainders run through the combinations in a cycle of six: k = 0 is polytope
        // against box, 1 box against polytope, 2 polytope against polytope and 3 box against box.
        const auto a = RandomOperand(random, k % 2 ? Kind::Box : Kind::Polytope, RandomPoint(random, 0.5));
        const auto b = RandomOperand(random, k % 3 ? Kind::Polytope : Kind::Box, RandomPoint(random, 1.2));
        const auto cornersOf = [](const Operand& s)
        {
            if (s.kind == Kind::Polytope)
                return Transformed(s.points, s.placement);
            std::vector<DT_Vec3> corners;
            // The three low bits of i pick the signs: i = 5, binary 101, gives (+x, -y, +z). The
            // corners go through the placement because both hulls must share the world frame.
            for (int i = 0; i < 8; ++i)
                corners.push_back(
                    s.placement(DT_Vec3(i & 1 ? s.extent.x : -s.extent.x, i & 2 ? s.extent.y : -s.extent.y,
                                        i & 4 ? s.extent.z : -s.extent.z)));
            return corners;
        };
        const OracleHull ha = BruteForceHull(cornersOf(*a));
        const OracleHull hb = BruteForceHull(cornersOf(*b));
        if (OracleSeparated(ha, hb))
            continue;
        DT_Vec3 axis;
        const double exact = OracleDepth(ha, hb, axis);
        // Barely overlapping pairs are left out, since rounding could turn them into separated
        // ones and fail the assertion below.
        if (exact < 1e-6)
            continue;
        DT_Vec3 v;
        DT_Vec3 pa;
        DT_Vec3 pb;
        ASSERT_TRUE(penetration_depth(*a->placed, 0, *b->placed, 0, v, pa, pb));
        ++compared;
        // The tolerance is close to absolute for shallow overlaps and relative for deep ones.
        EXPECT_NEAR(Length(v), exact, 1e-9 * (1 + exact));
        // Fixes the sign convention too: v runs from the point on b to the point on a.
        EXPECT_NEAR(Length(pa - pb - v), 0, 1e-9);
        ccd_real_t depth;
        ccd_vec3_t direction;
        ccd_vec3_t position;
        // Zero means that a penetration was found. Otherwise depth may not have been written, so
        // it is read only in here.
        if (ccdGJKPenetration(a.get(), b.get(), &ccd, &depth, &direction, &position) == 0)
        {
            EXPECT_LE(depth, exact + 1e-6);
            // The comparison adds 1 or 0, counting the pairs where the expansion reached the exact
            // depth.
            libccdAgrees += std::fabs(depth - exact) <= 1e-6 * (1 + exact);
        }
    }
    EXPECT_GT(compared, 800);
    // libccd stops early on a share of the pairs.
    EXPECT_GT(libccdAgrees, compared / 2);
}
// Run by hand (--gtest_also_run_disabled_tests): queries per second of our
// intersect and of libccd's GJK and MPR on the same pairs, both with linear-
// scan supports for polytopes.
TEST(ConvexOracles, DISABLED_IntersectTimingAgainstLibccd)
{
    struct Set
    {
        const char* name;
        Kind kind;
        int points;
    };
    const Set sets[] = {{"spheres", Kind::Sphere, 0},
                        {"boxes", Kind::Box, 0},
                        {"polytopes 8", Kind::Polytope, 8},
                        {"polytopes 64", Kind::Polytope, 64},
                        {"polytopes 512", Kind::Polytope, 512}};
    const ccd_t ccd = OracleSettings();
    for (const Set& set : sets)
    {
        // Reseeded for each set, so adding or removing a set leaves the operands of the others
        // alone.
        Random random(7);
        std::vector<std::unique_ptr<Operand>> operands;
        // Operands 2k and 2k + 1 form a pair, 1024 in all: the even one sits at the origin, the
        // odd one 0.5 to 4 away.
        for (int k = 0; k < 2048; ++k)
            operands.push_back(RandomOperand(
                random, set.kind, k % 2 == 0 ? DT_Vec3() : RandomUnit(random) * Uniform(random, 0.5, 4),
                set.points));
        // Runs whole rounds over the 1024 pairs for at least half a second and returns queries per
        // second with the hits of one round. Since seconds starts at zero, one round is certain
        // and the divisions by rounds are defined.
        const auto time = [&](auto&& query)
        {
            int hits = 0;
            const auto start = std::chrono::steady_clock::now();
            int rounds = 0;
            double seconds = 0;
            while (seconds < 0.5)
            {
                for (int k = 0; k < 1024; ++k)
                    hits += query(*operands[2 * k], *operands[2 * k + 1]);
                ++rounds;
                // The clock is read once per round, which spreads its cost over 1024 queries.
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            return std::make_pair(rounds * 1024 / seconds, hits / rounds);
        };
        const auto ours = time(
            [](const Operand& a, const Operand& b)
            {
                // A fresh v for each query: keeping the axis of an earlier round would let
                // separated pairs finish early and flatter the figure against libccd.
                DT_Vec3 v;
                return intersect(*a.placed, *b.placed, v) ? 1 : 0;
            });
        const auto gjk =
            time([&](const Operand& a, const Operand& b) { return ccdGJKIntersect(&a, &b, &ccd) ? 1 : 0; });
        const auto mpr =
            time([&](const Operand& a, const Operand& b) { return ccdMPRIntersect(&a, &b, &ccd) ? 1 : 0; });
        // The hit counts stand side by side so that a fast but differing answer shows; nothing is
        // asserted here.
        std::printf("%-14s ours %10.0f/s  libccd GJK %10.0f/s  libccd MPR %10.0f/s  hits %d %d %d of 1024\n",
                    set.name, ours.first, gjk.first, mpr.first, ours.second, gjk.second, mpr.second);
    }
}
} // namespace
} // namespace convex_oracle_tests
