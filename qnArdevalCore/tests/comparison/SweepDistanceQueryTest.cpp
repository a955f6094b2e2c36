// The sweep-distance query on the groove of a ball end mill: moves without
// motion, the caches (one motion per move, one tool per tool id, the first
// growth's reserve), the exact normal of points on the groove's wall, and
// the joined neighbour of a hit at a move's start or end.
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/comparison/SweepDistanceQuery.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <sweepdist/SweepDist/KombiniertesWerkzeug.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace sweep_distance_query_test
{
using Query = Ardeval::SweepDistAdapter::SweepDistanceQuery;
using nailneighbourtest::Point;

// A 10 mm ball, tip from (5, 5, 8) to (25, 5, 8), then a helix move of the same tool.
class SweepDistanceQuery : public ::testing::Test
{
protected:
    SweepDistanceQuery() : scene(3, Point(0, 0, 0), Point(30, 10, 10), 0.5f)
    {
        scene.Cut(nailneighbourtest::Cutter::Ball, 5.0,
                  {{nailneighbourtest::FrameAt(5, 5, 8), nailneighbourtest::FrameAt(25, 5, 8)}});
        list.reset(new Ardeval::qnvSimulationList(*scene.engine->GetSimulationList()));
        const Ardeval::qnvToolTrace& trace = *list->moveList.GetMoveUnsafe(0).GetTrace();
        const Ardeval::qnvTwoPointHelixToolTrace helix(trace.GetStartFrame(), trace.GetEndFrame(),
                                                       cadcam::qnTPoint3d<float>(15, 5, 8),
                                                       cadcam::qnTPoint3d<float>(0, 0, 1));
        list->moveList.AppendMove(helix, list->moveList.GetMoveUnsafe(0).GetParameters());
        view.reset(new Ardeval::qnvMoveListView(*list, Ardeval::qnvLocalMoveList::Region()));
    }
    nailneighbourtest::CutScene scene;
    std::unique_ptr<Ardeval::qnvSimulationList> list;
    std::unique_ptr<Ardeval::qnvMoveListView> view;
    Query query;
};

TEST_F(SweepDistanceQuery, MovesWithoutMotion)
{
    float normal[3] = {0.0f, 0.6f, 0.8f};
    const float point[3] = {15.0f, 5.0f, 8.0f};
    EXPECT_EQ(-6, query.EnhanceNormal(*view, 1, point, normal)) << "the helix";
    EXPECT_EQ(0.6f, normal[1]);
    EXPECT_EQ(0.8f, normal[2]);
    EXPECT_EQ(1u, query.GetMotionBuildCount());
    EXPECT_EQ(0u, query.GetToolBuildCount()) << "no tool for a move without motion";

    Query fresh;
    EXPECT_EQ(-6, fresh.EnhanceNormal(*view, 2, point, normal)) << "the index of the move count";
    EXPECT_EQ(-6, fresh.EnhanceNormal(*view, -1, point, normal));
    EXPECT_EQ(0u, fresh.GetMotionBuildCount());
    EXPECT_EQ(0u, fresh.GetMotionCacheCapacity()) << "nothing grown";
    EXPECT_EQ(nullptr, fresh.GetMotion(*view, 1));
    EXPECT_GE(fresh.GetMotionCacheCapacity(), 16384u) << "the first growth reserves";
}

TEST_F(SweepDistanceQuery, MotionAndToolBuiltOnce)
{
    const double p[3] = {15, 5, 7}, d[3] = {0, 0, 1};
    double t = 0, distance = 0, n[3], hit[3];
    std::int32_t element = -9;
    ASSERT_TRUE(query.Query(*view, 0, p, d, 1e30, t, distance, n, hit, element));
    EXPECT_GE(element, 0);
    ASSERT_TRUE(query.Query(*view, 0, p, d, 1e30, t, distance, n, hit, element));
    EXPECT_EQ(1u, query.GetMotionBuildCount());
    EXPECT_EQ(1u, query.GetToolBuildCount());
    EXPECT_FALSE(query.GetCombinedTool(*view, 1).IsNull()) << "the helix shares the tool id";
    EXPECT_EQ(1u, query.GetToolBuildCount());
    EXPECT_TRUE(query.GetCombinedTool(*view, 2).IsNull());
}

// A behaviour whose first flags differ from the cached tool's gets a tool
// built for it, every time, and the cached one stays.
TEST_F(SweepDistanceQuery, DifferingBehaviourIsBuiltAndNotCached)
{
    const Query::ToolPointer first = query.GetCombinedTool(*view, 0);
    ASSERT_FALSE(first.IsNull());
    const std::int32_t toolId = scene.engine->GetSimulationList()->tools.GetToolEntryOfMove(
        list->moveList.GetMoveUnsafe(0).GetParameters()).uniqueId;
    ArdevalUtil::qnvToolBehavior changed = list->additionalToolData.GetToolBehavior(0, toolId);
    changed.Shaft.RemovesMaterial = !changed.Shaft.RemovesMaterial;
    list->additionalToolData.SetToolBehavior(1, toolId, changed);
    EXPECT_EQ(1u, query.GetToolBuildCount());
    query.GetCombinedTool(*view, 1);
    query.GetCombinedTool(*view, 1);
    EXPECT_EQ(3u, query.GetToolBuildCount()) << "built anew each time";
    EXPECT_EQ(first.Get(), query.GetCombinedTool(*view, 0).Get()) << "the first stays cached";
    EXPECT_EQ(3u, query.GetToolBuildCount());
}

// Points on the groove's wall: the exact normal points from the point to
// the ball centre's path (y = 5, z = 13), whatever normal came in.
TEST_F(SweepDistanceQuery, ExactNormalsOnTheWall)
{
    for (double degrees : {0.0, 15.0, 30.0, -40.0})
    {
        SCOPED_TRACE(degrees);
        const double a = degrees * 3.14159265358979323846 / 180.0;
        const float point[3] = {15.0f, static_cast<float>(5.0 + 5.0 * std::sin(a)),
                                static_cast<float>(13.0 - 5.0 * std::cos(a))};
        float normal[3] = {0.0f, 0.0f, 1.0f};
        ASSERT_GE(query.EnhanceNormal(*view, 0, point, normal), 0);
        EXPECT_NEAR(0.0, normal[0], 1e-3);
        EXPECT_NEAR(-std::sin(a), normal[1], 1e-3);
        EXPECT_NEAR(std::cos(a), normal[2], 1e-3);
    }
}
// "SweepDistMoveRange" is 1 by default: a hit at the end of a move is tried
// on the next move when that one starts where it ends, with the same tool.
TEST_F(SweepDistanceQuery, HitAtTheEndTriesTheJoinedNextMove)
{
    const Ardeval::qnvAdditionalMoveParameters parameters = list->moveList.GetMoveUnsafe(0).GetParameters();
    const auto add = [&](float x0, float y0, float x1, float y1) {
        Ardeval::qnvToolTrace::Frame start = list->moveList.GetMoveUnsafe(0).GetTrace()->GetStartFrame(), end = start;
        start.position = Point(x0, y0, 8.0f);
        end.position = Point(x1, y1, 8.0f);
        list->moveList.AppendMove(Ardeval::qnvGeneralLinearToolTrace(start, end), parameters);
    };
    add(25, 5, 25, 9); // 2
    add(25, 9, 20, 9); // 3, joined to 2
    add(2, 5, 2, 9);   // 4, starts elsewhere
    view.reset(new Ardeval::qnvMoveListView(*list, Ardeval::qnvLocalMoveList::Region()));
    float normal[3] = {0.0f, 1.0f, 0.0f};
    const float beyondTwo[3] = {25.0f, 11.0f, 12.0f};
    ASSERT_GE(query.EnhanceNormal(*view, 2, beyondTwo, normal), 0);
    EXPECT_EQ(1u, query.GetNeighbourQueryCount()) << "move 3 starts where move 2 ends";
    const float beyondThree[3] = {17.0f, 9.0f, 12.0f};
    float other[3] = {-1.0f, 0.0f, 0.0f};
    ASSERT_GE(query.EnhanceNormal(*view, 3, beyondThree, other), 0);
    EXPECT_EQ(1u, query.GetNeighbourQueryCount()) << "move 4 starts elsewhere";
    for (const float* n : {normal, other})
        EXPECT_NEAR(1.0, std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1e-4) << "the tool's unit normal";
}
} // namespace sweep_distance_query_test

