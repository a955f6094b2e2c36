// The pull-down mesh: surfaces turned up, curtains from their outline down to
// the floor, hidden faces left out; its log lines and debug files; and ray
// parity against the result on a height field and a sphere.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not). The warning is off up
// to the unit's end, so the file stays out of the test batches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"

#include <qnArdevalCore/engine/qnvPullDownMesh.h>
#include <qnArdevalCore/meshproc/qnvOpenMeshTools.h>
#include <qnArdevalCore/meshproc/qnvPullDownMeshCreator.h>

#include <mesh/qnSTLReader.h>
#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace pull_down_mesh_creator_test
{
using Ardeval::qnvOpenMesh;
using Creator = Ardeval::qnvPullDownMeshCreator<cadcam::qnTMesh<float>>;
using Params = Creator::Parameters;
using Mesh = cadcam::qnTMesh<float>;
using MeshPtr = misc::qnAutoPointer<Mesh>;
using P = cadcam::qnTPoint3d<float>;
using Tri = std::array<P, 3>;
using settingstest::ScopedSetting;
using Ardeval::qnvEngineDebug;
constexpr auto kMm = measures::qnUnitsFactory::Millimeters;

// Every triangle gets three points of its own, even where corners coincide, so neighbours share
// coordinates but no indices and the creator has to find shared edges by position. The normal is
// the plain cross product of the two edges from corner 0, not scaled to length one, and follows
// the winding: (0,0,0), (10,0,0), (0,10,5) gives (0,-50,100), which points up. A triangle with two
// equal corners gets a zero normal.
Mesh MakeMesh(const std::vector<Tri>& tris)
{
    Mesh::PointVector points;
    Mesh::TriangleVector triangles;
    for (const Tri& t : tris)
    {
        // Taken before the three points go in, so it is the index of this triangle's first corner:
        // 0, 3, 6 and so on.
        const auto base = static_cast<std::uint32_t>(points.size());
        for (const P& p : t)
            points.push_back(p);
        triangles.emplace_back(base, base + 1, base + 2, (t[1] - t[0]).Cross(t[2] - t[0]));
    }
    return Mesh(points, triangles, kMm);
}

// The result with its normals recomputed from the corners.
MeshPtr PullDown(const Mesh& mesh, const Params& params = Params())
{
    MeshPtr result = Ardeval::CreatePullDownMesh(mesh, params);
    // Changes the returned mesh in place, so the direction counts below rest on the corner order
    // of the result and not on normals the creator may have stored. The test of empty results
    // calls the creator directly and goes without this step.
    result->RecalculateNormals();
    return result;
}

Tri Corners(const Mesh& mesh, std::size_t t)
{
    return {mesh.GetTriangleVertex(t, 0), mesh.GetTriangleVertex(t, 1), mesh.GetTriangleVertex(t, 2)};
}

Ardeval::OpenMeshTools::qnvTriangleDirections Directions(const MeshPtr& mesh)
{
    return Ardeval::OpenMeshTools::CountTriangleDirections(mesh);
}

std::string MessageOf(const std::function<void()>& f)
{
    // Only the library's own exception type is turned into text; any other type passes through and
    // fails the test as an unexpected exception. The fallback text makes a missing throw show up
    // as a readable mismatch in the comparison.
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage().ToStdString();
    }
    return "no exception";
}

Tri Reversed(const Tri& t)
{
    // Swapping the last two corners flips the winding and with it the normal that MakeMesh
    // derives, while corner 0 stays where it was.
    return {t[0], t[2], t[1]};
}

// Triangles holding both points as corners.
std::size_t TrianglesOnEdge(const Mesh& mesh, const P& a, const P& b)
{
    std::size_t n = 0;
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
    {
        const Tri c = Corners(mesh, t);
        // Coordinates are compared exactly. This works because the points looked up are ones
        // handed to the creator, whose surface corners are expected back unchanged. The two points
        // need not be an outline edge: a square's diagonal counts the two faces on it.
        auto has = [&](const P& p) { return c[0] == p || c[1] == p || c[2] == p; };
        n += has(a) && has(b) ? 1 : 0;
    }
    return n;
}

