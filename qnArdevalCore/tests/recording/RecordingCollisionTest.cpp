// The collision records: a session of collision-mesh calls, tolerances,
// safety distances, move modes, colouring and the first collision time,
// recorded and replayed on a fresh engine to the same traces, meshes,
// collision results and stock.
#include "RecordingTestSupport.h"
#include "StockElementsTestSupport.h"
#include "collision/MotionTestSupport.h"

#include <qnArdevalCore/collision/MeshCollisionRecord.h>
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/engine/qnvCuttingResultCollector.h>
#include <qnArdevalCore/persistence/qnMoveRecords.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <moves/qnBoostArchives.h>

#include <qnArdevalUtil/qnMove.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace recording_collision_test
{
using motiontest::At;
using motiontest::Cube;
using motiontest::Point;
using recordingtest::FlushedRecording;
using recordingtest::Int32At;
using recordingtest::ThrownText;
using Traces = std::vector<std::string>;

// Removes the system information step and one leading step number from each text. A text that
// repeats an earlier step keeps the inner number, as "18: SetCollisionColoring(1, 0, 1)" below.
const auto& Bare = recordingtest::BareTraces;

// A failed step fails the test with its message.
struct Replay : recordingtest::ReplayedLog
{
    // Meant for logs that must play to their end. Tests that expect a refused step, or look at the
    // engine between steps, call NextStep themselves.
    explicit Replay(const std::string& path) : recordingtest::ReplayedLog(path)
    {
        EXPECT_EQ("", failure) << "after " << traces.size() << " steps";
    }
};

class RecordingCollision : public motiontest::MotionEngineTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, then the engine is made, so each test of this fixture finds
        // engine ready for use.
        motiontest::MotionEngineTest::SetUp();
        MakeMotionEngine();
    }
};

TEST_F(RecordingCollision, FirstMeshOfAFreshEngineTracesItsId)
{
    FlushedRecording log(*engine, "collision_first");
    EXPECT_EQ(1, engine->AddCollisionMesh(Cube(), 1.0f, At(0, 0, 0)));
    // The empty vector is spelled out to choose the overload with a list of distances, whose trace
    // prints "[]" where the other prints a single number.
    engine->AddCollisionMesh(Cube(), std::vector<float>{}, At(0, 0, 0));
    engine->StopRecord();
    // The temporary Replay lives to the end of this statement, long enough for Bare to read its
    // traces; the result is an object of its own.
    const Traces traces = Bare(Replay(log.Path()).traces);
    const std::string placement = "(0.000000/0.000000/0.000000),(0.000000/0.000000/1.000000)(0.000000)";
    EXPECT_EQ((Traces{"AddCollisionMesh(mesh, 1.000000, " + placement + "): 1",
                      "AddCollisionMesh(mesh, [], " + placement + "): 2"}),
              traces);
}

