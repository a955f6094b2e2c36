// The torus's line distance, line cut and edge contact. The line distance
// is the line's distance from the core disc less the tube radius: a line
// meeting the disc is as deep as the tube; otherwise its point nearest the
// tube's centre circle decides, found on the line's profile in the meridian
// half-plane. The line cut intersects the tube surface through a quartic in
// units of R about a reference point near the tool, polishing only the two
// outer roots; a line through both faces within the core radius needs none.
// The edge contact takes the support points of the swept plane's section:
// on a disc for a horizontal plane, on the meridian trace for a horizontal
// edge, and else where the tube's normal lies in the plane across the edge.
#include "KantenKontakt.h"
#include "Meridian.h"
#include "Schnitte.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Kante.h"
#include "sweepdist/prof/Kegelschnitt.h"
#include "sweepdist/prof/Polynom.h"
#include "sweepdist/prof/Punkt.h"
#include "sweepdist/prof/Torus.h"
#include "sweepdist/prof/Vektor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace prof
{
bool Torus::gerade_nah(const double* P, const double* D, const double* na, double* dir, double* dist,
                       double* tp) const
{
    const double R = m_ringradius, r = m_radius, zm = m_z_mitte;
    setzen(dir, 0, 0, 0);
    auto zur_seite = [&] { return na ? skalarprodukt(dir, na) >= 0 : true; };
    // dir holds the vector from the core disc to the line, of length e.
    auto abschluss = [&](double e)
    {
        *dist = e - r;
        if (e < 1e-9)
            return true;
        for (int k = 0; k < 3; ++k)
            dir[k] /= e;
        return zur_seite();
    };
    const double h = laenge_xy(D);
    if (h < 1e-9)
    {
        const double q = laenge_xy(P);
        if (tp)
        {
            const double f = q > R + r ? (R + r) / q : 1;
            setzen(tp, f * P[0], f * P[1], zm);
        }
        if (q <= R)
        {
            *dist = -r;
            return true;
        }
        setzen(dir, P[0] / q, P[1] / q, 0);
        *dist = q - R - r;
        return zur_seite();
    }

    const double t0 = -skalarprodukt_2d(P, D) / skalarprodukt_2d(D, D);
    double F[3];
    linearkombination(1, P, t0, D, F);
    const double m = laenge_xy(F);
    if (m < 1e-9)
    {
        if (std::fabs(D[2]) < 1e-9)
        {
            // Horizontal through the axis: over the core disc at its height.
            if (tp)
            {
                double PD[3];
                linearkombination(1, P, 1, D, PD);
                if (-1e-9 <= t0 && t0 <= 1 + 1e-9)
                    setzen(tp, 0, 0, klemmen(P[2]));
                else if (laenge_xy(P) <= R + 1e-9)
                    setzen(tp, P[0], P[1], klemmen(P[2]));
                else if (laenge_xy(PD) > R + 1e-9)
                    throw WerkzeugFehler();
                else
                    setzen(tp, PD[0], PD[1], klemmen(PD[2]));
            }
            if (P[2] > zm + 1e-9)
            {
                dir[2] = 1;
                *dist = P[2] - zm - r;
            }
            else if (P[2] < zm - 1e-9)
            {
                dir[2] = -1;
                *dist = zm - P[2] - r;
            }
            else
            {
                *dist = -r;
                return true;
            }
            return zur_seite();
        }
        double G[3];
        linearkombination(1, P, (zm - P[2]) / D[2], D, G);
        const double g = laenge_xy(G);
        if (g <= R)
        {
            *dist = -r;
            if (tp)
                std::copy(G, G + 3, tp);
            return true;
        }
        const double K[3] = {R * G[0] / g, R * G[1] / g, zm};
        double L[3];
        linearkombination(1, P, (skalarprodukt(K, D) - skalarprodukt(P, D)) / skalarprodukt(D, D), D, L);
        linearkombination(1, L, -1, K, dir);
        const double e = laenge(dir);
        if (tp)
        {
            if (e - r <= 0)
                std::copy(L, L + 3, tp);
            else
                linearkombination(1, K, r / e, dir, tp);
        }
        return abschluss(e);
    }

    if (std::fabs(D[2]) < 1e-6 || (h / D[2]) * (h / D[2]) > 1e9)
    {
        // Nearly horizontal: the stretch from P to P + D.
        double X[3];
        intern::strecken_punkt(P, D, t0, F, X);
        return abschluss(vom_kern(X, dir, tp));
    }

    const double k = (h / D[2]) * (h / D[2]);
    const double hyp[3] = {k, F[2], m};
    if (para_radius(hyp, zm) <= R)
    {
        *dist = -r;
        if (tp)
            linearkombination(1, P, (zm - P[2]) / D[2], D, tp);
        return true;
    }
    const double kreis[2] = {zm, R};
    double zs = 0;
    *dist = para(kreis, hyp, &zs) - r;
    double S[3];
    linearkombination(1, P, (zs - P[2]) / D[2], D, S);
    const double s = laenge_xy(S);
    setzen(dir, (1 - R / s) * S[0], (1 - R / s) * S[1], S[2] - zm);
    const double e = laenge(dir);
    if (e < 1e-9)
    {
        if (tp)
            std::copy(S, S + 3, tp);
        return true;
    }
    for (int k = 0; k < 3; ++k)
        dir[k] /= e;
    if (tp)
    {
        if (*dist < 0)
            std::copy(S, S + 3, tp);
        else
            linearkombination(1, S, -*dist, dir, tp);
    }
    return zur_seite();
}

bool Torus::abstand_gerade(const double* P, const double* D, const double* na, const double*, double* dir,
                           double* dist) const
{
    return gerade_nah(P, D, na, dir, dist, nullptr);
}

bool Torus::tippunkt_gerade(const double* P, const double* D, const double* na, const double*, double* dir,
                            double* dist)
{
    return gerade_nah(P, D, na, dir, dist, tippunkt);
}

int Torus::schnitt_gerade(const Punkt& punkt, const double* D, double* t) const
{
    const double* P = punkt.punkt;
    const double R = m_ringradius, r = m_radius, z0 = m_z_unten, zm = m_z_mitte, z1 = m_z_oben;
    auto geordnet = [&](double a, double b)
    {
        t[0] = std::min(a, b);
        t[1] = std::max(a, b);
        return 2;
    };
    auto zwei = [&](int n, const double* w)
    {
        if (n == 0)
            return 0;
        t[0] = w[0];
        t[1] = n == 2 ? w[1] : w[0];
        return 2;
    };

    if (laenge_xy(D) < 1e-9)
    {
        // The solid's vertical extent at P's distance from the axis.
        const double q = laenge_xy(P);
        double unten = z0, oben = z1;
        if (q > R + r)
            return 0;
        if (q > R)
        {
            const double w = std::sqrt(std::max(0.0, r * r - (q - R) * (q - R)));
            unten = zm - w;
            oben = zm + w;
        }
        return geordnet((P[2] - oben) / D[2], (P[2] - unten) / D[2]);
    }
    if (std::fabs(D[2]) < 1e-9)
    {
        if (P[2] < z0 || P[2] > z1)
            return 0;
        const double h = P[2] - zm;
        const double rho = R + std::sqrt(std::max(0.0, r * r - h * h));
        double w[2];
        const int n = quadsolve(skalarprodukt_2d(D, D), -2 * skalarprodukt_2d(P, D),
                                skalarprodukt_2d(P, P) - rho * rho, w);
        return zwei(n, w);
    }

    // The line's point F nearest the axis, and its crossings of the face heights.
    const double o = skalarprodukt_2d(P, D) / skalarprodukt_2d(D, D);
    double F[3];
    linearkombination(1, P, -o, D, F);
    if (laenge_xy(F) > R + r + 1e-9)
        return 0;
    const double tb = (P[2] - z0) / D[2], ta = (P[2] - z1) / D[2];
    double B0[3], B1[3];
    linearkombination(1, P, -tb, D, B0);
    linearkombination(1, P, -ta, D, B1);
    const double w0 = laenge_xy(B0), w1 = laenge_xy(B1);
    if ((F[2] < z0 && w0 > R + r + 1e-9) || (F[2] > z1 && w1 > R + r + 1e-9))
        return 0;
    const bool b0_zuerst = tb <= ta;
    double a = b0_zuerst ? tb : ta, b = b0_zuerst ? ta : tb;
    const double* Q1 = b0_zuerst ? B0 : B1;
    const double* Q2 = b0_zuerst ? B1 : B0;
    const double wa = b0_zuerst ? w0 : w1, wb = b0_zuerst ? w1 : w0;
    if (wa < R + 1e-9 && wb < R + 1e-9)
        return geordnet(a, b);

    if (R < 1e-9)
    {
        // A core disc this small is a point: the ball about it.
        const double q[3] = {P[0], P[1], P[2] - zm};
        double w[2];
        const int n =
            quadsolve(skalarprodukt(D, D), -2 * skalarprodukt(D, q), skalarprodukt(q, q) - r * r, w);
        return zwei(n, w);
    }

    // The reference point: the approach to the axis within the height range,
    // else the face crossing next to it when it lies near that face.
    double o_ref;
    const double* O = intern::bezugspunkt(F, o, z0, z1, Q1, a, Q2, b, r / 4, o_ref);
    const double rp = r / R;
    const double Oh[3] = {O[0] / R, O[1] / R, (O[2] - zm) / R};
    const double kappa = laenge(D) / R;
    const double V[3] = {D[0] / R / kappa, D[1] / R / kappa, D[2] / R / kappa};
    const double A = skalarprodukt(V, V), Bv = skalarprodukt(Oh, V), C = skalarprodukt(Oh, Oh);
    const double Axy = skalarprodukt_2d(V, V), Bxy = skalarprodukt_2d(Oh, V), Cxy = skalarprodukt_2d(Oh, Oh);
    const double L = C + 1 - rp * rp;
    const double koeff[5] = {L * L - 4 * Cxy, -4 * Bv * L + 8 * Bxy, 2 * A * L + 4 * Bv * Bv - 4 * Axy,
                             -4 * A * Bv, A * A};
    double x[4];
    const int n = quartsolve(koeff[4], koeff[3], koeff[2], koeff[1], koeff[0], x);
    const bool a_innen = wa / R < 1 + 1e-9, b_innen = wb / R < 1 + 1e-9;
    if (n == 0)
    {
        if (a_innen || b_innen)
        {
            std::fprintf(stderr, "erforderliche Loesung anscheinend nicht vorhanden!");
            throw WerkzeugFehler();
        }
        return 0;
    }
    const double klein = nullstelle_verbessern(4, koeff, x[0], 1);
    const double gross = nullstelle_verbessern(4, koeff, x[n - 1], 1);
    if (!a_innen)
        a = klein / kappa + o_ref;
    if (a_innen || !b_innen)
        b = gross / kappa + o_ref;
    return geordnet(a, b);
}

void Torus::lambda_ein_aus(const Kante& kante, const double* D, const double* n, double d, const double* e,
                           double f, double& t_ein, int skip_ein, double& lambda_ein, double& t_aus,
                           int skip_aus, double& lambda_aus, const double* schnittpunkt) const
{
    const double R = m_ringradius, r = m_radius, z0 = m_z_unten, zm = m_z_mitte, z1 = m_z_oben;
    double E1[3], E2[3], w1 = 0, w2 = 0;
    const double c = laenge_xy(n);
    if (c < 1e-9)
    {
        // A horizontal plane cuts a disc.
        const double zq = schnittpunkt[2], h = zq - zm;
        const double rho = R + std::sqrt(std::max(0.0, r * r - h * h));
        double eh[2] = {e[0], e[1]};
        normieren_2d(eh);
        setzen(E1, rho * eh[0], rho * eh[1], zq);
        setzen(E2, -rho * eh[0], -rho * eh[1], zq);
    }
    else if (std::fabs(kante.richtung[2]) < 1e-9)
    {
        // A horizontal edge: the section's ends on its trace in the meridian
        // of n, the line c * s + n.z * z + d = 0 of the (s, z) plane, run at
        // unit speed along (-n.z, c) upwards from the bottom height.
        const double s0 = (-d - z0 * n[2]) / c, s1 = (-d - z1 * n[2]) / c;
        auto punkt = [&](double s, double z, double* out) { setzen(out, s * n[0] / c, s * n[1] / c, z); };
        auto flaeche = [&](double s, double z, double* out, double& w)
        {
            punkt(s, z, out);
            w = std::sqrt(std::max(0.0, R * R - s * s));
        };
        // The trace's crossings of the tube circle on the side of s, lower
        // first, from the foot of the circle's centre on the trace (the
        // same roots as counted from the bottom height, without the
        // cancellation there when the plane is nearly horizontal).
        auto rohr = [&](double s, double* unten, double* oben)
        {
            double u[2], o[2];
            const int k = intern::falllinie_kreis(c, n[2], d, s > 0 ? R : -R, zm, r, u, o);
            if (k > 0)
            {
                punkt(u[0], u[1], unten);
                punkt(o[0], o[1], oben);
            }
            return k;
        };
        auto zwei = [&](double s, double* unten, double* oben)
        {
            if (rohr(s, unten, oben) != 2)
                throw WerkzeugFehler();
        };
        // The arc length along the trace, up to a constant.
        auto weg = [&](const double* X) { return c * X[2] - n[2] * (X[0] * n[0] + X[1] * n[1]) / c; };
        double U[3], O[3];
        const bool innen0 = std::fabs(s0) <= R, innen1 = std::fabs(s1) <= R;
        if (innen0)
            flaeche(s0, z0, E1, w1);
        if (innen1)
            flaeche(s1, z1, E2, w2);
        if (innen0 && !innen1)
            zwei(s1, U, E2);
        else if (innen1 && !innen0)
            zwei(s0, E1, O);
        else if (!innen0 && !innen1 && (s0 > R) == (s1 > R))
        {
            if (rohr(s0, E1, E2) == 0)
                throw WerkzeugFehler();
        }
        else if (!innen0 && !innen1)
        {
            zwei(s0, E1, E2);
            zwei(s1, U, O);
            if (weg(U) < weg(E1))
                std::copy(U, U + 3, E1);
            if (weg(O) > weg(E2))
                std::copy(O, O + 3, E2);
        }
    }
    else
    {
        // The tube points whose outer normal lies in the plane across the edge.
        intern::rohr_extreme(R, r, zm, n, d, e, E1, E2);
    }
    intern::ein_aus_setzen(kante, D, e, f, E1, E2, w1, w2, t_ein, skip_ein, lambda_ein, t_aus, skip_aus,
                           lambda_aus);
}
} // namespace prof
