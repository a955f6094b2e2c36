#pragma once
// A nail direction: 0 X, 1 Y, 2 Z. For direction d the grid axes are
// (d + 1) mod 3 and (d + 2) mod 3; its local frame puts them first and the
// nail axis last. Built from an index below 3, or from a unit vector along
// +X, +Y or +Z (the squared length must be exactly 1); anything else throws
// misc::qnException.
#include <cstdint>

namespace Ardeval
{
class qnvCoordinateSelector
{
public:
    explicit qnvCoordinateSelector(std::uint32_t index);
    qnvCoordinateSelector(float x, float y, float z);

    std::uint32_t GetIndex() const { return coordIndex; }
    std::uint32_t GetFirstGridAxis() const { return (coordIndex + 1) % 3; }
    std::uint32_t GetSecondGridAxis() const { return (coordIndex + 2) % 3; }
    bool operator==(const qnvCoordinateSelector& o) const { return coordIndex == o.coordIndex; }
    bool operator!=(const qnvCoordinateSelector& o) const { return coordIndex != o.coordIndex; }

    std::uint32_t coordIndex;
};
} // namespace Ardeval
