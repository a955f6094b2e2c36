// Oriented mesh builder: welding by exact position, consistent orientation
// piece by piece, the area and volume rules, duplicates and crowded edges.
#include "MeshTestSupport.h"

#include <mesh/qnOrientedMeshBuilder.h>
#include <mesh/qnTriangleCollector.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace oriented_mesh_builder_tests
{
using namespace meshtest;
using cadcam::qnOrientedMeshBuilder;

namespace
{
// Every edge used by exactly two triangles is run in opposite directions.
template <typename Triangles> void ExpectConsistent(const Triangles& triangles)
{
    // Keys are ordered pairs, so 0-1 and 1-0 count separately. Triangles (0,1,2) and (1,0,3) give
    // each direction of their shared edge once; (0,1,2) and (0,1,3) would give 0-1 a count of 2
    // and fail. An edge with a single triangle passes as well, so open meshes can be checked too.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    for (const auto& t : triangles)
        for (int c = 0; c < 3; ++c)
            ++directed[{t.indices[c], t.indices[(c + 1) % 3]}];
    for (const auto& [edge, count] : directed)
    {
        EXPECT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second << " run twice the same way";
    }
}

// The cube's triangles with every other one reversed and its points duplicated
// per triangle (so that FixMeshConsistency has to weld them).
cadcam::qnTMeshF MixedSoupCube(unsigned seed)
{
    const cadcam::qnTMeshF cube = MakeCube<float>(2.0f, P3f(1, 1, 1));
    // The standard fixes the output of mt19937, and the raw value is used below without a
    // distribution, so a seed picks the same reversed triangles with every standard library.
    std::mt19937 random(seed);
    cadcam::qnTMeshF::PointVector points;
    cadcam::qnTMeshF::TriangleVector triangles;
    for (const auto& t : cube.GetTriangles())
    {
        std::uint32_t a = t.indices[0];
        std::uint32_t b = t.indices[1];
        // Exchanging two corners reverses the winding and leaves the triangle in place.
        if (random() % 2 == 0)
            std::swap(a, b);
        // Taken before the three pushes, so n is the index of this triangle's first corner. Twelve
        // triangles give 36 points, and no index is shared between two triangles.
        const std::uint32_t n = static_cast<std::uint32_t>(points.size());
        points.push_back(cube.GetPoint(a));
        points.push_back(cube.GetPoint(b));
        points.push_back(cube.GetPoint(t.indices[2]));
        // No face of the cube has the normal (9, 9, 9), so a normal carried over from the input
        // would fail the comparison with the cross product in the test below.
        triangles.emplace_back(n, n + 1, n + 2, P3f(9, 9, 9));
    }
    return cadcam::qnTMeshF(points, triangles, kInch);
}
} // namespace

TEST(FixMeshConsistency, MixedOrientationsOfAClosedCubeFaceOutward)
{
    // Several seeds give several mixtures of kept and reversed triangles, the first triangle among
    // them, so the result must not depend on which way any one of them came in.
    for (unsigned seed = 1; seed <= 6; ++seed)
    {
        const cadcam::qnTMeshF input = MixedSoupCube(seed);
        const misc::qnAutoPointer<cadcam::qnTMeshF> fixed = cadcam::FixMeshConsistency(input, 1, 0, 0);
        ASSERT_EQ(fixed->GetNumberOfTriangles(), 12u);
        ExpectConsistent(fixed->GetTriangles());
        // The side is 2, so the volume is 2 x 2 x 2 = 8. The sign carries the direction: positive
        // for outward faces, negative for inward ones.
        EXPECT_NEAR(SignedVolume(*fixed), 8.0, 1e-5) << "seed " << seed;
        // Compares the addresses of the arrays, not their contents: the welded result keeps all 36
        // input points and differs in its triangles only.
        EXPECT_EQ(fixed->GetPointArray().Get(), input.GetPointArray().Get()) << "shares the input's points";
        EXPECT_EQ(fixed->GetUnits(), kInch);
        EXPECT_EQ(fixed->GetPrecision(), 1e-6f);
        // Normals are the recomputed cross products.
        const auto& t = fixed->GetTriangles()[0];
        // Exact equality holds only if the normal is formed from corner 0 with the edges in this
        // order. It is not normalised: two edges of length 2 at a right angle give length 4, twice
        // the triangle's area.
        const P3f& p0 = fixed->GetPoint(t.indices[0]);
        EXPECT_EQ(t.normal, (fixed->GetPoint(t.indices[1]) - p0).Cross(fixed->GetPoint(t.indices[2]) - p0));

        // The same input with only the last argument changed to 1 turns the whole cube inward,
        // hence -8.
        const misc::qnAutoPointer<cadcam::qnTMeshF> inward = cadcam::FixMeshConsistency(input, 1, 0, 1);
        EXPECT_NEAR(SignedVolume(*inward), -8.0, 1e-5);
    }
}

TEST(FixMeshConsistency, EmptyInputGivesNewEmptyArrays)
{
    // One point but no triangle: the result has no points either, so here the input's point array
    // is not shared as it is for a mesh with triangles.
    const cadcam::qnTMeshF input(cadcam::qnTMeshF::PointVector{P3f(1, 2, 3)}, {}, kMm);
    const misc::qnAutoPointer<cadcam::qnTMeshF> fixed = cadcam::FixMeshConsistency(input, 1, 1, 0);
    EXPECT_EQ(fixed->GetNumberOfPoints(), 0u);
    EXPECT_EQ(fixed->GetNumberOfTriangles(), 0u);
}

TEST(FixMeshConsistency, WeldsExactPositionsOnly)
{
    // Two triangles that share an edge by position but not by index; the
    // second copy of one shared corner differs in the last bit.
    const float off = std::nextafter(1.0f, 2.0f);
    // Points 3 and 4 repeat points 1 and 2 exactly. Point 6 is point 1 moved by one float step,
    // about 1.2e-7 in x, which any tolerance of ordinary size would merge.
    const cadcam::qnTMeshF::PointVector points{P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 1, 0),
                                               P3f(1, 0, 0), P3f(0, 1, 0), P3f(1, 1, 0),
                                               P3f(off, 0, 0)};
    for (const std::uint32_t shared : {3u, 6u})
    {
        const cadcam::qnTMeshF::TriangleVector triangles{{0, 1, 2, P3f()}, {shared, 5, 4, P3f()}};
        const cadcam::qnTMeshF input(points, triangles, kMm);
        const misc::qnAutoPointer<cadcam::qnTMeshF> fixed = cadcam::FixMeshConsistency(input, 0, 1, 0);
        const auto& t = fixed->GetTriangles();
        // Counts index 1 at every corner of both triangles, because orienting a triangle may
        // change the order of its corners.
        std::size_t usesOne = 0;
        for (const auto& tri : t)
            for (const std::uint32_t i : tri.indices)
                usesOne += i == 1 ? 1 : 0;
        // With corner 3 the copy is replaced by the first index of that position, so both
        // triangles use point 1 and the count is 2. With corner 6 the position differs, and only
        // the first triangle uses it.
        EXPECT_EQ(usesOne, shared == 3u ? 2u : 1u) << "corner " << shared;
    }
}

