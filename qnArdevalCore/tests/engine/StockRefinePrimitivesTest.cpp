// The refined primitives collector and the hand-over of the refined results
// to a renderer's primitives handler: the margin contributes nothing, corners
// keep private vertex data, a busy results lock or a replaced stock draws
// nothing, the sub-volumes' groups in the target are replaced by the refined
// ones, and "ShowOnlyRefined" removes the coarse groups of every other
// sub-volume.
#include "EngineTestSupport.h"
#include "engine/RefineSceneSupport.h"
#include "simulation/ScopedValue.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/StockRefinePrimitives.h>
#include <qnArdevalCore/engine/StockRefineResimulator.h>
#include <qnArdevalCore/rendering/qnRendererPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <map>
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
    // Each corner gets the same data pointer, not a copy, so whatever outlives this object must
    // copy the data or rely on the caller's. With count = 10 the list holds 30 corners that share
    // one source.
    auto ct = std::make_unique<qnvCollectTriangle>();
    ct->SetSubVolumeIndex(x, y, z);
    Brenvik::BuildCubeTrianglesTriangleList& list = ct->builder.GetTriangleList();
    for (int k = 0; k < count; ++k)
    {
        Brenvik::CubeTriangle& t = list.AppendTriangle();
        for (Brenvik::CubeTriangleVertex& c : t.vertices)
            c.vertexData = data;
    }
    // The same segment is appended in both directions and counts as two edges, which is the 2 the
    // collector test expects after a single collected sub-volume.
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    ct->builder.GetEdgeList().Append(a, b);
    ct->builder.GetEdgeList().Append(b, a);
    return ct;
}

// A target that writes what it is given, naming each group by its render
// sub-volume: "-t100" the triangle group of (1, 0, 0) deleted, "+t100:3" set
// with three triangles, "-e100" and "+e100:2" the edge group with two segments.
class LoggingTarget final : public ArdevalUtil::qnvIndexedAbstractRenderer
{
public:
    // Keeps a reference to the instance and reads it on every Name call, so the stock that owns
    // the instance must outlive the target.
    explicit LoggingTarget(const qnvExtFieldRenderManager::RenderInstance& instance) : m_instance(instance) {}
    // No expected log contains this text, so a visibility call during a hand-over makes the exact
    // string comparisons fail.
    void SetGroupVisibility(std::int32_t, bool) override { log += "?v"; }
    void DeleteGroup(std::int32_t id) override { log += "-" + Name(id); }
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvTriangleVertex*, std::size_t, bool,
                      const std::uint32_t*, std::size_t indices, const ArdevalUtil::qnvTriangleAttributes*) override
    {
        // Triangles are counted from the index count, because joined corners may share vertices: 9
        // indices are 3 triangles however many vertices come along.
        log += "+" + Name(id) + ":" + std::to_string(indices / 3);
    }
    void SetLines(std::int32_t id, const ArdevalUtil::qnvLineVertex*, std::size_t vertices, bool,
                  const std::uint32_t*, std::size_t) override
    {
        // Segments are counted from the vertices, two for each, and the index arguments are
        // ignored: 6 vertices log as ":3".
        log += "+" + Name(id) + ":" + std::to_string(vertices / 2);
    }
    std::string log;

private:
    std::string Name(std::int32_t id) const
    {
        // Finds the sub-volume by comparing the id with both group ids of every grid cell. An id
        // that belongs to no cell comes out as "g" and its number, so a stray call shows up in the
        // log instead of being lost.
        const auto& grid = m_instance.subVolumes;
        for (std::int32_t z = 0; z < grid.GetCountZ(); ++z)
            for (std::int32_t y = 0; y < grid.GetCountY(); ++y)
                for (std::int32_t x = 0; x < grid.GetCountX(); ++x)
                {
                    // The digits are joined without a separator, which stays unambiguous because
                    // the grid is 2 x 2 x 2 and each index is a single digit.
                    const std::string xyz = std::to_string(x) + std::to_string(y) + std::to_string(z);
                    if (id == m_instance.GetTriangleGroupId(x, y, z))
                        return "t" + xyz;
                    if (id == m_instance.GetEdgeGroupId(x, y, z))
                        return "e" + xyz;
                }
        return "g" + std::to_string(id);
    }
    const qnvExtFieldRenderManager::RenderInstance& m_instance;
};

