// The point-in-mesh tester and its ray intersectors: grid sizes and cell
// look-up, the ray-triangle tolerances, crossings through shared edges and
// vertices, the displaced votes and the quick votes, the nearest hit below a
// point, refused input, every answer against a brute-force parity of all
// triangles in double, and the hits of crowded cells against a scalar twin
// that tests every triangle of the cell.
#include "StockLogTestSupport.h"
#include "TargetMeshTestSupport.h"

#include <qnArdevalCore/collision/qnvPointInMeshTester.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace point_in_mesh_tester_test
{
using namespace targetmeshtest;
using Ardeval::qnvMeshRayIntersector;
using Ardeval::qnvPointInMeshTester;
using Ardeval::qnvTargetMeshMap;

namespace
{
MeshF UnitBox(int k = 1)
{
    return MakeBox(P3d(0, 0, 0), P3d(1, 1, 1), k);
}

MeshF OneTriangle(const P3f& a, const P3f& b, const P3f& c)
{
    MeshF mesh(measures::qnUnitsFactory::Millimeters);
    mesh.GetPoints() = {a, b, c};
    mesh.GetTriangles().emplace_back(0, 1, 2, P3f());
    return mesh;
}

// A generator of one fixed value that counts its draws and keeps the seed.
struct FixedRandom
{
    std::int32_t value = 16384;
    std::int32_t seed = -1;
    int draws = 0;
    void Seed(std::int32_t s) { seed = s; }
    std::int32_t Next()
    {
        ++draws;
        return value;
    }
};

std::string Text(const misc::qnException& e)
{
    const misc::qnstring& m = e.GetMessage();
    return std::string(m.begin(), m.end());
}
} // namespace

// Every case may switch the debug lines on.
class PointInMeshTester : public stocktest::StockLogTest
{
};

TEST_F(PointInMeshTester, GridSizesGrowWithTheSquareRootOfTheTriangleCountUpToTheirCaps)
{
    const MeshF none(measures::qnUnitsFactory::Millimeters);
    const MeshF many = MakeStrip(10, 100); // 200,000 triangles
    const MeshF box = MakeBox(P3d(0, 0, 0), P3d(1, 1, 1), 50); // 30,000 triangles
    ASSERT_EQ(many.GetNumberOfTriangles(), 200000u);
    ASSERT_EQ(box.GetNumberOfTriangles(), 30000u);
    const struct
    {
        const MeshF* mesh;
        std::int32_t x, y, z, down;
    } cases[] = {{&none, 1, 1, 1, 1}, {&many, 51, 51, 70, 100}, {&box, 35, 35, 70, 100}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mesh->GetNumberOfTriangles());
        const qnvTargetMeshMap meshes{{0, c.mesh}};
        const qnvPointInMeshTester tester(meshes);
        EXPECT_EQ(tester.GetXIntersector().GetCellsPerAxis(), c.x);
        EXPECT_EQ(tester.GetYIntersector().GetCellsPerAxis(), c.y);
        EXPECT_EQ(tester.GetZIntersector().GetCellsPerAxis(), c.z);
        EXPECT_EQ(qnvMeshRayIntersector<Ardeval::RAY_MINUS_Z>(meshes).GetCellsPerAxis(), c.down);
    }
    EXPECT_EQ(Ardeval::detail::GetNumberOfBoxes(30000, 0.4, 70), 70);
    EXPECT_EQ(Ardeval::detail::GetNumberOfBoxes(100, 0.2, 51), 3);

    // A mesh without triangles beside a box adds nothing.
    const MeshF unit = UnitBox();
    const qnvPointInMeshTester withEmpty(qnvTargetMeshMap{{0, &none}, {1, &unit}});
    EXPECT_EQ(withEmpty.GetZIntersector().GetBox(), unit.GetBoundingBox());
    EXPECT_TRUE(withEmpty.IsInside(P3f(0.5f, 0.5f, 0.5f)));
}

