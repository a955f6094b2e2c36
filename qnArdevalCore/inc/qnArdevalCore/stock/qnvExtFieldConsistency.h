#pragma once
// Agreement of the three copies of a three-direction stock's material.
// Direction d has the grid axes U = (d + 1) mod 3, V = (d + 2) mod 3 and
// runs along W = d; a nail is inside between its elements taken in pairs,
// and a crossing nail is inside at a height when an odd number of its
// elements lie strictly below it.
//
// CountNailDefects counts the distinct grid points where a nail disagrees
// with a crossing nail (a crossing outside its surface disagrees). In Z-only
// mode there is nothing to cross and the count is 0. CheckCellFaceConsistency
// registers the crossings of every nail on the edges of the cell faces of a
// node box and answers whether each face's edge states close up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvListSurface;

// A grid point or cell in world order (X, Y, Z).
struct qnvGridKey
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    bool operator==(const qnvGridKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct qnvGridKeyHash
{
    std::size_t operator()(const qnvGridKey& k) const
    {
        std::size_t h = std::size_t(std::uint32_t(k.x));
        h = h * 0x9E3779B97F4A7C15ull + std::uint32_t(k.y);
        h = h * 0x9E3779B97F4A7C15ull + std::uint32_t(k.z);
        return h ^ (h >> 29);
    }
};

// Bit k stands for edge k of the face in traversal order.
struct qnvCellFaceRecord
{
    std::uint8_t present = 0;
    std::uint8_t before = 0;
    std::uint8_t after = 0;
};

// The cell's lower faces: perpendicular to Z, to X, to Y.
struct qnvCellRecord
{
    qnvCellFaceRecord faces[3];
};

using qnvCellMap = std::unordered_map<qnvGridKey, qnvCellRecord, qnvGridKeyHash>;

// Whether both crossing nails through the grid point (U = i, V = j, W = k) of
// a nail of direction d are in the expected state there; s1 is the surface of
// direction (d + 1) mod 3, s2 that of (d + 2) mod 3.
bool CrossingNailsAgree(bool expectedInside, const qnvListSurface& s1, const qnvListSurface& s2,
                        std::int32_t i, std::int32_t j, std::int32_t k);

std::int32_t CountNailDefects(const qnvExtFieldWorkpiece& stock);

// Node box {x0, x1, y0, y1, z0, z1} of half-open ranges; the map is cleared first.
bool CheckCellFaceConsistency(qnvCellMap& cells, const qnvExtFieldWorkpiece& stock,
                              const std::array<std::int32_t, 6>& box);
} // namespace Ardeval
