#pragma once
// Dense-sampling models of moving shapes for the sweep-box tests, in double:
// the position runs linearly from the start to the end, the orientation
// turns along the shorter arc at constant angular speed (a cylinder's axis
// along the great circle between its two axes). At each of steps + 1
// instants the shape's exact box is taken (a cylinder: its axis segment
// widened by r sqrt(1 - a_k^2) per axis; a box: its eight corners), and the
// union is the model's box: never larger than the swept shape's.
#include <misc/qnConstants.h>

#include <array>
#include <cmath>

namespace oracle
{
using Vec3 = std::array<double, 3>;
// Quaternion (w, x, y, z).
using Quat = std::array<double, 4>;

struct SampledBox
{
    Vec3 min{1e300, 1e300, 1e300};
    Vec3 max{-1e300, -1e300, -1e300};
    void Add(const Vec3& p);
};

Vec3 GreatCircle(const Vec3& a0, const Vec3& a1, double t);
Quat ShortArc(const Quat& q0, Quat q1, double t);
Vec3 Rotate(const Quat& q, const Vec3& p);

SampledBox SampleCylinderSweep(const Vec3& p0, const Vec3& p1, const Vec3& a0, const Vec3& a1, double radius,
                               double length, int steps);
// Calls `visit` with points on the rims of both end discs at every instant.
template <typename Visit>
void SampleCylinderRims(const Vec3& p0, const Vec3& p1, const Vec3& a0, const Vec3& a1, double radius,
                        double length, int steps, int around, Visit&& visit);
SampledBox SampleLocalBoxSweep(const Vec3& p0, const Quat& q0, const Vec3& p1, const Quat& q1,
                               const Vec3& boxMin, const Vec3& boxMax, int steps);

// Two unit vectors perpendicular to the unit vector a and to each other.
void Perpendiculars(const Vec3& a, Vec3& e1, Vec3& e2);

template <typename Visit>
void SampleCylinderRims(const Vec3& p0, const Vec3& p1, const Vec3& a0, const Vec3& a1, double radius,
                        double length, int steps, int around, Visit&& visit)
{
    for (int s = 0; s <= steps; ++s)
    {
        const double t = double(s) / steps;
        const Vec3 a = GreatCircle(a0, a1, t);
        Vec3 e1, e2;
        Perpendiculars(a, e1, e2);
        for (int end = 0; end < 2; ++end)
        {
            for (int k = 0; k < around; ++k)
            {
                const double phi = misc::kTwoPi * k / around;
                const double c = radius * std::cos(phi), d = radius * std::sin(phi);
                Vec3 p;
                for (int i = 0; i < 3; ++i)
                    p[i] = p0[i] + t * (p1[i] - p0[i]) + a[i] * length * end + c * e1[i] + d * e2[i];
                visit(p);
            }
        }
    }
}
} // namespace oracle
