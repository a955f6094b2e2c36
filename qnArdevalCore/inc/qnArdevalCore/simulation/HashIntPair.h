#pragma once
// The hash of a pair of 32-bit integers that the intersector and tool-data
// keys start from: with h(x) the 32-bit product x * 0x9E3779B1 sign-extended,
// seed = h(a) + 0x9E3779B9 and the result seed ^ (h(b) + 0x9E3779B9 +
// (seed << 6) + (seed >> 2)), all unsigned 64-bit.
#include <cstdint>

namespace Ardeval
{
inline std::uint64_t HashIntPair(std::int32_t a, std::int32_t b)
{
    // The 32-bit product, sign-extended to 64 bits.
    const auto h = [](std::int32_t x)
    {
        const std::uint32_t product = static_cast<std::uint32_t>(x) * 0x9E3779B1u;
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(product)));
    };
    const std::uint64_t seed = h(a) + 0x9E3779B9u;
    return seed ^ (h(b) + 0x9E3779B9u + (seed << 6) + (seed >> 2));
}
} // namespace Ardeval
