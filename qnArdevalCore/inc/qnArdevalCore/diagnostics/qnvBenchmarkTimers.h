#pragma once
// Named scoped timers. A profile timer adds its time and one call to the
// process-wide profile table; a duration logger writes its time to the
// engine log when "LogDurations" (and "ShowDebugMessages") are on. Both also
// count a scope that is left by an exception.
//
// The name must outlive the scope; pass a literal.
#include <misc/qnTimer.h>

namespace Ardeval
{
class qnvProfileTimer
{
public:
    explicit qnvProfileTimer(const char* name, bool enabled = true);
    ~qnvProfileTimer();
    qnvProfileTimer(const qnvProfileTimer&) = delete;
    qnvProfileTimer& operator=(const qnvProfileTimer&) = delete;

private:
    qnPerformanceTimer m_timer;
    bool m_active;
    const char* m_name;
};

class qnvDurationLogger
{
public:
    explicit qnvDurationLogger(const char* name, bool enabled = true);
    ~qnvDurationLogger();
    qnvDurationLogger(const qnvDurationLogger&) = delete;
    qnvDurationLogger& operator=(const qnvDurationLogger&) = delete;

private:
    qnPerformanceTimer m_timer;
    bool m_active;
    const char* m_name;
};

// Adds one completed scope of the name to the profile table.
void AddProfileSample(const char* name, double seconds);
// Writes the table: to the engine log with "ShowDebugMessages", and the
// "PROFILE_T_"/"PROFILE_N_" lines to standard output with "ProfilingOnConsole".
void PrintProfileReport();
void ClearProfileTable();

// One entry of the table, for tests and reports.
struct ProfileEntry
{
    double Seconds = 0.0;
    int Calls = 0;
};
// The entry of a name; {0, 0} when there is none.
ProfileEntry GetProfileEntry(const char* name);
} // namespace Ardeval
