// The engine's chunk operations through its public interface, on stocks cut
// by the engine: listing, finding and deleting pieces, the refusals without
// a stock or without the new detection, and the raised search distance.
#include "ExtFieldTestSupport.h"
#include "RecordingTestSupport.h"
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"
#include "TargetMeshTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/RefinePassDouble.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/engine/qnvChunkDetectionHandler.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/engine/qnvStockCallbacks.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/chunks/qnvChunkDetectionImplementation.h>

#include <misc/qnException.h>
#include <testsupport/ThrownText.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace EngineChunksTest
{
using namespace Ardeval;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using settingstest::ScopedSetting;
using P3 = qnvEngine::Point3;

using testsupport::ThrownText;

// The id vectors go in filled, so an empty vector afterwards shows that the call clears its output
// even when it has nothing to list. Listing, finding and deleting by id answer 0 on an engine
// without a stock; the two deletions by position throw instead.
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
              ThrownText([&] { engine.DeleteChunksTouching({P3(1, 1, 1)}, 1.0f); }));
    // The empty point list makes no shortcut: the missing stock is reported before the points
    // matter.
    EXPECT_EQ("Velmor: Active workpiece is not initialized!",
              ThrownText([&] { engine.DeleteChunksNotTouching({}, 1.0f); }));
    // Switched off only now, so the checks above ran with the setting as it was. The same engine
    // answered GetChunks with 0 a few lines up; with the setting off the call throws, stock or no
    // stock.
    const ScopedSetting<bool> off(&qnvEngineDebug::m_NewChunk, false);
    EXPECT_EQ("Ardeval::qnvEngine::GetChunks: GetChunks requires new chunk detection",
              ThrownText([&] { engine.GetChunks(ids); }));
}

// A 12 x 12 x 6 stock of 0.2 mm cut through its whole height at x = 6.
struct Slotted
{
    // The cutter runs from y = -2 to y = 14 at z = -1, past both sides and below the floor, so no
    // bridge is left at the ends or the bottom. Its 0.5 is the half width: the slot takes x = 5.5
    // to 6.5, and each piece keeps 5.5 x 12 x 6.
    explicit Slotted(int model) : scene(model, Point(0, 0, 0), Point(12, 12, 6), 0.2f)
    {
        // Counting before the cut gives the detection a finished state of one chunk. The cut then
        // has to reach it as a change, which the later count of 2 depends on. EXPECT is used
        // because an ASSERT returns from its function, which a constructor does not allow.
        EXPECT_EQ(1, scene.engine->GetNumberOfChunks());
        scene.Cut(Cutter::Flat, 0.5f, {{FrameAt(6.0f, -2.0f, -1.0f), FrameAt(6.0f, 14.0f, -1.0f)}});
    }
    qnvEngine& Engine() { return *scene.engine; }
    CutScene scene;
};

// The steps build on each other: find both pieces, try deletions that must do nothing, delete the
// left piece by a point, then the right one by keeping nothing. The point above the top relies on
// the raised distance: 1.1 x 0.2 = 0.22 reaches over the gap of 0.1, while the 0.0 passed in would
// not.
TEST(EngineChunks, PiecesOfASlottedStock)
{
    for (int model : {1, 3})
    {
        SCOPED_TRACE(model);
        Slotted s(model);
        qnvEngine& engine = s.Engine();
        std::vector<std::int32_t> all;
        ASSERT_EQ(2, engine.GetChunks(all)) << "the cut's region reached the detection";
        // Three points, two of them on the left piece, give two ids: a piece hit twice is listed
        // once. The right piece's point comes first, yet the result equals the full listing, so
        // the order of the points does not decide the order of the ids.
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
        // The remaining piece starts at about 6.5, where the slot ends, so a lower bound above 6
        // shows that the box was made anew after the deletion.
        EXPECT_GT(lo.x, 6.0f) << "the left piece is gone";
        std::vector<std::int32_t> rest;
        engine.GetChunks(rest);
        // The surviving piece keeps its id through the deletion of the other one, so ids a caller
        // has stored for it remain usable.
        EXPECT_EQ(right, rest);

        // An empty list has opposite effects in the two calls: touching none of no points deletes
        // nothing, as checked above, while not touching any of no points is true of every piece.
        EXPECT_EQ(1, engine.DeleteChunksNotTouching({}, 0.3f)) << "keeping none deletes all";
        EXPECT_EQ(0, engine.GetNumberOfChunks());
    }
}

