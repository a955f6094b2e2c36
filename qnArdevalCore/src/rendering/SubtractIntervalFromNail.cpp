/*
 * Cuts ranges out of a list of intervals along one line and answers whether a range lies within
 * what is left. The functions share no state and work directly on the caller's vector, which has
 * to be in ascending order without overlaps. The cuts keep that order, so they can be applied one
 * after another.
 */
#include <qnArdevalCore/rendering/SubtractIntervalFromNail.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
void SubtractIntervalFromNail(std::vector<std::pair<float, float>>& intervals, float lo, float hi)
{
    if (!(lo < hi))
        return;
    using Iterator = std::vector<std::pair<float, float>>::iterator;
    // p is the first interval ending at or after lo, q the last one starting at or before hi.
    // Cutting 5 to 45 from [0,10] [20,30] [40,50] trims the outer two and erases the middle one,
    // leaving [0,5] [45,50].
    Iterator p = std::find_if(intervals.begin(), intervals.end(),
                              [&](const std::pair<float, float>& i) { return lo <= i.second; });
    if (p == intervals.end())
        return;
    Iterator q = intervals.end();
    for (Iterator it = intervals.end(); it != intervals.begin();)
    {
        --it;
        if (it->first <= hi)
        {
            q = it;
            break;
        }
    }
    if (p != q)
    {
        if (q == intervals.end())
            return;
        if (lo >= p->first)
        {
            p->second = lo;
            ++p;
        }
        if (hi <= q->second)
            q->first = hi;
        else
            ++q;
        // p lies after q only when [lo, hi) falls into a gap; then nothing goes.
        if (p < q)
            intervals.erase(p, q);
        return;
    }
    // Both ends concern the same interval here: cutting 3 to 6 from [0,10] leaves [0,3] [6,10].
    if (lo > p->first)
    {
        const float end = p->second;
        p->second = lo;
        if (hi < end)
            intervals.insert(p + 1, std::make_pair(hi, end));
    }
    else if (hi < p->second)
        p->first = hi;
    else
        intervals.erase(p);
}

void CutIntervalsBelow(std::vector<std::pair<float, float>>& intervals, float h)
{
    auto p = std::find_if(intervals.begin(), intervals.end(),
                          [h](const std::pair<float, float>& q) { return h < q.second; });
    if (p == intervals.end())
    {
        intervals.clear();
        return;
    }
    p->first = std::max(p->first, h);
    intervals.erase(intervals.begin(), p);
}

void CutIntervalsAbove(std::vector<std::pair<float, float>>& intervals, float h)
{
    for (auto p = intervals.end(); p != intervals.begin();)
    {
        --p;
        if (p->first < h)
        {
            p->second = std::min(p->second, h);
            intervals.erase(p + 1, intervals.end());
            return;
        }
    }
    intervals.clear();
}

bool IsRangeInIntervals(const std::vector<std::pair<float, float>>& intervals, float lo, float hi)
{
    const bool point = std::fabs(lo - hi) <= 1e-6f;
    if (!point && lo > hi)
        return false;
    const float key = point ? lo : hi;
    // In ascending order the first interval reaching key is the one candidate: 5 to 12 in [0,10]
    // [20,30] finds [20,30] and fails on its start.
    auto p = std::find_if(intervals.begin(), intervals.end(),
                          [key](const std::pair<float, float>& q) { return q.second >= key; });
    return p != intervals.end() && lo >= p->first;
}
} // namespace Ardeval
