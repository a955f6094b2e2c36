// The chunk collision collector: which elements of a nail report it keeps,
// one id per chunk, move and element type, the per-move entries and their
// refusals, the debug lines, and the engine's collection during real cuts
// of a stock split into pieces, also when a batch fails.
#include "ScopedSettingSupport.h"
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/collision/qnvChunkCollisionCollector.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/engine/qnvChunkDetectionHandler.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvVertexData.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <misc/qnException.h>
#include <testsupport/ThrownText.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace chunk_collision_collector_test
{
using namespace Ardeval;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using testsupport::ThrownText;

// An element of a local chunk, stamped by move 5 with the element kind's code.
qnvVertexData Element(std::int32_t chunkId, std::int32_t code)
{
    qnvVertexData d;
    d.chunkId = chunkId;
    // The low two bits hold the element code and the bits above hold the move number plus one.
    // Move 5 with code 3 gives (6 << 2) + 3 = 27.
    d.stamp = (6 << 2) + code;
    return d;
}

// Hands one nail report straight to the collector, without an engine run. The default heights 1
// and 2 are not both zero, so the report counts as material unless a test says otherwise.
void Report(qnvChunkCollisionCollector& c, const qnvVertexData* from, const qnvVertexData* to, std::int32_t kind,
            float d1 = 1.0f, float d2 = 2.0f)
{
    c.OnNail(0, 0, 0.0f, 0.0f, nullptr, nullptr, 0, d1, d2, from, to, kind);
}

std::vector<std::int32_t> Sorted(std::vector<std::int32_t> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// A collector over a 12 x 12 x 6 stock at 0.2 mm, whose lookup knows one
// chunk (the whole stock); its global id is the lookup of local id 1.
struct Fixture
{
    Fixture() : scene(3, Point(0, 0, 0), Point(12, 12, 6), 0.2f)
    {
        stock = scene.engine->GetWorkpiece();
        // The chunks must be detected before the lookup is read and before collecting starts,
        // since both rely on the table that translates local ids to global ones.
        stock->GetChunkDetection().UpdateChunks(nullptr, false, false);
        const GlobalChunkIdLookup lookup = stock->GetChunkDetection().GetGlobalChunkIdLookup();
        global = TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, 1);
        // Collecting covers the moves from the first up to, but not including, the end. First 5
        // and end 6 give a single entry, for move 5.
        collector.StartCollecting(5, *stock);
        collector.SetCurrentMove(5);
        collector.SetEndMove(6);
    }
    std::vector<MoveCollidingChunks> Convert()
    {
        std::vector<MoveCollidingChunks> out;
        collector.ConvertResults(out);
        return out;
    }
    CutScene scene;
    // Points into the engine held by scene, so it is valid only as long as scene is.
    qnvWorkpiece* stock = nullptr;
    std::int32_t global = -1;
    qnvChunkCollisionCollector collector;
};

TEST(ChunkCollisionCollector, FlagsAndStart)
{
    qnvChunkCollisionCollector c;
    EXPECT_TRUE(c.needsImmediateResults);
    EXPECT_FALSE(c.allowsParallelMoves) << "the set has no lock";
    EXPECT_EQ(0, c.GetCurrentMove());
    // Four entries are put in beforehand to show that ConvertResults replaces the caller's content
    // and does not append to it.
    std::vector<MoveCollidingChunks> out(4);
    c.ConvertResults(out);
    EXPECT_TRUE(out.empty()) << "a fresh collector reports nothing";
}

// The from element carries the flute code and the to element the holder code, so the list an id
// turns up in tells which end was recorded. Kind 0 records from, kind 1 records to, kinds 2 and 4
// to 7 record both, and kinds 3, 8 and -1 record neither.
TEST(ChunkCollisionCollector, ElementsByChangeKind)
{
    Fixture f;
    ASSERT_GE(f.global, 0);
    const qnvVertexData flute = Element(1, 0), holder = Element(1, 3), none = Element(-1, 0);
    struct Case
    {
        std::int32_t kind;
        bool fromRecorded, toRecorded;
    };
    for (const Case& k : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}, Case{3, false, false},
                          Case{4, true, true}, Case{5, true, true}, Case{6, true, true}, Case{7, true, true},
                          Case{8, false, false}, Case{-1, false, false}})
    {
        SCOPED_TRACE(k.kind);
        // Starting again drops the ids of the previous kind. It also sets the end back to the
        // first move, so the end must be set again or there would be no entry to look at.
        f.collector.StartCollecting(5, *f.stock);
        f.collector.SetEndMove(6);
        Report(f.collector, &flute, &holder, k.kind);
        const std::vector<MoveCollidingChunks> out = f.Convert();
        ASSERT_EQ(1u, out.size());
        EXPECT_EQ(k.fromRecorded ? std::vector<std::int32_t>{f.global} : std::vector<std::int32_t>{}, out[0].flute);
        EXPECT_EQ(k.toRecorded ? std::vector<std::int32_t>{f.global} : std::vector<std::int32_t>{}, out[0].holder)
            << "stamp code 3 is the holder";
        EXPECT_TRUE(out[0].shaft.empty() && out[0].arbor.empty());
    }
    // Elements without chunk, and a report of no material.
    f.collector.StartCollecting(5, *f.stock);
    f.collector.SetEndMove(6);
    // A chunk id of -1 means the element belongs to no chunk, so there is nothing to record even
    // for a kind that takes both ends.
    Report(f.collector, &none, &none, 2);
    Report(f.collector, &flute, &flute, 2, 0.0f, 0.0f);
    // Negative zero compares equal to zero, so this report counts as no material too.
    Report(f.collector, &flute, &flute, 2, 0.0f, -0.0f);
    std::vector<MoveCollidingChunks> out = f.Convert();
    ASSERT_EQ(1u, out.size());
    EXPECT_TRUE(out[0].flute.empty() && out[0].shaft.empty() && out[0].arbor.empty() && out[0].holder.empty());
    // Only one of the two heights zero is material.
    Report(f.collector, &flute, &flute, 0, 0.0f, 1.0f);
    EXPECT_EQ(std::vector<std::int32_t>{f.global}, f.Convert()[0].flute);
}

