#include <qnArdevalCore/turning/qnvTurningTransformations.h>

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <misc/qnException.h>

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
} // namespace qnvTurningTransformations
} // namespace Ardeval
