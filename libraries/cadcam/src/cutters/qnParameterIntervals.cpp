/*
 * Keeps sets of numbers as flat lists of start and end pairs, sorted and apart, and offers two
 * operations on them in place: adding an interval, which joins what it meets, and cutting a list
 * down to what it shares with another. Both rely on the lists being sorted and leave them so. The
 * tolerance widens contact when adding, but when intersecting it is the length a piece must exceed
 * to survive.
 */
#include "cadcam/qnParameterIntervals.h"

#include <algorithm>
#include <cstddef>

namespace intersect
{
template <typename T> void AddInterval(std::vector<T>& intervals, T start, T end, T tolerance)
{
    if (start >= end)
        return;
    const std::size_t count = intervals.size() / 2;
    for (std::size_t k = 0; k < count; ++k)
    {
        const T s = intervals[2 * k];
        const T e = intervals[2 * k + 1];
        // The new interval takes over the outer ends of whatever it overlaps or nearly touches.
        // With 0 to 1 and 3 to 4 in the list, adding 0.5 to 3.5 grows to 0 to 4, and both old
        // intervals then drop out below.
        if (start > s && start <= e + tolerance)
            start = s;
        if (end < e && s <= end + tolerance)
            end = e;
    }
    // Keep only the intervals strictly apart from the grown one, in order.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k)
    {
        const T s = intervals[2 * k];
        const T e = intervals[2 * k + 1];
        if (start > e || end < s)
        {
            intervals[2 * kept] = s;
            intervals[2 * kept + 1] = e;
            ++kept;
        }
    }
    intervals.resize(2 * kept);
    // No kept interval contains the new start, so the position found falls between two pairs and
    // does not split one.
    const auto position = std::lower_bound(intervals.begin(), intervals.end(), start);
    const T pair[2] = {start, end};
    intervals.insert(position, pair, pair + 2);
}

template <typename T>
void IntersectIntervals(std::vector<T>& intervals, const std::vector<T>& other, T tolerance)
{
    // One interval, the common case: the pieces go straight back into the list.
    if (intervals.size() == 2 && &intervals != &other)
    {
        const T c = intervals[0];
        const T f = intervals[1];
        // One against one, the commonest: the piece stays in place or goes.
        if (other.size() == 2)
        {
            const T s = other[0];
            const T e = other[1];
            const T from = std::max(s, c);
            const T to = std::min(e, f);
            if (!(e > s + tolerance) || e < c || !(s <= f) || !(to > from + tolerance))
                intervals.clear();
            else
            {
                intervals[0] = from;
                intervals[1] = to;
            }
            return;
        }
        // The two ends are already held in c and f. Clearing here is also why the same list passed
        // twice has to take the general way, as other would be emptied before it is read.
        intervals.clear();
        for (std::size_t j = 0; j + 1 < other.size(); j += 2)
        {
            const T s = other[j];
            const T e = other[j + 1];
            if (!(e > s + tolerance) || e < c || !(s <= f))
                continue;
            const T from = std::max(s, c);
            const T to = std::min(e, f);
            if (to > from + tolerance)
            {
                intervals.push_back(from);
                intervals.push_back(to);
            }
        }
        return;
    }
    // Built in a per-thread scratch list and copied back: no allocation once both have grown.
    thread_local std::vector<T> result;
    result.clear();
    const std::size_t otherCount = other.size() / 2;
    const std::size_t count = intervals.size() / 2;
    for (std::size_t j = 0; j < otherCount; ++j)
    {
        const T s = other[2 * j];
        const T e = other[2 * j + 1];
        if (!(e > s + tolerance))
            continue;
        for (std::size_t k = 0; k < count; ++k)
        {
            const T c = intervals[2 * k];
            const T f = intervals[2 * k + 1];
            // The intervals are sorted, so the ones after this start even further right and cannot
            // meet this piece either.
            if (e < c)
                break;
            if (s <= f)
            {
                const T from = std::max(s, c);
                const T to = std::min(e, f);
                if (to > from + tolerance)
                {
                    result.push_back(from);
                    result.push_back(to);
                }
            }
        }
    }
    intervals.assign(result.begin(), result.end());
}

template void AddInterval<float>(std::vector<float>&, float, float, float);
template void AddInterval<double>(std::vector<double>&, double, double, double);
template void IntersectIntervals<float>(std::vector<float>&, const std::vector<float>&, float);
template void IntersectIntervals<double>(std::vector<double>&, const std::vector<double>&, double);
} // namespace intersect
