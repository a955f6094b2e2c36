#pragma once
// Float grid coordinates to int32 indices for the three-axis scans: floorf
// and ceilf of a quotient already scaled by the inverse spacing, clamped to
// the int32 range. NaN gives INT_MIN at both ends, as the hardware
// conversion does, so a range with a NaN bound clamps to nothing.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace Ardeval
{
namespace SI
{
inline std::int32_t ToIndex(float rounded)
{
    if (!(rounded > -2147483648.0f))
        return INT_MIN;
    if (rounded >= 2147483648.0f)
        return INT_MAX;
    return static_cast<std::int32_t>(rounded);
}

inline std::int32_t FloorToIndex(float q)
{
    return ToIndex(std::floor(q));
}

inline std::int32_t CeilToIndex(float q)
{
    return ToIndex(std::ceil(q));
}

// The index bounds of a closed coordinate range, the quotient already scaled
// by the inverse spacing: a nail that float rounding puts a hair outside a
// border (a rim, the seam between a move's body and its end disc) still
// belongs to it, so that where two borders meet each cuts the nail and it is
// never lost between them. The slack is a small part of a nail plus a few
// float steps of the quotient; it depends on the quotient alone, so every
// interleaving takes the same nails as the single structure. NaN stays NaN
// (no nail).
inline float IndexSlack(float q)
{
    return 1e-4f + std::min(std::fabs(q), 1e30f) * 5e-7f;
}
inline std::int32_t FirstIndexAt(float q)
{
    return CeilToIndex(q - IndexSlack(q));
}
inline std::int32_t LastIndexAt(float q)
{
    return FloorToIndex(q + IndexSlack(q));
}

// The local indices of an axis that holds every step-th field index from
// offset on: the first whose field index is at or after J, the last at or
// before J (step 1 and offset 0 give J itself, INT_MIN and INT_MAX too).
inline std::int32_t ClampToIndex(std::int64_t k)
{
    return k < INT_MIN ? INT_MIN : k > INT_MAX ? INT_MAX : static_cast<std::int32_t>(k);
}
// These run for every row of a scan: an axis that is not interleaved takes
// no division, and one that fits 32 bits takes the cheaper 32-bit division
// (the same quotient).
inline std::int32_t FirstLocalAt(std::int32_t J, std::int32_t step, std::int32_t offset)
{
    if (step == 1 && offset == 0)
        return J;
    const std::int64_t n = std::int64_t(J) - offset;
    if (n >= 0 && n <= INT_MAX - std::int64_t(step))
        return (std::int32_t(n) + step - 1) / step;
    if (n < 0 && n > -std::int64_t(INT_MAX))
        return -(std::int32_t(-n) / step);
    return ClampToIndex(n >= 0 ? (n + step - 1) / step : -(-n / step));
}
inline std::int32_t LastLocalAt(std::int32_t J, std::int32_t step, std::int32_t offset)
{
    if (step == 1 && offset == 0)
        return J;
    const std::int64_t n = std::int64_t(J) - offset;
    if (n >= 0 && n <= INT_MAX)
        return std::int32_t(n) / step;
    if (n < 0 && n > -(std::int64_t(INT_MAX) - step))
        return -((std::int32_t(-n) + step - 1) / step);
    return ClampToIndex(n >= 0 ? n / step : -((-n + step - 1) / step));
}

// Rounds towards minus infinity.
inline std::int32_t FloorDivide(std::int32_t n, std::int32_t d)
{
    const std::int32_t q = n / d;
    return (n % d != 0 && ((n < 0) != (d < 0))) ? q - 1 : q;
}
} // namespace SI
} // namespace Ardeval