// A piece deleted before a zoom stays deleted in the zoomed stock, whether
// it went by a deletion (replayed by the re-simulation) or by a keeping of
// the other piece (not replayed while zoomed: its point may lie outside the
// box; the chunk zoom carries it over from the full stock).
TEST(EngineChunks, APieceDeletedBeforeAZoomStaysDeletedInTheZoomedStock)
{
    // Both stock kinds go through both ways of losing the right piece, because the two reach the
    // zoomed stock by different roads.
    for (int model : {1, 3})
        for (const bool keep : {false, true})
        {
            SCOPED_TRACE(std::to_string(model) + (keep ? " keeping the left piece" : " deleting the right piece"));
            Slotted s(model);
            qnvEngine& engine = s.Engine();
            if (keep)
                EXPECT_EQ(1, engine.DeleteChunksNotTouching({P3(3, 6, 6)}, 0.3f));
            else
                EXPECT_EQ(1, engine.DeleteChunksTouching({P3(9, 6, 6)}, 0.3f));
            P3 lo, hi;
            engine.GetCurrentStockBoundingBox(lo, hi);
            EXPECT_LT(hi.x, 6.0f) << "the right piece is gone before the zoom";
            // The zoom box, x = 7 to 11, lies wholly inside the deleted piece, which began at
            // about 6.5. Whatever material showed up in it would be the deleted piece come back.
            engine.IncreaseZoomToBB(P3(7, 1, 0), P3(11, 11, 6));
            ASSERT_TRUE(engine.IsZoomedIn());
            engine.GetCurrentStockBoundingBox(lo, hi);
            // A stock without material answers with an inverted box, whose upper corner is -3e38.
            // The exact comparison tells this from a box that is merely small.
            EXPECT_EQ(-3e38f, hi.x) << "no material in the box";
            engine.DecreaseZoom();
            EXPECT_FALSE(engine.IsZoomedIn());
            // Leaving the zoom must bring back the left piece alone: its box starts near 0 and
            // ends before the slot.
            engine.GetCurrentStockBoundingBox(lo, hi);
            EXPECT_LT(hi.x, 6.0f) << "the full stock as it was";
            EXPECT_LT(lo.x, 0.5f);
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
    // The same id twice and an id no piece has: the answer counts the pieces that went, here 1,
    // not the ids passed in.
    EXPECT_EQ(1, engine.DeleteChunks({right[0], right[0], 777}));
    std::vector<std::int32_t> after;
    EXPECT_EQ(1, engine.GetChunks(after));
    // Both vectors hold one id, so being unequal means the left piece's id is the one that stayed.
    // It is used below to delete the last piece.
    EXPECT_NE(right, after);
    P3 lo, hi;
    engine.GetCurrentStockBoundingBox(lo, hi);
    EXPECT_LT(hi.x, 6.0f);
    EXPECT_EQ(1, engine.DeleteChunk(after[0]));
    EXPECT_EQ(0, engine.GetNumberOfChunks());
}

// Binding a stock configures the engine's visualiser with the engine's
// display items and a copy of the stock's chunk lookup: the copy outlives a
// short-lived stock, and a copy of the visualiser keeps the lookup it was
// made with when the original is bound again.
TEST(EngineChunks, BindingAStockHandsTheVisualiserACopyOfItsLookup)
{
    using Ids = std::vector<std::int32_t>;
    // Declared outside the loop, so it outlives the engines and stocks made inside it that are
    // bound with it.
    const qnvStockCallbacks callbacks;
    for (int model : {1, 3})
    {
        SCOPED_TRACE(model);
        Slotted s(model);
        qnvEngine& engine = s.Engine();
        // The display items are set on the engine before the binding, and the checks after it look
        // for them in the visualiser: render mode 0 as false, the custom tool draw as option 1 and
        // the threshold as 0.375.
        engine.SetMeshColor(0.2f, 0.4f, 0.6f, 1.0f);
        engine.SetMeshRenderMode(0);
        engine.EnableCustomToolDraw(true);
        const ScopedSetting<float> edges(&qnvEngineDebug::m_EdgesThreshold, 0.375f);
        Ids ids;
        ASSERT_EQ(2, engine.GetChunks(ids));
        qnvChunkDetection& detection = engine.GetWorkpiece()->GetChunkDetection();
        // One of the two chunks is marked so that the mark vector has a set entry to be carried
        // over when the contents are compared.
        detection.SetChunkMark(ids[1], true);
        // The lookup holds pointers to the detection's vectors. That lets the test tell a copy
        // from a shared vector: the addresses must differ while the contents are equal.
        const GlobalChunkIdLookup live = detection.GetGlobalChunkIdLookup();
        ASSERT_FALSE(live.localToGlobal->empty());

        qnvVertexDataVisualizer& visualizer = *engine.GetParameters()->GetVertexDataVisualizer();
        engine.BindWorkpiece(*engine.GetWorkpiece(), callbacks);
        EXPECT_EQ(engine.GetMeshColorWord(), visualizer.GetMeshColorWord());
        EXPECT_NE(0u, visualizer.GetMeshColorWord());
        EXPECT_FALSE(visualizer.GetMeshRenderMode());
        EXPECT_EQ(1, visualizer.GetDrawOption());
        EXPECT_EQ(0.375f, visualizer.GetEdgesThreshold());
        EXPECT_EQ(engine.GetSimulationList(), visualizer.GetSimulationList());
        const qnvVertexDataVisualizer::ChunkLookup held = visualizer.GetChunkLookup();
        ASSERT_NE(nullptr, held.localToGlobal);
        ASSERT_NE(nullptr, held.marks);
        EXPECT_NE(live.localToGlobal, held.localToGlobal) << "a copy, not the stock's own vector";
        EXPECT_NE(live.marks, held.marks);
        EXPECT_EQ(*live.localToGlobal, *held.localToGlobal);
        EXPECT_EQ(*live.marks, *held.marks);
        EXPECT_EQ(live.defaultGlobalId, held.defaultGlobalId);
        // Kept by value, because the bindings below change what the visualiser holds, and the
        // pointers in held are no longer the thing to compare with.
        const Ids boundIds = *held.localToGlobal, boundMarks = *held.marks;

        // A copy made now (as the refinement makes one for its stocks).
        const qnvVertexDataVisualizer copy(visualizer);
        Ids goneIds;
        {
            // Another engine's stock, bound here and then gone with its engine.
            CutScene other(model, Point(0, 0, 0), Point(4, 4, 2), 0.2f);
            // Slots at x = 1 and x = 3 take 0.5 to 1.5 and 2.5 to 3.5 out of a length of 4 and
            // leave three pieces. The lookup therefore differs from that of the two-piece stock;
            // were they equal, the checks after this block could not tell whose lookup the
            // visualiser holds.
            other.Cut(Cutter::Flat, 0.5f, {{FrameAt(1.0f, -2.0f, -1.0f), FrameAt(1.0f, 6.0f, -1.0f)},
                                           {FrameAt(3.0f, -2.0f, -1.0f), FrameAt(3.0f, 6.0f, -1.0f)}});
            ASSERT_EQ(3, other.engine->GetNumberOfChunks());
            engine.BindWorkpiece(*other.engine->GetWorkpiece(), callbacks);
            const GlobalChunkIdLookup its = other.engine->GetWorkpiece()->GetChunkDetection().GetGlobalChunkIdLookup();
            EXPECT_EQ(*its.localToGlobal, *visualizer.GetChunkLookup().localToGlobal);
            EXPECT_NE(its.localToGlobal, visualizer.GetChunkLookup().localToGlobal);
            // Saved by value, since the vector belongs to a stock that is destroyed at the end of
            // this block.
            goneIds = *its.localToGlobal;
            EXPECT_NE(boundIds, goneIds);
            // Detached while the stock still exists; the end of the block takes it away together
            // with its engine.
            other.engine->GetWorkpiece()->SetCallbacks(nullptr);
        }
        // Read again after the other stock is gone. A visualiser that only pointed at that stock's
        // vectors would now refer to freed memory, so reading the contents is the real test of the
        // copy.
        const qnvVertexDataVisualizer::ChunkLookup after = visualizer.GetChunkLookup();
        ASSERT_NE(nullptr, after.localToGlobal);
        EXPECT_EQ(goneIds, *after.localToGlobal) << "the gone stock's lookup, still readable";
        EXPECT_EQ(boundIds, *copy.GetChunkLookup().localToGlobal) << "the copy keeps its own";
        EXPECT_EQ(boundMarks, *copy.GetChunkLookup().marks);

        // Binding the first stock again brings its lookup back, so a binding replaces what the one
        // before it left. The callbacks are then taken off before the engine goes.
        engine.BindWorkpiece(*engine.GetWorkpiece(), callbacks);
        EXPECT_EQ(boundIds, *visualizer.GetChunkLookup().localToGlobal);
        engine.GetWorkpiece()->SetCallbacks(nullptr);
    }
}

// The stock's detection reads the engine's draw mode: an update in the chunk
// draw mode keeps a snapshot for the chunk colours, in another mode it does
// not; a new stock reads it too.
TEST(EngineChunks, TheStocksDetectionReadsTheEnginesDrawMode)
{
    for (int model : {1, 3})
    {
        SCOPED_TRACE(model);
        Slotted s(model);
        qnvEngine& engine = s.Engine();
        // The snapshot is made by an update of the detection, so the lambda first asks for the
        // number of chunks to have one run and ignores the number. Without that call it would
        // report the state left by an earlier update.
        const auto snapshot = [&] {
            engine.GetNumberOfChunks();
            return engine.GetWorkpiece()->GetChunkDetection().LastUpdateSnapshot();
        };
        EXPECT_FALSE(snapshot());
        engine.SetDrawMode(7);
        EXPECT_TRUE(snapshot());
        // Switching the mode off and on again without touching the stock shows that the mode in
        // force at the next count decides, not the one in force when the stock last changed.
        engine.SetDrawMode(0);
        EXPECT_FALSE(snapshot());
        engine.SetDrawMode(7);
        // A groove from z = 5 up to the top at 6 changes the left piece without parting it, so the
        // detection has an ordinary stock change to work through.
        s.scene.Cut(Cutter::Flat, 0.5f, {{FrameAt(3.0f, -2.0f, 5.0f), FrameAt(3.0f, 14.0f, 5.0f)}});
        EXPECT_TRUE(snapshot()) << "after a cut";
        // The lower corner lies above the upper one, an inverted pair that encloses nothing and so
        // passes no second box to SetStockCube.
        const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
        engine.SetStockCube(Point(0, 0, 0), Point(4, 4, 2), none, noneMax);
        EXPECT_TRUE(snapshot()) << "a new stock";
    }
}

// With "DebugIncrementalChunks" every stock change updates the detection,
// reads and resets its counts and, with "ShowDebugMessages", logs the four.
TEST(EngineChunks, TheIncrementalDebugLineCarriesTheFourCounts)
{
    for (const bool show : {true, false})
    {
        SCOPED_TRACE(show);
        // The stock is cut and counted before the settings change and the capture begins, so the
        // captured text holds the two deletions and not the set-up. The capture is declared last
        // and therefore ends first, before the settings are put back.
        Slotted s(3);
        qnvEngine& engine = s.Engine();
        std::vector<std::int32_t> ids;
        ASSERT_EQ(2, engine.GetChunks(ids));
        const ScopedSetting<bool> debug(&qnvEngineDebug::m_DebugIncrementalChunks, true);
        const ScopedSetting<bool> messages(&qnvEngineDebug::m_ShowDebugMessages, show);
        settingstest::DebugCapture capture;
        EXPECT_EQ(1, engine.DeleteChunksTouching({P3(3, 6, 6)}, 0.3f));
        EXPECT_EQ(1, engine.DeleteChunksTouching({P3(9, 6, 6)}, 0.3f));
        std::vector<std::array<long, 4>> counts;
        for (const std::string& piece : capture.Pieces())
        {
            // Other messages may be captured as well; only those with the counts are read.
            if (piece.find("c.GetChunksBefore()=") == std::string::npos)
                continue;
            // "VELMOR: ", the source file, " (", its line, "):\t ", then the counts.
            EXPECT_EQ(0u, piece.find("VELMOR: qnvEngineStock.cpp (")) << piece;
            // The separator has four characters, a bracket, a colon, a tab and a space, so start +
            // 4 is where the counts begin.
            const std::size_t start = piece.find("):\t ");
            ASSERT_NE(std::string::npos, start) << piece;
            std::array<long, 4> c{};
            // Catches one character after the fourth number. sscanf answers 4 when the text ends
            // there and 5 when something follows, which may only be a newline; any other tail
            // makes the check fail.
            char rest = 0;
            const int read = std::sscanf(piece.c_str() + start + 4,
                                         "c.GetChunksBefore()=%ld, c.GetChunksNow()=%ld, c.GetChunksCreated()=%ld, "
                                         "c.GetChunksRemoved()=%ld%c",
                                         &c[0], &c[1], &c[2], &c[3], &rest);
            EXPECT_TRUE(read == 4 || (read == 5 && rest == '\n')) << piece;
            counts.push_back(c);
        }
        if (!show)
        {
            EXPECT_TRUE(counts.empty());
            continue;
        }
        ASSERT_EQ(2u, counts.size()) << capture.Text();
        // The first line holds what accumulated since the last reset.
        EXPECT_EQ(1, counts[0][1]);
        // The four counts must balance: now = before + created - removed. In the second line below
        // that is 0 = 1 + 0 - 1.
        EXPECT_EQ(counts[0][1], counts[0][0] + counts[0][2] - counts[0][3]);
        // Only a lower bound, since earlier changes are still in this line; the left piece just
        // deleted accounts for at least one removal.
        EXPECT_GE(counts[0][3], 1);
        // The second one only the last deletion.
        EXPECT_EQ((std::array<long, 4>{1, 0, 0, 1}), counts[1]);
    }
}

// A change of the stock sends the colliding meshes, and only those, back to
// be checked; a change that leaves the stock alone sends none.
TEST(EngineChunks, StockChangesMarkCollidingMeshesForRecheck)
{
    Slotted s(3);
    qnvEngine& engine = s.Engine();
    qnvMeshCollisionChecker& checker = *engine.GetMeshCollisionChecker();
    // Both meshes have the same shape and place. Which of them counts as colliding is set by hand
    // below, so the test does not hang on the geometry.
    const auto box = [] {
        return qnvMeshCollisionChecker::Mesh(new targetmeshtest::MeshF(
            targetmeshtest::MakeBox(targetmeshtest::P3d(0, 0, 0), targetmeshtest::P3d(1, 1, 1), 2)));
    };
    const std::int32_t hit = checker.AddMesh(box(), {1.0f});
    const std::int32_t clear = checker.AddMesh(box(), {1.0f});
    qnvMeshCollisionChecker::MovingMesh& hitRecord = *checker.GetMeshes().at(hit);
    qnvMeshCollisionChecker::MovingMesh& clearRecord = *checker.GetMeshes().at(clear);
    // Puts both records into the state of a finished check without running one. Only the first is
    // made colliding; the second keeps the value AddMesh gave it.
    const auto checked = [&] {
        hitRecord.dirty = clearRecord.dirty = false;
        hitRecord.resultValid = clearRecord.resultValid = true;
        hitRecord.colliding = true;
    };
    checked();
    EXPECT_EQ(0, engine.DeleteChunk(999));
    EXPECT_FALSE(hitRecord.dirty) << "nothing deleted, nothing reported";
    std::vector<std::int32_t> right;
    ASSERT_EQ(1, engine.FindChunksAtPositions({P3(9, 6, 6)}, 0.3f, right));
    EXPECT_EQ(1, engine.DeleteChunk(right[0]));
    EXPECT_TRUE(hitRecord.dirty);
    EXPECT_FALSE(clearRecord.dirty) << "a mesh clear of the stock stays clear";
    EXPECT_TRUE(hitRecord.resultValid) << "the old answer stands until the new check";

    // The deletion has already set the dirty flag. Without this reset the check after the cut
    // would pass whatever the cut did.
    checked();
    s.scene.Cut(Cutter::Flat, 0.5f, {{FrameAt(3.0f, -2.0f, 5.0f), FrameAt(3.0f, 14.0f, 5.0f)}});
    EXPECT_TRUE(hitRecord.dirty) << "a cut";
    EXPECT_FALSE(clearRecord.dirty);
}

// Split-off and merge through the public interface refuse another kind of
// object before anything is recorded; with an engine they go ahead.
TEST(EngineChunks, SplitOffAndMergeCheckTheOtherEngine)
{
    Slotted s(3);
    qnvEngine& engine = s.Engine();
    // The same engine seen through its public interface, whose calls take the other engine as an
    // interface pointer and have to check what they were given.
    qnDravikArdeval& facade = engine;
    std::vector<std::int32_t> right;
    ASSERT_EQ(1, engine.FindChunksAtPositions({P3(9, 6, 6)}, 0.3f, right));
    EXPECT_EQ("Invalid Ardeval Object passed as splitOffTarget in SplitOffChunksWithIds!",
              ThrownText([&] { facade.SplitOffChunksWithIds(right, nullptr); }));
    EXPECT_EQ("Invalid Ardeval Object passed as splitOffTarget in SplitOffClampedChunks!",
              ThrownText([&] { facade.SplitOffClampedChunks({P3(9, 6, 6)}, 0.3f, nullptr); }));
    EXPECT_EQ("Invalid Ardeval Object passed as ardevalToBeMerged in MergeChunksAfterSplit!",
              ThrownText([&] { facade.MergeChunksAfterSplit(nullptr); }));
    EXPECT_EQ(2, engine.GetNumberOfChunks()) << "nothing moved";

    // An engine without a stock of its own is accepted as the target: after the split each of the
    // two engines holds one chunk.
    qnvEngine target;
    facade.SplitOffClampedChunks({P3(9, 6, 6)}, 0.3f, &target);
    EXPECT_EQ(1, engine.GetNumberOfChunks());
    EXPECT_EQ(1, target.GetNumberOfChunks());
    // The merge brings the chunk back, 1 + 1 = 2, and leaves a source that can be split a second
    // time for the recording.
    facade.MergeChunksAfterSplit(&target);
    EXPECT_EQ(2, engine.GetNumberOfChunks());
    // The recording starts only after the first split and the merge, so the first opcode in it
    // belongs to the split that follows.
    recordingtest::FlushedRecording log(engine, "split_source");
    facade.SplitOffClampedChunks({P3(9, 6, 6)}, 0.3f, &target);
    EXPECT_EQ(203, log.FirstOpcode());
    engine.StopRecord();
    EXPECT_EQ(1, engine.GetNumberOfChunks());
}

// The colliding-chunk collection: the flag and the two refusals, in order.
TEST(EngineChunks, CollidingChunksNeedTheDetectionAndTheFlag)
{
    Slotted s(3);
    qnvEngine& engine = s.Engine();
    std::vector<MoveCollidingChunks> moves;
    // The collection is off to begin with, which matters at the end of the test: the slot was cut
    // before the flag was ever set.
    EXPECT_FALSE(engine.GetCollidingChunksEnabled());
    engine.SetCollidingChunksEnabled(true);
    EXPECT_TRUE(engine.GetCollidingChunksEnabled());
    EXPECT_TRUE(engine.GetCutState().collidingChunks) << "what the cut road reads";
    const std::string noDetection = "GetCollidingChunks() cannot work without incremental chunk detection! "
                                    "Please call EnableIncrementalChunkDetection() before!";
    EXPECT_EQ(noDetection, ThrownText([&] { engine.GetCollidingChunks(moves); }));
    // Now both conditions are missing. The message is still the one about the detection, which
    // fixes the order of the two checks.
    engine.SetCollidingChunksEnabled(false);
    EXPECT_EQ(noDetection, ThrownText([&] { engine.GetCollidingChunks(moves); })) << "the detection is asked first";

    // Overriding the count report alone is enough to create a handler; OnChunksChanged has a
    // default to fall back on.
    struct Quiet : ArdevalUtil::qnvChunkDetectionHandler
    {
        void OnChunkCountChanged(qnDravikArdeval*, std::int64_t, std::int64_t) override {}
    };
    engine.EnableIncrementalChunkDetection(misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>(new Quiet()));
    EXPECT_EQ("GetCollidingChunks() cannot work without calling SetCollidingChunksEnabled(true) before!",
              ThrownText([&] { engine.GetCollidingChunks(moves); }));
    engine.SetCollidingChunksEnabled(true);
    // Three entries go in and one comes out, so the call replaces the contents of the vector and
    // does not append to them.
    moves.resize(3);
    engine.GetCollidingChunks(moves);
    ASSERT_EQ(1u, moves.size()) << "the slot's move, cut while the collection was off";
    // The move is listed although it was cut with the flag off, but none of its four tool parts
    // names a chunk.
    EXPECT_TRUE(moves[0].flute.empty() && moves[0].shaft.empty() && moves[0].arbor.empty() && moves[0].holder.empty());
}

// The experimental chunk record of each piece, its volume, and the mark with
// the redraw of its box.
TEST(EngineChunks, ExperimentalChunkInfoAndFlag)
{
    for (int model : {1, 3})
    {
        SCOPED_TRACE(model);
        Slotted s(model);
        qnvEngine& engine = s.Engine();
        qnExperimental::Methods& methods = *engine.GetExperimentalMethods();
        std::vector<std::int32_t> left, right;
        ASSERT_EQ(1, engine.FindChunksAtPositions({P3(3, 6, 6)}, 0.3f, left));
        ASSERT_EQ(1, engine.FindChunksAtPositions({P3(9, 6, 6)}, 0.3f, right));
        ChunkInfo a, b;
        methods.GetChunkInfo(a, left[0]);
        methods.GetChunkInfo(b, right[0]);
        EXPECT_GT(a.pointCount, 0u);
        EXPECT_LT(a.box.max.x, 6.0f);
        EXPECT_GT(b.box.min.x, 6.0f);
        const P3 extent = a.box.max - a.box.min;
        EXPECT_NEAR(extent.x * extent.y * extent.z, a.boxVolume, 1e-3f * a.boxVolume + 1e-3f);
        const float volume = methods.CallChunkQuery(left[0]);
        // NaN compares unequal to itself, so a plain equality would fail on the stock kind that
        // has no volumes. Both being NaN counts as agreement.
        EXPECT_TRUE(volume == a.volume || (std::isnan(volume) && std::isnan(a.volume))) << "the record's volume";
        if (model == 3)
        {
            // The left piece spans x = 0 to 5.5, so its volume is 5.5 x 12 x 6 = 396. This check
            // allows about 19.8 either way, the next one about 0.04.
            EXPECT_NEAR(5.5f * 12.0f * 6.0f, volume, 0.05f * 396.0f);
            // Exactly the piece left of the slot, its outer faces between nails.
            EXPECT_NEAR(5.5 * 12.0 * 6.0, volume, 1e-4 * 396.0);
        }
        else
        {
            EXPECT_TRUE(std::isnan(volume)) << "no volumes on the 3-axis field";
            EXPECT_FLOAT_EQ(0.0f, a.box.min.z) << "the box reaches the floor";
            // A looser bound of 360 = 5 x 12 x 6, as the box on this field need not reach the
            // slot's wall at 5.5 exactly.
            EXPECT_GT(a.boxVolume, 5.0f * 12.0f * 6.0f);
        }

        qnvChunkDetection& detection = engine.GetWorkpiece()->GetChunkDetection();
        const auto mark = [&](std::int32_t id) {
            const qnvChunkDetection& facade = detection;
            return const_cast<qnvChunkDetectionImplementation&>(facade.GetImplementation()).GetChunkMark(id);
        };
        auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(engine.GetWorkpiece());
        // Only the stock of three nail directions is asked for its invalidations. For the other
        // kind the count stays 0, so the comparison after id 0 holds there by itself.
        const auto invalidations = [&] { return three ? three->GetRenderManager().GetInvalidationCount() : 0u; };
        const std::uint64_t before = invalidations();
        engine.GetParameters()->GetDrawModeState(0);
        methods.SetChunkFlag(0, false);
        EXPECT_EQ(before, invalidations()) << "id 0 does nothing";
        // The flag and the stored mark are opposites: false sets the mark, and true at the end of
        // the loop takes it off again. Only the named chunk may change, so the left piece is
        // looked at too.
        methods.SetChunkFlag(right[0], false);
        EXPECT_TRUE(mark(right[0])) << "the mark is the negated flag";
        EXPECT_FALSE(mark(left[0]));
        EXPECT_EQ(3u, engine.GetDrawModeStateValue()) << "a full redraw is due";
        if (three != nullptr)
        {
            // One call makes exactly one invalidation, and its box must cover the piece from side
            // to side in x, or part of the piece would keep its old look.
            EXPECT_EQ(before + 1, invalidations());
            const auto& shown = three->GetRenderManager().GetInvalidatedBox();
            EXPECT_LE(shown.min.x, b.box.min.x);
            EXPECT_GE(shown.max.x, b.box.max.x);
        }
        methods.SetChunkFlag(right[0], true);
        EXPECT_FALSE(mark(right[0]));
    }
}
} // namespace EngineChunksTest

