#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Kante.h>
#include <sweepdist/prof/Kugel.h>
#include <sweepdist/prof/Lage.h>
#include <sweepdist/prof/Vektor.h>

#include "Oracles/ProfOrakel.h"
#include "Oracles/Werkzeuge.h"
#include "Oracles/Zufall.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace kante_tests
{
namespace
{
using orakel::Zeile;

// The world point of a tool-frame point.
std::array<double, 3> welt(const prof::Lage& lage, const double* Q)
{
    std::array<double, 3> P;
    prof::nach_welt(lage, Q, P.data());
    return P;
}

TEST(ProfKante, PointDistanceSwitchesToTheEndBeyondItsSlack)
{
    const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0};
    const prof::Kante k(a, b);
    struct Fall
    {
        double c; // edge parameter of P on the line
        double dist;
    };
    // On the line beyond b: the interior formula gives 0, the end point 2 * (c - 1).
    for (const Fall& f :
         {Fall{1.0000000005, 0}, Fall{1.000000002, 4e-9}, Fall{-0.5e-9, 0}, Fall{-2e-9, 4e-9}})
    {
        SCOPED_TRACE(f.c);
        const double P[3] = {2 * f.c, 0, 0};
        EXPECT_NEAR(k.abstand_zu_punkt(P), f.dist, 1e-15);
    }
    const double seitlich[3] = {1, 3, 4};
    EXPECT_EQ(k.abstand_zu_punkt(seitlich), 5);
    const double jenseits[3] = {5, 4, 0};
    EXPECT_EQ(k.abstand_zu_punkt(jenseits), 5);
}

// The edge distance of every tool against the smallest signed distance
// along the edge, in random poses: the same sign, and equal positive
// distances; touch points on the tool at that distance from the edge.
TEST(ProfKante, DistanceAgainstDenseSamplingOfTheEdge)
{
    orakel::Zufall z(31);
    for (const Zeile& zeile : orakel::werkzeuge())
    {
        if (zeile.winzig())
            continue;
        SCOPED_TRACE(zeile.name);
        const orakel::Pruefling p = zeile.pruefling();
        int positiv = 0, negativ = 0;
        for (int fall = 0; fall < 300; ++fall)
        {
            const prof::Lage lage = z.lage();
            double A[3], B[3];
            orakel::punkt_um(p, z, A);
            orakel::punkt_um(p, z, B);
            if (fall % 3 == 0)
            {
                // Long edges, whose interior is nearest.
                for (int k = 0; k < 3; ++k)
                {
                    const double m = 0.5 * (A[k] + B[k]);
                    A[k] = m + 3 * (A[k] - m);
                    B[k] = m + 3 * (B[k] - m);
                }
            }
            double AB[3];
            prof::linearkombination(1, B, -1, A, AB);
            const orakel::LinienMinimum soll = orakel::linie_min(zeile.profil, A, AB, 0, 1);
            prof::Kante kante(welt(lage, A).data(), welt(lage, B).data());
            SCOPED_TRACE(fall);
            double dir[3] = {9, 9, 9};
            const double dist = kante.abstand(lage, *zeile.werkzeug, dir);
            if (soll.dist > 1e-7)
            {
                ++positiv;
                EXPECT_NEAR(dist, soll.dist, 1e-7);
                // The world direction leads from the tool to the edge.
                double tp[3];
                EXPECT_EQ(kante.tippunkt(lage, *zeile.werkzeug, tp), dist);
                double T[3];
                prof::nach_lokal(lage, tp, T);
                EXPECT_NEAR(zeile.profil.abstand(T), 0, 1e-7);
                double X[3];
                prof::linearkombination(1, tp, dist, dir, X);
                EXPECT_NEAR(kante.abstand_zu_punkt(tp), dist, 1e-7);
                EXPECT_NEAR(kante.abstand_zu_punkt(X), 0, 1e-7);
            }
            else if (soll.dist < -1e-7)
            {
                ++negativ;
                EXPECT_LT(dist, 0);
                EXPECT_EQ(prof::laenge(dir), 0);
            }
        }
        EXPECT_GT(positiv, 30);
        if (zeile.hat_inneres)
        {
            EXPECT_GT(negativ, 30);
        }
    }
}

TEST(ProfKante, ASecondQueryInTheSamePoseAnswersWithItsFirstTest)
{
    prof::Kugel kugel(1, 0);
    orakel::ZaehlWerkzeug zaehler(kugel);
    const double o[3] = {0, 0, 0}, a[3] = {0, 0, 1};
    const prof::Lage lage(o, a);
    struct Fall
    {
        std::string name;
        double A[3], B[3];
        int erste; // the distance queries of the first call
    };
    const Fall faelle[] = {
        {"end a nearest", {3, 0, 1}, {6, 0, 1}, 1},
        {"end b nearest", {6, 0, 1}, {3, 0, 1}, 2},
        {"the interior nearest", {3, -3, 1}, {3, 3, 1}, 3},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        prof::Kante kante(f.A, f.B);
        double dir[3];
        zaehler.zuruecksetzen();
        const double d1 = kante.abstand(lage, zaehler, dir);
        EXPECT_EQ(zaehler.abstaende, f.erste);
        EXPECT_EQ(d1, 2);
        zaehler.zuruecksetzen();
        EXPECT_EQ(kante.abstand(lage, zaehler, dir), d1);
        // An end point answers at once; the interior after both ends again.
        EXPECT_EQ(zaehler.abstaende, f.erste == 3 ? 3 : 1);
    }
}

// A tool whose point queries never find a region, and whose line query
// fails when asked to: the messages before the refusal.
class OhneBereich : public prof::Kugel
{
public:
    OhneBereich(bool signs) : prof::Kugel(1, 0), m_signs(signs) {}
    bool abstand_punkt(const double*, const double* na, int* sa, const double* nb, int* sb, double* dir,
                       double* dist) const override
    {
        dir[0] = dir[1] = dir[2] = 0;
        *dist = 1;
        if (m_signs && na)
            *sa = 1;
        if (m_signs && nb)
            *sb = -1;
        return false;
    }
    bool abstand_gerade(const double*, const double*, const double*, const double*, double*,
                        double*) const override
    {
        return false;
    }

private:
    bool m_signs;
};

TEST(ProfKante, NoRegionIsReportedAndRefused)
{
    const double A[3] = {3, 0, 0}, B[3] = {4, 0, 0}, o[3] = {0, 0, 0}, ax[3] = {0, 0, 1};
    const prof::Lage lage(o, ax);
    prof::Kante kante(A, B);
    double dir[3];
    for (bool signs : {true, false})
    {
        SCOPED_TRACE(signs);
        const OhneBereich w(signs);
        ::testing::internal::CaptureStderr();
        EXPECT_THROW(kante.abstand(lage, w, dir), prof::KantenFehler);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), signs ? "Stelle1\n" : "Stelle2\n");
    }
    const prof::Lage leer;
    EXPECT_THROW(kante.abstand(leer, prof::Kugel(1, 0), dir), prof::TippunktFehler);
}