TEST_F(PointInMeshTester, TheConstructorLogsTheCellCountAndItsEndWithDebugMessages)
{
    const MeshF box = UnitBox(3);
    {
        const qnvMeshRayIntersector<Ardeval::RAY_PLUS_Z> quiet(qnvTargetMeshMap{{0, &box}});
        EXPECT_TRUE(LogLines().empty());
    }
    ShowDebugMessages();
    const qnvMeshRayIntersector<Ardeval::RAY_PLUS_Z> z(qnvTargetMeshMap{{0, &box}});
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    // 108 triangles: 1 + trunc(0.4 * 10.39) = 5.
    EXPECT_EQ(lines[0], "Number of boxes for meshray intersector :5");
    EXPECT_EQ(lines[1], "qnvMeshRayIntersector<RayDirection >::qnvMeshRayIntersector done!");
}

TEST_F(PointInMeshTester, TheRayTriangleTestMissesBeyondItsTolerances)
{
    // z rays from z = -1 through the triangle (0,0,0), (1,0,0), (0,1,0): u is x, v is y.
    const MeshF unit = OneTriangle(P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 1, 0));
    const MeshF below = OneTriangle(P3f(0, 0, 0), P3f(0.003f, 0, 0), P3f(0, 0.003f, 0));    // det 9e-6
    const MeshF justAbove = OneTriangle(P3f(0, 0, 0), P3f(0.0032f, 0, 0), P3f(0, 0.0032f, 0)); // det 1.02e-5
    const struct
    {
        const MeshF* mesh;
        float x, y;
        bool hit;
    } cases[] = {
        {&unit, 0.25f, 0.25f, true},    {&unit, -0.5e-6f, 0.5f, true}, {&unit, -2e-6f, 0.5f, false},
        {&unit, 0.5f, -0.5e-6f, true},  {&unit, 0.5f, -2e-6f, false},  {&unit, 0.5f, 0.5f + 0.5e-6f, true},
        {&unit, 0.5f, 0.5f + 3e-6f, false}, {&unit, 1.0f + 0.5e-6f, 0.0f, true}, {&unit, 1.0f + 3e-6f, 0.0f, false},
        {&below, 0.001f, 0.001f, false}, {&justAbove, 0.001f, 0.001f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " on mesh " << (c.mesh == &unit ? 0 : 1));
        const qnvMeshRayIntersector<Ardeval::RAY_PLUS_Z> z(qnvTargetMeshMap{{0, c.mesh}});
        std::vector<double> hits{42.0};
        EXPECT_EQ(z.GetRayHits(P3f(c.x, c.y, -1), hits), c.hit);
        ASSERT_EQ(hits.size(), c.hit ? 1u : 0u);
        if (c.hit)
        {
            EXPECT_NEAR(hits[0], 1.0, 1e-7);
        }
    }
}

TEST_F(PointInMeshTester, RaysThroughSharedEdgesAndVerticesCountOneCrossing)
{
    const MeshF cube = UnitBox(1); // every face split along a diagonal
    const MeshF fine = UnitBox(2); // face centres are vertices of six triangles or fewer
    const qnvPointInMeshTester coarse(qnvTargetMeshMap{{0, &cube}});
    const qnvPointInMeshTester centred(qnvTargetMeshMap{{0, &fine}});
    std::vector<double> hits;

    // The x ray at y = z runs through the diagonals of both x faces.
    coarse.GetXIntersector().GetRayHits(P3f(0.5f, 0.3f, 0.3f), hits);
    EXPECT_EQ(hits.size(), 4u) << "two hits on the diagonal ahead, two behind";
    EXPECT_TRUE(coarse.IsInsideAlongX(P3f(0.5f, 0.3f, 0.3f)));
    EXPECT_FALSE(coarse.IsInsideAlongX(P3f(-0.5f, 0.3f, 0.3f)));
    EXPECT_FALSE(coarse.IsInsideAlongX(P3f(-0.5f, 0.2f, 0.6f)));
    EXPECT_TRUE(coarse.IsInside(P3f(0.5f, 0.3f, 0.3f)));

    // Through the face centres on all three axes.
    const P3f centre(0.5f, 0.5f, 0.5f);
    centred.GetZIntersector().GetRayHits(centre, hits);
    EXPECT_GT(hits.size(), 2u);
    EXPECT_TRUE(centred.IsInsideAlongX(centre));
    EXPECT_TRUE(centred.IsInsideAlongY(centre));
    EXPECT_TRUE(centred.IsInsideAlongZ(centre));
    EXPECT_FALSE(centred.IsInsideAlongZ(P3f(0.5f, 0.5f, -0.5f)));
    EXPECT_TRUE(centred.IsInside(centre));
}

