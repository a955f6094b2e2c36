/*
 * Measures elapsed seconds with the steady clock, which does not run backwards; Start must come
 * first, since Stop and GetElapsed both subtract its reading.
 */
#include "misc/qnTimer.h"

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

std::int64_t ReadCounter()
{
    return static_cast<std::int64_t>(Clock::now().time_since_epoch().count());
}

// Ticks per second: a clock period of 1/1000000000 gives 1000000000.
constexpr std::int64_t kFrequency = static_cast<std::int64_t>(Clock::period::den / Clock::period::num);
} // namespace

qnPerformanceTimer::qnPerformanceTimer() : m_counts(new Counts{kFrequency, 0, 0, 1.0 / double(kFrequency)}) {}

qnPerformanceTimer::~qnPerformanceTimer()
{
    delete m_counts;
}

qnPerformanceTimer::qnPerformanceTimer(const qnPerformanceTimer& other) : m_counts(new Counts(*other.m_counts)) {}

// Copies the values, not the pointer, so each timer keeps its own block and self-assignment
// changes nothing.
qnPerformanceTimer& qnPerformanceTimer::operator=(const qnPerformanceTimer& other)
{
    *m_counts = *other.m_counts;
    return *this;
}

void qnPerformanceTimer::Start()
{
    m_counts->start = 0;
    m_counts->start = ReadCounter();
}

double qnPerformanceTimer::Stop()
{
    m_counts->stop = 0;
    m_counts->stop = ReadCounter();
    return double(m_counts->stop - m_counts->start) * m_counts->secondsPerTick;
}

double qnPerformanceTimer::GetElapsed()
{
    // Replaces the stop reading but leaves the start, so the timer runs on.
    m_counts->stop = ReadCounter();
    return double(m_counts->stop - m_counts->start) * m_counts->secondsPerTick;
}
