#pragma once
// Intersection tests and intersection parameters of 2D segments, polylines
// and geometries. Touching counts as intersecting everywhere. The segment
// tests use no tolerance and no division: shared end points give parameters
// of exactly 0 and 1. Parameter lists are appended to, never cleared.
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dPolyLine.h"
#include "cadcam/qnIntersectionEngine.h"
#include "cadcam/qnIntersectionPoint.h"
#include "cadcam/qnLineIntersection.h"

#include <cstdint>
#include <vector>

namespace cadcam
{
namespace qnIsIntersect
{
// Where on a polyline: the first point of a segment and the parameter along it.
template <typename T> struct PolyLinePosition
{
    const qnTPoint2d<T>* segmentStart;
    T parameter;
};

// The engine's records of two geometries.
using cadcam::FindIntersections;

// Segments a->b and c->d; collinear segments intersect exactly when their boxes overlap.
bool IsIntersect(const qnTPoint2d<float>& a, const qnTPoint2d<float>& b, const qnTPoint2d<float>& c,
                 const qnTPoint2d<float>& d);
bool IsIntersect(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b, const qnTPoint2d<double>& c,
                 const qnTPoint2d<double>& d);
bool IsIntersect(const qn2dLine<float>& first, const qn2dLine<float>& second);
bool IsIntersect(const qn2dLine<double>& first, const qn2dLine<double>& second);
bool IsIntersect(const qnTPoint2d<float>& a, const qnTPoint2d<float>& b, const qn2dPolyLine<float>& polyLine);
bool IsIntersect(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b, const qn2dPolyLine<double>& polyLine);
bool IsIntersect(const qn2dLine<float>& line, const qn2dPolyLine<float>& polyLine);
bool IsIntersect(const qn2dLine<double>& line, const qn2dPolyLine<double>& polyLine);
// A one-point polyline is tested as that point lying exactly on the other.
bool IsIntersect(const qn2dPolyLine<float>& first, const qn2dPolyLine<float>& second);
bool IsIntersect(const qn2dPolyLine<double>& first, const qn2dPolyLine<double>& second);
// At least one record of FindIntersections.
bool IsIntersect(const qn2dGeometry<float>& first, const qn2dGeometry<float>& second);
bool IsIntersect(const qn2dGeometry<double>& first, const qn2dGeometry<double>& second);
bool IsIntersect(const qn2dContour<float>& first, const qn2dContour<float>& second);
bool IsIntersect(const qn2dContour<double>& first, const qn2dContour<double>& second);

// The first intersecting pair of segments in A-major order, by their start
// points. Single-point polylines throw.
bool FindIntersection(const qn2dPolyLine<float>& first, const qn2dPolyLine<float>& second,
                      const qnTPoint2d<float>*& firstSegment, const qnTPoint2d<float>*& secondSegment);
bool FindIntersection(const qn2dPolyLine<double>& first, const qn2dPolyLine<double>& second,
                      const qnTPoint2d<double>*& firstSegment, const qnTPoint2d<double>*& secondSegment);
// Every crossing parameter along a->b, one per polyline segment met (a
// vertex on a->b is reported by both its segments).
bool FindIntersection(const qnTPoint2d<float>& a, const qnTPoint2d<float>& b, const qn2dPolyLine<float>& polyLine,
                      std::vector<float>& parameters);
bool FindIntersection(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b,
                      const qn2dPolyLine<double>& polyLine, std::vector<double>& parameters);
bool FindIntersection(const qn2dLine<float>& line, const qn2dPolyLine<float>& polyLine,
                      std::vector<float>& parameters);
bool FindIntersection(const qn2dLine<double>& line, const qn2dPolyLine<double>& polyLine,
                      std::vector<double>& parameters);
// Arc parameters and polyline positions, one each per intersection; a vertex
// on the arc that its following segment does not report is added by itself.
bool FindIntersection(const qn2dArc<float>& arc, const qn2dPolyLine<float>& polyLine, std::vector<float>& parameters,
                      std::vector<PolyLinePosition<float>>& positions);
bool FindIntersection(const qn2dArc<double>& arc, const qn2dPolyLine<double>& polyLine,
                      std::vector<double>& parameters, std::vector<PolyLinePosition<double>>& positions);
bool FindIntersection(const qn2dGeometry<float>& geometry, const qn2dPolyLine<float>& polyLine,
                      std::vector<float>& parameters);
bool FindIntersection(const qn2dGeometry<double>& geometry, const qn2dPolyLine<double>& polyLine,
                      std::vector<double>& parameters);
// Parameters on the first geometry, in record order.
bool FindIntersection(const qn2dGeometry<float>& first, const qn2dGeometry<float>& second,
                      std::vector<float>& parameters);
bool FindIntersection(const qn2dGeometry<double>& first, const qn2dGeometry<double>& second,
                      std::vector<double>& parameters);
bool FindIntersection(const qn2dArc<double>& arc, const qn2dGeometry<double>& geometry,
                      std::vector<double>& arcParameters, std::vector<double>& geometryParameters);
// The line through its end points against the arc's circle, limited to both.
bool FindIntersection(const qn2dLine<float>& line, const qn2dArc<float>& arc, std::vector<float>& parameters);
bool FindIntersection(const qn2dLine<double>& line, const qn2dArc<double>& arc, std::vector<double>& parameters);

// Location codes as GetPointLocation: 0 outside, 1 inside, 2 on the boundary.
// The pieces between consecutive sorted parameters are located by their
// middle points; `parameter` receives the start of the first matching piece.
bool IsSomeOfDisjointSegmentsIn(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b,
                                const std::vector<double>& parameters, const qn2dPolyLine<double>& polygon,
                                std::int32_t location, double& parameter);
bool IsSomePartOfSegmentIn(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b,
                           const qn2dPolyLine<double>& polygon, std::int32_t location, double& parameter);
bool IsSomePartOfPolyLineIn(const qn2dPolyLine<double>& polyLine, const qn2dPolyLine<double>& polygon,
                            std::int32_t location);
// A polyline along the polygon's boundary has neither kind of piece.
bool IsSomePartInside(const qn2dPolyLine<double>& polyLine, const qn2dPolyLine<double>& polygon);
bool IsSomePartOutside(const qn2dPolyLine<double>& polyLine, const qn2dPolyLine<double>& polygon);

// 0 disjoint, 1 touching at a corner only, 2 touching along an edge, 3 overlapping with area.
std::int32_t GetBoxesRelation(const qn2dBoundingBox<float>& first, const qn2dBoundingBox<float>& second);
bool BoxesOverlap(const qn2dBoundingBox<float>& first, const qn2dBoundingBox<float>& second, float tolerance);
bool BoxesOverlap(const qn2dBoundingBox<double>& first, const qn2dBoundingBox<double>& second, double tolerance);
} // namespace qnIsIntersect
} // namespace cadcam
