#pragma once
// The meridian half-plane of a query, and the waist of a line. The turn
// about the tool axis into the meridian half-plane of a query: the
// rotation with rows (s, -c, 0), (c, s, 0), (0, 0, 1), which takes the point
// (c, s, z) * rho to (0, rho, z). The default is the identity (c = 0, s = 1),
// kept for queries within 1e-9 of the axis; `halbe_drehung` turns the frame
// by half a turn about the axis.
#include "sweepdist/prof/Vektor.h"

#include <cmath>

namespace prof
{
namespace intern
{
struct Meridian
{
    double c = 0;
    double s = 1;

    Meridian() = default;
    explicit Meridian(const double* P)
    {
        const double rho = laenge_xy(P);
        if (rho >= 1e-9)
        {
            c = P[0] / rho;
            s = P[1] / rho;
        }
    }

    void hin(const double* v, double* out) const
    {
        const double x = s * v[0] - c * v[1];
        const double y = c * v[0] + s * v[1];
        out[0] = x;
        out[1] = y;
        out[2] = v[2];
    }
    void zurueck(const double* v, double* out) const
    {
        const double x = s * v[0] + c * v[1];
        const double y = -c * v[0] + s * v[1];
        out[0] = x;
        out[1] = y;
        out[2] = v[2];
    }
    void halbe_drehung()
    {
        c = -c;
        s = -s;
    }
};

// The region normals of a query turned into its meridian (a and b null
// where not given); the face normal of a line point only with its region
// normal.
struct GedrehteNormalen
{
    double na_p[3], nb_p[3];
    const double* a = nullptr;
    const double* b = nullptr;

    GedrehteNormalen(const Meridian& m, const double* na, const double* nb, bool gerade)
    {
        if (na)
        {
            m.hin(na, na_p);
            a = na_p;
        }
        if (nb && (na || !gerade))
        {
            m.hin(nb, nb_p);
            b = nb_p;
        }
    }
    GedrehteNormalen(const GedrehteNormalen&) = delete;
    GedrehteNormalen& operator=(const GedrehteNormalen&) = delete;
};

// The point of the stretch from P to P + D nearest to the axis, for a
// nearly horizontal line: its waist F (at parameter t) within [-1e-9,
// 1 + 1e-9], else the end on that side.
inline void strecken_punkt(const double* P, const double* D, double t, const double* F, double* X)
{
    if (t < -1e-9)
        setzen(X, P[0], P[1], P[2]);
    else if (t > 1 + 1e-9)
        linearkombination(1, P, 1, D, X);
    else
        setzen(X, F[0], F[1], F[2]);
}

// The crossings of the fall line v * s + nz * z + d = 0 of a plane, in the
// (s, z) meridian of its normal (v = |n.xy| > 0), with the circle about
// (cs, cz) of radius r, lower first along (-nz, v), as (s, z): 0, 1 (a
// touch) or 2. Measured from the foot of the centre on the line, which
// keeps them exact for nearly horizontal planes.
inline int falllinie_kreis(double v, double nz, double d, double cs, double cz, double r, double* unten,
                           double* oben)
{
    const double abstand = v * cs + nz * cz + d;
    const double fs = cs - abstand * v, fz = cz - abstand * nz;
    const double q = r * r - abstand * abstand;
    if (q < 0)
        return 0;
    const double h = std::sqrt(q);
    unten[0] = fs + h * nz;
    unten[1] = fz - h * v;
    oben[0] = fs - h * nz;
    oben[1] = fz + h * v;
    return q == 0 ? 1 : 2;
}

// The point Q of the line P + l*D nearest to the axis (D not vertical); returns l.
inline double taille(const double* P, const double* D, double* Q)
{
    const double l = -skalarprodukt_2d(P, D) / skalarprodukt_2d(D, D);
    linearkombination(1, P, l, D, Q);
    return l;
}
} // namespace intern
} // namespace prof
