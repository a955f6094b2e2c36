#pragma once
// Real roots of a x^2 + b x + c with a classified result. The error
// coefficients widen the zero test of the discriminant; with both at 0 only an
// exactly zero discriminant gives a double root.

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

extern template struct QuadraticEquation<float>;
extern template struct QuadraticEquation<double>;
} // namespace cadcam
