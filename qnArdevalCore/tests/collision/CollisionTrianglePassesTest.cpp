// The two triangle passes of a collision-mesh check: when the surface pass
// runs, its maps' one reservation, which nails it marks as crossed by the
// material surface, the second pass after pending cuts, and the debug
// drawing of the walk.
#include "../ScopedSettingSupport.h"
#include "../TargetMeshTestSupport.h"
#include "TriangleCheckTestSupport.h"

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace collision_triangle_passes_test
{
using Ardeval::qnvMeshCollisionChecker;
using targetmeshtest::MeshF;
using targetmeshtest::P3d;
using targetmeshtest::P3f;
using Frame = MATH::Frame<float>;
using Q = MATH::Quaternion<float>;

namespace
{
qnvMeshCollisionChecker::Mesh Cube()
{
    return qnvMeshCollisionChecker::Mesh(new MeshF(targetmeshtest::MakeBox(P3d(-1, -1, -1), P3d(1, 1, 1), 2)));
}

Frame Above(float x, float y, float gap)
{
    return Frame(P3f(x, y, 3.0f + gap), Q(1, 0, 0, 0));
}

Ardeval::qnvCollisionQuery Query(bool point)
{
    Ardeval::qnvCollisionQuery::Request request;
    request.wantsCollisionPoint = point;
    return Ardeval::qnvCollisionQuery(request, nullptr, nullptr);
}

// The triangle stock of the other tests, with one cut held back until the
// next flush, as an intersector holds buffered cuts.
class PendingCutStock : public Ardeval::qnvExtFieldWorkpiece
{
public:
    PendingCutStock()
    {
        SetDirectionMode(true);
        InitializeFromGeometry(Ardeval::qnvInitStockCube(P3f(0, 0, 0), P3f(10, 10, 2)), 0.0f, Box(), 0.1f, Box());
    }
    bool FlushPendingCuts() override
    {
        ++flushes;
        const bool changed = qnvExtFieldWorkpiece::FlushPendingCuts();
        if (!pending)
            return changed;
        pending = false;
        stocktest::CutBox(*this, lo, hi);
        return true;
    }

    bool pending = false;
    P3f lo, hi;
    int flushes = 0;
};

// Whether every corner lies on the surface of the cube of side 2 about `centre`.
bool OnCube(const P3f (&corners)[3], const P3f& centre)
{
    for (const P3f& p : corners)
    {
        const float m = std::max({std::fabs(p.x - centre.x), std::fabs(p.y - centre.y), std::fabs(p.z - centre.z)});
        if (std::fabs(m - 1.0f) > 1e-4f)
            return false;
    }
    return true;
}

std::size_t MarkedNails(const qnvMeshCollisionChecker& checker, int direction)
{
    std::size_t n = 0;
    for (const auto& block : checker.GetSurfaceCells(direction))
        n += block.second.size();
    return n;
}
} // namespace

// The cube 0.25 beside and above the stock's edge at x = 10, z = 2: its
// grown box holds material at the edge, 0.35 away from the cube.
class CollisionTrianglePasses : public testing::Test
{
protected:
    triangle_check_test_support::Stock s;
    std::vector<Ardeval::MeshCollisionRecord> records;
    qnvMeshCollisionChecker checker;
    settingstest::ScopedSetting<int> distanceMode{&Ardeval::qnvEngineDebug::m_CollisionMeshMode, 1};

    void CheckBesideTheEdge(float level)
    {
        const std::int32_t id = checker.AddMesh(Cube(), {level});
        checker.MoveMesh(id, Frame(P3f(11.25f, 5.0f, 3.25f), Q(1, 0, 0, 0)));
        checker.CheckMeshes(s.stock, records, Query(false));
    }
};

TEST_F(CollisionTrianglePasses, TheSurfaceMapsAreReservedOncePerLife)
{
    CheckBesideTheEdge(0.3f);
    EXPECT_TRUE(records.empty());
    ASSERT_TRUE(checker.AreSurfaceCellsReserved());
    for (int d = 0; d < 3; ++d)
    {
        SCOPED_TRACE(d);
        const Ardeval::qnvListSurface& surface = s.stock.GetSurface(d);
        EXPECT_GE(double(checker.GetSurfaceCells(d).bucket_count()),
                  0.05 * surface.GetCountU() * surface.GetCountV());
    }
    checker.Reset();
    EXPECT_FALSE(checker.AreSurfaceCellsReserved());
}

TEST_F(CollisionTrianglePasses, OnlyBorderAndDifferingNailsAreMarked)
{
    CheckBesideTheEdge(0.3f);
    // The z nails inside the edge all hold [0, 2]: only the last material
    // column, beside the empty border one, is marked.
    const Ardeval::qnvListSurface& z = s.stock.GetSurface(2);
    EXPECT_GT(MarkedNails(checker, 2), 0u);
    for (const auto& block : checker.GetSurfaceCells(2))
        for (const auto& nail : block.second)
            EXPECT_GE(nail.first + 2, z.GetCountU()) << "nail " << nail.first << ", " << nail.second;
    // Nearer than the level: the distance test finds the edge.
    CheckBesideTheEdge(0.6f);
    EXPECT_EQ(records.size(), 1u);
}
TEST_F(CollisionTrianglePasses, AQuickHitThatSatisfiesTheQueryEndsTheCheck)
{
    checker.MoveMesh(checker.AddMesh(Cube(), {0.5f}), Above(5, 5, -0.5f));
    checker.CheckMeshes(s.stock, records, Query(false));
    EXPECT_EQ(records.size(), 1u);
    EXPECT_FALSE(checker.AreSurfaceCellsReserved()) << "no surface pass";
}

// A query that still wants its point after the quick pass's hit (the
// distance test records none) goes on to the surface pass, which finds no
// contact for the cube 0.4 over the flat top; the quick pass's violation stands.
TEST_F(CollisionTrianglePasses, AQuickHitStandsWhenTheSurfacePassFindsNoMore)
{
    for (const int mode : {0, 1})
        for (const bool point : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (point ? ", point" : ""));
            const settingstest::ScopedSetting<int> setting(&Ardeval::qnvEngineDebug::m_CollisionMeshMode, mode);
            qnvMeshCollisionChecker local;
            local.MoveMesh(local.AddMesh(Cube(), {0.5f}), Above(5, 5, 0.4f));
            local.CheckMeshes(s.stock, records, Query(point));
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(0.5f, records.front().safetyDistance);
            // Only the distance test leaves the point wanted and runs the surface pass.
            EXPECT_EQ(mode == 1 && point, local.AreSurfaceCellsReserved());
        }
}

