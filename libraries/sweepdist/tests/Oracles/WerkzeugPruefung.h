#pragma once
// The checks every tool of the profile library passes against its profile
// (sweepdist/tests/Oracles/ProfilOrakel.h): signed point distances, touch
// points and directions; line distances against the smallest distance along
// the line; the line cut against bisection on the sign of the distance;
// invariance under turns about the tool axis; points within 0.5e-9 of the
// surface, which count as on it; the edge contact of a tool translated past
// an edge against the sampled sweep; and a tool against its mirror image in
// z. A tool's tests call them with a table of dimensions; `Pruefling` says
// where the tool lives and how exact it is.
#include "Oracles/ProfOrakel.h"
#include "Oracles/ProfilOrakel.h"
#include "Oracles/Zufall.h"

#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Kante.h>
#include <sweepdist/prof/Punkt.h>
#include <sweepdist/prof/Vektor.h>
#include <sweepdist/prof/Werkzeug.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace orakel
{
struct Pruefling
{
    prof::Werkzeug& werkzeug;
    Profil profil;
    double z_min, z_max, r_max; // the tool's box in the half-plane
    double toleranz;            // for distances
    bool hat_inneres;
};

// A random point around the tool, half of them close to its surface.
inline void punkt_um(const Pruefling& p, Zufall& z, double* P)
{
    const double h = p.z_max - p.z_min, s = std::fmax(h, p.r_max);
    const double w = z.zahl(0, 2 * M_PI);
    double r = z.zahl(0, p.r_max + s), Z = z.zahl(p.z_min - s, p.z_max + s);
    if (z.zahl(0, 1) < 0.5)
    {
        r = z.zahl(0, 1.1 * p.r_max);
        Z = z.zahl(p.z_min - 0.1 * s, p.z_max + 0.1 * s);
    }
    P[0] = r * std::cos(w);
    P[1] = r * std::sin(w);
    P[2] = Z;
}

inline void punkte_pruefen(const Pruefling& p, unsigned seed, int anzahl)
{
    Zufall z(seed);
    for (int fall = 0; fall < anzahl; ++fall)
    {
        double P[3];
        punkt_um(p, z, P);
        SCOPED_TRACE(::testing::Message()
                     << "point " << fall << " (" << P[0] << ", " << P[1] << ", " << P[2] << ")");
        const double soll = p.profil.abstand(P);
        double dir[3] = {}, dist = 0;
        p.werkzeug.abstand_punkt(P, nullptr, nullptr, nullptr, nullptr, dir, &dist);
        ASSERT_TRUE(std::isfinite(dist));
        EXPECT_NEAR(dist, soll, p.toleranz);
        if (!p.hat_inneres)
        {
            EXPECT_GE(dist, 0);
        }

        // The touch point: on the surface |dist| from P, or P itself inside.
        double dir2[3] = {}, dist2 = 0;
        p.werkzeug.tippunkt_punkt(P, nullptr, nullptr, nullptr, nullptr, dir2, &dist2);
        EXPECT_EQ(dist2, dist);
        const double* T = p.werkzeug.tippunkt;
        double PT[3];
        prof::linearkombination(1, P, -1, T, PT);
        if (dist > p.toleranz)
        {
            EXPECT_NEAR(prof::laenge(PT), dist, p.toleranz);
            EXPECT_NEAR(p.profil.abstand(T), 0, p.toleranz);
            // The direction leads from the touch point to P.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(dir[k] * dist, PT[k], 10 * p.toleranz);
        }
        else if (dist < -p.toleranz)
        {
            EXPECT_NEAR(prof::laenge(PT), 0, p.toleranz) << "a point inside is its own deepest point";
            const double l = prof::laenge(dir);
            if (l > 0)
            {
                // P moved out by its depth along dir reaches the surface.
                double X[3];
                prof::linearkombination(1, P, -dist, dir, X);
                EXPECT_NEAR(l, 1, 1e-12);
                EXPECT_NEAR(p.profil.abstand(X), 0, 10 * p.toleranz);
            }
        }
    }
}

// Lines whose smallest distance lies well inside the stretch from P to
// P + D, where the infinite line and the stretch agree.
inline void linien_pruefen(const Pruefling& p, unsigned seed, int anzahl, bool negativ_genau = true)
{
    Zufall z(seed);
    const double s = std::fmax(p.z_max - p.z_min, p.r_max);
    int geprueft = 0;
    for (int fall = 0; fall < anzahl; ++fall)
    {
        double M[3], D[3];
        punkt_um(p, z, M);
        z.einheit(D);
        if (z.zahl(0, 1) < 0.2)
        {
            D[2] = 0; // horizontal lines are a case of their own
            const double l = prof::laenge(D);
            if (l < 0.1)
                continue;
            for (double& c : D)
                c /= l;
        }
        const double laenge = z.zahl(2, 6) * s;
        for (double& c : D)
            c *= laenge;
        const double P[3] = {M[0] - 0.5 * D[0], M[1] - 0.5 * D[1], M[2] - 0.5 * D[2]};
        const LinienMinimum m = linie_min(p.profil, P, D, 0, 1);
        if (m.t < 0.05 || m.t > 0.95)
            continue;
        const LinienMinimum weit = linie_min(p.profil, P, D, -2, 3, 500);
        if (weit.dist < m.dist - p.toleranz)
            continue;
        ++geprueft;
        SCOPED_TRACE(::testing::Message() << "line " << fall << " P (" << P[0] << ", " << P[1] << ", " << P[2]
                                          << ") D (" << D[0] << ", " << D[1] << ", " << D[2] << ")");
        double dir[3] = {}, dist = 0;
        p.werkzeug.abstand_gerade(P, D, nullptr, nullptr, dir, &dist);
        ASSERT_TRUE(std::isfinite(dist));
        if (m.dist > 1e-7 || negativ_genau)
        {
            EXPECT_NEAR(dist, m.dist, 10 * p.toleranz);
        }
        else
        {
            EXPECT_LE(dist, p.toleranz);
        }
        double dir2[3] = {}, dist2 = 0;
        p.werkzeug.tippunkt_gerade(P, D, nullptr, nullptr, dir2, &dist2);
        EXPECT_NEAR(dist2, dist, p.toleranz);
        const double* T = p.werkzeug.tippunkt;
        // The distance from T to the line.
        double PT[3], q[3];
        prof::linearkombination(1, T, -1, P, PT);
        prof::kreuzprodukt(PT, D, q);
        const double zur_linie = prof::laenge(q) / prof::laenge(D);
        if (dist > p.toleranz)
        {
            EXPECT_NEAR(p.profil.abstand(T), 0, 10 * p.toleranz) << "the touch point lies on the surface";
            EXPECT_NEAR(zur_linie, dist, 10 * p.toleranz);
        }
        else if (dist < -p.toleranz)
        {
            EXPECT_NEAR(zur_linie, 0, 10 * p.toleranz) << "the deepest point lies on the line";
            EXPECT_NEAR(p.profil.abstand(T), dist, 10 * p.toleranz);
        }
    }
    EXPECT_GT(geprueft, anzahl / 4);
}

// The translations that bring a point onto the surface, against bisection
// on the sign of the profile distance along the line (one crossing
// interval: the solids so far are convex).
inline void schnitte_pruefen(const Pruefling& p, unsigned seed, int anzahl)
{
    Zufall z(seed);
    const double s = std::fmax(p.z_max - p.z_min, p.r_max);
    int mit_schnitt = 0;
    for (int fall = 0; fall < anzahl; ++fall)
    {
        double P[3], D[3];
        punkt_um(p, z, P);
        z.einheit(D);
        SCOPED_TRACE(::testing::Message() << "cut " << fall);
        double t[2] = {99, 99};
        const int n = p.werkzeug.schnitt_gerade(prof::Punkt(P), D, t);
        auto f = [&](double x)
        {
            const double Q[3] = {P[0] - x * D[0], P[1] - x * D[1], P[2] - x * D[2]};
            return p.profil.abstand(Q);
        };
        double soll[2];
        if (!kontakt_bereich(f, -6 * s, 6 * s, soll, 400, 0))
        {
            EXPECT_EQ(n, 0);
            continue;
        }
        if (soll[1] - soll[0] < 1e-4 * s)
            continue; // a graze, where the sampled tolerance blurs the ends
        ++mit_schnitt;
        ASSERT_EQ(n, 2);
        EXPECT_NEAR(t[0], soll[0], 1e-8 * s);
        EXPECT_NEAR(t[1], soll[1], 1e-8 * s);
        // Between them the shifted tool contains P.
        EXPECT_LE(f(0.5 * (t[0] + t[1])), 1e-9);
    }
    EXPECT_GT(mit_schnitt, anzahl / 10);
}

// Distances, directions and touch points turn with the query about the axis.
inline void drehung_pruefen(const Pruefling& p, unsigned seed, int anzahl)
{
    Zufall z(seed);
    for (int fall = 0; fall < anzahl; ++fall)
    {
        double P[3], D[3], n[3];
        punkt_um(p, z, P);
        z.einheit(D);
        z.einheit(n);
        const double w = z.zahl(-M_PI, M_PI);
        double Pw[3], Dw[3], nw[3];
        um_achse(w, P, Pw);
        um_achse(w, D, Dw);
        um_achse(w, n, nw);
        SCOPED_TRACE(::testing::Message() << "turn " << fall << " by " << w);
        const double tol = 1e-9 * std::fmax(1.0, std::fmax(p.z_max - p.z_min, p.r_max));
        auto vergleich = [&](const double* a, const double* b)
        {
            double ad[3];
            um_achse(w, a, ad);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(ad[k], b[k], tol);
        };
        double d1[3] = {}, d2[3] = {}, a = 0, b = 0, T1[3];
        p.werkzeug.tippunkt_punkt(P, nullptr, nullptr, nullptr, nullptr, d1, &a);
        std::copy(p.werkzeug.tippunkt, p.werkzeug.tippunkt + 3, T1);
        p.werkzeug.tippunkt_punkt(Pw, nullptr, nullptr, nullptr, nullptr, d2, &b);
        EXPECT_NEAR(a, b, tol);
        // Within the band the classification of a point may differ by rounding.
        const double deutlich = 10 * p.toleranz;
        if (std::fabs(a) > deutlich)
        {
            vergleich(d1, d2);
            vergleich(T1, p.werkzeug.tippunkt);
        }

        // A touch point outside the stretch from P to P + D may be refused;
        // then for the turned line as well.
        bool wirft1 = false, wirft2 = false;
        try
        {
            p.werkzeug.tippunkt_gerade(P, D, nullptr, nullptr, d1, &a);
        }
        catch (const prof::WerkzeugFehler&)
        {
            wirft1 = true;
        }
        std::copy(p.werkzeug.tippunkt, p.werkzeug.tippunkt + 3, T1);
        try
        {
            p.werkzeug.tippunkt_gerade(Pw, Dw, nullptr, nullptr, d2, &b);
        }
        catch (const prof::WerkzeugFehler&)
        {
            wirft2 = true;
        }
        EXPECT_EQ(wirft1, wirft2);
        if (!wirft1 && !wirft2)
        {
            EXPECT_NEAR(a, b, tol);
            if (a > deutlich)
            {
                vergleich(d1, d2);
                vergleich(T1, p.werkzeug.tippunkt);
            }
        }
        p.werkzeug.abstand_gerade(P, D, nullptr, nullptr, d1, &a);
        p.werkzeug.abstand_gerade(Pw, Dw, nullptr, nullptr, d2, &b);
        EXPECT_NEAR(a, b, tol);

        a = p.werkzeug.tippunkt_ebene(P, n, d1);
        std::copy(p.werkzeug.tippunkt, p.werkzeug.tippunkt + 3, T1);
        b = p.werkzeug.tippunkt_ebene(Pw, nw, d2);
        EXPECT_NEAR(a, b, tol);
        if (a > deutlich)
        {
            vergleich(d1, d2);
            vergleich(T1, p.werkzeug.tippunkt);
        }
    }
}

// Lines through points of the axis (a quarter of them through mid height
// zm exactly, a fifth of them horizontal), where the line's profile is
// straight: the distance against the smallest one along the line.
inline void achslinien_pruefen(const Pruefling& p, double zm, unsigned seed, int anzahl)
{
    Zufall z(seed);
    const double s = std::fmax(p.z_max - p.z_min, p.r_max);
    int geprueft = 0;
    for (int fall = 0; fall < anzahl; ++fall)
    {
        const double h = fall % 4 == 0 ? zm : z.zahl(p.z_min - 0.5 * s, p.z_max + 0.5 * s);
        double D[3];
        z.einheit(D);
        if (fall % 5 == 0)
        {
            D[2] = 0;
            if (prof::normieren(D) < 0.1)
                continue;
        }
        const double L = 6 * s;
        const double P[3] = {-0.5 * L * D[0], -0.5 * L * D[1], h - 0.5 * L * D[2]};
        const double DL[3] = {L * D[0], L * D[1], L * D[2]};
        const LinienMinimum m = linie_min(p.profil, P, DL, 0, 1, 600);
        if (m.t < 0.05 || m.t > 0.95)
            continue;
        ++geprueft;
        SCOPED_TRACE(::testing::Message() << "axis line " << fall << " at " << h << " D (" << D[0] << ", "
                                          << D[1] << ", " << D[2] << ")");
        double dir[3] = {}, dist = 0;
        p.werkzeug.abstand_gerade(P, DL, nullptr, nullptr, dir, &dist);
        EXPECT_NEAR(dist, m.dist, 10 * p.toleranz + 1e-9 * s);
        double dist2 = 0;
        p.werkzeug.tippunkt_gerade(P, DL, nullptr, nullptr, dir, &dist2);
        EXPECT_NEAR(dist2, dist, p.toleranz);
    }
    EXPECT_GT(geprueft, anzahl / 4);
}

// Planes that miss the tool, against its extent along their normal; and
// planes that cut it, which give no positive distance.
inline void ebenen_pruefen(const Pruefling& p, unsigned seed, int anzahl)
{
    Zufall z(seed);
    int geschnitten = 0, daneben = 0;
    for (int fall = 0; fall < anzahl; ++fall)
    {
        double P[3], n[3];
        punkt_um(p, z, P);
        z.einheit(n);
        if (fall % 5 == 0)
            n[0] = n[1] = 0, n[2] = 1; // horizontal
        else if (fall % 5 == 1)
        {
            n[2] = 0; // vertical
            prof::normieren(n);
        }
        SCOPED_TRACE(::testing::Message() << "plane " << fall);
        const double rho = prof::laenge_xy(n);
        const double hoch = p.profil.stuetz(n[2], rho), tief = -p.profil.stuetz(-n[2], rho);
        const double w = prof::skalarprodukt(P, n);
        double dir[3] = {}, dir2[3] = {};
        const double dist = p.werkzeug.abstand_ebene(P, n, dir);
        EXPECT_EQ(p.werkzeug.tippunkt_ebene(P, n, dir2), dist);
        const double* T = p.werkzeug.tippunkt;
        const double tw = prof::skalarprodukt(T, n);
        if (w > hoch + p.toleranz || w < tief - p.toleranz)
        {
            ++daneben;
            const double soll = w > hoch ? w - hoch : tief - w;
            EXPECT_NEAR(dist, soll, p.toleranz);
            // dir points from the tool to the plane; the touch point is the
            // tool's point nearest to it.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(dir[k], (w > hoch ? 1 : -1) * n[k], 1e-12);
            EXPECT_NEAR(std::fabs(w - tw), dist, p.toleranz);
            EXPECT_NEAR(p.profil.abstand(T), 0, p.toleranz);
        }
        else if (w < hoch - p.toleranz && w > tief + p.toleranz)
        {
            ++geschnitten;
            EXPECT_LE(dist, p.toleranz);
            if (p.hat_inneres)
            {
                EXPECT_LT(dist, 0);
                EXPECT_NEAR(w, tw, 10 * p.toleranz) << "the deepest point lies in the plane";
                EXPECT_NEAR(p.profil.abstand(T), dist, 10 * p.toleranz) << "as deep as the distance says";
            }
        }
    }
    EXPECT_GT(geschnitten, anzahl / 10);
    EXPECT_GT(daneben, anzahl / 10);
}

// Points 0.5e-9 off the surface along its normal, both ways, count as on it.
inline void band_pruefen(const Pruefling& p, unsigned seed, int anzahl)
{
    Zufall z(seed);
    int geprueft = 0;
    for (int fall = 0; fall < anzahl; ++fall)
    {
        double P[3];
        punkt_um(p, z, P);
        double X[3];
        p.profil.nahpunkt(P, X);
        double v[3];
        prof::linearkombination(1, P, -1, X, v);
        const double l = prof::laenge(v);
        if (l < 1e-3 * std::fmax(p.z_max - p.z_min, p.r_max))
            continue;
        const double abstand = p.profil.abstand(P);
        // Along the normal there: outwards when P is outside.
        const double s = (abstand > 0 ? 1 : -1) * 0.5e-9 / l;
        for (double seite : {1.0, -1.0})
        {
            const double Q[3] = {X[0] + seite * s * v[0], X[1] + seite * s * v[1], X[2] + seite * s * v[2]};
            if (std::fabs(std::fabs(p.profil.abstand(Q)) - 0.5e-9) > 1e-10)
                continue; // a corner, where the normal is not unique
            ++geprueft;
            SCOPED_TRACE(::testing::Message() << "band " << fall << " side " << seite);
            double dir[3], dist = 0;
            p.werkzeug.abstand_punkt(Q, nullptr, nullptr, nullptr, nullptr, dir, &dist);
            EXPECT_LE(std::fabs(dist), 1e-9);
        }
    }
    EXPECT_GT(geprueft, anzahl / 4);
}

// The translations t of the tool along the unit D at which it first and
// last touches the edge A-B, sampled at 10^4 steps of t over the reach of
// the tool: the edge's smallest distance from the tool shifted by t*D, from
// the profile (the tools are convex, so a few samples and a golden section
// find it along the edge). Steps whose contact the last distance rules out
// are passed over (the distance changes by at most the step); the border
// steps are bisected. The contact's edge parameter is where the edge comes
// nearest at that t.
struct Streifkontakt
{
    bool kontakt = false;
    double t[2] = {0, 0};
    double lambda[2] = {0, 0};
};

inline Streifkontakt streifen_abtasten(const Profil& p, const double* A, const double* B, const double* D,
                                       double T, double schwelle)
{
    double AB[3];
    prof::linearkombination(1, B, -1, A, AB);
    auto nah = [&](double t)
    {
        const double At[3] = {A[0] - t * D[0], A[1] - t * D[1], A[2] - t * D[2]};
        return linie_min(p, At, AB, 0, 1, 8);
    };
    const int n = 10000;
    const double h = 2 * T / n;
    Streifkontakt k;
    // The first step in contact, walking from `von` by `schritt` (+-1).
    auto suchen = [&](int von, int schritt)
    {
        for (int i = von; i >= 0 && i <= n;)
        {
            const double v = nah(-T + i * h).dist;
            if (v <= schwelle)
                return i;
            i += schritt * std::max(1, static_cast<int>(std::floor((v - schwelle) / h)));
        }
        return -1;
    };
    const int i0 = suchen(0, 1);
    if (i0 < 0)
        return k;
    const int i1 = suchen(n, -1);
    if (i0 == 0 || i1 == n)
        return k; // the reach was too short: no borders
    auto grenze = [&](double frei, double drin)
    {
        for (int s = 0; s < 60; ++s)
        {
            const double x = 0.5 * (frei + drin);
            (nah(x).dist > schwelle ? frei : drin) = x;
        }
        return drin;
    };
    k.kontakt = true;
    k.t[0] = grenze(-T + (i0 - 1) * h, -T + i0 * h);
    k.t[1] = grenze(-T + (i1 + 1) * h, -T + i1 * h);
    for (int j = 0; j < 2; ++j)
        k.lambda[j] = nah(k.t[j]).t;
    return k;
}

// lambda_ein_aus of long edges passing the tool, in the plane through the
// edge parallel to D, against the sampled sweep: the entry and exit
// translations and the edge parameters of their contacts.
inline void ein_aus_pruefen(const Pruefling& p, unsigned seed, int anzahl)
{
    Zufall z(seed);
    const double s = std::fmax(p.z_max - p.z_min, p.r_max);
    const double schwelle = p.hat_inneres ? 0 : 1e-10;
    int kontakte = 0;
    for (int fall = 0; fall < anzahl; ++fall)
    {
        double M[3], u[3], D[3], w[3];
        punkt_um(p, z, M);
        z.einheit(u);
        z.einheit(D);
        prof::kreuzprodukt(u, D, w);
        if (prof::laenge(w) < 0.2)
            continue;
        SCOPED_TRACE(::testing::Message() << "sweep " << fall);
        double A[3], B[3], n[3], e[3];
        prof::linearkombination(1, M, -3 * s, u, A);
        prof::linearkombination(1, M, 3 * s, u, B);
        std::copy(w, w + 3, n);
        prof::normieren(n);
        prof::kreuzprodukt(n, u, e);
        prof::normieren(e);
        const double d = -prof::skalarprodukt(n, A), f = -prof::skalarprodukt(e, A);
        const double T = prof::laenge(M) + 3 * s + p.werkzeug.huellradius + 0.01 * s;
        const Streifkontakt soll = streifen_abtasten(p.profil, A, B, D, T, schwelle);
        double Q[3];
        if (p.werkzeug.schnitt_ebene(n, d, Q) == 0)
        {
            EXPECT_FALSE(soll.kontakt) << "the swept plane misses the tool";
            continue;
        }
        if (!soll.kontakt || soll.t[1] - soll.t[0] < 1e-3 * s)
            continue; // a graze, where the sampled borders blur
        if (std::fmin(soll.lambda[0], soll.lambda[1]) < 0.01 ||
            std::fmax(soll.lambda[0], soll.lambda[1]) > 0.99)
            continue; // an end of the edge touches first
        ++kontakte;
        const prof::Kante kante(A, B);
        double t_ein = 0, l_ein = 0, t_aus = 0, l_aus = 0;
        ASSERT_NO_THROW(p.werkzeug.lambda_ein_aus(kante, D, n, d, e, f, t_ein, 0, l_ein, t_aus, 0, l_aus, Q));
        EXPECT_NEAR(t_ein, soll.t[0], 1e-7 * s);
        EXPECT_NEAR(t_aus, soll.t[1], 1e-7 * s);
        EXPECT_NEAR(l_ein, soll.lambda[0], 1e-5);
        EXPECT_NEAR(l_aus, soll.lambda[1], 1e-5);
    }
    EXPECT_GT(kontakte, anzahl / 10);
}

// Horizontal edges at a few heights in swept planes that rise slowly
// along the sweep (down to 1e-8 per unit), crossing the tool from one side
// of the axis to the other, against the sampled sweep.
inline void flache_ebenen_pruefen(const Pruefling& p)
{
    const double s = std::fmax(p.z_max - p.z_min, p.r_max);
    for (double hoehe : {0.1, 0.4, 0.5, 0.8})
        for (double neigung : {1e-8, 1e-3, 0.02, 0.1})
        {
            SCOPED_TRACE(::testing::Message() << "height " << hoehe << " slope " << neigung);
            const double c = p.z_min + hoehe * (p.z_max - p.z_min);
            const double A[3] = {0.3 * p.r_max, -3 * s, c}, B[3] = {0.3 * p.r_max, 3 * s, c};
            double D[3] = {1, 0, neigung};
            prof::normieren(D);
            const double u[3] = {0, 1, 0};
            double n[3], e[3];
            prof::kreuzprodukt(u, D, n);
            prof::normieren(n);
            prof::kreuzprodukt(n, u, e);
            prof::normieren(e);
            const double d = -prof::skalarprodukt(n, A), f = -prof::skalarprodukt(e, A);
            double Q[3];
            ASSERT_EQ(p.werkzeug.schnitt_ebene(n, d, Q), 1);
            const double T = 3 * s + p.werkzeug.huellradius + std::fabs(A[0]);
            const Streifkontakt soll = streifen_abtasten(p.profil, A, B, D, T, 0);
            ASSERT_TRUE(soll.kontakt);
            double t_ein = 0, l_ein = 0, t_aus = 0, l_aus = 0;
            ASSERT_NO_THROW(p.werkzeug.lambda_ein_aus(prof::Kante(A, B), D, n, d, e, f, t_ein, 0, l_ein,
                                                      t_aus, 0, l_aus, Q));
            EXPECT_NEAR(t_ein, soll.t[0], 1e-7 * s);
            EXPECT_NEAR(t_aus, soll.t[1], 1e-7 * s);
            // A contact along a face chord touches over a stretch of the
            // edge: the edge point at each parameter lies on the shifted tool.
            for (double l : {l_ein, l_aus})
            {
                const double tt = l == l_ein ? t_ein : t_aus;
                const double X[3] = {A[0] + l * (B[0] - A[0]) - tt * D[0],
                                     A[1] + l * (B[1] - A[1]) - tt * D[1],
                                     A[2] + l * (B[2] - A[2]) - tt * D[2]};
                EXPECT_NEAR(p.profil.abstand(X), 0, 1e-7 * s);
            }
        }
}

// A left-hand cone against the right-hand cone it turns into under
// z -> H - z (H = z_unten + z_oben): every query mirrored gives the
// mirrored answer. Points, lines, planes and cuts around the tool; the
// edge contacts of edges across the tool.
inline void spiegeln(double H, const double* P, double* Q)
{
    Q[0] = P[0];
    Q[1] = P[1];
    Q[2] = H - P[2];
}

inline void spiegel_pruefen(const Pruefling& links, prof::Werkzeug& rechts, unsigned seed, int anzahl)
{
    Zufall z(seed);
    prof::Werkzeug& l = links.werkzeug;
    const double H = links.z_min + links.z_max;
    const double s = std::fmax(links.z_max - links.z_min, links.r_max);
    const double tol = 1e-12 * std::fmax(1.0, s);
    auto richtung = [](const double* v, double* w)
    {
        w[0] = v[0];
        w[1] = v[1];
        w[2] = -v[2];
    };
    auto gespiegelt = [&](const double* a, const double* b, double t)
    {
        EXPECT_NEAR(a[0], b[0], t);
        EXPECT_NEAR(a[1], b[1], t);
        EXPECT_NEAR(a[2], -b[2], t);
    };
    auto punkt_gespiegelt = [&](const double* a, const double* b)
    {
        double c[3];
        spiegeln(H, b, c);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(a[k], c[k], 10 * tol);
    };
    for (int fall = 0; fall < anzahl; ++fall)
    {
        double P[3], D[3], n[3], Ps[3], Ds[3], ns[3];
        punkt_um(links, z, P);
        z.einheit(D);
        z.einheit(n);
        if (fall % 4 == 0)
            D[0] = D[1] = 0; // vertical lines and horizontal planes are cases of their own
        if (fall % 4 == 1)
            n[0] = n[1] = 0, n[2] = 1;
        spiegeln(H, P, Ps);
        richtung(D, Ds);
        richtung(n, ns);
        SCOPED_TRACE(::testing::Message() << "mirror " << fall << " P (" << P[0] << ", " << P[1] << ", "
                                          << P[2] << ") D (" << D[0] << ", " << D[1] << ", " << D[2] << ")");
        double d1[3], d2[3], a = 0, b = 0, T[3];
        l.tippunkt_punkt(P, nullptr, nullptr, nullptr, nullptr, d1, &a);
        std::copy(l.tippunkt, l.tippunkt + 3, T);
        rechts.tippunkt_punkt(Ps, nullptr, nullptr, nullptr, nullptr, d2, &b);
        EXPECT_NEAR(a, b, tol);
        gespiegelt(d1, d2, 10 * tol);
        punkt_gespiegelt(T, rechts.tippunkt);

        l.tippunkt_gerade(P, D, nullptr, nullptr, d1, &a);
        std::copy(l.tippunkt, l.tippunkt + 3, T);
        rechts.tippunkt_gerade(Ps, Ds, nullptr, nullptr, d2, &b);
        EXPECT_NEAR(a, b, 10 * tol);
        gespiegelt(d1, d2, 1e-9);
        punkt_gespiegelt(T, rechts.tippunkt);

        a = l.tippunkt_ebene(P, n, d1);
        std::copy(l.tippunkt, l.tippunkt + 3, T);
        b = rechts.tippunkt_ebene(Ps, ns, d2);
        EXPECT_NEAR(a, b, 10 * tol);
        gespiegelt(d1, d2, 10 * tol);
        punkt_gespiegelt(T, rechts.tippunkt);

        double t1[2] = {0, 0}, t2[2] = {0, 0};
        const int r1 = l.schnitt_gerade(prof::Punkt(P), D, t1);
        ASSERT_EQ(r1, rechts.schnitt_gerade(prof::Punkt(Ps), Ds, t2));
        if (r1 == 2)
        {
            EXPECT_NEAR(t1[0], t2[0], 100 * tol);
            EXPECT_NEAR(t1[1], t2[1], 100 * tol);
        }
        EXPECT_NEAR(l.radius(P[2]), rechts.radius(Ps[2]), tol);

        // The plane through P: its cut point, and the side at a surface point.
        const double dn = -prof::skalarprodukt(n, P);
        double Q1[3], Q2[3];
        const int q1 = l.schnitt_ebene(n, dn, Q1);
        ASSERT_EQ(q1, rechts.schnitt_ebene(ns, dn + n[2] * H, Q2));
        if (q1 == 1)
            punkt_gespiegelt(Q1, Q2);
        double X[3], Xs[3];
        links.profil.nahpunkt(P, X);
        spiegeln(H, X, Xs);
        EXPECT_EQ(l.seite(X, n, D, 1), rechts.seite(Xs, ns, Ds, 1));

        prof::Extremum plus1{}, minus1{}, plus2{}, minus2{};
        l.extrempunkte(n, 0, plus1, minus1);
        rechts.extrempunkte(ns, 0, plus2, minus2);
        // Along the axis both give the bottom set first, which the mirror swaps.
        const bool achse = prof::laenge_xy(n) < 1e-9;
        const prof::Extremum& p2 = achse ? minus2 : plus2;
        const prof::Extremum& m2 = achse ? plus2 : minus2;
        EXPECT_EQ(plus1.art, p2.art);
        EXPECT_EQ(minus1.art, m2.art);
        punkt_gespiegelt(plus1.p, p2.p);
        punkt_gespiegelt(minus1.p, m2.p);

        // An edge across the tool in the plane through P parallel to D.
        double u[3], w[3];
        z.einheit(u);
        prof::kreuzprodukt(u, D, w);
        if (prof::laenge_xy(D) < 1e-9 || prof::laenge(w) < 0.2)
            continue;
        double A[3], B[3], As[3], Bs[3], e[3], es[3];
        prof::linearkombination(1, P, -3 * s, u, A);
        prof::linearkombination(1, P, 3 * s, u, B);
        prof::normieren(w);
        prof::kreuzprodukt(w, u, e);
        prof::normieren(e);
        spiegeln(H, A, As);
        spiegeln(H, B, Bs);
        double ws[3];
        richtung(w, ws);
        richtung(e, es);
        // The mirrored planes dot(n', x') + d' = 0 have d' = d + n.z * H.
        const double dw = -prof::skalarprodukt(w, A), f = -prof::skalarprodukt(e, A);
        const double dws = dw + w[2] * H, fs = f + e[2] * H;
        if (l.schnitt_ebene(w, dw, Q1) == 0 || rechts.schnitt_ebene(ws, dws, Q2) == 0)
            continue;
        // The answer, whether it threw, and what it printed.
        struct Antwort
        {
            double te = 0, le = 0, ta = 0, la = 0;
            bool wirft = false;
            std::string meldung;
        };
        auto fragen = [](const prof::Werkzeug& w, const double* a, const double* b, const double* Dr,
                         const double* nr, double dr, const double* er, double fr, const double* Qr)
        {
            Antwort x;
            ::testing::internal::CaptureStderr();
            try
            {
                w.lambda_ein_aus(prof::Kante(a, b), Dr, nr, dr, er, fr, x.te, 0, x.le, x.ta, 0, x.la, Qr);
            }
            catch (const prof::WerkzeugFehler&)
            {
                x.wirft = true;
            }
            x.meldung = ::testing::internal::GetCapturedStderr();
            return x;
        };
        const Antwort x1 = fragen(l, A, B, D, w, dw, e, f, Q1);
        const Antwort x2 = fragen(rechts, As, Bs, Ds, ws, dws, es, fs, Q2);
        EXPECT_EQ(x1.wirft, x2.wirft);
        EXPECT_EQ(x1.meldung, x2.meldung);
        EXPECT_NEAR(x1.te, x2.te, 1e-9 * s);
        EXPECT_NEAR(x1.ta, x2.ta, 1e-9 * s);
        EXPECT_NEAR(x1.le, x2.le, 1e-9);
        EXPECT_NEAR(x1.la, x2.la, 1e-9);
    }
}
} // namespace orakel
