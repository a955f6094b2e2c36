/*
 * Improves roots already computed for a quadratic, replacing a value only by one whose residual is
 * strictly smaller.
 */
#include "cadcam/qnQuadraticEquation.h"

#include <cmath>

namespace cadcam
{
template <typename T> int QuadraticEquation<T>::RefineRoot(T& x) const
{
    int steps = 0;
    while (steps < 10)
    {
        const T f = Evaluate(x);
        if (std::fabs(f) < T(1e-24))
            break;
        const T slope = T(2) * a * x + b;
        // A flat tangent has no crossing to step to, and the division below would fail.
        if (slope == T(0))
            break;
        // Newton step: for x^2 - 4 at x = 3, f = 5 and the slope is 6, so next is about 2.17.
        const T next = x - f / slope;
        // Written negated so that a NaN residual also ends the loop and x keeps its last good
        // value.
        if (!(std::fabs(Evaluate(next)) < std::fabs(f)))
            break;
        x = next;
        ++steps;
    }
    return steps;
}

template <typename T> void QuadraticEquation<T>::RepairSmallRoots(T& x1, T& x2) const
{
    const T eps = T(1e-6);
    if (std::fabs(a) <= eps || std::fabs(c) <= eps)
        return;
    // Both candidates from the roots as they came in.
    const T k1 = std::fabs(x2) <= eps ? T(0) : c / a / x2;
    const T k2 = std::fabs(x1) <= eps ? T(0) : c / a / x1;
    if (std::fabs(x2) <= eps && std::fabs(Evaluate(x1)) > std::fabs(Evaluate(k1)))
        x1 = k1;
    if (std::fabs(x1) <= eps && std::fabs(Evaluate(x2)) > std::fabs(Evaluate(k2)))
        x2 = k2;
}

template struct QuadraticEquation<float>;
template struct QuadraticEquation<double>;
} // namespace cadcam
