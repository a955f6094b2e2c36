/*
 * Checks the distances, touch points, cuts, extremes and edge contacts of a solid made of the
 * points within the tube radius of a horizontal core disc, so its middle is filled and its top and
 * bottom are flat. Expected values are worked out by hand, or come from a sampled oracle and from
 * a ball that has the same shape. The touch functions leave their point in the member tippunkt,
 * which the tests read after the call. The edge contact tests hand lambda_ein_aus a section point,
 * taken from schnitt_ebene where the plane meets the solid. Outputs start with odd values such as
 * 9, 11 or 77, which show what a call left alone.
 */
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Kante.h>
#include <sweepdist/prof/Kugel.h>
#include <sweepdist/prof/Polynom.h>
#include <sweepdist/prof/Punkt.h>
#include <sweepdist/prof/Torus.h>
#include <sweepdist/prof/Vektor.h>

#include "Oracles/ProfOrakel.h"
#include "Oracles/Zufall.h"
#include "Tabellen.h"
#include "Vergleich.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace torus_tests
{
namespace
{
using prof::Torus;
using V3 = std::array<double, 3>;

using pruefen::erwarte_vektor;

TEST(Torus, ConstructionAndRadius)
{
    // The arguments are core radius, tube radius and bottom height, so the middle lies at 0 + 1
    // and the top at 0 + 2 * 1.
    const Torus t(5, 1, 0);
    EXPECT_EQ(t.z_mitte(), 1);
    EXPECT_EQ(t.z_oben(), 2);
    // The bound is measured from the origin: the core rim at radius 5 and height 1 is sqrt(25 + 1)
    // away, and the tube adds 1.
    EXPECT_EQ(t.huellradius, std::sqrt(26.0) + 1);
    EXPECT_EQ(t.radius(1.0), 6);
    // At the bottom and top heights the flat faces still have the core radius. Beyond them the
    // radius is 0 with no tolerance, so even -1e-12 gives 0.
    EXPECT_EQ(t.radius(0.0), 5);
    EXPECT_EQ(t.radius(2.0), 5);
    EXPECT_EQ(t.radius(2.5), 0);
    EXPECT_EQ(t.radius(-1e-12), 0);
    // Half a unit above the middle the tube reaches sqrt(1 - 0.25) beyond the core.
    EXPECT_NEAR(t.radius(1.5), 5 + std::sqrt(0.75), 1e-15);
    // A tube radius of 5e-10 is refused just like zero and a negative one, while a core radius of
    // 0 is accepted.
    for (double r : {5e-10, 0.0, -1.0})
        EXPECT_THROW(Torus(5, r, 0), prof::WerkzeugFehler) << r;
    EXPECT_NO_THROW(Torus(0, 1, 0));
    // The middle lies at -1 + 2 = 1 on the axis, which gives 1 + 2 = 3.
    EXPECT_EQ(Torus(0, 2, -1).huellradius, 3);
}

TEST(Torus, Points)
{
    Torus t(5, 1, 0);
    struct Fall
    {
        std::string name;
        V3 P;
        double dist;
        V3 dir, tip;
        bool fest; // on the core disc: true without signs
    };
    // The distance is that to the core disc less the tube radius, negative inside. For (5.5, 0,
    // 1.5) the nearest core point is (5, 0, 1), so it is sqrt(0.5) - 1. From outside, the touch
    // point lies on the surface; from inside, it is the queried point itself.
    const Fall faelle[] = {
        {"above the axis", {0, 0, 3}, 1, {0, 0, 1}, {0, 0, 2}, false},
        {"on the tube", {6, 0, 1}, 0, {1, 0, 0}, {6, 0, 1}, false},
        {"on the core disc", {2, 0, 1}, -1, {0, 0, 0}, {2, 0, 1}, true},
        {"beside", {0, 7, 1}, 1, {0, 1, 0}, {0, 6, 1}, false},
        {"inside the tube",
         {5.5, 0, 1.5},
         std::sqrt(0.5) - 1,
         {std::sqrt(0.5), 0, std::sqrt(0.5)},
         {5.5, 0, 1.5},
         false},
        {"below the core", {3, 0, -0.5}, 0.5, {0, 0, -1}, {3, 0, 0}, false},
    };
    const double na[3] = {0.6, 0, 0.8};
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        double dir[3] = {9, 9, 9}, dist = 7;
        int sa = 9, sb = 9;
        // The second normal is null, so its sign output has to stay at 9 in each case.
        const bool r = t.tippunkt_punkt(f.P.data(), na, &sa, nullptr, &sb, dir, &dist);
        EXPECT_NEAR(dist, f.dist, 1e-15);
        erwarte_vektor(t.tippunkt, f.tip, 1e-15);
        if (f.fest)
        {
            // On the core disc no direction is distinguished: dir is zeroed, the answer is true,
            // and the sign for na is not written.
            EXPECT_TRUE(r);
            EXPECT_EQ(sa, 9);
            erwarte_vektor(dir, {0, 0, 0});
        }
        else
        {
            erwarte_vektor(dir, f.dir, 1e-15);
            int ta = 9, tb = 9;
            // Off the core disc the answer and the sign must equal those of the region test
            // applied to the direction just returned.
            EXPECT_EQ(r, prof::richtung_im_bereich(dir, na, &ta, nullptr, &tb));
            EXPECT_EQ(sa, ta);
        }
        EXPECT_EQ(sb, 9);
    }
}

TEST(Torus, Planes)
{
    Torus t(5, 1, 0);
    struct Fall
    {
        std::string name;
        V3 P, n;
        double dist;
        V3 dir, tip;
    };
    // The x at which the slanted plane through (3, 0, 1.5) crosses the core height z = 1 at y = 0:
    // 2.2 / 0.6, about 3.67. It is below 5, so the plane meets the core disc and the depth is the
    // full tube radius.
    const double s = (0.6 * 3 + 0.8 * 1.5 - 0.8 * 1) / 0.6;
    // The direction points from the solid to the plane, not along the given normal: reversing the
    // normal of the plane x = 8 still yields (1, 0, 0). It is zero when the plane meets the core
    // disc.
    const Fall faelle[] = {
        {"horizontal above", {4, 4, 3}, {0, 0, 1}, 1, {0, 0, 1}, {0, 0, 2}},
        {"horizontal below, normal down", {4, 4, -2}, {0, 0, -1}, 2, {0, 0, -1}, {0, 0, 0}},
        {"horizontal through the core", {4, 4, 1}, {0, 0, 1}, -1, {0, 0, 0}, {0, 0, 1}},
        {"horizontal through the tube", {4, 4, 1.5}, {0, 0, 1}, -0.5, {0, 0, 1}, {0, 0, 1.5}},
        {"slanted through the core", {3, 0, 1.5}, {0.6, 0, 0.8}, -1, {0, 0, 0}, {s, 0, 1}},
        {"vertical beside", {8, 0, 0}, {1, 0, 0}, 2, {1, 0, 0}, {6, 0, 1}},
        {"vertical beside, normal reversed", {8, 0, 0}, {-1, 0, 0}, 2, {1, 0, 0}, {6, 0, 1}},
        {"vertical through the tube", {0, 5.5, 0}, {0, -1, 0}, -0.5, {0, 1, 0}, {0, 5.5, 1}},
        {"vertical through the axis", {5.5, 0, 0}, {0, -1, 0}, -1, {0, 0, 0}, {0, 0, 1}},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        double dir[3] = {9, 9, 9};
        EXPECT_NEAR(t.tippunkt_ebene(f.P.data(), f.n.data(), dir), f.dist, 1e-15);
        erwarte_vektor(dir, f.dir);
        erwarte_vektor(t.tippunkt, f.tip, 1e-15);
        // The plain distance function must agree with the one that also sets the touch point.
        EXPECT_NEAR(t.abstand_ebene(f.P.data(), f.n.data(), dir), f.dist, 1e-15);
    }

    const double seitlich[3] = {1, 0, 0}, oben[3] = {0, 0, 1};
    double Q[3];
    // The plane is given as normal * X + d = 0, so d = -5.5 stands for x = 5.5. The largest reach
    // is 6, hence -6.5 finds nothing.
    ASSERT_EQ(t.schnitt_ebene(seitlich, -5.5, Q), 1);
    EXPECT_NEAR(Q[0], 5.5, 1e-15);
    EXPECT_EQ(t.schnitt_ebene(seitlich, -6.5, Q), 0);
    // A plane that only grazes the top face at z = 2 still counts as a cut; one at 2.1 does not.
    ASSERT_EQ(t.schnitt_ebene(oben, -2, Q), 1);
    erwarte_vektor(Q, {0, 0, 2});
    EXPECT_EQ(t.schnitt_ebene(oben, -2.1, Q), 0);
}

TEST(Torus, ExtremesAndSides)
{
    const Torus t(5, 1, 0);
    pruefen::flaechen_extreme_pruefen(t, 0, 5, 2, 5);
    prof::Extremum plus{}, minus{};
    const double quer[3] = {0, 1, 0}, schraeg[3] = {0.6, 0, 0.8};
    t.extrempunkte(quer, 0, plus, minus);
    EXPECT_EQ(plus.art, 0);
    erwarte_vektor(plus.p, {0, 6, 1});
    erwarte_vektor(minus.p, {0, -6, 1});
    // The extreme point is the core rim point in the direction's horizontal sense plus the tube
    // radius along the direction: 5 + 0.6 and 1 + 0.8. The opposite one mirrors it through the
    // centre (0, 0, 1).
    t.extrempunkte(schraeg, 0, plus, minus);
    erwarte_vektor(plus.p, {5.6, 0, 1.8}, 1e-15);
    erwarte_vektor(minus.p, {-5.6, 0, 0.2}, 1e-15);

    // The last column is 1 for a direction that leaves the solid, -1 for one that enters it and 0
    // for one along the surface.
    const pruefen::Seitenfall faelle[] = {
        {"tube, outwards", {6, 0, 1}, {1, 0, 0}, 1},
        {"tube, along", {6, 0, 1}, {0, 0, 1}, 0},
        {"tube, 5e-9 off along: the torus's tolerance is 1e-9", {6, 0, 1}, {5e-9, 0, 1}, 1},
        {"tube, inwards", {0, -6, 1}, {0, 1, 0}, -1},
        {"top face, up", {3, 0, 2}, {0, 0, 1}, 1},
        {"bottom face, up", {3, 0, 0}, {0, 0, 1}, -1},
        {"bottom face, across", {3, 0, 0}, {1, 0, 0}, 0},
    };
    pruefen::seiten_pruefen(t, faelle, sizeof faelle / sizeof faelle[0]);
}

TEST(Torus, Lines)
{
    Torus t(5, 1, 0);
    const double w = std::sqrt(0.5);
    // Directions need not have unit length. In the row past the tube, the line z = x - 9 is 5 /
    // sqrt(2) from the core rim point (5, 0, 1), with its foot at (7.5, 0, -1.5). Subtracting the
    // tube radius gives the distance, and one unit from the rim towards the foot gives the touch
    // point.
    const pruefen::Linienfall faelle[] = {
        {"vertical over the core", {3, 0, 0}, {0, 0, 1}, -1, {0, 0, 0}, {3, 0, 1}},
        {"vertical beside", {7, 0, 0}, {0, 0, 1}, 1, {1, 0, 0}, {6, 0, 1}},
        {"vertical through the tube", {0, 5.5, 0}, {0, 0, 2}, -0.5, {0, 1, 0}, {0, 5.5, 1}},
        {"horizontal over the axis", {-10, 0, 3}, {20, 0, 0}, 1, {0, 0, 1}, {0, 0, 2}},
        {"horizontal through the axis and the core", {-10, 0, 1}, {20, 0, 0}, -1, {0, 0, 0}, {0, 0, 1}},
        {"through the axis, crossing the core", {0, 0, 0}, {1, 1, 1}, -1, {0, 0, 0}, {1, 1, 1}},
        {"through the axis, past the tube",
         {0, 0, -9},
         {1, 0, 1},
         2.5 * std::sqrt(2.0) - 1,
         {w, 0, -w},
         {5 + w, 0, 1 - w}},
        {"horizontal, passing the core", {-10, 3, 1.5}, {20, 0, 0}, -0.5, {0, 0, 1}, {0, 3, 1.5}},
    };
    pruefen::linien_pruefen(t, faelle, sizeof faelle / sizeof faelle[0]);
    // A horizontal line through the axis whose stretch stays beyond the core
    // radius has no touch point on it.
    const double P[3] = {-10, 0, 3}, D[3] = {1, 0, 0};
    double dir[3], dist;
    // The distance alone is found for the whole line, although the stretch from P to P + D covers
    // only x = -10 to -9.
    EXPECT_TRUE(t.abstand_gerade(P, D, nullptr, nullptr, dir, &dist));
    EXPECT_EQ(dist, 1);
    EXPECT_THROW(t.tippunkt_gerade(P, D, nullptr, nullptr, dir, &dist), prof::WerkzeugFehler);
    const double P2[3] = {-4, 0, 3};
    // This stretch runs from x = -4 to -3, over the core disc, so a touch point exists: straight
    // below P2 on the top face.
    EXPECT_TRUE(t.tippunkt_gerade(P2, D, nullptr, nullptr, dir, &dist));
    erwarte_vektor(t.tippunkt, {-4, 0, 2});
    // The region test: dir against na, no tolerance.
    const double na[3] = {-1, 0, 0};
    // The vertical line at x = 7 gives the direction (1, 0, 0), whose product with na is -1, so
    // the line is rejected.
    const double V[3] = {7, 0, 0}, hoch[3] = {0, 0, 1};
    EXPECT_FALSE(t.abstand_gerade(V, hoch, na, nullptr, dir, &dist));
}

TEST(Torus, LineCuts)
{
    const Torus t(5, 1, 0);
    struct Fall
    {
        std::string name;
        V3 P, D;
        int ergebnis;
        double t0, t1;
        // How many quartic equations the cut may solve; 0 demands that the faces or simpler
        // equations settle it.
        long quartiken;
    };
    const double h = std::sqrt(0.75);
    // Each result t is a translation of the tool along D, so the surface point is P - t * D. For
    // (4, 0, 0.5) straight up, 0.5 - t must lie within [0, 2], which gives t from -1.5 to 0.5. The
    // row at the rim hits the top face exactly at radius 5 and must not fall through to the
    // quartic.
    const Fall faelle[] = {
        // Translations -height: the tube spans [1 - sqrt(0.75), 1 + sqrt(0.75)] there.
        {"vertical at 5.5 from the axis", {5.5, 0, 0}, {0, 0, 1}, 2, -1 - h, -1 + h, 0},
        {"vertical at 6.5 from the axis", {6.5, 0, 0}, {0, 0, 1}, 0, 0, 0, 0},
        {"vertical over the core", {4, 0, 0.5}, {0, 0, 1}, 2, -1.5, 0.5, 0},
        {"horizontal through the tube", {0, 0, 1.5}, {1, 0, 0}, 2, -5 - h, 5 + h, 0},
        {"horizontal above", {0, 0, 2.5}, {1, 0, 0}, 0, 0, 0, 0},
        {"through both faces within the core radius", {1, 0, 1}, {0.3, 0.2, 1}, 2, -1, 1, 0},
        {"far beside", {20, 0, 1}, {0, 0.3, 1}, 0, 0, 0, 0},
        {"through the tube twice", {5.5, 0, 1}, {0, 1, 0.001}, 2, 0, 0, 1},
        {"through the bottom face and the tube", {4.8, 0, 1}, {0.5, 0, 1}, 2, 0, 0, 1},
        {"through a face at the rim and the other face", {4.5, 0, 1}, {0.5, 0, 1}, 2, -1, 1, 0},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        double tt[2] = {9, 9};
        // The counter is global and keeps growing, so only the difference across the call has a
        // meaning.
        const long vorher = prof::quartsolve_aufrufe();
        ASSERT_EQ(t.schnitt_gerade(prof::Punkt(f.P.data()), f.D.data(), tt), f.ergebnis);
        EXPECT_EQ(prof::quartsolve_aufrufe() - vorher, f.quartiken);
        if (f.ergebnis != 2)
            continue;
        // Rows that need a quartic carry placeholder zeros for t0 and t1; their values are
        // compared with the oracle alone, at a wider tolerance.
        if (f.quartiken == 0)
        {
            EXPECT_NEAR(tt[0], f.t0, 1e-15);
            EXPECT_NEAR(tt[1], f.t1, 1e-15);
        }
        const auto soll = orakel::gerade_schnitte(t, f.P.data(), f.D.data(), -20, 20, 4000);
        // This has to stop the test, because the two entries are read right after it.
        ASSERT_EQ(soll.size(), 2u);
        EXPECT_NEAR(tt[0], soll[0], 1e-9);
        EXPECT_NEAR(tt[1], soll[1], 1e-9);
    }
}

// A core disc of radius 0 is a ball: its cut needs no quartic in units of R.
TEST(Torus, WithoutARingTheCutIsTheBalls)
{
    const Torus t(0, 1.5, 0.5);
    // Both solids have radius 1.5 and bottom height 0.5, so their cuts must coincide.
    const prof::Kugel k(1.5, 0.5);
    orakel::Zufall z(91);
    int treffer = 0;
    for (int fall = 0; fall < 300; ++fall)
    {
        SCOPED_TRACE(fall);
        double P[3], D[3];
        z.punkt(-3, 4, P);
        z.einheit(D);
        double a[2] = {9, 9}, b[2] = {9, 9};
        const long vorher = prof::quartsolve_aufrufe();
        const int r = t.schnitt_gerade(prof::Punkt(P), D, a);
        // Checked for each line, whether it hits or misses.
        EXPECT_EQ(prof::quartsolve_aufrufe(), vorher);
        ASSERT_EQ(r, k.schnitt_gerade(prof::Punkt(P), D, b));
        if (r == 2)
        {
            ++treffer;
            EXPECT_NEAR(a[0], b[0], 1e-12);
            EXPECT_NEAR(a[1], b[1], 1e-12);
        }
    }
    // Guards against a run in which the lines nearly all miss and the comparison above proves
    // little.
    EXPECT_GT(treffer, 30);
}

// An edge along x at y = -10 in the plane z = 1.5, reached by the torus
// moving along +y: its section there is the disc of radius 5 + sqrt(0.75),
// whose support points meet the edge at x = 0.
TEST(Torus, LambdaEinAusInAHorizontalPlane)
{
    const Torus t(5, 1, 0);
    const double n[3] = {0, 0, 1}, D[3] = {0, 1, 0}, e[3] = {0, -1, 0};
    // Moving by t, the leading point at y = rho reaches the edge when rho + t = -10, and the
    // trailing one when -rho + t = -10. These are the entry and exit times.
    const double rho = 5 + std::sqrt(0.75);
    struct Fall
    {
        double xa, xb;
        bool passt;
    };
    // The contact at x = 0 has edge parameter (0 - xa) / (xb - xa): 0.5 for the edge from -1 to 1,
    // but 1.5 for the one from -1.5 to -0.5, past its end at 1.
    for (const Fall& f : {Fall{-1, 1, true}, Fall{-1.5, -0.5, false}})
    {
        SCOPED_TRACE(f.xa);
        const double a[3] = {f.xa, -10, 1.5}, b[3] = {f.xb, -10, 1.5};
        const prof::Kante kante(a, b);
        double Q[3];
        ASSERT_EQ(t.schnitt_ebene(n, -1.5, Q), 1);
        Q[0] = Q[1] = 77; // only the height is read
        double t_ein = 11, l_ein = 0, t_aus = 12, l_aus = 0;
        ::testing::internal::CaptureStderr();
        if (f.passt)
        {
            t.lambda_ein_aus(kante, D, n, -1.5, e, -10, t_ein, 0, l_ein, t_aus, 0, l_aus, Q);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            EXPECT_NEAR(t_ein, -10 - rho, 1e-14);
            EXPECT_NEAR(t_aus, -10 + rho, 1e-14);
            EXPECT_EQ(l_ein, 0.5);
            EXPECT_EQ(l_aus, 0.5);
        }
        else
        {
            EXPECT_THROW(t.lambda_ein_aus(kante, D, n, -1.5, e, -10, t_ein, 0, l_ein, t_aus, 0, l_aus, Q),
                         prof::WerkzeugFehler);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "lambda_ein passt nicht: 1.5000000000\n");
            EXPECT_EQ(l_ein, 1.5) << "stored before the throw";
            // The failed check leaves the entry time at its initial value, although the edge
            // parameter has already been written.
            EXPECT_EQ(t_ein, 11);
        }
    }
}

