#pragma once
// Large work arrays of the mesh repair ask for huge pages before their first
// touch: on meshes of millions of triangles the fault per 4 KB page, not the
// writing, is what building them costs.
#include <misc/qnHugePages.h>

#include <cstddef>
#include <vector>

namespace Ardeval
{
namespace LargeArrays
{
// Advice only: the pages come as before where the system has no huge pages.
using misc::AdviseHugePages;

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
