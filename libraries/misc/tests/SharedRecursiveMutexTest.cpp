#include <misc/qnSharedRecursiveMutex.h>

#include <platform/DebugSink.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace shared_recursive_mutex_test
{
using namespace std::chrono_literals;

namespace
{
const char* const kInUse = "Mutex should only be deleted when it is not in use by locks in any thread ";

// Everything the debugger output receives while it lives.
class CapturedDebugOutput
{
public:
    CapturedDebugOutput()
        : m_previous(platform::SetDebugCapture([this](const std::string& text) { m_text += text; }))
    {
    }
    ~CapturedDebugOutput() { platform::SetDebugCapture(m_previous); }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    platform::DebugCapture m_previous;
};

// Whether another thread can take the mutex within a short time; the
// attempt is left waiting (and joined by the caller) when it cannot.
bool OtherThreadGetsIt(misc::qnSharedRecursiveMutex& mutex, std::thread& attempt, std::atomic<bool>& entered)
{
    attempt = std::thread(
        [&]
        {
            mutex.Lock();
            entered = true;
            mutex.Unlock();
        });
    std::this_thread::sleep_for(30ms);
    return entered;
}
} // namespace

TEST(SharedRecursiveMutex, ExclusiveIsRecursiveAndExcludesOthers)
{
    misc::qnSharedRecursiveMutex lock;
    lock.Lock();
    lock.Lock();
    EXPECT_EQ(2u, lock.GetExclusiveDepth());
    std::atomic<bool> entered{false};
    std::thread other(
        [&]
        {
            lock.Lock();
            entered = true;
            lock.Unlock();
        });
    std::this_thread::sleep_for(30ms);
    lock.Unlock();
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(entered) << "one level is still held";
    lock.Unlock();
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(0u, lock.GetExclusiveDepth());
    lock.Unlock(); // without a hold: nothing happens
}

TEST(SharedRecursiveMutex, SharedHoldIsGivenUpAndTakenBack)
{
    misc::qnSharedRecursiveMutex lock;
    lock.LockShared();
    std::thread reader(
        [&]
        {
            lock.LockShared(); // readers share
            lock.UnlockShared();
        });
    reader.join();
    lock.Lock(); // upgrade: the shared hold is given up first
    EXPECT_EQ(1u, lock.GetExclusiveDepth());
    std::atomic<bool> readerIn{false};
    std::thread blocked(
        [&]
        {
            lock.LockShared();
            readerIn = true;
            lock.UnlockShared();
        });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(readerIn);
    lock.Unlock();
    EXPECT_TRUE(lock.HoldsShared()) << "shared again after the exclusive hold";
    blocked.join();
    EXPECT_TRUE(readerIn);
    lock.UnlockShared();
    EXPECT_FALSE(lock.HoldsShared());
}

TEST(SharedRecursiveMutex, ThreeLocksNeedThreeUnlocks)
{
    misc::qnSharedRecursiveMutex mutex;
    for (int i = 0; i < 3; ++i)
        mutex.Lock();
    std::thread attempt;
    std::atomic<bool> entered{false};
    EXPECT_FALSE(OtherThreadGetsIt(mutex, attempt, entered));
    for (int released = 1; released <= 2; ++released)
    {
        mutex.Unlock();
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(entered) << "after " << released << " unlocks";
    }
    mutex.Unlock();
    attempt.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(0u, misc::qnSharedRecursiveMutex::CountHeldByThisThread());
}

TEST(SharedRecursiveMutex, NestedExclusiveHoldsOverASharedOneRestoreIt)
{
    misc::qnSharedRecursiveMutex mutex;
    mutex.LockShared();
    mutex.Lock();
    mutex.Lock();
    EXPECT_EQ(2u, mutex.GetExclusiveDepth());
    EXPECT_TRUE(mutex.HoldsShared()) << "the shared hold is remembered while exclusive";
    mutex.Unlock();
    EXPECT_EQ(1u, mutex.GetExclusiveDepth());
    mutex.Unlock();
    EXPECT_EQ(0u, mutex.GetExclusiveDepth());
    EXPECT_TRUE(mutex.HoldsShared());

    // Held shared again: a writer waits, a reader does not.
    std::atomic<bool> readerIn{false};
    std::async(std::launch::async,
               [&]
               {
                   mutex.LockShared();
                   readerIn = true;
                   mutex.UnlockShared();
               })
        .get();
    EXPECT_TRUE(readerIn);
    std::thread writer;
    std::atomic<bool> writerIn{false};
    EXPECT_FALSE(OtherThreadGetsIt(mutex, writer, writerIn));
    mutex.UnlockShared();
    writer.join();
    EXPECT_TRUE(writerIn);
    EXPECT_EQ(0u, misc::qnSharedRecursiveMutex::CountHeldByThisThread());
}

TEST(SharedRecursiveMutex, ExclusiveHoldsExcludeEachOtherAcrossThreads)
{
    misc::qnSharedRecursiveMutex mutex;
    long counter = 0; // guarded by the mutex alone
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t)
    {
        workers.emplace_back(
            [&]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    mutex.Lock();
                    mutex.Lock();
                    ++counter;
                    mutex.Unlock();
                    ++counter;
                    mutex.Unlock();
                }
            });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(8 * 2000 * 2, counter);
}

TEST(SharedRecursiveMutex, DestructionReportsHoldsOfTheDestroyingThread)
{
    struct Case
    {
        const char* name;
        int exclusive;
        bool shared;
        bool reported;
    };
    const Case cases[] = {
        {"not held", 0, false, false},
        {"held exclusively", 1, false, true},
        {"held exclusively twice", 2, false, true},
        {"held shared", 0, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto mutex = std::make_unique<misc::qnSharedRecursiveMutex>();
        if (c.shared)
            mutex->LockShared();
        for (int i = 0; i < c.exclusive; ++i)
            mutex->Lock();
        CapturedDebugOutput output;
        mutex.reset();
        EXPECT_EQ(c.reported ? std::string(kInUse) : std::string(), output.Text());
        EXPECT_EQ(0u, misc::qnSharedRecursiveMutex::CountHeldByThisThread())
            << "the thread's record goes with it";
    }
}

TEST(SharedRecursiveMutex, ForeignUnlockReleasesTheHolder)
{
    misc::qnSharedRecursiveMutex mutex;
    mutex.LockShared();
    mutex.Lock();
    const std::thread::id holder = std::this_thread::get_id();
    std::async(std::launch::async,
               [&]
               {
                   mutex.UnlockFor(std::thread::id()); // not the holder: nothing
                   mutex.UnlockFor(holder);
               })
        .get();
    EXPECT_EQ(0u, mutex.GetExclusiveDepth());
    EXPECT_TRUE(mutex.HoldsShared()) << "the holder's shared hold is taken back for it";
    mutex.UnlockShared();
    EXPECT_EQ(0u, misc::qnSharedRecursiveMutex::CountHeldByThisThread());
    mutex.Lock(); // the emptied record counts as none
    EXPECT_EQ(1u, mutex.GetExclusiveDepth());
    mutex.Unlock();
}

TEST(SharedRecursiveMutex, AThreadThatEndsWhileHoldingCanBeReleasedForIt)
{
    misc::qnSharedRecursiveMutex mutex;
    std::thread::id holder;
    std::thread(
        [&]
        {
            holder = std::this_thread::get_id();
            mutex.Lock();
        })
        .join();
    mutex.UnlockFor(holder);
    mutex.Lock();
    EXPECT_EQ(1u, mutex.GetExclusiveDepth());
    mutex.Unlock();
}
} // namespace shared_recursive_mutex_test
