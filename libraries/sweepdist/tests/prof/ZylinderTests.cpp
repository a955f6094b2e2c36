/*
 * Checks the two cylinder classes, one for heights above twice the radius and one for the rest, on
 * points, planes, lines, cuts, sides and edge contacts. The split matters because the deepest
 * interior points form a stretch of the axis in a tall cylinder and a disc at mid height in a flat
 * one. Tables of hand-computed cases feed the shared checkers, and cases outside their pattern
 * follow as single calls. Touch points are read from the member tippunkt after the call that sets
 * them. Refusals are tested as thrown errors, in places together with the message on stderr and
 * the outputs left unchanged.
 */
#include <sweepdist/prof/Bereich.h>
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Kante.h>
#include <sweepdist/prof/Punkt.h>
#include <sweepdist/prof/Vektor.h>
#include <sweepdist/prof/Zylinder.h>

#include "Tabellen.h"
#include "Vergleich.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace zylinder_tests
{
namespace
{
using prof::Zylinder_flach;
using prof::Zylinder_hoch;
using V3 = std::array<double, 3>;

using pruefen::erwarte_vektor;
using pruefen::linien_pruefen;
using pruefen::Linienfall;

TEST(Zylinder, TallAndFlatSplitAtTwiceTheRadius)
{
    EXPECT_THROW(Zylinder_hoch(2, 1, 0), prof::WerkzeugFehler);
    // Height 2 with radius 1 is exactly the limit and belongs to the flat class. There the medial
    // disc, of radius r - h/2, shrinks to a point.
    const Zylinder_flach grenze(2, 1, 0);
    EXPECT_EQ(grenze.r_treffpunkt(), 0);
    EXPECT_NO_THROW(Zylinder_hoch(2.5, 1, 0));
    EXPECT_THROW(Zylinder_flach(2.5, 1, 0), prof::WerkzeugFehler);
    for (double h : {0.5e-9, 0.0, -1.0})
    {
        EXPECT_THROW(Zylinder_flach(h, 1, 0), prof::WerkzeugFehler) << h;
        // The tiny radius keeps h = 0.5e-9 above twice the radius, so the proportion is not what
        // refuses it.
        EXPECT_THROW(Zylinder_hoch(h, 1e-11, 0), prof::WerkzeugFehler) << h;
    }
    EXPECT_THROW(Zylinder_hoch(1, 0.5e-9, 0), prof::WerkzeugFehler);
    // The lower size limit is inclusive: 1e-9 is accepted for both height and radius, 0.5e-9 is
    // not.
    EXPECT_NO_THROW(Zylinder_flach(1e-9, 1e-9, 0));

    // The farther rim circle bounds the tool; z_unten = -hoehe/2 counts for the top.
    EXPECT_EQ(Zylinder_hoch(4, 1, -3).huellradius, std::sqrt(10.0));
    EXPECT_EQ(Zylinder_hoch(4, 1, -2).huellradius, std::sqrt(5.0));

    const Zylinder_hoch z(4, 1, 0);
    EXPECT_EQ(z.z_mitte(), 2);
    EXPECT_EQ(z.z_oben(), 4);
    // The medial stretch ends one radius inside each face: 0 + 1 and 4 - 1.
    EXPECT_EQ(z.z_achse_unten(), 1);
    EXPECT_EQ(z.z_achse_oben(), 3);
    // These are the intercepts of the rim bisectors in the half-plane of z and axis distance r:
    // the lower one is r = 1 - z, the upper one r = z - 3.
    EXPECT_EQ(z.halb_unten_abschnitt(), 1);
    EXPECT_EQ(z.halb_oben_abschnitt(), -3);
    EXPECT_EQ(z.radius(0.0), 1);
    EXPECT_EQ(z.radius(4.0), 1);
    // The faces themselves belong to the cylinder, but there is no tolerance beyond them.
    EXPECT_EQ(z.radius(-1e-12), 0);
    EXPECT_EQ(z.radius(4 + 1e-12), 0);
}

using pruefen::Punktfall;

TEST(Zylinder, PointsOfTheTallCylinder)
{
    Zylinder_hoch z(4, 1, 0);
    // The last column is 0 where one surface is nearest, 1 on the medial set, 2 on the lower rim
    // bisector and 3 on the upper one; with 1 to 3 the direction is zero. The point (0.75, 0,
    // 3.75) satisfies r = z - 3 and is 0.25 from both the top and the side. At the lower end of
    // the axis stretch the bisector's code wins.
    const Punktfall faelle[] = {
        {"on the axis in the middle stretch", {0, 0, 2}, -1, {0, 0, 0}, 1},
        {"on the axis at the lower bisector's end", {0, 0, 1}, -1, {0, 0, 0}, 2},
        {"bottom region", {0.5, 0, 0.25}, -0.25, {0, 0, -1}, 0},
        {"top region", {0.5, 0, 3.9}, -0.1, {0, 0, 1}, 0},
        {"side region", {0.8, 0, 2.5}, -0.2, {1, 0, 0}, 0},
        {"on the lower bisector", {0.5, 0, 0.5}, -0.5, {0, 0, 0}, 2},
        {"on the upper bisector", {0.75, 0, 3.75}, -0.25, {0, 0, 0}, 3},
        {"0.5e-9 outside the side", {1 + 0.5e-9, 0, 2}, 0, {1, 0, 0}, 0},
        {"beside", {3, 0, 2}, 2, {1, 0, 0}, 0},
        {"above the top face", {0.5, 0, 5}, 1, {0, 0, 1}, 0},
        {"beyond the lower rim", {4, 0, -4}, 5, {0.6, 0, -0.8}, 0},
    };
    pruefen::punkte_pruefen(z, 0, faelle, sizeof faelle / sizeof faelle[0], 1e-15);
}

TEST(Zylinder, PointsOfTheFlatCylinder)
{
    Zylinder_flach z(1, 2, 0); // r_treffpunkt 1.5
    // Unlike the end of the tall cylinder's axis stretch, the point where the bisectors meet
    // counts as medial and gets code 1. The segment reaches out to 2 - 0.5 = 1.5.
    const Punktfall faelle[] = {
        {"on the medial segment", {0.3, 0, 0.5}, -0.5, {0, 0, 0}, 1},
        {"on the axis at mid height", {0, 0, 0.5}, -0.5, {0, 0, 0}, 1},
        {"side region at mid height", {1.9, 0, 0.5}, -0.1, {1, 0, 0}, 0},
        {"bottom region", {1, 0, 0.2}, -0.2, {0, 0, -1}, 0},
        {"top region", {1, 0, 0.7}, -0.3, {0, 0, 1}, 0},
        {"on the lower bisector", {1.8, 0, 0.2}, -0.2, {0, 0, 0}, 2},
        {"the bisectors' meeting point", {1.5, 0, 0.5}, -0.5, {0, 0, 0}, 1},
    };
    pruefen::punkte_pruefen(z, 0, faelle, sizeof faelle / sizeof faelle[0], 1e-15);
}

TEST(Zylinder, Planes)
{
    struct Fall
    {
        std::string name;
        bool flach;
        double h, r;
        V3 P, n;
        double dist;
        V3 dir, tip;
    };
    const double w = 1 / std::sqrt(2.0);
    // The depth is that of the deepest interior point on the plane. The horizontal plane through
    // the middle of the tall cylinder gives -1, the radius, though the faces are 2 away. The
    // vertical plane x = 1 of the flat one meets the medial disc and gives half the height, while
    // x = 1.8 gives only 0.2. A normal tilted by 5e-10 is treated as horizontal, so the touch
    // point is on the axis and not on the rim.
    const Fall faelle[] = {
        {"tall, horizontal through z_mitte", false, 4, 1, {5, 5, 2}, {0, 0, 1}, -1, {0, 0, 1}, {0, 0, 2}},
        {"flat, horizontal through z_mitte",
         true,
         1,
         2,
         {5, 5, 0.5},
         {0, 0, 1},
         -0.5,
         {0, 0, 1},
         {0, 0, 0.5}},
        {"tall, horizontal in the bottom stretch",
         false,
         4,
         1,
         {0, 0, 0.25},
         {0, 0, -1},
         -0.25,
         {0, 0, -1},
         {0, 0, 0.25}},
        {"flat, horizontal above mid height",
         true,
         1,
         2,
         {0, 0, 0.75},
         {0, 0, 1},
         -0.25,
         {0, 0, 1},
         {0, 0, 0.75}},
        {"tall, 1 above the top", false, 4, 1, {0, 0, 5}, {5e-10, 0, 1}, 1, {5e-10, 0, 1}, {0, 0, 4}},
        {"tall, below the bottom", false, 4, 1, {0, 0, -2}, {0, 0, 1}, 2, {0, 0, -1}, {0, 0, 0}},
        {"vertical, beside", false, 4, 1, {0, 3, 0}, {0, 1, 0}, 2, {0, 1, 0}, {0, 1, 2}},
        {"vertical, beside, normal reversed", false, 4, 1, {0, 3, 0}, {0, -1, 0}, 2, {0, 1, 0}, {0, 1, 2}},
        {"vertical, cutting", false, 4, 1, {0.25, 0, 0}, {1, 0, 0}, -0.75, {1, 0, 0}, {0.25, 0, 2}},
        {"flat, vertical within r_treffpunkt",
         true,
         1,
         2,
         {1, 0, 0},
         {1, 0, 0},
         -0.5,
         {1, 0, 0},
         {1, 0, 0.5}},
        {"flat, vertical beyond r_treffpunkt",
         true,
         1,
         2,
         {1.8, 0, 0},
         {1, 0, 0},
         -0.2,
         {1, 0, 0},
         {1.8, 0, 0.5}},
        {"tall, slanted through the axis in the middle",
         false,
         4,
         1,
         {0, 0, 2},
         {w, 0, w},
         -1,
         {w, 0, w},
         {0, 0, 2}},
        {"tall, slanted past the top rim", false, 4, 1, {3, 0, 4}, {w, 0, w}, 2 * w, {w, 0, w}, {1, 0, 4}},
        {"tall, slanted past the bottom rim",
         false,
         4,
         1,
         {-3, 0, 0},
         {w, 0, w},
         2 * w,
         {-w, 0, -w},
         {-1, 0, 0}},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        prof::Zylinder_hoch* hoch = f.flach ? nullptr : new Zylinder_hoch(f.h, f.r, 0);
        prof::Zylinder_flach* flach = f.flach ? new Zylinder_flach(f.h, f.r, 0) : nullptr;
        // Exactly one of the two pointers is set, and the calls below go through the common base,
        // so both classes run the same checks. The other pointer stays null, which delete accepts.
        prof::Zylinder& z = hoch ? static_cast<prof::Zylinder&>(*hoch) : *flach;
        double dir[3] = {9, 9, 9};
        EXPECT_NEAR(z.tippunkt_ebene(f.P.data(), f.n.data(), dir), f.dist, 1e-15);
        erwarte_vektor(dir, f.dir);
        erwarte_vektor(z.tippunkt, f.tip, 1e-15);
        EXPECT_NEAR(z.abstand_ebene(f.P.data(), f.n.data(), dir), f.dist, 1e-15);
        delete hoch;
        delete flach;
    }

    // The cut's tolerance applies to the parameter along the tool's
    // extent: 2e-9 below a face is too far for height 1, not for height 4.
    const double n[3] = {0, 0, 1};
    double Q[3];
    const Zylinder_hoch hoch(4, 1, 0);
    const Zylinder_flach flach(1, 1, 0);
    ASSERT_EQ(hoch.schnitt_ebene(n, 0, Q), 1);
    erwarte_vektor(Q, {0, 0, 0});
    // The plane z = -2e-9 is off by 2e-9 / 4 = 0.5e-9 of the height here, but by the full 2e-9 for
    // the cylinder of height 1.
    EXPECT_EQ(hoch.schnitt_ebene(n, 2e-9, Q), 1);
    EXPECT_EQ(flach.schnitt_ebene(n, 2e-9, Q), 0);
    EXPECT_EQ(flach.schnitt_ebene(n, 0.5e-9, Q), 1);
    const double seitlich[3] = {1, 0, 0};
    ASSERT_EQ(hoch.schnitt_ebene(seitlich, -0.5, Q), 1);
    erwarte_vektor(Q, {0.5, 0, 2});
    EXPECT_EQ(hoch.schnitt_ebene(seitlich, -1.5, Q), 0);
    const double schraeg[3] = {w, 0, w};
    ASSERT_EQ(hoch.schnitt_ebene(schraeg, -2 * w, Q), 1);
    // The cut may return any point of the plane inside the cylinder, so only its lying on the
    // plane is checked.
    EXPECT_NEAR(prof::skalarprodukt(schraeg, Q), 2 * w, 1e-15);
}

TEST(Zylinder, LineCutsAndExtremes)
{
    const Zylinder_hoch z(4, 1, 0);
    // The values are translations t with P - t * D on the surface. For the slanted line that point
    // is (0.5t, 0, 5 - t): it meets the top at t = 1 and the side at t = 2. A tangent line counts
    // as a cut with two equal values.
    const pruefen::Schnittfall faelle[] = {
        {"vertical, inside the radius", {0.5, 0, 3}, {0, 0, 1}, 2, -1, 3},
        {"vertical, downwards", {0.5, 0, 3}, {0, 0, -2}, 2, -1.5, 0.5},
        {"vertical, beside", {1.5, 0, 3}, {0, 0, 1}, 0, 0, 0},
        {"horizontal, above", {0, 0, 5}, {1, 0, 0}, 0, 0, 0},
        {"horizontal, tangent", {0, 1, 2}, {1, 0, 0}, 2, 0, 0},
        {"horizontal, through", {3, 0, 2}, {1, 0, 0}, 2, 2, 4},
        {"slanted through the top face and the side", {0, 0, 5}, {-0.5, 0, 1}, 2, 1, 2},
    };
    pruefen::schnitte_pruefen(z, faelle, sizeof faelle / sizeof faelle[0], 1e-15);
    const double P[3] = {0.5, 0, 3}, null[3] = {0, 0, 0};
    double t[2];
    // A direction of length zero is refused and not reported as a miss.
    EXPECT_THROW(z.schnitt_gerade(prof::Punkt(P), null, t), prof::WerkzeugFehler);

    prof::Extremum plus{}, minus{};
    for (const V3& D : {V3{0, 0, 1}, V3{0, 0, -1}})
    {
        z.extrempunkte(D.data(), 0, plus, minus);
        // Kind 2 is a whole circle, with its centre in p and its radius set. Kind 1 below is a
        // segment from p to q, and kind 0 a single point.
        EXPECT_EQ(plus.art, 2);
        EXPECT_EQ(plus.p[2], 0) << "the bottom circle comes first whatever the sign";
        EXPECT_EQ(minus.p[2], 4);
        EXPECT_EQ(plus.radius, 1);
    }
    const double quer[3] = {0, 1, 0};
    z.extrempunkte(quer, 0, plus, minus);
    // Across the axis, a full vertical line of the side is extreme, from the bottom at z = 0 to
    // the top at z = 4.
    EXPECT_EQ(plus.art, 1);
    erwarte_vektor(plus.p, {0, 1, 0});
    erwarte_vektor(plus.q, {0, 1, 4});
    erwarte_vektor(minus.q, {0, -1, 4});
    const double schraeg[3] = {0.6, 0, 0.8};
    z.extrempunkte(schraeg, 0, plus, minus);
    EXPECT_EQ(plus.art, 0);
    erwarte_vektor(plus.p, {1, 0, 4});
    erwarte_vektor(minus.p, {-1, 0, 0});
}

TEST(Zylinder, Sides)
{
    const Zylinder_hoch z(4, 1, 0);
    // At a rim, two surfaces take part, and the results agree with the larger of their signs.
    // Going inwards and down at the bottom rim gives -1 for the side and 1 for the face, hence 1;
    // going inwards and level at the top rim gives -1 and 0, hence 0.
    const pruefen::Seitenfall faelle[] = {
        {"side, outwards", {1, 0, 2}, {1, 0, 0}, 1},
        {"side, inwards", {0, 1, 2}, {0, -1, 0}, -1},
        {"side, along", {1, 0, 2}, {0, 0, 1}, 0},
        {"bottom face, down", {0.3, 0, 0}, {0, 0, -1}, 1},
        {"top face, down", {0.3, 0, 4}, {0, 0, -1}, -1},
        {"top face, across", {0.3, 0, 4}, {1, 0, 0}, 0},
        {"top rim, radial", {1, 0, 4}, {1, 0, 0}, 1},
        {"top rim, inwards and down", {1, 0, 4}, {-0.6, 0, -0.8}, -1},
        {"bottom rim, inwards and down", {1, 0, 0}, {-0.6, 0, -0.8}, 1},
        {"top rim, inwards and level", {1, 0, 4}, {-1, 0, 0}, 0},
    };
    pruefen::seiten_pruefen(z, faelle, sizeof faelle / sizeof faelle[0]);
}

// A vertical edge meets the middle of the cut rectangle's side, which stands
// for the side of height hoehe: parameters down to -hoehe/2 - 1e-9 pass.
TEST(Zylinder, LambdaEinAusWidensTheWindowForAVerticalEdge)
{
    const Zylinder_hoch z(4, 1, 0); // z_mitte 2
    const double n[3] = {0, 1, 0}, e[3] = {1, 0, 0}, D[3] = {1, 0, 0};
    struct Fall
    {
        double ueber;
        bool passt;
    };
    // The side's middle is at z = 2 and the edge starts at 4 + ueber with length 1, so the
    // parameter is -2 - ueber.
    for (const Fall& f : {Fall{0.5e-9, true}, Fall{2e-9, false}})
    {
        SCOPED_TRACE(f.ueber);
        // The edge x = 5, y = 0 runs up from 2 + 2 + ueber: its foot lies
        // hoehe/2 + ueber above the side's middle.
        const double a[3] = {5, 0, 4 + f.ueber}, b[3] = {5, 0, 5 + f.ueber};
        const prof::Kante kante(a, b);
        double t_ein = 11, l_ein = 0, t_aus = 12, l_aus = 0;
        ::testing::internal::CaptureStderr();
        if (f.passt)
        {
            // The last argument, the section point, may be null for the cylinder in this plane and
            // in the horizontal one tested below.
            z.lambda_ein_aus(kante, D, n, 0, e, -5, t_ein, 0, l_ein, t_aus, 0, l_aus, nullptr);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            EXPECT_NEAR(l_ein, -2 - f.ueber, 1e-14);
            // The side at x = 1 needs a movement of 4 to reach the edge at x = 5, and the one at x
            // = -1 needs 6.
            EXPECT_EQ(t_ein, 4);
            EXPECT_EQ(t_aus, 6);
        }
        else
        {
            EXPECT_THROW(z.lambda_ein_aus(kante, D, n, 0, e, -5, t_ein, 0, l_ein, t_aus, 0, l_aus, nullptr),
                         prof::WerkzeugFehler);
            char text[64];
            std::snprintf(text, sizeof text, "lambda_ein passt nicht: %.10f\n", -2 - f.ueber);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), text);
            EXPECT_EQ(t_ein, 11);
        }
    }
}

