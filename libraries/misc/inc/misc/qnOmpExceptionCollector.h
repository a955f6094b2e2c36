#pragma once
// Exceptions must not leave an OpenMP region: each iteration catches what it
// throws and hands it to a collector; after the region the owner calls
// RethrowCollected and sees one misc::qnException listing each thread's error.
#include "misc/qnstring.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace misc
{
class qnException;

class qnOpenMPExceptionCollector
{
public:
    qnOpenMPExceptionCollector();
    // Reports unhandled content to the debugger output; never throws.
    ~qnOpenMPExceptionCollector();
    qnOpenMPExceptionCollector(const qnOpenMPExceptionCollector&) = delete;
    qnOpenMPExceptionCollector& operator=(const qnOpenMPExceptionCollector&) = delete;

    // Callable from every thread of the region; only a thread's first error is kept.
    void CollectException(const qnException& e);
    void CollectStdException(const std::exception& e);
    void CollectUnknown();
    // The exception being handled, by its kind; call only inside a catch block.
    void CollectCurrent();

    // True: the destructor stays silent about collected errors.
    void SetIgnoreCollectedExceptions(bool ignore);
    // Throws misc::qnException (code 0) with the combined message when anything was collected.
    void RethrowCollected();

    // "Exceptions in OpenMP section:\n" and one "thread <t>: <message>" line per failed thread.
    qnstring GetCombinedMessage() const;

private:
    void Store(const qnstring& message);

    std::vector<qnstring> m_messages; // by OpenMP thread number; empty: nothing collected
    bool m_handled = false;
    mutable std::mutex m_lock;
};

// Process-wide processor counts, all bits set until probed.
std::uint64_t GetProbedProcessorCoreCount();
std::uint64_t GetProbedLogicalProcessorCount();
// Fills both counts from the system (cores from the CPU topology, logical
// processors online) and returns true; false leaves them unchanged.
bool ProbeProcessorCounts();
// The kernel's CPU topology folder, with one cpu<N> entry per processor.
constexpr const char* kSystemCpuFolder = "/sys/devices/system/cpu";
// Distinct (physical package, core id) pairs of the online processors under
// `cpuFolder`; 0 when the folder or the topology cannot be read.
std::uint64_t CountTopologyCores(const std::string& cpuFolder);
// Logical processors the system reports online (at least 1).
std::uint32_t GetSystemProcessorCount();
} // namespace misc
