// The lenses: construction and enclosing radius, the fixed answers at the
// centre and over the flat faces, radius, planes, extreme points, sides,
// line cuts and the edge contacts of horizontal edges.
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Kante.h>
#include <sweepdist/prof/Linse.h>
#include <sweepdist/prof/Polynom.h>
#include <sweepdist/prof/Punkt.h>
#include <sweepdist/prof/Vektor.h>

#include "Oracles/ProfOrakel.h"
#include "Oracles/Werkzeuge.h"
#include "Oracles/Zufall.h"
#include "Vergleich.h"

#include <gtest/gtest.h>

#include <cmath>

namespace linse_tests
{
namespace
{
using prof::Linse;
using prof::Linse_flach;
using pruefen::erwarte_vektor;

// A Linse takes height, rim diameter and bottom z; a Linse_flach takes the radius of its flat
// faces before the bottom z. The cap spheres are derived from these, so the expected values can be
// worked out by hand.
TEST(Linse, ConstructionTable)
{
    // With height equal to diameter both cap centres fall on z = 0.5 and the lens is a ball. Its
    // farthest point from the origin is the top pole at z = 1, hence the enclosing radius 1.
    const Linse kugel(1, 1, 0);
    EXPECT_EQ(kugel.z_bogen_oben(), 0.5);
    EXPECT_EQ(kugel.z_bogen_unten(), 0.5);
    EXPECT_EQ(kugel.bogenradius(), 0.5);
    EXPECT_EQ(kugel.huellradius, 1);
    const double P[3] = {0.1, 0.2, -3}, D[3] = {0, 0, 1};
    double t[2];
    // t shifts the lens along D, not the point: the centre 0.5 + t must lie h above or below z =
    // -3, which gives -3.5 -+ h. The 0.05 in h is 0.1^2 + 0.2^2, the squared distance of P from
    // the axis.
    ASSERT_EQ(kugel.schnitt_gerade(prof::Punkt(P), D, t), 2);
    const double h = std::sqrt(0.25 - 0.05);
    EXPECT_NEAR(t[0], -3.5 - h, 1e-12);
    EXPECT_NEAR(t[1], -3.5 + h, 1e-12);
    // A height above the diameter is refused, and so is a height close to zero.
    EXPECT_THROW(Linse(2, 1, 0), prof::WerkzeugFehler);
    EXPECT_THROW(Linse(1e-10, 1, 0), prof::WerkzeugFehler);

    const Linse l(1, 2, 0);
    EXPECT_EQ(l.z_mitte(), 0.5);
    EXPECT_EQ(l.z_bogen_oben(), -0.25);
    EXPECT_EQ(l.z_bogen_unten(), 1.25);
    // Half height 0.5 and rim radius 1 give (1 + 0.25) / (2 * 0.5) = 1.25; the upper cap centre is
    // then 1 - 1.25 = -0.25.
    EXPECT_EQ(l.bogenradius(), 1.25);
    EXPECT_NEAR(l.huellradius, std::sqrt(1.25), 1e-15);
    // Moved down to z = -3 the bottom pole is farthest, at 3, while the rim is only sqrt(1 +
    // 2.5^2), about 2.69, away.
    EXPECT_EQ(Linse(1, 2, -3).huellradius, 3);

    // The face radius 0.5 moves the cap arcs outwards without changing them: 1.5 - 0.5 = 1 remains
    // as their width, so centres and arc radius equal those of the lens above.
    const Linse_flach f(1, 3, 0.5, 0);
    EXPECT_EQ(f.z_mitte(), 0.5);
    EXPECT_EQ(f.z_bogen_oben(), -0.25);
    EXPECT_EQ(f.z_bogen_unten(), 1.25);
    EXPECT_EQ(f.bogenradius(), 1.25);
    EXPECT_NEAR(f.huellradius, std::sqrt(2.5), 1e-15);
    EXPECT_EQ(f.radius(0), 0.5);
    EXPECT_EQ(f.radius(1), 0.5);
    EXPECT_EQ(f.radius(0.5), 1.5);
    // The lower arc is centred at height 1.25, so the radius is 0.5 + sqrt(1.25^2 - 1^2) = 0.5 +
    // 0.75.
    EXPECT_NEAR(f.radius(0.25), 1.25, 1e-15);
    // Even a hair above the top face the radius is 0, not that of the face.
    EXPECT_EQ(f.radius(1 + 1e-12), 0);
    // Here the farthest point lies inside the lower arc, neither on the rim nor on the face edge.
    // It is the distance from the origin to the arc centre (0.5, -3.75) plus the arc radius 1.25.
    EXPECT_NEAR(Linse_flach(1, 3, 0.5, -5).huellradius, 1.25 + std::sqrt(3.75 * 3.75 + 0.25), 1e-12);
    EXPECT_NEAR(Linse_flach(1, 3, 0.5, -5).huellradius, 5.0332, 1e-4);
    // What is left for the arcs, 1.5 - 2 * 0.3 = 0.9, must not be less than the height 1.
    EXPECT_THROW(Linse_flach(1, 1.5, 0.3, 0), prof::WerkzeugFehler);
    // A face radius a little below zero is accepted as rounding; -2e-9 is already too far.
    EXPECT_NO_THROW(Linse_flach(1, 2, -0.5e-9, 0));
    EXPECT_THROW(Linse_flach(1, 2, -2e-9, 0), prof::WerkzeugFehler);
    EXPECT_THROW(Linse_flach(5e-10, 2, 0.1, 0), prof::WerkzeugFehler);
}

// The enclosing radius is the farthest profile point from the origin.
TEST(Linse, EnclosingRadiusIsTheFarthestProfilePoint)
{
    orakel::Zufall z(13);
    for (int fall = 0; fall < 60; ++fall)
    {
        const double h = z.zahl(0.1, 3), zu = z.zahl(-6, 4);
        const double u = fall % 2 ? 0 : z.zahl(0, 3);
        // The factor from 1 to 4 keeps the arc width d - 2 * u at or above h, which the
        // constructors demand.
        const double d = 2 * u + h * z.zahl(1, 4);
        std::unique_ptr<prof::LinsenForm> l;
        // Odd cases have no flat face; they alternate between Linse and a Linse_flach with u = 0,
        // so both classes are held to the same profile.
        if (u == 0 && fall % 4 == 1)
            l = std::make_unique<Linse>(h, d, zu);
        else
            l = std::make_unique<Linse_flach>(h, d, u, zu);
        SCOPED_TRACE(::testing::Message() << h << " " << d << " " << u << " " << zu);
        // The boundary along rays from the lens centre, by bisection on the
        // sign of the profile's distance, the farthest ray refined.
        const orakel::Profil profil = orakel::profil_linse(h, d, u, zu);
        const double zm = zu + h / 2;
        auto rand = [&](double phi)
        {
            // The ray starts inside the lens and d + h lies beyond its boundary, so the bisection
            // brackets one change of sign.
            double lo = 0, hi = d + h;
            for (int i = 0; i < 60; ++i)
            {
                const double m = 0.5 * (lo + hi);
                const double X[3] = {m * std::sin(phi), 0, zm + m * std::cos(phi)};
                (profil.abstand(X) <= 0 ? lo : hi) = m;
            }
            // The ray runs from the lens centre, but the length returned is measured from the
            // origin, as the enclosing radius is.
            return std::hypot(lo * std::sin(phi), zm + lo * std::cos(phi));
        };
        const int n = 300;
        int beste = 0;
        double fern = 0;
        for (int i = 0; i <= n; ++i)
        {
            const double x = rand(M_PI * i / n);
            if (x > fern)
            {
                fern = x;
                beste = i;
            }
        }
        // The maximum lies between the neighbours of the best ray; the clamps keep the bracket
        // within 0 and pi when that ray points at a pole.
        double a = M_PI * std::max(0, beste - 1) / n, c = M_PI * std::min(n, beste + 1) / n;
        for (int i = 0; i < 60; ++i)
        {
            // Each step drops a third of the bracket on the side of the smaller value, so 60 steps
            // shrink it by a factor of about 3e-11.
            const double m1 = a + (c - a) / 3, m2 = c - (c - a) / 3;
            (rand(m1) < rand(m2) ? a : c) = rand(m1) < rand(m2) ? m1 : m2;
        }
        // The ray found before refinement still counts, so the search cannot make the result
        // smaller.
        fern = std::fmax(fern, rand(0.5 * (a + c)));
        // Checked from both sides: the radius must enclose the lens and must not be larger than
        // needed.
        EXPECT_GE(l->huellradius, fern - 1e-9);
        EXPECT_LE(l->huellradius, fern + 1e-9);
    }
}

TEST(Linse, CentreAxisAndFlatFaces)
{
    Linse l(1, 2, 0);
    const double na[3] = {0.6, 0, 0.8};
    double dir[3] = {7, 7, 7}, dist = 0;
    int sa = 9, sb = 9;
    const double mitte[3] = {0, 0, 0.5};
    // At the centre the answer is fixed: half the height as depth, a zero direction, and the side
    // outputs not written, so the 9s survive.
    EXPECT_TRUE(l.abstand_punkt(mitte, na, &sa, na, &sb, dir, &dist));
    EXPECT_EQ(dist, -0.5);
    erwarte_vektor(dir, {0, 0, 0}, 0);
    EXPECT_EQ(sa, 9);
    EXPECT_EQ(sb, 9);
    // In the rim plane off the axis: inside, decided by the fan of both caps.
    const double aequator[3] = {0.4, 0, 0.5};
    const double hoch[3] = {0, 0, 1}, runter[3] = {0, 0, -1};
    EXPECT_TRUE(l.abstand_punkt(aequator, hoch, &sa, nullptr, nullptr, dir, &dist));
    EXPECT_LE(dist, 0);
    EXPECT_EQ(sa, 0);
    EXPECT_TRUE(prof::bereich_aequator(1, nullptr, nullptr, nullptr, nullptr, nullptr));
    const double quer[3] = {0, 1, 0.1}, gegen[3] = {0, -1, 0.1};
    // Without normals the call above accepts. With one normal it returns false and reports the
    // side only for that normal: 1 for the +y one, -1 for the -y one.
    EXPECT_FALSE(prof::bereich_aequator(0.5, nullptr, quer, &sa, nullptr, nullptr));
    EXPECT_EQ(sa, 1);
    EXPECT_FALSE(prof::bereich_aequator(0.5, nullptr, nullptr, nullptr, gegen, &sb));
    EXPECT_EQ(sb, -1);
    EXPECT_EQ(l.abstand_ebene(mitte, hoch, dir), -0.5);
    const double weit[3] = {3, 0, 7}, seitlich[3] = {1, 0, 0};
    // The plane is x = 3 and the rim reaches x = 1, so the height 7 of the plane's point plays no
    // part.
    EXPECT_NEAR(l.abstand_ebene(weit, seitlich, dir), 2, 1e-15);
    erwarte_vektor(dir, {1, 0, 0}, 0);
    // A vertical line beyond the rim.
    const double P[3] = {0, 2.5, -4};
    EXPECT_TRUE(l.tippunkt_gerade(P, hoch, nullptr, nullptr, dir, &dist));
    EXPECT_NEAR(dist, 1.5, 1e-15);
    erwarte_vektor(l.tippunkt, {0, 1, 0.5}, 1e-15);

    Linse_flach f(1, 3, 0.5, 0);
    const double ueber[3] = {0, 0, 3};
    EXPECT_TRUE(f.abstand_punkt(ueber, nullptr, nullptr, nullptr, nullptr, dir, &dist));
    EXPECT_EQ(dist, 2);
    erwarte_vektor(dir, {0, 0, 1}, 0);
    const double fm[3] = {0.2, 0.1, 0.5};
    // The point is 0.22 off the axis, still under the face of radius 0.5, so the depth is the 0.5
    // to a face.
    EXPECT_TRUE(f.abstand_punkt(fm, na, &sa, nullptr, nullptr, dir, &dist));
    EXPECT_EQ(dist, -0.5);

    // Extreme points along the axis: the poles; the flat lens's face discs,
    // bottom first whatever the sign.
    prof::Extremum a{}, b{};
    l.extrempunkte(hoch, 0, a, b);
    erwarte_vektor(a.p, {0, 0, 1}, 1e-15);
    erwarte_vektor(b.p, {0, 0, 0}, 1e-15);
    for (const double* v : {hoch, runter})
    {
        f.extrempunkte(v, 0, a, b);
        // For art 2 the extremum is a whole disc: p is its centre and radius its size.
        EXPECT_EQ(a.art, 2);
        EXPECT_EQ(b.art, 2);
        erwarte_vektor(a.p, {0, 0, 0}, 0);
        erwarte_vektor(b.p, {0, 0, 1}, 0);
        EXPECT_EQ(a.radius, 0.5);
    }
    l.extrempunkte(seitlich, 0, a, b);
    erwarte_vektor(a.p, {1, 0, 0.5}, 0);
    erwarte_vektor(b.p, {-1, 0, 0.5}, 0);
}

TEST(Linse, SideTolerances)
{
    // Zone points: the normal against n with 1e-9 below the rim, 1e-8 above.
    const Linse_flach f(1, 3, 0.5, 0);
    const double R = f.bogenradius();
    for (double z : {0.25, 0.75})
    {
        // Each half belongs to the cap whose sphere centre lies on the far side: at z = 0.25 that
        // is 1.25, giving N = (0.6, 0, -0.8).
        const double zc = z < 0.5 ? f.z_bogen_unten() : f.z_bogen_oben();
        const double r = f.radius(z);
        const double P[3] = {r, 0, z};
        const double N[3] = {(r - 0.5) / R, 0, (z - zc) / R};
        // n with dot(N, n) = 5e-9.
        double n[3] = {-N[2], 0, N[0]};
        for (int k = 0; k < 3; ++k)
            n[k] += 5e-9 * N[k];
        EXPECT_EQ(f.seite(P, n, nullptr, 1), z < 0.5 ? 1 : 0) << z;
    }
    // On the rim either cap's normal along n gives +1 (the spherical lens with 1e-9).
    const Linse l(1, 2, 0);
    const double rand[3] = {1, 0, 0.5}, n[3] = {0, 0, 1};
    // The cap normals at this rim point are (0.8, 0, 0.6) and (0.8, 0, -0.6), so up and down each
    // agree with one of them, while -x opposes both.
    EXPECT_EQ(l.seite(rand, n, nullptr, 1), 1);
    const double m[3] = {0, 0, -1};
    EXPECT_EQ(l.seite(rand, m, nullptr, 1), 1);
    const double quer[3] = {-1, 0, 0};
    EXPECT_EQ(l.seite(rand, quer, nullptr, 1), -1);
}

TEST(Linse, LineCutsOfTheFlatLens)
{
    const Linse_flach f(1, 3, 0.5, 0);
    double t[2];
    // Through both flat faces: the face crossings, no quartic.
    const long vorher = prof::quartsolve_aufrufe();
    const double P[3] = {0.1, 0, 5};
    double D[3] = {0.05, 0.02, 1};
    prof::normieren(D);
    ASSERT_EQ(f.schnitt_gerade(prof::Punkt(P), D, t), 2);
    EXPECT_EQ(prof::quartsolve_aufrufe(), vorher);
    // The point is 4 above the top face and 5 above the bottom one; dividing by D[2] turns height
    // into path along the unit direction. It passes the faces at x = -0.1 and x = -0.15, well
    // inside radius 0.5.
    EXPECT_NEAR(t[0], 4 / D[2], 1e-12);
    EXPECT_NEAR(t[1], 5 / D[2], 1e-12);
    const double hoch[3] = {0, 0, 1};
    const double innen[3] = {0.3, 0.3, 4};
    ASSERT_EQ(f.schnitt_gerade(prof::Punkt(innen), hoch, t), 2);
    EXPECT_EQ(t[0], 3);
    EXPECT_EQ(t[1], 4);
    const double aussen[3] = {1.6, 0, 4};
    // 1.6 is just beyond the rim radius 1.5, so the vertical line misses.
    EXPECT_EQ(f.schnitt_gerade(prof::Punkt(aussen), hoch, t), 0);
}

TEST(Linse, EdgeParameterSlack)
{
    // The vertical sweep of a horizontal edge over the lens: the contact at
    // the top pole, the edge placed so that its parameter is 1 + 5e-10 or 1 + 2e-9.
    const Linse l(1, 2, 0);
    const double n[3] = {1, 0, 0}, e[3] = {0, 0, 1}, D[3] = {0, 0, -1};
    for (double ueber : {5e-10, 2e-9})
    {
        const double A[3] = {0, -1 - ueber, 3}, B[3] = {0, -ueber, 3};
        const prof::Kante k(A, B);
        double Q[3];
        // The plane section has to be computed first, since Q is handed on to lambda_ein_aus.
        ASSERT_EQ(l.schnitt_ebene(n, 0, Q), 1);
        double te = 0, le = 0, ta = 0, la = 0;
        ::testing::internal::CaptureStderr();
        bool wirft = false;
        try
        {
            l.lambda_ein_aus(k, D, n, 0, e, -3, te, 0, le, ta, 1, la, Q);
        }
        catch (const prof::WerkzeugFehler&)
        {
            wirft = true;
        }
        const std::string text = ::testing::internal::GetCapturedStderr();
        // The pole is at y = 0 and the unit-long edge starts at y = -1 - ueber, which makes the
        // parameter 1 + ueber.
        EXPECT_NEAR(le, 1 + ueber, 1e-12);
        EXPECT_EQ(wirft, ueber > 1e-9);
        // Something is printed exactly when the call throws.
        EXPECT_EQ(text.empty(), !wirft) << text;
    }
}

// A horizontal edge swept over the flat lens in the plane x = 0.2, which
// crosses both faces: the contact may leave [0, 1] by the face chord's half
// length w.
TEST(Linse, HorizontalEdgeAcrossBothFaces)
{
    const Linse_flach l(1, 3, 0.5, 0);
    const double n[3] = {1, 0, 0}, e[3] = {0, 0, 1}, D[3] = {0, 0, -1};
    const double w = std::sqrt(0.25 - 0.04);
    double Q[3];
    // The plane is given as n * x + offset = 0, so x = 0.2 needs the offset -0.2.
    ASSERT_EQ(l.schnitt_ebene(n, -0.2, Q), 1);
    for (double ueber : {0.0, 5e-10, 2e-9})
    {
        SCOPED_TRACE(ueber);
        // The contact is taken at the chord's middle, y = 0, so the parameter is -w - ueber. With
        // ueber = 0 the edge just reaches the chord's end, and beyond that only the 1e-9 slack is
        // left.
        const double A[3] = {0.2, w + ueber, 0}, B[3] = {0.2, 1 + w + ueber, 0};
        double te = 0, le = 0, ta = 0, la = 0;
        ::testing::internal::CaptureStderr();
        bool wirft = false;
        try
        {
            l.lambda_ein_aus(prof::Kante(A, B), D, n, -0.2, e, 0, te, 0, le, ta, 0, la, Q);
        }
        catch (const prof::WerkzeugFehler&)
        {
            wirft = true;
        }
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(wirft, ueber > 1e-9);
        EXPECT_NEAR(le, -w - ueber, 1e-12);
        if (!wirft)
        {
            EXPECT_NEAR(te, 0, 1e-12);
            EXPECT_NEAR(ta, 1, 1e-12);
        }
    }
}

TEST(Linse, HorizontalEdgesInFlatPlanesAcrossTheAxis)
{
    // Both this test and the next one run over the lenses of orakel::linsen(), so a lens added
    // there is covered by both.
    for (orakel::Zeile& z : orakel::linsen())
    {
        SCOPED_TRACE(z.name);
        orakel::flache_ebenen_pruefen(z.pruefling());
    }
}
TEST(Linse, AgainstTheirProfiles)
{
    for (const orakel::Zeile& z : orakel::linsen())
    {
        SCOPED_TRACE(z.name);
        orakel::alles_pruefen(z);
    }
}
} // namespace
} // namespace linse_tests
