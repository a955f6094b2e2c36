/*
 * Measures run times by name and reports them. A profile timer runs from its construction to its
 * destruction and adds the seconds to a process-wide table; a duration logger writes its time to
 * the debug log instead and leaves the table alone. Adding, reading, reporting and clearing all
 * work on that table under one mutex. The mutex is not recursive, so code that runs under it must
 * not end an active profile timer.
 */
#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <boost/unordered_map.hpp>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

namespace Ardeval
{
namespace
{
// Hashing through string_view gives a stored std::string and a looked-up view of the same text the
// same value, so find needs no temporary string.
struct NameHash
{
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};

struct NameEqual
{
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

using ProfileMap = boost::unordered_map<std::string, ProfileEntry, NameHash, NameEqual>;

// Guards the table's structure: look-up and insertion, the report, the clearing.
std::mutex ProfileMutex;

ProfileMap& ProfileTable()
{
    // Built on first use; the language makes this initialisation thread-safe, so callers may fetch
    // the reference before they lock.
    static ProfileMap table;
    return table;
}

// "Ardeval::qnvEngine::Draw" -> "Draw"; a name without ':' stays whole.
const char* ShortName(const std::string& name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string::npos ? name.c_str() : name.c_str() + colon + 1;
}
} // namespace

// Only the pointer is kept, so the text must outlive the timer, as a string literal does.
qnvProfileTimer::qnvProfileTimer(const char* name, bool enabled) : m_active(enabled), m_name(name)
{
    if (m_active)
        m_timer.Start();
}

qnvProfileTimer::~qnvProfileTimer()
{
    if (!m_active)
        return;
    try
    {
        AddProfileSample(m_name, m_timer.Stop());
    }
    catch (...)
    {
        // A full heap must not turn a timer into a crash.
    }
}

// The setting is read once, here; switching it during the scope does not affect this logger.
qnvDurationLogger::qnvDurationLogger(const char* name, bool enabled)
    : m_active(enabled && qnvEngineDebug::GetInstance()->m_LogDurations.value), m_name(name)
{
    if (m_active)
        m_timer.Start();
}

qnvDurationLogger::~qnvDurationLogger()
{
    if (!m_active)
        return;
    try
    {
        wchar_t seconds[64];
        // The limit counts wide characters, not bytes. A time of 1.5 is padded to eight characters
        // and shows as 1.500.
        std::swprintf(seconds, sizeof seconds / sizeof seconds[0], L"%8.3f", m_timer.Stop());
        QNV_DEBUG_LINE(L"spent " << seconds << L" s" << L" in " << (m_name != nullptr ? m_name : ""));
    }
    catch (...)
    {
    }
}

void AddProfileSample(const char* name, double seconds)
{
    const std::string_view key(name != nullptr ? name : "");
    ProfileMap& table = ProfileTable();
    // The additions stay inside the lock, so a concurrent clear never meets
    // an entry that is being updated.
    std::lock_guard<std::mutex> lock(ProfileMutex);
    ProfileMap::iterator it = table.find(key, NameHash(), NameEqual());
    if (it == table.end())
        it = table.emplace(std::string(key), ProfileEntry()).first;
    // Samples of 0.5 s and 0.25 s under one new name leave Calls at 2 and Seconds at 0.75.
    it->second.Calls += 1;
    it->second.Seconds += seconds;
}

// Returns a copy taken under the lock; an unknown name gives a default entry and is not inserted.
ProfileEntry GetProfileEntry(const char* name)
{
    const std::string_view key(name != nullptr ? name : "");
    const ProfileMap& table = ProfileTable();
    std::lock_guard<std::mutex> lock(ProfileMutex);
    const ProfileMap::const_iterator it = table.find(key, NameHash(), NameEqual());
    return it == table.end() ? ProfileEntry() : it->second;
}

void PrintProfileReport()
{
    const ProfileMap& table = ProfileTable();
    std::lock_guard<std::mutex> lock(ProfileMutex);
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    const bool console = settings->m_ProfilingOnConsole.value;
    // Every run's end asks: with neither output the report is not made.
    if (!console && !settings->m_ShowDebugMessages.value)
        return;
    std::ostringstream text;
    text << "Profile:\n";
    for (const ProfileMap::value_type& entry : table)
    {
        text << "     " << entry.second.Seconds << " s, " << entry.second.Calls << " Calls     " << entry.first
             << "\n";
        if (console)
        {
            std::cout << "PROFILE_T_" << ShortName(entry.first) << ": " << entry.second.Seconds << " s" << std::endl;
            std::cout << "PROFILE_N_" << ShortName(entry.first) << ": " << entry.second.Calls << std::endl;
        }
    }
    if (settings->m_ShowDebugMessages.value)
        QNV_LOG_LINE(misc::AnsiToWide(text.str().c_str()));
}

void ClearProfileTable()
{
    std::lock_guard<std::mutex> lock(ProfileMutex);
    ProfileTable().clear();
}
} // namespace Ardeval
