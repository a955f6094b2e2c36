#pragma once
// Points between the world and the turning-axis-is-X system, in which the
// turning axis (0 X, 1 Y, 2 Z) is X. Axis 1: world (x, y, z) is (y, z, x)
// there; axis 2: (z, x, y); axis 0: unchanged. Any other axis throws
// misc::qnException naming the function.
#include <cadcam/qnTPoint.h>

namespace Ardeval
{
namespace qnvTurningTransformations
{
cadcam::qnTPoint3d<float> Transform_To_TurningAxisIsX_System(const cadcam::qnTPoint3d<float>& point,
                                                             int axis);
cadcam::qnTPoint3d<float> Transform_From_TurningAxisIsX_System(const cadcam::qnTPoint3d<float>& point,
                                                               int axis);
// The 2-D point taken as (x, y, 0).
cadcam::qnTPoint3d<float> Transform_From_TurningAxisIsX_System(const cadcam::qnTPoint2d<float>& point,
                                                               int axis);
// The world direction of the turning axis.
cadcam::qnTPoint3d<float> GetTurningAxisVector(int axis);
} // namespace qnvTurningTransformations
} // namespace Ardeval
