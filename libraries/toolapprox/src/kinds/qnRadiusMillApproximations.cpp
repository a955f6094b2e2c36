/*
 * Builds the outlines of corner-rounding, spherical and convex-tip mills out of lines and tangent
 * arcs, from the axis outwards and up. The radii are reduced by the profile tolerance before the
 * arcs are placed, and CutAtFluteLength finishes each outline.
 */
#include "toolapprox/qnRadiusMillApproximations.h"

#include "qnApproximationConstants.h"
#include "qnProfileSteps.h"

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
using approx::Contour;
using approx::MakeArc;
using approx::Point;

void qnRadMillApproximation<double>::BuildProfile()
{
    const double t = GetProfileTolerance();
    const double m = GetShrunkToolRadius();
    const double v = std::max(GetTool().GetCornerRadius() - t, 0.0);
    Contour profile;
    const Point p1(m, t);
    AppendIfPresent(profile, MakeLine(Point(0.0, t), p1));
    Point p2 = p1;
    if (v > approx::kGeometryEpsilon)
    {
        // Clockwise: the concave corner bulges into the tool.
        profile.AddGeometry(MakeArc(Point(m + v, t), v, 180.0, -90.0));
        // The arc widens the tool: m = 3 and v = 2 lead from (3, t) to (5, t + 2), and the wall
        // then stands at x = 5.
        p2 = Point(m + v, t + v);
    }
    else
        AppendIfPresent(profile, MakeLine(p1, p2));
    AppendIfPresent(profile, MakeLine(p2, Point(p2.x, GetTool().GetShoulderLength())));
    CutAtFluteLength(profile);
}

void qnSpherMillApproximation<double>::BuildProfile()
{
    const double b = GetShrunkToolRadius(kToolOrCornerRadiusMessage);
    const double halfDiameter = GetTool().GetToolDiameter() * 0.5;
    Contour profile;
    // The centre stays at the unshrunk half diameter, so shrinking the radius lifts the lowest
    // point off y = 0.
    profile.AddGeometry(MakeArc(Point(0.0, halfDiameter), b, 270.0, 90.0));
    AppendUpperProfile(profile, Point(b, halfDiameter));
    CutAtFluteLength(profile);
}

void qnConvexTipMillApproximation<double>::BuildProfile()
{
    const double t = GetProfileTolerance();
    const double halfDiameter = GetTool().GetToolDiameter() * 0.5;
    const double r = GetTool().GetCornerRadius();
    const double Rt = GetTool().GetConvexTipRadius();
    const double r0 = halfDiameter - t;
    // The flat shrinks in proportion to the radius: a flatness radius of 2 on a half diameter of 5
    // with t = 0.5 becomes 2 * 4.5 / 5 = 1.8.
    const double d = GetTool().GetFlatnessRadius() * r0 / halfDiameter;
    const double h = Rt - t;
    const double l = r - t;
    // Against the shrunk radius less the unshrunk corner radius, before the tolerance check.
    if (d - approx::kGeometryEpsilon > r0 - r)
        throw misc::qnException(0, misc::qnstring(L"profile flathnes to large"));
    // Called for its check alone; the outline goes on with r0.
    GetShrunkToolRadius();

    // The corner circle touches the wall at r0 and the tip circle from inside, so the centres lie
    // h - l apart, g across and U down. With h = 7, l = 2 and g = 3, U is 4.
    const double g = r0 - d - l;
    // At the validation bound the shrunk corner circle falls short of the tip
    // circle; the tip arc then ends level with its centre, leaving a gap.
    const double U = std::sqrt(std::max(0.0, (h - l) * (h - l) - g * g));
    const Point tipCentre(d, Rt);
    const Point cornerCentre(g + d, Rt - U);
    double direction;
    if (std::fabs(U) <= approx::kGeometryEpsilon)
        direction = g > 0.0 ? 90.0 : 270.0;
    else if (std::fabs(g) <= approx::kGeometryEpsilon)
        direction = U > 0.0 ? 0.0 : 180.0;
    else
        direction = std::atan2(g, U) / misc::kDegToRad;
    // For g = 3 and U = 4 the tip arc sweeps 36.87 degrees and the corner arc the remaining 53.13,
    // so that the outline arrives vertical at the wall.
    const double B = std::fabs(direction);

    Contour profile;
    AppendIfPresent(profile, MakeLine(Point(0.0, t), Point(d, t)));
    profile.AddGeometry(MakeArc(tipCentre, h, 270.0, B));
    if (l > approx::kGeometryEpsilon)
        profile.AddGeometry(MakeArc(cornerCentre, l, 270.0 + B, 90.0 - B));
    AppendUpperProfile(profile, Point(r0, cornerCentre.y));
    CutAtFluteLength(profile);
}
} // namespace cadcam
