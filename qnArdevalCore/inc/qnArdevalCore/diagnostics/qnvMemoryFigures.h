#pragma once
// The machine's memory figures in the records the memory checks and reports
// compute with, and the provider they come from.
//
// The figures are read anew on every call (nothing is cached). On Linux:
// physical memory is MemTotal and MemAvailable of /proc/meminfo and the load
// 100 x (MemTotal - MemAvailable) / MemTotal; the paging file is physical
// memory plus swap (MemTotal + SwapTotal, MemAvailable + SwapFree); virtual
// memory is the address-space limit (RLIMIT_AS, 2^47 bytes without one) and
// that limit minus the process's VmSize; extended virtual memory is 0. The
// process counters are VmHWM, VmRSS, VmPeak and VmSize of /proc/self/status
// (peak and current working set, peak and current page-file usage) and the
// page faults of getrusage; the quota fields are 0.
//
// A query that fails leaves its record zero-filled (the size fields kept),
// so a caller always computes with defined figures. Tests install a provider
// with fixed figures.
#include <cstdint>
#include <string>

namespace Ardeval
{
// The counters of the current process, 72 bytes in this order; byte counts.
struct qnvProcessMemoryCounters
{
    std::uint32_t cb = 72;
    std::uint32_t PageFaultCount = 0;
    std::uint64_t PeakWorkingSetSize = 0;
    std::uint64_t WorkingSetSize = 0;
    std::uint64_t QuotaPeakPagedPoolUsage = 0;
    std::uint64_t QuotaPagedPoolUsage = 0;
    std::uint64_t QuotaPeakNonPagedPoolUsage = 0;
    std::uint64_t QuotaNonPagedPoolUsage = 0;
    std::uint64_t PagefileUsage = 0;
    std::uint64_t PeakPagefileUsage = 0;
};
static_assert(sizeof(qnvProcessMemoryCounters) == 72, "process counters keep their 72-byte layout");

// The system's memory status, 64 bytes in this order; byte counts, the load
// in percent.
struct qnvMemoryStatus
{
    std::uint32_t dwLength = 64;
    std::uint32_t dwMemoryLoad = 0;
    std::uint64_t ullTotalPhys = 0;
    std::uint64_t ullAvailPhys = 0;
    std::uint64_t ullTotalPageFile = 0;
    std::uint64_t ullAvailPageFile = 0;
    std::uint64_t ullTotalVirtual = 0;
    std::uint64_t ullAvailVirtual = 0;
    std::uint64_t ullAvailExtendedVirtual = 0;
};
static_assert(sizeof(qnvMemoryStatus) == 64, "memory status keeps its 64-byte layout");

// The memory figures of one moment.
struct qnvMemoryInfo
{
    qnvProcessMemoryCounters ProcessCounters;
    qnvMemoryStatus MemoryStatus;
};

class qnvMemoryFigures
{
public:
    virtual ~qnvMemoryFigures() = default;

    // Each fills its record and tells whether the figures could be read.
    virtual bool QueryMemoryStatus(qnvMemoryStatus& status) const = 0;
    virtual bool QueryProcessCounters(qnvProcessMemoryCounters& counters) const = 0;

    // The installed provider: the machine's own unless a test installed one.
    static const qnvMemoryFigures& Current();
    // Installs a provider for the whole process (null: the machine's own
    // again) and returns the one installed before. The provider must outlive
    // its installation and answer from any thread.
    static const qnvMemoryFigures* Install(const qnvMemoryFigures* figures);
};

// The machine's figures, read from the two files named at construction.
class qnvSystemMemoryFigures : public qnvMemoryFigures
{
public:
    explicit qnvSystemMemoryFigures(std::string memInfoPath = "/proc/meminfo",
                                    std::string processStatusPath = "/proc/self/status");

    // Fails without MemTotal and MemAvailable (swap figures default to 0).
    bool QueryMemoryStatus(qnvMemoryStatus& status) const override;
    // Fails without any of VmHWM, VmRSS, VmPeak and VmSize.
    bool QueryProcessCounters(qnvProcessMemoryCounters& counters) const override;

private:
    std::string m_memInfoPath;
    std::string m_processStatusPath;
};

// The figures of the installed provider; a failed query gives a zero-filled
// record.
qnvMemoryStatus ReadMemoryStatus();
// ReadMemoryStatus, except that the machine's own figures, some 30 us a
// reading, are read again only after 100 ms (one reading serves every
// thread); installed figures are always read.
qnvMemoryStatus ReadRecentMemoryStatus();
qnvProcessMemoryCounters ReadProcessMemoryCounters();
} // namespace Ardeval
