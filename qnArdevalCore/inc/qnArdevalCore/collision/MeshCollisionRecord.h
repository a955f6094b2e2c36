#pragma once
// One violated safety level of a collision mesh, as the checks report it.
#include <cstdint>

namespace Ardeval
{
struct MeshCollisionRecord
{
    std::int32_t meshId;
    float safetyDistance;
    // The level's index in the list the caller gave.
    std::int32_t levelIndex;
    // Stock coordinates; 0 when the query asked for no point.
    float point[3];
    // -1 when the query asked for no chunks.
    std::int32_t chunkId;
};
} // namespace Ardeval
