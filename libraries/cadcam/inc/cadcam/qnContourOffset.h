#pragma once
// The entry points through which closed contours and polylines are offset.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dPolyLine.h"

#include <vector>

namespace cadcam
{
// A copy when |distance| <= 1e-12, otherwise the offset.
std::vector<qn2dContour<double>> OffsetContours(const std::vector<qn2dContour<double>>& contours, double distance);
// Cleans the polylines within 1e-7 and offsets them as contours.
std::vector<qn2dContour<double>> OffsetPolyLines(const std::vector<qn2dPolyLine<double>>& polyLines, double distance);
std::vector<qn2dContour<double>> PrepareContoursFromPolyLines(const std::vector<qn2dPolyLine<double>>& polyLines);
// The largest geometry scale over the contours, 0 for none.
double GetMaxContourScale(const std::vector<qn2dContour<double>>& contours);
} // namespace cadcam