TEST(OrientedMeshBuilder, DuplicatesAndOppositeCopies)
{
    const P3d a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    {
        // With the first argument 1, a triangle on the same three corners is refused even when it
        // runs the other way: the count is 1 before anything is built.
        qnOrientedMeshBuilder<double> builder(1, 0, 0);
        builder.AddTriangle(a, b, c);
        builder.AddTriangle(a, c, b);
        EXPECT_EQ(builder.GetNumberOfTriangles(), 1u);
        const auto pieces = builder.BuildOrientedTriangles(*builder.GetPoints(), false);
        EXPECT_EQ(pieces.front()->size(), 1u);
    }
    {
        // With the first argument 0 both triangles stay. They share all three edges and run each
        // one in opposite directions, so they form one consistently oriented piece.
        qnOrientedMeshBuilder<double> builder(0, 0, 0);
        builder.AddTriangle(a, b, c);
        builder.AddTriangle(a, c, b);
        const auto pieces = builder.BuildOrientedTriangles(*builder.GetPoints(), true);
        ASSERT_EQ(pieces.size(), 1u);
        ASSERT_EQ(pieces[0]->size(), 2u);
        // Swapping two corners negates the cross product: (0, 0, 1) for a, b, c and (0, 0, -1) for
        // a, c, b.
        EXPECT_EQ((*pieces[0])[0].normal, -(*pieces[0])[1].normal) << "two coincident triangles facing apart";
    }
}

