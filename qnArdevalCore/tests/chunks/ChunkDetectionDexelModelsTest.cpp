// The per-model chunk detection state over a real three-direction and a
// real 3-axis stock: its grid, its binding to a stock, its default records,
// the full-sub-volume shortcut against a cut stock, and the display refresh
// through the render manager.
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetectionDexelModels.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>

namespace ChunkDetectionDexelModelsTest
{
using namespace Ardeval;
using nailneighbourtest::CutScene;
using nailneighbourtest::Point;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

class ChunkDetectionState : public stocktest::StockLogTest
{
};

TEST_F(ChunkDetectionState, GridOfThe100By100By40NailField)
{
    // The third value is the distance from the first nail to the last: 99 gaps of 0.1 give 9.9, 39
    // gaps give 3.9.
    const ChunkScalings s = {Scaling(100, 0.1f, 9.9f, 0.0f), Scaling(100, 0.1f, 9.9f, 0.0f),
                             Scaling(40, 0.1f, 3.9f, 0.0f)};
    // Set ahead of the table, whose initialisers already call Edges.
    const nailneighbourtest::ScopedSetting<int> edge(&qnvEngineDebug::m_ChunkSubVolumeSize, 32);
    const struct
    {
        const char* name;
        qnvSubVolumeSizes sizes;
        // 100 nails at 32 per sub-volume take four (32 + 32 + 32 + 4) and 40 nails take two (32 +
        // 8). The 3-axis stock is not divided in Z, so it has a single layer there.
        std::int32_t x, y, z;
    } cases[] = {{"three directions", ChunkDetectionModelTraits<qnvExtFieldWorkpiece>::Edges(s), 4, 4, 2},
                 {"3-axis", ChunkDetectionModelTraits<qnvFieldWorkpiece>::Edges(s), 4, 4, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ChunkSubVolumeGrid grid(s[0], s[1], s[2], c.sizes[0], c.sizes[1], c.sizes[2]);
        EXPECT_EQ(c.x, grid.GetCountX());
        EXPECT_EQ(c.y, grid.GetCountY());
        EXPECT_EQ(c.z, grid.GetCountZ());
    }
}

TEST_F(ChunkDetectionState, ConstructionOverRealStocks)
{
    CutScene ext(3, Point(0, 0, 0), Point(10, 10, 3), 0.25f);
    CutScene flat(1, Point(0, 0, 0), Point(10, 10, 3), 0.25f);
    // After the engines, which read the settings anew.
    const nailneighbourtest::ScopedSetting<int> edge(&qnvEngineDebug::m_ChunkSubVolumeSize, 16);
    qnvChunkDetectionMilling milling(ext.Ext(), &ext.Ext());
    qnvChunkDetection3axis threeAxis(flat.ThreeAxis(), &flat.ThreeAxis());
    Scaling s[3];
    ext.Ext().GetFieldScaling(s[0], s[1], s[2]);
    // Integer division rounded up, so that a partly filled last sub-volume counts: 41 nails would
    // give 56 / 16 = 3.
    EXPECT_EQ((s[0].count + 15) / 16, milling.grid.GetCountX());
    EXPECT_EQ((s[2].count + 15) / 16, milling.grid.GetCountZ());
    EXPECT_EQ(1, threeAxis.grid.GetCountZ());
    // -1 is the mixed state, so a new detection claims no sub-volume as completely filled or empty
    // before its nails were looked at.
    for (ChunkSubVolume& cell : milling.grid.elements)
        EXPECT_EQ(-1, cell.fillState);
    EXPECT_FALSE(milling.IsUpToDate()) << "a fresh detection has everything to do";
    EXPECT_FALSE(threeAxis.IsUpToDate());
    // Taking the invalid sub-volumes also clears them, and IsUpToDate goes by what is left. It
    // turns true here although no detection has run, so a caller that consumes them has to process
    // them too.
    milling.invalidatedSpace.ConsumeInvalidSubVolumes();
    EXPECT_TRUE(milling.IsUpToDate());
    EXPECT_EQ(&ext.Ext(), milling.GetStock());
    // -1 stands for "none yet"; real ids are handed out from 1 on.
    EXPECT_EQ(-1, milling.defaultGlobalId);
    EXPECT_EQ(-1, milling.isolatedPointCounters[0]);
    EXPECT_EQ(1, milling.idAllocator.GetNextId());

    // Both calls must give the same linker, not a new one per call.
    qnvNailNeighbours::NailPointLinker& linker = milling.GetNailPointLinker();
    EXPECT_EQ(&linker, &milling.GetNailPointLinker());
    EXPECT_TRUE(linker.walkFlags[0] && linker.walkFlags[1] && linker.walkFlags[2]);

    // The call returns a reference into chunkMarks: a mark not written before reads as false, and
    // an assignment through the reference lands in the container.
    EXPECT_FALSE(milling.GetChunkMarkForWrite(4));
    milling.GetChunkMarkForWrite(4) = true;
    EXPECT_TRUE(milling.chunkMarks.at(4));
}

TEST_F(ChunkDetectionState, UpdateStockKeepsTheGridAndRefusesAnother)
{
    CutScene a(3, Point(0, 0, 0), Point(10, 10, 3), 0.25f);
    CutScene b(3, Point(0, 0, 0), Point(10, 10, 3), 0.25f);
    // Differs from the other two by a shift of 0.5 in X alone, so the origin is what must make
    // UpdateStock refuse it.
    CutScene moved(3, Point(0.5f, 0, 0), Point(10.5f, 10, 3), 0.25f);
    qnvChunkDetectionMilling detection(a.Ext(), &a.Ext());
    // Serves as an identity: the same address means that UpdateStock left the column cache alone,
    // another one that it was built anew.
    auto* cache = &detection.GetColumnCache();
    detection.UpdateStock(a.Ext());
    EXPECT_EQ(cache, &detection.GetColumnCache()) << "the same stock returns at once";
    detection.UpdateStock(b.Ext());
    EXPECT_EQ(&b.Ext(), detection.GetStock());
    EXPECT_NE(cache, &detection.GetColumnCache()) << "a new stock gets its own group fields";
    // Written out instead of EXPECT_THROW because the message is checked along with the type.
    try
    {
        detection.UpdateStock(moved.Ext());
        ADD_FAILURE() << "a stock of another origin was bound";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(
            std::wstring(L"Not matching scaling for new stock in qnvChunkDetectionDexelModels::UpdateStock!"),
            e.GetMessage());
    }
    // The refusal must come before any rebinding, so the detection still belongs to the last stock
    // it accepted.
    EXPECT_EQ(&b.Ext(), detection.GetStock());
}

TEST_F(ChunkDetectionState, ChunkInfoOfIdsWithoutRecordIsTheDefault)
{
    CutScene a(3, Point(0, 0, 0), Point(10, 10, 3), 0.25f);
    qnvChunkDetectionMilling detection(a.Ext(), &a.Ext());
    AdditionalChunkDataInternal stored;
    stored.pointCount = 12;
    stored.valid = true;
    stored.volume = 2.5f;
    // Records lie at id - 1, so index 1 belongs to the chunk with id 2, which is read back at the
    // end.
    detection.globalChunks.SetData(1, stored);
    // Ids below the first one, the one just after the stored record and one far beyond it: each
    // must give the default instead of reading outside the records.
    for (std::int32_t id : {0, -1, 3, 1000})
    {
        SCOPED_TRACE(id);
        const AdditionalChunkDataInternal info = detection.GetChunkInfoInternal(id);
        EXPECT_FALSE(info.valid);
        // NaN is unequal even to itself, so EXPECT_EQ could not check this.
        EXPECT_TRUE(std::isnan(info.volume));
        EXPECT_EQ(0u, info.pointCount);
        EXPECT_EQ(0.0f, info.boxVolume);
        // A lower corner this large marks an empty box, which the first ordinary point added would
        // pull down to itself.
        EXPECT_EQ(3e38f, info.box.min.x);
    }
    EXPECT_EQ(12u, detection.GetChunkInfoInternal(2).pointCount);
    EXPECT_TRUE(detection.GetChunkInfoInternal(2).valid);
}

TEST_F(ChunkDetectionState, ChunksInSpaceThroughTheLookup)
{
    CutScene a(3, Point(0, 0, 0), Point(10, 10, 3), 0.25f);
    const nailneighbourtest::ScopedSetting<int> edge(&qnvEngineDebug::m_ChunkSubVolumeSize, 16);
    qnvChunkDetectionMilling detection(a.Ext(), &a.Ext());
    // Local id n is looked up at n - 1 and 0 takes the default id: 1 gives 7, 2 gives -1 and 0
    // gives 5.
    detection.GetSubVolume(0, 0, 0).localIds = {1, 2, 0};
    // The neighbour's id 3 would give 9; its absence from the result shows that the query stays
    // within the sub-volumes the box reaches.
    detection.GetSubVolume(1, 0, 0).localIds = {3};
    const std::vector<std::int32_t> lookup = {7, -1, 9};
    GlobalChunkIdLookup l;
    l.localToGlobal = &lookup;
    l.defaultGlobalId = 5;
    const cadcam::qnTPoint3d<float> o =
        detection.grid.axes.Get(0).scaling.origin == 0.0f
            ? cadcam::qnTPoint3d<float>(0, 0, 0)
            : cadcam::qnTPoint3d<float>(detection.grid.fieldScalings.Get(0).origin,
                                        detection.grid.fieldScalings.Get(1).origin,
                                        detection.grid.fieldScalings.Get(2).origin);
    std::set<std::int32_t> ids;
    // Both corners are the same point, so the box has no size and still has to find the sub-volume
    // it lies in.
    detection.GetChunksInSpace(cadcam::qn3dBoundingBox<float>(o, o), l, ids);
    EXPECT_EQ((std::set<std::int32_t>{-1, 5, 7}), ids) << "an id without global id gives -1";
    ids.clear();
    // Indices of a box beyond the grid must not be clamped to the border sub-volumes, or their
    // chunks would be reported here.
    detection.GetChunksInSpace(cadcam::qn3dBoundingBox<float>(cadcam::qnTPoint3d<float>(-90, -90, -90),
                                                              cadcam::qnTPoint3d<float>(-80, -80, -80)),
                               l, ids);
    EXPECT_TRUE(ids.empty()) << "a box outside the grid";
}

TEST_F(ChunkDetectionState, BoundaryPointsOfFullSubVolumes)
{
    const Scaling s(100, 0.1f, 9.9f, 0.0f), z(40, 0.1f, 3.9f, 0.0f);
    const ChunkSubVolumeGrid grid(s, s, z, 32, 32, 32);
    const struct
    {
        // Each field face the sub-volume touches adds the product of its nail counts along the
        // other two axes. Those counts include the layer shared with the next sub-volume but leave
        // out nails on the field's own border: the first sub-volume spans nails 0 to 32 and counts
        // 32, the second spans 32 to 64 and counts 33.
        std::int32_t i, j, k, points;
    } cases[] = {
        {0, 0, 0, 3 * 32 * 32},             // three lower faces, 32 interior nails per axis
        {1, 1, 0, 33 * 33},                 // the lower Z face only, 33 nails with the shared layer
        {3, 0, 1, 32 * 7 + 3 * 7 + 3 * 32}, // last in x (3 nails), first in y (32), last in z (7)
        {1, 2, 0, 33 * 33},
    };
    for (const auto& c : cases)
    {
        // The indices read as digits in the trace: 301 is sub-volume (3, 0, 1).
        SCOPED_TRACE(c.i * 100 + c.j * 10 + c.k);
        EXPECT_EQ(c.points, CountBoundaryPointsOfFullSubVolume(grid, c.i, c.j, c.k));
    }
    // 97 nails in x: the last sub-volume holds only the layer the third one
    // ends with, whose face the third one counts.
    const ChunkSubVolumeGrid shared(Scaling(97, 0.1f, 9.6f, 0.0f), s, z, 32, 32, 32);
    // In X this one spans nails 64 to 96 and loses nail 96 to the border, which leaves 32. It
    // touches the upper X, lower Y and upper Z faces: 224 + 224 + 1024 = 1472.
    EXPECT_EQ(32 * 7 + 7 * 32 + 32 * 32, CountBoundaryPointsOfFullSubVolume(shared, 2, 0, 1));
    EXPECT_EQ(0, CountBoundaryPointsOfFullSubVolume(shared, 3, 0, 1));
    // With 40 nails in Z both layers touch the border. 100 nails give four layers, so that a
    // sub-volume can lie wholly inside.
    const ChunkSubVolumeGrid deep(Scaling(100, 0.1f, 9.9f, 0.0f), s, Scaling(100, 0.1f, 9.9f, 0.0f), 32, 32,
                                  32);
    EXPECT_EQ(0, CountBoundaryPointsOfFullSubVolume(deep, 1, 2, 1)) << "a sub-volume inside the field";
}

TEST_F(ChunkDetectionState, FullSubVolumesAreTheUntouchedOnes)
{
    CutScene scene(3, Point(0, 0, 0), Point(10, 10, 4), 0.25f);
    const nailneighbourtest::ScopedSetting<int> edge(&qnvEngineDebug::m_ChunkSubVolumeSize, 8);
    qnvChunkDetectionMilling detection(scene.Ext(), &scene.Ext());
    const ChunkSubVolumeGrid& grid = detection.grid;
    EXPECT_EQ(1, IsChunkSubVolumeFull(scene.Ext(), grid, 0, 0, 0)) << "a corner outside the box";
    // 40 sub-volumes of 8 nails are 320 nails, ten render cubes further on. An index just past the
    // grid could still fall into the last render cube, since that grid is rounded up as well.
    EXPECT_EQ(0, IsChunkSubVolumeFull(scene.Ext(), grid, grid.GetCountX() + 40, 0, 0))
        << "beyond the render grid";

    // The plunge starts above the top at 4 and ends at 2, halfway down the box. It has to come
    // before the comparison, which needs touched render cubes.
    scene.Cut(nailneighbourtest::Cutter::Flat, 0.6,
              {{nailneighbourtest::FrameAt(5.1f, 5.1f, 6.0f), nailneighbourtest::FrameAt(5.1f, 5.1f, 2.0f)}});
    qnvExtFieldRenderManager& manager = scene.Ext().GetRenderManager();
    const qnvFieldRenderSubVolumes3d<>& render = manager.GetRenderSubVolumes().subVolumes;
    // The divisions by 32 in the loops below rely on this edge length.
    EXPECT_EQ(32, render.GetEdgeLength());
    std::int32_t mixed = 0;
    for (std::int32_t k = 0; k < grid.GetCountZ(); ++k)
        for (std::int32_t j = 0; j < grid.GetCountY(); ++j)
            for (std::int32_t i = 0; i < grid.GetCountX(); ++i)
            {
                // By the definition: every render cube over the own nails untouched.
                bool untouched = true;
                // First and last render cube over the sub-volume's 8 nails: i = 5 has nails 40 to
                // 47, and both 40 / 32 and 47 / 32 give cube 1. The upper bound keeps the loop
                // inside the render grid.
                for (std::int32_t x = i * 8 / 32; x <= (i * 8 + 7) / 32 && x < render.GetCountX(); ++x)
                    for (std::int32_t y = j * 8 / 32; y <= (j * 8 + 7) / 32 && y < render.GetCountY(); ++y)
                        for (std::int32_t z = k * 8 / 32; z <= (k * 8 + 7) / 32 && z < render.GetCountZ();
                             ++z)
                            untouched = untouched && manager.IsRenderSubVolumeUntouched(x, y, z);
                const std::int32_t full = IsChunkSubVolumeFull(scene.Ext(), grid, i, j, k);
                // A touched cube gives -1 and not 0: the shortcut can tell that a sub-volume is
                // full, but whether a touched one still holds material takes a look at its nails.
                EXPECT_EQ(untouched ? 1 : -1, full);
                mixed += full == -1 ? 1 : 0;
            }
    // Without a touched sub-volume the loop would have compared nothing but full ones.
    EXPECT_GT(mixed, 0) << "the plunge touched some";
}

TEST_F(ChunkDetectionState, DisplayRefreshMarksTheSubVolumesWhoseIdsChanged)
{
    CutScene scene(3, Point(0, 0, 0), Point(10, 10, 3), 0.25f);
    const nailneighbourtest::ScopedSetting<int> edge(&qnvEngineDebug::m_ChunkSubVolumeSize, 16);
    qnvChunkDetectionMilling detection(scene.Ext(), &scene.Ext());
    qnvExtFieldRenderManager& manager = scene.Ext().GetRenderManager();
    // Reset before the log starts, so that the boxes counted below come from the refresh.
    manager.Reset();
    manager.SetBoxLog(true);
    detection.GetSubVolume(0, 0, 0).localIds = {1, 2};
    detection.GetSubVolume(1, 1, 0).localIds = {0};
    // Local 3 maps to 7 before and after, so this sub-volume must not be marked.
    detection.GetSubVolume(1, 0, 0).localIds = {3};
    const std::vector<std::int32_t> lookup = {4, 6, 7};
    detection.RefreshChangedChunkDisplay(lookup, 2, detection.grid);
    EXPECT_EQ(0u, manager.GetIndexBoxCount()) << "no snapshot";

    detection.displaySnapshot.active = true;
    // Against the new lookup {4, 6, 7} local 2 goes from 5 to 6, and the default goes from 1 to 2;
    // the other entries are equal.
    detection.displaySnapshot.previousLookup = {4, 5, 7};
    detection.displaySnapshot.previousDefaultId = 1;
    detection.RefreshChangedChunkDisplay(lookup, 2, detection.grid);
    // An ASSERT, as the entries 0 and 1 of the log are read next.
    ASSERT_EQ(2u, manager.GetIndexBoxCount()) << "local 2 changed in (0, 0, 0), the default in (1, 1, 0)";
    const auto& boxes = manager.GetIndexBoxLog();
    // Boxes are nail ranges per axis with the end excluded: at 16 nails per sub-volume, index 0
    // covers 0 to 16 and index 1 covers 16 to 32.
    EXPECT_EQ(RangeI(0, 16).begin, boxes[0][0].begin);
    EXPECT_EQ(16, boxes[0][0].end);
    EXPECT_EQ(16, boxes[1][0].begin);
    EXPECT_EQ(32, boxes[1][1].end);
    EXPECT_EQ(0, boxes[1][2].begin);
    EXPECT_LT(manager.GetInvalidatedBox().min.x, manager.GetInvalidatedBox().max.x);
}
} // namespace ChunkDetectionDexelModelsTest
