#include "sweepdist/SweepDist/Begrenzungen.h"

#include "Intern.h"
#include "sweepdist/SweepDist/Fehler.h"
#include "sweepdist/prof/Vektor.h"

#include <cmath>

namespace SweepDist
{
using intern::setzen;
using prof::laenge_xy;

namespace
{
// The direction from the rim point R to P, turned to point away from the axis
// side (negated when P lies nearer the axis than the rim, a < rho); its
// length is the distance. A zero length gives the radial direction.
double vom_rand(const double* P, const double* R, double a, double rho, double* richtung)
{
    prof::linearkombination(1, P, -1, R, richtung);
    if (a < rho)
        for (int k = 0; k < 3; ++k)
            richtung[k] = -richtung[k];
    const double l = prof::laenge(richtung);
    if (l < 1e-9)
    {
        if (a < 1e-9)
            setzen(richtung, 0, 1, 0);
        else
            setzen(richtung, P[0] / a, P[1] / a, 0);
    }
    else
        for (int k = 0; k < 3; ++k)
            richtung[k] /= l;
    return l;
}

// The rim point of radius rho on P's meridian at height z (+y on the axis).
void randpunkt(const double* P, double a, double schwelle, double rho, double z, double* out)
{
    if (a > schwelle)
        setzen(out, rho * P[0] / a, rho * P[1] / a, z);
    else
        setzen(out, 0, rho, z);
}

void flaeche(const double* P, double z, double s, Fusspunkt& f)
{
    setzen(f.punkt, P[0], P[1], z);
    setzen(f.richtung, 0, 0, s);
    f.abstand = s * (P[2] - z);
}
} // namespace

Kreisscheibe::Kreisscheibe(int oberseite, double radius, double z_ebene)
    : Begrenzung(oberseite, z_ebene), m_radius(radius)
{
}

Fusspunkt Kreisscheibe::naechster_punkt(const double* P) const
{
    Fusspunkt f;
    f.art = 3;
    const double s = oberseite() == 1 ? 1.0 : -1.0;
    const double a = laenge_xy(P);
    randpunkt(P, a, 1e-8, m_radius, z_ebene(), f.randpunkt);
    if (a <= m_radius)
        flaeche(P, z_ebene(), s, f);
    else
    {
        setzen(f.punkt, f.randpunkt[0], f.randpunkt[1], f.randpunkt[2]);
        f.abstand = vom_rand(P, f.randpunkt, a, m_radius, f.richtung);
    }
    setzen(f.normale, 0, 0, s);
    if (a < 1e-9)
        setzen(f.tangente, 1, 0, 0);
    else
        setzen(f.tangente, P[1] / a, -P[0] / a, 0);
    return f;
}

Kreisrand::Kreisrand(int oberseite, double radius, double z_ebene)
    : Begrenzung(oberseite, z_ebene), m_radius(radius)
{
}

bool Kreisrand::ist_rand() const
{
    return true;
}

Fusspunkt Kreisrand::naechster_punkt(const double* P) const
{
    Fusspunkt f;
    f.art = 3;
    const double a = laenge_xy(P);
    randpunkt(P, a, 1e-8, m_radius, z_ebene(), f.randpunkt);
    setzen(f.punkt, f.randpunkt[0], f.randpunkt[1], f.randpunkt[2]);
    f.abstand = vom_rand(P, f.punkt, a, m_radius, f.richtung);
    const double h = laenge_xy(f.punkt);
    if (h > 0)
        setzen(f.tangente, f.punkt[1] / h, -f.punkt[0] / h, 0);
    else
        setzen(f.tangente, 1, 0, 0);
    return f;
}

KreisscheibeMitLoch::KreisscheibeMitLoch(int oberseite, double radius_innen, double radius_aussen,
                                         double z_ebene)
    : Begrenzung(oberseite, z_ebene), m_radius_innen(radius_innen), m_radius_aussen(radius_aussen)
{
    if (radius_innen >= radius_aussen || radius_innen <= 0)
        throw Werkzeugfehler();
}

Fusspunkt KreisscheibeMitLoch::naechster_punkt(const double* P) const
{
    Fusspunkt f;
    f.art = 3;
    const double s = oberseite() == 1 ? 1.0 : -1.0;
    setzen(f.normale, 0, 0, s);
    const double a = laenge_xy(P);
    const double rho = a < 0.5 * (m_radius_innen + m_radius_aussen) ? m_radius_innen : m_radius_aussen;
    if (a >= 1e-9)
    {
        randpunkt(P, a, 0, rho, z_ebene(), f.randpunkt);
        setzen(f.tangente, P[1] / a, -P[0] / a, 0);
    }
    else
    {
        setzen(f.randpunkt, 0, m_radius_innen, z_ebene());
        setzen(f.tangente, 1, 0, 0);
    }
    if (m_radius_innen <= a && a <= m_radius_aussen)
    {
        flaeche(P, z_ebene(), s, f);
        return f;
    }
    setzen(f.punkt, f.randpunkt[0], f.randpunkt[1], f.randpunkt[2]);
    // On the axis too: the positive distance to the inner rim, like the
    // points beside it in the hole.
    f.abstand = vom_rand(P, f.randpunkt, a, m_radius_innen, f.richtung);
    return f;
}
} // namespace SweepDist
