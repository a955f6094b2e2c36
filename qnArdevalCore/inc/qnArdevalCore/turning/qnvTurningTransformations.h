#pragma once
// Points, orientations, frames and general linear traces between the world
// and the turning-axis-is-X system, in which the turning axis (0 X, 1 Y, 2 Z)
// is X. Axis 1: world (x, y, z) is (y, z, x) there; axis 2: (z, x, y); axis 0:
// unchanged. Orientations are turned by the rotation of the same permutation
// (MATH::PermuteQuaternionYZX / ZXY), so tool axes and spins follow the
// points. Any other axis throws misc::qnException naming the function; a
// trace whose transformation throws is left unchanged. The box functions
// pass the point transforms' exceptions on.
//
// The OpenGL transform multiplies the current matrix so that the canonical X
// axis maps onto the turning axis (its radial axes turn differently from the
// point permutations, which bodies of revolution do not notice); its
// glRotatef is fetched once per installed loader, and a missing one is
// reported and nothing is rotated.
#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnBoundingBox.h>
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

// Axis 0 nothing, 1 glRotatef(90, 0, 0, 1), 2 glRotatef(-90, 0, 1, 0),
// through the OpenGL layer's checked entry point: needs the calling
// thread's current context selected (ArdevalUtil::qnGLContextWrapper).
void GLTransform_To_TurningAxisIsXSystem(int axis);
// The world box of the body that a profile box {minAxial, minRadius,
// maxAxial, maxRadius} sweeps about the axis; radii count by their absolute
// values; the empty box for the empty profile box.
cadcam::qn3dBoundingBox<float> GetRevolvedBoundingBox(const cadcam::qn2dBoundingBox<float>& profileBox, int axis);
// The axial range and the radial range a world box covers: the radii from
// the nearest edge of its cross-section (0 when that contains the axis
// within 1e-6) to its farthest corner; the empty profile box for the empty box.
cadcam::qn2dBoundingBox<float> GetProfileBoxOfBox(const cadcam::qn3dBoundingBox<float>& box, int axis);
// (axial coordinate, radius) of a world point.
cadcam::qnTPoint2d<float> GetAxialRadial(const cadcam::qnTPoint3d<float>& point, int axis);
// (x, y, 0) turned by the frame's orientation, plus its position.
cadcam::qnTPoint3d<float> PlaceProfilePoint(const cadcam::qnTPoint2d<float>& point, const MATH::Frame<float>& frame);
} // namespace qnvTurningTransformations
} // namespace Ardeval