namespace EngineChunksHandlerTest
{
using namespace Ardeval;
using EngineChunksTest::P3;
using EngineChunksTest::Slotted;

// Records every call; may throw, or call the engine back from OnChunksChanged.
class RecordingHandler : public ArdevalUtil::qnvChunkDetectionHandler
{
public:
    // One record type serves both reports. Kind 'c' is the report with all four counts, 'n' the
    // one with the number only; for 'n' created and removed are filled with 0 and carry no
    // information.
    struct Call
    {
        char kind;
        std::int64_t before, now, created, removed;
    };
    // The call is noted before anything else happens, so a report that throws is counted as well.
    // The call back runs only when exactly two calls are noted, which is the second half of the
    // first report. The nested report it sets off brings the list to three and four and so does
    // not call back again.
    void OnChunksChanged(qnDravikArdeval* engine, std::int32_t before, std::int32_t now, std::int32_t created,
                         std::int32_t removed) override
    {
        calls.push_back({'c', before, now, created, removed});
        if (throwing)
            throw std::runtime_error("handler failed");
        if (callBack && calls.size() == 2)
            callBack(*engine);
    }
    void OnChunkCountChanged(qnDravikArdeval*, std::int64_t before, std::int64_t now) override
    {
        calls.push_back({'n', before, now, 0, 0});
    }
    std::vector<Call> calls;
    bool throwing = false;
    std::function<void(qnDravikArdeval&)> callBack;
};

using Handler = misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>;

TEST(EngineChunksHandler, ReportsOfDeletions)
{
    Slotted s(3);
    qnvEngine& engine = s.Engine();
    EXPECT_FALSE(engine.IsIncrementalChunkDetectionEnabled());
    // The raw pointer is for reading the calls. The local handler lives to the end of the test, so
    // the object is still there after the engine has let go of it at the disabling.
    auto* recording = new RecordingHandler();
    const Handler handler(recording);
    engine.EnableIncrementalChunkDetection(handler);
    EXPECT_TRUE(engine.IsIncrementalChunkDetectionEnabled());
    EXPECT_TRUE(recording->calls.empty());
    EXPECT_EQ(2, engine.GetNumberOfChunks()) << "the enable ran the full detection";
    std::vector<std::int32_t> ids;
    engine.GetChunks(ids);
    EXPECT_TRUE(recording->calls.empty()) << "listing never notifies";
    // Enabling again with the same handler must neither report anything nor register it twice: the
    // deletion below brings exactly two calls, not four.
    engine.EnableIncrementalChunkDetection(handler);
    EXPECT_EQ(0, engine.DeleteChunk(999));
    EXPECT_TRUE(recording->calls.empty()) << "nothing deleted, nothing told";

    EXPECT_EQ(1, engine.DeleteChunksTouching({P3(3, 6, 6)}, 0.3f));
    // One change gives two calls, the plain number first and the full counts second. Both go from
    // 2 to 1, and the counts balance: 2 + 0 created - 1 removed = 1.
    ASSERT_EQ(2u, recording->calls.size());
    EXPECT_EQ('n', recording->calls[0].kind);
    EXPECT_EQ(2, recording->calls[0].before);
    EXPECT_EQ(1, recording->calls[0].now);
    EXPECT_EQ('c', recording->calls[1].kind);
    EXPECT_EQ(2, recording->calls[1].before);
    EXPECT_EQ(1, recording->calls[1].now);
    EXPECT_EQ(0, recording->calls[1].created);
    EXPECT_EQ(1, recording->calls[1].removed);

    engine.DisableIncrementalChunkDetection();
    EXPECT_FALSE(engine.IsIncrementalChunkDetectionEnabled());
    engine.GetChunks(ids);
    // The deletion itself works as before; only the reports stop, so the list keeps its two calls.
    EXPECT_EQ(1, engine.DeleteChunk(ids[0]));
    EXPECT_EQ(2u, recording->calls.size()) << "off: not told";
}

TEST(EngineChunksHandler, AThrowingHandlerLeavesTheNextReport)
{
    Slotted s(3);
    qnvEngine& engine = s.Engine();
    auto* recording = new RecordingHandler();
    recording->throwing = true;
    engine.EnableIncrementalChunkDetection(Handler(recording));
    // The handler's exception comes out of the deletion call, but the deletion stands: the listing
    // below finds one chunk left.
    EXPECT_THROW(engine.DeleteChunksTouching({P3(3, 6, 6)}, 0.3f), std::exception);
    recording->throwing = false;
    std::vector<std::int32_t> ids;
    ASSERT_EQ(1, engine.GetChunks(ids));
    EXPECT_EQ(1, engine.DeleteChunk(ids[0]));
    // Two calls from the report that threw, as the second was noted before the throw, and two from
    // the next deletion. A mutex still held after the exception would block that deletion.
    EXPECT_EQ(4u, recording->calls.size()) << "the mutex was released";
}

TEST(EngineChunksHandler, HandlersMayCallBack)
{
    {
        SCOPED_TRACE("DeleteChunk from OnChunksChanged");
        Slotted s(3);
        auto* recording = new RecordingHandler();
        // The outer deletion removed one piece, so ids[0] is the only one left. Deleting it from
        // within the report changes the stock while the outer call is still running.
        recording->callBack = [](qnDravikArdeval& e) {
            std::vector<std::int32_t> ids;
            e.GetChunks(ids);
            EXPECT_EQ(1, e.DeleteChunk(ids[0]));
        };
        s.Engine().EnableIncrementalChunkDetection(Handler(recording));
        EXPECT_EQ(1, s.Engine().DeleteChunksTouching({P3(3, 6, 6)}, 0.3f));
        // Two calls for the outer deletion and two for the nested one. The last says 0 chunks,
        // since both pieces are gone by then.
        ASSERT_EQ(4u, recording->calls.size()) << "the nested report arrived";
        EXPECT_EQ(0, recording->calls[3].now);
    }
    {
        SCOPED_TRACE("GetNumberOfChunks from OnChunksChanged");
        Slotted s(3);
        auto* recording = new RecordingHandler();
        // Starts at a value no count can have, so a call back that never ran is told apart from an
        // answer. The answer 1 shows that the detection is already up to date when the handler is
        // told.
        std::int32_t counted = -1;
        recording->callBack = [&](qnDravikArdeval& e) { counted = e.GetNumberOfChunks(); };
        s.Engine().EnableIncrementalChunkDetection(Handler(recording));
        EXPECT_EQ(1, s.Engine().DeleteChunksTouching({P3(3, 6, 6)}, 0.3f));
        EXPECT_EQ(1, counted);
    }
}

// Every chunk call waits for the engine lock that another thread (a
// refinement's place) holds. A running refinement pass gives way to the
// calls that take the ordinary engine lock, once per call; the listing and
// the position search only wait for it between its steps.
TEST(EngineChunksHandler, ChunkCallsWaitForTheEngineLockAndOnlySomePauseTheRefinement)
{
    // The flag pauses says whether the call makes a running refinement pass give way. The id
    // handed to the call is that of an existing chunk; the cases that need none ignore it.
    struct Case
    {
        const char* name;
        bool pauses;
        std::function<void(qnvEngine&, std::int32_t)> call;
    };
    const std::vector<Case> cases = {
        {"GetChunks", false, [](qnvEngine& e, std::int32_t) { std::vector<std::int32_t> ids; e.GetChunks(ids); }},
        {"FindChunksAtPositions", false,
         [](qnvEngine& e, std::int32_t)
         {
             std::vector<std::int32_t> ids;
             EXPECT_EQ(1, e.FindChunksAtPositions({P3(3, 6, 6)}, 0.3f, ids));
         }},
        {"EnableIncrementalChunkDetection", true,
         [](qnvEngine& e, std::int32_t) { e.EnableIncrementalChunkDetection(Handler(new RecordingHandler())); }},
        {"experimental GetChunkInfo", true,
         [](qnvEngine& e, std::int32_t id)
         {
             ChunkInfo info;
             e.GetExperimentalMethods()->GetChunkInfo(info, id);
             EXPECT_GT(info.pointCount, 0u);
         }},
        {"DeleteChunk", true, [](qnvEngine& e, std::int32_t id) { EXPECT_EQ(1, e.DeleteChunk(id)); }},
    };
    using refinetest::WaitFor;
    // Each case gets a fresh stock for each of its two halves, because a call may delete a chunk
    // or enable the detection and so change what the second half would start from.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            Slotted s(3);
            qnvEngine& engine = s.Engine();
            std::vector<std::int32_t> ids;
            ASSERT_EQ(2, engine.GetChunks(ids));
            StockRefine& refine = *engine.GetStockRefine();
            enginetest::StartIdleWorker(refine);
            {
                // Another thread holds the lock for 200 ms. If the call returns and the lock has
                // not yet been released, the call did not wait for it.
                enginetest::EngineLockHolder holder(refine, std::chrono::milliseconds(200));
                c.call(engine, ids[0]);
                EXPECT_TRUE(holder.Released()) << "the call went on while the lock was held";
            }
            refine.StopWorker();
        }
        {
            Slotted s(3);
            qnvEngine& engine = s.Engine();
            std::vector<std::int32_t> ids;
            ASSERT_EQ(2, engine.GetChunks(ids));
            StockRefine& refine = *engine.GetStockRefine();
            refinetest::PassDouble pass(refine);
            ASSERT_TRUE(refinetest::StartLongPass(refine, pass));
            // Only the difference is checked, so pauses from the set-up do not count.
            const std::int32_t before = refine.GetPauseCount();
            c.call(engine, ids[0]);
            EXPECT_EQ(c.pauses ? 1 : 0, refine.GetPauseCount() - before);
            if (c.pauses)
            {
                // The pass ends on the worker's thread, perhaps a little after the call has
                // returned, so the test waits for it instead of reading the counter once.
                EXPECT_TRUE(WaitFor([&] { return pass.aborted.load() == 1; })) << "the pass gave way";
            }
            else
            {
                EXPECT_EQ(0, pass.aborted.load());
                EXPECT_TRUE(pass.running.load()) << "the pass goes on";
            }
            // The worker has to stop before the block ends: pass is declared after the engine and
            // is destroyed first, while a worker still running would go on using it.
            refine.StopWorker();
        }
    }
}

