#pragma once
// Squared minimum distances from a point to 2D geometries, with the nearest
// point and its parameter. Results stay squared so that callers compare them
// with squared tolerances.
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dPolyLine.h"

namespace cadcam
{
template <typename T> struct qn2dTraits
{
    using value_type = T;
    using point_type = qnTPoint2d<T>;
    static constexpr T kTolerance = qn2dTolerance<T>::kTolerance;
};

namespace qnMinSquaredDistance
{
// The dispatch visitor of the geometry-wide queries: {point, squared
// distance, parameter}, the last two -1 until a Visit ran.
template <typename Traits> class TSquaredDistanceCalculateVisitor;

// Clamped to the segment; a degenerate segment gives A with t = 0.
float GetClosestPointOnSegment(const qnTPoint2d<float>& point, const qnTPoint2d<float>& A,
                               const qnTPoint2d<float>& B, float& t, qnTPoint2d<float>& closest);
double GetClosestPointOnSegment(const qnTPoint2d<double>& point, const qnTPoint2d<double>& A,
                                const qnTPoint2d<double>& B, double& t, qnTPoint2d<double>& closest);

// The unbounded line through A and B, t unclamped; A = B throws.
float CalculateToLine(const qnTPoint2d<float>& point, const qnTPoint2d<float>& A, const qnTPoint2d<float>& B,
                      float& t, qnTPoint2d<float>& foot);
double CalculateToLine(const qnTPoint2d<double>& point, const qnTPoint2d<double>& A, const qnTPoint2d<double>& B,
                       double& t, qnTPoint2d<double>& foot);

float CalculateToGeometry(const qnTPoint2d<float>& point, const qn2dLine<float>& line);
double CalculateToGeometry(const qnTPoint2d<double>& point, const qn2dLine<double>& line);
float CalculateToGeometry(const qnTPoint2d<float>& point, const qn2dLine<float>& line, float& t,
                          qnTPoint2d<float>& closest);
double CalculateToGeometry(const qnTPoint2d<double>& point, const qn2dLine<double>& line, double& t,
                           qnTPoint2d<double>& closest);

float CalculateToGeometry(const qnTPoint2d<float>& point, const qn2dArc<float>& arc);
double CalculateToGeometry(const qnTPoint2d<double>& point, const qn2dArc<double>& arc);
float CalculateToGeometry(const qnTPoint2d<float>& point, const qn2dArc<float>& arc, float& t,
                          qnTPoint2d<float>& closest);
double CalculateToGeometry(const qnTPoint2d<double>& point, const qn2dArc<double>& arc, double& t,
                           qnTPoint2d<double>& closest);
// The same distance and parameter without finding the nearest point.
double CalculateToGeometry(const qnTPoint2d<double>& point, const qn2dArc<double>& arc, double& t);

// segmentStart designates the first point of the nearest segment; t is the
// parameter within that segment. The first of equally near segments wins.
float CalculateToGeometry(const qnTPoint2d<float>& point, const qn2dPolyLine<float>& polyLine,
                          qn2dPolyLine<float>::const_iterator& segmentStart, float& t, qnTPoint2d<float>& closest);
double CalculateToGeometry(const qnTPoint2d<double>& point, const qn2dPolyLine<double>& polyLine,
                           qn2dPolyLine<double>::const_iterator& segmentStart, double& t,
                           qnTPoint2d<double>& closest);

float CalculateToGeometry(const qnTPoint2d<float>& point, const qn2dContour<float>& contour);
double CalculateToGeometry(const qnTPoint2d<double>& point, const qn2dContour<double>& contour);

// Any kind, through the visitor: closed contours and curves are "Not implemented".
float CalculateToGeometry(const qnTPoint2d<float>& point, const qn2dGeometry<float>& geometry);
double CalculateToGeometry(const qnTPoint2d<double>& point, const qn2dGeometry<double>& geometry);

// Also the parameter and a point: for lines, arcs and points the point at that
// parameter (the start point of a zero-length geometry). For polylines and
// contours the parameter is the one within the nearest segment or member and
// the point is the nearest point itself.
float CalculateToGeometryWithPoint(const qnTPoint2d<float>& point, const qn2dGeometry<float>& geometry, float& t,
                                   qnTPoint2d<float>& closest);
double CalculateToGeometryWithPoint(const qnTPoint2d<double>& point, const qn2dGeometry<double>& geometry,
                                    double& t, qnTPoint2d<double>& closest);

double CalculateToPoint(const qnTPoint2d<double>& point, const qnTPoint2d<double>& other);
} // namespace qnMinSquaredDistance
} // namespace cadcam
