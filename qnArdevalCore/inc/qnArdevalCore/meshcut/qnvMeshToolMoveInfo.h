#pragma once
// The move a mesh-tool cut stamps its new elements with.
#include <cstdint>

namespace Ardeval
{
namespace MeshVolumeSubtraction
{
struct MoveInfo
{
    // Negative for none.
    std::int32_t moveIndex = -1;
    // 1-based tool element kind.
    std::int32_t stampCode = 1;
    std::uint8_t flag = 0;
};
} // namespace MeshVolumeSubtraction
} // namespace Ardeval
