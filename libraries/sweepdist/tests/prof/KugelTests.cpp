#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Kante.h>
#include <sweepdist/prof/Kugel.h>
#include <sweepdist/prof/Punkt.h>
#include <sweepdist/prof/Vektor.h>

#include "Oracles/ProfOrakel.h"
#include "Oracles/Zufall.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace kugel_tests
{
namespace
{
using prof::Kugel;

// The closed forms of the ball: centre C, radius r.
struct Ball
{
    double r, z_unten;
    double C[3];
    Ball(double radius, double unten) : r(radius), z_unten(unten), C{0, 0, radius + unten} {}
    double abstand(const double* P) const
    {
        const double v[3] = {P[0] - C[0], P[1] - C[1], P[2] - C[2]};
        return prof::laenge(v) - r;
    }
};

TEST(Kugel, ConstructionAndFields)
{
    EXPECT_THROW(Kugel(0.5e-9, 0), prof::WerkzeugFehler);
    const Kugel k(1, -3);
    EXPECT_EQ(k.huellradius, 3);
    EXPECT_EQ(k.z_oben(), -1);
    EXPECT_EQ(k.z_mitte(), -2);
    EXPECT_EQ(k.radius(), 1);
    EXPECT_EQ(k.radius(-3.0), 0);
    EXPECT_EQ(k.radius(-1.0), 0);
    EXPECT_EQ(k.radius(-2.0), 1);
    EXPECT_EQ(k.radius(-0.9), 0);
    EXPECT_NEAR(k.radius(-2.5), std::sqrt(0.75), 1e-15);
}

TEST(Kugel, PointDistanceAgainstTheClosedForm)
{
    orakel::Zufall z(11);
    const Ball ball(2.5, -1);
    Kugel k(ball.r, ball.z_unten);
    for (int fall = 0; fall < 2000; ++fall)
    {
        double P[3], na[3], nb[3];
        z.punkt(-6, 6, P);
        z.einheit(na);
        z.einheit(nb);
        SCOPED_TRACE(fall);
        double dir[3], dist = 0;
        int sa = 9, sb = 9;
        const bool drin = k.abstand_punkt(P, na, &sa, nb, &sb, dir, &dist);
        const double soll = ball.abstand(P);
        EXPECT_NEAR(dist, soll, 1e-13);
        double erwartet[3] = {P[0] - ball.C[0], P[1] - ball.C[1], P[2] - ball.C[2]};
        prof::normieren(erwartet);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(dir[i], erwartet[i], 1e-13);
        const double a = prof::skalarprodukt(erwartet, na), b = prof::skalarprodukt(erwartet, nb);
        if (std::fabs(a) > 1e-6 && std::fabs(b) > 1e-6)
        {
            EXPECT_EQ(sa, a > 0 ? 1 : -1);
            EXPECT_EQ(sb, b > 0 ? 1 : -1);
            EXPECT_EQ(drin, a < 0 && b > 0);
        }

        // The touch point: on the surface outside, the point itself inside,
        // and |P - tp| equals the distance outside.
        double dir2[3], dist2 = 0;
        EXPECT_EQ(k.tippunkt_punkt(P, na, &sa, nb, &sb, dir2, &dist2), drin);
        EXPECT_EQ(dist2, dist);
        const double v[3] = {P[0] - k.tippunkt[0], P[1] - k.tippunkt[1], P[2] - k.tippunkt[2]};
        if (soll > 0)
        {
            EXPECT_NEAR(prof::laenge(v), dist, 1e-12);
            EXPECT_NEAR(ball.abstand(k.tippunkt), 0, 1e-12);
        }
        else
        {
            EXPECT_EQ(prof::laenge(v), 0);
        }
    }
}

TEST(Kugel, PointRegionWithOneOrNoNormal)
{
    Kugel k(1, 0);
    struct Fall
    {
        double z; // the point (0, 1, z) on the ball about (0, 0, 1): dir.z = z - 1
        bool ergebnis;
    };
    const double na[3] = {0, 0, 1};
    const Fall faelle[] = {{1 + 2e-8, false}, {1 + 0.5e-8, true}, {1 - 2e-8, true}};
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.z);
        const double P[3] = {0, 1, f.z};
        double dir[3], dist;
        int sa = 9, sb = 9;
        EXPECT_EQ(k.abstand_punkt(P, na, &sa, nullptr, &sb, dir, &dist), f.ergebnis);
        EXPECT_EQ(sb, 9);
        EXPECT_TRUE(k.abstand_punkt(P, nullptr, &sa, nullptr, &sb, dir, &dist));
    }
}

