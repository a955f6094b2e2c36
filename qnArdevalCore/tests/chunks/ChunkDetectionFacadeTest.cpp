// The chunk detection facade and its two implementations on real stocks: the
// lazily made implementation and its refusals, the accumulated update result,
// the lookup with requested ids, marks and the display snapshot, the turning
// record's chunk information, and splinter removal.
#include "RecordingWorkpiece.h"
#include "ScopedSettingSupport.h"
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkDetectionImplementation.h>
#include <qnArdevalCore/chunks/qnvChunkOperations.h>
#include <qnArdevalCore/comparison/qnvDrawModeHandler.h>
#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <misc/qnException.h>
#include <testsupport/ThrownText.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>

namespace ChunkDetectionFacadeTest
{
using namespace Ardeval;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using settingstest::ScopedSetting;
using Box = cadcam::qn3dBoundingBox<float>;
using P3 = cadcam::qnTPoint3d<float>;

using testsupport::ThrownText;

// The bounds lie far outside the 12 x 12 x 6 stock on each axis, so invalidating this region
// covers all of its material. Stocks placed beyond 100 mm would need wider bounds.
qnvStockChangeRegion Everything()
{
    qnvStockChangeRegion r;
    for (int a = 0; a < 3; ++a)
    {
        r.minCorner[a] = -100.0f;
        r.maxCorner[a] = 100.0f;
    }
    return r;
}

// A 12 x 12 x 6 stock of 0.2 mm split by a slot through its whole height at
// x = 6 when asked.
struct Stock
{
    // The tests pass model 1 where they go on to use ThreeAxis() and model 3 where they use Ext().
    // The step of 0.2 mm over 12 mm gives about 60 nails in x and y, and the nail indices used
    // further down rely on that.
    explicit Stock(int model) : scene(model, Point(0, 0, 0), Point(12, 12, 6), 0.2f) {}
    // The path starts at y = -2, ends at y = 14 and runs at z = -1, so the cutter leaves the stock
    // at both ends and below its floor. With the radius of 0.5 nothing is left between x = 5.5 and
    // x = 6.5, and a slot at x = 6 therefore gives two separate pieces. The space is invalidated
    // after the cut so that the next update sees it.
    void Slot(float x)
    {
        scene.Cut(Cutter::Flat, 0.5f, {{FrameAt(x, -2.0f, -1.0f), FrameAt(x, 14.0f, -1.0f)}});
        Facade().InvalidateSpace(Everything());
    }
    qnvChunkDetection& Facade() { return scene.engine->GetWorkpiece()->GetChunkDetection(); }

