/*
 * Tests the edge and point simplices against balls, whose distances, touch points and cuts can be
 * written down directly. The edge part covers the smallest length and the parameter along the
 * edge. The point part goes from a single pose, through one position of a motion, to contact
 * intervals over a whole motion with an outer and an inner tool. Expected values are computed in
 * world coordinates, while the cut direction is passed in the tool frame.
 */
#include <sweepdist/prof/Bewegung.h>
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Kante.h>
#include <sweepdist/prof/Kugel.h>
#include <sweepdist/prof/Lage.h>
#include <sweepdist/prof/Punkt.h>
#include <sweepdist/prof/Vektor.h>

#include "Oracles/ProfOrakel.h"
#include "Oracles/Zufall.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace simplex_tests
{
namespace
{
TEST(ProfKante, ConstructionAndParameter)
{
    const double o[3] = {0, 0, 0};
    const double kurz[3] = {0, 0, 1e-10};
    const double genau[3] = {0, 0, 1e-9};
    // The smallest length is inclusive: 1e-10 is refused, exactly 1e-9 is accepted.
    EXPECT_THROW(prof::Kante(o, kurz), prof::KantenFehler);
    EXPECT_THROW(prof::Kante(o, o), prof::KantenFehler);
    EXPECT_NO_THROW(prof::Kante(o, genau));

    const double a[3] = {1, 0, 0}, b[3] = {3, 0, 0};
    const prof::Kante k(a, b);
    EXPECT_EQ(k.betrag, 2);
    EXPECT_EQ(k.start_ende, 0);
    // The parameter is the projection onto the edge divided by its length, so offsets across the
    // edge do not matter. It is not clamped: the origin lies 1 before a on an edge of length 2,
    // giving -0.5.
    const double X1[3] = {1, 5, 0}, X2[3] = {2, 0, 7}, X3[3] = {0, 0, 0};
    EXPECT_EQ(prof::kanten_parameter(k, X1), 0);
    EXPECT_EQ(prof::kanten_parameter(k, X2), 0.5);
    EXPECT_EQ(prof::kanten_parameter(k, X3), -0.5);
}

// The point simplex against a posed ball, whose distance, touch point and
// line cut have closed forms in world coordinates.
TEST(ProfPunkt, DistanceTouchPointAndTranslationsAgainstTheBall)
{
    orakel::Zufall z(21);
    prof::Kugel kugel(1.5, -0.5); // centre 1 above the reference point
    for (int fall = 0; fall < 500; ++fall)
    {
        double o[3], a[3], P[3];
        z.punkt(-4, 4, o);
        z.einheit(a);
        z.punkt(-4, 4, P);
        const prof::Lage lage(o, a);
        // The centre is one unit along the axis from the origin of the pose.
        const double C[3] = {o[0] + a[0], o[1] + a[1], o[2] + a[2]};
        double CP[3];
        prof::linearkombination(1, P, -1, C, CP);
        const double L = prof::laenge(CP);
        SCOPED_TRACE(fall);

        prof::Punkt punkt(P);
        double dir[3] = {9, 9, 9};
        const double d = punkt.abstand(lage, kugel, dir);
        EXPECT_NEAR(d, L - 1.5, 1e-12);
        if (d > 0)
        {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(dir[k], CP[k] / L, 1e-12);
        }
        else
        {
            EXPECT_EQ(prof::laenge(dir), 0) << "inside: dir stays zero";
        }

        double tp[3];
        // The return value must equal that of abstand exactly, so both can be used interchangeably
        // as the distance.
        EXPECT_EQ(punkt.tippunkt(lage, kugel, tp), d);
        // Outside, the touch point is on the ball towards P; inside or on it, P itself is
        // returned.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(tp[k], d > 0 ? C[k] + 1.5 * CP[k] / L : P[k], 1e-12);

        double Po[3];
        prof::linearkombination(1, P, -1, o, Po);
        EXPECT_EQ(punkt.abstand_zu_punkt(o), prof::laenge(Po));

        // The translations t of the tool along the tool-frame D that put P
        // on the ball: |P - (C + t * D_world)| = 1.5.
        double Dl[3];
        z.einheit(Dl);
        double Dw[3];
        prof::richtung_nach_welt(lage, Dl, Dw);
        // Squaring |CP - t * Dw| = 1.5 gives t^2 - 2 * t * (Dw, CP) + L^2 - 1.5^2 = 0. The leading
        // coefficient is 1 because Dl is a unit vector and the rotation keeps its length.
        const double b = -2 * prof::skalarprodukt(Dw, CP);
        const double c = L * L - 1.5 * 1.5;
        const double disk = b * b - 4 * c;
        double t[2] = {99, 99};
        const int n = punkt.schnitt_translation(lage, kugel, Dl, t);
        // Between -1e-9 and 1e-9 the line is nearly tangent and rounding decides the count, so
        // nothing is checked there.
        if (disk > 1e-9)
        {
            ASSERT_EQ(n, 2);
            EXPECT_NEAR(t[0], (-b - std::sqrt(disk)) / 2, 1e-9);
            EXPECT_NEAR(t[1], (-b + std::sqrt(disk)) / 2, 1e-9);
        }
        else if (disk < -1e-9)
        {
            EXPECT_EQ(n, 0);
        }
    }
    prof::Punkt punkt(std::array<double, 3>{0, 0, 0}.data());
    // A default-built pose is invalid and must be refused instead of giving a distance.
    const prof::Lage leer;
    double dir[3];
    EXPECT_THROW(punkt.abstand(leer, kugel, dir), prof::TippunktFehler);
}

TEST(ProfPunkt, InsidePartIsNeverUndecided)
{
    prof::Kugel kugel(1, 0);
    const orakel::TestTeil teil(kugel, 0, 2, 0, 0);
    const double s[3] = {0, 0, 0}, e[3] = {4, 0, 0}, a[3] = {0, 0, 1};
    const prof::Bewegung bewegung(s, a, e, a);
    for (int i = 0; i <= 40; ++i)
    {
        const double P[3] = {0.1 * i, 0.5, 1};
        prof::Punkt punkt(P);
        // A quarter of the way the ball of radius 1 is centred at (1, 0, 1). Points at y = 0.5 are
        // inside for |x - 1| < sqrt(0.75), about 0.866, so i = 2 to 18 expect 1 and the others -1.
        const double l = 0.25;
        const int r = punkt.innerhalb_teil(teil, bewegung, l);
        SCOPED_TRACE(i);
        EXPECT_NE(r, 0);
        EXPECT_EQ(r, orakel::abstand_bei_lambda(bewegung, kugel, punkt, l) > 0 ? -1 : 1);
    }
}

TEST(ProfPunkt, HollowContactsWithoutAHole)
{
    // Both balls are centred at height 2, the outer with radius 2 and the inner with radius 1.
    prof::Kugel aussen(2, 0), innen(1, 1);
    const orakel::TestTeil teil_aussen(aussen, 0, 4, 0, 0), teil_innen(innen, 1, 3, 0, 0);
    const double s[3] = {-10, 0, 0}, e[3] = {10, 0, 0}, a[3] = {0, 0, 1};
    const prof::Bewegung bewegung(s, a, e, a);
    // The 7s show whether a call has written to the arrays.
    double ein[2] = {7, 7}, aus[2] = {7, 7};

    // Never touched by the outer tool.
    prof::Punkt fern(std::array<double, 3>{0, 5, 2}.data());
    EXPECT_EQ(fern.kontakt_intervalle(teil_aussen, teil_innen, bewegung, 2, ein, aus, 0, 1), 0);
    EXPECT_EQ(ein[0], 7);

    // Touched by the outer ball only: its interval alone (|x| <= sqrt(4 - 1.5^2)).
    prof::Punkt seitlich(std::array<double, 3>{0, 1.5, 2}.data());
    ASSERT_EQ(seitlich.kontakt_intervalle(teil_aussen, teil_innen, bewegung, 2, ein, aus, 0, 1), 1);
    const double halb = std::sqrt(4 - 1.5 * 1.5);
    // The motion runs from x = -10 to 10, so position x has the parameter (x + 10) / 20. With halb
    // about 1.323 the contact lasts from 0.434 to 0.566.
    EXPECT_NEAR(ein[0], (10 - halb) / 20, 1e-9);
    EXPECT_NEAR(aus[0], (10 + halb) / 20, 1e-9);

    // A capacity below 1 is refused before anything is written.
    ein[0] = aus[0] = 7;
    EXPECT_THROW(seitlich.kontakt_intervalle(teil_aussen, teil_innen, bewegung, 0, ein, aus, 0, 1),
                 prof::HohlWerkzeugTeilFehler);
    EXPECT_EQ(ein[0], 7);
    EXPECT_EQ(aus[0], 7);
}
} // namespace
} // namespace simplex_tests
