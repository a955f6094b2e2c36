#pragma once
// One box of a refinement request or of the automatic layout: the region in
// stock coordinates, the refine factor (1 and -1 ask for none) and the box
// group handed to the selection.
#include <cstdint>

namespace Ardeval
{
struct StockRefinedBox
{
    float box[6] = {0, 0, 0, 0, 0, 0}; // min x, y, z, max x, y, z
    std::int32_t factor = 0;
    std::int32_t group = 0;
};
} // namespace Ardeval
