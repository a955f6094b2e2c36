// The translations of a tool along a direction in the triangle's plane that
// meet the triangle. First and last contact each happen at a vertex (found
// with the tool's schnitt_gerade) or inside an edge (lambda_ein_aus); where
// the vertices lie across the line of travel through the tool's cut with the
// plane decides which are tried, in which order, and which edge is asked.
#include "DreieckEcken.h"
#include "sweepdist/prof/Dreieck.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Kante.h"
#include "sweepdist/prof/Vektor.h"
#include "sweepdist/prof/Werkzeug.h"

#include <cmath>

namespace prof
{
namespace
{
struct InEbene : intern::Eckentest
{
    const double* Q;

    InEbene(const Dreieck& d, const Werkzeug& w, const double* richtung, const double* schnitt)
        : Eckentest(d, w, richtung), Q(schnitt)
    {
    }

    // The edge joining a and b, swept in the triangle's plane.
    void kantenfrage(int a, int b, bool fuer_ein)
    {
        const Kante kante(dr.ecke[a], dr.ecke[b]);
        const int j = b == (a + 1) % 3 ? a : b;
        double te = 0, le = 0, ta = 0, la = 0;
        wz.lambda_ein_aus(kante, D, dr.normale, dr.ebenen_abstand, dr.kantennormale[j], dr.kantenabstand[j],
                          te, fuer_ein ? 0 : 1, le, ta, fuer_ein ? 1 : 0, la, Q);
        if (fuer_ein)
        {
            t_ein = te;
            ein_gefunden = true;
            ein_bei = -1;
        }
        else
        {
            t_aus = ta;
            aus_gefunden = true;
            aus_bei = -1;
        }
    }

    // An edge parallel to D: its front vertex is tested, and the back vertex
    // shares its contact, L earlier.
    int parallel(int p, int p2, int f, double* t)
    {
        double g[3];
        linearkombination(1, dr.ecke[p2], -1, dr.ecke[p], g);
        const double L = laenge(g) / laenge(D);
        const int vorn = skalarprodukt(g, D) > 0 ? p2 : p;
        const int hinten = vorn == p2 ? p : p2;
        auto vorn_testen = [&]
        {
            if (testen(vorn))
                return true;
            getestet[hinten] = true;
            res[hinten] = res[vorn];
            if (!bedeckt(vorn))
                return false;
            tt[hinten][0] = tt[vorn][0] - L;
            tt[hinten][1] = tt[vorn][1] - L;
            double W_ein[3], W_aus[3];
            beruehrung(vorn, 0, W_ein);
            beruehrung(vorn, 1, W_aus);
            zeichen(hinten, W_ein, W_aus);
            uebernehmen(hinten, false);
            return fertig();
        };
        auto pruefen = [&](int v) { return v == vorn ? vorn_testen() : testen(v); };

        const double s_vorn = s[vorn], s_f = s[f];
        if (s_vorn * s_f > 0)
        {
            const int naeher = std::fabs(s_vorn) < std::fabs(s_f) ? vorn : f;
            if (pruefen(naeher))
                return schreiben(t);
            if (!bedeckt(naeher))
                return 0;
            if (pruefen(naeher == vorn ? f : vorn))
                return schreiben(t);
        }
        else
        {
            if (pruefen(vorn) || pruefen(f))
                return schreiben(t);
        }
        if (!ein_gefunden)
            kantenfrage(f, hinten, true);
        if (!aus_gefunden)
            kantenfrage(f, vorn, false);
        return schreiben(t);
    }

