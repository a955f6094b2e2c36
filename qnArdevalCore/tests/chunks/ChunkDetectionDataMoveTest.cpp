// The detection data of moved chunks follow their nail points: sub-volume
// ids, local records, fill states and face lists go to the target's
// sub-volume of the same index under the translated ids; and after a merge
// the receiving stock's detection already knows the merged chunks.
#include "ChunkPiecesTestSupport.h"
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkDetectionChecks.h>
#include <qnArdevalCore/chunks/qnvChunkDetectionImplementation.h>
#include <qnArdevalCore/chunks/qnvChunkFloodFill.h>
#include <qnArdevalCore/chunks/qnvChunkSplitOff.h>
#include <qnArdevalCore/chunks/qnvChunkSplitOffIds.h>
#include <qnArdevalCore/chunks/qnvChunkSubVolume.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ChunkDetectionDataMoveTest
{
using namespace Ardeval;
using namespace Ardeval::qnvChunkSplitOff::internal;
using settingstest::ScopedSetting;

// Two grids of one layout and the translator {3 -> 1, 2 -> 5}: the target
// lookup's only free slot is 1, the next id beyond it 5.
struct TwoGrids
{
    ArdevalUtil::qnFieldCoordinateScaling s{20, 1.0f, 19.0f, 0.0f};
    ChunkSubVolumeGrid from{s, s, s, 10, 10, 10};
    ChunkSubVolumeGrid to{s, s, s, 10, 10, 10};
    LocalChunkRecords fromRecords;
    LocalChunkRecords toRecords;
    std::vector<std::int32_t> S{11, 12, 13};
    std::vector<std::int32_t> T{-1, 7, 8, 9};
    LocalIdTranslator local{&S, &T};

    TwoGrids()
    {
        EXPECT_EQ(1, local.AcquireTargetLocalForSourceLocal(3));
        EXPECT_EQ(5, local.AcquireTargetLocalForSourceLocal(2));
        for (std::int32_t id : {1, 2, 3})
            fromRecords.SetData(id - 1, Record(id, std::uint32_t(10 * id)));
        toRecords.SetData(1, Record(2, 99));
    }
    static LocalChunkInfo Record(std::int32_t id, std::uint32_t points)
    {
        LocalChunkInfo info;
        info.id = id;
        info.pointCount = points;
        return info;
    }
    ChunkDetectionDataView Source() { return {&from, &fromRecords, &S, nullptr}; }
    ChunkDetectionDataView Target() { return {&to, &toRecords, &T, nullptr}; }
};

FacePointKey Key(std::int32_t i)
{
    FacePointKey k;
    k.direction = 2;
    k.cell[0] = i;
    return k;
}

struct FillCase
{
    std::vector<std::int32_t> ids;
    std::int32_t sourceState;
    std::int32_t targetState;
    std::vector<std::int32_t> keptIds;
    std::vector<std::int32_t> movedIds;
    std::int32_t keptState;
    std::int32_t movedState;
};

// Per sub-volume: which ids stay, which go translated, and the fill states.
TEST(ChunkDetectionDataMove, IdsRecordsAndFillStatesPerSubVolume)
{
    const std::vector<FillCase> cases = {
        // mixed, one id of two moves: both mixed
        {{1, 2}, -1, 0, {1}, {5}, -1, -1},
        // completely filled, its one id moves: the fill goes along
        {{3}, 1, 0, {}, {1}, 0, 1},
        // nothing to move: the states stay
        {{1}, -1, 0, {1}, {}, -1, 0},
        {{}, 0, 1, {}, {}, 0, 1},
        // the target's own ids stay in front
        {{2, 3}, -1, -1, {}, {4, 5, 1}, -1, -1},
    };
    for (std::size_t c = 0; c < cases.size(); ++c)
    {
        SCOPED_TRACE("case " + std::to_string(c));
        TwoGrids g;
        const FillCase& f = cases[c];
        g.from(0, 0, 0).localIds = f.ids;
        g.from(0, 0, 0).fillState = f.sourceState;
        g.to(0, 0, 0).fillState = f.targetState;
        if (c == 4)
            g.to(0, 0, 0).localIds = {4};
        MoveChunkDetectionData(g.Source(), g.Target(), g.local);
        EXPECT_EQ(f.keptIds, g.from(0, 0, 0).localIds);
        std::vector<std::int32_t> moved = f.movedIds;
        EXPECT_EQ(moved, g.to(0, 0, 0).localIds);
        EXPECT_EQ(f.keptState, g.from(0, 0, 0).fillState);
        EXPECT_EQ(f.movedState, g.to(0, 0, 0).fillState);
        // Records: released in the source, stored under the translated id.
        for (std::int32_t id : f.ids)
        {
            const std::int32_t t = g.local.GetTargetLocalForSourceLocal(id);
            EXPECT_EQ(t == -1, g.fromRecords.HasData(id - 1)) << id;
            if (t == -1)
                continue;
            ASSERT_TRUE(g.toRecords.HasData(t - 1)) << id;
            EXPECT_EQ(t, g.toRecords.GetData(t - 1).id);
            EXPECT_EQ(std::uint32_t(10 * id), g.toRecords.GetData(t - 1).pointCount);
        }
        EXPECT_EQ(99u, g.toRecords.GetData(1).pointCount) << "an untouched target record stays";
        // Other sub-volumes stay as they were.
        EXPECT_TRUE(g.to(1, 0, 0).localIds.empty());
    }
}

// Face ids move with their face points; the connections of both grids are
// rebuilt from the moved lists.
TEST(ChunkDetectionDataMove, FaceListsMoveWithTheirPointsAndConnectionsFollow)
{
    TwoGrids g;
    ChunkSubVolume& lower = g.from(0, 0, 0);
    ChunkSubVolume& upper = g.from(0, 0, 1);
    lower.localIds = {1, 2};
    lower.record.GetFaceIds(2, false) = {1, 2, 2};
    lower.faceKeys[2][1] = {Key(0), Key(1), Key(2)};
    upper.localIds = {3};
    upper.record.GetFaceIds(2, true) = {3, 3, 3};
    upper.faceKeys[2][0] = {Key(0), Key(1), Key(2)};
    ASSERT_TRUE(UpdateAllFaceConnections(g.from));
    ASSERT_EQ((FaceConnectionSet{{1, 3}, {2, 3}}), upper.record.connections[2]);

    MoveChunkDetectionData(g.Source(), g.Target(), g.local);
    EXPECT_EQ(std::vector<std::int32_t>{1}, lower.record.GetFaceIds(2, false));
    EXPECT_EQ(FacePointKeys{Key(0)}, lower.faceKeys[2][1]);
    EXPECT_TRUE(upper.record.GetFaceIds(2, true).empty());
    EXPECT_EQ((std::vector<std::int32_t>{5, 5}), g.to(0, 0, 0).record.GetFaceIds(2, false));
    EXPECT_EQ((FacePointKeys{Key(1), Key(2)}), g.to(0, 0, 0).faceKeys[2][1]);
    EXPECT_EQ((std::vector<std::int32_t>{1, 1, 1}), g.to(0, 0, 1).record.GetFaceIds(2, true));
    EXPECT_TRUE(upper.record.connections[2].empty()) << "the source's pair left with its ids";
    // Keyed: the target's points 1 and 2 pair the moved pieces (a pair lower id first).
    EXPECT_EQ((FaceConnectionSet{{1, 5}}), g.to(0, 0, 1).record.connections[2]);
}

// A moved id without its local record still moves, with the debug line.
TEST(ChunkDetectionDataMove, AnIdWithoutRecordMovesAndIsLogged)
{
    TwoGrids g;
    g.fromRecords.ReleaseDataForIds({2});
    g.from(0, 0, 0).localIds = {2};
    const ScopedSetting<bool> messages(&qnvEngineDebug::m_ShowDebugMessages, true);
    settingstest::DebugCapture capture;
    MoveChunkDetectionData(g.Source(), g.Target(), g.local);
    EXPECT_NE(std::string::npos, capture.Text().find("Chunk Detection: invalid internal data state"));
    EXPECT_TRUE(g.from(0, 0, 0).localIds.empty());
    EXPECT_EQ(std::vector<std::int32_t>{5}, g.to(0, 0, 0).localIds);
    EXPECT_FALSE(g.toRecords.HasData(4));
}

// No grid on either side moves nothing; grids of other counts are refused
// before anything moves.
TEST(ChunkDetectionDataMove, WithoutAGridNothingMovesAndOtherGridsAreRefused)
{
    TwoGrids g;
    g.from(0, 0, 0).localIds = {2, 3};
    ChunkDetectionDataView none = g.Target();
    none.grid = nullptr;
    MoveChunkDetectionData(g.Source(), none, g.local);
    MoveChunkDetectionData(none, g.Source(), g.local);
    EXPECT_EQ((std::vector<std::int32_t>{2, 3}), g.from(0, 0, 0).localIds);
    EXPECT_TRUE(g.fromRecords.HasData(1));

    const ArdevalUtil::qnFieldCoordinateScaling wider(40, 1.0f, 39.0f, 0.0f);
    ChunkSubVolumeGrid other(wider, g.s, g.s, 10, 10, 10);
    ChunkDetectionDataView target = g.Target();
    target.grid = &other;
    EXPECT_EQ("Ardeval::qnvChunkSplitOff::internal::MoveChunkDetectionData: the sub-volume grids of source and "
              "target differ",
              chunkpieces::ThrownMessage([&] { MoveChunkDetectionData(g.Source(), target, g.local); }));
    EXPECT_EQ((std::vector<std::int32_t>{2, 3}), g.from(0, 0, 0).localIds);
    EXPECT_TRUE(g.fromRecords.HasData(2));
}

// The local ids on a stock's nail points, without the default chunk's.
std::set<std::int32_t> ElementIds(qnvExtFieldWorkpiece& stock)
{
    std::set<std::int32_t> ids;
    for (int d = 0; d < 3; ++d)
        for (const qnvListSurface::Cell cell : stock.GetSurface(d).GetCells())
            for (const qnvSurfaceElement& e : *cell)
                if (e.vertexData.chunkId > 0)
                    ids.insert(e.vertexData.chunkId);
    return ids;
}

std::set<std::int32_t> SubVolumeIds(const ChunkDetectionDataView& view)
{
    std::set<std::int32_t> ids;
    for (std::size_t k = 0; k < view.grid->ElementCount(); ++k)
        ids.insert((*view.grid)[k].localIds.begin(), (*view.grid)[k].localIds.end());
    return ids;
}

// After a merge and before any update, the receiving stock's detection
// holds every merged chunk's ids, records and lookup entries, and the
// giving one none; the update then continues them, counts and ids checked.
TEST(ChunkDetectionDataMove, AMergedStocksDetectionKnowsTheMergedChunks)
{
    const ScopedSetting<bool> strict(&qnvEngineDebug::m_ThrowOnError, true);
    const ScopedSetting<bool> checks(&qnvEngineDebug::m_ChunkDetectionInternalChecks, true);
    chunkpieces::ThreePieces p;
    qnvEngine& source = p.Engine();
    std::vector<std::int32_t> before;
    ASSERT_EQ(3, source.GetChunks(before));
    const std::int32_t right = chunkpieces::ThreePieces::IdsAt(source, 10.0f).at(0);
    qnvEngine target;
    source.SplitOffChunksWithIds(target, {right});
    ASSERT_EQ(1, target.GetNumberOfChunks());
    ASSERT_EQ(2, source.GetNumberOfChunks());

    source.MergeChunksAfterSplit(target);
    qnvExtFieldWorkpiece& stock = p.scene.Ext();
    auto& split = dynamic_cast<qnvExtFieldWorkpiece&>(*target.GetWorkpiece());
    const ChunkDetectionDataView into = stock.GetChunkDetection().GetDetectionData();
    const ChunkDetectionDataView outOf = split.GetChunkDetection().GetDetectionData();
    ASSERT_NE(nullptr, into.grid);
    ASSERT_NE(nullptr, outOf.grid);
    EXPECT_TRUE(SubVolumeIds(outOf).empty()) << "the giving stock keeps no id";
    for (std::int32_t g : *outOf.localToGlobal)
        EXPECT_EQ(-1, g);
    const std::set<std::int32_t> onNails = ElementIds(stock);
    const std::set<std::int32_t> inGrid = SubVolumeIds(*&into);
    for (std::int32_t id : onNails)
    {
        EXPECT_EQ(1u, inGrid.count(id)) << "id " << id << " on the nails has its sub-volume";
        EXPECT_TRUE(into.localChunks->HasData(id - 1)) << id;
        ASSERT_LE(std::size_t(id), into.localToGlobal->size());
        EXPECT_GT((*into.localToGlobal)[std::size_t(id - 1)], 0) << id;
    }
    EXPECT_TRUE(CheckChunkDetectionData(*into.grid, *into.localChunks, *into.localToGlobal));

    std::vector<std::int32_t> after;
    EXPECT_EQ(3, source.GetChunks(after));
    EXPECT_EQ(before, after);
    EXPECT_EQ(right, chunkpieces::ThreePieces::IdsAt(source, 10.0f).at(0));
    EXPECT_EQ(onNails, ElementIds(stock)) << "the update continued the merged ids";
    EXPECT_EQ(0, target.GetNumberOfChunks());
}
} // namespace ChunkDetectionDataMoveTest
