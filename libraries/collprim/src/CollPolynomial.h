#pragma once
// Polynomials in the motion parameter t with scalar or vector coefficients,
// lowest power first, of fixed degree on the stack: the products, sums and
// evaluations the analytic kernels build their event polynomials from, and
// the hand-over to the unit-interval root finders (highest power first).
#include "collprim/solvers/qnCollRootSolvers.h"

#include <cadcam/qnTPoint.h>

namespace cc
{
using cadcam::qnTPoint3d;
namespace poly
{

constexpr int Max(int a, int b)
{
    return a > b ? a : b;
}

template <int N> struct Poly
{
    double c[N + 1] = {};

    double operator()(double t) const
    {
        double p = c[N];
        for (int k = N - 1; k >= 0; --k)
            p = p * t + c[k];
        return p;
    }
};

template <int N> struct VecPoly
{
    qnTPoint3d<double> c[N + 1];

    qnTPoint3d<double> operator()(double t) const
    {
        qnTPoint3d<double> p = c[N];
        for (int k = N - 1; k >= 0; --k)
            p = p * t + c[k];
        return p;
    }
};

template <int A, int B> Poly<A + B> Dot(const VecPoly<A>& p, const VecPoly<B>& q)
{
    Poly<A + B> r;
    for (int i = 0; i <= A; ++i)
        for (int j = 0; j <= B; ++j)
            r.c[i + j] += p.c[i].Dot(q.c[j]);
    return r;
}

template <int A> Poly<A> Dot(const VecPoly<A>& p, const qnTPoint3d<double>& v)
{
    Poly<A> r;
    for (int i = 0; i <= A; ++i)
        r.c[i] = p.c[i].Dot(v);
    return r;
}

template <int A, int B> Poly<A + B> Mul(const Poly<A>& p, const Poly<B>& q)
{
    Poly<A + B> r;
    for (int i = 0; i <= A; ++i)
        for (int j = 0; j <= B; ++j)
            r.c[i + j] += p.c[i] * q.c[j];
    return r;
}

template <int A, int B> Poly<Max(A, B)> Sub(const Poly<A>& p, const Poly<B>& q)
{
    Poly<Max(A, B)> r;
    for (int i = 0; i <= A; ++i)
        r.c[i] += p.c[i];
    for (int j = 0; j <= B; ++j)
        r.c[j] -= q.c[j];
    return r;
}

template <int A> Poly<A> Scale(const Poly<A>& p, double s)
{
    Poly<A> r;
    for (int i = 0; i <= A; ++i)
        r.c[i] = p.c[i] * s;
    return r;
}

template <int A> bool AllBelow(const Poly<A>& p, double bound)
{
    for (int i = 0; i <= A; ++i)
        if (!(p.c[i] < bound && p.c[i] > -bound))
            return false;
    return true;
}

// The roots in [0, 1] into roots[1..k]; roots needs 7 elements.
inline int UnitRoots(const Poly<4>& p, double* roots, qnGrazingReport* report)
{
    return FindUnitRoots4(p.c[4], p.c[3], p.c[2], p.c[1], p.c[0], roots, 1e-12, report);
}

inline int UnitRoots(const Poly<6>& p, double* roots, qnGrazingReport* report)
{
    return FindUnitRoots6(p.c[6], p.c[5], p.c[4], p.c[3], p.c[2], p.c[1], p.c[0], roots, report);
}
} // namespace poly
} // namespace cc
