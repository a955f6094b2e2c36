/*
 * Checks the four truncated cone tools, left-hand ones widening upwards and right-hand ones
 * narrowing, each in a tall and a flat class. Tables worked out by hand give the expected
 * distance, direction and touch point for points, planes and lines, and shared checkers run them
 * against the tool. Later tests cover line cuts and the moments when a cone swept along a
 * direction meets and leaves an edge, including contacts at the limits of the edge parameter and
 * of the cutting plane. Distances are negative inside the tool. Where a formula is delicate, the
 * result is compared with bisection, with a neighbouring position or with the mirrored cone.
 */
#include <sweepdist/prof/Bereich.h>
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Kante.h>
#include <sweepdist/prof/Konus.h>
#include <sweepdist/prof/Punkt.h>
#include <sweepdist/prof/Vektor.h>

#include "Oracles/ProfOrakel.h"
#include "Oracles/WerkzeugPruefung.h"
#include "Oracles/Werkzeuge.h"
#include "Tabellen.h"
#include "Vergleich.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace konus_tests
{
namespace
{
using prof::Konus_links_flach;
using prof::Konus_links_hoch;
using prof::Konus_rechts_flach;
using prof::Konus_rechts_hoch;
using V3 = std::array<double, 3>;

using pruefen::erwarte_vektor;
using pruefen::linien_pruefen;
using pruefen::Linienfall;
using pruefen::Schnittfall;

// The arguments are height, bottom radius, top radius and bottom height. The slope is (2 - 1) / 10
// = 0.1, so the apex lies 1 / 0.1 = 10 below the bottom face. The hull radius is measured from the
// frame's origin to the top rim: sqrt(10^2 + 2^2).
TEST(Konus, FieldsOfTheTallLeftHandCone)
{
    const Konus_links_hoch k(10, 1, 2, 0);
    EXPECT_EQ(k.hoehe(), 10);
    EXPECT_EQ(k.z_mitte(), 5);
    EXPECT_EQ(k.z_oben(), 10);
    EXPECT_EQ(k.steigung(), 0.1);
    EXPECT_NEAR(k.z_spitze(), -10, 1e-14);
    EXPECT_EQ(k.huellradius, std::sqrt(104.0));
    // At this axis height the bottom face and the lateral surface are equally far: z = (1 + 0.1 z)
    // / sqrt(1.01) gives 1.1049876. The upper value solves the same balance with the top face, 10
    // - z on the left. Between the two the lateral surface is nearest to the axis.
    EXPECT_NEAR(k.z_achse_unten(), 1.1049876, 1e-7);
    EXPECT_NEAR(k.z_achse_oben(), 8.1900249, 1e-7);
    // A bisector is stored as a radius over height, slope times z plus intercept, so at z = 0 the
    // intercept is the bottom rim's radius.
    EXPECT_NEAR(k.halb_unten_abschnitt(), 1, 1e-15);
    // The bisectors run from the rims to the axis points.
    EXPECT_NEAR(k.halb_unten_steigung() * k.z_achse_unten() + k.halb_unten_abschnitt(), 0, 1e-15);
    EXPECT_NEAR(k.halb_oben_steigung() * 10 + k.halb_oben_abschnitt(), 2, 1e-14);
    // The lateral line: the normal points to the axis, the direction from rim to rim.
    const double* n = k.mantel_normale();
    // Vectors in the half plane are ordered height first, then radius; (5, 1.5) is the middle of
    // the lateral line. Swapping the two would still compile.
    EXPECT_NEAR(n[0] * 5 + n[1] * 1.5 + k.mantel_abstand(), 0, 1e-15);
    EXPECT_LT(n[1], 0);
    // The two rim offsets describe the lines across the lateral line through (0, 1) and (10, 2).
    // The second one belongs to the negated direction, hence the signs below.
    EXPECT_NEAR(k.mantel_richtung()[0] * 0 + k.mantel_richtung()[1] * 1 + k.rand_unten_abstand(), 0, 1e-15);
    EXPECT_EQ(k.mantel_richtung_neg()[1], -k.mantel_richtung()[1]);
    EXPECT_NEAR(-k.mantel_richtung()[0] * 10 - k.mantel_richtung()[1] * 2 + k.rand_oben_abstand(), 0, 1e-14);

    // The farther rim bounds the tool: the bottom one when it lies deep enough.
    EXPECT_EQ(Konus_links_hoch(10, 1, 2, -9).huellradius, std::sqrt(82.0));
}

// A cone is tall only if its height exceeds 2 * sqrt(ru * ro), the height at which one ball
// touches both faces and the lateral surface. Above it the bisectors reach the axis at two
// separate points; below it they meet off the axis at mid height. Radii 1 and 2 give 2.83, so
// height 10 is tall and height 1 is flat.
TEST(Konus, TheClassesSplitAtTwiceTheRootOfTheRadii)
{
    const double grenze = 2 * std::sqrt(2.0);
    EXPECT_THROW(Konus_links_hoch(grenze, 1, 2, 0), prof::WerkzeugFehler) << "equality is not tall";
    EXPECT_NO_THROW(Konus_links_flach(grenze, 1, 2, 0));
    // Radii 1 and 4 put the limit at exactly 4, so equality is tested here without a rounded root.
    EXPECT_THROW(Konus_links_hoch(4, 1, 4, 0), prof::WerkzeugFehler);
    EXPECT_NO_THROW(Konus_links_flach(4, 1, 4, 0));
    EXPECT_THROW(Konus_rechts_hoch(4, 4, 1, 0), prof::WerkzeugFehler);
    EXPECT_NO_THROW(Konus_rechts_flach(4, 4, 1, 0));
    EXPECT_THROW(Konus_links_flach(10, 1, 2, 0), prof::WerkzeugFehler);
    EXPECT_THROW(Konus_rechts_flach(10, 2, 1, 0), prof::WerkzeugFehler);

    struct Fall
    {
        std::string name;
        double h, ru, ro;
    };
    const Fall falsch[] = {
        {"equal radii", 10, 2, 2},
        {"a bottom radius of 5e-10", 10, 5e-10, 2},
        {"a top radius of 5e-10", 10, 1, 5e-10},
        {"a height of 5e-10", 5e-10, 1, 2},
        {"a negative height", -1, 1, 2},
    };
    for (const Fall& f : falsch)
    {
        SCOPED_TRACE(f.name);
        // Each radius takes a turn at the bottom, so a faulty value is tried at both ends and for
        // both hands.
        for (double ru : {f.ru, f.ro})
        {
            const double ro = ru == f.ru ? f.ro : f.ru;
            EXPECT_THROW(Konus_links_hoch(f.h, ru, ro, 0), prof::WerkzeugFehler);
            EXPECT_THROW(Konus_rechts_hoch(f.h, ru, ro, 0), prof::WerkzeugFehler);
            // The height shrinks so that the flat classes do not refuse the equal radii for being
            // tall: with radii 2 and 2 the limit is 4, and 10 becomes 0.01.
            EXPECT_THROW(Konus_links_flach(f.h * 1e-3, ru, ro, 0), prof::WerkzeugFehler);
            EXPECT_THROW(Konus_rechts_flach(f.h * 1e-3, ru, ro, 0), prof::WerkzeugFehler);
        }
    }
    // The wrong hand.
    EXPECT_THROW(Konus_rechts_hoch(10, 1, 2, 0), prof::WerkzeugFehler);
    // The left-hand classes need the smaller radius at the bottom, the right-hand ones the larger;
    // they do not swap the arguments themselves.
    EXPECT_THROW(Konus_links_hoch(10, 2, 1, 0), prof::WerkzeugFehler);
    EXPECT_THROW(Konus_rechts_flach(1, 1, 2, 0), prof::WerkzeugFehler);
    EXPECT_THROW(Konus_links_flach(1, 2, 1, 0), prof::WerkzeugFehler);

    const Konus_links_flach f(1, 1, 2, 0);
    EXPECT_EQ(f.steigung(), 1);
    EXPECT_NEAR(f.z_spitze(), -1, 1e-15);
    EXPECT_EQ(f.huellradius, std::sqrt(5.0));
    // The meeting point is 0.5 from each face and from the lateral line. At mid height that line
    // has radius 1.5, so (1.5 - r) / sqrt(2) = 0.5 gives r = 1.5 - 0.5 * sqrt(2), about 0.793.
    EXPECT_NEAR(f.r_treffpunkt(), 1.5 - 0.5 * std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(f.halb_oben_steigung() * 0.5 + f.halb_oben_abschnitt(), f.r_treffpunkt(), 1e-15)
        << "all three bisectors meet there";
    EXPECT_NEAR(Konus_rechts_flach(1, 2, 1, 0).r_treffpunkt(), f.r_treffpunkt(), 1e-15);
}

using pruefen::Punktfall;

// One point is placed in each region where a different face, rim or bisector decides the answer.
// Inside, the direction still points outwards while the distance is negative; it is zero in the
// rows where several surface points are equally near, and there the last column names the rule
// that applies.
TEST(Konus, PointsOfTheTallCone)
{
    Konus_links_hoch k(10, 1, 2, 0);
    const double w = std::sqrt(1.01);
    // The height at which the top bisector has radius 1. A point there is equally far from the top
    // face and the lateral surface, so its distance is simply z_halb - 10.
    const double z_halb = (1 - k.halb_oben_abschnitt()) / k.halb_oben_steigung();
    const Punktfall faelle[] = {
        {"below the bottom face", {0, 0, -1}, 1, {0, 0, -1}, pruefen::Richtung},
        {"on the axis segment", {0, 0, 5}, -1.5 / w, {0, 0, 0}, pruefen::AchseUnten},
        {"beyond the top rim",
         {3, 0, 12},
         std::sqrt(5.0),
         {1 / std::sqrt(5.0), 0, 2 / std::sqrt(5.0)},
         pruefen::Richtung},
        {"beside the lateral surface", {3, 0, 5}, 1.5 / w, {1 / w, 0, -0.1 / w}, pruefen::Richtung},
        {"inside, nearest the lateral surface",
         {1.4, 0, 5},
         -0.1 / w,
         {1 / w, 0, -0.1 / w},
         pruefen::Richtung},
        {"inside, nearest the bottom face", {0.5, 0, 0.3}, -0.3, {0, 0, -1}, pruefen::Richtung},
        {"inside, nearest the top face", {1, 0, 9.9}, -0.1, {0, 0, 1}, pruefen::Richtung},
        {"on the top bisector", {1, 0, z_halb}, z_halb - 10, {0, 0, 0}, pruefen::RandOben},
        {"above the top face", {1, 0, 11}, 1, {0, 0, 1}, pruefen::Richtung},
        {"beside the bottom rim",
         {3, 0, -1},
         std::sqrt(5.0),
         {2 / std::sqrt(5.0), 0, -1 / std::sqrt(5.0)},
         pruefen::Richtung},
    };
    pruefen::punkte_pruefen(k, k.steigung(), faelle, sizeof faelle / sizeof faelle[0], 1e-14);
}

TEST(Konus, PointsOfTheFlatCone)
{
    Konus_links_flach k(1, 1, 2, 0);
    const double h = std::sqrt(0.5);
    const Punktfall faelle[] = {
        {"on the deepest segment", {0, 0, 0.5}, -0.5, {0, 0, 0}, pruefen::Fest},
        {"inside, nearest the bottom face", {0, 0, 0.2}, -0.2, {0, 0, -1}, pruefen::Richtung},
        {"beside the lateral surface", {2, 0, 0.5}, 0.5 * h, {h, 0, -h}, pruefen::Richtung},
        {"above the top face", {0, 0, 2}, 1, {0, 0, 1}, pruefen::Richtung},
        {"beyond the top rim",
         {4, 0, 2},
         std::sqrt(5.0),
         {2 / std::sqrt(5.0), 0, 1 / std::sqrt(5.0)},
         pruefen::Richtung},
        {"on the axis below the apex", {0, 0, -2}, 2, {0, 0, -1}, pruefen::Richtung},
        {"on the axis between apex and bottom face", {0, 0, -0.5}, 0.5, {0, 0, -1}, pruefen::Richtung},
    };
    pruefen::punkte_pruefen(k, k.steigung(), faelle, sizeof faelle / sizeof faelle[0], 1e-14);
    double dir[3], dist;
    const double P[3] = {2, 0, 0.5};
    // The null arguments leave the query unrestricted by region. The touch point is left in a
    // field of the tool, so it has to be read before the next query: here (2, 0.5) moves 0.25
    // inwards and 0.25 upwards onto the lateral line.
    k.tippunkt_punkt(P, nullptr, nullptr, nullptr, nullptr, dir, &dist);
    erwarte_vektor(k.tippunkt, {1.75, 0, 0.75}, 1e-15);
    // Off the meridian of +x the answer turns with the point.
    const double Q[3] = {0, -2, 0.5};
    k.tippunkt_punkt(Q, nullptr, nullptr, nullptr, nullptr, dir, &dist);
    erwarte_vektor(k.tippunkt, {0, -1.75, 0.75}, 1e-15);
    erwarte_vektor(dir, {0, -h, -h}, 1e-15);
}

// P is a point on the plane and n its unit normal. The direction leads from the tool to the plane,
// so it may be opposite to n, as for a plane below the tool whose normal points up.
struct Ebenenfall
{
    std::string name;
    V3 P, n;
    double dist;
    V3 dir, tip;
};

void ebenen_pruefen(prof::Konus& k, const Ebenenfall* faelle, int anzahl, double tol)
{
    for (int i = 0; i < anzahl; ++i)
    {
        const Ebenenfall& f = faelle[i];
        SCOPED_TRACE(f.name);
        // The nines would show up in the comparison if the query left the direction unwritten.
        double dir[3] = {9, 9, 9};
        EXPECT_NEAR(k.tippunkt_ebene(f.P.data(), f.n.data(), dir), f.dist, tol);
        erwarte_vektor(dir, f.dir, 1e-15);
        erwarte_vektor(k.tippunkt, f.tip, tol);
        // The query without a touch point must give the same distance as the one with it.
        EXPECT_NEAR(k.abstand_ebene(f.P.data(), f.n.data(), dir), f.dist, tol);
    }
}

TEST(Konus, Planes)
{
    Konus_links_hoch hoch(10, 1, 2, 0);
    // For a plane that cuts the tool, the answer is the smallest signed distance on it, thus its
    // deepest point. At height 5 that is on the axis with radius 1.5 around it, while at 0.5 and
    // 9.5 the nearer face decides and gives -0.5.
    const double d5 = -1.5 / std::sqrt(1.01);
    const Ebenenfall tall[] = {
        {"horizontal above", {3, 3, 12}, {0, 0, 1}, 2, {0, 0, 1}, {0, 0, 10}},
        {"horizontal through the axis segment", {3, 3, 5}, {0, 0, 1}, d5, {0, 0, 1}, {0, 0, 5}},
        {"horizontal near the bottom", {3, 3, 0.5}, {0, 0, 1}, -0.5, {0, 0, 1}, {0, 0, 0.5}},
        {"horizontal near the top", {3, 3, 9.5}, {0, 0, 1}, -0.5, {0, 0, 1}, {0, 0, 9.5}},
        {"horizontal below, normal up", {3, 3, -2}, {0, 0, 1}, 2, {0, 0, -1}, {0, 0, 0}},
        {"vertical beside", {5, 0, 0}, {1, 0, 0}, 3, {1, 0, 0}, {2, 0, 10}},
        {"vertical beside, normal reversed", {-5, 0, 0}, {1, 0, 0}, 3, {-1, 0, 0}, {-2, 0, 10}},
    };
    ebenen_pruefen(hoch, tall, sizeof tall / sizeof tall[0], 1e-14);

    Konus_links_flach flach(1, 1, 2, 0);
    // The plane x = 1.2 passes outside the deepest disc of radius 0.793. Its deepest point is
    // where the top bisector reaches radius 1.2, and the top face gives the depth.
    const double z_halb = (1.2 - flach.halb_oben_abschnitt()) / flach.halb_oben_steigung();
    const Ebenenfall flat[] = {
        {"horizontal at mid height", {1, 1, 0.5}, {0, 0, 1}, -0.5, {0, 0, 1}, {0, 0, 0.5}},
        {"horizontal 2e-9 above mid height",
         {1, 1, 0.5 + 2e-9},
         {0, 0, 1},
         0.5 + 2e-9 - 1,
         {0, 0, 1},
         {0, 0, 0.5 + 2e-9}},
        {"containing the axis", {0, 0, 7}, {0.6, 0.8, 0}, -0.5, {0.6, 0.8, 0}, {0, 0, 0.5}},
        {"x = 1.2", {1.2, 0, 0}, {1, 0, 0}, z_halb - 1, {1, 0, 0}, {1.2, 0, z_halb}},
    };
    ebenen_pruefen(flach, flat, sizeof flat / sizeof flat[0], 1e-15);
    EXPECT_NEAR(z_halb, 0.6686292, 1e-7);
    EXPECT_NEAR(z_halb - 1, -0.3313708, 1e-7);
}

TEST(Konus, LinesOfTheTallCones)
{
    Konus_links_hoch links(10, 1, 2, 0);
    // A vertical line at radius 1 gets deeper as the cone widens, until the top face comes nearer;
    // the balance lies on the top bisector.
    const double z_halb = (1 - links.halb_oben_abschnitt()) / links.halb_oben_steigung();
    const double zao = links.z_achse_oben();
    const Linienfall l[] = {
        {"vertical beside", {3, 0, 0}, {0, 0, 1}, 1, {1, 0, 0}, {2, 0, 10}},
        {"vertical inside: on the top bisector",
         {1, 0, 0},
         {0, 0, 1},
         z_halb - 10,
         {0, 0, 0},
         {1, 0, z_halb}},
        {"through the axis at z_achse_oben", {0, 0, zao}, {1, 0, 1}, zao - 10, {0, 0, 0}, {0, 0, zao}},
    };
    linien_pruefen(links, l, sizeof l / sizeof l[0]);
    EXPECT_NEAR(z_halb, 9.0950124, 1e-7);
    EXPECT_NEAR(z_halb - 10, -0.9049876, 1e-7);
    EXPECT_NEAR(zao - 10, -1.8099751, 1e-7);
    // Beside the tool the region test is the plain sign against na.
    const double P[3] = {3, 0, 0}, D[3] = {0, 0, 1}, na[3] = {-1, 0, 0}, nb[3] = {0, 1, 0};
    double dir[3], dist;
    // The direction is (1, 0, 0). Its product with na must not be negative and that with nb not
    // positive: the first call gives -1 for na and fails, and the swapped one gives 0 and -1 and
    // passes.
    EXPECT_FALSE(links.abstand_gerade(P, D, na, nb, dir, &dist));
    EXPECT_TRUE(links.abstand_gerade(P, D, nb, na, dir, &dist));

    Konus_rechts_hoch rechts(10, 2, 1, 0);
    const double zau = rechts.z_achse_unten();
    // Swapping the radii turns the cone over, so its lower axis point lies as far above the bottom
    // as the left-hand one's upper point lies below the top.
    EXPECT_NEAR(zau, 10 - zao, 1e-14);
    const Linienfall r[] = {
        {"through the axis at z_achse_unten", {0, 0, zau}, {1, 1, -1}, -zau, {0, 0, 0}, {0, 0, zau}},
        {"vertical beside", {0, -3, 0}, {0, 0, 1}, 1, {0, -1, 0}, {0, -2, 0}},
    };
    linien_pruefen(rechts, r, sizeof r / sizeof r[0]);
}

TEST(Konus, LinesOfTheFlatCones)
{
    // The lines through the tool are chosen to cross height 0.5 within radius 0.793. The slanted
    // one gets there at parameter 0.5, at (0.35, 0.05), radius about 0.354, so its depth is half
    // the height.
    Konus_links_flach k(1, 1, 2, 0);
    const Linienfall faelle[] = {
        {"vertical beside", {3, 0, 0}, {0, 0, 1}, 1, {1, 0, 0}, {2, 0, 1}},
        {"vertical through the deepest segment", {0.5, 0.2, 3}, {0, 0, 1}, -0.5, {0, 0, 0}, {0.5, 0.2, 0.5}},
        {"through the axis at mid height", {0, 0, 0.5}, {1, 0, 1}, -0.5, {0, 0, 0}, {0, 0, 0.5}},
        {"slanted through the deepest segment",
         {0.3, 0, 0},
         {0.1, 0.1, 1},
         -0.5,
         {0, 0, 0},
         {0.35, 0.05, 0.5}},
    };
    linien_pruefen(k, faelle, sizeof faelle / sizeof faelle[0]);

    // A nearly horizontal line nearest to the axis before P is measured at P.
    for (const V3& D : {V3{1, 0, 0}, V3{1, 0, 1e-7}})
    {
        // Along x the line comes closest to the axis at parameter -2, behind P. The result must
        // equal the point query at P exactly, and the slope of 1e-7 must not change that.
        const double P[3] = {2, 1, 0.5};
        double dir[3], dist, pdir[3], pdist;
        k.abstand_gerade(P, D.data(), nullptr, nullptr, dir, &dist);
        k.abstand_punkt(P, nullptr, nullptr, nullptr, nullptr, pdir, &pdist);
        EXPECT_EQ(dist, pdist);
        erwarte_vektor(dir, pdir);
    }
}

// The radius is 0 as soon as the height leaves the tool, while both end heights still belong to
// it.
TEST(Konus, RadiusCutsExtremesAndSides)
{
    const Konus_links_flach links(1, 1, 2, 0);
    EXPECT_EQ(links.radius(0.25), 1.25);
    EXPECT_EQ(links.radius(-0.1), 0);
    EXPECT_EQ(links.radius(1.1), 0);
    const Konus_rechts_hoch rechts(10, 2, 1, 0);
    // The triples hold height and expected radius; the third number is unused.
    for (const V3& f : {V3{0, 2, 0}, V3{5, 1.5, 0}, V3{10, 1, 0}, V3{-0.001, 0, 0}, V3{10.001, 0, 0}})
        EXPECT_EQ(rechts.radius(f[0]), f[1]) << f[0];

    const Konus_links_hoch k(10, 1, 2, 0);
    const double oben[3] = {0, 0, 1};
    double Q[3] = {9, 9, 9};
    // The plane is given as n * X + d = 0, so -5 means height 5, and Q is the axis point of the
    // cut. A plane that misses returns 0 and leaves Q as it was, which the unchanged value below
    // proves.
    ASSERT_EQ(k.schnitt_ebene(oben, -5, Q), 1);
    erwarte_vektor(Q, {0, 0, 5});
    EXPECT_EQ(k.schnitt_ebene(oben, -12, Q), 0);
    erwarte_vektor(Q, {0, 0, 5}, 0);

    pruefen::flaechen_extreme_pruefen(k, 0, 1, 10, 2);
    // plus is the extreme set along the direction and minus the one against it. Kind 0 is the
    // single point p, kind 1 the segment from p to q, with q meaningful only then.
    prof::Extremum plus{}, minus{};
    const double quer[3] = {1, 0, 0};
    k.extrempunkte(quer, 0, plus, minus);
    EXPECT_EQ(plus.art, 0);
    erwarte_vektor(plus.p, {2, 0, 10});
    EXPECT_EQ(minus.art, 0);
    erwarte_vektor(minus.p, {-2, 0, 10});
    // Perpendicular to a generator: the generator on that side is the set.
    double D[3] = {1, 0, -0.1};
    // The generator runs along (1, 0, 10), and 1 * 1 - 0.1 * 10 = 0, so all its points are equally
    // far along D. Flipping the sign of z moves this to the opposite generator and the other
    // result.
    prof::normieren(D);
    k.extrempunkte(D, 0, plus, minus);
    EXPECT_EQ(plus.art, 1);
    erwarte_vektor(plus.p, {1, 0, 0});
    erwarte_vektor(plus.q, {2, 0, 10});
    EXPECT_EQ(minus.art, 0);
    erwarte_vektor(minus.p, {-2, 0, 10});
    D[2] = -D[2];
    k.extrempunkte(D, 0, plus, minus);
    EXPECT_EQ(plus.art, 0);
    erwarte_vektor(plus.p, {2, 0, 10});
    EXPECT_EQ(minus.art, 1);
    erwarte_vektor(minus.p, {-1, 0, 0});
    erwarte_vektor(minus.q, {-2, 0, 10});

    // The expected value is 1 if the direction leaves the tool, -1 if it enters and 0 if it does
    // neither. At a rim both adjoining surfaces count: inwards runs along the bottom face and
    // stays 0 though it turns away from the lateral surface, while inwards and up goes behind both
    // and gives -1.
    const pruefen::Seitenfall faelle[] = {
        {"bottom rim, down", {1, 0, 0}, {0, 0, -1}, 1},
        {"bottom rim, up", {1, 0, 0}, {0, 0, 1}, -1},
        {"bottom rim, inwards", {1, 0, 0}, {-1, 0, 0}, 0},
        {"bottom rim, inwards and up", {1, 0, 0}, {-0.6, 0, 0.8}, -1},
        {"bottom rim, along the face", {1, 0, 0}, {0, 1, 0}, 0},
        {"lateral, outwards", {0, 1.5, 5}, {0, 1, 0}, 1},
        {"lateral, along the generator", {0, 1.5, 5}, {0, 0.1, 1}, 0},
        {"lateral, down the normal", {1.5, 0, 5}, {0, 0, -1}, 1},
        {"top face, up", {0.5, 0.5, 10}, {0, 0, 1}, 1},
        {"top face, across", {0.5, 0.5, 10}, {1, 0, 0}, 0},
        {"top rim, outwards", {2, 0, 10}, {1, 0, 0}, 1},
    };
    pruefen::seiten_pruefen(k, faelle, sizeof faelle / sizeof faelle[0]);
}

// The columns after the direction are the number of cuts and the two parameters. The rows on a
// generator lie in the surface itself, where the quadratic for the cone degenerates, and the faces
// must still bound the interval.
TEST(Konus, LineCuts)
{
    const Konus_links_hoch links(10, 1, 2, 0);
    const Schnittfall l[] = {
        {"steep, through the bottom face", {0.5, 0, 5}, {0, 0, 1}, 2, -5, 5},
        {"horizontal through the axis", {0, 0, 5}, {1, 0, 0}, 2, -1.5, 1.5},
        {"on the lateral surface, through the apex", {1.5, 0, 5}, {0.1, 0, 1}, 2, -5, 5},
        {"horizontal above", {0, 0, 11}, {1, 0, 0}, 0, 0, 0},
        {"steep, beside the wide face", {2.5, 0, 12}, {0, 0, 1}, 0, 0, 0},
    };
    pruefen::schnitte_pruefen(links, l, sizeof l / sizeof l[0], 1e-14);

    // Slope -1 from radius 2 puts the apex 2 above the bottom. The extended cone continues beyond
    // it, so the line at height 3 crosses that extension but not the tool.
    const Konus_rechts_flach rechts(1, 2, 1, 0); // apex at 2
    const Schnittfall r[] = {
        {"steep, through both faces", {0.5, 0, 0.5}, {0, 0, 1}, 2, -0.5, 0.5},
        {"horizontal through the axis", {0, 0, 0.5}, {1, 0, 0}, 2, -1.5, 1.5},
        {"horizontal above the apex", {0, 0, 3}, {1, 0, 0}, 0, 0, 0},
        {"along the generator", {1.5, 0, 0.5}, {1, 0, -1}, 2, -0.5, 0.5},
    };
    pruefen::schnitte_pruefen(rechts, r, sizeof r / sizeof r[0], 1e-14);
}

// A line parallel to a generator meets the double cone once. Which side of
// that crossing lies inside is worked out for a direction falling in z; a
// rising one gives the same translations mirrored, and both agree with
// bisection on the sign of the point distance.
TEST(Konus, ALineParallelToAGeneratorRisingOrFalling)
{
    struct Fall
    {
        std::string name;
        std::unique_ptr<prof::Werkzeug> k;
        V3 P, D;
    };
    // In the second row the squares cancel and leave one crossing at t = -6.95, height -4.95. That
    // is below the bottom face, so the faces alone bound the cut, from -2 to 8.
    Fall faelle[] = {
        {"left-hand, tall", std::make_unique<Konus_links_hoch>(10, 1, 2, 0), {0.5, 0.3, 5}, {0.1, 0, 1}},
        {"left-hand, tall, crossing below the bottom",
         std::make_unique<Konus_links_hoch>(10, 1, 2, 0),
         {0.2, 0.1, 2},
         {0.1, 0, 1}},
        {"left-hand, flat", std::make_unique<Konus_links_flach>(1, 1, 2, 0), {0.2, 0.5, 0.5}, {1, 0, 1}},
        {"right-hand, tall", std::make_unique<Konus_rechts_hoch>(10, 2, 1, 0), {0.5, -0.4, 5}, {0.1, 0, -1}},
        {"right-hand, flat", std::make_unique<Konus_rechts_flach>(1, 2, 1, 0), {-0.3, 0.2, 0.5}, {0, 1, -1}},
    };
    for (Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        for (double richtung : {1.0, -1.0})
        {
            SCOPED_TRACE(richtung);
            const double D[3] = {richtung * f.D[0], richtung * f.D[1], richtung * f.D[2]};
            const double Dm[3] = {-D[0], -D[1], -D[2]};
            double t[2] = {9, 9}, tm[2] = {9, 9};
            ASSERT_EQ(f.k->schnitt_gerade(prof::Punkt(f.P.data()), D, t), 2);
            ASSERT_EQ(f.k->schnitt_gerade(prof::Punkt(f.P.data()), Dm, tm), 2);
            // Reversing D negates the parameters and also swaps entry and exit, hence the crossed
            // indices.
            EXPECT_NEAR(t[0], -tm[1], 1e-14);
            EXPECT_NEAR(t[1], -tm[0], 1e-14);
            // The search covers t from -30 to 30, which contains both cuts in each row; its
            // accuracy sets the wider tolerance.
            const auto soll = orakel::gerade_schnitte(*f.k, f.P.data(), D, -30, 30, 3000);
            ASSERT_EQ(soll.size(), 2u);
            EXPECT_NEAR(t[0], soll[0], 1e-9);
            EXPECT_NEAR(t[1], soll[1], 1e-9);
        }
    }
}

// The cone and an edge along x at y = -5 in the plane z = 5, reached by the
// cone moving along +y: both support points of the cut (radius 1.5) meet
// the edge at x = 0, whose edge parameter the ends a and b set.
void randkante(const prof::Konus& k, double xa, double xb, int skip_ein, double& t_ein, double& l_ein,
               double& t_aus, double& l_aus)
{
    // The edge has length 1, so the parameter of x = 0 is simply -xa. The vector e is normal to
    // the edge within the swept plane, and with its offset -5 describes the line y = -5.
    const double a[3] = {xa, -5, 5}, b[3] = {xb, -5, 5};
    const prof::Kante kante(a, b);
    const double D[3] = {0, 1, 0}, n[3] = {0, 0, 1}, e[3] = {0, -1, 0};
    double Q[3];
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_EQ(k.schnitt_ebene(n, -5, Q), 1);
    k.lambda_ein_aus(kante, D, n, -5, e, -5, t_ein, skip_ein, l_ein, t_aus, 0, l_aus, Q);
}

TEST(Konus, LambdaEinAusChecksTheEdgeParameter)
{
    const Konus_links_hoch links(10, 1, 2, 0);
    double t_ein = 11, l_ein = 0, t_aus = 12, l_aus = 0;
    // The contact's parameter is 1.0000000005, past the end by less than the slack of 1e-9; it is
    // accepted and reported unclamped. The cut's front touches when -5 = t + 1.5, its back leaves
    // when -5 = t - 1.5.
    randkante(links, -1.0000000005, -0.0000000005, 0, t_ein, l_ein, t_aus, l_aus);
    EXPECT_NEAR(l_ein, 1.0000000005, 1e-15);
    EXPECT_NEAR(t_ein, -6.5, 1e-14);
    EXPECT_NEAR(t_aus, -3.5, 1e-14);

    // The marker value shows afterwards that a refused entry leaves the translation unwritten,
    // although the edge parameter has been stored already.
    t_ein = 11;
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(randkante(links, -1.000000002, -0.000000002, 0, t_ein, l_ein, t_aus, l_aus),
                 prof::WerkzeugFehler);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "lambda_ein passt nicht: 1.0000000020\n");
    EXPECT_NEAR(l_ein, 1.000000002, 1e-15) << "stored before the throw";
    EXPECT_EQ(t_ein, 11) << "t is not";
    ::testing::internal::CaptureStderr();
    // With the entry check skipped, the same bad parameter gets as far as the exit check, which
    // reports it under its own name.
    EXPECT_THROW(randkante(links, -1.000000002, -0.000000002, 1, t_ein, l_ein, t_aus, l_aus),
                 prof::WerkzeugFehler);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "lambda_aus passt nicht: 1.0000000020\n");

    const Konus_rechts_hoch rechts(10, 2, 1, 0);
    // At height 5 the right-hand cone has radius 1.5 too, so the helper's geometry holds
    // unchanged. This time the lower end is tested: -1e-9 passes and -2e-9 does not.
    randkante(rechts, 1e-9, 1 + 1e-9, 0, t_ein, l_ein, t_aus, l_aus);
    EXPECT_NEAR(l_ein, -1e-9, 1e-16);
    t_ein = 11;
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(randkante(rechts, 2e-9, 1 + 2e-9, 0, t_ein, l_ein, t_aus, l_aus), prof::WerkzeugFehler);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "lambda_ein passt nicht: -0.0000000020\n");
    EXPECT_EQ(t_ein, 11);
}

