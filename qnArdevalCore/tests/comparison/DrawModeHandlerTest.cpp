// The draw-mode handler through the engine: the first mode always applies,
// a repeated mode does nothing, the deviation modes are refused while
// incremental chunk detection runs, the chunk mode marks only a changed
// stock, the colouring kind of every mode and the cut-history refusals.
#include "ScopedSettingSupport.h"
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/comparison/qnvDrawModeHandler.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvChunkDetectionHandler.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <testsupport/ThrownText.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace draw_mode_handler_test
{
using namespace Ardeval;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using settingstest::ScopedSetting;
using testsupport::ThrownText;

// Compared for equality, so the runs of tabs, the spelling and the function name at the end all
// belong to the expected text.
const std::string kCutHistoryText =
    "This feature is not enabled without cut history. \t\t\t\t   Please call SetNoCutHistory(false) or try to "
    "avoid this feature! \t\t\t\t   Problem occured while calling: Ardeval::qnvEngine::SetDrawMode";
const std::string kDeviationText = "Cannot use deviation draw mode while incremental part detection enabled!";

// Reads the colouring kind out of the visualiser, a different number from the mode that
// engine.GetDrawMode() returns: mode 7, for example, gives kind 10. Some tests also write the kind
// directly, to see whether a later call overwrites it.
std::int32_t Kind(qnvEngine& engine)
{
    return engine.GetParameters()->GetVertexDataVisualizer()->GetDrawMode();
}

// The redraw state from 0: request 2 moves it to 3, no request leaves it.
void ClearRedraw(qnvEngine& engine)
{
    engine.GetParameters()->drawModeState = qnvDrawModeState(0);
}
bool RedrawSignalled(qnvEngine& engine)
{
    return engine.GetParameters()->drawModeState.Get() == 3u;
}

class QuietHandler : public ArdevalUtil::qnvChunkDetectionHandler
{
    void OnChunkCountChanged(qnDravikArdeval*, std::int64_t, std::int64_t) override {}
};

void EnableDetection(qnvEngine& engine)
{
    engine.EnableIncrementalChunkDetection(misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>(new QuietHandler()));
}

// A 12 x 12 x 6 stock of 0.2 mm; slots go through its whole height.
std::unique_ptr<CutScene> Scene(int model = 3)
{
    return std::make_unique<CutScene>(model, Point(0, 0, 0), Point(12, 12, 6), 0.2f);
}

// The path runs from y = -2 to y = 14 at z = -1, beyond the 0..12 and 0..6 of the stock, so no
// wall is left at either end and no floor below. One slot at x = 6 therefore parts the stock in
// two.
void Slot(CutScene& scene, float x)
{
    scene.Cut(Cutter::Flat, 0.5f, {{FrameAt(x, -2.0f, -1.0f), FrameAt(x, 14.0f, -1.0f)}});
}

TEST(DrawModeHandler, StartsUnsetAndForced)
{
    qnvEngine engine;
    EXPECT_EQ(2, engine.GetDrawMode()) << "the engine's constructor sets the tool mode";
    // 5 is written so that the -1 below can come only from the constructor of the handler.
    engine.GetParameters()->GetVertexDataVisualizer()->GetDrawModeRef() = 5;
    qnvDrawModeHandler handler(engine);
    EXPECT_EQ(15, handler.currentWorkpieceDrawMode);
    EXPECT_EQ(-1, Kind(engine)) << "plain colour from the start";
    ClearRedraw(engine);
    handler.SetDrawMode(15);
    EXPECT_TRUE(RedrawSignalled(engine)) << "the first mode applies even when it equals the start value";
    ClearRedraw(engine);
    // The force flag is used up by now, so the comparison with the current mode decides and 15
    // counts as a repeat.
    handler.SetDrawMode(15);
    EXPECT_FALSE(RedrawSignalled(engine));
    handler.SetDrawMode(0);
    EXPECT_EQ(0, handler.currentWorkpieceDrawMode);

    qnvEngine other;
    other.SetDrawMode(0);
    EXPECT_EQ(0, other.GetDrawMode());
}

TEST(DrawModeHandler, SameModeTwiceAppliesOnce)
{
    auto scene = Scene();
    qnvEngine& engine = *scene->engine;
    engine.SetDrawMode(1);
    ClearRedraw(engine);
    engine.SetDrawMode(0);
    EXPECT_TRUE(RedrawSignalled(engine));
    EXPECT_EQ(-1, Kind(engine));
    // A second 0 neither writes the kind nor signals.
    engine.GetParameters()->GetVertexDataVisualizer()->GetDrawModeRef() = 77;
    ClearRedraw(engine);
    engine.SetDrawMode(0);
    EXPECT_FALSE(RedrawSignalled(engine));
    // 77 is a marker that no mode set here maps to, so it is still there only if the second call
    // skipped the write.
    EXPECT_EQ(77, Kind(engine));
    // Nor does a second deviation mode run its side effect.
    engine.SetDrawMode(1);
    qnvChangeTracker& snapshot = *engine.GetChunkChangeTracker();
    // An applied deviation mode puts the tracker behind the stock counter. Marking it as seen
    // first means that a second run of that side effect would show as stale.
    snapshot.MarkSeen();
    engine.SetDrawMode(1);
    EXPECT_FALSE(snapshot.IsStale());
}

TEST(DrawModeHandler, DeviationRefusedWhileIncrementalDetection)
{
    auto scene = Scene();
    qnvEngine& engine = *scene->engine;
    // Set before detection is enabled, because afterwards it would be refused. It makes 1 the
    // current mode, so the loop covers both a repeat (1) and a change (13).
    engine.SetDrawMode(1);
    EnableDetection(engine);
    for (std::int32_t mode : {1, 13})
    {
        SCOPED_TRACE(mode);
        engine.GetParameters()->GetVertexDataVisualizer()->GetDrawModeRef() = 77;
        ClearRedraw(engine);
        // The refusal has to come before the test for a repeated mode, or setting 1 again would
        // return quietly. The checks below require it to come before any write as well.
        EXPECT_EQ(kDeviationText, ThrownText([&] { engine.SetDrawMode(mode); })) << "also when 1 is current";
        EXPECT_EQ(1, engine.GetDrawMode());
        EXPECT_EQ(77, Kind(engine));
        EXPECT_FALSE(RedrawSignalled(engine));
    }
    engine.SetDrawMode(7);
    EXPECT_EQ(7, engine.GetDrawMode());
    EXPECT_EQ(10, Kind(engine));
    engine.DisableIncrementalChunkDetection();
    engine.SetDrawMode(13);
    EXPECT_EQ(13, engine.GetDrawMode());
}

TEST(DrawModeHandler, KindOfEveryMode)
{
    qnvEngine engine;
    // Pairs of mode and expected kind. The kinds do not follow the mode numbers: 1 gives 2, 2
    // gives 1. 9999 is passed through as its own kind, while 42, -3 and 15 fall back to plain
    // colour, -1.
    const std::vector<std::pair<std::int32_t, std::int32_t>> table = {
        {0, -1}, {1, 2},   {2, 1},   {3, 9},   {4, 3},   {5, 7},     {6, 4},   {7, 10}, {8, 11},
        {9, 12}, {10, 13}, {11, 14}, {12, 15}, {13, 16}, {14, 17}, {9999, 9999}, {42, -1}, {-3, -1}, {15, -1}};
    // One engine serves the whole table. Adjacent rows hold different modes and the first differs
    // from the engine's start mode 2, so no call is skipped as a repeat.
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.first);
        engine.SetDrawMode(row.first);
        EXPECT_EQ(row.second, Kind(engine));
        EXPECT_EQ(row.first, engine.GetDrawMode()) << "a value outside the table is kept too";
    }
}