TEST(PullDownMeshCreator, SingleTriangles)
{
    const Tri twoOnFloor = {P(0, 0, 0), P(10, 0, 0), P(0, 10, 5)};
    const Tri oneOnFloor = {P(0, 0, 0), P(10, 0, 2), P(0, 10, 5)};
    const Tri flat = {P(0, 0, 3), P(10, 0, 3), P(0, 10, 3)};
    const Tri vertical = {P(0, 0, 0), P(10, 0, 0), P(0, 0, 5)};
    struct Case
    {
        const char* name;
        Tri tri;
        std::size_t triangles;
        std::uint64_t up;
        std::uint64_t vertical;
    };
    // The floor is the input's lowest z, and an outline edge hangs one curtain triangle for each
    // of its ends above it. With corners at z = 0, 2 and 5 the edges give 1 + 2 + 1 = 4, plus the
    // face itself makes 5. With z = 0, 0 and 5 they give 0 + 1 + 1, so 3 in all. The flat triangle
    // lies wholly on its own floor at z = 3 and hangs nothing.
    const Case cases[] = {{"two corners on the floor", twoOnFloor, 3, 1, 2},
                          {"one corner on the floor", oneOnFloor, 5, 1, 4},
                          {"facing down", Reversed(oneOnFloor), 5, 1, 4},
                          {"flat on the floor", flat, 1, 1, 0},
                          {"flat facing down", Reversed(flat), 1, 1, 0},
                          {"vertical", vertical, 1, 0, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Mesh input = MakeMesh({c.tri});
        const MeshPtr result = PullDown(input);
        ASSERT_EQ(c.triangles, result->GetNumberOfTriangles());
        const auto d = Directions(result);
        EXPECT_EQ(c.up, d.up);
        EXPECT_EQ(0u, d.down);
        EXPECT_EQ(c.vertical, d.vertical);
        EXPECT_EQ(kMm, result->GetUnits());
        // Holds for the vertical case alone, the only one whose corner 2 is (0, 0, 5). A vertical
        // triangle has no up side to be turned to, so it must come back with its corners in the
        // order given.
        if (c.tri[0] == vertical[0] && c.tri[2] == vertical[2])
        {
            EXPECT_EQ(c.tri, Corners(*result, 0));
        }
    }
    // The curtains of a surface facing down hang like those of the same surface facing up.
    const MeshPtr up = PullDown(MakeMesh({oneOnFloor}));
    const MeshPtr down = PullDown(MakeMesh({Reversed(oneOnFloor)}));
    // All corner points in sorted order, so neither the order of the triangles nor the winding
    // plays a part when the two results are compared.
    auto sortedPoints = [](const Mesh& m) {
        std::vector<std::array<float, 3>> out;
        for (std::size_t t = 0; t < m.GetNumberOfTriangles(); ++t)
            for (const P& p : Corners(m, t))
                out.push_back({p.x, p.y, p.z});
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(sortedPoints(*up), sortedPoints(*down));
}

TEST(PullDownMeshCreator, CurtainsOnSharedEdges)
{
    // An up square at z = 5 folded back under itself at x = 10 down to z = 3.
    const P a(0, 0, 5), b(10, 0, 5), c(10, 10, 5), d(0, 10, 5), e(5, 0, 3), f(5, 10, 3);
    // As wound here the folded part faces down: the normal of b, e, f is (20, 0, -50). Turned up,
    // its face on the fold runs from b to c just as the top's face does. The edge is therefore met
    // twice in the same direction, and one curtain must remain.
    const Mesh input = MakeMesh({{a, b, c}, {a, c, d}, {b, e, f}, {b, f, c}});
    const MeshPtr result = PullDown(input);
    // 4 surface faces; curtains: x = 0, y = 0 and y = 10 of the top (2 each),
    // the fold once (2), the folded part's sides (1 each), its floor edge none.
    EXPECT_EQ(4u + 10u, result->GetNumberOfTriangles());
    EXPECT_EQ(4u, Directions(result).up);
    // The subtraction is unsigned: a count below 2 wraps to a huge number and still fails the
    // comparison.
    EXPECT_EQ(1u, TrianglesOnEdge(*result, b, c) - 2u); // one curtain triangle beside the two surface ones

    using Keeper = Ardeval::CurtainKeeper<std::uint64_t>;
    struct Case
    {
        std::vector<Keeper::VertexPair> added;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> curtains;
    };
    // An edge is kept in the direction it was added. Repeats in the same direction leave one
    // curtain, while a single opposite entry removes the edge altogether, even against two the
    // other way. In the last case 5-6 cancels with 6-5, and the two remaining edges share vertex 4
    // without affecting each other. The expected lists are compared in order.
    const Case cases[] = {{{{1, 2}}, {{1, 2}}},
                          {{{2, 1}}, {{2, 1}}},
                          {{{1, 2}, {1, 2}}, {{1, 2}}},
                          {{{1, 2}, {2, 1}}, {}},
                          {{{1, 2}, {1, 2}, {2, 1}}, {}},
                          {{{5, 6}, {3, 4}, {6, 5}, {9, 4}}, {{3, 4}, {9, 4}}}};
    for (const Case& k : cases)
    {
        Keeper keeper;
        for (const auto& pair : k.added)
            keeper.AddCurtain(pair);
        std::vector<Keeper::VertexPair> out;
        keeper.GetCurtains(out);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
        for (const auto& pair : out)
            got.emplace_back(pair.first, pair.second);
        EXPECT_EQ(k.curtains, got);
        // The counter goes by calls and not by what is left: the last case added four edges and
        // keeps two.
        EXPECT_EQ(k.added.size(), keeper.GetNumCurtainsAdded());
    }
    // Points keyed in the weld maps' total order: a NaN edge met both ways hangs nothing, +0 and -0 are one point.
    using PointKeeper = Ardeval::CurtainKeeper<OpenMesh::Vec3f, Ardeval::qnvPointTotalLess>;
    const float nan = std::nanf("");
    PointKeeper points;
    points.AddCurtain({OpenMesh::Vec3f(nan, 0, 0), OpenMesh::Vec3f(1, 0, 0)});
    points.AddCurtain({OpenMesh::Vec3f(1, 0, 0), OpenMesh::Vec3f(nan, 0, 0)});
    points.AddCurtain({OpenMesh::Vec3f(0.0f, 0, 0), OpenMesh::Vec3f(2, 0, 0)});
    points.AddCurtain({OpenMesh::Vec3f(2, 0, 0), OpenMesh::Vec3f(-0.0f, 0, 0)});
    // Met in one direction only, so this is the one edge that must survive, NaN and all.
    points.AddCurtain({OpenMesh::Vec3f(3, 0, 0), OpenMesh::Vec3f(nan, 1, 0)});
    std::vector<PointKeeper::VertexPair> hung;
    points.GetCurtains(hung);
    ASSERT_EQ(1u, hung.size());
    EXPECT_EQ(3.0f, hung[0].first[0]);
    // NaN is unequal even to itself, so an equality check could not confirm this coordinate.
    EXPECT_TRUE(std::isnan(hung[0].second[0]));
    Keeper::Counters counters;
    // The two pairs share vertex 1 but are different edges whichever way they are read, and
    // counting one on the other's key must throw instead of being ignored.
    EXPECT_EQ("Comparing Edge with completely different undirected edge",
              MessageOf([&] { Keeper::CountOnKey({1, 2}, {1, 3}, counters); }));
    // Handle 0 is already out of range in a mesh without vertices.
    EXPECT_EQ("Invalid VertexHandle",
              MessageOf([] { Ardeval::OpenMeshTools::GetVertexPoint(qnvOpenMesh(), OpenMesh::VertexHandle(0)); }));
}

TEST(PullDownMeshCreator, VerticalFacesWithAndWithoutEnvelope)
{
    // An up square at z = 1 with a vertical strip hanging from its edge y = 0
    // down to z = 0, and a far triangle setting the floor at z = -5.
    const P a(0, 0, 1), b(1, 0, 1), c(1, 1, 1), d(0, 1, 1), e(0, 0, 0), f(1, 0, 0);
    // The strip's faces a, e, f and a, f, b stand upright in the plane y = 0. The far triangle
    // lies wholly on the floor it sets, so it adds no curtains, and it keeps the strip's lower
    // edge 5 above the floor, leaving room for a curtain there.
    const Mesh input = MakeMesh({{a, b, c}, {a, c, d}, {a, e, f}, {a, f, b}, {P(50, 50, -5), P(51, 50, -5), P(50, 51, -5)}});
    for (const bool envelope : {true, false})
    {
        SCOPED_TRACE(envelope);
        Params params;
        params.nonVerticalRegionsEnvelopeVerticals = envelope;
        const MeshPtr result = PullDown(input, params);
        // The top edge's curtain (one triangle holding both top corners besides the two faces there).
        EXPECT_EQ(envelope ? 2u : 3u, TrianglesOnEdge(*result, a, b));
        // With the flag set the curtain hangs from the strip's lower edge: the strip's face a, e,
        // f and one curtain triangle hold e and f. With it clear the curtain starts at the top
        // edge and runs past the strip, so only the strip's own face is found here.
        EXPECT_EQ(envelope ? 2u : 1u, TrianglesOnEdge(*result, e, f));
        EXPECT_EQ(3u, Directions(result).up);
    }
}

TEST(PullDownMeshCreator, CloseParallelCurtainsAndHiddenFaces)
{
    // Two squares whose edges at y = 0 lie 0.05 apart in z, and a floor at z = 0.
    const Tri floorTri = {P(50, 50, 0), P(51, 50, 0), P(50, 51, 0)};
    const P a(0, 0, 5), b(10, 0, 5), c(10, 10, 5), d(0, 10, 5);
    const P e(0, -10, 4.95f), f(10, -10, 4.95f), g(10, 0, 4.95f), h(0, 0, 4.95f);
    const Mesh pair = MakeMesh({{a, b, c}, {a, c, d}, {e, f, g}, {e, g, h}, floorTri});
    for (const bool eliminate : {false, true})
    {
        SCOPED_TRACE(eliminate);
        Params params;
        params.eliminateMatchingCloseParallelCurtains = eliminate;
        const MeshPtr result = PullDown(pair, params);
        // One surface face on each edge, and its curtain unless eliminated.
        EXPECT_EQ(eliminate ? 1u : 2u, TrianglesOnEdge(*result, a, b));
        EXPECT_EQ(eliminate ? 1u : 2u, TrianglesOnEdge(*result, h, g));
        // Nothing eliminated, there are 5 faces and two curtain triangles on each of the 8 square
        // edges, 21 in all. Dropping the curtains of both near edges takes away 4 and leaves at
        // most 17. The comparison works both ways: without elimination the count has to be above
        // 17.
        EXPECT_EQ(eliminate, result->GetNumberOfTriangles() <= 5u + 8u * 2u - 4u);
    }

    // The same square twice, 3 apart: the lower one and its curtains go.
    const P lower[] = {P(0, 0, 2), P(10, 0, 2), P(10, 10, 2), P(0, 10, 2)};
    const Mesh stacked = MakeMesh({{a, b, c}, {a, c, d}, {lower[0], lower[1], lower[2]}, {lower[0], lower[2], lower[3]}, floorTri});
    for (const bool remove : {false, true})
    {
        SCOPED_TRACE(remove);
        Params params;
        params.removeHiddenTriangles = remove;
        const MeshPtr result = PullDown(stacked, params);
        // The floor triangle counts 1 and hangs nothing; each square has 2 faces and 4 edges of 2
        // curtain triangles. It stands aside at x and y of 50 and more, so the upper square does
        // not cover it and it stays when hidden faces go.
        EXPECT_EQ(remove ? 1u + 2u + 8u : 1u + 4u + 16u, result->GetNumberOfTriangles());
        // The lower square's edge holds a face and a curtain, its diagonal two faces.
        EXPECT_EQ(remove ? 0u : 4u, TrianglesOnEdge(*result, lower[0], lower[1]) + TrianglesOnEdge(*result, lower[0], lower[2]));
    }
}

// z = 5 + 2 sin(x / 7) cos(y / 5) over 100 x 100 mm at 1 mm.
float Height(float x, float y)
{
    return 5.0f + 2.0f * std::sin(x / 7.0f) * std::cos(y / 5.0f);
}

Mesh HeightField()
{
    std::vector<Tri> tris;
    for (int j = 0; j < 100; ++j)
        for (int i = 0; i < 100; ++i)
        {
            // Whole-number grid positions make neighbouring cells compute a shared corner from the
            // same inputs, so the coordinates agree to the bit and the cells join without gaps.
            // Both triangles of a cell run counter-clockwise seen from above and face up.
            auto p = [](int x, int y) { return P(float(x), float(y), Height(float(x), float(y))); };
            tris.push_back({p(i, j), p(i + 1, j), p(i + 1, j + 1)});
            tris.push_back({p(i, j), p(i + 1, j + 1), p(i, j + 1)});
        }
    return MakeMesh(tris);
}

// A UV sphere of radius 20: 96 longitudes, 48 bands, an exact equator ring
// and lower points mirroring the upper ones.
Mesh Sphere()
{
    const double pi = 3.14159265358979323846;
    auto point = [&](int band, int lon) {
        if (band == 0 || band == 48)
            return P(0, 0, band == 0 ? 20.0f : -20.0f);
        // Band 25 takes its radius and height from band 23 and only the sign of z changes, so each
        // lower ring lies exactly beneath an upper one. That makes the whole lower half hidden
        // from above, with no slivers left by rounding.
        const int mirrored = band > 24 ? 48 - band : band;
        // The remainder takes longitude 96 back to 0, so the seam closes on identical points
        // instead of on a sine and cosine of a full turn.
        const double theta = pi * mirrored / 48.0, phi = 2 * pi * (lon % 96) / 96.0;
        const float r = float(20 * std::sin(theta)), z = float(20 * std::cos(theta));
        return P(float(r * std::cos(phi)), float(r * std::sin(phi)), band > 24 ? -z : z);
    };
    std::vector<Tri> tris;
    for (int band = 0; band < 48; ++band)
        for (int lon = 0; lon < 96; ++lon)
        {
            const P a = point(band, lon), b = point(band, lon + 1), c = point(band + 1, lon), d = point(band + 1, lon + 1);
            // At the top pole a and b are the same point and this triangle would have no area; the
            // other one alone fills the fan.
            if (band != 0)
                tris.push_back({a, c, b});
            // At the bottom pole c and d coincide, so here it is this triangle that is left out.
            if (band != 47)
                tris.push_back({b, c, d});
        }
    return MakeMesh(tris);
}

// Crossings of the ray from o along the axis (0: +x, 1: -x, 2: +y, 3: -y),
// in double, against triangles bucketed by the other horizontal coordinate.
class RayParity
{
public:
    explicit RayParity(const Mesh& mesh)
    {
        for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
        {
            const Tri c = Corners(mesh, t);
            m_tris.push_back(c);
            for (int axis = 0; axis < 2; ++axis)
            {
                auto coord = [&](const P& p) { return axis == 0 ? p.y : p.x; };
                const float lo = std::min({coord(c[0]), coord(c[1]), coord(c[2])});
                const float hi = std::max({coord(c[0]), coord(c[1]), coord(c[2])});
                // A triangle is listed in every bucket its extent touches, so the one bucket
                // looked up for a ray holds all candidates. An extent from 3 to 4 goes into
                // buckets 123 and 124. Each bucket lists a triangle at most once, which keeps a
                // crossing from being counted twice.
                for (int k = Bucket(lo); k <= Bucket(hi); ++k)
                    m_buckets[axis][k].push_back(t);
            }
        }
    }

    int Crossings(const P& o, int direction) const
    {
        // Rays along x are looked up by their y and rays along y by their x, matching the
        // coordinate the constructor sorted by.
        const int axis = direction < 2 ? 0 : 1;
        const double dx = direction == 0 ? 1 : direction == 1 ? -1 : 0;
        const double dy = direction == 2 ? 1 : direction == 3 ? -1 : 0;
        int n = 0;
        for (const std::size_t t : m_buckets[axis][Bucket(axis == 0 ? o.y : o.x)])
            n += Hits(o, dx, dy, m_tris[t]) ? 1 : 0;
        return n;
    }

private:
    // One bucket per millimetre, from -120 in bucket 0 to 119 in bucket 239; -19.9 rounds down to
    // -20 and lands in 100. Values beyond the range gather in the end buckets, for triangles and
    // rays alike, so clamping costs time but loses no candidate.
    static int Bucket(float v) { return std::min(239, std::max(0, int(std::floor(v)) + 120)); }

    // The Möller-Trumbore test with the ray's z component fixed at zero, which is why terms are
    // missing from the cross product p and from v. u and v are the hit's barycentric coordinates,
    // and the last line accepts only hits ahead of the origin.
    static bool Hits(const P& o, double dx, double dy, const Tri& t)
    {
        const double ax = t[0].x, ay = t[0].y, az = t[0].z;
        const double e1x = t[1].x - ax, e1y = t[1].y - ay, e1z = t[1].z - az;
        const double e2x = t[2].x - ax, e2y = t[2].y - ay, e2z = t[2].z - az;
        const double px = dy * e2z, py = -dx * e2z, pz = dx * e2y - dy * e2x;
        const double det = e1x * px + e1y * py + e1z * pz;
        // The ray runs parallel to the triangle's plane or the triangle has no area. Level faces
        // always end here, since every ray is horizontal.
        if (std::fabs(det) < 1e-12)
            return false;
        const double sx = o.x - ax, sy = o.y - ay, sz = o.z - az;
        const double u = (sx * px + sy * py + sz * pz) / det;
        if (u < 0 || u > 1)
            return false;
        const double qx = sy * e1z - sz * e1y, qy = sz * e1x - sx * e1z, qz = sx * e1y - sy * e1x;
        const double v = (dx * qx + dy * qy) / det;
        if (v < 0 || u + v > 1)
            return false;
        return (e2x * qx + e2y * qy + e2z * qz) / det > 0;
    }

    std::vector<Tri> m_tris;
    // First index the axis, second the bucket; the entries index m_tris, which holds the triangles
    // in the mesh's own order.
    std::array<std::array<std::vector<std::size_t>, 240>, 2> m_buckets;
};

// Inside points cross the closed result an odd number of times in every direction, outside ones an even number.
void ExpectParity(const Mesh& result, const std::function<P(std::mt19937&, bool)>& sample)
{
    // The pulled-down result has no faces on the floor, as the triangle counts of the two tests
    // below show. Horizontal rays cannot cross a floor, so their parity still tells inside from
    // outside.
    const RayParity parity(result);
    // The fixed seed gives the same sequence of random numbers in every run.
    std::mt19937 rng(1);
    int wrong = 0;
    for (int i = 0; i < 10000; ++i)
    {
        const bool inside = i % 2 == 0;
        const P o = sample(rng, inside);
        // All four directions have to agree for each point, which makes 40000 checks, and the
        // failures are summed so that a broken mesh gives one message with its extent.
        for (int direction = 0; direction < 4; ++direction)
            wrong += (parity.Crossings(o, direction) % 2 == 1) != inside ? 1 : 0;
    }
    EXPECT_EQ(0, wrong);
}

TEST(PullDownMeshCreator, HeightFieldOracle)
{
    const Mesh input = HeightField();
    ASSERT_EQ(20000u, input.GetNumberOfTriangles());
    const MeshPtr result = PullDown(input);
    float floorZ = 1e30f;
    for (int j = 0; j <= 100; ++j)
        for (int i = 0; i <= 100; ++i)
            floorZ = std::min(floorZ, Height(float(i), float(j)));
    std::size_t curtains = 0;
    for (int k = 0; k < 100; ++k)
    {
        // The four sides of the field, one edge per side for each k. The 400 edges would hang 800
        // curtain triangles if every end were above the floor; ends at floor height drop out, so
        // the number is worked out here from the heights.
        const float border[4][2] = {{Height(float(k), 0), Height(float(k + 1), 0)},
                                    {Height(float(k), 100), Height(float(k + 1), 100)},
                                    {Height(0, float(k)), Height(0, float(k + 1))},
                                    {Height(100, float(k)), Height(100, float(k + 1))}};
        for (const auto& edge : border)
            curtains += (edge[0] > floorZ ? 1 : 0) + (edge[1] > floorZ ? 1 : 0);
    }
    EXPECT_GT(curtains, 790u);
    ASSERT_EQ(20000u + curtains, result->GetNumberOfTriangles());
    const auto d = Directions(result);
    EXPECT_EQ(20000u, d.up);
    EXPECT_EQ(curtains, d.vertical);
    ExpectParity(*result, [&](std::mt19937& rng, bool inside) {
        std::uniform_real_distribution<float> xy(0.5f, 99.5f), u(0.0f, 1.0f);
        float x = xy(rng), y = xy(rng);
        // Inside needs room between the floor and the surface.
        while (inside && Height(x, y) < floorZ + 0.2f)
        {
            x = xy(rng);
            y = xy(rng);
        }
        const float top = Height(x, y);
        // Inside points keep 0.05 away from the floor and the surface, and the loop above
        // guarantees a gap of at least 0.2 to fit them in. The margin covers the difference
        // between the smooth formula and the flat triangles: curvature along y is at most 2/25 =
        // 0.08, which over a 1 mm edge bends it by about 0.01.
        return inside ? P(x, y, floorZ + 0.05f + u(rng) * (top - floorZ - 0.1f)) : P(x, y, top + 0.05f + 5 * u(rng));
    });
}

TEST(PullDownMeshCreator, SphereOracle)
{
    const Mesh input = Sphere();
    Params params;
    params.removeHiddenTriangles = true;
    const MeshPtr result = PullDown(input, params);
    // The upper hemisphere (24 bands, the top one a fan) and 2 curtain triangles per equator edge.
    ASSERT_EQ(24u * 192u - 96u + 2u * 96u, result->GetNumberOfTriangles());
    std::size_t upper = 0;
    for (std::size_t t = 0; t < result->GetNumberOfTriangles(); ++t)
    {
        const Tri c = Corners(*result, t);
        // Every curtain triangle has a corner on the floor at z = -20, so this counts surface
        // faces of the upper half alone, the equator's own points included.
        upper += c[0].z >= 0 && c[1].z >= 0 && c[2].z >= 0 ? 1 : 0;
    }
    EXPECT_EQ(24u * 192u - 96u, upper);
    EXPECT_EQ(192u, Directions(result).vertical);
    // How close the middle of a chord comes to the centre, relative to the radius: about 0.9995
    // for 96 sides. The bands span the same angle, so the faceted sphere dips below the true one
    // by a similar amount each way.
    const float step = float(std::cos(3.14159265358979323846 / 96));
    ExpectParity(*result, [&](std::mt19937& rng, bool inside) {
        std::uniform_real_distribution<float> r01(0.0f, 1.0f);
        // The square root spreads the points evenly over the disc instead of crowding them at the
        // centre. Radius 19 stays well within the 96-sided outline, whose sides come no nearer to
        // the axis than about 19.99.
        const float r = 19.0f * std::sqrt(r01(rng)), phi = 6.2831853f * r01(rng);
        const float top = std::sqrt(400.0f - r * r);
        const P base(r * std::cos(phi), r * std::sin(phi), 0);
        if (inside)
            return P(base.x, base.y, -19.9f + r01(rng) * (top * step * 0.99f - 0.1f + 19.9f));
        return P(base.x, base.y, top + 0.1f + 5 * r01(rng));
    });
}

TEST(PullDownMeshCreator, SettingsLogAndDebugFiles)
{
    {
        const Params p = Creator::ReadEngineSettings();
        EXPECT_EQ(0.015f, p.normalZCountAsVerticalThreshold);
        EXPECT_TRUE(p.nonVerticalRegionsEnvelopeVerticals);
        EXPECT_FALSE(p.eliminateMatchingCloseParallelCurtains);
        EXPECT_FALSE(p.writeDebugSTL);
        EXPECT_FALSE(p.removeHiddenTriangles);
        const ScopedSetting<bool> hidden(&qnvEngineDebug::m_PullDownMeshRemoveHiddenTriangles, true);
        const ScopedSetting<float> threshold(&qnvEngineDebug::m_PullDownMeshNormalZCountAsVerticalThresshold, 0.5f);
        // The settings are read at the time of the call, so the same function now returns the
        // changed values. The block ends the two overrides before the runs below.
        EXPECT_TRUE(Creator::ReadEngineSettings().removeHiddenTriangles);
        EXPECT_EQ(0.5f, Creator::ReadEngineSettings().normalZCountAsVerticalThreshold);
    }
    // The second triangle is the first one raised by 6, so it covers it exactly and one hidden
    // triangle must be reported.
    const Mesh input = MakeMesh({{P(0, 0, 0), P(10, 0, 2), P(0, 10, 5)}, {P(0, 0, 6), P(10, 0, 8), P(0, 10, 11)}});
    Params all;
    all.removeHiddenTriangles = true;
    all.eliminateMatchingCloseParallelCurtains = true;
    for (const bool show : {true, false})
    {
        SCOPED_TRACE(show);
        const ScopedSetting<bool> messages(&qnvEngineDebug::m_ShowDebugMessages, show);
        settingstest::DebugCapture capture;
        PullDown(input, all);
        const std::string text = capture.Text();
        // Only the fixed parts of the lines are looked for, as counts and times vary. With
        // messages off each of them has to be absent.
        for (const char* line : {"PullDownMesh input has 2 triangles", "PullDownMesh output has ", " triangles, complete in ",
                                 "Found 1 hidden triangles in ", "Eliminated ", " close parallel curtains from "})
            EXPECT_EQ(show, text.find(line) != std::string::npos) << line;
    }

    const std::vector<std::string> names = {
        "PullDownMesh_0_Initial.stl",           "PullDownMesh_1_After_Consistency_Fixer.stl",
        "PullDownMesh_2_Visible_Triangles.stl", "PullDownMesh_2_Visible_Or_Vertical_Triangles.stl",
        "PullDownMesh_2_Imported_To_OpenMesh.stl", "PullDownMesh_3_Result_Curtains.stl",
        "PullDownMesh_5_Complete_Qn_Mesh.stl"};
    const settingstest::TempFolder folder;
    // The trailing slash matters: file names are appended to this string directly.
    const std::string dumps = folder.File("dumps/");
    std::filesystem::create_directories(dumps);
    const Mesh single = MakeMesh({{P(0, 0, 0), P(10, 0, 2), P(0, 10, 5)}});
    const MeshPtr plain = PullDown(single);
    {
        const ScopedSetting<misc::qnstring> location(&qnvEngineDebug::m_LogFilesLocation, misc::qnstring(dumps));
        PullDown(single);
        // Writing the files is off by default, so setting the folder alone must leave it empty.
        EXPECT_TRUE(std::filesystem::is_empty(dumps));
        Params debug;
        debug.writeDebugSTL = true;
        debug.removeHiddenTriangles = true;
        PullDown(single, debug);
        for (const std::string& name : names)
        {
            SCOPED_TRACE(name);
            ASSERT_TRUE(std::filesystem::exists(dumps + name));
            Mesh back(kMm);
            cadcam::STLHeaderColor colour;
            cadcam::ReadMeshFromSTLFile(qnFileName(misc::qnstring(dumps + name)), back, colour, true, false);
            // The triangle has one corner on the floor and hangs 4 curtain triangles, as in the
            // single-triangle cases; every other stage has to hold at least the triangle itself.
            EXPECT_GE(back.GetNumberOfTriangles(), name.find("Curtains") != std::string::npos ? 4u : 1u);
        }
    }
    {
        // A folder that does not exist: the same result, and a skip line per file.
        const ScopedSetting<misc::qnstring> location(&qnvEngineDebug::m_LogFilesLocation,
                                                     misc::qnstring(folder.File("missing/")));
        settingstest::DebugCapture capture;
        Params debug;
        debug.writeDebugSTL = true;
        const MeshPtr result = PullDown(single, debug);
        ASSERT_EQ(plain->GetNumberOfTriangles(), result->GetNumberOfTriangles());
        for (std::size_t t = 0; t < plain->GetNumberOfTriangles(); ++t)
            EXPECT_EQ(Corners(*plain, t), Corners(*result, t));
        EXPECT_NE(std::string::npos,
                  capture.Text().find("PullDownMesh debug file PullDownMesh_0_Initial.stl not written: "));
        EXPECT_NE(std::string::npos,
                  capture.Text().find("PullDownMesh debug file PullDownMesh_5_Complete_Qn_Mesh.stl not written: "));
    }
}

TEST(PullDownMeshCreator, EmptyAndDegenerateInputsAndTheInputStaysUnchanged)
{
    const ScopedSetting<bool> messages(&qnvEngineDebug::m_ShowDebugMessages, true);
    // Two ways to end up with nothing: a mesh without triangles, in inches to show that the units
    // are carried over, and a triangle with two equal corners, which yields no face.
    for (const Mesh& input : {Mesh(measures::qnUnitsFactory::Inches),
                              MakeMesh({{P(1, 1, 1), P(1, 1, 1), P(3, 3, 3)}})})
    {
        settingstest::DebugCapture capture;
        const MeshPtr result = Ardeval::CreatePullDownMesh(input, Params());
        ASSERT_FALSE(result.IsNull());
        EXPECT_EQ(0u, result->GetNumberOfTriangles());
        EXPECT_EQ(input.GetUnits(), result->GetUnits());
        EXPECT_NE(std::string::npos,
                  capture.Text().find("ERROR - Upps, resulting mesh was empty... Copying faces to ensure non-empty"));
    }
    const Mesh input = HeightField();
    // Taken before the run, with every optional step switched on, to be held against the input
    // afterwards.
    const Mesh copy(input);
    Params all;
    all.removeHiddenTriangles = true;
    all.eliminateMatchingCloseParallelCurtains = true;
    PullDown(input, all);
    ASSERT_EQ(copy.GetNumberOfTriangles(), input.GetNumberOfTriangles());
    for (std::size_t t = 0; t < copy.GetNumberOfTriangles(); ++t)
    {
        EXPECT_EQ(Corners(copy, t), Corners(input, t));
        // The stored normals are checked as well, so a run that rewrote them in the caller's mesh
        // would be noticed even with all corners in place.
        EXPECT_EQ(copy.GetTriangles()[t].normal, input.GetTriangles()[t].normal);
    }
}
} // namespace pull_down_mesh_creator_test
