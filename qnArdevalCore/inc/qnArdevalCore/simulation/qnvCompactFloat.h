#pragma once
// A 25-bit float in the low bits of a word: sign in bit 24, a 5-bit exponent
// field (0 for the value 0, else the IEEE exponent minus 112) and the top 19
// mantissa bits. Magnitudes below 2^-14 pack to the smallest code, those of
// 65536 and more (infinities and NaN too) to the largest, each with its sign;
// the four lowest mantissa bits are cut off. Unpacking reads the low 25 bits.
#include <cstdint>
#include <cstring>

namespace Ardeval
{
std::int32_t PackCompactFloat(float x);
// Inline: the colouring decodes one per vertex.
inline float UnpackCompactFloat(std::int32_t c)
{
    const std::uint32_t code = static_cast<std::uint32_t>(c);
    const std::uint32_t field = (code >> 19) & 31u;
    if (field == 0)
        return 0.0f;
    const std::uint32_t bits = (((code >> 24) & 1u) << 31) | ((field + 112) << 23) | ((code & 0x7FFFFu) << 4);
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}
} // namespace Ardeval
