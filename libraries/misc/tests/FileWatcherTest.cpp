/*
 * Tests the polling qnFileWatcher and the thread-bound qnSharedResourcePointer. In the watcher
 * tests the test thread changes a file on disk while the watcher calls back from its own thread,
 * and CountingWatcher turns those calls into counters the test waits on. In the pointer test each
 * helper thread is joined through its future at once, so the steps run strictly one after another
 * although several threads take part.
 */
#include "MiscTestFolder.h"

#include <misc/qnException.h>
#include <misc/qnFileWatcher.h>
#include <misc/qnSharedRecursiveMutex.h>
#include <misc/qnSharedResourcePointer.h>

#include <platform/DebugSink.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace file_watcher_test
{
using namespace std::chrono_literals;

namespace
{
class CountingWatcher : public misc::qnFileWatcher
{
public:
    CountingWatcher(const misc::qnstring& name, std::uint32_t period) : misc::qnFileWatcher(name, period) {}
    // Stops here and not just in the base class: by the time a base destructor runs, the counters
    // are gone and the overrides no longer apply, so a late callback would have nothing valid to
    // reach.
    ~CountingWatcher() override { Stop(); }

    void OnFileCreated(const misc::qnstring&) override { ++created; }
    void OnFileDeleted(const misc::qnstring&) override { ++deleted; }
    void OnFileChanged(const misc::qnstring&) override { ++changed; }

    std::atomic<int> created{0};
    std::atomic<int> deleted{0};
    std::atomic<int> changed{0};
};

// Polls until the condition holds or a generous limit passes.
template <typename F> bool WaitFor(F condition)
{
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    // One last look, in case the condition came true during the final sleep.
    return condition();
}
} // namespace

TEST(FileWatcher, SeesCreateChangeAndDelete)
{
    misctest::TestFolder folder("watch");
    const std::string path = folder.Path("watched.ini");
    CountingWatcher w(misc::qnstring(folder.WPath("watched.ini")), 20);
    w.Start();
    EXPECT_TRUE(w.IsRunning());
    // Three polling periods of 20 ms, time enough for a wrong callback to show up.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(0, w.created + w.deleted + w.changed) << "nothing for the initial state";

    misctest::WriteTextAtomically(path, "first");
    ASSERT_TRUE(WaitFor([&] { return w.created == 1; }));
    // WaitFor returns as soon as the count fits, so a repeated callback would be missed without
    // this further wait.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(1, w.created);
    EXPECT_EQ(0, w.changed);

    // Changed within the same second as the create: still seen.
    misctest::WriteTextAtomically(path, "second, longer");
    // Waits before the next write, since two writes within one period could be seen as a single
    // change.
    ASSERT_TRUE(WaitFor([&] { return w.changed == 1; }));
    misctest::WriteTextAtomically(path, "third, also longer");
    ASSERT_TRUE(WaitFor([&] { return w.changed == 2; }));

    std::remove(path.c_str());
    ASSERT_TRUE(WaitFor([&] { return w.deleted == 1; }));
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(1, w.created);
    EXPECT_EQ(2, w.changed);
    EXPECT_EQ(1, w.deleted);
}

TEST(FileWatcher, StopsPromptlyAndCallsNothingAfterwards)
{
    misctest::TestFolder folder("watchstop");
    const std::string path = folder.Path("f");
    // With a period of one minute, a Stop that waited for the next poll would clearly break the
    // two-second limit.
    auto w = std::make_unique<CountingWatcher>(misc::qnstring(folder.WPath("f")), 60000);
    w->Start();
    w->Start(); // a second start changes nothing
    const auto start = std::chrono::steady_clock::now();
    w->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "the stop ends the wait, not the period";
    EXPECT_FALSE(w->IsRunning());
    w->Stop();
    misctest::WriteText(path, "x");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(0, w->created);
    const auto destroyStart = std::chrono::steady_clock::now();
    // A stopped watcher can be started again, and destroying it while it runs must end the wait
    // just as quickly.
    w->Start();
    w.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - destroyStart, 2s);
}

TEST(FileWatcher, NotStartedWatcherCallsNothing)
{
    misctest::TestFolder folder("watchidle");
    CountingWatcher w(misc::qnstring(folder.WPath("f")), 10);
    misctest::WriteText(folder.Path("f"), "x");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(0, w.created);
}

TEST(SharedResourcePointer, BoundToItsThread)
{
    misc::qnSharedRecursiveMutex lock;
    int resource = 41;
    // Held by a unique_ptr so that another thread can destroy it further down.
    auto pointer = std::make_unique<misc::qnSharedResourcePointer<int>>(lock, &resource);
    ++**pointer;
    EXPECT_EQ(42, resource);
    // The pointer takes the lock when constructed and holds it for its whole life.
    EXPECT_EQ(1u, lock.GetExclusiveDepth());
    {
        misc::qnSharedResourcePointer<int> nested(lock, &resource);
        EXPECT_EQ(2u, lock.GetExclusiveDepth()) << "recursive within the thread";
    }

    std::wstring message;
    // The async policy matters: a deferred call would run inside get() on this thread, and the
    // check for a foreign thread would not trigger.
    std::async(std::launch::async, [&] {
        try
        {
            (void)pointer->Get();
        }
        catch (const misc::qnException& e)
        {
            message = e.GetMessage();
        }
    }).get();
    EXPECT_EQ(L"qnSharedResourcePointer should only be used in a thread where it was created", message);

    std::string logged;
    // The capture refers to the local string, so the previous one is put back before the test
    // ends.
    const auto previous = platform::SetDebugCapture([&logged](const std::string& text) { logged += text; });
    std::async(std::launch::async, [&] { pointer.reset(); }).get();
    platform::SetDebugCapture(previous);
    EXPECT_EQ("qnSharedResourcePointerBase should only be deleted in a thread where it was created", logged);

    // The lock was released all the same: another thread can take it.
    std::async(std::launch::async, [&] {
        // Would block if the deletion from the wrong thread had left the lock held.
        lock.Lock();
        lock.Unlock();
    }).get();
    EXPECT_EQ(0u, lock.GetExclusiveDepth());
}
} // namespace file_watcher_test
