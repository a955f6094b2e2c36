#pragma once
// Where a primitive is: a position (a reference point on the axis and a unit
// axis) or a motion from a start to an end position over t in [0, 1]. Along a
// motion the point moves on the straight line and the axis is the normalised
// linear interpolation of the end axes (no rotation about a centre). Axes
// that cancel, and zero directions, throw qncadcamException 2189.
#include <cadcam/qnTPoint.h>

namespace cc
{
struct qnCollPosition
{
    cadcam::qnTPoint3d<double> point;
    cadcam::qnTPoint3d<double> axis;

    // The origin with axis (0, 0, 1).
    qnCollPosition();
    // The direction is normalised.
    qnCollPosition(const cadcam::qnTPoint3d<double>& point, const cadcam::qnTPoint3d<double>& direction);

    // |other.point - point|^2 < d^2 and 1 - (axis . other.axis)^2 < s^2, both
    // strict; antiparallel axes pass the angle test.
    bool IsClose(const qnCollPosition& other, double d, double s) const;
};

struct qnCollMotion
{
    cadcam::qnTPoint3d<double> startPoint;
    cadcam::qnTPoint3d<double> endPoint;
    // Stored unchanged: callers pass unit vectors.
    cadcam::qnTPoint3d<double> startAxis;
    cadcam::qnTPoint3d<double> endAxis;

    // A standstill at the origin with both axes (0, 0, 1).
    qnCollMotion();
    qnCollMotion(const qnCollPosition& start, const qnCollPosition& end);
    qnCollMotion(const cadcam::qnTPoint3d<double>& startPoint, const cadcam::qnTPoint3d<double>& endPoint,
                 const cadcam::qnTPoint3d<double>& startAxis, const cadcam::qnTPoint3d<double>& endAxis);
    // One axis at both ends.
    qnCollMotion(const cadcam::qnTPoint3d<double>& startPoint, const cadcam::qnTPoint3d<double>& endPoint,
                 const cadcam::qnTPoint3d<double>& axis);

    cadcam::qnTPoint3d<double> GetStartAxisPoint(double h) const { return startPoint + startAxis * h; }
    cadcam::qnTPoint3d<double> GetEndAxisPoint(double h) const { return endPoint + endAxis * h; }
    cadcam::qnTPoint3d<double> GetAxisAt(double t) const;
    qnCollPosition GetPositionAt(double t) const;
};
} // namespace cc