class PlainHandler final : public qnPrimitivesHandler
{
public:
    void HandlePrimitives(qnvCollectTriangle& p) override
    {
        // The counts are copied out, as the collect triangle belongs to the caller. Entries are
        // appended in call order, so a test can check the order of the hand-over as well as its
        // content.
        const std::size_t n = p.builder.GetTriangleList().GetTriangleCount();
        triangles += n;
        seen.push_back({p.subVolumeIndex[0], p.subVolumeIndex[1], p.subVolumeIndex[2],
                        std::int32_t(p.linearIndex), std::int32_t(n)});
    }
    // Adds up over all calls and is not reset, so a test that applies results more than once with
    // one handler reads the running sum.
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
        // Ten units at a spacing of 0.5 give about 20 nails on each axis, more than one edge of 16
        // and fewer than two, hence the two sub-volumes asserted below.
        stock = refinetest::MakeStock(10.0f, 0.5f);
        layout = refinetest::MakeLayout(*stock, 16);
        ASSERT_EQ(2, layout.Get(0).count);
        // Ties the results to this stock by its address. ApplyRefinedResults later compares
        // against it and refuses a hand-over to another stock.
        Resimulator().SetTaskInputsForTesting(nullptr, stock.get(), layout, nullptr, nullptr);
        // The render grid has to be split with the same edge as the layout, before it is fetched,
        // since results are stored and handed over by sub-volume index. The 8 elements checked
        // below are 2 * 2 * 2.
        stock->GetRenderManager().SetSubVolumeSize(16);
        qnvExtFieldRenderManager::RenderInstance& instance = stock->GetRenderManager().GetRenderSubVolumes();
        ASSERT_EQ(8u, instance.subVolumes.elements.size()) << "the results' layout";
        for (qnBaseRenderSubVolume& r : instance.subVolumes.elements)
        {
            // A record marked uniform counts as hidden and its groups are not deleted. Clearing
            // both flags makes all eight sub-volumes start out visible, so a test hides just the
            // ones it names.
            r.uniform = false;
            r.empty = false;
        }
        target = std::make_unique<LoggingTarget>(instance);
    }
    qnBaseRenderSubVolume& Record(std::int32_t x, std::int32_t y, std::int32_t z)
    {
        return stock->GetRenderManager().GetRenderSubVolumes().subVolumes(x, y, z);
    }
    // The handler Render builds, sending to the logging target.
    qnRendererPrimitivesHandler Handler(bool edges = true)
    {
        RenderOptions::RenderOptions options;
        options.showColorEdges = edges;
        return qnRendererPrimitivesHandler(*stock, target.get(), options, nullptr);
    }
    void TearDown() override
    {
        // The target goes first because it refers to the render instance inside the stock. The
        // stock itself is left to the fixture's destructor, so it is still there while the engine
        // is torn down.
        target.reset();
        engine.reset();
        enginetest::EngineTest::TearDown();
    }
    StockRefineResimulator& Resimulator() { return engine->GetStockRefine()->GetResimulator(); }
    void Store(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t factor, std::size_t triangles,
               std::size_t edges = 0)
    {
        // A fresh container is built on each call, so storing twice for one index replaces the
        // earlier result instead of adding to it.
        auto c = std::make_shared<Container>();
        for (std::size_t t = 0; t < triangles; ++t)
        {
            Brenvik::CubeTriangle triangle;
            for (std::int32_t k = 0; k < 3; ++k)
            {
                // Ids run on through the container, so no two triangles share a corner: triangle 0
                // has 0, 1, 2 and triangle 1 has 3, 4, 5. The renderer's hand-over joins corners
                // by id, and equal ids would merge them.
                triangle.vertices[k].index = 3 * t + std::size_t(k);
                triangle.vertices[k].vertexData = &source;
            }
            c->triangleList.AppendTriangles(&triangle, &triangle + 1);
        }
        // The same segment is repeated, since the tests look at the number of edges and not at
        // where they lie.
        const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
        for (std::size_t e = 0; e < edges; ++e)
            c->edges.Append(a, b);
        // Set by hand because the collector leaves it at 0. It is the value that turns up as
        // refineFactor in the render record after the hand-over.
        c->factor = factor;
        // Storing alone is not enough, the results must also be announced. A successful hand-over
        // clears the flag that HasRefinedResults returns, so it is raised again with each stored
        // result, which lets a test store and apply several times.
        Resimulator().StoreRefinedResult(x, y, z, c);
        Resimulator().MarkResultsPending();
        Resimulator().SetHasRefinedResults(true);
    }

    std::unique_ptr<qnvEngine> engine;
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
    SubVolumeLayout layout;
    std::unique_ptr<LoggingTarget> target;
    qnvVertexData source;
};
} // namespace

