/*
 * Walks the nails of a stock's surfaces and books every element found there into the sub-volumes
 * that hold it. HoldersOfNail matches the two nail indices and HoldersOfHeight the height; each
 * combination of the three results is one sub-volume to update. The stock is only read, and the
 * rule turns an element's stamp into the value whose minimum is kept.
 */
#include "Oracles/SubVolumeElementOracle.h"

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <algorithm>
#include <cmath>

namespace oracle
{
namespace
{
// The sub-volumes along an axis whose range [s edge, min(count, (s + 1) edge + 1)) holds nail k.
std::vector<std::int32_t> HoldersOfNail(const Ardeval::SubVolumeAxis& axis, std::int32_t k)
{
    // A range ends one nail past its own edge, so only k / edge and the sub-volume before it can
    // hold k. With edge 8, nail 16 lies in 1 (nails 8 to 16) and in 2, while nail 17 lies in 2
    // alone.
    std::vector<std::int32_t> holders;
    for (std::int32_t s = std::max(0, k / axis.edge - 1); s <= k / axis.edge && s < axis.count; ++s)
        if (s * axis.edge <= k && k < std::min(axis.scaling.count, (s + 1) * axis.edge + 1))
            holders.push_back(s);
    return holders;
}

// The same for a height relative to the field origin along the axis.
std::vector<std::int32_t> HoldersOfHeight(const Ardeval::SubVolumeAxis& axis, float origin, float h)
{
    std::vector<std::int32_t> holders;
    for (std::int32_t s = 0; s < axis.count; ++s)
    {
        // Element heights leave out the field origin, so it is taken off both bounds before they
        // are compared.
        const float lo = axis.scaling.GetCoordinate(s * axis.edge) - origin;
        const float hi =
            axis.scaling.GetCoordinate(std::min(axis.scaling.count, (s + 1) * axis.edge + 1)) - origin;
        if (lo <= h && h < hi)
            holders.push_back(s);
    }
    return holders;
}
} // namespace

SubVolumeElements ScanElementByElement(const Ardeval::qnvExtFieldWorkpiece& stock,
                                       const Ardeval::SubVolumeLayout& layout,
                                       const std::function<float(std::int32_t stamp)>& rule)
{
    const Ardeval::qnvFieldSubVolumes<int> grid(layout);
    SubVolumeElements out;
    out.count.assign(grid.ElementCount(), 0);
    out.smallest.assign(grid.ElementCount(), 3e38f);
    const cadcam::qnTPoint3d<float> o = stock.GetFieldOrigin();
    const float origin[3] = {o.x, o.y, o.z};
    for (int d = 0; d < 3; ++d)
    {
        if (!stock.IsAllDirections() && d != 2)
            continue;
        // The other two axes follow cyclically: for d = 1 the nail index a runs along axis 2 and b
        // along axis 0.
        const int d1 = (d + 1) % 3, d2 = (d + 2) % 3;
        const Ardeval::qnvListSurface& surface = stock.GetSurface(d);
        for (std::int32_t b = 0; b < layout.Get(d2).scaling.count; ++b)
            for (std::int32_t a = 0; a < layout.Get(d1).scaling.count; ++a)
            {
                const Ardeval::qnvSurfaceElementList* nail = surface.GetNail(a, b);
                if (nail == nullptr)
                    continue;
                // An element in the overlap along all three axes is counted in eight sub-volumes,
                // once in each.
                for (const Ardeval::qnvSurfaceElement& e : *nail)
                    for (std::int32_t s : HoldersOfHeight(layout.Get(d), origin[d], e.height))
                        for (std::int32_t i : HoldersOfNail(layout.Get(d1), a))
                            for (std::int32_t j : HoldersOfNail(layout.Get(d2), b))
                            {
                                // Filled by axis number, so IndexOf gets its arguments in axis
                                // order whatever d is.
                                std::int32_t c[3];
                                c[d] = s;
                                c[d1] = i;
                                c[d2] = j;
                                const std::size_t index = grid.IndexOf(c[0], c[1], c[2]);
                                ++out.count[index];
                                out.smallest[index] = std::min(out.smallest[index], rule(e.vertexData.stamp));
                            }
            }
    }
    return out;
}
} // namespace oracle
