/*
 * Answers nearest-point and radius queries for a tool cut off at two heights. The tool's own
 * surface and up to two bounds are asked separately, and the smallest absolute distance wins. A
 * null bound leaves that side open, with the z limit at the end of the double range. The slice
 * owns the tool and both bounds and deletes them.
 */
#include "sweepdist/SweepDist/Werkzeugscheibe.h"

#include "Intern.h"
#include "sweepdist/SweepDist/Fehler.h"

#include <cmath>
#include <limits>

namespace SweepDist
{
Werkzeugscheibe::Werkzeugscheibe(Werkzeug* werkzeug, Begrenzung* unten, Begrenzung* oben)
    : m_werkzeug(werkzeug), m_begrenzung_unten(unten), m_begrenzung_oben(oben),
      m_z_unten(unten ? unten->z_ebene() : std::numeric_limits<double>::lowest()),
      m_z_oben(oben ? oben->z_ebene() : std::numeric_limits<double>::max())
{
    if (m_z_unten >= m_z_oben)
        throw Werkzeugfehler();
}

Werkzeugscheibe::~Werkzeugscheibe()
{
    delete m_begrenzung_unten;
    delete m_begrenzung_oben;
    delete m_werkzeug;
}

Fusspunkt Werkzeugscheibe::naechster_punkt(const double* P) const
{
    const double weit = std::numeric_limits<double>::max();
    const Fusspunkt S = m_werkzeug->naechster_punkt(P);
    // A foot on the tool's surface counts only strictly between the bounds; at a bound's height
    // the bound answers instead.
    const bool innen =
        (!m_begrenzung_unten || S.punkt[2] > m_z_unten) && (!m_begrenzung_oben || S.punkt[2] < m_z_oben);
    Fusspunkt B, T;
    double u = weit, v = weit;
    if (m_begrenzung_unten)
    {
        B = m_begrenzung_unten->naechster_punkt(P);
        // A bare rim takes over the normal of the tool's surface at its foot S.
        if (m_begrenzung_unten->ist_rand())
            for (int k = 0; k < 3; ++k)
                B.normale[k] = S.normale[k];
        u = std::fabs(B.abstand);
    }
    if (m_begrenzung_oben)
    {
        T = m_begrenzung_oben->naechster_punkt(P);
        if (m_begrenzung_oben->ist_rand())
            for (int k = 0; k < 3; ++k)
                T.normale[k] = S.normale[k];
        v = std::fabs(T.abstand);
    }
    const double s = std::fabs(S.abstand);
    if (innen && s <= u && s <= v)
    {
        // art records the winner: 0 for the surface, 1 for the lower bound, 2 for the upper.
        // randpunkt comes from the nearer bound, the upper one on a tie, and is the foot itself if
        // there is no bound.
        Fusspunkt r = S;
        r.art = 0;
        const double* rand = S.punkt;
        if (m_begrenzung_unten && u < v)
            rand = B.randpunkt;
        else if (m_begrenzung_oben)
            rand = T.randpunkt;
        for (int k = 0; k < 3; ++k)
            r.randpunkt[k] = rand[k];
        return r;
    }
    if (u < v)
    {
        B.art = 1;
        return B;
    }
    T.art = 2;
    return T;
}

double Werkzeugscheibe::radius(double z) const
{
    if ((m_begrenzung_unten && z <= m_z_unten) || (m_begrenzung_oben && z >= m_z_oben))
        return 0;
    return m_werkzeug->radius(z);
}

int Werkzeugscheibe::schnitt_gerade(const double*, const double*, double*) const
{
    intern::ausnahme("SweepDist::Werkzeugscheibe::schnitt_gerade",
                     "Werkzeugscheibe::schnitt_gerade is not implemented.");
}
} // namespace SweepDist