TEST_F(PointInMeshTester, HitsAtThePointDoNotCountAndPointsBesideTheBoxAreOutside)
{
    const MeshF cube = UnitBox(1);
    const qnvPointInMeshTester tester(qnvTargetMeshMap{{0, &cube}});
    const struct
    {
        P3f p;
        bool alongZ;
        bool inside;
    } cases[] = {
        {P3f(0.3f, 0.6f, 1.0f), false, false}, // on the top: its own hit is at t = 0
        {P3f(0.3f, 0.6f, 0.0f), true, true},   // on the bottom: the top still lies ahead
        {P3f(0.3f, 0.6f, -2.0f), false, false}, {P3f(0.3f, 0.6f, 3.0f), false, false},
        {P3f(-1.0f, 0.5f, 0.5f), false, false}, {P3f(2.0f, 0.5f, 0.5f), false, false},
        {P3f(0.5f, -1.0f, 0.5f), false, false}, {P3f(0.5f, 2.0f, 0.5f), false, false},
        {P3f(5.0f, 5.0f, 5.0f), false, false},  {P3f(-5.0f, -5.0f, -5.0f), false, false},
        {P3f(0.2f, 0.7f, 0.4f), true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y << ", " << c.p.z);
        EXPECT_EQ(tester.IsInsideAlongZ(c.p), c.alongZ);
        if (c.p.z != 0.0f && c.p.z != 1.0f)
        {
            EXPECT_EQ(tester.IsInside(c.p), c.inside);
        }
    }
}

TEST_F(PointInMeshTester, DisagreeingRaysAreDecidedByDisplacedVotes)
{
    // A closed box and, beside it along x, an open sheet across the x rays.
    const MeshF box = UnitBox(1);
    MeshF sheet(measures::qnUnitsFactory::Millimeters);
    AddQuad(sheet, P3d(3, 0, 0), P3d(0, 1, 0), P3d(0, 0, 1), 1, Identity);
    const qnvPointInMeshTester tester(qnvTargetMeshMap{{0, &box}, {1, &sheet}});

    const struct
    {
        P3f p;
        bool inside;
        std::int32_t seed;
    } cases[] = {
        {P3f(2.0f, 0.5f, 0.5f), false, 3}, // one vote of three in every round: 5 of 15
        {P3f(0.5f, 0.4f, 0.3f), true, 1},  // two of three: 10 of 15
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.p.x);
        ASSERT_NE(tester.IsInsideAlongX(c.p), tester.IsInsideAlongZ(c.p));
        for (const std::int32_t value : {0, 16384, 32767})
        {
            SCOPED_TRACE(value);
            FixedRandom random;
            random.value = value;
            EXPECT_EQ(tester.IsInside(c.p, random), c.inside);
            EXPECT_EQ(random.draws, 4 * 3 * 3) << "decided after 15 votes";
            EXPECT_EQ(random.seed, c.seed);
        }
        const bool first = tester.IsInside(c.p);
        for (int call = 0; call < 5; ++call)
            EXPECT_EQ(tester.IsInside(c.p), first);
    }

    // Far points still seed from their truncated sum, out of range from 0.
    for (const auto& far : {std::make_pair(P3f(2.0f, 1e5f, -1e5f + 0.5f), 2), std::make_pair(P3f(2.0f, 3e9f, 0.5f), 0)})
    {
        FixedRandom random;
        MeshF sheetFar(measures::qnUnitsFactory::Millimeters);
        AddQuad(sheetFar, P3d(3, double(far.first.y) - 600, double(far.first.z) - 600), P3d(0, 1200, 0),
                P3d(0, 0, 1200), 1, Identity);
        const qnvPointInMeshTester lying(qnvTargetMeshMap{{1, &sheetFar}});
        EXPECT_FALSE(lying.IsInside(far.first, random));
        EXPECT_EQ(random.seed, far.second);
    }

    // Where all three rays agree nothing is drawn.
    FixedRandom untouched;
    EXPECT_FALSE(tester.IsInside(P3f(-1.0f, 5.0f, 5.0f), untouched));
    EXPECT_EQ(untouched.draws, 0);
}

