#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Kegelschnitt.h>

#include "Oracles/Zufall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kegelschnitt_tests
{
namespace
{
// The distance from Q to the profile, by dense sampling and golden section.
double abgetastet(const double* Q, const double* p, double z_lo, double z_hi)
{
    auto d = [&](double z)
    {
        const double dr = prof::para_radius(p, z) - Q[1];
        return std::sqrt((z - Q[0]) * (z - Q[0]) + dr * dr);
    };
    const int n = 20000;
    int best = 0;
    double fb = d(z_lo);
    for (int i = 1; i <= n; ++i)
    {
        const double f = d(z_lo + (z_hi - z_lo) * i / n);
        if (f < fb)
        {
            fb = f;
            best = i;
        }
    }
    double a = z_lo + (z_hi - z_lo) * (best - 1) / n, b = z_lo + (z_hi - z_lo) * (best + 1) / n;
    for (int k = 0; k < 100; ++k)
    {
        const double m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
        if (d(m1) < d(m2))
            b = m2;
        else
            a = m1;
    }
    return d(0.5 * (a + b));
}

TEST(Kegelschnitt, ParaOnTheProfileReturnsItsHeight)
{
    const double p[3] = {0.25, 1, 2};
    const double Q[2] = {3, prof::para_radius(p, 3)};
    double z = 0;
    EXPECT_NEAR(prof::para(Q, p, &z), 0, 1e-12);
    EXPECT_EQ(z, 3);
}

TEST(Kegelschnitt, ParaAgainstSampling)
{
    orakel::Zufall zufall(5);
    for (int fall = 0; fall < 100; ++fall)
    {
        // Hyperbolas (the profiles of lines about the axis) and points beside them.
        const double p[3] = {zufall.zahl(0.05, 3), zufall.zahl(-2, 2), zufall.zahl(0.1, 3)};
        const double Q[2] = {zufall.zahl(-4, 4), zufall.zahl(0, 6)};
        SCOPED_TRACE(::testing::Message()
                     << "para " << p[0] << " " << p[1] << " " << p[2] << " Q " << Q[0] << " " << Q[1]);
        double z = 0;
        const double d = prof::para(Q, p, &z);
        EXPECT_NEAR(d, abgetastet(Q, p, -30, 30), 1e-6);
        const double dr = prof::para_radius(p, z) - Q[1];
        EXPECT_NEAR(d, std::sqrt((z - Q[0]) * (z - Q[0]) + dr * dr), 1e-12);
    }
}

TEST(Kegelschnitt, ParaAchseAndSchnitt)
{
    const double p[3] = {1, 0, 1}; // r^2 = z^2 + 1
    double z = 7;
    // From the axis point (0, 0) the nearest profile point is the waist.
    EXPECT_NEAR(prof::para_achse(p, 0, &z), 1, 1e-15);
    EXPECT_EQ(z, 0);

    // r = 2: z = +-sqrt(3); the line r = 2 meets both.
    double w[2] = {};
    ASSERT_EQ(prof::para_schnitt(p, 0, 2, w), 2);
    EXPECT_NEAR(w[0], -std::sqrt(3.0), 1e-15);
    EXPECT_NEAR(w[1], std::sqrt(3.0), 1e-15);
    // r = z - 1 meets r^2 = 2z^2 + 1 only at z = 0 and -2, where the line radius is negative.
    const double q[3] = {2, 0, 1}; // r^2 = 2z^2 + 1
    ASSERT_EQ(prof::para_schnitt(q, 1, -1, w), 0);
    // 2z^2 + 1 = (z + 3)^2 at z = 3 -+ sqrt(17), both with z + 3 >= 0.
    ASSERT_EQ(prof::para_schnitt(q, 1, 3, w), 2);
    EXPECT_NEAR(w[0], 3 - std::sqrt(17.0), 1e-14);
    EXPECT_NEAR(w[1], 3 + std::sqrt(17.0), 1e-14);
    // A and B both within 1e-9 of 0: nothing to solve.
    EXPECT_THROW(prof::para_schnitt(p, 1, 0, w), prof::WerkzeugFehler);
}
} // namespace
} // namespace kegelschnitt_tests
