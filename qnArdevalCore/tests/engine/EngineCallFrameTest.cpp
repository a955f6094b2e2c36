/*
 * Checks what a public engine call sets up around its work and takes down again, on a normal
 * return and when the work throws: the current global data, the engine lock, the floating-point
 * control word, the text log, the recorder's call depth, the profile count and the abort check.
 * The tests look inside a call in two ways. Either they hang a callback on the observer, which
 * Reset runs in the middle of its work, or they open a qnvEngineCallFrame themselves and inspect
 * the engine while it is in scope. Settings come from an ini written before a fresh engine is
 * built, so tests that need one replace the fixture's engine.
 */
#include "engine/EngineTestSupport.h"
#include "RecordingTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnArdevalGlobalData.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>

#include <misc/qnException.h>
#include <misc/qnFloatException.h>
#include <misc/qnmiscException.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace engine_call_frame_test
{
using Ardeval::qnArdevalGlobalData;
using Ardeval::qnvEngine;
using Ardeval::qnvEngineCallFrame;
using Ardeval::qnvEngineOperation;
using enginetest::CountingObserver;
using enginetest::EngineTest;
using enginetest::IsEngineLockHeldElsewhere;
using enginetest::RequestIdleRefine;
using enginetest::StartIdleWorker;

namespace
{
// Owns the engine and the observer registered with it. A test that replaces the engine gets
// neither the idle worker nor the observer registration back and must repeat whichever it needs.
class FrameTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine = std::make_unique<qnvEngine>();
        StartIdleWorker(Refinement());
        engine->RegisterObserver(&observer);
    }
    void TearDown() override
    {
        // The observer is declared after the engine and would be destroyed first, so the engine
        // that was given its address is ended here, while the observer still exists.
        engine.reset();
        EngineTest::TearDown();
    }

    // Looked up on every use, because a reference kept across a replacement of the engine would
    // dangle.
    Ardeval::StockRefine& Refinement() { return *engine->GetStockRefine(); }
    bool LockHeld() { return IsEngineLockHeldElsewhere(Refinement()); }

    std::unique_ptr<qnvEngine> engine;
    CountingObserver observer;
};

// Progress handler that reports an abort from the start, until SetAborted(false) or Reset clears
// the flag. The flag is public so a test can see whether the abort was consumed.
struct Aborting : qnDravikArdevalProgressHandler
{
    bool IsAborted() override { return aborted; }
    void SetAborted(bool value) override { aborted = value; }
    void SetStepCount(std::uint32_t) override {}
    std::uint32_t SetPos(std::uint32_t p) override { return p; }
    std::uint32_t Step(std::uint32_t n) override { return n; }
    void Reset() override { aborted = false; }
    bool aborted = true;
};
} // namespace

TEST_F(FrameTest, ProfilesOpenTheirScopesInTheTable)
{
    using namespace Ardeval::frame;
    // The comparisons below are for equality, so a flag added to a profile fails the test just as
    // a missing one does.
    const auto profile = [](qnvEngineOperation op) { return Ardeval::GetEngineOperationInfo(op).profile; };
    EXPECT_EQ(profile(qnvEngineOperation::GetDrawMode), G);
    EXPECT_EQ(profile(qnvEngineOperation::SetDrawMode), G | S | R);
    EXPECT_EQ(profile(qnvEngineOperation::ResetToInitialStock), G | D | F | L | T | R);
    EXPECT_EQ(profile(qnvEngineOperation::GetMesh), T);
    EXPECT_STREQ(Ardeval::GetEngineOperationInfo(qnvEngineOperation::Reset).timerName,
                 "Ardeval::qnvEngine::Reset");
}

