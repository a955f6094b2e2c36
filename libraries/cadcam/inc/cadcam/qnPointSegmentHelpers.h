#pragma once
// Small 3D computations beside the 2D distance queries: nearest point of a
// segment, point distances, a ray-triangle hit test, planes from normals;
// and the difference of two 2D point geometries.
#include "cadcam/qn2dPoint.h"
#include "cadcam/qn3dGeometry.h"
#include "cadcam/qnTPoint.h"

#include <array>

namespace cadcam
{
// Unit normal (x, y, z), then d = n.p shared by the plane's points.
using qnPlane = std::array<double, 4>;

// Squared distance from p to segment a-b; t in [0, 1] and the closest point are returned too.
float GetClosestPointOnSegment(const qnTPoint3d<float>& p, const qnTPoint3d<float>& a,
                               const qnTPoint3d<float>& b, float& t, qnTPoint3d<float>& closest);
double GetClosestPointOnSegment(const qnTPoint3d<double>& p, const qnTPoint3d<double>& a,
                                const qnTPoint3d<double>& b, double& t, qnTPoint3d<double>& closest);

float GetSquaredDistance3d(const qnTPoint3d<float>& a, const qnTPoint3d<float>& b);
double GetSquaredDistance3d(const qnTPoint3d<double>& a, const qnTPoint3d<double>& b);

// Against the segment between the geometry's start and end points.
float GetSquaredDistanceToLineGeometry3d(const qnTPoint3d<float>& p, const qn3dGeometry<float>& geometry);
double GetSquaredDistanceToLineGeometry3d(const qnTPoint3d<double>& p, const qn3dGeometry<double>& geometry);

// The half line from origin along direction against the closed triangle (edges and
// vertices count); a ray parallel to the triangle's plane never hits.
bool IsRayIntersectingTriangle(const qnTPoint3d<float>& origin, const qnTPoint3d<float>& direction,
                               const qnTPoint3d<float>& v0, const qnTPoint3d<float>& v1,
                               const qnTPoint3d<float>& v2);

// A normal of length 1e-12 or less throws "Can't build plane.".
qnPlane MakePlaneFromNormalAndPoint(const qnTPoint3d<double>& normal, const qnTPoint3d<double>& point);

// (a.x - b.x, a.y - b.y) as a new point geometry with the empty box.
qn2dPoint<double> operator-(const qn2dPoint<double>& a, const qn2dPoint<double>& b);
} // namespace cadcam
