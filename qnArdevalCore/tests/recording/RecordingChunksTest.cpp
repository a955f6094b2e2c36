// The chunk records: layouts, replay traces, and sessions of chunk calls,
// split-off and merge between two recording engines, replayed on fresh
// engines to the recorded stocks, element by element, also with recording
// switched on in the settings.
#include "RecordingTestSupport.h"
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"
#include "StockElementsTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnvChunkDetectionHandler.h>
#include <qnArdevalCore/engine/qnvEngine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace recording_chunks_test
{
using Ardeval::qnvEngine;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using recordingtest::FlushedRecording;
using recordingtest::Int32At;
using recordingtest::ReplayTraces;
using P3 = qnvEngine::Point3;
using Traces = std::vector<std::string>;

// A 12 x 12 x 6 stock of 0.2 mm with a slot through its height at x = 6:
// two chunks, left and right.
std::unique_ptr<CutScene> Slotted(int model)
{
    auto scene = std::make_unique<CutScene>(model, Point(0, 0, 0), Point(12, 12, 6), 0.2f);
    // The path runs from y = -2 to y = 14 and starts at z = -1, beyond the stock on each side, so
    // no material bridges the halves. The tests below count on exactly two chunks.
    scene->Cut(Cutter::Flat, 0.5f, {{FrameAt(6.0f, -2.0f, -1.0f), FrameAt(6.0f, 14.0f, -1.0f)}});
    return scene;
}

// Drops the leading system information step and the step number: raw "2: MarkChunks(): 2" becomes
// "MarkChunks(): 2". Tests that care about the numbering use the raw traces instead.
const auto& Bare = recordingtest::BareTraces;

// The replay of a log on a fresh engine, kept for comparing its stock.
// A failed step fails the test with its message.
struct Replay : recordingtest::ReplayedLog
{
    // The base has already played the log when this body runs, so failure and traces are final
    // here. The expectation does not end the test, so callers still check the number of traces
    // before indexing them.
    explicit Replay(const std::string& path) : recordingtest::ReplayedLog(path)
    {
        EXPECT_EQ("", failure) << "after " << traces.size() << " steps";
    }
};

// Gives the id only when exactly one chunk is found; no chunk and several chunks both give -1. On
// a recording engine the query is itself recorded (250), so a call during a session adds a step to
// its log.
std::int32_t ChunkAt(qnvEngine& engine, const P3& position)
{
    std::vector<std::int32_t> ids;
    engine.FindChunksAtPositions({position}, 0.3f, ids);
    return ids.size() == 1 ? ids[0] : -1;
}

void ExpectSameStock(qnvEngine& recorded, qnvEngine& replayed)
{
    EXPECT_EQ(recorded.GetNumberOfChunks(), replayed.GetNumberOfChunks());
    // One point in the left half, three in the right. The points at y = 1 and y = 11 tell apart
    // the two pieces that a cross slot at y = 6 makes of the right half.
    for (const P3& p : {P3(2, 6, 3), P3(10, 6, 3), P3(10, 1, 3), P3(10, 11, 3)})
        EXPECT_EQ(ChunkAt(recorded, p), ChunkAt(replayed, p)) << p.x << "," << p.y;
    const auto a = stockelements::Elements(recorded);
    const auto b = stockelements::Elements(replayed);
    // The sizes are compared on their own first, so that a differing element count shows as
    // numbers and not just as an inequality.
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b) << "the replayed stock differs from the recorded one";
}

TEST(RecordingChunks, DeleteChunkIsAnEightByteRecord)
{
    qnvEngine engine;
    FlushedRecording log(engine, "chunk_delete");
    // The engine has no stock at all. The call is recorded and replayed all the same, so the
    // layout can be tested without a scene.
    engine.DeleteChunk(3);
    // The bytes are read before StopRecord, which appends an end record of its own; the exact size
    // below counts the delete record alone, a four-byte opcode and a four-byte id.
    const std::vector<std::uint8_t> bytes = log.Records();
    engine.StopRecord();
    ASSERT_EQ(8u, bytes.size());
    EXPECT_EQ(40, Int32At(bytes, 0));
    EXPECT_EQ(3, Int32At(bytes, 4));
    EXPECT_EQ(Traces{"DeleteChunk(3)"}, Bare(ReplayTraces(log.Path())));
}

