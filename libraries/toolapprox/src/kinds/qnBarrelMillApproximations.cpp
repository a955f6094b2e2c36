#include "toolapprox/qnBarrelMillApproximations.h"

#include "qnApproximationConstants.h"
#include "qnProfileSteps.h"

#include <cadcam/qnBarrelMillFillet.h>

#include <misc/qnConstants.h>

#include <cmath>

namespace cadcam
{
using approx::Contour;
using approx::MakeArc;
using approx::Point;

namespace
{
// The direction of a vector in degrees, axis-parallel ones exactly.
double DirectionAngle(const Point& v)
{
    if (std::fabs(v.x) <= approx::kGeometryEpsilon)
        return v.y > 0.0 ? 90.0 : 270.0;
    if (std::fabs(v.y) <= approx::kGeometryEpsilon)
        return v.x > 0.0 ? 0.0 : 180.0;
    return std::atan2(v.y, v.x) / misc::kDegToRad;
}

// The counter-clockwise arc about the centre from the direction of `from` to
// the direction of `to`, both taken relative to the centre.
approx::GeometryPointer MakeArcBetween(const Point& centre, double radius, const Point& from, const Point& to)
{
    double start = DirectionAngle(from - centre);
    double end = DirectionAngle(to - centre);
    qnRevolvedToolApproximation<double>::NormalizeAngle(start);
    qnRevolvedToolApproximation<double>::NormalizeAngle(end);
    if (start > end)
        end += 360.0;
    return MakeArc(centre, radius, start, end - start);
}

// Bottom, corner arc, profile arc and the upper end point E = (ru, L) of both barrel kinds.
template <typename Tool>
Point AppendBarrel(Contour& profile, const Tool& tool, const BarrelFillet& fillet, double rc, double Rp,
                   double tol)
{
    using Approximation = qnRevolvedToolApproximation<double>;
    const Point q(fillet.bottomTangentPoint.x, fillet.bottomTangentPoint.y + tol);
    Approximation::AppendIfPresent(profile, Approximation::MakeLine(Point(0.0, tol), q));
    if (rc > approx::kGeometryEpsilon)
        profile.AddGeometry(MakeArcBetween(fillet.filletCentre, rc, q, fillet.barrelTangentPoint));
    const Point e(tool.GetUpperDiameter() * 0.5 - tol, tool.GetFluteLength());
    profile.AddGeometry(MakeArcBetween(fillet.barrelCentre, Rp, fillet.barrelTangentPoint, e));
    return e;
}
} // namespace

void qnBarrelMillApproximation<double>::BuildProfile()
{
    const double tol = GetProfileTolerance();
    const double r0 = GetShrunkToolRadius();
    const double rc = GetTool().GetCornerRadius() - tol;
    const double Rp = GetTool().GetProfileRadius() - tol;
    const BarrelFillet fillet = ComputeBarrelMillFillet(r0, Rp, rc, GetTool().GetHL());
    Contour profile;
    const Point e = AppendBarrel(profile, GetTool(), fillet, rc, Rp, tol);
    AppendUpperProfile(profile, e);
    CutAtFluteLength(profile);
}

void qnBarrelAdvancedMillApproximation<double>::BuildProfile()
{
    const double tol = GetProfileTolerance();
    // Only the tolerance test reads the shrunk tool radius.
    GetShrunkToolRadius();
    const double rc = GetTool().GetCornerRadius() - tol;
    const double Rp = GetTool().GetProfileRadius() - tol;
    const BarrelFillet fillet =
        ComputeBarrelAdvancedMillFillet(Rp, rc, GetTool().GetAxialDistance(), GetTool().GetRadialDistance());
    Contour profile;
    const Point e = AppendBarrel(profile, GetTool(), fillet, rc, Rp, tol);
    AppendUpperProfile(profile, e);
    CutAtFluteLength(profile);
}
} // namespace cadcam
