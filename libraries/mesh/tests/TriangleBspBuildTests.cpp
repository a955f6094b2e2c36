// The search tree's build against the reference build on random inputs:
// split values, axes, leaf tags in order, leaf boxes and history places.
#include "Oracles/ReferenceBspBuild.h"
#include "Oracles/ReferenceTriangleKeep.h"

#include <mesh/qnDistToolMeshPoint.h>
#include <mesh/qnTMesh.h>
#include <mesh/qnTriangleBspTree.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace triangle_bsp_build_tests
{
namespace
{
using distTool::qnPoint3f;
using View = distTool::qnTriangleBspTree::NodeView;

// Compares the stored bits, not the values: +0 and -0 differ here although == calls them equal,
// and a NaN matches a NaN of the same bits although == never does.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// An axis pointing the opposite way counts as a difference, even though it would span the same
// box. The checks do not stop at the first mismatch, so one run reports each differing component
// of the node.
void ExpectSameBox(const distTool::qnOrientedBox3f& a, const distTool::qnOrientedBox3f& b, std::size_t node)
{
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(SameBits(a.centre[i], b.centre[i])) << "node " << node;
        EXPECT_TRUE(SameBits(a.halfExtent[i], b.halfExtent[i])) << "node " << node;
        for (std::size_t j = 0; j < 3; ++j)
            EXPECT_TRUE(SameBits(a.axis[i][j], b.axis[i][j])) << "node " << node;
    }
}

// Nodes are compared by their place in the list, so both builds must also number their nodes in
// the same order. A failed ASSERT ends only this helper; the calling test goes on.
void ExpectSameTree(const std::vector<View>& built, const std::vector<View>& reference)
{
    // Must stop here on a mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(built.size(), reference.size());
    for (std::size_t n = 0; n < built.size(); ++n)
    {
        const View& a = built[n];
        const View& b = reference[n];
        // The kind decides which fields are compared next, so the rest is skipped when the kinds
        // differ.
        ASSERT_EQ(a.leaf, b.leaf) << "node " << n;
        if (a.leaf)
        {
            EXPECT_EQ(a.tags, b.tags) << "node " << n;
            EXPECT_EQ(a.historyOffset, b.historyOffset) << "node " << n;
            ExpectSameBox(a.box, b.box, n);
            // Guards the indexing below. Centres and radii are read with the same index, so a leaf
            // needs one radius for each centre.
            ASSERT_EQ(a.sphereCentres.size(), b.sphereCentres.size()) << "node " << n;
            for (std::size_t t = 0; t < a.sphereCentres.size(); ++t)
                EXPECT_TRUE(SameBits(a.sphereCentres[t].x, b.sphereCentres[t].x) &&
                            SameBits(a.sphereCentres[t].y, b.sphereCentres[t].y) &&
                            SameBits(a.sphereCentres[t].z, b.sphereCentres[t].z) &&
                            SameBits(a.sphereRadii[t], b.sphereRadii[t]))
                    << "node " << n << " sphere " << t;
        }
        else
        {
            // Inner nodes are compared only by axis and split value; a difference in how triangles
            // were shared out shows up in the leaves' tags.
            EXPECT_EQ(a.axis, b.axis) << "node " << n;
            EXPECT_TRUE(SameBits(a.split, b.split)) << "node " << n << ": " << a.split << " " << b.split;
        }
    }
}

enum class Layout
{
    Soup,       // triangles anywhere in a box
    Surface,    // a bumpy grid: many equal coordinates
    FlatAtZero, // a plane at z = +0 and -0: zero medians
    Shuffled,   // a grid whose tags come in a random order
    Clustered,  // nearly all corners in a speck, a few far out: one crowded bucket
    Tiny,       // corners about 1e-33 apart: no bucket scale in float
    Striped,    // every eighth corner far out on x: a sample of every eighth value misleads
    Needles     // triangles strung along x, about 2^-20 thin on y and z: leaves at the float fit's limit
};

// The tree is given the address of the store, so an Input has to outlive the tree built on it.
// Each tag names one triangle of the store by its position.
struct Input
{
    distTool::qnBspTriangleStore store;
    std::vector<std::int32_t> tags;
};

// The meaning of size depends on the layout. For Soup, Clustered, Tiny, Striped and Needles it is
// the number of triangles, each with three points of its own. For the grids it is the number of
// cells along a side: size 110 gives 111 * 111 shared points and 2 * 110 * 110 = 24200 triangles.
Input MakeInput(Layout layout, int size, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    Input in;
    if (layout == Layout::Needles)
    {
        // The drawn exponent is halved below, giving -12 to -8, then the stretch of x adds 0 to 4
        // and 12 is taken off, so the thinness runs from 2^-24 to 2^-16. For example a draw of -20
        // at x = 3.5 gives -10 + 53 % 5 - 12 = -19.
        std::uniform_int_distribution<int> exponent(-24, -16);
        for (int t = 0; t < size; ++t)
        {
            const float x = 50.0f * unit(random);
            // Each stretch of the line its own thinness, so that leaves fall on both sides of the limit.
            const float thin = std::ldexp(1.0f, exponent(random) / 2 + (static_cast<int>(x + 50.0f) % 5) - 12);
            // Pushes exactly three points per triangle; the corner numbers 3t, 3t + 1 and 3t + 2
            // below rely on it.
            for (int v = 0; v < 3; ++v)
                in.store.points.emplace_back(x + 0.01f * unit(random), 3.0f + thin * unit(random),
                                             -2.0f + thin * unit(random));
            distTool::qnBspTriangle tri;
            tri.v0 = static_cast<std::uint32_t>(3 * t);
            tri.v1 = tri.v0 + 1;
            tri.v2 = tri.v0 + 2;
            in.store.triangles.push_back(tri);
        }
    }
    else if (layout == Layout::Soup || layout == Layout::Clustered || layout == Layout::Tiny ||
             layout == Layout::Striped)
    {
        for (int t = 0; t < size; ++t)
        {
            qnPoint3f c(50.0f * unit(random), 20.0f * unit(random), 5.0f * unit(random));
            float spread = 1.0f;
            if (layout == Layout::Clustered)
            {
                // Of 12000 triangles, 124 are far. Their centres reach out to 5e6 on x, while the
                // others stay within about 0.05 of the origin, so the overall extent says almost
                // nothing about where most corners lie.
                const bool far = t % 97 == 0;
                c = far ? c * 1e5f : c * 1e-3f;
                spread = far ? 1.0f : 1e-3f;
            }
            else if (layout == Layout::Tiny)
            {
                // Centre and spread shrink together, so the shape stays that of Soup while
                // coordinates on x are at most about 5e-32.
                c = c * 1e-33f;
                spread = 1e-33f;
            }
            for (int v = 0; v < 3; ++v)
            {
                // 3 * t + v is the point's index in the store, so points 0, 8, 16, ... move out.
                // Eight is more than three, so at most one corner of a triangle moves, and such a
                // triangle becomes about 1000 long on x.
                const float out = layout == Layout::Striped && (3 * t + v) % 8 == 0 ? 1000.0f : 0.0f;
                in.store.points.emplace_back(c.x + out + spread * unit(random), c.y + spread * unit(random),
                                             c.z + spread * unit(random));
            }
            distTool::qnBspTriangle tri;
            tri.v0 = static_cast<std::uint32_t>(3 * t);
            tri.v1 = tri.v0 + 1;
            tri.v2 = tri.v0 + 2;
            in.store.triangles.push_back(tri);
        }
    }
    else
    {
        const int n = size;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
            {
                float z = 0.0f;
                if (layout == Layout::FlatAtZero)
                    z = (i + j) % 3 == 0 ? -0.0f : 0.0f;
                else
                    z = std::sin(0.3f * i) * std::cos(0.2f * j);
                // Multiples of 0.25 are exact in float, so a whole column of the grid has the same
                // x to the bit and a whole row the same y.
                in.store.points.emplace_back(0.25f * i - 3.0f, 0.25f * j, z);
            }
        // Has to match the order in which the points were pushed: i runs fastest, with n + 1
        // points to a row.
        const auto at = [n](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                // The two triangles of a cell share the diagonal from (i, j) to (i + 1, j + 1) and
                // run around the cell in the same direction.
                distTool::qnBspTriangle a;
                a.v0 = at(i, j);
                a.v1 = at(i + 1, j);
                a.v2 = at(i + 1, j + 1);
                distTool::qnBspTriangle b;
                b.v0 = at(i, j);
                b.v1 = at(i + 1, j + 1);
                b.v2 = at(i, j + 1);
                in.store.triangles.push_back(a);
                in.store.triangles.push_back(b);
            }
    }
    // The low bits hold the triangle's position and the bits from 25 up a number from 0 to 2, so a
    // reader must mask before indexing. Triangle 5 gets 5 | (2 << 25) = 67108869. Positions have
    // to stay below 2^25 or they would run into the upper part; the largest input here has 60000
    // corners or fewer than 52000 triangles.
    for (std::size_t t = 0; t < in.store.triangles.size(); ++t)
        in.tags.push_back(static_cast<std::int32_t>(t) | ((static_cast<std::int32_t>(t) % 3) << 25));
    // Done after the tags are made: only their order changes, and each still names its own
    // triangle.
    if (layout == Layout::Shuffled)
        std::shuffle(in.tags.begin(), in.tags.end(), random);
    return in;
}

// The parameters are the layout, the size as MakeInput takes it, and the maxHandles and maxDepth
// that go to both builds.
class BspBuildAgainstReference : public ::testing::TestWithParam<std::tuple<Layout, int, int, int>>
{
};

TEST_P(BspBuildAgainstReference, BuildsTheSameTree)
{
    const auto [layout, size, maxHandles, maxDepth] = GetParam();
    for (unsigned seed = 1; seed <= 2; ++seed)
    {
        Input in = MakeInput(layout, size, seed);
        const std::vector<View> reference =
            meshtest::ReferenceBspNodes(in.store, in.tags, maxHandles, maxDepth);
        // Large nodes are built on several threads (the configured count).
        distTool::qnTriangleBspTree tree(&in.store);
        // The tags have to be in place before Build. They are copied, so in.tags remains available
        // for the loop over the triangles below.
        tree.GetPendingTags() = in.tags;
        tree.Build(maxHandles, maxDepth, true);
        ExpectSameTree(tree.ViewNodes(), reference);
        // Every triangle prepared as one triangle alone is.
        for (const std::int32_t tag : in.tags)
        {
            // The mask strips the number stored above the position; the raw tag would index far
            // beyond the store for two triangles in three.
            const distTool::qnBspTriangle& t =
                in.store.triangles[static_cast<std::size_t>(tag & distTool::kTagPositionMask)];
            const distTool::qnBspPrepared alone = distTool::PrepareTriangle(
                in.store.points[t.v0], in.store.points[t.v1], in.store.points[t.v2]);
            // Compares the whole object byte by byte, so the sign of a zero counts, and so would
            // any padding if a field were added that leaves some.
            ASSERT_EQ(std::memcmp(&alone, &t.prepared, sizeof(alone)), 0) << "tag " << tag;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RandomInputs, BspBuildAgainstReference,
                         ::testing::Values(std::make_tuple(Layout::Soup, 3000, 20, 30),
                                           std::make_tuple(Layout::Soup, 20000, 100, 16),
                                           std::make_tuple(Layout::Surface, 110, 50, 100),
                                           std::make_tuple(Layout::FlatAtZero, 70, 30, 12),
                                           std::make_tuple(Layout::FlatAtZero, 160, 100, 10),
                                           std::make_tuple(Layout::Shuffled, 90, 40, 100),
                                           std::make_tuple(Layout::Soup, 7, 1, 5),
                                           std::make_tuple(Layout::Clustered, 12000, 30, 40),
                                           std::make_tuple(Layout::Tiny, 3000, 20, 30),
                                           std::make_tuple(Layout::Soup, 30000, 100, 16),
                                           std::make_tuple(Layout::Surface, 130, 100, 100),
                                           std::make_tuple(Layout::Striped, 30000, 100, 16),
                                           std::make_tuple(Layout::Needles, 4000, 20, 30)));

// The calculator numbers equal positions once, +0 and -0 alike, in the order they come.
TEST(DistToolMeshPoint, WeldsEqualPositionsInTheOrderTheyCome)
{
    std::mt19937 random(9);
    // There are 41 values on x, 41 on y and 3 on z, hence at most 5043 positions for 60000
    // corners. Each position comes up about twelve times on average, so the welding has plenty to
    // do.
    std::uniform_int_distribution<int> coordinate(-20, 20);
    cadcam::qnTMeshF::PointVector points;
    cadcam::qnTMeshF::TriangleVector triangles;
    for (int t = 0; t < 20000; ++t)
    {
        for (int v = 0; v < 3; ++v)
        {
            const int x = coordinate(random);
            points.emplace_back(x == 0 ? -0.0f : 0.5f * x, 0.5f * coordinate(random), 0.25f * v);
        }
        const std::uint32_t first = static_cast<std::uint32_t>(3 * t);
        triangles.emplace_back(first, first + 1, first + 2, qnPoint3f());
    }
    cadcam::qnTMeshF mesh(points, triangles, measures::qnUnitsFactory::Millimeters);
    distTool::qnDistToolMeshPoint::MeshMap meshes;
    // The map holds only the address, so the mesh has to stay alive while the calculator can read
    // it.
    meshes[0] = &mesh;
    distTool::qnDistToolMeshPoint calc(meshes, 50, 30, false);
    // Adding 0.0f turns -0 into +0 and leaves other numbers as they are, so positions that differ
    // only in the sign of a zero are one entry.
    std::set<std::tuple<float, float, float>> distinct;
    for (const auto& p : points)
        distinct.emplace(p.x + 0.0f, p.y + 0.0f, p.z + 0.0f);
    // The expected number comes from all corners, including those of triangles whose corners lie
    // on one line, so a dropped triangle still contributes its points.
    EXPECT_EQ(calc.GetNumberOfPoints(), distinct.size());
}

// Mesh points shared by many triangles are welded once each; one with a
// coordinate that is not a number is a new position at every corner.
TEST(DistToolMeshPoint, WeldsSharedPointsAsEveryCornerAlone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    cadcam::qnTMeshF::PointVector points;
    for (int j = 0; j <= 30; ++j)
        for (int i = 0; i <= 30; ++i)
            points.emplace_back(0.5f * i, 0.5f * j, (i + j) % 4 == 0 ? -0.0f : 0.0f);
    // Index 40 is the grid point i = 9, j = 1. It lies inside the grid, where six triangle corners
    // meet, so it must count as six positions.
    points[40] = qnPoint3f(nan, 1.0f, 2.0f);
    points.push_back(points[7]); // an equal position under a second index
    cadcam::qnTMeshF::TriangleVector triangles;
    const auto at = [](int i, int j) { return static_cast<std::uint32_t>(j * 31 + i); };
    for (int j = 0; j < 30; ++j)
        for (int i = 0; i < 30; ++i)
        {
            triangles.emplace_back(at(i, j), at(i + 1, j), at(i + 1, j + 1), qnPoint3f());
            triangles.emplace_back(at(i, j), at(i + 1, j + 1), at(i, j + 1), qnPoint3f());
        }
    // This is the only triangle that uses the copied point. Without it no corner would refer to
    // the second index, and the copy would not be exercised.
    triangles.emplace_back(static_cast<std::uint32_t>(points.size() - 1), at(3, 5), at(9, 2), qnPoint3f());
    std::set<std::tuple<float, float, float>> distinct;
    std::size_t notNumbers = 0;
    for (const auto& t : triangles)
        for (const std::uint32_t v : t.indices)
        {
            const qnPoint3f& p = points[v];
            if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z))
                ++notNumbers;
            else
                distinct.emplace(p.x + 0.0f, p.y + 0.0f, p.z + 0.0f);
        }
    // With a single such corner, counting once per mesh point and once per corner would give the
    // same total, and the test could not tell them apart.
    ASSERT_GT(notNumbers, 1u);
    cadcam::qnTMeshF mesh(points, triangles, measures::qnUnitsFactory::Millimeters);
    distTool::qnDistToolMeshPoint::MeshMap meshes;
    meshes[0] = &mesh;
    distTool::qnDistToolMeshPoint calc(meshes, 50, 30, false);
    // The grid has 961 points. Without the one that is not a number 960 remain, the copy adds
    // none, and the six corners bring the total to 966.
    EXPECT_EQ(calc.GetNumberOfPoints(), distinct.size() + notNumbers);
}

// Several meshes on a coarse lattice (many shared positions, +0 and -0, points
// that are not numbers, repeated and collinear corners), large enough for the
// parallel keep test: the store holds the positions in first-corner order,
// each class once with its first corner's bits, and the kept triangles with
// their tags in mesh and triangle order.
TEST(DistToolMeshPoint, WeldsAndKeepsAsACornerByCornerWeld)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 random(17);
    std::uniform_int_distribution<int> step(-3, 3);
    std::uniform_int_distribution<int> pick(0, 99);
    std::map<std::int32_t, cadcam::qnTMeshF> meshes;
    // The keys are given out of order on purpose of the check: std::map walks them as 1, 5, 70, so
    // points and tags must follow the key order and not the order of insertion. Key 70 also
    // exceeds the six bits a tag keeps of it.
    for (const std::int32_t key : {70, 1, 5})
    {
        cadcam::qnTMeshF::PointVector points;
        const int pointCount = key == 1 ? 40 : 40000;
        for (int v = 0; v < pointCount; ++v)
        {
            const auto coordinate = [&]
            {
                // Seven steps per axis allow only 343 positions of finite points, so 40000 points
                // repeat them heavily. About half of the zeros are negative, which lets both signs
                // meet in one position.
                const int s = step(random);
                return s == 0 && pick(random) < 50 ? -0.0f : 0.5f * static_cast<float>(s);
            };
            qnPoint3f p(coordinate(), coordinate(), coordinate());
            // Only y is ever made NaN, about once in a hundred points; the finiteness check in the
            // oracle relies on this and looks at y alone.
            if (pick(random) == 0)
                p.y = nan;
            points.push_back(p);
        }
        cadcam::qnTMeshF::TriangleVector triangles;
        std::uniform_int_distribution<std::uint32_t> corner(0, static_cast<std::uint32_t>(pointCount - 1));
        const int triangleCount = key == 1 ? 30 : 20000;
        for (int t = 0; t < triangleCount; ++t)
        {
            const std::uint32_t a = corner(random);
            // About three in a hundred triangles repeat a corner index outright; others get equal
            // corners by chance, through different indices at one position.
            const std::uint32_t b = pick(random) < 3 ? a : corner(random);
            triangles.emplace_back(a, b, corner(random), qnPoint3f());
        }
        meshes.emplace(key, cadcam::qnTMeshF(points, triangles, measures::qnUnitsFactory::Millimeters));
    }

    // The oracle: one map over all meshes, keyed by the position with +0 for -0.
    std::vector<qnPoint3f> points;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::vector<std::int32_t> tags;
    // Maps a position to the number of its first corner. It is shared by all meshes, so equal
    // positions in different meshes weld too.
    std::map<std::tuple<float, float, float>, std::uint32_t> numbers;
    for (const auto& [key, mesh] : meshes)
        for (const auto& t : mesh.GetTriangles())
        {
            std::array<std::uint32_t, 3> index{};
            std::array<qnPoint3f, 3> c;
            for (int j = 0; j < 3; ++j)
            {
                c[j] = mesh.GetPoints()[t.indices[j]];
                const qnPoint3f& p = c[j];
                const auto position = std::make_tuple(p.x + 0.0f, p.y + 0.0f, p.z + 0.0f);
                const bool notNumber = std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z);
                // The result means nothing for a NaN position: NaN is neither less nor greater, so
                // the search may land on an entry that merely shares x and z. That is why
                // notNumber is tested first below, and why such positions are never inserted, as
                // they would break the map's ordering.
                const auto found = numbers.find(position);
                if (notNumber || found == numbers.end())
                {
                    // The number is the list's size before the push. The point is stored with its
                    // own bits, so a first corner with -0 keeps it, while the lookup key has +0.
                    index[j] = static_cast<std::uint32_t>(points.size());
                    points.push_back(p);
                    if (!notNumber)
                        numbers.emplace(position, index[j]);
                }
                else
                    index[j] = found->second;
            }
            // The lattice keeps every triangle of distinct, finite, non-collinear corners.
            const auto d = [](const qnPoint3f& p) { return cadcam::qnTPoint3d<double>(p.x, p.y, p.z); };
            const bool finite = std::isfinite(c[0].y) && std::isfinite(c[1].y) && std::isfinite(c[2].y);
            // The length of the cross product is twice the area. Coordinates are multiples of 0.5,
            // so its components are multiples of 0.25 and exact in double: it is either 0 or at
            // least 0.25, and the limit of 0.01 separates the two without rounding trouble.
            const double area = finite ? (d(c[1]) - d(c[0])).Cross(d(c[2]) - d(c[0])).GetLength() : 0.0;
            // The corners were numbered before this point, so a dropped triangle leaves its points
            // in the list but takes no triangle position.
            if (index[0] == index[1] || index[1] == index[2] || index[0] == index[2] || !(area > 0.01))
                continue;
            // The position counts kept triangles over all meshes and must be read before the push
            // below. Six bits of the key go to bits 25 to 30, clear of the sign bit: 70 & 63 is 6.
            tags.push_back(static_cast<std::int32_t>(triangles.size()) | ((key & 63) << 25));
            triangles.push_back(index);
        }

    distTool::qnDistToolMeshPoint::MeshMap map;
    // Binding by reference matters: the address of a copy would be dead after each turn of the
    // loop.
    for (const auto& [key, mesh] : meshes)
        map[key] = &mesh;
    // The huge handle limit keeps the tree from splitting, so a single leaf holds all tags in the
    // order they were made.
    distTool::qnDistToolMeshPoint calc(map, 1 << 30, 30, false);
    const distTool::qnBspTriangleStore& store = calc.GetStore();
    ASSERT_EQ(store.points.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        ASSERT_EQ(std::memcmp(&store.points[i], &points[i], sizeof(qnPoint3f)), 0) << "point " << i;
    ASSERT_EQ(store.triangles.size(), triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i)
    {
        const distTool::qnBspTriangle& t = store.triangles[i];
        // The extra parentheses keep the preprocessor from taking the commas in the braces as
        // separators between macro arguments.
        ASSERT_EQ((std::array<std::uint32_t, 3>{t.v0, t.v1, t.v2}), triangles[i]) << "triangle " << i;
    }
    const std::vector<View> nodes = calc.GetTree().ViewNodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].tags, tags);
}

