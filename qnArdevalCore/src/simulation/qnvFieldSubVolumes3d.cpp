/*
 * Divides a field into sub-volumes of a fixed number of nails per axis and lists for each one the
 * moves whose swept boxes may touch it. Each axis is divided on its own, and three axes form a
 * layout. A box turns into nail numbers, then into a half-open index range per axis, and the map's
 * constructor files the move under every index in those ranges.
 */
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>

#include <misc/qnException.h>

#include <climits>
#include <cmath>

namespace Ardeval
{
namespace
{
std::int32_t NailAt(float coordinate, const ArdevalUtil::qnFieldCoordinateScaling& scaling)
{
    const float offset = coordinate - scaling.origin;
    const double nail = std::floor(static_cast<double>(offset) / static_cast<double>(scaling.spacing));
    // Far boxes and NaN clamp to the ends, so the range comes out empty or whole.
    if (!(nail > static_cast<double>(INT_MIN)))
        return INT_MIN / 2;
    if (nail > static_cast<double>(INT_MAX / 2))
        return INT_MAX / 2;
    return static_cast<std::int32_t>(nail);
}

// Rounds down for negative k as well, where plain division would round towards zero: k = -1 with
// edge 4 gives -4 / 4 = -1, not 0.
std::int32_t FloorDiv(std::int32_t k, std::int32_t edge)
{
    return k >= 0 ? k / edge : (k + 1 - edge) / edge;
}
} // namespace

SubVolumeLayout MakeSubVolumeLayout(const SubVolumeAxis& x, const SubVolumeAxis& y, const SubVolumeAxis& z)
{
    SubVolumeLayout layout;
    layout.Get(0) = x;
    layout.Get(1) = y;
    layout.Get(2) = z;
    return layout;
}

SubVolumeAxis SubVolumeAxis::Divide(const ArdevalUtil::qnFieldCoordinateScaling& scaling, std::int32_t edge)
{
    SubVolumeAxis axis;
    axis.scaling = scaling;
    axis.edge = edge < 1 ? 1 : edge;
    const std::int32_t n = scaling.count;
    // Rounded up so that a partial last sub-volume counts: 10 nails with edge 4 give 3, and the
    // extent then spans 12 nails. The sum is 64-bit because it may exceed 32 bits.
    axis.count = n >= 0
                     ? static_cast<std::int32_t>((static_cast<std::int64_t>(n) + axis.edge - 1) / axis.edge)
                     : n / axis.edge;
    axis.size = static_cast<float>(axis.edge) * scaling.spacing;
    axis.extent = static_cast<float>(axis.count) * axis.size;
    return axis;
}

void SubVolumeAxis::GetRange(float low, float high, std::int32_t& lo, std::int32_t& hi) const
{
    lo = FloorDiv(NailAt(low, scaling), edge);
    // hi is exclusive: nails 3 to 8 with edge 4 give lo 0 and hi 3. A box outside the field ends
    // with lo >= hi, and hi may even be negative, so callers must treat that as empty.
    hi = FloorDiv(NailAt(high, scaling), edge) + 1;
    if (lo < 0)
        lo = 0;
    if (hi > count)
        hi = count;
}

bool operator==(const SubVolumeLayout& a, const SubVolumeLayout& b)
{
    return a.Get(0) == b.Get(0) && a.Get(1) == b.Get(1) && a.Get(2) == b.Get(2);
}

SubVolumeRange GetSubVolumeRangeForBox(const SubVolumeLayout& layout, const cadcam::qnTPoint3d<float>& min,
                                       const cadcam::qnTPoint3d<float>& max)
{
    SubVolumeRange range;
    layout.Get(0).GetRange(min.x, max.x, range.lo[0], range.hi[0]);
    layout.Get(1).GetRange(min.y, max.y, range.lo[1], range.hi[1]);
    layout.Get(2).GetRange(min.z, max.z, range.lo[2], range.hi[2]);
    return range;
}

qnvSubVolumeMoveMap::qnvSubVolumeMoveMap(const SubVolumeLayout& layout_, const BoxSource& boxes,
                                         float tolerance)
    : layout(layout_), moves(layout_)
{
    const std::uint64_t count = boxes.GetMoveCount();
    for (std::uint64_t i = 0; i < count; ++i)
    {
        Box min, max;
        // A move without a swept box appears in no list.
        if (!boxes.GetSweptBox(i, min, max))
            continue;
        min = Box(min.x - tolerance, min.y - tolerance, min.z - tolerance);
        max = Box(max.x + tolerance, max.y + tolerance, max.z + tolerance);
        const SubVolumeRange r = GetSubVolumeRangeForBox(layout, min, max);
        // Moves are visited in ascending order, so each list stays sorted and holds a move at most
        // once.
        for (std::int32_t x = r.lo[0]; x < r.hi[0]; ++x)
            for (std::int32_t y = r.lo[1]; y < r.hi[1]; ++y)
                for (std::int32_t z = r.lo[2]; z < r.hi[2]; ++z)
                    moves(x, y, z).push_back(i);
    }
}

std::uint64_t qnvSubVolumeMoveMap::GetMemorySize() const
{
    // Counts reserved capacity, not just the entries in use.
    std::uint64_t bytes = moves.elements.capacity() * 24u;
    for (const std::vector<std::uint64_t>& list : moves.elements)
        bytes += list.capacity() * sizeof(std::uint64_t);
    return bytes;
}
} // namespace Ardeval