TEST(RecordingChunks, OpcodeOnlyRecordsAndTheirTexts)
{
    auto scene = Slotted(3);
    qnvEngine& engine = *scene->engine;
    FlushedRecording log(engine, "chunk_plain");
    engine.MarkChunks();
    std::vector<std::int32_t> ids;
    engine.GetChunks(ids);
    engine.GetExperimentalMethods()->GetAllNails();
    engine.DisableIncrementalChunkDetection();
    const std::vector<std::uint8_t> bytes = log.Records();
    engine.StopRecord();
    // Four calls give 4 x 4 bytes: the records hold no arguments, and the ids that GetChunks
    // returned are not stored either.
    ASSERT_EQ(16u, bytes.size());
    EXPECT_EQ(56, Int32At(bytes, 0));
    EXPECT_EQ(232, Int32At(bytes, 4));
    EXPECT_EQ(221, Int32At(bytes, 8));
    EXPECT_EQ(104, Int32At(bytes, 12));
    // Raw traces, because the numbering is the point here: the nail query is step 4 and repeats
    // the whole text of step 3, number included, which gives "4: 3: GetChunks()".
    const Traces traces = ReplayTraces(log.Path());
    // The nail query counts a step and keeps the previous text.
    EXPECT_EQ((Traces{"1: LogSystemInformationString()", "2: MarkChunks(): 2", "3: GetChunks()", "4: 3: GetChunks()",
                      "5: DisableIncrementalChunkDetection"}),
              traces);
}

TEST(RecordingChunks, PositionsAndIdsReplayWithTheirTexts)
{
    auto scene = Slotted(3);
    qnvEngine& engine = *scene->engine;
    FlushedRecording log(engine, "chunk_positions");
    std::vector<std::int32_t> ids;
    // The two points lie on either side of the slot at x = 6, so each finds its own chunk and the
    // replay must report the same count of 2.
    EXPECT_EQ(2, engine.FindChunksAtPositions({P3(2, 6, 3), P3(10, 6, 3)}, 0.3f, ids));
    engine.DeleteChunksNotTouching({}, 0.5f);
    const std::vector<std::uint8_t> bytes = log.Records();
    engine.StopRecord();
    EXPECT_EQ(250, Int32At(bytes, 0));
    Replay replay(log.Path());
    // The blank after the closing bracket is part of the replayed text and has to stay in the
    // expected one.
    EXPECT_EQ((Traces{"FindChunksAtPositions() returned 2 ids", "DeleteChunksNotTouching(0.500000) "}),
              Bare(replay.traces));
    // The test does not fix what an empty position list deletes; it only asks that the replay ends
    // with the same stock as the recorded engine.
    ExpectSameStock(engine, replay.engine);
}

TEST(RecordingChunks, FloatBeforeTheArchiveInTouchingRecords)
{
    qnvEngine engine;
    FlushedRecording log(engine, "chunk_touching");
    // With no stock the call throws, yet its record is in the log: the arguments are written
    // before the call is refused.
    EXPECT_THROW(engine.DeleteChunksTouching({P3(1, 2, 3)}, 0.25f), misc::qnException);
    const std::vector<std::uint8_t> bytes = log.Records();
    engine.StopRecord();
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(96, Int32At(bytes, 0));
    float distance = 0;
    // Copied byte by byte, since the buffer holds plain bytes and the float sits behind the
    // four-byte opcode.
    std::memcpy(&distance, bytes.data() + 4, 4);
    EXPECT_EQ(0.25f, distance);
    // The archive header follows the float.
    EXPECT_EQ(0, std::memcmp(bytes.data() + 8, "QNVL", 4));
}

