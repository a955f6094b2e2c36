#pragma once
// Whether a ray meets a triangle, by the Moeller-Trumbore test on unnormalised
// quantities: the tolerances apply to the determinant and the numerators, so
// a hit on an edge or at the ray's origin counts.
#include "cadcam/qnTPoint.h"

#include <cmath>

namespace cadcam
{
template <typename T>
bool RayIntersectsTriangle(const qnTPoint3d<T>& origin, const qnTPoint3d<T>& direction, const qnTPoint3d<T>& t0,
                           const qnTPoint3d<T>& t1, const qnTPoint3d<T>& t2)
{
    const T eps = T(1e-6);
    const T e1x = t1.x - t0.x, e1y = t1.y - t0.y, e1z = t1.z - t0.z;
    const T e2x = t2.x - t0.x, e2y = t2.y - t0.y, e2z = t2.z - t0.z;
    // p = direction x e2; det = e1 . p = direction . (e1 x e2).
    const T px = direction.y * e2z - direction.z * e2y;
    const T py = direction.z * e2x - direction.x * e2z;
    const T pz = direction.x * e2y - direction.y * e2x;
    const T det = e1x * px + e1y * py + e1z * pz;
    // Also false for a NaN determinant.
    if (!(std::fabs(det) > eps))
        return false;
    const T s = det < T(0) ? T(-1) : T(1);
    const T sx = origin.x - t0.x, sy = origin.y - t0.y, sz = origin.z - t0.z;
    const T u = s * (sx * px + sy * py + sz * pz);
    if (!(u >= -eps))
        return false;
    const T qx = sy * e1z - sz * e1y;
    const T qy = sz * e1x - sx * e1z;
    const T qz = sx * e1y - sy * e1x;
    const T v = s * (direction.x * qx + direction.y * qy + direction.z * qz);
    if (!(v >= -eps) || !(u + v <= std::fabs(det) + eps))
        return false;
    const T t = s * (e2x * qx + e2y * qy + e2z * qz);
    return t >= -eps;
}
} // namespace cadcam