// The translations of a tool along D for which it meets the edge, against
// bisection along D on the sign of the smallest distance along the edge.
TEST(ProfKante, TranslationsAgainstBisection)
{
    orakel::Zufall z(32);
    for (const Zeile& zeile : orakel::werkzeuge())
    {
        if (zeile.winzig())
            continue;
        SCOPED_TRACE(zeile.name);
        const orakel::Pruefling p = zeile.pruefling();
        const double s = std::fmax(p.z_max - p.z_min, p.r_max);
        int treffer = 0;
        for (int fall = 0; fall < 40; ++fall)
        {
            const prof::Lage lage = z.lage();
            double A[3], B[3], D[3];
            orakel::punkt_um(p, z, A);
            orakel::punkt_um(p, z, B);
            z.einheit(D);
            double AB[3];
            prof::linearkombination(1, B, -1, A, AB);
            // The edge shifted back by t*D against the tool.
            auto f = [&](double t)
            {
                const double At[3] = {A[0] - t * D[0], A[1] - t * D[1], A[2] - t * D[2]};
                return orakel::linie_min(zeile.profil, At, AB, 0, 1, 100).dist;
            };
            double soll[2];
            const bool kontakt = orakel::kontakt_bereich(f, -4 * s, 4 * s, soll);
            prof::Kante kante(welt(lage, A).data(), welt(lage, B).data());
            SCOPED_TRACE(fall);
            double t[2] = {99, 99};
            const int r = kante.schnitt_translation(lage, *zeile.werkzeug, D, t);
            if (kontakt)
            {
                ++treffer;
                ASSERT_EQ(r, 2);
                EXPECT_NEAR(t[0], soll[0], 1e-7);
                EXPECT_NEAR(t[1], soll[1], 1e-7);
            }
            else
            {
                EXPECT_EQ(r, 0);
            }
        }
        EXPECT_GT(treffer, 8);
    }
}

// D along the edge: the end point's interval grows by the edge's length
// over |D| on the side where the edge trails.
TEST(ProfKante, TranslationAlongTheEdge)
{
    prof::Kugel kugel(1, 0); // centre (0, 0, 1)
    const double o[3] = {0, 0, 0}, ax[3] = {0, 0, 1};
    const prof::Lage lage(o, ax);
    struct Fall
    {
        std::string name;
        double A[3], B[3], D[3];
        double t0, t1;
    };
    const Fall faelle[] = {
        {"D from a to b", {5, 0, 1}, {7, 0, 1}, {2, 0, 0}, 2, 4},
        {"D from b to a", {5, 0, 1}, {7, 0, 1}, {-2, 0, 0}, -4, -2},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        prof::Kante kante(f.A, f.B);
        double t[2];
        ASSERT_EQ(kante.schnitt_translation(lage, kugel, f.D, t), 2);
        EXPECT_NEAR(t[0], f.t0, 1e-15);
        EXPECT_NEAR(t[1], f.t1, 1e-15);
    }
    const double A[3] = {5, 3, 1}, B[3] = {7, 3, 1}, D[3] = {1, 0, 0};
    prof::Kante daneben(A, B);
    double t[2] = {9, 9};
    EXPECT_EQ(daneben.schnitt_translation(lage, kugel, D, t), 0);
    EXPECT_EQ(t[0], 9);
}
} // namespace
} // namespace kante_tests
