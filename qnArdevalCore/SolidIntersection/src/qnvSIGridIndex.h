#pragma once
// Float grid coordinates to int32 indices for the three-axis scans: floorf
// and ceilf of a quotient already scaled by the inverse spacing, clamped to
// the int32 range. NaN gives INT_MIN at both ends, as the hardware
// conversion does, so a range with a NaN bound clamps to nothing.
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

// Rounds towards minus infinity.
inline std::int32_t FloorDivide(std::int32_t n, std::int32_t d)
{
    const std::int32_t q = n / d;
    return (n % d != 0 && ((n < 0) != (d < 0))) ? q - 1 : q;
}
} // namespace SI
} // namespace Ardeval
