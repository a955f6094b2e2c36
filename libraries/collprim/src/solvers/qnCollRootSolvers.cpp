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
constexpr double kDescartesZero = 1e-13;

// Degree n, coefficients highest power first: a[0] = a_n ... a[n] = a_0.
// The degree is a template parameter so that the loops unroll.
template <int n> double Horner(const double* a, double x)
{
    double p = a[0];
    for (int i = 1; i <= n; ++i)
        p = p * x + a[i];
    return p;
}

template <int n> double HornerDerivative(const double* a, double x)
{
    double d = n * a[0];
    for (int i = 1; i < n; ++i)
        d = d * x + (n - i) * a[i];
    return d;
}

template <int n> double HornerSecondDerivative(const double* a, double x)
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

template <int n> void AddRoot(const double* a, double x, double* roots, int& k)
{
    int near = 0;
    for (int i = 1; i <= k; ++i)
        if (std::fabs(roots[i] - x) < kStep)
            ++near;
    if (near == 0 || (near == 1 && std::fabs(HornerDerivative<n>(a, x)) <
                                       kStep * std::fabs(HornerSecondDerivative<n>(a, x))))
        roots[++k] = x;
}

// A dropped candidate whose last iterate lies in [0, 1] with |p| small against
// the coefficients: Newton crawls towards a real near-double root there.
template <int n> bool IsGrazing(const double* a, double x)
{
    if (!(x >= 0.0 && x <= 1.0))
        return false;
    double scale = 0;
    for (int i = 0; i <= n; ++i)
        scale += std::fabs(a[i]);
    return std::fabs(Horner<n>(a, x)) <= kGrazingScale * scale;
}

enum class Outcome
{
    Accepted,
    Dropped,
    Grazing
};

// Newton from the candidate mu; the root, or the last iterate, in x. With
// `signTest`, mu is left to -mu when the Newton step is smaller there.
template <int n> Outcome Polish(const double* a, double mu, double tolerance, double& x, bool signTest = true)
{
    const double pm = Horner<n>(a, mu);
    if (std::fabs(pm) < kTiny)
    {
        x = mu;
        return mu >= 0.0 && mu <= 1.0 ? Outcome::Accepted : Outcome::Dropped;
    }
    const double dpm = HornerDerivative<n>(a, mu);
    const double pn = Horner<n>(a, -mu);
    const double dpn = HornerDerivative<n>(a, -mu);
    x = mu;
    if (dpm == 0.0)
        return IsGrazing<n>(a, mu) ? Outcome::Grazing : Outcome::Dropped;
    // The candidate belongs to -mu when the Newton step there is the smaller one.
    if (signTest && !(std::fabs(pn * dpm) >= std::fabs(dpn * pm)))
        return Outcome::Dropped;
    x = mu - pm / dpm;
    for (int round = 0; round < kNewtonRounds; ++round)
    {
        const double px = Horner<n>(a, x);
        const double dpx = HornerDerivative<n>(a, x);
        if (dpx == 0.0)
            return IsGrazing<n>(a, x) ? Outcome::Grazing : Outcome::Dropped;
        const double step = px / dpx;
        const double next = x - step;
        x = next;
        if (std::fabs(px) <= tolerance || std::fabs(step) <= kStep)
            return next >= 0.0 && next <= 1.0 ? Outcome::Accepted : Outcome::Dropped;
    }
    return IsGrazing<n>(a, x) ? Outcome::Grazing : Outcome::Dropped;
}

// The magnitudes of the roots by root squaring, largest first; only those up
// to about 1.08 are kept. Degree n >= 3 with a[0] != 0.
template <int n> int MagnitudeCandidates(const double* a, double* candidates)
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
    // 1.08^m and the m-th roots, m = 2^steps, by squaring and square roots
    // (taken for all candidates together: the roots do not wait on each other).
    double bound = kGrowth;
    for (int i = 0; i < steps; ++i)
        bound *= bound;
    int count = 0;
    if (std::fabs(c[n - 1]) <= bound)
        candidates[count++] = std::fabs(c[n - 1]);
    for (int j = n - 1; j >= 1; --j)
    {
        if (c[j] == 0.0)
            continue;
        const double r = std::fabs(c[j - 1] / c[j]);
        if (r <= bound)
            candidates[count++] = r;
    }
    for (int i = 0; i < steps; ++i)
        for (int j = 0; j < count; ++j)
            candidates[j] = std::sqrt(candidates[j]);
    return count;
}

// Newton steps after acceptance while they lower |p|: |p| <= 1e-12 alone
// leaves a root of a cluster, where p' is small, far from exact.
template <int n> void Refine(const double* a, double& x)
{
    double px = Horner<n>(a, x);
    for (int step = 0; step < kRefineSteps && px != 0.0; ++step)
    {
        const double dpx = HornerDerivative<n>(a, x);
        if (dpx == 0.0)
            return;
        const double next = x - px / dpx;
        const double pnext = Horner<n>(a, next);
        if (!(std::fabs(pnext) < std::fabs(px)) || !(next >= 0.0 && next <= 1.0))
            return;
        x = next;
        px = pnext;
    }
}

// Newton on p from a root of a deflated polynomial.
template <int n> bool SettleOn(const double* a, double& x, double tolerance)
{
    for (int round = 0; round < kNewtonRounds; ++round)
    {
        const double px = Horner<n>(a, x);
        const double dpx = HornerDerivative<n>(a, x);
        if (dpx == 0.0)
            return std::fabs(px) <= tolerance;
        const double step = px / dpx;
        x -= step;
        if (std::fabs(px) <= tolerance || std::fabs(step) <= kStep)
            return true;
    }
    return false;
}

