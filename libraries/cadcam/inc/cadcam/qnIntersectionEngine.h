#pragma once
// Intersections of 2D lines, arcs and contours, with the parameter of every
// intersection point on both geometries. The records come in the order the
// computations produce them, unsorted and unmerged: a tangency, a shared end
// point or a contour joint may be reported twice.
//
// Closed contours, polylines and points are not intersected ("Not implemented").
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qnIntersectionHelpers.h"
#include "cadcam/qnIntersectionPoint.h"

#include <vector>

namespace cadcam
{
// Double dispatch over the kinds of both geometries; K is the kind of the
// stored geometry, qn2dGeometry<T> while it is still unknown.
template <typename T, typename K> class IntersectionVisitor;

// firstParameter on `first`, secondParameter on `second`.
std::vector<qnIsIntersect::IntersectionPoint<float>> FindIntersections(const qn2dGeometry<float>& first,
                                                                       const qn2dGeometry<float>& second);
std::vector<qnIsIntersect::IntersectionPoint<double>> FindIntersections(const qn2dGeometry<double>& first,
                                                                        const qn2dGeometry<double>& second);

// The pairwise computations; firstParameter belongs to the first argument.
std::vector<qnIsIntersect::IntersectionPoint<float>> IntersectLineLine(const qn2dLine<float>& first,
                                                                       const qn2dLine<float>& second);
std::vector<qnIsIntersect::IntersectionPoint<double>> IntersectLineLine(const qn2dLine<double>& first,
                                                                        const qn2dLine<double>& second);
std::vector<qnIsIntersect::IntersectionPoint<float>> IntersectLineArc(const qn2dLine<float>& line,
                                                                      const qn2dArc<float>& arc);
std::vector<qnIsIntersect::IntersectionPoint<double>> IntersectLineArc(const qn2dLine<double>& line,
                                                                       const qn2dArc<double>& arc);
std::vector<qnIsIntersect::IntersectionPoint<float>> IntersectArcArc(const qn2dArc<float>& first,
                                                                     const qn2dArc<float>& second);
std::vector<qnIsIntersect::IntersectionPoint<double>> IntersectArcArc(const qn2dArc<double>& first,
                                                                      const qn2dArc<double>& second);
// `geometry` is a line, arc or contour; secondParameter runs over the whole contour.
std::vector<qnIsIntersect::IntersectionPoint<float>> IntersectWithContour(const qn2dGeometry<float>& geometry,
                                                                          const qn2dContour<float>& contour);
std::vector<qnIsIntersect::IntersectionPoint<double>> IntersectWithContour(const qn2dGeometry<double>& geometry,
                                                                           const qn2dContour<double>& contour);
} // namespace cadcam
