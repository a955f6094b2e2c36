// The refined primitives collector and the hand-over of the refined results
// to the render road: the margin contributes nothing, corners keep private
// vertex data, a busy results lock or a replaced stock draws nothing, and
// "ShowOnlyRefined" removes the coarse groups of every other sub-volume.
#include "EngineTestSupport.h"
#include "engine/RefineSceneSupport.h"
#include "simulation/ScopedValue.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/StockRefinePrimitives.h>
#include <qnArdevalCore/engine/StockRefineResimulator.h>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace stock_refine_primitives_test
{
using namespace Ardeval;
using Container = StockRefineResimulator::PrimitivesContainer;
using Collector = StockRefineResimulator::PrimitivesCollector;

namespace
{
qnvRenderSubVolumeData OnePoint(std::int32_t x, std::int32_t y, std::int32_t z, const qnvVertexData* data)
{
    qnvRenderSubVolumeData d;
    d.index[0] = x;
    d.index[1] = y;
    d.index[2] = z;
    qnvRenderTriangle t;
    for (qnvRenderCorner& c : t.corners)
        c.data = data;
    d.primitives.triangles.push_back(t);
    d.edges.resize(2);
    d.dataValue = 7;
    return d;
}

// Records what the hand-over does to each render sub-volume.
class RecordingRoad final : public RefinedRenderRoad
{
public:
    explicit RecordingRoad(const SubVolumeLayout& layout) : grid(layout) {}
    qnvRenderSubVolumeGrid& GetRenderGrid() override { return grid; }
    void DeleteTriangleGroup(std::int32_t x, std::int32_t y, std::int32_t z) override
    {
        log += "-t" + Name(x, y, z);
    }
    void DeleteEdgeGroup(std::int32_t x, std::int32_t y, std::int32_t z) override
    {
        log += "-e" + Name(x, y, z);
    }
    void SetTriangleGroup(std::int32_t x, std::int32_t y, std::int32_t z, const Container& c) override
    {
        log += "+t" + Name(x, y, z) + ":" + std::to_string(c.triangleList.triangles.size());
    }
    void SetEdgeGroup(std::int32_t x, std::int32_t y, std::int32_t z, const Container&) override
    {
        log += "+e" + Name(x, y, z);
    }
    void StoreRefinedTriangles(std::int32_t x, std::int32_t y, std::int32_t z, const Container&) override
    {
        log += "+q" + Name(x, y, z);
    }
    void HandlePrimitives(qnvCycleCollection&) override { log += "?"; }

    static std::string Name(std::int32_t x, std::int32_t y, std::int32_t z)
    {
        return std::to_string(x) + std::to_string(y) + std::to_string(z);
    }
    qnvRenderSubVolumeGrid grid;
    std::string log;
};

class PlainHandler final : public qnPrimitivesHandler
{
public:
    void HandlePrimitives(qnvCycleCollection& p) override { triangles += p.triangles.size(); }
    std::size_t triangles = 0;
};

// A re-simulator with results for a stock of 2 x 2 x 2 render sub-volumes.
struct HandOver : enginetest::EngineTest
{
    void SetUp() override
    {
        enginetest::EngineTest::SetUp();
        engine = std::make_unique<qnvEngine>();
        stock = refinetest::MakeStock(10.0f, 0.5f);
        layout = refinetest::MakeLayout(*stock, 16);
        ASSERT_EQ(2, layout.Get(0).count);
        Resimulator().SetTaskInputsForTesting(nullptr, stock.get(), layout, nullptr, nullptr);
    }
    void TearDown() override
    {
        engine.reset();
        enginetest::EngineTest::TearDown();
    }
    StockRefineResimulator& Resimulator() { return engine->GetStockRefine()->GetResimulator(); }
    void Store(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t factor, std::size_t triangles)
    {
        auto c = std::make_shared<Container>();
        c->triangleList.triangles.resize(triangles);
        c->factor = factor;
        Resimulator().StoreRefinedResult(x, y, z, c);
        Resimulator().MarkResultsPending();
        Resimulator().SetHasRefinedResults(true);
    }

    std::unique_ptr<qnvEngine> engine;
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
    SubVolumeLayout layout;
};
} // namespace

TEST(RefinedPrimitivesCollector, TheMarginContributesNothing)
{
    auto container = std::make_shared<Container>();
    const std::int32_t task[3] = {3, 4, 5}, grid[3] = {4, 4, 4};
    Collector collector(container, task, grid, 2);
    qnvVertexData source;
    source.stamp = 42;
    for (const auto& margin : {OnePoint(0, 1, 1, &source), OnePoint(1, 0, 1, &source),
                               OnePoint(1, 1, 0, &source), OnePoint(0, 0, 0, &source)})
    {
        qnvRenderSubVolumeData d = margin;
        collector.CollectSubVolume(d);
    }
    EXPECT_TRUE(container->IsEmpty());
    EXPECT_TRUE(container->vertexData.empty());

    qnvRenderSubVolumeData core = OnePoint(1, 2, 1, &source);
    collector.CollectSubVolume(core);
    ASSERT_EQ(1u, container->triangleList.triangles.size());
    EXPECT_EQ(2u, container->edges.size());
    EXPECT_EQ(7, container->triangleList.dataValue);
    ASSERT_EQ(1u, container->vertexData.size());
    for (const qnvRenderCorner& c : container->triangleList.triangles[0].corners)
    {
        EXPECT_NE(&source, c.data) << "a private copy";
        EXPECT_EQ(&container->vertexData.front()[0], &container->vertexData.front().front());
        EXPECT_EQ(42, c.data->stamp);
    }
    EXPECT_EQ(0, container->factor) << "the task sets it";
    EXPECT_GE(collector.GetCollectingTime(), 0.0);

    // Primitives alone belong to the sub-volume last named.
    qnvCycleCollection primitives = OnePoint(0, 0, 0, &source).primitives;
    collector.SetSubVolume(0, 2, 2);
    collector.HandlePrimitives(primitives);
    EXPECT_EQ(1u, container->triangleList.triangles.size());
    collector.SetSubVolume(2, 2, 2);
    collector.HandlePrimitives(primitives);
    EXPECT_EQ(2u, container->triangleList.triangles.size());
}

// Each sub-volume's copies are reserved for its own corners: reserving for
// the whole store grows with the square of the triangle count.
TEST(RefinedPrimitivesCollector, ReservesCopiesForTheCollectedCornersOnly)
{
    auto container = std::make_shared<Container>();
    const std::int32_t task[3] = {0, 0, 0}, grid[3] = {4, 4, 4};
    Collector collector(container, task, grid, 2);
    qnvVertexData source;
    source.stamp = 9;
    for (std::int32_t x = 1; x < 4; ++x)
    {
        qnvRenderSubVolumeData d = OnePoint(x, 1, 1, &source);
        for (int k = 0; k < 9; ++k)
            d.primitives.triangles.push_back(d.primitives.triangles.front());
        collector.CollectSubVolume(d);
    }
    ASSERT_EQ(30u, container->triangleList.triangles.size());
    ASSERT_EQ(3u, container->vertexData.size());
    for (const std::vector<qnvVertexData>& copies : container->vertexData)
    {
        EXPECT_EQ(30u, copies.size());
        EXPECT_EQ(30u, copies.capacity());
    }
    for (const qnvRenderTriangle& t : container->triangleList.triangles)
        for (const qnvRenderCorner& c : t.corners)
            EXPECT_EQ(9, c.data->stamp) << "copies stay where the corners point";
}

TEST_F(HandOver, WaitsWhileATaskHoldsTheResultsLock)
{
    Store(1, 0, 0, 2, 3);
    RecordingRoad road(layout);
    std::promise<void> held, release;
    std::thread task(
        [&]
        {
            const std::shared_lock<std::shared_mutex> lock(Resimulator().GetResultsLock());
            held.set_value();
            release.get_future().wait();
        });
    held.get_future().wait();
    EXPECT_FALSE(Resimulator().ApplyRefinedResults(*stock, road));
    EXPECT_EQ("", road.log) << "the coarse triangles stay";
    EXPECT_TRUE(Resimulator().GetRefinedResults()(1, 0, 0)) << "the result waits";
    release.set_value();
    task.join();
    EXPECT_TRUE(Resimulator().ApplyRefinedResults(*stock, road));
    EXPECT_EQ("-t100-e100+t100:3+q100", road.log);
    EXPECT_EQ(2, road.grid(1, 0, 0).factor);
    EXPECT_EQ(3 * sizeof(qnvRenderTriangle), road.grid(1, 0, 0).triangleStorage);
    EXPECT_FALSE(Resimulator().HasRefinedResults());
    EXPECT_FALSE(Resimulator().GetRefinedResults()(1, 0, 0)) << "released once handed over";
    EXPECT_FALSE(Resimulator().ApplyRefinedResults(*stock, road)) << "nothing waits any more";
}

TEST_F(HandOver, ShowOnlyRefinedRemovesTheOtherSubVolumesGroups)
{
    for (const bool only : {false, true})
    {
        SCOPED_TRACE(only ? "only refined" : "all");
        refinetest::ScopedValue<bool> show(qnvEngineDebug::GetInstance()->m_ShowOnlyRefined.value, only);
        refinetest::ScopedValue<bool> quality(qnvEngineDebug::GetInstance()->m_UseQualityDrawForSTL.value,
                                              false);
        Store(1, 1, 1, 4, 1);
        RecordingRoad road(layout);
        road.grid(0, 1, 1).hidden = true;
        ASSERT_TRUE(Resimulator().ApplyRefinedResults(*stock, road));
        if (!only)
            EXPECT_EQ("-t111-e111+t111:1", road.log);
        else
        {
            // Hidden sub-volumes have no groups to delete but are flagged too.
            EXPECT_EQ("-t000-e000-t100-e100-t010-e010-t110-e110-t001-e001-t101-e101-t111-e111+t111:1",
                      road.log);
            EXPECT_TRUE(road.grid(0, 1, 1).flagged);
            EXPECT_TRUE(road.grid(0, 0, 0).flagged);
        }
        EXPECT_FALSE(road.grid(1, 1, 1).flagged);
        EXPECT_EQ(4, road.grid(1, 1, 1).factor);
    }
}

TEST_F(HandOver, ResultsOfAReplacedStockAreNeverDrawn)
{
    Store(0, 0, 0, 2, 1);
    const std::unique_ptr<qnvExtFieldWorkpiece> other = refinetest::MakeStock(10.0f, 0.5f);
    RecordingRoad road(layout);
    EXPECT_FALSE(Resimulator().ApplyRefinedResults(*other, road));
    EXPECT_EQ("", road.log);
    PlainHandler plain;
    EXPECT_FALSE(Resimulator().ApplyRefinedResults(*other, plain));
    EXPECT_EQ(0u, plain.triangles);
    // The stock the results were made for takes them, here through a plain handler.
    EXPECT_TRUE(Resimulator().ApplyRefinedResults(*stock, plain));
    EXPECT_EQ(1u, plain.triangles);
}

TEST_F(HandOver, AHiddenRefinedSubVolumeStaysHiddenOnlyWhenItsResultIsEmpty)
{
    refinetest::ScopedValue<bool> quality(qnvEngineDebug::GetInstance()->m_UseQualityDrawForSTL.value, false);
    Store(0, 0, 0, 2, 0);
    Store(1, 0, 0, 2, 1);
    RecordingRoad road(layout);
    road.grid(0, 0, 0).hidden = true;
    road.grid(1, 0, 0).hidden = true;
    ASSERT_TRUE(Resimulator().ApplyRefinedResults(*stock, road));
    EXPECT_TRUE(road.grid(0, 0, 0).hidden);
    EXPECT_FALSE(road.grid(1, 0, 0).hidden);
    EXPECT_EQ("+t000:0+t100:1", road.log) << "hidden groups are not deleted";
}
} // namespace stock_refine_primitives_test
