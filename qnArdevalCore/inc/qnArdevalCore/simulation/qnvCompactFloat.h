#pragma once
// A 25-bit float in the low bits of a word: sign in bit 24, a 5-bit exponent
// field (0 for the value 0, else the IEEE exponent minus 112) and the top 19
// mantissa bits. Magnitudes below 2^-14 pack to the smallest code, those of
// 65536 and more (infinities and NaN too) to the largest, each with its sign;
// the four lowest mantissa bits are cut off. Unpacking reads the low 25 bits.
#include <cstdint>

namespace Ardeval
{
std::int32_t PackCompactFloat(float x);
float UnpackCompactFloat(std::int32_t c);
} // namespace Ardeval