TEST(Kugel, CentreAnswersWithoutDirection)
{
    Kugel k(2, 1);
    const double P[3] = {0, 0, 3};
    const double na[3] = {1, 0, 0};
    double dir[3], dist = 0;
    int sa = 9, sb = 9;
    EXPECT_TRUE(k.tippunkt_punkt(P, na, &sa, na, &sb, dir, &dist));
    EXPECT_EQ(dist, -2);
    EXPECT_EQ(sa, 9);
    EXPECT_EQ(sb, 9);
    EXPECT_EQ(k.tippunkt[2], 3);
    EXPECT_EQ(k.seite(P, na, nullptr, 1), 0);
}

TEST(Kugel, LineDistanceAgainstTheClosedForm)
{
    orakel::Zufall z(12);
    const Ball ball(1.5, 0.5);
    Kugel k(ball.r, ball.z_unten);
    for (int fall = 0; fall < 1000; ++fall)
    {
        double P[3], D[3], na[3];
        z.punkt(-5, 5, P);
        z.einheit(D);
        z.einheit(na);
        const double laenge = z.zahl(0.1, 10);
        for (double& c : D)
            c *= laenge;
        SCOPED_TRACE(fall);
        // The line's point nearest to the centre, by projection.
        const double CP[3] = {ball.C[0] - P[0], ball.C[1] - P[1], ball.C[2] - P[2]};
        const double t = prof::skalarprodukt(CP, D) / prof::skalarprodukt(D, D);
        double F[3];
        prof::linearkombination(1, P, t, D, F);
        double dir[3], dist = 0;
        const bool r = k.tippunkt_gerade(P, D, na, nullptr, dir, &dist);
        EXPECT_NEAR(dist, ball.abstand(F), 1e-12);
        EXPECT_EQ(r, prof::skalarprodukt(dir, na) >= 0);
        // The touch point lies on the segment from the centre to F, at most r from the centre.
        const double v[3] = {F[0] - k.tippunkt[0], F[1] - k.tippunkt[1], F[2] - k.tippunkt[2]};
        EXPECT_NEAR(prof::laenge(v), std::fmax(dist, 0.0), 1e-12);
    }
    const double durch[3] = {0, 0, 2}, D[3] = {1, 1, 0}, na[3] = {0, 0, -1};
    double dir[3], dist = 0;
    EXPECT_TRUE(k.abstand_gerade(durch, D, na, nullptr, dir, &dist));
    EXPECT_EQ(dist, -1.5);
    const double null[3] = {0, 0, 0};
    EXPECT_THROW(k.abstand_gerade(durch, null, nullptr, nullptr, dir, &dist), prof::WerkzeugFehler);
}