// Empties the columns right of the middle but those of a splinter of 2 x 2
// nails at (16 | 17, 16 | 17).
void LeaveTheLeftHalfAndASplinter(qnvFieldWorkpiece& stock)
{
    // Writes the heights straight into the nails, 0 meaning an empty column, and tells no one.
    // Neither the detection nor the cached box knows of it until the caller reports a change
    // through OnStockModified.
    const int nx = stock.GetXYScalings()[0].count, ny = stock.GetXYScalings()[1].count;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            if (i > nx / 2 && !(i >= 16 && i <= 17 && j >= 16 && j <= 17))
                stock.GetNail(i, j).height = 0.0f;
}

// Incremental detection off: a splinter at the stock's extreme is cached
// in the box; enabling removes it, and the box no longer holds it.
// A 4 x 4 x 2 stock with material left of x = 2 and a splinter of 2 x 2
// nails near the far corner; the cached box still holds the splinter.
struct SplinterScene
{
    SplinterScene() : scene(1, nailneighbourtest::Point(0, 0, 0), nailneighbourtest::Point(4, 4, 2), 0.2f)
    {
        auto& stock = scene.ThreeAxis();
        LeaveTheLeftHalfAndASplinter(stock);
        stock.InvalidateAll();
        // From -10 to 10 on each axis, the region covers the whole 4 x 4 x 2 stock, so all the
        // columns emptied by hand are reported.
        qnvStockChangeRegion all;
        for (int a = 0; a < 3; ++a)
        {
            all.minCorner[a] = -10.0f;
            all.maxCorner[a] = 10.0f;
        }
        scene.engine->OnStockModified(all, false);
        // Asking for the box here does more than check it: the answer with the splinter in it is
        // what the tests need to find cached.
        EXPECT_GT(MaxX(), 3.3f) << "the 2 x 2 nails of the splinter";
    }
    float MaxX()
    {
        P3 lo, hi;
        scene.engine->GetCurrentStockBoundingBox(lo, hi);
        return hi.x;
    }
    nailneighbourtest::CutScene scene;
};

