#pragma once
// Large work arrays of the mesh repair ask for huge pages before their first
// touch: on meshes of millions of triangles the fault per 4 KB page, not the
// writing, is what building them costs.
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Ardeval
{
namespace LargeArrays
{
// Advice only: the pages come as before where the system has no huge pages.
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

// Room for n elements, advised before anything is written into it.
template <typename T>
void Reserve(std::vector<T>& v, std::size_t n)
{
    v.reserve(n);
    AdviseHugePages(v.data(), v.capacity() * sizeof(T));
}

// v holds n copies of value, written on advised pages.
template <typename T>
void Fill(std::vector<T>& v, std::size_t n, const T& value)
{
    v.clear();
    Reserve(v, n);
    v.resize(n, value);
}
} // namespace LargeArrays
} // namespace Ardeval
