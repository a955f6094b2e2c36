// The lenses' line cut and edge contact. The spherical lens is the
// intersection of two balls, so its line cut is the intersection of two
// chords and its swept plane cuts two circles; the flat lens intersects the
// line with the two zones' tori (a quartic per half, in units of
// max(1, |r_flach^2 - R^2|) about a point near the solid) and finds the
// section's ends on the fall line through the axis for a horizontal edge,
// else where a zone's normal lies in the plane across the edge, searched
// over the normal angle within the zone's range.
#include "KantenKontakt.h"
#include "Pegasus.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Kante.h"
#include "sweepdist/prof/Linse.h"
#include "sweepdist/prof/Polynom.h"
#include "sweepdist/prof/Punkt.h"
#include "sweepdist/prof/Vektor.h"

#include <misc/qnFastTrig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace prof
{
int Linse::schnitt_gerade(const Punkt& punkt, const double* D, double* t) const
{
    const double* P = punkt.punkt;
    const double R = m_bogenradius;
    auto ball = [&](double zc, double* w)
    {
        const double q[3] = {P[0], P[1], P[2] - zc};
        return quadsolve(skalarprodukt(D, D), -2 * skalarprodukt(D, q), skalarprodukt(q, q) - R * R, w);
    };
    double o[2], u[2];
    const int no = ball(m_z_bogen_oben, o), nu = ball(m_z_bogen_unten, u);
    if (no <= 0 || nu <= 0)
        return 0;
    auto doppelt = [&](double x)
    {
        t[0] = t[1] = x;
        return 2;
    };
    if (no == 1)
    {
        if (nu == 2)
            return o[0] >= u[0] && o[0] <= u[1] ? doppelt(o[0]) : 0;
        return std::fabs(m_z_bogen_oben - m_z_bogen_unten) < 1e-9 ? doppelt(u[0]) : 0;
    }
    if (nu == 1)
        return u[0] >= o[0] && u[0] <= o[1] ? doppelt(u[0]) : 0;
    t[0] = std::max(o[0], u[0]);
    t[1] = std::min(o[1], u[1]);
    return t[0] > t[1] ? 0 : 2;
}

int Linse_flach::schnitt_gerade(const Punkt& punkt, const double* D, double* t) const
{
    const double* P = punkt.punkt;
    const double R = m_bogenradius, u = m_u, b = m_durchmesser / 2, zu = m_z_unten, zo = m_z_oben,
                 zm = m_z_mitte, zbo = m_z_bogen_oben, zbu = m_z_bogen_unten;
    auto geordnet = [&](double a, double c)
    {
        t[0] = std::min(a, c);
        t[1] = std::max(a, c);
        return 2;
    };
    if (laenge_xy(D) < 1e-9)
    {
        const double l = laenge_xy(P);
        double unten = zu, oben = zo;
        if (l > b)
            return 0;
        if (l > u)
        {
            const double h = std::sqrt(std::max(0.0, R * R - (l - u) * (l - u)));
            oben = zbo + h;
            unten = 2 * zm - (zbo + h);
        }
        return geordnet((P[2] - oben) / D[2], (P[2] - unten) / D[2]);
    }
    if (std::fabs(D[2]) < 1e-9)
    {
        if (P[2] < zu || P[2] > zo)
            return 0;
        double rs = b;
        if (std::fabs(P[2] - zm) >= 1e-9)
        {
            const double zc = P[2] > zm ? zbo : zbu;
            rs = u + std::sqrt(std::max(0.0, R * R - (P[2] - zc) * (P[2] - zc)));
        }
        double w[2];
        const int n = quadsolve(skalarprodukt_2d(D, D), -2 * skalarprodukt_2d(P, D),
                                skalarprodukt_2d(P, P) - rs * rs, w);
        if (n <= 0)
            return 0;
        return geordnet(w[0], n == 2 ? w[1] : w[0]);
    }

    const double o = skalarprodukt_2d(P, D) / skalarprodukt_2d(D, D);
    double F[3];
    linearkombination(1, P, -o, D, F);
    if (laenge_xy(F) > b + 1e-9)
        return 0;
    const double tb = (P[2] - zu) / D[2], ta = (P[2] - zo) / D[2];
    double B0[3], B1[3];
    linearkombination(1, P, -tb, D, B0);
    linearkombination(1, P, -ta, D, B1);
    const double w0 = laenge_xy(B0), w1 = laenge_xy(B1);
    if ((F[2] < zu && w0 > b + 1e-9) || (F[2] > zo && w1 > b + 1e-9))
        return 0;
    const bool b0_zuerst = tb <= ta;
    const double ga = b0_zuerst ? tb : ta, gb = b0_zuerst ? ta : tb;
    const double* Ga = b0_zuerst ? B0 : B1;
    const double* Gb = b0_zuerst ? B1 : B0;
    const double wa = b0_zuerst ? w0 : w1, wb = b0_zuerst ? w1 : w0;
    const bool a_flach = wa < u + 1e-9, b_flach = wb < u + 1e-9;
    if (a_flach && b_flach)
        return geordnet(ga, gb);

    // The reference point and its translation.
    const double G = std::fmax(1.0, std::fabs(u * u - R * R));
    const double* O = F;
    double o_ref = o;
    if (!(zu <= F[2] && F[2] <= zo))
    {
        const double flaeche = F[2] < zu ? zu : zo;
        const bool erste = std::fabs(Ga[2] - flaeche) < m_hoehe / 4;
        O = erste ? Ga : Gb;
        o_ref = erste ? ga : gb;
    }
    const double V[3] = {D[0] / G, D[1] / G, D[2] / G};
    const double kappa = laenge(V);
    const double Vh[3] = {V[0] / kappa, V[1] / kappa, V[2] / kappa};
    const double uh = u / G, Rh = R / G;
    // The real roots of one half's torus, as translations.
    auto halb = [&](double zc, double* tw)
    {
        const double Oh[3] = {O[0] / G, O[1] / G, (O[2] - zc) / G};
        const double A = skalarprodukt(Vh, Vh), Bv = skalarprodukt(Oh, Vh);
        const double L = skalarprodukt(Oh, Oh) + uh * uh - Rh * Rh;
        double x[4];
        int n;
        if (std::fabs(uh) < 1e-9)
        {
            const double k2[3] = {L, -2 * Bv, A};
            n = quadsolve(A, -2 * Bv, L, x);
            if (n > 2)
                n = 0;
            for (int i = 0; i < n; ++i)
                tw[i] = nullstelle_verbessern(2, k2, x[i], 10) / kappa + o_ref;
            return n;
        }
        const double Axy = skalarprodukt_2d(Vh, Vh), Bxy = skalarprodukt_2d(Oh, Vh),
                     Cxy = skalarprodukt_2d(Oh, Oh);
        const double k4[5] = {L * L - 4 * uh * uh * Cxy, -4 * Bv * L + 8 * uh * uh * Bxy,
                              4 * Bv * Bv + 2 * A * L - 4 * uh * uh * Axy, -4 * A * Bv, A * A};
        n = quartsolve(k4[4], k4[3], k4[2], k4[1], k4[0], x);
        for (int i = 0; i < n; ++i)
            tw[i] = nullstelle_verbessern(4, k4, x[i], 10) / kappa + o_ref;
        return n;
    };
    double to[4], tu[4];
    const int no = halb(zbo, to);
    int nu;
    if (std::fabs(zbo - zbu) < 1e-9)
    {
        nu = no;
        std::copy(to, to + 4, tu);
    }
    else
        nu = halb(zbu, tu);
    // The upper half keeps the roots on the side of the top face's crossing.
    const double Vm = (ga + gb) / 2;
    const bool a_unten = std::fabs(Ga[2] - zu) < m_hoehe / 4;
    double lo = 0, hi = 0;
    int behalten = 0;
    auto nehmen = [&](const double* tw, int n, bool ab_mitte)
    {
        for (int i = 0; i < n; ++i)
        {
            if ((tw[i] >= Vm) != ab_mitte)
                continue;
            lo = behalten ? std::min(lo, tw[i]) : tw[i];
            hi = behalten ? std::max(hi, tw[i]) : tw[i];
            ++behalten;
        }
    };
    nehmen(to, no, a_unten);
    nehmen(tu, nu, !a_unten);
    if (behalten == 0)
    {
        if (a_flach || b_flach)
        {
            std::fprintf(stderr, "erforderliche Loesung anscheinend nicht vorhanden!");
            throw WerkzeugFehler();
        }
        return 0;
    }
    if (a_flach)
        return geordnet(ga, hi);
    if (b_flach)
        return geordnet(lo, gb);
    return geordnet(lo, hi);
}

void Linse::lambda_ein_aus(const Kante& kante, const double* D, const double* n, double d, const double* e,
                           double f, double& t_ein, int skip_ein, double& lambda_ein, double& t_aus,
                           int skip_aus, double& lambda_aus, const double* schnittpunkt) const
{
    const double R = m_bogenradius, zm = m_z_mitte, b = m_durchmesser / 2, k = m_k;
    const double zbo = m_z_bogen_oben, zbu = m_z_bogen_unten;
    const double* V0 = kante.richtung;
    double E1[3], E2[3];
    const double rn = laenge_xy(n);
    const double zq = schnittpunkt[2];
    if (rn < 1e-9)
    {
        const double zc = zq < zm ? zbu : zbo;
        const double g = std::sqrt(std::max(0.0, R * R - (zq - zc) * (zq - zc)));
        const double lv = laenge_xy(V0);
        setzen(E1, g * V0[1] / lv, -g * V0[0] / lv, zq);
        setzen(E2, -g * V0[1] / lv, g * V0[0] / lv, zq);
    }
    else
    {
        const double nh[2] = {n[0] / rn, n[1] / rn};
        const double s = (-d - n[2] * zm) / rn;
        // A ball's section circle: centre and radius.
        auto kreis = [&](double zc, double* Pc)
        {
            const double o = -d - zc * n[2];
            setzen(Pc, o * n[0], o * n[1], zc + o * n[2]);
            return std::sqrt(std::max(0.0, R * R - o * o));
        };
        double Pu[3], Po[3];
        const double ru = kreis(zbu, Pu), ro = kreis(zbo, Po);
        if (s * s > b * b - 1e-9)
        {
            const bool unten = zm > zq;
            const double* Pc = unten ? Pu : Po;
            const double r = unten ? ru : ro;
            linearkombination(1, Pc, r, e, E1);
            linearkombination(1, Pc, -r, e, E2);
        }
        else if (std::fabs(V0[2]) < 1e-9)
        {
            const double sg = e[2] > 0 ? 1 : -1;
            linearkombination(1, Po, sg * ro, e, E1);
            linearkombination(1, Pu, -sg * ru, e, E2);
        }
        else
        {
            const double B = std::sqrt(std::max(0.0, R * R - (k * k + s * s)));
            const double Ka[3] = {s * nh[0] + B * nh[1], s * nh[1] - B * nh[0], zm};
            const double Kb[3] = {s * nh[0] - B * nh[1], s * nh[1] + B * nh[0], zm};
            double V[3] = {V0[0], V0[1], V0[2]};
            if (V[2] < 0)
                setzen(V, -V[0], -V[1], -V[2]);
            const double sigma = nh[1] * e[0] - nh[0] * e[1] < 0 ? -1 : 1;
            auto ende = [&](const double* K, double sg, double* E)
            {
                const double Cu[3] = {0, 0, zbu}, Co[3] = {0, 0, zbo};
                double KC[3];
                linearkombination(1, K, -1, Cu, KC);
                if (skalarprodukt(KC, V) >= 0)
                {
                    linearkombination(1, Pu, sg * ru, e, E);
                    return;
                }
                linearkombination(1, K, -1, Co, KC);
                if (skalarprodukt(KC, V) <= 0)
                {
                    linearkombination(1, Po, sg * ro, e, E);
                    return;
                }
                std::copy(K, K + 3, E);
            };
            ende(Ka, sigma, E1);
            ende(Kb, -sigma, E2);
        }
    }
    intern::ein_aus_setzen(kante, D, e, f, E1, E2, 0, 0, t_ein, skip_ein, lambda_ein, t_aus, skip_aus,
                           lambda_aus);
}

void Linse_flach::lambda_ein_aus(const Kante& kante, const double* D, const double* n, double d,
                                 const double* e, double f, double& t_ein, int skip_ein, double& lambda_ein,
                                 double& t_aus, int skip_aus, double& lambda_aus,
                                 const double* schnittpunkt) const
{
    const double R = m_bogenradius, u = m_u, b = m_durchmesser / 2, zu = m_z_unten, zo = m_z_oben,
                 zm = m_z_mitte, zbo = m_z_bogen_oben, zbu = m_z_bogen_unten;
    double E1[3], E2[3], w1 = 0, w2 = 0;
    const double rn = laenge_xy(n);
    if (rn < 1e-9)
    {
        const double zq = schnittpunkt[2];
        const double zc = zq >= zm ? zbo : zbu;
        const double rs = u + std::sqrt(std::max(0.0, R * R - (zq - zc) * (zq - zc)));
        double eh[2] = {e[0], e[1]};
        normieren_2d(eh);
        setzen(E1, rs * eh[0], rs * eh[1], zq);
        setzen(E2, -rs * eh[0], -rs * eh[1], zq);
    }
    else if (std::fabs(kante.richtung[2]) < 1e-9)
    {
        // The section's ends on the fall line in the meridian of n, the line
        // rn * s + n.z * z + d = 0 of the (s, z) plane run upwards along
        // (-n.z, rn): its crossings with the profile's pieces on both sides
        // of the axis, the lowest and the highest.
        const double nh[2] = {n[0] / rn, n[1] / rn};
        auto weg = [&](double s, double z) { return rn * z - n[2] * s; };
        double lo = 0, hi = 0;
        int anzahl = 0;
        auto nehmen = [&](double s, double z, double w)
        {
            const double x = weg(s, z);
            if (anzahl == 0 || x < lo)
            {
                lo = x;
                setzen(E1, s * nh[0], s * nh[1], z);
                w1 = w;
            }
            if (anzahl == 0 || x > hi)
            {
                hi = x;
                setzen(E2, s * nh[0], s * nh[1], z);
                w2 = w;
            }
            ++anzahl;
        };
        for (double zf : {zu, zo})
        {
            const double sf = (-d - n[2] * zf) / rn;
            if (std::fabs(sf) <= u)
                nehmen(sf, zf, std::sqrt(std::max(0.0, u * u - sf * sf)));
        }
        for (double seite : {1.0, -1.0})
            for (bool unten : {true, false})
            {
                const double zc = unten ? zbu : zbo, cs = seite * u;
                const double abstand = rn * cs + n[2] * zc + d;
                const double q = R * R - abstand * abstand;
                if (q < 0)
                    continue;
                const double fs = cs - abstand * rn, fz = zc - abstand * n[2], h = std::sqrt(q);
                for (double sg : {1.0, -1.0})
                {
                    const double s = fs + sg * h * n[2], z = fz - sg * h * rn;
                    const bool in_zone =
                        unten ? (z >= zu - 1e-12 && z <= zm + 1e-12) : (z >= zm - 1e-12 && z <= zo + 1e-12);
                    if (in_zone && seite * s >= u - 1e-12)
                        nehmen(s, z, 0);
                }
            }
        if (anzahl == 0)
            throw WerkzeugFehler();
    }
    else
    {
        const double sm = (-d - zm * n[2]) / rn;
        const bool fehlt = std::fabs(sm) > b + 1e-9;
        double K1[3] = {0, 0, zm}, K2[3] = {0, 0, zm};
        if (!fehlt)
        {
            const double a = std::sqrt(std::max(0.0, b * b - sm * sm));
            const double sigma = n[1] * e[0] - n[0] * e[1] < 0 ? -1 : 1;
            setzen(K1, (n[0] * sm + sigma * a * n[1]) / rn, (n[1] * sm - sigma * a * n[0]) / rn, zm);
            setzen(K2, (n[0] * sm - sigma * a * n[1]) / rn, (n[1] * sm + sigma * a * n[0]) / rn, zm);
        }
        const double nz = std::hypot(n[2], e[2]);
        const double v = nz > 0 ? m_k / (nz * R) : 2;
        auto ecke = [&](const double* K, double* E)
        {
            if (fehlt)
                throw WerkzeugFehler();
            std::copy(K, K + 3, E);
        };
        if (v >= 1)
        {
            ecke(K1, E1);
            ecke(K2, E2);
        }
        else
        {
            const double pi = 4 * std::atan(1.0);
            double phi = std::atan2(e[2], n[2]);
            if (phi <= -pi)
                phi += 2 * pi;
            const double beta = std::acos(v), alpha = std::acos(-v);
            const double gs = skalarprodukt_2d(n, e), W = skalarprodukt_2d(e, e);
            auto Fw = [&](double zc)
            {
                return [&, zc](double th)
                {
                    const double co = misc::FastCos(th), si = misc::FastSin(th);
                    const double S =
                        std::sqrt(std::max(0.0, rn * rn * co * co + 2 * gs * co * si + W * si * si));
                    return R * S * (R * co + d + zc * n[2]) + R * u * (rn * rn * co + gs * si);
                };
            };
            // A root of the zone's F in [a, c] (a nearer the start), if the ends differ in sign.
            auto suchen = [&](double zc, double a, double c, double* E)
            {
                if (!(std::min(a, c) <= std::max(a, c)) || a == c)
                    return false;
                auto F = Fw(zc);
                const double Fa = F(a), Fc = F(c);
                double th;
                if (std::fabs(Fa) < 1e-15)
                    th = a;
                else if (std::fabs(Fc) < 1e-15)
                    th = c;
                else if (Fa * Fc > 0)
                    return false;
                else
                    th = intern::pegasus(F, a, Fa, c, Fc, 1e-15, 1e-10);
                double Vr[3];
                linearkombination(R * misc::FastCos(th), n, R * misc::FastSin(th), e, Vr);
                const double l = laenge_xy(Vr);
                if (l < 1e-15)
                    throw WerkzeugFehler();
                setzen(E, Vr[0] * (1 + u / l), Vr[1] * (1 + u / l), Vr[2] + zc);
                return true;
            };
            // [a, c] with a <= c, or empty when a > c.
            auto bereich = [&](double zc, double a, double c, bool von_unten, double* E)
            { return a <= c && (von_unten ? suchen(zc, a, c, E) : suchen(zc, c, a, E)); };
            bool ok;
            if (phi >= 0 && phi <= pi / 2)
                ok = bereich(zbu, phi + alpha, pi, true, E1);
            else if (phi > pi / 2)
                ok = bereich(zbu, 0, phi - alpha, true, E1);
            else
                ok = bereich(zbu, std::max(0.0, phi + alpha), std::min(pi, phi - alpha + 2 * pi), true, E1);
            if (!ok)
            {
                if (phi >= 0)
                    ok = bereich(zbo, std::max(0.0, phi - beta), std::min(pi, phi + beta), true, E1);
                else if (phi >= -pi / 2)
                    ok = bereich(zbo, 0, std::min(pi, phi + beta), true, E1);
                else
                    ok = bereich(zbo, std::max(0.0, 2 * pi + phi - beta), std::min(pi, 2 * pi + phi + beta),
                                 true, E1);
            }
            if (!ok)
                ecke(K1, E1);
            // E2 over [-pi, 0], searched from the end nearer 0.
            if (phi >= 0)
                ok = bereich(zbu, std::max(-pi, phi + alpha - 2 * pi), std::min(0.0, phi - alpha), false, E2);
            else if (phi >= -pi / 2)
                ok = bereich(zbu, -pi, std::min(0.0, phi - alpha), false, E2);
            else
                ok = bereich(zbu, std::max(-pi, phi + alpha), 0, false, E2);
            if (!ok)
            {
                if (phi <= 0)
                    ok = bereich(zbo, std::max(-pi, phi - beta), std::min(0.0, phi + beta), false, E2);
                else if (phi <= pi / 2)
                    ok = bereich(zbo, std::max(-pi, phi - beta), 0, false, E2);
                else
                    ok = bereich(zbo, std::max(-pi, phi - 2 * pi - beta), std::min(0.0, phi - 2 * pi + beta),
                                 false, E2);
            }
            if (!ok)
                ecke(K2, E2);
        }
    }
    intern::ein_aus_setzen(kante, D, e, f, E1, E2, w1, w2, t_ein, skip_ein, lambda_ein, t_aus, skip_aus,
                           lambda_aus);
}
} // namespace prof