TEST(Kugel, Planes)
{
    Kugel k(2, 0); // centre (0, 0, 2)
    struct Fall
    {
        std::string name;
        double P[3], n[3];
        double dist;
        double dir_z;
        double tip[3];
    };
    const Fall faelle[] = {
        {"through the centre", {5, 0, 2}, {0, 0, 1}, -2, -1, {0, 0, 2}},
        {"cutting below the centre", {0, 0, 1}, {0, 0, 1}, -1, -1, {0, 0, 1}},
        {"above the ball", {0, 0, 7}, {0, 0, 1}, 3, 1, {0, 0, 4}},
        {"above, normal down", {0, 0, 7}, {0, 0, -1}, 3, 1, {0, 0, 4}},
        {"below the ball", {0, 0, -1}, {0, 0, 1}, 1, -1, {0, 0, 0}},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        double dir[3];
        EXPECT_EQ(k.abstand_ebene(f.P, f.n, dir), f.dist);
        EXPECT_EQ(dir[2], f.dir_z);
        EXPECT_EQ(k.tippunkt_ebene(f.P, f.n, dir), f.dist);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(k.tippunkt[i], f.tip[i]);
    }
    // The plane z = 4 + 0.5e-9 still meets the ball, 4 + 2e-9 does not.
    const double n[3] = {0, 0, 1};
    double Q[3];
    EXPECT_EQ(k.schnitt_ebene(n, -(4 + 0.5e-9), Q), 1);
    EXPECT_NEAR(Q[2], 4, 1e-8);
    EXPECT_EQ(k.schnitt_ebene(n, -(4 + 2e-9), Q), 0);
    const double schraeg[3] = {0.6, 0, 0.8};
    ASSERT_EQ(k.schnitt_ebene(schraeg, -1.6, Q), 1); // through the centre
    EXPECT_NEAR(Q[0], 0, 1e-15);
    EXPECT_NEAR(Q[2], 2, 1e-15);
}

TEST(Kugel, ExtremePointsAndSides)
{
    Kugel k(2, 1); // centre (0, 0, 3)
    prof::Extremum plus{}, minus{};
    plus.radius = minus.radius = 42;
    const double D[3] = {0, 0.6, 0.8};
    k.extrempunkte(D, 123, plus, minus);
    EXPECT_EQ(plus.art, 0);
    EXPECT_EQ(minus.art, 0);
    EXPECT_NEAR(plus.p[1], 1.2, 1e-15);
    EXPECT_NEAR(plus.p[2], 4.6, 1e-15);
    EXPECT_NEAR(minus.p[2], 1.4, 1e-15);
    EXPECT_EQ(plus.radius, 42);
    const double oben[3] = {0, 0, 5}, unten[3] = {0, 0, 1}, seitlich[3] = {2, 0, 3};
    const double n[3] = {0, 0, 1};
    EXPECT_EQ(k.seite(oben, n, nullptr, 1), 1);
    EXPECT_EQ(k.seite(unten, n, nullptr, -1), -1);
    EXPECT_EQ(k.seite(seitlich, n, nullptr, 1), 0);
}

// The translations of the ball along D that bring P onto its surface,
// against bisection of the sign of the point distance along the line.
TEST(Kugel, LineCutAgainstBisection)
{
    orakel::Zufall z(13);
    Kugel k(1.25, -0.5);
    int mit_schnitt = 0;
    for (int fall = 0; fall < 300; ++fall)
    {
        double P[3], D[3];
        z.punkt(-3, 3, P);
        z.einheit(D);
        SCOPED_TRACE(fall);
        double t[2] = {99, 99};
        const int n = k.schnitt_gerade(prof::Punkt(P), D, t);
        const auto soll = orakel::gerade_schnitte(k, P, D, -20, 20, 4000);
        if (soll.size() == 2)
        {
            ++mit_schnitt;
            ASSERT_EQ(n, 2);
            EXPECT_NEAR(t[0], soll[0], 1e-9);
            EXPECT_NEAR(t[1], soll[1], 1e-9);
            // Between them the shifted ball contains P.
            const double m = 0.5 * (t[0] + t[1]);
            const double Q[3] = {P[0] - m * D[0], P[1] - m * D[1], P[2] - m * D[2]};
            EXPECT_LT(orakel::punkt_abstand_lokal(k, Q), 0);
        }
        else if (soll.empty())
        {
            // A miss, or a graze the sampling cannot see.
            if (n == 2)
            {
                EXPECT_NEAR(t[0], t[1], 1e-6);
            }
        }
    }
    EXPECT_GT(mit_schnitt, 30);

    // A point on the ball with D tangent to it: a double root at 0.
    const double P[3] = {1.25, 0, 0.75};
    const double D[3] = {0, 0, 1};
    double t[2];
    ASSERT_EQ(k.schnitt_gerade(prof::Punkt(P), D, t), 2);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0);
    // No direction and the point on the sphere: the equation is empty.
    const double null[3] = {0, 0, 0};
    EXPECT_THROW(k.schnitt_gerade(prof::Punkt(P), null, t), prof::WerkzeugFehler);
}

