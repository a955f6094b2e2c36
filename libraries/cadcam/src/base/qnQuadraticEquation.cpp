#include "cadcam/qnQuadraticEquation.h"

#include <cmath>

namespace cadcam
{
template <typename T> T QuadraticEquation<T>::GetDiscriminantErrorBound(T B, T F) const
{
    const T e1 = absoluteError;
    const T e2 = relativeError;
    const T d = e1 != T(0) ? (T(4) * std::fabs(a) + T(2) * std::fabs(b) + T(4) * std::fabs(c)) * e1 + T(5) * e1 * e1
                           : T(0);
    const T r = e2 != T(0) ? (std::fabs(F) + B) * (e2 * e2 + T(2) * e2) : T(0);
    return d > r ? d : r;
}

template <typename T> QuadraticSolution QuadraticEquation<T>::SolveQuadratic(T& x1, T& x2)
{
    if (a != T(0))
    {
        if (b != T(0))
        {
            if (c == T(0))
            {
                x1 = -b / a;
                x2 = T(0);
                return QuadraticSolution::TwoRoots;
            }
            const T bb = b * b;
            const T fourAc = T(4) * a * c;
            discriminant = bb - fourAc;
            if (GetDiscriminantErrorBound(bb, fourAc) >= std::fabs(discriminant))
            {
                x1 = x2 = -b / (T(2) * a);
                return QuadraticSolution::OneRoot;
            }
            if (discriminant < T(0))
                return QuadraticSolution::NoRealRoots;
            // The sign of b picks the form without cancellation.
            const T root = std::sqrt(discriminant);
            const T q = b >= T(0) ? T(-0.5) * (b + root) : T(-0.5) * (b - root);
            x1 = q / a;
            x2 = c / q;
            return x1 == x2 ? QuadraticSolution::OneRoot : QuadraticSolution::TwoRoots;
        }
        if (c != T(0))
        {
            const T ratio = -c / a;
            if (ratio < T(0))
                return QuadraticSolution::NoRealRoots;
            x1 = std::sqrt(ratio);
            x2 = -x1;
            return QuadraticSolution::TwoRoots;
        }
        x1 = x2 = T(0);
        return QuadraticSolution::OneRoot;
    }
    if (b != T(0))
    {
        x1 = x2 = -c / b;
        return QuadraticSolution::OneRoot;
    }
    return c != T(0) ? QuadraticSolution::NoSolution : QuadraticSolution::AnyValue;
}

template <typename T> int QuadraticEquation<T>::RefineRoot(T& x) const
{
    int steps = 0;
    while (steps < 10)
    {
        const T f = Evaluate(x);
        if (std::fabs(f) < T(1e-24))
            break;
        const T slope = T(2) * a * x + b;
        if (slope == T(0))
            break;
        const T next = x - f / slope;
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