TEST(DrawModeHandler, CutHistoryModes)
{
    for (std::int32_t mode : {3, 4, 5, 6, 12})
        EXPECT_TRUE(qnvDrawModeHandler::NeedsCutHistory(mode)) << mode;
    for (std::int32_t mode : {0, 1, 2, 7, 8, 11, 13, 14, 15, 9999, -1})
        EXPECT_FALSE(qnvDrawModeHandler::NeedsCutHistory(mode)) << mode;

    qnvEngine engine;
    engine.SetNoCutHistory(true);
    for (std::int32_t mode : {3, 4})
    {
        EXPECT_EQ(kCutHistoryText, ThrownText([&] { engine.SetDrawMode(mode); }));
        EXPECT_EQ(2, engine.GetDrawMode());
    }
    // Goes through 0 because 2 is already current: asking for 2 directly would be skipped as a
    // repeat and would not show that it is allowed without history.
    engine.SetDrawMode(0);
    engine.SetDrawMode(2);
    EXPECT_EQ(2, engine.GetDrawMode());
    engine.SetNoCutHistory(false);
    EXPECT_EQ(2, engine.GetDrawMode()) << "the tool mode needs no history";
    // Mode 5 needs cut history, so the next SetNoCutHistory drops it to 0, although the flag was
    // already false and does not change. Mode 2 above survived the same call.
    engine.SetDrawMode(5);
    ClearRedraw(engine);
    engine.SetNoCutHistory(false);
    EXPECT_EQ(0, engine.GetDrawMode()) << "whatever the flag";
    EXPECT_EQ(-1, Kind(engine));
    EXPECT_TRUE(RedrawSignalled(engine)) << "mode 0 was applied through the handler";
    {
        // The setting overrides the engine's flag.
        const ScopedSetting<int> on(&qnvEngineDebug::m_NoCutHistory, 1);
        EXPECT_EQ(kCutHistoryText, ThrownText([&] { engine.SetDrawMode(6); }));
    }
    // The scoped setting ended with the block, so the engine's own flag, false again by now,
    // decides and 6 is accepted.
    engine.SetDrawMode(6);
    EXPECT_EQ(6, engine.GetDrawMode());
}

