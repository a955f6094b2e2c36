#pragma once
// Scalar helpers and constants of the engine's own linear algebra.
#include <qnArdevalMath/qnvAssert.h>

#include <misc/qnConstants.h>

#include <cmath>
#include <type_traits>

namespace Ardeval
{
namespace math
{
// Float constants. pi, halfPi and twoPi equal 4·atan(1), 2·atan(1) and
// 8·atan(1) evaluated in float; as literals they need no start-up code.
struct Math
{
    static constexpr float epsilon = 1e-6f;
    static constexpr float pi = misc::kPiF;
    static constexpr float halfPi = misc::kHalfPiF;
    static constexpr float twoPi = misc::kTwoPiF;
};

template <typename Real> inline Real Sqrt(Real v)
{
    if constexpr (std::is_same<Real, float>::value)
        QNV_ASSERT(v >= 0);
    else
        QNV_ASSERT((double)v >= 0);
    return std::sqrt(v);
}

template <typename Real> inline Real Asin(Real v)
{
    QNV_ASSERT((v >= -1) && (v <= 1));
    return std::asin(v);
}

inline float SafeAcos(float x)
{
    if (x <= -1.0f)
        return Math::pi;
    if (x >= 1.0f)
        return 0.0f;
    return std::acos(x);
}

inline double SafeAcos(double x)
{
    if (x <= -1.0)
        return misc::kPi;
    if (x >= 1.0)
        return 0.0;
    return std::acos(x);
}

inline bool IsZero(float value, float tolerance)
{
    return std::fabs(value) <= tolerance;
}

inline bool IsZero(double value, double tol)
{
    QNV_ASSERT(tol > 0);
    return std::fabs(value) <= tol;
}

inline int Clamp(int value, int low, int high)
{
    if (low >= value)
        return low;
    if (value < high)
        return value;
    return high;
}
} // namespace math
} // namespace Ardeval