    // The engine reads its settings when made: the scoped ones come after it.
    CutScene scene;
    // Declared after the scene, this member is also destroyed before it. A sub-volume edge of 16
    // puts the nails 0 to 15 of an axis in the first sub-volume, which the recount test relies on.
    ScopedSetting<int> edge{&qnvEngineDebug::m_ChunkSubVolumeSize, 16};
};

class ChunkFacade : public stocktest::StockLogTest
{
};

TEST_F(ChunkFacade, ThreeAxisImplementation)
{
    // The implementation is built directly on the stock here, without a facade, so its own state
    // before the first update can be seen.
    Stock s(1);
    qnvChunkDetection3axisModel model(s.scene.ThreeAxis());
    EXPECT_EQ("Ardeval::qnvChunkDetection3axisModel::GetCurrentDetection: No current detection available",
              ThrownText([&] { model.IsUpToDate(); }));
    EXPECT_EQ("Ardeval::qnvChunkDetection3axisModel::GetCurrentDetection: No current detection available",
              ThrownText([&] { model.GetChunkInfo(1); }));
    // This query is refused whatever the state of the detection, while the two refusals above it
    // last only until the first update.
    std::set<std::int32_t> ids;
    EXPECT_EQ("Ardeval::qnvChunkDetection3axisModel::GetChunksInSpace: Not implemented for 3axis model yet!",
              ThrownText([&] { model.GetChunksInSpace(Box(P3(0, 0, 0), P3(1, 1, 1)), GlobalChunkIdLookup(), ids); }));
    // The default id and the isolated point counters answer -1 before an update instead of
    // throwing, so a caller has to check for -1.
    EXPECT_EQ(-1, model.GetDefaultChunkId());
    EXPECT_EQ(-1, model.GetIsolatedPointCounters().first);

    ChunkUpdateResult result;
    bool flags[2] = {false, false};
    model.UpdateChunks(result, false, nullptr, false, flags, false);
    EXPECT_TRUE(model.IsUpToDate());
    ASSERT_EQ(1, result.current);
    // The uncut stock is one chunk, so the first entry of the table is the id of that chunk.
    const std::int32_t id = model.GetLocalToGlobal().front();
    const ChunkInfo info = model.GetChunkInfo(id);
    const P3 lo = info.box.GetMin(), hi = info.box.GetMax();
    // The box volume is the plain product of the three box extents, not the volume of the material
    // inside.
    EXPECT_FLOAT_EQ((hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z), info.boxVolume);
    EXPECT_GT(hi.x - lo.x, 11.0f);
    // No chunk has this id, and the refusal comes from the bounding box that was never filled, so
    // the text speaks of the box and not of the id.
    EXPECT_EQ("Uninitialized bounding box used", ThrownText([&] { model.GetChunkInfo(id + 5); }));
    EXPECT_FALSE(model.GetChunkMark(id));
    model.SetChunkMark(id, true);
    EXPECT_TRUE(model.GetChunkMark(id));
}

// The milling detection answers; a turning record is in the turning system.
class TurningRecord : public qnvChunkDetectionMillingAndTurning
{
public:
    using qnvChunkDetectionMillingAndTurning::qnvChunkDetectionMillingAndTurning;
    // The record ignores the requested id, so GetChunkInfo can be asked without any update. The
    // box is in turning coordinates: x from 1 to 11 is the length along the axis, z from 2 to 5 is
    // the radius, and y has practically no extent.
    AdditionalChunkDataInternal GetChunkInfoInternal(std::int32_t) override
    {
        AdditionalChunkDataInternal r;
        r.pointCount = 17;
        r.box = Box(P3(1, 0, 2), P3(11, 1e-6f, 5));
        r.volume = 3.5f;
        r.isTurningChunk = true;
        r.valid = true;
        return r;
    }
};

TEST_F(ChunkFacade, MillingAndTurningImplementation)
{
    Stock s(3);
    qnvExtFieldWorkpiece& stock = s.scene.Ext();
    {
        // A fresh instance answers some calls with neutral values, -1 for the default id and false
        // for a mark, but adding pending count changes needs a detection and throws without one.
        qnvChunkDetectionMillingAndTurning model(stock);
        EXPECT_FALSE(model.IsUpToDate());
        EXPECT_EQ("Accessing QN_NULL pointer", ThrownText([&] { model.AddPendingChunkCountChanges(1, 0); }));
        EXPECT_EQ(-1, model.GetDefaultChunkId());
        EXPECT_FALSE(model.GetChunkMark(3));
        {
            // With milling chunks switched off an update makes no detection and clears the result
            // it was given. The 9 written into current beforehand shows that old numbers do not
            // survive. The inner scope ends the setting before the next update.
            const ScopedSetting<bool> milling(&qnvEngineDebug::m_MillingChunks, false);
            ChunkUpdateResult result;
            result.current = 9;
            bool flags[2] = {false, false};
            model.UpdateChunks(result, false, nullptr, false, flags, false);
            EXPECT_FALSE(result.valid);
            EXPECT_EQ(0, result.previous + result.current + result.added + result.removed);
            EXPECT_FALSE(model.IsUpToDate());
        }
        ChunkUpdateResult result;
        bool flags[2] = {false, false};
        model.UpdateChunks(result, false, nullptr, false, flags, false);
        EXPECT_TRUE(model.IsUpToDate());
        EXPECT_EQ(1, result.current);
        // An unknown id is an error for GetChunkInfo, while GetChunkMark simply answers false for
        // the same id.
        EXPECT_EQ("GetChunkInfo: Requested ChunkId does not exist or is invalid: 7",
                  ThrownText([&] { model.GetChunkInfo(7); }));
        EXPECT_FALSE(model.GetChunkMark(7));

        std::set<std::int32_t> ids;
        // Every local id in the table's range translates to -1, and so does the default. The
        // result set can then hold only -1, which shows that the ids go through the caller's
        // lookup and not through the model's own table. The set stays empty only where the box
        // touches no points at all, as with the box at 50 to 60.
        const std::vector<std::int32_t> none(model.GetLocalToGlobal().size() + 4, -1);
        GlobalChunkIdLookup noGlobals{&none, &none, -1, 0};
        model.GetChunksInSpace(Box(P3(50, 50, 50), P3(60, 60, 60)), noGlobals, ids);
        EXPECT_TRUE(ids.empty()) << "outside the grid";
        model.GetChunksInSpace(Box(P3(0.1f, 0.1f, 0.1f), P3(0.5f, 0.5f, 0.5f)), noGlobals, ids);
        EXPECT_EQ(std::set<std::int32_t>{-1}, ids);
    }
    // The hollow cylinder of radii 2 and 5 over 10 mm, mapped onto each axis.
    for (std::int32_t axis = 0; axis < 3; ++axis)
    {
        SCOPED_TRACE(axis);
        // The rotary axis belongs to the shared stock and not to the model, so it is set before
        // the query and put back to 0 after the loop.
        stock.GetTurningSpindleState().rotaryAxis = axis;
        TurningRecord model(stock);
        const ChunkInfo info = model.GetChunkInfo(1);
        // The volume is that of the hollow cylinder: pi * (5 * 5 - 2 * 2) * 10 = pi * 210, about
        // 659.73. A product of the box extents, 10 * 10 * 10, would give 1000.
        EXPECT_NEAR(659.73f, info.boxVolume, 0.01f);
        EXPECT_FLOAT_EQ(3.1415927f * 21.0f * 10.0f, info.boxVolume);
        EXPECT_EQ(17u, info.pointCount);
        EXPECT_EQ(3.5f, info.volume);
        for (int a = 0; a < 3; ++a)
        {
            // Along the rotary axis the box keeps the record's length range of 1 to 11. Across it
            // the outer radius gives -5 to 5 on both other axes; the inner radius of 2 does not
            // show in the box.
            EXPECT_NEAR(a == axis ? 1.0f : -5.0f, info.box.GetMin()[std::size_t(a)], 1e-5f) << a;
            EXPECT_NEAR(a == axis ? 11.0f : 5.0f, info.box.GetMax()[std::size_t(a)], 1e-5f) << a;
        }
    }
    stock.GetTurningSpindleState().rotaryAxis = 0;
}

TEST_F(ChunkFacade, RefusalsWithoutImplementation)
{
    Stock s(3);
    // This facade is separate from the one the workpiece owns, so nothing has made an
    // implementation for it yet.
    qnvChunkDetection facade(s.scene.engine->GetWorkpiece());
    const qnvChunkDetection& constant = facade;
    EXPECT_EQ("Ardeval::qnvChunkDetection::GetImplementation: No current implementation exists and can not create "
              "one from const method",
              ThrownText([&] { constant.GetImplementation(); }));
    // Queries for a chunk's data throw before the first update and name the call that has to come
    // first. The counters and IsUpToDate below answer with neutral values instead.
    EXPECT_EQ("Ardeval::qnvChunkDetection::GetChunkInfo: Please make sure UpdateChunks() is called before "
              "GetChunkInfo()",
              ThrownText([&] { facade.GetChunkInfo(1); }));
    EXPECT_EQ("Ardeval::qnvChunkDetection::GetChunkInfoInternal: Please make sure UpdateChunks() is called before "
              "GetChunkInfoInternal()",
              ThrownText([&] { facade.GetChunkInfoInternal(1); }));
    EXPECT_EQ((std::pair<std::int32_t, std::int32_t>(-1, -1)), facade.GetIsolatedPointCounters());
    EXPECT_FALSE(facade.IsUpToDate());
    // Without an implementation the lookup still points to a table, an empty one, so it can be
    // read without a null check. The default id is 0 here, not -1.
    const GlobalChunkIdLookup empty = facade.GetGlobalChunkIdLookup();
    EXPECT_FALSE(facade.HasImplementation()) << "the lookup never creates one";
    EXPECT_TRUE(empty.localToGlobal->empty());
    EXPECT_EQ(0, empty.defaultGlobalId);

    // Neither model: no implementation can be made.
    stocktest::RecordingWorkpiece other;
    // The failure comes with the update that needs an implementation, not with the construction of
    // the facade. The lookup still works afterwards.
    qnvChunkDetection otherFacade(&other);
    EXPECT_EQ("Accessing QN_NULL pointer", ThrownText([&] { otherFacade.UpdateChunks(nullptr, false, false); }));
    EXPECT_TRUE(otherFacade.GetGlobalChunkIdLookup().localToGlobal->empty());

    // "NewChunk" off: local 0 is 0, every other id -1.
    facade.UpdateChunks(nullptr, false, false);
    // The facade has a finished detection at this point, yet with the setting off its lookup
    // leaves that table aside and comes back empty.
    const ScopedSetting<bool> off(&qnvEngineDebug::m_NewChunk, false);
    const GlobalChunkIdLookup lookup = facade.GetGlobalChunkIdLookup();
    EXPECT_TRUE(lookup.localToGlobal->empty());
    EXPECT_TRUE(lookup.marks->empty());
    // Local id 0 takes the default id, which is 0. Local ids 1 and 5 lie beyond the end of the
    // empty table and give -1.
    EXPECT_EQ(0, TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, 0));
    EXPECT_EQ(-1, TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, 1));
    EXPECT_EQ(-1, TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, 5));
}

