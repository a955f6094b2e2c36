// Cut walls lit from the engine's own moves: a straight slot of a flat end
// mill and a helix of a ball end mill cut through the engine, rendered by
// the render manager with the engine's simulation list; and the slot's
// move paged out by the move cache, read back for the sub-volumes it
// reaches.
#include "engine/EngineCutTestSupport.h"
#include "../ScopedSettingSupport.h"
#include "../SettingsTestSupport.h"
#include "rendering/HeightFieldRenderStocks.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvWallMoveReader.h>
#include <qnArdevalCore/simulation/qnMoveCache.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace height_field_wall_moves_test
{
using namespace enginecuttest;
using Ardeval::qnvEngineDebug;
using Ardeval::qnvHeightFieldRenderManager;
using settingstest::ScopedSetting;

struct Lit
{
    int horizontal = 0;
    int own = 0;
    int wrong = 0;
};

class HeightFieldWallMoves : public CutEngineTest
{
protected:
    // Every appended steep triangle of every sub-volume: its normal is the
    // expected horizontal one at its lowest vertex, or its vertices' own.
    template <class Expected> Lit Check(Expected expected)
    {
        ScopedSetting<int> serial(&qnvEngineDebug::m_TriangulateOpenMPThreads, 1);
        if (stock->GetEngineSharedData().IsNull())
            stock->SetEngineSharedData(
                misc::qnAutoPointer<Ardeval::qnvVertexDataVisualizer>(new Ardeval::qnvVertexDataVisualizer()));
        qnvHeightFieldRenderManager manager;
        manager.SetWallMoves(engine->GetSimulationList());
        manager.BeginRender(stock->GetSubVolumes()->size(), true);
        stock->MarkAllSubVolumesChanged();
        Lit lit;
        const auto& list = *stock->GetSubVolumes();
        for (std::size_t m = 0; m < list.size(); ++m)
        {
            auto& r = manager.GetRenderer(0);
            try
            {
                hfrendertest::RenderSub(r, *stock, list[m].minI, list[m].maxI, list[m].minJ, list[m].maxJ);
            }
            catch (const misc::qnException& e)
            {
                ADD_FAILURE() << misc::WideToAnsi(e.GetMessage());
                break;
            }
            for (std::size_t k = 0; k < r.GetTriangles().size(); ++k)
            {
                const auto& t = r.GetTriangles()[k];
                const auto& a = r.GetVertices()[t.v[0]];
                if (t.v[0] < r.GetVertices().GetGridCount() || a.i == 0)
                    continue;
                if (a.normal[2] != 0.0f)
                {
                    // Steep but lit by its corners' own tilted normals.
                    lit.own += std::fabs(a.normal[2]) < 0.999f ? 1 : 0;
                    continue;
                }
                const auto* low = &a;
                for (int c = 1; c < 3; ++c)
                    if (r.GetVertices()[t.v[c]].position[2] < low->position[2])
                        low = &r.GetVertices()[t.v[c]];
                const std::array<float, 2> n = expected(low->position[0], low->position[1]);
                if (std::fabs(n[0] - a.normal[0]) < 1e-3f && std::fabs(n[1] - a.normal[1]) < 1e-3f)
                    ++lit.horizontal;
                else
                    ++lit.wrong;
            }
        }
        manager.EndRender();
        manager.SetWallMoves(nullptr);
        return lit;
    }
};

TEST_F(HeightFieldWallMoves, AStraightSlotIsLitTowardsThePathAndDownhill)
{
    ScopedSetting<bool> optimisation(&qnvEngineDebug::m_NormalOptimization, true);
    MakeEngine();
    engine->Cut(At(-6, 10, 7), At(26, 10, 7));
    engine->OnSimulationEnded();
    const Lit lit = Check([](float, float y) {
        return std::array<float, 2>{0.0f, y < 10.0f ? 1.0f : -1.0f};
    });
    EXPECT_GT(lit.horizontal, 100);
    EXPECT_EQ(0, lit.wrong);
}

TEST_F(HeightFieldWallMoves, AHelixWallIsLitRadiallyTowardsItsCentre)
{
    ScopedSetting<bool> optimisation(&qnvEngineDebug::m_NormalOptimization, true);
    MakeEngine();
    // The 10 mm end mill on a full circle of radius 3 about the stock's
    // centre, 2 mm deep: a round pocket of radius 8 with a vertical wall.
    const Ardeval::qnvEngine::Point3f centre(10, 10, 8), normal(0, 0, 1);
    engine->CircularCut(At(13, 10, 8), At(7, 10, 8), centre, normal);
    engine->CircularCut(At(7, 10, 8), At(13, 10, 8), centre, normal);
    engine->OnSimulationEnded();
    int outer = 0;
    const Lit lit = Check([&](float x, float y) {
        // The pocket's wall faces its centre.
        const float dx = 10.0f - x, dy = 10.0f - y, length = std::sqrt(dx * dx + dy * dy);
        const float sign = length > 6.0f ? 1.0f : -1.0f;
        outer += length > 6.0f ? 1 : 0;
        return std::array<float, 2>{sign * dx / length, sign * dy / length};
    });
    EXPECT_GT(lit.horizontal, 100);
    EXPECT_GT(outer, 100);
    EXPECT_LT(lit.wrong, lit.horizontal / 20) << "near the arc's ends the end direction may win";
}

// A ball end mill 3 mm deep: the slot's walls are the ball's, tilted more
// than 3 degrees from vertical, and their nails carry tilted normals, so
// the walls keep their vertices' own normals instead of the path's.
TEST_F(HeightFieldWallMoves, ABallSlotsTiltedWallsKeepTheirOwnNormals)
{
    ScopedSetting<bool> optimisation(&qnvEngineDebug::m_NormalOptimization, true);
    MakeEngine();
    engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(5.0, 30.0))), 8);
    engine->Cut(At(-6, 10, 7), At(26, 10, 7));
    engine->OnSimulationEnded();
    const Lit lit = Check([](float, float y) {
        return std::array<float, 2>{0.0f, y < 10.0f ? 1.0f : -1.0f};
    });
    EXPECT_GT(lit.own, 100);
    EXPECT_EQ(0, lit.horizontal);
    EXPECT_EQ(0, lit.wrong);
}

