/*
 * Moves points, orientations, frames and tool traces between the stock's coordinates and a system
 * in which the turning axis is x; the axis numbers 0, 1 and 2 stand for x, y and z. For points the
 * change is a cyclic shift of the coordinates, so it keeps handedness, and the To and From
 * versions undo one another. On top of that, boxes and points are converted to and from the
 * profile plane, whose coordinates are the position along the axis and the distance from it.
 */
#include <qnArdevalCore/turning/qnvTurningTransformations.h>

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <qnArdevalUtil/qnGLFunctions.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace qnvTurningTransformations
{
using Point = cadcam::qnTPoint3d<float>;
using Quaternion = MATH::Quaternion<float>;
using Frame = MATH::Frame<float>;

namespace
{
[[noreturn]] void ThrowUnknownTo()
{
    throw misc::qnException(0, L"Unknown turning-axis in "
                               L"qnvTurningTransformations::Transform_To_TurningAxisIsX_System!");
}

[[noreturn]] void ThrowUnknownFrom()
{
    throw misc::qnException(0, L"Unknown turning-axis in "
                               L"qnvTurningTransformations::Transform_From_TurningAxisIsX_System!");
}
} // namespace

// The turning axis comes first and the other two follow in cyclic order: with axis 1, (1, 2, 3)
// becomes (2, 3, 1).
Point Transform_To_TurningAxisIsX_System(const Point& p, int axis)
{
    switch (axis)
    {
    case 0:
        return p;
    case 1:
        return Point(p.y, p.z, p.x);
    case 2:
        return Point(p.z, p.x, p.y);
    default:
        ThrowUnknownTo();
    }
}

// The inverse shift, so cases 1 and 2 are exchanged against the To version: with axis 1, (2, 3, 1)
// goes back to (1, 2, 3).
Point Transform_From_TurningAxisIsX_System(const Point& p, int axis)
{
    switch (axis)
    {
    case 0:
        return p;
    case 1:
        return Point(p.z, p.x, p.y);
    case 2:
        return Point(p.y, p.z, p.x);
    default:
        ThrowUnknownFrom();
    }
}

Point Transform_From_TurningAxisIsX_System(const cadcam::qnTPoint2d<float>& p, int axis)
{
    // The radius is put on the first axis across the turning axis: with axis 1, the profile point
    // (x, r) becomes (0, x, r).
    return Transform_From_TurningAxisIsX_System(Point(p.x, p.y, 0.0f), axis);
}

Quaternion Transform_To_TurningAxisIsX_System(const Quaternion& q, int axis)
{
    switch (axis)
    {
    case 0:
        return q;
    case 1:
        return MATH::PermuteQuaternionYZX(q);
    case 2:
        return MATH::PermuteQuaternionZXY(q);
    default:
        ThrowUnknownTo();
    }
}

Quaternion Transform_From_TurningAxisIsX_System(const Quaternion& q, int axis)
{
    switch (axis)
    {
    case 0:
        return q;
    case 1:
        return MATH::PermuteQuaternionZXY(q);
    case 2:
        return MATH::PermuteQuaternionYZX(q);
    default:
        ThrowUnknownFrom();
    }
}

Frame TransformFrameToTurningSystem(const Frame& frame, int axis)
{
    return Frame(Transform_To_TurningAxisIsX_System(frame.position, axis),
                 Transform_To_TurningAxisIsX_System(frame.orientation, axis));
}

Frame Transform_From_TurningAxisIsX_System(const Frame& frame, int axis)
{
    return Frame(Transform_From_TurningAxisIsX_System(frame.position, axis),
                 Transform_From_TurningAxisIsX_System(frame.orientation, axis));
}

void Transform_To_TurningAxisIsX_System(qnvGeneralLinearToolTrace& trace, int axis)
{
    // Both frames are read before SetFrames writes, the end frame as an argument of that call.
    const Frame start = TransformFrameToTurningSystem(trace.GetStartFrame(), axis);
    trace.SetFrames(start, TransformFrameToTurningSystem(trace.GetEndFrame(), axis));
}

void Transform_From_TurningAxisIsX_System(qnvGeneralLinearToolTrace& trace, int axis)
{
    const Frame start = Transform_From_TurningAxisIsX_System(trace.GetStartFrame(), axis);
    trace.SetFrames(start, Transform_From_TurningAxisIsX_System(trace.GetEndFrame(), axis));
}

Point GetTurningAxisVector(int axis)
{
    switch (axis)
    {
    case 0:
        return Point(1.0f, 0.0f, 0.0f);
    case 1:
        return Point(0.0f, 1.0f, 0.0f);
    case 2:
        return Point(0.0f, 0.0f, 1.0f);
    default:
        throw misc::qnException(0,
                                L"Unknown turning axis in qnvTurningTransformations::GetTurningAxisVector!");
    }
}

namespace
{
// The distance of the segment ab from the axis, in the (y, z) plane.
double SegmentDistanceFromAxis(double ay, double az, double by, double bz)
{
    const double dy = by - ay, dz = bz - az, dd = dy * dy + dz * dz;
    if (dd == 0.0)
        return std::hypot(ay, az);
    // Foot of the perpendicular from the axis, as a fraction of the segment; outside 0 to 1 the
    // nearer end counts. From (3, -1) to (3, 1), t is 0.5 and the distance 3.
    const double t = -(ay * dy + az * dz) / dd;
    if (t >= 0.0 && t <= 1.0)
        return std::hypot(ay + t * dy, az + t * dz);
    return std::min(std::hypot(ay, az), std::hypot(by, bz));
}
} // namespace

void GLTransform_To_TurningAxisIsXSystem(int axis)
{
    if (axis != 0 && axis != 1 && axis != 2)
        throw misc::qnException(0, L"Unknown turning-axis in "
                                   L"qnvTurningTransformations::GLTransform_To_TurningAxisIsXSystem!");
    if (axis == 0)
        return;
    // A checked entry point: kept in the selected context's table, reported
    // and skipped when the context lacks it.
    using GL = ArdevalUtil::qnGLFunctions;
    // Multiplies the current matrix, so the caller has to save and restore it. What is drawn along
    // x lands on the turning axis: +90 degrees about z carries x to y, -90 degrees about y carries
    // x to z.
    if (axis == 1)
        GL::glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
    else
        GL::glRotatef(-90.0f, 0.0f, 1.0f, 0.0f);
}

cadcam::qn3dBoundingBox<float> GetRevolvedBoundingBox(const cadcam::qn2dBoundingBox<float>& profileBox, int axis)
{
    cadcam::qn3dBoundingBox<float> box;
    if (!profileBox.IsInitialized())
        return box;
    // The larger absolute radius bounds the turned body on both sides: x from 0 to 10 and radius
    // from 2 to 5 about axis 2 give (-5, -5, 0) to (5, 5, 10).
    const float r = std::max(std::fabs(profileBox.min.y), std::fabs(profileBox.max.y));
    box.SetFromPoints(Transform_From_TurningAxisIsX_System(Point(profileBox.min.x, -r, -r), axis),
                      Transform_From_TurningAxisIsX_System(Point(profileBox.max.x, r, r), axis));
    return box;
}

cadcam::qn2dBoundingBox<float> GetProfileBoxOfBox(const cadcam::qn3dBoundingBox<float>& box, int axis)
{
    cadcam::qn2dBoundingBox<float> profile;
    if (!box.IsInitialized())
        return profile;
    const Point a = Transform_To_TurningAxisIsX_System(box.min, axis);
    const Point b = Transform_To_TurningAxisIsX_System(box.max, axis);
    // The corners run round the rectangle, so that k and its successor form an edge. The farthest
    // point is a corner, but the nearest may lie inside an edge: y from 3 to 5 and z from -1 to 1
    // give 3, not the corner's 3.16.
    const double y[4] = {a.y, a.y, b.y, b.y};
    const double z[4] = {a.z, b.z, b.z, a.z};
    double maxRadius = -3e38, minRadius = 3e38;
    for (int k = 0; k < 4; ++k)
    {
        const int n = (k + 1) % 4;
        maxRadius = std::max(maxRadius, std::hypot(y[k], z[k]));
        minRadius = std::min(minRadius, SegmentDistanceFromAxis(y[k], z[k], y[n], z[n]));
    }
    // With the axis inside the rectangle the edges are still some way off, yet the smallest radius
    // is 0. The tolerance takes in a box that ends right at the axis.
    if (std::min(a.y, b.y) - 1e-6f <= 0.0f && std::min(a.z, b.z) - 1e-6f <= 0.0f &&
        std::max(a.y, b.y) + 1e-6f >= 0.0f && std::max(a.z, b.z) + 1e-6f >= 0.0f)
        minRadius = 0.0;
    profile.min.Set(std::min(a.x, b.x), float(std::min(minRadius, maxRadius)));
    profile.max.Set(std::max(a.x, b.x), float(std::max(minRadius, maxRadius)));
    return profile;
}

cadcam::qnTPoint2d<float> GetAxialRadial(const Point& point, int axis)
{
    const Point q = Transform_To_TurningAxisIsX_System(point, axis);
    return cadcam::qnTPoint2d<float>(q.x, std::sqrt(q.y * q.y + q.z * q.z));
}

Point PlaceProfilePoint(const cadcam::qnTPoint2d<float>& point, const Frame& frame)
{
    // Rotated first and shifted afterwards, since the position is already given in the target
    // system and must not be turned as well.
    return Quaternion::Rotate(frame.orientation, Point(point.x, point.y, 0.0f)) + frame.position;
}
} // namespace qnvTurningTransformations
} // namespace Ardeval
