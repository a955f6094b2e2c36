/*
 * Drives the settings singleton through real file changes and checks what its watcher thread
 * reads, whom it notifies and what it logs. A test writes the ini file, registers a counting
 * handler, rewrites or deletes the file and then polls with WaitFor, since the reaction comes from
 * another thread. Later tests call back into the singleton from inside a notification, where a
 * watcher that waited for its own thread would hang. Where nothing is supposed to happen, a fixed
 * sleep gives a wrong reaction time to show itself.
 */
#include "SettingsTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace settings_watcher_test
{
using Ardeval::qnvEngineDebug;
using settingstest::CountingHandler;
using settingstest::DebugCapture;
using settingstest::SettingsTest;
using settingstest::WaitFor;

namespace
{
const char* const kMonitoring = "):\t  qnvEngineDebug: Monitoring ";
}

TEST_F(SettingsTest, WithoutIniWatcherNothingIsWatched)
{
    WriteIni("[DebugEngine]\nGroupSize=1\n");
    DebugCapture capture;
    CountingHandler handler;
    Register(&handler);
    EXPECT_EQ(std::string::npos, capture.Text().find("Monitoring"));
    WriteIni("[DebugEngine]\nGroupSize=2\n");
    // There is no event to wait for when nothing should happen, so the test allows 200 ms for an
    // unwanted reload before it checks that GroupSize is still 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(1, Settings()->m_GroupSize.value);
    EXPECT_EQ(0, handler.Calls());
}

TEST_F(SettingsTest, WatcherReReadsAChangedFileAndNotifiesOnItsThread)
{
    WriteIni("[DebugEngine]\nIniWatcher=1\nGroupSize=1\n");
    DebugCapture capture;
    CountingHandler a, b;
    Register(&a);
    Register(&b);
    EXPECT_NE(std::string::npos, capture.Text().find(kMonitoring + m_iniPath + "\n"));

    WriteIni("[DebugEngine]\nIniWatcher=1\nGroupSize=2\n");
    // Both handlers are awaited before any value is read, because they are notified one after the
    // other and the first count says nothing about the second.
    ASSERT_TRUE(WaitFor([&] { return a.Calls() >= 1 && b.Calls() >= 1; }));
    EXPECT_EQ(2, Settings()->m_GroupSize.value);
    EXPECT_NE(std::this_thread::get_id(), a.LastThread());
    EXPECT_EQ(a.LastThread(), b.LastThread());
    // A single file change may raise several file system events; this pause lets a surplus
    // notification arrive, so the counts of exactly 1 below mean something.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(1, a.Calls());
    EXPECT_EQ(1, b.Calls());

    // A reload restarts the watcher and says so again.
    capture.Clear();
    qnvEngineDebug::ReloadInstance();
    EXPECT_NE(std::string::npos, capture.Text().find(kMonitoring + m_iniPath + "\n"));
    WriteIni("[DebugEngine]\nIniWatcher=1\nGroupSize=3\n");
    ASSERT_TRUE(WaitFor([&] { return a.Calls() >= 2; }));
    EXPECT_EQ(3, Settings()->m_GroupSize.value);
}

TEST_F(SettingsTest, DeletingTheWatchedFileResetsTheDefaults)
{
    WriteIni("[DebugEngine]\nIniWatcher=1\nGroupSize=4\nHeal=0\n");
    CountingHandler handler;
    Register(&handler);
    ASSERT_EQ(4, Settings()->m_GroupSize.value);

    ASSERT_EQ(0, std::remove(m_iniPath.c_str()));
    ASSERT_TRUE(WaitFor([&] { return handler.Calls() >= 1; }));
    // The file had set 4 and 0, so finding 10 and true shows that both values went back to their
    // defaults and were not merely left alone.
    EXPECT_EQ(10, Settings()->m_GroupSize.value);
    EXPECT_TRUE(Settings()->m_Heal.value);

    // The watcher goes on although the file no longer switches it on.
    WriteIni("[DebugEngine]\nGroupSize=5\n");
    ASSERT_TRUE(WaitFor([&] { return handler.Calls() >= 2; }));
    EXPECT_EQ(5, Settings()->m_GroupSize.value);
}

TEST_F(SettingsTest, SyntaxErrorInTheWatchedFileNotifiesNobody)
{
    WriteIni("[DebugEngine]\nIniWatcher=1\nGroupSize=4\n");
    CountingHandler handler;
    Register(&handler);
    DebugCapture capture;
    WriteIni("[DebugEngine]\nIniWatcher=1\nGroupSize=6\nMaxRefineFactor=bad\n");
    const std::string expected =
        "Exception raised in qnvFileChangeHandler::On_FileModified: Error parsing ini file, incorrect syntax for 'int'";
    // No handler is called on a failed read, so the logged message is the only sign that the
    // watcher has dealt with the file.
    ASSERT_TRUE(WaitFor([&] { return capture.Text().find(expected) != std::string::npos; }));
    EXPECT_EQ(0, handler.Calls());
    // GroupSize=6 stands before the bad line and is valid by itself, yet 4 remains: a file that
    // fails to parse is not applied in part.
    EXPECT_EQ(4, Settings()->m_GroupSize.value);

    // Watching goes on: the mended file is read.
    WriteIni("[DebugEngine]\nIniWatcher=1\nGroupSize=7\n");
    ASSERT_TRUE(WaitFor([&] { return handler.Calls() >= 1; }));
    EXPECT_EQ(7, Settings()->m_GroupSize.value);
}

TEST_F(SettingsTest, HandlerMayReloadFromTheWatcherThread)
{
    WriteIni("[DebugEngine]\nIniWatcher=1\nGroupSize=1\n");
    CountingHandler handler;
    // The callback runs on the watcher thread, so the reload has to replace the watcher without
    // joining the thread it is running on.
    handler.onChange = [] { qnvEngineDebug::ReloadInstance(); };
    Register(&handler);
    WriteIni("[DebugEngine]\nIniWatcher=1\nGroupSize=2\n");
    ASSERT_TRUE(WaitFor([&] { return handler.Calls() >= 1; }));
    // The reload replaced the watcher it ran on; the new one watches.
    WriteIni("[DebugEngine]\nIniWatcher=1\nGroupSize=3\n");
    // The first count was raised after onChange returned, so the reload was complete before the
    // second write and this change belongs to the new watcher.
    ASSERT_TRUE(WaitFor([&] { return handler.Calls() >= 2; }));
    EXPECT_EQ(3, Settings()->m_GroupSize.value);
}

TEST_F(SettingsTest, LastReleaseFromTheWatcherThreadDoesNotDeadlock)
{
    WriteIni("[DebugEngine]\nIniWatcher=1\nGroupSize=1\n");
    CountingHandler handler;
    // The handler gives up the last registration from inside its own notification, so the
    // singleton is torn down while its watcher thread is still in the callback.
    handler.onChange = [&] { qnvEngineDebug::ReleaseInstance(&handler); };
    Register(&handler);
    WriteIni("[DebugEngine]\nIniWatcher=1\nGroupSize=2\n");
    ASSERT_TRUE(WaitFor([&] { return handler.Calls() >= 1; }));
    ASSERT_TRUE(WaitFor([&] { return qnvEngineDebug::GetUsageCount() == 0; }));
    // The callback has already released this handler; leaving it in the list would make TearDown
    // release it a second time.
    m_registered.clear();
    EXPECT_TRUE(Settings()->IsDefaults());
}

TEST_F(SettingsTest, ReleasingAWatchedSingletonReturnsPromptly)
{
    WriteIni("[DebugEngine]\nIniWatcher=1\n");
    CountingHandler handler;
    Register(&handler);
    const auto start = std::chrono::steady_clock::now();
    Release(&handler);
    // A release that waited for the next file change would never return here, and one second is a
    // wide margin even for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    WriteIni("[DebugEngine]\nIniWatcher=1\nGroupSize=2\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(0, handler.Calls());
    EXPECT_TRUE(Settings()->IsDefaults());
}
} // namespace settings_watcher_test
