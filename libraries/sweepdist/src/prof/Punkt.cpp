/*
 * Answers distance, touch and cut queries for a single point against a tool. The world point is
 * first taken into the tool's frame through its Lage, the tool does the geometry there, and
 * directions or touch points are carried back to world coordinates. Contact intervals of a hollow
 * tool are left to intern::hohl_kontakte, with the point as the one corner.
 */
#include "sweepdist/prof/Punkt.h"

#include "HohlWeg.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Lage.h"
#include "sweepdist/prof/Vektor.h"
#include "sweepdist/prof/Werkzeug.h"

namespace prof
{
Punkt::Punkt(const double* p)
{
    for (int k = 0; k < 3; ++k)
        punkt[k] = p[k];
}

double punkt_abstand(const Lage& lage, const Werkzeug& werkzeug, const Punkt& punkt, double* dir)
{
    dir[0] = dir[1] = dir[2] = 0;
    double X[3];
    nach_lokal(lage, punkt.punkt, X);
    double dir_l[3] = {};
    double dist = 0;
    werkzeug.abstand_punkt(X, nullptr, nullptr, nullptr, nullptr, dir_l, &dist);
    // dir stays the zero vector when the point touches or lies inside the tool, so callers must
    // not expect a unit vector then.
    if (dist > 0)
        richtung_nach_welt(lage, dir_l, dir);
    return dist;
}

double punkt_tippunkt(const Lage& lage, Werkzeug& werkzeug, const Punkt& punkt, double* tp)
{
    tp[0] = tp[1] = tp[2] = 0;
    double X[3];
    nach_lokal(lage, punkt.punkt, X);
    double dir_l[3] = {};
    double dist = 0;
    werkzeug.tippunkt_punkt(X, nullptr, nullptr, nullptr, nullptr, dir_l, &dist);
    // The touch point is read from the tool's own member, so this has to follow the tippunkt_punkt
    // call; that is also why the tool is not const here.
    nach_welt(lage, werkzeug.tippunkt, tp);
    return dist;
}

double Punkt::abstand(const Lage& lage, const Werkzeug& werkzeug, double* dir)
{
    return punkt_abstand(lage, werkzeug, *this, dir);
}

double Punkt::tippunkt(const Lage& lage, Werkzeug& werkzeug, double* tp)
{
    return punkt_tippunkt(lage, werkzeug, *this, tp);
}

double Punkt::abstand_zu_punkt(const double* P) const
{
    double v[3];
    linearkombination(1, punkt, -1, P, v);
    return laenge(v);
}

// Only the point is transformed: D goes to the tool unchanged and so must already be in the tool's
// frame. Torus measures t along P - t * D, so a point at height 5 with D = (0, 0, 1) meets a solid
// from 0 to 2 for t from 3 to 5.
int Punkt::schnitt_translation(const Lage& lage, Werkzeug& werkzeug, const double* D, double* t)
{
    double X[3];
    nach_lokal(lage, punkt, X);
    const Punkt lokal(X);
    return werkzeug.schnitt_gerade(lokal, D, t);
}

int Punkt::innerhalb_teil(const HohlWerkzeugTeil& teil, const Motion& motion, double lambda)
{
    // A distance of exactly 0 counts as inside and gives 1.
    return teil.abstand_bei(lambda, motion, *this) > 0 ? -1 : 1;
}

namespace
{
// A point lies in the hole exactly while the inner tool contains it.
class PunktEinschluss final : public intern::Einschlussfrage
{
public:
    bool einschluss(const int*, double*) override { return true; }
};
} // namespace

// The hollow tool touches the point where the outer tool does and the inner
// one does not contain it.
int Punkt::kontakt_intervalle(const HohlWerkzeugTeil& aussen, const HohlWerkzeugTeil& innen,
                              const Motion& motion, int kapazitaet, double* ein, double* aus, double l0,
                              double l1)
{
    PunktEinschluss frage;
    const intern::Weg weg{aussen, innen, motion, *this, true, 0};
    const double* ecken[1] = {punkt};
    return intern::hohl_kontakte(weg, ecken, 1, kapazitaet, ein, aus, l0, l1, frage);
}
} // namespace prof
