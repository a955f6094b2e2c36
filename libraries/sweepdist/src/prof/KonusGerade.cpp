// The cones' line distance and touch point. Line and cone turn about the
// axis without changing their distance, so the line's deepest or nearest
// point X is chosen in the meridian half-plane, where the line's profile is
// a straight line (a line through the axis) or a hyperbola: its crossing
// with a rim bisector, its point nearest a rim corner, its tangent point
// parallel to the lateral line, or where it meets the axis; X is then
// evaluated like a point. A flat cone answers a line through its deepest
// segment with half its height.
#include "Meridian.h"
#include "Toleranz.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Kegelschnitt.h"
#include "sweepdist/prof/Konus.h"
#include "sweepdist/prof/Vektor.h"

#include <algorithm>
#include <cmath>

namespace prof
{
using intern::kAufFlaeche;

bool Konus::gerade_nah(const double* P, const double* D, const double* na, const double* nb, double* dir,
                       double* dist, double* tp) const
{
    const double zu = m_z_unten, zm = m_z_mitte, zo = m_z_oben, ru = m_r_unten, ro = m_r_oben;
    const double k = m_steigung, halb = m_hoehe / 2;
    setzen(dir, 0, 0, 0);
    auto bewerten = [&](const double* X)
    { return auswerten(X, D, na, nullptr, nb, nullptr, dir, dist, tp, true); };
    // The line's point at height h.
    auto auf_hoehe = [&](double h, double* X) { linearkombination(1, P, (h - P[2]) / D[2], D, X); };
    auto bei = [&](double h)
    {
        double X[3];
        auf_hoehe(h, X);
        return bewerten(X);
    };
    // A flat cone's line through the deepest segment, deepest at X.
    auto mitte = [&](const double* X)
    {
        *dist = -halb;
        if (tp)
            std::copy(X, X + 3, tp);
        return true;
    };

    const double dxy = laenge_xy(D);
    if (dxy < 1e-9)
    {
        const double L = laenge_xy(P);
        const double rw = m_links ? ro : ru;
        if (L > rw)
        {
            setzen(dir, P[0] / L, P[1] / L, 0);
            *dist = L - rw;
            if (tp)
                setzen(tp, rw * dir[0], rw * dir[1], m_links ? zo : zu);
            return na ? skalarprodukt(dir, na) >= 0 : true;
        }
        double X[3] = {P[0], P[1], zm};
        if (m_flach && L < m_r_treffpunkt + kAufFlaeche)
            return mitte(X);
        // Where the wide end's bisector has the line's radius.
        X[2] = m_links ? (L - m_halb_oben_abschnitt) / m_halb_oben_steigung
                       : (L - m_halb_unten_abschnitt) / m_halb_unten_steigung;
        return bewerten(X);
    }

    double C[3];
    const double M = intern::taille(P, D, C);
    const double N = laenge_xy(C), Q = C[2];
    if (N < 1e-9)
    {
        if (std::fabs(D[2]) < 1e-9)
            return bewerten(C);
        // The profile is the straight line through (Q, 0) and (ref, o).
        const double ref = h_ref();
        double X[3];
        auf_hoehe(ref, X);
        if (!m_flach && std::fabs(Q - ref) < kAufFlaeche)
        {
            *dist = m_links ? m_z_achse_oben - zo : zu - m_z_achse_unten;
            if (tp)
                setzen(tp, 0, 0, ref);
            return true;
        }
        const double o = laenge_xy(X);
        if (m_flach && o < m_r_treffpunkt + kAufFlaeche)
            return mitte(X);
        const double m = o / (ref - Q);
        double z_stern = ref;
        if (!(std::fabs(m - k) < 1e-9))
        {
            auto fuss = [&](double zr, double rr) { return ref + ((rr - o) * m + (zr - ref)) / (m * m + 1); };
            auto halbierende = [&](double abschnitt, double steigung)
            { return (o - ref * m - abschnitt) / (steigung - m); };
            if (m_flach ? k <= m : (m_links ? m >= k : m > k))
            {
                if (ru < (zu - ref) * m + o)
                    z_stern = fuss(zu, ru);
                else if (!m_flach && m_links && !(Q < m_z_achse_unten))
                    z_stern = Q;
                else
                    z_stern = halbierende(m_halb_unten_abschnitt, m_halb_unten_steigung);
            }
            else
            {
                if (ro < (zo - ref) * m + o)
                    z_stern = fuss(zo, ro);
                else if (!m_flach && !m_links && !(Q > m_z_achse_oben))
                    z_stern = Q;
                else
                    z_stern = halbierende(m_halb_oben_abschnitt, m_halb_oben_steigung);
            }
        }
        return bei(z_stern);
    }

    if (std::fabs(D[2]) < 1e-6 || (dxy / D[2]) * (dxy / D[2]) > 1e9)
    {
        // Nearly horizontal: the stretch from P to P + D.
        double PD[3];
        linearkombination(1, P, 1, D, PD);
        const double* X;
        if (tp && !m_flach)
            X = -1e-9 <= M && M <= 1.000000001 ? C : (laenge_xy(PD) < laenge_xy(P) ? PD : P);
        else
            X = -1e-9 < M && M < 1.000000001 ? C : (M < 0 ? P : PD);
        return bewerten(X);
    }

    const double K = (dxy / D[2]) * (dxy / D[2]);
    const double hyp[3] = {K, Q, N};
    auto unten_halb = [&]
    {
        double w[2];
        const int n = para_schnitt(hyp, m_halb_unten_steigung, m_halb_unten_abschnitt, w);
        if (n == 0)
            throw WerkzeugFehler();
        return n == 2 ? w[1] : w[0];
    };
    auto oben_halb = [&]
    {
        double w[2];
        if (para_schnitt(hyp, m_halb_oben_steigung, m_halb_oben_abschnitt, w) == 0)
            throw WerkzeugFehler();
        return w[0];
    };
    // Whether a flat cone's line passes through the deepest segment.
    auto mitte_durch = [&] { return m_flach && para_radius(hyp, zm) < m_r_treffpunkt + kAufFlaeche; };
    auto mitte_bei = [&]
    {
        double X[3];
        auf_hoehe(zm, X);
        return mitte(X);
    };

    // The tangent point T where the profile runs parallel to the lateral
    // line; where it lies beyond a rim the side of that rim is noted.
    enum Seite
    {
        Keine,
        Unten,
        Oben
    } seite = Keine;
    bool hat_T = false;
    double Tz = 0, Tr = 0;
    if (std::fabs(k) < 1e-9)
    {
        Tz = Q;
        Tr = N;
        hat_T = true;
    }
    else if (std::fabs(k) < std::sqrt(K))
    {
        Tz = k * N / (std::sqrt(1 - k * k / K) * K) + Q;
        Tr = para_radius(hyp, Tz);
        hat_T = true;
    }
    if (hat_T)
    {
        const double nz = m_mantel_normale[0], nr = m_mantel_normale[1];
        const double s = nz * Tz + nr * Tr + m_mantel_abstand;
        if (s <= 0)
        {
            const double u = m_mantel_richtung[0] * Tz + m_mantel_richtung[1] * Tr + m_rand_unten_abstand;
            const double v =
                m_mantel_richtung_neg[0] * Tz + m_mantel_richtung_neg[1] * Tr + m_rand_oben_abstand;
            if (u < 0)
                seite = Unten;
            else if (v < 0)
                seite = Oben;
            else
                return bei(Tz);
        }
        else if (Tz < zu)
            seite = Unten;
        else if (Tz > zo)
            seite = Oben;
        else
        {
            if (mitte_durch())
                return mitte_bei();
            if (Tr >= m_halb_unten_steigung * Tz + m_halb_unten_abschnitt &&
                Tr >= m_halb_oben_steigung * Tz + m_halb_oben_abschnitt)
                return bei(Tz);
            return bei(Tz > zm ? oben_halb() : unten_halb());
        }
    }

    const double fu = para_radius(hyp, zu), fo = para_radius(hyp, zo);
    if (fu > ru && fo > ro)
    {
        // Outside both rim circles: the point nearest a rim corner.
        const bool unten = seite == Unten || (seite == Keine && !m_links);
        const double ecke[2] = {unten ? zu : zo, unten ? ru : ro};
        double z = 0;
        para(ecke, hyp, &z);
        return bei(z);
    }
    if (mitte_durch())
        return mitte_bei();
    const double ze = fu <= ru ? zu : zo, re = fu <= ru ? fu : fo;
    return bei((ze - Q) * K / re <= k ? oben_halb() : unten_halb());
}

bool Konus::abstand_gerade(const double* P, const double* D, const double* na, const double* nb, double* dir,
                           double* dist) const
{
    return gerade_nah(P, D, na, nb, dir, dist, nullptr);
}

bool Konus::tippunkt_gerade(const double* P, const double* D, const double* na, const double* nb, double* dir,
                            double* dist)
{
    return gerade_nah(P, D, na, nb, dir, dist, tippunkt);
}
} // namespace prof
