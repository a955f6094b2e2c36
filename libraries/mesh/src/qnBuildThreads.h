#pragma once
// Threads of a one-off build (the search tree, the calculator's weld): plain
// threads that sleep while they wait, since a build is short and an OpenMP
// team would keep its threads spinning past it. Work is taken in turn, so a
// thread the system holds back takes less. The first failure is thrown once
// every thread ended; threads that cannot be made leave their share to the
// others.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>

namespace distTool
{
namespace detail
{
// The configured count, but no more threads than the processors this process
// may run on: more would only take turns on them.
inline int BuildTeamSize(int configured)
{
    int team = std::max(configured, 1);
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (::sched_getaffinity(0, sizeof(usable), &usable) == 0)
        team = std::min(team, std::max(CPU_COUNT(&usable), 1));
    return team;
}

// The first failure of work run on several threads, kept to be thrown later.
class qnFirstFailure
{
public:
    template <typename Work> void Run(const Work& work)
    {
        if (m_failed.load(std::memory_order_relaxed))
            return;
        try
        {
            work();
        }
        catch (...)
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_failure)
                m_failure = std::current_exception();
            m_failed.store(true, std::memory_order_relaxed);
        }
    }
    bool Failed() const { return m_failed.load(std::memory_order_relaxed); }
    void Rethrow()
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    std::atomic<bool> m_failed{false};
    std::mutex m_lock;
    std::exception_ptr m_failure;
};

// run(worker) for every worker below `threads`: worker 0 on this thread,
// the others on threads of their own; those no thread could be made for run
// here after worker 0.
template <typename Run> void RunOnThreads(int threads, const Run& run)
{
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(std::max(threads, 1)));
    qnFirstFailure failure;
    int made = 1;
    for (; made < threads; ++made)
    {
        try
        {
            const int w = made;
            helpers.emplace_back([&failure, &run, w] { failure.Run([&] { run(w); }); });
        }
        catch (const std::system_error&)
        {
            break;
        }
    }
    failure.Run([&] { run(0); });
    for (int w = made; w < threads; ++w)
        failure.Run([&] { run(w); });
    for (std::thread& helper : helpers)
        helper.join();
    failure.Rethrow();
}

// body(begin, end) over [0, count) in pieces of `piece`.
template <typename Body> void RunInPieces(std::size_t count, int threads, std::size_t piece, const Body& body)
{
    const std::size_t pieces = (count + piece - 1) / piece;
    threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), pieces));
    if (threads <= 1)
    {
        body(0, count);
        return;
    }
    std::atomic<std::size_t> next{0};
    qnFirstFailure failure;
    RunOnThreads(threads,
                 [&](int)
                 {
                     for (std::size_t p = next++; p < pieces && !failure.Failed(); p = next++)
                         failure.Run([&] { body(p * piece, std::min(count, (p + 1) * piece)); });
                 });
    failure.Rethrow();
}

// Jobs that may hand out further jobs, run by a team until none is left;
// the most recent job is taken first, which keeps a thread near its data.
template <typename Job> class qnJobTeam
{
public:
    // run(job, worker) may call Hand from any worker.
    template <typename Run> void RunAll(int threads, Job first, const Run& run)
    {
        m_jobs.push_back(std::move(first));
        RunOnThreads(std::max(threads, 1),
                     [&](int worker)
                     {
                         for (;;)
                         {
                             Job job;
                             {
                                 std::unique_lock<std::mutex> hold(m_lock);
                                 m_wake.wait(hold, [this] { return !m_jobs.empty() || m_busy == 0 || m_stop; });
                                 if (m_jobs.empty() || m_stop)
                                 {
                                     m_wake.notify_all();
                                     return;
                                 }
                                 job = std::move(m_jobs.back());
                                 m_jobs.pop_back();
                                 ++m_busy;
                             }
                             m_failure.Run([&] { run(job, worker); });
                             std::lock_guard<std::mutex> hold(m_lock);
                             --m_busy;
                             m_stop = m_stop || m_failure.Failed();
                             if (m_busy == 0 || m_stop)
                                 m_wake.notify_all();
                         }
                     });
        m_failure.Rethrow();
    }

    void Hand(Job job)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<Job> m_jobs;
    int m_busy = 0;
    bool m_stop = false;
    qnFirstFailure m_failure;
};
} // namespace detail
} // namespace distTool
