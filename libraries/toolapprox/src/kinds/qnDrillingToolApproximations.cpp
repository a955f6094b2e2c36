/*
 * Builds the outlines of drill, countersink, centre drill and counterbore from the lowest point on
 * the axis outwards and up, then passes them to CutAtFluteLength. Only the drill continues through
 * AppendUpperProfile; the other three draw their own wall up to the shoulder length.
 */
#include "toolapprox/qnDrillingToolApproximations.h"

#include "qnApproximationConstants.h"
#include "qnProfileSteps.h"

#include <misc/qnConstants.h>

#include <cmath>

namespace cadcam
{
using approx::Contour;
using approx::Point;

namespace
{
// The rise angle from the horizontal of a cone with the included angle.
double RiseAngle(double includedAngle)
{
    // An included angle of 118 degrees gives 90 - 59 = 31 degrees; 180 gives 0, a flat tip.
    return (90.0 - includedAngle * 0.5) * misc::kDegToRad;
}
} // namespace

void qnDrillApproximation<double>::BuildProfile()
{
    const double t = GetProfileTolerance();
    const double R = GetShrunkToolRadius();
    const double u = RiseAngle(GetTool().GetTipAngle());
    Contour profile;
    // With a tip angle of 118, R = 4.9 and t = 0.1 the cone ends at 0.6009 * 4.9 + 0.1, about
    // 3.04.
    const Point p1(R, std::tan(u) * R + t);
    AppendIfPresent(profile, MakeLine(Point(0.0, t), p1));
    AppendUpperProfile(profile, p1);
    CutAtFluteLength(profile);
}

void qnCSinkApproximation<double>::BuildProfile()
{
    const double R = GetShrunkToolRadius();
    Contour profile;
    // R is already shrunk, but the corner radius goes in as it is, because AppendRoundedCone takes
    // the tolerance off itself.
    approx::AppendRoundedCone(profile, R, GetTool().GetCornerRadius(), GetTool().GetTipAngle(),
                              GetTool().GetShoulderLength(), GetProfileTolerance());
    CutAtFluteLength(profile);
}

void qnCtrDrillApproximation<double>::BuildProfile()
{
    const double t = GetProfileTolerance();
    const double R = GetShrunkToolRadius();
    const double l = GetTool().GetPilotDiameter() * 0.5 - t;
    const double u = RiseAngle(GetTool().GetTipAngle());
    const double w = RiseAngle(GetTool().GetShoulderAngle());
    Contour profile;
    // The pilot point's height carries no t, unlike the drill's.
    const Point p1(l, std::tan(u) * l);
    AppendIfPresent(profile, MakeLine(Point(0.0, t), p1));
    const Point p2(l, (GetTool().GetPilotLength() - t) - std::tan(u) * l);
    AppendIfPresent(profile, MakeLine(p1, p2));
    // The second cone starts at the pilot's edge, so only R - l counts for its rise: a shoulder
    // angle of 60 with R = 3 and l = 1 climbs 1.732 * 2 = 3.46 above p2.
    const Point p3(R, std::tan(w) * (R - l) + p2.y);
    AppendIfPresent(profile, MakeLine(p2, p3));
    AppendIfPresent(profile, MakeLine(p3, Point(R, GetTool().GetShoulderLength())));
    CutAtFluteLength(profile);
}

void qnCntrBoreApproximation<double>::BuildProfile()
{
    const double t = GetProfileTolerance();
    const double R = GetShrunkToolRadius(kToolOrCornerRadiusMessage);
    Contour profile;
    const Point p1(R, t);
    AppendIfPresent(profile, MakeLine(Point(0.0, t), p1));
    AppendIfPresent(profile, MakeLine(p1, Point(R, GetTool().GetShoulderLength())));
    CutAtFluteLength(profile);
}
} // namespace cadcam
