#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Polynom.h>

#include "Oracles/Zufall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace polynom_tests
{
namespace
{
using prof::kubsolve;
using prof::quadsolve;
using prof::quartsolve;

struct Loesung
{
    std::vector<double> koeff;
    int anzahl;
    std::vector<double> wurzeln;
    double toleranz; // 0: exact
};

void pruefen(const Loesung& l, int n, const double* x)
{
    ASSERT_EQ(n, l.anzahl);
    for (std::size_t i = 0; i < l.wurzeln.size(); ++i)
    {
        SCOPED_TRACE(i);
        if (l.toleranz == 0)
            EXPECT_EQ(x[i], l.wurzeln[i]);
        else
            EXPECT_NEAR(x[i], l.wurzeln[i], l.toleranz);
    }
}

TEST(Polynom, QuadsolveTable)
{
    const std::vector<Loesung> faelle = {
        {{0, 0, 0}, 3, {}, 0},       {{0, 0, 1}, 0, {}, 0},   {{0, 2, -4}, 1, {2}, 0},
        {{1, 0, -1}, 2, {-1, 1}, 0}, {{1, -2, 1}, 1, {1}, 0}, {{2, 0, 8}, 0, {}, 0},
        {{-1, 0, 4}, 2, {-2, 2}, 0}, // ascending also for a negative leading coefficient
    };
    for (const Loesung& l : faelle)
    {
        SCOPED_TRACE(::testing::PrintToString(l.koeff));
        double t[2] = {99, 99};
        pruefen(l, quadsolve(l.koeff[0], l.koeff[1], l.koeff[2], t), t);
    }
}

TEST(Polynom, KubsolveTable)
{
    const std::vector<Loesung> faelle = {
        {{1, -6, 11, -6}, 3, {1, 2, 3}, 0},       // q exactly 0
        {{1, 0, 0, -8}, 1, {2}, 1e-14},           // p = 0: the power 1/3
        {{1, -3, 3, -1}, 1, {1}, 0},              // triple root
        {{1, 0, -3, 2}, 2, {-2, 1}, 1e-14},       // double root 1
        {{1, 0, 3, 0}, 1, {0}, 0},                // q = 0, p > 0
        {{1, 0, 1, 10}, 1, {-2}, 1e-14},          // one real root (discriminant > 0)
        {{2, -4, -22, 24}, 3, {-3, 1, 4}, 1e-13}, // three roots by the cosine
        {{1, 0, -7, -6}, 3, {-2, -1, 3}, 1e-13},
    };
    for (const Loesung& l : faelle)
    {
        SCOPED_TRACE(::testing::PrintToString(l.koeff));
        double x[3] = {99, 99, 99};
        pruefen(l, kubsolve(l.koeff[0], l.koeff[1], l.koeff[2], l.koeff[3], x), x);
    }
}

TEST(Polynom, LeadingZeroPrintsAndThrows)
{
    double x[4] = {7, 7, 7, 7};
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(kubsolve(0, 1, 2, 3, x), prof::MathFehler);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "kubsolve: a=0\n");
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(quartsolve(0, 1, 2, 3, 4, x), prof::MathFehler);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "quartsolve: a=0\n");
    EXPECT_EQ(x[0], 7);
}

TEST(Polynom, QuartsolveTable)
{
    const std::vector<Loesung> faelle = {
        {{1, 0, -5, 0, 4}, 4, {-2, -1, 1, 2}, 0},
        {{1, 0, 1, 0, 1}, 0, {}, 0},
        {{1, 0, 0, 0, 0}, 1, {0}, 0},             // p = q = r = 0
        {{1, 0, 1e-13, 1e-13, 1e-13}, 1, {0}, 0}, // all below 1e-12: treated as zero
        {{1, 0, -4, 0, 0}, 3, {-2, 0, 2}, 0},     // r = 0
        {{1, 0, -2, 0, 1}, 2, {-1, 1}, 0},        // double roots +-1
        {{1, 0, 3, 0, 2}, 0, {}, 0},              // y^2 = -1, -2
        {{1, -10, 35, -50, 24}, 4, {1, 2, 3, 4}, 1e-9},
        {{1, -1, -19, 49, -30}, 4, {-5, 1, 2, 3}, 1e-9}, // through the resolvent cubic
        {{1, -3, 3, -3, 2}, 2, {1, 2}, 1e-9},            // (x^2 + 1)(x - 1)(x - 2)
    };
    for (const Loesung& l : faelle)
    {
        SCOPED_TRACE(::testing::PrintToString(l.koeff));
        double x[4] = {99, 99, 99, 99};
        pruefen(l, quartsolve(l.koeff[0], l.koeff[1], l.koeff[2], l.koeff[3], l.koeff[4], x), x);
    }
}

