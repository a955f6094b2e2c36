// Collision meshes and the first collision time through the engine's public
// interface: ids, refusals, colours, the draw switch, the check and its
// records, the NC log of one chosen mesh, the collision benchmark lines,
// the collision time with its tolerance setting, and the collision time of
// the cut operations. Every call is recorded once.
#include "../ScopedSettingSupport.h"
#include "RecordingTestSupport.h"
#include "recording/NcLogTestSupport.h"

#include <functional>
#include "../TargetMeshTestSupport.h"
#include "DiagnosticsTestSupport.h"
#include "SettingsTestSupport.h"
#include "collision/MotionTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/recording/qnvBinPlayer.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/recording/qnvNcLogger.h>

#include <mesh/qnSTLReader.h>
#include <mesh/qnMeshEquality.h>
#include <misc/qnFileName.h>

#include <qnArdevalUtil/qnMove.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace engine_collision_meshes_test
{
using Ardeval::MeshCollisionRecord;
using motiontest::At;
using motiontest::Cube;
using motiontest::Frame;
using motiontest::Point;
using settingstest::ScopedSetting;
using Q = MATH::Quaternion<float>;

// Each test starts with an engine made afresh in SetUp, so the tests can expect literal mesh ids
// counting from 1. The helpers ask the current engine member whenever they are called, which keeps
// them right in the tests that replace the engine halfway.
class EngineCollisionMeshes : public motiontest::MotionEngineTest
{
protected:
    void SetUp() override
    {
        motiontest::MotionEngineTest::SetUp();
        MakeMotionEngine();
    }
    // Log lines of the debug output while ShowDebugMessages is on.
    std::vector<std::string> LogLines() const { return diagtest::DebugLineTexts(m_capture.Text()); }
    // Recording a collision-mesh call fails naming its missing writer.
    std::string RecordingRefusal(const std::function<void()>& call)
    {
        // The recording has to be open before the call runs, since the refusal is wanted from an
        // engine that is recording. ThrownText hands the exception's text back as a string, so
        // StopRecord is still reached and the next call begins with no recording open.
        recordingtest::FlushedRecording log(*engine, "collision");
        const std::string text = recordingtest::ThrownText(call);
        engine->StopRecord();
        return text;
    }
    const Ardeval::qnvMeshCollisionChecker& Checker() { return *engine->GetMeshCollisionChecker(); }

    // Members are built before SetUp runs, so this also holds what making the engine prints. A
    // test that looks for lines clears it first.
    settingstest::DebugCapture m_capture;
};

TEST_F(EngineCollisionMeshes, IdsRefusalsColoursAndTheDrawSwitch)
{
    // Ids come from a running number and are not handed out again. After 1 is removed the next
    // mesh gets 3, although 2 is the one mesh left, and after ClearCollisionMeshes the next gets
    // 4. An old id therefore does not come to mean another mesh until Reset starts the numbers
    // over.
    EXPECT_EQ(engine->AddCollisionMesh(Cube(), 1.0f, At(-10, 0, 0)), 1);
    EXPECT_EQ(engine->AddCollisionMesh(Cube(), std::vector<float>{2.0f, 1.0f}, At(-10, 0, 0)), 2);
    engine->RemoveCollisionMesh(1);
    EXPECT_EQ(engine->AddCollisionMesh(Cube(), 1.0f, At(-10, 0, 0)), 3);
    engine->ClearCollisionMeshes();
    EXPECT_EQ(Checker().GetMeshCount(), 0u);
    EXPECT_EQ(engine->AddCollisionMesh(Cube(), 1.0f, At(-10, 0, 0)), 4);
    EXPECT_EQ(Checker().FindMesh(4)->frame.position.x, -10.0f);

    const std::string negative = "Negative safety distances are not allowed!";
    // A negative distance is refused with one text in three places: as the single distance, as the
    // second entry of a list, and in a later change of mesh 4. The count of 1 below shows that
    // neither refused add left a mesh behind. They used up no id either, since the next good add
    // gets 5.
    EXPECT_EQ(enginetooltest::ErrorText([&] { engine->AddCollisionMesh(Cube(), -1.0f, At(0, 0, 0)); }), negative);
    EXPECT_EQ(enginetooltest::ErrorText(
                  [&] { engine->AddCollisionMesh(Cube(), std::vector<float>{1.0f, -0.5f}, At(0, 0, 0)); }),
              negative);
    EXPECT_EQ(enginetooltest::ErrorText([&] { engine->SetSafetyDistances(4, {-2.0f}); }), negative);
    EXPECT_EQ(Checker().GetMeshCount(), 1u);
    const std::string tail = std::string("9, because there was no mesh added with this id!");
    // Id 9 was not given out. Moving, colouring and setting distances report that as an error
    // naming the id, whereas removing or enabling an unknown mesh, further down, passes quietly
    // and leaves the count alone.
    EXPECT_EQ(enginetooltest::ErrorText([&] { engine->MoveCollisionMesh(9, At(0, 0, 0)); }),
              "Cannot move mesh with id " + tail);
    EXPECT_EQ(enginetooltest::ErrorText([&] { engine->SetCollisionMeshColor(9, 1, 1, 1, 1); }),
              "Cannot set color of mesh with id " + tail);
    EXPECT_EQ(enginetooltest::ErrorText([&] { engine->SetSafetyDistances(9, {1.0f}); }),
              "Cannot set safety distances of mesh with id " + tail);
    engine->RemoveCollisionMesh(9);
    engine->EnableCollisionMesh(9, false);
    EXPECT_EQ(Checker().GetMeshCount(), 1u);

    // Each channel is brought into the range of a byte: 1.0 gives 255, 0.5 gives 127.5 and so 128,
    // -0.2 is raised to 0 and 2.0 is held at 255.
    engine->SetCollisionMeshColor(4, 1.0f, 0.5f, -0.2f, 2.0f);
    const auto colour = Checker().FindMesh(4)->colour;
    EXPECT_EQ(colour.r, 255);
    EXPECT_EQ(colour.g, 128);
    EXPECT_EQ(colour.b, 0);
    EXPECT_EQ(colour.a, 255);
    engine->SetSafetyDistances(4, {3.0f});
    EXPECT_TRUE(Checker().FindMesh(4)->dirty);

    EXPECT_FALSE(engine->GetDrawCollisionMeshes());
    engine->SetDrawCollisionMeshes(true);
    EXPECT_TRUE(engine->GetDrawCollisionMeshes());

    {
        recordingtest::FlushedRecording log(*engine, "collision_draw");
        engine->SetDrawCollisionMeshes(false);
        EXPECT_EQ(engine->AddCollisionMesh(Cube(), 1.0f, At(-10, 0, 0)), 5);
        engine->StopRecord();
        const std::vector<std::uint8_t> bytes = log.Records();
        // The two recorded calls lie back to back. The switch takes five bytes, a four-byte number
        // and one byte for the value, here 0 for false, so the add begins at byte 5. Reading its
        // number needs nine bytes, and the assertion stops the test before a read could run past
        // the end.
        ASSERT_GT(bytes.size(), 9u);
        EXPECT_EQ(135, recordingtest::Int32At(bytes, 0));
        EXPECT_EQ(0, bytes[4]);
        EXPECT_EQ(130, recordingtest::Int32At(bytes, 5));
    }
    EXPECT_FALSE(engine->GetDrawCollisionMeshes());

    engine->Reset();
    EXPECT_EQ(engine->AddCollisionMesh(Cube(), 1.0f, At(-10, 0, 0)), 1);
}

TEST_F(EngineCollisionMeshes, TheCheckAndItsRecords)
{
    // Both lists are handed in with stale content to show that the getters replace what they find.
    // With no mesh the check answers false, and the id list comes back empty instead of keeping
    // the 5.
    std::vector<std::int32_t> ids = {5};
    std::vector<MeshCollisionRecord> records(3);
    EXPECT_FALSE(engine->CheckCollisionMeshes());
    engine->GetCollidingMeshes(ids);
    EXPECT_TRUE(ids.empty());

    // The first mesh stands in the stock, the second at the same place but switched off, and the
    // third clear of the stock by more than its distance of 1. One id is expected back, so a
    // disabled mesh must not count even where it overlaps.
    const std::int32_t inside = engine->AddCollisionMesh(Cube(), std::vector<float>{1.0f, 0.0f}, At(10, 10, 5));
    const std::int32_t off = engine->AddCollisionMesh(Cube(), 1.0f, At(10, 10, 5));
    engine->EnableCollisionMesh(off, false);
    const std::int32_t far = engine->AddCollisionMesh(Cube(), 1.0f, At(-10, 10, 5));
    EXPECT_TRUE(engine->CheckCollisionMeshes());
    engine->GetCollidingMeshes(ids);
    EXPECT_EQ(ids, std::vector<std::int32_t>{inside});
    engine->GetCollidingMeshes(records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].meshId, inside);
    // The mesh breaks both of its distances, 1.0 at index 0 and 0.0 at index 1, yet there is one
    // record and not one per level. It names the tighter distance, and levelIndex is that entry's
    // place in the list the caller gave.
    EXPECT_EQ(records[0].safetyDistance, 0.0f);
    EXPECT_EQ(records[0].levelIndex, 1);
    EXPECT_EQ(records[0].chunkId, -1);
    EXPECT_EQ(records[0].point[0], 0.0f);
    (void)far;
    // Calls of CheckCollisionMeshes are counted, including the first one that had no mesh to look
    // at. The getters in between add nothing.
    EXPECT_EQ(engine->GetCollisionBenchmark().count, 2u);

    // The 3-axis stock and no stock: refused after the call was recorded.
    PlaceStock(1);
    EXPECT_EQ(enginetooltest::ErrorText([&] { engine->CheckCollisionMeshes(); }),
              "Cannot check collisions of meshes against 3x-model yet!");
    // Reset drops the stock, so from here on the calls fail because there is no workpiece and no
    // longer because of its kind.
    engine->Reset();
    EXPECT_EQ(enginetooltest::ErrorText([&] { engine->CheckCollisionMeshes(); }),
              "Velmor: Active workpiece is not initialized!");
    EXPECT_EQ(enginetooltest::ErrorText([&] { engine->FindToolCollisionTime(At(0, 0, 0), At(1, 0, 0), 0.1f); }),
              "Velmor: Active workpiece is not initialized!");
    // While recording both fail the same after their records.
    EXPECT_EQ(RecordingRefusal([&] { engine->CheckCollisionMeshes(); }),
              "Velmor: Active workpiece is not initialized!");
    EXPECT_EQ(RecordingRefusal([&] { engine->FindToolCollisionTime(At(0, 0, 0), At(1, 0, 0), 0.1f); }),
              "Velmor: Active workpiece is not initialized!");
}

