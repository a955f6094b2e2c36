#include "SolidIntersection/Intersectors/qnvIterative5xIntersector.h"

#include "SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h"

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace Iterative5x
{
namespace
{
// The cells of one grid axis under [low, high]; floor in double of the
// float difference, so a box edge on a nail keeps that nail.
NailIndexRange RangeOf(const qnvListSurface::Scaling& scaling, float low, float high)
{
    NailIndexRange range;
    range.first = std::max(0, static_cast<std::int32_t>(
                                  std::floor(static_cast<double>(low - scaling.origin) / scaling.spacing)));
    range.end = std::min(scaling.count, static_cast<std::int32_t>(std::floor(
                                            static_cast<double>(high - scaling.origin) / scaling.spacing)) +
                                            1);
    return range;
}
} // namespace

bool Intersect5xIterative(const ToolElementUniqueId& key, const qnvAdditionalToolData& data,
                          const float (&box)[6], const qnvRevolvedLinearToolTrace& trace,
                          const MoveStampRecord& stamp, const FieldInterleaving& interleaving,
                          qnvExtFieldWorkpiece& stock)
{
    // World axis k runs along the first grid axis of surface (k + 2) mod 3.
    // Z nails alone: x and y from their grid, and z walks nothing, which
    // keeps the unused X and Y surfaces out.
    NailIndexRange ranges[3];
    if (stock.IsAllDirections())
        for (int k = 0; k < 3; ++k)
            ranges[k] = RangeOf(stock.GetSurface((k + 2) % 3).GetScalingU(), box[k], box[k + 3]);
    else
    {
        const qnvListSurface& z = stock.GetSurface(2);
        ranges[0] = RangeOf(z.GetScalingU(), box[0], box[3]);
        ranges[1] = RangeOf(z.GetScalingV(), box[1], box[4]);
    }
    MultipleIntersectorsBridge& bridge =
        stock.GetExtFieldStructures().Get(interleaving).GetIterative5xFactory().GetIntersector(key, data);
    bridge.SetTrace(trace);
    NailRangeRequest request;
    request.ranges = ranges;
    request.box = box;
    request.stamp = &stamp;
    request.interleaving = interleaving;
    request.stock = &stock;
    return bridge.IntersectNails(request);
}
} // namespace Iterative5x
} // namespace Ardeval
