#pragma once
// Whether a new stock fits into the paging file, and the machine's memory as
// debug lines of the engine log, just before the stock set-up refuses one.
// Both read the figures of the installed memory provider (qnvMemoryFigures)
// once per call, keep no state and never fail.
#include <cstdint>

namespace Ardeval
{
// With used = paging file in use + requested and limit = (total paging file
// / 100) x percent: 0 when used < limit, 1 when used < total, else 2; 3 at
// once when the request alone exceeds the total paging file. Computed
// without wrapping, however large the request.
std::int32_t CheckPageFileMemory(std::uint64_t requested, std::uint32_t percent);

// Ten debug lines ("Memorystatus:" first) of whole kilobytes and the load in
// percent; nothing while ShowDebugMessages is off.
void LogMemoryStatus();
} // namespace Ardeval
