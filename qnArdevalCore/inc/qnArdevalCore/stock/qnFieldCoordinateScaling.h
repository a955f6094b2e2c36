#pragma once
// One grid axis of a dexel field: nail k lies at origin + k x spacing; the
// workpieces keep length = (count - 1) x spacing. Equality is exact on all
// four fields.
#include <cstdint>

namespace ArdevalUtil
{
struct qnFieldCoordinateScaling
{
    std::int32_t count = 0;
    float spacing = 1.0f;
    float length = 0.0f;
    float origin = 0.0f;

    qnFieldCoordinateScaling() = default;
    qnFieldCoordinateScaling(std::int32_t count_, float spacing_, float length_, float origin_)
        : count(count_), spacing(spacing_), length(length_), origin(origin_)
    {
    }

    float GetCoordinate(std::int32_t index) const { return origin + static_cast<float>(index) * spacing; }

    // The node index at or below the coordinate on the grid base + k x
    // spacing: the truncated quotient corrected by one step either way.
    // Quotients beyond the int range (NaN included) give INT_MIN or INT_MAX.
    static std::int32_t GetFloorIndex(float coordinate, float spacing, float base);
    // The coordinate of node k as a height above c, in this order in single
    // precision (the nail code compares it with element heights bit for bit).
    static float GetSignedOffset(std::int32_t k, const qnFieldCoordinateScaling& scaling, float c)
    {
        return (static_cast<float>(k) * scaling.spacing + scaling.origin) - c;
    }

    bool operator==(const qnFieldCoordinateScaling& o) const
    {
        return count == o.count && spacing == o.spacing && length == o.length && origin == o.origin;
    }
    bool operator!=(const qnFieldCoordinateScaling& o) const { return !(*this == o); }
};
} // namespace ArdevalUtil
