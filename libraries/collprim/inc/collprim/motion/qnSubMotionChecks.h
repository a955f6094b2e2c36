#pragma once
// A check over a split motion: the same check on a private clone of the
// primitive once per sub-motion, the answers mapped from sub-motion i of n to
// [(i + s)/n, (i + e)/n] and merged by their hull. The primitive itself is not
// changed. The point form drops the errors of its sub-results; the triangle
// form stops at the first sub-result with an error and returns it unchanged.
#include "collprim/core/qnCheckRes.h"
#include "collprim/model/CollTriangle.h"

#include <cadcam/qnTPoint.h>

namespace cc
{
class qnCollPrimitiveGeo;
class qnDynamicPosVector;

void CheckPointOverSubMotions(const qnDynamicPosVector& subMotions, qnCheckRes& result,
                              const qnCollPrimitiveGeo& primitive, const cadcam::qnTPoint3d<double>& point);
void CheckTriangleOverSubMotions(const qnDynamicPosVector& subMotions, qnCheckRes& result,
                                 const qnCollPrimitiveGeo& primitive, const CollTriangle& triangle);
} // namespace cc