// An upper bound of the number of roots in (0, 1): the sign changes of
// (1 + y)^n p(1 / (1 + y)) (Descartes), a coefficient too small to trust its
// sign counted as two.
template <int n> int UnitIntervalRootBound(const double* a)
{
    // Horner over the coefficients from the constant one up:
    // q = q (1 + y) + c_i, q highest power first.
    double q[7] = {a[n]};
    for (int i = 1; i <= n; ++i)
    {
        q[i] = q[i - 1];
        for (int j = i - 1; j >= 1; --j)
            q[j] += q[j - 1];
        q[i] += a[n - i];
    }
    double scale = 0;
    for (int i = 0; i <= n; ++i)
        scale += std::fabs(q[i]);
    const double tiny = kDescartesZero * scale;
    int changes = 0, sign = 0;
    for (int i = 0; i <= n; ++i)
    {
        if (std::fabs(q[i]) <= tiny)
        {
            changes += 2;
            continue;
        }
        const int s = q[i] > 0 ? 1 : -1;
        changes += sign != 0 && s != sign;
        sign = s;
    }
    return changes;
}

// Roots of nearly equal magnitude share their candidates, and Newton from
// both may settle on the same root. Dividing the roots found out of p
// uncovers the others; they are settled on p itself.
// The roots of a deflated polynomial of degree m > 2 that Newton settles
// from its magnitude candidates; a magnitude shared by a root and its
// negative is tried on the positive side.
template <int m> int DeflatedRootsOf(const double* q, double tolerance, double* found)
{
    double candidates[6];
    const int c = MagnitudeCandidates<m>(q, candidates);
    int count = 0;
    for (int i = 0; i < c; ++i)
    {
        double x;
        if (Polish<m>(q, candidates[i], tolerance, x, false) == Outcome::Accepted)
            found[count++] = x;
    }
    return count;
}

int DeflatedRoots(const double* q, int m, double tolerance, double* found)
{
    switch (m)
    {
    case 3:
        return DeflatedRootsOf<3>(q, tolerance, found);
    case 4:
        return DeflatedRootsOf<4>(q, tolerance, found);
    default:
        return DeflatedRootsOf<5>(q, tolerance, found);
    }
}

template <int n> void CompleteByDeflation(const double* a, double tolerance, double* roots, int& k)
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
            count = DeflatedRoots(q, m, tolerance, found);
        }
        for (int i = 0; i < count; ++i)
        {
            double x = found[i];
            if (x >= -kDeflationMargin && x <= 1.0 + kDeflationMargin && SettleOn<n>(a, x, tolerance) &&
                x >= 0.0 && x <= 1.0)
                AddRoot<n>(a, x, roots, k);
        }
        if (k == before)
            return;
    }
}

template <int n> int UnitRoots(const double* a, double* roots, double tolerance, qnGrazingReport* report);

template <int n> int LowerDegree(const double* a, double* roots, qnGrazingReport* report)
{
    if constexpr (n == 3)
        return QuadraticUnitRoots(a[1], a[2], a[3], roots);
    else
        return UnitRoots<n - 1>(a + 1, roots, kTiny, report);
}

template <int n> int UnitRoots(const double* a, double* roots, double tolerance, qnGrazingReport* report)
{
    if (std::fabs(a[0]) <= (n == 4 ? kTiny4 : kTiny))
        return LowerDegree<n>(a, roots, report);

    double candidates[6];
    const int count = MagnitudeCandidates<n>(a, candidates);
    int k = 0;
    double grazing[6];
    int grazingCount = 0;
    for (int i = 0; i < count; ++i)
    {
        double x;
        switch (Polish<n>(a, candidates[i], tolerance, x))
        {
        case Outcome::Accepted:
            AddRoot<n>(a, x, roots, k);
            break;
        case Outcome::Grazing:
            grazing[grazingCount++] = x;
            break;
        case Outcome::Dropped:
            break;
        }
    }
    int inside = 0;
    for (int i = 1; i <= k; ++i)
        inside += roots[i] > 0.0 && roots[i] < 1.0;
    if (count > 0 && UnitIntervalRootBound<n>(a) > inside)
        CompleteByDeflation<n>(a, tolerance, roots, k);
    for (int i = 1; i <= k; ++i)
        Refine<n>(a, roots[i]);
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
    return UnitRoots<3>(a, roots, kTiny, report);
}

int FindUnitRoots4(double a4, double a3, double a2, double a1, double a0, double* roots, double tolerance,
                   qnGrazingReport* report)
{
    const double a[5] = {a4, a3, a2, a1, a0};
    return UnitRoots<4>(a, roots, tolerance, report);
}

int FindUnitRoots5(double a5, double a4, double a3, double a2, double a1, double a0, double* roots,
                   qnGrazingReport* report)
{
    const double a[6] = {a5, a4, a3, a2, a1, a0};
    return UnitRoots<5>(a, roots, kTiny, report);
}

int FindUnitRoots6(double a6, double a5, double a4, double a3, double a2, double a1, double a0, double* roots,
                   qnGrazingReport* report)
{
    const double a[7] = {a6, a5, a4, a3, a2, a1, a0};
    return UnitRoots<6>(a, roots, kTiny, report);
}
} // namespace cc
