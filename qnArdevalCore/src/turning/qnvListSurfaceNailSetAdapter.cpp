/*
 * Pairs the three surfaces of a stock with their intersection structures and wraps them as
 * adapters, ordered relative to the turning axis.
 */
#include <qnArdevalCore/turning/qnvListSurfaceNailSetAdapter.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <misc/qnException.h>

namespace Ardeval
{
// The surfaces are picked cyclically from the axis: axis 0 gives surfaces 2, 1 and 0 as first,
// second and parallel, axis 1 gives 0, 2 and 1. The range test keeps the surface index within 0 to
// 2.
qnvTransferAdapters qnvTransferAdapters::Create(qnvExtFieldWorkpiece& stock, int axis,
                                                qnvIntersectionStructure* orthoFirstStructure,
                                                qnvIntersectionStructure* orthoSecondStructure,
                                                qnvIntersectionStructure* parallelStructure)
{
    if (axis < 0 || axis > 2)
        throw misc::qnException(0, L"Unknown turning axis!");
    const qnvListSurfaceAdapterS0 first(stock.GetSurface((axis + 2) % 3), orthoFirstStructure);
    const qnvListSurfaceAdapterS0 second(stock.GetSurface((axis + 1) % 3), orthoSecondStructure);
    const qnvListSurfaceAdapterS0 parallel(stock.GetSurface(axis), parallelStructure);
    return {first, qnvListSurfaceAdapterS1(second), qnvListSurfaceAdapterS1(parallel)};
}
} // namespace Ardeval