TEST(OrientedMeshBuilder, CopiesOnACrowdedEdgeAreDroppedTheThirdStays)
{
    // The first argument 0 lets the exact copy in, so the edge from (0, 0, 0) to (1, 0, 0) ends up
    // with three triangles. The two coincident ones then go while the triangles are built, unlike
    // the pair in the test above, which had no third triangle on its edges.
    qnOrientedMeshBuilder<double> builder(0, 0, 0);
    builder.AddTriangle(P3d(0, 0, 0), P3d(1, 0, 0), P3d(0, 1, 0));
    builder.AddTriangle(P3d(0, 0, 0), P3d(1, 0, 0), P3d(0, 1, 0));
    builder.AddTriangle(P3d(1, 0, 0), P3d(0, 0, 0), P3d(0.5, -1, 0));
    const auto out = builder.BuildOrientedTriangles(*builder.GetPoints(), false);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0]->size(), 1u);
    const auto& t = (*out[0])[0];
    // The first triangle's corners take the indices 0, 1 and 2. The copy adds no point and the
    // last triangle finds two of its corners known, so its third corner is point 3.
    const std::uint32_t third = 3; // the welded index of (0.5, -1, 0)
    EXPECT_TRUE(t.indices[0] == third || t.indices[1] == third || t.indices[2] == third);
}

TEST(OrientedMeshBuilder, AreaRuleFollowsTheLargerPartOfTheInput)
{
    // A strip of four equal triangles; the first one (the piece's seed) runs against the other three.
    const cadcam::qnTMeshD grid = MakeGrid<double>(2, 1.0);
    // The second argument 1 selects the area rule, which suits open pieces such as this flat
    // strip: it encloses no volume whose sign could decide.
    qnOrientedMeshBuilder<double> builder(0, 1, 0);
    std::size_t k = 0;
    for (const auto& t : grid.GetTriangles())
    {
        // The increment comes after the comparison, so in the rest of the body k is 1 for the
        // first triangle, and the loop ends once four have been added.
        if (k++ >= 4)
            break;
        const P3d& p0 = grid.GetPoint(t.indices[0]);
        const P3d& p1 = grid.GetPoint(t.indices[1]);
        const P3d& p2 = grid.GetPoint(t.indices[2]);
        // Exchanging p0 and p1 makes the first triangle face down while the other three face up.
        if (k == 1)
            builder.AddTriangle(p1, p0, p2);
        else
            builder.AddTriangle(p0, p1, p2);
    }
    cadcam::qnTriangleCollector<double> collector(1e-12);
    builder.FillCollector(collector);
    // The collector receives the builder's own point array, not a copy, so the indices of the
    // triangles fit it as they are.
    EXPECT_EQ(collector.points.Get(), builder.GetPoints().Get());
    ASSERT_EQ(collector.triangles->size(), 4u);
    // Three equal areas against one: the majority faces up, so the first triangle is turned.
    // Following the first triangle instead would make each z negative.
    for (const auto& t : *collector.triangles)
        EXPECT_GT(t.normal.z, 0.0) << "follows the three counter-clockwise triangles";
    ExpectConsistent(*collector.triangles);

    // The inverted rule turns the piece the other way.
    qnOrientedMeshBuilder<double> inverted(0, 1, 1);
    for (const auto& t : grid.GetTriangles())
        inverted.AddTriangle(grid.GetPoint(t.indices[0]), grid.GetPoint(t.indices[1]), grid.GetPoint(t.indices[2]));
    const auto invertedPieces = inverted.BuildOrientedTriangles(*inverted.GetPoints(), false);
    for (const auto& t : *invertedPieces.front())
        EXPECT_LT(t.normal.z, 0.0);
}