// A horizontal swept plane within the cut's tolerance above the top face:
// the side points beyond the face move onto it, with no chord to move along.
TEST(Zylinder, LambdaEinAusInAHorizontalPlaneAtAFace)
{
    const Zylinder_hoch z(4, 1, 0);
    const double n[3] = {0, 0, 1}, d = -(4 + 0.5e-9);
    double Q[3];
    // The plane is 0.5e-9 above the top, within the cut's tolerance, so it counts as meeting the
    // cylinder.
    ASSERT_EQ(z.schnitt_ebene(n, d, Q), 1);
    const double a[3] = {-1, -5, 4 + 0.5e-9}, b[3] = {1, -5, 4 + 0.5e-9};
    const prof::Kante kante(a, b);
    const double e[3] = {0, -1, 0}, D[3] = {0, 1, 0};
    double t_ein = 0, l_ein = 0, t_aus = 0, l_aus = 0;
    z.lambda_ein_aus(kante, D, n, d, e, -5, t_ein, 0, l_ein, t_aus, 0, l_aus, nullptr);
    // The leading point at y = 1 reaches the edge line y = -5 at -6, the trailing one at -4. Both
    // meet it at x = 0, the middle of the edge from -1 to 1.
    EXPECT_EQ(t_ein, -6);
    EXPECT_EQ(t_aus, -4);
    EXPECT_EQ(l_ein, 0.5);
    EXPECT_EQ(l_aus, 0.5);
}

