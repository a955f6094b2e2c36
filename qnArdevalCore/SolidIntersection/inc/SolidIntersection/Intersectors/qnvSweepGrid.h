#pragma once
// The grid the sweepers of one intersector scan: the field's first axis, the
// interleaved row axis of the intersector's division, and one step length per
// axis. The face-scanning segments widen every boundary by the step of its
// axis (stepA along the first axis, stepB across the rows) before they turn
// it into a nail index. The intersector owns the record; its scanners and
// segments point at it and must not outlive it. rowLog, when set, notes the
// ranges the segments compute on the row axis (not owned).
#include <qnArdevalCore/stock/qnvFieldCoordinateInterleavedScaling.h>
#include <qnArdevalCore/stock/qnvTDimensionalContainer2d.h>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
struct qnvRowRangeLog;
}
} // namespace SI

struct qnvSweepGrid
{
    ArdevalUtil::qnFieldCoordinateScaling firstAxis;
    float stepA = 0.0f;
    qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling> rowAxis;
    float stepB = 0.0f;
    SI::FaceScanning::qnvRowRangeLog* rowLog = nullptr;

    qnvSweepGrid() = default;
    // Both steps start at the field's precision.
    qnvSweepGrid(const qnvTDimensionalContainer2d<
                     ArdevalUtil::qnFieldCoordinateScaling,
                     qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>>& geometry,
                 float precision)
        : firstAxis(geometry.xScaling), stepA(precision), rowAxis(geometry.yScaling), stepB(precision)
    {
    }
};
} // namespace Ardeval
