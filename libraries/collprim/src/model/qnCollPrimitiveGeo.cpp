/*
 * Runs CheckMain and throws an exception carried in its result, unless the primitive is moving;
 * then the caller gets it inside the result.
 */
#include "collprim/model/qnCollPrimitiveGeo.h"

namespace cc
{
qnCollPrimitiveGeo::~qnCollPrimitiveGeo() = default;

qnCheckRes qnCollPrimitiveGeo::Check(const CollTriangle& triangle)
{
    qnCheckRes r = CheckMain(triangle);
    if (r.HasException() && !IsMoving())
        throw CollCoreException(*r.exception);
    return r;
}
} // namespace cc
