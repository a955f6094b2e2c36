/*
 * Builds the outlines of reamer, spot drill and the two taps, starting on the axis and ending with
 * CutAtFluteLength. The reamer goes on through AppendUpperProfile, while the others stop at the
 * shoulder length.
 */
#include "toolapprox/qnPointedToolApproximations.h"

#include "qnApproximationConstants.h"
#include "qnProfileSteps.h"

#include <misc/qnConstants.h>

#include <cmath>

namespace cadcam
{
using approx::Contour;
using approx::Point;

void qnReamerApproximation<double>::BuildProfile()
{
    const double t = GetProfileTolerance();
    const double h = GetShrunkToolRadius();
    const double f = GetTool().GetTipChamferRatio();
    Contour profile;
    const Point p0(0.0, t);
    // The chamfer takes the share f of the radius: with h = 5 and f = 0.2 the flat ends at x = 4
    // and the chamfer reaches x = 5 at y = 1.
    const Point p1((1.0 - f) * h, t);
    // The chamfer's top carries no t.
    const Point p2(h, h * f);
    const Point p3(h, GetTool().GetFluteLength());
    AppendIfPresent(profile, MakeLine(p0, p1));
    AppendIfPresent(profile, MakeLine(p1, p2));
    AppendIfPresent(profile, MakeLine(p2, p3));
    AppendUpperProfile(profile, p3);
    CutAtFluteLength(profile);
}

void qnSpotDrillApproximation<double>::BuildProfile()
{
    const double t = GetProfileTolerance();
    const double d = GetShrunkToolRadius();
    Contour profile;
    // The cone's height carries no t.
    const Point p1(d, d * std::tan((90.0 - GetTool().GetTipAngle() * 0.5) * misc::kDegToRad));
    // A tip angle of 90 rises at 45 degrees, so d = 3 puts the cone's edge at (3, 3).
    AppendIfPresent(profile, MakeLine(Point(0.0, t), p1));
    AppendIfPresent(profile, MakeLine(p1, Point(d, GetTool().GetShoulderLength())));
    CutAtFluteLength(profile);
}

void qnTapLHApproximation<double>::BuildProfile()
{
    const double h = GetShrunkToolRadius();
    Contour profile;
    approx::AppendRoundedCone(profile, h, GetTool().GetCornerRadius(), GetTool().GetTipAngle(),
                              GetTool().GetShoulderLength(), GetProfileTolerance());
    CutAtFluteLength(profile);
}

void qnTapRHApproximation<double>::BuildProfile()
{
    const double h = GetShrunkToolRadius();
    Contour profile;
    // The hand of the thread does not show in a revolved outline, so this matches the left-hand
    // tap step for step.
    approx::AppendRoundedCone(profile, h, GetTool().GetCornerRadius(), GetTool().GetTipAngle(),
                              GetTool().GetShoulderLength(), GetProfileTolerance());
    CutAtFluteLength(profile);
}
} // namespace cadcam