TEST_F(PointInMeshTester, QuickVotesFollowTheirLeadShiftConfirmAndFallbackRays)
{
    // Inside the unit box at p: x tells the truth; a large sheet across the y
    // rays makes y lie everywhere; a sheet across the z rays whose edge lies
    // half a tolerance beyond p.x makes z lie at p and at p - r ex only.
    const P3f p(0.5f, 0.5f, 0.5f);
    const MeshF box = UnitBox(1);
    MeshF ySheet(measures::qnUnitsFactory::Millimeters);
    AddQuad(ySheet, P3d(-1, 3, -1), P3d(3, 0, 0), P3d(0, 0, 3), 1, Identity);
    MeshF zSheet(measures::qnUnitsFactory::Millimeters);
    AddQuad(zSheet, P3d(-1, -1, 3), P3d(1.5 + 0.0005, 0, 0), P3d(0, 3, 0), 1, Identity);
    const qnvPointInMeshTester tester(qnvTargetMeshMap{{0, &box}, {1, &ySheet}, {2, &zSheet}});
    const float r = qnvPointInMeshTester::kTolerance;

    ASSERT_TRUE(tester.IsInsideAlongX(p));
    ASSERT_FALSE(tester.IsInsideAlongY(p));
    ASSERT_FALSE(tester.IsInsideAlongZ(p));
    ASSERT_FALSE(tester.IsInsideAlongZ(P3f(p.x - r, p.y, p.z)));
    ASSERT_TRUE(tester.IsInsideAlongZ(P3f(p.x + r, p.y, p.z)));
    ASSERT_FALSE(tester.IsInsideAlongZ(P3f(p.x, p.y + r, p.z)));

    // x leads, the z ray shifted along x confirms it.
    EXPECT_TRUE(tester.IsInsidePreferX(p));
    // y leads, the x rays shifted along y disagree, z falls back (shifted along y it still lies).
    EXPECT_FALSE(tester.IsInsidePreferY(p));
    // z leads, the y ray shifted along z agrees with it.
    EXPECT_FALSE(tester.IsInsidePreferZ(p));
}

TEST_F(PointInMeshTester, TheNearestHitBelowAPointIsTheTopOfABox)
{
    const MeshF box = MakeBox(P3d(0, 0, 0), P3d(2, 2, 1), 2);
    const MeshF other = MakeBox(P3d(5, 5, 0), P3d(6, 6, 3), 1);
    const qnvMeshRayIntersector<Ardeval::RAY_MINUS_Z> down(qnvTargetMeshMap{{5, &box}, {63, &other}});
    const struct
    {
        P3f p;
        float start;
        bool hit;
        float distance;
        std::int32_t key;
    } cases[] = {
        {P3f(0.7f, 1.3f, 3.0f), 3e38f, true, 2.0f, 5},   {P3f(0.7f, 1.3f, 0.25f), 3e38f, true, -0.75f, 5},
        {P3f(5.5f, 5.2f, 4.0f), 3e38f, true, 1.0f, 63},  {P3f(0.7f, 1.3f, 3.0f), 1.5f, false, 1.5f, -1},
        {P3f(3.5f, 3.5f, 3.0f), 3e38f, false, 3e38f, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y << ", " << c.p.z);
        float distance = c.start;
        P3f normal(9, 9, 9);
        std::int32_t key = -1;
        EXPECT_EQ(down.GetNearestHit(c.p, distance, normal, key), c.hit);
        EXPECT_FLOAT_EQ(distance, c.distance);
        EXPECT_EQ(key, c.key);
        if (c.hit)
        {
            EXPECT_NEAR(normal.z, 1.0f, 1e-6f);
            EXPECT_NEAR(normal.x * normal.x + normal.y * normal.y, 0.0f, 1e-10f);
        }
    }
}

