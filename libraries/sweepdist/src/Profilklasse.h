#pragma once
// The classification of a point in a tool's meridian half-plane, shared by
// the point and line-point evaluations of the cylinders and cones: the
// distance, the profile direction and the touch point, or the answers
// without a direction (a fixed depth on the medial axis, a point on the
// axis segment of a tall cone's medial axis, a tie on a rim bisector); and
// the evaluation around it.
#include "Meridian.h"
#include "sweepdist/prof/Bereich.h"
#include "sweepdist/prof/Vektor.h"
#include "sweepdist/prof/Werkzeug.h"

namespace prof
{
namespace intern
{
struct Profilklasse
{
    enum Art
    {
        Richtung,
        Fest,
        Achse,
        RandUnten,
        RandOben
    } art;
    double dist;
    double dir[3];
    double T[3];
};

// A point P, or a point of a line (`gerade`), evaluated in P's meridian:
// P, na and nb turned there (nb of a line point only with na), classified
// by klassifizieren(r, z, P', gerade, k), the touch point (tp, when given)
// and the direction turned back, and the region rule of the query. A
// direction is tested by its signs against na and nb, a line point's
// against na alone (1e-8); a tie on a rim bisector by the fan tests with the
// flank slope s, or a line point's by the tie test of its region normal and
// face normal; the axis case by achse(m, na', sa, nb', sb, dir).
template <class Klassifizieren, class Achsfall>
bool im_meridian(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                 double* dist, double* tp, bool gerade, double s, Klassifizieren&& klassifizieren,
                 Achsfall&& achse)
{
    setzen(dir, 0, 0, 0);
    const Meridian m(P);
    double Pp[3];
    m.hin(P, Pp);
    const GedrehteNormalen normalen(m, na, nb, gerade);
    const double* a = normalen.a;
    const double* b = normalen.b;
    Profilklasse k;
    klassifizieren(laenge_xy(P), P[2], Pp, gerade, k);
    if (tp)
        m.zurueck(k.T, tp);
    *dist = k.dist;
    switch (k.art)
    {
    case Profilklasse::Fest:
        return true;
    case Profilklasse::Achse:
        return achse(m, a, sa, b, sb, dir);
    case Profilklasse::RandUnten:
    case Profilklasse::RandOben:
        if (gerade)
            return a && b ? bereich_ebene(a, b) : true;
        return k.art == Profilklasse::RandUnten ? bereich_kante_unten(s, a, sa, b, sb)
                                                : bereich_kante_oben(s, a, sa, b, sb);
    default:
        m.zurueck(k.dir, dir);
        if (gerade)
            return a ? skalarprodukt(k.dir, a) >= -1e-8 : true;
        return richtung_im_bereich(k.dir, a, sa, b, sb);
    }
}
} // namespace intern
} // namespace prof
