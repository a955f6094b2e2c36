// The chunk zoom: deletions, numbers and marks of an old stock carried over
// to a stock cut the same way and to a refined sub-volume, the point
// collection on both stock models, coinciding points, the debug drawing,
// and the refusal with the new detection off.
#include "ChunkPiecesTestSupport.h"
#include "ScopedSettingSupport.h"
#include "engine/RefineSceneSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkOperations.h>
#include <qnArdevalCore/chunks/qnvChunkSplitOff.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/StockRefineResimulator.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/simulation/StockRefineSelection.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace ChunkZoomTest
{
using namespace Ardeval;
using chunkpieces::ThreePieces;
using nailneighbourtest::CutScene;
using nailneighbourtest::Point;
using settingstest::ScopedSetting;
using P3 = qnvEngine::Point3;
using Box = cadcam::qn3dBoundingBox<float>;

// The pieces' elements in all three directions.
std::size_t Elements(CutScene& scene)
{
    std::size_t n = 0;
    for (int d = 0; d < 3; ++d)
        for (const qnvListSurface::Cell c : scene.Ext().GetSurface(d).GetCells())
            n += c->size();
    return n;
}

Box WorldBox(qnvWorkpiece& stock)
{
    Box b;
    b.SetFromPoints(stock.GetWorldBoxMin(), stock.GetWorldBoxMax());
    return b;
}

TEST(ChunkZoom, DeletionsNumbersAndMarksCarryOver)
{
    ThreePieces before, after;
    std::vector<std::int32_t> ids;
    ASSERT_EQ(3, before.Engine().GetChunks(ids));
    // Numbers the new stock would not give by itself.
    before.Engine().DeleteChunk(before.IdsAt(6.0f)[0]);
    const std::int32_t left = before.IdsAt(2.0f)[0], right = before.IdsAt(10.0f)[0];
    before.Stock().GetChunkDetection().SetChunkMark(right, true);
    const std::size_t full = Elements(after.scene);
    {
        const ScopedSetting<bool> off(&qnvEngineDebug::m_NewChunk, false);
        qnvChunkOperations::ChunkZoom(before.Stock(), after.Stock(), WorldBox(after.Stock()),
                                      after.Engine().GetSimulationList());
        EXPECT_EQ(full, Elements(after.scene)) << "nothing happens with the new detection off";
    }
    qnvChunkOperations::ChunkZoom(before.Stock(), after.Stock(), WorldBox(after.Stock()),
                                  after.Engine().GetSimulationList());
    EXPECT_LT(Elements(after.scene), full);
    EXPECT_TRUE(after.IdsAt(6.0f).empty()) << "the deleted piece stays deleted";
    EXPECT_EQ(std::vector<std::int32_t>{left}, after.IdsAt(2.0f));
    EXPECT_EQ(std::vector<std::int32_t>{right}, after.IdsAt(10.0f));
    std::vector<std::int32_t> all;
    EXPECT_EQ(2, after.Engine().GetChunks(all));
    const GlobalChunkIdLookup lookup = after.Stock().GetChunkDetection().GetGlobalChunkIdLookup();
    for (std::size_t k = 0; k < lookup.localToGlobal->size(); ++k)
    {
        if ((*lookup.localToGlobal)[k] != -1)
        {
            EXPECT_EQ((*lookup.localToGlobal)[k] == right ? 1 : 0, (*lookup.marks)[k]) << "marks by old id";
        }
    }

    // A box that holds no old chunk: the new stock keeps nothing.
    ThreePieces emptied;
    Box outside;
    outside.SetFromPoints(cadcam::qnTPoint3d<float>(20, 20, 20), cadcam::qnTPoint3d<float>(21, 21, 21));
    qnvChunkOperations::ChunkZoom(before.Stock(), emptied.Stock(), outside, emptied.Engine().GetSimulationList());
    EXPECT_EQ(0u, Elements(emptied.scene));
}

TEST(ChunkZoom, PointsOfBothStockModels)
{
    // One nail direction by hand: material only on nails of index 0 gives no point.
    qnvListSurface s{qnvCoordinateSelector(2u)};
    s.Initialize(ArdevalUtil::qnFieldCoordinateScaling(4, 1.0f, 3.0f, 0.0f),
                 ArdevalUtil::qnFieldCoordinateScaling(4, 1.0f, 3.0f, 0.0f), 0.0f, 10.0f);
    const auto set = [&](int i, int j, float lo, float hi, std::int32_t id) {
        qnvVertexData data;
        data.chunkId = id;
        *s.GetNailForWrite(i, j) = qnvSurfaceElementList{qnvSurfaceElement(lo, data), qnvSurfaceElement(hi, data)};
    };
    set(0, 2, 1.0f, 2.0f, 1);
    set(2, 0, 1.0f, 2.0f, 2);
    set(2, 2, 1.0f, 9.0f, 3);
    set(3, 3, 8.0f, 9.0f, 4);
    Box box;
    box.SetFromPoints(cadcam::qnTPoint3d<float>(-5, -5, 3), cadcam::qnTPoint3d<float>(5, 5, 6));
    std::map<std::int32_t, qnvChunkOperations::ChunkPoint> points;
    qnvChunkOperations::CollectChunkPointsInListSurface(box, s, points);
    ASSERT_EQ(1u, points.size()) << "index 0 skipped, the interval above the box too";
    // An interval that spans the box gives a point on its lower face.
    EXPECT_EQ(3, points.begin()->first);
    EXPECT_FLOAT_EQ(2.0f, points.begin()->second.position[0]);
    EXPECT_FLOAT_EQ(2.0f, points.begin()->second.position[1]);
    EXPECT_FLOAT_EQ(3.0f, points.begin()->second.position[2]);

    // 3-axis: a top above the box lands on its top face, one below it gives none.
    CutScene threeAxis(1, Point(0, 0, 0), Point(4, 4, 2), 0.25f);
    auto& field = dynamic_cast<qnvFieldWorkpiece&>(*threeAxis.engine->GetWorkpiece());
    for (int x = 0; x < field.GetNailCountX(); ++x)
        for (int y = 0; y < field.GetNailCountY(); ++y)
            field.GetNail(x, y).vertexData.chunkId = 5;
    std::map<std::int32_t, qnvChunkOperations::ChunkPoint> top, none;
    Box low, high;
    low.SetFromPoints(cadcam::qnTPoint3d<float>(1, 1, -1), cadcam::qnTPoint3d<float>(3, 3, 1));
    high.SetFromPoints(cadcam::qnTPoint3d<float>(1, 1, 3), cadcam::qnTPoint3d<float>(3, 3, 5));
    qnvChunkOperations::CollectChunkPoints(field, low, top);
    qnvChunkOperations::CollectChunkPoints(field, high, none);
    ASSERT_EQ(1u, top.size());
    EXPECT_FLOAT_EQ(1.0f, top.begin()->second.position[2]);
    EXPECT_TRUE(none.empty());
}
// On the three-direction stock every chunk the Z nails reach takes its
// point from a Z nail: at a Z grid node, at the height of one of its elements.
TEST(ChunkZoom, TheZNailsAreWalkedFirst)
{
    ThreePieces p;
    std::vector<std::int32_t> ids;
    ASSERT_EQ(3, p.Engine().GetChunks(ids));
    qnvExtFieldWorkpiece& stock = p.scene.Ext();
    std::map<std::int32_t, qnvChunkOperations::ChunkPoint> points;
    qnvChunkOperations::CollectChunkPoints(stock, WorldBox(stock), points);
    ASSERT_EQ(3u, points.size());
    const qnvListSurface& z = stock.GetSurface(2);
    for (const auto& entry : points)
    {
        SCOPED_TRACE(entry.first);
        const float* at = entry.second.position;
        const float fi = (at[0] - z.GetScalingU().origin) / z.GetScalingU().spacing;
        const float fj = (at[1] - z.GetScalingV().origin) / z.GetScalingV().spacing;
        const int i = int(std::lround(fi)), j = int(std::lround(fj));
        ASSERT_NEAR(float(i), fi, 1e-4f);
        ASSERT_NEAR(float(j), fj, 1e-4f);
        bool onElement = false;
        for (const qnvSurfaceElement& e : *z.GetNail(i, j))
            onElement |= std::fabs(z.GetBaseOffset() + e.height - at[2]) < 1e-5f && e.vertexData.chunkId == entry.first;
        EXPECT_TRUE(onElement);
    }
}

// With "DebugChunks" the group "chunkzoom" holds one point and one number
// per requested position: the old global id at the new point.
TEST(ChunkZoom, DebugChunksDrawsThePointsAndTheirIds)
{
    ThreePieces before, after;
    std::vector<std::int32_t> ids;
    ASSERT_EQ(3, before.Engine().GetChunks(ids));
    ClearDebugDrawGroup(misc::qnstring(L"chunkzoom"), 0);
    {
        const ScopedSetting<bool> debug(&qnvEngineDebug::m_DebugChunks, true);
        qnvChunkOperations::ChunkZoom(before.Stock(), after.Stock(), WorldBox(after.Stock()),
                                      after.Engine().GetSimulationList());
    }
    const qnvDebugDrawGroup& group = GetDebugDrawGroup(misc::qnstring(L"chunkzoom"), 0);
    const std::vector<DebugDrawPoint> drawn = group.GetPoints();
    const std::vector<DebugDrawText> texts = group.GetTexts();
    ASSERT_EQ(3u, drawn.size());
    ASSERT_EQ(3u, texts.size());
    std::set<std::string> numbers;
    for (std::size_t k = 0; k < texts.size(); ++k)
    {
        EXPECT_EQ(drawn[k].position, texts[k].position);
        numbers.insert(texts[k].text);
        // The number stands at a point of its chunk in the new stock.
        std::vector<std::int32_t> found;
        const cadcam::qnTPoint3d<float> q = texts[k].position;
        after.Engine().FindChunksAtPositions({P3(q.x, q.y, q.z)}, 0.01f, found);
        ASSERT_EQ(1u, found.size());
        EXPECT_EQ(std::to_string(found[0]), texts[k].text);
    }
    EXPECT_EQ((std::set<std::string>{std::to_string(ids[0]), std::to_string(ids[1]), std::to_string(ids[2])}),
              numbers);
    ClearDebugDrawGroup(misc::qnstring(L"chunkzoom"), 0);
    const std::size_t left = GetDebugDrawGroup(misc::qnstring(L"chunkzoom"), 0).GetPoints().size();
    qnvChunkOperations::ChunkZoom(before.Stock(), after.Stock(), WorldBox(after.Stock()),
                                  after.Engine().GetSimulationList());
    EXPECT_EQ(left, GetDebugDrawGroup(misc::qnstring(L"chunkzoom"), 0).GetPoints().size()) << "off: nothing drawn";
}

// A refinement task after a chunk update: the refined stock that replaces
// a sub-volume of the stock keeps a deleted piece deleted and the kept
// pieces' numbers and marks.
TEST(ChunkZoom, ARefinedSubVolumeKeepsTheDeletionsNumbersAndMarks)
{
    using Box3 = qnvExtFieldWorkpiece::Box;
    auto engine = std::make_unique<qnvEngine>();
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetTemporary(true);
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(qnvInitStockCube(Point(0, 0, 0), Point(20, 20, 4)), 0.0f, Box3(), 0.5f, Box3());
    const SubVolumeLayout layout = refinetest::MakeLayout(*stock, 16);
    auto list = std::make_shared<qnvSimulationList>();
    list->AppendTool(refinetest::BallTool(2.0));
    // Slots through the plate along x at y = 6 and 14: pieces y < 4, 8 < y < 12, y > 16.
    refinetest::AppendZigzag(*list, -3.0f, 23.0f, 6.0f, 14.0f, 8.0f, -0.5f);
    refinetest::CutPlainly(*stock, *list, refinetest::AllMoves(*list), 0.01f);
    qnvChunkDetection& detection = stock->GetChunkDetection();
    qnvStockChangeRegion none;
    detection.UpdateChunksWithPostProcessing(list.get(), none, true, false, false);
    const auto idsAt = [&](qnvWorkpiece& w, float y) {
        std::vector<std::int32_t> found;
        qnvChunkSplitOff::FindChunksAtPositionsInStock(w, {cadcam::qnTPoint3d<float>(4.0f, y, 4.0f)}, 0.3f, found);
        return found;
    };
    // One piece per sub-volume row: y < 8, 8 to 16, above 16.
    const float centres[3] = {2.0f, 10.0f, 18.0f};
    std::int32_t ids[3];
    for (int k = 0; k < 3; ++k)
    {
        const std::vector<std::int32_t> found = idsAt(*stock, centres[k]);
        ASSERT_EQ(1u, found.size());
        ids[k] = found[0];
    }
    // Deleting the piece numbered 1 and marking another: a fresh detection
    // of a refined sub-volume would number its one piece 1 and mark none.
    const int gone = int(std::find(ids, ids + 3, 1) - ids);
    ASSERT_LT(gone, 3);
    const int kept = (gone + 1) % 3;
    const std::int32_t keptId = ids[kept];
    const std::uint64_t pending = 1;
    qnvChangeTracker tracker;
    tracker.counter = &pending;
    qnvStockChangeRegion changed;
    EXPECT_EQ(1, qnvChunkOperations::DeleteOrKeepChunksTouchingPositions(
                     *stock, {4.0f, centres[gone], 4.0f}, 0.3f, false, false, list.get(), &tracker, changed));
    detection.UpdateChunksWithPostProcessing(list.get(), none, true, false, false);
    EXPECT_TRUE(idsAt(*stock, centres[gone]).empty());
    ASSERT_EQ(std::vector<std::int32_t>{keptId}, idsAt(*stock, centres[kept]));
    detection.SetChunkMark(keptId, true);

    auto map = std::make_shared<qnvSubVolumeMoveMap>(layout, refinetest::SweptBallBoxes(*list, 2.0f), 0.0f);
    StockRefineResimulator& resimulator = engine->GetStockRefine()->GetResimulator();
    resimulator.SetTaskInputsForTesting(engine.get(), stock.get(), layout, list, map);
    resimulator.SetChunksUpdatedForTesting(true);
    for (const int row : {gone, kept})
    {
        SCOPED_TRACE(row);
        bool seen = false;
        resimulator.SetRefinedStockObserverForTesting([&](const RefineTask&, qnvExtFieldWorkpiece& refined) {
            seen = true;
            qnvChunkDetection& d = refined.GetChunkDetection();
            qnvStockChangeRegion n;
            d.UpdateChunksWithPostProcessing(list.get(), n, true, false, false);
            if (row == gone)
            {
                EXPECT_TRUE(idsAt(refined, centres[row]).empty()) << "the deleted piece stays deleted";
                return;
            }
            ASSERT_EQ(std::vector<std::int32_t>{keptId}, idsAt(refined, centres[row])) << "its number kept";
            const GlobalChunkIdLookup lookup = d.GetGlobalChunkIdLookup();
            bool marked = false;
            for (std::size_t k = 0; k < lookup.localToGlobal->size(); ++k)
                marked |= (*lookup.localToGlobal)[k] == keptId && (*lookup.marks)[k] == 1;
            EXPECT_TRUE(marked) << "its mark kept";
        });
        RefineTask task;
        task.x = 0;
        task.y = row;
        task.z = 0;
        task.factor = 2;
        RefineStatistics statistics;
        resimulator.RefineSubVolume(task, false, statistics);
        resimulator.SetRefinedStockObserverForTesting(nullptr);
        EXPECT_TRUE(seen);
    }
}
// Two old chunks whose points find the same nearest point of the new
// stock: one requested position, under the id of the lower local id.
TEST(ChunkZoom, CoincidingNearestPointsGiveOneRequest)
{
    using chunkpieces::SetMaterial;
    CutScene before(3, Point(0, 0, 0), Point(4, 4, 4), 0.25f), after(3, Point(0, 0, 0), Point(4, 4, 4), 0.25f);
    // The precision is the search radius; the points below lie well within it.
    ASSERT_GE(before.engine->GetWorkpiece()->GetPrecision(), 0.25f);
    ASSERT_LT(before.engine->GetWorkpiece()->GetPrecision(), 0.3f);
    // Plates 0.25 apart along z; the box's z range holds the lower plate's
    // top (1.5) and the upper one's bottom (1.75), the new plate's bottom
    // lies between them.
    SetMaterial(*before.engine, {{{1, 1, 1.0f}, {3, 3, 1.5f}}, {{1, 1, 1.75f}, {3, 3, 2.5f}}});
    SetMaterial(*after.engine, {{{1, 1, 1.625f}, {3, 3, 3.0f}}});
    std::vector<std::int32_t> ids;
    ASSERT_EQ(2, before.engine->GetChunks(ids));
    ASSERT_EQ(1, after.engine->GetChunks(ids));
    Box box;
    box.SetFromPoints(cadcam::qnTPoint3d<float>(-1, -1, 1.3f), cadcam::qnTPoint3d<float>(5, 5, 1.9f));
    qnvChunkOperations::ChunkZoom(*before.engine->GetWorkpiece(), *after.engine->GetWorkpiece(), box,
                                  after.engine->GetSimulationList());
    const qnvChunkDetection::RequestedIds& requested =
        after.engine->GetWorkpiece()->GetChunkDetection().GetRequestedChunkIds();
    ASSERT_EQ(1u, requested.size());
    EXPECT_FLOAT_EQ(1.625f, requested.begin()->first.z);
    // The plates' local ids on the Z nail at (1.25, 1.25).
    const qnvListSurface& z = before.Ext().GetSurface(2);
    const qnvSurfaceElementList& nail = *z.GetNail(5, 5);
    ASSERT_EQ(4u, nail.size());
    const GlobalChunkIdLookup lookup = before.Ext().GetChunkDetection().GetGlobalChunkIdLookup();
    const std::int32_t lower = std::min(nail[0].vertexData.chunkId, nail[2].vertexData.chunkId);
    ASSERT_NE(nail[0].vertexData.chunkId, nail[2].vertexData.chunkId);
    EXPECT_EQ(TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, lower),
              requested.begin()->second);
    std::vector<std::int32_t> kept;
    EXPECT_EQ(1, after.engine->GetChunks(kept)) << "the new plate touches the point and stays";
    EXPECT_EQ(std::vector<std::int32_t>{requested.begin()->second}, kept);
}
} // namespace ChunkZoomTest
