#pragma once
// The distance of a point to a triangle in double by brute force: the
// nearest of the projection onto the plane (when it falls inside) and the
// nearest points of the three edges. Kept apart from the decimator's float
// kernel, which it checks.
#include <algorithm>
#include <array>
#include <cmath>

namespace oracle
{
using D3 = std::array<double, 3>;

inline D3 Sub(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double Dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline D3 Cross(const D3& a, const D3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline double PointSegmentSquared(const D3& p, const D3& a, const D3& b)
{
    const D3 ab = Sub(b, a);
    const double len2 = Dot(ab, ab);
    double s = len2 > 0 ? Dot(Sub(p, a), ab) / len2 : 0.0;
    s = std::min(1.0, std::max(0.0, s));
    const D3 x = {a[0] + s * ab[0], a[1] + s * ab[1], a[2] + s * ab[2]};
    const D3 d = Sub(p, x);
    return Dot(d, d);
}

inline double PointTriangleSquared(const D3& p, const D3& a, const D3& b, const D3& c)
{
    double best = std::min({PointSegmentSquared(p, a, b), PointSegmentSquared(p, b, c), PointSegmentSquared(p, c, a)});
    const D3 n = Cross(Sub(b, a), Sub(c, a));
    const double n2 = Dot(n, n);
    if (n2 > 0)
    {
        const double h = Dot(Sub(p, a), n) / n2;
        const D3 x = {p[0] - h * n[0], p[1] - h * n[1], p[2] - h * n[2]};
        // Inside when x lies on the inner side of all three edges.
        const bool inside = Dot(Cross(Sub(b, a), Sub(x, a)), n) >= 0 && Dot(Cross(Sub(c, b), Sub(x, b)), n) >= 0 &&
                            Dot(Cross(Sub(a, c), Sub(x, c)), n) >= 0;
        if (inside)
            best = std::min(best, h * h * n2);
    }
    return best;
}
} // namespace oracle