// Every triangle group the manager hands over, vertices and indices.
class GroupRecorder : public ArdevalUtil::qnvIndexedAbstractRenderer
{
public:
    using ArdevalUtil::qnvIndexedAbstractRenderer::SetTriangles;
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t id) override { groups.erase(id); }
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvTriangleVertex* v, std::size_t count, bool,
                      const std::uint32_t* indices, std::size_t indexCount,
                      const ArdevalUtil::qnvTriangleAttributes*) override
    {
        Group& g = groups[id];
        g.vertices.assign(v, v + count);
        g.indices.assign(indices, indices + indexCount);
    }
    void SetLines(std::int32_t, const ArdevalUtil::qnvLineVertex*, std::size_t, bool, const std::uint32_t*,
                  std::size_t) override
    {
    }
    struct Group
    {
        std::vector<ArdevalUtil::qnvTriangleVertex> vertices;
        std::vector<std::uint32_t> indices;
    };
    std::map<std::int32_t, Group> groups;
};

// Move 0 filed under one box of the stock, whatever it swept.
struct FiledUnder : Ardeval::MoveCache::SweptBoxSource
{
    explicit FiledUnder(const Ardeval::MoveCache::Box& at) : box(at) {}
    Ardeval::MoveCache::Box GetSweptBox(const Ardeval::qnvMoveList&, std::int32_t) override { return box; }
    Ardeval::MoveCache::Box box;
};

struct WallLight
{
    int towardsPath = 0;
    int face = 0;
    int other = 0;
    int movedHeights = 0;
};

