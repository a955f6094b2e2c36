/*
 * Reads the memory figures of the machine and the process from text files with Linux's /proc
 * fields, and from getrlimit and getrusage. The free Read functions ask the current provider,
 * which is the installed one or else the machine reader, and turn a failed query into a
 * default-built struct. ReadRecentMemoryStatus puts a process-wide reading of up to 100 ms of age
 * in front of that, used only while no provider is installed.
 */
#include <qnArdevalCore/diagnostics/qnvMemoryFigures.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <utility>

namespace Ardeval
{
namespace
{
// 2^47 bytes, or 128 TiB, reported as the virtual total when no RLIMIT_AS is in force.
constexpr std::uint64_t kNoAddressSpaceLimit = std::uint64_t(1) << 47;

// Reads "Key:   <n> kB" lines; each requested key found gets its value in
// kilobytes. Returns false when the file cannot be read.
template <std::size_t N>
bool ReadKilobyteFields(const std::string& path, const char* const (&keys)[N], std::uint64_t (&values)[N],
                        bool (&found)[N])
{
    std::ifstream in(path);
    if (!in)
        return false;
    // Set only once the file is open. After a false return the flags hold nothing usable, which is
    // why callers test the result before they look at them.
    for (std::size_t i = 0; i < N; ++i)
        found[i] = false;
    std::string line;
    while (std::getline(in, line))
    {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        for (std::size_t i = 0; i < N; ++i)
        {
            // The whole text before the colon must equal the key. A key that already has its value
            // is passed over, so the first valid line wins.
            if (found[i] || line.compare(0, colon, keys[i]) != 0 || std::strlen(keys[i]) != colon)
                continue;
            const char* text = line.c_str() + colon + 1;
            char* end = nullptr;
            errno = 0;
            const unsigned long long value = std::strtoull(text, &end, 10);
            // end equals text when no number follows, and errno reports a value too large for the
            // type. In both cases the key stays not found. The unit after the number is left
            // unread.
            if (end != text && errno == 0)
            {
                values[i] = value;
                found[i] = true;
            }
        }
    }
    return true;
}

std::uint64_t Bytes(std::uint64_t kilobytes)
{
    return kilobytes * 1024u;
}

const qnvSystemMemoryFigures& MachineFigures()
{
    static const qnvSystemMemoryFigures figures;
    return figures;
}

std::atomic<const qnvMemoryFigures*> g_installed{nullptr};
} // namespace

const qnvMemoryFigures& qnvMemoryFigures::Current()
{
    const qnvMemoryFigures* installed = g_installed.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : MachineFigures();
}

const qnvMemoryFigures* qnvMemoryFigures::Install(const qnvMemoryFigures* figures)
{
    // The caller keeps ownership, and Current gives out a plain reference. A provider must
    // therefore live until no thread can still be using it, even after it has been replaced.
    return g_installed.exchange(figures, std::memory_order_acq_rel);
}

qnvSystemMemoryFigures::qnvSystemMemoryFigures(std::string memInfoPath, std::string processStatusPath)
    : m_memInfoPath(std::move(memInfoPath)), m_processStatusPath(std::move(processStatusPath))
{
}

bool qnvSystemMemoryFigures::QueryMemoryStatus(qnvMemoryStatus& status) const
{
    static const char* const keys[] = {"MemTotal", "MemAvailable", "SwapTotal", "SwapFree"};
    std::uint64_t kb[4] = {0, 0, 0, 0};
    bool found[4];
    // Only the total and the available memory are required. Missing swap fields keep their zeros
    // and add nothing to the page file figures below.
    if (!ReadKilobyteFields(m_memInfoPath, keys, kb, found) || !found[0] || !found[1])
        return false;
    const std::uint64_t totalKb = kb[0];
    // Capped at the total, so the unsigned subtraction below cannot wrap.
    const std::uint64_t availKb = kb[1] < totalKb ? kb[1] : totalKb;

    status = qnvMemoryStatus();
    // Percent in use, rounded down: 16000 kB in total with 4000 available gives 100 * 12000 /
    // 16000 = 75.
    status.dwMemoryLoad =
        totalKb == 0 ? 0u : static_cast<std::uint32_t>(100u * (totalKb - availKb) / totalKb);
    status.ullTotalPhys = Bytes(totalKb);
    status.ullAvailPhys = Bytes(availKb);
    status.ullTotalPageFile = Bytes(totalKb + kb[2]);
    // Free swap is capped at the swap total, so the available figure cannot exceed the total one.
    status.ullAvailPageFile = Bytes(availKb + (kb[3] < kb[2] ? kb[3] : kb[2]));

    rlimit limit{};
    status.ullTotalVirtual = kNoAddressSpaceLimit;
    // The soft limit of the process replaces the constant; a failing call or an unlimited process
    // keeps it.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        status.ullTotalVirtual = static_cast<std::uint64_t>(limit.rlim_cur);
    static const char* const sizeKey[] = {"VmSize"};
    std::uint64_t sizeKb[1] = {0};
    bool sizeFound[1];
    std::uint64_t used = 0;
    // An unreadable status file or a missing VmSize counts as nothing used, and the full virtual
    // total is then reported as available.
    if (ReadKilobyteFields(m_processStatusPath, sizeKey, sizeKb, sizeFound) && sizeFound[0])
        used = Bytes(sizeKb[0]);
    status.ullAvailVirtual = used < status.ullTotalVirtual ? status.ullTotalVirtual - used : 0u;
    status.ullAvailExtendedVirtual = 0;
    return true;
}

bool qnvSystemMemoryFigures::QueryProcessCounters(qnvProcessMemoryCounters& counters) const
{
    static const char* const keys[] = {"VmHWM", "VmRSS", "VmPeak", "VmSize"};
    std::uint64_t kb[4] = {0, 0, 0, 0};
    bool found[4];
    // All four fields are required here, and counters stays untouched on failure. The read result
    // stands first so that unset flags are never looked at.
    if (!ReadKilobyteFields(m_processStatusPath, keys, kb, found) || !found[0] || !found[1] || !found[2] ||
        !found[3])
        return false;
    counters = qnvProcessMemoryCounters();
    counters.PeakWorkingSetSize = Bytes(kb[0]);
    counters.WorkingSetSize = Bytes(kb[1]);
    counters.PeakPagefileUsage = Bytes(kb[2]);
    counters.PagefileUsage = Bytes(kb[3]);
    rusage usage{};
    // Minor and major faults are added and cut to 32 bits; if getrusage fails, the default count
    // stays.
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        counters.PageFaultCount = static_cast<std::uint32_t>(usage.ru_minflt + usage.ru_majflt);
    return true;
}

qnvMemoryStatus ReadMemoryStatus()
{
    qnvMemoryStatus status;
    if (!qnvMemoryFigures::Current().QueryMemoryStatus(status))
        status = qnvMemoryStatus();
    return status;
}

qnvMemoryStatus ReadRecentMemoryStatus()
{
    // An installed provider is asked on each call, so its figures are never hidden behind a kept
    // machine reading.
    if (g_installed.load(std::memory_order_acquire) != nullptr)
        return ReadMemoryStatus();
    struct Reading
    {
        std::chrono::steady_clock::time_point at;
        qnvMemoryStatus status;
        bool valid = false;
    };
    // One reading for the process: the divisions of a parallel run check at
    // their first moves together, and one of them reads for all. It serves
    // the runs of the next 100 ms too: at a region's start, while the team
    // wakes, a reading takes over 100 us of its division.
    static std::mutex guard;
    static Reading last;
    const std::lock_guard<std::mutex> lock(guard);
    const auto now = std::chrono::steady_clock::now();
    // The lock is held during the reading, so threads that arrive meanwhile wait and then share
    // the new result.
    if (!last.valid || now - last.at > std::chrono::milliseconds(100))
    {
        last.status = ReadMemoryStatus();
        // Taken after the reading, so the 100 ms count from its end and not from its start.
        last.at = std::chrono::steady_clock::now();
        last.valid = true;
    }
    return last.status;
}

qnvProcessMemoryCounters ReadProcessMemoryCounters()
{
    qnvProcessMemoryCounters counters;
    if (!qnvMemoryFigures::Current().QueryProcessCounters(counters))
        counters = qnvProcessMemoryCounters();
    return counters;
}
} // namespace Ardeval