TEST(ChunkCollisionCollector, OneIdPerChunkMoveAndElement)
{
    Fixture f;
    // a and b are separate objects with the same chunk and code, so together with the move they
    // make the same key.
    const qnvVertexData a = Element(1, 0), b = Element(1, 0), shaft = Element(1, 1), arbor = Element(1, 2);
    // Kind 0 does not record the to element, which is why null can be passed for it.
    Report(f.collector, &a, nullptr, 0);
    Report(f.collector, &b, nullptr, 0);
    Report(f.collector, &a, &b, 2);
    Report(f.collector, &shaft, &arbor, 2);
    // The range is now 5 up to 8, giving three entries: index 0 for move 5, index 1 for move 6 and
    // index 2 for move 7.
    f.collector.SetEndMove(8);
    f.collector.SetCurrentMove(7);
    // The element still carries move 5's stamp, yet its id is expected in entry 7 - 5 = 2. The
    // current move picks the entry; the stamp supplies just the element code.
    Report(f.collector, &a, nullptr, 0);
    const std::vector<MoveCollidingChunks> out = f.Convert();
    ASSERT_EQ(3u, out.size());
    EXPECT_EQ(std::vector<std::int32_t>{f.global}, out[0].flute) << "two nails of one chunk give the id once";
    EXPECT_EQ(std::vector<std::int32_t>{f.global}, out[0].shaft);
    EXPECT_EQ(std::vector<std::int32_t>{f.global}, out[0].arbor);
    EXPECT_TRUE(out[1].flute.empty()) << "move 6 touched nothing";
    EXPECT_EQ(std::vector<std::int32_t>{f.global}, out[2].flute);
    // Reading does not clear.
    const std::vector<MoveCollidingChunks> again = f.Convert();
    ASSERT_EQ(3u, again.size());
    EXPECT_EQ(out[2].flute, again[2].flute);
}