// Triangles at the keep test's limits (edges and areas about 1e-6, areas
// whose float value overflows, corners that are not finite), more than the
// parallel keep test takes and not a multiple of four: the calculator keeps
// exactly those the single-triangle test keeps, in their order.
TEST(DistToolMeshPoint, KeepsTheTrianglesTheSingleTriangleTestKeeps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 random(23);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<float> factor(0.3f, 3.0f);
    std::uniform_real_distribution<float> near(-1e-5f, 1e-5f);
    cadcam::qnTMeshF::PointVector points;
    cadcam::qnTMeshF::TriangleVector triangles;
    // 20003 is 4 * 5000 + 3, so three triangles remain after the last full group of four.
    const int count = 20003;
    for (int t = 0; t < count; ++t)
    {
        const qnPoint3f base(100.0f * unit(random), 100.0f * unit(random), 100.0f * unit(random));
        const qnPoint3f small(1e-2f * unit(random), 1e-2f * unit(random), 1e-2f * unit(random));
        qnPoint3f c[3];
        // Kinds 0 to 2 test the edge limit, 3 to 5 the area limit, 6 overflow, 7 values that are
        // not finite, and 8 and 9 are ordinary triangles.
        const int k = kind(random);
        // Right triangles whose shortest edge (first kinds) or area (next kinds)
        // lies within rounding of 1e-6.
        const float leg = k <= 2 ? 1e-6f * (1.0f + near(random)) : 1e-3f * factor(random);
        // For the area kinds leg * other is about 2e-6, so the area is about 1e-6 whatever the
        // leg: 1e-3 pairs with 2e-3. For the edge kinds the other leg is 3, which gives an area of
        // about 1.5e-6 beside a leg of about 1e-6.
        const float other = k <= 2 ? 3.0f : 2e-6f / leg * (1.0f + near(random));
        for (int v = 0; v < 3; ++v)
        {
            const qnPoint3f jitter(unit(random), unit(random), unit(random));
            // These kinds stay near the origin instead of using base. Around 100 neighbouring
            // floats lie about 7.6e-6 apart, so a leg of 1e-6 would vanish in rounding; the edge
            // kinds therefore shrink their offset once more, to at most 1e-4.
            if (k <= 5)
                c[v] = (k <= 2 ? small * 1e-2f : small) +
                       qnPoint3f(v == 1 ? leg : 0.0f, v == 2 ? other : 0.0f, 0.0f);
            else if (k == 6) // float areas that overflow
                c[v] = jitter * 3e19f * factor(random);
            else if (k == 7) // one coordinate that is not finite
                c[v] = v == 1 ? qnPoint3f(base.x, t % 3 == 0 ? nan : (t % 3 == 1 ? inf : -inf), base.z) : base + jitter;
            else // ordinary
                c[v] = base + jitter;
        }
        for (int v = 0; v < 3; ++v)
            points.push_back(c[v]);
        const std::uint32_t first = static_cast<std::uint32_t>(3 * t);
        triangles.emplace_back(first, first + 1, first + 2, qnPoint3f());
    }
    // Holds the original triangle numbers in ascending order, which checks the order of the kept
    // triangles as well as the choice.
    std::vector<int> expected;
    for (int t = 0; t < count; ++t)
    {
        const qnPoint3f& a = points[3 * t];
        const qnPoint3f& b = points[3 * t + 1];
        const qnPoint3f& c = points[3 * t + 2];
        // Equal corners weld into one point, and such a triangle is dropped.
        if (a == b || b == c || a == c || !meshtest::ReferenceKeepsTriangle(a, b, c))
            continue;
        expected.push_back(t);
    }
    // The two bounds, 6667 and 18003, make sure that the input has many triangles of both
    // outcomes; otherwise a calculator that kept all or none could pass.
    ASSERT_GT(expected.size(), std::size_t(count / 3));
    ASSERT_LT(expected.size(), std::size_t(count - count / 10));
    cadcam::qnTMeshF mesh(points, triangles, measures::qnUnitsFactory::Millimeters);
    distTool::qnDistToolMeshPoint::MeshMap meshes;
    meshes[0] = &mesh;
    distTool::qnDistToolMeshPoint calc(meshes, 1 << 30, 30, false);
    const distTool::qnBspTriangleStore& store = calc.GetStore();
    ASSERT_EQ(store.triangles.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const distTool::qnBspTriangle& kept = store.triangles[i];
        // The corners are compared by the points they lead to, because the store numbers points in
        // its own way and kept triangles move up past the dropped ones.
        const std::uint32_t corners[3] = {kept.v0, kept.v1, kept.v2};
        for (int v = 0; v < 3; ++v)
            ASSERT_EQ(std::memcmp(&store.points[corners[v]], &points[static_cast<std::size_t>(3 * expected[i] + v)],
                                  sizeof(qnPoint3f)),
                      0)
                << "kept triangle " << i << " corner " << v;
    }
}

