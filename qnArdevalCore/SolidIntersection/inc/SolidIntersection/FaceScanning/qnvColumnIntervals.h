#pragma once
// The nails of one grid row that a face still covers, as sorted disjoint
// intervals {first, last}, each holding the columns first + 1 to last. Reset
// makes the row unbounded, (INT_MIN, INT_MAX); the face's segments then only
// cut it down. A row left open on either side is unbounded and never
// scanned. The operations keep the vector's capacity; only a CutOut that
// splits an interval appends.
#include <climits>
#include <cstdint>
#include <vector>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
struct qnvColumnInterval
{
    std::int32_t first;
    std::int32_t last;

    bool operator==(const qnvColumnInterval& o) const { return first == o.first && last == o.last; }
};

class qnvColumnIntervals
{
public:
    // The whole row.
    void Reset()
    {
        intervals.clear();
        intervals.push_back({INT_MIN, INT_MAX});
    }
    // Keeps the columns at or below `column`.
    void KeepUpTo(std::int32_t column);
    // Keeps the columns above `column`.
    void KeepAbove(std::int32_t column);
    // Removes the columns first + 1 to last.
    void CutOut(std::int32_t first, std::int32_t last);

    // Not empty, and still open below or above.
    bool IsUnbounded() const
    {
        return !intervals.empty() && (intervals.front().first == INT_MIN || intervals.back().last == INT_MAX);
    }
    bool IsEmpty() const { return intervals.empty(); }

    std::vector<qnvColumnInterval> intervals;
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
