#pragma once
// One grid axis split into slots of `size` consecutive rows starting at
// row `offset`, as the rows of one interleaving (size = division count,
// offset = division number) or the blocks of a grouping. Computed in double.
#include <cmath>
#include <cstdint>

namespace Ardeval
{
struct GridAxis
{
    double spacing = 1.0;
    double origin = 0.0;
    std::int32_t size = 1;
    std::int32_t offset = 0;

    // The last slot at or before x.
    std::int64_t GetFirstBlockIndex(double x) const
    {
        return static_cast<std::int64_t>(
            std::floor((std::floor((x - origin) / spacing) - offset) / static_cast<double>(size)));
    }
    // The first slot at or beyond x.
    std::int64_t GetLastBlockIndex(double x) const
    {
        return static_cast<std::int64_t>(
            std::ceil((std::ceil((x - origin) / spacing) - offset) / static_cast<double>(size)));
    }
};
} // namespace Ardeval