TEST(RefinedPrimitivesCollector, TheMarginContributesNothing)
{
    auto container = std::make_shared<Container>();
    const std::int32_t task[3] = {3, 4, 5}, grid[3] = {4, 4, 4};
    Collector collector(container, task, grid, 2);
    qnvVertexData source;
    source.stamp = 42;
    // A zero in any single coordinate puts a sub-volume in the margin. The first three entries
    // have one zero each, one for every axis, and the last has all three.
    const std::int32_t margins[4][3] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0, 0, 0}};
    for (const auto& m : margins)
        collector.CollectSubVolume(*OnePoint(m[0], m[1], m[2], &source));
    EXPECT_TRUE(container->IsEmpty());
    EXPECT_TRUE(container->vertexData.empty());

    // No coordinate is zero here, so this one belongs to the refined region and its triangle,
    // edges and vertex data are taken over.
    collector.CollectSubVolume(*OnePoint(1, 2, 1, &source));
    ASSERT_EQ(1u, container->triangleList.GetTriangleCount());
    EXPECT_EQ(2u, container->edges.GetCount());
    EXPECT_EQ(1, container->dataValue) << "the further value of the list";
    // There is one vector of copies for each collected sub-volume, and the four margin calls above
    // have added none.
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
    // The x index 0 set on the collect triangle marks it as margin, so the count stays at 1. The
    // next call with (2, 2, 2) raises it to 2.
    EXPECT_EQ(1u, container->triangleList.GetTriangleCount());
    collector.HandlePrimitives(*OnePoint(2, 2, 2, &source));
    EXPECT_EQ(2u, container->triangleList.GetTriangleCount());
}

