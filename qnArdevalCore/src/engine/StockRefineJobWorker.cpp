// The process-wide refinement job worker. Passes post one job at a time and
// wait for it; the worker runs each job as an OpenMP loop over its tasks.
//
// Stopping is cooperative: ShutdownJobWorker (also run at exit, before the
// static owner goes) sets the stop flag, wakes the worker and joins it after
// the job it runs; jobs still waiting fail, so no poster waits for them. No
// thread is ever killed.
#include <qnArdevalCore/engine/StockRefineResimulator.h>
#include <qnArdevalCore/simulation/qnvThreadCounts.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnRefineNotifier.h>
#include <qnArdevalCore/simulation/StockRefineSelection.h>

#include <misc/qnException.h>
#include <misc/qnThreadParams.h>

#include <omp.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace Ardeval
{
// Lives on the stack of PostJob, while the map and the worker hold bare pointers to it; PostJob
// therefore must not return while the job can still be taken or is running. first and last are
// inclusive, so the default -1 means no tasks. exception is set before state becomes kDone, which
// publishes it.
struct StockRefineResimulator::RefineJob
{
    enum State : std::int32_t
    {
        kWaiting = 0,
        kRunning = 1,
        kDone = 2
    };

    StockRefineResimulator* resimulator = nullptr;
    std::vector<RefineTask>* tasks = nullptr;
    std::int32_t first = 0;
    std::int32_t last = -1;
    RefineStatistics* statistics = nullptr;
    misc::qnAutoPointer<misc::qnException> exception;
    std::atomic<std::int32_t> state{kWaiting};
};

// One thread that serves the jobs of all passes, one at a time. jobs is ordered by box group, so
// the lowest waiting group is taken first, and taking a job leaves its entry in the map; the state
// tells waiting jobs from taken ones.
class StockRefineResimulator::CommonRefinedSubVolumesResimulation
{
public:
    enum StopState : std::int32_t
    {
        kRunning = 0,
        kStopRequested = 1,
        kStopped = 2
    };

    CommonRefinedSubVolumesResimulation() : thread([this] { WorkerLoop(); }) {}
    ~CommonRefinedSubVolumesResimulation() { Stop(); }
    CommonRefinedSubVolumesResimulation(const CommonRefinedSubVolumesResimulation&) = delete;
    CommonRefinedSubVolumesResimulation& operator=(const CommonRefinedSubVolumesResimulation&) = delete;

    // The worker, made and started on first use.
    static std::shared_ptr<CommonRefinedSubVolumesResimulation> Instance();

    void Post(RefineJob& job);
    // Takes the job out of the map unless the worker has taken it.
    void Withdraw(RefineJob& job);
    // Waits up to the time for the job to leave `state`.
    void WaitWhile(const RefineJob& job, std::int32_t state, std::chrono::milliseconds time);
    void Stop();
    std::int32_t CountWaiting();

    void WorkerLoop();
    static void RunJob(StockRefineResimulator& resimulator, std::vector<RefineTask>& tasks,
                       std::int32_t first, std::int32_t last, RefineStatistics& statistics);

private:
    RefineJob* TakeNextJob();
    void Finish(RefineJob& job);

    std::atomic<std::int32_t> stopState{kRunning};
    std::multimap<std::int32_t, RefineJob*> jobs;
    std::mutex jobsMutex;
    // Wakes the worker on a new job or a stop, and posters on a finished job.
    std::condition_variable workerWake;
    std::condition_variable jobChanged;
    // Declared last: the thread starts in the constructor and uses the members above at once, so
    // they must be constructed before it.
    std::thread thread;
};

using Common = StockRefineResimulator::CommonRefinedSubVolumesResimulation;

namespace
{
std::mutex& InstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Held by the process-wide pointer; a poster keeps its own reference while it waits.
std::shared_ptr<Common>& InstanceSlot()
{
    static std::shared_ptr<Common> slot;
    return slot;
}

void ShutdownAtExit()
{
    StockRefineResimulator::ShutdownJobWorker();
}

// To be called inside a catch block, since a bare throw without a current exception ends the
// process. The text of a standard exception is widened char by char.
misc::qnAutoPointer<misc::qnException> CloneCurrentException()
{
    try
    {
        throw;
    }
    catch (const misc::qnException& e)
    {
        return e.Clone();
    }
    catch (const std::exception& e)
    {
        const char* what = e.what();
        return misc::qnAutoPointer<misc::qnException>(
            new misc::qnException(0, misc::qnstring(std::wstring(what, what + std::strlen(what)))));
    }
    catch (...)
    {
        return misc::qnAutoPointer<misc::qnException>(new misc::qnException(0, misc::qnstring(L"")));
    }
}

[[noreturn]] void RaiseShutDown()
{
    throw misc::qnException(
        0, misc::MakeErrorMessage(
               "Ardeval::StockRefineResimulator::CommonRefinedSubVolumesResimulation::PostJob",
               L"The refinement job worker has been shut down."));
}

// The first exception of any thread of the job's loop.
class JobExceptionHolder
{
public:
    void StoreCurrent()
    {
        misc::qnAutoPointer<misc::qnException> e = CloneCurrentException();
        const std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_exception)
        {
            m_exception = e;
            m_failed.store(true);
        }
    }
    bool HasFailed() const { return m_failed.load(); }
    // Takes no lock, so it may be called just after all loop threads have ended.
    void RethrowIfAny()
    {
        if (m_exception)
            m_exception->Throw();
    }

private:
    std::mutex m_mutex;
    misc::qnAutoPointer<misc::qnException> m_exception;
    std::atomic<bool> m_failed{false};
};

bool IsMultipleOf(std::int64_t value, std::int64_t step)
{
    return value % step == 0;
}
} // namespace

