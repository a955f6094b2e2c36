// The update's own cases on real stocks: the quick exit, a cut that splits
// nothing, a sub-volume emptied, a filled sub-volume cut, the volume path of
// the 3-axis stock, the inconsistent start; and the pieces it calls: the
// isolated points, the default chunk vote, the consistency checks and the
// debug drawing, and the pending split-off counts.
#include "ScopedSettingSupport.h"
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetectionChecks.h>
#include <qnArdevalCore/chunks/qnvChunkDetectionDexelModels.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <misc/qnException.h>
#include <testsupport/ThrownText.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace ChunkUpdateCasesTest
{
using namespace Ardeval;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using settingstest::ScopedSetting;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

using testsupport::ThrownText;

// Builds small stocks, cuts them and checks what an update of the chunk detection recomputes,
// keeps and reports. Milling ties a scene to a detection: Cut changes the stock and marks a box
// invalid, and the ids follow when Update is called next. Other cases tamper with the grid, the
// lookup or single nails and then call one step of the update on its own. The debug settings are
// static and shared, so they are set through ScopedSetting, and the enclosing block decides how
// long checks or throwing stay on.
cadcam::qn3dBoundingBox<float> Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return cadcam::qn3dBoundingBox<float>(cadcam::qnTPoint3d<float>(x0, y0, z0), cadcam::qnTPoint3d<float>(x1, y1, z1));
}

// A 12 x 12 x 6 stock of 0.2 mm, sub-volumes of 16 nails (4 x 4 x 2).
struct Milling
{
    CutScene scene{3, Point(0, 0, 0), Point(12, 12, 6), 0.2f};
    // Declared between scene and detection on purpose: members are built in this order, so the
    // edge of 16 is in force when the detection is constructed, and the scene it refers to
    // outlives it.
    ScopedSetting<int> edge{&qnvEngineDebug::m_ChunkSubVolumeSize, 16};
    qnvChunkDetectionMilling detection{scene.Ext(), &scene.Ext()};
    // Written by the update. The first tells that nothing was invalid, the second that the local
    // ids and their connections are unchanged.
    bool flags[2] = {false, false};

    ChunkUpdateResult Update(bool renumber = false)
    {
        return detection.RecomputeChunksInInvalidSubVolumes(false, nullptr, renumber, flags, false);
    }
    void Cut(Cutter cutter, float radius, const std::vector<nailneighbourtest::CutMove>& moves,
             const cadcam::qn3dBoundingBox<float>& box)
    {
        scene.Cut(cutter, double(radius), moves);
        // The scene is not told about this detection, so the changed space is registered by hand.
        // The box has to enclose the removed material, or the update would not look at nails that
        // changed.
        detection.invalidatedSpace.InvalidateSpace(box);
    }
};

class ChunkUpdate : public stocktest::StockLogTest
{
};

