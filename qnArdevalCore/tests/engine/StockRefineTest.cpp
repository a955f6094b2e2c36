/*
 * Checks the background stock refinement: when its worker starts, interrupts, repeats and ends a
 * pass, and who holds the refinement lock meanwhile. The fixture writes a settings file, builds a
 * StockRefine under it, and attaches a PassDouble in place of the real pass and a notifier that
 * records events. A test then issues requests or engine calls, waits on the double's counters or
 * the worker's state, and compares the recorded passes and events. Those waits must come before
 * results are read, because requested and automatic passes run on the worker's thread. Timing
 * tests choose step counts and step lengths so that a wrong behaviour misses the bound by a wide
 * margin.
 */
#include "SettingsTestSupport.h"
#include "engine/RefinePassDouble.h"

#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/StockRefineResimulator.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace stock_refine_test
{
using Ardeval::StockRefine;
using Ardeval::StockRefinedBox;
using Ardeval::StockRefineResimulator;
using refinetest::Box;
using refinetest::PassDouble;
using refinetest::RecordingNotifier;
using State = StockRefine::RefineState;
using Clock = std::chrono::steady_clock;
using settingstest::WaitFor;

namespace
{
// A delay too long to run out within a test: the worker is alive and the locks are real, yet no
// pass comes due by itself. The value, 1,073,741,824, is half the int32 range.
constexpr std::int32_t kForever = 1 << 30;

// The cast drops fractions, so 99.9 ms reads as 99: lower bounds get slightly stricter and upper
// bounds slightly looser.
long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Owns one refinement with its pass double. UseSettings may be called again within a test and
// replaces both, so pointers into the old objects, and any steps or failure set on the old double,
// are gone afterwards.
class StockRefineTest : public settingstest::SettingsTest
{
protected:
    void SetUp() override
    {
        settingstest::SettingsTest::SetUp();
        UseSettings("");
    }
    void TearDown() override
    {
        // The refinement goes first, while the pass double and the settings handler still exist,
        // because its worker may be inside a pass at this point.
        refine.reset();
        settingstest::SettingsTest::TearDown();
    }
    // Settings lines of [DebugEngine], in force for the refinement made next.
    void UseSettings(const std::string& lines)
    {
        WriteIni("[DebugEngine]\n" + lines);
        // The first call registers the handler; later calls, such as those of a test that passes
        // its own lines after SetUp, have to reload so that the rewritten file takes effect.
        if (m_registered.empty())
            Register(&handler);
        else
            Ardeval::qnvEngineDebug::ReloadInstance();
        // The order matters: destroying the refinement ends a running pass, and that pass still
        // uses the double. Resetting the double first would pull it from under the worker.
        refine.reset();
        pass.reset();
        refine = std::make_unique<StockRefine>(nullptr);
        pass = std::make_unique<PassDouble>(*refine);
        // The refinement receives the notifier through the auto pointer; the raw pointer is kept
        // just to read the events and is valid no longer than this refinement. A new notifier also
        // means an empty event list.
        notifier = new RecordingNotifier();
        refine->SetRefineNotifier(misc::qnAutoPointer<ArdevalUtil::RefineNotifier>(notifier));
    }
    // Tells whether another thread holds the refinement lock. The probe needs its own thread
    // because the lock re-enters: tried from the holder's thread, it would succeed and report a
    // free lock.
    bool HeldElsewhere()
    {
        bool held = false;
        std::thread probe(
            [&]
            {
                // Asks without waiting; the zero timeout below then gives an immediate answer. If
                // the probe does get the lock, the scope's end releases it before the join
                // returns.
                StockRefine::ScopedLock lock = refine->LockForRefinement(false);
                held = !lock.TryLockFor(0);
            });
        probe.join();
        return held;
    }

    settingstest::CountingHandler handler;
    std::unique_ptr<StockRefine> refine;
    std::unique_ptr<PassDouble> pass;
    RecordingNotifier* notifier = nullptr;
};

TEST(StockRefinedBox, RefinableAndEqual)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float extent[3];
        std::int32_t factor;
        bool refinable;
    };
    // Factors 1 and -1 refine nothing, while 0 and -4 count as refinable. An extent of 1e-6 is
    // still flat. The NaN row fixes the direction of the comparison: rejecting on "extent <=
    // limit" lets NaN through, whereas accepting on "extent > limit" would turn it away.
    const Case cases[] = {
        {"factor 2", {1, 1, 1}, 2, true},       {"factor 0", {1, 1, 1}, 0, true},
        {"factor -4", {1, 1, 1}, -4, true},     {"factor 1", {1, 1, 1}, 1, false},
        {"factor -1", {1, 1, 1}, -1, false},    {"flat in x", {0, 1, 1}, 2, false},
        {"flat in y", {1, 1e-7f, 1}, 2, false}, {"flat in z", {1, 1, 1e-6f}, 2, false},
        {"inverted", {-1, 1, 1}, 2, false},     {"NaN extent", {nan, 1, 1}, 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StockRefinedBox box;
        // Elements 0 to 2 are the minimum corner and 3 to 5 the maximum. Setting just the maximum
        // makes it equal the extent, which relies on a new box having its minimum at zero.
        for (int axis = 0; axis < 3; ++axis)
            box.box[axis + 3] = c.extent[axis];
        box.factor = c.factor;
        EXPECT_EQ(StockRefine::IsRefinable(box), c.refinable);
    }

    StockRefinedBox a = Box(1.0f), b = Box(1.0f);
    EXPECT_EQ(a, b);
    b.group = 1;
    EXPECT_NE(a, b);
    b = a;
    // 0.0f and -0.0f compare equal but differ in their bits, so a hash over raw bytes would give
    // equal boxes different hashes and break lookups in a hash container.
    b.box[0] = -0.0f;
    EXPECT_EQ(a, b);
    EXPECT_EQ(Ardeval::StockRefinedBoxHash()(a), Ardeval::StockRefinedBoxHash()(b));
    // Equality compares the floats as numbers, so a box holding NaN is unequal even to itself and
    // cannot be found again by comparison.
    a.box[2] = nan;
    EXPECT_NE(a, a);

    const StockRefinedBox whole = StockRefine::WholeStockBox();
    EXPECT_EQ(whole.box[0], -1e30f);
    EXPECT_EQ(whole.box[5], 1e30f);
    EXPECT_EQ(whole.factor, 0);
    EXPECT_EQ(whole.group, 0);
}

TEST_F(StockRefineTest, WithoutAWorkerNoLockHoldsAnythingAndOnlyTheTimeIsNoted)
{
    const std::int64_t before = refine->GetLastEngineCallTime();
    // The strict comparison below needs the clock to advance, so the pause spans more than one
    // millisecond.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    StockRefine::ScopedLock call = refine->LockForEngineCall();
    EXPECT_FALSE(call.OwnsLock());
    EXPECT_GT(refine->GetLastEngineCallTime(), before);
    EXPECT_FALSE(refine->LockForRefinement(true).OwnsLock());
    EXPECT_FALSE(refine->LockForRefinementShared(true).OwnsLock());
    EXPECT_FALSE(HeldElsewhere());
    // Unlocking a lock that owns nothing has to be harmless, since engine calls take this path
    // whenever no worker runs.
    call.Unlock();
    EXPECT_EQ(refine->GetState(), State::Stopped);
}

TEST_F(StockRefineTest, NestedEngineCallsOnOneThreadReEnter)
{
    refine->StartAutoRefine(kForever);
    // Without a live worker the locks own nothing, and the ownership checks below would fail for
    // the wrong reason.
    ASSERT_NE(refine->GetState(), State::Stopped);
    {
        StockRefine::ScopedLock outer = refine->LockForEngineCall();
        StockRefine::ScopedLock inner = refine->LockForEngineCall();
        EXPECT_TRUE(outer.OwnsLock());
        EXPECT_TRUE(inner.OwnsLock());
        // Ownership is counted per thread: releasing the inner lock leaves the outer one in force,
        // which the probe confirms from outside.
        inner.Unlock();
        EXPECT_TRUE(HeldElsewhere());
        // The move hands over the hold without releasing it. The moved-from lock must own nothing,
        // or the scope's end would release the same hold twice.
        StockRefine::ScopedLock moved = std::move(outer);
        EXPECT_FALSE(outer.OwnsLock());
        EXPECT_TRUE(moved.OwnsLock());
    }
    EXPECT_FALSE(HeldElsewhere());
}

TEST_F(StockRefineTest, RequestsOfOnlyUnrefinableBoxesStartNoWorker)
{
    StockRefinedBox flat = Box(1.0f);
    flat.box[4] = 0.0f;
    // The request mixes a box without y extent with factors 1 and -1. All of them are filtered
    // out, and the remaining empty list must not be mistaken for an empty request, which means the
    // whole stock.
    refine->StartRefine({flat, Box(1.0f, 1), Box(1.0f, -1)}, 0);
    EXPECT_EQ(refine->GetState(), State::Stopped);
    EXPECT_FALSE(refine->IsRefineRequested());
    refine->Refine({flat});
    EXPECT_EQ(pass->started.load(), 0);
}

TEST_F(StockRefineTest, SuppressRefineIgnoresBothStarts)
{
    UseSettings("SuppressRefine=1\n");
    refine->StartRefine({Box(1.0f)}, 0);
    refine->StartAutoRefine(0);
    EXPECT_EQ(refine->GetState(), State::Stopped);
    EXPECT_FALSE(refine->IsRefineRequested());
    EXPECT_FALSE(refine->IsAutoRefineActive());
}

TEST_F(StockRefineTest, AnEmptyRequestRefinesTheWholeStockAndTheWorkerEnds)
{
    refine->StartRefine({}, 0);
    // A single request leaves the worker nothing more to do, so it ends; once it is stopped, the
    // recorded passes and events no longer change.
    ASSERT_TRUE(WaitFor([&] { return refine->GetState() == State::Stopped; }));
    ASSERT_EQ(pass->Passes().size(), 1u);
    ASSERT_EQ(pass->Passes()[0].size(), 1u);
    EXPECT_EQ(pass->Passes()[0][0], StockRefine::WholeStockBox());
    EXPECT_TRUE(pass->onRefinementThread.load());
    EXPECT_FALSE(refine->IsRefineRequested());
    EXPECT_EQ(notifier->Events(), (std::vector<std::string>{"started(requested)", "completed"}));
}

TEST_F(StockRefineTest, AnEngineCallDuringAPassStopsItAndThePassRunsAgainWhenIdle)
{
    // 400 steps of 5 ms make a pass of about 2 s, so an engine call that had to wait for its end
    // would miss the 75 ms bound by far.
    pass->steps = 400;
    pass->stepMilliseconds = 5;
    refine->StartRefine({Box(1.0f)}, 0);
    ASSERT_TRUE(WaitFor([&] { return pass->running.load(); }));
    EXPECT_EQ(0, refine->GetPauseCount());

    const Clock::time_point before = Clock::now();
    StockRefine::ScopedLock call = refine->LockForEngineCall();
    EXPECT_EQ(1, refine->GetPauseCount());
    // Nested and later calls while no pass runs pause nothing.
    refine->LockForEngineCall().Unlock();
    EXPECT_EQ(1, refine->GetPauseCount());
    const long long waited = MillisecondsSince(before);
    EXPECT_TRUE(call.OwnsLock());
    // 10 ms plus one pass step, with room for a loaded machine.
    EXPECT_LT(waited, 10 + 5 + 60);
    ASSERT_TRUE(WaitFor([&] { return pass->aborted.load() == 1; }));
    EXPECT_TRUE(refine->IsRefineRequested());
    // Shortens the repeat to one step. This is set while the engine call holds the lock, so no
    // pass is using the value.
    pass->steps = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(pass->started.load(), 1); // no pass while the engine call holds the lock
    // Taken before the unlock, so the measured gap can come out longer than the real idle time but
    // not shorter.
    const Clock::time_point released = Clock::now();
    call.Unlock();

    ASSERT_TRUE(WaitFor([&] { return refine->GetState() == State::Stopped; }));
    ASSERT_EQ(pass->started.load(), 2);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(pass->StartTimes()[1] - released).count(),
              StockRefine::kMinimumIdleMilliseconds);
    EXPECT_FALSE(refine->IsRefineRequested());
    // A stop does not consume the request: the same request is announced as started a second time
    // and completes then.
    EXPECT_EQ(notifier->Events(),
              (std::vector<std::string>{"started(requested)", "aborted", "started(requested)", "completed"}));
}