TEST(DrawModeHandler, DeviationModeResetsTheChunkSnapshot)
{
    auto scene = Scene();
    qnvEngine& engine = *scene->engine;
    qnvChangeTracker& snapshot = *engine.GetChunkChangeTracker();
    for (std::int32_t mode : {1, 13})
    {
        SCOPED_TRACE(mode);
        engine.SetDrawMode(0);
        snapshot.MarkSeen();
        engine.SetDrawMode(mode);
        // One below the counter counts as an unseen change: with the counter at 4, lastSeen
        // becomes 3, and a chunk mode set next marks the stock again.
        EXPECT_EQ(*engine.GetStockChangeCounter() - 1, snapshot.lastSeen);
    }
    // Without a stock nothing but the mode.
    qnvEngine bare;
    qnvChangeTracker& bareSnapshot = *bare.GetChunkChangeTracker();
    bareSnapshot.MarkSeen();
    bare.SetDrawMode(1);
    EXPECT_FALSE(bareSnapshot.IsStale());
    EXPECT_EQ(1, bare.GetDrawMode());
    bare.SetDrawMode(7);
    EXPECT_EQ(7, bare.GetDrawMode());
}

TEST(DrawModeHandler, WithoutVisualiserNothingApplies)
{
    qnvEngine engine;
    qnvDrawModeHandler handler(engine);
    const misc::qnAutoPointer<qnvVertexDataVisualizer> kept = engine.GetParameters()->GetVertexDataVisualizer();
    engine.GetParameters()->SetVertexDataVisualizer(misc::qnAutoPointer<qnvVertexDataVisualizer>());
    EXPECT_EQ("Accessing QN_NULL pointer", ThrownText([&] { handler.SetDrawMode(15); }));
    EXPECT_EQ("Accessing QN_NULL pointer", ThrownText([&] { engine.SetDrawMode(0); }));
    EXPECT_EQ(15, handler.currentWorkpieceDrawMode);
    EXPECT_EQ(2, engine.GetDrawMode());
    // The constructor needs the visualiser too, as it sets the kind to plain colour.
    EXPECT_EQ("Accessing QN_NULL pointer", ThrownText([&] { qnvDrawModeHandler other(engine); }));
    engine.GetParameters()->SetVertexDataVisualizer(kept);
    ClearRedraw(engine);
    // 15 equals the handler's start value, so a redraw can only come from a force flag that the
    // throwing call left set.
    handler.SetDrawMode(15);
    EXPECT_TRUE(RedrawSignalled(engine)) << "the force flag survived the failure";
}

