#pragma once
// Table-driven checks of single tool queries, for the tools' own tests: a
// point's distance, direction, touch point and region answer; a line's
// distance, direction and touch point; the side of a surface point; the
// translations of a line cut (t is left alone without a contact); the
// face circles that a tool with flat faces gives as its extremes along
// its axis.
#include <sweepdist/prof/Bereich.h>
#include <sweepdist/prof/Punkt.h>
#include <sweepdist/prof/Werkzeug.h>

#include "Vergleich.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace pruefen
{
using V3 = std::array<double, 3>;

// What answers a point: a direction, a fixed depth (true, no signs), the
// fan at the bottom or top rim bisector, the fan about the axis below.
enum Punktart
{
    Richtung,
    Fest,
    RandUnten,
    RandOben,
    AchseUnten
};

struct Punktfall
{
    std::string name;
    V3 P;
    double dist;
    V3 dir;
    int art; // a Punktart
};

// With region normals na and nb: a direction gets the region rule, a fan
// the region test of the meridian frame with the flank slope s (the point
// (x, 0, z) sits at (0, x, z); on the axis it is the tool frame).
inline void punkte_pruefen(prof::Werkzeug& w, double s, const Punktfall* faelle, int n, double tol)
{
    const double na[3] = {0.6, 0, 0.8}, nb[3] = {0, 0.6, -0.8};
    for (int i = 0; i < n; ++i)
    {
        const Punktfall& f = faelle[i];
        SCOPED_TRACE(f.name);
        double dir[3] = {9, 9, 9}, dist = 7;
        int sa = 9, sb = 9;
        const bool r = w.tippunkt_punkt(f.P.data(), na, &sa, nb, &sb, dir, &dist);
        EXPECT_NEAR(dist, f.dist, tol);
        erwarte_vektor(dir, f.dir, tol);
        if (f.dist <= 0)
            erwarte_vektor(w.tippunkt, f.P, 1e-15);
        const bool achse = f.P[0] == 0;
        const double ma[3] = {achse ? na[0] : -na[1], achse ? na[1] : na[0], na[2]};
        const double mb[3] = {achse ? nb[0] : -nb[1], achse ? nb[1] : nb[0], nb[2]};
        int ta = 9, tb = 9;
        bool soll = true;
        switch (f.art)
        {
        case Richtung:
            soll = prof::richtung_im_bereich(dir, na, &ta, nb, &tb);
            break;
        case RandUnten:
            soll = prof::bereich_kante_unten(s, ma, &ta, mb, &tb);
            break;
        case RandOben:
            soll = prof::bereich_kante_oben(s, ma, &ta, mb, &tb);
            break;
        case AchseUnten:
            soll = prof::bereich_achse_unten(s, ma, &ta, mb, &tb);
            break;
        default:
            break;
        }
        EXPECT_EQ(r, soll);
        EXPECT_EQ(sa, ta);
        EXPECT_EQ(sb, tb);
        double dir2[3], dist2;
        EXPECT_EQ(w.abstand_punkt(f.P.data(), na, &sa, nb, &sb, dir2, &dist2), r);
        EXPECT_EQ(dist2, dist);
    }
}

struct Linienfall
{
    std::string name;
    V3 P, D;
    double dist;
    V3 dir, tip;
};

inline void linien_pruefen(prof::Werkzeug& w, const Linienfall* faelle, int n, double tol = 1e-14)
{
    for (int i = 0; i < n; ++i)
    {
        const Linienfall& f = faelle[i];
        SCOPED_TRACE(f.name);
        double dir[3] = {9, 9, 9}, dist = 7;
        EXPECT_TRUE(w.abstand_gerade(f.P.data(), f.D.data(), nullptr, nullptr, dir, &dist));
        EXPECT_NEAR(dist, f.dist, tol);
        erwarte_vektor(dir, f.dir, tol);
        EXPECT_TRUE(w.tippunkt_gerade(f.P.data(), f.D.data(), nullptr, nullptr, dir, &dist));
        EXPECT_NEAR(dist, f.dist, tol);
        erwarte_vektor(w.tippunkt, f.tip, tol);
    }
}

struct Seitenfall
{
    std::string name;
    V3 P, n;
    int seite;
};

inline void seiten_pruefen(const prof::Werkzeug& w, const Seitenfall* faelle, int n)
{
    for (int i = 0; i < n; ++i)
    {
        SCOPED_TRACE(faelle[i].name);
        EXPECT_EQ(w.seite(faelle[i].P.data(), faelle[i].n.data(), nullptr, 1), faelle[i].seite);
    }
}

struct Schnittfall
{
    std::string name;
    V3 P, D;
    int ergebnis;
    double t0, t1;
};

inline void schnitte_pruefen(const prof::Werkzeug& w, const Schnittfall* faelle, int n, double tol)
{
    for (int i = 0; i < n; ++i)
    {
        const Schnittfall& f = faelle[i];
        SCOPED_TRACE(f.name);
        double t[2] = {9, 9};
        ASSERT_EQ(w.schnitt_gerade(prof::Punkt(f.P.data()), f.D.data(), t), f.ergebnis);
        if (f.ergebnis == 2)
        {
            EXPECT_NEAR(t[0], f.t0, tol);
            EXPECT_NEAR(t[1], f.t1, tol);
        }
        else
        {
            EXPECT_EQ(t[0], 9);
        }
    }
}

// Along the axis, up or down, the bottom circle comes first.
inline void flaechen_extreme_pruefen(const prof::Werkzeug& w, double zu, double ru, double zo, double ro)
{
    prof::Extremum plus{}, minus{};
    for (const V3& D : {V3{0, 0, 1}, V3{0, 0, -1}})
    {
        SCOPED_TRACE(D[2]);
        w.extrempunkte(D.data(), 0, plus, minus);
        EXPECT_EQ(plus.art, 2);
        erwarte_vektor(plus.p, {0, 0, zu});
        EXPECT_EQ(plus.radius, ru);
        EXPECT_EQ(minus.art, 2);
        erwarte_vektor(minus.p, {0, 0, zo});
        EXPECT_EQ(minus.radius, ro);
    }
}
} // namespace pruefen
