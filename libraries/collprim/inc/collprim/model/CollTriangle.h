#pragma once
// The triangle argument of the checks, never changed by them: references to
// three vertices of three doubles each (they must outlive the record), the
// unit normal (V0 -> V1 -> V2 counter-clockwise about it) and a bounding
// sphere in single precision.
#include <cadcam/qnTPoint.h>

namespace cc
{
struct CollTriangle
{
    const double* v0;
    const double* v1;
    const double* v2;
    double normal[3];
    float sphereCentre[3];
    float sphereRadius;

    // The normal and sphere as given.
    CollTriangle(const double* v0, const double* v1, const double* v2, const double* normal,
                 const float* sphereCentre, float sphereRadius);
    // The normal from the vertices (left zero for a triangle without area) and
    // a sphere about the centroid that holds every vertex.
    CollTriangle(const double* v0, const double* v1, const double* v2);
    // The given normal, the sphere from the vertices.
    CollTriangle(const double* v0, const double* v1, const double* v2, const double* normal);

    cadcam::qnTPoint3d<double> V0() const { return cadcam::qnTPoint3d<double>(v0[0], v0[1], v0[2]); }
    cadcam::qnTPoint3d<double> V1() const { return cadcam::qnTPoint3d<double>(v1[0], v1[1], v1[2]); }
    cadcam::qnTPoint3d<double> V2() const { return cadcam::qnTPoint3d<double>(v2[0], v2[1], v2[2]); }
    cadcam::qnTPoint3d<double> Normal() const
    {
        return cadcam::qnTPoint3d<double>(normal[0], normal[1], normal[2]);
    }
    cadcam::qnTPoint3d<double> SphereCentre() const
    {
        return cadcam::qnTPoint3d<double>(sphereCentre[0], sphereCentre[1], sphereCentre[2]);
    }

    // Whether X lies in the infinite prism over the triangle, the edges widened
    // by 1e-12 times the sphere radius; the distance from the plane is not looked at.
    bool Contains(const cadcam::qnTPoint3d<double>& X) const;

private:
    void SetSphereFromVertices();
};
} // namespace cc
