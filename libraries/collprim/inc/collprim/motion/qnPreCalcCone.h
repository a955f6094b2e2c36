#pragma once
// The cone's precalculated values (bottom radius r1, top radius r2, height h,
// which must differ in their radii) with the motion of the bottom centre in
// the form the swept-profile computations take; and the helpers the
// swept-profile kinds share: their default profile motion and placement, and
// the offset cone.
#include "collprim/motion/qnPreCalcValues.h"

#include <sweepdist/prof/Bewegung.h>
#include <sweepdist/prof/Lage.h>

namespace cc
{
struct qnPreCalcCone : qnPreCalcValues
{
    double r1;
    double r2;
    double slope;
    double h;
    cadcam::qnTPoint3d<double> Q0;
    cadcam::qnTPoint3d<double> Q1;
    cadcam::qnTPoint3d<double> DQ;
    // From S with axis a0 to E with axis a1.
    prof::Bewegung profMotion;

    qnPreCalcCone(double r1, double r2, double h, const qnCollTolerances& tolerances);

    using qnPreCalcValues::Update;
    void Update(const qnCollMotion& motion, double offset, int steps) override;
};

// From (0, 0, 0) to (5, 0, 0), both axes (0, 0, 1).
prof::Bewegung MakeDefaultProfMotion();
// At the origin with axis (0, 0, 1).
prof::Lage MakeDefaultProfPlacement();

struct qnOffsetConeSize
{
    double r1;
    double r2;
    double h;
};
// The cone whose side is moved outwards by d along its normal and extended to
// the planes d below its bottom and d above its top; r2 must differ from r1.
qnOffsetConeSize OffsetCone(double r1, double r2, double h, double d);
} // namespace cc
