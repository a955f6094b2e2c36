#include <qnArdevalCore/collision/qnvCollisionQuery.h>

namespace Ardeval
{
qnvCollisionQuery::NailpointCallback qnvCollisionQuery::GetNailpointCallback(const float (&)[2], const float (&)[3],
                                                                            const float (&)[3],
                                                                            const qnvSurfaceElementList&) const
{
    return NailpointCallback();
}
} // namespace Ardeval
