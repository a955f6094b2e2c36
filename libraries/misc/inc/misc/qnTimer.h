#pragma once
// Wall-clock stopwatch in seconds on the monotonic high-resolution clock.
#include <cstdint>

class qnPerformanceTimer
{
public:
    // Does not start the timer: call Start first.
    qnPerformanceTimer();
    ~qnPerformanceTimer();
    qnPerformanceTimer(const qnPerformanceTimer& other);
    qnPerformanceTimer& operator=(const qnPerformanceTimer& other);

    void Start();
    // Seconds since the last Start.
    double Stop();
    // Seconds since the last Start; the timer keeps running.
    double GetElapsed();

private:
    struct Counts
    {
        std::int64_t frequency; // ticks per second
        std::int64_t start;
        std::int64_t stop;
        double secondsPerTick;
    };
    Counts* m_counts;
};