TEST(OrientedMeshBuilder, SplitPiecesInOrderOfTheirLowestTriangle)
{
    const cadcam::qnTMeshD first = MakeCube<double>();
    const cadcam::qnTMeshD second = MakeCube<double>(1.0, P3d(5, 0, 0));
    qnOrientedMeshBuilder<double> builder(0, 0, 0);
    builder.Reserve(24);
    // Interleaved: piece of triangle 0 is the first cube.
    for (std::size_t i = 0; i < 12; ++i)
        for (const cadcam::qnTMeshD* mesh : {&first, &second})
        {
            // Corners are handed over in the order 2, 1, 0, which turns both cubes inside out
            // before they reach the builder.
            const auto& t = mesh->GetTriangles()[i];
            builder.AddTriangle(mesh->GetPoint(t.indices[2]), mesh->GetPoint(t.indices[1]),
                                mesh->GetPoint(t.indices[0]));
        }
    const auto pieces = builder.BuildOrientedTriangles(*builder.GetPoints(), true);
    ASSERT_EQ(pieces.size(), 2u);
    const auto& points = *builder.GetPoints();
    for (std::size_t p = 0; p < 2; ++p)
    {
        ASSERT_EQ(pieces[p]->size(), 12u);
        // Each list is allocated for exactly its own triangles, not for the 24 of the whole input.
        EXPECT_EQ(pieces[p]->capacity(), 12u);
        ExpectConsistent(*pieces[p]);
        // Both pieces index the one common point array, so the mesh also holds the other cube's
        // points; the volume sums this piece's triangles only.
        cadcam::qnTMeshD piece(points, *pieces[p], kMm);
        EXPECT_NEAR(SignedVolume(piece), 1.0, 1e-12) << "volume rule turns inward input outward";
        // Corners of the first cube have x of at most 1 and those of the second at least 4, so x <
        // 2 tells which cube a piece came from.
        EXPECT_EQ(points[(*pieces[p])[0].indices[0]].x < 2.0, p == 0);
    }
    // The same builder can be asked again. Without splitting, both cubes come back in one list
    // although they do not touch.
    EXPECT_EQ(builder.BuildOrientedTriangles(points, false).size(), 1u);
}
// A bipyramid of n triangles round each apex, every other one reversed: the
// first apex reaches n higher vertices, more than a vertex keeps at hand.
TEST(OrientedMeshBuilder, ApexOfManyEdgesIsOrientedAsAnyOther)
{
    for (const int n : {3, 7, 8, 40})
    {
        SCOPED_TRACE(n);
        const P3d top(0, 0, 1), bottom(0, 0, -1);
        const auto rim = [&](int k)
        {
            // The remainder makes rim(n) the very same point as rim(0). Without it sin(2 pi) comes
            // out near -2.4e-16 instead of 0, the exact weld would see two points, and the ring
            // would stay open.
            const double a = 2.0 * M_PI * double(k % n) / double(n);
            return P3d(std::cos(a), std::sin(a), 0.0);
        };
        qnOrientedMeshBuilder<double> builder(0, 0, 0);
        for (int k = 0; k < n; ++k)
        {
            if (k % 2 == 0)
                builder.AddTriangle(top, rim(k), rim(k + 1));
            else
                builder.AddTriangle(top, rim(k + 1), rim(k));
            // The triangles at the bottom are all wound outward; only those at the top alternate,
            // so turning must pass from triangle to triangle round the upper apex.
            builder.AddTriangle(bottom, rim(k + 1), rim(k));
        }
        // For n = 3 that is 9 edges with 5 points and 6 triangles, which satisfies 5 - 9 + 6 = 2
        // for a closed surface. A higher count would mean that an edge was recorded twice.
        EXPECT_EQ(builder.GetNumberOfEdges(), std::size_t(3 * n)) << "n spokes per apex and n rim edges";
        const auto out = builder.BuildOrientedTriangles(*builder.GetPoints(), false);
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(out[0]->size(), std::size_t(2 * n));
        ExpectConsistent(*out[0]);
        cadcam::qnTMeshD mesh(*builder.GetPoints(), *out[0], kMm);
        // Two pyramids of height 1 over a regular polygon of radius 1, whose area is n/2 x sin(2
        // pi / n). For n = 3 the area is about 1.299 and the volume about 0.866.
        const double volume = 2.0 / 3.0 * (double(n) / 2.0 * std::sin(2.0 * M_PI / double(n)));
        EXPECT_NEAR(SignedVolume(mesh), volume, 1e-12) << "faces outward";
    }
}

