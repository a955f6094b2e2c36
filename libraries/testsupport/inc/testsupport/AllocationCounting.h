#pragma once
// Counts the calls of the global operator new, for tests and benchmarks that
// must show a warm loop allocates nothing, and watches the largest request,
// for readers that must not allocate by a count they read. One source file
// of the executable expands QN_COUNTING_OPERATOR_NEW to replace operator new
// (and delete) by malloc and free with a count; an AllocationCounter then
// counts the calls made on its own thread while it is alive, and a
// LargestAllocation the largest request of any thread while it is alive.
// ThreadSanitizer's runtime defines operator new itself and cannot share it:
// there the macro installs the sanitizer's allocation hook instead, which
// sees malloc's calls as well.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_THREAD__)
#define QN_COUNT_THROUGH_SANITIZER_HOOK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QN_COUNT_THROUGH_SANITIZER_HOOK 1
#endif
#endif

namespace testsupport
{
inline thread_local std::size_t t_allocations = 0;
inline thread_local int t_counting = 0;
inline std::atomic<int> g_sizeWatchers{0};
inline std::atomic<std::size_t> g_largestRequest{0};

inline void NoteAllocation(std::size_t size) noexcept
{
    if (t_counting > 0)
        ++t_allocations;
    if (g_sizeWatchers.load(std::memory_order_relaxed) > 0)
    {
        std::size_t seen = g_largestRequest.load(std::memory_order_relaxed);
        while (size > seen && !g_largestRequest.compare_exchange_weak(seen, size, std::memory_order_relaxed))
        {
        }
    }
}

inline void* CountedAllocate(std::size_t size)
{
    NoteAllocation(size);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// The nothrow forms must be replaced too: memory they return is released
// through the replaced delete.
inline void* CountedAllocateOrNull(std::size_t size) noexcept
{
    NoteAllocation(size);
    return std::malloc(size == 0 ? 1 : size);
}

class AllocationCounter
{
public:
    AllocationCounter() : m_start(t_allocations) { ++t_counting; }
    ~AllocationCounter() { --t_counting; }
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t Count() const { return t_allocations - m_start; }

private:
    std::size_t m_start;
};

// The largest request since it was made, of every thread; one at a time.
class LargestAllocation
{
public:
    LargestAllocation()
    {
        g_largestRequest.store(0);
        ++g_sizeWatchers;
    }
    ~LargestAllocation() { --g_sizeWatchers; }
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    std::size_t Size() const { return g_largestRequest.load(); }
};
} // namespace testsupport

#ifdef QN_COUNT_THROUGH_SANITIZER_HOOK
// The sanitizer's own interface (sanitizer/allocator_interface.h).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace testsupport
{
inline void CountHookedAllocation(const volatile void*, std::size_t size)
{
    NoteAllocation(size);
}

inline void IgnoreHookedRelease(const volatile void*) {}
} // namespace testsupport

#define QN_COUNTING_OPERATOR_NEW                                                                             \
    static const int qnAllocationHookInstalled =                                                             \
        __sanitizer_install_malloc_and_free_hooks(&testsupport::CountHookedAllocation,                       \
                                                  &testsupport::IgnoreHookedRelease);
#else
// The replacement pairs malloc with free.
#define QN_COUNTING_OPERATOR_NEW                                                                             \
    _Pragma("GCC diagnostic ignored \"-Wmismatched-new-delete\"") void* operator new(std::size_t size)       \
    {                                                                                                        \
        return testsupport::CountedAllocate(size);                                                           \
    }                                                                                                        \
    void* operator new[](std::size_t size)                                                                   \
    {                                                                                                        \
        return testsupport::CountedAllocate(size);                                                           \
    }                                                                                                        \
    void operator delete(void* p) noexcept                                                                   \
    {                                                                                                        \
        std::free(p);                                                                                        \
    }                                                                                                        \
    void operator delete[](void* p) noexcept                                                                 \
    {                                                                                                        \
        std::free(p);                                                                                        \
    }                                                                                                        \
    void operator delete(void* p, std::size_t) noexcept                                                      \
    {                                                                                                        \
        std::free(p);                                                                                        \
    }                                                                                                        \
    void operator delete[](void* p, std::size_t) noexcept                                                    \
    {                                                                                                        \
        std::free(p);                                                                                        \
    }                                                                                                        \
    void* operator new(std::size_t size, const std::nothrow_t&) noexcept                                     \
    {                                                                                                        \
        return testsupport::CountedAllocateOrNull(size);                                                     \
    }                                                                                                        \
    void* operator new[](std::size_t size, const std::nothrow_t&) noexcept                                   \
    {                                                                                                        \
        return testsupport::CountedAllocateOrNull(size);                                                     \
    }                                                                                                        \
    void operator delete(void* p, const std::nothrow_t&) noexcept                                            \
    {                                                                                                        \
        std::free(p);                                                                                        \
    }                                                                                                        \
    void operator delete[](void* p, const std::nothrow_t&) noexcept                                          \
    {                                                                                                        \
        std::free(p);                                                                                        \
    }
#endif
