/*
 * Builds the outlines of taper mill and slot mill. The taper mill draws a single profile of
 * bottom, corner and slanted flank, then hands it to AppendUpperProfile and CutAtFluteLength. The
 * slot mill fills the cutting and non-cutting contours itself, as a disc with rounded edges and a
 * narrower neck above it.
 */
#include "toolapprox/qnTaperSlotMillApproximations.h"

#include "qnApproximationConstants.h"
#include "qnProfileSteps.h"

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
using approx::Contour;
using approx::GeometryPointer;
using approx::MakeArc;
using approx::Point;

void qnTaperMillApproximation<double>::BuildProfile()
{
    const double tol = GetProfileTolerance();
    const double r = GetTool().GetCornerRadius();
    const double taper = GetTool().GetTaperAngle();
    // No tolerance error: a radius swallowed by the tolerance becomes 0.
    const double h = std::max(GetTool().GetToolDiameter() * 0.5 - tol, 0.0);
    const double l = std::max(r - tol, 0.0);
    // The flank's angle from the horizontal: a taper of 10 degrees gives 80.
    const double m = (90.0 - taper) * misc::kDegToRad;
    Contour profile;
    const Point p1(h - l, tol);
    AppendIfPresent(profile, MakeLine(Point(0.0, tol), p1));
    Point p2(h, tol);
    if (l > approx::kGeometryEpsilon)
    {
        profile.AddGeometry(MakeArc(Point(h - l, r), l, 270.0, 90.0 - taper));
        // The arc ends where it is tangent to the flank. With a taper of 30, h = 5, l = 2 and tol
        // = 0, p2 is (4.732, 1).
        p2 = Point(h + (std::sin(m) - 1.0) * l, tol + (1.0 - std::cos(m)) * l);
    }
    else
        AppendIfPresent(profile, MakeLine(p1, p2));
    // With an extended shoulder the flank stops at the flute length and AppendUpperProfile carries
    // on from there.
    const double w =
        GetTool().HasExtendedShoulder() ? GetTool().GetFluteLength() : GetTool().GetShoulderLength();
    // The flank lies on the line at the angle m through (Y, 0).
    const double Y = std::sin(m) * l + (h - l) - (1.0 - std::cos(m)) * l / std::tan(m);
    // Continuing with those numbers, Y is 4.155 and w = 20 puts p3 at x = 15.70. Without taper
    // tan(m) is huge, so the flank is practically vertical.
    const Point p3(Y + w / std::tan(m), w);
    AppendIfPresent(profile, MakeLine(p2, p3));
    AppendUpperProfile(profile, p3);
    CutAtFluteLength(profile);
}

namespace
{
// The slot mill's outline keeps zero-length lines.
GeometryPointer Line(const Point& p, const Point& q)
{
    return GeometryPointer(new qn2dLine<double>(p, q));
}
} // namespace

// Straight into the two contours: no upper profile and no cut.
void qnSlotMillApproximation<double>::BuildProfile()
{
    BuildCuttingPart();
    BuildNeck();
}

void qnSlotMillApproximation<double>::BuildCuttingPart()
{
    const double tol = GetProfileTolerance();
    const double r = GetTool().GetCornerRadius();
    double g = GetTool().GetFluteLength() - 2.0 * tol;
    const double l = GetTool().GetToolDiameter() * 0.5 - tol;
    const double o = std::max(r - tol, 0.0);
    // Tested before any geometry is added; a radius of exactly 0 passes.
    if (l < 0.0)
        throw misc::qnException(0, misc::qnstring(kToolRadiusMessage));

    Contour& cutting = CuttingPart();
    Point c(l, tol);
    if (o > 0.0)
    {
        cutting.AddGeometry(Line(Point(0.0, tol), Point(l - o, tol)));
        c = Point(l, tol + o);
        // The end points are given along with the angles, and the adjoining lines use the same
        // points.
        cutting.AddGeometry(GeometryPointer(
            new qn2dArc<double>(Point(l - o, tol + o), o, 270.0, 90.0, Point(l - o, tol), c)));
    }
    else
        cutting.AddGeometry(Line(Point(0.0, tol), c));
    // What is left for the straight wall: a flute length of 10, tol = 0.1 and r = 1 give 9.8 - 1.8
    // = 8, from y = 1 to y = 9, and the upper arc ends at 9.9. With nothing left the two arcs meet
    // directly.
    g -= 2.0 * o;
    if (g > 0.0)
    {
        const Point top(c.x, c.y + g);
        cutting.AddGeometry(Line(c, top));
        c = top;
    }
    if (o > 0.0)
    {
        const Point end(c.x - o, c.y + o);
        cutting.AddGeometry(GeometryPointer(new qn2dArc<double>(Point(c.x - o, c.y), o, 0.0, 90.0, c, end)));
        c = end;
    }
    cutting.AddGeometry(Line(c, Point(0.0, c.y)));
}

void qnSlotMillApproximation<double>::BuildNeck()
{
    const double tol = GetProfileTolerance();
    const qnTypedRevolvedTool::qnShoulderDefinitionExtender& shoulder =
        GetTool().GetShoulderDefinitionExtender();
    const double L = GetTool().GetFluteLength();
    const double s = shoulder.GetShoulderDiameter() * 0.5 - tol;
    const double d2 = (shoulder.GetShoulderBaseLength() - L) - 2.0 * tol;
    // Holds when the shoulder base is at most 3 * tol above the flute length; there is then no
    // neck, and the width test below is not reached.
    if (tol >= d2)
        return;
    if (s > GetTool().GetToolDiameter() * 0.5 - tol)
        throw misc::qnException(0, misc::qnstring(L"Tool shoulder wider than it's cutting part!"));
    // The neck starts level with the top of the cutting part, which also lies at L - tol as long
    // as that part has a straight wall.
    const double y0 = L - tol;
    Contour& neck = NonCuttingPart();
    neck.AddGeometry(Line(Point(0.0, y0), Point(s, y0)));
    neck.AddGeometry(Line(Point(s, y0), Point(s, y0 + d2)));
    neck.AddGeometry(Line(Point(s, y0 + d2), Point(0.0, y0 + d2)));
}
} // namespace cadcam
