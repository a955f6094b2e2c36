/*
 * Regions are tried in the order a, b, edge ab, c, edge ac, edge bc, and the first match returns,
 * so the final barycentric blend handles what is left.
 */
#pragma once
// Nearest point of a triangle by the textbook region test, in double: an
// independent reference for the float distance searches.
#include <cadcam/qnTPoint.h>

namespace testsupport
{
inline cadcam::qnTPoint3d<double> ClosestPointOnTriangle(const cadcam::qnTPoint3d<double>& p,
                                                         const cadcam::qnTPoint3d<double>& a,
                                                         const cadcam::qnTPoint3d<double>& b,
                                                         const cadcam::qnTPoint3d<double>& c)
{
    using P3d = cadcam::qnTPoint3d<double>;
    const P3d ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const P3d bp = p - b;
    const double d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const double vc = d1 * d4 - d3 * d2;
    // d1 - d3 equals ab.ab, so the quotient is the fraction of ab at the foot of p.
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const P3d cp = p - c;
    const double d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    // d4 - d3 is (c - b).bp and d5 - d6 is (b - c).cp; they sum to the squared length of bc.
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // With a = (0,0,0), b = (4,0,0), c = (0,4,0), p = (1,1,5): va = 128, vb = vc = 64, weights
    // 0.25 each for ab and ac, result (1,1,0).
    const double denom = 1.0 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}
} // namespace testsupport
