/*
 * Answers distance, touch point, sweep and hollow-tool contact questions for a line segment.
 * Distance and touch point share kanten_suche, which tries the end points before the interior and
 * keeps in start_ende which end to try first. schnitt_translation works in the tool's frame and
 * settles entry and exit separately, from the end points if possible and otherwise from the
 * interior through lambda_ein_aus. For hollow tools, innerhalb_teil judges a single pose, while
 * kontakt_intervalle hands a KantenEinschluss to hohl_kontakte, which asks it whether the edge is
 * enclosed during a window.
 */
#include "sweepdist/prof/Kante.h"

#include "HohlWeg.h"
#include "SimplexFragen.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Kreisscheibe.h"
#include "sweepdist/prof/Lage.h"
#include "sweepdist/prof/Punkt.h"
#include "sweepdist/prof/Vektor.h"
#include "sweepdist/prof/Werkzeug.h"

#include <cstdio>

namespace prof
{
Kante::Kante(const double* a, const double* b) : start_ende(0)
{
    for (int k = 0; k < 3; ++k)
    {
        punkt_a[k] = a[k];
        punkt_b[k] = b[k];
        richtung[k] = b[k] - a[k];
    }
    betrag = laenge(richtung);
    // Refusing edges shorter than 1e-9 keeps richtung non-zero, which the divisions by its squared
    // length rely on.
    if (betrag < 1e-9)
        throw KantenFehler();
}

// Projects X onto the edge's line, giving 0 at punkt_a and 1 at punkt_b without clamping. For an
// edge from (0,0,0) to (4,0,0), the point (1,2,0) gives 4 / 16 = 0.25 and (6,0,0) gives 1.5.
double kanten_parameter(const Kante& kante, const double* X)
{
    double v[3];
    linearkombination(1, X, -1, kante.punkt_a, v);
    return skalarprodukt(v, kante.richtung) / skalarprodukt(kante.richtung, kante.richtung);
}

namespace
{
// The search of kante_abstand (Tippen false) and kante_tippunkt: an end
// point answers when the tool's nearest direction lies beyond it along the
// edge; the interior only when both ends point into it.
template <bool Tippen, class W>
double kanten_suche(const Lage& lage, W& werkzeug, const Kante& kante, double* aus, int& start)
{
    aus[0] = aus[1] = aus[2] = 0;
    double A[3], B[3], E[3];
    nach_lokal(lage, kante.punkt_a, A);
    nach_lokal(lage, kante.punkt_b, B);
    richtung_nach_lokal(lage, kante.richtung, E);
    int s_a = 0, s_b = 0;
    for (int versuch = 0; versuch < 2; ++versuch)
    {
        double d[3] = {}, dist = 0;
        const bool treffer =
            start == 1 ? intern::punkt_frage<Tippen>(werkzeug, B, E, &s_b, nullptr, nullptr, d, &dist)
                       : intern::punkt_frage<Tippen>(werkzeug, A, nullptr, nullptr, E, &s_a, d, &dist);
        if (treffer)
            return intern::antwort<Tippen>(lage, werkzeug, d, dist, aus);
        // A miss moves on to the other end. A hit leaves start at the end that answered, so the
        // next call begins there; after two misses it is back at its first value.
        start = 1 - start;
    }
    if (s_a == -1 && s_b == 1)
    {
        double d[3] = {}, dist = 0;
        if (intern::gerade_frage<Tippen>(werkzeug, A, E, nullptr, nullptr, d, &dist))
            return intern::antwort<Tippen>(lage, werkzeug, d, dist, aus);
        if constexpr (!Tippen)
            std::fprintf(stderr, "Stelle1\n");
        throw KantenFehler();
    }
    if constexpr (!Tippen)
        std::fprintf(stderr, "Stelle2\n");
    throw KantenFehler();
}
} // namespace

double kante_abstand(const Lage& lage, const Werkzeug& werkzeug, const Kante& kante, double* dir, int& start)
{
    return kanten_suche<false>(lage, werkzeug, kante, dir, start);
}

double kante_tippunkt(const Lage& lage, Werkzeug& werkzeug, const Kante& kante, double* tp, int& start)
{
    return kanten_suche<true>(lage, werkzeug, kante, tp, start);
}

double Kante::abstand(const Lage& lage, const Werkzeug& werkzeug, double* dir)
{
    return kante_abstand(lage, werkzeug, *this, dir, start_ende);
}

double Kante::tippunkt(const Lage& lage, Werkzeug& werkzeug, double* tp)
{
    return kante_tippunkt(lage, werkzeug, *this, tp, start_ende);
}

// Past an end, that end point gives the distance; otherwise the foot of the perpendicular does.
// For an edge from (0,0,0) to (4,0,0) and P = (7,4,0), c is 28 / 16 = 1.75, so punkt_b answers
// with 5.
double Kante::abstand_zu_punkt(const double* P) const
{
    double v[3];
    linearkombination(1, P, -1, punkt_a, v);
    const double c = skalarprodukt(v, richtung) / skalarprodukt(richtung, richtung);
    if (c < -1e-9)
        return laenge(v);
    if (c > 1.000000001)
    {
        linearkombination(1, P, -1, punkt_b, v);
        return laenge(v);
    }
    double F[3];
    linearkombination(1, punkt_a, c, richtung, F);
    linearkombination(1, F, -1, P, v);
    return laenge(v);
}

// Finds the range of t in which the tool, shifted by t * D, meets the edge. Returns 2 with the
// range in t, or 0 without contact. D is not transformed by lage, so it must already be given in
// the tool's frame.
int Kante::schnitt_translation(const Lage& lage, Werkzeug& werkzeug, const double* D, double* t)
{
    double A[3], B[3], s[3];
    nach_lokal(lage, punkt_a, A);
    nach_lokal(lage, punkt_b, B);
    linearkombination(1, B, -1, A, s);
    const double ls = laenge(s);
    if (ls < 1e-9)
        throw KantenFehler();

    double p[3];
    kreuzprodukt(D, s, p);
    const double lp = laenge(p);
    if (lp < 1e-9)
    {
        // Along the edge: the end point's interval grows by the edge's length
        // on the side the edge trails.
        if (werkzeug.schnitt_gerade(Punkt(A), D, t) == 0)
            return 0;
        // With D of length 2, an edge of length 6 and [1, 2] as the interval of a, k is 3 and the
        // result is [1, 5], or [-2, 2] if s runs against D.
        const double k = ls / laenge(D);
        if (skalarprodukt(D, s) > 0)
            t[1] += k;
        else
            t[0] -= k;
        return 2;
    }
    for (double& c : p)
        c /= lp;
    // p and w describe the plane the edge sweeps along D; a tool that does not cut it can't meet
    // the edge at any t.
    const double w = -skalarprodukt(A, p);
    double Q[3];
    if (werkzeug.schnitt_ebene(p, w, Q) == 0)
        return 0;

    double M[3], q[3], e[3];
    linearkombination(0.5, A, 0.5, B, M);
    kreuzprodukt(D, p, q);
    normieren(q);
    kreuzprodukt(s, p, e);
    normieren(e);
    // Positions across D are measured from the midpoint, so F and H are opposite numbers, and the
    // flip makes F the positive one. With F = 2 and H = -2, J = 3 puts Q past a, J = -3 past b,
    // and J = 0 level with the interior.
    double C = -skalarprodukt(M, q);
    double F = skalarprodukt(A, q) + C;
    double H = skalarprodukt(B, q) + C;
    if (F < 0)
    {
        for (double& c : q)
            c = -c;
        C = -C;
        F = -F;
        H = -H;
    }
    const double J = skalarprodukt(Q, q) + C;

    struct Wert
    {
        bool bekannt = false;
        double t = 0;
    } ein, aus;
    // An end point settles the entry (exit) when the edge leaves it outwards
    // at the tool's first (last) touch point; s points from a to b.
    auto ende = [&](const double* X, int vorzeichen)
    {
        double tt[2];
        if (werkzeug.schnitt_gerade(Punkt(X), D, tt) != 2)
            return false;
        double K[3];
        if (!ein.bekannt)
        {
            linearkombination(1, X, -tt[0], D, K);
            if (vorzeichen * werkzeug.seite(K, s, D, 1) >= 0)
                ein = {true, tt[0]};
        }
        if (!aus.bekannt)
        {
            linearkombination(1, X, -tt[1], D, K);
            if (vorzeichen * werkzeug.seite(K, s, D, -1) >= 0)
                aus = {true, tt[1]};
        }
        return true;
    };
    auto fertig = [&] { return ein.bekannt && aus.bekannt; };
    bool a_gesehen = false, b_gesehen = false;
    // If Q lies past an end, that end is the part of the edge nearest to it, so when it misses,
    // the rest misses too.
    if (F <= J)
    {
        a_gesehen = true;
        if (!ende(A, 1))
            return 0;
    }
    if (!fertig() && H >= J)
    {
        b_gesehen = true;
        if (!ende(B, -1))
            return 0;
    }
    // From here a miss does not end the search: either the other end has already hit, or Q's line
    // of travel crosses the edge itself.
    if (!fertig() && !a_gesehen)
        ende(A, 1);
    if (!fertig() && !b_gesehen)
        ende(B, -1);
    if (!fertig())
    {
        const Kante lokal(A, B);
        double lambda_ein = 0, lambda_aus = 0;
        werkzeug.lambda_ein_aus(lokal, D, p, w, e, -skalarprodukt(M, e), ein.t, ein.bekannt, lambda_ein,
                                aus.t, aus.bekannt, lambda_aus, Q);
    }
    t[0] = ein.t;
    t[1] = aus.t;
    return 2;
}

// Returns -1 without contact, 1 when the portion of the edge within the height band lies inside
// the part, and 0 otherwise. For an end beyond the band, the point where the edge crosses that
// band height is tested against the end radius instead.
int Kante::innerhalb_teil(const HohlWerkzeugTeil& teil, const Motion& motion, double lambda)
{
    if (teil.abstand_bei(lambda, motion, *this) > 0)
        return -1;
    const double zu = teil.unten();
    const double zo = teil.oben();
    const double ru = teil.radius_unten();
    const double ro = teil.radius_oben();
    Lage pose;
    motion.lage(lambda, pose);
    double A[3], B[3];
    nach_lokal(pose, punkt_a, A);
    nach_lokal(pose, punkt_b, B);
    const double za = A[2];
    const double zb = B[2];
    if ((za < zu && zb < zu) || (za > zo && zb > zo))
        throw HohlWerkzeugTeilFehler();

    auto innen = [&](const double* P)
    {
        Punkt punkt(P);
        return teil.abstand_bei(lambda, motion, punkt) <= 0;
    };
    // The horizontal distance from the axis where the edge crosses height h.
    auto kreuzung = [&](double h)
    {
        // za and zb differ wherever this is called, so the divisor is not zero: za = -1, zb = 3
        // and h = 0 give g = 0.25.
        const double g = (h - za) / (zb - za);
        double X[3];
        linearkombination(1 - g, A, g, B, X);
        return laenge_xy(X);
    };
    auto im_band = [&](double z) { return z >= zu && z <= zo; };
    if (za < zu && im_band(zb))
        return innen(punkt_b) && kreuzung(zu) <= ru ? 1 : 0;
    if (zb < zu && im_band(za))
        return innen(punkt_a) && kreuzung(zu) <= ru ? 1 : 0;
    if (za > zo && im_band(zb))
        return innen(punkt_b) && kreuzung(zo) <= ro ? 1 : 0;
    if (zb > zo && im_band(za))
        return innen(punkt_a) && kreuzung(zo) <= ro ? 1 : 0;
    if ((za < zu && zb > zo) || (zb < zu && za > zo))
        return kreuzung(zu) <= ru && kreuzung(zo) <= ro ? 1 : 0;
    if (im_band(za) && im_band(zb))
        return innen(punkt_a) && innen(punkt_b) ? 1 : 0;
    return 0;
}

namespace
{
// The edge lies in the hole while each end is inside the inner tool or has
// passed through the hole's opening at the band height it is beyond.
class KantenEinschluss final : public intern::Einschlussfrage
{
public:
    KantenEinschluss(const Motion& motion, const HohlWerkzeugTeil& innen, Kante& kante)
        : m_motion(motion), m_innen(innen), m_kante(kante), m_a(kante.punkt_a), m_b(kante.punkt_b),
          m_unten(innen.radius_unten(), innen.unten()), m_oben(innen.radius_oben(), innen.oben())
    {
    }

