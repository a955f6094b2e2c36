// Complex shapes: the box tree's construction, refits and pruning, and every
// walk against a triangle-by-triangle brute force with exact triangle
// distances and intersections (Wild Magic) on a mesh of 10^4 triangles.
#include "CollisionTestSupport.h"

#include "collision/api/ShapeApi.h"
#include "collision/complex/Complex.h"
#include "collision/complex/ComplexQueries.h"
#include "collision/queries/ConvexQueries.h"
#include "collision/shapes/CompoundShapes.h"
#include "collision/shapes/ConvexShapes.h"

#include <Wm5DistPoint3Triangle3.h>
#include <Wm5DistTriangle3Triangle3.h>
#include <Wm5IntrTriangle3Box3.h>
#include <Wm5IntrTriangle3Triangle3.h>

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <set>

namespace complex_tests
{
namespace
{
using namespace collisiontest;

using Pair = std::pair<DT_Index, DT_Index>;

Wm5::Vector3d ToWm5(const DT_Vec3& p)
{
    // This copies component by component, so both libraries work on the same double coordinates
    // and the brute force adds no conversion error of its own.
    return Wm5::Vector3d(p.x, p.y, p.z);
}
Wm5::Triangle3d ToWm5(const Triangle& t)
{
    return Wm5::Triangle3d(ToWm5(t[0]), ToWm5(t[1]), ToWm5(t[2]));
}

// A lower bound of the distance of two point sets from their bounding
// spheres: the brute force skips its exact test only where this proves the
// pair irrelevant.
double Reach(const Triangle& t, DT_Vec3& centre)
{
    // The centroid is the sphere's centre and the farthest corner sets its radius. That sphere
    // holds the whole triangle, because a triangle is the convex hull of its corners. The centre
    // goes back through the reference argument, which any earlier value does not influence.
    centre = (t[0] + t[1] + t[2]) / 3;
    return std::max(Length(t[0] - centre), std::max(Length(t[1] - centre), Length(t[2] - centre)));
}

// The bound is the distance between the centres less both radii. Centres 5 apart with radii 1 and
// 0.8 give 3.2, so no two points of the sets are closer than that. Where the spheres overlap the
// result is negative, which no caller's threshold treats as far away.
double LowerBound(const Triangle& t, const DT_Vec3& centre, double reach)
{
    DT_Vec3 c;
    const double r = Reach(t, c);
    return Length(c - centre) - r - reach;
}

// Collects what a walk reports, for comparison with the brute force, and can also end the walk
// through its return value.
class Recorder : public DT_PartReporter
{
public:
    // Zero lets the walk go on. Any other value is returned from the first report and, as the
    // stopping test expects, comes back as the result of the query.
    explicit Recorder(int stopWith = 0) : m_stopWith(stopWith) {}
    int Report(DT_Index a, DT_Index b, const DT_Vec3& pa, const DT_Vec3& pb) override
    {
        // Both vectors grow together, so points[i] belongs to pairs[i].
        pairs.push_back({a, b});
        points.push_back({pa, pb});
        return m_stopWith;
    }
    std::vector<Pair> pairs;
    std::vector<std::pair<DT_Vec3, DT_Vec3>> points;

private:
    int m_stopWith;
};

// Turning the list into a set would hide duplicates, so the sizes are compared first. A walk that
// reaches the same leaf pair twice fails here, even when the caller ignores the returned set.
std::set<Pair> AsSet(const std::vector<Pair>& pairs)
{
    std::set<Pair> set(pairs.begin(), pairs.end());
    EXPECT_EQ(set.size(), pairs.size()) << "a pair was reported twice";
    return set;
}

// Compares a reported set with the exact one, leaving out the pairs within
// rounding of touching.
void ExpectSameOverlaps(const std::set<Pair>& reported, const std::set<Pair>& exact,
                        const std::set<Pair>& unclear)
{
    // The two loops check opposite inclusions: this one finds overlaps that the walk missed, the
    // next one finds reports without a real overlap. A pair in the unclear set may fall either way
    // and is skipped in both.
    for (const Pair& p : exact)
    {
        if (!unclear.count(p))
        {
            EXPECT_TRUE(reported.count(p)) << "missed " << p.first << " " << p.second;
        }
    }
    for (const Pair& p : reported)
    {
        if (!unclear.count(p))
        {
            EXPECT_TRUE(exact.count(p)) << "extra " << p.first << " " << p.second;
        }
    }
}

// A length, not a squared length. A pair whose gap is within this of zero may be judged
// differently by the two computations, so it is not held against the walk.
const double kUnclear = 1e-7;

// A closest-points answer against the brute force's nearest squared distance.
void ExpectDistance(double d2, double nearest2)
{
    // A relative comparison has no meaning near zero. From a squared distance of 1e-10 downwards,
    // a distance of 1e-5, the answer only has to be as small itself.
    if (nearest2 > 1e-10)
    {
        EXPECT_TRUE(RelativelyNear(d2, nearest2, 2e-6, 1e-14));
    }
    else
    {
        EXPECT_LE(d2, 1e-10);
    }
}

// With a single part there is nothing to split, so the root is the part itself and the node array
// is null. Code that reads the nodes has to ask RootIsPart first.
TEST(ComplexShape, OnePartHasNoNodes)
{
    const Mesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
    EXPECT_EQ(mesh.Complex().GetCount(), 1u);
    EXPECT_EQ(mesh.Complex().GetNodes(), nullptr);
    EXPECT_TRUE(mesh.Complex().RootIsPart());
    // The triangle's box runs from 0 to 1 in x and y and is flat in z. Moved by 1 and widened by
    // 0.5 on each side, it gives 0.5 to 2.5 in x and y and 0.5 to 1.5 in z.
    const DT_BBox box = mesh.Complex().GetBBox(Translation({1, 1, 1}), 0.5);
    EXPECT_EQ(box.Lower(), DT_Vec3(0.5, 0.5, 0.5));
    EXPECT_EQ(box.Upper(), DT_Vec3(2.5, 2.5, 1.5));
    // The centre is 0.1 above the inside of the triangle and the radius is 0.2, so the two
    // overlap. The second index of the reported pair is 0, since a convex operand has no parts to
    // number.
    const DT_Sphere ball(0.2);
    const DT_Xform at = Translation({0.2, 0.2, 0.1});
    const DT_Transform placed(at, ball);
    Recorder recorder;
    DT_Vec3 v;
    EXPECT_EQ(intersect(mesh.Complex(), DT_Xform(), 0, placed, v, recorder), 0);
    EXPECT_EQ(recorder.pairs, std::vector<Pair>({{0, 0}}));
}

TEST(ComplexShape, EqualCentresAreSplitAtTheMiddle)
{
    // Five copies of one triangle share one centre, so no splitting plane can separate them. The
    // build has to fall back on halving the range, or it would never get down to single parts.
    std::vector<std::array<DT_Index, 3>> triangles(5, {0, 1, 2});
    const Mesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, triangles);
    const DT_Complex& complex = mesh.Complex();
    ASSERT_EQ(complex.GetCount(), 5u);
    const DT_ComplexNode* nodes = complex.GetNodes();
    ASSERT_NE(nodes, nullptr);
    // [0, 5) splits into [0, 2) and [2, 5), [2, 5) into [2, 3) and [3, 5).
    EXPECT_EQ(nodes[0].flags, 0);
    // Nodes are numbered in pre-order: the left child of node 0 is node 1, and the right child
    // follows the whole left subtree. That subtree is one node for two parts, so the right child
    // is node 2.
    EXPECT_EQ(nodes[0].leftIndex, 1u);
    EXPECT_EQ(nodes[0].rightIndex, 2u);
    EXPECT_EQ(nodes[1].flags, DT_LeftIsPart | DT_RightIsPart);
    EXPECT_EQ(nodes[2].flags, DT_LeftIsPart);
    EXPECT_EQ(nodes[2].rightIndex, 3u);
    EXPECT_EQ(nodes[3].flags, DT_LeftIsPart | DT_RightIsPart);
    // The order of the parts within the leaves is left open, so only the collection is compared. A
    // multiset keeps a part that is stored twice visible, where a set would merge it.
    std::multiset<DT_Index> parts = {nodes[1].leftIndex, nodes[1].rightIndex, nodes[2].leftIndex,
                                     nodes[3].leftIndex, nodes[3].rightIndex};
    EXPECT_EQ(parts, std::multiset<DT_Index>({0, 1, 2, 3, 4}));
}

TEST(ComplexShape, TreeIsPreOrderAndEveryBoxHoldsItsParts)
{
    const auto sheet = Sheet();
    const DT_Complex& complex = sheet->Complex();
    const DT_ComplexNode* nodes = complex.GetNodes();
    std::vector<int> seen(complex.GetCount(), 0);
    // Boxes are stored as centre and half extent, so their faces are recomputed here by a
    // subtraction and an addition. The slack of 1e-12 absorbs the rounding of that.
    const auto inside = [](const DT_CenterBox& inner, const DT_CenterBox& outer)
    {
        for (int i = 0; i < 3; ++i)
            if (inner.center[i] - inner.extent[i] < outer.center[i] - outer.extent[i] - 1e-12 ||
                inner.center[i] + inner.extent[i] > outer.center[i] + outer.extent[i] + 1e-12)
                return false;
        return true;
    };
    // A binary tree over n parts has n - 1 inner nodes. The bound is written as k + 1 < n because
    // n - 1 would wrap round for an unsigned count of zero.
    for (std::uint32_t k = 0; k + 1 < complex.GetCount(); ++k)
    {
        const DT_ComplexNode& node = nodes[k];
        const DT_CenterBox* boxes[2] = {&node.leftBox, &node.rightBox};
        const DT_Index index[2] = {node.leftIndex, node.rightIndex};
        const bool isPart[2] = {(node.flags & DT_LeftIsPart) != 0, (node.flags & DT_RightIsPart) != 0};
        for (int side = 0; side < 2; ++side)
        {
            if (isPart[side])
            {
                ++seen[index[side]];
                EXPECT_TRUE(inside(DT_CenterBox::FromBBox(complex.GetPart(index[side]).GetLocalBBox()),
                                   *boxes[side]));
            }
            else
            {
                // Children come after their parent, which also rules out cycles. Each child box
                // need only be inside the box directly above it: containment carries upwards from
                // node to node, so every box then holds all the parts below it.
                EXPECT_GT(index[side], k);
                EXPECT_TRUE(inside(nodes[index[side]].leftBox, *boxes[side]));
                EXPECT_TRUE(inside(nodes[index[side]].rightBox, *boxes[side]));
            }
        }
    }
    // Each part has to be counted exactly once. A lost part leaves a 0 and a shared one leaves a
    // 2, and either makes the number of ones too small.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(complex.GetCount()));
}

// One random query: the centre is in world coordinates, and marginA widens the mesh, not the
// sphere.
struct SphereQuery
{
    DT_Vec3 centre;
    double radius;
    double marginA;
};

TEST(ComplexShape, MeshAgainstSpheresEqualsTheBruteForce)
{
    const auto sheet = Sheet();
    Random random(51);
    const DT_Xform placement = Placement(RandomRotation(random), {1, -2, 0.5});
    int reported = 0;
    for (int k = 0; k < 60; ++k)
    {
        SCOPED_TRACE(k);
        // The centre is drawn in the mesh's own frame and then placed, so the spheres stay near
        // the sheet however it is turned. Every third round has a margin, which covers both the
        // plain and the widened walk.
        const SphereQuery q{
            placement(DT_Vec3(Uniform(random, -6, 6), Uniform(random, -6, 6), Uniform(random, -1.5, 1.5))),
            Uniform(random, 0.05, 1), k % 3 == 0 ? 0.05 : 0.0};
        const DT_Sphere ball(q.radius);
        const DT_Xform at = Translation(q.centre);
        const DT_Transform placed(at, ball);

        std::set<Pair> exact;
        std::set<Pair> unclear;
        double nearest2 = DBL_MAX;
        for (std::size_t i = 0; i < sheet->Size(); ++i)
        {
            const double d = std::sqrt(
                Wm5::DistPoint3Triangle3d(ToWm5(q.centre), ToWm5(sheet->World(i, placement))).GetSquared());
            // What is left of the distance after the radius and the margin. A distance of 0.6 with
            // radius 0.5 and margin 0.05 leaves 0.05, so there is no overlap and the squared gap
            // is 0.0025. With a gap of zero or less the pair overlaps and counts as distance 0.
            const double gap = d - q.radius - q.marginA;
            if (gap <= 0)
                exact.insert({static_cast<DT_Index>(i), 0});
            if (std::fabs(gap) < kUnclear)
                unclear.insert({static_cast<DT_Index>(i), 0});
            nearest2 = std::min(nearest2, gap > 0 ? gap * gap : 0.0);
        }

        Recorder hits;
        DT_Vec3 v;
        ASSERT_EQ(intersect(sheet->Complex(), placement, q.marginA, placed, v, hits), 0);
        ExpectSameOverlaps(AsSet(hits.pairs), exact, unclear);
        reported += static_cast<int>(hits.pairs.size());

        Recorder common;
        // The earlier query may have left a separating axis in v. Clearing it makes each query
        // start from the same state, so that one result cannot depend on the one before.
        v = DT_Vec3();
        ASSERT_EQ(common_point(sheet->Complex(), placement, q.marginA, placed, v, common), 0);
        ExpectSameOverlaps(AsSet(common.pairs), exact, unclear);
        for (const auto& [pa, pb] : common.points)
        {
            // A common point is reported once for each operand, so the two have to agree within
            // 1e-6, and the point has to lie in the sphere up to rounding.
            EXPECT_LE(Length(pa - pb), 1e-6);
            EXPECT_LE(Length(pb - q.centre), q.radius + 1e-9);
        }

        Recorder depths;
        v = DT_Vec3();
        ASSERT_EQ(penetration_depth(sheet->Complex(), placement, q.marginA, ball, 0, v, depths), 0);
        // The convex operand of a depth query is placed only: here at the origin.
        Recorder placedDepths;
        v = DT_Vec3();
        ASSERT_EQ(penetration_depth(sheet->Complex(), placement, q.marginA, placed, 0, v, placedDepths), 0);
        // This is checked in one direction only: a reported depth has to belong to an overlapping
        // pair, but an overlapping pair without a reported depth does not fail the test.
        for (const Pair& p : AsSet(placedDepths.pairs))
            EXPECT_TRUE(exact.count(p) || unclear.count(p));

        DT_Vec3 pa(9, 9, 9);
        DT_Vec3 pb(9, 9, 9);
        const double d2 = closest_points(sheet->Complex(), placement, q.marginA, placed, DBL_MAX, pa, pb);
        if (nearest2 > 1e-10)
        {
            EXPECT_TRUE(RelativelyNear(d2, nearest2, 2e-6, 1e-14));
            // The distance between the returned points is checked as well as the returned number,
            // so a correct distance with wrong points is caught. The points get a looser tolerance
            // than the distance.
            EXPECT_TRUE(RelativelyNear(Length2(pa - pb), nearest2, 1e-5, 1e-12));
            // Below the true distance nothing is found and nothing written.
            DT_Vec3 qa(9, 9, 9);
            // The values 9, 9, 9 are markers: if they are still there after the query, the points
            // were not written.
            DT_Vec3 qb(9, 9, 9);
            EXPECT_EQ(closest_points(sheet->Complex(), placement, q.marginA, placed, 0.5 * nearest2, qa, qb),
                      DBL_MAX);
            EXPECT_EQ(qa, DT_Vec3(9, 9, 9));
            EXPECT_EQ(qb, DT_Vec3(9, 9, 9));
        }
        else
        {
            EXPECT_LE(d2, 1e-10);
        }
    }
    // If the spheres all missed the mesh, every comparison would be between empty sets and would
    // pass. This makes sure that enough real overlaps took part.
    EXPECT_GT(reported, 100);
}

// The twelve triangles of a placed box, for exact distances.
std::vector<Triangle> BoxTriangles(const DT_Xform& x, const DT_Vec3& e)
{
    std::vector<Triangle> out;
    for (int axis = 0; axis < 3; ++axis)
        for (double side : {-1.0, 1.0})
        {
            // The other two axes in cyclic order: for axis 1 they are 2 and 0.
            const int u = (axis + 1) % 3;
            const int w = (axis + 2) % 3;
            DT_Vec3 c[4];
            for (int k = 0; k < 4; ++k)
            {
                c[k][axis] = side * e[axis];
                // Over k = 0 to 3 the signs along u and w are (-,-), (+,-), (+,+) and (-,+). The
                // corners thus go round the face, and the diagonal from 0 to 2 cuts it into two
                // triangles that cover it without overlapping.
                c[k][u] = (k == 1 || k == 2 ? 1 : -1) * e[u];
                c[k][w] = (k >= 2 ? 1 : -1) * e[w];
                // The placement mixes the coordinates, so it can only be applied once all three
                // are set.
                c[k] = x(c[k]);
            }
            out.push_back({c[0], c[1], c[2]});
            out.push_back({c[0], c[2], c[3]});
        }
    return out;
}

TEST(ComplexShape, MeshAgainstBoxesEqualsTheBruteForce)
{
    const auto sheet = Sheet();
    Random random(53);
    const DT_Xform placement = Placement(RandomRotation(random), {-1, 0, 2});
    int reported = 0;
    for (int k = 0; k < 40; ++k)
    {
        SCOPED_TRACE(k);
        const DT_Vec3 e(Uniform(random, 0.05, 1), Uniform(random, 0.05, 1), Uniform(random, 0.05, 1));
        // DT_Box takes full edge lengths, while e holds half extents. The Wild Magic box below
        // takes the half extents themselves, with the columns of the basis as its axes.
        const DT_Box box(2 * e.x, 2 * e.y, 2 * e.z);
        const DT_Xform at = Placement(
            RandomRotation(random),
            placement(DT_Vec3(Uniform(random, -6, 6), Uniform(random, -6, 6), Uniform(random, -1.5, 1.5))));
        const DT_Transform placed(at, box);
        Wm5::Box3d wmBox(ToWm5(at.origin), ToWm5(at.basis.Column(0)), ToWm5(at.basis.Column(1)),
                         ToWm5(at.basis.Column(2)), e.x, e.y, e.z);
        const std::vector<Triangle> faces = BoxTriangles(at, e);

        std::set<Pair> exact;
        std::set<Pair> unclear;
        double nearest2 = DBL_MAX;
        // Half the diagonal: the radius of the sphere around the box's centre that passes through
        // its corners.
        const double boxReach = Length(e);
        for (std::size_t i = 0; i < sheet->Size(); ++i)
        {
            const Triangle t = sheet->World(i, placement);
            // A triangle is skipped only if it can neither overlap, nor be unclear, nor improve
            // the nearest distance. As nearest2 starts at DBL_MAX, the first triangle is never
            // skipped. Once an overlap has set it to 0, kUnclear alone is the limit.
            if (LowerBound(t, at.origin, boxReach) > std::max(kUnclear, std::sqrt(nearest2)))
                continue;
            // The overlap needs a test of its own. A triangle wholly inside the box has a positive
            // distance to all its faces, so the distances below would take it for a separate one.
            const bool overlaps = Wm5::IntrTriangle3Box3d(ToWm5(t), wmBox).Test();
            double d2 = DBL_MAX;
            for (const Triangle& f : faces)
                d2 = std::min(d2, Wm5::DistTriangle3Triangle3d(ToWm5(t), ToWm5(f)).GetSquared());
            if (overlaps)
                exact.insert({static_cast<DT_Index>(i), 0});
            // Here d2 is squared, so the limit is squared too. It measures nearness to the box's
            // surface, from the inside as well as from the outside.
            if (d2 < kUnclear * kUnclear)
                unclear.insert({static_cast<DT_Index>(i), 0});
            nearest2 = std::min(nearest2, overlaps ? 0.0 : d2);
        }
        Recorder hits;
        DT_Vec3 v;
        ASSERT_EQ(intersect(sheet->Complex(), placement, 0, placed, v, hits), 0);
        ExpectSameOverlaps(AsSet(hits.pairs), exact, unclear);
        reported += static_cast<int>(hits.pairs.size());
        DT_Vec3 pa;
        DT_Vec3 pb;
        const double d2 = closest_points(sheet->Complex(), placement, 0, placed, DBL_MAX, pa, pb);
        ExpectDistance(d2, nearest2);
    }
    EXPECT_GT(reported, 50);
}

TEST(ComplexShape, MeshAgainstMeshEqualsTheBruteForce)
{
    const auto sheet = Sheet();
    const auto ball = Ball(0.8);
    Random random(57);
    const DT_Xform placementA = Placement(RandomRotation(random), {0.5, 0.5, 0});
    int reported = 0;
    for (int k = 0; k < 30; ++k)
    {
        SCOPED_TRACE(k);
        // The periods 3 and 5 give all four combinations: both margins at k = 0 and 15, only the
        // first at 3, only the second at 5, and none at 1.
        const double marginA = k % 3 == 0 ? 0.03 : 0.0;
        const double marginB = k % 5 == 0 ? 0.02 : 0.0;
        const DT_Xform placementB = Placement(
            RandomRotation(random),
            placementA(DT_Vec3(Uniform(random, -5, 5), Uniform(random, -5, 5), Uniform(random, -1.2, 1.2))));
        // The ball's triangles are placed once per round, since the loop below goes through them
        // again for every triangle of the sheet that is near enough.
        std::vector<Triangle> ballTriangles;
        for (std::size_t j = 0; j < ball->Size(); ++j)
            ballTriangles.push_back(ball->World(j, placementB));

        std::set<Pair> exact;
        std::set<Pair> unclear;
        double nearest2 = DBL_MAX;
        for (std::size_t i = 0; i < sheet->Size(); ++i)
        {
            const Triangle t = sheet->World(i, placementA);
            // A coarse test against the whole ball comes before the test of each triangle pair.
            // The margins belong in the limit because two triangles count as overlapping when
            // their bare distance is at most marginA + marginB: with 0.03 and 0.02, a pair 0.04
            // apart still has to be found.
            if (LowerBound(t, placementB.origin, 0.8) >
                std::max(marginA + marginB + kUnclear, std::sqrt(nearest2)))
                continue;
            DT_Vec3 centre;
            const double reach = Reach(t, centre);
            for (std::size_t j = 0; j < ballTriangles.size(); ++j)
            {
                if (LowerBound(ballTriangles[j], centre, reach) >
                    std::max(marginA + marginB + kUnclear, std::sqrt(nearest2)))
                    continue;
                const double d =
                    std::sqrt(Wm5::DistTriangle3Triangle3d(ToWm5(t), ToWm5(ballTriangles[j])).GetSquared());
                const double gap = d - marginA - marginB;
                const Pair p{static_cast<DT_Index>(i), static_cast<DT_Index>(j)};
                if (gap <= 0)
                    exact.insert(p);
                if (std::fabs(gap) < kUnclear)
                    unclear.insert(p);
                nearest2 = std::min(nearest2, gap > 0 ? gap * gap : 0.0);
            }
        }
        Recorder hits;
        DT_Vec3 v;
        ASSERT_EQ(
            intersect(sheet->Complex(), placementA, marginA, ball->Complex(), placementB, marginB, v, hits),
            0);
        ExpectSameOverlaps(AsSet(hits.pairs), exact, unclear);
        reported += static_cast<int>(hits.pairs.size());
        Recorder common;
        v = DT_Vec3();
        ASSERT_EQ(common_point(sheet->Complex(), placementA, marginA, ball->Complex(), placementB, marginB, v,
                               common),
                  0);
        ExpectSameOverlaps(AsSet(common.pairs), exact, unclear);
        Recorder depths;
        v = DT_Vec3();
        ASSERT_EQ(penetration_depth(sheet->Complex(), placementA, marginA, ball->Complex(), placementB,
                                    marginB, v, depths),
                  0);
        for (const Pair& p : AsSet(depths.pairs))
            EXPECT_TRUE(exact.count(p) || unclear.count(p));
        if (nearest2 == DBL_MAX)
            continue;
        DT_Vec3 pa;
        DT_Vec3 pb;
        const double d2 = closest_points(sheet->Complex(), placementA, marginA, ball->Complex(), placementB,
                                         marginB, DBL_MAX, pa, pb);
        ExpectDistance(d2, nearest2);
    }
    EXPECT_GT(reported, 50);
}

TEST(ComplexShape, AReporterThatStopsEndsTheWalk)
{
    const auto sheet = Sheet();
    // The slab is wide and thin and lies across the sheet, so a full walk reports over a thousand
    // parts. An early stop is then easy to tell from a walk that had little to report.
    const DT_Box slab(20, 20, 0.05);
    Recorder all;
    DT_Vec3 v;
    EXPECT_EQ(intersect(sheet->Complex(), DT_Xform(), 0, slab, v, all), 0);
    EXPECT_GT(all.pairs.size(), 1000u);
    // Called only for its check against duplicates; the set is not needed.
    AsSet(all.pairs);
    Recorder first(5);
    v = DT_Vec3();
    EXPECT_EQ(intersect(sheet->Complex(), DT_Xform(), 0, slab, v, first), 5);
    EXPECT_EQ(first.pairs.size(), 1u);
    // The stopped walk has to begin with the same pair as the full one, so the order of the walk
    // may not depend on what the reporter returns.
    EXPECT_EQ(first.pairs[0], all.pairs[0]);
    // A negative value stops the walk just as a positive one does, here with a tree on both sides.
    Recorder firstOfPair(-1);
    const auto ball = Ball(3);
    v = DT_Vec3();
    EXPECT_EQ(intersect(sheet->Complex(), DT_Xform(), 0, ball->Complex(), DT_Xform(), 0, v, firstOfPair), -1);
    EXPECT_EQ(firstOfPair.pairs.size(), 1u);
}

// Whether a walk reached the leaf shows in the separating axis, which only a
// leaf test changes; the shapes stay apart while their boxes touch.
TEST(ComplexShape, NodeBoxesWithinTheSlackOverlap)
{
    const Mesh a({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
    const Mesh b({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
    // The second triangle starts at x = 1 + gap and y = 0.5, where the first reaches only to x =
    // 0.5, so the triangles are well apart while their boxes almost touch. The slack between node
    // boxes lies between the two gaps: at 0.5e-10 the leaf is still tested, at 1e-9 it is not.
    for (const auto& [gap, tested] : {std::make_pair(0.5e-10, true), std::make_pair(1e-9, false)})
    {
        SCOPED_TRACE(gap);
        const DT_Xform there = Translation({1 + gap, 0.5, 0});
        Recorder recorder;
        DT_Vec3 v;
        EXPECT_EQ(intersect(a.Complex(), DT_Xform(), 0, b.Complex(), there, 0, v, recorder), 0);
        // A v that still equals DT_Vec3() means that the boxes alone ended the walk.
        EXPECT_EQ(v != DT_Vec3(), tested);
    }
    // Against a convex box exactly touching the part's box.
    const DT_Box box(2, 2, 2);
    // The box has half extent 1, so its near face is at x = 1 + gap, and in y it begins at 0.9,
    // below the top of the part's box at 1. Touching exactly counts as overlap here, but a gap of
    // 1e-12 already separates: this comparison has no slack like the one above.
    for (const auto& [gap, tested] : {std::make_pair(0.0, true), std::make_pair(1e-12, false)})
    {
        SCOPED_TRACE(gap);
        const DT_Xform there = Translation({2 + gap, 1.9, 0});
        const DT_Transform placed(there, box);
        Recorder recorder;
        DT_Vec3 v;
        EXPECT_EQ(intersect(a.Complex(), DT_Xform(), 0, placed, v, recorder), 0);
        EXPECT_EQ(v != DT_Vec3(), tested);
    }
}

TEST(ComplexShape, QueriesAfterTheBaseMovesUseTheRefittedBoxes)
{
    const auto sheet = Sheet();
    std::vector<DT_Vec3> moved = sheet->Points();
    for (DT_Vec3& p : moved)
        p += DT_Vec3(0, 0, 10);
    const DT_Sphere ball(0.3);
    // The height is 0.5 sin(x) cos(y) at x = 0.1 and y = 0.2, about 0.049. The other ball is 10
    // higher, and with a radius of 0.3 neither can touch the sheet where the other one does.
    const DT_Xform low = Translation({0.1, 0.2, 0.5 * std::sin(0.1) * std::cos(0.2)});
    const DT_Xform high = Translation({0.1, 0.2, 10 + 0.5 * std::sin(0.1) * std::cos(0.2)});
    const DT_Transform atLow(low, ball);
    const DT_Transform atHigh(high, ball);
    // The lambda reads the shape anew on each call, so the same queries run before and after the
    // vertices move.
    const auto hits = [&](const DT_Convex& shape)
    {
        Recorder recorder;
        DT_Vec3 v;
        intersect(sheet->Complex(), DT_Xform(), 0, shape, v, recorder);
        return recorder.pairs.size();
    };
    EXPECT_GT(hits(atLow), 0u);
    EXPECT_EQ(hits(atHigh), 0u);
    // The indices are copied out, because a pointer into the nodes would show their state after
    // the refit and the comparison would prove nothing.
    const std::vector<DT_Index> before = [&]
    {
        std::vector<DT_Index> order;
        for (std::uint32_t k = 0; k + 1 < sheet->Complex().GetCount(); ++k)
            order.push_back(sheet->Complex().GetNodes()[k].leftIndex);
        return order;
    }();

    // From here on the queries have to follow the new vertices. With stale boxes the low ball
    // would still get through to the parts and the high one would be turned away at the root.
    DT_ChangeVertexBase(sheet->Base(), moved.data());
    EXPECT_EQ(hits(atLow), 0u);
    EXPECT_GT(hits(atHigh), 0u);
    const DT_BBox box = sheet->Complex().GetBBox(DT_Xform(), 0);
    // The lowest vertices are near -0.5 before the move and so near 9.5 after it. The tolerance
    // allows for a grid that does not hit the lowest point exactly.
    EXPECT_NEAR(box.range[2].lower, 10 - 0.5, 1e-2);
    // The grouping is kept.
    for (std::uint32_t k = 0; k + 1 < sheet->Complex().GetCount(); ++k)
        ASSERT_EQ(sheet->Complex().GetNodes()[k].leftIndex, before[k]);
    DT_Vec3 pa;
    DT_Vec3 pb;
    EXPECT_LE(closest_points(sheet->Complex(), DT_Xform(), 0, atHigh, DBL_MAX, pa, pb), 1e-12);
}

// The callback for a shape cast: data is the vector that the test put into the reporter. The part
// index is stored as a double to fit beside the two fractions, and converts back exactly.
// Returning 0 lets the cast go on to further parts.
int CountCast(void* data, void*, DT_Index part, DT_Scalar entry, DT_Scalar exit)
{
    auto& seen = *static_cast<std::vector<std::array<double, 3>>*>(data);
    seen.push_back({static_cast<double>(part), entry, exit});
    return 0;
}

TEST(ComplexShape, ShapeCastReportsThePartsOnThePath)
{
    const auto sheet = Sheet();
    Random random(59);
    const DT_Xform placement = Placement(RandomRotation(random), {0, 1, 0});
    const DT_Sphere ball(0.25);
    int total = 0;
    for (int k = 0; k < 20; ++k)
    {
        SCOPED_TRACE(k);
        // Source and target are at heights 3 and -3 in the mesh's frame, so each path leads from
        // one side of the sheet to the other.
        const DT_Vec3 source = placement(DT_Vec3(Uniform(random, -5, 5), Uniform(random, -5, 5), 3));
        const DT_Vec3 target = placement(DT_Vec3(Uniform(random, -5, 5), Uniform(random, -5, 5), -3));
        std::vector<std::array<double, 3>> seen;
        DT_ShapeCastReporter reporter{0, CountCast, &seen, nullptr};
        EXPECT_EQ(shape_cast(sheet->Complex(), placement, 0, ball, source, target, reporter), 0);
        EXPECT_EQ(reporter.count, static_cast<int>(seen.size()));
        // The brute force: every part cast both ways.
        std::set<DT_Index> expected;
        for (std::uint32_t i = 0; i < sheet->Complex().GetCount(); ++i)
        {
            const DT_Transform part(placement, sheet->Complex().GetPart(i));
            double l1;
            double l2;
            DT_Vec3 n;
            // The forward cast gives the first touch from the source, the backward cast the first
            // touch from the target, each as a fraction of the path. The ball therefore leaves the
            // part at 1 - l2, and l1 + l2 <= 1 says that it enters no later than it leaves. With
            // l1 = 0.4 and l2 = 0.5 it touches from 0.4 to 0.5; with 0.6 and 0.5 the part is
            // dropped.
            if (part.CastShape(ball, source, target, l1, n) && part.CastShape(ball, target, source, l2, n) &&
                l1 + l2 <= 1)
                expected.insert(i);
        }
        std::set<DT_Index> found;
        for (const auto& s : seen)
        {
            found.insert(static_cast<DT_Index>(s[0]));
            EXPECT_LE(0, s[1]);
            EXPECT_LE(s[1], s[2]);
            EXPECT_LE(s[2], 1);
        }
        EXPECT_EQ(found, expected);
        total += static_cast<int>(found.size());
    }
    EXPECT_GT(total, 20);
}

TEST(ComplexShape, AnEmptyShapeContainsNothing)
{
    const DT_ShapeHandle handle = DT_NewComplexShape(nullptr);
    // Ending a shape without parts returns null, yet the handle from DT_NewComplexShape still
    // refers to an object. The test goes on with that handle and deletes it at the end.
    EXPECT_EQ(DT_EndComplexShape(), nullptr);
    const DT_Complex& empty = *reinterpret_cast<const DT_Complex*>(handle);
    const auto sheet = Sheet();
    // The large radius and the margins of 1 rule out distance as the reason for finding nothing.
    const DT_Sphere ball(100);
    Recorder recorder;
    DT_Vec3 v;
    EXPECT_EQ(intersect(empty, DT_Xform(), 1, ball, v, recorder), 0);
    EXPECT_EQ(intersect(empty, DT_Xform(), 1, sheet->Complex(), DT_Xform(), 1, v, recorder), 0);
    EXPECT_TRUE(recorder.pairs.empty());
    DT_Vec3 pa;
    DT_Vec3 pb;
    // DBL_MAX is both the limit passed in and the answer for nothing found, so an empty shape
    // looks like one that is out of range.
    EXPECT_EQ(closest_points(empty, DT_Xform(), 0, ball, DBL_MAX, pa, pb), DBL_MAX);
    // Without parts the box shrinks to the origin of the placement: a single point, not an
    // inverted or infinite box.
    const DT_BBox box = empty.GetBBox(Translation({1, 2, 3}), 0);
    EXPECT_EQ(box.Lower(), DT_Vec3(1, 2, 3));
    EXPECT_EQ(box.Upper(), DT_Vec3(1, 2, 3));
    // The reference empty refers to this object, so it may only be deleted after the last query.
    DT_DeleteShape(handle);
}
} // namespace
} // namespace complex_tests
