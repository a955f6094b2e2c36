// GJK intersection, common point and closest points against closed forms and
// the brute-force feature oracle, and the early exit, tolerance and
// separating-axis behaviour.
#include "CollisionTestSupport.h"

#include "collision/api/ShapeApi.h"
#include "collision/queries/ConvexQueries.h"
#include "collision/shapes/Accuracy.h"
#include "collision/shapes/CompoundShapes.h"
#include "collision/shapes/ConvexShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

namespace convex_queries_tests
{
namespace
{
using namespace collisiontest;

// closest_points' own stop: squared distances within 2 x DT_RelError2 relative.
constexpr double kDistanceTolerance = 2e-6;

// Limits x to [-e, e] for e of zero or more: Clamp(3, 1) is 1 and Clamp(-3, 1) is -1. Done on each
// coordinate, it gives the point nearest to x in a box about the origin.
double Clamp(double x, double e)
{
    return std::max(-e, std::min(e, x));
}

// A named family of random pairs. The function fills in both shapes and their placements and
// returns the exact squared distance, so a new family needs only another entry in the list below.
struct ClosedForm
{
    const char* name;
    std::function<double(Random&, std::unique_ptr<DT_Convex>&, std::unique_ptr<DT_Convex>&, DT_Xform&,
                         DT_Xform&)>
        make;
};

TEST(ClosestPoints, ClosedFormDistances)
{
    const std::vector<ClosedForm> cases = {
        {"sphere-sphere",
         [](Random& random, std::unique_ptr<DT_Convex>& a, std::unique_ptr<DT_Convex>& b, DT_Xform& xa,
            DT_Xform& xb)
         {
             const double ra = Uniform(random, 0.1, 2);
             const double rb = Uniform(random, 0.1, 2);
             a.reset(new DT_Sphere(ra));
             b.reset(new DT_Sphere(rb));
             xa = Placement(RandomRotation(random), RandomPoint(random, 3));
             xb = Placement(RandomRotation(random),
                            xa.origin + RandomUnit(random) * (ra + rb + Uniform(random, 0.01, 4)));
             // Measured again from the stored origins rather than taken from the random gap, so
             // that the expected value includes the rounding of the placement.
             const double d = Length(xb.origin - xa.origin) - ra - rb;
             return d * d;
         }},
        {"sphere-box",
         [](Random& random, std::unique_ptr<DT_Convex>& a, std::unique_ptr<DT_Convex>& b, DT_Xform& xa,
            DT_Xform& xb)
         {
             const DT_Vec3 e(Uniform(random, 0.1, 2), Uniform(random, 0.1, 2), Uniform(random, 0.1, 2));
             const double r = Uniform(random, 0.1, 1.5);
             a.reset(new DT_Box(2 * e.x, 2 * e.y, 2 * e.z));
             b.reset(new DT_Sphere(r));
             // The box stays unturned at the origin because the clamping below works in its own
             // frame. Turning the sphere changes nothing in the expected distance.
             xa = Translation({});
             DT_Vec3 c;
             double d;
             do
             {
                 c = RandomPoint(random, 5);
                 // Distance from the centre to the nearest box point, less the radius. For half
                 // extents of 1, c = (3, 0, 0) and r = 0.5, the nearest point is (1, 0, 0) and d
                 // is 1.5, so 2.25 is returned.
                 d = Length(c - DT_Vec3(Clamp(c.x, e.x), Clamp(c.y, e.y), Clamp(c.z, e.z))) - r;
             } while (d < 0.01);
             xb = Placement(RandomRotation(random), c);
             return d * d;
         }},
        {"box-box",
         [](Random& random, std::unique_ptr<DT_Convex>& a, std::unique_ptr<DT_Convex>& b, DT_Xform& xa,
            DT_Xform& xb)
         {
             DT_Vec3 ea;
             DT_Vec3 eb;
             for (int i = 0; i < 3; ++i)
             {
                 ea[i] = Uniform(random, 0.1, 2);
                 eb[i] = Uniform(random, 0.1, 2);
             }
             // DT_Box takes full edge lengths, while ea and eb are half extents.
             a.reset(new DT_Box(2 * ea.x, 2 * ea.y, 2 * ea.z));
             b.reset(new DT_Box(2 * eb.x, 2 * eb.y, 2 * eb.z));
             const DT_Vec3 shift = RandomPoint(random, 3);
             DT_Vec3 c;
             double d2;
             do
             {
                 c = RandomPoint(random, 6);
                 d2 = 0;
                 for (int i = 0; i < 3; ++i)
                 {
                     // The gap along one axis, or zero where the projections overlap. Both boxes
                     // stay axis-aligned, so the squared gaps simply add up: with all half extents
                     // 1 and c = (3, 1, 0) the gaps are 1, 0 and 0, and d2 is 1.
                     const double g = std::max(0.0, std::fabs(c[i]) - ea[i] - eb[i]);
                     d2 += g * g;
                 }
             } while (d2 < 1e-4);
             // Moving both boxes by the same shift leaves the distance as computed and takes the
             // pair away from the origin.
             xa = Translation(shift);
             xb = Translation(shift + c);
             return d2;
         }},
    };
    for (const ClosedForm& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each family starts from the same seed, so its pairs do not depend on the families before
        // it.
        Random random(5);
        for (int k = 0; k < 2000; ++k)
        {
            std::unique_ptr<DT_Convex> a;
            std::unique_ptr<DT_Convex> b;
            DT_Xform xa;
            DT_Xform xb;
            const double expected = c.make(random, a, b, xa, xb);
            const DT_Transform pa(xa, *a);
            const DT_Transform pb(xb, *b);
            // Equal starting values make a missing write visible: points left alone would be at
            // distance zero, far from the expected value.
            DT_Vec3 wa(9, 9, 9);
            DT_Vec3 wb(9, 9, 9);
            const double d2 = closest_points(pa, pb, DBL_MAX, wa, wb);
            ASSERT_TRUE(RelativelyNear(d2, expected, kDistanceTolerance, 1e-14)) << k;
            // The witnesses lie on the shapes and realise the distance.
            EXPECT_TRUE(RelativelyNear(Length2(wa - wb), expected, 1e-5, 1e-12)) << k;
            // No point of a reaches further along a direction than a's support value there, so a
            // witness beyond it would lie outside the shape.
            EXPECT_LE(Dot(wa, wa - wb), pa.SupportValue(wa - wb) + 1e-9);
            DT_Vec3 v;
            // The families keep their pairs about 0.01 or more apart, well clear of the tolerance
            // for touching.
            EXPECT_FALSE(intersect(pa, pb, v)) << k;
        }
    }
}

TEST(ClosestPoints, SmallPolytopesAgainstTheFeatureOracle)
{
    Random random(17);
    int separated = 0;
    int overlapping = 0;
    for (int k = 0; k < 3000; ++k)
    {
        SCOPED_TRACE(k);
        // 4 to 20 points: four is the fewest that can span a solid, and the small counts keep the
        // brute-force hulls affordable.
        const int na = 4 + static_cast<int>(random() % 17);
        const int nb = 4 + static_cast<int>(random() % 17);
        const PointSet a(RandomCloud(random, na, RandomPoint(random, 1), Uniform(random, 0.2, 2)));
        const PointSet b(RandomCloud(random, nb, RandomPoint(random, 2.5), Uniform(random, 0.2, 2)));
        const OracleHull ha = BruteForceHull(a.Points());
        const OracleHull hb = BruteForceHull(b.Points());
        DT_Vec3 pa(9, 9, 9);
        DT_Vec3 pb(9, 9, 9);
        const double d2 = closest_points(a.Polytope(), b.Polytope(), DBL_MAX, pa, pb);
        DT_Vec3 v;
        const bool hit = intersect(a.Polytope(), b.Polytope(), v);
        if (OracleSeparated(ha, hb))
        {
            const double expected = OracleDistance2(ha, hb);
            // Squared, so this drops pairs less than 1e-5 apart. The comparison below is relative,
            // and rounding would dominate so small a value. Such pairs enter neither count.
            if (expected < 1e-10)
                continue;
            ++separated;
            ASSERT_TRUE(RelativelyNear(d2, expected, kDistanceTolerance)) << k;
            EXPECT_TRUE(RelativelyNear(Length2(pa - pb), expected, 1e-5)) << k;
            EXPECT_FALSE(hit);
        }
        else
        {
            ++overlapping;
            EXPECT_LE(d2, 1e-12);
            EXPECT_TRUE(hit);
            DT_Vec3 ca;
            DT_Vec3 cb;
            DT_Vec3 w;
            // w is still zero here, as for a new pair. After a hit it has to be zero as well,
            // since overlapping shapes have no separating axis to hand back.
            ASSERT_TRUE(common_point(a.Polytope(), b.Polytope(), w, ca, cb));
            EXPECT_EQ(w, DT_Vec3());
            EXPECT_LE(Length2(ca - cb), 1e-12);
            // The common point lies in both: no face of either has it outside.
            for (const auto& [hull, point] : {std::make_pair(&ha, ca), std::make_pair(&hb, cb)})
                for (std::size_t f = 0; f < hull->faces.size(); ++f)
                    EXPECT_LE(Dot(hull->normals[f], point - hull->points[hull->faces[f][0]]), 1e-9);
        }
    }
    // Without these floors, a change to the sizes or offsets could leave one branch almost
    // untried.
    EXPECT_GT(separated, 1000);
    EXPECT_GT(overlapping, 200);
}

// The limit is a squared distance, like the result. When the shapes are further apart, the caller
// gets DBL_MAX and the point arguments keep what they held.
TEST(ClosestPoints, BeyondTheMaximumGivesDblMaxAndKeepsThePoints)
{
    const DT_Sphere a(1);
    const DT_Box box(1, 1, 1);
    const DT_Xform there = Translation({4, 0.2, 0});
    const DT_Transform b(there, box);
    DT_Vec3 pa(9, 9, 9);
    DT_Vec3 pb(8, 8, 8);
    const double true2 = closest_points(a, b, DBL_MAX, pa, pb);
    // The box's near face is at x = 4 - 0.5 = 3.5 and spans y from -0.3 to 0.7, so the nearest
    // point is (3.5, 0, 0), 2.5 from the unit sphere.
    ASSERT_NEAR(true2, 2.5 * 2.5, 1e-5);
    // The last limit, about 5.6 against 6.25, lies just below the answer, so the exit has to work
    // when the search is nearly done as well as for plainly distant pairs.
    for (double max2 : {0.0, 1.0, 0.9 * true2})
    {
        SCOPED_TRACE(max2);
        DT_Vec3 qa(9, 9, 9);
        DT_Vec3 qb(8, 8, 8);
        EXPECT_EQ(closest_points(a, b, max2, qa, qb), DBL_MAX);
        EXPECT_EQ(qa, DT_Vec3(9, 9, 9));
        EXPECT_EQ(qb, DT_Vec3(8, 8, 8));
    }
    // Overlapping shapes: a distance near zero and points where they meet.
    const DT_Xform near = Translation({1.2, 0, 0});
    const DT_Transform c(near, box);
    // The box now starts at x = 0.7, inside the sphere's reach of 1. Any common point will do, so
    // the checks below only bound where it may lie.
    EXPECT_LE(closest_points(a, c, 1.0, pa, pb), 1e-12);
    EXPECT_LE(Length(pa), 1 + 1e-9);
    EXPECT_NEAR(pb.x, 0.7, 0.5 + 1e-9);
}

// Touching shapes meet only in the tolerance test (or with a full simplex):
// with a tolerance too small for the rounding of v many of the same pairs
// stall and answer false.
TEST(Intersect, TouchingShapesNeedTheTolerance)
{
    Random random(23);
    const DT_Box box(2, 2, 2);
    int decided = 0;
    for (int k = 0; k < 50; ++k)
    {
        const DT_Basis turn = RandomRotation(random);
        const DT_Xform xa = Placement(turn, RandomPoint(random, 1));
        // The second box touches the first face to face, offset along the face.
        DT_Xform xb = xa;
        // With half extents of 1, a centre 2 along the local x axis puts the faces in one plane.
        // Offsets of at most 0.5 keep a large part of them in contact, and the basis copied from
        // xa keeps them parallel.
        xb.origin = xa(DT_Vec3(2, Uniform(random, -0.5, 0.5), Uniform(random, -0.5, 0.5)));
        const DT_Transform a(xa, box);
        const DT_Transform b(xb, box);
        DT_Vec3 v;
        EXPECT_TRUE(intersect(a, b, v)) << k;
        // The tolerance is shared state that later calls read too, so it has to be set to
        // DBL_EPSILON again before the next pair. The checks in between must not return early.
        DT_SetTolerance(1e-300);
        DT_Vec3 w;
        // Counts the pairs answered false. How many stall depends on rounding, so only a modest
        // floor is required below.
        decided += !intersect(a, b, w);
        DT_SetTolerance(DBL_EPSILON);
    }
    EXPECT_GT(decided, 10);
    // Apart by a little more than rounding: false at any tolerance.
    const DT_Xform xa = Translation({});
    // A gap of 1e-6 along x; the other two offsets leave the faces opposite each other, so x
    // remains the separating direction.
    const DT_Xform xb = Translation({2 + 1e-6, 0.3, 0.1});
    DT_Vec3 v;
    EXPECT_FALSE(intersect(DT_Transform(xa, box), DT_Transform(xb, box), v));
}

// On a false answer v holds a separating axis, and passing it back for the same pair settles the
// next query with one support call on each shape. Callers that keep v between queries rely on
// this.
TEST(Intersect, ASeparatingAxisDecidesTheNextCallAtOnce)
{
    Random random(29);
    for (int k = 0; k < 200; ++k)
    {
        SCOPED_TRACE(k);
        const PointSet pa(RandomCloud(random, 20, {}, 1));
        // The centres are at least 2.2 apart, more than the two cloud sizes and the 0.1 sphere
        // together (1 + 1 + 0.1 = 2.1), so the pair stays separated after widening.
        const PointSet pb(RandomCloud(random, 20, RandomUnit(random) * Uniform(random, 2.2, 4), 1));
        const DT_Sphere sphere(0.1);
        const DT_Minkowski widened(pb.Polytope(), sphere);
        const CountingShape a(pa.Polytope());
        const CountingShape b(widened);
        DT_Vec3 v;
        ASSERT_FALSE(intersect(a, b, v));
        // A zero v would mean a fresh start, and the next call would have nothing to reuse.
        ASSERT_NE(v, DT_Vec3());
        // Clears the calls spent on finding the axis, so that the counts below belong to the
        // second query alone.
        const_cast<CountingShape&>(a).ResetCalls();
        const_cast<CountingShape&>(b).ResetCalls();
        const DT_Vec3 kept = v;
        ASSERT_FALSE(intersect(a, b, v));
        EXPECT_EQ(a.Calls(), 1);
        EXPECT_EQ(b.Calls(), 1);
        // Confirming the axis must not alter it, or repeated queries could drift to a worse one.
        EXPECT_EQ(v, kept);
        DT_Vec3 pointA;
        DT_Vec3 pointB;
        EXPECT_FALSE(common_point(a, b, v, pointA, pointB));
        // The counters were not cleared again: one call from intersect and one more from
        // common_point, which accepts the same axis.
        EXPECT_EQ(a.Calls(), 2);
    }
}

TEST(Intersect, ZeroDirectionsAndDegenerateShapes)
{
    // Every support mapping answers a zero direction, so a new pair (v = 0) works.
    const DT_Point origin({0, 0, 0});
    const DT_Disk disk(1);
    const DT_LineSegment across({0, -1, 0}, {0, 1, 0});
    // A sphere of radius zero is a single point, here the origin.
    const DT_Sphere none(0);
    DT_Vec3 v;
    EXPECT_TRUE(intersect(disk, across, v));
    // Zero marks a new pair. It is set before each query so that nothing carries over from the
    // shapes tested before.
    v = DT_Vec3();
    EXPECT_TRUE(intersect(origin, disk, v));
    v = DT_Vec3();
    EXPECT_TRUE(intersect(none, origin, v));
    const DT_Xform away = Translation({0, 0.5, 0});
    v = DT_Vec3();
    EXPECT_FALSE(intersect(DT_Transform(away, disk), origin, v));
    DT_Vec3 pa;
    DT_Vec3 pb;
    // The disk is flat across the y axis and raised by 0.5, so the origin lies 0.5 from its centre
    // and the squared distance is 0.25.
    EXPECT_NEAR(closest_points(DT_Transform(away, disk), origin, DBL_MAX, pa, pb), 0.25, 1e-12);
}
} // namespace
} // namespace convex_queries_tests
