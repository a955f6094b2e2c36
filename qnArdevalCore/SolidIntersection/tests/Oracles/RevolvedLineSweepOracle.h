#pragma once
// The surface of revolution of one profile line, from (r1, 0) to (r2, h) in
// radius and height along the axis, swept along a move parallel to that
// axis, where the axis is one of the grid axes (x, y or z, either sign).
// Per nail (a vertical line at (x, y)) it gives the lowest and the highest
// height where the swept surface crosses the nail, solved in double from
// the parametrisation C + o (s L + h(t)) + r(t) w(phi) and not from any
// face outline: the profile line is sampled densely in t (and solved
// exactly for t on a vertical axis). Also: the point-in-polygon test of a
// closed profile in the (radius, height) plane.
#include <vector>

namespace sioracle
{
struct RevolvedLine
{
    double r1 = 0.0;
    double r2 = 0.0;
    double h = 0.0;
};

struct AxisMove
{
    // The start of the element's height 0 on the axis.
    double start[3] = {0.0, 0.0, 0.0};
    // 0, 1 or 2 and the sign of the orientation along it.
    int axis = 2;
    double sign = 1.0;
    // Signed length of the move along the orientation.
    double length = 0.0;
};

struct Crossings
{
    bool any = false;
    double lowest = 0.0;
    double highest = 0.0;
};

Crossings SweptRevolvedLineCrossings(const RevolvedLine& line, const AxisMove& move, double x, double y);

// Even-odd membership of (r, h) in the closed polygon of the points.
bool InsideProfile(const std::vector<std::pair<double, double>>& points, double r, double h);
} // namespace sioracle