TEST_F(RecordingCollision, ScalarRecordsHaveTheirLayoutsAndTexts)
{
    FlushedRecording log(*engine, "collision_scalars");
    // The values are ones a float holds exactly, such as 0.5, 0.25 and 0.125, so bytes, texts and
    // getters can be compared without a tolerance.
    engine->SetCollisionTolerance(0.5f);
    engine->SetRapidCollisionTolerance(0.25f);
    engine->SetRapidAccelerationTolerance(0.125f);
    engine->SetFluteCollisionTolerance(1);
    engine->SetShaftCollisionTolerance(2);
    engine->SetArborCollisionTolerance(3);
    engine->SetHolderCollisionTolerance(4);
    engine->SetSafetyDistance(0.5f);
    engine->SetFluteSafetyDistance(1);
    engine->SetShaftSafetyDistance(2);
    engine->SetArborSafetyDistance(3);
    engine->SetHolderSafetyDistance(4);
    engine->SetMoveModes(true, false, true, true);
    // The overload with three flags has an opcode of its own, 26 instead of 27, and its text has
    // no checkNCEdge.
    engine->SetMoveModes(false, true, false);
    engine->SetCheckStock(true);
    engine->SetCollisionColor(1, 0, 0, 0.5f);
    ArdevalUtil::qnvCollisionColorMode mode;
    mode.collisionColoring = true;
    // Left off here and switched on by the single call below, so that the replayed engine's final
    // state shows whether that later record took effect.
    mode.projectedCollisionColor = false;
    mode.markCollidingElementsOnly = true;
    engine->SetCollisionColorMode(mode);
    engine->SetProjectedCollisionColor(true);
    engine->SetMarkCollidingElementsOnly(false);
    engine->SetCollidingChunksEnabled(true);
    const std::vector<std::uint8_t> bytes = log.Records();
    engine->StopRecord();
    EXPECT_EQ(53, Int32At(bytes, 0));
    float value = 0;
    std::memcpy(&value, bytes.data() + 4, 4);
    EXPECT_EQ(0.5f, value);
    // Twelve float records, then 27 with four flags.
    EXPECT_EQ(27, Int32At(bytes, 12 * 8));
    // Twelve records of opcode and float take 12 x 8 = 96 bytes. The record at 96 has a four-byte
    // opcode and four one-byte flags, so the next one starts at 104.
    EXPECT_EQ(26, Int32At(bytes, 12 * 8 + 8));
    Replay replay(log.Path());
    EXPECT_EQ((Traces{"SetCollisionTolerance(0.500000)", "SetRapidCollisionTolerance(0.250000)",
                      "SetRapidAccelerationTolerance(0.125000)", "SetFluteCollisionTolerance(1.000000)",
                      "SetShaftCollisionTolerance(2.000000)", "SetArborCollisionTolerance(3.000000)",
                      "SetHolderCollisionTolerance(4.000000)", "SetSafetyDistance(0.500000)",
                      "SetFluteSafetyDistance(1.000000)", "SetShaftSafetyDistance(2.000000)",
                      "SetArborSafetyDistance(3.000000)", "SetHolderSafetyDistance(4.000000)",
                      "SetMoveModes(checkEdge=1, checkNCEdge=0, checkArbor=1, checkHolder=1)",
                      "SetMoveModes(checkEdge=0, checkArbor=1, checkHolder=0)", "SetCheckStock(1)",
                      "SetCollisionColor(float, float, float, float)", "SetCollisionColoring(1, 0, 1)",
                      // 94 keeps the previous text.
                      "18: SetCollisionColoring(1, 0, 1)", "SetMarkCollidingElementsOnly(0)",
                      "SetCollidingChunksEnabled(1)"}),
              Bare(replay.traces));
    Ardeval::qnvEngine& back = replay.engine;
    EXPECT_EQ(engine->GetCollisionTolerance(), back.GetCollisionTolerance());
    EXPECT_EQ(engine->GetHolderSafetyDistance(), back.GetHolderSafetyDistance());
    EXPECT_TRUE(back.GetCheckStock());
    EXPECT_TRUE(back.GetCollidingChunksEnabled());
    // Starts as false, so the true expected below has to come from the engine. The trace cannot
    // prove this setting, as its record repeats the text before it.
    bool projected = false;
    back.GetProjectedCollisionColor(projected);
    EXPECT_TRUE(projected);
}

// Record 87: the element-kind selector written arbor, cutting, holder,
// non-cutting, then whether each result vector was null.
TEST_F(RecordingCollision, CuttingResultVectorsRecordTheSelectorAndTheNullVectors)
{
    FlushedRecording log(*engine, "collision_cutting_results");
    ArdevalUtil::qnFieldCoordinateScaling scalings[3];
    std::vector<Ardeval::qnvCuttingResult> z, x;
    // Bytes 0 (cutting) and 3 (holder) set; the second vector null.
    engine->SetCuttingResultCallback_And_GetTransformationInfo(scalings, 0x01000001, &z, nullptr, &x);
    const std::vector<std::uint8_t> bytes = log.Records();
    engine->StopRecord();
    // Four bytes of opcode and seven one-byte flags make 11. Here the selector gives 0, 1, 1, 0
    // and the vectors 0, 1, 0, where 1 marks the null one in the middle.
    ASSERT_GE(bytes.size(), 11u);
    EXPECT_EQ(87, Int32At(bytes, 0));
    EXPECT_EQ((std::vector<std::uint8_t>{0, 1, 1, 0, 0, 1, 0}),
              std::vector<std::uint8_t>(bytes.begin() + 4, bytes.begin() + 11));
    Replay replay(log.Path());
    EXPECT_EQ((Traces{"SetCuttingResultCallback_And_GetTransformationInfotool_part_selector.IsArborPart(): 0; "
                      "tool_part_selector.IsCuttingPart(): 1; tool_part_selector.IsHolderPart(): 1; "
                      "tool_part_selector.IsNonCuttingPart(): 0; pResultsForXYZ: 0; pResultsForZXY: 1; "
                      "pResultsForYZX: 0"}),
              Bare(replay.traces));
}

