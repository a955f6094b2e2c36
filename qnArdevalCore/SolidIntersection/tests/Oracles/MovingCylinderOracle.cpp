/*
 * Finds where a line passes through a cylinder that moves and tilts, by freezing the motion at
 * evenly spaced times. Pose gives the axis and base point at a time t from 0 to 1, FrozenChord
 * intersects the line with the cylinder held there, and SweptChords merges the chords of the
 * chosen samples. SampleTravel bounds how far the cylinder moves between neighbouring samples, and
 * ShellReach measures how deep the line lies inside the radius. Chord ends are parameters s of
 * origin + s * dir, so they are lengths only when dir is a unit vector.
 */
#include "Oracles/MovingCylinderOracle.h"

#include <algorithm>
#include <cmath>

namespace sioracle
{
namespace
{
double Dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Cross(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Requires a non-zero vector, since it divides by the length.
void Unit(double* v)
{
    const double len = std::sqrt(Dot(v, v));
    for (int k = 0; k < 3; ++k)
        v[k] /= len;
}

// Axis and base point at t.
void Pose(const MovingCylinder& c, double t, double (&axis)[3], double (&base)[3])
{
    double a0[3] = {c.a0[0], c.a0[1], c.a0[2]}, a1[3] = {c.a1[0], c.a1[1], c.a1[2]};
    Unit(a0);
    Unit(a1);
    double n[3];
    // The turn is about the common normal of both axes, so a0 and a1 must not be parallel or
    // opposite. The base point moves in a straight line meanwhile.
    Cross(a0, a1, n);
    Unit(n);
    const double angle = TurnAngle(c) * t;
    double nxa[3];
    Cross(n, a0, nxa);
    // a0 is perpendicular to n, so Rodrigues loses its last term.
    for (int k = 0; k < 3; ++k)
    {
        axis[k] = a0[k] * std::cos(angle) + nxa[k] * std::sin(angle);
        base[k] = c.p0[k] + t * (c.p1[k] - c.p0[k]);
    }
}
} // namespace

double TurnAngle(const MovingCylinder& c)
{
    double a0[3] = {c.a0[0], c.a0[1], c.a0[2]}, a1[3] = {c.a1[0], c.a1[1], c.a1[2]};
    Unit(a0);
    Unit(a1);
    double x[3];
    Cross(a0, a1, x);
    // Using both sine and cosine gives an angle from 0 to pi and stays accurate for small turns,
    // where acos of the dot product loses digits.
    return std::atan2(std::sqrt(Dot(x, x)), Dot(a0, a1));
}

bool FrozenChord(const MovingCylinder& c, double t, double grow, const double (&origin)[3],
                 const double (&dir)[3], double& low, double& high)
{
    double axis[3], base[3];
    Pose(c, t, axis, base);
    const double rel[3] = {origin[0] - base[0], origin[1] - base[1], origin[2] - base[2]};
    const double z0 = Dot(rel, axis), dz = Dot(dir, axis);
    const double zb = c.zBottom - grow, zt = c.zTop + grow, r = c.radius + grow;
    // A negative grow shrinks the cylinder, possibly to nothing; then there is no chord.
    if (r <= 0.0 || zt <= zb)
        return false;
    low = -1e300;
    high = 1e300;
    // A line parallel to the end planes never crosses them: it lies between them for its whole
    // length or misses.
    if (std::fabs(dz) < 1e-15)
    {
        if (z0 < zb || z0 > zt)
            return false;
    }
    else
    {
        double s1 = (zb - z0) / dz, s2 = (zt - z0) / dz;
        if (s1 > s2)
            std::swap(s1, s2);
        low = s1;
        high = s2;
    }
    // Radial part: |rel + s dir - (z0 + s dz) axis|^2 <= r^2.
    double q0[3], q1[3];
    // Removing the axial parts leaves a circle problem. With radius 2, q0 = (-5, 0, 0) and q1 =
    // (1, 0, 0), A = 1, B = -10 and C = 21, so the roots are 3 and 7.
    for (int k = 0; k < 3; ++k)
    {
        q0[k] = rel[k] - z0 * axis[k];
        q1[k] = dir[k] - dz * axis[k];
    }
    const double A = Dot(q1, q1), B = 2.0 * Dot(q0, q1), C = Dot(q0, q0) - r * r;
    // The line runs along the axis, so the radius sets no limit on s and only decides between hit
    // and miss.
    if (A < 1e-15)
    {
        if (C > 0.0)
            return false;
    }
    else
    {
        const double disc = B * B - 4.0 * A * C;
        if (disc < 0.0)
            return false;
        const double root = std::sqrt(disc);
        low = std::max(low, (-B - root) / (2.0 * A));
        high = std::min(high, (-B + root) / (2.0 * A));
    }
    // The line may cross the slab and the infinite cylinder in separate stretches, which leaves
    // low above high.
    return low <= high;
}

std::vector<TInterval> SweptChords(const MovingCylinder& c, int samples, double grow,
                                   const double (&origin)[3], const double (&dir)[3],
                                   const std::vector<TInterval>& windows)
{
    std::vector<TInterval> chords;
    // No windows means every sample is taken.
    std::vector<char> take(std::size_t(samples) + 1, windows.empty() ? 1 : 0);
    for (const TInterval& w : windows)
    {
        // Only samples inside a window count: [0.25, 0.5] with 10 samples takes 3 to 5. The 1e-6
        // keeps a sample on the window's edge despite rounding.
        const int first = std::max(0, int(std::ceil(w.low * samples - 1e-6)));
        const int last = std::min(samples, int(std::floor(w.high * samples + 1e-6)));
        for (int k = first; k <= last; ++k)
            take[std::size_t(k)] = 1;
    }
    for (int k = 0; k <= samples; ++k)
    {
        if (!take[std::size_t(k)])
            continue;
        const double t = double(k) / double(samples);
        double lo, hi;
        if (FrozenChord(c, t, grow, origin, dir, lo, hi))
            chords.push_back({lo, hi});
    }
    // Merging looks only at the last interval, so it needs ascending starts: [1, 3], [2, 5], [6,
    // 7] become [1, 5], [6, 7].
    std::sort(chords.begin(), chords.end(),
              [](const TInterval& a, const TInterval& b) { return a.low < b.low; });
    std::vector<TInterval> merged;
    for (const TInterval& i : chords)
    {
        if (!merged.empty() && i.low <= merged.back().high)
            merged.back().high = std::max(merged.back().high, i.high);
        else
            merged.push_back(i);
    }
    return merged;
}

double SampleTravel(const MovingCylinder& c, int samples)
{
    double m[3] = {c.p1[0] - c.p0[0], c.p1[1] - c.p0[1], c.p1[2] - c.p0[2]};
    // No point of the cylinder is farther than this from the base point, so turn angle times reach
    // bounds the path due to tilting.
    const double reach = std::max(std::fabs(c.zBottom), std::fabs(c.zTop)) + c.radius;
    return (std::sqrt(Dot(m, m)) + TurnAngle(c) * reach) / double(samples);
}

double ShellReach(const MovingCylinder& c, double t, const double (&origin)[3], const double (&dir)[3])
{
    double axis[3], base[3];
    Pose(c, t, axis, base);
    const double rel[3] = {origin[0] - base[0], origin[1] - base[1], origin[2] - base[2]};
    double x[3];
    Cross(dir, axis, x);
    const double len = std::sqrt(Dot(x, x));
    if (len < 1e-15)
    {
        // Parallel: the distance of the origin from the axis line.
        const double z = Dot(rel, axis);
        double q[3] = {rel[0] - z * axis[0], rel[1] - z * axis[1], rel[2] - z * axis[2]};
        return c.radius - std::sqrt(Dot(q, q));
    }
    // The distance between the two infinite lines is subtracted from the radius, so a positive
    // result means the line enters the shell; the end planes are ignored.
    return c.radius - std::fabs(Dot(rel, x)) / len;
}
} // namespace sioracle
