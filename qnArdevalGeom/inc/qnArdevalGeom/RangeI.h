#pragma once
// A half-open int range [begin, end). The empty range is (INT_MAX, INT_MIN),
// the neutral element of Unite; any range with end <= begin is empty and
// unites as nothing. The full range is (INT_MIN, INT_MAX).
#include <qnArdevalGeom/qnvBoxTolerance.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace Ardeval
{
struct RangeI
{
    std::int32_t begin = INT_MAX;
    std::int32_t end = INT_MIN;

    constexpr RangeI() = default;
    constexpr RangeI(std::int32_t begin_, std::int32_t end_) : begin(begin_), end(end_) {}

    static constexpr RangeI Empty() { return RangeI(); }
    static constexpr RangeI Full() { return RangeI(INT_MIN, INT_MAX); }

    constexpr bool IsEmpty() const { return end <= begin; }
    bool Contains(std::int32_t k) const { return begin <= k && k < end; }
    // The number of members; 0 when empty. 64-bit, so that ranges beyond
    // INT_MAX members (the infinite one among them) count exactly.
    std::int64_t GetSize() const { return IsEmpty() ? 0 : std::int64_t(end) - begin; }

    RangeI& SetEmpty() { return *this = Empty(); }
    RangeI& SetInfinite() { return *this = Full(); }

    // Grows to hold v; v + 1 is computed in 64 bits and saturates at INT_MAX.
    RangeI& Include(std::int32_t v)
    {
        begin = std::min(begin, v);
        end = std::max(end, static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(v) + 1, INT_MAX)));
        return *this;
    }

    // The common part; an empty other range is taken over bound for bound,
    // so that the result stays recognisably empty.
    RangeI& Intersect(const RangeI& o)
    {
        if (o.IsEmpty())
            return *this = o;
        begin = std::max(begin, o.begin);
        end = std::min(end, o.end);
        return *this;
    }

    // The smallest range holding both.
    RangeI& Unite(const RangeI& o)
    {
        if (o.IsEmpty())
            return *this;
        if (IsEmpty())
            return *this = o;
        begin = std::min(begin, o.begin);
        end = std::max(end, o.end);
        return *this;
    }
    // Clamps both ends into [lo, hi].
    RangeI& Clamp(std::int32_t lo, std::int32_t hi)
    {
        begin = std::min(std::max(begin, lo), hi);
        end = std::min(std::max(end, lo), hi);
        return *this;
    }

    // Both ends inwards by d; ends that cross meet at their midpoint.
    RangeI& Deflate(std::int32_t d)
    {
        geom::detail::DeflateAxis(begin, end, d);
        return *this;
    }

    constexpr bool operator==(const RangeI& o) const { return begin == o.begin && end == o.end; }
    constexpr bool operator!=(const RangeI& o) const { return !(*this == o); }
};
} // namespace Ardeval