// jobTime and the finished-task counters are left out because RunJob counts those itself.
void RefineStatistics::AddTaskFigures(const RefineStatistics& task)
{
    taskTime += task.taskTime;
    stockInitTime += task.stockInitTime;
    movesPrepareTime += task.movesPrepareTime;
    recutTime += task.recutTime;
    deviationTime += task.deviationTime;
    redrawTime += task.redrawTime;
    collectorTime += task.collectorTime;
    triangleCount += task.triangleCount;
    edgeCount += task.edgeCount;
}

std::shared_ptr<Common> Common::Instance()
{
    const std::lock_guard<std::mutex> guard(InstanceMutex());
    std::shared_ptr<Common>& slot = InstanceSlot();
    // After a shutdown the slot is empty, so the next use starts a new worker, while the exit
    // handler stays registered once.
    if (!slot)
    {
        static bool registered = false;
        slot = std::make_shared<Common>();
        // Registered after the slot was made, so it runs before the slot goes.
        if (!registered)
        {
            registered = true;
            std::atexit(ShutdownAtExit);
        }
    }
    return slot;
}

void StockRefineResimulator::ShutdownJobWorker()
{
    std::shared_ptr<Common> worker;
    {
        // The slot is emptied under the mutex but stopped outside it, because Stop may wait for a
        // long job and would otherwise block Instance and GetWaitingJobCount.
        const std::lock_guard<std::mutex> guard(InstanceMutex());
        worker.swap(InstanceSlot());
    }
    if (worker)
        worker->Stop();
}

std::int32_t StockRefineResimulator::GetWaitingJobCount()
{
    std::shared_ptr<Common> worker;
    {
        const std::lock_guard<std::mutex> guard(InstanceMutex());
        worker = InstanceSlot();
    }
    return worker ? worker->CountWaiting() : 0;
}

void Common::Post(RefineJob& job)
{
    {
        // Stop changes stopState under the same mutex, so a job either gets in before that and is
        // run or failed, or Post throws; none is left waiting for a stopped worker.
        const std::lock_guard<std::mutex> guard(jobsMutex);
        if (stopState.load() != kRunning)
            RaiseShutDown();
        jobs.emplace((*job.tasks)[std::size_t(job.last)].boxGroup, &job);
    }
    workerWake.notify_one();
}

void Common::Withdraw(RefineJob& job)
{
    const std::lock_guard<std::mutex> guard(jobsMutex);
    const std::int32_t key = (*job.tasks)[std::size_t(job.last)].boxGroup;
    const auto range = jobs.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == &job)
        {
            jobs.erase(it);
            break;
        }
}

void Common::WaitWhile(const RefineJob& job, std::int32_t state, std::chrono::milliseconds time)
{
    std::unique_lock<std::mutex> lock(jobsMutex);
    jobChanged.wait_for(lock, time, [&] { return job.state.load() != state; });
}