class DrawModeHandlerLog : public stocktest::StockLogTest
{
protected:
    // The lines "spent ... in Ardeval::qnvEngine::MarkChunks" count its calls.
    int MarkChunksCalls()
    {
        // Covers the lines since the last ClearLog, so each test clears the log right before the
        // call it counts.
        const std::vector<std::string> lines = LogLines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            const std::string tail = "in Ardeval::qnvEngine::MarkChunks";
            // The size test comes first because line.size() - tail.size() is unsigned and would
            // wrap around for a line shorter than the tail.
            return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        }));
    }
};

TEST_F(DrawModeHandlerLog, RawOperationModeLogsWithDebugMessages)
{
    {
        qnvEngine engine;
        ClearLog();
        engine.SetDrawMode(9999);
        EXPECT_EQ(9999, Kind(engine));
        EXPECT_TRUE(LogLines().empty());
    }
    ShowDebugMessages();
    qnvEngine engine;
    ClearLog();
    engine.SetDrawMode(9999);
    const std::vector<std::string> lines = LogLines();
    // std::find compares whole lines, so the line must end right after 9999.
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "qnvEngine::SetDrawMode(9999"));
    ClearLog();
    engine.SetDrawMode(9998);
    for (const std::string& line : LogLines())
        EXPECT_EQ(std::string::npos, line.find("SetDrawMode(")) << line;
}

TEST_F(DrawModeHandlerLog, ChunkModeMarksOnlyAChangedStock)
{
    ShowDebugMessages(false, "LogDurations=1\nNewChunk=0\n");
    ASSERT_FALSE(Settings()->m_NewChunk.value);
    auto scene = Scene();
    qnvEngine& engine = *scene->engine;
    Slot(*scene, 6.0f);
    engine.SetDrawMode(1);
    ClearLog();
    engine.SetDrawMode(7);
    EXPECT_EQ(1, MarkChunksCalls()) << "right after a deviation mode";
    EXPECT_FALSE(engine.GetChunkChangeTracker()->IsStale());

    engine.SetDrawMode(0);
    Slot(*scene, 3.0f);
    // Marks the cut by hand. The ClearLog that follows removes this call's own line, so the count
    // for mode 7 starts at 0.
    engine.MarkChunks();
    ClearLog();
    engine.SetDrawMode(7);
    EXPECT_EQ(0, MarkChunksCalls()) << "the cut was marked already";

    engine.SetDrawMode(0);
    Slot(*scene, 9.0f);
    ClearLog();
    engine.SetDrawMode(7);
    EXPECT_EQ(1, MarkChunksCalls()) << "a cut since the last marking";
}

TEST_F(DrawModeHandlerLog, ChunkModeUpdatesTheNewDetection)
{
    ShowDebugMessages(false, "LogDurations=1\nNewChunk=1\n");
    auto scene = Scene();
    qnvEngine& engine = *scene->engine;
    engine.SetDrawMode(0);
    Slot(*scene, 6.0f);
    // The cut must have left the detection out of date, or the check after mode 7 would pass
    // without any update.
    ASSERT_FALSE(engine.GetWorkpiece()->GetChunkDetection().IsUpToDate());
    ClearLog();
    engine.SetDrawMode(7);
    EXPECT_TRUE(engine.GetWorkpiece()->GetChunkDetection().IsUpToDate()) << "all chunks updated";
    EXPECT_EQ(2, engine.GetNumberOfChunks());
}
} // namespace draw_mode_handler_test
