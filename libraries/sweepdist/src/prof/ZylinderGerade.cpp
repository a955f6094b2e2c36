// The cylinders' line distance and touch point. Line and cylinder turn
// about the axis without changing their distance, so the line's deepest or
// nearest point X is found in the meridian half-plane: where the line's
// profile (a straight line for a line through the axis, else a hyperbola)
// meets the rim bisector of the medial axis, comes nearest to a rim corner,
// or has its waist; X is then evaluated like a point.
#include "Meridian.h"
#include "Toleranz.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Kegelschnitt.h"
#include "sweepdist/prof/Vektor.h"
#include "sweepdist/prof/Zylinder.h"

#include <algorithm>
#include <cmath>

namespace prof
{
using intern::kAufFlaeche;

bool Zylinder::gerade_nah(const double* P, const double* D, const double* na, const double* nb, double* dir,
                          double* dist, double* tp) const
{
    const double R = m_radius, zu = m_z_unten, zm = m_z_mitte, zo = m_z_oben;
    const double rt = R - m_hoehe / 2;
    const double halb = m_hoehe / 2;
    setzen(dir, 0, 0, 0);
    auto bewerten = [&](const double* X)
    { return auswerten(X, na, nullptr, nb, nullptr, dir, dist, tp, true); };
    // The line's point at height h.
    auto auf_hoehe = [&](double h, double* X) { linearkombination(1, P, (h - P[2]) / D[2], D, X); };

    const double dxy = laenge_xy(D);
    if (dxy < 1e-9)
    {
        const double m = laenge_xy(P);
        if (m > (m_flach ? rt + kAufFlaeche : 1e-9))
        {
            setzen(dir, P[0] / m, P[1] / m, 0);
            *dist = m - R;
            if (tp)
            {
                const double f = m > R + kAufFlaeche ? R / m : 1;
                setzen(tp, f * P[0], f * P[1], zm);
            }
            return na ? skalarprodukt(dir, na) >= 0 : true;
        }
        *dist = m_flach ? -halb : -R;
        if (tp)
            setzen(tp, P[0], P[1], zm);
        return true;
    }

    double Q[3];
    const double l = intern::taille(P, D, Q);
    const double m = laenge_xy(Q);
    if (m < 1e-9)
    {
        if (std::fabs(D[2]) < 1e-9)
            return bewerten(Q);
        const bool mitte = m_flach ? std::fabs(zm - Q[2]) < kAufFlaeche
                                   : Q[2] > zu + R - kAufFlaeche && Q[2] < zo - R + kAufFlaeche;
        if (mitte)
        {
            *dist = m_flach ? -halb : -R;
            if (tp)
                setzen(tp, 0, 0, Q[2]);
            return true;
        }
        // The profile is the straight line through (Q.z, 0) and M, the
        // line's point at the middle height, with slope s towards the middle.
        double M[3];
        auf_hoehe(zm, M);
        const double u = laenge_xy(M);
        if (m_flach && u < rt + kAufFlaeche)
        {
            *dist = -halb;
            if (tp)
                std::copy(M, M + 3, tp);
            return true;
        }
        const double s = u / (zm - Q[2]);
        const double zc = s >= 0 ? zu : zo;
        const double sigma = s >= 0 ? halb_unten_steigung() : halb_oben_steigung();
        const double alpha = s >= 0 ? halb_unten_abschnitt() : halb_oben_abschnitt();
        const double z_stern = u + s * (zc - zm) > R ? zm + ((R - u) * s + (zc - zm)) / (s * s + 1)
                                                     : (u - s * zm - alpha) / (sigma - s);
        double X[3];
        auf_hoehe(z_stern, X);
        return bewerten(X);
    }

    if (std::fabs(D[2]) < 1e-6 || (dxy / D[2]) * (dxy / D[2]) > 1e9)
    {
        // Nearly horizontal: the stretch from P to P + D.
        double PD[3];
        linearkombination(1, P, 1, D, PD);
        const double* X;
        if (tp)
            X = -1e-9 <= l && l <= 1 + 1e-9 ? Q : (laenge_xy(P) <= laenge_xy(PD) ? P : PD);
        else
            X = -1e-9 < l && l < 1 + 1e-9 ? Q : (l < 0 ? P : PD);
        return bewerten(X);
    }

    const double k = (dxy / D[2]) * (dxy / D[2]);
    const double hyp[3] = {k, Q[2], m};
    auto ecke = [&](double zf)
    {
        const double rand[2] = {zf, R};
        double z = 0;
        para(rand, hyp, &z);
        return z;
    };
    auto unten_halb = [&]
    {
        double w[2];
        const int n = para_schnitt(hyp, halb_unten_steigung(), halb_unten_abschnitt(), w);
        if (n == 2)
            return w[1];
        if (n == 1)
            return w[0];
        throw WerkzeugFehler();
    };
    auto oben_halb = [&]
    {
        double w[2];
        if (para_schnitt(hyp, halb_oben_steigung(), halb_oben_abschnitt(), w) == 0)
            throw WerkzeugFehler();
        return w[0];
    };
    auto bei = [&](double z)
    {
        double X[3];
        auf_hoehe(z, X);
        return bewerten(X);
    };
    const double bu = zu + R - Q[2], bo = Q[2] - zo + R;

    if (!m_flach)
    {
        double z_stern;
        if (Q[2] < zu - kAufFlaeche)
            z_stern = para_radius(hyp, zu) > R ? ecke(zu) : unten_halb();
        else if (Q[2] > zo + kAufFlaeche)
            z_stern = para_radius(hyp, zo) > R ? ecke(zo) : oben_halb();
        else if (m > R || (m > bu && m > bo))
            z_stern = Q[2];
        else
            z_stern = Q[2] <= zm ? unten_halb() : oben_halb();
        return bei(z_stern);
    }

    // The flat cylinder: a line through the horizontal medial segment is
    // as deep as half the height; its touch point must lie on the stretch.
    auto mitte = [&](double zh)
    {
        *dist = -halb;
        if (tp)
        {
            const double tau = (zh - P[2]) / D[2];
            if (tau < 0 || tau > 1)
                throw WerkzeugFehler();
            linearkombination(1, P, tau, D, tp);
        }
        return true;
    };
    const bool mitte_durch = para_radius(hyp, zm) < rt + kAufFlaeche;
    auto unten = [&]
    {
        if (mitte_durch)
            return mitte(zm);
        const double z = unten_halb();
        return z < zm ? bei(z) : mitte(z);
    };
    auto oben = [&]
    {
        if (mitte_durch)
            return mitte(zm);
        const double z = oben_halb();
        return z > zm ? bei(z) : mitte(z);
    };
    if (Q[2] < zu - kAufFlaeche)
        return para_radius(hyp, zu) > R ? bei(ecke(zu)) : unten();
    if (Q[2] > zo + kAufFlaeche)
        return para_radius(hyp, zo) > R ? bei(ecke(zo)) : oben();
    if (m > R)
        return bei(Q[2]);
    if (mitte_durch)
        return mitte(zm);
    if (m > bu && m > bo)
        return bei(Q[2]);
    return Q[2] <= zm ? unten() : oben();
}

bool Zylinder::abstand_gerade(const double* P, const double* D, const double* na, const double* nb,
                              double* dir, double* dist) const
{
    return gerade_nah(P, D, na, nb, dir, dist, nullptr);
}

bool Zylinder::tippunkt_gerade(const double* P, const double* D, const double* na, const double* nb,
                               double* dir, double* dist)
{
    return gerade_nah(P, D, na, nb, dir, dist, tippunkt);
}
} // namespace prof
