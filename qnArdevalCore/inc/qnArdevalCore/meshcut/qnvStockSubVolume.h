#pragma once
// The unit in which a nail grid is triangulated and rendered again: the
// nails it spans (inclusive; neighbours share their boundary nails), whether
// it changed since its last rendering, whether the fast path suffices, and
// what that rendering produced. A plain record kept by value.
#include <cstdint>

namespace Ardeval
{
struct qnvStockSubVolume
{
    std::int32_t minI = -1;
    std::int32_t minJ = -1;
    std::int32_t maxI = 0;
    std::int32_t maxJ = 0;
    bool changed = true;
    bool fastRenderOnly = false;
    std::uint64_t renderedCount = 0;
    std::uint8_t flags[2] = {0, 0};

    qnvStockSubVolume() = default;
    qnvStockSubVolume(std::int32_t minI_, std::int32_t minJ_, std::int32_t maxI_, std::int32_t maxJ_)
        : minI(minI_), minJ(minJ_), maxI(maxI_), maxJ(maxJ_)
    {
    }
};
static_assert(sizeof(qnvStockSubVolume) == 40, "the memory statistics count 40 bytes per record");
} // namespace Ardeval