TEST_F(PointInMeshTester, PointsAtTheGridBorderAreLookedUpInTheBorderCellsOfTheirOwnRow)
{
    const MeshF box = MakeBox(P3d(0, 0, 0), P3d(1, 2, 3), 50);
    const qnvPointInMeshTester tester(qnvTargetMeshMap{{0, &box}});
    const auto& x = tester.GetXIntersector(); // grid axes y (i) and z (j)
    const std::int32_t n = x.GetCellsPerAxis();
    ASSERT_EQ(n, 35);
    const struct
    {
        P3f p;
        std::int32_t i, j;
    } cases[] = {
        {P3f(0.5f, 2.0f, 1.5f), n - 1, 17}, {P3f(0.5f, 1.0f, 3.0f), 17, n - 1}, {P3f(0.5f, 2.0f, 3.0f), n - 1, n - 1},
        {P3f(0.5f, -0.5f, 1.5f), 0, 17},    {P3f(0.5f, 1.0f, -7.0f), 17, 0},    {P3f(0.5f, 9.0f, -7.0f), n - 1, 0},
        {P3f(0.5f, 1.0f, 1.5f), 17, 17},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.p.y << ", " << c.p.z);
        EXPECT_EQ(x.GetCellIndex(c.p), c.i + c.j * n);
    }
    // On the faces at the maximum the rays find their triangles: inside just below them.
    EXPECT_TRUE(tester.IsInsideAlongX(P3f(0.5f, 1.9999f, 1.5f)));
    EXPECT_TRUE(tester.IsInsideAlongX(P3f(0.5f, 1.0f, 2.9999f)));
}

TEST_F(PointInMeshTester, KeysOutsideTheReferenceAndTooLargeMeshesAreRefused)
{
    const MeshF box = UnitBox(1);
    const std::string prefix = "Ardeval::qnvMeshRayIntersector::qnvMeshRayIntersector: ";
    for (const std::int32_t key : {64, -1, 1000})
    {
        SCOPED_TRACE(key);
        try
        {
            const qnvPointInMeshTester tester(qnvTargetMeshMap{{0, &box}, {key, &box}});
            ADD_FAILURE() << "accepted";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(e.GetCode(), 0);
            EXPECT_EQ(Text(e), prefix + "Mesh key out of range 0..63!");
        }
    }
    EXPECT_NO_THROW(qnvPointInMeshTester(qnvTargetMeshMap{{0, &box}, {63, &box}}));
    // A corner that names no point of its mesh would be read beyond the points.
    MeshF broken = UnitBox(1);
    broken.GetTriangles()[5].indices[1] = static_cast<std::uint32_t>(broken.GetNumberOfPoints());
    try
    {
        const qnvPointInMeshTester tester(qnvTargetMeshMap{{0, &broken}});
        ADD_FAILURE() << "accepted";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(Text(e), prefix + "Triangle corner out of range!");
    }
    // The count itself is checked before any triangle is read.
    EXPECT_NO_THROW(Ardeval::detail::CheckTriangleReference(63, (std::size_t(1) << 25) - 1));
    try
    {
        Ardeval::detail::CheckTriangleReference(0, std::size_t(1) << 25);
        ADD_FAILURE() << "accepted";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(Text(e), prefix + "Mesh has too many triangles!");
    }
}

