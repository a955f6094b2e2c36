#pragma once
// The per-move records the three-axis scans hand to their side writers, in
// the scan frame (row, column, height). Plain aggregates: construction copies
// the arguments in order and zeroes the scratch, which the writers overwrite
// with the values of the last nail they evaluated.
#include <cstdint>

namespace Ardeval
{
// The cylinder of radius r about the axis through the start centre (sA, sB,
// sz) of a ball's move; `up` is carried and not read.
struct CapsuleSideRecord
{
    CapsuleSideRecord(float sA_, float sB_, float sz_, float vA_, float vB_, float r_, float rSquared_,
                      float sinE_, float cosE_, float upA, float upB, float upZ)
        : sA(sA_), sB(sB_), sz(sz_), vA(vA_), vB(vB_), r(r_), rSquared(rSquared_), sinE(sinE_),
          cosE(cosE_), up{upA, upB, upZ}
    {
    }

    float sA, sB, sz;
    float vA, vB;
    float r, rSquared;
    float sinE, cosE;
    float up[3];
    float pA = 0.0f, pB = 0.0f, h = 0.0f;
};

// The surface swept by one half of the bottom circle of a flat cylinder on a
// sloped move from the start point (x, y, z); the slope is kept as its
// magnitude and a sign (+1 when >= 0).
struct CylinderSideRecord
{
    CylinderSideRecord(float x_, float y_, float z_, float ux_, float uy_, float r_, float rSquared_,
                       float slope, float sinE_, float cosE_)
        : x(x_), y(y_), z(z_), ux(ux_), uy(uy_), r(r_), rSquared(rSquared_),
          slopeMagnitude(slope >= 0.0f ? slope : -slope), slopeSign(slope >= 0.0f ? 1 : -1), sinE(sinE_),
          cosE(cosE_)
    {
    }

    float x, y, z;
    float ux, uy;
    float r, rSquared;
    float slopeMagnitude;
    std::int32_t slopeSign;
    float sinE, cosE;
    float px = 0.0f, py = 0.0f, halfChord = 0.0f;
};
} // namespace Ardeval