TEST_F(StockRefineTest, AFailingPassSwitchesAllRefinementOff)
{
    pass->failure = [] { throw misc::qnException(0, misc::qnstring(L"broken")); };
    // Both kinds are active, and the request is taken first. Its failure must clear the automatic
    // refinement too, so no "started(auto)" may follow.
    refine->StartAutoRefine(0);
    refine->StartRefine({Box(1.0f)}, 0);
    ASSERT_TRUE(WaitFor([&] { return refine->GetState() == State::Stopped; }));
    EXPECT_FALSE(refine->IsAutoRefineActive());
    EXPECT_FALSE(refine->IsRefineRequested());
    EXPECT_EQ(notifier->Events(), (std::vector<std::string>{"started(requested)", "aborted"}));
}

// Only a failure that is not a stop request is logged, and only with the
// debug messages on.
TEST_F(StockRefineTest, AFailingPassIsLoggedWithItsFullMessage)
{
    struct Case
    {
        const char* settings;
        const wchar_t* message;
        bool logged;
    };
    // The text "aborted" is what marks an exception as a stop request. The third row therefore
    // stays silent although debug messages are on.
    const Case cases[] = {{"ShowDebugMessages=1\n", L"broken", true},
                          {"ShowDebugMessages=0\n", L"broken", false},
                          {"ShowDebugMessages=1\n", L"aborted", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.settings);
        UseSettings(c.settings);
        const std::wstring message = c.message;
        // Has to be set after UseSettings, which made a new double. The message is captured by
        // value because the function outlives this loop round.
        pass->failure = [message] { throw misc::qnException(0, misc::qnstring(message)); };
        settingstest::DebugCapture capture;
        refine->StartRefine({Box(1.0f)}, 0);
        // A real failure ends the worker, but a stop request keeps the refinement alive to try
        // again. The unlogged rows therefore wait for the first two events, a start and an abort,
        // and StopRefine ends any further tries.
        if (c.logged)
            ASSERT_TRUE(WaitFor([&] { return refine->GetState() == State::Stopped; }));
        else
            ASSERT_TRUE(WaitFor([&] { return notifier->Events().size() >= 2; }));
        refine->StopRefine();
        const std::string text = capture.Text();
        EXPECT_EQ(text.find("warning: exception occured: broken") != std::string::npos, c.logged) << text;
        EXPECT_EQ(text.find("warning: exception occured: aborted"), std::string::npos) << text;
    }
}

