#include "cadcam/qnBarrelMillFillet.h"

#include "cadcam/qncadcamException.h"

#include <algorithm>
#include <cmath>

namespace cadcam
{
BarrelFillet ComputeBarrelMillFillet(const double& R, const double& Rb, const double& rc, const double& yc)
{
    if (std::fabs(Rb - rc) <= 1e-12)
        throw qncadcamException(kErrorComputingFilletParametersForQnBarrelMillTool);
    // The sine of the direction from the barrel centre to the fillet centre.
    const double s = (rc - yc) / (Rb - rc);
    const double rootArgument = 1.0 - s * s;
    // Clearly below -1 the root would be NaN: no such fillet either; rounding
    // just past -1 is the tangent case.
    if (s >= 0.999999999999 || rootArgument < -1e-12)
        throw qncadcamException(kErrorComputingFilletParametersForQnBarrelMillTool);
    const double k = std::sqrt(std::max(rootArgument, 0.0));

    BarrelFillet fillet;
    fillet.filletCentre = qnTPoint2d<double>((Rb - rc) * k - (Rb - R), rc);
    fillet.barrelCentre = qnTPoint2d<double>(R - Rb, yc);
    fillet.bottomTangentPoint = qnTPoint2d<double>((Rb - rc) * k - (Rb - R), 0.0);
    fillet.barrelTangentPoint = qnTPoint2d<double>(Rb * k - (Rb - R), Rb * s + yc);
    return fillet;
}

BarrelFillet ComputeBarrelAdvancedMillFillet(const double& Rb, const double& rc, const double& yc,
                                             const double& xc)
{
    // The barrel circle must reach the bottom line.
    if (yc > Rb + 1e-12)
        throw qncadcamException(kErrorComputingFilletParametersForQnBarrelAdvancedMillTool);
    const double rootArgument = (Rb - rc) * (Rb - rc) - (yc - rc) * (yc - rc);
    // A negative root argument would give NaN; the 1e-12 that yc may exceed Rb
    // by leaves a rounding-sized one, which is the tangent case.
    const double slack = 2e-12 * (std::fabs(Rb - rc) + std::fabs(yc - rc) + 1.0);
    if (rootArgument < -slack || std::fabs(Rb - rc) <= 1e-12)
        throw qncadcamException(kErrorComputingFilletParametersForQnBarrelAdvancedMillTool);
    // The fillet centre lies on the side of larger x, Rb - rc from the barrel centre.
    const double xf = xc + std::sqrt(std::max(rootArgument, 0.0));

    BarrelFillet fillet;
    fillet.filletCentre = qnTPoint2d<double>(xf, rc);
    fillet.barrelCentre = qnTPoint2d<double>(xc, yc);
    fillet.bottomTangentPoint = qnTPoint2d<double>(xf, 0.0);
    fillet.barrelTangentPoint =
        qnTPoint2d<double>((xf - xc) * rc / (Rb - rc) + xf, yc - (yc - rc) * Rb / (Rb - rc));
    return fillet;
}
} // namespace cadcam
