#pragma once
// Convex hulls, segment tests and distances computed by Wild Magic, fed with
// and answering in the library's own types. The Wild Magic headers stay in
// the source file. A coordinate (or epsilon) that is not finite is refused
// with a misc::qnException "<function>: Coordinates must be finite." before
// Wild Magic sees it, since it stops the process on a NaN.
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dPolyLine.h"
#include "cadcam/qnBoundingBox.h"
#include "cadcam/qnTPoint.h"

#include <vector>

namespace cadcam
{
// The hull as a closed polyline (first point repeated at the end), exact
// rational predicates; empty when all points lie on one line or are one point.
void ComputeConvexHull2d(const std::vector<qnTPoint2d<double>>& points, qn2dPolyLine<double>& hull, double epsilon);

// The hull's triangles as consecutive point triples; empty when the hull is
// not three-dimensional. `exact` selects rational instead of 64-bit integer predicates.
void ComputeConvexHullTriangles(const std::vector<qnTPoint3d<float>>& points,
                                std::vector<qnTPoint3d<float>>& triangles, float epsilon, bool exact = false);

// True with the crossing point appended when the segments meet in one point.
// Segments on one common line give false with the first segment's end points
// appended, whether or not they overlap; all other cases give false alone.
// A coordinate above 1e150 in size, or not finite, throws "Coordinates must
// be finite and at most 1e150.": beyond it the products overflow.
bool IntersectLineSegments(const qn2dLine<double>& first, const qn2dLine<double>& second,
                           std::vector<qnTPoint2d<double>>& points);

// Whether segment Q0 Q1 meets the counter-clockwise triangle P0 P1 P2, which
// must be at least `tolerance` thick; a clockwise or thinner triangle gives
// false. A segment shorter than tolerance * sqrt(2) counts only when Q0 lies
// strictly inside. A tolerance that is not positive is refused.
bool TestSegmentTriangle2d(qnTPoint2d<float> p0, qnTPoint2d<float> p1, qnTPoint2d<float> p2, qnTPoint2d<float> q0,
                           qnTPoint2d<float> q1, float tolerance);

// The squared distance between the solid box and the triangle: 0 when they
// touch or overlap.
float GetBoxTriangleSquaredDistance(const qn3dBoundingBox<float>& box, const qnTPoint3d<float>& t0,
                                    const qnTPoint3d<float>& t1, const qnTPoint3d<float>& t2);

float GetSegmentTriangleSquaredDistance(const qnTPoint3d<float>& s0, const qnTPoint3d<float>& s1,
                                        const qnTPoint3d<float>& t0, const qnTPoint3d<float>& t1,
                                        const qnTPoint3d<float>& t2);
// Also gives the closest point on the segment.
float GetSegmentTriangleSquaredDistance(const qnTPoint3d<float>& s0, const qnTPoint3d<float>& s1,
                                        const qnTPoint3d<float>& t0, const qnTPoint3d<float>& t1,
                                        const qnTPoint3d<float>& t2, qnTPoint3d<float>& closestPoint);

// The angle in radians, 0 to 2 pi, by which u turns clockwise onto v.
double GetClockwiseAngle(const qnTPoint2d<double>& u, const qnTPoint2d<double>& v);
} // namespace cadcam