// Corner ids are local to each sub-volume's list: the store renumbers them so
// that the indexed hand-over, which joins corners by id, keeps them apart.
TEST(RefinedPrimitivesCollector, RenumbersEachSubVolumesCornerIdsPastTheStore)
{
    auto container = std::make_shared<Container>();
    const std::int32_t task[3] = {0, 0, 0}, grid[3] = {4, 4, 4};
    Collector collector(container, task, grid, 2);
    // Starts at 1 because 0 is margin, which leaves three sub-volumes that contribute.
    for (std::int32_t x = 1; x < 4; ++x)
    {
        auto ct = std::make_unique<qnvCollectTriangle>();
        ct->SetSubVolumeIndex(x, 1, 1);
        Brenvik::CubeTriangle t;
        for (std::uint64_t k = 0; k < 3; ++k)
        {
            // Every list uses the ids 5, 6 and 7. They clash between the lists and also start
            // above zero, so the test notices both missing renumbering and a gap left at the
            // bottom.
            t.vertices[k].index = 5 + k;
            t.vertices[k].position[0] = float(x);
            t.vertices[k].position[1] = float(k);
        }
        ct->builder.GetTriangleList().AppendTriangles(&t, &t + 1);
        collector.CollectSubVolume(*ct);
    }
    const Brenvik::BuildCubeTrianglesTriangleList& store = container->triangleList;
    ASSERT_EQ(3u, store.GetTriangleCount());
    // The map is keyed by id alone. emplace reports false when the key is already there, so a
    // repeated id fails even if both corners have the same position.
    std::map<std::uint64_t, std::array<float, 2>> byId;
    for (const Brenvik::CubeTriangle& t : store.GetTriangles())
        for (const Brenvik::CubeTriangleVertex& c : t.vertices)
        {
            const std::array<float, 2> p = {c.position[0], c.position[1]};
            EXPECT_TRUE(byId.emplace(c.index, p).second) << "id " << c.index << " given twice";
        }
    // Nine corners with nine different ids between 0 and 8 leave no room for a gap.
    EXPECT_EQ(0u, store.GetLowestLocalId());
    EXPECT_EQ(8u, store.GetHighestLocalId()) << "compact: 3 lists of 3 ids";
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
    // Each call brings 10 triangles, so 30 corners. Reserving for the whole store would give
    // capacities of 30, 60 and 90 instead. The exact capacity also shows that the vector did not
    // regrow, which would have moved copies that corners already point to.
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
    // With this switch on, the hand-over leaves a copy of the refined triangles in the render
    // manager, which the checks near the end of the test read.
    refinetest::ScopedValue<bool> quality(qnvEngineDebug::GetInstance()->m_UseQualityDrawForSTL.value, true);
    Store(1, 0, 0, 2, 3);
    qnRendererPrimitivesHandler handler = Handler();
    // Two signals order the threads: held tells that the lock has been taken, release tells the
    // task to let it go. Without the wait on held, the first hand-over could run before the lock
    // exists and succeed.
    std::promise<void> held, release;
    std::thread task(
        [&]
        {
            const std::shared_lock<std::shared_mutex> lock(Resimulator().GetResultsLock());
            held.set_value();
            release.get_future().wait();
        });
    held.get_future().wait();
    // Has to return without waiting for the lock. The task is released only further down on this
    // same thread, so a blocking call would hang the test.
    EXPECT_FALSE(Resimulator().ApplyRefinedResults(*stock, handler));
    EXPECT_EQ("", target->log) << "the coarse triangles stay";
    EXPECT_TRUE(Resimulator().GetRefinedResults()(1, 0, 0)) << "the result waits";
    // The lock ends with the lambda's scope, after the signal. Joining makes sure it is gone
    // before the second attempt, which would otherwise fail at random.
    release.set_value();
    task.join();
    // The first two entries of the log are the coarse triangle and edge groups being deleted, then
    // the three refined triangles are set. The last deletion comes from the edge step, as Store
    // was given no edges.
    EXPECT_TRUE(Resimulator().ApplyRefinedResults(*stock, handler));
    // Draw edges with no refined edges leaves the edge group deleted.
    EXPECT_EQ("-t100-e100+t100:3-e100", target->log);
    EXPECT_EQ(2, Record(1, 0, 0).refineFactor);
    EXPECT_EQ(3u, Record(1, 0, 0).triangleCount);
    EXPECT_FALSE(Record(1, 0, 0).empty);
    EXPECT_EQ(0, Record(0, 0, 0).refineFactor) << "untouched, never built";
    EXPECT_TRUE(stock->GetRenderManager().HasRefinedTriangles(1, 0, 0)) << "kept for the quality output";
    EXPECT_EQ(3u, stock->GetRenderManager().CountRefinedTriangles());
    // Success clears the flag and releases the container, so the same results can't be drawn twice
    // and a further call returns false.
    EXPECT_FALSE(Resimulator().HasRefinedResults());
    EXPECT_FALSE(Resimulator().GetRefinedResults()(1, 0, 0)) << "released once handed over";
    EXPECT_FALSE(Resimulator().ApplyRefinedResults(*stock, handler)) << "nothing waits any more";
    // The stored copies outlive the released containers.
    for (const Brenvik::CubeTriangle& t : (*stock->GetRenderManager().GetRefinedTriangleGrid())(1, 0, 0).GetTriangles())
        for (const Brenvik::CubeTriangleVertex& c : t.vertices)
            EXPECT_EQ(nullptr, c.vertexData);
}

