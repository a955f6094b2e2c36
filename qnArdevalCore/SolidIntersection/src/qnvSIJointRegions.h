#pragma once
// A joint ball's row between two regions that are half lines: the previous
// move's end region and this move's start region, as a move along the
// column axis stores them ([c, max] or [-max, c] without a hole, c finite
// and inside the unbounded ends). Their complements are the other half
// lines at the same ends, and the part of the row outside both is the
// intersection of those, as the interval algebra gives it; so a row of two
// such regions needs neither complement nor the general intersection.
#include "SolidIntersection/FaceScanning/qnvScalarInterval.h"

namespace Ardeval
{
namespace SI
{
// Whether r is [c, max] or [-max, c] without a hole, c finite within the
// unbounded ends (NaN is not).
inline bool IsHalfLine(const qnvScalarInterval<float>& r)
{
    using I = qnvScalarInterval<float>;
    if (!(r.holeLow == I::kMax && r.holeHigh == -I::kMax))
        return false;
    if (r.low == -I::kMax)
        return -I::kMax < r.high && r.high < I::kMax;
    return r.high == I::kMax && -I::kMax < r.low && r.low < I::kMax;
}

// The part of a row outside the previous end region (when held) and the
// start region (when held), both half lines: true with [lo, hi] (lo > hi
// for no nail) when it is bounded; false when it is unbounded, and the
// ball's chord then bounds it on the general road.
inline bool BoundedOutsideHalfLines(const qnvScalarInterval<float>* previousEnd,
                                    const qnvScalarInterval<float>* start, float& lo, float& hi)
{
    using I = qnvScalarInterval<float>;
    // The complement of [c, max] is [-max, c] and the reverse.
    float low = -I::kMax, high = I::kMax;
    if (previousEnd != nullptr)
    {
        if (previousEnd->low == -I::kMax)
            low = previousEnd->high;
        else
            high = previousEnd->low;
    }
    if (start != nullptr)
    {
        if (start->low == -I::kMax)
            low = low > start->high ? low : start->high;
        else
            high = high < start->low ? high : start->low;
    }
    if (low == -I::kMax || high == I::kMax)
        return false;
    lo = low;
    hi = high;
    return true;
}
} // namespace SI
} // namespace Ardeval
