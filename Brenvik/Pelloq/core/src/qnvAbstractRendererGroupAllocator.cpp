/*
 * Reserves consecutive blocks of group ids from one process-wide counter, under a mutex so that
 * simultaneous callers get separate blocks.
 */
#include <Brenvik/qnvAbstractRendererGroupAllocator.h>

#include <misc/qnException.h>

#include <mutex>

namespace Ardeval
{
namespace
{
// Both constant-initialised: ready before any static constructor runs.
std::mutex g_groupOffsetMutex;
std::uint32_t g_nextGroupOffset = 0;
} // namespace

std::int32_t qnvAbstractRendererGroupAllocator::GetNewOffset(std::int32_t count)
{
    std::lock_guard<std::mutex> lock(g_groupOffsetMutex);
    if (count < 0)
        throw misc::qnException(
            0, L"Cannot get group-offset for negative number of ids in qnvAbstractRendererGroupAllocator::GetNewOffset!");
    // Returns the start of the block: at 10, a count of 5 returns 10 and leaves 15. A count of
    // zero reserves nothing.
    const std::uint32_t result = g_nextGroupOffset;
    g_nextGroupOffset = result + static_cast<std::uint32_t>(count);
    return static_cast<std::int32_t>(result);
}
} // namespace Ardeval
