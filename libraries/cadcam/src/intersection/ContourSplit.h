#pragma once
// SplitContourAtExtremumPoints for a caller that drops the source contour
// afterwards: the result shares the source's lines, which that split would
// copy whole, and holds new pieces for everything else.
#include "cadcam/qn2dContour.h"

namespace cadcam
{
namespace detail
{
qn2dContour<double> SplitContourAtExtremumPointsKeepingLines(const qn2dContour<double>& contour);
} // namespace detail
} // namespace cadcam
