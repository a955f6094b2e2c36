// Engine-wide settings: callbacks, the floating-point switch, the memory
// limit, experimental settings, debug streams of the contexts, thread
// operations, and how a changed settings file reaches a working engine.
#include "AttachedStock.h"
#include "RecordingTestSupport.h"
#include "engine/EngineStockTestSupport.h"
#include "engine/EngineTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnArdevalGlobalData.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <qnArdevalUtil/qnvLogStream.h>

#include <misc/qnMemoryIOStream.h>

#include <cadcam/qnBoundingBox.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

namespace engine_engine_settings_test
{
using Ardeval::qnvEngine;
using enginetest::CountingListener;
using enginetest::EngineTest;

namespace
{
// A progress handler without any effect: it reports no abort, so work that asks it runs on, and
// SetPos and Step hand back their argument. The tests need just its address, to see which handler
// the engine, its stock and its backup hold.
class NullProgress : public qnDravikArdevalProgressHandler
{
public:
    bool IsAborted() override { return false; }
    void SetAborted(bool) override {}
    void SetStepCount(std::uint32_t) override {}
    std::uint32_t SetPos(std::uint32_t position) override { return position; }
    std::uint32_t Step(std::uint32_t count) override { return count; }
    void Reset() override {}
};
} // namespace

TEST_F(EngineTest, ListenerRegisteredTwiceIsNotifiedOnce)
{
    // The listener stands outside the inner block because the engine's destructor notifies it. The
    // count is read after the block, when the engine is gone.
    CountingListener listener;
    {
        qnvEngine engine;
        engine.RegisterListener(&listener);
        engine.RegisterListener(&listener);
    }
    EXPECT_EQ(1, listener.destroyed);
    CountingListener gone;
    {
        qnvEngine engine;
        engine.RegisterListener(&gone);
        engine.UnregisterListener(&gone);
        // The second call finds nothing left to remove and has to pass without an error.
        engine.UnregisterListener(&gone);
    }
    EXPECT_EQ(0, gone.destroyed);
}

TEST_F(EngineTest, ListenerRegisteredTwiceHearsEachSimulationRunOnce)
{
    // The listener is declared before the engine and so outlives it.
    struct RunListener : qnDravikArdevalListener
    {
        void OnSimulationFinished() override { ++runs; }
        void OnEngineDestroyed() override {}
        int runs = 0;
    } listener;
    qnvEngine engine;
    engine.RegisterListener(&listener);
    engine.RegisterListener(&listener);
    const cadcam::qn3dBoundingBox<float> none;
    engine.FinishSimulation(false, none, cadcam::qn2dBoundingBox<float>(), false);
    EXPECT_EQ(1, listener.runs);
    engine.FinishSimulation(false, none, cadcam::qn2dBoundingBox<float>(), false);
    // A second run raises the count by one again, so the double registration is dropped for good
    // and not just for the first run.
    EXPECT_EQ(2, listener.runs);
    engine.UnregisterListener(&listener);
}

TEST_F(EngineTest, MemoryLimitIsProcessWideAndStoredAsAbsoluteValue)
{
    qnvEngine engine;
    // The limit belongs to the process, so the old value is kept and put back at the end.
    // Otherwise later tests in the same process would start with 0.8.
    const float before = engine.GetMemoryLimit();
    engine.SetMemoryLimit(-0.8f);
    EXPECT_FLOAT_EQ(0.8f, engine.GetMemoryLimit());
    // This engine is made after the change and has set nothing itself, yet it reports 0.8.
    qnvEngine other;
    EXPECT_FLOAT_EQ(0.8f, other.GetMemoryLimit());
    engine.SetMemoryLimit(before);
}

TEST_F(EngineTest, FreshProcessStartsWithMemoryLimit095)
{
    // A re-executed test binary is a fresh process whatever other tests set.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The child process reports through its exit code: 0 if a new engine has the limit 0.95,
    // otherwise 1. The parent's own limit has no part in the result.
    EXPECT_EXIT(
        {
            qnvEngine engine;
            std::exit(engine.GetMemoryLimit() == 0.95f ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(EngineTest, FloatingPointSwitchFollowsEnableFPE)
{
    struct Case
    {
        const char* ini;
        bool set;
        bool effective;
    };
    // EnableFPE=0 keeps the switch off although true is asked for, and 1 keeps it on although
    // false is asked for. With -1 the caller decides, so true gives true and false gives false.
    const Case cases[] = {
        {"[DebugEngine]\nEnableFPE=0\n", true, false},
        {"[DebugEngine]\nEnableFPE=-1\n", true, true},
        {"[DebugEngine]\nEnableFPE=-1\n", false, false},
        {"[DebugEngine]\nEnableFPE=1\n", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ini);
        WriteIni(c.ini);
        qnvEngine engine;
        engine.SetFloatingPointExceptionsEnabled(c.set);
        // The getter reports the state in effect, not the one asked for: in the first case true
        // was set and false comes back. The guard has to agree with it.
        EXPECT_EQ(c.effective, engine.GetFloatingPointExceptionsEnabled());
        EXPECT_EQ(c.effective, engine.IsFloatingPointGuardOn());
    }
}

TEST_F(EngineTest, ProgressHandlerReachesStockAndBackup)
{
    qnvEngine engine;
    NullProgress progress;
    engine.SetProgressHandler(&progress);
    EXPECT_EQ(&progress, engine.GetProgressHandler());
    Ardeval::qnvWorkpiece& stock =
        enginetest::AttachFieldStock(engine, Ardeval::qnvInitStockCube({0, 0, 0}, {10, 10, 10}), 1.0f);
    // The backup is put into its holder by hand, so a stock and a separate backup exist together
    // when the handler changes.
    engine.GetWorkpieceBackupHolder() = qnvEngine::WorkpieceHolder(new Ardeval::qnvFieldWorkpiece());
    // A second handler object is needed because the stock was attached while the first was set.
    // Finding the new address proves that SetProgressHandler itself passed it on.
    NullProgress next;
    engine.SetProgressHandler(&next);
    EXPECT_EQ(&next, stock.GetProgressHandler());
    EXPECT_EQ(&next, engine.GetWorkpieceBackupHolder()->GetProgressHandler());
    // Null is passed on like any other handler and clears the stock's pointer.
    engine.SetProgressHandler(nullptr);
    EXPECT_EQ(nullptr, stock.GetProgressHandler());
    engine.DropWorkpieceBackup();
}

TEST_F(EngineTest, ProgressHandlerSetBeforeAnyStockReachesTheNextStock)
{
    qnvEngine engine;
    NullProgress progress;
    engine.SetProgressHandler(&progress);
    engine.SetStockCube({0, 0, 0}, {10, 10, 5}, enginetest::kNone, enginetest::kNoneMax);
    // There was no stock when the handler was set, so the engine has to keep it and give it to the
    // stock that SetStockCube makes.
    EXPECT_EQ(&progress, engine.GetWorkpiece()->GetProgressHandler());
    // A backup's fresh copy keeps it too.
    engine.CreateWorkpieceBackup();
    EXPECT_EQ(&progress, engine.GetWorkpiece()->GetProgressHandler());
    engine.DropWorkpieceBackup();
}

TEST_F(EngineTest, ExperimentalSettingsAreCopiedWhole)
{
    qnvEngine engine;
    ArdevalUtil::qnvExperimentalSettings settings;
    // The struct is filled from the engine first because SetExperimentalSettings takes it whole:
    // fields that the test leaves alone go back with the values they had.
    engine.GetExperimentalSettings(settings);
    EXPECT_EQ(32, settings.m_subVolumeSize);
    EXPECT_TRUE(settings.m_enableSharpEdges);
    EXPECT_EQ(3e38f, settings.m_solidStampingMaxError);
    settings.m_subVolumeSize = 16;
    settings.m_useTurningToolOctree = true;
    settings.m_solidStampingMaxAngle5x = 2.5f;
    engine.SetExperimentalSettings(settings);
    ArdevalUtil::qnvExperimentalSettings back;
    engine.GetExperimentalSettings(back);
    EXPECT_EQ(16, back.m_subVolumeSize);
    EXPECT_TRUE(back.m_useTurningToolOctree);
    EXPECT_EQ(2.5f, back.m_solidStampingMaxAngle5x);

    // The internal render-option flag is the third render-manager switch.
    engine.SetRenderOptionFlag(false);
    // The flag and m_enableSharpEdges are one setting: it was true at the start and reads false
    // now. The sub-volume size of 16 set earlier stays, so the flag doesn't reset the other
    // settings.
    engine.GetExperimentalSettings(back);
    EXPECT_FALSE(back.m_enableSharpEdges);
    EXPECT_EQ(16, back.m_subVolumeSize);
}

TEST_F(EngineTest, GeometryAndMeshOptionsAreStoredInTheParameters)
{
    qnvEngine engine;
    EXPECT_FALSE(engine.GetGeometryOption());
    engine.SetGeometryOption(true);
    EXPECT_TRUE(engine.GetGeometryOption());
    EXPECT_FALSE(engine.GetMeshOption());
    engine.SetMeshOption(true);
    EXPECT_TRUE(engine.GetMeshOption());
    // This looks past the getter at the stored value, since a getter and setter that agreed on
    // some other place would pass the checks above.
    EXPECT_EQ(1, engine.GetParameters()->meshOption);
}

TEST_F(EngineTest, ThreadOperationsOnlyReachTheCallLog)
{
    qnvEngine engine;
    engine.ActivateThreads(7);
    engine.ActivateThreads();
    engine.SuspendThreads();
    EXPECT_EQ(0, engine.GetStatusValue());
    // The recording starts after the first three calls, so the log holds just the three that
    // follow.
    recordingtest::FlushedRecording log(engine, "threads");
    engine.ActivateThreads(7);
    engine.ActivateThreads();
    engine.SuspendThreads();
    // 73 with its eight-byte address, then 72 and 74 alone.
    const std::vector<std::uint8_t> records = log.Records();
    // The records take 12 + 4 + 4 = 20 bytes: 73 at offset 0, its address at 4 to 11, 72 at 12 and
    // 74 at 16. The address 7 is stored low half first, so offset 4 holds 7 and offset 8 holds 0.
    ASSERT_EQ(12u + 4u + 4u, records.size());
    EXPECT_EQ(73, recordingtest::Int32At(records, 0));
    EXPECT_EQ(7, recordingtest::Int32At(records, 4));
    EXPECT_EQ(0, recordingtest::Int32At(records, 8));
    EXPECT_EQ(72, recordingtest::Int32At(records, 12));
    EXPECT_EQ(74, recordingtest::Int32At(records, 16));
    engine.StopRecord();
    const std::string text = "ActivateThreadsWithHandler_Deserialize with handler address: 7";
    // The steps for 72 and 74 have no text of their own. Each repeats the trace before it behind
    // its own step number, so "2: ..." becomes "3: 2: ..." and then "4: 3: 2: ...".
    EXPECT_EQ((std::vector<std::string>{"1: LogSystemInformationString()", "2: " + text, "3: 2: " + text,
                                        "4: 3: 2: " + text}),
              recordingtest::ReplayTraces(log.Path()));
}

TEST_F(EngineTest, DebugStreamsOfTheEngineAndTheDefaultContext)
{
    qnvEngine engine;
    std::wostringstream own, global;
    engine.SetThreadDataValue(&own);
    EXPECT_EQ(&own, engine.GetGlobalData().GetLogStream());
    // The log macro writes to the current context, so the engine's data is made current for one
    // line. The old context is put back at once, or later log lines would still go to this engine.
    Ardeval::qnArdevalGlobalData* saved = Ardeval::qnArdevalGlobalData::GetCurrent();
    Ardeval::qnArdevalGlobalData::SetCurrent(&engine.GetGlobalData());
    QNV_LOG_LINE(L"to the engine's stream");
    Ardeval::qnArdevalGlobalData::SetCurrent(saved);
    EXPECT_NE(std::wstring::npos, own.str().find(L"to the engine's stream"));

    Ardeval::qnArdevalGlobalData& defaults = Ardeval::qnArdevalGlobalData::GetDefault();
    // The default context gets an engine here so that the reset below has one to clear.
    defaults.SetEngine(&engine);
    engine.SetGlobalDataValue(&global);
    EXPECT_EQ(&global, defaults.GetLogStream());
    // The reset clears the engine pointer and brings back the default output stream. It matters
    // because the default context outlives both this engine and the local stream.
    engine.ResetGlobalDataValue();
    EXPECT_EQ(nullptr, defaults.GetEngine());
    EXPECT_EQ(ArdevalUtil::GetDefaultOutputStream(), defaults.GetLogStream());
    // The stream is declared after the engine and so is destroyed first. The engine has to let go
    // of it before the test ends.
    engine.SetThreadDataValue(nullptr);
}

// The watcher's notification only marks the change: the recording switches
// at the next call that takes the engine lock, on that call's thread.
TEST_F(EngineTest, ChangedSettingsFileSwitchesRecordingAtTheNextLockedCall)
{
    WriteIni("[DebugEngine]\nIniWatcher=1\n");
    qnvEngine engine;
    ASSERT_FALSE(engine.IsRecording());
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    // This thread keeps making locked calls, so one of them will meet the pending change. Between
    // here and the join there is no ASSERT, because an early return would destroy a joinable
    // std::thread and end the process.
    std::thread caller(
        [&]
        {
            // A locked call that is not recorded: the recording it starts writes no record of it.
            while (!stop.load())
            {
                misc::qnMemoryIOStream moves;
                engine.SerializeSimulatedMoveList(moves);
                ++calls;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    settingstest::CountingHandler watcher;
    Register(&watcher);
    WriteIni("[DebugEngine]\nIniWatcher=1\nVlbLogEnabled=1\n");
    const bool notified = settingstest::WaitFor([&] { return watcher.Calls() >= 1; });
    // Let the notification reach every handler, then a locked call take it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The counter rises after a call has returned, so one more count may come from a call that was
    // already running. With 40 here, call 41 may have begun before this line, but call 42 began
    // after it, hence the wait for two.
    const int before = calls.load();
    const bool applied = settingstest::WaitFor(
        [&] { return !engine.IsSettingsChangePending() && calls.load() >= before + 2; });
    stop.store(true);
    caller.join();
    EXPECT_TRUE(notified);
    EXPECT_TRUE(applied);
    EXPECT_TRUE(engine.IsRecording());
    EXPECT_EQ(1, Settings()->m_VlbLogEnabled.value);
}

TEST_F(EngineTest, MarkedChangeWaitsForALockedCall)
{
    WriteIni("[DebugEngine]\nIniWatcher=1\n");
    qnvEngine engine;
    WriteIni("[DebugEngine]\nIniWatcher=1\nVlbLogEnabled=1\n");
    // The change arrives on the watcher's side at a time of its own, so the test polls for it.
    ASSERT_TRUE(settingstest::WaitFor([&] { return engine.IsSettingsChangePending(); }));
    // Calls without the engine lock leave it pending.
    engine.GetDrawMode();
    EXPECT_FALSE(engine.IsRecording());
    EXPECT_TRUE(engine.IsSettingsChangePending());
    misc::qnMemoryIOStream moves;
    engine.SerializeSimulatedMoveList(moves); // locked, not recorded
    // The locked call takes the change before it returns, so both results can be checked at once,
    // without waiting.
    EXPECT_FALSE(engine.IsSettingsChangePending());
    EXPECT_TRUE(engine.IsRecording());
}

// Destroying an engine while the watcher is inside its notification must not
// hang: the engine's handler never waits, and the destructor's release waits
// only for the notification to end.
TEST_F(EngineTest, EngineDestroyedDuringANotificationDoesNotHang)
{
    WriteIni("[DebugEngine]\nIniWatcher=1\n");
    auto engine = std::make_unique<qnvEngine>();
    settingstest::CountingHandler slow;
    std::atomic<bool> inside{false};
    // The handler holds the notification open for 200 ms and says through the flag that it has
    // begun. The test waits for the flag, so the engine is destroyed inside that time.
    slow.onChange = [&]
    {
        inside.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
    Register(&slow);
    WriteIni("[DebugEngine]\nIniWatcher=1\nVlbLogEnabled=1\n");
    ASSERT_TRUE(settingstest::WaitFor([&] { return inside.load(); }));
    std::atomic<bool> done{false};
    std::thread destroyer(
        [&]
        {
            engine.reset();
            done.store(true);
        });
    // The destructor may have to wait out the 200 ms, so five seconds leave ample room, and
    // running past them counts as a hang.
    const bool finished = settingstest::WaitFor([&] { return done.load(); }, std::chrono::seconds(5));
    // Joining a hung thread would hang the test as well, and destroying a joinable std::thread
    // ends the process. Detaching it lets the ASSERT report the failure.
    if (finished)
        destroyer.join();
    else
        destroyer.detach();
    ASSERT_TRUE(finished);
}
} // namespace engine_engine_settings_test