TEST_F(ChunkUpdate, QuickExitWithoutAChange)
{
    // The first update has the whole stock to compute and goes from no chunk to one; the quick
    // exit can only be seen from the second update on.
    Milling m;
    const ChunkUpdateResult first = m.Update();
    EXPECT_EQ(0, first.previous);
    EXPECT_EQ(1, first.current);
    EXPECT_EQ(1, first.added);
    EXPECT_FALSE(m.flags[0]);
    const struct
    {
        const char* name;
        bool renumber;
        bool idsUnchanged;
    } cases[] = {{"plain", false, true}, {"renumbering asked", true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A marker value: a recomputation would overwrite the counter, so finding 5 afterwards
        // shows that the update returned early.
        m.detection.isolatedPointCounters[0] = 5;
        const ChunkUpdateResult again = m.Update(c.renumber);
        EXPECT_TRUE(again.valid);
        EXPECT_EQ(1, again.previous);
        EXPECT_EQ(1, again.current);
        EXPECT_EQ(0, again.added);
        EXPECT_EQ(0, again.removed);
        EXPECT_TRUE(m.flags[0]);
        // A request to renumber clears this flag even on the quick exit, so a caller must not read
        // it as a sign that something was recomputed.
        EXPECT_EQ(c.idsUnchanged, m.flags[1]);
        EXPECT_EQ(5, m.detection.isolatedPointCounters[0]) << "nothing recomputed";
    }
}

TEST_F(ChunkUpdate, ACutThatSplitsNothingKeepsItsIds)
{
    Milling m;
    m.Update();
    // A shallow plunge inside sub-volume (1, 1, 1).
    m.Cut(Cutter::Ball, 0.5f, {{FrameAt(4.8f, 4.8f, 8.0f), FrameAt(4.8f, 4.8f, 5.5f)}}, Box(4.2f, 4.2f, 5.0f, 5.4f, 5.4f, 7.0f));
    m.Update();
    // The ids are noted after the first plunge, because that one already turns the filled
    // sub-volume into a cut one. The second box spans nails 21 to 27 in x and y and starts at 4.6
    // / 0.2 = 23 in z, which stays within 16 to 31, so no neighbour is touched.
    const std::vector<std::int32_t> ids = m.detection.grid(1, 1, 1).localIds;
    const std::vector<std::int32_t> lookup = m.detection.localToGlobal;
    ASSERT_EQ(1u, ids.size());
    // A second, deeper plunge at the same place.
    m.Cut(Cutter::Ball, 0.5f, {{FrameAt(4.8f, 4.8f, 8.0f), FrameAt(4.8f, 4.8f, 5.2f)}}, Box(4.2f, 4.2f, 4.6f, 5.4f, 5.4f, 7.0f));
    const ChunkUpdateResult r = m.Update();
    EXPECT_FALSE(m.flags[0]);
    EXPECT_TRUE(m.flags[1]) << "no local id appeared or vanished, no connection changed";
    EXPECT_EQ(ids, m.detection.grid(1, 1, 1).localIds);
    EXPECT_EQ(lookup, m.detection.localToGlobal);
    EXPECT_EQ(1, r.current);
    EXPECT_EQ(0, r.added);
}

TEST_F(ChunkUpdate, AFilledSubVolumeCutKeepsItsIdAndAnEmptiedOneHasNone)
{
    Milling m;
    m.Update();
    // The reference is held across the updates below and shows the new state because they change
    // the cell in place.
    ChunkSubVolume& corner = m.detection.grid(0, 0, 1);
    // State 1 is a sub-volume full of material with one id, 0 an empty one without ids, and -1 one
    // whose nails have to be looked at.
    ASSERT_EQ(1, corner.fillState) << "untouched";
    const std::int32_t id = corner.localIds.front();
    // Noted as well, since a kept local id could still be mapped to another chunk.
    const std::int32_t global = GetLookupEntry(m.detection.localToGlobal, id);
    // A plunge into the filled corner: one piece, the old id kept.
    m.Cut(Cutter::Flat, 0.5f, {{FrameAt(1.5f, 1.5f, 8.0f), FrameAt(1.5f, 1.5f, 5.0f)}}, Box(0.9f, 0.9f, 4.4f, 2.1f, 2.1f, 7.0f));
    m.Update();
    EXPECT_EQ(-1, corner.fillState);
    EXPECT_EQ(std::vector<std::int32_t>{id}, corner.localIds);
    EXPECT_EQ(global, GetLookupEntry(m.detection.localToGlobal, id));

    // The whole upper corner sub-volume (nails 16 to 31 in z) milled away.
    std::vector<nailneighbourtest::CutMove> pocket;
    // Twelve passes from y = -1.0 to 4.5, closer together than the radius of 1.0, so no ridge is
    // left. They run at z = 3.0, below the sub-volume's first nail at 16 * 0.2 = 3.2, and to x =
    // 4.6, more than a radius past its upper side at 3.2.
    for (float y = -1.0f; y <= 4.6f; y += 0.5f)
        pocket.push_back({FrameAt(-1.5f, y, 3.0f), FrameAt(4.6f, y, 3.0f)});
    m.Cut(Cutter::Flat, 1.0f, pocket, Box(-3.0f, -3.0f, 1.8f, 6.0f, 6.0f, 7.0f));
    m.Update();
    EXPECT_EQ(0, corner.fillState);
    EXPECT_TRUE(corner.localIds.empty());
    for (int d = 0; d < 3; ++d)
    {
        // Leftover connections or face ids would still link the neighbours to material that is
        // gone, so they have to vanish along with the ids.
        EXPECT_TRUE(corner.record.connections[d].empty());
        EXPECT_TRUE(corner.record.faceIds[d][0].empty() && corner.record.faceIds[d][1].empty());
    }
    // The rest of the stock still hangs together around the pocket.
    EXPECT_EQ(1, m.detection.chunkCount);
}

TEST_F(ChunkUpdate, ThreeAxisVolumesAlwaysTakeTheFullPath)
{
    CutScene scene(1, Point(0, 0, 0), Point(12, 12, 6), 0.2f);
    // Set before the detection is constructed, as in Milling.
    const ScopedSetting<int> edge(&qnvEngineDebug::m_ChunkSubVolumeSize, 16);
    qnvChunkDetection3axis detection(scene.ThreeAxis(), &scene.ThreeAxis());
    bool flags[2];
    EXPECT_EQ(1, detection.RecomputeChunksInInvalidSubVolumes(false, nullptr, false, flags, false).current);
    EXPECT_EQ(-1, detection.GetNailPointLinker().ranges[2].begin) << "the bottom layer links from z cell -1";
    for (int volumes : {-1, 1})
    {
        SCOPED_TRACE(volumes);
        // Lives for one pass of the loop, so the two values do not mix.
        const ScopedSetting<int> on(&qnvEngineDebug::m_ComputeChunkVolumes, volumes);
        detection.isolatedPointCounters[0] = 5;
        detection.RecomputeChunksInInvalidSubVolumes(false, nullptr, false, flags, false);
        // With the volumes on, the counter is reset to 0, which shows the full path ran although
        // nothing had changed; with them off the 5 survives.
        EXPECT_EQ(volumes == 1 ? 0 : 5, detection.isolatedPointCounters[0]);
        // The flag reports that nothing was invalid, not that nothing was computed: it is true on
        // the full path too.
        EXPECT_TRUE(flags[0]) << "nothing invalid either way";
    }
}

TEST_F(ChunkUpdate, AnInconsistentStartThrowsWithTheChecksOn)
{
    Milling m;
    m.Update();
    // No valid state has the value 2. The damage is done behind the detection's back, so it is the
    // check at the start of the update that has to find it.
    m.detection.grid(2, 2, 0).fillState = 2;
    // Gives the update work to do, as it would otherwise take the quick exit. The box covers nails
    // 5 to 10, in sub-volume (0, 0, 0), away from the damaged one.
    m.detection.invalidatedSpace.InvalidateSpace(Box(1.0f, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f));
    const ScopedSetting<bool> checks(&qnvEngineDebug::m_ChunkDetectionInternalChecks, true);
    {
        // Throwing ends with this block while the checks stay on to the end of the test, so the
        // second update meets the same check without the exception.
        const ScopedSetting<bool> strict(&qnvEngineDebug::m_ThrowOnError, true);
        EXPECT_EQ("RecomputeChunksInInvalidSubVolumes: initial chunk detection internal data already inconsistent",
                  ThrownText([&] { m.Update(); }));
    }
    // The exception must not leave the detection marked as current, or the invalid box would never
    // be worked off.
    EXPECT_FALSE(m.detection.IsUpToDate());
    m.Update();
    EXPECT_TRUE(m.detection.IsUpToDate()) << "without ThrowOnError the update goes on";
}

TEST_F(ChunkUpdate, PendingCountsOfSplitOffs)
{
    ShowDebugMessages();
    Milling m;
    m.Update();
    ClearLog();
    // The first change after an update is expected and silent. A further one while counts are
    // still pending is reported, whether it adds or removes.
    m.detection.AddPendingChunkCountChanges(1, 0);
    const std::string text = "Small bug detected: Chunk-Detection Update should be (automatically) called before "
                             "additional operation (Split / Merge) on Chunk Detection Data";
    EXPECT_TRUE(LogLines().empty());
    m.detection.AddPendingChunkCountChanges(0, 1);
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), text));
    EXPECT_EQ(1, m.detection.pendingAdded);
    EXPECT_EQ(1, m.detection.pendingRemoved);
    {
        const ScopedSetting<bool> strict(&qnvEngineDebug::m_ThrowOnError, true);
        // The counts are raised before the exception leaves: 1 + 1 = 2, although the call throws.
        EXPECT_EQ(text, ThrownText([&] { m.detection.AddPendingChunkCountChanges(1, 1); }));
    }
    EXPECT_EQ(2, m.detection.pendingAdded) << "counted all the same";
    EXPECT_EQ("Ardeval::qnvChunkDetectionDexelModels<class Ardeval::qnvExtFieldWorkpiece,class "
              "Ardeval::qnvExtFieldWorkpiece>::ComputeCurrentChunkResult: Calculated chunk result differs from "
              "result extracted from lookup-table",
              ThrownText(
                  [&]
                  {
                      const ScopedSetting<bool> strict(&qnvEngineDebug::m_ThrowOnError, true);
                      // The lookup of this uncut stock yields one chunk, which the counts handed
                      // in contradict; the comparison throws under ThrowOnError.
                      m.detection.ComputeCurrentChunkResult(1, 2, 0, 0, 0, m.detection.localToGlobal,
                                                            m.detection.defaultGlobalId);
                  }));
}