TEST_F(FrameTest, GlobalDataIsTheEnginesDuringTheCallAndTheCallersAfterIt)
{
    qnArdevalGlobalData mine;
    qnArdevalGlobalData::SetCurrent(&mine);
    Ardeval::qnvEngine* seen = nullptr;
    // Runs in the middle of Reset, the only moment at which the engine's own data can be seen as
    // current; before and after the call it is `mine`.
    observer.onReset = [&] { seen = qnArdevalGlobalData::GetCurrent()->GetEngine(); };
    engine->Reset();
    EXPECT_EQ(seen, engine.get());
    EXPECT_EQ(qnArdevalGlobalData::GetCurrent(), &mine);

    observer.onReset = [] { throw std::runtime_error("callback failed"); };
    EXPECT_THROW(engine->Reset(), std::runtime_error);
    EXPECT_EQ(qnArdevalGlobalData::GetCurrent(), &mine);
    observer.onReset = nullptr;
    // `mine` lives on this stack frame, so it must not stay current once the test returns.
    qnArdevalGlobalData::SetCurrent(nullptr);
}

// The current global data belongs to a thread: the worker installs its own and gets it back after
// both calls, while the main thread still sees the default.
TEST_F(FrameTest, AnotherThreadsContextIsLeftAlone)
{
    qnArdevalGlobalData other;
    qnArdevalGlobalData* afterCall = nullptr;
    qnArdevalGlobalData* afterThrow = nullptr;
    std::thread worker(
        [&]
        {
            qnArdevalGlobalData::SetCurrent(&other);
            engine->Reset();
            afterCall = qnArdevalGlobalData::GetCurrent();
            observer.onReset = [] { throw std::runtime_error("callback failed"); };
            EXPECT_THROW(engine->Reset(), std::runtime_error);
            afterThrow = qnArdevalGlobalData::GetCurrent();
            observer.onReset = nullptr;
        });
    // The join comes before the results are read, so the plain pointers written by the worker need
    // no further synchronisation.
    worker.join();
    EXPECT_EQ(afterCall, &other);
    EXPECT_EQ(afterThrow, &other);
    EXPECT_EQ(qnArdevalGlobalData::GetCurrent(), &qnArdevalGlobalData::GetDefault());
}

TEST_F(FrameTest, EngineLockIsHeldForTheWorkAndReleasedAfterAThrow)
{
    bool heldDuringWork = false;
    observer.onReset = [&] { heldDuringWork = LockHeld(); };
    engine->Reset();
    EXPECT_TRUE(heldDuringWork);
    EXPECT_FALSE(LockHeld());

    observer.onReset = [] { throw std::runtime_error("callback failed"); };
    EXPECT_THROW(engine->Reset(), std::runtime_error);
    EXPECT_FALSE(LockHeld());
    observer.onReset = nullptr;

    // G only: no lock form at all, so it runs while another thread holds the lock.
    Ardeval::StockRefine::ScopedLock other = Refinement().LockForRefinement(true);
    // If GetDrawMode waited for the lock, the join below would never return: a regression shows up
    // as a hanging test, not as a failed expectation.
    std::thread caller([&] { engine->GetDrawMode(); });
    caller.join();
}

TEST_F(FrameTest, EachLockFormReachesTheRefinementObject)
{
    // A pending request is the probe: a call that stops the refinement clears it, one that merely
    // locks leaves it standing. It has to be made anew after a call that cleared it.
    RequestIdleRefine(Refinement());
    engine->SetDrawMode(7); // S
    EXPECT_FALSE(Refinement().IsRefineRequested());
    EXPECT_EQ(engine->GetDrawMode(), 7);
    RequestIdleRefine(Refinement());
    {
        // The frame is opened directly so that the lock can be checked while the operation is
        // still in progress; the closing brace ends it.
        qnvEngineCallFrame zoom(*engine, qnvEngineOperation::IncreaseZoom); // Z
        EXPECT_FALSE(Refinement().IsRefineRequested());
        EXPECT_TRUE(LockHeld());
    }
    RequestIdleRefine(Refinement());
    {
        qnvEngineCallFrame chunks(*engine, qnvEngineOperation::GetChunks); // Q
        EXPECT_TRUE(Refinement().IsRefineRequested());                     // never stops a refinement
        EXPECT_TRUE(LockHeld());
    }
    EXPECT_FALSE(LockHeld());
}

