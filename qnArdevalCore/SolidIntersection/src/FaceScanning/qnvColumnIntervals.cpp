/*
 * Trims a list of column intervals in place, cutting off what lies past a column, what lies before
 * one, or a stretch in between. The searches rely on the intervals being in ascending order
 * without overlap, and the edits preserve that. Ends act as half-open bounds, so an interval
 * trimmed to equal ends is dropped.
 */
#include "SolidIntersection/FaceScanning/qnvColumnIntervals.h"

#include <algorithm>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
void qnvColumnIntervals::KeepUpTo(std::int32_t column)
{
    auto it = intervals.end();
    while (it != intervals.begin())
    {
        --it;
        // Strict, because an interval starting at the column itself would keep nothing:
        // KeepUpTo(5) drops (5, 9).
        if (it->first < column)
        {
            it->last = std::min(it->last, column);
            intervals.erase(it + 1, intervals.end());
            return;
        }
    }
    intervals.clear();
}

void qnvColumnIntervals::KeepAbove(std::int32_t column)
{
    for (auto it = intervals.begin(); it != intervals.end(); ++it)
    {
        if (it->last > column)
        {
            it->first = std::max(it->first, column);
            intervals.erase(intervals.begin(), it);
            return;
        }
    }
    intervals.clear();
}

void qnvColumnIntervals::CutOut(std::int32_t a, std::int32_t b)
{
    if (a >= b)
        return;
    auto q = std::find_if(intervals.begin(), intervals.end(),
                          [a](const qnvColumnInterval& i) { return i.last >= a; });
    if (q == intervals.end())
        return;
    auto p = intervals.end();
    for (auto it = intervals.end(); it != intervals.begin();)
    {
        --it;
        if (it->first <= b)
        {
            p = it;
            break;
        }
    }
    // One interval alone touches the cut: (2, 10) with CutOut(4, 6) becomes (2, 4) and (6, 10).
    if (q == p)
    {
        if (q->first < a)
        {
            const std::int32_t e = q->last;
            q->last = a;
            if (b < e)
                intervals.insert(q + 1, {b, e});
        }
        else if (b < q->last)
            q->first = b;
        else
            intervals.erase(q);
        return;
    }
    if (p == intervals.end())
        return;
    // An interval that keeps nothing is removed with the others rather than
    // left behind empty.
    if (a > q->first)
    {
        q->last = a;
        ++q;
    }
    if (p->last <= b)
        ++p;
    else
        p->first = b;
    // For a cut inside a gap p began just before q and has now caught up with it, so nothing is
    // erased.
    if (q < p)
        intervals.erase(q, p);
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