// The edge from (-(1 + eps), -5, 2) to (-eps, -5, 2) in the plane z = 2
// through the centre of the ball of radius 2 at (0, 0, 2); the ball is
// translated along +y. Its first contact with the edge line is at the
// centre's x, that is at edge parameter 1 + eps.
struct Randkante
{
    double eps;
    prof::Kante kante;
    explicit Randkante(double e) : eps(e), kante(ende_a(e).data(), ende_b(e).data()) {}
    static std::array<double, 3> ende_a(double e) { return {-(1 + e), -5, 2}; }
    static std::array<double, 3> ende_b(double e) { return {-e, -5, 2}; }
};

void lambda_ein_aus(const Kugel& k, const prof::Kante& kante, double h, double& t_ein, double& l_ein,
                    double& t_aus, double& l_aus)
{
    const double D[3] = {0, 1, 0};
    const double n[3] = {0, 0, 1};
    const double e[3] = {0, -1, 0};
    const double M[3] = {0, -5, 2};
    k.lambda_ein_aus(kante, D, n, -(2 + h), e, -prof::skalarprodukt(M, e), t_ein, 0, l_ein, t_aus, 0, l_aus,
                     nullptr);
}

TEST(Kugel, LambdaEinAusAcceptsTheParameterSlack)
{
    const Kugel k(2, 0);
    const Randkante innen(0.5e-9);
    double t_ein = 0, l_ein = 0, t_aus = 0, l_aus = 0;
    lambda_ein_aus(k, innen.kante, 0, t_ein, l_ein, t_aus, l_aus);
    EXPECT_NEAR(l_ein, 1.0000000005, 1e-15);
    // The ball's front (y = 2) reaches the edge line (y = -5) at t = -7, its back at t = -3.
    EXPECT_NEAR(t_ein, -7, 1e-14);
    EXPECT_NEAR(t_aus, -3, 1e-14);

    // A swept plane 3 above the centre misses the ball: both extremes are the centre's foot.
    lambda_ein_aus(k, innen.kante, 3, t_ein, l_ein, t_aus, l_aus);
    EXPECT_NEAR(t_ein, -5, 1e-14);
    EXPECT_NEAR(t_aus, -5, 1e-14);
}

TEST(Kugel, LambdaEinAusRefusesAParameterOutOfRange)
{
    const Kugel k(2, 0);
    const Randkante aussen(2e-9);
    double t_ein = 11, l_ein = 0, t_aus = 12, l_aus = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(lambda_ein_aus(k, aussen.kante, 0, t_ein, l_ein, t_aus, l_aus), prof::WerkzeugFehler);
    char text[64];
    std::snprintf(text, sizeof text, "lambda_ein passt nicht: %.10f\n", 1.000000002);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), text);
    EXPECT_NEAR(l_ein, 1.000000002, 1e-15) << "stored before the throw";
    EXPECT_EQ(t_ein, 11) << "t is not";

    // With the entry skipped the exit is checked and refused the same way.
    const double D[3] = {0, 1, 0}, n[3] = {0, 0, 1}, e[3] = {0, -1, 0}, M[3] = {0, -5, 2};
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(k.lambda_ein_aus(aussen.kante, D, n, -2, e, -prof::skalarprodukt(M, e), t_ein, 1, l_ein,
                                  t_aus, 0, l_aus, nullptr),
                 prof::WerkzeugFehler);
    std::snprintf(text, sizeof text, "lambda_aus passt nicht: %.10f\n", 1.000000002);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), text);
}
} // namespace
} // namespace kugel_tests
