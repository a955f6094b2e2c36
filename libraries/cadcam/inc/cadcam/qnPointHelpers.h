#pragma once
// Small angle and point helpers on the geometry library's points.
#include "cadcam/qnTPoint.h"

namespace cadcam
{
float Atan2(float y, float x);
double Atan2(double y, double x);

// The counter-clockwise angle in radians from a to b, in (-pi, pi].
double SignedAngle(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b);
// The clockwise angle in degrees from a to b, in [0, 360).
double ClockwiseAngleDegrees(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b);
// The same from SignedAngle(a, b), for callers that need that angle too.
double ClockwiseAngleDegrees(double signedAngle);
// The magnitude rounded to the nearest multiple of step (halves round up), sign kept; 0 stays 0.
double RoundToMultiple(double value, double step);
// Whether the cosine of the angle between u and v exceeds `cosine`; a zero
// vector throws qncadcamException 2189.
bool IsAngleCosineAbove(const qnTPoint3d<double>& u, const qnTPoint3d<double>& v, double cosine);
// Components that are not 0 and not above `limit` in magnitude are rounded
// to the nearest multiple of 1e-9 (halves away from zero).
qnTPoint3d<float> SnapNearZero(const qnTPoint3d<float>& p, float limit);
} // namespace cadcam