TEST_F(ChunkUpdate, DefaultChunkByVote)
{
    ShowDebugMessages();
    Milling m;
    m.Update();
    ChunkSubVolumeGrid& grid = m.detection.grid;
    // Three filled sub-volumes each for global 4 and 2, the rest without a global id.
    std::vector<std::int32_t> lookup(64, -1);
    const ChunkSubVolumeIndex3 four[] = {{0, 0, 0}, {3, 3, 1}, {1, 2, 0}}, two[] = {{2, 0, 0}, {0, 3, 1}, {3, 1, 0}};
    for (const auto& c : four)
        lookup[std::size_t(grid(c[0], c[1], c[2]).localIds.front() - 1)] = 4;
    for (const auto& c : two)
        lookup[std::size_t(grid(c[0], c[1], c[2]).localIds.front() - 1)] = 2;
    ClearLog();
    // Three votes against three: the tie goes to the smaller global id, whatever the order of the
    // sub-volumes.
    EXPECT_EQ(2, m.detection.DetermineDefaultChunkId(lookup, nullptr));
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(32 - 6, std::count(lines.begin(), lines.end(), "Warning, invalid global id!"));
    // Those of the winning chunk stay filled, while the ones that lost are converted to state -1
    // and get their id written to their points.
    for (const auto& c : two)
        EXPECT_EQ(1, grid(c[0], c[1], c[2]).fillState);
    std::int32_t converted = 0;
    for (const auto& c : four)
    {
        SCOPED_TRACE(testing::Message() << c[0] << c[1] << c[2]);
        ChunkSubVolume& cell = grid(c[0], c[1], c[2]);
        EXPECT_EQ(-1, cell.fillState);
        // Linked again: the own points carry the id, the shared upper layer not.
        qnvNailNeighbours::NailPointLinker linker;
        // Seventeen nails: the sixteen of the sub-volume and the first layer of the next one. For
        // index 1 that is 16 to 32, where nail 32 belongs to the neighbour.
        const ChunkRangeBox range = {RangeI(c[0] * 16, c[0] * 16 + 17), RangeI(c[1] * 16, c[1] * 16 + 17),
                                     RangeI(c[2] * 16, c[2] * 16 + 17)};
        ChunkRangeBox clamped = range;
        // The stock has 6 / 0.2 + 1 = 31 nails in z and 61 in x and y, so the ranges of the
        // outermost sub-volumes are cut back before linking.
        clamped[2].end = std::min(clamped[2].end, 31);
        for (int a = 0; a < 2; ++a)
            clamped[std::size_t(a)].end = std::min(clamped[std::size_t(a)].end, 61);
        qnvNailNeighbours::LinkNailsInSubVolume(linker, m.scene.Ext(), clamped, nullptr);
        ASSERT_FALSE(linker.references.empty());
        for (const qnvNailNeighbours::NailPointReference& p : linker.references)
        {
            // Measured against the unclamped range. In the last sub-volume along x it ends at 65,
            // so nail 60 counts as its own; the clamped end of 61 would wrongly drop that layer.
            const bool shared = p.cell[0] >= range[0].end - 1 || p.cell[1] >= range[1].end - 1 ||
                                p.cell[2] >= range[2].end - 1;
            if (!shared)
            {
                EXPECT_EQ(cell.localIds.front(), p.element->vertexData.chunkId);
                ++converted;
            }
        }
    }
    // Guards against a loop that skipped each point as shared and so checked nothing.
    EXPECT_GT(converted, 0);

    // No filled sub-volume: -1 and nothing written.
    for (ChunkSubVolume& cell : grid.elements)
        cell.fillState = -1;
    // The vote counts filled sub-volumes alone, so without one there is no default chunk.
    EXPECT_EQ(-1, m.detection.DetermineDefaultChunkId(lookup, nullptr));
    // The vote's warnings.
    grid(0, 0, 0).fillState = 1;
    grid(0, 0, 0).localIds.clear();
    grid(1, 0, 0).fillState = 1;
    // Local ids start at 1, so 0 is rejected before it can index the lookup at -1. Neither of the
    // two sub-volumes casts a vote.
    grid(1, 0, 0).localIds = {0};
    ClearLog();
    EXPECT_EQ(-1, m.detection.DetermineDefaultChunkId(lookup, nullptr));
    EXPECT_EQ((std::vector<std::string>{"Warning, id missing!", "Warning, invalid id!"}), LogLines());
}