// The caller's vectors are out of the replay's reach: a record with any
// vector registers the engine's own collector on all three directions of the
// three-direction stock, one with all three null takes it away again.
TEST_F(RecordingCollision, CuttingResultVectorsReplayAsTheEnginesCollector)
{
    FlushedRecording log(*engine, "collision_cutting_results_off");
    ArdevalUtil::qnFieldCoordinateScaling scalings[3];
    std::vector<Ardeval::qnvCuttingResult> z;
    engine->SetCuttingResultCallback_And_GetTransformationInfo(scalings, 0x01010101, &z, nullptr, nullptr);
    engine->SetCuttingResultCallback_And_GetTransformationInfo(scalings, 0x01010101, nullptr, nullptr, nullptr);
    const std::vector<std::uint8_t> bytes = log.Records();
    engine->StopRecord();
    // Two records of 11 bytes: the second begins at 11 and its flags fill bytes 15 to 21. All
    // seven are 1, four for the full selector and three for the null vectors.
    ASSERT_GE(bytes.size(), 22u);
    EXPECT_EQ(87, Int32At(bytes, 11));
    EXPECT_EQ((std::vector<std::uint8_t>{1, 1, 1, 1, 1, 1, 1}),
              std::vector<std::uint8_t>(bytes.begin() + 15, bytes.begin() + 22));

    // Stepped by hand, because the collector has to be examined between the two records; after a
    // complete replay only the final, switched-off state could be seen.
    Ardeval::qnvEngine replay;
    replay.OpenRecord(misc::qnstring(log.Path()));
    // Plays the system information step that opens the log, so that the next step is the first
    // recorded call.
    replay.NextStep();
    // Held by reference, so the same variable shows the state after each later step.
    const Ardeval::qnvCuttingResultCollector& collector = replay.GetCuttingResultCollector();
    const std::string on = replay.NextStep().ToStdString();
    EXPECT_NE(std::string::npos, on.find("pResultsForXYZ: 0; pResultsForZXY: 1; pResultsForYZX: 1")) << on;
    for (int k = 0; k < 3; ++k)
        EXPECT_NE(nullptr, collector.GetResultVector(k)) << k;
    const std::string off = replay.NextStep().ToStdString();
    EXPECT_NE(std::string::npos, off.find("pResultsForXYZ: 1; pResultsForZXY: 1; pResultsForYZX: 1")) << off;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(nullptr, collector.GetResultVector(k)) << k;
    // No cut is made in this test, and the replay works on its own collector, so the caller's
    // vector stays empty.
    EXPECT_TRUE(z.empty());
}

class RecordingCollisionWithoutStock : public motiontest::MotionEngineTest
{
protected:
    void SetUp() override
    {
        motiontest::MotionEngineTest::SetUp();
        // Makes an engine without an active workpiece, the condition on which the refusal in the
        // test below depends.
        MakeEngine(std::string(), false, false);
    }
};

TEST_F(RecordingCollisionWithoutStock, CuttingResultVectorsAreRecordedThenRefused)
{
    FlushedRecording log(*engine, "collision_cutting_results_no_stock");
    ArdevalUtil::qnFieldCoordinateScaling scalings[3];
    std::vector<Ardeval::qnvCuttingResult> z;
    EXPECT_EQ("Velmor: Active workpiece is not initialized!",
              ThrownText([&] { engine->SetCuttingResultCallback_And_GetTransformationInfo(scalings, 1, &z, &z, &z); }));
    // The opcode is in the log although the call threw: the record is written before the workpiece
    // is checked.
    EXPECT_EQ(87, log.FirstOpcode());
    engine->StopRecord();
}

