// The process-wide refinement job worker: how a pass's tasks are split into
// jobs, in which order the worker serves them, how tasks wait for their
// flat-face neighbours, and how stop requests and the shutdown end them.
#include "engine/EngineTestSupport.h"
#include "simulation/ScopedValue.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/StockRefineResimulator.h>
#include <qnArdevalCore/engine/qnRefineNotifier.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/simulation/StockRefineSelection.h>

#include <misc/qnException.h>
#include <misc/qnThreadParams.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace stock_refine_job_test
{
using Ardeval::RefineStatistics;
using Ardeval::RefineTask;
using Ardeval::StockRefine;
using Ardeval::StockRefinedBox;
using Ardeval::StockRefineResimulator;
using refinetest::ScopedValue;

namespace
{
bool WaitUntil(const std::function<bool()>& condition, double seconds = 5.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

RefineTask Task(std::int32_t x, std::int32_t group, std::int32_t mask = 0)
{
    RefineTask t;
    t.x = x;
    t.boxGroup = group;
    t.flatFaceMask = mask;
    return t;
}

StockRefinedBox SomeBox()
{
    StockRefinedBox b;
    const float box[6] = {0, 0, 0, 1, 1, 1};
    std::copy(box, box + 6, b.box);
    b.factor = 2;
    return b;
}

// The pass steps with the task and the face test of the test.
class StepsDouble final : public StockRefineResimulator::PassSteps
{
public:
    std::vector<RefineTask> SelectTasks(StockRefineResimulator&, const std::vector<StockRefinedBox>&) override
    {
        return {};
    }
    void RunTask(StockRefineResimulator&, const RefineTask& task, bool parallel, RefineStatistics& s) override
    {
        s.taskTime = 1.0f;
        s.triangleCount = 2;
        {
            const std::lock_guard<std::mutex> guard(mutex);
            order.push_back(task.boxGroup * 100 + task.x);
            threads.push_back(std::this_thread::get_id());
            marked = marked && StockRefineResimulator::IsRefinementThread();
            parallelSeen = parallelSeen || parallel;
        }
        if (run)
            run(task);
    }
    bool IsFaceReady(StockRefineResimulator&, const RefineTask& task, std::int32_t direction) override
    {
        ++faceTests;
        return faceReady ? faceReady(task, direction) : true;
    }
    bool IsZoomedIn(StockRefineResimulator&) override { return false; }

    std::vector<int> Order()
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return order;
    }

    std::function<void(const RefineTask&)> run;
    std::function<bool(const RefineTask&, std::int32_t)> faceReady;
    std::atomic<int> faceTests{0};
    std::mutex mutex;
    std::vector<int> order; // group * 100 + x, in the order the tasks ran
    std::vector<std::thread::id> threads;
    bool marked = true;
    bool parallelSeen = false;
};

// The box groups of the tasks of several refinements, in the order they ran.
class GroupOrder
{
public:
    std::function<void(const RefineTask&)> Recorder()
    {
        return [this](const RefineTask& t)
        {
            const std::lock_guard<std::mutex> guard(m_mutex);
            m_groups.push_back(t.boxGroup);
        };
    }
    std::vector<int> Get()
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        return m_groups;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_groups;
};

class ProgressNotifier final : public ArdevalUtil::RefineNotifier
{
public:
    void OnRedrawNeeded() override { ++redraws; }
    void OnRefineStarted(bool) override {}
    void OnRefineCompleted() override {}
    void OnRefineAborted() override {}
    void OnRefineProgress(float fraction) override
    {
        const std::lock_guard<std::mutex> guard(mutex);
        progress.push_back(fraction);
    }
    std::atomic<int> redraws{0};
    std::mutex mutex;
    std::vector<float> progress;
};

// A refinement object without engine and its re-simulator with the double.
struct Refinement
{
    Refinement() { resimulator().SetPassSteps(&steps); }
    StockRefineResimulator& resimulator() { return refine.GetResimulator(); }
    // Runs the tasks as one pass would, on a thread of its own.
    std::thread RunOnThread(std::vector<RefineTask> tasks, std::function<void()> before = {})
    {
        return std::thread(
            [this, tasks, before]() mutable
            {
                if (before)
                    before();
                RefineStatistics s;
                try
                {
                    resimulator().RunTasks(tasks, s);
                }
                catch (const misc::qnException& e)
                {
                    const std::lock_guard<std::mutex> guard(errorMutex);
                    error = e.GetMessage();
                }
            });
    }
    // Every task blocks until released.
    void Block()
    {
        steps.run = [this](const RefineTask&)
        {
            blocked = true;
            EXPECT_TRUE(WaitUntil([this] { return released.load(); }));
        };
    }
    std::wstring Error()
    {
        const std::lock_guard<std::mutex> guard(errorMutex);
        return error;
    }

    StockRefine refine{nullptr};
    StepsDouble steps;
    std::atomic<bool> blocked{false}, released{false};
    std::mutex errorMutex;
    std::wstring error;
};

// After a shutdown the next job starts a new worker.
void ExpectANewJobRuns()
{
    Refinement later;
    std::vector<RefineTask> tasks{Task(0, 1)};
    RefineStatistics s;
    later.resimulator().RunTasks(tasks, s);
    EXPECT_EQ(later.steps.Order(), (std::vector<int>{100}));
}

class RefineJobTest : public ::testing::Test
{
protected:
    void SetUp() override { misc::qnOpenMPParams::initialize(); }
    static bool CanRunParallel() { return misc::qnOpenMPParams::GetThreadCount() >= 2; }
    bool& ParallelRefine() { return Ardeval::qnvEngineDebug::GetInstance()->m_ParallelRefine.value; }
};

TEST_F(RefineJobTest, ASingleTaskWithoutMaskRunsOnTheWorkerAtOnce)
{
    Refinement r;
    std::vector<RefineTask> tasks{Task(0, 1)};
    RefineStatistics s;
    r.resimulator().RunTasks(tasks, s);
    ASSERT_EQ(r.steps.Order(), (std::vector<int>{100}));
    EXPECT_NE(r.steps.threads[0], std::this_thread::get_id());
    EXPECT_TRUE(r.steps.marked) << "the job's threads carry the refinement mark";
    EXPECT_FALSE(StockRefineResimulator::IsRefinementThread()) << "the poster does not";
    EXPECT_EQ(r.steps.faceTests.load(), 0);
    EXPECT_EQ(s.tasksFinished, 1);
    EXPECT_EQ(s.taskTime, 1.0f);
    EXPECT_EQ(s.triangleCount, 2u);
    EXPECT_GE(s.jobTime, 0.0f);
    EXPECT_FALSE(r.resimulator().HasRefinedResults());
}

TEST_F(RefineJobTest, TasksOfAJobHoldTheSharedLockTogetherAndSeeAStopAsAbort)
{
    if (!CanRunParallel())
        GTEST_SKIP() << "needs two OpenMP threads";
    const ScopedValue<bool> parallel(ParallelRefine(), true);
    Refinement r;
    std::atomic<int> holding{0}, heldTogether{0}, aborted{0};
    r.steps.run = [&](const RefineTask&)
    {
        {
            const StockRefine::ScopedLock lock = r.refine.LockForRefinementShared(true);
            ++holding;
            if (WaitUntil([&] { return holding.load() == 2; }))
                ++heldTogether;
        }
        try
        {
            for (;;)
            {
                const StockRefine::ScopedLock lock = r.refine.LockForRefinementShared(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        catch (const StockRefine::AbortingException&)
        {
            ++aborted;
            throw;
        }
    };
    std::atomic<bool> passAborted{false};
    r.resimulator().SetPassForTesting(
        [&](const std::vector<StockRefinedBox>&, ArdevalUtil::RefineNotifier*)
        {
            std::vector<RefineTask> tasks{Task(0, 1), Task(1, 1)};
            RefineStatistics s;
            try
            {
                r.resimulator().RunTasks(tasks, s);
            }
            catch (const StockRefine::AbortingException&)
            {
                passAborted = true;
                throw;
            }
        });
    r.refine.StartRefine({SomeBox()}, 0);
    ASSERT_TRUE(WaitUntil([&] { return heldTogether.load() == 2; }));
    {
        // An engine call asks the pass to stop and gets the lock once the tasks let go.
        const StockRefine::ScopedLock call = r.refine.LockForEngineCall();
        EXPECT_TRUE(WaitUntil([&] { return aborted.load() == 2 && passAborted.load(); }));
        r.refine.StopRefine();
    }
    EXPECT_TRUE(r.steps.parallelSeen);
    EXPECT_TRUE(r.steps.marked);
    EXPECT_NE(r.steps.threads[0], r.steps.threads[1]);
}

TEST_F(RefineJobTest, ATaskWaitsForItsFlatFaceNeighbourInMillisecondSteps)
{
    for (const bool parallelOn : {false, true})
    {
        SCOPED_TRACE(parallelOn);
        if (parallelOn && !CanRunParallel())
            continue;
        const ScopedValue<bool> parallel(ParallelRefine(), parallelOn);
        Refinement r;
        std::atomic<bool> neighbourDone{false};
        // Task 1 (x = 1) faces task 0 along X and comes first in the list.
        r.steps.faceReady = [&](const RefineTask& t, std::int32_t d)
        {
            EXPECT_EQ(t.x, 1);
            EXPECT_EQ(d, 0);
            return neighbourDone.load();
        };
        r.steps.run = [&](const RefineTask& t)
        {
            if (t.x == 0)
            {
                // Parallel: done only once the other thread has looked five
                // times (a loaded machine stretches its millisecond steps);
                // the time-out leaves the check below to fail.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                if (parallelOn)
                    while (r.steps.faceTests.load() < 5 && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                neighbourDone = true;
            }
        };
        std::vector<RefineTask> tasks{Task(1, 1, 1), Task(0, 1)};
        RefineStatistics s;
        r.resimulator().RunTasks(tasks, s);
        EXPECT_EQ(r.steps.Order(), (std::vector<int>{100, 101}));
        EXPECT_EQ(s.tasksFinished, 2);
        if (parallelOn)
            EXPECT_GE(r.steps.faceTests.load(), 5) << "the other thread keeps looking while it waits";
        else
            EXPECT_EQ(r.steps.faceTests.load(), 2);
    }
}

TEST_F(RefineJobTest, SeveralPassesGetAJobPerBoxGroupOnePassMergesThem)
{
    const ScopedValue<bool> parallel(ParallelRefine(), false);
    for (const bool twoPasses : {true, false})
    {
        SCOPED_TRACE(twoPasses);
        Refinement first, other;
        GroupOrder order;
        const auto record = order.Recorder();
        std::atomic<bool> blockerRunning{false};
        first.steps.run = [&](const RefineTask& t)
        {
            record(t);
            if (t.boxGroup != 1)
                return;
            blockerRunning = true;
            EXPECT_TRUE(WaitUntil([] { return StockRefineResimulator::GetWaitingJobCount() == 1; }));
        };
        other.steps.run = record;
        first.resimulator().SetPassForTesting(
            [&](const std::vector<StockRefinedBox>&, ArdevalUtil::RefineNotifier*)
            {
                EXPECT_TRUE(WaitUntil(
                    [&] { return StockRefineResimulator::GetRunningPassCount() == (twoPasses ? 2 : 1); }));
                std::vector<RefineTask> tasks{Task(0, 1), Task(0, 3)};
                RefineStatistics s;
                first.resimulator().RunTasks(tasks, s);
            });
        // Only Resimulate counts as a pass; the other side runs its tasks
        // inside one or, with a single pass, without.
        const auto runOther = [&]
        {
            WaitUntil([&] { return blockerRunning.load(); });
            std::vector<RefineTask> tasks{Task(0, 2)};
            RefineStatistics s;
            other.resimulator().RunTasks(tasks, s);
        };
        other.resimulator().SetPassForTesting(
            [&](const std::vector<StockRefinedBox>&, ArdevalUtil::RefineNotifier*) { runOther(); });
        std::thread a([&] { first.resimulator().Resimulate({}, nullptr); });
        std::thread b(
            [&]
            {
                if (twoPasses)
                    other.resimulator().Resimulate({}, nullptr);
                else
                    runOther();
            });
        a.join();
        b.join();
        // Group 3 waits behind group 2 only when it is a job of its own.
        EXPECT_EQ(order.Get(), twoPasses ? (std::vector<int>{1, 2, 3}) : (std::vector<int>{1, 3, 2}));
        EXPECT_EQ(StockRefineResimulator::GetRunningPassCount(), 0);
    }
}

TEST_F(RefineJobTest, WaitingJobsAreServedInAscendingBoxGroupOrder)
{
    const ScopedValue<bool> parallel(ParallelRefine(), false);
    Refinement blocker, high, low;
    GroupOrder order;
    const auto record = order.Recorder();
    std::atomic<bool> blockerRunning{false};
    blocker.steps.run = [&](const RefineTask& t)
    {
        record(t);
        blockerRunning = true;
        EXPECT_TRUE(WaitUntil([] { return StockRefineResimulator::GetWaitingJobCount() == 2; }));
    };
    high.steps.run = record;
    low.steps.run = record;
    std::thread a = blocker.RunOnThread({Task(0, 9)});
    ASSERT_TRUE(WaitUntil([&] { return blockerRunning.load(); }));
    std::thread b = high.RunOnThread({Task(0, 5)});
    ASSERT_TRUE(WaitUntil([] { return StockRefineResimulator::GetWaitingJobCount() == 1; }));
    std::thread c = low.RunOnThread({Task(0, 3)});
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(order.Get(), (std::vector<int>{9, 3, 5})) << "a later poster with a lower group goes first";
}

TEST_F(RefineJobTest, AnAbortWhileTheJobWaitsRemovesItUnrun)
{
    const ScopedValue<bool> parallel(ParallelRefine(), false);
    Refinement blocker, waiting;
    blocker.Block();
    std::atomic<bool> passEnded{false};
    std::wstring passError;
    waiting.resimulator().SetPassForTesting(
        [&](const std::vector<StockRefinedBox>&, ArdevalUtil::RefineNotifier*)
        {
            std::vector<RefineTask> tasks{Task(0, 1)};
            RefineStatistics s;
            try
            {
                waiting.resimulator().RunTasks(tasks, s);
            }
            catch (const StockRefine::AbortingException& e)
            {
                passError = e.GetMessage();
            }
            passEnded = true;
        });
    std::thread a = blocker.RunOnThread({Task(0, 0)});
    ASSERT_TRUE(WaitUntil([&] { return blocker.blocked.load(); }));
    waiting.refine.StartRefine({SomeBox()}, 0);
    ASSERT_TRUE(WaitUntil([] { return StockRefineResimulator::GetWaitingJobCount() == 1; }));
    waiting.refine.StopRefine();
    ASSERT_TRUE(WaitUntil([&] { return passEnded.load(); }));
    EXPECT_EQ(passError, L"aborted");
    EXPECT_EQ(StockRefineResimulator::GetWaitingJobCount(), 0);
    blocker.released = true;
    a.join();
    EXPECT_TRUE(waiting.steps.Order().empty()) << "the withdrawn job never ran";
}

TEST_F(RefineJobTest, AFailingTaskEndsItsJobAndTheRunWithItsException)
{
    const ScopedValue<bool> parallel(ParallelRefine(), false);
    const struct
    {
        std::function<void()> fail;
        std::wstring message;
    } cases[] = {
        {[] { throw misc::qnException(0, misc::qnstring(L"task failed")); }, L"task failed"},
        {[] { throw std::runtime_error("std failure"); }, L"std failure"},
        {[] { throw 7; }, L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.message.begin(), c.message.end()));
        Refinement r;
        r.steps.run = [&](const RefineTask& t)
        {
            if (t.x == 1)
                c.fail();
        };
        // Three groups and a flat face: the second group is a job of its own.
        std::vector<RefineTask> tasks{Task(0, 1), Task(1, 1, 1), Task(2, 2), Task(3, 3)};
        RefineStatistics s;
        std::wstring error = L"<none>";
        try
        {
            r.resimulator().RunTasks(tasks, s);
        }
        catch (const misc::qnException& e)
        {
            error = e.GetMessage();
        }
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(r.steps.Order(), (std::vector<int>{100, 101})) << "no further job is posted";
    }
    // An abort raised by a task keeps its type through the job.
    Refinement r;
    r.steps.run = [](const RefineTask&) { throw StockRefine::AbortingException(); };
    std::vector<RefineTask> tasks{Task(0, 1)};
    RefineStatistics s;
    EXPECT_THROW(r.resimulator().RunTasks(tasks, s), StockRefine::AbortingException);
}

TEST_F(RefineJobTest, ProgressAndTheEarlyRedrawOfACompleteBoxGroup)
{
    const ScopedValue<bool> parallel(ParallelRefine(), false);
    Refinement r;
    ProgressNotifier notifier;
    std::atomic<bool> redrawAskedBeforeLastGroup{false};
    r.steps.run = [&](const RefineTask& t)
    {
        if (t.boxGroup == 2)
            redrawAskedBeforeLastGroup = notifier.redraws.load() == 1;
    };
    r.resimulator().SetPassForTesting(
        [&](const std::vector<StockRefinedBox>&, ArdevalUtil::RefineNotifier*)
        {
            std::vector<RefineTask> tasks{Task(0, 1), Task(1, 1), Task(2, 2), Task(3, 2)};
            tasks[3].flag = false;
            RefineStatistics s;
            r.resimulator().RunTasks(tasks, s);
            EXPECT_EQ(s.tasksFinished, 4);
            EXPECT_EQ(s.flaggedTasksFinished, 3);
            EXPECT_EQ(s.triangleCount, 8u);
        });
    // The pass double runs on this thread; the notifier comes with the pass.
    r.resimulator().Resimulate({}, &notifier);
    EXPECT_EQ(notifier.redraws.load(), 1) << "only the group before the last one asks for a redraw";
    EXPECT_TRUE(redrawAskedBeforeLastGroup.load());
    EXPECT_EQ(notifier.progress, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_FALSE(r.resimulator().HasRefinedResults()) << "no task stored a result";
}

TEST_F(RefineJobTest, ShutdownFinishesTheRunningJobAndFailsTheWaitingOnes)
{
    const ScopedValue<bool> parallel(ParallelRefine(), false);
    Refinement running, waiting;
    running.Block();
    std::thread a = running.RunOnThread({Task(0, 1)});
    ASSERT_TRUE(WaitUntil([&] { return running.blocked.load(); }));
    std::thread b = waiting.RunOnThread({Task(0, 2)});
    ASSERT_TRUE(WaitUntil([] { return StockRefineResimulator::GetWaitingJobCount() == 1; }));
    std::atomic<bool> shutDown{false};
    std::thread stopper(
        [&]
        {
            StockRefineResimulator::ShutdownJobWorker();
            shutDown = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(shutDown.load()) << "the running job is finished first";
    running.released = true;
    stopper.join();
    a.join();
    b.join();
    EXPECT_EQ(running.Error(), L"");
    EXPECT_EQ(running.steps.Order(), (std::vector<int>{100}));
    EXPECT_EQ(waiting.Error(),
              L"Ardeval::StockRefineResimulator::CommonRefinedSubVolumesResimulation::PostJob: "
              L"The refinement job worker has been shut down.");
    EXPECT_TRUE(waiting.steps.Order().empty());
    ExpectANewJobRuns();
}
} // namespace

namespace
{
class RefineJobEngineTest : public enginetest::EngineTest
{
};

TEST_F(RefineJobEngineTest, DestroyingBothEnginesWhileTheirPassesRunEndsEverythingCleanly)
{
    const ScopedValue<bool> parallel(Ardeval::qnvEngineDebug::GetInstance()->m_ParallelRefine.value, false);
    std::unique_ptr<Ardeval::qnvEngine> engines[2] = {std::make_unique<Ardeval::qnvEngine>(),
                                                      std::make_unique<Ardeval::qnvEngine>()};
    StepsDouble steps[2];
    std::atomic<int> started{0}, aborted{0}, passesEnded{0};
    for (int i = 0; i < 2; ++i)
    {
        StockRefine& refine = *engines[i]->GetStockRefine();
        steps[i].run = [&refine, &started, &aborted](const RefineTask&)
        {
            ++started;
            try
            {
                for (;;)
                {
                    const StockRefine::ScopedLock lock = refine.LockForRefinementShared(true);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            catch (const StockRefine::AbortingException&)
            {
                ++aborted;
                throw;
            }
        };
        StockRefineResimulator& resimulator = refine.GetResimulator();
        resimulator.SetPassSteps(&steps[i]);
        resimulator.SetPassForTesting(
            [&resimulator, &passesEnded](const std::vector<StockRefinedBox>&, ArdevalUtil::RefineNotifier*)
            {
                struct Ended
                {
                    std::atomic<int>& n;
                    ~Ended() { ++n; }
                } const ended{passesEnded};
                std::vector<RefineTask> tasks{Task(0, 1)};
                RefineStatistics s;
                resimulator.RunTasks(tasks, s);
            });
        refine.StartRefine({SomeBox()}, 0);
    }
    // One job runs, the other waits for the single worker.
    ASSERT_TRUE(
        WaitUntil([&] { return started.load() == 1 && StockRefineResimulator::GetWaitingJobCount() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    engines[0].reset();
    engines[1].reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_GE(passesEnded.load(), 2) << "an aborted pass may have started again before its engine went";
    EXPECT_EQ(StockRefineResimulator::GetRunningPassCount(), 0);
    EXPECT_EQ(aborted.load(), started.load()) << "every task that ran gave way";
    EXPECT_EQ(StockRefineResimulator::GetWaitingJobCount(), 0);
    StockRefineResimulator::ShutdownJobWorker();
    ExpectANewJobRuns();
}
} // namespace
} // namespace stock_refine_job_test