TEST_F(StockRefineTest, RefineThrowsWhatThePassThrewAfterPuttingBackTheAutomaticRefinement)
{
    refine->StartAutoRefine(kForever);
    struct Case
    {
        const char* name;
        std::function<void()> failure;
        const wchar_t* message;
    };
    const Case cases[] = {
        {"engine exception", [] { throw misc::qnException(7, misc::qnstring(L"broken")); }, L"broken"},
        {"standard exception", [] { throw std::runtime_error("bad input"); }, L"bad input"},
        {"anything else", [] { throw 5; }, L"Unknown error."},
    };
    // Whatever type the pass throws, the caller sees a qnException: an engine message is kept, a
    // standard exception contributes its what() text, and other types get a fixed text. The
    // automatic refinement must be active again in each case.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        pass->failure = c.failure;
        try
        {
            refine->Refine({Box(1.0f)});
            ADD_FAILURE() << "the failure must reach the caller";
        }
        catch (const misc::qnException& error)
        {
            EXPECT_EQ(error.GetMessage(), c.message);
        }
        EXPECT_TRUE(refine->IsAutoRefineActive());
        EXPECT_NE(refine->GetState(), State::Stopped);
    }
    // An empty function makes the double succeed again. A failure in Refine does not stick: the
    // next call runs exactly one pass, with just its own box.
    pass->failure = nullptr;
    const std::size_t before = pass->Passes().size();
    refine->Refine({Box(2.0f)});
    ASSERT_EQ(pass->Passes().size(), before + 1);
    EXPECT_EQ(pass->Passes().back(), (std::vector<StockRefinedBox>{Box(2.0f)}));
}

