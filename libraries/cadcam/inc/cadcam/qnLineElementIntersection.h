#pragma once
// Where a straight line segment meets one line or arc: each meeting as
// {parameter on the line, parameter on the element, point}, both parameters
// 0 at the start and 1 at the end (an arc's by angle along its sweep).
//
// A line parallel to an axis (a nail line) is met exactly: an element end
// on the line gives the element parameter 0 or 1 exactly and the end point
// itself, a tangent circle one meeting. An element lying along the line
// gives the two ends of the overlap. Arc parameters within the kernel's
// tolerance (1e-6 float, 1e-12 double) outside [0, 1] are taken as 0 or 1.
// Other lines are met by the plain formulas with the same parameter
// tolerance. Records are appended; nothing is sorted or merged, so a shared
// end point of two elements comes once from each. No allocation beyond the
// output's growth; nothing throws but that growth and the kinds other than
// lines and arcs ("Not implemented").
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qnTPoint.h"

#include <vector>

namespace cadcam
{
template <typename T> struct qnLineElementHit
{
    T lineParameter;
    T elementParameter;
    qnTPoint2d<T> point;
};

// The line from a to b at the coordinate `across` of the other axis: along
// x (along = 0) or y (along = 1). a == b meets nothing. Returns the count
// written to out (at most 2).
template <typename T>
int IntersectAxisLineWithSegment(int along, T across, T a, T b, const qnTPoint2d<T>& start,
                                 const qnTPoint2d<T>& end, qnLineElementHit<T> (&out)[2]);
// The arc from angle `startAngle` over `sweepAngle` (radians, signed) about
// the centre; its end points as the arc gives them.
template <typename T>
int IntersectAxisLineWithArc(int along, T across, T a, T b, const qnTPoint2d<T>& center, T radius, T startAngle,
                             T sweepAngle, const qnTPoint2d<T>& start, const qnTPoint2d<T>& end,
                             qnLineElementHit<T> (&out)[2]);

// The line against one contour member (line or arc), appended to out.
template <typename T>
void IntersectGeometries(const qn2dLine<T>& line, const qn2dGeometry<T>& member,
                         std::vector<qnLineElementHit<T>>& out);

extern template int IntersectAxisLineWithSegment<float>(int, float, float, float, const qnTPoint2d<float>&,
                                                        const qnTPoint2d<float>&, qnLineElementHit<float> (&)[2]);
extern template int IntersectAxisLineWithSegment<double>(int, double, double, double, const qnTPoint2d<double>&,
                                                         const qnTPoint2d<double>&,
                                                         qnLineElementHit<double> (&)[2]);
extern template int IntersectAxisLineWithArc<float>(int, float, float, float, const qnTPoint2d<float>&, float,
                                                    float, float, const qnTPoint2d<float>&,
                                                    const qnTPoint2d<float>&, qnLineElementHit<float> (&)[2]);
extern template int IntersectAxisLineWithArc<double>(int, double, double, double, const qnTPoint2d<double>&,
                                                     double, double, double, const qnTPoint2d<double>&,
                                                     const qnTPoint2d<double>&, qnLineElementHit<double> (&)[2]);
extern template void IntersectGeometries<float>(const qn2dLine<float>&, const qn2dGeometry<float>&,
                                                std::vector<qnLineElementHit<float>>&);
extern template void IntersectGeometries<double>(const qn2dLine<double>&, const qn2dGeometry<double>&,
                                                 std::vector<qnLineElementHit<double>>&);
} // namespace cadcam