// A hit found before the stock's pending cuts were applied is checked once
// more on the flushed stock: in the quick pass (the cube sunk into the top),
// and in the surface pass (the cube over the stock's edge, diagonally 0.28
// away, which the projection of the quick pass does not see and the true
// distance of the surface pass does). The held-back cut takes the material
// away: nothing is left, and the quick pass's miss hands on to the surface pass.
TEST_F(CollisionTrianglePasses, AHitBeforePendingCutsIsCheckedAgainOnTheFlushedStock)
{
    struct Case
    {
        const char* name;
        int mode;
        P3f position;
        float level;
        P3f cutLo, cutHi;
        bool surfacePass;
    };
    const Case cases[] = {
        {"quick pass", 1, P3f(5.0f, 5.0f, 2.5f), 0.5f, P3f(3, 3, -1), P3f(7, 7, 3), false},
        {"surface pass", 0, P3f(11.2f, 5.0f, 3.2f), 0.5f, P3f(8.5f, 3, -1), P3f(11, 7, 3), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const settingstest::ScopedSetting<int> mode(&Ardeval::qnvEngineDebug::m_CollisionMeshMode, c.mode);
        for (const bool pending : {false, true})
        {
            SCOPED_TRACE(pending ? "a cut pending" : "nothing pending");
            PendingCutStock stock;
            stock.flushes = 0;
            stock.pending = pending;
            stock.lo = c.cutLo;
            stock.hi = c.cutHi;
            qnvMeshCollisionChecker local;
            const std::int32_t id = local.AddMesh(Cube(), {c.level});
            local.MoveMesh(id, Frame(c.position, Q(1, 0, 0, 0)));
            local.CheckMeshes(stock, records, Query(false));
            EXPECT_EQ(c.surfacePass || pending, local.AreSurfaceCellsReserved());
            EXPECT_EQ(1, stock.flushes) << "asked once, after the first hit";
            EXPECT_EQ(pending ? 0u : 1u, records.size());
            EXPECT_FALSE(stock.pending);
        }
    }
}

// With "DebugCollisionMesh" the walk draws every triangle it takes: as it is
// taken, white in mesh coordinates, then orange (1, 0.5, 0) once carried into the
// stock and tested, pink (1, 0, 0.5) when its box misses the search box, or
// black where the sorted walk stops. Drawing changes neither the answer nor
// the tests.
TEST_F(CollisionTrianglePasses, TheWalkDrawsEveryTriangleItTakes)
{
    using Colour = Ardeval::DebugDrawColor;
    const Colour orange = {1.0f, 0.5f, 0.0f, 1.0f}, pink = {1.0f, 0.0f, 0.5f, 1.0f}, black = {0.0f, 0.0f, 0.0f, 1.0f},
                 white = {1.0f, 1.0f, 1.0f, 1.0f};
    const auto group = [] { return &Ardeval::GetDebugDrawGroup(L"qnvMeshCollisionChecker"); };
    // The level checks' own lines: the overlap and stock box edges, the direction.
    const std::size_t levelCheckLines = 12 + 12 + 1;
    struct Case
    {
        const char* name;
        P3f position;
        float level;
        std::size_t records;
    };
    const Case cases[] = {
        {"sunk into the top", P3f(5.0f, 5.0f, 2.5f), 0.5f, 1},
        {"beside the edge", P3f(11.25f, 5.0f, 3.25f), 0.3f, 0},
        {"near the edge", P3f(11.25f, 5.0f, 3.25f), 0.6f, 1},
    };
    std::size_t missedAll = 0, stopsAll = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::uint64_t tests[2] = {0, 0};
        std::size_t found[2] = {0, 0};
        for (const bool draw : {false, true})
        {
            settingstest::ScopedSetting<bool> debug(&Ardeval::qnvEngineDebug::m_DebugCollisionMesh, draw);
            Ardeval::RemoveDebugDrawGroup(L"qnvMeshCollisionChecker");
            qnvMeshCollisionChecker local;
            const std::int32_t id = local.AddMesh(Cube(), {c.level});
            local.MoveMesh(id, Frame(c.position, Q(1, 0, 0, 0)));
            local.CheckMeshes(s.stock, records, Query(false));
            tests[draw] = local.GetTriangleTestCount();
            found[draw] = records.size();
            const auto lines = group()->GetLines();
            if (!draw)
            {
                EXPECT_TRUE(lines.empty());
                continue;
            }
            // After the level check's lines, two triangles (three lines each) per
            // triangle taken: as taken, then its outcome.
            ASSERT_GE(lines.size(), levelCheckLines);
            const std::size_t walked = lines.size() - levelCheckLines;
            ASSERT_EQ(0u, walked % 6);
            std::size_t tested = 0, missed = 0, stops = 0;
            for (std::size_t k = levelCheckLines; k < lines.size(); k += 6)
            {
                SCOPED_TRACE(k);
                for (std::size_t e = 1; e < 6; ++e)
                    ASSERT_TRUE(lines[k + e].color == lines[k + (e < 3 ? 0 : 3)].color);
                const P3f taken[3] = {lines[k].first, lines[k + 1].first, lines[k + 2].first};
                const P3f outcome[3] = {lines[k + 3].first, lines[k + 4].first, lines[k + 5].first};
                EXPECT_EQ(white, lines[k].color);
                EXPECT_TRUE(OnCube(taken, P3f(0, 0, 0))) << "taken in mesh coordinates";
                const Colour& colour = lines[k + 3].color;
                ASSERT_TRUE(colour == orange || colour == pink || colour == black);
                EXPECT_LT(stops, 1u) << "nothing after the stop";
                // Tested: the same triangle carried into the stock; else where it was taken.
                const P3f shift = colour == orange ? c.position : P3f(0, 0, 0);
                for (int v = 0; v < 3; ++v)
                    EXPECT_NEAR(0.0f, (outcome[v] - (taken[v] + shift)).GetLength(), 1e-5f) << "corner " << v;
                tested += colour == orange ? 1 : 0;
                missed += colour == pink ? 1 : 0;
                stops += colour == black ? 1 : 0;
            }
            EXPECT_GT(tested, 0u);
            missedAll += missed;
            stopsAll += stops;
            // The surface pass tests the quick pass's candidates once more.
            const bool surface = local.AreSurfaceCellsReserved();
            EXPECT_EQ(tests[1], surface ? 2 * tested : tested);
        }
        EXPECT_EQ(tests[0], tests[1]);
        EXPECT_EQ(found[0], found[1]);
        EXPECT_EQ(c.records, found[1]);
    }
    EXPECT_GT(missedAll, 0u);
    EXPECT_GT(stopsAll, 0u);
    Ardeval::RemoveDebugDrawGroup(L"qnvMeshCollisionChecker");
}

} // namespace collision_triangle_passes_test