// An edge parallel to a generator in a plane through the apex: the contact
// along that generator stands for the whole of it, at its middle with half
// its length as slack on the edge parameter.
TEST(Konus, LambdaEinAusAlongAGeneratorThroughTheApex)
{
    const Konus_rechts_flach k(1, 2, 1, 0); // apex (0, 0, 2), generator x + z = 2
    // The generator from (2, 0, 0) to (1, 0, 1) has length sqrt(2), so h is half of it. The edge
    // built below has length 1, which makes the slack h in parameter units as well.
    const double h = 0.5 * std::sqrt(2.0);
    const double u[3] = {-std::sqrt(0.5), 0, std::sqrt(0.5)};
    const double n[3] = {0, 1, 0}, D[3] = {1, 0, 0}, e[3] = {std::sqrt(0.5), 0, std::sqrt(0.5)};
    // The generator's middle (1.5, 0, 0.5) moved by t = 0.25 onto the line x + z = 2.25.
    const double X[3] = {1.75, 0, 0.5};
    double Q[3];
    ASSERT_EQ(k.schnitt_ebene(n, 0, Q), 1);
    for (double ueber : {0.0, 0.5e-9, 2e-9})
    {
        SCOPED_TRACE(ueber);
        // a lies h + ueber beyond X along the edge: X's parameter is -(h + ueber).
        double a[3], b[3];
        prof::linearkombination(1, X, h + ueber, u, a);
        prof::linearkombination(1, a, 1, u, b);
        const prof::Kante kante(a, b);
        // Chosen so that the line e * X + f = 0 passes through the edge.
        const double f = -prof::skalarprodukt(e, a);
        double t_ein = 11, l_ein = 0, t_aus = 12, l_aus = 0;
        ::testing::internal::CaptureStderr();
        if (ueber < 1e-9)
        {
            // Only the entry is under test, so the exit check is skipped. The contact counts
            // although its middle lies h before the edge's start, because the generator's end
            // still reaches it; a further 0.5e-9 falls within the usual slack.
            k.lambda_ein_aus(kante, D, n, 0, e, f, t_ein, 0, l_ein, t_aus, 1, l_aus, Q);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            EXPECT_NEAR(l_ein, -(h + ueber), 1e-15);
            EXPECT_NEAR(t_ein, 0.25, 1e-15);
        }
        else
        {
            EXPECT_THROW(k.lambda_ein_aus(kante, D, n, 0, e, f, t_ein, 0, l_ein, t_aus, 1, l_aus, Q),
                         prof::WerkzeugFehler);
            // The expected message is formatted from the same value, with the ten decimals in
            // which a difference of 2e-9 is still visible.
            char text[64];
            std::snprintf(text, sizeof text, "lambda_ein passt nicht: %.10f\n", -(h + ueber));
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), text);
            EXPECT_EQ(t_ein, 11);
        }
    }
}

