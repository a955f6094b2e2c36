#pragma once
// The polynomial solvers of the analytic checks, free functions without
// state that allocate nothing.
//
// SolveQuadraticSorted gives the real roots of a t^2 + b t + c in ascending
// order (lo == hi for a single or double root); false without a real root,
// without a solution (a = b = 0 != c) and for three exact zeros. Tiny
// coefficients are scaled up first, and roots near a double root polished.
//
// FindUnitRoots3..6 take the coefficients highest power first and return the
// roots in [0, 1] of the polynomial, found by root squaring (magnitude
// candidates up to about 1.08) and Newton's method, in the order of their
// acceptance. Roots of nearly equal magnitude share their candidates: the
// roots found are divided out and the rest searched again, and every root is
// settled on the polynomial itself. `roots` needs n + 1 elements: element 0
// is left to the caller (for a count), the roots go to 1..k, and k is
// returned. A degenerate leading coefficient hands over to the next lower
// degree; only on the quadratic path can a root lie outside [0, 1], by at
// most 1e-12.
//
// A candidate that Newton does not settle within its rounds is dropped. When
// its last iterate lies in [0, 1], |p| there is at most 1e-6 times the sum of
// the coefficients' magnitudes and no root was found within 1e-4 of it, it
// marks a real near-double root (a grazing contact): the optional report
// then says so, with that iterate. Candidates of complex pairs away from the
// real axis do not come close enough to be reported.
namespace cc
{
bool SolveQuadraticSorted(double a, double b, double c, double& lo, double& hi);

struct qnGrazingReport
{
    bool dropped = false;
    // The last Newton iterate of the first reported candidate.
    double at = 0.0;
};

int FindUnitRoots3(double a3, double a2, double a1, double a0, double* roots,
                   qnGrazingReport* report = nullptr);
int FindUnitRoots4(double a4, double a3, double a2, double a1, double a0, double* roots, double tolerance,
                   qnGrazingReport* report = nullptr);
int FindUnitRoots5(double a5, double a4, double a3, double a2, double a1, double a0, double* roots,
                   qnGrazingReport* report = nullptr);
int FindUnitRoots6(double a6, double a5, double a4, double a3, double a2, double a1, double a0, double* roots,
                   qnGrazingReport* report = nullptr);
} // namespace cc
