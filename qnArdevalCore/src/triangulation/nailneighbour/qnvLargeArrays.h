#pragma once
// The run's large arrays are made fresh on every run. Asking the kernel for
// huge pages on them before their first touch turns thousands of page
// faults per run into a few; the memory is cleared either way.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
inline void AdviseHugePages(const void* data, std::size_t bytes)
{
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    if (bytes < 2 * kHuge)
        return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    // Only advice: a kernel without huge pages leaves the memory as it was.
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), std::size_t(end - begin), MADV_HUGEPAGE);
}

// Capacity for n entries; a new block is advised before anything touches it.
template <typename T> void ReserveLarge(std::vector<T>& v, std::size_t n)
{
    if (v.capacity() >= n)
        return;
    v.reserve(n);
    AdviseHugePages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
