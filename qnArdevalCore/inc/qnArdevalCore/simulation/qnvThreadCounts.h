#pragma once
// Thread counts of the library's parallel regions, from the configured
// OpenMP thread count (the parameter store's "OpenmpParams", read once), the
// machine's physical cores (probed once and cached; the affinity count when
// the topology cannot be read) and two engine settings passed on as they
// stand, 0 included. Any thread.
#include <cstdint>

namespace Ardeval
{
std::int32_t GetConfiguredThreadCount();
std::int32_t GetNumberOfProcessors();
// min(n, cores).
std::int32_t ClampThreadCount(std::int32_t n);
std::int32_t ClampThreadCount(std::int32_t n, std::int32_t cores);
// min(configured, 4, cores): never more than 4.
std::int32_t GetTriangulationThreadCount();
std::int32_t GetTriangulationThreadCount(std::int32_t configured, std::int32_t cores);
// "ParallelSolidThreadCount" and "TriangulateOpenMPThreads".
std::int32_t GetParallelSolidThreadCount();
std::int32_t GetTriangulateOpenMPThreads();
void SetOpenMPThreadsFromSettings();
void SetOpenMPThreads(std::int32_t n);
} // namespace Ardeval
