#pragma once
// What every box and range type shares per axis: equality within 1e-6, and
// deflation that never leaves an axis inverted.
#include <cmath>
#include <cstdint>

namespace Ardeval
{
namespace geom
{
namespace detail
{
// Boxes and ranges compare equal within this; a box needs more extent than
// this on every axis to count as non-empty.
constexpr double kBoxTolerance = 1e-6;

template <typename Real> inline bool NearlyEqual(Real a, Real b)
{
    return double(std::fabs(a - b)) <= kBoxTolerance;
}

// Both ends move inwards by d; ends that cross meet at their midpoint, which
// is the centre before deflating.
template <typename Real> inline void DeflateAxis(Real& lo, Real& hi, Real d)
{
    lo += d;
    hi -= d;
    if (lo > hi)
        lo = hi = (lo + hi) * Real(0.5);
}
// The integer midpoint truncates towards zero.
inline void DeflateAxis(std::int32_t& lo, std::int32_t& hi, std::int32_t d)
{
    lo += d;
    hi -= d;
    if (lo > hi)
        lo = hi = (lo + hi) / 2;
}
} // namespace detail
} // namespace geom
} // namespace Ardeval