// ---------------------------------------------------------------- against brute force

namespace
{
struct Fixture
{
    std::string name;
    MeshF mesh;
    bool closed;
};

std::vector<Fixture> OracleFixtures()
{
    std::vector<Fixture> f;
    f.push_back({"rotated box", MakeBox(P3d(1, 2, 0.5), P3d(4, 3.5, 2.5), 12, false,
                                        Rotation(P3d(2.5, 2.75, 1.5), P3d(1, 2, 0.7), 17.0)),
                 true});
    f.push_back({"height field", MakeHeightField(0, 0, 5, 4, 22, 20, -1.0,
                                                 [](double x, double y)
                                                 { return 1.0 + 0.4 * std::sin(1.3 * x) * std::cos(0.9 * y); }),
                 true});
    f.push_back({"open box", MakeBox(P3d(0, 0, 0), P3d(3, 2, 1), 10, true,
                                     Rotation(P3d(1.5, 1, 0.5), P3d(0.3, -1, 2), 11.0)),
                 false});
    return f;
}

// Random points in the box, and points a little off vertices, edge midpoints and face centres.
std::vector<P3f> OraclePoints(const MeshF& mesh, unsigned seed)
{
    std::mt19937 random(seed);
    const auto& box = mesh.GetBoundingBox();
    std::uniform_real_distribution<float> x(box.GetMin().x - 0.5f, box.GetMax().x + 0.5f);
    std::uniform_real_distribution<float> y(box.GetMin().y - 0.5f, box.GetMax().y + 0.5f);
    std::uniform_real_distribution<float> z(box.GetMin().z - 0.5f, box.GetMax().z + 0.5f);
    std::uniform_real_distribution<float> off(-0.05f, 0.05f);
    std::vector<P3f> points;
    for (int k = 0; k < 1500; ++k)
        points.emplace_back(x(random), y(random), z(random));
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); t += 7)
    {
        const P3f a = mesh.GetTriangleVertex(t, 0), b = mesh.GetTriangleVertex(t, 1), c = mesh.GetTriangleVertex(t, 2);
        for (const P3f& base : {a, (a + b) * 0.5f, (a + b + c) * (1.0f / 3.0f)})
            points.emplace_back(base.x + off(random), base.y + off(random), base.z + off(random));
    }
    return points;
}
} // namespace

TEST_F(PointInMeshTester, EveryRayAndTheVoteAgreeWithBruteForceParity)
{
    for (const Fixture& f : OracleFixtures())
    {
        SCOPED_TRACE(f.name);
        const qnvPointInMeshTester tester(qnvTargetMeshMap{{7, &f.mesh}});
        ASSERT_GT(tester.GetXIntersector().GetCellsPerAxis(), 1);
        int compared = 0;
        for (const P3f& p : OraclePoints(f.mesh, 11))
        {
            // Within twice the tolerance of the surface the answer is open.
            if (DistanceByExhaustiveSearch(f.mesh, p) <= 2.0 * qnvPointInMeshTester::kTolerance)
                continue;
            ++compared;
            SCOPED_TRACE(testing::Message() << p.x << ", " << p.y << ", " << p.z);
            const P3d o = D(p);
            EXPECT_EQ(tester.IsInsideAlongX(p), (CountCrossings(f.mesh, o, P3d(1, 0, 0)) & 1) != 0);
            EXPECT_EQ(tester.IsInsideAlongY(p), (CountCrossings(f.mesh, o, P3d(0, 1, 0)) & 1) != 0);
            EXPECT_EQ(tester.IsInsideAlongZ(p), (CountCrossings(f.mesh, o, P3d(0, 0, 1)) & 1) != 0);
            if (f.closed)
            {
                const bool inside = InsideByParity(f.mesh, p);
                EXPECT_EQ(tester.IsInside(p), inside);
                EXPECT_EQ(tester.IsInsidePreferX(p), inside);
                EXPECT_EQ(tester.IsInsidePreferY(p), inside);
                EXPECT_EQ(tester.IsInsidePreferZ(p), inside);
            }
        }
        EXPECT_GT(compared, 1500);
    }
}

