// The barrels: construction and class choice, the enclosing radius against
// the sampled profile, the fixed answers on the medial disc and axis, the
// plane and extreme-point rules, the line cut's paths, and the edge contact
// of a horizontal edge across both faces.
#include <sweepdist/prof/AsyTonne.h>
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Kante.h>
#include <sweepdist/prof/Polynom.h>
#include <sweepdist/prof/Punkt.h>
#include <sweepdist/prof/Vektor.h>

#include "Oracles/ProfOrakel.h"
#include "Oracles/Werkzeuge.h"
#include "Oracles/Zufall.h"
#include "Vergleich.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace asy_tonne_tests
{
namespace
{
using prof::AsyTonne_flach;
using prof::AsyTonne_hoch;
using pruefen::erwarte_vektor;

TEST(AsyTonne, ConstructionTable)
{
    EXPECT_THROW(AsyTonne_flach(4, 6, 10, 50, 0), prof::WerkzeugFehler) << "arc centre above the top";
    EXPECT_THROW(AsyTonne_hoch(4, 6, 10, 50, 0), prof::WerkzeugFehler);

    const AsyTonne_hoch hoch(3, 3, 40, 30, 0);
    EXPECT_NEAR(hoch.z_bogen(), 20, 1e-12);
    EXPECT_NEAR(hoch.r_bogen(), 3 - std::sqrt(500.0), 1e-12);
    EXPECT_NEAR(hoch.r_bogen(), -19.3607, 1e-4);
    EXPECT_NEAR(hoch.parabel_unten(hoch.z_mitte()), -9.3607, 1e-4);
    EXPECT_NEAR(hoch.z_achse_unten(), 6.2582, 1e-4);
    EXPECT_NEAR(hoch.z_achse_oben(), 33.7418, 1e-4);
    EXPECT_THROW(AsyTonne_flach(3, 3, 40, 30, 0), prof::WerkzeugFehler);

    const AsyTonne_flach flach(5, 5, 10, 100, -5);
    EXPECT_NEAR(flach.z_bogen(), 0, 1e-12);
    EXPECT_NEAR(flach.r_bogen(), -94.8749, 1e-4);
    EXPECT_NEAR(flach.r_treffpunkt(), 0.12508, 1e-5);
    EXPECT_NEAR(flach.huellradius, std::sqrt(50.0), 1e-12);
    EXPECT_THROW(AsyTonne_hoch(5, 5, 10, 100, -5), prof::WerkzeugFehler);

    const AsyTonne_flach halb(5, 5, 10, 5, 0);
    EXPECT_NEAR(halb.z_bogen(), 5, 1e-12);
    EXPECT_NEAR(halb.r_bogen(), 5, 1e-12);
    EXPECT_NEAR(halb.r_treffpunkt(), 5, 1e-12);
    EXPECT_NEAR(halb.radius(halb.z_mitte()), 10, 1e-12);
    // The farthest arc point from the origin, C + R * C / |C|, lies on the arc.
    EXPECT_NEAR(halb.huellradius, std::sqrt(50.0) + 5, 1e-12);

    EXPECT_THROW(AsyTonne_flach(5, 5, 10, 5 - 1e-9, 0), prof::WerkzeugFehler);
    for (double klein : {5e-10, 0.0})
    {
        EXPECT_THROW(AsyTonne_flach(klein, 5, 10, 8, 0), prof::WerkzeugFehler);
        EXPECT_THROW(AsyTonne_flach(5, klein, 10, 8, 0), prof::WerkzeugFehler);
        EXPECT_THROW(AsyTonne_flach(5, 5, klein, 8, 0), prof::WerkzeugFehler);
    }
}

TEST(AsyTonne, RadiusAtTheEndsAndOutside)
{
    const AsyTonne_flach t(2, 3, 4, 3, 1);
    EXPECT_NEAR(t.radius(1), 2, 1e-12);
    EXPECT_NEAR(t.radius(5), 3, 1e-12);
    EXPECT_EQ(t.radius(1 - 1e-12), 0);
    EXPECT_EQ(t.radius(5 + 1e-12), 0);
    EXPECT_NEAR(t.radius(t.z_bogen()), t.r_bogen() + t.bogenradius(), 1e-12);
}

// The enclosing radius is never below the farthest sampled profile point
// and exceeds it by at most the sampling's own error.
TEST(AsyTonne, EnclosingRadiusIsTheFarthestProfilePoint)
{
    orakel::Zufall z(11);
    int geprueft = 0, positiv = 0;
    for (int fall = 0; fall < 400; ++fall)
    {
        const double ru = z.zahl(0.1, 5), ro = z.zahl(0.1, 5), h = z.zahl(0.1, 8), zu = z.zahl(-6, 4);
        const double g = std::hypot(h, ro - ru);
        const double R = g / 2 * z.zahl(1, fall % 2 ? 1.5 : 20);
        std::unique_ptr<prof::AsyTonne> t;
        try
        {
            t = orakel::tonne(ru, ro, h, R, zu);
        }
        catch (const prof::WerkzeugFehler&)
        {
            continue;
        }
        ++geprueft;
        positiv += t->r_bogen() > 0;
        SCOPED_TRACE(::testing::Message() << ru << " " << ro << " " << h << " " << R << " " << zu);
        double fern = std::fmax(std::hypot(zu, ru), std::hypot(zu + h, ro));
        const int n = 20000;
        for (int i = 0; i <= n; ++i)
        {
            const double zz = zu + h * i / n;
            fern = std::fmax(fern, std::hypot(zz, t->radius(zz)));
        }
        EXPECT_GE(t->huellradius, fern - 1e-12);
        // The sampling misses the top of the distance by O((h / n)^2 / R).
        EXPECT_LE(t->huellradius, fern + 1e-9 + h * h / (double(n) * n));
    }
    EXPECT_GT(geprueft, 100);
    EXPECT_GT(positiv, 20);
}

TEST(AsyTonne, MedialDiscAndAxis)
{
    AsyTonne_flach flach(5, 5, 10, 100, -5);
    const double na[3] = {0.6, 0, 0.8};
    double dir[3] = {7, 7, 7}, dist = 0;
    int sa = 9, sb = 9;
    const double mitte[3] = {0.1, 0, 0};
    EXPECT_TRUE(flach.tippunkt_punkt(mitte, na, &sa, na, &sb, dir, &dist));
    EXPECT_EQ(dist, -5);
    erwarte_vektor(dir, {0, 0, 0}, 0);
    EXPECT_EQ(sa, 9);
    EXPECT_EQ(sb, 9);
    erwarte_vektor(flach.tippunkt, {0.1, 0, 0}, 0);

    AsyTonne_hoch hoch(3, 3, 40, 30, 0);
    const double unten[3] = {0, 0, 3};
    EXPECT_TRUE(hoch.abstand_punkt(unten, na, &sa, nullptr, nullptr, dir, &dist));
    EXPECT_EQ(dist, -3);
    erwarte_vektor(dir, {0, 0, -1}, 0);
    EXPECT_EQ(sa, -1);
    // Between the axis heights the arc is nearest from every side.
    const double achse[3] = {0, 0, 20};
    hoch.abstand_punkt(achse, nullptr, nullptr, nullptr, nullptr, dir, &dist);
    EXPECT_NEAR(dist, -(hoch.r_bogen() + 30), 1e-12);
    // A horizontal plane there is as deep as that axis point, not as its faces.
    const double n_auf[3] = {0, 0, 1};
    EXPECT_NEAR(hoch.tippunkt_ebene(achse, n_auf, dir), -(hoch.r_bogen() + 30), 1e-12);
    erwarte_vektor(hoch.tippunkt, {0, 0, 20}, 0);

    // Lines: through the medial disc, and along the tall barrel's mid plane.
    const double P[3] = {0.05, 0, 2}, D[3] = {0, 0, 1};
    EXPECT_TRUE(flach.abstand_gerade(P, D, nullptr, nullptr, dir, &dist));
    EXPECT_EQ(dist, -5);
    const double Q[3] = {-3, 0, 18.5}, E[3] = {1, 0, 0.5};
    hoch.abstand_gerade(Q, E, nullptr, nullptr, dir, &dist);
    EXPECT_NEAR(dist, -(hoch.r_bogen() + 30), 1e-9);
}

TEST(AsyTonne, PlanesAndExtremePoints)
{
    AsyTonne_flach t(2, 3, 4, 3, 1);
    const double n_auf[3] = {0, 0, 1}, n_ab[3] = {0, 0, -1};
    double dir[3];
    const double mitte[3] = {1, 1, 3};
    EXPECT_EQ(t.abstand_ebene(mitte, n_auf, dir), -2);
    const double oben[3] = {0, 0, 7};
    EXPECT_EQ(t.abstand_ebene(oben, n_ab, dir), 2);
    erwarte_vektor(dir, {0, 0, 1}, 0);

    prof::Extremum a{}, b{}, c{}, d{};
    t.extrempunkte(n_auf, 0, a, b);
    t.extrempunkte(n_ab, 0, c, d);
    for (const prof::Extremum* e : {&a, &c})
    {
        EXPECT_EQ(e->art, 2);
        erwarte_vektor(e->p, {0, 0, 1}, 0);
        EXPECT_EQ(e->radius, 2);
    }
    for (const prof::Extremum* e : {&b, &d})
    {
        EXPECT_EQ(e->art, 2);
        erwarte_vektor(e->p, {0, 0, 5}, 0);
        EXPECT_EQ(e->radius, 3);
    }

    // The cut parameter between the extreme points is accepted up to 1e-9 beyond them.
    double Q[3];
    EXPECT_EQ(t.schnitt_ebene(n_auf, -(5 + 4e-9 * 0.25), Q), 1);
    EXPECT_EQ(t.schnitt_ebene(n_auf, -(5 + 8e-9), Q), 0);

    // The side at a bottom rim point: the face normal alone gives +1.
    const double rand[3] = {2, 0, 1};
    EXPECT_EQ(t.seite(rand, n_ab, nullptr, 1), 1);
    const double N[3] = {(2 - t.r_bogen()) / 3, 0, (1 - t.z_bogen()) / 3};
    EXPECT_EQ(t.seite(rand, n_auf, nullptr, 1), N[2] > 1e-8 ? 1 : (N[2] < -1e-8 ? -1 : 0));
}

TEST(AsyTonne, LineCutPaths)
{
    // r_bogen within 1e-9 of 0: the sphere zone, no quartic.
    const AsyTonne_flach kugel(3, 3, 8, 5, 0);
    ASSERT_LT(std::fabs(kugel.r_bogen()), 1e-9);
    const double P[3] = {0.5, -6, 1.5};
    double D[3] = {0.1, 1, 0.3};
    prof::normieren(D);
    const long vorher = prof::quartsolve_aufrufe();
    double t[2];
    ASSERT_EQ(kugel.schnitt_gerade(prof::Punkt(P), D, t), 2);
    EXPECT_EQ(prof::quartsolve_aufrufe(), vorher);
    const std::vector<double> soll = orakel::gerade_schnitte(kugel, P, D, -20, 20, 2000);
    ASSERT_EQ(soll.size(), 2u);
    EXPECT_NEAR(t[0], soll[0], 1e-8);
    EXPECT_NEAR(t[1], soll[1], 1e-8);

    // Through both faces inside their rims: the face crossings, nothing solved.
    const AsyTonne_hoch hoch(3, 3, 40, 30, 0);
    const double Q[3] = {0.5, 0.5, 50};
    double E[3] = {0.02, 0.01, 1};
    prof::normieren(E);
    ASSERT_EQ(hoch.schnitt_gerade(prof::Punkt(Q), E, t), 2);
    EXPECT_EQ(prof::quartsolve_aufrufe(), vorher);
    EXPECT_NEAR(t[0], 10 / E[2], 1e-12);
    EXPECT_NEAR(t[1], 50 / E[2], 1e-12);

    // A shallow line through the tall barrel: between its face crossings the
    // torus through the arc's circle also has roots on its mirrored sheet
    // beyond the lateral surface, which must not widen the cut.
    const double quer[3] = {-30, 0.5, 20};
    double F[3] = {1, 0.1, 0.03};
    prof::normieren(F);
    ASSERT_EQ(hoch.schnitt_gerade(prof::Punkt(quer), F, t), 2);
    const std::vector<double> ende = orakel::gerade_schnitte(hoch, quer, F, -80, 80, 4000);
    ASSERT_EQ(ende.size(), 2u);
    EXPECT_NEAR(t[0], ende[0], 1e-8);
    EXPECT_NEAR(t[1], ende[1], 1e-8);

    // A line that stays beyond the widest circle: no translation.
    const double weit[3] = {hoch.r_bogen() + 30 + 1e-6, 0, 20};
    orakel::Zufall z(3);
    for (int i = 0; i < 50; ++i)
    {
        z.einheit(D);
        D[0] = 0;
        prof::normieren(D);
        EXPECT_EQ(hoch.schnitt_gerade(prof::Punkt(weit), D, t), 0);
    }
}

// A horizontal edge whose swept plane crosses both faces within their
// rims: the contact may leave [0, 1] by half the face chord's half length.
TEST(AsyTonne, HorizontalEdgeAcrossBothFaces)
{
    const AsyTonne_hoch t(3, 3, 40, 30, 0);
    // The plane x = 1 holds the edge along y at height 0 and the sweep along z.
    const double A[3] = {1, -0.5, 0}, B[3] = {1, 0.5, 0};
    const prof::Kante kante(A, B);
    const double n[3] = {1, 0, 0}, e[3] = {0, 0, 1}, D[3] = {0, 0, -1};
    const double d = -1, f = 0;
    const double w = std::sqrt(8.0) / 2;
    double Q[3];
    ASSERT_EQ(t.schnitt_ebene(n, d, Q), 1);
    double t_ein = 0, l_ein = 0, t_aus = 0, l_aus = 0;
    t.lambda_ein_aus(kante, D, n, d, e, f, t_ein, 0, l_ein, t_aus, 0, l_aus, Q);
    EXPECT_NEAR(t_ein, 0, 1e-12);
    EXPECT_NEAR(t_aus, 40, 1e-12);
    EXPECT_NEAR(l_ein, 0.5, 1e-12);

    // The chord centre at y = 0 lies beyond a short edge, within the slack.
    const double A2[3] = {1, w, 0}, B2[3] = {1, 1 + w, 0};
    const prof::Kante kurz(A2, B2);
    EXPECT_NO_THROW(t.lambda_ein_aus(kurz, D, n, d, e, f, t_ein, 0, l_ein, t_aus, 0, l_aus, Q));
    EXPECT_NEAR(l_ein, -w, 1e-12);
    const double A3[3] = {1, w + 2e-9, 0}, B3[3] = {1, 1 + w + 2e-9, 0};
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(t.lambda_ein_aus(prof::Kante(A3, B3), D, n, d, e, f, t_ein, 0, l_ein, t_aus, 1, l_aus, Q),
                 prof::WerkzeugFehler);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().substr(0, 23), "lambda_ein passt nicht:");

    // A skipped side is neither written nor printed.
    double te = 17, le = 18;
    ::testing::internal::CaptureStderr();
    t.lambda_ein_aus(prof::Kante(A3, B3), D, n, d, e, f, te, 1, le, t_aus, 1, l_aus, Q);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(te, 17);
    EXPECT_EQ(le, 18);
}
TEST(AsyTonne, AgainstTheirProfiles)
{
    for (const orakel::Zeile& z : orakel::tonnen())
    {
        SCOPED_TRACE(z.name);
        orakel::alles_pruefen(z);
    }
}
} // namespace

// Horizontal edges in nearly horizontal swept planes that cross the barrel
// from one side of the axis to the other: the section's ends are the inner
// crossings of the two arc circles when r_bogen < 0, the outer ones
// otherwise.
TEST(AsyTonne, HorizontalEdgesInFlatPlanesAcrossTheAxis)
{
    for (orakel::Zeile& z : orakel::tonnen())
    {
        SCOPED_TRACE(z.name);
        orakel::flache_ebenen_pruefen(z.pruefling());
    }
}
} // namespace asy_tonne_tests
