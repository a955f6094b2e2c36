#pragma once
// Boxes that bound the space a simple shape occupies while it moves between
// two frames: a cylinder (the centre of its lower end face, a unit axis
// towards the other end, radius and length), a box in the tool's local
// coordinates, or a 2-D profile box in the tool's XZ plane. Free functions
// without state, on the caller's thread.
//
// The cylinder and local-box sweeps are conservative: never smaller than the
// swept shape, for a motion whose position runs linearly and whose
// orientation turns along the shorter arc (the cylinder's axis along the
// great circle from the start axis to the end axis; opposite axes leave that
// arc undefined, and their box covers only the two end positions). Axis-
// parallel cases give the exact box. ComputeProfileBoxBetweenFrames is the
// box of the profile's corners at the two frames with no growth: it is not an
// enclosure for frames that turn. Degenerate input (zero radius or length,
// equal frames) gives the box of the shape at rest; an empty local box gives
// the empty box. Only the oriented cylinder sweep throws: a zero start axis
// when the cylinder's middle does not move raises the geometry library's
// error 2189 "Can't normalize null vector.".
#include <qnArdevalCore/collision/OrientedBoxAxesFirst.h>

#include <qnArdevalGeom/qnvBox.h>
#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnBoundingBox.h>

namespace Ardeval
{
namespace qnSweepBBox
{
using Point = cadcam::qnTPoint3d<float>;
using Box = cadcam::qn3dBoundingBox<float>;
using Frame = MATH::Frame<float>;

// The translation form for (nearly) equal axes, the swing form otherwise;
// axes within 1e-6 of (0, 0, 1) count as exactly (0, 0, 1).
Box ComputeCylinderSweep(const Point& startPosition, const Point& endPosition, const Point& startAxis,
                         const Point& endAxis, float radius, float length);
// A cylinder of one axis moved from one position to the other.
Box ComputeCylinderTranslation(const Point& startPosition, const Point& endPosition, const Point& axis,
                               float radius, float length);
Box ComputeCylinderTranslation(const float (&startPosition)[3], const float (&endPosition)[3],
                               const float (&axis)[3], float radius, float length);
// The cylinder turning from one axis to the other while it moves.
Box ComputeCylinderSwing(const Point& startPosition, const Point& endPosition, const Point& startAxis,
                         const Point& endAxis, float radius, float length);
// The same sweep bounded in axes that follow the motion.
qnvBox3 ComputeOrientedCylinderSweep(const Point& startPosition, const Point& endPosition,
                                     const Point& startAxis, const Point& endAxis, float radius,
                                     float length);

Box ComputeLocalBoxBetweenFrames(const Frame& start, const Frame& end, const Box& localBox);
// The corners (x0, 0, y0) ... (x1, 0, y1) of the profile box at both frames.
Box ComputeProfileBoxBetweenFrames(const Frame& start, const Frame& end,
                                   const cadcam::qn2dBoundingBox<float>& profile);
// The local-box sweep bounded in the half-way frame's axes.
OrientedBoxAxesFirst ComputeOrientedLocalBoxBetweenFrames(const Frame& start, const Frame& end,
                                                          const Box& localBox);
OrientedBoxAxesFirst ComputeOrientedLocalBoxAtFrame(const Frame& frame, const Box& localBox);

// The four points' box grown by r on every side (a negative r shrinks it;
// each axis stays ordered).
Box ComputeInflatedBoxOfFourPoints(float r, const Point& p0, const Point& p1, const Point& p2,
                                   const Point& p3);
} // namespace qnSweepBBox
} // namespace Ardeval
