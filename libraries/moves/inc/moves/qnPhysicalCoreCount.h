#pragma once
// The machine's physical processor cores, which cap the engine's thread
// counts: the distinct (physical package, core id) pairs of the online
// processors in the kernel's CPU topology, or the online processor count
// when the topology cannot be read. The count is determined once per counter,
// however many threads ask at once, and read without a lock afterwards.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace misc
{
class qnPhysicalCoreCounter
{
public:
    // `cpuFolder` holds one cpu<N> entry per processor, as the kernel's topology folder does.
    explicit qnPhysicalCoreCounter(std::string cpuFolder);
    qnPhysicalCoreCounter(const qnPhysicalCoreCounter&) = delete;
    qnPhysicalCoreCounter& operator=(const qnPhysicalCoreCounter&) = delete;

    std::int64_t Get();
    // How often the folder was read: 1 after any number of calls of Get.
    int GetDeterminationCount() const { return m_determinations.load(); }

private:
    std::string m_cpuFolder;
    std::once_flag m_once;
    std::int64_t m_count = -1;
    std::atomic<int> m_determinations{0};
};

// The process-wide count, from the system's topology folder.
std::int64_t GetPhysicalCoreCount();
} // namespace misc
