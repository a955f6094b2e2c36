#pragma once
// Integer arithmetic of grid indices: floor and ceiling division that are
// right for negative values, and node indices of coordinates taken from a
// quotient computed in double. Quotients beyond the int32 range clamp to it;
// NaN (a zero spacing at the origin) gives the index the caller names, so
// that a range built from it stays conservative.
#include <cmath>
#include <cstdint>

namespace Ardeval
{
namespace gridindex
{
inline std::int64_t FloorDiv(std::int64_t n, std::int64_t d)
{
    return n >= 0 ? n / d : (n + 1 - d) / d;
}

inline std::int64_t CeilDiv(std::int64_t n, std::int64_t d)
{
    return -FloorDiv(-n, d);
}

// (x - origin) / spacing in double.
inline double Quotient(float x, float origin, float spacing)
{
    return (double(x) - double(origin)) / double(spacing);
}

// A rounded quotient as an index.
inline std::int64_t ClampedIndex(double rounded, std::int64_t nanIndex)
{
    if (std::isnan(rounded))
        return nanIndex;
    if (rounded <= double(INT32_MIN))
        return INT32_MIN;
    if (rounded >= double(INT32_MAX))
        return INT32_MAX;
    return static_cast<std::int64_t>(rounded);
}

inline std::int64_t FloorIndex(double q, std::int64_t nanIndex)
{
    return ClampedIndex(std::floor(q), nanIndex);
}

inline std::int64_t CeilIndex(double q, std::int64_t nanIndex)
{
    return ClampedIndex(std::ceil(q), nanIndex);
}

inline std::int32_t Clamp32(std::int64_t v, std::int64_t lo, std::int64_t hi)
{
    return static_cast<std::int32_t>(v < lo ? lo : (v > hi ? hi : v));
}
} // namespace gridindex
} // namespace Ardeval