// Per chunk: a mesh reaching into both pieces of a slotted stock has one
// record per piece, so the id form lists it twice; the report form copies the
// records with their contact points. Without the chunk query one record,
// chunk -1.
TEST_F(EngineCollisionMeshes, AMeshTouchingTwoChunksIsListedOncePerChunk)
{
    // The cutter runs along x = 6 from y = -2 to 14 with its tip at z = -1. The stock spans 0 to
    // 12 in y and begins at z = 0, so the slot overruns both ends and goes through the floor. A
    // shorter or shallower slot would leave a bridge, and with it a single chunk.
    nailneighbourtest::CutScene scene(3, Point(0, 0, 0), Point(12, 12, 6), 0.2f);
    scene.Cut(nailneighbourtest::Cutter::Flat, 0.5f,
              {{nailneighbourtest::FrameAt(6.0f, -2.0f, -1.0f), nailneighbourtest::FrameAt(6.0f, 14.0f, -1.0f)}});
    Ardeval::qnvEngine& e = *scene.engine;
    std::vector<std::int32_t> chunks;
    ASSERT_EQ(2, e.GetChunks(chunks)) << "the slot splits the stock";
    std::vector<std::int32_t> left, right;
    // The chunk ids are looked up by a point on the top face on either side of the slot, so the
    // test does not depend on which piece gets which number.
    ASSERT_EQ(1, e.FindChunksAtPositions({Point(3, 6, 6)}, 0.3f, left));
    ASSERT_EQ(1, e.FindChunksAtPositions({Point(9, 6, 6)}, 0.3f, right));

    // A plate sunk 1 mm into the top across the slot.
    const Ardeval::qnvMeshCollisionChecker::Mesh plate(new targetmeshtest::MeshF(
        targetmeshtest::MakeBox(targetmeshtest::P3d(2, 4, 5), targetmeshtest::P3d(10, 8, 8), 4)));
    const std::int32_t id = e.AddCollisionMesh(plate, std::vector<float>{0.5f, 0.0f}, At(0, 0, 0));

    e.SetCollidingChunksEnabled(true);
    ASSERT_TRUE(e.CheckCollisionMeshes());
    std::vector<std::int32_t> ids;
    e.GetCollidingMeshes(ids);
    EXPECT_EQ((std::vector<std::int32_t>{id, id}), ids);
    std::vector<MeshCollisionRecord> records;
    e.GetCollidingMeshes(records);
    ASSERT_EQ(2u, records.size());
    std::vector<std::int32_t> touched;
    for (const MeshCollisionRecord& r : records)
    {
        EXPECT_EQ(id, r.meshId);
        EXPECT_EQ(0.0f, r.safetyDistance);
        EXPECT_EQ(1, r.levelIndex);
        touched.push_back(r.chunkId);
        // The contact lies in the plate and in the record's piece.
        EXPECT_GE(r.point[0], 2.0f - 0.2f);
        EXPECT_LE(r.point[0], 10.0f + 0.2f);
        EXPECT_GE(r.point[1], 4.0f - 0.2f);
        EXPECT_LE(r.point[1], 8.0f + 0.2f);
        EXPECT_GE(r.point[2], 5.0f - 0.2f);
        // In z the contact is bounded by the top of the stock at 6 and not by the plate's own top
        // at 8, because the two share just the layer from 5 to 6.
        EXPECT_LE(r.point[2], 6.0f + 0.2f);
        if (r.chunkId == left[0])
        {
            EXPECT_LT(r.point[0], 6.0f);
        }
        else
        {
            EXPECT_GT(r.point[0], 6.0f);
        }
    }
    // The order in which the pieces are reported is left open, so both lists are sorted before
    // they are compared.
    std::sort(touched.begin(), touched.end());
    std::vector<std::int32_t> expected = {left[0], right[0]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, touched);

    e.SetCollidingChunksEnabled(false);
    e.MoveCollisionMesh(id, At(0, 0, 0.01f)); // a fresh frame: no answer from the cache
    ASSERT_TRUE(e.CheckCollisionMeshes());
    e.GetCollidingMeshes(ids);
    EXPECT_EQ((std::vector<std::int32_t>{id}), ids);
    e.GetCollidingMeshes(records);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(-1, records[0].chunkId);
}

