// The translations of a tool along a direction for which it meets a
// triangle: the sweep along the triangle's plane and the one across it,
// against bisection along D on the sign of the triangle's distance.
#include <sweepdist/prof/Dreieck.h>
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Kugel.h>
#include <sweepdist/prof/Lage.h>
#include <sweepdist/prof/Punkt.h>
#include <sweepdist/prof/Vektor.h>

#include "Oracles/ProfOrakel.h"
#include "Oracles/Werkzeuge.h"
#include "Oracles/Zufall.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace dreieck_translation_tests
{
namespace
{
using orakel::Zeile;
using V3 = std::array<double, 3>;

enum Richtung
{
    InEbene,
    Quer,
    Streifend // |D . n| exactly 1e-8
};
const char* name(Richtung r)
{
    static const char* namen[] = {"in the plane", "across the plane", "grazing the plane at 1e-8"};
    return namen[r];
}

// The tool-frame triangle shifted back by t*D: the distance of the tool
// translated by t*D.
double verschoben(const Zeile& z, const V3* L, const double* D, double t)
{
    V3 W[3];
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            W[j][k] = L[j][k] - t * D[k];
    prof::Dreieck d(W[0].data(), W[1].data(), W[2].data());
    const double o[3] = {0, 0, 0}, a[3] = {0, 0, 1};
    double dir[3];
    return d.abstand(prof::Lage(o, a), *z.werkzeug, dir);
}

struct Budget
{
    int extreme, ebenen, geraden, seiten, ein_aus;
};

void budget_pruefen(const orakel::ZaehlWerkzeug& w, const Budget& b)
{
    EXPECT_LE(w.extreme, b.extreme);
    EXPECT_LE(w.schnitte_ebene, b.ebenen);
    EXPECT_LE(w.schnitte_gerade, b.geraden);
    EXPECT_LE(w.seiten, b.seiten);
    EXPECT_LE(w.ein_aus, b.ein_aus);
    EXPECT_EQ(w.abstaende, 0);
}

TEST(DreieckTranslation, AgainstBisectionAlongD)
{
    orakel::Zufall z(71);
    for (const Zeile& zeile : orakel::werkzeuge())
    {
        if (zeile.winzig())
            continue;
        const orakel::Pruefling p = zeile.pruefling();
        const double s = std::fmax(p.z_max - p.z_min, p.r_max);
        for (Richtung art : {InEbene, Quer, Streifend})
        {
            int treffer = 0;
            for (int fall = 0; fall < 40; ++fall)
            {
                SCOPED_TRACE(zeile.name + ", " + name(art) + ", case " + std::to_string(fall));
                V3 L[3];
                double D[3];
                if (art == Streifend)
                {
                    // A plane z = c, exact, and D rising by 1e-8 per unit along
                    // it; for a disc its own plane, which alone it can meet.
                    const double c = p.hat_inneres ? z.zahl(p.z_min - 0.2 * s, p.z_max + 0.2 * s) : p.z_min;
                    for (V3& v : L)
                    {
                        orakel::punkt_um(p, z, v.data());
                        v[2] = c;
                    }
                    const double w = z.zahl(0, 2 * M_PI);
                    D[0] = std::cos(w);
                    D[1] = std::sin(w);
                    D[2] = 1e-8;
                }
                else
                {
                    double M[3];
                    orakel::punkt_um(p, z, M);
                    for (V3& v : L)
                    {
                        double u[3];
                        z.einheit(u);
                        const double g = z.zahl(0.2, 1.2) * s;
                        for (int k = 0; k < 3; ++k)
                            v[k] = M[k] + g * u[k];
                    }
                    z.einheit(D);
                }
                double n[3], e0[3], e2[3];
                prof::linearkombination(1, L[1].data(), -1, L[0].data(), e0);
                prof::linearkombination(1, L[0].data(), -1, L[2].data(), e2);
                prof::kreuzprodukt(e2, e0, n);
                if (prof::laenge(n) < 1e-3 * s * s)
                    continue;
                prof::normieren(n);
                if (art == InEbene)
                {
                    prof::linearkombination(1, D, -prof::skalarprodukt(D, n), n, D);
                    prof::normieren(D);
                }
                else if (art == Quer && std::fabs(prof::skalarprodukt(D, n)) < 0.05)
                    continue;
                if (art == Streifend)
                {
                    ASSERT_EQ(std::fabs(prof::skalarprodukt(D, n)), 1e-8);
                }

                double soll[2] = {0, 0};
                const bool kontakt = orakel::kontakt_bereich(
                    [&](double t) { return verschoben(zeile, L, D, t); }, -20 * s, 20 * s, soll, 400, 1e-12);
                // In world coordinates through a pose; the grazing case in the
                // tool frame itself, so that its plane stays exact.
                double o[3] = {0, 0, 0}, a[3] = {0, 0, 1};
                if (art != Streifend)
                {
                    z.punkt(-5, 5, o);
                    z.einheit(a);
                }
                const prof::Lage lage(o, a);
                V3 W[3];
                for (int j = 0; j < 3; ++j)
                    prof::nach_welt(lage, L[j].data(), W[j].data());
                prof::Dreieck dr(W[0].data(), W[1].data(), W[2].data());
                orakel::ZaehlWerkzeug zaehler(*zeile.werkzeug);
                double t[2] = {-1e12, 1e12};
                const int r = dr.schnitt_translation(lage, zaehler, D, t);
                if (art == InEbene)
                    budget_pruefen(zaehler, {0, 1, 3, 12, 2});
                else
                    budget_pruefen(zaehler, {1, 4, 3, 12, 2});
                if (kontakt && art == Streifend && !p.hat_inneres)
                {
                    // A disc in the plane: the distance's band of 1e-9 spans
                    // 0.1 in t at this slope; the exact crossing lies within.
                    ++treffer;
                    ASSERT_EQ(r, 2);
                    EXPECT_LE(soll[0], t[0]);
                    EXPECT_LE(t[0], t[1]);
                    EXPECT_LE(t[1], soll[1]);
                }
                else if (kontakt && soll[1] - soll[0] > 1e-6 * s)
                {
                    ++treffer;
                    ASSERT_EQ(r, 2);
                    EXPECT_NEAR(t[0], soll[0], 1e-7 * s);
                    EXPECT_NEAR(t[1], soll[1], 1e-7 * s);
                }
                else if (!kontakt)
                {
                    EXPECT_EQ(r, 0);
                    EXPECT_EQ(t[0], -1e12) << "t is written only with a contact";
                }
            }
            EXPECT_GT(treffer, 8) << zeile.name << ", " << name(art);
        }
    }
}

// The crossing sweep reads t as the window: one that ends before the tool
// reaches the plane, or begins after it has left, gives 0 after the one
// query of the extreme points; otherwise the window does not clip.
TEST(DreieckTranslation, TheWindowOfTheCrossingSweep)
{
    prof::Kugel kugel(1, 0); // centre (0, 0, 1)
    orakel::ZaehlWerkzeug zaehler(kugel);
    const double V0[3] = {-5, -5, 4}, V1[3] = {5, -5, 4}, V2[3] = {0, 5, 4};
    const prof::Dreieck dr(V0, V1, V2);
    const double D[3] = {0, 0, 1};
    // The ball (poles at heights 0 and 2) reaches the plane z = 4 at t = 2
    // and leaves it at t = 4.
    struct Fall
    {
        double t0, t1;
        int ergebnis;
    };
    for (const Fall& f : {Fall{-10, 1.5, 0}, Fall{4.5, 10, 0}, Fall{2.5, 3, 2}, Fall{-10, 10, 2}})
    {
        SCOPED_TRACE(::testing::Message() << "[" << f.t0 << ", " << f.t1 << "]");
        zaehler.zuruecksetzen();
        double t[2] = {f.t0, f.t1};
        ASSERT_EQ(prof::translation_durch_ebene(dr, zaehler, D, t), f.ergebnis);
        if (f.ergebnis == 0)
        {
            EXPECT_EQ(zaehler.extreme, 1);
            EXPECT_EQ(zaehler.andere, 1) << "no other tool query";
            EXPECT_EQ(t[0], f.t0);
        }
        else
        {
            // Both poles land inside the large triangle.
            EXPECT_EQ(t[0], 2);
            EXPECT_EQ(t[1], 4);
        }
    }
}

// An edge parallel to D in the plane: only its front vertex is given to
// schnitt_gerade, the back one shares its contact. Lateral coordinates
// within 1e-9 of each other count as parallel.
TEST(DreieckTranslation, AnEdgeParallelToTheDirection)
{
    prof::Kugel kugel(1, 0); // centre (0, 0, 1)
    orakel::ZaehlWerkzeug zaehler(kugel);
    const double D[3] = {1, 0, 0};
    struct Fall
    {
        std::string name;
        double versatz; // of the back vertex across D
        double t0, t1;
    };
    // The edge from (3, 0.5, 1) to (5, 0.5 + versatz, 1), the third vertex
    // (4, 3, 1); the ball's circle of radius 1 in the plane z = 1 meets
    // the edge's line at x = +-sqrt(0.75) from the centre.
    const double h = std::sqrt(0.75);
    for (const Fall& f : {Fall{"parallel", 0, 3 - h, 5 + h}, Fall{"within 1e-9", 5e-10, 3 - h, 5 + h}})
    {
        SCOPED_TRACE(f.name);
        const double A[3] = {3, 0.5, 1}, B[3] = {5, 0.5 + f.versatz, 1}, C[3] = {4, 3, 1};
        const prof::Dreieck dr(A, B, C);
        zaehler.zuruecksetzen();
        double t[2];
        ASSERT_EQ(prof::translation_in_ebene(dr, zaehler, D, t), 2);
        EXPECT_NEAR(t[0], f.t0, 1e-9);
        EXPECT_NEAR(t[1], f.t1, 1e-9);
        EXPECT_EQ(zaehler.schnitte_gerade, 1) << "the front vertex answers for both ends of the edge";
        EXPECT_EQ(zaehler.schnitte_ebene, 1);
    }
    // Far beside the travel of the ball: no cut with the plane, no contact.
    const double A[3] = {3, 0.5, 3}, B[3] = {5, 0.5, 3}, C[3] = {4, 3, 3};
    const prof::Dreieck hoch(A, B, C);
    double t[2] = {7, 7};
    EXPECT_EQ(prof::translation_in_ebene(hoch, kugel, D, t), 0);
    EXPECT_EQ(t[0], 7);
    // All vertices on one side, the nearest not covered: no contact, and
    // the others are not tested.
    const double F0[3] = {3, 1.5, 1}, F1[3] = {5, 2.5, 1}, F2[3] = {4, 4, 1};
    const prof::Dreieck seitlich(F0, F1, F2);
    zaehler.zuruecksetzen();
    EXPECT_EQ(prof::translation_in_ebene(seitlich, zaehler, D, t), 0);
    EXPECT_EQ(zaehler.schnitte_gerade, 1);
}

// A ball whose side signs (those of n against G, or always +1) and line
// cuts are set by the test, to reach the contradictions the sweeps refuse.
class Gestellt : public prof::Kugel
{
public:
    Gestellt(const double* G, const double* nur)
        : prof::Kugel(1, 0), m_G{G ? G[0] : 0, G ? G[1] : 0, G ? G[2] : 0}, m_immer(!G), m_nur(nur)
    {
    }
    int seite(const double*, const double* n, const double*, int) const override
    {
        if (m_immer)
            return 1;
        const double v = prof::skalarprodukt(n, m_G);
        return v > 1e-8 ? 1 : (v < -1e-8 ? -1 : 0);
    }
    int schnitt_gerade(const prof::Punkt& punkt, const double* D, double* t) const override
    {
        if (!m_nur)
            return prof::Kugel::schnitt_gerade(punkt, D, t);
        double v[3];
        prof::linearkombination(1, punkt.punkt, -1, m_nur, v);
        if (prof::laenge(v) > 1e-12)
            return 0;
        t[0] = 0;
        t[1] = 1;
        return 2;
    }

private:
    double m_G[3];
    bool m_immer;
    const double* m_nur;
};

TEST(DreieckTranslation, ContradictionsAreRefused)
{
    // In the plane: the middle vertex (2, 0.2, 1) alone covered, and both
    // its leaving edges running into the tool there.
    {
        const double V0[3] = {0, -1, 1}, V1[3] = {2, 0.2, 1}, V2[3] = {0, 1, 1};
        const double G[3] = {1, 0, 0};
        const Gestellt w(G, V1);
        const prof::Dreieck dr(V0, V1, V2);
        const double D[3] = {1, 0, 0};
        double t[2] = {7, 7};
        EXPECT_THROW(prof::translation_in_ebene(dr, w, D, t), prof::TranslationsFehler);
        EXPECT_EQ(t[0], 7);
    }
    // Across the plane at 1e-8: the first contact must be asked of the
    // short edge along D, whose travel plane does not exist.
    {
        const double V0[3] = {0, 0.5, 0.5}, V1[3] = {0.02, 2, 0.5}, V2[3] = {0.05, 0.5, 0.5};
        const double D[3] = {1, 0, 1e-8};
        const prof::Dreieck dr(V0, V1, V2);
        ASSERT_EQ(std::fabs(prof::skalarprodukt(dr.normale, D)), 1e-8);
        const Gestellt w(nullptr, nullptr);
        double t[2] = {-1e12, 1e12};
        EXPECT_THROW(prof::translation_durch_ebene(dr, w, D, t), prof::TranslationsFehler);
        EXPECT_EQ(t[0], -1e12);
    }
}
} // namespace
} // namespace dreieck_translation_tests