// AddTriangle is AddPoint of its corners in order, then AddIndexedTriangle.
TEST(OrientedMeshBuilder, PointsAddedAheadGiveTheSameMesh)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 3);
    std::vector<std::array<P3d, 3>> soup;
    for (int t = 0; t < 200; ++t)
    {
        std::array<P3d, 3> corners;
        // Coordinates from 0 to 3 in a plane give repeated triangles, edges with many triangles,
        // and triangles with two equal corners. Both builders get the same soup, so the test does
        // not rest on which numbers the distribution draws.
        for (P3d& c : corners)
            c = P3d(pick(random), pick(random), 0.0);
        soup.push_back(corners);
    }
    qnOrientedMeshBuilder<double> byPosition(0, 0, 0), byIndex(0, 0, 0);
    std::set<std::pair<std::uint32_t, std::uint32_t>> edges;
    for (const auto& c : soup)
    {
        byPosition.AddTriangle(c[0], c[1], c[2]);
        // A braced list is evaluated from left to right, so the points are numbered in corner
        // order. As arguments of one call the three AddPoint calls could run in any order and give
        // other indices.
        const std::uint32_t i[3] = {byIndex.AddPoint(c[0]), byIndex.AddPoint(c[1]), byIndex.AddPoint(c[2])};
        byIndex.AddIndexedTriangle(i[0], i[1], i[2]);
        // minmax puts the smaller index first, so 5-2 and 2-5 are one entry. A triangle with two
        // equal corners adds a pair such as (4, 4), which the expected count includes.
        for (int k = 0; k < 3; ++k)
            edges.insert(std::minmax(i[k], i[(k + 1) % 3]));
    }
    ASSERT_EQ(*byIndex.GetPoints(), *byPosition.GetPoints());
    // 16 positions: most vertices have more edges than they keep at hand.
    EXPECT_EQ(byPosition.GetNumberOfEdges(), edges.size());
    EXPECT_EQ(byIndex.GetNumberOfEdges(), edges.size());
    const auto a = byPosition.BuildOrientedTriangles(*byPosition.GetPoints(), true);
    const auto b = byIndex.BuildOrientedTriangles(*byIndex.GetPoints(), true);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t p = 0; p < a.size(); ++p)
    {
        ASSERT_EQ(a[p]->size(), b[p]->size());
        for (std::size_t t = 0; t < a[p]->size(); ++t)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ((*a[p])[t].indices[k], (*b[p])[t].indices[k]);
    }
}

