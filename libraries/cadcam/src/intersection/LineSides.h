#pragma once
// Whether two points lie on one side of a line's carrier, both far from it.
#include "cadcam/qnTPoint.h"

#include <algorithm>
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

// The limit beyond which two lines lie apart for the crossing pass: sixteen
// touch reaches of the larger bound (the scale and the end coordinates).
inline double CrossingApartLimit(double firstBound, double secondBound)
{
    return std::max(firstBound, secondBound) * 1e-10 * 16.0;
}

// The same for the overlap pass and its tolerance; the bounds are the end coordinates alone.
inline double OverlapApartLimit(double tolerance, double firstBound, double secondBound)
{
    return 4.0 * std::fabs(tolerance) + 1e-9 * std::max(firstBound, secondBound);
}
} // namespace detail
} // namespace cadcam
