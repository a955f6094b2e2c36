#pragma once
// The column set of one grid row: the values from `low` to `high` without
// those strictly between `holeLow` and `holeHigh`. Every end is closed, so a
// boundary point belongs to a set and to its complement. ±max stand for
// unbounded ends and are compared by equality. The hole counts only when it
// is inner (holeLow <= holeHigh, low <= holeLow, holeHigh <= high); every
// reader ignores an outer or inverted hole. Empty: low > high; the canonical
// empty set is (max, -max, max, -max); a set without hole has the hole
// (max, -max).
//
// IntersectWith keeps at most one hole: two holes become the smallest hole
// covering both, so the part between them is lost. Complement is exact
// except for a bounded set with a hole, whose inner piece is lost (the
// complement of the hull). Plain value, four floats, no allocation.
#include <limits>

namespace Ardeval
{
namespace SI
{
template <typename T> struct qnvScalarInterval
{
    static constexpr T kMax = std::numeric_limits<T>::max();

    T low = kMax;
    T high = -kMax;
    T holeLow = kMax;
    T holeHigh = -kMax;

    static qnvScalarInterval Empty() { return qnvScalarInterval(); }
    static qnvScalarInterval Everything() { return Make(-kMax, kMax); }
    static qnvScalarInterval Make(T a, T b)
    {
        qnvScalarInterval s;
        s.Set(a, b);
        return s;
    }
    static qnvScalarInterval WithHole(T a, T b, T h0, T h1)
    {
        qnvScalarInterval s;
        s.low = a;
        s.high = b;
        s.holeLow = h0;
        s.holeHigh = h1;
        return s;
    }

    // [a, b] without hole; the canonical empty set when a > b.
    void Set(T a, T b)
    {
        if (a > b)
        {
            *this = Empty();
            return;
        }
        low = a;
        high = b;
        ClearHole();
    }

    bool IsEmpty() const { return low > high; }
    bool HasInnerHole() const { return holeLow <= holeHigh && low <= holeLow && holeHigh <= high; }
    bool IsUnbounded() const { return low == -kMax || high == kMax; }

    // A hole that reaches an end cuts that end off; an inner hole stays.
    void Normalize()
    {
        if (holeHigh < holeLow)
        {
            ClearHole();
            return;
        }
        if (low < holeLow)
        {
            if (high <= holeHigh)
            {
                high = high < holeLow ? high : holeLow;
                ClearHole();
                if (high < low)
                    *this = Empty();
            }
            return;
        }
        low = low > holeHigh ? low : holeHigh;
        ClearHole();
        if (high < low)
            *this = Empty();
    }

    void IntersectWith(const qnvScalarInterval& other)
    {
        low = low > other.low ? low : other.low;
        high = high < other.high ? high : other.high;
        Normalize();
        if (!(low <= high) || !other.HasInnerHole())
            return;
        holeLow = holeLow < other.holeLow ? holeLow : other.holeLow;
        holeHigh = holeHigh > other.holeHigh ? holeHigh : other.holeHigh;
        Normalize();
    }

    void Complement()
    {
        if (HasInnerHole())
        {
            if (low == -kMax && high == kMax)
                *this = Make(holeLow, holeHigh);
            else if (high == kMax)
                *this = WithHole(-kMax, holeHigh, low, holeLow);
            else if (low == -kMax)
                *this = WithHole(holeLow, kMax, holeHigh, high);
            else
                *this = WithHole(-kMax, kMax, low, high);
            return;
        }
        if (low == -kMax && high == kMax)
        {
            *this = Empty();
            return;
        }
        *this = WithHole(-kMax, kMax, low, high);
        Normalize();
    }

    // The one or two closed ranges a writer covers, in increasing order:
    // [low, holeLow or high], then [holeHigh, high] when the hole is inner.
    template <typename Range> void ForEachRange(Range&& range) const
    {
        const bool inner = HasInnerHole();
        const T end = inner ? holeLow : high;
        if (low <= end)
            range(low, end);
        if (inner)
            range(holeHigh, high);
    }

private:
    void ClearHole()
    {
        holeLow = kMax;
        holeHigh = -kMax;
    }
};
} // namespace SI
} // namespace Ardeval
