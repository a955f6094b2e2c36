/*
 * Clips the line (x, y, t) against a finite cylinder and reports the heights of entry and exit
 * with their normals. The range of t between the two cap planes is narrowed by the stretch inside
 * the infinite mantle. Next to each bound the surface that set it is remembered, because that
 * decides the normal. The arithmetic is in double and narrows to float at the end.
 */
#include <qnArdevalCore/meshcut/qnvCylinderNailIntersector.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
// Below this squared sine the axis counts as parallel to the line.
constexpr double kParallel = 1e-12;

double Dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void SetNormal(qnvVertexData& data, const double* n)
{
    const double length = std::sqrt(Dot(n, n));
    // A vector without length falls back to (0, 0, 1).
    for (int k = 0; k < 3; ++k)
        data.normal[k] = static_cast<float>(length > 0.0 ? n[k] / length : (k == 2 ? 1.0 : 0.0));
}
} // namespace

qnvCylinderNailIntersector::qnvCylinderNailIntersector(const cadcam::qnTPoint3d<float>& axis,
                                                       const cadcam::qnTPoint3d<float>& basePoint, float radius,
                                                       float length)
    : m_axis{axis.x, axis.y, axis.z}, m_base{basePoint.x, basePoint.y, basePoint.z}, m_radius(radius),
      m_length(length)
{
    const double l = std::sqrt(Dot(m_axis, m_axis));
    // A zero axis stays as it is, since dividing by its length would give NaN.
    if (l > 0.0)
    {
        for (double& c : m_axis)
            c /= l;
    }
}

qnvCylinderNailIntersector::LineHit qnvCylinderNailIntersector::IntersectLine(float x, float y) const
{
    LineHit result;
    const double* a = m_axis;
    // The line is (x, y, t); d0 is its point at t = 0 relative to the base.
    const double d0[3] = {double(x) - m_base[0], double(y) - m_base[1], -m_base[2]};
    const double s0 = Dot(d0, a);
    // The axis coordinate s(t) = s0 + t a_z must lie in [0, length].
    double lo = -HUGE_VAL, hi = HUGE_VAL;
    int loSide = 0, hiSide = 0; // 1 base cap, 2 top cap, 3 mantle
    if (a[2] != 0.0)
    {
        double t0 = (0.0 - s0) / a[2], t1 = (m_length - s0) / a[2];
        int side0 = 1, side1 = 2;
        // An axis pointing down meets its top plane first. With base z 10, length 4 and axis (0,
        // 0, -1), s0 is 10, t0 is 10 and t1 is 6, so the swap makes the top cap the entry at 6 and
        // the base cap the exit at 10.
        if (t0 > t1)
        {
            std::swap(t0, t1);
            std::swap(side0, side1);
        }
        lo = t0;
        hi = t1;
        loSide = side0;
        hiSide = side1;
    }
    else if (s0 < 0.0 || s0 > m_length)
        return result;
    // The distance from the axis: |w0 + t w1| <= radius.
    const double w0[3] = {d0[0] - s0 * a[0], d0[1] - s0 * a[1], d0[2] - s0 * a[2]};
    const double w1[3] = {-a[2] * a[0], -a[2] * a[1], 1.0 - a[2] * a[2]};
    // For a unit axis A is the squared sine of the angle to the line. The line is inside the
    // mantle where A t^2 + 2 B t + C <= 0. A horizontal axis at height 0, with radius 5 and passed
    // at distance 3, has A = 1, B = 0, C = -16 and the roots -4 and 4.
    const double A = Dot(w1, w1);
    const double B = Dot(w0, w1);
    const double C = Dot(w0, w0) - m_radius * m_radius;
    if (A <= kParallel)
    {
        if (C > 0.0)
            return result;
    }
    else
    {
        const double disc = B * B - A * C;
        if (disc < 0.0)
            return result;
        const double root = std::sqrt(disc);
        const double m0 = (-B - root) / A, m1 = (-B + root) / A;
        // Strict comparisons leave a tie with the cap, whose normal is then used.
        if (m0 > lo)
        {
            lo = m0;
            loSide = 3;
        }
        if (m1 < hi)
        {
            hi = m1;
            hiSide = 3;
        }
    }
    // Written as a negation so that NaN is rejected too. Equal bounds still count as a hit.
    if (!(lo <= hi) || std::isinf(lo) || std::isinf(hi))
        return result;
    const auto normalAt = [&](double t, int side, qnvVertexData& data)
    {
        if (side == 3)
        {
            // The offset of the hit point from the axis, without its part along the axis, is the
            // mantle's outward direction.
            const double w[3] = {w0[0] + t * w1[0], w0[1] + t * w1[1], w0[2] + t * w1[2]};
            SetNormal(data, w);
            return;
        }
        const double sign = side == 2 ? 1.0 : -1.0;
        const double n[3] = {sign * a[0], sign * a[1], sign * a[2]};
        SetNormal(data, n);
    };
    result.hit = true;
    result.entry = static_cast<float>(lo);
    result.exit = static_cast<float>(hi);
    normalAt(lo, loSide, result.entryData);
    normalAt(hi, hiSide, result.exitData);
    return result;
}
} // namespace Ardeval