TEST_F(FrameTest, FloatingPointStateIsRestoredAfterTheCallAndAfterAThrow)
{
    engine.reset();
    WriteIni("[DebugEngine]\nEnableFPE=1\n");
    engine = std::make_unique<qnvEngine>();
    ASSERT_TRUE(engine->IsFloatingPointGuardOn());
    engine->RegisterObserver(&observer);

    const std::uint32_t before = misc::ReadFloatControlWord();
    // Starts equal to `before`, so the test also fails if the callback never runs.
    std::uint32_t during = before;
    observer.onReset = [&] { during = misc::ReadFloatControlWord(); };
    engine->Reset();
    EXPECT_NE(during, before);
    EXPECT_EQ(misc::ReadFloatControlWord(), before);

    observer.onReset = [] { throw std::runtime_error("callback failed"); };
    EXPECT_THROW(engine->Reset(), std::runtime_error);
    EXPECT_EQ(misc::ReadFloatControlWord(), before);
    observer.onReset = nullptr;
}

TEST_F(FrameTest, TextLogGetsOneLinePerLoggedCall)
{
    std::wostringstream text;
    engine->SetTextLog(misc::qnTxtOutputStreamPtr(&text));
    engine->ResetToInitialStock();
    engine->GetDrawMode(); // no T
    EXPECT_EQ(text.str(), L"qnvEngine::ResetToInitialStock\n");

    engine->SetTextLog(misc::qnTxtOutputStreamPtr());
    try
    {
        engine->ResetToInitialStock();
        // FAIL returns from the test instead of throwing, so the handler below sees only
        // exceptions from the engine.
        FAIL() << "an empty log must be refused";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ(error.GetMessage(), L"Logger is null in qnvEngine");
    }
    // Leaves a usable log in place of the empty one, with which a logged call throws.
    engine->SetTextLog(misc::qnTxtOutputStreamPtr(new misc::qnNullTxtOutputStream()));
}

TEST_F(FrameTest, NestedPublicCallIsNotRecorded)
{
    recordingtest::FlushedRecording log(*engine, "frame_nested");
    std::shared_ptr<Ardeval::qnvBinRecorder> recorder = engine->GetRecorderHolder();
    const Ardeval::qnvBinRecorder::Frame a(cadcam::qnTPoint3d<float>(0, 0, 0), MATH::Quaternion<float>(1, 0, 0, 0)),
        b(cadcam::qnTPoint3d<float>(10, 0, 0), MATH::Quaternion<float>(1, 0, 0, 0));
    // No tool or stock has been set, so the cut may throw; either outcome is accepted, since only
    // the record counts.
    try
    {
        engine->Cut(a, b); // recorded before the cut's own checks
    }
    catch (const misc::qnException&)
    {
    }
    EXPECT_EQ(log.Records().size(), 84u);
    EXPECT_EQ(log.FirstOpcode(), 44);
    EXPECT_EQ(recorder->GetCallDepth(), 0);
    {
        // Inside an open recorded call the cut is nested and writes nothing.
        Ardeval::qnvBinRecorderCallGuard outer(engine->GetRecorderHolder());
        try
        {
            engine->Cut(a, b);
        }
        catch (const misc::qnException&)
        {
        }
        // The inner call has undone its own step even if it threw, which leaves the one level of
        // the outer guard.
        EXPECT_EQ(recorder->GetCallDepth(), 1);
    }
    EXPECT_EQ(log.Records().size(), 84u);
    engine->GetDrawMode(); // not recorded
    EXPECT_EQ(log.Records().size(), 84u);

    // Records are written before the work, also when the work then fails; depth restored.
    recordingtest::ThrownText([&] { engine->SetMeshQuality(4); });
    engine->SetMeshExportQuality(4);
    EXPECT_EQ(recorder->GetCallDepth(), 0);
    const std::vector<std::uint8_t> bytes = log.Records();
    // The cut takes bytes 0 to 83 and the two setters 8 bytes each, 100 in all. The second record
    // therefore starts at 84 and the third at 92, with its argument, the 4 passed above, at 96.
    ASSERT_EQ(bytes.size(), 84u + 8u + 8u);
    EXPECT_EQ(recordingtest::Int32At(bytes, 84), 114);
    EXPECT_EQ(recordingtest::Int32At(bytes, 92), 155);
    EXPECT_EQ(recordingtest::Int32At(bytes, 96), 4);
    engine->StopRecord();
}

