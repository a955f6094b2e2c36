// The motion simulation and the simulation of the buffered moves through
// the engine's interfaces: what each records, the refusals, the change
// counter and the result.
#include "collision/MotionTestSupport.h"
#include "RecordingTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

#include <qnArdevalCore/engine/qnSimulateMotionResult.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvSimulationData.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>

#include <qnArdevalUtil/qnMotion.h>

#include <gtest/gtest.h>

#include <string>

namespace engine_simulate_motion_test
{
using motiontest::At;
using motiontest::Frame;
using motiontest::Point;
using Q = MATH::Quaternion<float>;

// SetUp gives each test an engine from MakeMotionEngine with the material removal flag on. The
// flag belongs to that one engine, so a test that makes another for a replay has to set it there
// again.
class EngineSimulateMotion : public motiontest::MotionEngineTest
{
protected:
    void SetUp() override
    {
        motiontest::MotionEngineTest::SetUp();
        MakeMotionEngine();
        engine->ForceCorrectMaterialRemovalFlag(true);
    }
};

TEST_F(EngineSimulateMotion, TheBufferedMovesThroughTheInternalInterface)
{
    // The two moves cross at (10, 10), one along X and one along Y. They are just queued here, and
    // SimulateMoveSimulationList below cuts them and gives one report for each.
    engine->BufferedCut(At(2, 10, 8), At(18, 10, 8));
    engine->BufferedCut(At(10, 2, 8), At(10, 18, 8));
    Ardeval::qnvEngineInterface& internal = *engine;
    Ardeval::qnvSimulationData data;
    internal.SimulateMoveSimulationList(data);
    ASSERT_EQ(data.reports.size(), 2u);
    EXPECT_TRUE(data.reports[0].materialRemoved);
    EXPECT_TRUE(data.reports[1].materialRemoved);
    EXPECT_TRUE(data.cut);
    ASSERT_TRUE(data.changedBox.IsInitialized());
    // The box has to reach 5 beyond the ends of the paths, with 0.5 of slack: its smallest x may
    // be at most 2 - 5 + 0.5 = -2.5 and its largest y at least 18 + 5 - 0.5 = 22.5. A larger box
    // passes too.
    EXPECT_LE(data.changedBox.min.x, 2.0f - 5.0f + 0.5f);
    EXPECT_GE(data.changedBox.max.y, 18.0f + 5.0f - 0.5f);
    // The next move to simulate equals the number of moves, so nothing is pending. The recorded
    // call below therefore runs on an empty list and still writes its record.
    EXPECT_EQ(NextToSimulate(), std::uint64_t(MoveCount()));
    {
        // Recorded as the opcode alone; its replay simulates what is pending.
        recordingtest::FlushedRecording log(*engine, "pending");
        internal.SimulateMoveSimulationList(data);
        EXPECT_EQ(240, log.FirstOpcode());
        EXPECT_EQ(4u, log.Records().size());
        engine->StopRecord();
        const std::vector<std::string> traces = recordingtest::ReplayTraces(log.Path());
        ASSERT_EQ(2u, traces.size());
        // Step numbers start at 1, so the trace at index 1 begins with "2:".
        EXPECT_EQ("2: SimulateMoveSimulationList()", traces[1]);
    }
}

TEST_F(EngineSimulateMotion, OneRecordTheResultAndTheRefusals)
{
    ArdevalUtil::qnMotions motions;
    std::vector<Frame> frames;
    // The eight frames stand at x = 2, 4, ... 16. The last has index 7, which the result gives
    // back as the last simulated frame.
    for (int i = 0; i < 8; ++i)
        frames.push_back(At(2.0f + 2.0f * float(i), 10, 8));
    motions.toolMotions.SetMotion(0, ArdevalUtil::qnMotion(frames, false));
    ArdevalUtil::qnSimulateMotionOptions options;
    Ardeval::qnSimulateMotionResult result;
    // The getter returns a pointer to the counter, so the value is copied now. Through a kept
    // pointer, the later comparison would compare the new value with itself.
    const std::uint64_t counter = *engine->GetStockChangeCounter();
    const float volume = engine->GetCurrentStockVolume();
    std::vector<std::uint8_t> logBytes;
    {
        // Recorded as one archive after the opcode; a fresh engine replays
        // the log into the same nails.
        recordingtest::FlushedRecording log(*engine, "motion");
        // The call returns false although the motion cuts, so whether material was removed has to
        // be read from the result.
        EXPECT_FALSE(engine->SimulateMotion(motions, options, result));
        const std::vector<std::uint8_t> records = log.Records();
        EXPECT_EQ(167, log.FirstOpcode());
        // The next line reads bytes 4 to 7, the start of the archive behind the four-byte opcode,
        // so the length has to be tested first.
        ASSERT_GE(records.size(), 8u);
        EXPECT_EQ(std::string(records.begin() + 4, records.begin() + 8), "QNVL");
        EXPECT_TRUE(result.GetCut());
        engine->StopRecord();
        // The bytes are copied because the recording object ends with this block, and the next
        // block builds its shortened log from them.
        logBytes = recordingtest::FileBytes(log.Path());

        // The setting is not part of the log's state.
        Ardeval::qnvEngine replay;
        replay.ForceCorrectMaterialRemovalFlag(true);
        replay.OpenRecord(misc::qnstring(log.Path()));
        std::vector<std::string> traces;
        // An empty trace marks the end of the log.
        for (misc::qnstring trace = replay.NextStep(); !trace.empty(); trace = replay.NextStep())
            traces.push_back(trace.ToStdString());
        // The step number in the expected text is the count of all traces. As numbering starts at
        // 1, the motion has to be the last step to match: with five traces the text begins "5:
        // SimulateMotion".
        EXPECT_NE(std::find(traces.begin(), traces.end(),
                            std::to_string(traces.size()) +
                                ": SimulateMotion(#frames 8 | stopOnCollision 0) -> cut 1, collided 0 | colliding "
                                "meshes [] | lastSimulatedFrameIdx 7"),
                  traces.end())
            << ::testing::PrintToString(traces);
        ASSERT_NE(replay.GetWorkpiece(), nullptr);
        // The tolerance is 0, so the replayed stock has to match the original nail for nail.
        EXPECT_EQ(motiontest::NailDifference(motiontest::Nails(*engine->GetWorkpiece()),
                                             motiontest::Nails(*replay.GetWorkpiece()), 0.0f),
                  "");
    }
    {
        // The log cut inside the motion record is refused by the player.
        const std::string path = recordingtest::TempLogPath("motion-cut");
        // The motion is the last record, so dropping 24 bytes from the end damages it and leaves
        // what stands before it whole.
        const std::size_t keep = logBytes.size() - 24;
        {
            // The stream has a block of its own, so the file is flushed and closed before the
            // player opens it.
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(logBytes.data()), static_cast<std::streamsize>(keep));
        }
        Ardeval::qnvEngine replay;
        // Opening and stepping are both inside the lambda, so the refusal may come from either.
        const std::string error = recordingtest::ThrownText([&] {
            replay.OpenRecord(misc::qnstring(path));
            while (!replay.NextStep().empty())
            {
            }
        });
        std::remove(path.c_str());
        EXPECT_FALSE(error.empty());
    }
    EXPECT_GT(*engine->GetStockChangeCounter(), counter);
    EXPECT_TRUE(result.GetCut());
    EXPECT_FALSE(result.GetCollided());
    EXPECT_EQ(result.GetLastSimulatedFrameIdx(), 7);
    ASSERT_EQ(result.GetToolResults().size(), 1u);
    EXPECT_EQ(result.GetToolResults()[0].relativeToolIndex, 0);
    engine->OnSimulationEnded();
    EXPECT_LT(engine->GetCurrentStockVolume(), volume);

    // A waiting buffered move is refused after the record.
    engine->BufferedCut(At(2, 5, 8), At(18, 5, 8));
    // The same motions ran without an error above, so the waiting move is what makes the
    // difference.
    EXPECT_EQ(enginetooltest::ErrorText([&] { engine->SimulateMotion(motions, options, result); }),
              "There are buffered moves, that were not simulated yet. Can't simulate the current motion directly, "
              "call SimulateBufferedCuts() first!");

    // No stock.
    MakeEngine("", false, false);
    // MakeEngine has replaced the engine, and the waiting move went with the old one. The missing
    // stock is therefore what gets reported, not the buffered move.
    EXPECT_EQ(enginetooltest::ErrorText([&] { engine->SimulateMotion(motions, options, result); }),
              "Velmor: Active workpiece is not initialized!");
}
} // namespace engine_simulate_motion_test
