#pragma once
// Points, orientations, frames and general linear traces between the world
// and the turning-axis-is-X system, in which the turning axis (0 X, 1 Y, 2 Z)
// is X. Axis 1: world (x, y, z) is (y, z, x) there; axis 2: (z, x, y); axis 0:
// unchanged. Orientations are turned by the rotation of the same permutation
// (MATH::PermuteQuaternionYZX / ZXY), so tool axes and spins follow the
// points. Any other axis throws misc::qnException naming the function; a
// trace whose transformation throws is left unchanged.
#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnTPoint.h>

namespace Ardeval
{
class qnvGeneralLinearToolTrace;

namespace qnvTurningTransformations
{
cadcam::qnTPoint3d<float> Transform_To_TurningAxisIsX_System(const cadcam::qnTPoint3d<float>& point,
                                                             int axis);
cadcam::qnTPoint3d<float> Transform_From_TurningAxisIsX_System(const cadcam::qnTPoint3d<float>& point,
                                                               int axis);
// The 2-D point taken as (x, y, 0).
cadcam::qnTPoint3d<float> Transform_From_TurningAxisIsX_System(const cadcam::qnTPoint2d<float>& point,
                                                               int axis);
MATH::Quaternion<float> Transform_To_TurningAxisIsX_System(const MATH::Quaternion<float>& orientation, int axis);
MATH::Quaternion<float> Transform_From_TurningAxisIsX_System(const MATH::Quaternion<float>& orientation,
                                                             int axis);
// A frame into the turning-axis-is-X system, and back.
MATH::Frame<float> TransformFrameToTurningSystem(const MATH::Frame<float>& frame, int axis);
MATH::Frame<float> Transform_From_TurningAxisIsX_System(const MATH::Frame<float>& frame, int axis);
// Both frames of the trace, in place.
void Transform_To_TurningAxisIsX_System(qnvGeneralLinearToolTrace& trace, int axis);
void Transform_From_TurningAxisIsX_System(qnvGeneralLinearToolTrace& trace, int axis);
// The world direction of the turning axis.
cadcam::qnTPoint3d<float> GetTurningAxisVector(int axis);
} // namespace qnvTurningTransformations
} // namespace Ardeval
