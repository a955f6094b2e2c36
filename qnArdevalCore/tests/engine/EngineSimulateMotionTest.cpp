// The motion simulation and the simulation of the buffered moves through
// the engine's interfaces: what each records, the refusals, the change
// counter and the result.
#include "collision/MotionTestSupport.h"
#include "RecordingTestSupport.h"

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

class EngineSimulateMotion : public motiontest::MotionEngineTest
{
protected:
    void SetUp() override
    {
        motiontest::MotionEngineTest::SetUp();
        MakeMotionEngine();
        engine->ForceCorrectMaterialRemovalFlag(true);
    }
    // The refusal of a call while recording (its writer is missing yet).
    std::string RecordingRefusal(const std::function<void()>& call)
    {
        recordingtest::FlushedRecording log(*engine, "motion");
        const std::string text = recordingtest::ThrownText(call);
        EXPECT_TRUE(log.Records().empty());
        engine->StopRecord();
        return text;
    }
};

TEST_F(EngineSimulateMotion, TheBufferedMovesThroughTheInternalInterface)
{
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
    EXPECT_LE(data.changedBox.min.x, 2.0f - 5.0f + 0.5f);
    EXPECT_GE(data.changedBox.max.y, 18.0f + 5.0f - 0.5f);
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
        EXPECT_EQ("2: SimulateMoveSimulationList()", traces[1]);
    }
}

TEST_F(EngineSimulateMotion, OneRecordTheResultAndTheRefusals)
{
    ArdevalUtil::qnMotions motions;
    std::vector<Frame> frames;
    for (int i = 0; i < 8; ++i)
        frames.push_back(At(2.0f + 2.0f * float(i), 10, 8));
    motions.toolMotions.SetMotion(0, ArdevalUtil::qnMotion(frames, false));
    ArdevalUtil::qnSimulateMotionOptions options;
    Ardeval::qnSimulateMotionResult result;
    const std::uint64_t counter = *engine->GetStockChangeCounter();
    const float volume = engine->GetCurrentStockVolume();
    EXPECT_EQ(RecordingRefusal([&] { engine->SimulateMotion(motions, options, result); }),
              recordingtest::NotBuilt("SimulateMotion_Serialize"));
    EXPECT_EQ(*engine->GetStockChangeCounter(), counter) << "refused before any work";
    EXPECT_FALSE(engine->SimulateMotion(motions, options, result));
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
    EXPECT_EQ(enginetooltest::ErrorText([&] { engine->SimulateMotion(motions, options, result); }),
              "There are buffered moves, that were not simulated yet. Can't simulate the current motion directly, "
              "call SimulateBufferedCuts() first!");

    // No stock.
    MakeEngine("", false, false);
    EXPECT_EQ(enginetooltest::ErrorText([&] { engine->SimulateMotion(motions, options, result); }),
              "Velmor: Active workpiece is not initialized!");
}
} // namespace engine_simulate_motion_test