TEST_F(RecordingCollision, MeshSessionReplaysToTheSameResults)
{
    // This cut comes before recording starts, so the replay can only reach the same stock if the
    // log carries the stock as it was at that moment.
    engine->Cut(At(2, 2, 8), At(18, 2, 8));
    engine->OnSimulationEnded();
    FlushedRecording log(*engine, "collision_session");
    // The order of the calls from here on fixes the trace positions used below: the three meshes
    // are 0 to 2, the collision check is 9 and the removal is 13. A call put in between shifts
    // them.
    const std::int32_t a = engine->AddCollisionMesh(Cube(), 0.5f, At(10, 10, 10));
    const std::int32_t b = engine->AddCollisionMesh(Cube(), std::vector<float>{0.5f, 1.0f}, At(-10, 0, 0));
    const std::int32_t c = engine->AddCollisionMesh(Cube(), 0.25f, At(30, 30, 30));
    engine->MoveCollisionMesh(b, At(5, 5, 9));
    engine->SetCollisionMeshColor(a, 1, 0.5f, 0, 1);
    engine->EnableCollisionMesh(c, false);
    engine->SetSafetyDistances(b, {0.5f, 1.0f});
    // Also switches mesh c back on, which had just been disabled, so all three meshes are enabled
    // for the check.
    engine->EnableAllCollisionMeshes(true);
    engine->SetDrawCollisionMeshes(true);
    const bool colliding = engine->CheckCollisionMeshes();
    std::vector<std::int32_t> ids;
    engine->GetCollidingMeshes(ids);
    std::vector<Ardeval::MeshCollisionRecord> report;
    engine->GetCollidingMeshes(report);
    // Start and end lie 5 to either side of (10, 10, 20), so the move is a half turn about the z
    // direction at height 20.
    const ArdevalUtil::qnCircularMove arc(At(10, 5, 20), At(10, 15, 20), Point(10, 10, 20), Point(0, 0, 1));
    const float time = engine->FindToolCollisionTime(arc, 0.5f);
    engine->RemoveCollisionMesh(c);
    EXPECT_EQ("Cannot move mesh with id 9, because there was no mesh added with this id!",
              ThrownText([&] { engine->MoveCollisionMesh(9, At(0, 0, 0)); }));
    // Tested on the recording engine only: the replay ends at the refused move before it and does
    // not get this far.
    EXPECT_EQ("Negative safety distances are not allowed!",
              ThrownText([&] { engine->SetSafetyDistances(a, {-1.0f}); }));
    engine->StopRecord();

    // The Replay helper would fail the test on a refused step. Here one is expected, so the loop
    // keeps its message and leaves; an empty trace would mean the end of the log.
    Ardeval::qnvEngine back;
    back.OpenRecord(misc::qnstring(log.Path()));
    Traces traces;
    std::string failure;
    for (;;)
    {
        try
        {
            const misc::qnstring trace = back.NextStep();
            if (trace.empty())
                break;
            traces.push_back(trace.ToStdString());
        }
        catch (const misc::qnException& error)
        {
            failure = misc::qnstring(error.GetMessage()).ToStdString();
            break;
        }
    }
    // The refused move stops the replay there, as it failed when recorded.
    EXPECT_EQ("Cannot move mesh with id 9, because there was no mesh added with this id!", failure);
    const Traces bare = Bare(traces);
    // Guards the fixed positions read below, the highest of which is 13.
    ASSERT_GE(bare.size(), 14u);
    EXPECT_EQ("CheckCollisionMeshes(): " + std::to_string(colliding ? 1 : 0), bare[9]);
    // Each id is followed by a comma, the last one too: ids 1 and 2 give
    // "GetCollidingMeshes([1,2,])", and no ids give "GetCollidingMeshes([])".
    std::string idText = "GetCollidingMeshes([";
    for (std::int32_t id : ids)
        idText += std::to_string(id) + ",";
    EXPECT_EQ(idText + "])", bare[10]);
    // Only the beginning is compared, so the move and the time printed after it are left open
    // here; the time itself is compared further down.
    EXPECT_EQ(0u, bare[12].find("FindToolCollisionTime("));
    EXPECT_EQ("RemoveCollisionMesh(" + std::to_string(c) + ")", bare[13]);
    const Ardeval::qnvMeshCollisionChecker& mine = *engine->GetMeshCollisionChecker();
    const Ardeval::qnvMeshCollisionChecker& theirs = *back.GetMeshCollisionChecker();
    EXPECT_EQ(mine.GetMeshCount(), theirs.GetMeshCount());
    // Only mesh c was removed, so a and b can be looked up in both checkers. The position checks
    // the replayed move, the colour the replayed colour call.
    EXPECT_EQ(mine.FindMesh(b)->frame.position.x, theirs.FindMesh(b)->frame.position.x);
    EXPECT_EQ(mine.FindMesh(a)->colour.g, theirs.FindMesh(a)->colour.g);
    // Asked anew of the replayed engine, where mesh c is gone, while the recorded time was taken
    // with c present. The two agree only while c, at (30, 30, 30), does not affect the result.
    EXPECT_EQ(time, back.FindToolCollisionTime(arc, 0.5f));
    std::vector<Ardeval::MeshCollisionRecord> backReport;
    back.GetCollidingMeshes(backReport);
    ASSERT_EQ(report.size(), backReport.size());
    for (std::size_t k = 0; k < report.size(); ++k)
        EXPECT_EQ(report[k].meshId, backReport[k].meshId);
    EXPECT_TRUE(stockelements::Elements(*engine) == stockelements::Elements(back));
}

