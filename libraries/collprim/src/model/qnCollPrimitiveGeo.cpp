#include "collprim/model/qnCollPrimitiveGeo.h"

#include "collprim/robust/BetwPointsExcHandling.h"

namespace cc
{
qnCollPrimitiveGeo::~qnCollPrimitiveGeo() = default;

qnCheckRes qnCollPrimitiveGeo::Check(const CollTriangle& triangle)
{
    qnCheckRes r = CheckMain(triangle);
    if (!r.HasException())
        return r;
    if (!IsMoving())
        throw CollCoreException(*r.exception);
    // The fallbacks work on a clone: this primitive keeps its motion.
    std::unique_ptr<qnCollPrimitiveGeo> clone = Clone();
    qnCheckRes shrunk;
    const bool undecided = BetwPointsExcHandling::CheckWithOffsets(*clone, triangle, shrunk);
    if (!shrunk.HasException() && !undecided)
        return shrunk;
    qnCheckRes stepped = BetwPointsExcHandling::CheckInSteps(*clone, triangle);
    if (stepped.HasException())
        throw CollCoreException(*stepped.exception);
    return stepped;
}
} // namespace cc
