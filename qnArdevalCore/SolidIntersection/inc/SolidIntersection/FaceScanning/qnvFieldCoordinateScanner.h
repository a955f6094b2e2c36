#pragma once
// The scanner of one intersector side: the nail setter the face kernels write
// through, the grid record the segments read, copies of its two axes (the
// field's first axis and the interleaved rows of the side's division) and the
// part of the grid a move may scan, [x0, x1) nails by [y0, y1) division rows.
// Both ranges start empty and are set for every move; nothing outside them is
// scanned. Setter and grid are not owned. The column share, when set, lets
// the column scans read their lines' rows from the move's share (not owned).
#include "SolidIntersection/Intersectors/qnvSweepGrid.h"

#include <qnArdevalGeom/RangeI.h>

namespace Ardeval
{
namespace SI
{
struct qnvSIColumnShare;
}

template <class Setter> struct qnvTFieldCoordinateScanner_RangeAndBounding
{
    using NailSetter = Setter;
    using XAxis = ArdevalUtil::qnFieldCoordinateScaling;
    using YAxis = qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>;

    qnvTFieldCoordinateScanner_RangeAndBounding() = default;
    qnvTFieldCoordinateScanner_RangeAndBounding(Setter* setter, const qnvSweepGrid* gridRecord)
        : nailSetter(setter), grid(gridRecord), xAxis(gridRecord->firstAxis), yAxis(gridRecord->rowAxis)
    {
    }

    Setter* nailSetter = nullptr;
    const qnvSweepGrid* grid = nullptr;
    XAxis xAxis;
    YAxis yAxis;
    RangeI xRange;
    RangeI yRange;
    SI::qnvSIColumnShare* columnShare = nullptr;
};
} // namespace Ardeval
