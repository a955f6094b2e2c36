#pragma once
// The discrete five-axis cut of a revolved tool element on the
// three-direction stock: the nail index ranges of the move's box (x on the Z
// surface's first grid axis, y on the X surface's, z on the Y surface's), the
// element's bridge from the iterative 5-axis factory (made on first use),
// the move given to it, then one run over the ranges. The result is whether
// any of the bridge's intersectors changed a nail.
//
// The stock's own form takes the factory of its intersection structure for
// the interleaving. The template is written over the factory's operations:
// GetIntersector (element key, tool data) returning the bridge, the bridge's
// SetTrace (move) and IntersectNails (request), the request carrying ranges,
// box, caller's data, interleaving and stock.
#include <qnArdevalCore/meshcut/qnvMeshToolCutHelpers.h>
#include <qnArdevalCore/stock/FieldInterleaving.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <type_traits>

namespace Ardeval
{
class qnvAdditionalToolData;
class qnvRevolvedLinearToolTrace;
struct ToolElementUniqueId;
namespace Iterative5x
{
struct MoveStampRecord;
}

// Errors of the bridge's creation (a profile the factory cannot take) pass through.
bool RunDiscrete5xBridge(const ToolElementUniqueId& elementKey, const qnvAdditionalToolData& tool,
                         const qnSweepBBox::Box& box, const qnvRevolvedLinearToolTrace& move,
                         const Iterative5x::MoveStampRecord* data, const FieldInterleaving& key,
                         qnvExtFieldWorkpiece& workpiece);

template <class TRequest, class TFactory, class TKey, class TToolData, class TMove, class TData>
bool RunDiscrete5xBridge(TFactory& factory, const TKey& elementKey, const TToolData& tool,
                         const qnSweepBBox::Box& box, const TMove& move, const TData* data,
                         const FieldInterleaving& key, qnvExtFieldWorkpiece& workpiece)
{
    using Range = std::remove_cv_t<std::remove_pointer_t<decltype(TRequest::ranges)>>;
    qnvIndexRange indices[3];
    DiscreteCutIndexRanges(box, workpiece.GetSurface(0), workpiece.GetSurface(1), workpiece.GetSurface(2),
                           indices);
    Range ranges[3];
    for (int k = 0; k < 3; ++k)
        ranges[k] = Range{indices[k].first, indices[k].last};
    const float corners[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};

    auto& bridge = factory.GetIntersector(elementKey, tool);
    bridge.SetTrace(move);
    TRequest request;
    request.ranges = ranges;
    request.box = corners;
    request.stamp = data;
    request.interleaving = key;
    request.stock = &workpiece;
    return bridge.IntersectNails(request);
}
} // namespace Ardeval
