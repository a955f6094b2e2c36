// The border nails of refined cells on the engine stock: two neighbours of
// one job share their face's nails through the store, a cut erases the cut
// cell's entries so that a later pass restores nothing stale, and a task
// whose lower neighbour is no task of the pass runs at once.
#include "EngineTestSupport.h"
#include "engine/RefineSceneSupport.h"

#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/StockRefineResimulator.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvBorderNailStore.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/simulation/StockRefineSelection.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace stock_refine_borders_test
{
using namespace Ardeval;

constexpr std::int32_t kEdge = 16;
// The refined core of a full cell at factor 2 starts at the edge and holds 32 nails.
constexpr std::int32_t kCoreBegin = kEdge;
constexpr std::int32_t kCoreCount = 2 * kEdge;
constexpr std::uint8_t kMark = 77;

// 41 nails per axis, cells of 16; the zigzag at z = 12 crosses the face
// x = 8 between the cells (0, 1, 1) and (1, 1, 1).
struct BorderScene
{
    BorderScene()
        : engine(std::make_unique<qnvEngine>()), stock(refinetest::MakeStock(20.0f, 0.5f)),
          layout(refinetest::MakeLayout(*stock, kEdge)), list(std::make_shared<qnvSimulationList>())
    {
        list->AppendTool(refinetest::BallTool(2.0));
        refinetest::AppendZigzag(*list, 2.0f, 18.0f, 6.0f, 16.0f, 1.5f, 12.0f);
        refinetest::CutPlainly(*stock, *list, refinetest::AllMoves(*list), 0.01f);
        map = std::make_shared<qnvSubVolumeMoveMap>(layout, refinetest::SweptBallBoxes(*list, 2.0f), 0.0f);
        Resimulator().SetTaskInputsForTesting(engine.get(), stock.get(), layout, list, map);
        Resimulator().SetRefinedStockObserverForTesting(
            [this](const RefineTask& task, qnvExtFieldWorkpiece& refined) { Observe(task, refined); });
    }
    ~BorderScene() { Resimulator().SetRefinedStockObserverForTesting(nullptr); }
    StockRefineResimulator& Resimulator() { return engine->GetStockRefine()->GetResimulator(); }
    static RefineTask Task(std::int32_t x, std::int32_t mask)
    {
        RefineTask t;
        t.x = x;
        t.y = 1;
        t.z = 1;
        t.factor = 2;
        t.flatFaceMask = mask;
        return t;
    }
    void Run(std::vector<RefineTask> tasks)
    {
        RefineStatistics statistics;
        Resimulator().RunTasks(tasks, statistics);
        EXPECT_EQ(std::int32_t(tasks.size()), statistics.tasksFinished);
    }
    // The y and z nails of the refined stock at x index `at`, over the
    // widened core range along the run axis.
    static std::vector<qnvSurfaceElementList> FaceNails(qnvExtFieldWorkpiece& refined, std::int32_t at,
                                                        bool mark)
    {
        std::vector<qnvSurfaceElementList> out;
        for (const int i : {1, 2})
            for (std::int32_t j = kCoreBegin; j < kCoreBegin + kCoreCount + 1; ++j)
            {
                // Y nails: first axis z, second x; Z nails: first x, second y.
                const int u = i == 1 ? j : at, v = i == 1 ? at : j;
                qnvListSurface& s = refined.GetSurface(i);
                if (mark)
                    for (qnvSurfaceElement& e : *s.GetNailForWrite(u, v))
                        e.vertexData.flag2 = kMark;
                out.push_back(*s.GetNail(u, v));
            }
        return out;
    }
    void Observe(const RefineTask& task, qnvExtFieldWorkpiece& refined)
    {
        const std::lock_guard<std::mutex> guard(mutex);
        // The first cell's high border is marked before it is stored.
        if (task.x == 0)
            high = FaceNails(refined, kCoreBegin + kCoreCount, true);
        else
            low = FaceNails(refined, kCoreBegin, false);
    }
    BorderNailStore& Store() { return stock->GetRenderManager().GetBorderNailStore(); }

    std::unique_ptr<qnvEngine> engine;
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
    SubVolumeLayout layout;
    std::shared_ptr<qnvSimulationList> list;
    std::shared_ptr<qnvSubVolumeMoveMap> map;
    std::mutex mutex;
    std::vector<qnvSurfaceElementList> high, low;
};

std::size_t MarkedElements(const std::vector<qnvSurfaceElementList>& nails)
{
    std::size_t n = 0;
    for (const qnvSurfaceElementList& nail : nails)
        for (const qnvSurfaceElement& e : nail)
            n += e.vertexData.flag2 == kMark ? 1 : 0;
    return n;
}

std::size_t Elements(const std::vector<qnvSurfaceElementList>& nails)
{
    std::size_t n = 0;
    for (const qnvSurfaceElementList& nail : nails)
        n += nail.size();
    return n;
}

BorderNailKey Key(std::int32_t x, std::int32_t i, std::int32_t r)
{
    BorderNailKey k;
    k.cell[0] = x;
    k.cell[1] = 1;
    k.cell[2] = 1;
    k.nailDirection = i;
    k.runDirection = r;
    return k;
}

class StockRefineBorders : public enginetest::EngineTest
{
};

TEST_F(StockRefineBorders, NeighboursOfOneJobShareTheNailsOfTheirFace)
{
    BorderScene scene;
    // The upper neighbour comes first in the list and waits for the lower.
    scene.Run({BorderScene::Task(1, 1), BorderScene::Task(0, 0)});
    ASSERT_EQ(2u * (kCoreCount + 1), scene.high.size());
    ASSERT_EQ(scene.high.size(), scene.low.size());
    EXPECT_GT(Elements(scene.high), 100u) << "the cut crosses the face";
    EXPECT_EQ(Elements(scene.high), MarkedElements(scene.low)) << "every element came from the store";
    for (std::size_t n = 0; n < scene.high.size(); ++n)
    {
        const qnvSurfaceElementList &a = scene.high[n], &b = scene.low[n];
        ASSERT_EQ(a.size(), b.size()) << n;
        for (std::size_t e = 0; e < a.size(); ++e)
        {
            const qnvVertexData &p = a[e].vertexData, &q = b[e].vertexData;
            EXPECT_EQ(a[e].height, b[e].height);
            EXPECT_EQ(p.stamp, q.stamp);
            EXPECT_EQ(0, std::memcmp(p.normal, q.normal, sizeof p.normal));
            EXPECT_EQ(p.flag0, q.flag0);
            EXPECT_EQ(p.flag1, q.flag1);
            EXPECT_EQ(p.flag2, q.flag2);
            EXPECT_EQ(-1, q.deviation);
            EXPECT_EQ(-1, q.chunkId);
            EXPECT_EQ(0u, b[e].GetUserValue());
        }
    }
    for (const std::int32_t x : {0, 1})
        EXPECT_TRUE(HasBorderEntry(scene.Store(), Key(x, 1, 2)) &&
                    HasBorderEntry(scene.Store(), Key(x, 2, 1)));
}

TEST_F(StockRefineBorders, ACutErasesTheCellsEntriesAndTheNextPassRestoresNothingStale)
{
    BorderScene scene;
    scene.Run({BorderScene::Task(0, 0), BorderScene::Task(1, 1)});
    ASSERT_GT(MarkedElements(scene.low), 0u);
    // A cut inside the first cell only.
    scene.stock->GetRenderManager().InvalidateSubVolumesInBox(
        qnvExtFieldRenderManager::Box(cadcam::qnTPoint3d<float>(2, 9, 9),
                                      cadcam::qnTPoint3d<float>(5, 12, 12)),
        true);
    for (std::int32_t i = 0; i < 3; ++i)
        for (const std::int32_t r : {(i + 1) % 3, (i + 2) % 3})
        {
            EXPECT_FALSE(HasBorderEntry(scene.Store(), Key(0, i, r)));
            EXPECT_TRUE(HasBorderEntry(scene.Store(), Key(1, i, r))) << "the neighbour keeps its own";
        }
    EXPECT_FALSE(AllBorderEntriesMatch(2, {1, 1, 1}, 0, scene.Store()));
    // The second cell alone: its lower neighbour is no task of the pass, it
    // runs at once, and keeps its own nails.
    scene.low.clear();
    scene.Run({BorderScene::Task(1, 1)});
    ASSERT_EQ(2u * (kCoreCount + 1), scene.low.size());
    EXPECT_GT(Elements(scene.low), 100u);
    EXPECT_EQ(0u, MarkedElements(scene.low));
}

TEST_F(StockRefineBorders, ATaskWhoseLowerNeighbourIsNoTaskOfThePassRunsAtOnce)
{
    BorderScene scene;
    scene.Run({BorderScene::Task(1, 1)});
    EXPECT_EQ(0u, MarkedElements(scene.low));
    EXPECT_TRUE(scene.high.empty());
    EXPECT_EQ(6u, scene.Store().GetEntryCount()) << "its own border is stored";
}
} // namespace stock_refine_borders_test