// A horizontal edge in the plane x + z = 1 crossing both faces within the
// core radius: the section's ends along e are the chords of the faces,
// whose half length widens the edge parameter's range.
TEST(Torus, LambdaEinAusOnTheFaceChordsOfAHorizontalEdge)
{
    const Torus t(5, 1, 0);
    const double w = std::sqrt(0.5);
    // The vector e lies in the plane and is perpendicular to the edge direction y. Along it the
    // section reaches sqrt(2) either side of (0, 0, 1), from (1, 0, 0) to (-1, 0, 2).
    const double n[3] = {w, 0, w}, d = -w, e[3] = {-w, 0, w}, y[3] = {0, 1, 0};
    double Q[3];
    ASSERT_EQ(t.schnitt_ebene(n, d, Q), 1);
    const double halb = std::sqrt(24.0); // the chords at z = 0 and 2 are 1 from the axis
    struct Fall
    {
        double ya;
        bool passt;
    };
    // The chord's middle is at y = 0, so the reported parameter is -ya. For ya = 2 that is -2,
    // outside [0, 1], yet the chord reaches y = 4.899 and touches the edge, so it passes. The last
    // row starts 2e-9 beyond the chord's end and is refused.
    for (const Fall& f :
         {Fall{-0.5, true}, Fall{2, true}, Fall{halb - 0.5e-9, true}, Fall{halb + 2e-9, false}})
    {
        SCOPED_TRACE(f.ya);
        // The edge 10 beyond (0, 0, 1) along e, from y = ya to ya + 1.
        double c[3], a[3], b[3];
        const double m[3] = {0, 0, 1};
        prof::linearkombination(1, m, 10, e, c);
        prof::linearkombination(1, c, f.ya, y, a);
        prof::linearkombination(1, a, 1, y, b);
        const prof::Kante kante(a, b);
        double t_ein = 11, l_ein = 0, t_aus = 12, l_aus = 0;
        ::testing::internal::CaptureStderr();
        if (f.passt)
        {
            t.lambda_ein_aus(kante, e, n, d, e, -prof::skalarprodukt(e, a), t_ein, 0, l_ein, t_aus, 0, l_aus,
                             Q);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            EXPECT_NEAR(t_ein, 10 - std::sqrt(2.0), 1e-14);
            EXPECT_NEAR(t_aus, 10 + std::sqrt(2.0), 1e-14);
            EXPECT_NEAR(l_ein, -f.ya, 1e-14);
        }
        else
        {
            EXPECT_THROW(t.lambda_ein_aus(kante, e, n, d, e, -prof::skalarprodukt(e, a), t_ein, 0, l_ein,
                                          t_aus, 0, l_aus, Q),
                         prof::WerkzeugFehler);
            char text[64];
            std::snprintf(text, sizeof text, "lambda_ein passt nicht: %.10f\n", -f.ya);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), text);
        }
    }
}

