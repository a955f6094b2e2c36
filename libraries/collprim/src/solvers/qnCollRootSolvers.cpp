#include "collprim/solvers/qnCollRootSolvers.h"

#include <cadcam/qnQuadraticEquation.h>

#include <cfloat>
#include <cmath>

namespace cc
{
namespace
{
constexpr double kTiny = 1e-12;
// The double just below 5e-14: the quartic's own zero test of its leading coefficient.
constexpr double kTiny4 = 4.9999999999999995e-14;
const double kUpper = std::pow(DBL_MAX, 0.25);
const double kLower = std::pow(DBL_MIN, 0.25);
constexpr double kGrowth = 1.08;
constexpr double kStep = 1e-7;
constexpr int kSquaringSteps = 6;
constexpr int kNewtonRounds = 9;
// |p| at the last iterate against the coefficient scale that marks a near-double root.
constexpr double kGrazingScale = 1e-6;
// Newton halves its error per round at a double root: ten rounds from a 1%
// candidate end within this of it.
constexpr double kTwinDistance = 1e-4;
// How far outside [0, 1] a root of a deflated polynomial may lie before it is settled on p.
constexpr double kDeflationMargin = 1e-6;
constexpr int kRefineSteps = 3;

// Degree n, coefficients highest power first: a[0] = a_n ... a[n] = a_0.
double Horner(const double* a, int n, double x)
{
    double p = a[0];
    for (int i = 1; i <= n; ++i)
        p = p * x + a[i];
    return p;
}

double HornerDerivative(const double* a, int n, double x)
{
    double d = n * a[0];
    for (int i = 1; i < n; ++i)
        d = d * x + (n - i) * a[i];
    return d;
}

double HornerSecondDerivative(const double* a, int n, double x)
{
    double d = n * (n - 1) * a[0];
    for (int i = 1; i < n - 1; ++i)
        d = d * x + (n - i) * (n - i - 1) * a[i];
    return d;
}

int QuadraticUnitRoots(double a2, double a1, double a0, double* roots)
{
    double lo, hi;
    if (!SolveQuadraticSorted(a2, a1, a0, lo, hi))
        return 0;
    const auto inRange = [](double x) { return x >= -kTiny && x <= 1.0 + kTiny; };
    int k = 0;
    bool loTaken = false;
    if (inRange(lo))
    {
        roots[++k] = lo;
        loTaken = true;
    }
    if (inRange(hi))
    {
        if (!loTaken || std::fabs(lo - hi) >= kTiny || std::fabs(2.0 * a2 * lo + a1) < kTiny)
            roots[++k] = hi;
    }
    return k;
}

void AddRoot(const double* a, int n, double x, double* roots, int& k)
{
    int near = 0;
    for (int i = 1; i <= k; ++i)
        if (std::fabs(roots[i] - x) < kStep)
            ++near;
    if (near == 0 || (near == 1 && std::fabs(HornerDerivative(a, n, x)) <
                                       kStep * std::fabs(HornerSecondDerivative(a, n, x))))
        roots[++k] = x;
}

// A dropped candidate whose last iterate lies in [0, 1] with |p| small against
// the coefficients: Newton crawls towards a real near-double root there.
bool IsGrazing(const double* a, int n, double x)
{
    if (!(x >= 0.0 && x <= 1.0))
        return false;
    double scale = 0;
    for (int i = 0; i <= n; ++i)
        scale += std::fabs(a[i]);
    return std::fabs(Horner(a, n, x)) <= kGrazingScale * scale;
}

enum class Outcome
{
    Accepted,
    Dropped,
    Grazing
};

// Newton from the candidate mu; the root, or the last iterate, in x. With
// `signTest`, mu is left to -mu when the Newton step is smaller there.
Outcome Polish(const double* a, int n, double mu, double tolerance, double& x, bool signTest = true)
{
    const double pm = Horner(a, n, mu);
    if (std::fabs(pm) < kTiny)
    {
        x = mu;
        return mu >= 0.0 && mu <= 1.0 ? Outcome::Accepted : Outcome::Dropped;
    }
    const double dpm = HornerDerivative(a, n, mu);
    const double pn = Horner(a, n, -mu);
    const double dpn = HornerDerivative(a, n, -mu);
    x = mu;
    if (dpm == 0.0)
        return IsGrazing(a, n, mu) ? Outcome::Grazing : Outcome::Dropped;
    // The candidate belongs to -mu when the Newton step there is the smaller one.
    if (signTest && !(std::fabs(pn * dpm) >= std::fabs(dpn * pm)))
        return Outcome::Dropped;
    x = mu - pm / dpm;
    for (int round = 0; round < kNewtonRounds; ++round)
    {
        const double px = Horner(a, n, x);
        const double dpx = HornerDerivative(a, n, x);
        if (dpx == 0.0)
            return IsGrazing(a, n, x) ? Outcome::Grazing : Outcome::Dropped;
        const double step = px / dpx;
        const double next = x - step;
        x = next;
        if (std::fabs(px) <= tolerance || std::fabs(step) <= kStep)
            return next >= 0.0 && next <= 1.0 ? Outcome::Accepted : Outcome::Dropped;
    }
    return IsGrazing(a, n, x) ? Outcome::Grazing : Outcome::Dropped;
}

// The magnitudes of the roots by root squaring, largest first; only those up
// to about 1.08 are kept. Degree n >= 3 with a[0] != 0.
int MagnitudeCandidates(const double* a, int n, double* candidates)
{
    // Monic: c[k] is the coefficient of x^k, c[n] = 1.
    double c[7];
    c[n] = 1.0;
    for (int k = 0; k < n; ++k)
        c[k] = a[n - k] / a[0];

    int steps = 0;
    for (; steps < kSquaringSteps; ++steps)
    {
        bool tooLarge = false;
        for (int k = n - 1; k >= 0; --k)
        {
            if (std::fabs(c[k]) > kUpper)
            {
                tooLarge = true;
                break;
            }
            if (std::fabs(c[k]) < kLower)
                c[k] = 0.0;
        }
        if (tooLarge)
            break;
        // (-1)^n p(x) p(-x) = q(x^2).
        double q[7];
        for (int j = 0; j < n; ++j)
        {
            double sum = c[j] * c[j];
            double sign = -2.0;
            for (int i = 1; j - i >= 0 && j + i <= n; ++i)
            {
                sum += sign * c[j - i] * c[j + i];
                sign = -sign;
            }
            q[j] = ((n - j) % 2 == 0) ? sum : -sum;
        }
        for (int j = 0; j < n; ++j)
            c[j] = q[j];
    }
    const double m = std::ldexp(1.0, steps);
    const double bound = std::pow(kGrowth, m);

    int count = 0;
    if (std::fabs(c[n - 1]) <= bound)
        candidates[count++] = std::pow(std::fabs(c[n - 1]), 1.0 / m);
    for (int j = n - 1; j >= 1; --j)
    {
        if (c[j] == 0.0)
            continue;
        const double r = std::fabs(c[j - 1] / c[j]);
        if (r <= bound)
            candidates[count++] = std::pow(r, 1.0 / m);
    }
    return count;
}

// Newton steps after acceptance while they lower |p|: |p| <= 1e-12 alone
// leaves a root of a cluster, where p' is small, far from exact.
void Refine(const double* a, int n, double& x)
{
    double px = Horner(a, n, x);
    for (int step = 0; step < kRefineSteps && px != 0.0; ++step)
    {
        const double dpx = HornerDerivative(a, n, x);
        if (dpx == 0.0)
            return;
        const double next = x - px / dpx;
        const double pnext = Horner(a, n, next);
        if (!(std::fabs(pnext) < std::fabs(px)) || !(next >= 0.0 && next <= 1.0))
            return;
        x = next;
        px = pnext;
    }
}

// Newton on p from a root of a deflated polynomial.
bool SettleOn(const double* a, int n, double& x, double tolerance)
{
    for (int round = 0; round < kNewtonRounds; ++round)
    {
        const double px = Horner(a, n, x);
        const double dpx = HornerDerivative(a, n, x);
        if (dpx == 0.0)
            return std::fabs(px) <= tolerance;
        const double step = px / dpx;
        x -= step;
        if (std::fabs(px) <= tolerance || std::fabs(step) <= kStep)
            return true;
    }
    return false;
}

// Roots of nearly equal magnitude share their candidates, and Newton from
// both may settle on the same root. Dividing the roots found out of p
// uncovers the others; they are settled on p itself.
void CompleteByDeflation(const double* a, int n, double tolerance, double* roots, int& k)
{
    for (int round = 0; round < n; ++round)
    {
        const int before = k;
        double q[7];
        for (int i = 0; i <= n; ++i)
            q[i] = a[i];
        int m = n;
        for (int i = 1; i <= k && m > 0; ++i, --m)
            for (int j = 1; j < m; ++j)
                q[j] += q[j - 1] * roots[i];
        double found[6];
        int count = 0;
        if (m == 1)
        {
            found[count++] = -q[1] / q[0];
        }
        else if (m == 2)
        {
            double lo, hi;
            if (SolveQuadraticSorted(q[0], q[1], q[2], lo, hi))
            {
                found[count++] = lo;
                found[count++] = hi;
            }
        }
        else if (m > 2)
        {
            double candidates[6];
            const int c = MagnitudeCandidates(q, m, candidates);
            for (int i = 0; i < c; ++i)
            {
                double x;
                // A magnitude shared by a root and its negative: try the positive side.
                if (Polish(q, m, candidates[i], tolerance, x, false) == Outcome::Accepted)
                    found[count++] = x;
            }
        }
        for (int i = 0; i < count; ++i)
        {
            double x = found[i];
            if (x >= -kDeflationMargin && x <= 1.0 + kDeflationMargin && SettleOn(a, n, x, tolerance) && x >= 0.0 &&
                x <= 1.0)
                AddRoot(a, n, x, roots, k);
        }
        if (k == before)
            return;
    }
}

int UnitRoots(const double* a, int n, double* roots, double tolerance, qnGrazingReport* report)
{
    if (n == 2)
        return QuadraticUnitRoots(a[0], a[1], a[2], roots);
    if (std::fabs(a[0]) <= (n == 4 ? kTiny4 : kTiny))
        return UnitRoots(a + 1, n - 1, roots, kTiny, report);

    double candidates[6];
    const int count = MagnitudeCandidates(a, n, candidates);
    int k = 0;
    double grazing[6];
    int grazingCount = 0;
    for (int i = 0; i < count; ++i)
    {
        double x;
        switch (Polish(a, n, candidates[i], tolerance, x))
        {
        case Outcome::Accepted:
            AddRoot(a, n, x, roots, k);
            break;
        case Outcome::Grazing:
            grazing[grazingCount++] = x;
            break;
        case Outcome::Dropped:
            break;
        }
    }
    if (k > 0 || count > 0)
        CompleteByDeflation(a, n, tolerance, roots, k);
    for (int i = 1; i <= k; ++i)
        Refine(a, n, roots[i]);
    // A crawl that ends next to an accepted root was that root's twin.
    for (int g = 0; report != nullptr && !report->dropped && g < grazingCount; ++g)
    {
        bool explained = false;
        for (int i = 1; i <= k && !explained; ++i)
            explained = std::fabs(roots[i] - grazing[g]) < kTwinDistance;
        if (!explained)
        {
            report->dropped = true;
            report->at = grazing[g];
        }
    }
    return k;
}
} // namespace

bool SolveQuadraticSorted(double a, double b, double c, double& lo, double& hi)
{
    if (a == 0.0 && b == 0.0 && c == 0.0)
        return false;
    while (std::fabs(a) <= kTiny && std::fabs(b) <= kTiny && std::fabs(c) <= kTiny)
    {
        a /= kTiny;
        b /= kTiny;
        c /= kTiny;
    }
    cadcam::QuadraticEquation<double> eq{a, b, c, -1.0, 0.0, kTiny};
    double x1 = 0, x2 = 0;
    switch (eq.SolveQuadratic(x1, x2))
    {
    case cadcam::QuadraticSolution::OneRoot:
        x2 = x1;
        break;
    case cadcam::QuadraticSolution::TwoRoots:
        if (eq.discriminant >= 0.0 && eq.discriminant <= kTiny)
        {
            eq.RefineRoot(x1);
            eq.RefineRoot(x2);
            eq.RepairSmallRoots(x1, x2);
        }
        break;
    default:
        return false;
    }
    lo = x1 < x2 ? x1 : x2;
    hi = x1 < x2 ? x2 : x1;
    return true;
}

int FindUnitRoots3(double a3, double a2, double a1, double a0, double* roots, qnGrazingReport* report)
{
    const double a[4] = {a3, a2, a1, a0};
    return UnitRoots(a, 3, roots, kTiny, report);
}

int FindUnitRoots4(double a4, double a3, double a2, double a1, double a0, double* roots, double tolerance,
                   qnGrazingReport* report)
{
    const double a[5] = {a4, a3, a2, a1, a0};
    return UnitRoots(a, 4, roots, tolerance, report);
}

int FindUnitRoots5(double a5, double a4, double a3, double a2, double a1, double a0, double* roots,
                   qnGrazingReport* report)
{
    const double a[6] = {a5, a4, a3, a2, a1, a0};
    return UnitRoots(a, 5, roots, kTiny, report);
}

int FindUnitRoots6(double a6, double a5, double a4, double a3, double a2, double a1, double a0, double* roots,
                   qnGrazingReport* report)
{
    const double a[7] = {a6, a5, a4, a3, a2, a1, a0};
    return UnitRoots(a, 6, roots, kTiny, report);
}
} // namespace cc
