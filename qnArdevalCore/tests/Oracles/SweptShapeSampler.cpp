/*
 * Moves a cylinder or a box through evenly spaced instants and collects the bounds of all the
 * poses in one SampledBox. GreatCircle and ShortArc give the orientation at a fraction t, Rotate
 * applies it to the corners of a box, and Perpendiculars supplies a frame around an axis. The
 * functions share no state, and both sweeps need at least one step because t is s / steps.
 */
#include "Oracles/SweptShapeSampler.h"

#include <algorithm>
#include <cmath>

namespace oracle
{
void SampledBox::Add(const Vec3& p)
{
    for (int i = 0; i < 3; ++i)
    {
        min[i] = std::min(min[i], p[i]);
        max[i] = std::max(max[i], p[i]);
    }
}

Vec3 GreatCircle(const Vec3& a0, const Vec3& a1, double t)
{
    // Rounding can push the product of two unit vectors just past 1, where acos would return NaN.
    const double dot = std::max(-1.0, std::min(1.0, a0[0] * a1[0] + a0[1] * a1[1] + a0[2] * a1[2]));
    const double theta = std::acos(dot);
    // Equal axes would make the division by sin(theta) below 0 / 0.
    if (theta < 1e-12)
        return a0;
    const double s = std::sin(theta), u = std::sin((1 - t) * theta) / s, v = std::sin(t * theta) / s;
    return {u * a0[0] + v * a1[0], u * a0[1] + v * a1[1], u * a0[2] + v * a1[2]};
}

Quat ShortArc(const Quat& q0, Quat q1, double t)
{
    double dot = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
    if (dot < 0)
    {
        // q and -q are the same rotation, so flipping one end selects the shorter way: a product
        // of -0.5 becomes 0.5 and theta falls from 120 to 60 degrees.
        for (double& c : q1)
            c = -c;
        dot = -dot;
    }
    dot = std::min(1.0, dot);
    const double theta = std::acos(dot);
    if (theta < 1e-12)
        return q0;
    const double s = std::sin(theta), u = std::sin((1 - t) * theta) / s, v = std::sin(t * theta) / s;
    return {u * q0[0] + v * q1[0], u * q0[1] + v * q1[1], u * q0[2] + v * q1[2], u * q0[3] + v * q1[3]};
}

Vec3 Rotate(const Quat& q, const Vec3& p)
{
    // Holds only for a unit quaternion; c is u x p and d is u x (u x p), with u the vector part.
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    // v' = p + 2w (u x p) + 2 u x (u x p)
    const double cx = y * p[2] - z * p[1], cy = z * p[0] - x * p[2], cz = x * p[1] - y * p[0];
    const double dx = y * cz - z * cy, dy = z * cx - x * cz, dz = x * cy - y * cx;
    return {p[0] + 2 * (w * cx + dx), p[1] + 2 * (w * cy + dy), p[2] + 2 * (w * cz + dz)};
}

void Perpendiculars(const Vec3& a, Vec3& e1, Vec3& e2)
{
    // The helper must not be parallel to a. Below 0.6 the cross product with x is longer than 0.8;
    // otherwise the one with y is at least 0.6 long, so the division by n is well conditioned.
    const Vec3 helper = std::fabs(a[0]) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    e1 = {a[1] * helper[2] - a[2] * helper[1], a[2] * helper[0] - a[0] * helper[2],
          a[0] * helper[1] - a[1] * helper[0]};
    const double n = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    for (double& c : e1)
        c /= n;
    e2 = {a[1] * e1[2] - a[2] * e1[1], a[2] * e1[0] - a[0] * e1[2], a[0] * e1[1] - a[1] * e1[0]};
}

SampledBox SampleCylinderSweep(const Vec3& p0, const Vec3& p1, const Vec3& a0, const Vec3& a1, double radius,
                               double length, int steps)
{
    SampledBox box;
    for (int s = 0; s <= steps; ++s)
    {
        const double t = double(s) / steps;
        const Vec3 a = GreatCircle(a0, a1, t);
        Vec3 base, top;
        for (int i = 0; i < 3; ++i)
        {
            base[i] = p0[i] + t * (p1[i] - p0[i]);
            top[i] = base[i] + a[i] * length;
        }
        for (int i = 0; i < 3; ++i)
        {
            // Half the extent of an end disc along axis i: zero when the cylinder points along i,
            // the full radius when it is perpendicular. The max keeps rounding from giving sqrt a
            // negative value.
            const double e = radius * std::sqrt(std::max(0.0, 1.0 - a[i] * a[i]));
            // Only component i leaves the base point, so adding lo and hi widens the box along
            // that axis alone.
            Vec3 lo = base, hi = base;
            lo[i] = std::min(base[i], top[i]) - e;
            hi[i] = std::max(base[i], top[i]) + e;
            box.Add(lo);
            box.Add(hi);
        }
    }
    return box;
}

SampledBox SampleLocalBoxSweep(const Vec3& p0, const Quat& q0, const Vec3& p1, const Quat& q1,
                               const Vec3& boxMin, const Vec3& boxMax, int steps)
{
    SampledBox box;
    for (int s = 0; s <= steps; ++s)
    {
        const double t = double(s) / steps;
        const Quat q = ShortArc(q0, q1, t);
        const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const Quat unit{q[0] / n, q[1] / n, q[2] / n, q[3] / n};
        // The bits of k choose the corner: k = 5 takes the maximum of x and z and the minimum of
        // y.
        for (int k = 0; k < 8; ++k)
        {
            const Vec3 corner{(k & 1) ? boxMax[0] : boxMin[0], (k & 2) ? boxMax[1] : boxMin[1],
                              (k & 4) ? boxMax[2] : boxMin[2]};
            const Vec3 r = Rotate(unit, corner);
            box.Add({p0[0] + t * (p1[0] - p0[0]) + r[0], p0[1] + t * (p1[1] - p0[1]) + r[1],
                     p0[2] + t * (p1[2] - p0[2]) + r[2]});
        }
    }
    return box;
}
} // namespace oracle
