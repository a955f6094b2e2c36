#pragma once
// Revolved tool profiles built in code for the contour conversion tests:
// x the radius, y the height above the tip.
#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>

#include <misc/qnAutoPointer.h>

namespace sitest
{
using Contour = cadcam::qn2dContour<double>;
using Point2 = cadcam::qnTPoint2d<double>;

inline void AddLine(Contour& c, double x1, double y1, double x2, double y2)
{
    c.AddGeometry(Contour::GeometryPointer(new cadcam::qn2dLine<double>(Point2(x1, y1), Point2(x2, y2))));
}
// Centre, radius, start angle and signed sweep in degrees.
inline void AddArc(Contour& c, double cx, double cy, double r, double start, double sweep)
{
    c.AddGeometry(Contour::GeometryPointer(new cadcam::qn2dArc<double>(Point2(cx, cy), r, start, sweep)));
}

inline Contour FlatEndProfile(double r, double h)
{
    Contour c;
    AddLine(c, 0, 0, r, 0);
    AddLine(c, r, 0, r, h);
    return c;
}
inline Contour BallEndProfile(double r, double h)
{
    Contour c;
    AddArc(c, 0, r, r, 270, 90);
    AddLine(c, r, r, r, h);
    return c;
}
} // namespace sitest
