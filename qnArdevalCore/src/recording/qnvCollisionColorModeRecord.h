#pragma once
// The archive form of the collision colour mode: its three flags in order.
#include <qnArdevalCore/rendering/qnvParameters.h>

namespace boost
{
namespace serialization
{
template <class Archive>
void serialize(Archive& archive, ArdevalUtil::qnvCollisionColorMode& mode, const unsigned int)
{
    archive & mode.collisionColoring;
    archive & mode.projectedCollisionColor;
    archive & mode.markCollidingElementsOnly;
}
} // namespace serialization
} // namespace boost