void Common::Stop()
{
    {
        const std::lock_guard<std::mutex> guard(jobsMutex);
        std::int32_t running = kRunning;
        stopState.compare_exchange_strong(running, kStopRequested);
    }
    workerWake.notify_all();
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
    // Jobs that were still waiting fail; their posters see it at once.
    std::multimap<std::int32_t, RefineJob*> left;
    {
        const std::lock_guard<std::mutex> guard(jobsMutex);
        left.swap(jobs);
        for (auto& entry : left)
        {
            RefineJob& job = *entry.second;
            // Finished jobs that their posters have not withdrawn yet may still be listed and keep
            // their outcome.
            if (job.state.load() != RefineJob::kWaiting)
                continue;
            try
            {
                RaiseShutDown();
            }
            catch (const misc::qnException& e)
            {
                job.exception = e.Clone();
            }
            job.state.store(RefineJob::kDone);
        }
    }
    jobChanged.notify_all();
}

std::int32_t Common::CountWaiting()
{
    const std::lock_guard<std::mutex> guard(jobsMutex);
    std::int32_t n = 0;
    for (const auto& entry : jobs)
        n += entry.second->state.load() == RefineJob::kWaiting ? 1 : 0;
    return n;
}

// Returns null on a stop even if jobs are waiting; Stop fails those afterwards.
StockRefineResimulator::RefineJob* Common::TakeNextJob()
{
    std::unique_lock<std::mutex> lock(jobsMutex);
    for (;;)
    {
        if (stopState.load() != kRunning)
            return nullptr;
        for (auto& entry : jobs)
        {
            // Set anew for each entry, because a failed exchange overwrites it with the state it
            // found.
            std::int32_t waiting = RefineJob::kWaiting;
            if (entry.second->state.compare_exchange_strong(waiting, RefineJob::kRunning))
                return entry.second;
        }
        // Posting wakes the worker; the time-out keeps the original 5 ms look.
        workerWake.wait_for(lock, std::chrono::milliseconds(5));
    }
}

void Common::Finish(RefineJob& job)
{
    {
        const std::lock_guard<std::mutex> guard(jobsMutex);
        // Written under the mutex so that a poster between its check and its wait cannot miss the
        // wake-up. The job must not be touched after this, as its poster may return and destroy
        // it.
        job.state.store(RefineJob::kDone);
    }
    jobChanged.notify_all();
}

void Common::WorkerLoop()
{
    const StockRefineResimulator::RefinementThreadMark mark;
    while (stopState.load() == kRunning)
    {
        RefineJob* job = TakeNextJob();
        if (job == nullptr)
            break;
        try
        {
            RunJob(*job->resimulator, *job->tasks, job->first, job->last, *job->statistics);
        }
        catch (...)
        {
            job->exception = CloneCurrentException();
        }
        Finish(*job);
    }
    stopState.store(kStopped);
}

// Blocks until the job has run or failed. An abort can pull a job out while it waits; once it runs
// it is waited for, because it uses this stack frame, and its threads notice the abort themselves
// in LockForRefinementShared.
void StockRefineResimulator::PostJob(std::vector<RefineTask>& tasks, std::int32_t first, std::int32_t last,
                                     RefineStatistics& statistics)
{
    RefineJob job;
    job.resimulator = this;
    job.tasks = &tasks;
    job.first = first;
    job.last = last;
    job.statistics = &statistics;

    // A reference of its own keeps the worker alive while this job is in it.
    const std::shared_ptr<Common> worker = Common::Instance();
    worker->Post(job);
    bool aborted = false;
    while (job.state.load() == RefineJob::kWaiting)
    {
        if (m_owner->IsAbortRequested())
        {
            aborted = true;
            break;
        }
        // Neither an abort nor the step to kRunning signals jobChanged, so the short time-out is
        // what notices them.
        worker->WaitWhile(job, RefineJob::kWaiting, std::chrono::milliseconds(1));
    }
    // The worker may take the job between the last check and this call, so the state is read once
    // more below.
    worker->Withdraw(job);
    while (job.state.load() == RefineJob::kRunning)
        worker->WaitWhile(job, RefineJob::kRunning, std::chrono::milliseconds(10));

    if (job.exception)
        job.exception->Throw();
    if (aborted || m_owner->IsAbortRequested())
        throw StockRefine::AbortingException();
}

