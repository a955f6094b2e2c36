#include <qnArdevalCore/simulation/qnvMoveIntersectionThreading.h>

#include <qnArdevalCore/stock/qnvThreadMovePreCheck.h>

namespace Ardeval
{
namespace qnvMoveIntersection
{
bool HolderMayReachMaterial(const qnvThreadToolTrace& trace, const Parameters& parameters, const Roads& roads)
{
    std::int32_t turningAxis = 0;
    const qnvRotationalField* field =
        roads.rotationalProfile != nullptr ? roads.rotationalProfile(*parameters.workpiece, turningAxis) : nullptr;
    if (field == nullptr || parameters.solid == nullptr)
        return true;
    return ThreadMovePreCheck::ThreadMoveMayTouchProfile(trace, turningAxis, *parameters.solid, *field);
}
} // namespace qnvMoveIntersection
} // namespace Ardeval