TEST(Zylinder, LinesOfTheTallCylinder)
{
    Zylinder_hoch z(4, 1, 0);
    // In the row below the middle stretch, the line z = 0.5 + r meets the lower bisector r = 1 - z
    // at r = 0.25 and z = 0.75, where the depth is 0.75. A vertical line is given its touch point
    // at mid height.
    const Linienfall faelle[] = {
        {"vertical, inside", {0.5, 0, 0}, {0, 0, 1}, -0.5, {1, 0, 0}, {0.5, 0, 2}},
        {"vertical, on the axis", {0, 0, 0}, {0, 0, 1}, -1, {0, 0, 0}, {0, 0, 2}},
        {"vertical, beside", {0, 3, 0}, {0, 0, 1}, 2, {0, 1, 0}, {0, 1, 2}},
        {"horizontal, through the axis in the middle", {0, 0, 2}, {1, 0, 0}, -1, {0, 0, 0}, {0, 0, 2}},
        {"horizontal, through the axis near the bottom",
         {-1, 0, 0.25},
         {2, 0, 0},
         -0.25,
         {0, 0, -1},
         {0, 0, 0.25}},
        // X = P + D = (-3, 0.5, 3), at sqrt(9.25) from the axis.
        {"horizontal, nearest to the axis beyond P + D",
         {-5, 0.5, 3},
         {2, 0, 0},
         std::sqrt(9.25) - 1,
         {-3 / std::sqrt(9.25), 0.5 / std::sqrt(9.25), 0},
         {-3 / std::sqrt(9.25), 0.5 / std::sqrt(9.25), 3}},
        {"through the axis below the middle stretch",
         {0, 0, 0.5},
         {1, 0, 1},
         -0.75,
         {0, 0, 0},
         {0.25, 0, 0.75}},
        {"slanted, through the axis in the middle stretch",
         {0, 0, 2.5},
         {1, 1, 1},
         -1,
         {0, 0, 0},
         {0, 0, 2.5}},
        {"slanted, its waist beside the side", {3, -0.2, 0}, {0, 0.1, 1}, 2, {1, 0, 0}, {1, 0, 2}},
    };
    linien_pruefen(z, faelle, sizeof faelle / sizeof faelle[0]);
}

