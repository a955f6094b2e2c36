/*
 * Describes where a tool axis stands, as a point and a unit direction, and how it moves between
 * two such placements. A motion blends point and axis linearly over t from 0 to 1.
 */
#include "collprim/model/qnCollPlacement.h"

namespace cc
{
using cadcam::qnTPoint3d;

qnCollPosition::qnCollPosition() : point(0, 0, 0), axis(0, 0, 1) {}

qnCollPosition::qnCollPosition(const qnTPoint3d<double>& p, const qnTPoint3d<double>& direction)
    : point(p), axis(direction)
{
    axis.Normalize();
}

// With unit axes 1 - c * c is the squared sine of the angle between them, so s is a sine and
// opposite axes count as close.
bool qnCollPosition::IsClose(const qnCollPosition& other, double d, double s) const
{
    const double c = axis.Dot(other.axis);
    return (other.point - point).GetLength2() < d * d && 1.0 - c * c < s * s;
}

qnCollMotion::qnCollMotion() : startPoint(0, 0, 0), endPoint(0, 0, 0), startAxis(0, 0, 1), endAxis(0, 0, 1) {}

qnCollMotion::qnCollMotion(const qnCollPosition& start, const qnCollPosition& end)
    : startPoint(start.point), endPoint(end.point), startAxis(start.axis), endAxis(end.axis)
{
}

qnCollMotion::qnCollMotion(const qnTPoint3d<double>& sp, const qnTPoint3d<double>& ep,
                           const qnTPoint3d<double>& sa, const qnTPoint3d<double>& ea)
    : startPoint(sp), endPoint(ep), startAxis(sa), endAxis(ea)
{
}

qnCollMotion::qnCollMotion(const qnTPoint3d<double>& sp, const qnTPoint3d<double>& ep,
                           const qnTPoint3d<double>& axis)
    : startPoint(sp), endPoint(ep), startAxis(axis), endAxis(axis)
{
}

qnTPoint3d<double> qnCollMotion::GetAxisAt(double t) const
{
    // The blend runs along the chord, so the angle does not grow evenly: on a 90 degree turn, t =
    // 0.25 gives about 18.4 degrees, not 22.5.
    qnTPoint3d<double> a = startAxis + (endAxis - startAxis) * t;
    a.Normalize();
    return a;
}

qnCollPosition qnCollMotion::GetPositionAt(double t) const
{
    return qnCollPosition(startPoint + (endPoint - startPoint) * t, GetAxisAt(t));
}
} // namespace cc
