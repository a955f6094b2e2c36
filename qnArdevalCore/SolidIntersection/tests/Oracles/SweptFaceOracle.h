#pragma once
// Where a vertical nail line (x, y) meets the analytic faces a swept disc
// leaves, solved in double: the plane through p with normal n, and the
// oblique cylinder of the disc (centre p, unit axis o, radius r) swept along
// the unit direction u (a right cylinder when u = o), the sphere, and the
// lateral side of a cone frustum. Both crossings, lower first; false when the
// line misses.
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

inline bool SphereCrossings(const Vec3& c, double r, double x, double y, double& lower, double& upper)
{
    const double q = r * r - (x - c.x) * (x - c.x) - (y - c.y) * (y - c.y);
    if (q < 0.0)
        return false;
    lower = c.z - std::sqrt(q);
    upper = c.z + std::sqrt(q);
    return true;
}

// The frustum with the apex at `apex`, unit axis a towards the large end,
// radius growing by `slope` per unit along a, between the axial distances
// zFrom and zTo from the apex. The lowest and highest crossing of the nail
// line with that band of the cone x^2 + y^2 = slope^2 z^2 (z >= 0 its own
// half); false when the line crosses no point of the band.
inline bool ConeCrossings(const Vec3& apex, const Vec3& a, double slope, double zFrom, double zTo, double x,
                          double y, double& lower, double& upper)
{
    // A point apex + q: axial z = q.a, radial^2 = |q|^2 - z^2; along the line
    // q = q0 + t (0, 0, 1).
    const Vec3 q0{x - apex.x, y - apex.y, 0.0 - apex.z};
    const double s2 = slope * slope;
    const double z0 = q0.x * a.x + q0.y * a.y + q0.z * a.z;
    const double qq = q0.x * q0.x + q0.y * q0.y + q0.z * q0.z;
    // |q|^2 - (1 + s2) z^2 = 0 with z = z0 + t a.z, |q|^2 = qq + 2 t q0.z + t^2.
    const double A = 1.0 - (1.0 + s2) * a.z * a.z;
    const double B = 2.0 * q0.z - 2.0 * (1.0 + s2) * z0 * a.z;
    const double C = qq - (1.0 + s2) * z0 * z0;
    double roots[2];
    int count = 0;
    if (std::fabs(A) < 1e-12)
    {
        if (std::fabs(B) > 1e-12)
            roots[count++] = -C / B;
    }
    else
    {
        const double disc = B * B - 4.0 * A * C;
        if (disc < 0.0)
            return false;
        roots[count++] = (-B - std::sqrt(disc)) / (2.0 * A);
        roots[count++] = (-B + std::sqrt(disc)) / (2.0 * A);
    }
    bool found = false;
    for (int k = 0; k < count; ++k)
    {
        const double z = z0 + roots[k] * a.z;
        if (z < zFrom || z > zTo)
            continue;
        const double h = roots[k];
        if (!found || h < lower)
            lower = h;
        if (!found || h > upper)
            upper = h;
        found = true;
    }
    return found;
}
} // namespace sioracle