TEST_F(ChunkFacade, UpdatesAccumulateAndCount)
{
    // The profile entry is found by this exact text, so it has to match the name under which the
    // update is timed.
    const char* timer = "Ardeval::qnvChunkDetection::UpdateChunksWithPostProcessing";
    for (int model : {1, 3})
    {
        SCOPED_TRACE(model);
        // The second update's own result, from a twin reset in between.
        Stock twin(model);
        // The twin goes through the same steps as the stock below, but its result is reset after
        // the first update. What it reports at the end belongs to the second update alone and
        // serves as the reference for the sum.
        twin.Facade().UpdateChunks(nullptr, false, false);
        twin.Facade().ResetUpdateResult();
        twin.Slot(6.0f);
        twin.Facade().UpdateChunks(nullptr, false, false);
        const ChunkUpdateResult second = twin.Facade().GetUpdateResult();
        ASSERT_EQ(2, second.current);

        Stock s(model);
        qnvChunkDetection& facade = s.Facade();
        facade.UpdateChunks(nullptr, false, false);
        const ChunkUpdateResult first = facade.GetUpdateResult();
        EXPECT_TRUE(first.valid);
        const std::int32_t count = facade.GetUpdateCount();
        // The count is only bounded from below here; the later checks compare against this value
        // and so depend on the difference, not on where counting starts.
        EXPECT_GE(count, 1);
        facade.UpdateChunks(nullptr, false, false);
        EXPECT_EQ(count, facade.GetUpdateCount()) << "nothing recomputed, ids unchanged";
        s.Slot(6.0f);
        // The end of the slot's run emptied the profile table; the update
        // is profiled only with "ProfilingOnConsole".
        const int timed = GetProfileEntry(timer).Calls;
        // GetChunks runs the update itself, so no UpdateChunks call is needed between the slot and
        // the query.
        qnvStockChangeRegion changed;
        std::vector<std::int32_t> ids;
        {
            const ScopedSetting<bool> console(&qnvEngineDebug::m_ProfilingOnConsole, true);
            EXPECT_EQ(2, facade.GetChunks(nullptr, changed, ids));
        }
        EXPECT_EQ(timed + 1, GetProfileEntry(timer).Calls);
        // Nothing was invalidated since the call before, so this one finds the same two chunks
        // without raising the update count. That is why the count has grown by just one over both
        // calls.
        EXPECT_EQ(2, facade.GetChunks(nullptr, changed, ids));
        EXPECT_EQ(timed + 1, GetProfileEntry(timer).Calls) << "not profiled with the setting off";
        EXPECT_EQ(count + 1, facade.GetUpdateCount());
        // The accumulated result spans both updates: previous stays as the first update found it,
        // current is taken from the latest one, and added and removed are summed.
        const ChunkUpdateResult sum = facade.GetUpdateResult();
        EXPECT_EQ(first.previous, sum.previous);
        EXPECT_EQ(second.current, sum.current);
        EXPECT_EQ(first.added + second.added, sum.added);
        EXPECT_EQ(first.removed + second.removed, sum.removed);
        EXPECT_TRUE(changed.IsEmpty()) << "no splinter";
        EXPECT_EQ(ids, facade.GetGlobalChunkIds());
        EXPECT_EQ(ids.size(), std::size_t(std::set<std::int32_t>(ids.begin(), ids.end()).size()));
    }
}

