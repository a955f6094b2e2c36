/*
 * Checks Octree queries on closed meshes, first with boxes whose answers can be worked out by
 * hand, then against slower answers that scan the triangles one by one. Prepare turns a Mesh into
 * the float points and indices from which the tree is built, and the queries are handed those same
 * arrays again. ExhaustiveFirstHit judges FindFirstHit and ParityInside judges IsInside, neither
 * of them using the tree. The random tests use fixed seeds, and the last one also counts its hits
 * and compared points so that it can't pass on too few samples.
 */
#include "ClosedMeshShapes.h"

#include <qnArdevalCore/collision/TOctree.h>

#include <Wm5DistPoint3Triangle3.h>
#include <Wm5IntrRay3Triangle3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace triangle_octree_test
{
using Octree = Ardeval::TOctree<float>;
using V = Wm5::Vector3<float>;
using closed_mesh_shapes::Mesh;

// Keeps the arrays beside the tree because a Hit names a triangle by number and the queries need
// the points and indices to go with it. The tree pointer is null when Build yields no tree.
struct Prepared
{
    std::vector<V> points;
    std::vector<std::uint32_t> indices;
    std::shared_ptr<Octree> tree;
};

Prepared Prepare(const Mesh& mesh, int depth = 4, float minimumCellSize = 0.0f)
{
    Prepared p;
    for (const auto& q : mesh.points)
        p.points.emplace_back(q[0], q[1], q[2]);
    p.indices = mesh.indices;
    p.tree = Octree::Build(p.points, p.indices, depth, minimumCellSize);
    return p;
}

// The nearest hit over all triangles, Wild Magic's ray-triangle test.
float ExhaustiveFirstHit(const Prepared& p, const Wm5::Ray3<float>& ray)
{
    // -1 means no hit, as it does in Octree::Hit, so a miss on both sides compares as equal. Ray
    // parameters are never negative, so the sign is free for this use.
    float best = -1.0f;
    for (std::size_t t = 0; t < p.indices.size() / 3; ++t)
    {
        Wm5::IntrRay3Triangle3<float> hit(
            ray, Wm5::Triangle3<float>(p.points[p.indices[3 * t]], p.points[p.indices[3 * t + 1]],
                                       p.points[p.indices[3 * t + 2]]));
        if (hit.Find() && (best < 0.0f || hit.GetRayParameter() < best))
            best = hit.GetRayParameter();
    }
    return best;
}

// Crossings of a skew ray, in double: odd means inside.
bool ParityInside(const Mesh& mesh, const std::array<double, 3>& o)
{
    // Skew to all three axes, so the ray isn't parallel to axis-aligned faces. Its length doesn't
    // matter, since only the sign of the ray parameter is used below.
    const double d[3] = {0.5377, 0.3105, 0.7839};
    int crossings = 0;
    for (std::size_t t = 0; t < mesh.TriangleCount(); ++t)
    {
        double c[3][3];
        for (int k = 0; k < 3; ++k)
            for (int m = 0; m < 3; ++m)
                c[k][m] = mesh.Corner(t, k)[std::size_t(m)];
        double e1[3], e2[3], s[3];
        for (int m = 0; m < 3; ++m)
        {
            e1[m] = c[1][m] - c[0][m];
            e2[m] = c[2][m] - c[0][m];
            s[m] = o[std::size_t(m)] - c[0][m];
        }
        // Möller-Trumbore: p is d x e2 and q below is s x e1. Dividing by the signed det makes the
        // test two-sided, so the winding of a triangle doesn't change the count.
        const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
        const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        // The ray is parallel to the triangle's plane or the triangle has no area; dividing by det
        // would give meaningless coordinates.
        if (std::fabs(det) < 1e-15)
            continue;
        const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
        const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
        const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
        const double tt = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
        if (u >= 0.0 && v >= 0.0 && u + v <= 1.0 && tt > 0.0)
            ++crossings;
    }
    return crossings % 2 == 1;
}

TEST(TriangleOctree, BoxMeshTellsInsideFromOutside)
{
    const Mesh box = closed_mesh_shapes::Block(0, 0, 0, 4, 3, 2);
    // The same box with both windings: the answer for interior points depends on the triangles'
    // orientation, while outside points stay outside either way.
    const struct
    {
        const char* name;
        Mesh mesh;
        bool interiorInside;
    } cases[] = {{"outward", box, true}, {"inward", closed_mesh_shapes::Flipped(box), false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Prepared p = Prepare(c.mesh);
        ASSERT_TRUE(p.tree);
        EXPECT_EQ(c.interiorInside, p.tree->IsInside(V(1.3f, 0.7f, 0.55f), p.points, p.indices));
        EXPECT_EQ(c.interiorInside, p.tree->IsInside(V(3.1f, 2.2f, 1.7f), p.points, p.indices));
        // Beyond the box in x alone, then beyond it on all three axes.
        EXPECT_FALSE(p.tree->IsInside(V(5.3f, 0.7f, 0.55f), p.points, p.indices));
        EXPECT_FALSE(p.tree->IsInside(V(-1.0f, -2.0f, 3.0f), p.points, p.indices));
    }
}

TEST(TriangleOctree, BuildSizesItsCells)
{
    // No points and no triangles give a null tree.
    EXPECT_FALSE(Octree::Build({}, {}, 4, 0.0f));
    const Prepared p = Prepare(closed_mesh_shapes::Block(0, 0, 0, 8, 2, 1));
    ASSERT_TRUE(p.tree);
    EXPECT_EQ(4, p.tree->GetDepth());
    // The longest side is 8 and is halved four times: 8 / 16 = 0.5.
    EXPECT_FLOAT_EQ(0.5f, p.tree->GetCellSize());
    // The root cube is centred on the points' box.
    EXPECT_FLOAT_EQ(0.0f, p.tree->GetRootBox().min[0]);
    // The box's y range is [0, 2], so its centre is 1 and the cube's y limits must add up to 2,
    // here -3 + 5.
    EXPECT_FLOAT_EQ(2.0f, p.tree->GetRootBox().max[1] + p.tree->GetRootBox().min[1]);
    // A minimum cell size above the edge / 2^depth sets the depth: ceil(log2(8 / 3)) = 2.
    const Prepared coarse = Prepare(closed_mesh_shapes::Block(0, 0, 0, 8, 2, 1), 4, 3.0f);
    ASSERT_TRUE(coarse.tree);
    EXPECT_EQ(2, coarse.tree->GetDepth());
    // Cells of 3 at depth 2 cover 12, enough for the side of 8; depth 1 would cover only 6.
    EXPECT_FLOAT_EQ(3.0f, coarse.tree->GetCellSize());
    // A cell size above the whole box leaves no depth.
    EXPECT_FALSE(Prepare(closed_mesh_shapes::Block(0, 0, 0, 8, 2, 1), 4, 9.0f).tree);
}

TEST(TriangleOctree, MaximumDistanceBelowTheNearestHitFindsNothing)
{
    const Prepared p = Prepare(closed_mesh_shapes::Block(0, 0, 0, 4, 4, 4));
    // The unit direction makes the ray parameter a length: from x = -3 to the face at x = 0 is 3,
    // which the limits 2.9 and 3.1 bracket.
    const Wm5::Ray3<float> ray(V(-3.0f, 1.1f, 2.3f), V(1.0f, 0.0f, 0.0f));
    const Octree::Hit near = p.tree->FindFirstHit(ray, p.points, p.indices, 2.9f);
    EXPECT_EQ(-1, near.triangle);
    EXPECT_EQ(-1.0f, near.distance);
    const Octree::Hit hit = p.tree->FindFirstHit(ray, p.points, p.indices, 3.1f);
    EXPECT_NEAR(3.0f, hit.distance, 1e-5f);
    EXPECT_GE(hit.triangle, 0);
    const Octree::RayCast cast = p.tree->CastRay(ray, p.points, p.indices, 100.0f);
    EXPECT_NEAR(-1.0f, cast.cosine, 1e-6f) << "the front face at x = 0";
}

TEST(TriangleOctree, TriangleOnACellBoundaryReachesBothSides)
{
    // The root spans [0, 16]^3; the triangle lies in the plane x = 8 between cells.
    Mesh mesh = closed_mesh_shapes::Block(0, 0, 0, 16, 16, 16);
    closed_mesh_shapes::MeshBuilder b(mesh);
    // Taken before the triangle is added, so this count is the index the new triangle will get.
    const std::size_t boundary = mesh.TriangleCount();
    b.Triangle(b.Point(8, 5, 5), b.Point(8, 6.5f, 5), b.Point(8, 5, 6.5f));
    const Prepared p = Prepare(mesh);
    bool below = false;
    bool above = false;
    // Walk the tree and note the cell of every leaf listing the triangle.
    struct Cell
    {
        V min, max;
    };
    std::vector<std::pair<std::int32_t, Cell>> stack{{0, Cell{p.tree->GetRootBox().min, p.tree->GetRootBox().max}}};
    while (!stack.empty())
    {
        // Copied out before pop_back, which would destroy the element.
        const auto [node, cell] = stack.back();
        stack.pop_back();
        // Halving 16 down the levels is exact in float, so the cell limits can be compared with 8
        // without a tolerance.
        const V centre = (cell.min + cell.max) * 0.5f;
        for (int i = 0; i < 8; ++i)
        {
            // Zero is an empty child, a positive entry is the index of a child node, and a
            // negative one is the complement of a leaf index: -1 is leaf 0, -3 is leaf 2. Zero is
            // free for this because the root is node 0 and no node's child.
            const std::int32_t entry = p.tree->GetNodes()[std::size_t(node)][std::size_t(i)];
            if (entry == 0)
                continue;
            Cell child = cell;
            // Bit 4 picks the upper half in x, 2 in y and 1 in z. Child 5 is thus upper in x,
            // lower in y and upper in z.
            const int bits[3] = {i & 4, i & 2, i & 1};
            for (int k = 0; k < 3; ++k)
                (bits[k] != 0 ? child.min[k] : child.max[k]) = centre[k];
            if (entry > 0)
            {
                stack.push_back({entry, child});
                continue;
            }
            const auto& leaf = p.tree->GetLeaves()[std::size_t(~entry)];
            for (std::int32_t k = 0; k < leaf.count; ++k)
                if (std::size_t(p.tree->GetTriangles()[std::size_t(leaf.first + k)]) == boundary)
                {
                    // A leaf counts for a side only if its cell ends at the plane, so a cell
                    // reaching across x = 8 would satisfy neither.
                    below = below || child.max[0] <= 8.0f;
                    above = above || child.min[0] >= 8.0f;
                }
        }
    }
    EXPECT_TRUE(below);
    EXPECT_TRUE(above);
}

TEST(TriangleOctree, LargeTrianglesGiveTheNearestHit)
{
    // Cap triangles span many cells, so a leaf reached first can hold a hit
    // beyond its cell while a nearer one waits in a later cell.
    std::vector<std::array<float, 2>> star;
    for (int k = 0; k < 24; ++k)
    {
        // Alternating radii every 15 degrees give a star with twelve points and long, thin spikes.
        const float r = k % 2 == 0 ? 6.0f : 1.5f;
        const float a = 6.2831853f * float(k) / 24.0f;
        star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    const Mesh meshes[] = {closed_mesh_shapes::Placed(closed_mesh_shapes::LShape(), 0.4f, 1.0f, -2.0f, 0.5f),
                           closed_mesh_shapes::Extrusion(star, -0.5f, 0.5f)};
    for (const Mesh& mesh : meshes)
    {
        SCOPED_TRACE(mesh.TriangleCount());
        const Prepared p = Prepare(mesh);
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> coordinate(-12.0f, 12.0f);
        std::normal_distribution<float> gauss(0.0f, 1.0f);
        for (int n = 0; n < 20000; ++n)
        {
            // Small z values in origin and direction keep most rays shallow, so they pass through
            // many cells alongside the caps.
            const V origin(coordinate(rng), coordinate(rng), coordinate(rng) * 0.2f);
            V direction(gauss(rng), gauss(rng), gauss(rng) * 0.1f);
            direction.Normalize();
            const Wm5::Ray3<float> ray(origin, direction);
            const float expected = ExhaustiveFirstHit(p, ray);
            const Octree::Hit hit = p.tree->FindFirstHit(ray, p.points, p.indices, 3.4028235e38f);
            // Also catches a hit on one side and a miss on the other: -1 differs from any real
            // distance by at least 1, far above the tolerance.
            ASSERT_NEAR(expected, hit.distance, 1e-5f * (1.0f + std::fabs(expected))) << "ray " << n;
        }
    }
}

TEST(TriangleOctree, FirstHitsAndInsideVotesAgreeWithExhaustiveRays)
{
    const Mesh mesh = closed_mesh_shapes::BumpySphere(36, 72, 5.0f);
    ASSERT_EQ(5040u, mesh.TriangleCount());
    const Prepared p = Prepare(mesh);
    ASSERT_TRUE(p.tree);
    std::mt19937 rng(97);
    std::uniform_real_distribution<float> coordinate(-8.0f, 8.0f);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    int hits = 0;
    for (int n = 0; n < 10000; ++n)
    {
        const V origin(coordinate(rng), coordinate(rng), coordinate(rng));
        V direction(gauss(rng), gauss(rng), gauss(rng));
        direction.Normalize();
        const Wm5::Ray3<float> ray(origin, direction);
        const float expected = ExhaustiveFirstHit(p, ray);
        const Octree::Hit hit = p.tree->FindFirstHit(ray, p.points, p.indices, 3.4028235e38f);
        if (expected < 0.0f)
        {
            ASSERT_EQ(-1, hit.triangle) << "ray " << n;
            continue;
        }
        ++hits;
        ASSERT_GE(hit.triangle, 0) << "ray " << n;
        ASSERT_NEAR(expected, hit.distance, 1e-5f * (1.0f + expected)) << "ray " << n;
    }
    // Keeps the loop meaningful: without enough hits, it would mostly compare misses.
    EXPECT_GT(hits, 2000);

    // The space diagonal of a cube with half edge 6.25, about 21.65. Points within 1% of it, about
    // 0.22, from the surface are left out of the comparison.
    const float diagonal = 2.0f * std::sqrt(3.0f) * 6.25f;
    int compared = 0;
    for (int n = 0; n < 1500; ++n)
    {
        const V q(coordinate(rng), coordinate(rng), coordinate(rng));
        float nearest = 1e30f;
        // Stops at the first triangle within that band, since the point is then skipped whatever
        // the exact distance is.
        for (std::size_t t = 0; t < mesh.TriangleCount() && nearest > 0.01f * diagonal; ++t)
        {
            Wm5::DistPoint3Triangle3<float> d(
                q, Wm5::Triangle3<float>(p.points[p.indices[3 * t]], p.points[p.indices[3 * t + 1]],
                                         p.points[p.indices[3 * t + 2]]));
            nearest = std::min(nearest, d.Get());
        }
        if (nearest <= 0.01f * diagonal)
            continue;
        ++compared;
        ASSERT_EQ(ParityInside(mesh, {q[0], q[1], q[2]}), p.tree->IsInside(q, p.points, p.indices)) << "point " << n;
    }
    EXPECT_GT(compared, 1000);
}
} // namespace triangle_octree_test