TEST_F(StockRefineTest, ACompletedRequestDropsItsBoxesEvenWhenRequestedAgainMeanwhile)
{
    pass->Close();
    refine->StartRefine({Box(1.0f)}, 0);
    ASSERT_TRUE(WaitFor([&] { return pass->IsHeldAtGate(); }));
    // Arrives while the first pass is held at the gate with Box(1.0f). When that pass completes,
    // it removes Box(1.0f) from the pending boxes, including this second mention, so the next pass
    // gets Box(2.0f) alone.
    refine->StartRefine({Box(1.0f), Box(2.0f)}, 1);
    pass->Open();
    ASSERT_TRUE(WaitFor([&] { return refine->GetState() == State::Stopped; }));
    const auto passes = pass->Passes();
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0], (std::vector<StockRefinedBox>{Box(1.0f)}));
    EXPECT_EQ(passes[1], (std::vector<StockRefinedBox>{Box(2.0f)}));
}

TEST_F(StockRefineTest, AZeroDelayStartsThePassWithoutTheIdleWait)
{
    UseSettings("RefineDelay=3000\n");
    refine->StartAutoRefine(kForever);
    // Notes an engine call right before the request, so the idle time starts near zero. Waiting
    // for the configured 3000 ms would then miss the 2000 ms limit.
    refine->LockForEngineCall().Unlock();
    const Clock::time_point start = Clock::now();
    refine->StartRefine({Box(1.0f)}, 0);
    ASSERT_TRUE(WaitFor([&] { return pass->completed.load() == 1; }, std::chrono::milliseconds(2000)));
    EXPECT_LT(MillisecondsSince(start), 2000);

    // A positive delay waits for the setting's idle time.
    refine->StartRefine({Box(2.0f)}, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The count of 1 is the first pass: after 200 ms the second request is still waiting out its
    // idle time.
    EXPECT_EQ(pass->started.load(), 1);
}

TEST_F(StockRefineTest, AutomaticPassesFollowEngineActivityAndLayoutChanges)
{
    refine->SetAutoRefineLayout({Box(1.0f)});
    refine->StartAutoRefine(0);
    ASSERT_TRUE(WaitFor([&] { return pass->completed.load() == 1; }));
    EXPECT_EQ(pass->Passes()[0], (std::vector<StockRefinedBox>{Box(1.0f)}));
    // The double counts its pass as completed before the worker notes the time, so the time needs
    // a wait of its own.
    ASSERT_TRUE(WaitFor([&] { return refine->GetLastAutoRefineTime() != StockRefine::kNever; }));
    const std::int64_t done = refine->GetLastAutoRefineTime();

    // No engine call since the last pass: no further pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(pass->started.load(), 1);
    // An equal layout changes nothing.
    refine->SetAutoRefineLayout({Box(1.0f)});
    EXPECT_EQ(refine->GetLastAutoRefineTime(), done);

    // One engine call, even one that changes nothing, is enough to make the stock due for another
    // automatic pass.
    refine->LockForEngineCall().Unlock();
    ASSERT_TRUE(WaitFor([&] { return pass->completed.load() == 2; }));

    // A changed layout forces a pass without engine activity; an empty one is the whole stock.
    refine->SetAutoRefineLayout({});
    EXPECT_EQ(refine->GetLastAutoRefineTime(), StockRefine::kNever);
    ASSERT_TRUE(WaitFor([&] { return pass->completed.load() == 3; }));
    EXPECT_EQ(pass->Passes()[2], (std::vector<StockRefinedBox>{StockRefine::WholeStockBox()}));
    EXPECT_EQ(notifier->Events()[0], "started(auto)");
}

TEST_F(StockRefineTest, StopAutoRefineWaitsForAnAutomaticPassButNotBesideARequest)
{
    pass->steps = 1;
    pass->stepMilliseconds = 300; // a step that does not look at stop requests
    refine->StartAutoRefine(0);
    ASSERT_TRUE(WaitFor([&] { return pass->running.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Clock::time_point start = Clock::now();
    refine->StopAutoRefine();
    // The step lasts 300 ms and about 20 ms have gone by, so a stop that waits for the pass takes
    // roughly 280 ms. One that returned at once would stay far below 100.
    EXPECT_GE(MillisecondsSince(start), 100);
    EXPECT_FALSE(refine->IsAutoRefineActive());
    ASSERT_TRUE(WaitFor([&] { return refine->GetState() == State::Stopped; }));

    refine->StartAutoRefine(kForever);
    refine->StartRefine({Box(1.0f)}, 0);
    ASSERT_TRUE(WaitFor([&] { return pass->running.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    start = Clock::now();
    refine->StopAutoRefine();
    // The running pass now belongs to the request, so stopping the automatic refinement has
    // nothing to wait for, although the same 300 ms step is under way.
    EXPECT_LT(MillisecondsSince(start), 100);
    EXPECT_FALSE(refine->IsAutoRefineActive());
}

TEST_F(StockRefineTest, StopRefineDropsTheRequestAndStopAndLockHolds)
{
    refine->StartRefine({Box(1.0f)}, kForever);
    EXPECT_TRUE(refine->IsRefineRequested());
    refine->StopRefine();
    EXPECT_FALSE(refine->IsRefineRequested());

    refine->StartAutoRefine(kForever);
    refine->StartRefine({Box(1.0f)}, kForever);
    // Combines dropping the request with taking the lock, so no pass can slip in between. The lock
    // is kept in a variable to hold it during the probe below.
    StockRefine::ScopedLock lock = refine->StopAndLock();
    EXPECT_FALSE(refine->IsRefineRequested());
    EXPECT_TRUE(refine->IsAutoRefineActive()); // an automatic refinement only pauses
    EXPECT_TRUE(lock.OwnsLock());
    EXPECT_TRUE(HeldElsewhere());
}

TEST_F(StockRefineTest, TheSavedStateRestoresAndForcesAnAutomaticPass)
{
    refine->StartRefine({Box(1.0f), Box(2.0f)}, kForever);
    refine->SetAutoRefineLayout({Box(3.0f)});
    StockRefine::SavedState saved = refine->GetSavedState();
    EXPECT_TRUE(saved.requestedActive);
    EXPECT_EQ(saved.requestedDelay, kForever);
    EXPECT_EQ(saved.requestedBoxes.size(), 2u);
    EXPECT_FALSE(saved.autoActive);
    // The layout is part of the saved state even though the automatic refinement was not started.
    EXPECT_EQ(saved.autoLayout, (std::vector<StockRefinedBox>{Box(3.0f)}));

    saved.requestedActive = false;
    saved.requestedBoxes.clear();
    saved.autoActive = true;
    saved.autoDelay = 0;
    refine->RestoreSavedState(saved);
    // The restored time of 0 makes the automatic pass due without a preceding engine call. The
    // pass below has the saved layout's box, not the two boxes of the earlier request.
    EXPECT_EQ(refine->GetLastAutoRefineTime(), 0);
    ASSERT_TRUE(WaitFor([&] { return pass->completed.load() == 1; }));
    EXPECT_EQ(pass->Passes()[0], (std::vector<StockRefinedBox>{Box(3.0f)}));
}

TEST_F(StockRefineTest, DestroyingTheRefinementEndsARunningPass)
{
    pass->steps = 100000;
    refine->StartAutoRefine(0);
    ASSERT_TRUE(WaitFor([&] { return pass->running.load(); }));
    // The destructor waits for the worker, so the count can be read right after it. The double is
    // a separate member and outlives the refinement here.
    refine.reset();
    EXPECT_EQ(pass->aborted.load(), 1);
}

TEST_F(StockRefineTest, TheRefinementMarkNotOpenMPDecidesWhatARefinementThreadIs)
{
    EXPECT_FALSE(StockRefineResimulator::IsRefinementThread());
    int inCallerRegion = 0;
    int inMarkedRegion = 0;
#pragma omp parallel num_threads(2) reduction(+ : inCallerRegion, inMarkedRegion)
    {
        inCallerRegion += StockRefineResimulator::IsRefinementThread() ? 1 : 0;
        // The mark belongs to the thread that creates it and lasts for this variable's lifetime.
        // It needs a name: an unnamed temporary would be gone before the next line.
        const StockRefineResimulator::RefinementThreadMark mark;
        inMarkedRegion += StockRefineResimulator::IsRefinementThread() ? 1 : 0;
    }
    EXPECT_EQ(inCallerRegion, 0);
    // With fewer than two OpenMP threads available, the value is compared with itself, so the
    // check holds whatever the region gave.
    EXPECT_EQ(inMarkedRegion, omp_get_max_threads() >= 2 ? 2 : inMarkedRegion);
    EXPECT_FALSE(StockRefineResimulator::IsRefinementThread());
}

TEST_F(StockRefineTest, ACallersOpenMPRegionIsNotAbortedByAStopRequest)
{
    pass->steps = 1;
    pass->stepMilliseconds = 200; // holds the lock past the stop request below
    refine->StartRefine({Box(1.0f)}, 0);
    ASSERT_TRUE(WaitFor([&] { return pass->running.load(); }));
    // The engine call raises the stop request and then blocks until the 200 ms step is over. This
    // leaves a window in which the request is pending and the region below asks for the lock.
    std::thread engineCall([&] { refine->LockForEngineCall().Unlock(); });
    ASSERT_TRUE(WaitFor([&] { return refine->IsAbortRequested(); }));

    int thrown = 0;
    int held = 0;
#pragma omp parallel num_threads(2) reduction(+ : thrown, held)
    {
        // An exception must not leave an OpenMP region, as that would end the program, so each
        // thread catches and counts its own.
        try
        {
            StockRefine::ScopedLock lock = refine->LockForRefinement(true);
            held += lock.OwnsLock() ? 1 : 0;
        }
        catch (const StockRefine::AbortingException&)
        {
            ++thrown;
        }
    }
    engineCall.join();
    // The abort exception is meant for threads carrying the refinement mark. These threads lack it
    // and must simply wait for the lock.
    EXPECT_EQ(thrown, 0);
    EXPECT_GE(held, 1);
}

// A caller blocked for the lock beside a pass gets it at the pass's next
// step, not after the whole pass: the polling pass lets it go first, and
// goes on.
TEST_F(StockRefineTest, ACallerWaitingBesideAPassGetsTheLockBetweenTwoSteps)
{
    pass->steps = 5000;
    pass->stepMilliseconds = 1;
    refine->StartRefine({Box(1.0f)}, 0);
    ASSERT_TRUE(WaitFor([&] { return pass->running.load(); }));
    Clock::duration longest{};
    for (int k = 0; k < 20; ++k)
    {
        const Clock::time_point start = Clock::now();
        // Unlike an engine call, this raises no stop request, so the pass must survive all 20
        // rounds. The lock ends with each round and lets the pass take further steps in between.
        StockRefine::ScopedLock lock = refine->LockForRefinement(true);
        ASSERT_TRUE(lock.OwnsLock());
        longest = std::max(longest, Clock::now() - start);
    }
    EXPECT_LT(longest, std::chrono::milliseconds(500)) << "a pass of 5,000 steps of 1 ms did not let the caller in";
    // The steps alone take at least 5 s, so the pass is still busy after 20 short waits.
    EXPECT_TRUE(pass->running.load()) << "the pass goes on";
    EXPECT_EQ(pass->aborted.load(), 0);
}

TEST_F(StockRefineTest, ThreadsOfAPassShareTheLockAsOneGroup)
{
    pass->steps = 0;
    std::atomic<int> together{0};
    std::atomic<int> most{0};
    pass->work = nullptr;
    // Started just for its live worker, without which the shared locks would own nothing.
    refine->StartAutoRefine(kForever);
    std::thread passThread(
        [&]
        {
#pragma omp parallel num_threads(3)
            {
                // Each thread of the refinement's own region carries the mark.
                const StockRefineResimulator::RefinementThreadMark mark;
                // Declared after the mark, so it is released before the mark ends.
                StockRefine::ScopedLock lock = refine->LockForRefinementShared(true);
                const int now = ++together;
                int seen = most.load();
                // Raises the maximum without a lock: a failed exchange reloads seen, and the loop
                // ends once another thread has stored a value at least as high. With now 2 and
                // most 1, it stores 2.
                while (now > seen && !most.compare_exchange_weak(seen, now))
                {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                // Counted down while the lock is still held, so once the whole group has let go,
                // the engine call must read 0.
                --together;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    StockRefine::ScopedLock call = refine->LockForEngineCall();
    EXPECT_EQ(together.load(), 0); // the group let go as a whole
    call.Unlock();
    passThread.join();
    EXPECT_FALSE(HeldElsewhere());
    if (omp_get_max_threads() >= 3)
    {
        // Two threads at once already prove sharing; asking for all three would depend on how the
        // system schedules them.
        EXPECT_GE(most.load(), 2);
    }
}

// One thread making engine calls that change data while automatic passes
// read and write it under the refinement lock; run under ThreadSanitizer.
TEST_F(StockRefineTest, StressEngineCallsBesideAutomaticRefinement)
{
    // Plain integers on purpose: the refinement lock alone orders the accesses, so a gap in it
    // shows up as a data race or a wrong sum.
    long long shared = 0;
    long long passWrites = 0;
    pass->steps = 20;
    pass->stepMilliseconds = 0;
    pass->work = [&]
    {
        shared += 1;
        ++passWrites;
    };
    refine->StartAutoRefine(0);
    const Clock::time_point start = Clock::now();
    long long calls = 0;
    while (MillisecondsSince(start) < 1000)
    {
        StockRefine::ScopedLock lock = refine->LockForEngineCall();
        shared += 1000;
        ++calls;
        // Released before the pause below, or no pass could run in the idle gap.
        lock.Unlock();
        // Bursts with idle gaps, so passes start and are stopped.
        if (calls % 200 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    // Must come before the sums are read and before the locals go out of scope, because the work
    // function holds references to them.
    refine->StopWorker();
    // A lost update breaks the sum: 3 calls and 5 runs of the work have to give 3005.
    EXPECT_EQ(shared, calls * 1000 + passWrites);
    EXPECT_GT(pass->started.load(), 0);
}
} // namespace
} // namespace stock_refine_test
