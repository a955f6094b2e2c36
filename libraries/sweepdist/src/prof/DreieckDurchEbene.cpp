// The translations of a tool along a direction that crosses the triangle's
// plane and meet the triangle. The tool's cut with the plane grows from its
// first extreme set and shrinks to its last; where such a set lands outside
// the triangle, the contact lies on the edge or at the vertex beyond which
// it landed, found with the vertex tests and edge queries of the in-plane
// sweep, in the plane through that edge parallel to D. The last-contact
// search reuses the first one's vertex tests and edge results.
#include "DreieckEcken.h"
#include "sweepdist/prof/Dreieck.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Kante.h"
#include "sweepdist/prof/Vektor.h"
#include "sweepdist/prof/Werkzeug.h"

#include <cmath>
#include <initializer_list>

namespace prof
{
namespace
{
// The plane through edge j parallel to D, and the edge's line in it.
struct Reiseebene
{
    double w[3];
    double w_abstand;
    double k[3];
    double k_abstand;
    double u[3];
    double P[3];
};

enum Ausgang
{
    Weiter,
    Keiner,
    Fertig
};

struct DurchEbene : intern::Eckentest
{
    bool hat_kante[3] = {false, false, false};
    double kante_aus[3] = {};

    using Eckentest::Eckentest;

    void geometrie(int j, Reiseebene& r) const
    {
        const double* e = dr.kantenvektor[j];
        kreuzprodukt(e, D, r.w);
        if (laenge(r.w) < 1e-9)
            throw TranslationsFehler();
        normieren(r.w);
        r.w_abstand = -skalarprodukt(dr.ecke[j], r.w);
        kreuzprodukt(r.w, e, r.k);
        normieren(r.k);
        r.k_abstand = -skalarprodukt(dr.ecke[j], r.k);
        kreuzprodukt(r.w, D, r.u);
        normieren(r.u);
    }

    // Cuts the travel plane of edge j; false when it misses the tool.
    bool schneiden(int j, Reiseebene& r) const
    {
        geometrie(j, r);
        return wz.schnitt_ebene(r.w, r.w_abstand, r.P) != 0;
    }

    double seitlich(const Reiseebene& r, int v) const
    {
        return skalarprodukt(r.u, dr.ecke[v]) - skalarprodukt(r.P, r.u);
    }

    // The entry on edge e; the exit is preset where an end point shows it,
    // and both are kept for the last-contact search.
    void frage_ein(int e, const double* Q)
    {
        Reiseebene r;
        geometrie(e, r);
        const int f = (e + 1) % 3;
        const Kante kante(dr.ecke[e], dr.ecke[f]);
        double te = 0, le = 0, ta = 0, la = 0;
        int skip_aus = 0;
        if (bedeckt(e) && a_aus[e] >= 0)
        {
            ta = tt[e][1];
            skip_aus = 1;
        }
        else if (bedeckt(f) && b_aus[f] >= 0)
        {
            ta = tt[f][1];
            skip_aus = 1;
        }
        wz.lambda_ein_aus(kante, D, r.w, r.w_abstand, r.k, r.k_abstand, te, 0, le, ta, skip_aus, la, Q);
        hat_kante[e] = true;
        kante_aus[e] = ta;
        t_ein = te;
        ein_gefunden = true;
        ein_bei = -1;
    }

    void frage_aus(int e, const double* Q)
    {
        if (!hat_kante[e])
        {
            Reiseebene r;
            geometrie(e, r);
            const Kante kante(dr.ecke[e], dr.ecke[(e + 1) % 3]);
            double te = 0, le = 0, la = 0;
            wz.lambda_ein_aus(kante, D, r.w, r.w_abstand, r.k, r.k_abstand, te, 1, le, kante_aus[e], 0, la,
                              Q);
            hat_kante[e] = true;
        }
        t_aus = kante_aus[e];
        aus_gefunden = true;
        aus_bei = -1;
    }

    // The edge joining a and x (x a neighbour of a).
    static int verbindung(int a, int x) { return x == (a + 1) % 3 ? a : (a + 2) % 3; }

