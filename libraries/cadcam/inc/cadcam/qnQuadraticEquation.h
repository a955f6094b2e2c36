#pragma once
// Real roots of a x^2 + b x + c with a classified result. The error
// coefficients widen the zero test of the discriminant; with both at 0 only an
// exactly zero discriminant gives a double root.

#include <cmath>

namespace cadcam
{
enum class QuadraticSolution : int
{
    TwoRoots = 0,
    NoRealRoots = 1,
    OneRoot = 2,
    AnyValue = 3,
    NoSolution = 4
};

template <typename T> struct QuadraticEquation
{
    T a;
    T b;
    T c;
    // Written by SolveQuadratic when it computes b^2 - 4ac.
    T discriminant;
    T absoluteError;
    T relativeError;

    // x1 and x2 stay untouched for NoRealRoots, AnyValue and NoSolution.
    QuadraticSolution SolveQuadratic(T& x1, T& x2);
    // The bound below which |b^2 - 4ac| counts as zero; B = b^2, F = 4ac.
    T GetDiscriminantErrorBound(T B, T F) const;
    // Newton steps that only ever lower |f(x)|; returns the number accepted (at most 10).
    int RefineRoot(T& x) const;
    // Replaces a root near zero by a value with a smaller |f| where Vieta's product allows.
    void RepairSmallRoots(T& x1, T& x2) const;

    T Evaluate(T x) const { return (a * x + b) * x + c; }
};

// Defined here, so that callers with known error coefficients inline them.
template <typename T> inline T QuadraticEquation<T>::GetDiscriminantErrorBound(T B, T F) const
{
    const T e1 = absoluteError;
    const T e2 = relativeError;
    const T d = e1 != T(0)
                    ? (T(4) * std::fabs(a) + T(2) * std::fabs(b) + T(4) * std::fabs(c)) * e1 + T(5) * e1 * e1
                    : T(0);
    const T r = e2 != T(0) ? (std::fabs(F) + B) * (e2 * e2 + T(2) * e2) : T(0);
    return d > r ? d : r;
}

template <typename T> inline QuadraticSolution QuadraticEquation<T>::SolveQuadratic(T& x1, T& x2)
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

extern template struct QuadraticEquation<float>;
extern template struct QuadraticEquation<double>;
} // namespace cadcam
