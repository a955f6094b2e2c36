// The cones' line cut and edge contact, on the double cone x^2 + y^2 =
// steigung^2 * (z - z_spitze)^2 cut to [z_unten, z_oben]: a left-hand cone
// is the part of the upper nappe, a right-hand one of the lower nappe, and
// every difference of the hands is that choice of nappe and of wide rim.
#include "KantenKontakt.h"
#include "Schnitte.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Kante.h"
#include "sweepdist/prof/Konus.h"
#include "sweepdist/prof/Polynom.h"
#include "sweepdist/prof/Punkt.h"
#include "sweepdist/prof/Vektor.h"

#include <algorithm>
#include <cmath>

namespace prof
{
int Konus::schnitt_gerade(const Punkt& punkt, const double* D, double* t) const
{
    const double* P = punkt.punkt;
    const double zu = m_z_unten, zo = m_z_oben, k2 = m_steigung * m_steigung;
    const double c = P[2] - m_z_spitze;
    // X(t) = P - t*D lies on the double cone where A*t^2 - 2*B*t + C = 0.
    const double A = D[0] * D[0] + D[1] * D[1] - k2 * D[2] * D[2];
    const double B = D[0] * P[0] + D[1] * P[1] - k2 * c * D[2];
    const double C = P[0] * P[0] + P[1] * P[1] - k2 * c * c;
    auto tz = [&](double z) { return (P[2] - z) / D[2]; };
    auto geordnet = [&](double a, double b)
    {
        t[0] = std::min(a, b);
        t[1] = std::max(a, b);
        return 2;
    };

    if (A > 1e-8 || A < -1e-8)
    {
        double w[2];
        const int n = quadsolve(A, -2 * B, C, w);
        const double koeff[3] = {C, -2 * B, A};
        for (int i = 0; i < n; ++i)
            w[i] = nullstelle_verbessern(2, koeff, w[i], 5);
        if (A > 1e-8)
        {
            // Flatter than the generators: one nappe twice or not at all.
            return intern::sehne_im_band(P, D, zu, zo, n, w, t);
        }
        // Steeper than the generators: each nappe once, inside beyond the
        // real nappe's crossing towards the wide face.
        if (n == 0)
            throw WerkzeugFehler();
        if (n == 1)
            return geordnet(tz(zu), tz(zo));
        const bool vorne = (D[2] >= 0) == m_links;
        double tr = vorne ? w[0] : w[1];
        const double zr = P[2] - D[2] * tr;
        if (m_links ? zr > zo : zr < zu)
            return 0;
        if (m_links ? zr < zu : zr > zo)
            tr = tz(m_links ? zu : zo);
        const double tw = tz(m_links ? zo : zu);
        t[0] = vorne ? tw : tr;
        t[1] = vorne ? tr : tw;
        return 2;
    }

    // Parallel to a generator.
    if (std::fabs(B) < 1e-8)
    {
        if (C < -1e-8)
            throw WerkzeugFehler();
        if (C > 1e-8)
            return 0;
        return geordnet(tz(zu), tz(zo)); // on the lateral surface through the apex
    }
    // One crossing. Worked out for a direction falling in z; a rising one
    // is the same line run backwards: D -> -D, t -> -t.
    const double sg = D[2] < 0 ? 1 : -1;
    const double Bs = sg * B, Dz = sg * D[2];
    const double t0 = C / (2 * Bs);
    const double z0 = P[2] - Dz * t0;
    auto tzs = [&](double z) { return (P[2] - z) / Dz; };
    double a, b;
    if (m_links)
    {
        if (Bs <= -1e-8 || z0 > zo)
            return 0;
        a = z0 < zu ? tzs(zu) : t0;
        b = tzs(zo);
    }
    else
    {
        if (Bs >= 1e-8 || z0 < zu)
            return 0;
        a = tzs(zu);
        b = z0 > zo ? tzs(zo) : t0;
    }
    t[0] = sg > 0 ? a : -b;
    t[1] = sg > 0 ? b : -a;
    return 2;
}

void Konus::lambda_ein_aus(const Kante& kante, const double* D, const double* n, double d, const double* e,
                           double f, double& t_ein, int skip_ein, double& lambda_ein, double& t_aus,
                           int skip_aus, double& lambda_aus, const double* schnittpunkt) const
{
    const double zu = m_z_unten, zo = m_z_oben, ru = m_r_unten, ro = m_r_oben, zs = m_z_spitze;
    const double k = m_steigung, k2 = k * k;
    double w[3] = {kante.richtung[0], kante.richtung[1], kante.richtung[2]};
    normieren(w);
    if (w[2] < 0)
        for (double& c : w)
            c = -c;
    const double F = w[0] * w[0] + w[1] * w[1] - k2 * w[2] * w[2];
    const double nxy = laenge_xy(n);

    // The two points where the plane crosses the rim circle at height zr.
    auto rand = [&](double zr, double rr, double* plus, double* minus)
    {
        const double mx = n[0] / nxy, my = n[1] / nxy;
        const double rho = (-d - n[2] * zr) / nxy;
        if (std::fabs(rho) > rr + 1e-9)
            throw WerkzeugFehler();
        const double cc = std::sqrt(std::max(rr * rr - rho * rho, 0.0));
        setzen(plus, rho * mx + cc * my, rho * my - cc * mx, zr);
        setzen(minus, rho * mx - cc * my, rho * my + cc * mx, zr);
    };

    double X1[3], X2[3], g1 = 0, g2 = 0;
    if (F < 1e-9)
    {
        // At least as steep as the generators: the crossings of the wide rim.
        rand(m_links ? zo : zu, m_links ? ro : ru, X1, X2);
        const double apex[3] = {0, 0, zs};
        if (F > -1e-9 && std::fabs(n[2] * zs + d) < 1e-9)
        {
            // The plane holds the generator along the edge: its middle stands
            // for it, with half its length as slack.
            double g[3];
            linearkombination(1, X1, -1, apex, g);
            normieren(g);
            const double W = (m_z_mitte - zs) / w[2];
            const double M[3] = {W * w[0], W * w[1], m_z_mitte};
            const double halb = std::sqrt((ro - ru) * (ro - ru) + (zo - zu) * (zo - zu)) * 0.5;
            if (std::fabs(std::fabs(skalarprodukt(g, w)) - 1) < 1e-9)
            {
                std::copy(M, M + 3, X1);
                g1 = halb;
            }
            else
            {
                std::copy(M, M + 3, X2);
                g2 = halb;
            }
        }
    }
    else
    {
        // Flatter: the silhouette generators of the direction w, from the apex.
        const double Fk = std::fabs(k) * std::sqrt(F), G = w[0] * w[0] + w[1] * w[1];
        const double T1[3] = {k2 * w[2] * w[0] + Fk * w[1], k2 * w[2] * w[1] - Fk * w[0], G};
        const double T2[3] = {k2 * w[2] * w[0] - Fk * w[1], k2 * w[2] * w[1] + Fk * w[0], G};
        const double S0[3] = {0, 0, zs};
        double P1u[3], P1o[3], P2u[3], P2o[3];
        linearkombination(1, S0, (zu - zs) / G, T1, P1u);
        linearkombination(1, S0, (zo - zs) / G, T1, P1o);
        linearkombination(1, S0, (zu - zs) / G, T2, P2u);
        linearkombination(1, S0, (zo - zs) / G, T2, P2o);
        const double a1 = skalarprodukt(n, P1u) + d, b1 = skalarprodukt(n, P1o) + d;
        const double a2 = skalarprodukt(n, P2u) + d, b2 = skalarprodukt(n, P2o) + d;
        auto sigma = [&](const double* X) { return w[0] * X[0] + w[1] * X[1] - k2 * w[2] * (X[2] - zs); };
        auto kreuzung = [](const double* Pu, const double* Po, double a, double b, double* X)
        {
            const double s = a / (a - b);
            linearkombination(1 - s, Pu, s, Po, X);
        };
        auto unten_gewaehlt = [&](double* X)
        {
            double minus[3];
            rand(zu, ru, X, minus);
            if (!(sigma(X) >= 0))
                std::copy(minus, minus + 3, X);
        };
        auto oben_gewaehlt = [&](double* X)
        {
            double minus[3];
            rand(zo, ro, X, minus);
            if (!(sigma(X) <= 0))
                std::copy(minus, minus + 3, X);
        };
        const bool quer1 = a1 * b1 <= 0, quer2 = a2 * b2 <= 0;
        if (quer1 && quer2)
        {
            kreuzung(P1u, P1o, a1, b1, X1);
            kreuzung(P2u, P2o, a2, b2, X2);
        }
        else if (nxy < 1e-9)
        {
            // A horizontal plane within the tolerance beyond a face has no
            // rim crossing: the generators' ends at that face.
            auto geklemmt = [](const double* Pu, const double* Po, double a, double b, double* X)
            {
                const double s = std::min(1.0, std::max(0.0, a / (a - b)));
                linearkombination(1 - s, Pu, s, Po, X);
            };
            geklemmt(P1u, P1o, a1, b1, X1);
            geklemmt(P2u, P2o, a2, b2, X2);
        }
        else if ((a1 > 1e-9 && b1 > 1e-9 && a2 > 1e-9 && b2 > 1e-9) ||
                 (a1 < -1e-9 && b1 < -1e-9 && a2 < -1e-9 && b2 < -1e-9))
        {
            const double sq = sigma(schnittpunkt);
            const bool unten = m_links ? sq > 0 : sq >= 0;
            rand(unten ? zu : zo, unten ? ru : ro, X1, X2);
        }
        else if (quer1 || quer2)
        {
            if (quer1)
                kreuzung(P1u, P1o, a1, b1, X1);
            else
                kreuzung(P2u, P2o, a2, b2, X1);
            if (b1 * b2 > 0)
                unten_gewaehlt(X2);
            else
                oben_gewaehlt(X2);
        }
        else
        {
            // Each generator on one side, the two on different sides; also
            // where a plane touches a generator at a face height, which
            // joins this case continuously.
            unten_gewaehlt(X1);
            oben_gewaehlt(X2);
        }
    }
    intern::ein_aus_setzen(kante, D, e, f, X1, X2, g1, g2, t_ein, skip_ein, lambda_ein, t_aus, skip_aus,
                           lambda_aus);
}
} // namespace prof