TEST_F(EngineCollisionMeshes, CollisionTimeThroughTheEngine)
{
    // Down onto the top from 20.3 to 0.3: the tip meets it at t = 0.515.
    const Frame from = At(10, 10, 20.3f), to = At(10, 10, 0.3f);
    // The drop is 20 long and the top lies at z = 10, so the tip has 10.3 to go, and 10.3 / 20 =
    // 0.515.
    const float exact = 0.515f;
    // The caller's 0.1 over 20 mm: the last part may start 0.005 early.
    const float coarse = engine->FindToolCollisionTime(from, to, 0.1f);
    EXPECT_LE(coarse, exact);
    EXPECT_GT(exact - coarse, 1e-3f);
    {
        // While it is set, the setting wins over the 0.1 passed in: 0.001 over 20 mm is a share of
        // 0.00005, below the 0.0001 allowed here. It ends with the block, so the later calls use
        // their own tolerance again.
        ScopedSetting<float> setting(&Ardeval::qnvEngineDebug::m_CollisionTimesTolerance, 0.001f);
        const float fine = engine->FindToolCollisionTime(from, to, 0.1f);
        EXPECT_LE(fine, exact);
        EXPECT_LT(exact - fine, 1e-4f);
    }
    // A tool that starts inside the stock collides at time 0. The value 3e38 means no collision,
    // both for a move of no length clear of the stock and for one that passes beside it.
    EXPECT_EQ(engine->FindToolCollisionTime(At(10, 10, 5), At(10, 10, 30), 0.1f), 0.0f);
    EXPECT_EQ(engine->FindToolCollisionTime(At(10, 10, 30), At(10, 10, 30), 0.1f), 3e38f);
    EXPECT_EQ(engine->FindToolCollisionTime(At(-20, 10, 30), At(-20, 40, 30), 0.1f), 3e38f);
    // The position form records as the move form, once.
    {
        recordingtest::FlushedRecording log(*engine, "collision_time");
        engine->FindToolCollisionTime(At(10, 10, 30), At(10, 10, 30), 0.1f);
        engine->StopRecord();
        EXPECT_EQ(262, log.FirstOpcode());
        EXPECT_EQ(std::vector<std::string>({"1: LogSystemInformationString()",
                                            "2: FindToolCollisionTime(" +
                                                Ardeval::qnvBinPlayer::GetMoveDebugText(
                                                    ArdevalUtil::qnLinearMove(At(10, 10, 30), At(10, 10, 30)))
                                                    .ToStdString() +
                                                ", 0.1) -> 3e+38"}),
                  recordingtest::ReplayTraces(log.Path()));
    }

    // A tool set after earlier moves is asked from the next move on.
    engine->Cut(At(2, 2, 8), At(18, 2, 8));
    // The cut before this gives the engine a move made with the old tool. The query must take the
    // tool that the next move would get, the ball mill set here, whose tip meets the top at the
    // same 0.515. The slack of 0.006 is the 0.005 of the tolerance with a little room.
    engine->SetTool(motiontest::BallMill(), 9);
    const float later = engine->FindToolCollisionTime(from, to, 0.1f);
    EXPECT_LE(later, exact);
    EXPECT_LT(exact - later, 0.006f);

    // Without a current tool.
    MakeEngine("", false, false);
    PlaceStock(3);
    EXPECT_EQ(enginetooltest::ErrorText([&] { engine->FindToolCollisionTime(from, to, 0.1f); }),
              "Could not get tool-entry from tool-list! Index is not valid!");
}