TEST_F(PointInMeshTester, ThreadsSharingATesterGetTheAnswersOfOneThread)
{
    const Fixture f = OracleFixtures()[1];
    const qnvPointInMeshTester tester(qnvTargetMeshMap{{0, &f.mesh}});
    const std::vector<P3f> points = OraclePoints(f.mesh, 5);
    const auto answers = [&tester](const P3f& p)
    {
        return (tester.IsInside(p) ? 1 : 0) | (tester.IsInsidePreferX(p) ? 2 : 0) |
               (tester.IsInsidePreferY(p) ? 4 : 0) | (tester.IsInsidePreferZ(p) ? 8 : 0);
    };
    std::vector<int> serial(points.size()), parallel(points.size());
    for (std::size_t k = 0; k < points.size(); ++k)
        serial[k] = answers(points[k]);
    const std::int64_t count = static_cast<std::int64_t>(points.size());
#pragma omp parallel for num_threads(8) schedule(dynamic, 7)
    for (std::int64_t k = 0; k < count; ++k)
        parallel[static_cast<std::size_t>(k)] = answers(points[static_cast<std::size_t>(k)]);
    EXPECT_EQ(serial, parallel);
}

namespace
{
P3f TwinCross(const P3f& a, const P3f& b)
{
    return P3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float TwinDot(const P3f& a, const P3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Every triangle of the point's whole cell in float with the intersector's
// tolerances, in cell order: what the finer lists must give back.
template <Ardeval::qnvRayDirection D>
std::vector<double> TwinHits(const qnvMeshRayIntersector<D>& in, const qnvTargetMeshMap& meshes, const P3f& o)
{
    using I = qnvMeshRayIntersector<D>;
    const P3f d = I::Direction();
    std::vector<double> hits;
    for (const std::uint32_t r : in.GetCell(in.GetCellIndex(o)))
    {
        const MeshF& mesh = *meshes.at(static_cast<std::int32_t>(r >> I::kIndexBits));
        const auto& corners = mesh.GetTriangles()[r & I::kIndexMask].indices;
        const P3f& p0 = mesh.GetPoints()[corners[0]];
        const P3f e1 = mesh.GetPoints()[corners[1]] - p0, e2 = mesh.GetPoints()[corners[2]] - p0;
        const P3f p = TwinCross(d, e2);
        const float det = TwinDot(e1, p);
        if (std::fabs(det) < 1e-5f)
            continue;
        const P3f s = o - p0;
        const double u = static_cast<double>(TwinDot(s, p)) / static_cast<double>(det);
        if (u < -1e-6 || u > 1.0 + 1e-6)
            continue;
        const P3f q = TwinCross(s, e1);
        const double v = static_cast<double>(TwinDot(d, q)) / static_cast<double>(det);
        if (v < -1e-6 || u + v > 1.0 + 1e-6)
            continue;
        hits.push_back(static_cast<double>(TwinDot(e2, q)) / static_cast<double>(det));
    }
    return hits;
}

template <Ardeval::qnvRayDirection D>
int CompareWithTwin(const qnvMeshRayIntersector<D>& in, const qnvTargetMeshMap& meshes, const std::vector<P3f>& points)
{
    int hit = 0;
    std::vector<double> hits;
    for (const P3f& p : points)
    {
        const std::vector<double> twin = TwinHits(in, meshes, p);
        in.GetRayHits(p, hits);
        if (hits != twin)
        {
            ADD_FAILURE() << "ray " << D << " from " << p.x << ", " << p.y << ", " << p.z << ": " << hits.size()
                          << " hits, the whole cell gives " << twin.size();
            return hit;
        }
        hit += twin.empty() ? 0 : 1;
        // The nearest hit is the first smallest of the same list.
        float distance = 1e30f, nearest = 1e30f;
        P3f normal;
        std::int32_t key = -1;
        for (const double t : twin)
            if (t < static_cast<double>(nearest))
                nearest = static_cast<float>(t);
        EXPECT_EQ(in.GetNearestHit(p, distance, normal, key), !twin.empty());
        EXPECT_EQ(distance, nearest);
    }
    return hit;
}
} // namespace

TEST_F(PointInMeshTester, CrowdedCellsGiveTheHitsOfEveryTriangleOfTheCellInCellOrder)
{
    // A wavy height field (its flat-lying triangles crowd the x and y cells),
    // and a fan of ever thinner slivers across it.
    const MeshF field = MakeHeightField(0, 0, 10, 10, 90, 90, 0,
                                        [](double x, double y) { return 3.0 + 0.4 * std::sin(1.3 * x) * std::cos(0.7 * y); });
    MeshF slivers(measures::qnUnitsFactory::Millimeters);
    for (int k = 0; k < 40; ++k)
    {
        const float w = std::ldexp(1.0f, -k / 2);
        const std::uint32_t b = static_cast<std::uint32_t>(slivers.GetPoints().size());
        slivers.GetPoints().push_back(P3f(0.1f * static_cast<float>(k), 0.0f, 1.0f));
        slivers.GetPoints().push_back(P3f(10.0f, 10.0f - w, 5.0f));
        slivers.GetPoints().push_back(P3f(10.0f - w, 10.0f, 3.0f + w));
        slivers.GetTriangles().emplace_back(b, b + 1, b + 2, P3f());
    }
    const qnvTargetMeshMap meshes{{0, &field}, {5, &slivers}};

    // Corners, edge points and centres of the triangles exactly, the same
    // jittered by a few ulps and by 1e-4, and points beyond the grid.
    std::vector<P3f> points;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> ulps(-3, 3);
    std::uniform_real_distribution<float> off(-1e-4f, 1e-4f), wide(-2.0f, 12.0f);
    for (const MeshF* mesh : {&field, static_cast<const MeshF*>(&slivers)})
        for (std::size_t t = 0; t < mesh->GetNumberOfTriangles(); t += mesh == &field ? 7 : 1)
        {
            const P3f a = mesh->GetTriangleVertex(t, 0), b = mesh->GetTriangleVertex(t, 1), c = mesh->GetTriangleVertex(t, 2);
            for (const P3f& base : {a, (a + b) * 0.5f, (a + b + c) * (1.0f / 3.0f)})
            {
                points.push_back(base);
                P3f n = base;
                for (int k = 0; k < 3; ++k)
                    for (int step = ulps(random); step != 0; step += step > 0 ? -1 : 1)
                        n[k] = std::nextafter(n[k], step > 0 ? 1e30f : -1e30f);
                points.push_back(n);
                points.emplace_back(base.x + off(random), base.y + off(random), base.z + off(random));
                // Just beside the edges at several scales, where the lists' bounds lie.
                for (const float scale : {1e-6f, 1e-5f, 1e-3f, 1e-2f})
                    points.emplace_back(base.x + scale * 1e4f * off(random), base.y + scale * 1e4f * off(random),
                                        base.z + scale * 1e4f * off(random));
            }
        }
    for (int k = 0; k < 2000; ++k)
        points.emplace_back(wide(random), wide(random), wide(random) * 0.5f);

    const qnvPointInMeshTester tester(meshes);
    EXPECT_GT(CompareWithTwin(tester.GetXIntersector(), meshes, points), 1000);
    EXPECT_GT(CompareWithTwin(tester.GetYIntersector(), meshes, points), 1000);
    EXPECT_GT(CompareWithTwin(tester.GetZIntersector(), meshes, points), 1000);
    EXPECT_GT(CompareWithTwin(qnvMeshRayIntersector<Ardeval::RAY_MINUS_Z>(meshes), meshes, points), 1000);
}
} // namespace point_in_mesh_tester_test
