/*
 * Holds a triangle with its normal and a bounding sphere in single precision, and tests whether a
 * point lies within its edges. The constructors differ in how much they are given: what is missing
 * is computed from the vertices, first the normal, then the sphere.
 */
#include "collprim/model/CollTriangle.h"

#include <algorithm>
#include <cmath>

namespace cc
{
using cadcam::qnTPoint3d;

CollTriangle::CollTriangle(const double* a, const double* b, const double* c, const double* n,
                           const float* centre, float radius)
    : v0(a), v1(b), v2(c), normal{n[0], n[1], n[2]}, sphereCentre{centre[0], centre[1], centre[2]},
      sphereRadius(radius)
{
}

CollTriangle::CollTriangle(const double* a, const double* b, const double* c)
    : v0(a), v1(b), v2(c), normal{0, 0, 0}, sphereCentre{0, 0, 0}, sphereRadius(0)
{
    qnTPoint3d<double> n = (V1() - V0()).Cross(V2() - V0());
    const double length = n.GetLength();
    // Vertices on one line give a cross product of length zero; the normal then stays (0, 0, 0)
    // instead of being divided by zero.
    if (length > 0)
        n *= 1.0 / length;
    normal[0] = n.x;
    normal[1] = n.y;
    normal[2] = n.z;
    SetSphereFromVertices();
}

CollTriangle::CollTriangle(const double* a, const double* b, const double* c, const double* n)
    : v0(a), v1(b), v2(c), normal{n[0], n[1], n[2]}, sphereCentre{0, 0, 0}, sphereRadius(0)
{
    SetSphereFromVertices();
}

void CollTriangle::SetSphereFromVertices()
{
    const qnTPoint3d<double> centre = (V0() + V1() + V2()) * (1.0 / 3.0);
    for (int k = 0; k < 3; ++k)
        sphereCentre[k] = static_cast<float>(centre[k]);
    // The radius is measured from the centre as stored, after rounding to float, so that rounding
    // error is covered too.
    const qnTPoint3d<double> c = SphereCentre();
    const double r =
        std::sqrt(std::max({(V0() - c).GetLength2(), (V1() - c).GetLength2(), (V2() - c).GetLength2()}));
    // Rounded up so that the single-precision sphere still holds every vertex.
    sphereRadius = std::nextafter(static_cast<float>(r), 3e38f);
}

// Tests X against the three edges with in-plane vectors that point inwards, so height above the
// plane plays no part. This needs a normal that follows the order V0, V1, V2. For (0,0), (1,0),
// (0,1) with normal +z, the point (0.25, 0.25) gives 0.25, 0.25 and 0.5, hence inside.
bool CollTriangle::Contains(const qnTPoint3d<double>& X) const
{
    const double tau = -1e-12 * sphereRadius;
    const qnTPoint3d<double> n = Normal();
    const qnTPoint3d<double> p0 = V0();
    const qnTPoint3d<double> p1 = V1();
    const qnTPoint3d<double> p2 = V2();
    const qnTPoint3d<double> m = n.Cross(p1 - p0);
    const double d = (X - p0).Dot(m);
    if (d < tau)
        return false;
    // Farther from edge V0-V1 than V2 is, so X cannot be inside.
    if (d > (p2 - p0).Dot(m))
        return false;
    if ((X - p0).Dot((p2 - p0).Cross(n)) < tau)
        return false;
    return (X - p1).Dot(n.Cross(p2 - p1)) >= tau;
}
} // namespace cc
