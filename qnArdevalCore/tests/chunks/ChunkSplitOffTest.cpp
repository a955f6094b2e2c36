// Chunks split off a cut three-direction stock into a second engine and
// merged back, against the plain interval flood fill of the stock before:
// the moved nails, the ids on both sides, the refusals and the reports.
#include "ChunkPiecesTestSupport.h"
#include "RecordingTestSupport.h"
#include "IntervalComponentsOracle.h"
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkSplitOff.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnvChunkDetectionHandler.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>

namespace ChunkSplitOffTest
{
using namespace Ardeval;
using chunkoracle::IntervalComponents;
using chunkpieces::ThreePieces;
const auto Message = chunkpieces::ThrownMessage;
using nailneighbourtest::CutScene;
using nailneighbourtest::Point;
using settingstest::ScopedSetting;
using P3 = qnvEngine::Point3;
using Nails = chunkoracle::NailHeights;
using chunkoracle::Heights;

// The one chunk at the top face above x.
std::int32_t IdAt(qnvEngine& engine, float x)
{
    // The probe sits at y = 3 on the top face z = 4. Exactly one chunk is expected there, so x
    // must lie well inside a piece and not near a slot.
    const std::vector<std::int32_t> ids = ThreePieces::IdsAt(engine, x);
    EXPECT_EQ(1u, ids.size());
    // EXPECT_EQ lets the test run on after a failure, so an empty result has to be handled here
    // before its first entry is read.
    return ids.empty() ? -1 : ids[0];
}

// The last argument chooses the side: true gives the nails of the component alone, false the nails
// of everything else.
const auto ComponentNails = chunkoracle::ComponentHeights;

// Turns a position into a component number of the flood fill by way of the nearest Z nail. The
// components must have been computed from the stock in its present state.
std::size_t ComponentAt(const qnvExtFieldWorkpiece& stock, const IntervalComponents& c, float x, float y)
{
    const qnvListSurface& z = stock.GetSurface(2);
    // Rounded rather than cut off, because the float division can land just below a whole index
    // and would then pick the neighbouring nail.
    const int i = int(std::lround((x - z.GetScalingU().origin) / z.GetScalingU().spacing));
    const int j = int(std::lround((y - z.GetScalingV().origin) / z.GetScalingV().spacing));
    // Two elements, an entry and an exit, mean a single stretch of material on this nail, so
    // interval 0 is the one meant.
    EXPECT_EQ(2u, z.GetNail(i, j)->size());
    return c.OfInterval(2, i, j, 0);
}

TEST(ChunkSplitOff, SplitOffAndMergeAgainstTheFloodFill)
{
    ThreePieces p;
    qnvEngine& source = p.Engine();
    std::vector<std::int32_t> before;
    ASSERT_EQ(3, source.GetChunks(before));
    // The slots around x = 4 and x = 8 are 1 mm wide, so 6 is the centre of the middle piece,
    // which reaches from 4.5 to 7.5.
    const std::int32_t middle = IdAt(source, 6.0f);
    qnvExtFieldWorkpiece& stock = p.scene.Ext();
    // The expected nails are taken before the split-off, because it changes this same stock in
    // place. The flood fill works on the nails alone and so checks the result independently of the
    // chunk detection.
    const Nails original = Heights(stock);
    const IntervalComponents oracle(stock);
    const std::size_t component = ComponentAt(stock, oracle, 6.0f, 3.0f);
    const Nails moved = ComponentNails(stock, oracle, component, true);
    const Nails kept = ComponentNails(stock, oracle, component, false);

    qnvEngine target;
    // Recording starts while the target is still empty, so the first record in its log is already
    // part of what the split-off writes.
    recordingtest::FlushedRecording log(target, "split_target");
    source.SplitOffChunksWithIds(target, {middle});
    EXPECT_EQ(205, log.FirstOpcode()) << "the target's state follows in its log";
    EXPECT_GT(log.Records().size(), 100u);
    target.StopRecord(); // the chunk queries' records have no writers yet
    ASSERT_TRUE(target.HasStock());
    auto& split = dynamic_cast<qnvExtFieldWorkpiece&>(*target.GetWorkpiece());
    EXPECT_EQ(kept, Heights(stock));
    EXPECT_EQ(moved, Heights(split));
    std::vector<std::int32_t> rest, expectedRest;
    for (std::int32_t id : before)
        if (id != middle)
            expectedRest.push_back(id);
    source.GetChunks(rest);
    // The remaining chunks keep their ids, gap included: nothing is renumbered when one of them
    // leaves.
    EXPECT_EQ(expectedRest, rest);
    std::vector<std::int32_t> splitIds;
    target.GetChunks(splitIds);
    EXPECT_EQ(std::vector<std::int32_t>{middle}, splitIds) << "a free id is kept";
    EXPECT_TRUE(stock.GetChunksModified());

    source.MergeChunksAfterSplit(target);
    EXPECT_EQ(original, Heights(stock));
    for (int d = 0; d < 3; ++d)
        for (const qnvListSurface::Cell cell : split.GetSurface(d).GetCells())
            EXPECT_TRUE(cell->empty());
    std::vector<std::int32_t> after;
    source.GetChunks(after);
    EXPECT_EQ(before, after) << "merged back under its old id";
    EXPECT_EQ(middle, IdAt(source, 6.0f));
    target.GetChunks(splitIds);
    // No chunk may linger in the target's tables once its material is gone.
    EXPECT_TRUE(splitIds.empty());
}

// Cells far from the cuts stay untouched; in the target they start on the
// empty nail and must not be taken for filled material.
TEST(ChunkSplitOff, UntouchedEmptyCellsOfTheTargetFormNoChunk)
{
    // The slots cover x = 0.5 to 1.5 and 2 to 3. That leaves a thin piece from 1.5 to 2, probed at
    // 1.75, and a large block beyond x = 3 that no cut came near.
    CutScene scene{3, Point(0, 0, 0), Point(12, 6, 4), 0.25f};
    using nailneighbourtest::FrameAt;
    scene.Cut(nailneighbourtest::Cutter::Flat, 0.5f,
              {{FrameAt(1.0f, -2.0f, -1.0f), FrameAt(1.0f, 8.0f, -1.0f)},
               {FrameAt(2.5f, -2.0f, -1.0f), FrameAt(2.5f, 8.0f, -1.0f)}});
    qnvEngine& source = *scene.engine;
    ASSERT_EQ(3, source.GetNumberOfChunks());
    const std::int32_t thin = IdAt(source, 1.75f);
    qnvExtFieldWorkpiece& stock = scene.Ext();
    // Built before the split-off, while the thin piece is still part of the source stock.
    const IntervalComponents oracle(stock);
    const Nails moved = ComponentNails(stock, oracle, ComponentAt(stock, oracle, 1.75f, 3.0f), true);

    qnvEngine target;
    source.SplitOffChunksWithIds(target, {thin});
    ASSERT_TRUE(target.HasStock());
    EXPECT_EQ(moved, Heights(dynamic_cast<qnvExtFieldWorkpiece&>(*target.GetWorkpiece())));
    std::vector<std::int32_t> ids;
    target.GetChunks(ids);
    // Cells wrongly taken for solid would show up as a further id next to the thin piece.
    EXPECT_EQ(std::vector<std::int32_t>{thin}, ids);
    EXPECT_EQ(2, source.GetNumberOfChunks());
}

// Marking numbers the chunks 1 to n on both sides, whatever ids the
// split-off kept.
TEST(ChunkSplitOff, MarkingAfterASplitOffNumbersFromOne)
{
    ThreePieces p;
    qnvEngine& source = p.Engine();
    const std::int32_t middle = IdAt(source, 6.0f);
    const std::int32_t right = IdAt(source, 10.0f);
    qnvEngine target;
    // Two chunks go over in one call and keep their ids, which need not be 1 and 2.
    source.SplitOffChunksWithIds(target, {middle, right});
    std::vector<std::int32_t> ids;
    target.GetChunks(ids);
    // GetChunks lists the ids in ascending order, while the positions say nothing about which of
    // the two is smaller; hence min and max.
    ASSERT_EQ((std::vector<std::int32_t>{std::min(middle, right), std::max(middle, right)}), ids);
    EXPECT_EQ(2, target.MarkChunks());
    target.GetChunks(ids);
    EXPECT_EQ((std::vector<std::int32_t>{1, 2}), ids);
    // The target already uses the numbers 1 and 2, but each engine counts for itself, so the
    // remaining piece becomes 1.
    EXPECT_EQ(1, source.MarkChunks());
    source.GetChunks(ids);
    EXPECT_EQ(std::vector<std::int32_t>{1}, ids);
    // Both sides now have a chunk 1. The merge must keep the two apart in spite of the equal
    // number, or the next marking would find fewer than three.
    source.MergeChunksAfterSplit(target);
    EXPECT_EQ(3, source.MarkChunks());
    source.GetChunks(ids);
    EXPECT_EQ((std::vector<std::int32_t>{1, 2, 3}), ids);
}

TEST(ChunkSplitOff, CountsRefusalsAndPositions)
{
    {
        // This stock has nails in one direction instead of three. The split-off is refused before
        // the target is given a stock, which the check after it confirms.
        CutScene threeAxis(1, Point(0, 0, 0), Point(4, 4, 2), 0.25f);
        qnvEngine target;
        EXPECT_EQ("Ardeval::qnvChunkSplitOff::GetExtFieldWorkpiece: MoveChunks not yet supported for 3axis model!",
                  Message([&] { threeAxis.engine->SplitOffChunksWithIds(target, {1}); }));
        EXPECT_FALSE(target.HasStock());
        // An engine that never had a stock fails on the null pointer check instead, with a message
        // of its own.
        qnvEngine none;
        EXPECT_EQ("Accessing QN_NULL pointer", Message([&] { none.SplitOffChunksWithIds(target, {1}); }));
    }
    ThreePieces p;
    qnvEngine& source = p.Engine();
    std::vector<std::int32_t> ids;
    // The height 10 is 6 above the top face, far more than the tolerance of 0.3.
    source.FindChunksAtPositions({P3(6, 3, 10)}, 0.3f, ids);
    EXPECT_TRUE(ids.empty()) << "outside all material";
    std::vector<std::int32_t> found;
    // Two of the three positions hit the left piece, which is returned once. The ids come back
    // ascending although the right piece is asked for first.
    source.FindChunksAtPositions({P3(10, 3, 4), P3(2, 3, 4), P3(2.2f, 3, 4)}, 0.3f, found);
    ASSERT_EQ(2u, found.size());
    EXPECT_LT(found[0], found[1]);

    const std::string mismatch = "Chunks SplitOff / Merge: number of transferred chunks not matching desired number "
                                 "of chunks to be transferred";
    const std::int32_t left = IdAt(source, 2.0f);
    const std::int32_t right = IdAt(source, 10.0f);
    qnvEngine target;
    {
        const ScopedSetting<bool> strict(&qnvEngineDebug::m_ThrowOnError, true);
        // The list has two entries but names one chunk, so one transfer is counted against two
        // wanted. The comparison runs after the move, which is why the exception leaves the left
        // piece in the target.
        EXPECT_EQ(mismatch, Message([&] { source.SplitOffChunksWithIds(target, {left, left}); }));
    }
    std::vector<std::int32_t> moved;
    target.GetChunks(moved);
    EXPECT_EQ(std::vector<std::int32_t>{left}, moved) << "the move stands";
    EXPECT_EQ(2, source.GetNumberOfChunks());
    // By position, into a second engine.
    qnvEngine second;
    // The position on the right piece selects the chunk to move, and the strict setting from the
    // block above has ended by now.
    EXPECT_EQ("no exception", Message([&] { source.SplitOffClampedChunks({P3(10, 3, 4)}, 0.3f, second); }));
    second.GetChunks(moved);
    EXPECT_EQ(std::vector<std::int32_t>{right}, moved);
    EXPECT_EQ(1, source.GetNumberOfChunks());

    // The right piece comes back under its id; the left one too.
    source.MergeChunksAfterSplit(second);
    source.MergeChunksAfterSplit(target);
    std::vector<std::int32_t> all;
    EXPECT_EQ(3, source.GetChunks(all));
    EXPECT_EQ(left, IdAt(source, 2.0f));
    EXPECT_EQ(right, IdAt(source, 10.0f));
}
// A split-off target's saved state loads again, into a new engine and into
// the target itself: the same nails, grid, precision, geometry and chunks.
TEST(ChunkSplitOff, TheTargetsSavedStateLoadsAgain)
{
    // Both ways of choosing the chunk, by id and by position, must leave a target that can be
    // saved.
    for (const bool byPosition : {false, true})
    {
        SCOPED_TRACE(byPosition);
        ThreePieces p;
        qnvEngine& source = p.Engine();
        const std::int32_t middle = IdAt(source, 6.0f);
        qnvEngine target;
        if (byPosition)
            source.SplitOffClampedChunks({P3(6, 3, 4)}, 0.3f, target);
        else
            source.SplitOffChunksWithIds(target, {middle});
        ASSERT_TRUE(target.HasStock());
        const auto& split = dynamic_cast<const qnvExtFieldWorkpiece&>(*target.GetWorkpiece());
        const Nails moved = Heights(split);
        // Copies: loading into the target itself replaces its stock.
        const qnvWorkpiece::Box box = split.GetInitialGeometry()->GetBoundingBox();
        std::vector<int> counts;
        for (int d = 0; d < 3; ++d)
            counts.insert(counts.end(), {split.GetSurface(d).GetCountU(), split.GetSurface(d).GetCountV()});
        const qnvWorkpiece::Box& sourceBox = source.GetWorkpiece()->GetInitialGeometry()->GetBoundingBox();
        // The target takes over the initial geometry of the whole stock, not just the extent of
        // the piece it received.
        EXPECT_EQ(sourceBox.min, box.min);
        EXPECT_EQ(sourceBox.max, box.max);
        std::vector<std::int32_t> ids;
        target.GetChunks(ids);
        ASSERT_EQ(std::vector<std::int32_t>{middle}, ids);

        misc::qnMemoryIOStream bytes;
        target.SaveSimulation(bytes);
        qnvEngine fresh;
        // The fresh engine comes first. Loading into the target replaces the stock that split
        // refers to, so from here on the comparisons use the copies made above.
        for (qnvEngine* loaded : {&fresh, &target})
        {
            // Saving leaves the stream at its end and each load moves it again, so it is rewound
            // before both loads.
            bytes.SetPosition(0);
            loaded->LoadSimulation(bytes);
            ASSERT_TRUE(loaded->HasStock());
            const auto& stock = dynamic_cast<const qnvExtFieldWorkpiece&>(*loaded->GetWorkpiece());
            EXPECT_EQ(moved, Heights(stock));
            std::vector<int> loadedCounts;
            for (int d = 0; d < 3; ++d)
                loadedCounts.insert(loadedCounts.end(),
                                    {stock.GetSurface(d).GetCountU(), stock.GetSurface(d).GetCountV()});
            EXPECT_EQ(counts, loadedCounts);
            EXPECT_EQ(source.GetPrecision(), loaded->GetPrecision());
            EXPECT_EQ(box.min, stock.GetInitialGeometry()->GetBoundingBox().min);
            EXPECT_EQ(box.max, stock.GetInitialGeometry()->GetBoundingBox().max);
            // The return value is the number of chunks, so this checks the loaded tables and not
            // just the nails.
            EXPECT_EQ(1, loaded->GetChunks(ids));
        }
        // The piece comes back from the copy that was loaded, not from the engine it was split
        // into, so the loaded state has to be complete enough for a merge.
        source.MergeChunksAfterSplit(fresh);
        EXPECT_EQ(3, source.GetNumberOfChunks()) << "the loaded copy merges back";
    }
}
// With the spindle on, a merge is refused before any nail changes (the
// split-off of a turned stock: ChunkSplitOffTurningTest.cpp).
TEST(ChunkSplitOff, TheTurningSpindleIsRefusedBeforeAnythingMoves)
{
    ThreePieces p;
    qnvEngine& source = p.Engine();
    qnvEngine target;
    source.SplitOffChunksWithIds(target, {IdAt(source, 6.0f)});
    auto& split = dynamic_cast<qnvExtFieldWorkpiece&>(*target.GetWorkpiece());
    const Nails kept = Heights(p.scene.Ext()), moved = Heights(split);
    // The mode is set on the giving side of the merge, and it alone is enough for the refusal.
    split.GetTurningSpindleState().mode = 1;
    ASSERT_TRUE(split.GetTurningSpindleState().IsOn());
    EXPECT_EQ("Ardeval::qnvChunkSplitOff::internal::MoveChunksAndChunkDetectionDataTurning: Moving chunks does "
              "not yet support turning mode",
              Message([&] { source.MergeChunksAfterSplit(target); }));
    // Both stocks are compared, because a refusal halfway through could have emptied one side
    // without filling the other.
    EXPECT_EQ(kept, Heights(p.scene.Ext()));
    EXPECT_EQ(moved, Heights(split));
    split.GetTurningSpindleState().mode = 0;
    EXPECT_EQ(2, source.GetNumberOfChunks());
}

// Every report of both engines, in the order they arrive.
struct Reports
{
    // One entry per call, with the engine it came from, so a list shared by two handlers still
    // shows who reported and in which order.
    struct Report
    {
        const qnDravikArdeval* engine;
        std::int32_t before, now, created, removed;
    };
    std::vector<Report> list;
};

// Appends each OnChunksChanged call to a list owned by the test. The handler object itself is
// passed to the engine in an auto pointer, so the test keeps no handle to it and reads the shared
// list instead.
class ReportingHandler final : public ArdevalUtil::qnvChunkDetectionHandler
{
public:
    explicit ReportingHandler(Reports& reports) : m_reports(reports) {}
    void OnChunksChanged(qnDravikArdeval* engine, std::int32_t before, std::int32_t now, std::int32_t created,
                         std::int32_t removed) override
    {
        m_reports.list.push_back({engine, before, now, created, removed});
    }
    // Left empty on purpose, so that the list sizes in the test count reports of OnChunksChanged
    // and nothing else.
    void OnChunkCountChanged(qnDravikArdeval*, std::int64_t, std::int64_t) override {}

private:
    Reports& m_reports;
};

// With incremental detection on, both engines hear of the move, the
// giving one first, each with the moved count.
TEST(ChunkSplitOff, BothEnginesReportTheMovedChunksTheGivingOneFirst)
{
    ThreePieces p;
    qnvEngine& source = p.Engine();
    // Looked up before the handler is installed, so these queries cannot add a report.
    const std::int32_t middle = IdAt(source, 6.0f), right = IdAt(source, 10.0f);
    Reports reports;
    using Handler = misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>;
    source.EnableIncrementalChunkDetection(Handler(new ReportingHandler(reports)));
    qnvEngine target;
    source.SplitOffChunksWithIds(target, {middle, right});
    ASSERT_TRUE(target.HasStock());
    ASSERT_FALSE(reports.list.empty());
    EXPECT_EQ(&source, reports.list[0].engine);
    // The four numbers belong together: before + created - removed = now, here 3 + 0 - 2 = 1.
    EXPECT_EQ(3, reports.list[0].before);
    EXPECT_EQ(1, reports.list[0].now);
    EXPECT_EQ(0, reports.list[0].created);
    EXPECT_EQ(2, reports.list[0].removed);

    ASSERT_EQ(1u, reports.list.size()) << "the target had no handler";

    // The merge: the giving engine first.
    target.EnableIncrementalChunkDetection(Handler(new ReportingHandler(reports)));
    // Cleared so that the indices below start with the first report of the merge.
    reports.list.clear();
    source.MergeChunksAfterSplit(target);
    ASSERT_EQ(2u, reports.list.size());
    const auto counts = [&](std::size_t k) {
        const Reports::Report& r = reports.list[k];
        return std::vector<std::int32_t>{r.before, r.now, r.created, r.removed};
    };
    EXPECT_EQ(&target, reports.list[0].engine);
    // For the giving target 2 + 0 - 2 = 0, for the receiving source 1 + 2 - 0 = 3: the same two
    // chunks are counted as removed on one side and created on the other.
    EXPECT_EQ((std::vector<std::int32_t>{2, 0, 0, 2}), counts(0));
    EXPECT_EQ(&source, reports.list[1].engine);
    EXPECT_EQ((std::vector<std::int32_t>{1, 3, 2, 0}), counts(1));

    // A target whose handler was on before the split-off hears it too.
    qnvEngine third;
    // This engine has no stock yet. The handler must survive the split-off that gives it one, and
    // its first report starts from 0 chunks.
    third.EnableIncrementalChunkDetection(Handler(new ReportingHandler(reports)));
    reports.list.clear();
    source.SplitOffChunksWithIds(third, {IdAt(source, 2.0f)});
    ASSERT_EQ(2u, reports.list.size());
    EXPECT_EQ(&source, reports.list[0].engine);
    EXPECT_EQ((std::vector<std::int32_t>{3, 2, 0, 1}), counts(0));
    EXPECT_EQ(&third, reports.list[1].engine);
    EXPECT_EQ((std::vector<std::int32_t>{0, 1, 1, 0}), counts(1));
}

// Without ThrowOnError a count mismatch is logged once the move stands.
TEST(ChunkSplitOff, AMismatchIsLoggedWithoutThrowOnError)
{
    ThreePieces p;
    qnvEngine& source = p.Engine();
    // The settings are global to the program; the scoped objects put them back at the end of the
    // test, so later tests do not inherit them.
    const ScopedSetting<bool> strict(&qnvEngineDebug::m_ThrowOnError, false);
    const ScopedSetting<bool> messages(&qnvEngineDebug::m_ShowDebugMessages, true);
    settingstest::DebugCapture capture;
    qnvEngine target;
    // No chunk has the id 999, so two transfers are wanted and one takes place. With throwing
    // switched off, the text in the log is the one trace of the mismatch.
    EXPECT_EQ("no exception", Message([&] { source.SplitOffChunksWithIds(target, {IdAt(source, 2.0f), 999}); }));
    EXPECT_NE(std::string::npos,
              capture.Text().find("Something is awry here - duplicate chunk ids in the list of ids to be "
                                  "transferred, non-existing but desired transfers, or internal bug"));
    EXPECT_EQ(1, target.GetNumberOfChunks());
    EXPECT_EQ(2, source.GetNumberOfChunks());
}

// A chunk merged back loses its old number when the source gave that
// number to a new chunk meanwhile: new chunks are numbered above every id
// in use, so the highest number, split off, is the next one given.
TEST(ChunkSplitOff, AMergedChunkWhoseNumberWasGivenAwayGetsAnother)
{
    ThreePieces p;
    qnvEngine& source = p.Engine();
    std::vector<std::int32_t> before;
    ASSERT_EQ(3, source.GetChunks(before));
    // The ids are sorted, so the last is the highest. Splitting off any other chunk would not free
    // the number that is given out next.
    const std::int32_t top = before.back();
    float x = 0.0f;
    // Which piece carries the highest number is up to the detection, so the three are probed for
    // it. If none matches, x stays 0 and the assertion below stops the test.
    for (const float at : {2.0f, 6.0f, 10.0f})
        if (IdAt(source, at) == top)
            x = at;
    ASSERT_NE(0.0f, x);
    // Picks an outer piece that is still in the source: the right one if the left has left,
    // otherwise the left one.
    const float other = x == 2.0f ? 10.0f : 2.0f;
    qnvEngine target;
    source.SplitOffChunksWithIds(target, {top});
    std::vector<std::int32_t> kept;
    // Read before the next cut. The slot is centred at other - 0.5, for instance 1.5 in the left
    // piece, and parts it into 0 to 1 and 2 to 3.5.
    source.GetChunks(kept);
    // Parting another piece gives one new chunk in the source.
    p.scene.Cut(nailneighbourtest::Cutter::Flat, 0.5f,
                {{nailneighbourtest::FrameAt(other - 0.5f, -2.0f, -1.0f),
                  nailneighbourtest::FrameAt(other - 0.5f, 8.0f, -1.0f)}});
    std::vector<std::int32_t> after;
    ASSERT_EQ(3, source.GetChunks(after));
    std::vector<std::int32_t> added;
    // set_difference needs both ranges sorted, which holds for the lists from GetChunks. One part
    // of the cut piece keeps its number, so a single new id remains.
    std::set_difference(after.begin(), after.end(), kept.begin(), kept.end(), std::back_inserter(added));
    ASSERT_EQ(std::vector<std::int32_t>{top}, added) << "the freed number went to the new chunk";
    source.MergeChunksAfterSplit(target);
    std::vector<std::int32_t> merged;
    ASSERT_EQ(4, source.GetChunks(merged));
    const std::int32_t back = IdAt(source, x);
    // The returning chunk must not share a number with any chunk now in the source, or two
    // separate pieces would count as one.
    EXPECT_EQ(after.end(), std::find(after.begin(), after.end(), back)) << "a number of its own";
    EXPECT_GT(back, top);
}

// The other engine's refinement holds that engine's lock: the split-off
// and the merge wait for it, whichever engine is the caller.
TEST(ChunkSplitOff, SplitOffAndMergeWaitForTheOtherEnginesLock)
{
    // Both engines have a stock of their own from the start, so the target already has a
    // refinement whose lock can be held before the first call.
    ThreePieces p, other;
    qnvEngine& source = p.Engine();
    qnvEngine& target = other.Engine();
    const std::int32_t middle = IdAt(source, 6.0f);
    // The split-off has to run first: the merge in the second round brings the chunks back, and
    // the source ends with three again.
    for (const bool merge : {false, true})
    {
        SCOPED_TRACE(merge ? "merge" : "split-off");
        StockRefine& refine = *target.GetStockRefine();
        enginetest::StartIdleWorker(refine);
        {
            // Holds the target's lock for 200 ms. The time has to be clearly longer than a call
            // that does not wait, since a slow call could otherwise return after the release by
            // chance.
            enginetest::EngineLockHolder holder(refine, std::chrono::milliseconds(200));
            if (merge)
                source.MergeChunksAfterSplit(target);
            else
                source.SplitOffChunksWithIds(target, {middle});
            // If the call had not waited it would return with the lock still held, and Released()
            // would be false.
            EXPECT_TRUE(holder.Released()) << "the call went on while the other engine's lock was held";
        }
        // The holder has gone out of scope with the inner block, so the worker is stopped when
        // nobody holds the lock for the test any more.
        refine.StopWorker();
    }
    EXPECT_EQ(3, source.GetNumberOfChunks());
    EXPECT_EQ(middle, IdAt(source, 6.0f));
}
} // namespace ChunkSplitOffTest