namespace
{
// Feeds positions of a small grid (both zeros, and NaN, which equals
// nothing) to AddPoint and WeldIndex as `pattern` picks ('a': AddPoint,
// 'w': WeldIndex, 'x': alternating), and checks every answer against a map
// kept apart: a known position gives its first index, a new one the next
// point (AddPoint) or the index given (WeldIndex).
template <typename T> void CheckWeld(char pattern, bool reserve)
{
    using Point = cadcam::qnTPoint3d<T>;
    qnOrientedMeshBuilder<T> builder(0, 0, 0);
    if (reserve)
        builder.Reserve(64);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pick(-6, 6);
    const T values[] = {T(-0.0), T(0.0), T(0.5), T(-1.25), T(3), T(1e-30), T(7)};
    std::map<std::array<T, 3>, std::uint32_t> known;
    std::vector<Point> added;
    for (std::uint32_t n = 0; n < 6000; ++n)
    {
        const auto component = [&]
        {
            // Negative draws take entries 1 to 6 of the table, the others multiples of 0.75 up to
            // 4.5. Zero and 3 occur in both, which leaves 11 different values and 1331 positions,
            // so most of the 6000 rounds meet a known one. The value 1e-30 must stay apart from
            // zero.
            const int k = pick(random);
            return k < 0 ? values[-k] : T(k) * T(0.75);
        };
        Point p(component(), component(), component());
        const bool nan = n % 997 == 5;
        if (nan)
            p.y = std::numeric_limits<T>::quiet_NaN();
        // Pattern 'x' changes the call every 50 rounds; 'l' uses AddPoint for the first 3000
        // rounds and WeldIndex from then on.
        const bool byWeldIndex = pattern == 'w' || (pattern == 'x' && (n / 50) % 2 == 1) ||
                                 (pattern == 'l' && n >= 3000);
        const std::array<T, 3> key = {p.x + T(0), p.y + T(0), p.z + T(0)};
        // A NaN must stay out of the map: it breaks the strict ordering that std::map needs, and a
        // look-up could then report a match with some other key.
        const auto found = nan ? known.end() : known.find(key);
        if (byWeldIndex)
        {
            // Far above any point index, which stays below 6000, so the answer shows which call
            // registered the position first. AddPoint on a position first seen by WeldIndex must
            // return this large number and add no point.
            const std::uint32_t given = 1000000u + n;
            const std::uint32_t expected = found != known.end() ? found->second : given;
            ASSERT_EQ(builder.WeldIndex(p, given), expected) << pattern << " " << n;
            if (found == known.end() && !nan)
                known.emplace(key, given);
        }
        else
        {
            const std::uint32_t next = static_cast<std::uint32_t>(added.size());
            const std::uint32_t expected = found != known.end() ? found->second : next;
            ASSERT_EQ(builder.AddPoint(p), expected) << pattern << " " << n;
            if (found == known.end())
            {
                // A NaN point is added but not remembered, so the next one must get a point of its
                // own.
                added.push_back(p);
                if (!nan)
                    known.emplace(key, next);
            }
        }
    }
    const std::vector<Point>& points = *builder.GetPoints();
    ASSERT_EQ(points.size(), added.size()) << pattern;
    // Compares bytes because a NaN is not equal to itself; it also shows that the builder stores
    // the coordinates exactly as given.
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(std::memcmp(&points[i], &added[i], sizeof(Point)), 0) << pattern << " point " << i;
}
} // namespace

// Through the tables' growth (a reserve far too small, or none), and with
// AddPoint and WeldIndex mixed on one builder in either order.
TEST(OrientedMeshBuilder, WeldGivesEachPositionItsFirstIndex)
{
    for (const char pattern : {'a', 'w', 'x', 'l'})
        for (const bool reserve : {false, true})
        {
            SCOPED_TRACE(std::string(1, pattern) + (reserve ? " reserved" : ""));
            CheckWeld<double>(pattern, reserve);
            CheckWeld<float>(pattern, reserve);
        }
}
} // namespace oriented_mesh_builder_tests