TEST_F(FrameTest, RecorderDroppedByANestedCallStaysAliveForTheOuterGuard)
{
    recordingtest::FlushedRecording log(*engine, "frame_dropped");
    // Weak on purpose: a shared pointer held by the test would keep the recorder alive and hide
    // whether the guard does.
    std::weak_ptr<Ardeval::qnvBinRecorder> recorder = engine->GetRecorderHolder();
    int depthInside = -1;
    {
        // An open recorded call that drops the engine's recorder inside.
        Ardeval::qnvBinRecorderCallGuard outer(engine->GetRecorderHolder());
        depthInside = recorder.lock()->GetCallDepth();
        engine->StopRecord();
        EXPECT_FALSE(recorder.expired()); // the outer guard still shares it
    }
    EXPECT_EQ(depthInside, 1);
    // The guard held the last share, so the recorder ends with the scope above.
    EXPECT_TRUE(recorder.expired());
    EXPECT_FALSE(engine->IsRecording());
    observer.onReset = nullptr;
}

TEST_F(FrameTest, ProfileTimerCountsTheCallAlsoWhenItThrows)
{
    const char* name = Ardeval::GetEngineOperationInfo(qnvEngineOperation::SimulateBufferedCuts).timerName;
    // The test compares against this starting count, so calls counted earlier do not matter.
    const int before = Ardeval::GetProfileEntry(name).Calls;
    try
    {
        qnvEngineCallFrame frame(*engine, qnvEngineOperation::SimulateBufferedCuts);
        EXPECT_TRUE(LockHeld());
        // Unwinding destroys the frame before the handler is entered, so the count and the lock
        // are checked after the frame has closed.
        throw std::runtime_error("work failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(Ardeval::GetProfileEntry(name).Calls, before + 1);
    EXPECT_FALSE(LockHeld());
}

TEST_F(FrameTest, AbortCheckThrowsUserBreakOnlyWhenTheSettingAsksForIt)
{
    Aborting handler;
    engine->CheckAbort(); // no handler
    engine->SetProgressHandler(&handler);
    EXPECT_NO_THROW(engine->CheckAbort());
    // Without the setting the check neither throws nor consumes the abort, so the same handler
    // still reports it to the second engine.
    EXPECT_TRUE(handler.aborted);

    engine.reset();
    WriteIni("[DebugEngine]\nAbortOperationThrowsException=1\n");
    engine = std::make_unique<qnvEngine>();
    engine->SetProgressHandler(&handler);
    try
    {
        qnvEngineCallFrame frame(*engine, qnvEngineOperation::CalculateGougeExcess);
        frame.CheckAbort();
        FAIL() << "an abort must throw";
    }
    catch (const qnmiscException& error)
    {
        EXPECT_EQ(error.GetCode(), 6000);
        EXPECT_EQ(error.GetMessage(), L"USER_BREAK");
    }
    // Throwing has cleared the flag, which is why the next check passes: one abort breaks one
    // operation.
    EXPECT_FALSE(handler.aborted);
    EXPECT_NO_THROW(engine->CheckAbort());
}

TEST_F(FrameTest, DurationLoggerWritesTheTimeOfTheCallWhenAsked)
{
    engine.reset();
    WriteIni("[DebugEngine]\nShowDebugMessages=1\nLogDurations=1\n");
    engine = std::make_unique<qnvEngine>();
    // Capturing starts once the engine exists, so output from its construction stays out of the
    // text searched below.
    settingstest::DebugCapture capture;
    engine->Reset();       // D
    engine->GetDrawMode(); // no D
    const std::string text = capture.Text();
    EXPECT_NE(text.find("in Ardeval::qnvEngine::Reset"), std::string::npos) << text;
    EXPECT_EQ(text.find("in Ardeval::qnvEngine::GetDrawMode"), std::string::npos) << text;
}
} // namespace engine_call_frame_test
