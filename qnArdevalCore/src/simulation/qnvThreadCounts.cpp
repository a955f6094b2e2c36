/*
 * Gathers the thread and core counts used for parallel work, from the OpenMP parameters, the
 * engine settings and the machine. The core count is probed once and then serves as the upper
 * limit for the others that are clamped.
 */
#include <qnArdevalCore/simulation/qnvThreadCounts.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <misc/qnOmpExceptionCollector.h>
#include <misc/qnThreadParams.h>

#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <mutex>

namespace Ardeval
{
namespace
{
std::int32_t ProbeCores()
{
    std::uint64_t cores = 0;
    if (misc::ProbeProcessorCounts())
        cores = misc::GetProbedProcessorCoreCount();
    // When the probe yields nothing that fits the result type, the CPUs in the affinity mask are
    // counted, and 1 stands in if that fails too.
    if (cores == 0 || cores > 0x7fffffffu)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        cores = sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<std::uint64_t>(CPU_COUNT(&set)) : 1u;
    }
    return static_cast<std::int32_t>(std::max<std::uint64_t>(cores, 1u));
}
} // namespace

std::int32_t GetConfiguredThreadCount()
{
    misc::qnOpenMPParams::initialize();
    return misc::qnOpenMPParams::GetThreadCount();
}

std::int32_t GetNumberOfProcessors()
{
    static std::once_flag once;
    static std::int32_t cores = 1;
    // Concurrent first callers wait here until the one probe is done.
    std::call_once(once, [] { cores = ProbeCores(); });
    return cores;
}

std::int32_t ClampThreadCount(std::int32_t n, std::int32_t cores)
{
    // Limits from above only; zero and negative counts pass through.
    return std::min(n, cores);
}

std::int32_t ClampThreadCount(std::int32_t n)
{
    return ClampThreadCount(n, GetNumberOfProcessors());
}

std::int32_t GetTriangulationThreadCount(std::int32_t configured, std::int32_t cores)
{
    // At most 4 threads: 16 configured on 8 cores gives 4, 2 configured gives 2.
    return std::min({configured, 4, cores});
}

std::int32_t GetTriangulationThreadCount()
{
    return GetTriangulationThreadCount(GetConfiguredThreadCount(), GetNumberOfProcessors());
}

std::int32_t GetParallelSolidThreadCount()
{
    return qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value;
}

std::int32_t GetTriangulateOpenMPThreads()
{
    return qnvEngineDebug::GetInstance()->m_TriangulateOpenMPThreads.value;
}

void SetOpenMPThreadsFromSettings()
{
    omp_set_num_threads(GetConfiguredThreadCount());
}

void SetOpenMPThreads(std::int32_t n)
{
    omp_set_num_threads(n);
}
} // namespace Ardeval
