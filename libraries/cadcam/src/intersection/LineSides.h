#pragma once
// Whether two points lie on one side of a line's carrier, both far from it.
#include "cadcam/qnTPoint.h"

#include <cmath>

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

// The limits beyond which two lines lie apart, for the crossing pass and for
// the overlap pass with its tolerance: for a pair, the larger of its two lines'
// limits (the constants are applied before the larger is taken; both are
// monotone, so that this is the limit of the larger bound). The crossing
// pass's bound is the largest of the scale and the end coordinates, sixteen
// touch reaches; the overlap pass's is the end coordinates alone.
inline double CrossingApartLimit(double bound)
{
    return bound * 1e-10 * 16.0;
}

inline double OverlapApartLimit(double tolerance, double bound)
{
    return 4.0 * std::fabs(tolerance) + 1e-9 * bound;
}
} // namespace detail
} // namespace cadcam