// Quartics built from four known real roots in [-10, 10], at least 0.5 apart
// (closer roots are ill-conditioned for any coefficient form).
TEST(Polynom, QuartsolveFindsKnownRoots)
{
    orakel::Zufall z(31);
    const double schranke = 1e-6;
    double schlimmster = 0;
    for (int fall = 0; fall < 2000; ++fall)
    {
        double r[4];
        for (;;)
        {
            for (double& v : r)
                v = z.zahl(-10, 10);
            std::sort(r, r + 4);
            if (r[1] - r[0] >= 0.5 && r[2] - r[1] >= 0.5 && r[3] - r[2] >= 0.5)
                break;
        }
        const double a = z.zahl(0.5, 3) * (fall % 2 ? -1 : 1);
        // a * (x - r0)(x - r1)(x - r2)(x - r3)
        const double e1 = r[0] + r[1] + r[2] + r[3];
        const double e2 = r[0] * r[1] + r[0] * r[2] + r[0] * r[3] + r[1] * r[2] + r[1] * r[3] + r[2] * r[3];
        const double e3 = r[0] * r[1] * r[2] + r[0] * r[1] * r[3] + r[0] * r[2] * r[3] + r[1] * r[2] * r[3];
        const double e4 = r[0] * r[1] * r[2] * r[3];
        double x[4];
        const int n = quartsolve(a, -a * e1, a * e2, -a * e3, a * e4, x);
        SCOPED_TRACE(::testing::Message() << "roots " << r[0] << " " << r[1] << " " << r[2] << " " << r[3]);
        ASSERT_EQ(n, 4);
        for (int i = 0; i < 4; ++i)
        {
            schlimmster = std::max(schlimmster, std::fabs(x[i] - r[i]));
            EXPECT_NEAR(x[i], r[i], schranke);
        }
    }
    RecordProperty("worst_root_error", std::to_string(schlimmster));
}

TEST(Polynom, NullstelleVerbessern)
{
    // x^2 - 2 from 1.5: the root sqrt(2).
    const double k2[3] = {-2, 0, 1};
    EXPECT_NEAR(prof::nullstelle_verbessern(2, k2, 1.5, 5), std::sqrt(2.0), 1e-15);
    // Already a root: returned unchanged.
    const double k3[4] = {-6, 11, -6, 1};
    EXPECT_EQ(prof::nullstelle_verbessern(3, k3, 2.0, 5), 2.0);
    // No steps allowed: the start comes back.
    EXPECT_EQ(prof::nullstelle_verbessern(3, k3, 2.2, 0), 2.2);
    // A derivative below 1e-30 where the value is not: refused.
    const double flach[3] = {1, 0, 1}; // x^2 + 1 at 0
    EXPECT_THROW(prof::nullstelle_verbessern(2, flach, 0.0, 5), prof::MathFehler);
    const double konstant[1] = {3};
    EXPECT_THROW(prof::nullstelle_verbessern(0, konstant, 1.0, 5), prof::MathFehler);
    // The degree is at most 5.
    const double sechs[7] = {1, 0, 0, 0, 0, 0, 1};
    EXPECT_THROW(prof::nullstelle_verbessern(6, sechs, 1.0, 5), prof::MathFehler);
    // Degree 5: x^5 - 32 from 2.1.
    const double k5[6] = {-32, 0, 0, 0, 0, 1};
    EXPECT_NEAR(prof::nullstelle_verbessern(5, k5, 2.1, 5), 2.0, 1e-14);
}
} // namespace
} // namespace polynom_tests
