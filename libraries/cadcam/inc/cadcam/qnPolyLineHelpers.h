#pragma once
// Small polyline and contour helpers shared by the intersection, offsetting
// and tool-profile code.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dPolyLine.h"

#include <vector>

namespace cadcam
{
// |GetLength()| <= tolerance; with tolerance 0 this is the zero-length test.
bool IsLengthWithin(const qn2dGeometry<float>& geometry, float tolerance);
bool IsLengthWithin(const qn2dGeometry<double>& geometry, double tolerance);
// Sums the segment lengths and stops as soon as the sum exceeds the tolerance.
bool IsLengthWithin(const qn2dPolyLine<float>& polyLine, float tolerance);
bool IsLengthWithin(const qn2dPolyLine<double>& polyLine, double tolerance);

// One line per segment, or one point geometry for a single-point polyline.
qn2dContour<double> ConvertPolyLineToContour(const qn2dPolyLine<double>& polyLine);
std::vector<qn2dContour<double>> ConvertPolyLinesToContours(const std::vector<qn2dPolyLine<double>>& polyLines);
// Clears `contours` first.
void ConvertPolyLinesToContours(const std::vector<qn2dPolyLine<double>>& polyLines,
                                std::vector<qn2dContour<double>>& contours);

// Appends the unclamped projection parameter on AB of every polyline vertex
// that lies within 1e-12 times the largest coordinate involved of the segment.
void CollectVertexParametersOnSegment(const qnTPoint2d<double>& A, const qnTPoint2d<double>& B,
                                      const qn2dPolyLine<double>& polyLine, std::vector<double>& parameters);
} // namespace cadcam