    // g: the edge test values of the extreme point that missed the triangle.
    Ausgang erste(const double* g)
    {
        int c = 0;
        for (int j = 0; j < 3; ++j)
            c += g[j] < 0;
        if (c == 0 || c == 3)
            throw TranslationsFehler();
        if (c == 1)
        {
            const int j = g[0] < 0 ? 0 : (g[1] < 0 ? 1 : 2);
            const int j1 = (j + 1) % 3;
            Reiseebene r;
            if (!schneiden(j, r))
                return Keiner;
            const double sj = seitlich(r, j), sj1 = seitlich(r, j1);
            if (sj * sj1 > 0)
            {
                const int v = std::fabs(sj1) < std::fabs(sj) ? j1 : j;
                if (testen(v))
                    return Fertig;
                if (!bedeckt(v))
                    return Keiner;
                if (!ein_gefunden && testen(v == j ? j1 : j))
                    return Fertig;
            }
            else
            {
                if (testen(j))
                    return Fertig;
                if (!ein_gefunden && testen(j1))
                    return Fertig;
            }
            if (!ein_gefunden)
                frage_ein(j, r.P);
            return Weiter;
        }

        const int j = g[0] >= 0 ? 0 : (g[1] >= 0 ? 1 : 2);
        const int a = (j + 2) % 3;
        if (testen(a))
            return Fertig;
        if (bedeckt(a))
        {
            // A sign of 0 counts as pointing out here.
            if (a_ein[a] < 0 && b_ein[a] < 0)
                throw TranslationsFehler();
            const int x = a_ein[a] > 0 ? (a + 2) % 3 : (a + 1) % 3;
            if (testen(x))
                return Fertig;
            if (!ein_gefunden)
            {
                double W[3];
                beruehrung(a, 0, W);
                frage_ein(verbindung(a, x), W);
            }
            return Weiter;
        }
        Reiseebene r;
        if (!schneiden(a, r))
            return Keiner;
        const double sa = seitlich(r, a), sa1 = seitlich(r, (a + 1) % 3);
        int e = a, x = (a + 1) % 3;
        bool kreuzt;
        if (sa * sa1 <= 0)
            kreuzt = true;
        else if (std::fabs(sa) < std::fabs(sa1))
        {
            e = x = (a + 2) % 3;
            if (!schneiden(e, r))
                return Keiner;
            const double s2 = seitlich(r, e), sa2 = seitlich(r, a);
            kreuzt = s2 * sa2 <= 0;
            if (!kreuzt && std::fabs(sa2) < std::fabs(s2))
                return Keiner;
        }
        else
            kreuzt = false;
        if (testen(x))
            return Fertig;
        if (!kreuzt && !bedeckt(x))
            return Keiner;
        if (!ein_gefunden)
            frage_ein(e, r.P);
        return Weiter;
    }