TEST_F(RecordingCollision, NullMoveIsRefusedBeforeTheCall)
{
    FlushedRecording log(*engine, "collision_null");
    // Stopping at once leaves a log with its normal opening and no calls, which serves as the
    // frame for the hand-written record.
    engine->StopRecord();
    // A 262 record whose archive holds a null move pointer, written by hand.
    std::vector<std::uint8_t> bytes = recordingtest::FileBytes(log.Path());
    // Records go before the end record that stopping wrote.
    ASSERT_EQ(12, recordingtest::Int32At(bytes, bytes.size() - 4));
    // Cuts off the four-byte end record, so that the new record follows the opening directly and
    // is the next step to be played.
    bytes.resize(bytes.size() - 4);
    {
        std::vector<std::uint8_t> archive;
        {
            // The archive of a null pointer and a tolerance, through the library's archive.
            struct Sink final : misc::qnBinOutputStream
            {
                // Keeps a reference to the caller's vector, which must outlive the sink; every
                // write is appended to it.
                explicit Sink(std::vector<std::uint8_t>& out) : bytes(out) {}
                void Write(const std::uint8_t* buffer, const std::uint64_t& length) override
                {
                    bytes.insert(bytes.end(), buffer, buffer + length);
                }
                std::vector<std::uint8_t>& bytes;
            } sink(archive);
            misc::qnBOBoostArchive out(&sink);
            // The declared type matters even though the value is null: it makes the archive write
            // a move pointer, which the reader then expects ahead of the tolerance.
            const ArdevalUtil::qnMove* none = nullptr;
            const float tolerance = 0.5f;
            out << none;
            out << tolerance;
        }
        // The opcode goes in as the four raw bytes of the integer, in front of the archive, as in
        // the other records.
        const std::int32_t code = 262;
        const auto* p = reinterpret_cast<const std::uint8_t*>(&code);
        bytes.insert(bytes.end(), p, p + 4);
        bytes.insert(bytes.end(), archive.begin(), archive.end());
    }
    const std::string path = log.Path() + ".null.vlb";
    {
        // The block closes the file, and so writes it out completely, before the engine opens it.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Ardeval::qnvEngine back;
    back.OpenRecord(misc::qnstring(path));
    // Plays the opening system information step; the hand-written record is the one that must
    // throw.
    back.NextStep();
    EXPECT_EQ("Accessing QN_NULL pointer", ThrownText([&] { back.NextStep(); }));
    std::remove(path.c_str());
}
} // namespace recording_collision_test