// Cuts the list into jobs at changes of box group. With several passes running, each change is a
// cut; with one, groups are joined until a task with a flat face turns up. Groups 0 0 1 1 2 with
// flatFaceMask set on the second task alone give the ranges 0 to 1 and 2 to 4.
void StockRefineResimulator::RunTasks(std::vector<RefineTask>& tasks, RefineStatistics& statistics)
{
    if (m_notifier != nullptr)
        m_notifier->OnRefineProgress(0.0f);
    misc::qnAutoPointer<misc::qnException> failure;
    const std::int32_t count = std::int32_t(tasks.size());
    std::int32_t a = 0;
    while (a < count)
    {
        // Read again for each job, as other passes may come and go; jobs of one group each let the
        // worker take another pass's job in between.
        const bool severalPasses = GetRunningPassCount() > 1;
        bool dependent = false;
        std::int32_t c = a;
        while (c + 1 < count)
        {
            if (tasks[std::size_t(c)].flatFaceMask != 0)
                dependent = true;
            if (tasks[std::size_t(c + 1)].boxGroup != tasks[std::size_t(c)].boxGroup &&
                (severalPasses || dependent))
                break;
            ++c;
        }
        try
        {
            PostJob(tasks, a, c, statistics);
        }
        catch (const misc::qnException& e)
        {
            failure = e.Clone();
            break;
        }
        a = c + 1;
    }
    // Done before rethrowing, so that results finished ahead of a failure or abort can still be
    // applied.
    m_hasRefinedResults.store(m_resultsPending.load() != 0);
    if (failure)
        failure->Throw();
}

void StockRefineResimulator::BeginRunningJob(const std::vector<RefineTask>& tasks, std::int32_t first,
                                             std::int32_t last)
{
    const std::lock_guard<std::mutex> guard(m_jobMutex);
    m_jobTasks = &tasks;
    m_jobFirst = first;
    m_jobLast = last;
    m_finishedTasks.clear();
}

void StockRefineResimulator::MarkRunningTaskFinished(const RefineTask& task)
{
    const std::lock_guard<std::mutex> guard(m_jobMutex);
    // Identified by cell and factor, as indices change when RunJob swaps tasks.
    m_finishedTasks.insert({task.x, task.y, task.z, task.factor});
}

void StockRefineResimulator::EndRunningJob()
{
    const std::lock_guard<std::mutex> guard(m_jobMutex);
    m_jobTasks = nullptr;
    m_finishedTasks.clear();
}

// True for tasks still to be taken and for those being run. The scan is linear in the job's range;
// outside a job the answer is false.
bool StockRefineResimulator::IsUnfinishedTaskOfRunningJob(const std::array<std::int32_t, 3>& cell,
                                                          std::int32_t factor) const
{
    const std::lock_guard<std::mutex> guard(m_jobMutex);
    if (m_jobTasks == nullptr || m_finishedTasks.count({cell[0], cell[1], cell[2], factor}) != 0)
        return false;
    for (std::int32_t i = m_jobFirst; i <= m_jobLast && i < std::int32_t(m_jobTasks->size()); ++i)
    {
        const RefineTask& t = (*m_jobTasks)[std::size_t(i)];
        if (t.x == cell[0] && t.y == cell[1] && t.z == cell[2] && t.factor == factor)
            return true;
    }
    return false;
}

