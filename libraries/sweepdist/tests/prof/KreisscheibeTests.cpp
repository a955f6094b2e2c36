/*
 * Checks a flat horizontal disc, centred on the z axis, against hand-computed answers: distances
 * and touch points for points, planes and lines, then cuts, extremes, sides and the entry and exit
 * of a swept edge. Most tests loop over a table of named cases, and SCOPED_TRACE puts the name
 * into a failure message. The tippunkt_ calls report distance and direction through their results
 * or out-parameters but leave the touch point in the disc's own field tippunkt, which the tests
 * read straight after the call. Cut parameters t follow the convention that P - t * D lies on the
 * disc.
 */
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Kante.h>
#include <sweepdist/prof/Kreisscheibe.h>
#include <sweepdist/prof/Punkt.h>
#include <sweepdist/prof/Vektor.h>

#include "Vergleich.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace kreisscheibe_tests
{
namespace
{
using prof::Kreisscheibe;

using pruefen::erwarte_vektor;

TEST(Kreisscheibe, Construction)
{
    const Kreisscheibe s(1, 2);
    // The hull radius is the distance from the origin to the rim: sqrt(1 * 1 + 2 * 2) = sqrt(5).
    EXPECT_EQ(s.huellradius, std::sqrt(5.0));
    EXPECT_EQ(s.radius(), 1);
    EXPECT_EQ(s.z_scheibe(), 2);
    EXPECT_NO_THROW(Kreisscheibe(0, 1)) << "a disc of radius 0 is a point";
    // A radius at a given height is refused everywhere, even at 2.0, the disc's own height.
    for (double z : {-1.0, 2.0, 5.0})
        EXPECT_THROW(s.radius(z), prof::WerkzeugFehler);
}

// The disc of radius 1 at height 2 throughout.
TEST(Kreisscheibe, PointDistances)
{
    Kreisscheibe s(1, 2);
    struct Fall
    {
        std::string name;
        double P[3];
        double dist;
        double dir[3];
        double tip[3];
    };
    // The last case is a 3-4-5 triangle: from the nearest rim point (0, 1, 2) to P = (0, 4, 6) the
    // offset is (0, 3, 4), so dist is 5 and dir is (0, 0.6, 0.8). Directions point from the disc
    // to P.
    const Fall faelle[] = {
        {"on the disc", {0.5, 0, 2}, 0, {0, 0, 0}, {0.5, 0, 2}},
        {"beside it", {3, 0, 2}, 2, {1, 0, 0}, {1, 0, 2}},
        {"above it", {0.5, 0, 5}, 3, {0, 0, 1}, {0.5, 0, 2}},
        {"below it", {0.5, 0, -1}, 3, {0, 0, -1}, {0.5, 0, 2}},
        {"above and beside the rim", {0, 4, 6}, 5, {0, 0.6, 0.8}, {0, 1, 2}},
    };
    const double na[3] = {1, 0, 0}, nb[3] = {0, 1, 0};
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        double dir[3] = {9, 9, 9}, dist = -1;
        // The 9s are markers: for a point on the disc there is no direction to compare with na and
        // nb, so both side flags must come back untouched.
        int sa = 9, sb = 9;
        const bool r = s.tippunkt_punkt(f.P, na, &sa, nb, &sb, dir, &dist);
        EXPECT_EQ(dist, f.dist);
        erwarte_vektor(s.tippunkt, f.tip);
        if (f.dist == 0)
        {
            EXPECT_TRUE(r) << "whatever na and nb";
            EXPECT_EQ(sa, 9);
            EXPECT_EQ(sb, 9);
        }
        else
        {
            erwarte_vektor(dir, f.dir);
            double dir2[3], dist2;
            // Without normals there is no region to fall outside of, so the answer is true, and
            // the distance must match the one from tippunkt_punkt exactly.
            EXPECT_EQ(s.abstand_punkt(f.P, nullptr, nullptr, nullptr, nullptr, dir2, &dist2), true);
            EXPECT_EQ(dist2, dist);
        }
    }
}

TEST(Kreisscheibe, Planes)
{
    Kreisscheibe s(1, 2);
    struct Fall
    {
        std::string name;
        double P[3], n[3];
        double dist;
        double dir[3];
        double tip[3];
    };
    const double w = 1 / std::sqrt(2.0);
    // dir points from the disc to the plane whatever the sign of n, as the two x = 3 cases show.
    // For the slanted plane beside, the rim point (1, 0, 2) is nearest: (3 - 1) * w = 2 * w. In
    // the disc's own plane the touch point is the centre, although P is at (7, 7, 2).
    const Fall faelle[] = {
        {"the disc's own plane", {7, 7, 2}, {0, 0, 1}, 0, {0, 0, 0}, {0, 0, 2}},
        {"a plane above", {0, 0, 3}, {0, 0, -1}, 1, {0, 0, 1}, {0, 0, 2}},
        {"a plane below", {0, 0, 0}, {0, 0, 1}, 2, {0, 0, -1}, {0, 0, 2}},
        {"the vertical plane x = 0.5", {0.5, 0, 0}, {1, 0, 0}, 0, {0, 0, 0}, {0.5, 0, 2}},
        {"the vertical plane x = 3", {3, 0, 0}, {1, 0, 0}, 2, {1, 0, 0}, {1, 0, 2}},
        {"x = 3 with the normal reversed", {3, 0, 0}, {-1, 0, 0}, 2, {1, 0, 0}, {1, 0, 2}},
        {"a plane across the rim", {0, 0, 2}, {w, 0, w}, 0, {0, 0, 0}, {0, 0, 2}},
        {"a slanted plane beside", {3, 0, 2}, {w, 0, w}, 2 * w, {w, 0, w}, {1, 0, 2}},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        double dir[3] = {9, 9, 9};
        EXPECT_NEAR(s.tippunkt_ebene(f.P, f.n, dir), f.dist, 1e-15);
        // When the plane meets the disc, dir has to be overwritten with the zero vector; the 9s
        // set above would show if it were left alone.
        erwarte_vektor(dir, f.dir);
        erwarte_vektor(s.tippunkt, f.tip);
        EXPECT_NEAR(s.abstand_ebene(f.P, f.n, dir), f.dist, 1e-15);
    }

    // The cut with a plane: a point of it on the disc, or none.
    struct Schnitt
    {
        std::string name;
        // The plane is given as n * x + d = 0, so d = -0.5 with n = (1, 0, 0) means x = 0.5.
        double n[3], d;
        int ergebnis;
        double Q[3];
    };
    const Schnitt schnitte[] = {
        {"vertical, 0.5 from the axis", {1, 0, 0}, -0.5, 1, {0.5, 0, 2}},
        {"vertical, beyond the rim", {0, 1, 0}, -1.5, 0, {}},
        {"horizontal through the disc", {0, 0, 1}, -2, 1, {0, 0, 2}},
        {"horizontal elsewhere", {0, 0, 1}, -2.5, 0, {}},
    };
    for (const Schnitt& f : schnitte)
    {
        SCOPED_TRACE(f.name);
        double Q[3] = {9, 9, 9};
        ASSERT_EQ(s.schnitt_ebene(f.n, f.d, Q), f.ergebnis);
        // Q is compared only after a hit; the empty Q in the table's misses is just a filler.
        if (f.ergebnis == 1)
            erwarte_vektor(Q, f.Q);
    }
    // A disc of radius 0 is its centre: only a plane through it cuts it.
    const Kreisscheibe punkt(0, 2);
    const double n[3] = {1, 0, 0};
    double Q[3];
    EXPECT_EQ(punkt.schnitt_ebene(n, 0, Q), 1);
    EXPECT_EQ(Q[2], 2);
    // With d = -0.1 the plane is x = 0.1, which already misses a disc without extent.
    EXPECT_EQ(punkt.schnitt_ebene(n, -0.1, Q), 0);
}

TEST(Kreisscheibe, Lines)
{
    Kreisscheibe s(1, 2);
    struct Fall
    {
        std::string name;
        double P[3], D[3];
        double dist;
        double dir[3];
    };
    // D need not have unit length, as (0, 2, 0) shows. The last line reaches height 2 at (0.3,
    // 0.4) + 2 * (0.1, -0.2) = (0.5, 0), inside the rim, hence distance 0.
    const Fall faelle[] = {
        {"vertical, through the disc", {0.5, 0, 0}, {0, 0, 1}, 0, {0, 0, 0}},
        {"vertical, beside it", {3, 0, 0}, {0, 0, 1}, 2, {1, 0, 0}},
        {"horizontal through the axis, above", {-5, 0, 3}, {1, 0, 0}, 1, {0, 0, 1}},
        {"horizontal through the axis, below", {0, -5, 1.5}, {0, 2, 0}, 0.5, {0, 0, -1}},
        {"horizontal in the disc's plane", {-5, 0, 2}, {1, 0, 0}, 0, {0, 0, 0}},
        {"through the axis, piercing", {0, 0, 0}, {0.2, 0, 1}, 0, {0, 0, 0}},
        // Through the axis at height 0, crossing the plane at x = 3: the
        // rim point (1, 0, 2) is nearest.
        {"through the axis, beside the rim",
         {0, 0, 0},
         {1.5, 0, 1},
         4 / std::sqrt(13.0),
         {2 / std::sqrt(13.0), 0, -3 / std::sqrt(13.0)}},
        {"slanted, piercing", {0.3, 0.4, 0}, {0.1, -0.2, 1}, 0, {0, 0, 0}},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        double dir[3] = {9, 9, 9}, dist = -1;
        EXPECT_TRUE(s.abstand_gerade(f.P, f.D, nullptr, nullptr, dir, &dist));
        EXPECT_NEAR(dist, f.dist, 1e-14);
        erwarte_vektor(dir, f.dir, 1e-14);
    }
    // The region test compares dir with na with a tolerance of 1e-8.
    const double P[3] = {3, 0, 0}, D[3] = {0, 0, 1};
    // Here dir is (1, 0, 0). Its product with na_gegen is -1, clearly outside the region; with
    // na_fast it is -0.5e-8, negative but within the tolerance, so it still counts as inside.
    const double na_gegen[3] = {-1, 0, 0}, na_fast[3] = {-0.5e-8, 1, 0};
    double dir[3], dist;
    EXPECT_FALSE(s.abstand_gerade(P, D, na_gegen, nullptr, dir, &dist));
    EXPECT_TRUE(s.abstand_gerade(P, D, na_fast, nullptr, dir, &dist));

    // Touch points: the vertical lines' pierce and rim points; the
    // horizontal stretch through the axis must pass over the disc.
    struct Tip
    {
        std::string name;
        double P[3], D[3];
        double tip[3];
    };
    // For a horizontal stretch above the disc the expected touch point lies under the part of the
    // stretch nearest the axis. From x = 0.5 to 5.5 that is the start, 0.5, and not the middle of
    // the overlap with the disc; from -5 to -0.5 it is the end.
    const Tip tips[] = {
        {"vertical, through the disc", {0.5, 0, 0}, {0, 0, 1}, {0.5, 0, 2}},
        {"vertical, beside it", {3, 0, 0}, {0, 0, 1}, {1, 0, 2}},
        {"horizontal stretch across the axis", {-5, 0, 3}, {10, 0, 0}, {0, 0, 2}},
        {"horizontal stretch starting over the disc", {0.5, 0, 3}, {5, 0, 0}, {0.5, 0, 2}},
        {"horizontal stretch ending over the disc", {-5, 0, 3}, {4.5, 0, 0}, {-0.5, 0, 2}},
        {"through the axis, beside the rim", {0, 0, 0}, {1.5, 0, 1}, {1, 0, 2}},
    };
    for (const Tip& f : tips)
    {
        SCOPED_TRACE(f.name);
        double d[3], dd;
        s.tippunkt_gerade(f.P, f.D, nullptr, nullptr, d, &dd);
        erwarte_vektor(s.tippunkt, f.tip, 1e-14);
    }
    // This stretch ends at x = -4, short of the rim at x = -1. The same P and D are accepted by
    // abstand_gerade above, because the distance is taken to the endless line while the touch
    // point needs the stretch itself.
    const double Ph[3] = {-5, 0, 3}, Dh[3] = {1, 0, 0};
    EXPECT_THROW(s.tippunkt_gerade(Ph, Dh, nullptr, nullptr, dir, &dist), prof::WerkzeugFehler)
        << "the stretch from P to P + D does not pass over the disc";
}

TEST(Kreisscheibe, LineCutsAndExtremes)
{
    const Kreisscheibe s(1, 2);
    struct Fall
    {
        std::string name;
        double P[3], D[3];
        int ergebnis;
        double t0, t1;
    };
    // In the disc's plane, -3 - t must lie between -1 and 1, which gives t from -4 to -2, smaller
    // value first. A single contact still returns 2, with both parameters equal: from height 4
    // along the axis, 4 - t = 2 gives t = 2 twice.
    const Fall faelle[] = {
        {"along the axis onto the disc", {0.5, 0, 4}, {0, 0, 1}, 2, 2, 2},
        {"along the axis beside it", {2, 0, 4}, {0, 0, 1}, 0, 0, 0},
        {"in the disc's plane across it", {-3, 0, 2}, {1, 0, 0}, 2, -4, -2},
        {"in the plane, grazing the rim", {-3, 1, 2}, {1, 0, 0}, 2, -3, -3},
        {"parallel to the plane, above it", {-3, 0, 2.5}, {1, 0, 0}, 0, 0, 0},
        {"along the axis onto the rim", {1, 0, 3}, {0, 0, 1}, 2, 1, 1},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        double t[2] = {9, 9};
        ASSERT_EQ(s.schnitt_gerade(prof::Punkt(f.P), f.D, t), f.ergebnis);
        if (f.ergebnis == 2)
        {
            EXPECT_NEAR(t[0], f.t0, 1e-15);
            EXPECT_NEAR(t[1], f.t1, 1e-15);
        }
    }
    // No direction with the point on the rim: the equation is empty.
    const double rim[3] = {1, 0, 2}, null[3] = {0, 0, 0};
    double t[2];
    EXPECT_THROW(s.schnitt_gerade(prof::Punkt(rim), null, t), prof::WerkzeugFehler);

    prof::Extremum plus{}, minus{};
    const double unten[3] = {0, 0, -1};
    s.extrempunkte(unten, 0, plus, minus);
    // Swept along its axis, the whole disc is extreme on both sides, so plus and minus both report
    // art 2 with the disc's height and radius.
    for (const prof::Extremum* e : {&plus, &minus})
    {
        EXPECT_EQ(e->art, 2);
        EXPECT_EQ(e->p[2], 2);
        EXPECT_EQ(e->radius, 1);
    }
    const double seitlich[3] = {0.6, 0.8, 0};
    s.extrempunkte(seitlich, 0, plus, minus);
    // Across the axis the extremes shrink to single rim points, art 0: plus lies along D from the
    // centre and minus opposite.
    EXPECT_EQ(plus.art, 0);
    const double p_soll[3] = {0.6, 0.8, 2}, m_soll[3] = {-0.6, -0.8, 2};
    erwarte_vektor(plus.p, p_soll);
    erwarte_vektor(minus.p, m_soll);
}

TEST(Kreisscheibe, Sides)
{
    const Kreisscheibe s(1, 2);
    struct Fall
    {
        std::string name;
        double P[3], n[3], D[3];
        // 1 for an entry, -1 for an exit; the same geometry gives the opposite side on an exit.
        int k;
        int seite;
    };
    // Where n has a component along D, the expected side is the sign of n * D times k: n = (-0.6,
    // 0, -0.8) with D upwards gives -0.8, so -1 on an entry. Where n is across D, a face point
    // gives 0, but the rim points give k.
    const Fall faelle[] = {
        {"face point, upwards entry", {0.2, 0, 2}, {0, 0, 1}, {0, 0, 1}, 1, 1},
        {"face point, downwards entry", {0.2, 0, 2}, {0, 0, 1}, {0, 0, -1}, 1, -1},
        {"face point, upwards exit", {0.2, 0, 2}, {0, 0, 1}, {0, 0, 1}, -1, -1},
        {"face point, n in the plane", {0.2, 0, 2}, {1, 0, 0}, {0, 0, 1}, 1, 0},
        {"rim point, n outwards", {1, 0, 2}, {1, 0, 0}, {0, 0, 1}, 1, 1},
        {"rim point, n inwards and down", {1, 0, 2}, {-0.6, 0, -0.8}, {0, 0, 1}, 1, -1},
        {"rim point, n inwards and up", {1, 0, 2}, {-0.6, 0, 0.8}, {0, 0, 1}, 1, 1},
        {"rim point, n inwards and up on an exit", {1, 0, 2}, {-0.6, 0, 0.8}, {0, 0, 1}, -1, -1},
        {"sweep in the plane, n against D", {1, 0, 2}, {-1, 0, 0}, {1, 0, 0}, 1, -1},
        {"sweep in the plane, n across D", {1, 0, 2}, {0, 1, 0}, {1, 0, 0}, 1, 1},
        {"sweep in the plane, exit", {1, 0, 2}, {0, 1, 0}, {1, 0, 0}, -1, -1},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(s.seite(f.P, f.n, f.D, f.k), f.seite);
    }
}

// A horizontal edge in the plane y = 0.6 at height 5, swept downwards onto
// the disc: the plane cuts the disc in a chord of half-length 0.8, whose
// middle stands for the whole chord, so the accepted edge parameters reach
// 0.8 + 1e-9 beyond the ends.
TEST(Kreisscheibe, LambdaEinAusWidensTheWindowByTheHalfChord)
{
    const Kreisscheibe s(1, 2);
    // Together with the offset -0.6 passed below, n describes the plane y = 0.6, and e with -5 the
    // plane z = 5 holding the edge. The half chord is sqrt(1 - 0.36) = 0.8.
    const double n[3] = {0, 1, 0}, e[3] = {0, 0, 1}, D[3] = {0, 0, 1};
    struct Fall
    {
        double ueber; // how far the chord's middle lies before the edge's start beyond the half chord
        bool passt;
    };
    for (const Fall& f : {Fall{0.5e-9, true}, Fall{2e-9, false}})
    {
        SCOPED_TRACE(f.ueber);
        const double a[3] = {0.8 + f.ueber, 0.6, 5}, b[3] = {1.8 + f.ueber, 0.6, 5};
        const prof::Kante kante(a, b);
        double t_ein = 11, l_ein = 0, t_aus = 12, l_aus = 0;
        ::testing::internal::CaptureStderr();
        if (f.passt)
        {
            s.lambda_ein_aus(kante, D, n, -0.6, e, -5, t_ein, 0, l_ein, t_aus, 0, l_aus, nullptr);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            // The edge has length 1 and starts at x = 0.8 + ueber, so the chord's middle at x = 0
            // has parameter -(0.8 + ueber). For 0.5e-9 that is still within the slack of 1e-9, for
            // 2e-9 it is not.
            EXPECT_NEAR(l_ein, -0.8 - f.ueber, 1e-15);
            // The edge at height 5 reaches the disc at height 2 after 3 units of D; a flat disc is
            // entered and left at the same t.
            EXPECT_EQ(t_ein, 3);
            EXPECT_EQ(t_aus, 3);
        }
        else
        {
            EXPECT_THROW(
                s.lambda_ein_aus(kante, D, n, -0.6, e, -5, t_ein, 0, l_ein, t_aus, 0, l_aus, nullptr),
                prof::WerkzeugFehler);
            char text[64];
            std::snprintf(text, sizeof text, "lambda_ein passt nicht: %.10f\n", -0.8 - f.ueber);
            // Fetching the text also ends the capture, which has to happen before stderr is
            // captured again further down.
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), text);
            // A refused parameter must leave the caller's t_ein at its starting value.
            EXPECT_EQ(t_ein, 11);
        }
    }

    // An edge that is not horizontal meets the chord's ends, without slack:
    // the vertical edge above the chord's end (0.8, 0.6, 2), swept along x,
    // is met there at parameter -3.
    const double a[3] = {0.8, 0.6, 5}, b[3] = {0.8, 0.6, 6};
    const prof::Kante steil(a, b);
    const double es[3] = {1, 0, 0}, Ds[3] = {1, 0, 0};
    double t_ein = 0, l_ein = 0, t_aus = 0, l_aus = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(s.lambda_ein_aus(steil, Ds, n, -0.6, es, -0.8, t_ein, 0, l_ein, t_aus, 0, l_aus, nullptr),
                 prof::WerkzeugFehler);
    ::testing::internal::GetCapturedStderr();
    // The edge runs from z = 5 to z = 6, so z = 2 lies at (2 - 5) / 1 = -3. The call throws
    // because of it, yet l_ein is already stored and can be checked.
    EXPECT_NEAR(l_ein, -3, 1e-15);
}
} // namespace
} // namespace kreisscheibe_tests
