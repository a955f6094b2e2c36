/*
 * Determines the number of processor cores once per counter object and returns the stored value
 * afterwards.
 */
#include "moves/qnPhysicalCoreCount.h"

#include <misc/qnOmpExceptionCollector.h>

#include <utility>

namespace misc
{
qnPhysicalCoreCounter::qnPhysicalCoreCounter(std::string cpuFolder) : m_cpuFolder(std::move(cpuFolder)) {}

std::int64_t qnPhysicalCoreCounter::Get()
{
    // call_once orders the determination before every later read.
    std::call_once(m_once,
                   [this]
                   {
                       // If the determination throws, call_once lets the next caller try again,
                       // which raises this counter once more.
                       ++m_determinations;
                       std::uint64_t cores = CountTopologyCores(m_cpuFolder);
                       // A topology count of zero falls back to the system's processor count.
                       if (cores == 0)
                           cores = GetSystemProcessorCount();
                       m_count = static_cast<std::int64_t>(cores);
                   });
    return m_count;
}

std::int64_t GetPhysicalCoreCount()
{
    // The static is initialised once, even under concurrent first calls.
    static qnPhysicalCoreCounter counter(kSystemCpuFolder);
    return counter.Get();
}
} // namespace misc
