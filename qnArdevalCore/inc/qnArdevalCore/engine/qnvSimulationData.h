#pragma once
// What one simulation of the buffered moves hands back through the internal
// interface: one report per move in buffer order, whether material changed,
// the changed 3-D and 2-D boxes, and whether a report asked for a flush.
#include <qnArdevalCore/engine/qnvMoveReport.h>

#include <cadcam/qnBoundingBox.h>

#include <vector>

namespace Ardeval
{
class qnvSimulationData
{
public:
    std::vector<qnvMoveReport> reports;
    bool cut = false;
    cadcam::qn3dBoundingBox<float> changedBox;
    cadcam::qn2dBoundingBox<float> rotationalBox;
    bool flushRequested = false;
};
} // namespace Ardeval
