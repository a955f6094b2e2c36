/*
 * Builds the half profiles of four tapered corner tools, with x as the radius and y as the height,
 * from the axis at height t outward and up. Each BuildProfile collects lines and arcs in a local
 * Contour and hands it to CutAtFluteLength last. The profile tolerance t lifts the bottom and
 * shrinks the corner radius, though not below zero. The bore bar and the dovetail mill lean inward
 * and share one helper for the corner; the face mill and the chamfer mill lean outward and work
 * out their own.
 */
#include "toolapprox/qnTaperedCornerMillApproximations.h"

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

namespace
{
// Flat bottom and the corner arc of the bore bar and the dovetail mill up to
// where the side leaning inward by the taper angle starts; returns that point.
template <typename Tool> Point AppendInwardCorner(Contour& profile, const Tool& tool, double R, double t)
{
    using Approximation = qnRevolvedToolApproximation<double>;
    const double c = tool.GetCornerRadius();
    // With c = 1 and t = 0.1 the arc has radius 0.9 around height 1, so its lowest point is at
    // 0.1, level with the bottom line. A corner radius not above t leaves no arc, and the corner
    // becomes the sharp point (R, t).
    const double r = std::max(c - t, 0.0);
    const double v = tool.GetTaperAngle() * misc::kDegToRad;
    const Point p1(R - r, t);
    Approximation::AppendIfPresent(profile, Approximation::MakeLine(Point(0.0, t), p1));
    if (r > approx::kGeometryEpsilon)
    {
        // The last argument is a sweep, not an end angle: a taper of 10 degrees gives 100, and 270
        // + 100 ends the arc at 10 degrees, the direction of the point returned below.
        profile.AddGeometry(MakeArc(Point(R - r, c), r, 270.0, tool.GetTaperAngle() + 90.0));
        return Point(R - (1.0 - std::cos(v)) * r, (std::sin(v) + 1.0) * r + t);
    }
    const Point p2(R, t);
    Approximation::AppendIfPresent(profile, Approximation::MakeLine(p1, p2));
    return p2;
}
} // namespace

void qnBoreBarApproximation<double>::BuildProfile()
{
    const double t = GetProfileTolerance();
    const double R = GetShrunkToolRadius();
    const double L = GetTool().GetFluteLength();
    const double v = GetTool().GetTaperAngle() * misc::kDegToRad;
    Contour profile;
    const Point p2 = AppendInwardCorner(profile, GetTool(), R, t);
    // Leaning inward, the side loses tan v of radius per unit of height: 20 above the corner at 10
    // degrees, x is about 3.53 smaller.
    const Point p3(p2.x - std::tan(v) * (L - p2.y), L);
    AppendIfPresent(profile, MakeLine(p2, p3));
    AppendIfPresent(profile, MakeLine(p3, Point(p3.x, GetTool().GetShoulderLength())));
    CutAtFluteLength(profile);
}

void qnDoveMillApproximation<double>::BuildProfile()
{
    const double t = GetProfileTolerance();
    const double R = GetShrunkToolRadius();
    const double L = GetTool().GetFluteLength();
    const double v = GetTool().GetTaperAngle() * misc::kDegToRad;
    const double r = std::max(GetTool().GetCornerRadius() - t, 0.0);
    Contour profile;
    const Point p2 = AppendInwardCorner(profile, GetTool(), R, t);
    // The rise counts from (sin v + 1) r, without t: tan v * t further in than the bore bar.
    const Point p3(p2.x - std::tan(v) * (L - (std::sin(v) + 1.0) * r), L);
    AppendIfPresent(profile, MakeLine(p2, p3));
    AppendUpperProfile(profile, p3);
    CutAtFluteLength(profile);
}

void qnFaceMillApproximation<double>::BuildProfile()
{
    const double t = GetProfileTolerance();
    const double R = GetShrunkToolRadius();
    const double c = GetTool().GetCornerRadius();
    const double r = std::max(c - t, 0.0);
    const double Ro = GetTool().GetOutsideDiameter() * 0.5 - t;
    const double v = (90.0 - GetTool().GetTaperAngle()) * misc::kDegToRad;
    Contour profile;
    const Point p1(R, t);
    AppendIfPresent(profile, MakeLine(Point(0.0, t), p1));
    Point p2 = p1;
    if (r > approx::kGeometryEpsilon)
    {
        profile.AddGeometry(MakeArc(Point(R, c), r, 270.0, 90.0 - GetTool().GetTaperAngle()));
        p2 = Point(R + std::sin(v) * r, (1.0 - std::cos(v)) * r + t);
    }
    else
        AppendIfPresent(profile, MakeLine(p1, p2));
    // With a 45 degree taper, R = 20, Ro = 25, r = 1 and t = 0, p2 is about (20.707, 0.293) and
    // the cone reaches Ro at height 4.586.
    const Point p3(Ro, std::tan(v) * (Ro - p2.x) + p2.y);
    AppendIfPresent(profile, MakeLine(p2, p3));
    AppendIfPresent(profile, MakeLine(p3, Point(Ro, GetTool().GetShoulderLength())));
    CutAtFluteLength(profile);
}

void qnChamferMillApproximation<double>::BuildProfile()
{
    const double t = GetProfileTolerance();
    double h = GetTool().GetToolDiameter() * 0.5 - t;
    // A pointed chamfer tool: no tolerance error.
    if (h <= approx::kGeometryEpsilon)
        h = 0.0;
    const double c = GetTool().GetCornerRadius();
    const double r = std::max(c - t, 0.0);
    const double Q = GetTool().GetOutsideDiameter() * 0.5 - t;
    const double m = (90.0 - GetTool().GetTaperAngle()) * misc::kDegToRad;
    // Distance from the sharp corner (h, t) to both tangent points of the rounding. With m at 45
    // degrees and r = 1 it is 0.414, so the arc starts at h - 0.414 and ends at h + 0.293, at
    // height t + 0.293.
    const double tangentDistance = std::tan(m * 0.5) * r;
    Contour profile;
    const Point p1(h - tangentDistance, t);
    AppendIfPresent(profile, MakeLine(Point(0.0, t), p1));
    Point p2(h, t);
    if (r > approx::kGeometryEpsilon)
    {
        profile.AddGeometry(MakeArc(Point(p1.x, c), r, 270.0, 90.0 - GetTool().GetTaperAngle()));
        p2 = Point(h + std::cos(m) * tangentDistance, t + std::sin(m) * tangentDistance);
    }
    else
        AppendIfPresent(profile, MakeLine(p1, p2));
    // On the line through (h, 0), not (h, t).
    const Point p3(Q, std::tan(m) * (Q - h));
    AppendIfPresent(profile, MakeLine(p2, p3));
    AppendUpperProfile(profile, p3);
    CutAtFluteLength(profile);
}
} // namespace cadcam
