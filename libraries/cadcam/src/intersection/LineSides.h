#pragma once
// Whether two points lie on one side of a line's carrier, both far from it.
#include "cadcam/qnTPoint.h"

namespace cadcam
{
namespace detail
{
// Both points on one side of the carrier through start along direction, each
// farther from it than the limit; direction's length is given, taken once per line.
inline bool AreOnOneSideFar(const qnTPoint2d<double>& start, const qnTPoint2d<double>& direction,
                            double directionLength, const qnTPoint2d<double>& p, const qnTPoint2d<double>& q,
                            double limit)
{
    const double margin = limit * directionLength;
    const double sideP = direction.Cross(p - start);
    const double sideQ = direction.Cross(q - start);
    return (sideP > margin && sideQ > margin) || (sideP < -margin && sideQ < -margin);
}
} // namespace detail
} // namespace cadcam
