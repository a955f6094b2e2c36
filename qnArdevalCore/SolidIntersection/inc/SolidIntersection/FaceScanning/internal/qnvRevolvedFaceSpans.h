#pragma once
// The span work of the revolved-face scan on its own: the rows [first, end)
// between a left and a right piece, under the plane n . p = n . point, into
// the upper ends of the field (z-mirrored like the face scan). Columns from
// ceil of the left x up to, not including, ceil of the right x; rows and
// columns outside the field are never touched.
#include "SolidIntersection/FaceScanning/qnvQuadricScanning.h"

#include <cstdint>

namespace Ardeval
{
namespace SI
{
class qnvIntermediateDexelField;
}

void ScanSpanUnderPlane(std::int32_t first, std::int32_t end, const qnvYMonotoneSegment& left,
                        const qnvYMonotoneSegment& right, SI::qnvIntermediateDexelField& field,
                        const float (&normal)[3], const float (&point)[3]);
} // namespace Ardeval
