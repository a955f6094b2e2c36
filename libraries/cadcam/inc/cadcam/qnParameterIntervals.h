#pragma once
// Parameter interval lists: flat vectors of sorted, disjoint [start, end]
// pairs (element 2k starts and element 2k + 1 ends interval k).
#include <vector>

namespace intersect
{
// Inserts [start, end] and absorbs every interval it overlaps or touches within
// the tolerance; an empty or inverted interval changes nothing.
template <typename T> void AddInterval(std::vector<T>& intervals, T start, T end, T tolerance);

// Replaces the list by its intersection with `other`, dropping pieces not
// longer than the tolerance.
template <typename T>
void IntersectIntervals(std::vector<T>& intervals, const std::vector<T>& other, T tolerance);

extern template void AddInterval<float>(std::vector<float>&, float, float, float);
extern template void AddInterval<double>(std::vector<double>&, double, double, double);
extern template void IntersectIntervals<float>(std::vector<float>&, const std::vector<float>&, float);
extern template void IntersectIntervals<double>(std::vector<double>&, const std::vector<double>&, double);
} // namespace intersect
