#include <misc/qnTimer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace timer_test
{
TEST(PerformanceTimerTest, MeasuresFromTheLastStart)
{
    qnPerformanceTimer timer;
    timer.Start();
    const double immediate = timer.Stop();
    EXPECT_GE(immediate, 0.0);
    EXPECT_LT(immediate, 0.1);

    timer.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double first = timer.GetElapsed();
    const double second = timer.GetElapsed();
    EXPECT_GE(first, 0.019);
    EXPECT_GE(second, first);
    const double stopped = timer.Stop();
    EXPECT_GE(stopped, second);

    // A second Start restarts the measurement.
    timer.Start();
    EXPECT_LT(timer.Stop(), first);
}

TEST(PerformanceTimerTest, CopiesOwnTheirCounts)
{
    qnPerformanceTimer a;
    a.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    qnPerformanceTimer b(a);
    a.Start();
    EXPECT_GE(b.GetElapsed(), 0.009);
    EXPECT_LT(a.GetElapsed(), b.GetElapsed());
}
} // namespace timer_test
