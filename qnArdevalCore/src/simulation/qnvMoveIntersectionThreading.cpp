#include <qnArdevalCore/simulation/qnvMoveIntersectionThreading.h>

#include <qnArdevalCore/stock/qnvThreadMovePreCheck.h>

namespace Ardeval
{
namespace qnvMoveIntersection
{
bool HolderMayReachMaterial(const qnvThreadToolTrace& trace, const Parameters& parameters, const Roads& roads)
{
    const qnvRotationalProfileView* profile =
        roads.rotationalProfile != nullptr ? roads.rotationalProfile(*parameters.workpiece) : nullptr;
    if (profile == nullptr || parameters.solid == nullptr)
        return true;
    return ThreadMovePreCheck::ThreadMoveMayTouchProfile(trace, profile->turningAxis, *parameters.solid,
                                                         *profile);
}
} // namespace qnvMoveIntersection
} // namespace Ardeval
