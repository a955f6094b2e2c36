#pragma once
// The meridian half-plane of a query, and the waist of a line. The turn
// about the tool axis into the meridian half-plane of a query: the
// rotation with rows (s, -c, 0), (c, s, 0), (0, 0, 1), which takes the point
// (c, s, z) * rho to (0, rho, z). The default is the identity (c = 0, s = 1),
// kept for queries within 1e-9 of the axis; `halbe_drehung` turns the frame
// by half a turn about the axis.
#include "sweepdist/prof/Vektor.h"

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

// The point Q of the line P + l*D nearest to the axis (D not vertical); returns l.
inline double taille(const double* P, const double* D, double* Q)
{
    const double l = -skalarprodukt_2d(P, D) / skalarprodukt_2d(D, D);
    linearkombination(1, P, l, D, Q);
    return l;
}
} // namespace intern
} // namespace prof
