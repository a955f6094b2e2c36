#pragma once
// One grid axis of a dexel field: nail k lies at origin + k x spacing; the
// workpieces keep length = (count - 1) x spacing. Equality is exact on all
// four fields.
#include <climits>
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
    // Inline: the surface extraction asks it for every nail point it reads.
    static std::int32_t GetFloorIndex(float coordinate, float spacing, float base)
    {
        const float quotient = (coordinate - base) / spacing;
        if (!(quotient > -2.0e9f))
            return INT_MIN;
        if (!(quotient < 2.0e9f))
            return INT_MAX;
        std::int32_t index = static_cast<std::int32_t>(quotient);
        // The division rounds; the node itself decides.
        if (base + static_cast<float>(index) * spacing > coordinate)
            --index;
        else if (base + static_cast<float>(index + 1) * spacing <= coordinate)
            ++index;
        return index;
    }
    // The coordinate of node k as a height above c, in this order in single
    // precision (the nail code compares it with element heights bit for bit).
    static float GetSignedOffset(std::int32_t k, const qnFieldCoordinateScaling& scaling, float c)
    {
        return (static_cast<float>(k) * scaling.spacing + scaling.origin) - c;
    }

    // The coordinate of node k less the origin again, in this order (node 0
    // gives exactly 0).
    static float GetRelativeCoordinate(std::int32_t k, const qnFieldCoordinateScaling& scaling)
    {
        return (static_cast<float>(k) * scaling.spacing + scaling.origin) - scaling.origin;
    }

    bool operator==(const qnFieldCoordinateScaling& o) const
    {
        return count == o.count && spacing == o.spacing && length == o.length && origin == o.origin;
    }
    bool operator!=(const qnFieldCoordinateScaling& o) const { return !(*this == o); }
};
} // namespace ArdevalUtil