namespace sweep_distance_query_test
{
// A hit at the start of move 3, which starts where move 2 ends.
class SweepDistanceQueryAtAStart : public SweepDistanceQuery
{
protected:
    void SetUp() override
    {
        const Ardeval::qnvAdditionalMoveParameters parameters = list->moveList.GetMoveUnsafe(0).GetParameters();
        const auto add = [&](float x0, float y0, float x1, float y1) {
            Ardeval::qnvToolTrace::Frame start = list->moveList.GetMoveUnsafe(0).GetTrace()->GetStartFrame(),
                                         end = start;
            start.position = Point(x0, y0, 8.0f);
            end.position = Point(x1, y1, 8.0f);
            list->moveList.AppendMove(Ardeval::qnvGeneralLinearToolTrace(start, end), parameters);
        };
        add(25, 5, 25, 9); // 2
        add(25, 9, 20, 9); // 3, joined to 2
        view.reset(new Ardeval::qnvMoveListView(*list, Ardeval::qnvLocalMoveList::Region()));
    }
    // The ray along -x from beyond the ball at move 3's start meets it at t = 0.
    std::int32_t EnhanceAtTheStart(Query& q)
    {
        const float point[3] = {32.0f, 9.0f, 13.0f};
        float normal[3] = {1.0f, 0.0f, 0.0f};
        return q.EnhanceNormal(*view, 3, point, normal);
    }
};

TEST_F(SweepDistanceQueryAtAStart, RetriedOnThePreviousMoveByDefault)
{
    ASSERT_GT(Ardeval::qnvEngineDebug::GetInstance()->m_SweepDistMoveRange.value, 0);
    ASSERT_GE(EnhanceAtTheStart(query), 0);
    EXPECT_EQ(1u, query.GetNeighbourQueryCount()) << "move 2 ends where move 3 starts";
}

// "SweepDistMoveRange" is read once per process: the case runs in a process
// of its own (the binary started again for it).
TEST_F(SweepDistanceQueryAtAStart, NotRetriedWithMoveRangeZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Ardeval::qnvEngineDebug::GetInstance()->m_SweepDistMoveRange.value = 0;
            Query fresh;
            const std::int32_t result = EnhanceAtTheStart(fresh);
            std::exit(result >= 0 && fresh.GetNeighbourQueryCount() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace sweep_distance_query_test
