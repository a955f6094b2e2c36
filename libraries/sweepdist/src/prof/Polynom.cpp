/*
 * Solves real polynomials up to degree four in closed form and polishes single roots by iteration.
 * The solvers write the real roots in ascending order and return how many they wrote, except that
 * quadsolve returns 3 when the equation holds for all t. quartsolve builds on the others: it takes
 * a root of a cubic resolvent from kubsolve, refines it with nullstelle_verbessern and splits the
 * quartic into two quadratics. The cubic and quartic solvers throw MathFehler on a zero leading
 * coefficient.
 */
#include "sweepdist/prof/Polynom.h"

#include "sweepdist/prof/Fehler.h"

#include <misc/qnFastTrig.h>

#include <cmath>
#include <cstdio>

namespace prof
{
namespace
{
double vorzeichen(double v)
{
    return v < 0 ? -1.0 : 1.0;
}

// The real cube root through the C library's power of the absolute value.
double kubikwurzel(double v)
{
    // std::pow gives NaN for a negative base with a fractional exponent, so the sign is split off
    // first.
    return vorzeichen(v) * std::pow(std::fabs(v), 1.0 / 3.0);
}

void tauschen_wenn_groesser(double& a, double& b)
{
    if (a > b)
    {
        const double h = a;
        a = b;
        b = h;
    }
}
} // namespace

// Solves a*t^2 + b*t + c = 0 and falls back to the linear equation when a is 0. For 2, -6, 4: h =
// -1.5, D = 2.25 - 2 = 0.25, s = 0.5, so the roots are 1 and 2.
int quadsolve(double a, double b, double c, double* t)
{
    if (a != 0)
    {
        const double h = (b / a) / 2;
        const double D = h * h - c / a;
        if (D < 0)
            return 0;
        if (D == 0)
        {
            t[0] = -h;
            return 1;
        }
        const double s = std::sqrt(D);
        t[0] = -h - s;
        t[1] = s - h;
        return 2;
    }
    if (b != 0)
    {
        t[0] = -c / b;
        return 1;
    }
    // With a and b both 0 no root is written: 3 means that c is 0 too and all t solve it, so it
    // must not be used as a count for t.
    return c == 0 ? 3 : 0;
}

// Divides by a and substitutes x = y - B/3, which leaves y^3 + p*y + q = 0. The sign of delta then
// decides between one, two or three real roots.
int kubsolve(double a, double b, double c, double d, double* x)
{
    if (a == 0)
    {
        std::fprintf(stderr, "kubsolve: a=0\n");
        throw MathFehler();
    }
    const double B = b / a;
    const double C = c / a;
    const double D = d / a;
    const double p = C - B * B / 3;
    const double q = 2 * B * B * B / 27 - B * C / 3 + D;
    const double delta = q * q / 4 + p * p * p / 27;
    const double verschiebung = B / 3;

    if (p == 0)
    {
        // A triple root (p and q both 0) is reported once.
        x[0] = (q == 0 ? 0.0 : -kubikwurzel(q)) - verschiebung;
        return 1;
    }
    if (q == 0)
    {
        if (p < 0)
        {
            const double w = std::sqrt(-p);
            x[0] = -w - verschiebung;
            x[1] = -verschiebung;
            x[2] = w - verschiebung;
            return 3;
        }
        x[0] = -verschiebung;
        return 1;
    }
    if (delta > 0)
    {
        // Cardano's formula for the single real root. For y^3 + 3y - 4: delta = 4 + 1 = 5, v =
        // 4.236 and u = -0.236, whose cube roots 1.618 and -0.618 add up to y = 1.
        const double s = std::sqrt(delta);
        const double u = -q / 2 - s;
        const double v = s - q / 2;
        x[0] = kubikwurzel(v) + kubikwurzel(u) - verschiebung;
        return 1;
    }
    if (delta == 0)
    {
        // l is the simple root of the depressed cubic, -l/2 its double root.
        const double l = -vorzeichen(q) * std::pow(4 * std::fabs(q), 1.0 / 3.0);
        if (l < 0)
        {
            x[0] = l - verschiebung;
            x[1] = -l / 2 - verschiebung;
        }
        else
        {
            x[0] = -l / 2 - verschiebung;
            x[1] = l - verschiebung;
        }
        return 2;
    }
    // Here delta is negative, which forces p < 0, so the radicand is positive and the
    // trigonometric form gives three real roots.
    const double s = std::sqrt(p * p * p / -27);
    // Rounding can push the cosine of the angle just past 1.
    double cosinus = -q / (2 * s);
    // Outside -1 to 1 std::acos returns NaN, which would spread to all three roots.
    if (cosinus > 1)
        cosinus = 1;
    if (cosinus < -1)
        cosinus = -1;
    const double phi = std::acos(cosinus);
    const double m = 2 * std::pow(s, 1.0 / 3.0);
    x[0] = m * misc::FastCos(phi / 3) - verschiebung;
    x[1] = m * misc::FastCos((phi + 6.28318530717958) / 3) - verschiebung;
    x[2] = m * misc::FastCos((phi - 6.28318530717958) / 3) - verschiebung;
    // Three compare-and-swap steps are enough to sort three values; quartsolve relies on the last
    // being the largest.
    tauschen_wenn_groesser(x[0], x[1]);
    tauschen_wenn_groesser(x[1], x[2]);
    tauschen_wenn_groesser(x[0], x[1]);
    return 3;
}

// Refines x as a root of the polynomial whose coefficients koeff lists from the constant term
// upwards, in at most n steps.
double nullstelle_verbessern(int grad, const double* koeff, double x, int n)
{
    if (grad < 0 || grad > 5)
        throw MathFehler();
    double f = 1;
    for (int schritt = 0; schritt < n; ++schritt)
    {
        double c[7] = {};
        for (int k = 0; k <= grad; ++k)
            c[k] = koeff[k];
        // Repeated synthetic division leaves P(x) in c[0], P'(x) in c[1] and P''(x)/2 in c[2]. For
        // x^2 - 4 at x = 3 this gives 5, 6 and 1.
        for (int j = 0; j < 3; ++j)
            for (int k = grad - 1; k >= j; --k)
                c[k] = c[k] + x * c[k + 1];
        // Tested before the slope: at a multiple root both vanish, and x should be returned there
        // instead of throwing.
        if (std::fabs(c[0]) < 1e-30)
            break;
        if (std::fabs(c[1]) < 1e-30)
            throw MathFehler();
        const double q = c[1] * c[1];
        if (q != 0 && c[2] * c[0] != 0)
        {
            // Together with the plain Newton step this is Newton's method on P/P', which keeps its
            // fast convergence at multiple roots.
            const double nenner = 1 - 2 * c[2] * c[0] / q;
            if (nenner != 0)
                f = 1 / nenner;
        }
        const double step = c[0] * f / c[1];
        if (std::fabs(step / x) < 1e-15)
            break;
        x = x - step;
    }
    return x;
}

namespace
{
// One counter per thread, so no locking is needed and a thread sees just its own calls.
thread_local long t_quartsolve_aufrufe = 0;
}

long quartsolve_aufrufe()
{
    return t_quartsolve_aufrufe;
}

int quartsolve(double a, double b, double c, double d, double e, double* x)
{
    // Counted before the check of a, so calls that throw are included.
    ++t_quartsolve_aufrufe;
    if (a == 0)
    {
        std::fprintf(stderr, "quartsolve: a=0\n");
        throw MathFehler();
    }
    // Substituting x = y - B/4 removes the cubic term and leaves y^4 + p*y^2 + q*y + r = 0.
    const double B = b / a;
    const double C = c / a;
    const double D = d / a;
    const double E = e / a;
    double p = C - 3 * B * B / 8;
    double q = B * B * B / 8 - B * C / 2 + D;
    double r = B * B * C / 16 - 3 * B * B * B * B / 256 - B * D / 4 + E;
    // Rounding residue is set to exactly 0 because the branches below compare with 0. The limits
    // are absolute, so the scale of the coefficients matters.
    if (std::fabs(p) < 1e-12)
        p = 0;
    if (std::fabs(q) < 1e-12)
        q = 0;
    if (std::fabs(r) < 1e-12)
        r = 0;
    const double v4 = B / 4;

    int n = 0;
    // Without a linear term this is a quadratic in y^2 with solutions -p/2 ± sqrt(m). For y^4 -
    // 5y^2 + 4: m = 2.25, so y^2 is 1 or 4 and the roots are -2, -1, 1, 2.
    if (q == 0)
    {
        const double m = p * p / 4 - r;
        if (std::fabs(m) < 1e-12 || m == 0)
        {
            if (p > 0)
                return 0;
            if (p == 0)
            {
                x[0] = -v4;
                return 1;
            }
            const double v = std::sqrt(-p / 2);
            x[0] = -v - v4;
            x[1] = v - v4;
            return 2;
        }
        if (m < 0)
            return 0;
        if (r == 0)
        {
            if (p > 0)
            {
                x[0] = -v4;
                return 1;
            }
            const double w = std::sqrt(-p);
            x[0] = -w - v4;
            x[1] = -v4;
            x[2] = w - v4;
            return 3;
        }
        const double s = std::sqrt(m);
        const double u1 = -p / 2 - s;
        const double u2 = s - p / 2;
        if (u2 < 0)
            return 0;
        if (u1 < 0)
        {
            const double v = std::sqrt(u2);
            x[0] = -v - v4;
            x[1] = v - v4;
            return 2;
        }
        x[0] = -std::sqrt(u2) - v4;
        x[1] = -std::sqrt(u1) - v4;
        x[2] = std::sqrt(u1) - v4;
        x[3] = std::sqrt(u2) - v4;
        return 4;
    }

    // The resolvent is -q^2 at z = 0, so with q not 0 it has a positive root; the largest one,
    // z[nz - 1], is used.
    double z[3];
    const int nz = kubsolve(1, 2 * p, p * p - 4 * r, -q * q, z);
    if (nz == 0)
    {
        std::fprintf(stderr, "quartsolve: kubische Gleichung hat keine Loesung!\n");
        throw MathFehler();
    }
    const double resolvente[4] = {-q * q, p * p - 4 * r, 2 * p, 1};
    const double zz = nullstelle_verbessern(3, resolvente, z[nz - 1], 5);
    if (zz <= 0)
    {
        std::fprintf(stderr, " quartsolve: kubische Gleichung hat keine positive Loesung!");
        throw MathFehler();
    }
    // With u^2 = zz the quartic factors into y^2 - u*y + (zz + p + q/u)/2 and y^2 + u*y + (zz + p
    // - q/u)/2. w1 and w2 are their discriminants over 4; a negative one adds no roots.
    const double u = std::sqrt(zz);
    const double w1 = u * u / 4 - (zz + p + q / u) / 2;
    if (w1 == 0)
        x[n++] = u / 2 - v4;
    else if (w1 > 0)
    {
        x[n++] = u / 2 - std::sqrt(w1) - v4;
        x[n++] = u / 2 + std::sqrt(w1) - v4;
    }
    const double w2 = u * u / 4 - (zz + p - q / u) / 2;
    if (w2 == 0)
        x[n++] = -u / 2 - v4;
    else if (w2 > 0)
    {
        x[n++] = -u / 2 - std::sqrt(w2) - v4;
        x[n++] = -u / 2 + std::sqrt(w2) - v4;
    }
    // Selection from the top: the largest of x[0..i] (the first when equal) goes to x[i].
    for (int i = n - 1; i >= 1; --i)
    {
        int groesste = 0;
        for (int j = 1; j <= i; ++j)
            if (x[j] > x[groesste])
                groesste = j;
        const double h = x[groesste];
        x[groesste] = x[i];
        x[i] = h;
    }
    return n;
}
} // namespace prof