TEST_F(ChunkFacade, RequestedIdsRenameTheFacadesCopyOnly)
{
    Stock s(3);
    s.Slot(6.0f);
    qnvChunkDetection& facade = s.Facade();
    qnvStockChangeRegion changed;
    std::vector<std::int32_t> before;
    ASSERT_EQ(2, facade.GetChunks(nullptr, changed, before));
    // This copy of the detection's own table is what each case below is compared with, to show
    // that requests leave it alone.
    const std::vector<std::int32_t> own = facade.GetLocalToGlobalIds();

    std::int32_t left = -1, right = -1;
    // The left piece's box starts near x = 0 and the right one's near x = 6.5, so the lower x
    // bound tells them apart. Ids are not assumed to come in any order from left to right.
    for (std::int32_t id : before)
        (facade.GetChunkInfo(id).box.GetMin().x > 6.0f ? right : left) = id;
    ASSERT_TRUE(left != -1 && right != -1);

    // The last two members are the ids expected for the pieces once the requests are applied. In
    // the first case both positions lie on the left piece; x = 1 comes before x = 4, so its id 9
    // wins over 8, although it is listed second, and the right piece keeps its own id.
    struct Case
    {
        const char* name;
        qnvChunkDetection::RequestedIds requests;
        std::int32_t left, right;
    };
    // Left piece x < 5.5, right piece x > 6.5; every position on the stock's top.
    const std::vector<Case> cases = {
        {"first in x order wins", {{P3(4, 3, 6), 8}, {P3(1, 3, 6), 9}}, 9, right},
        {"y decides at equal x", {{P3(2, 8, 6), 8}, {P3(2, 1, 6), 9}}, 9, right},
        {"both pieces", {{P3(1, 3, 6), 30}, {P3(10, 3, 6), 40}}, 30, 40},
        {"ids of 0 and below are ignored", {{P3(1, 3, 6), 0}, {P3(10, 3, 6), -4}}, left, right},
        {"nothing within the radius", {{P3(40, 40, 40), 7}}, left, right},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each call replaces the requests of the call before. The fourth case shows it: the ids 30
        // and 40 of the third case are gone and the pieces have their own ids again.
        facade.SetRequestedChunkIdsAtPositions(c.requests, 0.3f);
        EXPECT_TRUE(facade.IsLookupDirty());
        // Setting requests only marks the lookup as dirty; reading the ids rebuilds it and clears
        // the flag.
        const std::vector<std::int32_t> ids = facade.GetGlobalChunkIds();
        EXPECT_FALSE(facade.IsLookupDirty());
        // The facade returns its ids in ascending order, so the expected pair is sorted before the
        // comparison.
        std::vector<std::int32_t> expected = {c.left, c.right};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, ids);
        EXPECT_EQ(own, facade.GetLocalToGlobalIds()) << "the detection keeps its ids";
        EXPECT_NO_THROW(facade.GetChunkInfo(left)) << "queries take the detection's ids";
        EXPECT_NO_THROW(facade.GetChunkInfo(right));
    }
}

TEST_F(ChunkFacade, DefaultChunkTakesARequestedId)
{
    // A stock big enough for completely filled sub-volumes: its inner points
    // carry local id 0.
    Stock s(3);
    qnvChunkDetection& facade = s.Facade();
    facade.UpdateChunks(nullptr, false, false);
    GlobalChunkIdLookup lookup = facade.GetGlobalChunkIdLookup();
    // A default id other than -1 means that local id 0 is in use on this stock, which the search
    // below depends on.
    ASSERT_NE(-1, lookup.defaultGlobalId);
    qnvExtFieldWorkpiece& stock = s.scene.Ext();
    // A point whose entry carries local id 0: the first filled nail.
    P3 at(0, 0, 0);
    bool found = false;
    const qnvListSurface& z = stock.GetSurface(2);
    for (int i = 0; i < z.GetCountU() && !found; ++i)
        for (int j = 0; j < z.GetCountV() && !found; ++j)
        {
            const qnvSurfaceElementList* nail = z.GetNail(i, j);
            // A nail can be missing or have no elements, so both are ruled out before its first
            // element is read.
            if (nail != nullptr && !nail->empty() && (*nail)[0].vertexData.chunkId == 0)
            {
                // The position is put together from the nail's place in both grid directions and
                // the element's height above the surface's base offset, so the request falls right
                // on the point that carries local id 0.
                at = P3(z.GetScalingU().GetCoordinate(i), z.GetScalingV().GetCoordinate(j),
                        z.GetBaseOffset() + (*nail)[0].height);
                found = true;
            }
        }
    ASSERT_TRUE(found);
    // The radius of 0.01 is far below the nail spacing of 0.2, so the neighbouring nails of this
    // surface, which may belong to other local ids, stay out of reach.
    facade.SetRequestedChunkIdsAtPositions({{at, 77}}, 0.01f);
    lookup = facade.GetGlobalChunkIdLookup();
    EXPECT_EQ(77, lookup.defaultGlobalId);
    // The lookup is the facade's renamed copy, while this view shows the detection's own data,
    // where the default id must not have become 77.
    const ChunkDetectionDataView view = facade.GetDetectionData();
    ASSERT_NE(nullptr, view.defaultId);
    EXPECT_NE(77, *view.defaultId) << "the detection keeps its default id";
}