TEST_F(HandOver, ShowOnlyRefinedRemovesTheOtherSubVolumesGroups)
{
    for (const bool only : {false, true})
    {
        SCOPED_TRACE(only ? "only refined" : "all");
        refinetest::ScopedValue<bool> show(qnvEngineDebug::GetInstance()->m_ShowOnlyRefined.value, only);
        refinetest::ScopedValue<bool> quality(qnvEngineDebug::GetInstance()->m_UseQualityDrawForSTL.value,
                                              false);
        // The fixture is not set up again between the two passes. The first pass has used up its
        // result, so the second needs a new one, and the log must be cleared.
        Store(1, 1, 1, 4, 1);
        target->log.clear();
        // Hides (0, 1, 1). In the second pass its "-t011-e011" is therefore missing between the
        // entries of (1, 0, 1) and (1, 1, 1), while its record must still become empty.
        Record(0, 1, 1).uniform = true;
        qnRendererPrimitivesHandler handler = Handler(false);
        ASSERT_TRUE(Resimulator().ApplyRefinedResults(*stock, handler));
        if (!only)
            EXPECT_EQ("-t111-e111+t111:1", target->log);
        else
        {
            // Hidden sub-volumes have no groups to delete but are marked empty too.
            EXPECT_EQ("-t000-e000-t100-e100-t010-e010-t110-e110-t001-e001-t101-e101-t111-e111+t111:1",
                      target->log);
            EXPECT_TRUE(Record(0, 1, 1).empty);
            EXPECT_TRUE(Record(0, 0, 0).empty);
        }
        EXPECT_FALSE(Record(1, 1, 1).empty);
        EXPECT_EQ(4, Record(1, 1, 1).refineFactor);
        EXPECT_EQ(0u, stock->GetRenderManager().CountRefinedTriangles()) << "no quality output asked";
    }
}

TEST_F(HandOver, RefinedEdgesReplaceTheEdgeGroupWhenEdgesAreDrawn)
{
    refinetest::ScopedValue<bool> quality(qnvEngineDebug::GetInstance()->m_UseQualityDrawForSTL.value, false);
    refinetest::ScopedValue<bool> white(qnvEngineDebug::GetInstance()->m_UseEdgesDbgColor.value, true);
    struct Case
    {
        bool edges;
        bool glCalls;
        const char* log;
    };
    // The stored result has 2 triangles and 3 edges. Without edge drawing the coarse edge group is
    // still deleted but the 3 edges are not sent. With GL calls switched off the target hears
    // nothing at all, although the hand-over still succeeds.
    const Case cases[] = {
        {true, true, "-t010-e010+t010:2+e010:3"},
        {false, true, "-t010-e010+t010:2"},
        {true, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.edges ? "edges" : "no edges") + (c.glCalls ? "" : ", no GL calls"));
        refinetest::ScopedValue<bool> calls(qnvEngineDebug::GetInstance()->m_OpenGLCalls.value, c.glCalls);
        Store(0, 1, 0, 2, 2, 3);
        target->log.clear();
        qnRendererPrimitivesHandler handler = Handler(c.edges);
        ASSERT_TRUE(Resimulator().ApplyRefinedResults(*stock, handler));
        EXPECT_EQ(c.log, target->log);
        EXPECT_EQ(2, Record(0, 1, 0).refineFactor) << "the records follow even without GL calls";
    }
}

TEST_F(HandOver, ARenderHandlerWithoutATargetThrowsAndKeepsTheResults)
{
    Store(0, 0, 0, 2, 1);
    // The missing target is reported by an exception and not by returning false, and the flag
    // stays raised, so the results remain available for another hand-over.
    qnRendererPrimitivesHandler handler(*stock, nullptr, RenderOptions::RenderOptions(), nullptr);
    EXPECT_THROW(Resimulator().ApplyRefinedResults(*stock, handler), misc::qnException);
    EXPECT_TRUE(Resimulator().HasRefinedResults());
    EXPECT_EQ("", target->log);
}

