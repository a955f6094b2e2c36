#pragma once
// An independent model of what a lathe tool removes from a body of
// revolution about X, for differential tests of the turning cuts. Plane
// pieces are convex polygons of the turning plane (axial x, signed radius
// r); the stretch of a nail line inside one is found by clipping the line
// against its edges. Bodies are convex point sets in space; their slice by
// a plane x = x0 is the convex hull of the crossings of all point pairs,
// and a body of revolution holds the radii from the slice's distance to
// the axis to its farthest point. Nothing of the code under test is used.
#include <array>
#include <utility>
#include <vector>

namespace oracle
{
struct TurningPlanePoint
{
    double x = 0.0;
    double r = 0.0;
};

using Stretch = std::pair<double, double>;
using SpacePoint = std::array<double, 3>;

// Counter-clockwise, without collinear points (monotone chain).
std::vector<TurningPlanePoint> ConvexHull(std::vector<TurningPlanePoint> points);

// The stretch of the line x = c (across = 0, coordinates along r) or
// r = c (across = 1, along x) inside the convex polygon, boundary
// included; false when the line misses it.
bool ConvexStretch(const std::vector<TurningPlanePoint>& hull, int across, double c, Stretch& stretch);

// The smallest and the largest distance from the X axis of the points of
// the convex hull of the body's points in the plane x = x0; false when the
// plane misses the body.
bool ConvexSliceRadii(const std::vector<SpacePoint>& body, double x0, double& rMin, double& rMax);
// The same for a body given with its edges (index pairs): the slice is the
// hull of the edges' crossings and the points on the plane.
bool ConvexSliceRadii(const std::vector<SpacePoint>& body, const std::vector<std::pair<int, int>>& edges, double x0,
                      double& rMin, double& rMax);
// The edges of the prism whose points are the polygon's points each
// followed by its copy at the other end.
std::vector<std::pair<int, int>> PrismEdges(int polygonPoints);

// The stretches of x at which the circle of radius rho about the axis meets
// the convex body: rMin(x) <= rho <= rMax(x), found on a grid of `samples`
// steps over the body's x range and refined by bisection at every change;
// rounding within 1e-9 of the circle counts as meeting it.
std::vector<Stretch> ConvexRadiusStretches(const std::vector<SpacePoint>& body, double rho, int samples = 20000);

// Sorted and merged.
std::vector<Stretch> MergeStretches(std::vector<Stretch> stretches);
} // namespace oracle
