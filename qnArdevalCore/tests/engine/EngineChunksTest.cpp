// The engine's chunk operations through its public interface, on stocks cut
// by the engine: listing, finding and deleting pieces, the refusals without
// a stock or without the new detection, and the raised search distance.
#include "ScopedSettingSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace EngineChunksTest
{
using namespace Ardeval;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using settingstest::ScopedSetting;
using P3 = qnvEngine::Point3;

std::string Message(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return misc::qnstring(e.GetMessage()).ToStdString();
    }
    return "no exception";
}

TEST(EngineChunks, WithoutAStock)
{
    qnvEngine engine;
    std::vector<std::int32_t> ids = {4, 5};
    EXPECT_EQ(0, engine.GetChunks(ids));
    EXPECT_TRUE(ids.empty());
    ids = {4};
    EXPECT_EQ(0, engine.FindChunksAtPositions({P3(1, 1, 1)}, 1.0f, ids));
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(0, engine.DeleteChunk(1));
    EXPECT_EQ(0, engine.DeleteChunks({1, 2}));
    EXPECT_EQ("Velmor: Active workpiece is not initialized!",
              Message([&] { engine.DeleteChunksTouching({P3(1, 1, 1)}, 1.0f); }));
    EXPECT_EQ("Velmor: Active workpiece is not initialized!",
              Message([&] { engine.DeleteChunksNotTouching({}, 1.0f); }));
    const ScopedSetting<bool> off(&qnvEngineDebug::m_NewChunk, false);
    EXPECT_EQ("Ardeval::qnvEngine::GetChunks: GetChunks requires new chunk detection",
              Message([&] { engine.GetChunks(ids); }));
}

// A 12 x 12 x 6 stock of 0.2 mm cut through its whole height at x = 6.
struct Slotted
{
    explicit Slotted(int model) : scene(model, Point(0, 0, 0), Point(12, 12, 6), 0.2f)
    {
        EXPECT_EQ(1, scene.engine->GetNumberOfChunks());
        scene.Cut(Cutter::Flat, 0.5f, {{FrameAt(6.0f, -2.0f, -1.0f), FrameAt(6.0f, 14.0f, -1.0f)}});
    }
    qnvEngine& Engine() { return *scene.engine; }
    CutScene scene;
};

TEST(EngineChunks, PiecesOfASlottedStock)
{
    for (int model : {1, 3})
    {
        SCOPED_TRACE(model);
        Slotted s(model);
        qnvEngine& engine = s.Engine();
        std::vector<std::int32_t> all;
        ASSERT_EQ(2, engine.GetChunks(all)) << "the cut's region reached the detection";
        std::vector<std::int32_t> left, right, both;
        EXPECT_EQ(1, engine.FindChunksAtPositions({P3(3, 6, 6)}, 0.3f, left));
        EXPECT_EQ(1, engine.FindChunksAtPositions({P3(9, 6, 6)}, 0.3f, right));
        EXPECT_EQ(2, engine.FindChunksAtPositions({P3(9, 6, 6), P3(3, 6, 6), P3(3, 7, 6)}, 0.3f, both));
        ASSERT_EQ(1u, left.size());
        ASSERT_EQ(1u, right.size());
        EXPECT_NE(left, right);
        EXPECT_EQ(all, both);

        EXPECT_EQ(0, engine.DeleteChunk(999)) << "an unknown id";
        EXPECT_EQ(0, engine.DeleteChunksTouching({}, 0.3f)) << "no points, nothing deleted";
        EXPECT_EQ(2, engine.GetNumberOfChunks());

        // 0.1 above the top: found only with the distance raised to 1.1 spacings.
        EXPECT_EQ(1, engine.DeleteChunksTouching({P3(3, 6, 6.1f)}, 0.0f));
        EXPECT_EQ(1, engine.GetNumberOfChunks());
        P3 lo, hi;
        engine.GetCurrentStockBoundingBox(lo, hi);
        EXPECT_GT(lo.x, 6.0f) << "the left piece is gone";
        std::vector<std::int32_t> rest;
        engine.GetChunks(rest);
        EXPECT_EQ(right, rest);

        EXPECT_EQ(1, engine.DeleteChunksNotTouching({}, 0.3f)) << "keeping none deletes all";
        EXPECT_EQ(0, engine.GetNumberOfChunks());
    }
}

TEST(EngineChunks, DeletionByIds)
{
    Slotted s(3);
    qnvEngine& engine = s.Engine();
    std::vector<std::int32_t> ids;
    ASSERT_EQ(2, engine.GetChunks(ids));
    std::vector<std::int32_t> right;
    engine.FindChunksAtPositions({P3(9, 6, 6)}, 0.3f, right);
    EXPECT_EQ(1, engine.DeleteChunks({right[0], right[0], 777}));
    std::vector<std::int32_t> after;
    EXPECT_EQ(1, engine.GetChunks(after));
    EXPECT_NE(right, after);
    P3 lo, hi;
    engine.GetCurrentStockBoundingBox(lo, hi);
    EXPECT_LT(hi.x, 6.0f);
    EXPECT_EQ(1, engine.DeleteChunk(after[0]));
    EXPECT_EQ(0, engine.GetNumberOfChunks());
}
} // namespace EngineChunksTest
