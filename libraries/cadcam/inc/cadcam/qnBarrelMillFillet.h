#pragma once
// The corner fillet that joins the flat bottom (y = 0) of a barrel mill's
// profile to its barrel arc: the circle of the corner radius touching the
// bottom line and, from inside, the barrel circle. x is the distance from the
// tool axis, y the height above the tip.
#include "cadcam/qnTPoint.h"

namespace cadcam
{
struct BarrelFillet
{
    qnTPoint2d<double> filletCentre;
    qnTPoint2d<double> barrelCentre;
    qnTPoint2d<double> bottomTangentPoint;
    qnTPoint2d<double> barrelTangentPoint;
};

// R is the x of the barrel's outermost point, Rb the barrel radius, rc the
// corner radius, yc the height of the barrel centre. Parameters without a
// fillet throw qncadcamException 2294.
BarrelFillet ComputeBarrelMillFillet(const double& R, const double& Rb, const double& rc, const double& yc);
// The barrel centre is (xc, yc). Parameters without a fillet throw 2295.
BarrelFillet ComputeBarrelAdvancedMillFillet(const double& Rb, const double& rc, const double& yc,
                                             const double& xc);
} // namespace cadcam
