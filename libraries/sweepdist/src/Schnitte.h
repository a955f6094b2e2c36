#pragma once
// Cuts shared by the tools. A convex tool meets the plane dot(n, x) + d = 0
// exactly when the plane separates its extreme points A (along +n) and B
// (along -n): 1 and the crossing Q of the segment A-B, with a tolerance of
// 1e-9 on the segment's parameter, else 0 and Q untouched. A line P - t*D
// that crosses a lateral surface, infinite in z, at the n roots w (ascending,
// n at most 2) is inside the tool between them, cut to [zu, zo]: 0, or 2
// and t, a root beyond a face height replaced by the translation to that face.
// The lateral cuts that solve a polynomial set it up about a point near the
// tool, chosen by bezugspunkt.
#include "sweepdist/prof/Vektor.h"

#include <cmath>

namespace prof
{
namespace intern
{
inline int zwischen_extremen(const double* n, double d, const double* A, const double* B, double* Q)
{
    double E[3];
    linearkombination(1, B, -1, A, E);
    const double t = (-d - skalarprodukt(n, A)) / skalarprodukt(n, E);
    if (t < -1e-9 || t > 1 + 1e-9)
        return 0;
    linearkombination(1, A, t, E, Q);
    return 1;
}

inline int sehne_im_band(const double* P, const double* D, double zu, double zo, int n, const double* w,
                         double* t)
{
    if (n == 0)
        return 0;
    if (n == 1)
    {
        const double z = P[2] - D[2] * w[0];
        if (z < zu || z > zo)
            return 0;
        t[0] = t[1] = w[0];
        return 2;
    }
    const double z1 = P[2] - D[2] * w[0], z2 = P[2] - D[2] * w[1];
    if ((z1 < zu && z2 < zu) || (z1 > zo && z2 > zo))
        return 0;
    auto durch_flaeche = [&](double tau, double z)
    {
        if (z < zu)
            return (P[2] - zu) / D[2];
        if (z > zo)
            return (P[2] - zo) / D[2];
        return tau;
    };
    t[0] = durch_flaeche(w[0], z1);
    t[1] = durch_flaeche(w[1], z2);
    return 2;
}
// The point about which a line cut sets up its polynomial: the line's
// point F nearest the axis (at translation t_F) when it lies within the
// height range [zu, zo], else the face crossing Xa (at ta) when it lies
// within `nah` of the face beyond which F lies, else Xb (at tb); t gets its
// translation.
inline const double* bezugspunkt(const double* F, double t_F, double zu, double zo, const double* Xa,
                                 double ta, const double* Xb, double tb, double nah, double& t)
{
    t = t_F;
    if (zu <= F[2] && F[2] <= zo)
        return F;
    const double flaeche = F[2] < zu ? zu : zo;
    const bool erste = std::fabs(Xa[2] - flaeche) < nah;
    t = erste ? ta : tb;
    return erste ? Xa : Xb;
}
} // namespace intern
} // namespace prof
