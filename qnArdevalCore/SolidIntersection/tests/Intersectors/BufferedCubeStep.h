#pragma once
// A real buffered five-axis step for the structure tests: a cube tool of the
// given half side, turned by 20 degrees about X while it moves 1 mm along X
// at the given centre, handed to the entry's step buffer by a team of one.
#include <SolidIntersection/Intersectors/qnvMillingMap.h>

#include <cstdint>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
}

namespace buffered_cube_step
{
void SetCubeTool(Ardeval::MillingMapEntry& entry, float half);
// The flags of the move; the cube of half side 0.5 when the entry has no tool.
std::uint32_t BufferCubeStep(Ardeval::qnvExtFieldWorkpiece& stock, Ardeval::MillingMapEntry& entry, float x, float y,
                             float z);
} // namespace buffered_cube_step