// Both updates that may remove splinters report them as a change of the
// stock, so the cached box no longer holds them.
TEST(EngineChunksHandler, EnablingRemovesSplintersFromTheCachedBox)
{
    // The splinter is removed either by enabling the detection or by the update that GetChunkInfo
    // runs first. The checks below are the same for both.
    for (const bool throughInfo : {false, true})
    {
        SCOPED_TRACE(throughInfo);
        SplinterScene s;
        qnvEngine& engine = *s.scene.engine;
        if (throughInfo)
        {
            // The update comes first and stands although the id names no chunk;
            // the query itself still sees the detection current.
            ChunkInfo info;
            qnExperimental::Methods& methods = *engine.GetExperimentalMethods();
            EXPECT_EQ("Uninitialized bounding box used",
                      testsupport::ThrownText([&] { methods.GetChunkInfo(info, 999); }));
        }
        else
            engine.EnableIncrementalChunkDetection(Handler(new RecordingHandler()));
        EXPECT_EQ(0.0f, s.scene.ThreeAxis().GetNail(17, 17).height) << "removed from the nails";
        EXPECT_EQ(1, engine.GetNumberOfChunks());
        // The left half ends near x = 2 and the splinter lay beyond 3.3, so 2.5 parts the two
        // clearly.
        EXPECT_LT(s.MaxX(), 2.5f) << "the splinter is gone from the box";
    }
}
// A report of a change whose update removes a splinter elsewhere: the
// stock's modified region holds the splinter's columns besides the
// reported region; what the handler hears adds up to the one chunk left.
TEST(EngineChunksHandler, AReportWhoseUpdateRemovesASplinterWidensTheModifiedRegion)
{
    nailneighbourtest::CutScene scene(1, nailneighbourtest::Point(0, 0, 0), nailneighbourtest::Point(4, 4, 2), 0.2f);
    qnvEngine& engine = *scene.engine;
    auto* recording = new RecordingHandler();
    // Enabled while the stock is still whole. Enabled after the columns were emptied, it would
    // remove the splinter itself and leave nothing for the report below.
    engine.EnableIncrementalChunkDetection(Handler(recording));
    auto& stock = scene.ThreeAxis();
    LeaveTheLeftHalfAndASplinter(stock);
    // Nail 17 lies beyond x = 3, far outside the reported corner of 0 to 0.5, so a modified region
    // that reaches it cannot come from the reported region alone.
    const float splinterX = stock.GetXYScalings()[0].GetCoordinate(17);
    ASSERT_GT(splinterX, 3.0f);
    // Reported: a corner of the material only (the field is one chunk
    // sub-volume, so the update sees the splinter too).
    qnvStockChangeRegion corner;
    for (int a = 0; a < 3; ++a)
    {
        corner.minCorner[a] = 0.0f;
        corner.maxCorner[a] = 0.5f;
    }
    // Emptied first, so that what the region holds afterwards comes from this one report.
    stock.GetModifiedRegion() = cadcam::qn3dBoundingBox<float>();
    engine.OnStockModified(corner, true);
    EXPECT_EQ(0.0f, stock.GetNail(17, 17).height) << "the splinter went";
    const cadcam::qn3dBoundingBox<float>& modified = stock.GetModifiedRegion();
    // An empty region has no corners worth comparing, so the test stops here if nothing was
    // entered.
    ASSERT_TRUE(modified.IsInitialized());
    EXPECT_GE(modified.max.x, splinterX) << "the modified region holds the splinter";
    EXPECT_LE(modified.min.x, 0.0f) << "and the reported region";
    // The number of calls is left open; whatever arrives must say that one chunk is left. Only
    // kind 'c' has created and removed to balance: if before is 1 as well, the two must be equal.
    for (const RecordingHandler::Call& c : recording->calls)
    {
        EXPECT_EQ(1, c.now);
        if (c.kind == 'c')
        {
            EXPECT_EQ(c.now - c.before, c.created - c.removed);
        }
    }
    EXPECT_EQ(1, engine.GetNumberOfChunks());
}
} // namespace EngineChunksHandlerTest

