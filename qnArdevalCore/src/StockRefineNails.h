#pragma once
// The nails of one block of sub-volumes of a three-direction stock, as the
// refinement reads them: for every nail direction of the stock, the nails
// inside the block's ranges of the two grid axes ((d + 1) mod 3 first), with
// the block's height range along the nail measured from the field origin.
// Elements of a nail ascend, so a range is found by binary search.
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <algorithm>
#include <cstdint>

namespace Ardeval
{
namespace refinenails
{
inline float FieldOrigin(const qnvExtFieldWorkpiece& stock, int axis)
{
    const cadcam::qnTPoint3d<float> origin = stock.GetFieldOrigin();
    return axis == 0 ? origin.x : axis == 1 ? origin.y : origin.z;
}

inline const qnvSurfaceElement* FirstAtOrAbove(const qnvSurfaceElementList& nail, float height)
{
    return std::lower_bound(nail.data(), nail.data() + nail.size(), height,
                            [](const qnvSurfaceElement& e, float h) { return e.height < h; });
}

struct NailVisit
{
    int direction = 2;
    std::int32_t i = 0, j = 0;
    // The end of the block's nails along the first grid axis.
    std::int32_t endI = 0;
    const qnvListSurface* surface = nullptr;
    const qnvSurfaceElementList* nail = nullptr;
    float lo = 0.0f, hi = 0.0f;

    const qnvSurfaceElement* Begin() const { return FirstAtOrAbove(*nail, lo); }
    const qnvSurfaceElement* End() const { return nail->data() + nail->size(); }
};

// Calls f(visit) for every nail that exists; f returning true ends the walk,
// and the answer is whether one did.
template <typename F>
bool ForEachNail(const qnvExtFieldWorkpiece& stock, const SubVolumeLayout& layout,
                 const std::int32_t first[3], const std::int32_t end[3], F&& f)
{
    NailVisit visit;
    // A Z-only stock has no X and Y nails.
    for (int d = stock.IsAllDirections() ? 0 : 2; d < 3; ++d)
    {
        const int d1 = (d + 1) % 3, d2 = (d + 2) % 3;
        const float origin = FieldOrigin(stock, d);
        visit.direction = d;
        visit.surface = &stock.GetSurface(d);
        visit.lo = layout.Get(d).scaling.GetCoordinate(first[d]) - origin;
        visit.hi = layout.Get(d).scaling.GetCoordinate(end[d]) - origin;
        visit.endI = end[d1];
        for (visit.j = first[d2]; visit.j < end[d2]; ++visit.j)
            for (visit.i = first[d1]; visit.i < end[d1]; ++visit.i)
            {
                visit.nail = visit.surface->GetNail(visit.i, visit.j);
                if (visit.nail != nullptr && f(static_cast<const NailVisit&>(visit)))
                    return true;
            }
    }
    return false;
}
} // namespace refinenails
} // namespace Ardeval