TEST(ChunkCollisionCollector, MovesOutsideTheCollection)
{
    Fixture f;
    qnvToolMove move;
    move.GetParameters().sequenceNumber = 9;
    // The current move is taken from the move's sequence number. A negative number is refused
    // before it is stored, so the 9 survives the exception.
    f.collector.OnNewMove(move);
    EXPECT_EQ(9, f.collector.GetCurrentMove());
    move.GetParameters().sequenceNumber = -1;
    EXPECT_EQ("Expected move >= 0 in qnvCollidingChunksCallback::OnNewMove",
              ThrownText([&] { f.collector.OnNewMove(move); }));
    EXPECT_EQ(9, f.collector.GetCurrentMove()) << "unchanged";

    // With the range 5 up to 6, 4 lies before the first move and 6 is the excluded end. 1 << 40
    // would become 0 if it were cut to 32 bits.
    for (std::uint64_t bad : {4ull, 6ull, 1ull << 40})
    {
        SCOPED_TRACE(bad);
        f.collector.StartCollecting(5, *f.stock);
        f.collector.SetEndMove(6);
        CollidingChunkKey key;
        key.move = bad;
        key.elementType = 1;
        key.chunkId = 3;
        // Inserting the key directly gets round OnNail, so the range check in ConvertResults is
        // tested by itself.
        f.collector.Insert(key);
        std::vector<MoveCollidingChunks> out;
        EXPECT_EQ("Invalid move index in qnvChunkCollisionCollector::ConvertResults!",
                  ThrownText([&] { f.collector.ConvertResults(out); }));
    }
    // First = end: no entries; an end before the first (stale) none either.
    f.collector.StartCollecting(100, *f.stock);
    EXPECT_EQ(100u, f.collector.GetEndMove()) << "the collection starts empty";
    EXPECT_TRUE(f.Convert().empty());
    // The first move is still 100, so an unsigned 0 - 100 would be a huge entry count. An end
    // before the first has to be treated as an empty range.
    f.collector.SetEndMove(0);
    EXPECT_TRUE(f.Convert().empty()) << "no wrapped count";
}

class ChunkCollisionCollectorLog : public stocktest::StockLogTest
{
};

TEST_F(ChunkCollisionCollectorLog, DebugLines)
{
    ShowDebugMessages(false, "DebugCollidingChunks=1\n");
    Fixture f;
    // Restarts the fixture's collection at move 0, so that the three entries and the log lines are
    // numbered 0 to 2.
    f.collector.StartCollecting(0, *f.stock);
    f.collector.SetEndMove(3);
    for (std::int32_t id : {3, 7})
    {
        CollidingChunkKey key;
        key.move = 2;
        // The two ids go under different element types. The log line joins the types of one move,
        // so both ids are expected behind "2:".
        key.elementType = id == 3 ? 1 : 4;
        key.chunkId = id;
        f.collector.Insert(key);
    }
    // Drops what building the fixture may have logged, so the comparison sees the lines of this
    // one call.
    ClearLog();
    std::vector<MoveCollidingChunks> out;
    f.collector.GetCollidingChunkIds(*f.stock, nullptr, out);
    // One heading with the number of moves, then one line per move. Moves without chunks keep
    // their line, with nothing after the colon.
    EXPECT_EQ((std::vector<std::string>{"GetCollidingChunkIds returned 3 elements", "0:", "1:", "2: 3, 7"}),
              LogLines());
}

TEST_F(ChunkCollisionCollectorLog, NoLinesWithoutTheSetting)
{
    ShowDebugMessages(false, "DebugCollidingChunks=0\n");
    Fixture f;
    // The log must be emptied after the fixture is built, or its messages could fail the check
    // below.
    ClearLog();
    std::vector<MoveCollidingChunks> out;
    f.collector.GetCollidingChunkIds(*f.stock, nullptr, out);
    EXPECT_TRUE(LogLines().empty());
}

class QuietHandler : public ArdevalUtil::qnvChunkDetectionHandler
{
    // Count changes are ignored; the tests read the chunks from the engine themselves.
    void OnChunkCountChanged(qnDravikArdeval*, std::int64_t, std::int64_t) override {}
};