// A horizontal edge in a plane tilted by 1e-8 from the horizontal: the
// tube circles are crossed far from the trace's start at the bottom height,
// and the answer is that of the horizontal plane.
TEST(Torus, LambdaEinAusInANearlyHorizontalPlane)
{
    const Torus t(5, 1, 0);
    const double a[3] = {-1, -10, 1.5}, b[3] = {1, -10, 1.5};
    const prof::Kante kante(a, b);
    const double D[3] = {0, 1, 0}, e[3] = {0, -1, 0};
    // Entry and exit in the exactly horizontal plane, kept as reference for the tilted ones.
    double eben[2], l_eben[2];
    {
        const double n[3] = {0, 0, 1};
        double Q[3];
        ASSERT_EQ(t.schnitt_ebene(n, -1.5, Q), 1);
        t.lambda_ein_aus(kante, D, n, -1.5, e, -10, eben[0], 0, l_eben[0], eben[1], 0, l_eben[1], Q);
    }
    for (double kipp : {1e-8, -1e-8, 1e-6})
    {
        SCOPED_TRACE(kipp);
        // Turned about the edge's line, so that the edge stays in the plane.
        double n[3] = {0, kipp, 1};
        prof::normieren(n);
        double ek[3] = {0, -1, kipp};
        prof::normieren(ek);
        // The offset is computed from the edge's own point, which puts the edge in the tilted
        // plane whatever the rounding in n.
        const double d = -prof::skalarprodukt(n, a);
        double Q[3];
        ASSERT_EQ(t.schnitt_ebene(n, d, Q), 1);
        double t_ein = 0, l_ein = 0, t_aus = 0, l_aus = 0;
        double Dk[3];
        prof::kreuzprodukt(n, kante.richtung, Dk);
        prof::normieren(Dk);
        // The movement has to keep pointing towards +y; with the opposite sense the times would
        // not be comparable with the reference.
        if (Dk[1] < 0)
            for (double& c : Dk)
                c = -c;
        ASSERT_NO_THROW(t.lambda_ein_aus(kante, Dk, n, d, ek, -prof::skalarprodukt(ek, a), t_ein, 0, l_ein,
                                         t_aus, 0, l_aus, Q));
        // The allowance grows with the tilt. At 1e-8 the plane's height near y = 5.87 changes by
        // about 1.6e-7, which shifts the tube's reach by about 9e-8, well within 1e-6.
        EXPECT_NEAR(t_ein, eben[0], 100 * std::fabs(kipp));
        EXPECT_NEAR(t_aus, eben[1], 100 * std::fabs(kipp));
        // Turning about a line along x keeps the section symmetric in x, so the contact stays in
        // the edge's middle.
        EXPECT_NEAR(l_ein, 0.5, 1e-12);
        EXPECT_NEAR(l_aus, 0.5, 1e-12);
    }
}

