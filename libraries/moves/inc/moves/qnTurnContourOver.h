#pragma once
// Turns a tool contour over for the conversion of typed extruded tools: a
// half turn about z, after a mirror in x when asked, so (x, y) goes to
// (-x, -y), or to (x, -y) with the mirror. The half turn is built from the
// cosine and sine of 180 degrees, so its off-diagonal terms are +-sin(pi).
#include <cadcam/qn2dContour.h>

namespace cadcam
{
void TurnContourOver(qn2dContour<double>& result, const qn2dContour<double>& source, bool mirror);
} // namespace cadcam
