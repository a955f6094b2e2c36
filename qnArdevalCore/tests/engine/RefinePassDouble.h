#pragma once
// A refinement pass for tests, run by the re-simulator in place of the real
// one: steps that each take the refinement lock and poll the stop request as
// the real pass does, with a gate to hold a pass at a step, and a failure
// on request. A notifier that writes down what it is told.
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/StockRefineResimulator.h>
#include <qnArdevalCore/engine/qnRefineNotifier.h>

#include <misc/qnException.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace refinetest
{
class PassDouble
{
public:
    explicit PassDouble(Ardeval::StockRefine& refine) : m_refine(refine)
    {
        refine.GetResimulator().SetPassForTesting([this](const std::vector<Ardeval::StockRefinedBox>& boxes,
                                                         ArdevalUtil::RefineNotifier*) { Run(boxes); });
    }

    std::atomic<int> steps{3};
    std::atomic<int> stepMilliseconds{1};
    // Set: the next pass throws this text at its first step.
    std::function<void()> failure;
    // Called under the lock in every step (the work the step protects).
    std::function<void()> work;

    std::atomic<int> started{0};
    std::atomic<int> completed{0};
    std::atomic<int> aborted{0};
    std::atomic<bool> running{false};
    std::atomic<bool> onRefinementThread{false};

    // Holds every pass at its first step, with the lock not held, until Open.
    void Close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gateOpen = false;
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_gateOpen = true;
        }
        m_gate.notify_all();
    }
    bool IsHeldAtGate() const { return m_atGate.load(); }

    std::vector<std::vector<Ardeval::StockRefinedBox>> Passes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_passes;
    }
    std::vector<std::chrono::steady_clock::time_point> StartTimes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_startTimes;
    }

private:
    void Run(const std::vector<Ardeval::StockRefinedBox>& boxes)
    {
        onRefinementThread = Ardeval::StockRefineResimulator::IsRefinementThread();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_passes.push_back(boxes);
            m_startTimes.push_back(std::chrono::steady_clock::now());
        }
        ++started;
        running = true;
        struct Ending
        {
            PassDouble& pass;
            bool done = false;
            ~Ending()
            {
                pass.running = false;
                if (!done)
                    ++pass.aborted;
            }
        } ending{*this};
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_atGate = !m_gateOpen;
            m_gate.wait(lock, [this] { return m_gateOpen; });
            m_atGate = false;
        }
        if (failure)
            failure();
        for (int step = 0; step < steps.load(); ++step)
        {
            Ardeval::StockRefine::ScopedLock lock = m_refine.LockForRefinement(true);
            if (work)
                work();
            std::this_thread::sleep_for(std::chrono::milliseconds(stepMilliseconds.load()));
            lock.Unlock();
            if (m_refine.IsAbortRequested())
                throw Ardeval::StockRefine::AbortingException();
        }
        ending.done = true;
        ++completed;
    }

    Ardeval::StockRefine& m_refine;
    mutable std::mutex m_mutex;
    std::condition_variable m_gate;
    bool m_gateOpen = true;
    std::atomic<bool> m_atGate{false};
    std::vector<std::vector<Ardeval::StockRefinedBox>> m_passes;
    std::vector<std::chrono::steady_clock::time_point> m_startTimes;
};

class RecordingNotifier : public ArdevalUtil::RefineNotifier
{
public:
    void OnRedrawNeeded() override { Add("redraw"); }
    void OnRefineStarted(bool requested) override { Add(requested ? "started(requested)" : "started(auto)"); }
    void OnRefineCompleted() override { Add("completed"); }
    void OnRefineAborted() override { Add("aborted"); }

    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    void Add(const char* event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

inline Ardeval::StockRefinedBox Box(float size, std::int32_t factor = 2, std::int32_t group = 0)
{
    Ardeval::StockRefinedBox box;
    box.box[3] = box.box[4] = box.box[5] = size;
    box.factor = factor;
    box.group = group;
    return box;
}
// Whether done() came true within ten seconds (polled every millisecond).
inline bool WaitFor(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// Starts a pass of 5,000 steps of 1 ms on the refinement; whether it runs.
inline bool StartLongPass(Ardeval::StockRefine& refine, PassDouble& pass)
{
    pass.steps = 5000;
    pass.stepMilliseconds = 1;
    refine.StartRefine({Box(1.0f)}, 0);
    return WaitFor([&] { return pass.running.load(); });
}
} // namespace refinetest