// A swept plane that touches the tube in one point gives that point for
// entry and exit; one that misses the solid has no section to support, and
// is refused.
TEST(Torus, LambdaEinAusAtATouchingAndAMissingPlane)
{
    const Torus t(5, 1, 0);
    const double n[3] = {1, 0, 0};
    double u[3] = {0, 0.6, 0.8};
    const double e[3] = {0, 0.8, -0.6}, D[3] = {0, 0.8, -0.6};
    for (double x : {6.0, 6.5})
    {
        SCOPED_TRACE(x);
        double a[3] = {x, 2.1, -1.2}, b[3];
        prof::linearkombination(1, a, 1, u, b);
        const prof::Kante kante(a, b);
        const double f = -prof::skalarprodukt(e, a);
        // Set by hand because the plane x = 6.5 yields no section point of its own.
        double Q[3] = {x, 0, 1};
        double t_ein = 11, l_ein = 0, t_aus = 12, l_aus = 0;
        if (x == 6.0)
        {
            ASSERT_EQ(t.schnitt_ebene(n, -x, Q), 1);
            t.lambda_ein_aus(kante, D, n, -x, e, f, t_ein, 0, l_ein, t_aus, 0, l_aus, Q);
            // The point (6, 0, 1) reaches the edge line at t = 3, half way along the edge.
            EXPECT_NEAR(t_ein, 3, 1e-14);
            EXPECT_EQ(t_ein, t_aus);
            EXPECT_NEAR(l_ein, 0.5, 1e-14);
        }
        else
        {
            ::testing::internal::CaptureStderr();
            EXPECT_THROW(t.lambda_ein_aus(kante, D, n, -x, e, f, t_ein, 0, l_ein, t_aus, 0, l_aus, Q),
                         prof::WerkzeugFehler);
            // This refusal prints no message and writes neither the time nor the parameter, unlike
            // the one for an edge parameter out of range.
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(t_ein, 11);
            EXPECT_EQ(l_ein, 0);
        }
    }
}
} // namespace
} // namespace torus_tests
