/*
 * Replaces the global operator new and delete with versions on malloc and free that add to a
 * per-thread tally while a counter is alive on that thread; each counter notes the tally at its
 * start and reports the growth since, so counters can nest.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local std::size_t t_allocations = 0;
thread_local int t_counting = 0;

void* Allocate(std::size_t size)
{
    if (t_counting > 0)
        ++t_allocations;
    // malloc(0) may return null, which would pass for exhausted memory here.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// The replacement pairs malloc with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace sitest
{
AllocationCounter::AllocationCounter() : m_start(t_allocations)
{
    ++t_counting;
}

AllocationCounter::~AllocationCounter()
{
    --t_counting;
}

std::size_t AllocationCounter::Count() const
{
    return t_allocations - m_start;
}
} // namespace sitest
