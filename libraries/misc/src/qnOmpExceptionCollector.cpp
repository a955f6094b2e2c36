/*
 * Gathers exceptions inside an OpenMP region, which they must not leave, and raises or reports
 * them afterwards; it also counts processors. A thread's first message is kept in a slot at its
 * thread number. After the region, RethrowCollected joins the messages into one exception; if they
 * were neither rethrown nor marked as ignored, the destructor sends them to the debug output.
 * ProbeProcessorCounts fills two atomics that the count getters read, so it has to succeed before
 * they return real numbers.
 */
#include "misc/qnOmpExceptionCollector.h"

#include "misc/qnException.h"

#include <platform/DebugSink.h>

#include <dirent.h>
#include <omp.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <utility>

namespace misc
{
qnOpenMPExceptionCollector::qnOpenMPExceptionCollector() = default;

qnOpenMPExceptionCollector::~qnOpenMPExceptionCollector()
{
    try
    {
        if (m_handled)
            return;
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_messages.empty())
            return;
        qnstring text(L"WARNING: Exceptions from OpenMP section ignored!");
        text += L"If this was intentionally, please call SetIgnoreCollectedExceptions(true)!";
        text += GetCombinedMessage();
        platform::DebugOutput(text);
    }
    catch (...)
    {
    }
}

void qnOpenMPExceptionCollector::Store(const qnstring& message)
{
    std::lock_guard<std::mutex> hold(m_lock);
    int thread = omp_get_thread_num();
    if (thread < 0)
        thread = 0;
    const std::size_t index = static_cast<std::size_t>(thread);
    // A first failure on thread 3 makes four entries, of which 0 to 2 stay empty;
    // GetCombinedMessage skips those.
    if (m_messages.size() < index + 1)
        m_messages.resize(index + 1);
    // The first message of a thread wins, and later ones from it are dropped.
    if (m_messages[index].empty())
        m_messages[index] = message;
}

void qnOpenMPExceptionCollector::CollectException(const qnException& e)
{
    Store(qnstring(L"qnException: ") + e.GetFullMessage());
}

void qnOpenMPExceptionCollector::CollectStdException(const std::exception& e)
{
    Store(qnstring(L"std::exception") + qnstring(AnsiToWide(e.what())));
}

void qnOpenMPExceptionCollector::CollectUnknown()
{
    Store(qnstring(L"Unknown exception."));
}

// Call this from inside a catch block: the bare throw raises the current exception again to sort
// it by type, and without one it would terminate the program.
void qnOpenMPExceptionCollector::CollectCurrent()
{
    try
    {
        throw;
    }
    catch (const qnException& e)
    {
        CollectException(e);
    }
    catch (const std::exception& e)
    {
        CollectStdException(e);
    }
    catch (...)
    {
        CollectUnknown();
    }
}

void qnOpenMPExceptionCollector::SetIgnoreCollectedExceptions(bool ignore)
{
    m_handled = ignore;
}

void qnOpenMPExceptionCollector::RethrowCollected()
{
    // Set before the throw, so that the destructor does not report the same messages again during
    // unwinding.
    m_handled = true;
    if (!m_messages.empty())
        throw qnException(0, GetCombinedMessage(), nullptr);
}

// Called after the region (or by the destructor, which holds the lock).
qnstring qnOpenMPExceptionCollector::GetCombinedMessage() const
{
    qnstring text(L"Exceptions in OpenMP section:\n");
    for (std::size_t t = 0; t < m_messages.size(); ++t)
    {
        if (m_messages[t].empty())
            continue;
        text += L"thread ";
        text += std::to_wstring(t);
        text += L": ";
        text += m_messages[t];
        if (t + 1 != m_messages.size())
            text += L"\n";
    }
    return text;
}

namespace
{
// Marks a count that no successful probe has stored yet; it is the largest 64-bit value, not 0.
constexpr std::uint64_t kUnknownCount = ~std::uint64_t(0);
std::atomic<std::uint64_t> g_coreCount{kUnknownCount};
std::atomic<std::uint64_t> g_logicalCount{kUnknownCount};

bool ReadInteger(const std::string& path, long& value)
{
    std::ifstream in(path);
    return static_cast<bool>(in >> value);
}

// Accepts "cpu0" or "cpu12", but not "cpu" or "cpufreq".
bool IsCpuEntry(const char* name)
{
    if (std::strncmp(name, "cpu", 3) != 0 || name[3] == '\0')
        return false;
    for (const char* c = name + 3; *c != '\0'; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}
} // namespace

std::uint64_t CountTopologyCores(const std::string& cpuFolder)
{
    DIR* folder = ::opendir(cpuFolder.c_str());
    if (folder == nullptr)
        return 0;
    // Hardware threads of one core share the same pair and count once; the package is part of it
    // because core numbers can repeat between packages. Two packages of 4 cores with 2 threads
    // each have 16 folders but 8 pairs.
    std::set<std::pair<long, long>> cores;
    while (const dirent* entry = ::readdir(folder))
    {
        if (!IsCpuEntry(entry->d_name))
            continue;
        const std::string base = cpuFolder + "/" + entry->d_name;
        long online = 1;
        // A processor without a readable online file counts as online.
        if (ReadInteger(base + "/online", online) && online == 0)
            continue;
        long package = 0, core = 0;
        if (!ReadInteger(base + "/topology/physical_package_id", package) ||
            !ReadInteger(base + "/topology/core_id", core))
            continue;
        cores.insert({package, core});
    }
    ::closedir(folder);
    return cores.size();
}

namespace
{
std::uint64_t AffinityCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    return static_cast<std::uint64_t>(CPU_COUNT(&set));
}
} // namespace

std::uint64_t GetProbedProcessorCoreCount()
{
    return g_coreCount.load(std::memory_order_acquire);
}

std::uint64_t GetProbedLogicalProcessorCount()
{
    return g_logicalCount.load(std::memory_order_acquire);
}

bool ProbeProcessorCounts()
{
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online < 1)
        return false;
    std::uint64_t cores = CountTopologyCores(kSystemCpuFolder);
    // Without topology data the processors this thread may run on are counted instead, which
    // counts hardware threads rather than cores.
    if (cores == 0)
        cores = AffinityCount();
    if (cores == 0)
        return false;
    // Both values are stored after the checks, so a failed probe leaves earlier results in place.
    g_coreCount.store(cores, std::memory_order_release);
    g_logicalCount.store(static_cast<std::uint64_t>(online), std::memory_order_release);
    return true;
}

std::uint32_t GetSystemProcessorCount()
{
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online < 1 ? 1u : static_cast<std::uint32_t>(online);
}
} // namespace misc