TEST_F(ChunkUpdate, RequestedChunkIds)
{
    EXPECT_TRUE(CheckRequestedChunkId(true, L"GetChunkInfo", 7));
    // The caller's name and the requested id go into the text, so the message tells which query
    // failed.
    EXPECT_EQ("GetChunkInfo: Requested ChunkId does not exist or is invalid: 7",
              ThrownText([] { CheckRequestedChunkId(false, L"GetChunkInfo", 7); }));
}

// An isolated entry point on a nail of two intervals whose other ends carry ids.
TEST_F(ChunkUpdate, IsolatedPointsTakeTheirPartnersChunk)
{
    ShowDebugMessages();
    ChunkSubVolumeGrid grid(Scaling(8, 1.0f, 7.0f, 0.0f), Scaling(8, 1.0f, 7.0f, 0.0f), Scaling(8, 1.0f, 7.0f, 0.0f),
                            4, 4, 4);
    // Entry k belongs to local id k + 1: ids 5 and 9 are in chunk 2, id 10 in chunk 3, id 4 has no
    // global id, and id 11 lies beyond the end.
    std::vector<std::int32_t> lookup = {-1, -1, -1, -1, 2, -1, -1, -1, 2, 3};
    // Ids alternate between entry and exit points, so elements 0 and 1 are partners, and a list of
    // odd length has a point without one.
    const auto nail = [](std::vector<std::int32_t> ids)
    {
        qnvSurfaceElementList list;
        for (std::size_t k = 0; k < ids.size(); ++k)
        {
            qnvSurfaceElement e;
            e.height = float(k);
            e.vertexData.chunkId = ids[k];
            list.push_back(e);
        }
        return list;
    };
    // In the first case the partner's id 5 leads to chunk 2; of the sub-volume's ids 5, 9 and 10
    // the last in that chunk is 9. With just 10 present, which is in chunk 3, the partner's own 5
    // is taken.
    const struct
    {
        const char* name;
        std::vector<std::int32_t> nailIds;
        std::uint32_t element;
        std::vector<std::int32_t> subVolumeIds;
        bool match;
        std::int32_t id;
    } cases[] = {
        {"the last id of the sub-volume of the partner's chunk", {-1, 5}, 0, {5, 9, 10}, true, 9},
        {"an exit point's partner is its entry", {5, -1}, 1, {10, 9}, true, 9},
        {"no id of the sub-volume in the chunk: the partner's", {-1, 5}, 0, {10}, true, 5},
        {"partner on the default chunk", {-1, 0}, 0, {5}, false, -1},
        {"partner without id", {-1, -1}, 0, {5}, false, -1},
        {"partner beyond the lookup", {-1, 11}, 0, {5}, false, -1},
        {"partner without global id", {-1, 4}, 0, {5}, false, -1},
        {"odd nail", {-1, 5, 5}, 0, {5}, false, -1},
        {"element beyond the nail", {-1, 5}, 2, {5}, false, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSurfaceElementList list = nail(c.nailIds);
        grid(1, 0, 0).localIds = c.subVolumeIds;
        IsolatedNailPoint p;
        p.point.nail = &list;
        p.point.indexOnNail = c.element;
        p.subVolume = {1, 0, 0};
        // Starts at -1 so that the failing cases also show that the output is left alone.
        std::int32_t id = -1;
        EXPECT_EQ(c.match, FindMatchingLocalIdForIsolatedPoint(grid, p, lookup, id));
        EXPECT_EQ(c.id, id);
    }
    IsolatedNailPoint none;
    std::int32_t id = -1;
    EXPECT_FALSE(FindMatchingLocalIdForIsolatedPoint(grid, none, lookup, id)) << "no nail";

    // Two isolated points on a 3-axis state, one matched: the summary says 1 and 1.
    CutScene scene(1, Point(0, 0, 0), Point(4, 4, 2), 0.5f);
    qnvChunkDetection3axis detection(scene.ThreeAxis(), &scene.ThreeAxis());
    qnvSurfaceElementList list = nail({-1, 5}), onDefault = nail({-1, 0});
    std::vector<IsolatedNailPoint> isolated(2);
    isolated[0].point.nail = &list;
    // The id is written through this pointer, so the lists must not grow or move once their
    // elements have been taken.
    isolated[0].point.element = &list[0];
    isolated[1].point.nail = &onDefault;
    // Its partner carries 0, the default chunk, which gives no match, so this point supplies the
    // failure in the summary.
    isolated[1].point.element = &onDefault[0];
    detection.grid(0, 0, 0).localIds = {5};
    std::int32_t counters[2] = {2, 0};
    ClearLog();
    detection.AssignIsolatedPointIds(isolated, lookup, counters);
    EXPECT_EQ(5, list[0].vertexData.chunkId);
    EXPECT_EQ(1, counters[0]);
    EXPECT_EQ(1, counters[1]);
    EXPECT_EQ((std::vector<std::string>{"Could not find matching local id for isolated point",
                                        "ChunkDetection: isolated points: found reasonable match for 1",
                                        "ChunkDetection: isolated points: found no reasonable match for 1"}),
              LogLines());
    ClearLog();
    // Without isolated points not even the summary lines are written.
    std::vector<IsolatedNailPoint> empty;
    std::int32_t zero[2] = {0, 0};
    detection.AssignIsolatedPointIds(empty, lookup, zero);
    EXPECT_TRUE(LogLines().empty());

    // A default-constructed reference has no nail element behind it and counts as virtual; the
    // 3-axis model cannot make a unique nail from it.
    qnvNailNeighbours::NailPointReference virtualPoint;
    EXPECT_EQ("Cannot create unique nail point for virtual point for 3axis model in UniqueNailCreator!",
              ThrownText([&] { UniqueNailCreator<qnvFieldWorkpiece>()(virtualPoint); }));
}

TEST_F(ChunkUpdate, ConsistencyChecks)
{
    Milling m;
    m.Update();
    const ChunkSubVolumeGrid good = m.detection.grid;
    const std::vector<std::int32_t> lookup = m.detection.localToGlobal;
    // The cases below damage copies of this state, so their failures mean something only if it
    // passes.
    ASSERT_TRUE(CheckChunkDetectionData(good, m.detection.localChunks, lookup));
    const std::int32_t a = good(0, 0, 0).localIds.front(), b = good(1, 0, 0).localIds.front();
    // Damage is arranged so that one rule is at stake. For two ids in state 1, b moves over from
    // its old sub-volume and is still listed once. The valid case drops id a from the lookup and
    // the upper faces too, so nothing still refers to it.
    const struct
    {
        const char* name;
        std::function<void(ChunkSubVolumeGrid&, std::vector<std::int32_t>&)> breakIt;
        bool ok;
    } cases[] = {
        {"state 1 with two ids", [&](ChunkSubVolumeGrid& g, std::vector<std::int32_t>&) { g(0, 0, 0).localIds.push_back(b); g(1, 0, 0).localIds.clear(); g(1, 0, 0).fillState = -1; }, false},
        {"state 2", [](ChunkSubVolumeGrid& g, std::vector<std::int32_t>&) { g(0, 0, 0).fillState = 2; }, false},
        {"state -1 without ids", [&](ChunkSubVolumeGrid& g, std::vector<std::int32_t>& l) { g(0, 0, 0).fillState = -1; g(0, 0, 0).localIds.clear(); l[std::size_t(a - 1)] = -1; for (int d = 0; d < 3; ++d) g(0, 0, 0).record.faceIds[d][1].clear(); }, true},
        {"state 0 with an id", [](ChunkSubVolumeGrid& g, std::vector<std::int32_t>&) { g(0, 0, 0).fillState = 0; }, false},
        {"an id listed twice", [&](ChunkSubVolumeGrid& g, std::vector<std::int32_t>&) { g(2, 0, 0).localIds.push_back(a); g(2, 0, 0).fillState = -1; }, false},
        {"a used id nobody lists", [](ChunkSubVolumeGrid&, std::vector<std::int32_t>& l) { l.push_back(1); }, false},
        {"a listed id without global", [&](ChunkSubVolumeGrid&, std::vector<std::int32_t>& l) { l[std::size_t(a - 1)] = -1; }, false},
        {"a lower face id of another sub-volume", [&](ChunkSubVolumeGrid& g, std::vector<std::int32_t>&) { g(1, 0, 0).record.faceIds[0][0] = {a}; }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChunkSubVolumeGrid grid = good;
        std::vector<std::int32_t> l = lookup;
        c.breakIt(grid, l);
        EXPECT_EQ(c.ok, CheckChunkDetectionData(grid, m.detection.localChunks, l));
    }

    ChunkSubVolumeGrid broken = good;
    broken(0, 0, 0).fillState = 2;
    bool asked = false;
    // Hands out pointers to data that must outlive the call. It notes that it was called, since
    // with the checks off even fetching the data should be avoided.
    const auto provider = [&](const ChunkSubVolumeGrid*& g, const LocalChunkRecords*& l,
                              const std::vector<std::int32_t>*& k)
    {
        asked = true;
        g = &broken;
        l = &m.detection.localChunks;
        k = &lookup;
        return true;
    };
    EXPECT_TRUE(DEBUG_CheckChunkDetectionDataConditionally(provider));
    EXPECT_FALSE(asked) << "the checks off: the data are not asked for";
    // Unlike the check above, which returns true when switched off, this one returns false even
    // for consistent data, so false alone is no proof of an error.
    EXPECT_FALSE(CheckLocalIdDataConditionally(good, m.detection.localChunks, m.detection.idAllocator));
    const ScopedSetting<bool> checks(&qnvEngineDebug::m_ChunkDetectionInternalChecks, true);
    ShowDebugMessages();
    ClearLog();
    EXPECT_FALSE(DEBUG_CheckChunkDetectionDataConditionally(provider));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(LogLines().empty()) << "silent without ThrowOnError";
    EXPECT_TRUE(CheckLocalIdDataConditionally(good, m.detection.localChunks, m.detection.idAllocator));
    ChunkSubVolumeGrid twice = good;
    // The same id in two sub-volumes; records and allocator are unchanged, so the double listing
    // is what fails.
    twice(2, 0, 0).localIds.push_back(good(0, 0, 0).localIds.front());
    EXPECT_FALSE(CheckLocalIdDataConditionally(twice, m.detection.localChunks, m.detection.idAllocator));
    // Switched on last, because from here on a failed check throws and no longer returns false.
    const ScopedSetting<bool> strict(&qnvEngineDebug::m_ThrowOnError, true);
    EXPECT_EQ("DEBUG_CheckChunkDetectionDataConditionally: Internal Chunk Detection Datastructures inconsistent",
              ThrownText([&] { DEBUG_CheckChunkDetectionDataConditionally(provider); }));
    EXPECT_EQ("Chunk Detection: Local Id Data inconsistent",
              ThrownText([&] {
                  CheckLocalIdDataConditionally(twice, m.detection.localChunks, m.detection.idAllocator);
              }));
}

TEST_F(ChunkUpdate, DebugDrawingOfTheRecomputedSubVolumes)
{
    Milling m;
    const ScopedSetting<bool> draw(&qnvEngineDebug::m_DebugChunks, true);
    qnvDebugDrawGroup& group = GetDebugDrawGroup(L"ChunkDetection", 0);
    // The group is found by name and may hold lines from before, which would spoil the counts.
    group.Clear();
    bool inside = false;
#pragma omp parallel num_threads(2)
    {
#pragma omp single
        {
            // Shows that the block really ran; otherwise the empty group below would prove
            // nothing. A single thread of the team draws, so the flag is not written twice.
            inside = true;
            m.detection.DrawChunkSubVolumes({RangeI(0, 1), RangeI(0, 1), RangeI(0, 1)});
        }
    }
    EXPECT_TRUE(inside);
    EXPECT_TRUE(group.GetLines().empty()) << "nothing inside a parallel region";
    m.Update();
    // The first update recomputes 4 * 4 * 2 = 32 sub-volumes, so the group now holds the drawing
    // of the whole grid.
    const std::size_t all = group.GetLines().size();
    m.detection.DrawChunkSubVolumes({RangeI(1, 2), RangeI(0, 1), RangeI(0, 1)});
    const std::size_t one = group.GetLines().size();
    // A box alone has 12 edges.
    EXPECT_GE(one, 12u) << "the box and its sectors";
    // Equality needs both halves: without the clearing, the second count would still contain the
    // lines of the update.
    EXPECT_EQ(32u * one, all) << "the update draws every recomputed sub-volume; a drawing clears the group first";
    // The group would otherwise stay registered under its name for later tests.
    RemoveDebugDrawGroup(L"ChunkDetection", 0);
}
} // namespace ChunkUpdateCasesTest
