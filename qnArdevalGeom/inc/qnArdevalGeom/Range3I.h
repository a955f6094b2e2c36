#pragma once
// Integer points and index rectangles and boxes: one half-open RangeI per
// axis, x first.
#include <qnArdevalGeom/RangeI.h>

#include <cstdint>

namespace Ardeval
{
struct Idx2I
{
    std::int32_t x = 0;
    std::int32_t y = 0;

    constexpr Idx2I() = default;
    constexpr Idx2I(std::int32_t x_, std::int32_t y_) : x(x_), y(y_) {}
    constexpr bool operator==(const Idx2I& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Idx2I& o) const { return !(*this == o); }
};

struct Idx3I
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    constexpr Idx3I() = default;
    constexpr Idx3I(std::int32_t x_, std::int32_t y_, std::int32_t z_) : x(x_), y(y_), z(z_) {}
    constexpr bool operator==(const Idx3I& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const Idx3I& o) const { return !(*this == o); }
};

struct Range2I
{
    RangeI x;
    RangeI y;

    constexpr Range2I() = default;
    constexpr Range2I(const Idx2I& min, const Idx2I& max) : x(min.x, max.x), y(min.y, max.y) {}

    Range2I& Deflate(const Idx2I& d)
    {
        x.Deflate(d.x);
        y.Deflate(d.y);
        return *this;
    }

    // Cuts s away where what remains is again a rectangle: when one axis of
    // this rectangle lies within s's, the other axis loses the part s covers
    // at its lower and then at its upper end. Any other overlap stays.
    Range2I& Subtract(const Range2I& s)
    {
        if (!s.x.IsEmpty() && s.x.begin <= x.begin && x.end <= s.x.end)
            CutAxis(y, s.y);
        else if (!s.y.IsEmpty() && s.y.begin <= y.begin && y.end <= s.y.end)
            CutAxis(x, s.x);
        return *this;
    }
    constexpr bool operator==(const Range2I& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Range2I& o) const { return !(*this == o); }

private:
    static void CutAxis(RangeI& r, const RangeI& s)
    {
        if (s.Contains(r.begin))
            r.begin = s.end;
        if (s.Contains(static_cast<std::int32_t>(std::int64_t(r.end) - 1)))
            r.end = s.begin;
    }
};

struct Range3I
{
    RangeI x;
    RangeI y;
    RangeI z;

    constexpr Range3I() = default;
    constexpr Range3I(const Idx3I& min, const Idx3I& max) : x(min.x, max.x), y(min.y, max.y), z(min.z, max.z)
    {
    }

    Range3I& Deflate(const Idx3I& d)
    {
        x.Deflate(d.x);
        y.Deflate(d.y);
        z.Deflate(d.z);
        return *this;
    }
    // Each coordinate in the half-open range of its axis.
    bool Contains(const Idx3I& p) const { return x.Contains(p.x) && y.Contains(p.y) && z.Contains(p.z); }
    constexpr bool operator==(const Range3I& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const Range3I& o) const { return !(*this == o); }
};
} // namespace Ardeval