// The build's magnitude scan: a corner that is not finite, on any corner and
// axis, throws and leaves no tree; otherwise the largest magnitude (a
// negative one included) sets the scale as the float bound requires.
TEST(TriangleBspTree, ScanFindsEveryNonFiniteCornerAndTheLargestMagnitude)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The other Soup coordinates stay within about 51 of zero, so each finite value here is the
    // largest magnitude of the input, and the negative ones are found only if the sign is ignored.
    for (const float odd : {nan, inf, -inf, -3e30f, 5e8f, -1e3f})
        for (int corner = 0; corner < 3; ++corner)
            for (int axis = 0; axis < 3; ++axis)
            {
                SCOPED_TRACE(::testing::Message() << odd << " corner " << corner << " axis " << axis);
                // Made anew on each turn, since one corner is overwritten below and must not carry
                // over to the next case.
                Input in = MakeInput(Layout::Soup, 20000, 3);
                const std::size_t triangle = 12345;
                // In Soup no two triangles share a point index, so changing this one point affects
                // a single corner of a single triangle, well inside the input.
                const std::uint32_t v = corner == 0 ? in.store.triangles[triangle].v0
                                                    : (corner == 1 ? in.store.triangles[triangle].v1
                                                                   : in.store.triangles[triangle].v2);
                in.store.points[v][static_cast<std::size_t>(axis)] = odd;
                distTool::qnTriangleBspTree tree(&in.store);
                tree.GetPendingTags() = in.tags;
                if (!std::isfinite(odd))
                {
                    EXPECT_THROW(tree.Build(100, 16, true), std::invalid_argument);
                    // After the throw the tree must report itself empty, not hold a partly built
                    // state.
                    EXPECT_TRUE(tree.IsEmpty());
                    continue;
                }
                tree.Build(100, 16, true);
                const bool wide = std::fabs(odd) > distTool::kFloatSearchBound;
                EXPECT_EQ(tree.SearchesInDouble(), wide);
                int exponent = 0;
                // frexp writes the magnitude as a fraction in [0.5, 1) times 2^exponent. 5e8 lies
                // between 2^28 and 2^29 and gives 29, so a scale exponent of 1 if it is above the
                // bound; 3e30 gives 102 and so 74. At or below the bound the scale stays 0.
                std::frexp(std::fabs(odd), &exponent);
                EXPECT_EQ(tree.GetScaleExponent(), wide ? exponent - 28 : 0);
            }
}
} // namespace
} // namespace triangle_bsp_build_tests