    bool einschluss(const int* zonen, double* fenster) override
    {
        using namespace intern;
        const int za = zonen[0];
        const int zb = zonen[1];
        if (za == zb && za != Innen)
            throw HohlWerkzeugTeilFehler();
        const Glied innen_a{&m_a, &m_innen, nullptr};
        const Glied innen_b{&m_b, &m_innen, nullptr};
        const Glied unten{&m_kante, nullptr, &m_unten};
        const Glied oben{&m_kante, nullptr, &m_oben};
        Glied g[2];
        if (za == Innen && zb == Innen)
        {
            g[0] = innen_a;
            g[1] = innen_b;
        }
        else if (za == Innen || zb == Innen)
        {
            g[0] = za == Innen ? innen_a : innen_b;
            g[1] = (za == Innen ? zb : za) == Unter ? unten : oben;
        }
        else
        {
            g[0] = unten;
            g[1] = oben;
        }
        // Both links narrow the window, and the first must last at least 1e-7. With a in the band
        // and b below it, a must be inside the inner tool while the edge meets the bottom disc.
        return kette(m_motion, g, 2, fenster, 1, false);
    }

private:
    const Motion& m_motion;
    const HohlWerkzeugTeil& m_innen;
    Kante& m_kante;
    Punkt m_a;
    Punkt m_b;
    Kreisscheibe m_unten;
    Kreisscheibe m_oben;
};
} // namespace

int Kante::kontakt_intervalle(const HohlWerkzeugTeil& aussen, const HohlWerkzeugTeil& innen,
                              const Motion& motion, int kapazitaet, double* ein, double* aus, double l0,
                              double l1)
{
    KantenEinschluss frage(motion, innen, *this);
    const intern::Weg weg{aussen, innen, motion, *this, true, 0};
    // This order decides which timeline feeds zonen[0] and zonen[1], which einschluss reads as the
    // zones of a and b.
    const double* ecken[2] = {punkt_a, punkt_b};
    return intern::hohl_kontakte(weg, ecken, 2, kapazitaet, ein, aus, l0, l1, frage);
}
} // namespace prof
