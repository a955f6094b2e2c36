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
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <gtest/gtest.h>

#include <array>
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
// A finished collect triangle of sub-volume (x, y, z): `count` triangles
// whose corners carry the data, and two feature edges.
std::unique_ptr<qnvCollectTriangle> OnePoint(std::int32_t x, std::int32_t y, std::int32_t z,
                                             const qnvVertexData* data, int count = 1)
{
    auto ct = std::make_unique<qnvCollectTriangle>();
    ct->SetSubVolumeIndex(x, y, z);
    Brenvik::BuildCubeTrianglesTriangleList& list = ct->builder.GetTriangleList();
    for (int k = 0; k < count; ++k)
    {
        Brenvik::CubeTriangle& t = list.AppendTriangle();
        for (Brenvik::CubeTriangleVertex& c : t.vertices)
            c.vertexData = data;
    }
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    ct->builder.GetEdgeList().Append(a, b);
    ct->builder.GetEdgeList().Append(b, a);
    return ct;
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
        log += "+t" + Name(x, y, z) + ":" + std::to_string(c.triangleList.GetTriangleCount());
    }
    void SetEdgeGroup(std::int32_t x, std::int32_t y, std::int32_t z, const Container&) override
    {
        log += "+e" + Name(x, y, z);
    }
    void StoreRefinedTriangles(std::int32_t x, std::int32_t y, std::int32_t z, const Container&) override
    {
        log += "+q" + Name(x, y, z);
    }
    void HandlePrimitives(qnvCollectTriangle&) override { log += "?"; }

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
    void HandlePrimitives(qnvCollectTriangle& p) override
    {
        const std::size_t n = p.builder.GetTriangleList().GetTriangleCount();
        triangles += n;
        seen.push_back({p.subVolumeIndex[0], p.subVolumeIndex[1], p.subVolumeIndex[2],
                        std::int32_t(p.linearIndex), std::int32_t(n)});
    }
    std::size_t triangles = 0;
    // x, y, z, linear index, triangles of every sub-volume handed over.
    std::vector<std::array<std::int32_t, 5>> seen;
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
        for (std::size_t t = 0; t < triangles; ++t)
            c->triangleList.AppendTriangle();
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
    const std::int32_t margins[4][3] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0, 0, 0}};
    for (const auto& m : margins)
        collector.CollectSubVolume(*OnePoint(m[0], m[1], m[2], &source));
    EXPECT_TRUE(container->IsEmpty());
    EXPECT_TRUE(container->vertexData.empty());

    collector.CollectSubVolume(*OnePoint(1, 2, 1, &source));
    ASSERT_EQ(1u, container->triangleList.GetTriangleCount());
    EXPECT_EQ(2u, container->edges.size());
    EXPECT_EQ(1, container->dataValue) << "the further value of the list";
    ASSERT_EQ(1u, container->vertexData.size());
    for (const Brenvik::CubeTriangleVertex& c : container->triangleList[0].vertices)
    {
        EXPECT_NE(&source, c.vertexData) << "a private copy";
        EXPECT_EQ(&container->vertexData.front()[0], &container->vertexData.front().front());
        EXPECT_EQ(42, c.vertexData->stamp);
    }
    EXPECT_EQ(0, container->factor) << "the task sets it";
    EXPECT_GE(collector.GetCollectingTime(), 0.0);

    // The collect triangle names its sub-volume.
    collector.HandlePrimitives(*OnePoint(0, 2, 2, &source));
    EXPECT_EQ(1u, container->triangleList.GetTriangleCount());
    collector.HandlePrimitives(*OnePoint(2, 2, 2, &source));
    EXPECT_EQ(2u, container->triangleList.GetTriangleCount());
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
        collector.CollectSubVolume(*OnePoint(x, 1, 1, &source, 10));
    ASSERT_EQ(30u, container->triangleList.GetTriangleCount());
    ASSERT_EQ(3u, container->vertexData.size());
    for (const std::vector<qnvVertexData>& copies : container->vertexData)
    {
        EXPECT_EQ(30u, copies.size());
        EXPECT_EQ(30u, copies.capacity());
    }
    for (const Brenvik::CubeTriangle& t : container->triangleList.GetTriangles())
        for (const Brenvik::CubeTriangleVertex& c : t.vertices)
            EXPECT_EQ(9, c.vertexData->stamp) << "copies stay where the corners point";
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
    EXPECT_EQ(3 * sizeof(Brenvik::CubeTriangle), road.grid(1, 0, 0).triangleStorage);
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

TEST_F(HandOver, APlainHandlerGetsEachRefinedSubVolumeUnderItsOwnIndex)
{
    // The linear index is what a renderer's handler files the groups under.
    Store(1, 0, 1, 2, 3);
    Store(0, 1, 0, 4, 2);
    PlainHandler plain;
    ASSERT_TRUE(Resimulator().ApplyRefinedResults(*stock, plain));
    const std::vector<std::array<std::int32_t, 5>> expected = {{0, 1, 0, 0 + 2 * (1 + 2 * 0), 2},
                                                               {1, 0, 1, 1 + 2 * (0 + 2 * 1), 3}};
    EXPECT_EQ(expected, plain.seen);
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
