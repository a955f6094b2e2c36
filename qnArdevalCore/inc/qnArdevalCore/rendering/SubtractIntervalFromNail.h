#pragma once
// Removes [lo, hi) from a list of sorted, disjoint float intervals {start,
// end}: intervals are shortened, split or deleted; nothing happens when
// lo >= hi.
#include <utility>
#include <vector>

namespace Ardeval
{
void SubtractIntervalFromNail(std::vector<std::pair<float, float>>& intervals, float lo, float hi);
} // namespace Ardeval
