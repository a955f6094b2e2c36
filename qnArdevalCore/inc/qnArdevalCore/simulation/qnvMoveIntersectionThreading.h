#pragma once
// The holder check of the threading road: a thread move's holder is cut only
// when the stock's rotational profile says it may touch material. Without a
// rotational profile the holder is always cut.
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>

namespace Ardeval
{
class qnvThreadToolTrace;

namespace qnvMoveIntersection
{
// False only when the holder certainly misses the profile's material.
bool HolderMayReachMaterial(const qnvThreadToolTrace& trace, const Parameters& parameters,
                            const Roads& roads);
} // namespace qnvMoveIntersection
} // namespace Ardeval
