/*
 * Checks counters that are raised by index and print themselves as one line of text, the logging
 * of those lines, and a small state machine. Reports are compared as whole strings after Narrow
 * has made them narrow text, so a changed name, order or separator fails here. The tests count in
 * objects of their own; the logging test also reads the global collision counters and depends on
 * the settings, which are read from the ini file when the first handler registers.
 */
#include "DiagnosticsTestSupport.h"
#include "SettingsTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvDebugStatistics.h>

#include <misc/qnstring.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace debug_statistics_test
{
using Ardeval::qnvCollisionFlushStats;
using Ardeval::qnvCutMethodStats;
using Ardeval::qnvDrawModeState;
using settingstest::CountingHandler;
using settingstest::DebugCapture;
using settingstest::SettingsTest;

namespace
{
std::string Narrow(const std::wstring& text)
{
    return misc::WideToAnsi(text);
}
} // namespace

TEST(DebugStatistics, CollisionFlushReportPrintsBothCounters)
{
    qnvCollisionFlushStats stats;
    EXPECT_EQ("CollisionFlushes, beforeRevolved: 0, beforeMesh: 0", Narrow(stats.GetReport()));
    for (int i = 0; i < 3; ++i)
        stats.Increment(qnvCollisionFlushStats::BeforeRevolved);
    EXPECT_EQ("CollisionFlushes, beforeRevolved: 3, beforeMesh: 0", Narrow(stats.GetReport()));
    stats.Increment(qnvCollisionFlushStats::BeforeMesh);
    EXPECT_EQ("CollisionFlushes, beforeRevolved: 3, beforeMesh: 1", Narrow(stats.GetReport()));
}

// A counter at zero is left out of the report. The order is that of the counters, not of the
// calls: simulateBufferedCuts is raised first here and still printed last.
TEST(DebugStatistics, CutMethodReportListsNonZeroCountersInOrder)
{
    qnvCutMethodStats stats;
    EXPECT_EQ("CutMethodStats", Narrow(stats.GetReport()));
    stats.Increment(qnvCutMethodStats::SimulateBufferedCuts);
    stats.Increment(qnvCutMethodStats::Cut);
    stats.Increment(qnvCutMethodStats::Cut);
    EXPECT_EQ("CutMethodStats, cut: 2, simulateBufferedCuts: 1", Narrow(stats.GetReport()));

    qnvCutMethodStats all;
    for (std::size_t counter = 0; counter < qnvCutMethodStats::CounterCount; ++counter)
    {
        // Counter number c is raised c + 1 times, so no two values are equal and a swapped name or
        // slot would show: counter 0 ends at 1, counter 6 at 7.
        for (std::size_t n = 0; n <= counter; ++n)
            all.Increment(counter);
    }
    EXPECT_EQ("CutMethodStats, cut: 1, bufferedCut: 2, circularCut: 3, bufferedCircularCut: 4, "
              "circularSweepCut: 5, "
              "bufferedCircularSweepCut: 6, simulateBufferedCuts: 7",
              Narrow(all.GetReport()));
    all.Reset();
    for (std::size_t counter = 0; counter < qnvCutMethodStats::CounterCount; ++counter)
        EXPECT_EQ(0u, all.Get(counter)) << "counter " << counter;
    EXPECT_EQ("CutMethodStats", Narrow(all.GetReport()));
}

TEST(DebugStatistics, CallIncrementsCountAsIncrementsDo)
{
    qnvCutMethodStats stats;
    for (int n = 0; n < 1000; ++n)
    {
        stats.IncrementInCall(qnvCutMethodStats::BufferedCut);
        if (n % 3 == 0)
            stats.Increment(qnvCutMethodStats::BufferedCut);
    }
    stats.IncrementInCall(qnvCutMethodStats::Cut);
    // 1000 calls of IncrementInCall plus one Increment for each n divisible by 3 (0, 3, up to 999,
    // which is 334 values) give 1334.
    EXPECT_EQ(1334u, stats.Get(qnvCutMethodStats::BufferedCut));
    EXPECT_EQ("CutMethodStats, cut: 1, bufferedCut: 1334", Narrow(stats.GetReport()));
    stats.Reset();
    // The count must start again at 1: nothing of the 1334 may come back after Reset, whichever of
    // the two ways raised it.
    stats.IncrementInCall(qnvCutMethodStats::BufferedCut);
    EXPECT_EQ("CutMethodStats, bufferedCut: 1", Narrow(stats.GetReport()));
}

TEST(DebugStatistics, IncrementsFromEightThreadsAreAllCounted)
{
    qnvCutMethodStats cuts;
    qnvCollisionFlushStats flushes;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 5000; ++i)
                {
                    // Even threads share one counter and odd threads the other, so four threads
                    // compete for each, while all eight compete for the flush counter below.
                    cuts.Increment(static_cast<std::size_t>(t % 2 == 0 ? qnvCutMethodStats::Cut
                                                                       : qnvCutMethodStats::BufferedCut));
                    flushes.Increment(qnvCollisionFlushStats::BeforeMesh);
                    // Five times per thread a report is made while the others still count. Its
                    // text depends on the timing and is dropped; only the totals are checked.
                    if (i % 1000 == 0)
                        (void)cuts.GetReport();
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Exact sums hold only after the joins above. A single lost update would make one of them
    // smaller.
    EXPECT_EQ(4u * 5000u, cuts.Get(qnvCutMethodStats::Cut));
    EXPECT_EQ(4u * 5000u, cuts.Get(qnvCutMethodStats::BufferedCut));
    EXPECT_EQ(8u * 5000u, flushes.Get(qnvCollisionFlushStats::BeforeMesh));
}

TEST_F(SettingsTest, StatisticsReportsAreDebugLines)
{
    qnvCutMethodStats stats;
    stats.Increment(qnvCutMethodStats::CircularCut);
    DebugCapture capture;
    // No handler is registered yet, so the built-in defaults apply and ShowDebugMessages is off.
    Ardeval::LogCutMethodStats(stats);
    Ardeval::LogCollisionFlushes();
    EXPECT_EQ("", capture.Text()) << "nothing without ShowDebugMessages";

    // The file must be written before Register, because the first registration is what reads it.
    WriteIni("[DebugEngine]\nShowDebugMessages=1\n");
    CountingHandler handler;
    Register(&handler);
    // With ShowDebugMessages on, reading the settings logs lines itself; they are dropped here so
    // that the two reports stand alone.
    capture.Clear();
    Ardeval::LogCutMethodStats(stats);
    Ardeval::LogCollisionFlushes();
    // LogCollisionFlushes takes no object and reports the global counters, so its expected line is
    // built from them and not from fixed numbers.
    const std::vector<std::string> expected = {"CutMethodStats, circularCut: 1",
                                               Narrow(qnvCollisionFlushStats::Global().GetReport())};
    EXPECT_EQ(expected, diagtest::DebugLineTexts(capture.Text()));
    EXPECT_EQ(1u, stats.Get(qnvCutMethodStats::CircularCut)) << "reporting leaves the counters";
}

TEST(DrawModeState, AdvancesByTheTable)
{
    EXPECT_EQ(0u, qnvDrawModeState().Get());
    // Rows: state 0 to 3; columns: requests 0, 1, 2, 7, -1.
    const std::int32_t requests[] = {0, 1, 2, 7, -1};
    // Requests 0, 1 and 2 lead to states 1, 2 and 3, except that request 1 leaves state 3 as it
    // is. The requests 7 and -1 change nothing in any row.
    const std::uint32_t expected[4][5] = {{1, 2, 3, 0, 0}, {1, 2, 3, 1, 1}, {1, 2, 3, 2, 2}, {1, 3, 3, 3, 3}};
    for (std::uint32_t state = 0; state < 4; ++state)
    {
        for (int r = 0; r < 5; ++r)
        {
            SCOPED_TRACE("state " + std::to_string(state) + ", request " + std::to_string(requests[r]));
            // Each pair gets a fresh machine, so a wrong step cannot spoil the pairs after it.
            qnvDrawModeState machine(state);
            EXPECT_EQ(expected[state][r], machine.Advance(requests[r]));
            EXPECT_EQ(expected[state][r], machine.Get());
        }
    }
    for (std::int32_t request : requests)
    {
        // State 5 has no row in the table; it is kept as given and no request leads out of it.
        qnvDrawModeState outside(5);
        EXPECT_EQ(5u, outside.Advance(request)) << "request " << request;
    }
}
} // namespace debug_statistics_test
