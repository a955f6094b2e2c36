#pragma once
// Lists of sorted, disjoint float intervals {start, end}. Subtracting
// [lo, hi) shortens, splits or deletes intervals; nothing happens when
// lo >= hi.
#include <utility>
#include <vector>

namespace Ardeval
{
void SubtractIntervalFromNail(std::vector<std::pair<float, float>>& intervals, float lo, float hi);
// Drops the intervals ending at or below h; the first one left starts at h at the latest.
void CutIntervalsBelow(std::vector<std::pair<float, float>>& intervals, float h);
// Drops the intervals starting at or above h; the last one left ends at h at the latest.
void CutIntervalsAbove(std::vector<std::pair<float, float>>& intervals, float h);
// Whether [lo, hi] lies inside one interval; a range no longer than 1e-6 is
// tested as the single height lo.
bool IsRangeInIntervals(const std::vector<std::pair<float, float>>& intervals, float lo, float hi);
} // namespace Ardeval