TEST_F(HandOver, ResultsOfAReplacedStockAreNeverDrawn)
{
    Store(0, 0, 0, 2, 1);
    // Built with the same size and spacing as the fixture's stock, so the two can't be told apart
    // by their layout. The refusal must rest on which stock it is.
    const std::unique_ptr<qnvExtFieldWorkpiece> other = refinetest::MakeStock(10.0f, 0.5f);
    qnRendererPrimitivesHandler handler(*other, target.get(), RenderOptions::RenderOptions(), nullptr);
    EXPECT_FALSE(Resimulator().ApplyRefinedResults(*other, handler));
    EXPECT_EQ("", target->log);
    PlainHandler plain;
    // A handler that has nothing to do with a renderer is refused too, so the check belongs to the
    // re-simulator. Neither refusal uses up the results, as the last hand-over shows.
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
    // Stored after (1, 0, 1) but expected before it: the hand-over follows the linear index and
    // not the order of storing. The different triangle counts reveal a mix-up of the two.
    Store(0, 1, 0, 4, 2);
    PlainHandler plain;
    ASSERT_TRUE(Resimulator().ApplyRefinedResults(*stock, plain));
    // The linear index is x + 2 * (y + 2 * z), so (0, 1, 0) has 2 and (1, 0, 1) has 5.
    const std::vector<std::array<std::int32_t, 5>> expected = {{0, 1, 0, 0 + 2 * (1 + 2 * 0), 2},
                                                               {1, 0, 1, 1 + 2 * (0 + 2 * 1), 3}};
    EXPECT_EQ(expected, plain.seen);
}

TEST_F(HandOver, AnExportAfterTheHandOverTakesTheStoredQualityTriangles)
{
    refinetest::ScopedValue<bool> quality(qnvEngineDebug::GetInstance()->m_UseQualityDrawForSTL.value, true);
    Store(1, 0, 0, 2, 3);
    qnRendererPrimitivesHandler handler = Handler();
    ASSERT_TRUE(Resimulator().ApplyRefinedResults(*stock, handler));
    stock->SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer));
    qnvExtFieldRenderManager& manager = stock->GetRenderManager();
    PlainHandler exported;
    qnRendererSubvolumeSelector selector(*stock, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
    manager.PrepareRender(exported, selector, qnTriangulationFilter(), false);
    // Keyed by linear index with the triangle count as value. An index reported more than once
    // would keep its last count.
    std::map<std::int32_t, std::int32_t> counts;
    for (const std::array<std::int32_t, 5>& s : exported.seen)
        counts[s[3]] = s[4];
    // Comes before the lookup below, because operator[] would insert a missing entry with 0 and
    // hide that the sub-volume was not exported.
    ASSERT_EQ(1u, counts.count(1)) << "sub-volume (1, 0, 0) is exported";
    EXPECT_EQ(3, counts[1]) << "its stored triangles, not a new triangulation";
    EXPECT_TRUE(manager.HasRefinedTriangles(1, 0, 0)) << "an export keeps them";
}

TEST_F(HandOver, AHiddenRefinedSubVolumeStaysHiddenOnlyWhenItsResultIsEmpty)
{
    refinetest::ScopedValue<bool> quality(qnvEngineDebug::GetInstance()->m_UseQualityDrawForSTL.value, false);
    Store(0, 0, 0, 2, 0);
    Store(1, 0, 0, 2, 1);
    // Both start hidden, so the only difference between them is the stored result: no triangles
    // for (0, 0, 0) and one for (1, 0, 0), which must become visible to show it.
    Record(0, 0, 0).uniform = true;
    Record(1, 0, 0).uniform = true;
    qnRendererPrimitivesHandler handler = Handler(false);
    ASSERT_TRUE(Resimulator().ApplyRefinedResults(*stock, handler));
    EXPECT_TRUE(Record(0, 0, 0).uniform);
    EXPECT_FALSE(Record(1, 0, 0).uniform);
    // Hidden groups are not deleted first; the empty result deletes its group.
    EXPECT_EQ("-t000+t100:1", target->log);
}
} // namespace stock_refine_primitives_test
