#pragma once
// Turning the points of a 2D polyline about the origin.
#include "cadcam/qn2dPolyLine.h"

namespace cadcam
{
// Counter-clockwise by the angle in degrees, in place; nothing changes for
// |angle| <= 1e-12. The cached box is left as it is.
void RotatePolyLinePoints(qn2dPolyLine<double>& polyLine, double angle);
} // namespace cadcam
