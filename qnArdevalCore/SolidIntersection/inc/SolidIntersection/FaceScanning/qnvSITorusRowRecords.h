#pragma once
// The per-move records the torus's row writers read, in the scan frame (row,
// column, height). Plain aggregates like the ball's and the cylinder's:
// construction copies the arguments in order and zeroes the scratch, which
// the writers overwrite with the values of the last nail they evaluated.
#include "SolidIntersection/FaceScanning/qnvSITorusSilhouette.h"

namespace Ardeval
{
// The swept lower surface of a torus on a sloped move from (x0, y0, z0) (the
// tube-centre plane): z0 + slope along + the profile at the signed across
// offset. cosE and sinE are carried and not read.
struct SweptProfileHeightFunction
{
    using Point3 = SI::qnvSITorusProfile::Point3;

    SweptProfileHeightFunction(float x0_, float y0_, float z0_, float slope_, float cosE_, float sinE_,
                               float uA_, float uB_, const SI::qnvSITorusProfile* profile_)
        : x0(x0_), y0(y0_), z0(z0_), slope(slope_), cosE(cosE_), sinE(sinE_), uA(uA_), uB(uB_),
          profile(profile_)
    {
    }

    float x0, y0, z0;
    float slope;
    float cosE, sinE;
    float uA, uB;
    const SI::qnvSITorusProfile* profile;
    Point3 segment[2] = {Point3(0.0f, 0.0f, 0.0f), Point3(0.0f, 0.0f, 0.0f)};
    Point3 segmentNormals[2] = {Point3(0.0f, 0.0f, 0.0f), Point3(0.0f, 0.0f, 0.0f)};
    float t = 0.0f;
};

// The torus standing at (x, y, z) (z the tube-centre plane) with tube-centre
// radius Rc and tube radius r.
struct TorusRingRecord
{
    TorusRingRecord(float x_, float y_, float z_, float Rc_, float r_, float rSquared_)
        : x(x_), y(y_), z(z_), Rc(Rc_), r(r_), rSquared(rSquared_)
    {
    }

    float x, y, z;
    float Rc, r, rSquared;
    float dA = 0.0f, dB = 0.0f, rho = 0.0f, vertical = 0.0f;
};
} // namespace Ardeval
