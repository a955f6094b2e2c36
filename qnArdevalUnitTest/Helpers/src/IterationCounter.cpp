/*
 * Runs a loop for roughly a given time by predicting how many iterations fit the budget, and
 * prints its progress. Next advances the index, tests it against the current end and, at multiples
 * of the interval, lets the estimate move that end. The printer only reads the counter, so the end
 * it shows can change from one line to the next.
 */
#include <ArdevalTesting/IterationCounter.h>

#include <cstdio>
#include <iostream>
#include <limits>
#include <utility>

namespace ArdevalTesting
{
namespace
{
constexpr std::int64_t kMicrosecondsPerMinute = 60000000;
constexpr std::int64_t kMicrosecondsPerHour = 3600000000;

// "hh:mm:ss.ffffff", hours at least two digits, a leading minus when negative.
std::string FormatDuration(std::chrono::microseconds duration)
{
    const bool negative = duration.count() < 0;
    const std::uint64_t total = negative ? std::uint64_t(-duration.count()) : std::uint64_t(duration.count());
    // For example 3723000004 microseconds become "01:02:03.000004".
    const std::uint64_t fraction = total % 1000000;
    const std::uint64_t seconds = total / 1000000;
    char text[64];
    std::snprintf(text, sizeof text, "%s%02llu:%02llu:%02llu.%06llu", negative ? "-" : "",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60), static_cast<unsigned long long>(fraction));
    return text;
}
} // namespace

// The end lies one past the interval so that the index equal to the interval still passes the test
// in Next and reaches ReEstimate, which may extend the loop. The interval is used as a divisor and
// must not be zero.
IterationCounter::IterationCounter(std::int64_t interval) : m_interval(interval), m_end(interval + 1) {}

// Minutes and hours write the same budget, so the later call wins; each also puts the end back to
// its starting value.
void IterationCounter::SetMinutes(std::int64_t minutes)
{
    m_budget = minutes * kMicrosecondsPerMinute;
    m_end = m_interval + 1;
}

void IterationCounter::SetHours(std::int64_t hours)
{
    m_budget = hours * kMicrosecondsPerHour;
    m_end = m_interval + 1;
}

bool IterationCounter::Next()
{
    ++m_current;
    if (m_current >= m_end)
        return false;
    if (m_current % m_interval == 0)
        ReEstimate();
    return true;
}

void IterationCounter::ReEstimate()
{
    // Without a budget the end stays where it is and the loop stops just after the interval.
    if (m_budget == 0)
        return;
    const Clock::time_point now = Clock::now();
    // The first call only sets the baseline, so time spent before it doesn't distort the measured
    // rate.
    if (!m_timing)
    {
        m_timing = true;
        m_start = now;
        m_startIndex = m_current;
        m_end = m_interval + 1;
        return;
    }
    EstimateEnd(std::chrono::duration_cast<std::chrono::microseconds>(now - m_start).count());
}

void IterationCounter::EstimateEnd(std::int64_t elapsedMicroseconds)
{
    // A loop faster than a millisecond per interval would divide by zero.
    std::int64_t elapsedMs = elapsedMicroseconds / 1000;
    if (elapsedMs < 1)
        elapsedMs = 1;
    const std::int64_t done = m_current - m_startIndex;
    const std::int32_t budgetSeconds = static_cast<std::int32_t>(m_budget / 1000000);
    // Rate times budget: 500 iterations in 2000 ms with a budget of 60 s give 500 * 1000 / 2000 *
    // 60 = 15000.
    const double estimate = double(done) * 1000.0 / double(elapsedMs) * double(budgetSeconds);
    constexpr double kLargest = double(std::numeric_limits<std::int64_t>::max());
    // Written as a negation so that NaN lands here too. An end of 0 stops the loop at the
    // following Next and makes the printer say there is nothing to do.
    if (!(estimate > 0.0))
        m_end = 0;
    else if (estimate >= kLargest)
        m_end = std::numeric_limits<std::int64_t>::max();
    else
        m_end = static_cast<std::int64_t>(static_cast<std::uint64_t>(estimate));
}

// Keeps a pointer to the counter, which must outlive the printer. printInterval is a divisor and
// must not be zero.
IterationProgressPrinter::IterationProgressPrinter(const IterationCounter& counter,
                                                   std::uint64_t printInterval, std::string title)
    : m_counter(&counter), m_printInterval(printInterval), m_title(std::move(title))
{
}

void IterationProgressPrinter::Print()
{
    std::ostream& out = std::cout;
    const std::int64_t end = m_counter->GetEnd();
    if (end == 0)
    {
        out << m_title << "nothing to do" << std::endl;
        return;
    }
    const std::ios_base::fmtflags flags = out.flags();
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    out.precision(2);
    const IterationCounter::Clock::time_point now = IterationCounter::Clock::now();
    // The time reported at the end counts from the first Print that gets this far, not from
    // construction.
    if (!m_started)
    {
        m_started = true;
        m_start = now;
    }
    const std::int64_t current = m_counter->GetCurrent();
    const bool done = current >= end;
    if ((current >= 0 && std::uint64_t(current) % m_printInterval == 0) || done)
    {
        // The carriage return lets the next line overwrite this one, and the trailing blanks cover
        // leftovers of a longer text.
        out << m_title << float(current) / float(end) * 100.0f << " % "
            << "(" << current << "/" << end << ")                 \r";
        if (done)
            out << m_title << "done with " << end << " iterations, took "
                << FormatDuration(std::chrono::duration_cast<std::chrono::microseconds>(now - m_start))
                << std::endl;
    }
    out.flags(flags);
}
} // namespace ArdevalTesting
