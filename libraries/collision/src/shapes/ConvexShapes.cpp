/*
 * Answers support queries for the primitive convex shapes: the farthest point along a direction,
 * or its dot product with that direction, which need not have unit length. Box and sphere also
 * cast a ray from source to target in their own frame. There param is a fraction of that way: the
 * largest one accepted on entry, the hit on success, and unchanged on a miss.
 */
#include "collision/shapes/ConvexShapes.h"

#include <cmath>

namespace
{
// sqrt(v.x^2 + v.z^2): the length of the direction across the y axis.
double Across(const DT_Vec3& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}
} // namespace

double DT_Box::SupportValue(const DT_Vec3& v) const
{
    return std::fabs(v.x) * m_extent.x + std::fabs(v.y) * m_extent.y + std::fabs(v.z) * m_extent.z;
}

DT_Vec3 DT_Box::Support(const DT_Vec3& v) const
{
    return {v.x < 0.0 ? -m_extent.x : m_extent.x, v.y < 0.0 ? -m_extent.y : m_extent.y,
            v.z < 0.0 ? -m_extent.z : m_extent.z};
}

bool DT_Box::RayCast(const DT_Vec3& source, const DT_Vec3& target, double& param, DT_Vec3& normal) const
{
    const auto flags = [this](const DT_Vec3& q)
    {
        // Two bits per axis, lower face then upper; a point exactly on a face sets neither.
        unsigned f = 0;
        for (int i = 0; i < 3; ++i)
        {
            if (q[i] < -m_extent[i])
                f |= 1u << (2 * i);
            if (q[i] > m_extent[i])
                f |= 2u << (2 * i);
        }
        return f;
    };
    const unsigned cs = flags(source);
    const unsigned ct = flags(target);
    // Both beyond one face: a miss, decided before any division.
    if (cs & ct)
        return false;
    const DT_Vec3 r = target - source;
    double lambdaIn = 0.0;
    double lambdaOut = param;
    unsigned entry = 0;
    // Clips the segment against the six faces: it can enter where the source is beyond a face and
    // leaves where only the target is. The ends lie on different sides of such a face, so r[i] is
    // not zero. With extent 1, x from -3 to 3 gives lambdaIn 2 / 6 and lambdaOut 4 / 6.
    for (int i = 0; i < 3; ++i)
    {
        for (int side = 0; side < 2; ++side)
        {
            const unsigned bit = 1u << (2 * i + side);
            const double face = side == 0 ? -m_extent[i] : m_extent[i];
            if (cs & bit)
            {
                const double lambda = (face - source[i]) / r[i];
                if (lambda > lambdaIn)
                {
                    lambdaIn = lambda;
                    entry = bit;
                }
            }
            else if (ct & bit)
            {
                const double lambda = (face - source[i]) / r[i];
                if (lambda < lambdaOut)
                    lambdaOut = lambda;
            }
        }
    }
    if (!(lambdaIn <= lambdaOut))
        return false;
    param = lambdaIn;
    // A source inside the box has set no entry bit, so it hits at 0 with a zero normal.
    normal = DT_Vec3();
    for (int i = 0; i < 3; ++i)
    {
        if (entry == 1u << (2 * i))
            normal[i] = -1.0;
        else if (entry == 2u << (2 * i))
            normal[i] = 1.0;
    }
    return true;
}

DT_Cone::DT_Cone(double radius, double height) : m_radius(radius), m_halfHeight(height / 2)
{
    const double slant = std::sqrt(radius * radius + height * height);
    // A cone without radius and height is a point; its sine would be 0 / 0.
    m_sine = slant > 0.0 ? radius / slant : 0.0;
}