TEST_F(ChunkFacade, MarksAndTheDisplaySnapshot)
{
    Stock s(3);
    qnvChunkDetection& facade = s.Facade();
    facade.UpdateChunks(nullptr, false, false);
    // The snapshot flag needs a draw mode handler; without one it stays false even after a
    // successful update.
    EXPECT_FALSE(facade.LastUpdateSnapshot()) << "no draw mode handler";
    qnvEngine engine;
    auto mode = std::make_shared<qnvDrawModeHandler>(engine);
    facade.SetDrawModeState(mode);
    // Mode 7 stands between two others, so the flag has to go from false to true and back again.
    // It is decided anew at each update, even though nothing was invalidated in between.
    for (std::int32_t m : {15, 7, 3})
    {
        SCOPED_TRACE(m);
        mode->currentWorkpieceDrawMode = m;
        facade.UpdateChunks(nullptr, false, false);
        EXPECT_EQ(m == 7, facade.LastUpdateSnapshot());
    }
    const std::int32_t id = facade.GetGlobalChunkIds().front();
    EXPECT_EQ(0, facade.GetGlobalChunkIdLookup().defaultMark);
    // Marks are given by global id and, like requested ids, take effect when the lookup is next
    // read.
    facade.SetChunkMarks({id});
    EXPECT_TRUE(facade.IsLookupDirty());
    const GlobalChunkIdLookup lookup = facade.GetGlobalChunkIdLookup();
    // The marks table runs parallel to the id table: entry k holds 1 if local id k translates to
    // the marked global id and 0 otherwise. The default chunk is not covered by the table and has
    // its mark in a field of its own, checked below.
    for (std::size_t k = 0; k < lookup.localToGlobal->size(); ++k)
        EXPECT_EQ((*lookup.localToGlobal)[k] == id ? 1 : 0, (*lookup.marks)[k]);
    EXPECT_EQ(lookup.defaultGlobalId == id ? 1 : 0, lookup.defaultMark);
    facade.SetChunkMark(id, false);
    EXPECT_EQ(0, facade.GetGlobalChunkIdLookup().defaultMark);

    // A reset drops the implementation together with the accumulated result and the request
    // radius, so the facade needs a new update before it can give chunk data again.
    facade.Reset();
    EXPECT_FALSE(facade.HasImplementation());
    EXPECT_FALSE(facade.GetUpdateResult().valid);
    EXPECT_EQ(0.0f, facade.GetRequestRadius());
}

