/*
 * Finds the two points of a tube's surface that lie in the plane n * X + d = 0 and whose normals
 * lie in the span of n and e. The normal is cos(th) * n + sin(th) * e; a root of G on each side of
 * th = 0 gives E1 towards +e and E2 towards -e.
 */
#include "KantenKontakt.h"
#include "Pegasus.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Vektor.h"

#include <misc/qnFastTrig.h>

#include <algorithm>
#include <cmath>

namespace prof
{
namespace intern
{
void rohr_extreme(double kern, double rohr, double z_kern, const double* n, double d, const double* e,
                  double* E1, double* E2)
{
    const double nn = skalarprodukt_2d(n, n), ne = skalarprodukt_2d(n, e), ee = skalarprodukt_2d(e, e);
    const double dz = d + z_kern * n[2];
    // Zero where the surface point with that normal lies in the plane.
    auto G = [&](double th)
    {
        const double co = misc::FastCos(th), si = misc::FastSin(th);
        const double S = std::sqrt(std::max(0.0, nn * co * co + 2 * ne * co * si + ee * si * si));
        // This is the plane equation multiplied by the plan length of w, which avoids a division.
        // It needs n to be a unit vector and e perpendicular to it.
        return rohr * S * (rohr * co + dz) + rohr * kern * (nn * co + ne * si);
    };
    const double pi = 4 * std::atan(1.0);
    const double G0 = G(0), Gpi = G(pi);
    double th1, th2;
    if (std::fabs(G0) < 1e-15)
        th1 = th2 = 0;
    else if (std::fabs(Gpi) < 1e-15)
        th1 = th2 = pi;
    else
    {
        // Equal signs leave no bracketed root for pegasus.
        if (G0 * Gpi > 0)
            throw WerkzeugFehler();
        th1 = pegasus(G, 0, G0, pi, Gpi, 1e-15, 1e-10);
        th2 = pegasus(G, 0, G0, -pi, Gpi, 1e-15, 1e-10);
    }
    auto punkt = [&](double th, double* out)
    {
        double w[3];
        linearkombination(rohr * misc::FastCos(th), n, rohr * misc::FastSin(th), e, w);
        const double rw = laenge_xy(w);
        // A vertical normal has no plan direction along which to add kern.
        if (rw < 1e-15)
            throw WerkzeugFehler();
        setzen(out, w[0] * (1 + kern / rw), w[1] * (1 + kern / rw), w[2] + z_kern);
    };
    punkt(th1, E1);
    punkt(th2, E2);
}
} // namespace intern
} // namespace prof
