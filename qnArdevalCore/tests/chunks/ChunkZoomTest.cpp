// The chunk zoom: deletions, numbers and marks of an old stock carried over
// to a stock cut the same way, the point collection on both stock models,
// and the refusal with the new detection off.
#include "ChunkPiecesTestSupport.h"
#include "ScopedSettingSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkOperations.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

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
} // namespace ChunkZoomTest
