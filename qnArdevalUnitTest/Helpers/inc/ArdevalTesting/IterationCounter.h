#pragma once
// A loop condition that runs a fixed number of iterations, or with a time
// budget as many as fit in it at the rate measured so far, and a console
// printer of its progress.
#include <chrono>
#include <cstdint>
#include <string>

namespace ArdevalTesting
{
class IterationCounter
{
public:
    using Clock = std::chrono::steady_clock;

    // Without a budget the loop runs interval + 1 iterations.
    explicit IterationCounter(std::int64_t interval);

    void SetMinutes(std::int64_t minutes);
    void SetHours(std::int64_t hours);

    // Advances to the next iteration; false once it reaches the end. Every
    // interval-th iteration re-estimates the end from the budget.
    bool Next();

    std::int64_t GetInterval() const { return m_interval; }
    std::int64_t GetEnd() const { return m_end; }
    std::int64_t GetCurrent() const { return m_current; }
    std::int64_t GetBudgetMicroseconds() const { return m_budget; }

    // Test seam: the re-estimate with the time elapsed since timing began.
    void EstimateEnd(std::int64_t elapsedMicroseconds);

private:
    void ReEstimate();

    std::int64_t m_interval;
    std::int64_t m_end;
    std::int64_t m_current = -1;
    std::int64_t m_budget = 0;
    Clock::time_point m_start;
    bool m_timing = false;
    std::int64_t m_startIndex = 0;
};

class IterationProgressPrinter
{
public:
    IterationProgressPrinter(const IterationCounter& counter, std::uint64_t printInterval, std::string title);

    // Once before each iteration and once after the loop; the last call
    // prints the closing line with the time taken.
    void Print();

private:
    const IterationCounter* m_counter;
    std::uint64_t m_printInterval;
    std::string m_title;
    IterationCounter::Clock::time_point m_start;
    bool m_started = false;
};
} // namespace ArdevalTesting
