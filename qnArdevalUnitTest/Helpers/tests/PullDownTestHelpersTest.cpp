// The direction-count check of the pull-down cases, and oracles written
// apart from the library for the region, curtain and common-segment cases:
// a flood fill over shared edges, a multiset of directed pairs, and the
// common-segment rule recomputed in double.
#include <qnvPullDownTestHelpers.h>
#include <qnvTestingMeshSamples.h>

#include <qnArdevalCore/meshproc/qnvPullDownMeshCreator.h>
#include <qnArdevalUtil/qnvCloseParallelEdgeFinder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pull_down_test_helpers_test
{
namespace
{
using ArdevalMeshTesting::qnvTestingMeshCreationHelper;
using Mesh = cadcam::qnTMesh<float>;
using MeshPtr = misc::qnAutoPointer<Mesh>;
using P = cadcam::qnTPoint3d<float>;

class SampleProbe : public qnvTestingMeshCreationHelper
{
public:
    void TestBody() override {}
    using qnvTestingMeshCreationHelper::meshSrc;
};

// Triangles with the given stored normals' z on three shared points.
MeshPtr WithNormalsZ(const std::vector<float>& zs)
{
    Mesh::TriangleVector triangles;
    for (const float z : zs)
    {
        Mesh::TriangleVector::value_type t;
        t.indices[0] = 0;
        t.indices[1] = 1;
        t.indices[2] = 2;
        t.normal = P(z == 0 ? 1.0f : 0.0f, 0, z);
        triangles.push_back(t);
    }
    return MeshPtr(new Mesh({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}, triangles, measures::qnUnitsFactory::Millimeters));
}

TEST(PullDownTestHelpers, CountsByTheSignOfTheStoredNormal)
{
    std::vector<float> zs(5, 0.5f);
    zs.insert(zs.end(), 12, 0.0f);
    zs.push_back(-1e-30f);
    const MeshPtr mesh = WithNormalsZ(zs);
    std::uint64_t up = 7, down = 7, vertical = 7;
    ArdevalMeshTesting::GetNumTrianglesUpDownVertical(mesh, up, down, vertical);
    EXPECT_EQ(5u, up);
    EXPECT_EQ(1u, down);
    EXPECT_EQ(12u, vertical);

    up = down = vertical = 7;
    EXPECT_ANY_THROW(ArdevalMeshTesting::GetNumTrianglesUpDownVertical(MeshPtr(), up, down, vertical));
    EXPECT_EQ(0u, up + down + vertical);
}

TEST(PullDownTestHelpers, DirectionCheckNamesTheCountsFound)
{
    std::vector<float> zs(5, 1.0f);
    zs.insert(zs.end(), 12, 0.0f);
    const MeshPtr mesh = WithNormalsZ(zs);
    const testing::AssertionResult wrong = ArdevalMeshTesting::NumTrianglesUpDownVertical(mesh, 5, 0, 4);
    EXPECT_FALSE(wrong);
    EXPECT_STREQ("Direction (up, down, vertical) is (5, 0, 12)", wrong.message());
    const testing::AssertionResult right = ArdevalMeshTesting::NumTrianglesUpDownVertical(mesh, 5, 0, 12);
    EXPECT_TRUE(right);
    EXPECT_STREQ("", right.message());
}

struct AreasAndRegions
{
    std::size_t faces = 0;
    std::size_t areas = 0;
    std::size_t regions = 0;
};

// Faces classed by their corner normal's z against 0.05; areas and regions
// (one class, no attaching) grown over shared undirected edges.
AreasAndRegions FloodFill(const Mesh& mesh)
{
    const auto& points = mesh.GetPoints();
    const auto& triangles = mesh.GetTriangles();
    const std::size_t n = triangles.size();
    std::vector<int> cls(n);
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::size_t>> edgeFaces;
    for (std::size_t f = 0; f < n; ++f)
    {
        const auto& t = triangles[f];
        const auto& a = points[t.indices[0]];
        const auto& b = points[t.indices[1]];
        const auto& c = points[t.indices[2]];
        const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
        const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double z = nz / std::sqrt(nx * nx + ny * ny + nz * nz);
        cls[f] = z > 0.05 ? 1 : (z < -0.05 ? 2 : 3);
        for (int i = 0; i < 3; ++i)
        {
            const std::uint32_t p = t.indices[i], q = t.indices[(i + 1) % 3];
            edgeFaces[std::make_pair(std::min(p, q), std::max(p, q))].push_back(f);
        }
    }
    std::vector<std::vector<std::size_t>> neighbours(n);
    for (const auto& entry : edgeFaces)
        for (const std::size_t f : entry.second)
            for (const std::size_t g : entry.second)
                if (f != g)
                    neighbours[f].push_back(g);
    const auto count = [&](bool sameClassOnly) {
        std::vector<bool> seen(n, false);
        std::size_t pieces = 0;
        for (std::size_t s = 0; s < n; ++s)
        {
            if (seen[s])
                continue;
            ++pieces;
            std::deque<std::size_t> queue{s};
            seen[s] = true;
            while (!queue.empty())
            {
                const std::size_t f = queue.front();
                queue.pop_front();
                for (const std::size_t g : neighbours[f])
                {
                    if (!seen[g] && (!sameClassOnly || cls[g] == cls[f]))
                    {
                        seen[g] = true;
                        queue.push_back(g);
                    }
                }
            }
        }
        return pieces;
    };
    return AreasAndRegions{n, count(false), count(true)};
}

template <typename Sample> AreasAndRegions FloodFillSample()
{
    SampleProbe probe;
    probe.LoadSample<Sample>();
    return FloodFill(*probe.meshSrc);
}

TEST(RegionOracle, FloodFillAgreesWithTheCasesCounts)
{
    using namespace ArdevalMeshTesting::CompleteMeshes;
    const AreasAndRegions three = FloodFillSample<ThreeAreasWithDifferentRegions>();
    EXPECT_EQ(12u, three.faces);
    EXPECT_EQ(3u, three.areas);
    EXPECT_EQ(6u, three.regions);
    const AreasAndRegions single = FloodFillSample<SingleFaceUp>();
    EXPECT_EQ(1u, single.areas);
    EXPECT_EQ(1u, single.regions);
    const AreasAndRegions tetra = FloodFillSample<TetraedarFine1Up1Down2Vertical>();
    EXPECT_EQ(4u, tetra.faces);
    EXPECT_EQ(1u, tetra.areas);
    EXPECT_EQ(3u, tetra.regions);
    const AreasAndRegions two = FloodFillSample<AreaWithTwoRegions>();
    EXPECT_EQ(7u, two.faces);
    EXPECT_EQ(1u, two.areas);
    EXPECT_EQ(2u, two.regions);
}

TEST(CurtainOracle, SurvivorsAreTheEdgesAddedInOneDirectionOnly)
{
    using Keeper = Ardeval::CurtainKeeper<std::uint64_t>;
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round)
    {
        Keeper keeper;
        std::multiset<std::pair<std::uint64_t, std::uint64_t>> added;
        const int n = int(random() % 30);
        for (int i = 0; i < n; ++i)
        {
            const std::uint64_t a = random() % 6, b = random() % 6;
            if (a == b)
                continue;
            keeper.AddCurtain(Keeper::VertexPair(a, b));
            added.insert(std::make_pair(a, b));
        }
        std::set<std::pair<std::uint64_t, std::uint64_t>> expected;
        for (const auto& p : added)
            if (added.count(std::make_pair(p.second, p.first)) == 0)
                expected.insert(p);
        std::vector<Keeper::VertexPair> list;
        keeper.GetCurtains(list);
        std::set<std::pair<std::uint64_t, std::uint64_t>> found;
        for (const auto& p : list)
            found.insert(std::make_pair(p.first, p.second));
        EXPECT_EQ(expected.size(), list.size()) << "round " << round;
        EXPECT_EQ(expected, found) << "round " << round;
    }
}

using E = std::array<double, 6>;

double Dist2(double ax, double ay, double az, double bx, double by, double bz)
{
    return (ax - bx) * (ax - bx) + (ay - by) * (ay - by) + (az - bz) * (az - bz);
}
double Len(const E& e) { return std::sqrt(Dist2(e[0], e[1], e[2], e[3], e[4], e[5])); }

// Squared distance from a point to a segment, the foot clamped to its ends.
double PointSegment2(double px, double py, double pz, const E& s)
{
    const double ux = s[3] - s[0], uy = s[4] - s[1], uz = s[5] - s[2];
    const double l2 = ux * ux + uy * uy + uz * uz;
    double t = l2 > 0 ? ((px - s[0]) * ux + (py - s[1]) * uy + (pz - s[2]) * uz) / l2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    return Dist2(px, py, pz, s[0] + t * ux, s[1] + t * uy, s[2] + t * uz);
}

// Collinear directions (|cos| >= 0.9999) first; then both ends within
// |a| / 100; else two end points within L / 100 of the other edge (L the
// longer length) at least L / 20 apart.
bool CommonSegment(const E& a, const E& b)
{
    const double la = Len(a), lb = Len(b);
    const double cosine = ((a[3] - a[0]) * (b[3] - b[0]) + (a[4] - a[1]) * (b[4] - b[1]) +
                           (a[5] - a[2]) * (b[5] - b[2])) / (la * lb);
    if (std::fabs(cosine) < 0.9999)
        return false;
    const double t = la / 100;
    const bool same = Dist2(a[0], a[1], a[2], b[0], b[1], b[2]) <= t * t &&
                      Dist2(a[3], a[4], a[5], b[3], b[4], b[5]) <= t * t;
    const bool reversed = Dist2(a[0], a[1], a[2], b[3], b[4], b[5]) <= t * t &&
                          Dist2(a[3], a[4], a[5], b[0], b[1], b[2]) <= t * t;
    if (same || reversed)
        return true;
    const double l = std::max(la, lb), tol2 = (l / 100) * (l / 100);
    const std::array<std::array<double, 3>, 4> pts = {{{a[0], a[1], a[2]}, {a[3], a[4], a[5]},
                                                       {b[0], b[1], b[2]}, {b[3], b[4], b[5]}}};
    std::array<bool, 4> on;
    for (int i = 0; i < 4; ++i)
        on[i] = PointSegment2(pts[i][0], pts[i][1], pts[i][2], i < 2 ? b : a) <= tol2;
    int first = -1, second = -1;
    if (on[0] && on[1])
        first = 0, second = 1;
    else if (on[2] && on[3])
        first = 2, second = 3;
    else
    {
        for (int i = 0; i < 4; ++i)
        {
            if (!on[i])
                continue;
            (first < 0 ? first : second) = i;
            if (second >= 0)
                break;
        }
    }
    if (second < 0)
        return false;
    const double common = std::sqrt(Dist2(pts[first][0], pts[first][1], pts[first][2], pts[second][0],
                                          pts[second][1], pts[second][2]));
    return common >= l / 20;
}

TEST(CommonSegmentOracle, AgreesWithTheFindersTable)
{
    const std::map<std::string, E> edges = {
        {"a", {0, 0, 0, 0, 0, 1}},
        {"b", {0.001, -0.002, 0.003, 0, 0.003, 0.602}},
        {"c", {0, 0, 0, 0, 0, 0.03}},
        {"d", {0, 0, 0, 0, 0, 0.07}},
        {"e", {0, 0.0001, 0.3, 0, 0.0001, 0.7}},
        {"f", {0, 0.0001, 0.4, 0, 0.0001, 0.43}},
        {"g", {0, -0.0099, 0.4, 0, 0.0099, 0.45}},
        {"r", {11, 12, 13, 21, 22, 23}},
        {"r30", {14.0001, 15.0001, 16.0001, 24.0001, 25.0001, 26.0001}},
        {"r94", {20.4001, 21.4001, 22.4001, 30.4001, 31.4001, 32.4001}},
        {"r98", {20.8001, 21.8001, 22.8001, 30.8001, 31.8001, 32.8001}}};
    struct Row
    {
        const char* first;
        const char* second;
        bool expected;
    };
    const std::vector<Row> table = {{"a", "a", true},   {"a", "b", true},    {"a", "c", false}, {"a", "d", true},
                                    {"a", "e", true},   {"a", "f", false},   {"a", "g", false}, {"r", "r30", true},
                                    {"r", "r94", true}, {"r", "r98", false}};
    using Edge = CloseParallelEdgeFinder::Edge<double>;
    const auto asEdge = [](const E& e) {
        return Edge{cadcam::qnTPoint3d<double>(e[0], e[1], e[2]), cadcam::qnTPoint3d<double>(e[3], e[4], e[5])};
    };
    for (const Row& row : table)
    {
        const E& x = edges.at(row.first);
        const E& y = edges.at(row.second);
        SCOPED_TRACE(std::string(row.first) + ", " + row.second);
        EXPECT_EQ(row.expected, CommonSegment(x, y));
        EXPECT_EQ(row.expected, CommonSegment(y, x));
        EXPECT_EQ(CommonSegment(x, y), CloseParallelEdgeFinder::HasCommonSegment(asEdge(x), asEdge(y)));
        EXPECT_EQ(CommonSegment(y, x), CloseParallelEdgeFinder::HasCommonSegment(asEdge(y), asEdge(x)));
    }
}
} // namespace
} // namespace pull_down_test_helpers_test
