#include <qnArdevalCore/turning/qnvTurningTransformations.h>

#include <misc/qnException.h>

namespace Ardeval
{
namespace qnvTurningTransformations
{
using Point = cadcam::qnTPoint3d<float>;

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
        throw misc::qnException(0, L"Unknown turning-axis in "
                                   L"qnvTurningTransformations::Transform_To_TurningAxisIsX_System!");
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
        throw misc::qnException(0, L"Unknown turning-axis in "
                                   L"qnvTurningTransformations::Transform_From_TurningAxisIsX_System!");
    }
}

Point Transform_From_TurningAxisIsX_System(const cadcam::qnTPoint2d<float>& p, int axis)
{
    return Transform_From_TurningAxisIsX_System(Point(p.x, p.y, 0.0f), axis);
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