    int allgemein(double* t)
    {
        int lo = 0, hi = 0;
        for (int j = 1; j < 3; ++j)
        {
            if (s[j] < s[lo])
                lo = j;
            if (s[j] > s[hi])
                hi = j;
        }
        const int mid = 3 - lo - hi;
        // Moving along D the tool meets the long edge (lo-hi) first when the
        // triangle lies ahead of it: the long side then decides the entry.
        const bool lang_zuerst = skalarprodukt(dr.kantennormale[(mid + 1) % 3], D) > 0;
        const bool qm_ist_ein = !lang_zuerst;
        auto qm_fehlt = [&] { return qm_ist_ein ? !ein_gefunden : !aus_gefunden; };
        auto ql_fehlt = [&] { return qm_ist_ein ? !aus_gefunden : !ein_gefunden; };
        auto qm_frage = [&](int a, int b) { kantenfrage(a, b, qm_ist_ein); };
        auto ql_frage = [&](int a, int b) { kantenfrage(a, b, !qm_ist_ein); };
        // The edge from mid along which the mid side's contact continues.
        auto mid_kante = [&]
        {
            const int a = qm_ist_ein ? a_ein[mid] : a_aus[mid];
            const int b = qm_ist_ein ? b_ein[mid] : b_aus[mid];
            if (a < 1 && b < 1)
                throw TranslationsFehler();
            return a > 0 ? (mid + 2) % 3 : (mid + 1) % 3;
        };

        if (s[hi] * s[lo] <= 0)
        {
            if (testen(mid))
                return schreiben(t);
            if (bedeckt(mid))
            {
                if (testen(lo) || testen(hi))
                    return schreiben(t);
                if (qm_fehlt())
                    qm_frage(mid, mid_kante());
                if (ql_fehlt())
                    ql_frage(lo, hi);
                return schreiben(t);
            }
            const int w = s[lo] * s[mid] > 0 ? lo : hi;
            const int u = w == lo ? hi : lo;
            if (testen(u))
                return schreiben(t);
            if (qm_fehlt())
                qm_frage(mid, u);
            if (ql_fehlt())
                ql_frage(u, w);
            return schreiben(t);
        }

        const int v = std::fabs(s[hi]) < std::fabs(s[lo]) ? hi : lo;
        const int x = v == lo ? hi : lo;
        if (testen(v))
            return schreiben(t);
        if (!bedeckt(v))
            return 0;
        if ((qm_ist_ein ? ein_bei : aus_bei) == v)
        {
            if (testen(x, true))
                return schreiben(t);
            ql_frage(v, x);
            return schreiben(t);
        }
        if (testen(mid))
            return schreiben(t);
        if (!bedeckt(mid))
        {
            if (qm_fehlt())
                qm_frage(v, mid);
            if (ql_fehlt())
                ql_frage(v, x);
            return schreiben(t);
        }
        if (qm_fehlt())
        {
            const int k = mid_kante();
            bool gefunden = false;
            if (k != v)
            {
                if (testen(k))
                    return schreiben(t);
                gefunden = !qm_fehlt();
            }
            if (!gefunden)
                qm_frage(mid, k);
        }
        if (ql_fehlt())
        {
            bool gefunden = false;
            if (!getestet[x])
            {
                if (testen(x))
                    return schreiben(t);
                gefunden = !ql_fehlt();
            }
            if (!gefunden)
                ql_frage(v, x);
        }
        return schreiben(t);
    }

    double s[3] = {};
};
} // namespace

int translation_in_ebene(const Dreieck& dr, const Werkzeug& wz, const double* D, double* t)
{
    double Q[3];
    if (wz.schnitt_ebene(dr.normale, dr.ebenen_abstand, Q) == 0)
        return 0;
    InEbene suche(dr, wz, D, Q);
    double q[3];
    kreuzprodukt(D, dr.normale, q);
    normieren(q);
    const double sq = skalarprodukt(Q, q);
    for (int j = 0; j < 3; ++j)
        suche.s[j] = skalarprodukt(dr.ecke[j], q) - sq;
    const double* s = suche.s;
    if (std::fabs(s[0] - s[1]) < 1e-9)
        return suche.parallel(0, 1, 2, t);
    if (std::fabs(s[0] - s[2]) < 1e-9)
        return suche.parallel(0, 2, 1, t);
    if (std::fabs(s[1] - s[2]) < 1e-9)
        return suche.parallel(1, 2, 0, t);
    return suche.allgemein(t);
}
} // namespace prof