TEST(ChunkSplinters, CorrectedCounts)
{
    // The six numbers are valid, switched, previous, current, added and removed, in that order.
    // Both results are written out in full, so a field that should stay unchanged is checked as
    // well.
    struct Case
    {
        ChunkUpdateResult in;
        std::int32_t removed;
        ChunkUpdateResult out;
    };
    const std::vector<Case> cases = {
        {{true, false, 3, 6, 3, 0}, 2, {true, false, 3, 4, 1, 0}},
        {{true, false, 3, 4, 1, 0}, 1, {true, false, 3, 3, 1, 1}},
        {{true, true, 5, 5, 0, 2}, 1, {true, false, 5, 4, 0, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.removed);
        // Current always drops by the number of splinters. When more chunks were added than
        // splinters removed, added takes the reduction: 3 added less 2 gives 1, and removed stays
        // 0. Otherwise added is kept and removed grows: 1 added with 1 splinter gives 1 and 1, and
        // 0 added with 2 removed gives 3. The third case also shows the switched flag being
        // cleared.
        const ChunkUpdateResult r = qnvChunkDetection::CorrectedForSplinters(c.in, c.removed);
        EXPECT_EQ(c.out.valid, r.valid);
        EXPECT_EQ(c.out.switched, r.switched);
        EXPECT_EQ(c.out.previous, r.previous);
        EXPECT_EQ(c.out.current, r.current);
        EXPECT_EQ(c.out.added, r.added);
        EXPECT_EQ(c.out.removed, r.removed);
    }
}

// Islands of nails on an emptied 3-axis field: two of 2 x 2 nails (4 surface
// points each) and a plus of 5.
TEST_F(ChunkFacade, SplintersOfFourPointsAreRemoved)
{
    ShowDebugMessages();
    Stock s(1);
    qnvFieldWorkpiece& stock = s.scene.ThreeAxis();
    const int nx = stock.GetXYScalings()[0].count, ny = stock.GetXYScalings()[1].count;
    // The arguments are nail indices, not millimetres. The plus is three nails in each direction
    // through (40, 40), which both arms share, so it has five nails and not six.
    const auto island = [](int i, int j) {
        const bool square = i >= 10 && i <= 11 && j >= 10 && j <= 11;
        const bool another = i >= 20 && i <= 21 && j >= 50 && j <= 51;
        const bool plus = (i == 40 && j >= 39 && j <= 41) || (j == 40 && i >= 39 && i <= 41);
        return square || another || plus;
    };
    // Height 0 leaves a nail without material. Writing the heights directly does not tell the
    // detection anything, which does no harm here because the facade's first update comes
    // afterwards.
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            if (!island(i, j))
                stock.GetNail(i, j).height = 0.0f;
    qnvChunkDetection& facade = s.Facade();
    facade.UpdateChunks(nullptr, false, false);
    // UpdateChunks alone keeps the splinters, so all three islands are still listed; they go only
    // with the GetChunks call further down.
    std::vector<std::int32_t> ids = facade.GetGlobalChunkIds();
    ASSERT_EQ(3u, ids.size());
    std::vector<std::uint64_t> points;
    for (std::int32_t id : ids)
        points.push_back(facade.GetChunkInfo(id).pointCount);
    std::sort(points.begin(), points.end());
    ASSERT_EQ((std::vector<std::uint64_t>{4, 4, 5}), points);
    // This pins the limit from both sides: four surface points still make a splinter, five do not.
    for (std::int32_t id : ids)
        EXPECT_EQ(facade.GetChunkInfo(id).pointCount == 4, qnvChunkOperations::IsSplinterChunk(facade, id));

    // The log is emptied first so that the count at the end takes in only lines written by the
    // removal.
    ClearLog();
    qnvStockChangeRegion changed;
    facade.InvalidateSpace(Everything());
    EXPECT_EQ(1, facade.GetChunks(nullptr, changed, ids));
    // The region given back has to cover the removed material, since the caller learns only
    // through it that the stock itself was changed by a query for chunks.
    EXPECT_FALSE(changed.IsEmpty());
    EXPECT_EQ(5u, facade.GetChunkInfo(ids.front()).pointCount);
    // Removing a splinter sets its nails to height 0 in the stock and does not merely drop its id.
    // Both small squares are gone, while the plus keeps its height.
    EXPECT_EQ(0.0f, stock.GetNail(10, 10).height);
    EXPECT_EQ(0.0f, stock.GetNail(11, 11).height);
    EXPECT_EQ(0.0f, stock.GetNail(21, 51).height);
    EXPECT_GT(stock.GetNail(40, 40).height, 0.0f);
    // The total counts the ids before the removal, the splinters with them.
    std::size_t logged = 0;
    for (const std::string& line : LogLines())
        logged += line.find("Splinter removal: Managed to remove 2/2 splinters, total number of chunks 3") !=
                          std::string::npos
                      ? 1u
                      : 0u;
    EXPECT_EQ(1u, logged);
    EXPECT_TRUE(stock.GetChunksModified());
}

// The recount after a splinter removal recomputes whole chunk sub-volumes: a
// column raised there behind the detection's back (no invalidation) shows up
// as a piece the expected total does not hold. The recount is kept, and the
// mismatch is logged only with debug messages on.
TEST_F(ChunkFacade, ARecountThatMissesTheExpectedTotalIsKept)
{
    // The pass without debug messages has to come first, because nothing in the loop switches them
    // off again.
    for (const bool debug : {false, true})
    {
        SCOPED_TRACE(debug);
        if (debug)
            ShowDebugMessages();
        Stock s(1);
        qnvFieldWorkpiece& stock = s.scene.ThreeAxis();
        const int nx = stock.GetXYScalings()[0].count, ny = stock.GetXYScalings()[1].count;
        // The height is read while the stock is still full, as the loop below empties this nail
        // and the column is later raised back to exactly this value.
        const float top = stock.GetNail(14, 3).height;
        ASSERT_GT(top, 0.0f);
        const auto island = [](int i, int j) {
            const bool square = i >= 10 && i <= 11 && j >= 10 && j <= 11;
            const bool another = i >= 20 && i <= 21 && j >= 50 && j <= 51;
            const bool plus = (i == 40 && j >= 39 && j <= 41) || (j == 40 && i >= 39 && i <= 41);
            return square || another || plus;
        };
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                if (!island(i, j))
                    stock.GetNail(i, j).height = 0.0f;
        qnvChunkDetection& facade = s.Facade();
        facade.UpdateChunks(nullptr, false, false);
        ASSERT_EQ(3u, facade.GetGlobalChunkIds().size());
        // Clearing the accumulated result lets the check on current below speak for the GetChunks
        // call alone.
        facade.ResetUpdateResult();
        // In the square's sub-volume, apart from the square.
        stock.GetNail(14, 3).height = top;

        ClearLog();
        qnvStockChangeRegion changed;
        std::vector<std::int32_t> ids;
        // Of three chunks two splinters are removed, so 1 is expected, but the recount finds 2.
        // The raised column is a single nail and small enough to be a splinter itself, yet it
        // stays: the removal is not repeated on what the recount brings up.
        EXPECT_EQ(2, facade.GetChunks(nullptr, changed, ids)) << "the plus and the raised column";
        EXPECT_EQ(2, facade.GetUpdateResult().current) << "the recount, not the expected 3 - 2";
        EXPECT_EQ(0.0f, stock.GetNail(10, 10).height);
        EXPECT_EQ(0.0f, stock.GetNail(21, 51).height);
        EXPECT_EQ(top, stock.GetNail(14, 3).height);
        std::size_t logged = 0;
        for (const std::string& line : LogLines())
            logged += line.find("Splinters were removed, but current total 2 does not match expected total 1. "
                                "Using current total.") != std::string::npos
                          ? 1u
                          : 0u;
        EXPECT_EQ(debug ? 1u : 0u, logged);
    }
}

// A lone nail on a 3-axis field is a piece of its own: a splinter
// of one surface point, removed with the square of 2 x 2 nails. Each piece's
// box reaches down to the field's floor, where its nails' material starts.
TEST_F(ChunkFacade, LoneNailIsAPieceOfItsOwn)
{
    Stock s(1);
    qnvFieldWorkpiece& stock = s.scene.ThreeAxis();
    const int nx = stock.GetXYScalings()[0].count, ny = stock.GetXYScalings()[1].count;
    // The three islands have one, four and five nails, so two of them fall under the splinter
    // limit and only the plus stays.
    const auto island = [](int i, int j) {
        const bool lone = i == 25 && j == 30;
        const bool square = i >= 10 && i <= 11 && j >= 10 && j <= 11;
        const bool plus = (i == 40 && j >= 39 && j <= 41) || (j == 40 && i >= 39 && i <= 41);
        return lone || square || plus;
    };
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            if (!island(i, j))
                stock.GetNail(i, j).height = 0.0f;
    // The stock is uncut, so this nail's height is the top of each island and can be compared with
    // every piece's box.
    const float top = stock.GetNail(25, 30).height;
    ASSERT_GT(top, 0.0f);
    qnvChunkDetection& facade = s.Facade();
    facade.UpdateChunks(nullptr, false, false);
    std::vector<std::int32_t> ids = facade.GetGlobalChunkIds();
    ASSERT_EQ(3u, ids.size());
    std::vector<std::uint64_t> points;
    for (std::int32_t id : ids)
    {
        const ChunkInfo info = facade.GetChunkInfo(id);
        points.push_back(info.pointCount);
        // A chunk counts as a splinter up to and including four points, and the single nail falls
        // under the same rule.
        EXPECT_TRUE(qnvChunkOperations::IsSplinterChunk(facade, id) == (info.pointCount <= 4));
        EXPECT_FLOAT_EQ(0.0f, info.box.GetMin().z) << "the floor of the stock [0, 6]";
        EXPECT_FLOAT_EQ(top, info.box.GetMax().z);
        const P3 extent = info.box.GetMax() - info.box.GetMin();
        EXPECT_FLOAT_EQ(extent.x * extent.y * extent.z, info.boxVolume);
        // A positive box volume is asked only of pieces with more than one point; for the lone
        // nail just the product of the extents above is checked.
        if (info.pointCount > 1)
        {
            EXPECT_GT(info.boxVolume, 0.0f);
        }
        // The missing volume is reported as NaN and not as 0, so code that reads it has to test
        // for NaN before comparing or adding.
        EXPECT_TRUE(std::isnan(info.volume)) << "no volumes on the 3-axis field";
    }
    std::sort(points.begin(), points.end());
    ASSERT_EQ((std::vector<std::uint64_t>{1, 4, 5}), points);

    qnvStockChangeRegion changed;
    facade.InvalidateSpace(Everything());
    EXPECT_EQ(1, facade.GetChunks(nullptr, changed, ids));
    EXPECT_EQ(5u, facade.GetChunkInfo(ids.front()).pointCount);
    EXPECT_EQ(0.0f, stock.GetNail(25, 30).height);
    EXPECT_EQ(0.0f, stock.GetNail(10, 10).height);
    EXPECT_GT(stock.GetNail(40, 40).height, 0.0f);
}

TEST_F(ChunkFacade, NoSplintersWhileTurning)
{
    Stock s(3);
    qnvChunkDetection& facade = s.Facade();
    facade.UpdateChunks(nullptr, false, false);
    // The mode is set on the stock after the update, so chunks are known and the refusal comes
    // from the turning state alone.
    s.scene.Ext().GetTurningSpindleState().mode = 1;
    ChunkUpdateResult r;
    // The 42 is a marker value: a refused removal has to leave the caller's result as it was,
    // along with the empty region.
    r.current = 42;
    qnvStockChangeRegion changed;
    EXPECT_FALSE(facade.RemoveSplinterChunks(r, changed));
    EXPECT_EQ(42, r.current);
    EXPECT_TRUE(changed.IsEmpty());
    s.scene.Ext().GetTurningSpindleState().mode = 0;
}

// Per chunk the twelve edges of its box in blue and the label at the box
// centre in orange: its id, its volume with two decimals and trailing zeros
// trimmed, its surface point count. Inside a parallel region nothing is drawn.
TEST_F(ChunkFacade, ChunkInfoDisplay)
{
    Stock s(3);
    // Both settings come before the slot and the update, because the drawing happens within
    // GetChunks and the labels need volumes computed by then.
    const ScopedSetting<bool> show(&qnvEngineDebug::m_ShowChunkInfo, true);
    const ScopedSetting<int> volumes(&qnvEngineDebug::m_ComputeChunkVolumes, 1);
    s.Slot(6.0f);
    qnvChunkDetection& facade = s.Facade();
    qnvStockChangeRegion changed;
    std::vector<std::int32_t> ids;
    ASSERT_EQ(2, facade.GetChunks(nullptr, changed, ids));
    const qnvDebugDrawGroup& group = GetDebugDrawGroup(L"ShowChunkInfo", 0);
    // Lines and texts are taken as copies, so the checks do not depend on the group, which is
    // removed further down.
    const std::vector<DebugDrawLine> lines = group.GetLines();
    const std::vector<DebugDrawText> texts = group.GetTexts();
    ASSERT_EQ(24u, lines.size());
    ASSERT_EQ(2u, texts.size());
    for (std::size_t c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c);
        const std::int32_t id = facade.GetGlobalChunkIds()[c];
        const ChunkInfo info = facade.GetChunkInfo(id);
        // The volume as the label writes it, by hand: "%.2f", then trailing
        // zeros and a bare point dropped.
        char volume[64];
        std::snprintf(volume, sizeof volume, "%.2f", double(info.volume));
        std::string v = volume;
        // For example "396.50" becomes "396.5", and "396.00" becomes "396." and then "396". The
        // decimal point ends the loop, so zeros before it, as in "400.00", are kept.
        while (v.back() == '0')
            v.pop_back();
        if (v.back() == '.')
            v.pop_back();
        // Each piece is about 5.5 x 12 x 6 = 396 cubic millimetres, so the bound of 100 leaves
        // ample room and fails if the volume is NaN or 0.
        ASSERT_GT(info.volume, 100.0f) << "volumes are computed";
        EXPECT_EQ("  ChunkId: " + std::to_string(id) + ", Volume: <= " + v +
                      ", Surface Points: ~ " + std::to_string(info.pointCount),
                  texts[c].text);
        EXPECT_EQ((DebugDrawColor{1.0f, 0.5f, 0.0f, 1.0f}), texts[c].color);
        const P3 centre = (info.box.min + info.box.max) * 0.5f;
        EXPECT_FLOAT_EQ(centre.x, texts[c].position.x);
        EXPECT_FLOAT_EQ(centre.y, texts[c].position.y);
        EXPECT_FLOAT_EQ(centre.z, texts[c].position.z);
        // Twelve edges between corners of the box, each along one axis.
        std::set<std::pair<std::array<float, 3>, std::array<float, 3>>> edges;
        for (std::size_t k = 12 * c; k < 12 * c + 12; ++k)
        {
            const DebugDrawLine& l = lines[k];
            EXPECT_EQ((DebugDrawColor{0.0f, 0.0f, 1.0f, 1.0f}), l.color);
            // Counts the axes on which the two ends differ. One means a true edge; two or three
            // would be a diagonal of a face or of the box.
            int along = 0;
            for (int a = 0; a < 3; ++a)
            {
                for (float q : {l.first[a], l.second[a]})
                    EXPECT_TRUE(q == info.box.min[a] || q == info.box.max[a]) << a;
                along += l.first[a] != l.second[a] ? 1 : 0;
            }
            EXPECT_EQ(1, along);
            std::array<float, 3> p{l.first.x, l.first.y, l.first.z}, q{l.second.x, l.second.y, l.second.z};
            // Putting the two ends in order makes an edge the same whichever way it was drawn. A
            // repeated edge would then collapse in the set and leave fewer than twelve.
            edges.insert(std::minmax(p, q));
        }
        EXPECT_EQ(12u, edges.size()) << "all twelve edges";
    }
    // The group is removed so that the check after the parallel region starts without the two
    // labels drawn by GetChunks.
    RemoveDebugDrawGroup(L"ShowChunkInfo", 0);

    const qnvChunkDetection& constFacade = facade;
    // The const overload does not create an implementation, but one exists after GetChunks. The
    // cast is needed because ShowChunkInfo is called directly on the object and the overload gives
    // only a const reference.
    auto& implementation = const_cast<qnvChunkDetectionImplementation&>(constFacade.GetImplementation());
    int threads = 0;
#pragma omp parallel num_threads(2)
    {
#pragma omp single
        {
            // The team size is recorded because a region that runs with a single thread does not
            // count as active parallel for OpenMP, and the missing labels would then prove
            // nothing. The call itself is made by just one thread of the team.
            threads = omp_get_num_threads();
            implementation.ShowChunkInfo(ids);
        }
    }
    EXPECT_EQ(2, threads);
    EXPECT_TRUE(GetDebugDrawGroup(L"ShowChunkInfo", 0).GetTexts().empty()) << "drawn inside a parallel region";
    // The same call with the same ids draws both labels once the region has ended, so the empty
    // group above came from the parallel region and not from the arguments.
    implementation.ShowChunkInfo(ids);
    EXPECT_EQ(2u, GetDebugDrawGroup(L"ShowChunkInfo", 0).GetTexts().size()) << "outside it";
    // Groups are looked up by name and index outside the stock, so the labels would otherwise stay
    // behind when this test ends.
    RemoveDebugDrawGroup(L"ShowChunkInfo", 0);
}
} // namespace ChunkDetectionFacadeTest