// A horizontal swept plane within the cut's tolerance above the top face
// crosses no rim: the support points are the silhouette generators' ends
// on that face.
TEST(Konus, LambdaEinAusInAHorizontalPlaneAtAFace)
{
    // The plane is 0.5e-9 above the top face and still counts as a cut. The edge lies at that same
    // height, and the top radius 2 gives the contacts -5 - 2 and -5 + 2, both at the edge's
    // middle.
    const Konus_links_hoch k(10, 1, 2, 0);
    const double n[3] = {0, 0, 1}, d = -(10 + 0.5e-9);
    double Q[3];
    ASSERT_EQ(k.schnitt_ebene(n, d, Q), 1);
    const double a[3] = {-1, -5, 10 + 0.5e-9}, b[3] = {1, -5, 10 + 0.5e-9};
    const prof::Kante kante(a, b);
    const double e[3] = {0, -1, 0}, D[3] = {0, 1, 0};
    double t_ein = 0, l_ein = 0, t_aus = 0, l_aus = 0;
    k.lambda_ein_aus(kante, D, n, d, e, -5, t_ein, 0, l_ein, t_aus, 0, l_aus, Q);
    EXPECT_NEAR(t_ein, -7, 1e-14);
    EXPECT_NEAR(t_aus, -3, 1e-14);
    EXPECT_NEAR(l_ein, 0.5, 1e-15);
    EXPECT_NEAR(l_aus, 0.5, 1e-15);
}