// Both callbacks are empty and nothing is counted. The object exists so that the session passes a
// real handler, which the trace then reports as "handler: 1".
class DeleteCounter final : public ArdevalUtil::qnvChunkDetectionHandler
{
public:
    void OnChunksChanged(qnDravikArdeval*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void OnChunkCountChanged(qnDravikArdeval*, std::int64_t, std::int64_t) override {}
};

// The parameter is the data model handed to Slotted. The split tests have a fixture of their own
// because they are instantiated for fewer models.
class RecordingChunksSession : public ::testing::TestWithParam<int>
{
};

class RecordingChunksSplit : public ::testing::TestWithParam<int>
{
};

// The bodies are plain void functions so that the tests can wrap them in a try block. An ASSERT in
// them returns from the function only, which is enough as nothing follows the call.
void ChunkSession(int model);
void SplitSession(int model);

TEST_P(RecordingChunksSession, ChunkCallsReplayToTheSameStock)
{
    // Turns a library exception into a test failure that shows its full message, rather than one
    // reported as an unknown exception.
    try
    {
        ChunkSession(GetParam());
    }
    catch (const misc::qnException& error)
    {
        FAIL() << misc::qnstring(error.GetFullMessage()).ToStdString();
    }
}

void ChunkSession(int model)
{
    auto scene = Slotted(model);
    qnvEngine& engine = *scene->engine;
    // Recording starts on a stock that is already slotted, while the replay gets nothing but the
    // log. The log therefore has to bring the starting stock along.
    FlushedRecording log(engine, "chunk_session");
    // Must stay the first recorded call of the session, as bare[0] is compared with its text.
    engine.EnableIncrementalChunkDetection(
        misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>(new DeleteCounter()));
    engine.MarkChunks();
    // A cross slot in the right half: three chunks there.
    scene->Cut(Cutter::Flat, 0.5f, {{FrameAt(4.0f, 6.0f, -1.0f), FrameAt(14.0f, 6.0f, -1.0f)}});
    // Asked only after the cross cut, which divides the right half at y = 6. This is the id of the
    // piece towards y = 12; the other piece is looked up when it is deleted.
    const std::int32_t right = ChunkAt(engine, P3(10, 11, 3));
    // The movability queries need the three-direction stock.
    const bool withMovability = model == 3;
    if (withMovability)
    {
        std::vector<ArdevalUtil::qnChunkMovability> axes;
        // The results are not examined here. The two queries are made for their records, and only
        // the second is looked for in the traces.
        engine.GetExperimentalMethods()->GetChunkMovabilityAlongAllMainAxes(axes);
        ArdevalUtil::qnChunkMovabilityEntry entry;
        const float up[3] = {0, 0, 1};
        engine.GetExperimentalMethods()->GetChunkMovabilityInDirection(entry, right, up);
    }
    EXPECT_EQ(1, engine.DeleteChunks({right}));
    // The lookup runs before the deletion, so the log holds a find record and then the delete
    // record. Afterwards only the left chunk is left.
    engine.DeleteChunk(ChunkAt(engine, P3(10, 1, 3)));
    engine.DisableIncrementalChunkDetection();
    // Stopped before the comparison, whose queries on this engine would otherwise be added to the
    // log being replayed.
    engine.StopRecord();

    Replay replay(log.Path());
    const Traces bare = Bare(replay.traces);
    ASSERT_GE(bare.size(), 3u);
    EXPECT_EQ("EnableIncrementalChunkDetection, handler: 1", bare[0]);
    // Only the part up to the arrow is built, since the movability result follows it. For id 5 it
    // would begin "GetChunkMovabilityInDirection(5, (0.000000,".
    const std::string movability = "GetChunkMovabilityInDirection(" + std::to_string(right) +
                                   ", (0.000000,0.000000,1.000000)) => ";
    bool sawMovability = false, sawDeleted = false;
    for (const std::string& t : bare)
    {
        sawMovability |= t.compare(0, movability.size(), movability) == 0;
        sawDeleted |= t == "DeleteChunks(...) 1 chunks delted";
    }
    // Checked both ways: the text must appear for model 3 and must be absent for model 1, where
    // the queries were skipped.
    EXPECT_EQ(withMovability, sawMovability);
    EXPECT_TRUE(sawDeleted);
    EXPECT_EQ("DisableIncrementalChunkDetection", bare.back());
    ExpectSameStock(engine, replay.engine);
}

// Both engines record: the caller's log gets 203 or 204 and 233, the other
// engine's 205 and 235; the caller's log replays its split alone.
TEST_P(RecordingChunksSplit, SplitOffAndMergeRecordIntoBothLogs)
{
    try
    {
        SplitSession(GetParam());
    }
    catch (const misc::qnException& error)
    {
        FAIL() << misc::qnstring(error.GetFullMessage()).ToStdString();
    }
}

void SplitSession(int model)
{
    for (const bool byIds : {false, true})
    {
        SCOPED_TRACE(byIds ? "by ids" : "clamped");
        auto scene = Slotted(model);
        qnvEngine& engine = *scene->engine;
        // Starts without a stock and receives the split-off chunk, so its chunk count of 1 below
        // comes from the split alone.
        qnvEngine other;
        // Looked up before recording starts. Asked later, it would put a find record in front of
        // the split, and the checks of the first opcode and first trace would no longer hold.
        const std::int32_t right = ChunkAt(engine, P3(10, 6, 3));
        FlushedRecording first(engine, "chunk_split_first");
        FlushedRecording second(other, "chunk_split_second");
        if (byIds)
            engine.SplitOffChunksWithIds(other, {right});
        else
            engine.SplitOffClampedChunks({P3(10, 6, 3)}, 0.3f, other);
        EXPECT_EQ(1, engine.GetNumberOfChunks());
        EXPECT_EQ(1, other.GetNumberOfChunks());
        EXPECT_EQ(205, second.FirstOpcode());
        // Goes from x = -1 to x = 3, while the left half reaches almost to x = 6: it notches the
        // remaining chunk without dividing it, so the merge still ends with two chunks.
        scene->Cut(Cutter::Flat, 0.5f, {{FrameAt(-1.0f, 6.0f, -1.0f), FrameAt(3.0f, 6.0f, -1.0f)}});
        // The caller's log, split and cut, replays alone to its stock.
        {
            // The log is replayed while the engine is still recording into it, so it has no end
            // record yet.
            Replay firstReplay(first.Path());
            const Traces firstTraces = Bare(firstReplay.traces);
            ASSERT_FALSE(firstTraces.empty());
            EXPECT_EQ(byIds ? "SplitOffChunksWithIds(...)" : "SplitOffClampedChunks(...)", firstTraces.front());
            ExpectSameStock(engine, firstReplay.engine);
        }
        // Taken after the comparison above, because its queries went into this log as well. The
        // size is then the exact offset at which the merge record begins.
        const std::size_t firstBeforeMerge = first.Records().size();
        const std::size_t secondBeforeMerge = second.Records().size();
        engine.MergeChunksAfterSplit(other);
        EXPECT_EQ(2, engine.GetNumberOfChunks());
        const std::vector<std::uint8_t> a = first.Records();
        const std::vector<std::uint8_t> b = second.Records();
        engine.StopRecord();
        other.StopRecord();
        EXPECT_EQ(byIds ? 204 : 203, Int32At(a, 0));
        EXPECT_EQ(233, Int32At(a, firstBeforeMerge));
        EXPECT_EQ(235, Int32At(b, secondBeforeMerge));
        // Each log replays alone to its own engine's stock after the merge.
        {
            Replay firstReplay(first.Path());
            const Traces firstTraces = Bare(firstReplay.traces);
            // Searched for rather than expected at the end, since the chunk count asked after the
            // merge is recorded behind it.
            EXPECT_NE(firstTraces.end(), std::find(firstTraces.begin(), firstTraces.end(), "MergeChunksAfterSplit(...)"));
            ExpectSameStock(engine, firstReplay.engine);
        }
        {
            Replay secondReplay(second.Path());
            const Traces secondTraces = Bare(secondReplay.traces);
            // The chunk counts asked of the second engine while it recorded are its own records.
            ASSERT_GE(secondTraces.size(), 2u);
            EXPECT_EQ("Ardeval used as SplitOff target => deserializing", secondTraces.front());
            // The merge text is last because nothing is asked of the second engine between the
            // merge and StopRecord. A query added there would break this line.
            EXPECT_EQ("Ardeval used as MergeChunk source => deserializing resulting stock", secondTraces.back());
            EXPECT_EQ(other.GetNumberOfChunks(), secondReplay.engine.GetNumberOfChunks());
            EXPECT_TRUE(stockelements::Elements(other) == stockelements::Elements(secondReplay.engine))
                << "the second engine's log replays to its stock";
        }
        // With recording on in the settings, the replay's throwaway engines
        // leave no log of their own in the log folder.
        {
            namespace fs = std::filesystem;
            const fs::path folder = fs::path(recordingtest::TempLogPath("chunk_log_folder"));
            fs::create_directories(folder);
            qnvEngine replaying;
            std::size_t before = 0, after = 0;
            {
                // Both settings live in an inner block, so their scope ends before the stocks are
                // compared and the folder is removed.
                settingstest::ScopedSetting<misc::qnstring> location(&Ardeval::qnvEngineDebug::m_LogFilesLocation,
                                                                     misc::qnstring(folder.string() + "/"));
                settingstest::ScopedSetting<bool> enabled(&Ardeval::qnvEngineDebug::m_VlbLogEnabled, true);
                // Counted just before the record is opened and compared as a difference, so files
                // left in the folder by an earlier run do no harm.
                before = std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
                replaying.OpenRecord(misc::qnstring(first.Path()));
                std::size_t steps = 0;
                for (misc::qnstring t = replaying.NextStep(); !t.empty(); t = replaying.NextStep())
                    ++steps;
                // At least the system information, the split and the merge must have been played.
                // Otherwise a replay that stopped at once would pass the file count without
                // testing anything.
                EXPECT_GE(steps, 3u);
                after = std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
            }
            EXPECT_EQ(before, after) << "replaying the split and the merge created files";
            ExpectSameStock(engine, replaying);
            fs::remove_all(folder);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DataModels, RecordingChunksSession, ::testing::Values(1, 3));

// Split-off and merge move chunks between three-direction stocks only.
INSTANTIATE_TEST_SUITE_P(DataModels, RecordingChunksSplit, ::testing::Values(3));
} // namespace recording_chunks_test
