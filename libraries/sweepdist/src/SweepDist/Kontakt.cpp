/*
 * Chooses the world normal and contact point where a moving shape touches a point. At the ends of
 * the motion (code 2), or when the foot point hardly moves or slides along the surface (code 0),
 * the shape's own normal serves. Otherwise (code 3) the normal is built perpendicular to the
 * velocity, first from the rim tangent, then from the preferred direction or the shape normal.
 */
#include "sweepdist/SweepDist/Kontakt.h"

#include "sweepdist/prof/Vektor.h"

#include <cmath>

namespace SweepDist
{
using prof::skalarprodukt;

namespace
{
void nach_vorzeichen(const double* S, double w, double* out)
{
    const double s = w > 0 ? 1.0 : -1.0;
    for (int k = 0; k < 3; ++k)
        out[k] = s * S[k];
}
} // namespace

// The limits on products with vorzugsrichtung act as cosines only if it has unit length.
int kontakt_normale(const double* vorzugsrichtung, const Lage& lage, const Fusspunkt& fusspunkt,
                    const double* v, bool am_ende, double* normale_out, double* punkt_out)
{
    double N[3];
    lage.richtung_nach_welt(fusspunkt.normale, N);
    auto eigene_normale = [&](int ergebnis)
    {
        for (int k = 0; k < 3; ++k)
            normale_out[k] = N[k];
        lage.nach_welt(fusspunkt.punkt, punkt_out);
        return ergebnis;
    };
    if (am_ende)
        return eigene_normale(2);
    double u[3] = {v[0], v[1], v[2]};
    // A foot point that does not move has no envelope: its own normal serves.
    if (prof::laenge(u) < 1e-12)
        return eigene_normale(0);
    prof::normieren(u);
    const double d = skalarprodukt(N, u);
    if (std::fabs(d) < 1e-6)
        return eigene_normale(0);

    double T[3], S[3];
    lage.richtung_nach_welt(fusspunkt.tangente, T);
    // S is perpendicular to the tangent and the velocity; its length is the sine of their angle,
    // so near 0 it defines no direction and is skipped.
    prof::kreuzprodukt(T, u, S);
    const double e = prof::laenge(S);
    // From here on the contact point is the rim point, whichever normal is chosen below.
    lage.nach_welt(fusspunkt.randpunkt, punkt_out);
    if (e > 0.001)
    {
        for (double& c : S)
            c /= e;
        const double f = skalarprodukt(S, N);
        if (std::fabs(f) > 0.9)
        {
            nach_vorzeichen(S, f, normale_out);
            return 3;
        }
        const double g = skalarprodukt(S, vorzugsrichtung);
        if (std::fabs(g) > 0.5)
        {
            nach_vorzeichen(S, g, normale_out);
            return 3;
        }
        if (fusspunkt.art == 1 || fusspunkt.art == 2)
        {
            // At a closing face: outward and away from the face.
            double p[3];
            lage.richtung_nach_lokal(S, p);
            const bool senkrecht = fusspunkt.art == 1 ? p[2] < 1e-12 : p[2] > -1e-12;
            const double* q = fusspunkt.punkt;
            const bool aussen = p[0] * q[0] + p[1] * q[1] > -1e-12 * prof::laenge_xy(q);
            // Both true takes S, both false takes -S. If they differ, neither sign meets both
            // conditions and the choice falls through: art 1 with q = (5, 0, 0) and p = (1, 0,
            // 0.2) points outwards but up.
            if (senkrecht == aussen)
            {
                nach_vorzeichen(S, senkrecht ? 1.0 : -1.0, normale_out);
                return 3;
            }
        }
        if (std::fabs(g) > 0.001)
        {
            nach_vorzeichen(S, g, normale_out);
            return 3;
        }
    }
    // The preferred direction, or the shape normal, without its velocity
    // component; the shape normal itself where that leaves nothing.
    const double h = skalarprodukt(vorzugsrichtung, u);
    const bool vorzug = std::fabs(h) < static_cast<double>(0.9f);
    const double* basis = vorzug ? vorzugsrichtung : N;
    // Adding c times u removes the part along the velocity: h = 0.6 leaves a unit preferred
    // direction with length 0.8 before normalising.
    const double c = vorzug ? -h : -d;
    double n[3];
    prof::linearkombination(1, basis, c, u, n);
    if (prof::laenge(n) < 1e-12)
    {
        for (int k = 0; k < 3; ++k)
            normale_out[k] = N[k];
        return 3;
    }
    prof::normieren(n);
    for (int k = 0; k < 3; ++k)
        normale_out[k] = n[k];
    return 3;
}
} // namespace SweepDist