// A plane through the bottom end of a silhouette generator of the edge's
// direction, stepped through that end in units of the last place: where a
// product of its plane values is positive but below 1e-18 the contacts are
// those of the rim crossings as where the generator lies clear of the
// plane, and they run on continuously into the positions where the plane
// crosses the generator and where it lies clear by 1e-13.
TEST(Konus, LambdaEinAusWhereThePlaneTouchesAGeneratorsEnd)
{
    const double s = std::ldexp(1.0, -10); // small enough for products below 1e-18
    // Bottom radius s, top radius 3s and height 2s give slope 1 and an apex at height -s, which
    // the formulas below rely on.
    const Konus_links_flach k(2 * s, s, 3 * s, 0);
    for (double seite : {1.0, -1.0})
    {
        SCOPED_TRACE(seite);
        // The cross products make n perpendicular to u, so the plane contains the edge's
        // direction, and v lies in the plane across the edge.
        double u[3] = {0.3, 1, 0.2}, quer[3] = {0.2 * seite, 0.5, -0.7}, n[3], v[3];
        prof::normieren(u);
        prof::kreuzprodukt(u, quer, n);
        prof::normieren(n);
        prof::kreuzprodukt(n, u, v);
        prof::normieren(v);
        // The edge along u in the plane, beyond the cone along v; the cone moves along v.
        auto kante_bei = [&](double d)
        {
            // -d * n is the plane's point nearest to the origin. Moving 0.01 along v clears the
            // cone, whose farthest rim is only about 0.0035 from the origin; the edge extends 0.01
            // to either side, so the contacts stay well inside it.
            double c[3], a[3], b[3];
            prof::linearkombination(-d, n, 0.01, v, c);
            prof::linearkombination(1, c, -0.01, u, a);
            prof::linearkombination(1, c, 0.01, u, b);
            return prof::Kante(a, b);
        };
        // The plane values of the silhouette generators' ends for that edge.
        auto produkte = [&](const prof::Kante& kante, double d, double* p)
        {
            // Taken from the built edge rather than from u, since its ends are rounded and the
            // products examined here depend on the last bits.
            double w[3] = {kante.richtung[0], kante.richtung[1], kante.richtung[2]};
            prof::normieren(w);
            const double F = w[0] * w[0] + w[1] * w[1] - w[2] * w[2], G = w[0] * w[0] + w[1] * w[1];
            for (int j = 0; j < 2; ++j)
            {
                // The two signs give the two generators whose tangent planes contain the edge's
                // direction. T has height G, so from the apex S0 the factor s / G reaches the
                // bottom rim and 3 * s / G the top rim.
                const double q = j == 0 ? std::sqrt(F) : -std::sqrt(F);
                const double T[3] = {w[2] * w[0] + q * w[1], w[2] * w[1] - q * w[0], G};
                const double S0[3] = {0, 0, -s};
                double U[3], O[3];
                prof::linearkombination(1, S0, s / G, T, U);
                prof::linearkombination(1, S0, 3 * s / G, T, O);
                // Negative means the plane passes between the generator's ends, positive that both
                // lie on one side of it, and zero that it goes through an end.
                p[j] = (prof::skalarprodukt(n, U) + d) * (prof::skalarprodukt(n, O) + d);
            }
        };
        auto antwort = [&](double d, double* t, double* l)
        {
            const prof::Kante kante = kante_bei(d);
            double Q[3];
            ASSERT_EQ(k.schnitt_ebene(n, d, Q), 1);
            k.lambda_ein_aus(kante, v, n, d, v, -prof::skalarprodukt(v, kante.punkt_a), t[0], 0, l[0], t[1],
                             0, l[1], Q);
        };
        // d through the generator's bottom end (s / G) * T1 + S0.
        double w[3];
        std::copy(u, u + 3, w);
        const double F = w[0] * w[0] + w[1] * w[1] - w[2] * w[2], G = w[0] * w[0] + w[1] * w[1];
        const double T1[3] = {w[2] * w[0] + std::sqrt(F) * w[1], w[2] * w[1] - std::sqrt(F) * w[0], G};
        const double ende[3] = {s / G * T1[0], s / G * T1[1], -s + s / G * T1[2]};
        // This offset puts the plane through the generator's bottom end, up to rounding.
        const double d0 = -prof::skalarprodukt(n, ende);
        double t0[2], l0[2];
        // The contacts with the plane moved by 1e-13 to one side serve as reference for all the
        // steps that follow.
        antwort(d0 + 1e-13, t0, l0);
        int beruehrt = 0, gekreuzt = 0;
        double d = d0;
        // Twelve steps back and then 24 forward carry the offset across d0, so both sides are
        // visited one representable number at a time.
        for (int i = 0; i < 12; ++i)
            d = std::nextafter(d, -1.0);
        for (int i = 0; i < 24; ++i, d = std::nextafter(d, 1.0))
        {
            SCOPED_TRACE(i);
            double p[2];
            produkte(kante_bei(d), d, p);
            // Each step is sorted by the smaller of the two products: crossed or touched, or
            // positive but tiny. Steps of neither kind are still compared, only not counted.
            if (p[0] <= 0 || p[1] <= 0)
                ++gekreuzt;
            else if (std::fmin(p[0], p[1]) < 1e-18)
                ++beruehrt;
            double t[2], l[2];
            ASSERT_NO_THROW(antwort(d, t, l));
            for (int j = 0; j < 2; ++j)
            {
                // Translations are lengths and scale with the small cone, so their tolerance does
                // too; edge parameters have no unit.
                EXPECT_NEAR(t[j], t0[j], 1e-9 * s);
                EXPECT_NEAR(l[j], l0[j], 1e-9);
            }
        }
        // Without these counts the loop could pass without having met either situation.
        EXPECT_GT(beruehrt, 0);
        EXPECT_GT(gekreuzt, 0);
        double t[2], l[2];
        // The same shift to the other side must give the same contacts, so the answer does not
        // jump across the whole range.
        antwort(d0 - 1e-13, t, l);
        for (int j = 0; j < 2; ++j)
        {
            EXPECT_NEAR(t[j], t0[j], 1e-9 * s);
            EXPECT_NEAR(l[j], l0[j], 1e-9);
        }
    }
}

// A right-hand cone is the left-hand one turned upside down.
TEST(Konus, RightHandConesMirrorTheLeftHandOnes)
{
    struct Masse
    {
        double h, ru, ro, zu;
    };
    // The limits 2 * sqrt(ru * ro) are about 2.83, 1.73, 2.83, 2.24 and 4, so the first two are
    // tall and the others flat, the last by equality.
    for (const Masse& m : {Masse{10, 1, 2, 0}, Masse{4, 0.5, 1.5, -2}, Masse{1, 1, 2, 0},
                           Masse{0.3, 0.5, 2.5, 0.5}, Masse{4, 1, 4, 0}})
    {
        const orakel::Zeile links = orakel::konus_zeile(m.h, m.ru, m.ro, m.zu);
        // Both cones keep the same bottom height and only the radii change places, so the mirror
        // plane is at mid height: for height 4 at -2 that is z = 0.
        const orakel::Zeile rechts = orakel::konus_zeile(m.h, m.ro, m.ru, m.zu);
        SCOPED_TRACE(links.name + " against " + rechts.name);
        orakel::spiegel_pruefen(links.pruefling(), *rechts.werkzeug, 8, 400);
    }
}
} // namespace
} // namespace konus_tests
