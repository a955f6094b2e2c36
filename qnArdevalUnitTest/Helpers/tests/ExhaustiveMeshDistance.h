#pragma once
// The distance of points to a triangle list by trying every triangle, in
// double: the oracle of the decimators' distance figures.
#include <testsupport/TriangleClosestPoint.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace exhaustive_mesh_distance
{
using Vector = cadcam::qnTPoint3d<double>;
using Triangle = std::array<Vector, 3>;

inline double PointTriangleDistance(const Vector& p, const Triangle& t)
{
    return (p - testsupport::ClosestPointOnTriangle(p, t[0], t[1], t[2])).GetLength();
}

// The largest over the points of the distance to the nearest triangle; 0
// without points, infinite without triangles.
inline double LargestDistance(const std::vector<Vector>& points, const std::vector<Triangle>& triangles)
{
    double largest = 0;
    for (const Vector& p : points)
    {
        double nearest = HUGE_VAL;
        for (const Triangle& t : triangles)
            nearest = std::min(nearest, PointTriangleDistance(p, t));
        largest = std::max(largest, nearest);
    }
    return largest;
}
} // namespace exhaustive_mesh_distance
