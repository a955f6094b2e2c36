#pragma once
// The distance of points to a triangle list by trying every triangle, in
// double: the oracle of the decimators' distance figures.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace exhaustive_mesh_distance
{
using Vector = std::array<double, 3>;
using Triangle = std::array<Vector, 3>;

inline Vector Sub(const Vector& a, const Vector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double Dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double Length(const Vector& a) { return std::sqrt(Dot(a, a)); }
// a + s u + r w
inline Vector At(const Vector& a, const Vector& u, double s, const Vector& w, double r)
{
    return {a[0] + s * u[0] + r * w[0], a[1] + s * u[1] + r * w[1], a[2] + s * u[2] + r * w[2]};
}

// The nearest point found by the Voronoi regions of the corners and edges.
inline double PointTriangleDistance(const Vector& p, const Triangle& t)
{
    const Vector& a = t[0];
    const Vector& b = t[1];
    const Vector& c = t[2];
    const Vector ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return Length(ap);
    const Vector bp = Sub(p, b);
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return Length(bp);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return Length(Sub(p, At(a, ab, d1 / (d1 - d3), ac, 0)));
    const Vector cp = Sub(p, c);
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return Length(cp);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return Length(Sub(p, At(a, ab, 0, ac, d2 / (d2 - d6))));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return Length(Sub(p, At(b, Sub(c, b), w, ab, 0)));
    }
    const double scale = 1 / (va + vb + vc);
    return Length(Sub(p, At(a, ab, vb * scale, ac, vc * scale)));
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