TEST(Zylinder, LinesOfTheFlatCylinder)
{
    Zylinder_flach z(1, 2, 0); // r_treffpunkt 1.5
    // The last line crosses mid height at x = 1, inside the medial disc of radius 1.5, and so is
    // half the height deep. The vertical line at 1.8 lies outside that disc and is only 0.2 deep.
    const Linienfall faelle[] = {
        {"vertical, within r_treffpunkt", {1, 0, 0}, {0, 0, 1}, -0.5, {0, 0, 0}, {1, 0, 0.5}},
        {"vertical, beyond r_treffpunkt", {1.8, 0, 0}, {0, 0, 1}, -0.2, {1, 0, 0}, {1.8, 0, 0.5}},
        {"through the axis at mid height", {0, 0, 0.5}, {1, 0, 1}, -0.5, {0, 0, 0}, {0, 0, 0.5}},
        {"through the axis, crossing mid height within r_treffpunkt",
         {0, 0, -0.5},
         {1, 0, 1},
         -0.5,
         {0, 0, 0},
         {1, 0, 0.5}},
    };
    linien_pruefen(z, faelle, sizeof faelle / sizeof faelle[0]);

    // A steep line through the medial segment: as deep as half the height,
    // but its deepest point (at tau = -9.5) lies outside the stretch.
    const double P[3] = {0.5, 0.5, 10}, D[3] = {0.01, 0, 1};
    double dir[3], dist = 0;
    // The distance holds for the unbounded line, while the touch point below must lie between P
    // and P + D.
    EXPECT_TRUE(z.abstand_gerade(P, D, nullptr, nullptr, dir, &dist));
    EXPECT_EQ(dist, -0.5);
    EXPECT_THROW(z.tippunkt_gerade(P, D, nullptr, nullptr, dir, &dist), prof::WerkzeugFehler);
    // Starting at z = 0, the stretch reaches mid height at half of D, so the point is (0.505, 0.5,
    // 0.5).
    const double P2[3] = {0.5, 0.5, 0}, D2[3] = {0.01, 0, 1};
    EXPECT_TRUE(z.tippunkt_gerade(P2, D2, nullptr, nullptr, dir, &dist));
    erwarte_vektor(z.tippunkt, {0.505, 0.5, 0.5}, 1e-15);
}

