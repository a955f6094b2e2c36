#pragma once
// Whether every point of some tested geometries lies within a distance of a
// reference, decided without computing distances: the reference is covered by
// cutters (a disc at every vertex, a strip along every arc, a rectangle along
// every line) and a tested geometry passes when they leave none of it uncovered.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dCutter.h"
#include "cadcam/qn2dPolyLine.h"

#include <misc/qnAutoPointer.h>

#include <vector>

namespace cadcam
{
namespace qnWithinDistance
{
// One-sided: every element of every tested contour within `distance` of the
// reference contours. A reference contour without elements throws.
bool CheckContours(const std::vector<qn2dContour<float>>& tested,
                   const std::vector<qn2dContour<float>>& reference, float distance);

// The geometry within `distance` of the polyline.
bool CheckGeometry(const qn2dGeometry<double>& geometry, const qn2dPolyLine<double>& polyLine,
                   double distance);

// Uncovered single points do not count; only pieces of positive length fail.
template <typename T>
bool IsCoveredByCutters(const qn2dGeometry<T>& geometry,
                        const std::vector<misc::qnAutoPointer<intersect::qn2dCutter<T>>>& cutters);

extern template bool
IsCoveredByCutters<float>(const qn2dGeometry<float>&,
                          const std::vector<misc::qnAutoPointer<intersect::qn2dCutter<float>>>&);
extern template bool
IsCoveredByCutters<double>(const qn2dGeometry<double>&,
                           const std::vector<misc::qnAutoPointer<intersect::qn2dCutter<double>>>&);
} // namespace qnWithinDistance
} // namespace cadcam
