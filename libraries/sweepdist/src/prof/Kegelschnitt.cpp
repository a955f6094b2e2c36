/*
 * Works in the (z, r) half-plane on the curve r² = p[0]·(z - p[1])² + p[2]², a hyperbola for
 * positive p[0] and an ellipse for negative. From this one formula it finds the curve's nearest
 * point to a given point or to a point on the axis, and its crossings with a straight line.
 * Nothing is kept between calls: heights go out through pointers, and cases that cannot be decided
 * throw WerkzeugFehler.
 */
#include "sweepdist/prof/Kegelschnitt.h"

#include "sweepdist/prof/Fehler.h"

#include <cmath>
#include <cstdio>

namespace prof
{
double para_radius(const double* p, double z)
{
    return std::sqrt(p[0] * (z - p[1]) * (z - p[1]) + p[2] * p[2]);
}

// Half the z-derivative of the squared distance from Q to the curve, so it is zero at the nearest
// point.
double para_funktion(const double* Q, const double* p, double z)
{
    const double r = para_radius(p, z);
    const double ableitung = p[0] * (z - p[1]) / r;
    return (z - Q[0]) + ableitung * (r - Q[1]);
}

double para(const double* Q, const double* p, double* z_out)
{
    const double z0 = Q[0];
    const double f0 = para_funktion(Q, p, z0);
    double z1 = p[1];
    // Only a hyperbola reaches every radius beyond its waist; an ellipse is
    // bracketed at its equator, where r' = 0 as well.
    if (p[2] < Q[1] && p[0] > 0)
    {
        // At radius Q[1] the second term of para_funktion vanishes, leaving f1 = z1 - Q[0]. For p
        // = {1, 0, 3} and Q = {2, 5}, e = 4 and z1 = 4, so f1 = 2 brackets f0 ≈ -0.77.
        const double e = std::sqrt((Q[1] * Q[1] - p[2] * p[2]) / p[0]);
        z1 = p[1] > Q[0] ? p[1] - e : p[1] + e;
    }
    const double f1 = z1 - Q[0];

    double z;
    if (std::fabs(f0) < 1e-10)
        z = z0;
    else if (std::fabs(f1) < 1e-10)
        z = z1;
    else
    {
        if (f0 * f1 > 0 && std::fabs(z1 - z0) > 1e-9)
        {
            std::fprintf(stderr, "z0=%.10f  z1=%.10f\n", z0, z1);
            std::fprintf(stderr, "f0=%.10f  f1=%.10f\n", f0, f1);
            std::fprintf(stderr, "para: %.10f %.10f %.10f\n", p[0], p[1], p[2]);
            std::fprintf(stderr, "punkt: %.10f %.10f\n", Q[0], Q[1]);
            std::fprintf(stderr, "z0: %.10f  z1: %.10f\n", z0, z1);
            throw WerkzeugFehler();
        }
        if (std::fabs(z1 - z0) <= 1e-9)
            z = z1;
        else
        {
            // Pegasus from the newer point a = z1 and the older g = z0.
            double a = z1, fa = f1, g = z0, fg = f0;
            for (int k = 0; k < 200 && std::fabs(a - g) > 1e-9 && std::fabs(fa) > 1e-10; ++k)
            {
                const double l = a - (a - g) * fa / (fa - fg);
                const double h = para_funktion(Q, p, l);
                // Without a sign change the far end stays and its value shrinks, which keeps the
                // secant from stalling there.
                if (h * fa <= 0)
                {
                    g = a;
                    fg = fa;
                }
                else
                    fg = fg * fa / (h + fa);
                a = l;
                fa = h;
            }
            z = a;
        }
    }
    *z_out = z;
    const double dr = para_radius(p, z) - Q[1];
    return std::sqrt((z - Q[0]) * (z - Q[0]) + dr * dr);
}

double para_achse(const double* p, double z, double* z_stern)
{
    const double zs = (p[0] * p[1] + z) / (p[0] + 1);
    *z_stern = zs;
    const double r = para_radius(p, zs);
    return std::sqrt((zs - z) * (zs - z) + r * r);
}

int para_schnitt(const double* p, double a, double b, double* z)
{
    // Squaring r = a·z + b also admits the mirrored branch, so roots are kept just where a·z + b
    // >= 0.
    const double A = p[0] - a * a;
    const double B = -2 * p[0] * p[1] - 2 * a * b;
    const double C = p[0] * p[1] * p[1] + p[2] * p[2] - b * b;
    int n = 0;
    if (std::fabs(A) > 1e-9)
    {
        const double h = B / (2 * A);
        const double D = h * h - C / A;
        if (D < -1e-9)
            return 0;
        const double s = std::sqrt(D > 0 ? D : 0);
        if (s < 1e-9)
        {
            if (a * -h + b >= 0)
                z[n++] = -h;
            return n;
        }
        // Ascending order is part of the contract: Konus::gerade_nah picks the lower or upper
        // crossing by index.
        const double w[2] = {-h - s, s - h};
        for (const double wk : w)
            if (a * wk + b >= 0)
                z[n++] = wk;
        return n;
    }
    // The line is parallel to an asymptote, which leaves at most one crossing.
    if (std::fabs(B) > 1e-9)
    {
        const double w = -C / B;
        if (a * w + b >= 0)
            z[n++] = w;
        return n;
    }
    throw WerkzeugFehler();
}
} // namespace prof
