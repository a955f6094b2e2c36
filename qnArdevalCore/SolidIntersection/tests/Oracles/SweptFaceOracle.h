#pragma once
// Where a vertical nail line (x, y) meets the analytic faces a swept disc
// leaves, solved in double: the plane through p with normal n, and the
// oblique cylinder of the disc (centre p, unit axis o, radius r) swept along
// the unit direction u (a right cylinder when u = o). Both crossings, lower
// first; false when the line misses.
#include <cmath>

namespace sioracle
{
struct Vec3
{
    double x, y, z;
};

inline double PlaneHeight(const Vec3& p, const Vec3& n, double x, double y)
{
    return p.z - (n.x * (x - p.x) + n.y * (y - p.y)) / n.z;
}

// A point q lies on the face when q - u (q.o)/(u.o), its trace in the disc
// plane, is at distance r from p. Along the line that trace is A + t B.
inline bool SweptCylinderCrossings(const Vec3& p, const Vec3& o, const Vec3& u, double r, double x, double y,
                                   double& lower, double& upper)
{
    const double dx = x - p.x, dy = y - p.y;
    const double k = 1.0 / (u.x * o.x + u.y * o.y + u.z * o.z);
    const double a0 = dx * o.x + dy * o.y;
    const Vec3 A{dx - u.x * k * a0, dy - u.y * k * a0, -u.z * k * a0};
    const Vec3 B{-u.x * k * o.z, -u.y * k * o.z, 1.0 - u.z * k * o.z};
    const double qa = B.x * B.x + B.y * B.y + B.z * B.z;
    const double qb = 2.0 * (A.x * B.x + A.y * B.y + A.z * B.z);
    const double qc = A.x * A.x + A.y * A.y + A.z * A.z - r * r;
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0.0 || qa <= 0.0)
        return false;
    const double s = std::sqrt(disc);
    lower = p.z + (-qb - s) / (2.0 * qa);
    upper = p.z + (-qb + s) / (2.0 * qa);
    return true;
}
} // namespace sioracle
