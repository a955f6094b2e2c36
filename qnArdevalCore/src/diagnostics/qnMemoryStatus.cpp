/*
 * Judges whether a memory request fits the paging file and writes the system's memory figures to
 * the debug log. Both functions take a fresh reading on each call and keep nothing between calls.
 */
#include <qnArdevalCore/diagnostics/qnMemoryStatus.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvMemoryFigures.h>

#include <misc/qnstring.h>

#include <boost/format.hpp>

#include <initializer_list>
#include <string>

namespace Ardeval
{
namespace
{
const char* const kUnit = "K";

// The positional formatter prints each value with its own type, so a 64-bit
// figure is printed in full whatever the format says.
template <typename... Values> std::wstring Format(const char* format, const Values&... values)
{
    // The number of values must match the format's directives, or boost::format throws. The braced
    // list feeds them from left to right.
    boost::format formatter(format);
    (void)std::initializer_list<int>{((void)(formatter % values), 0)...};
    return misc::AnsiToWide(formatter.str().c_str());
}

std::uint64_t Kilobytes(std::uint64_t bytes)
{
    // Rounds down: 1536 bytes give 1.
    return bytes >> 10;
}
} // namespace

// Returns 0 below the percentage limit, 1 below the total, 2 when the total is reached or passed,
// and 3 when the request alone exceeds it. With total 1000, 600 available and 80 percent, requests
// of 300, 450, 600 and 1001 give 0, 1, 2 and 3.
std::int32_t CheckPageFileMemory(std::uint64_t requested, std::uint32_t percent)
{
    const qnvMemoryStatus status = ReadMemoryStatus();
    const std::uint64_t total = status.ullTotalPageFile;
    if (requested > total)
        return 3;
    // Avoids an unsigned wrap-around if more is reported available than the total.
    const std::uint64_t inUse = status.ullAvailPageFile < total ? total - status.ullAvailPageFile : 0u;
    // Both parts are at most the total: the sum needs one bit more than 64.
    const unsigned __int128 used = static_cast<unsigned __int128>(inUse) + requested;
    const unsigned __int128 limit = static_cast<unsigned __int128>(total / 100u) * percent;
    if (used < limit)
        return 0;
    if (used < total)
        return 1;
    return 2;
}

void LogMemoryStatus()
{
    const qnvMemoryStatus status = ReadMemoryStatus();
    const std::uint64_t inUse = status.ullAvailPageFile < status.ullTotalPageFile
                                    ? status.ullTotalPageFile - status.ullAvailPageFile
                                    : 0u;
    // Each format takes the figure first and then the unit.
    struct SizeLine
    {
        const char* format;
        std::uint64_t bytes;
    };
    const SizeLine sizes[] = {
        {"TotalPhys            = %d total %sbytes of physical memory.\n", status.ullTotalPhys},
        {"AvailPhys            = %d free %sbytes of physical memory.\n\n", status.ullAvailPhys},
        {"TotalPageFile        = %d total %sbytes of paging file.\n", status.ullTotalPageFile},
        {"AvailPageFile        = %d free %sbytes of paging file.\n\n", status.ullAvailPageFile},
        {"TotalVirtual         = %d total %sbytes of virtual memory.\n", status.ullTotalVirtual},
        {"AvailVirtual         = %d free %sbytes of virtual memory.\n\n", status.ullAvailVirtual},
        {"AvailExtendedVirtual = %d free %sbytes of extended memory.\n", status.ullAvailExtendedVirtual},
    };
    QNV_DEBUG_LINE(L"Memorystatus:\n");
    QNV_DEBUG_LINE(Format("Total used memory            = %d %sBytes.\n\n", Kilobytes(inUse), kUnit));
    QNV_DEBUG_LINE(Format("%ld percent of memory is in use.\n\n", status.dwMemoryLoad));
    for (const SizeLine& line : sizes)
        QNV_DEBUG_LINE(Format(line.format, Kilobytes(line.bytes), kUnit));
}
} // namespace Ardeval