class HeightFieldPagedOutMove : public HeightFieldWallMoves
{
protected:
    // The slot of the first test, cut with the cache off (the 3-axis
    // stock refuses it), then its one move paged out to the folder and
    // filed under `filed` only.
    void CutSlotAndPageOut(const Ardeval::MoveCache::Box& filed)
    {
        MakeEngine();
        engine->Cut(At(-6, 10, 7), At(26, 10, 7));
        engine->OnSimulationEnded();
        ASSERT_EQ(1, MoveCount());
        caching = std::make_unique<ScopedSetting<bool>>(&qnvEngineDebug::m_MoveCache, true);
        pageSize = std::make_unique<ScopedSetting<int>>(&qnvEngineDebug::m_MoveCachePageSize, 1);
        place = std::make_unique<ScopedSetting<misc::qnstring>>(&qnvEngineDebug::m_MoveCacheTempFolder,
                                                                 misc::qnstring(folder.WPath()));
        const auto& s = stock->GetXYScalings();
        const ArdevalUtil::qnFieldCoordinateScaling z(41, kSpacing, kTop, 0.0f);
        cache = std::make_shared<Ardeval::MoveCache>(Ardeval::qnvFieldSubVolumes<int>(s[0], s[1], z, 8, 8, 8).axes,
                                                     1e-4f);
        List().moveList.SetMoveCache(cache);
        List().moveList.SetCachingMode(true);
        FiledUnder boxes(filed);
        cache->CacheMoves(List().moveList, 1, boxes, true);
        ASSERT_EQ(nullptr, List().moveList.GetMoves()[0]) << "the slot's move paged out";
    }
    void TearDown() override
    {
        if (engine)
            List().moveList.SetMoveCache(nullptr);
        cache.reset();
        HeightFieldWallMoves::TearDown();
        place.reset();
        pageSize.reset();
        caching.reset();
    }
    // Render of every sub-volume into a caller's target; each steep
    // triangle off the stock's outer walls is lit towards the slot's path
    // (horizontal, towards y = 10 from its lowest vertex, as Check), by its
    // face normal, or otherwise.
    WallLight RenderAndClassify(int threads)
    {
        ScopedSetting<int> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, threads);
        stock->SetEngineSharedData(
            misc::qnAutoPointer<Ardeval::qnvVertexDataVisualizer>(new Ardeval::qnvVertexDataVisualizer()));
        qnvHeightFieldRenderManager manager;
        manager.SetWallMoves(engine->GetSimulationList());
        manager.BeginRender(stock->GetSubVolumes()->size(), true);
        stock->MarkAllSubVolumesChanged();
        GroupRecorder target;
        Ardeval::qnvRenderProgressThrottle throttle;
        const auto& s = stock->GetXYScalings();
        const float origin[3] = {s[0].origin, s[1].origin, stock->GetFieldBox().min.z};
        const float scale[3] = {s[0].spacing, s[1].spacing, 1.0f};
        manager.Render(stock->GetSubVolumes(), *stock, origin, scale, throttle, &target);
        manager.EndRender();
        manager.SetWallMoves(nullptr);
        WallLight light;
        for (const auto& group : target.groups)
        {
            const auto& g = group.second;
            for (std::size_t k = 0; k + 2 < g.indices.size(); k += 3)
            {
                const ArdevalUtil::qnvTriangleVertex* v[3] = {&g.vertices[g.indices[k]], &g.vertices[g.indices[k + 1]],
                                                              &g.vertices[g.indices[k + 2]]};
                float low = 1e9f, high = -1e9f;
                bool outer[4] = {true, true, true, true};
                for (const auto* p : v)
                {
                    low = std::min(low, p->position[2]);
                    high = std::max(high, p->position[2]);
                    outer[0] = outer[0] && p->position[0] == 0.0f;
                    outer[1] = outer[1] && p->position[0] == kSize;
                    outer[2] = outer[2] && p->position[1] == 0.0f;
                    outer[3] = outer[3] && p->position[1] == kSize;
                }
                if (high - low < 1.0f || outer[0] || outer[1] || outer[2] || outer[3])
                    continue;
                const float* n = v[0]->normal;
                const auto* lowest = v[0];
                for (const auto* p : v)
                    if (p->position[2] < lowest->position[2])
                        lowest = p;
                const std::array<double, 3> f = hfrendertest::Cross(v[0]->position, v[1]->position, v[2]->position);
                const double length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
                if (n[2] == 0.0f && n[0] == 0.0f && std::fabs(n[1]) == 1.0f &&
                    n[1] == (lowest->position[1] < 10.0f ? 1.0f : -1.0f))
                    ++light.towardsPath;
                else if (std::fabs(std::fabs(f[0] * n[0] + f[1] * n[1] + f[2] * n[2]) / length - 1.0) < 1e-4)
                    ++light.face;
                else
                    ++light.other;
                // Heights as the nails give them.
                for (const auto* p : v)
                {
                    const int i = int(std::lround(p->position[0] / kSpacing)),
                              j = int(std::lround(p->position[1] / kSpacing));
                    const float h = stock->GetNailHeight(i, j);
                    if (p->position[2] != h && p->position[2] != 0.0f)
                        ++light.movedHeights;
                }
            }
        }
        return light;
    }

    // Serial and parallel: every wall lit towards the path, or every wall
    // by its face normal; the heights as the nails give them either way.
    void ExpectWalls(bool lit)
    {
        for (int threads : {1, 4})
        {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            const WallLight light = RenderAndClassify(threads);
            EXPECT_GT(lit ? light.towardsPath : light.face, 100);
            EXPECT_EQ(0, lit ? light.face : light.towardsPath);
            EXPECT_EQ(0, light.other);
            EXPECT_EQ(0, light.movedHeights);
        }
    }

    settingstest::TempFolder folder;
    std::unique_ptr<ScopedSetting<bool>> caching;
    std::unique_ptr<ScopedSetting<int>> pageSize;
    std::unique_ptr<ScopedSetting<misc::qnstring>> place;
    std::shared_ptr<Ardeval::MoveCache> cache;
};

TEST_F(HeightFieldPagedOutMove, IsReadBackForTheSubVolumesItReaches)
{
    const ScopedSetting<bool> optimisation(&qnvEngineDebug::m_NormalOptimization, true);
    CutSlotAndPageOut(Ardeval::MoveCache::Box(Point(0, 0, 0), Point(kSize, kSize, kTop)));
    ASSERT_FALSE(HasFatalFailure());
    ExpectWalls(true);
}

// Filed under the far corner only: the sub-volumes along the walls cannot
// have the move, and their walls keep the face normal.
TEST_F(HeightFieldPagedOutMove, ThatCannotBeHadLeavesTheFaceNormalAndTheHeights)
{
    const ScopedSetting<bool> optimisation(&qnvEngineDebug::m_NormalOptimization, true);
    CutSlotAndPageOut(Ardeval::MoveCache::Box(Point(19.5f, 19.5f, 9.5f), Point(kSize, kSize, kTop)));
    ASSERT_FALSE(HasFatalFailure());
    ExpectWalls(false);
}
} // namespace height_field_wall_moves_test