namespace EngineChunksTest
{
// A point's chunk id with the older detection: the answer without a chunk
// (0), as the empty lookup translates it; the incremental detection's
// update is not run, and nothing throws.
TEST(EngineChunks, APickedPointHasChunkIdZeroWithoutTheNewDetection)
{
    for (int model : {1, 3})
    {
        SCOPED_TRACE(model);
        CutScene scene(model, Point(0, 0, 0), Point(12, 12, 6), 0.2f);
        qnvEngine& engine = *scene.engine;
        const P3 top(6.1f, 6.1f, 6.0f);
        // A value neither detection gives, so the 0 below must have been written by the call and
        // is not a leftover. It is set again before the second pick for the same reason.
        std::int32_t chunk = -7;
        P3 vertex;
        {
            // Off for this block only; the second pick runs the same query with the new detection
            // back on. The surface point is found either way, so the missing detection affects the
            // chunk id alone.
            const ScopedSetting<bool> off(&qnvEngineDebug::m_NewChunk, false);
            EXPECT_TRUE(engine.SelectSurfaceInfo3d(top, &vertex, nullptr, nullptr, nullptr, &chunk, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, 0.3f));
            EXPECT_EQ(0, chunk);
            EXPECT_NEAR(6.0f, vertex.z, 1e-4f);
        }
        chunk = -7;
        EXPECT_TRUE(engine.SelectSurfaceInfo3d(top, &vertex, nullptr, nullptr, nullptr, &chunk, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, 0.3f));
        EXPECT_EQ(1, chunk) << "the incremental detection names the one chunk";
    }
}
} // namespace EngineChunksTest
