#include "toolapprox/qnBasicMillApproximations.h"

#include "qnApproximationConstants.h"
#include "qnProfileSteps.h"

#include <misc/qnConstants.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
using approx::Contour;
using approx::MakeArc;
using approx::Point;

void qnEndMillApproximation<double>::BuildProfile()
{
    const double t = GetProfileTolerance();
    const double R = GetShrunkToolRadius();
    Contour profile;
    const Point p1(R, t);
    AppendIfPresent(profile, MakeLine(Point(0.0, t), p1));
    AppendUpperProfile(profile, p1);
    CutAtFluteLength(profile);
}

void qnBullMillApproximation<double>::BuildProfile()
{
    const double t = GetProfileTolerance();
    const double R = GetShrunkToolRadius();
    const double c = GetTool().GetCornerRadius();
    const double r = std::max(c - t, 0.0);
    Contour profile;
    const Point p1(R - r, t);
    AppendIfPresent(profile, MakeLine(Point(0.0, t), p1));
    Point e(R, t);
    // The centre stands at the corner radius itself, which is r + t when c >= t.
    if (r > approx::kGeometryEpsilon)
    {
        profile.AddGeometry(MakeArc(Point(R - r, c), r, 270.0, 90.0));
        e = Point(R, c);
    }
    else
        AppendIfPresent(profile, MakeLine(p1, e));
    AppendUpperProfile(profile, e);
    CutAtFluteLength(profile);
}

void qnLolMillApproximation<double>::BuildProfile()
{
    const double t = GetProfileTolerance();
    const double R = GetShrunkToolRadius();
    const double D = GetTool().GetToolDiameter();
    // The validation admits Do up to D + 1e-6: such a neck meets the ball at its
    // equator. A neck swallowed by the tolerance leaves the whole ball, on the axis.
    const double f = std::clamp(GetTool().GetOutsideDiameter() * 0.5 - t, 0.0, R);
    const double a = std::asin(f / R);
    Contour profile;
    profile.AddGeometry(MakeArc(Point(0.0, D * 0.5), R, 270.0, (misc::kPi - a) * misc::kRadToDeg));
    const Point e(f, (1.0 - std::cos(misc::kPi - a)) * R + t);
    AppendUpperProfile(profile, e);
    CutAtFluteLength(profile);
}

Point qnLolMillApproximation<double>::BuildFluteSide(Contour& contour, const Point& start,
                                                     const qnTypedRevolvedTool& tool) const
{
    const qnTypedRevolvedTool::qnShoulderDefinitionExtender& shoulder = tool.GetShoulderDefinitionExtender();
    const double c = shoulder.GetShoulderDiameter() * 0.5 - GetProfileTolerance() - start.x;
    const double d = shoulder.GetShoulderBaseLength() - start.y;
    // Compares the height with what is left up to the shoulder base, as built.
    if (start.y > d)
        return start;
    const Point e1(start.x + (tool.GetFluteLength() - start.y) * c / d, tool.GetFluteLength());
    AppendIfPresent(contour, MakeLine(start, e1));
    return e1;
}
} // namespace cadcam
