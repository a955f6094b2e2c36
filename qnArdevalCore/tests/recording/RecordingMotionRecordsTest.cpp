// The motion record: a log's archive older than the motions' own rapid flag
// replays every motion in the rapid mode the engine is in at that point, a
// newer one keeps the recorded flags; the trace lists the colliding meshes
// of the replay's result. Each replay is checked against the same motion
// simulated directly on a fresh engine, nail by nail.
#include "RecordingTestSupport.h"
#include "SessionRecordingSupport.h"
#include "collision/MotionTestSupport.h"

#include <qnArdevalCore/collision/MeshCollisionRecord.h>
#include <qnArdevalCore/engine/qnSimulateMotionResult.h>

#include <qnArdevalUtil/qnMotion.h>

#include <boost/format.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace recording_motion_records_test
{
using motiontest::At;
using motiontest::Frame;
using recordingtest::FlushedRecording;
using Bytes = std::vector<std::uint8_t>;

// A straight pass of the ball through the stock's top at z 8, five frames.
ArdevalUtil::qnMotions Pass(bool rapid)
{
    std::vector<Frame> frames;
    for (int i = 0; i < 5; ++i)
        frames.push_back(At(2.0f + 4.0f * float(i), 10, 8));
    ArdevalUtil::qnMotions motions;
    motions.toolMotions.SetMotion(0, ArdevalUtil::qnMotion(frames, rapid));
    return motions;
}

using sessionrecording::RecordingSimulationControl;

TEST_F(RecordingSimulationControl, MotionsOfAnOlderArchiveMoveInTheEnginesRapidMode)
{
    struct Case
    {
        bool recordedFlag;
        bool engineRapid;
        std::int32_t archiveVersion; // 0: as written
        bool replayedFlag;
    };
    const Case cases[] = {
        {true, false, 0, true},  {true, false, 784, true}, {true, false, 783, false},
        {false, true, 783, true}, {false, true, 784, false}, {false, false, 511, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "flag " << c.recordedFlag << ", engine " << c.engineRapid
                                          << ", version " << c.archiveVersion);
        MakeMotionEngine("UseParallelSolidIntersection=0\n");
        Bytes bytes;
        std::size_t head = 0;
        const std::string path = recordingtest::TempLogPath("motion_rapid");
        {
            FlushedRecording log(*engine, "motion_rapid");
            Start(c.engineRapid);
            Ardeval::qnSimulateMotionResult result;
            engine->SimulateMotion(Pass(c.recordedFlag), ArdevalUtil::qnSimulateMotionOptions(), result);
            head = recordingtest::FileBytes(log.Path()).size() - log.Records().size();
            engine->StopRecord();
            bytes = recordingtest::FileBytes(log.Path());
        }
        // 167: opcode, the archive's marker and version.
        std::size_t motion = head;
        while (motion + 12 < bytes.size() &&
               (recordingtest::Int32At(bytes, motion) != 167 || std::memcmp(bytes.data() + motion + 4, "QNVL", 4) != 0))
            ++motion;
        ASSERT_LT(motion + 12, bytes.size());
        if (c.archiveVersion != 0)
            std::memcpy(&bytes[motion + 8], &c.archiveVersion, 4);
        sessionrecording::WriteLogBytes(path, bytes);
        recordingtest::ReplayedLog replay(path);
        std::remove(path.c_str());
        ASSERT_EQ("", replay.failure);

        // The oracle: the motion simulated directly with each flag; the
        // replay gives the text and the nails of the flag it must use.
        std::string texts[2];
        std::vector<std::vector<float>> nails[2];
        for (const bool flag : {false, true})
        {
            MakeMotionEngine("UseParallelSolidIntersection=0\n");
            Start(c.engineRapid);
            Ardeval::qnSimulateMotionResult direct;
            engine->SimulateMotion(Pass(flag), ArdevalUtil::qnSimulateMotionOptions(), direct);
            // The replay ends with the end of the run.
            engine->OnSimulationEnded();
            const bool stop = direct.GetCollided() || direct.GetMeshCollided();
            texts[flag] = (boost::format("4: SimulateMotion(#frames 5 | stopOnCollision 0) -> cut %d, collided %d | "
                                         "colliding meshes [] | lastSimulatedFrameIdx %d%s") %
                           (direct.GetCut() ? 1 : 0) % (direct.GetCollided() ? 1 : 0) %
                           direct.GetLastSimulatedFrameIdx() % (stop ? " -> stop on collision" : ""))
                              .str();
            nails[flag] = motiontest::Nails(*engine->GetWorkpiece());
        }
        ASSERT_NE(texts[0], texts[1]) << "the flag must show";
        ASSERT_EQ(4u, replay.traces.size());
        EXPECT_EQ(texts[c.replayedFlag], replay.traces[3]);
        EXPECT_EQ("", motiontest::NailDifference(nails[c.replayedFlag],
                                                 motiontest::Nails(*replay.engine.GetWorkpiece()), 0.0f));
        EXPECT_EQ(c.engineRapid, replay.engine.GetRapidMode());
    }
}

// Two meshes driven into the stock: the trace lists both records of the
// replay's result as id@distance,(x/y/z), comma-separated, and ends with the
// stop even though the options do not stop on collision.
TEST_F(RecordingSimulationControl, MeshCollisionsAreListedInTheMotionTrace)
{
    FlushedRecording log(*engine, "motion_meshes");
    const std::int32_t a = engine->AddCollisionMesh(motiontest::Cube(), std::vector<float>{1.0f}, At(-30, 18.5f, 5));
    const std::int32_t b = engine->AddCollisionMesh(motiontest::Cube(), std::vector<float>{0.5f}, At(-30, 1.5f, 5));
    std::vector<Frame> toA, toB, above;
    for (int i = 0; i < 10; ++i)
    {
        toA.push_back(i < 7 ? At(-20.0f + float(i), 18.5f, 5) : At(10, 18.5f, 5));
        toB.push_back(i < 7 ? At(-20.0f + float(i), 1.5f, 5) : At(12, 1.5f, 5));
        above.push_back(At(2.0f + float(i), 10, 30));
    }
    ArdevalUtil::qnMotions motions;
    motions.toolMotions.SetMotion(0, ArdevalUtil::qnMotion(above, false));
    motions.meshMotions.SetMotion(a, ArdevalUtil::qnMotion(toA, false));
    motions.meshMotions.SetMotion(b, ArdevalUtil::qnMotion(toB, false));
    Ardeval::qnSimulateMotionResult result;
    engine->SimulateMotion(motions, ArdevalUtil::qnSimulateMotionOptions(), result);
    engine->StopRecord();
    ASSERT_TRUE(result.GetMeshCollided());
    ASSERT_FALSE(result.GetCollided());
    ASSERT_EQ(2u, result.GetMeshCollisions().size());

    std::string list;
    for (const Ardeval::MeshCollisionRecord& r : result.GetMeshCollisions())
        list += (list.empty() ? "" : ",") +
                (boost::format("%d@%f,(%f/%f/%f)") % r.meshId % r.safetyDistance % r.point[0] % r.point[1] % r.point[2])
                    .str();
    const std::string expected =
        (boost::format("SimulateMotion(#frames 10 | stopOnCollision 0) -> cut %d, collided 0 | colliding meshes [%s] | "
                       "lastSimulatedFrameIdx %d -> stop on collision") %
         (result.GetCut() ? 1 : 0) % list % result.GetLastSimulatedFrameIdx())
            .str();
    recordingtest::ReplayedLog replay(log.Path());
    ASSERT_EQ("", replay.failure);
    ASSERT_FALSE(replay.traces.empty());
    const std::string last = replay.traces.back();
    EXPECT_EQ(expected, last.substr(last.find(": ") + 2));
    EXPECT_NE(std::string::npos, expected.find(std::to_string(a) + "@1.000000,("));
    EXPECT_NE(std::string::npos, expected.find(std::to_string(b) + "@0.500000,("));
}
} // namespace recording_motion_records_test
