/*
 * Computes the tip frame of an optic tool and ten planes derived from it and the tool's
 * dimensions. ComputeOpticTipFrame has to run first, because ComputeOpticFacePlanes takes its
 * frame and tip point; Turn then swings the frame about the axis through p along u. Angles are in
 * radians.
 */
#include "toolapprox/qnOpticTipGeometry.h"

#include <cmath>

namespace cadcam
{
namespace
{
using Vector = qnTPoint3d<double>;

// The vectors first and second are perpendicular and both have length sqrt(1 + k * k), so they are
// unit vectors only when k is 0.
struct TurnedFrame
{
    Vector point;
    Vector first;
    Vector second;
};

TurnedFrame Turn(const qnOpticTipFrame& frame, double angle)
{
    const Vector r = frame.v * std::cos(angle) + frame.u.Cross(frame.v) * std::sin(angle);
    return TurnedFrame{frame.p + r * frame.s, frame.u + r * frame.k, r - frame.u * frame.k};
}
} // namespace

void ComputeOpticTipFrame(double radius, bool flag, double c, double d, qnOpticTipFrame& frame,
                          qnTPoint3d<double>& tipPoint)
{
    // Chosen so that p lies at distance radius from the line through the origin along u; cos(d) or
    // cos(c + d) must not be 0.
    const double h = flag ? radius / std::cos(d) : radius / std::cos(c + d);
    const Vector p(-h * std::sin(d), 0.0, h * std::cos(d));
    tipPoint = p;
    frame.p = p;
    if (flag)
    {
        frame.u = Vector(1.0, 0.0, 0.0);
        frame.v = Vector(0.0, 0.0, -1.0);
        // Puts the unturned frame point on the line z = -x * tan(c) through the origin.
        frame.s = std::tan(c) * p.x + radius;
        frame.k = std::tan(c);
    }
    else
    {
        frame.u = Vector(std::cos(c), 0.0, -std::sin(c));
        frame.v = Vector(-std::sin(c), 0.0, -std::cos(c));
        frame.s = radius;
        frame.k = 0.0;
    }
}

void ComputeOpticFacePlanes(double a, double height, double width, double depth, double delta,
                            const qnOpticTipFrame& frame, const qnTPoint3d<double>& tipPoint,
                            std::array<qnPlane, 10>& planes)
{
    const Vector& q = tipPoint;
    planes[0] = MakePlaneFromNormalAndPoint(Vector(std::cos(delta), 0.0, std::sin(delta)), q);
    planes[1] = MakePlaneFromNormalAndPoint(Vector(1.0, 0.0, 0.0), q);
    planes[2] = MakePlaneFromNormalAndPoint(Vector(-1.0, 0.0, 0.0), Vector(q.x - depth, 0.0, 0.0));
    planes[3] = MakePlaneFromNormalAndPoint(Vector(0.0, -1.0, 0.0), Vector(0.0, -width * 0.5, 0.0));
    planes[4] = MakePlaneFromNormalAndPoint(Vector(0.0, 1.0, 0.0), Vector(0.0, width * 0.5, 0.0));
    planes[5] = MakePlaneFromNormalAndPoint(Vector(0.0, 0.0, 1.0), Vector(0.0, 0.0, height));
    planes[6] = MakePlaneFromNormalAndPoint(Vector(0.0, 0.0, 1.0), q);
    const TurnedFrame before = Turn(frame, -a);
    planes[7] = MakePlaneFromNormalAndPoint(before.second, before.point);
    // Turning by -a or by a changes only the sign of y, so this one plane, parallel to the y axis,
    // holds the frame points of both sides.
    planes[8] = MakePlaneFromNormalAndPoint(Vector(before.first.z, 0.0, -before.first.x), before.point);
    const TurnedFrame after = Turn(frame, a);
    planes[9] = MakePlaneFromNormalAndPoint(after.second, after.point);
}
} // namespace cadcam