TEST(Zylinder, LineRegionTests)
{
    Zylinder_hoch z(4, 1, 0);
    // Beside the cylinder the region test compares dir with na (1e-8).
    const double P[3] = {0, 3, 0}, D[3] = {0, 0, 1};
    const double gegen[3] = {0, -1, 0}, quer[3] = {1, 0, 0};
    double dir[3], dist;
    // The line lies in direction (0, 1, 0) from the cylinder. Its product with gegen is -1, so it
    // fails as first normal, whereas quer gives 0 and passes. In the swapped call gegen is the
    // second normal and does not matter.
    EXPECT_FALSE(z.abstand_gerade(P, D, gegen, quer, dir, &dist));
    EXPECT_TRUE(z.abstand_gerade(P, D, quer, gegen, dir, &dist));
    // On a rim bisector the tie is decided by bereich_ebene in the meridian frame.
    const double X[3] = {0.5, 0, 0.5};
    const double na[3] = {0, 0, 1}, nb[3] = {0.6, 0, 0.8};
    // The normals of the line above, rewritten with the radial part in the second place and the
    // axial part in the third. At X the radial direction is x, so (0.6, 0, 0.8) becomes (0, 0.6,
    // 0.8).
    const double ma[3] = {0, 0, 1}, mb[3] = {0, 0.6, 0.8};
    EXPECT_EQ(z.abstand_geradenpunkt(X, D, na, nb, dir, &dist), prof::bereich_ebene(ma, mb));
    EXPECT_EQ(dist, -0.5);
    // Without normals there is nothing to test against, so the point on the bisector is accepted.
    EXPECT_TRUE(z.abstand_geradenpunkt(X, D, nullptr, nullptr, dir, &dist));
}
} // namespace
} // namespace zylinder_tests