    // The same from the last extreme set; where the first search gives up,
    // a contact has been found and this one throws instead.
    Ausgang letzte(const double* h)
    {
        int c = 0;
        for (int j = 0; j < 3; ++j)
            c += h[j] < 0;
        if (c == 0 || c == 3)
            throw TranslationsFehler();
        if (c == 1)
        {
            const int j = h[0] < 0 ? 0 : (h[1] < 0 ? 1 : 2);
            const int j1 = (j + 1) % 3;
            Reiseebene r;
            if (!schneiden(j, r))
                throw TranslationsFehler();
            const double sj = seitlich(r, j), sj1 = seitlich(r, j1);
            int erst = j, dann = j1;
            if (sj * sj1 > 0 && std::fabs(sj1) < std::fabs(sj))
            {
                erst = j1;
                dann = j;
            }
            if (testen(erst))
                return Fertig;
            if (sj * sj1 > 0 && !bedeckt(erst))
                throw TranslationsFehler();
            if (aus_gefunden)
                return Weiter;
            if (testen(dann))
                return Fertig;
            if (!aus_gefunden)
                frage_aus(j, r.P);
            return Weiter;
        }

        const int j = h[0] >= 0 ? 0 : (h[1] >= 0 ? 1 : 2);
        const int a = (j + 2) % 3;
        if (testen(a))
            return Fertig;
        if (bedeckt(a))
        {
            if (aus_gefunden)
                return Weiter;
            if (a_aus[a] < 0 && b_aus[a] < 0)
                throw TranslationsFehler();
            const int x = a_aus[a] > 0 ? (a + 2) % 3 : (a + 1) % 3;
            if (testen(x))
                return Fertig;
            if (!aus_gefunden)
            {
                double W[3];
                beruehrung(a, 1, W);
                frage_aus(verbindung(a, x), W);
            }
            return Weiter;
        }
        Reiseebene r;
        if (!schneiden(a, r))
            throw TranslationsFehler();
        int e = a, x = (a + 1) % 3;
        double s_e0 = seitlich(r, a), s_e1 = seitlich(r, x);
        bool gedreht = false;
        double sa = s_e0, s2 = 0;
        if (s_e0 * s_e1 > 0 && std::fabs(s_e0) < std::fabs(s_e1))
        {
            e = x = (a + 2) % 3;
            if (!schneiden(e, r))
                throw TranslationsFehler();
            gedreht = true;
            s2 = s_e0 = seitlich(r, e);
            sa = s_e1 = seitlich(r, a);
        }
        if (s_e0 * s_e1 <= 0)
        {
            if (testen(x))
                return Fertig;
        }
        else
        {
            if (gedreht && std::fabs(sa) < std::fabs(s2))
                throw TranslationsFehler();
            if (testen(x))
                return Fertig;
            if (!bedeckt(x))
                throw TranslationsFehler();
        }
        if (!aus_gefunden)
            frage_aus(e, r.P);
        return Weiter;
    }
};

// Moves the set by T*D and projects it into the plane.
void in_ebene(const Dreieck& dr, const double* D, double T, Extremum& ext)
{
    for (double* X : {ext.p, ext.q})
    {
        linearkombination(1, X, T, D, X);
        const double h = skalarprodukt(X, dr.normale) + dr.ebenen_abstand;
        linearkombination(1, X, -h, dr.normale, X);
    }
}
} // namespace

int translation_durch_ebene(const Dreieck& dr, const Werkzeug& wz, const double* D, double* t)
{
    Extremum plus{}, minus{};
    wz.extrempunkte(dr.normale, dr.ebenen_abstand, plus, minus);
    const double dn = skalarprodukt(dr.normale, D);
    const double T_plus = -(skalarprodukt(plus.p, dr.normale) + dr.ebenen_abstand) / dn;
    const double T_minus = -(skalarprodukt(minus.p, dr.normale) + dr.ebenen_abstand) / dn;
    const bool plus_zuerst = T_plus <= T_minus;
    Extremum lo = plus_zuerst ? plus : minus;
    Extremum hi = plus_zuerst ? minus : plus;
    const double T_lo = plus_zuerst ? T_plus : T_minus;
    const double T_hi = plus_zuerst ? T_minus : T_plus;
    if (t[0] > T_hi || T_lo > t[1])
        return 0;
    in_ebene(dr, D, T_lo, lo);
    in_ebene(dr, D, T_hi, hi);

    DurchEbene suche(dr, wz, D);
    suche.t_ein = T_lo;
    suche.ein_gefunden = dr.beruehrt_extremum(lo);
    suche.t_aus = T_hi;
    suche.aus_gefunden = dr.beruehrt_extremum(hi);
    if (suche.fertig())
        return suche.schreiben(t);
    if (!suche.ein_gefunden)
    {
        const double g[3] = {dr.kantentest(0, lo.p), dr.kantentest(1, lo.p), dr.kantentest(2, lo.p)};
        const Ausgang a = suche.erste(g);
        if (a == Keiner)
            return 0;
        if (a == Fertig)
            return suche.schreiben(t);
    }
    if (!suche.ein_gefunden)
        throw TranslationsFehler();
    if (!suche.aus_gefunden)
    {
        const double h[3] = {dr.kantentest(0, hi.p), dr.kantentest(1, hi.p), dr.kantentest(2, hi.p)};
        suche.letzte(h);
    }
    return suche.schreiben(t);
}
} // namespace prof
