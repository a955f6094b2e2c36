#pragma once
// The process-wide allocator of render group ids. Every producer of render
// groups takes its ids from here, so the id ranges of different producers
// never collide in one render target.
//
// GetNewOffset(count) reserves count consecutive ids and returns the first:
// the running total of ids handed out so far, which then grows by count.
// The total starts at 0, is a 32-bit unsigned number that wraps around, and
// is never reset or reused. A negative count throws misc::qnException (code
// 0) "Cannot get group-offset for negative number of ids in
// qnvAbstractRendererGroupAllocator::GetNewOffset!" and changes nothing.
// Safe from any thread: one global mutex around a short critical section.
#include <cstdint>

namespace Ardeval
{
class qnvAbstractRendererGroupAllocator
{
public:
    qnvAbstractRendererGroupAllocator() = delete;

    static std::int32_t GetNewOffset(std::int32_t count);
};
} // namespace Ardeval
