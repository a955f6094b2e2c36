/*
 * Moves the destruction of handed-over items onto one detached thread. Items reach it through a
 * mutex-guarded queue; an open Batch on the calling thread holds them back until it ends. Two
 * counters under the same lock let a caller wait for what was queued so far.
 */
#include <qnArdevalCore/stock/qnvBackgroundRelease.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace Ardeval
{
struct qnvBackgroundRelease::State
{
    std::mutex lock;
    std::condition_variable posted;
    std::condition_variable freed;
    std::deque<std::unique_ptr<Item>> waiting;
    bool started = false;
    // Both counters change only under the lock and only grow; handedOver minus done is what is
    // still queued or being freed.
    std::uint64_t handedOver = 0;
    std::uint64_t done = 0;
};

qnvBackgroundRelease::State& qnvBackgroundRelease::TheState()
{
    // Never destroyed: the thread may still be freeing while the process exits.
    static State* state = new State();
    return *state;
}

void qnvBackgroundRelease::Run(State& state)
{
    std::unique_lock<std::mutex> hold(state.lock);
    for (;;)
    {
        state.posted.wait(hold, [&] { return !state.waiting.empty(); });
        std::unique_ptr<Item> item = std::move(state.waiting.front());
        state.waiting.pop_front();
        // The item is destroyed without the lock, so a long free doesn't block threads that post.
        // done is raised only afterwards, so a waiter never sees an item counted that still
        // exists.
        hold.unlock();
        item.reset();
        hold.lock();
        ++state.done;
        state.freed.notify_all();
    }
}

namespace
{
thread_local qnvBackgroundRelease::Batch* t_batch = nullptr;
} // namespace

qnvBackgroundRelease::Batch::Batch() : m_outer(t_batch)
{
    t_batch = this;
}

qnvBackgroundRelease::Batch::~Batch()
{
    // The outer batch must be current again before the loop: Hand then passes the items to it, or
    // to Post if there is none, instead of appending to the list being walked.
    t_batch = m_outer;
    for (std::unique_ptr<Item>& item : m_items)
        Hand(std::move(item));
}

void qnvBackgroundRelease::Hand(std::unique_ptr<Item> item)
{
    if (t_batch == nullptr)
        return Post(std::move(item));
    try
    {
        t_batch->m_items.push_back(std::move(item));
    }
    catch (...)
    {
        // No room to keep it: freed here after all.
        item.reset();
    }
}

void qnvBackgroundRelease::Post(std::unique_ptr<Item> item)
{
    State& state = TheState();
    std::unique_lock<std::mutex> hold(state.lock);
    try
    {
        if (!state.started)
        {
            std::thread(&qnvBackgroundRelease::Run, std::ref(state)).detach();
            state.started = true;
        }
        state.waiting.push_back(std::move(item));
    }
    catch (...)
    {
        // No thread or no room in the queue: the caller frees it after all.
        hold.unlock();
        item.reset();
        return;
    }
    ++state.handedOver;
    state.posted.notify_one();
}

void qnvBackgroundRelease::WaitUntilReleased()
{
    State& state = TheState();
    std::unique_lock<std::mutex> hold(state.lock);
    // Later posts don't prolong the wait. With handedOver 5 and done 3 it ends after two more
    // items; items still held in an open Batch aren't counted.
    const std::uint64_t target = state.handedOver;
    state.freed.wait(hold, [&] { return state.done >= target; });
}

void ReleaseNailsInBackground(qnvWorkpiece& doomed)
{
    if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(&doomed))
        qnvBackgroundRelease::Release(std::move(field->GetHeightField().GetElements()));
    else if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&doomed))
        for (int direction = 0; direction < 3; ++direction)
            qnvBackgroundRelease::Release(ext->GetSurface(direction).TakeNailStorage());
}
} // namespace Ardeval