DT_Vec3 DT_Cone::Support(const DT_Vec3& v) const
{
    // Radius 3 and height 4 give a sine of 0.6: directions steeper than that reach the apex, the
    // others the base rim.
    if (v.y > Length(v) * m_sine)
        return {0.0, m_halfHeight, 0.0};
    const double s = Across(v);
    if (s == 0.0)
        return {m_radius, -m_halfHeight, 0.0};
    const double d = m_radius / s;
    return {v.x * d, -m_halfHeight, v.z * d};
}

DT_Vec3 DT_Cylinder::Support(const DT_Vec3& v) const
{
    const double y = v.y < 0.0 ? -m_halfHeight : m_halfHeight;
    const double s = Across(v);
    if (s == 0.0)
        return {0.0, y, 0.0};
    const double d = m_radius / s;
    return {v.x * d, y, v.z * d};
}

double DT_Sphere::SupportValue(const DT_Vec3& v) const
{
    return Length(v) * m_radius;
}

DT_Vec3 DT_Sphere::Support(const DT_Vec3& v) const
{
    const double s = Length(v);
    if (s <= 0.0)
        return {m_radius, 0.0, 0.0};
    return v * (m_radius / s);
}

bool DT_Sphere::RayCast(const DT_Vec3& source, const DT_Vec3& target, double& param, DT_Vec3& normal) const
{
    const DT_Vec3 r = target - source;
    const double r2 = Length2(r);
    const double inside = Length2(source) - m_radius * m_radius;
    if (r2 == 0.0)
    {
        // No direction to divide by: only a source inside or on the sphere hits.
        if (inside > 0.0)
            return false;
        param = 0.0;
        normal = DT_Vec3();
        return true;
    }
    const double delta = -Dot(source, r);
    // Discriminant of |source + lambda * r| = radius. Radius 1 with x from -3 to 3 gives delta 18,
    // sigma2 36 and lambda (18 - 6) / 36 = 1 / 3.
    const double sigma2 = delta * delta - r2 * inside;
    if (sigma2 < 0.0)
        return false;
    const double q = std::sqrt(sigma2);
    if (delta + q < 0.0)
        return false;
    const double lambda = (delta - q) / r2;
    if (lambda > param)
        return false;
    if (lambda > 0.0)
    {
        param = lambda;
        normal = (source + lambda * r) / m_radius;
    }
    else
    {
        param = 0.0;
        normal = DT_Vec3();
    }
    return true;
}

DT_Vec3 DT_Disk::Support(const DT_Vec3& v) const
{
    const double s = Across(v);
    if (s <= 0.0)
        return {};
    const double d = m_radius / s;
    return {v.x * d, 0.0, v.z * d};
}

// A sphere cut flat at both ends, so half the height must not exceed the radius. Radius 5 and
// height 8 leave a cap rim of sqrt(25 - 16) = 3.
DT_Barrel::DT_Barrel(double radius, double height)
    : m_radius(radius), m_halfHeight(height / 2),
      m_rimRadius(std::sqrt(radius * radius - m_halfHeight * m_halfHeight))
{
}

DT_Vec3 DT_Barrel::Support(const DT_Vec3& v) const
{
    const double length = Length(v);
    // True while the sphere's own farthest point, at height |v.y| * m_radius / length, stays
    // between the caps. The strict comparison sends a zero v to the cap branch, so length is not
    // zero in the division.
    if (std::fabs(v.y) * m_radius < m_halfHeight * length)
        return v * (m_radius / length);
    const double y = v.y < 0.0 ? -m_halfHeight : m_halfHeight;
    const double s = Across(v);
    if (s <= 0.0)
        return {0.0, y, 0.0};
    const double d = m_rimRadius / s;
    return {v.x * d, y, v.z * d};
}

double DT_LineSegment::SupportValue(const DT_Vec3& v) const
{
    const double a = Dot(v, m_a);
    const double b = Dot(v, m_b);
    return b < a ? a : b;
}

DT_Vec3 DT_LineSegment::Support(const DT_Vec3& v) const
{
    return Dot(v, m_b) < Dot(v, m_a) ? m_a : m_b;
}
