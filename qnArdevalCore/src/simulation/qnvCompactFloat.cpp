/*
 * Packs a float into 25 bits: the sign at bit 24, five exponent bits from bit 19 and 19 mantissa
 * bits, which are cut off, not rounded.
 */
#include <qnArdevalCore/simulation/qnvCompactFloat.h>

#include <cstring>

namespace Ardeval
{
std::int32_t PackCompactFloat(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const std::uint32_t sign = (bits >> 31) << 24;
    const std::uint32_t exponent = (bits >> 23) & 0xFFu;
    if (exponent == 0)
        return 0;
    if (exponent <= 112)
        return static_cast<std::int32_t>(sign | (1u << 19));
    // 1.0f has exponent 127 and is stored with 15.
    if (exponent <= 142)
        return static_cast<std::int32_t>(sign | ((exponent - 112) << 19) | ((bits >> 4) & 0x7FFFFu));
    // Infinity and NaN saturate here too.
    return static_cast<std::int32_t>(sign | (30u << 19) | 0x7FFFFu);
}
} // namespace Ardeval