TEST_F(EngineCollisionMeshes, TheNcLogKeepsTheChosenMesh)
{
    EXPECT_FALSE(engine->GetNcLogger().IsEnabled());
    // The fixture's engine does not log, so another is made whose log follows mesh 2. The three
    // adds below get the ids 1 to 3, and mesh 2 has a distance and a place of its own so that a
    // line of another mesh would be noticed.
    MakeMotionEngine(ncloggertest::NcLogSettings(m_folder.Path(), "LogCollisionMeshId=2\n"));
    ASSERT_TRUE(engine->GetNcLogger().IsEnabled());
    engine->AddCollisionMesh(Cube(), 1.0f, At(-10, 0, 0));
    engine->AddCollisionMesh(Cube(), 0.75f, At(-12, 0, 0));
    engine->AddCollisionMesh(Cube(), std::vector<float>{1.0f}, At(-10, 0, 0));
    engine->MoveCollisionMesh(1, At(-20, 0, 0));
    engine->MoveCollisionMesh(2, At(-21, 0, 0));
    const std::string path = misc::WideToAnsi(engine->GetNcLogger().GetFileName());
    std::vector<std::string> lines;
    for (const std::string& line : ncloggertest::ReadNcLog(path))
        if (line.find("COLLISIONMESH") != std::string::npos)
            lines.push_back(line);
    // Adding mesh 2 writes three lines, the last of them its starting place in the form of a move,
    // and MoveCollisionMesh writes the fourth. Meshes 1 and 3 leave none.
    ASSERT_EQ(lines.size(), 4u);
    // The three characters of the extension are cut off and the dot stays, so a log named a.txt
    // would have its mesh in a._colmesh_0.stl. The 0 is not the mesh id, which is 2.
    const std::string stl = path.substr(0, path.size() - 3) + "_colmesh_0.stl";
    EXPECT_EQ(lines[0], "ADDCOLLISIONMESH " + stl + " ");
    EXPECT_EQ(lines[1], "COLLISIONMESHSAFETY 0.750000 ;");
    EXPECT_EQ(lines[2], "MOVECOLLISIONMESH  X -12 Y 0 Z 0 TX 0 TY 0 TZ 1 ROLL 0 ;");
    EXPECT_EQ(lines[3], "MOVECOLLISIONMESH  X -21 Y 0 Z 0 TX 0 TY 0 TZ 1 ROLL 0 ;");
    // The dump reads back as the mesh given.
    cadcam::qnContainerMeshF read(measures::qnUnitsFactory::Millimeters, 1e-6f);
    cadcam::STLHeaderColor colour;
    cadcam::ReadMeshFromSTLFile(qnFileName(misc::qnstring(misc::AnsiToWide(stl.c_str()))), read, colour, true, false);
    EXPECT_EQ(read.GetNumberOfTriangles(), Cube()->GetNumberOfTriangles());
}

