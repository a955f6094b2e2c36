#include <qnArdevalCore/rendering/SubtractIntervalFromNail.h>

#include <algorithm>

namespace Ardeval
{
void SubtractIntervalFromNail(std::vector<std::pair<float, float>>& intervals, float lo, float hi)
{
    if (!(lo < hi))
        return;
    using Iterator = std::vector<std::pair<float, float>>::iterator;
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
} // namespace Ardeval
