#pragma once
// The outer profile of a revolved tool's half profile (x = distance from the
// axis, y = height, already cut at the axis): a contour rising in y from the
// lowest to the highest point that follows, at every height, the piece lying
// farthest out. Pockets, undercuts and descending parts disappear; a sideways
// jump at one height is closed by a horizontal line.
#include "cadcam/qn2dContour.h"

#include <misc/qnAutoPointer.h>

namespace cadcam
{
misc::qnAutoPointer<qn2dContour<double>> ExtractOuterProfile(const qn2dContour<double>& contour);
} // namespace cadcam
