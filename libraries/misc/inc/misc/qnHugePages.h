#pragma once
// Large tables written once, from start to end, ask for huge pages before
// their first touch: the fault per 4 KB page, not the writing, is much of
// what filling tens of megabytes costs. Advice only: where the system gives
// no huge pages, the pages come as before, and the contents never change.
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace misc
{
// The whole huge pages inside [data, data + bytes), if it spans two or more.
inline void AdviseHugePages(const void* data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    if (bytes < 2 * kHugePage)
        return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// Room for n elements, advised while nothing beyond the present ones is
// written; a vector that has the room already is left alone.
template <typename T, typename A> void ReserveOnHugePages(std::vector<T, A>& v, std::size_t n)
{
    if (n <= v.capacity())
        return;
    v.reserve(n);
    AdviseHugePages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}
} // namespace misc