TEST_F(EngineCollisionMeshes, BenchmarkLinesAndTheCollisionTimeOfCuts)
{
    ScopedSetting<bool> show(&Ardeval::qnvEngineDebug::m_ShowDebugMessages, true);
    m_capture.Clear();
    engine->OnSimulationStopped();
    // No mesh: no line.
    const auto count = [&](const std::string& start)
    {
        // Searching backwards from position 0 can match at the start of a line alone, so a line
        // that has the text further on is not counted.
        int n = 0;
        for (const std::string& line : LogLines())
            n += line.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(count("COLLISION-BENCH: "), 0);
    engine->AddCollisionMesh(Cube(), 1.0f, At(10, 10, 5));
    // A mesh that was not checked yet is enough for a line, which then reports 0 checks. Without a
    // mesh the same call stayed silent.
    engine->OnSimulationStopped();
    EXPECT_EQ(count("COLLISION-BENCH: 0 checks"), 1);
    engine->CheckCollisionMeshes();
    engine->CheckCollisionMeshes();
    m_capture.Clear();
    engine->OnSimulationEnded();
    int lines = 0;
    for (const std::string& line : LogLines())
        if (line.rfind("COLLISION-BENCH: ", 0) == 0)
        {
            ++lines;
            EXPECT_NE(line.find(" max-time, "), std::string::npos) << line;
            EXPECT_NE(line.find(" total, "), std::string::npos) << line;
            EXPECT_NE(line.find(" average"), std::string::npos) << line;
        }
    EXPECT_EQ(lines, 2);
    // The end of the simulation prints the figures and then clears them, so the next run starts
    // its own statistics from zero.
    EXPECT_EQ(engine->GetCollisionBenchmark().count, 0u);
    EXPECT_EQ(engine->GetCollisionBenchmark().totalTime, 0.0);
    EXPECT_EQ(engine->GetCollisionBenchmark().maxTime, 0.0);

    // The collision time of every linear cut, with collision checks on.
    ScopedSetting<bool> times(&Ardeval::qnvEngineDebug::m_CollisionTimes, true);
    ScopedSetting<bool> debug(&Ardeval::qnvEngineDebug::m_DebugCollisionTimes, true);
    // This cut stays clear of the stock, and its output is cleared so that the time found below
    // belongs to the plunge. The plunge goes from z = 20 to 0 and reaches z = 10 halfway, at t =
    // 0.5.
    engine->Cut(At(-20, 10, 15), At(-10, 10, 15));
    m_capture.Clear();
    engine->Cut(At(10, 10, 20), At(10, 10, 0));
    bool found = false;
    for (const std::string& line : LogLines())
        if (line.rfind("Collision time ", 0) == 0)
        {
            found = true;
            const std::size_t colon = line.find(": ");
            // This has to stop the test: with npos the sum colon + 2 would wrap round to 1, and
            // stod would be given the wrong part of the line.
            ASSERT_NE(colon, std::string::npos) << line;
            EXPECT_NEAR(std::stod(line.substr(colon + 2)), 0.5, 0.01) << line;
        }
    EXPECT_TRUE(found);
    ArdevalUtil::qnvToolBehavior behavior;
    engine->GetToolbehavior(behavior, true);
    EXPECT_TRUE(behavior.Flute.IsCollisionChecked && behavior.Shaft.IsCollisionChecked &&
                behavior.Arbor.IsCollisionChecked && behavior.Holder.IsCollisionChecked);
}

TEST_F(EngineCollisionMeshes, BufferedCutsTimeTheirCollisionAsCutsDo)
{
    ScopedSetting<bool> show(&Ardeval::qnvEngineDebug::m_ShowDebugMessages, true);
    engine->AddCollisionMesh(Cube(), 1.0f, At(10, 10, 5));
    const auto times = [&]
    {
        std::vector<double> found;
        for (const std::string& line : LogLines())
            if (line.rfind("Collision time ", 0) == 0)
            {
                const std::size_t colon = line.find(": ");
                // An ASSERT cannot stand in a lambda that returns a value. The failure is noted
                // with EXPECT, and the condition after it keeps a missing colon away from substr.
                EXPECT_NE(colon, std::string::npos) << line;
                if (colon != std::string::npos)
                    found.push_back(std::stod(line.substr(colon + 2)));
            }
        return found;
    };
    // Without the setting a buffered cut is not timed.
    m_capture.Clear();
    engine->BufferedCut(At(-20, 10, 15), At(-10, 10, 15));
    EXPECT_TRUE(times().empty());
    EXPECT_EQ(engine->GetCurrentPosition().position, Point(-10, 10, 15));
    std::vector<Ardeval::qnvMoveReport> reports;
    // This empties the buffer, so that the two reports expected at the end are those of the cuts
    // buffered with the setting on.
    engine->SimulateBufferedCuts(reports);

    // With it, as a single cut is: the tool's tip meets the cube's top face
    // halfway down.
    ScopedSetting<bool> on(&Ardeval::qnvEngineDebug::m_CollisionTimes, true);
    ScopedSetting<bool> debug(&Ardeval::qnvEngineDebug::m_DebugCollisionTimes, true);
    // The first timed cut switches the tool's collision checks on.
    engine->BufferedCut(At(-20, 10, 15), At(-10, 10, 15));
    m_capture.Clear();
    engine->BufferedCut(At(10, 10, 20), At(10, 10, 0));
    // The time is read before SimulateBufferedCuts is called, so it must have been worked out and
    // printed while the cut was being buffered.
    const std::vector<double> buffered = times();
    ASSERT_EQ(buffered.size(), 1u);
    EXPECT_NEAR(buffered[0], 0.5, 0.01);
    EXPECT_EQ(engine->GetCurrentPosition().position, Point(10, 10, 0));
    engine->SimulateBufferedCuts(reports);
    EXPECT_EQ(reports.size(), 2u);
}
} // namespace engine_collision_meshes_test