void Common::RunJob(StockRefineResimulator& resimulator, std::vector<RefineTask>& tasks, std::int32_t first,
                    std::int32_t last, RefineStatistics& statistics)
{
    const auto start = std::chrono::steady_clock::now();
    std::map<std::int32_t, std::int32_t> groupCounts;
    for (std::int32_t i = first; i <= last; ++i)
        ++groupCounts[tasks[std::size_t(i)].boxGroup];
    std::int64_t flaggedTotal = 0;
    // Counted over the whole list, not the job, because the progress counters run on across all
    // jobs of the pass.
    for (const RefineTask& t : tasks)
        flaggedTotal += t.flag ? 1 : 0;
    const std::int64_t total = std::int64_t(tasks.size());
    // 25000 tasks give a step of 25, and 450 flagged ones a step of 4. The lower bound of 1
    // prevents a modulo by zero for short lists.
    const std::int64_t step1 = std::max<std::int64_t>(1, total / 1000);
    const std::int64_t step2 = std::max<std::int64_t>(1, flaggedTotal / 100);
    const std::int32_t lastGroup = tasks.empty() ? 0 : tasks.back().boxGroup;

    std::int32_t threadCount = 1;
    if (!omp_in_parallel() && qnvEngineDebug::GetInstance()->m_ParallelRefine.value)
    {
        threadCount = GetConfiguredThreadCount();
    }
    const bool parallel = threadCount > 1;

    StockRefine& owner = *resimulator.GetOwner();
    PassSteps& steps = resimulator.GetPassSteps();
    resimulator.BeginRunningJob(tasks, first, last);
    // A destructor ends the job's registration on every way out, so m_jobTasks does not outlive
    // the call.
    struct EndJob
    {
        StockRefineResimulator& resimulator;
        ~EndJob() { resimulator.EndRunningJob(); }
    } endJob{resimulator};
    ArdevalUtil::RefineNotifier* notifier = resimulator.GetNotifier();
    std::int32_t next = first;
    std::mutex nextMutex, groupMutex, progressMutex;
    JobExceptionHolder failure;

    const auto loop = [&]
    {
        // OpenMP threads need not be the worker thread, so each sets its own mark; without it
        // LockForRefinementShared would block for an exclusive lock and not throw on an abort.
        const RefinementThreadMark mark;
        const qnThreadPriorityGuard priority(true);
        while (!failure.HasFailed())
        {
            // An exception must not leave an OpenMP region. It is stored instead, and HasFailed
            // then ends the loop of each thread after its current task.
            try
            {
                RefineTask task;
                {
                    std::unique_lock<std::mutex> nextLock(nextMutex);
                    if (next > last)
                        return;
                    bool found = false;
                    {
                        StockRefine::ScopedLock lock = owner.LockForRefinementShared(true);
                        for (std::int32_t i = next; i <= last && !found; ++i)
                        {
                            const RefineTask& candidate = tasks[std::size_t(i)];
                            bool ready = true;
                            // Bit d of the mask asks for face d: a mask of 5 checks d = 0 and d =
                            // 2.
                            for (std::int32_t d = 0; d < 3 && ready; ++d)
                                if ((candidate.flatFaceMask & (1 << d)) != 0)
                                    ready = steps.IsFaceReady(resimulator, candidate, d);
                            if (ready)
                            {
                                // Everything before next has been handed out. With next at 4 and
                                // the first ready task at 6, the two trade places, next becomes 5,
                                // and the skipped task is looked at again from slot 6.
                                std::swap(tasks[std::size_t(i)], tasks[std::size_t(next)]);
                                task = tasks[std::size_t(next)];
                                ++next;
                                found = true;
                            }
                        }
                    }
                    if (!found)
                    {
                        // nextMutex stays held during the sleep, so one thread polls for all;
                        // running tasks do not need it to finish.
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        continue;
                    }
                }

                RefineStatistics local;
                steps.RunTask(resimulator, task, parallel, local);
                // Not reached if RunTask throws, so a failed task stays unfinished for
                // IsUnfinishedTaskOfRunningJob.
                resimulator.MarkRunningTaskFinished(task);
#pragma omp critical(qnStockRefineStatistics)
                statistics.AddTaskFigures(local);

                bool redraw = false;
                {
                    const std::lock_guard<std::mutex> guard(groupMutex);
                    // The decrement comes first so that it happens for each finished task whatever
                    // the other conditions say. The last group is left out because RunPass asks
                    // for a redraw at the end, and with the flag already set no second redraw is
                    // requested.
                    if (--groupCounts[task.boxGroup] == 0 && notifier != nullptr &&
                        task.boxGroup != lastGroup && !resimulator.m_hasRefinedResults.load())
                    {
                        resimulator.m_hasRefinedResults.store(true);
                        redraw = true;
                    }
                }
                if (redraw)
                    notifier->OnRedrawNeeded();

                // Held during the notification, so reports of a job come one at a time with rising
                // values.
                const std::lock_guard<std::mutex> guard(progressMutex);
                const std::int64_t finished = ++statistics.tasksFinished;
                bool report = IsMultipleOf(finished, step1);
                // The increment stands left of the ||, so flagged tasks are counted even when a
                // report is already due.
                if (task.flag)
                    report = IsMultipleOf(++statistics.flaggedTasksFinished, step2) || report;
                if (report && notifier != nullptr)
                    notifier->OnRefineProgress(float(finished) / float(total));
            }
            catch (...)
            {
                failure.StoreCurrent();
            }
        }
    };

    if (parallel)
    {
#pragma omp parallel num_threads(threadCount)
        loop();
    }
    else
        loop();

    statistics.jobTime += std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    failure.RethrowIfAny();
}
} // namespace Ardeval