// The slot at x = 6 splits the stock; then one pass through each half and
// one through both.
TEST(ChunkCollisionCollector, EngineCollectsPerMove)
{
    CutScene scene(3, Point(0, 0, 0), Point(12, 12, 6), 0.2f);
    qnvEngine& engine = *scene.engine;
    // The path runs past the stock by 2 at both ends of y and lies 1 below its floor, so no bridge
    // of material is left to join the halves.
    scene.Cut(Cutter::Flat, 0.5f, {{FrameAt(6.0f, -2.0f, -1.0f), FrameAt(6.0f, 14.0f, -1.0f)}});
    engine.EnableIncrementalChunkDetection(misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>(new QuietHandler()));
    engine.SetCollidingChunksEnabled(true);
    std::vector<std::int32_t> left, right;
    // One probe on the top face of each half, read before the passes because these ids are what
    // the passes are expected to report. Differing results also prove that the slot did split the
    // stock.
    ASSERT_EQ(1, engine.FindChunksAtPositions({qnvEngine::Point3(3, 6, 6)}, 0.3f, left));
    ASSERT_EQ(1, engine.FindChunksAtPositions({qnvEngine::Point3(9, 6, 6)}, 0.3f, right));
    ASSERT_NE(left, right);

    // Buffered: the three moves in one batch. The collector is a collision
    // callback: a flute that removes material while collision-checked (a
    // move mode, not a cutting part) cuts in the collision pass.
    engine.SetCuttingPart(false, false, false, false);
    engine.SetMoveModes(true, false, false, false);
    // The tool has just a flute, 20 long, so from z = 5 it reaches well above the stock top at 6
    // and no other element can report anything.
    engine.SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::Cylinder(0.5, 0.0, 20.0))), 9);
    // The x of each pass at its start and its end. The first two stay within one half, and the
    // third runs from x = 1 to x = 11 across the slot. Each takes the top 1 of 6, so the halves
    // stay whole and the ids found above still apply.
    const std::vector<std::pair<float, float>> passes = {{3.0f, 3.0f}, {9.0f, 9.0f}, {1.0f, 11.0f}};
    for (const auto& pass : passes)
        engine.BufferedCut(FrameAt(pass.first, 2.0f, 5.0f), FrameAt(pass.second, 10.0f, 5.0f));
    std::vector<qnvMoveReport> reports(passes.size());
    engine.SimulateBufferedCuts(reports);
    std::vector<MoveCollidingChunks> moves;
    engine.GetCollidingChunks(moves);
    ASSERT_EQ(3u, moves.size());
    EXPECT_EQ(left, moves[0].flute);
    EXPECT_EQ(right, moves[1].flute);
    std::vector<std::int32_t> both = left;
    both.insert(both.end(), right.begin(), right.end());
    // The order of ids within one move is not part of the expectation, so both sides are sorted.
    EXPECT_EQ(Sorted(both), Sorted(moves[2].flute));
    for (const MoveCollidingChunks& m : moves)
        EXPECT_TRUE(m.shaft.empty() && m.arbor.empty() && m.holder.empty());
    // The same again until the next batch.
    std::vector<MoveCollidingChunks> again;
    engine.GetCollidingChunks(again);
    ASSERT_EQ(3u, again.size());
    EXPECT_EQ(moves[2].flute, again[2].flute);
}
// Fails the run at its first progress report, after the ninth move.
class FailingProgress : public qnDravikArdevalProgressHandler
{
public:
    bool IsAborted() override { return false; }
    void SetAborted(bool) override {}
    void SetStepCount(std::uint32_t) override {}
    // The only method here that throws. The exception has to travel out through
    // SimulateBufferedCuts with its text intact, which the test below compares.
    std::uint32_t SetPos(std::uint32_t) override { throw misc::qnException(0, L"progress failed"); }
    std::uint32_t Step(std::uint32_t) override { return 0; }
    void Reset() override {}
};

// A batch that fails reports the moves it completed, nothing stale.
TEST(ChunkCollisionCollector, FailedBatchReportsItsCompletedMoves)
{
    CutScene scene(3, Point(0, 0, 0), Point(12, 12, 6), 0.2f);
    qnvEngine& engine = *scene.engine;
    engine.EnableIncrementalChunkDetection(misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>(new QuietHandler()));
    engine.SetCollidingChunksEnabled(true);
    engine.SetCuttingPart(false, false, false, false);
    engine.SetMoveModes(true, false, false, false);
    engine.SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::Cylinder(0.3, 0.0, 20.0))), 9);
    // Twelve parallel passes at x = 1.0 to 9.8. They are 0.8 apart and 0.6 wide, so ribs of 0.2
    // remain and each pass meets material of its own.
    for (int k = 0; k < 12; ++k)
        engine.BufferedCut(FrameAt(1.0f + 0.8f * float(k), 2.0f, 5.0f), FrameAt(1.0f + 0.8f * float(k), 10.0f, 5.0f));
    FailingProgress progress;
    engine.SetProgressHandler(&progress);
    std::vector<qnvMoveReport> reports(12);
    EXPECT_EQ("progress failed", ThrownText([&] { engine.SimulateBufferedCuts(reports); }));
    // The engine was given a plain pointer to a local object, which is destroyed before scene. It
    // is taken back before the engine is used again.
    engine.SetProgressHandler(nullptr);
    std::vector<MoveCollidingChunks> moves;
    engine.GetCollidingChunks(moves);
    ASSERT_EQ(9u, moves.size()) << "the moves before the failing report";
    // The passes cut 1 deep into a stock that was whole, so its material stays joined below them
    // and each completed move reports that one chunk.
    for (const MoveCollidingChunks& m : moves)
        EXPECT_EQ(1u, m.flute.size());
}
} // namespace chunk_collision_collector_test
