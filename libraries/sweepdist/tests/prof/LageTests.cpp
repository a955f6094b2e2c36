/*
 * Checks the pose that turns an origin and an axis into a rotation between world and tool frame,
 * with one exact case and 200 seeded random ones. Mapping to local and back to world must return
 * the same point. A default-built pose is invalid, and all four transforms must refuse it. The
 * vector helpers are exercised with the output array laid over an input.
 */
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Lage.h>
#include <sweepdist/prof/Vektor.h>

#include "Oracles/Zufall.h"

#include <gtest/gtest.h>

namespace lage_tests
{
namespace
{
TEST(ProfLage, AxisDownIsAHalfTurnAboutX)
{
    const double o[3] = {0, 0, 0};
    const double a[3] = {0, 0, -1};
    const prof::Lage lage(o, a);
    const double P[3] = {1, 2, 3};
    double X[3];
    prof::nach_lokal(lage, P, X);
    EXPECT_EQ(X[0], 1);
    EXPECT_EQ(X[1], -2);
    EXPECT_EQ(X[2], -3);
}

TEST(ProfLage, RandomPosesAreRotationsWithTheAxisAsThirdRow)
{
    orakel::Zufall z(7);
    for (int fall = 0; fall < 200; ++fall)
    {
        double o[3], a[3], P[3];
        z.punkt(-10, 10, o);
        z.einheit(a);
        z.punkt(-10, 10, P);
        const prof::Lage lage(o, a);
        SCOPED_TRACE(fall);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(lage.matrix[6 + k], a[k], 1e-15);
        double M[9];
        prof::matrix_produkt(lage.matrix, lage.matrix_inv, M);
        // The product is the identity; in the nine-element array the diagonal sits at k = 0, 4 and
        // 8.
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(M[k], k % 4 == 0 ? 1 : 0, 1e-14);
        double x[3];
        // Orthonormal rows alone would also admit a mirror image, where the product of the first
        // two rows is -a and the result -1.
        prof::kreuzprodukt(lage.matrix, lage.matrix + 3, x);
        EXPECT_NEAR(prof::skalarprodukt(x, a), 1, 1e-14) << "right-handed";
        // The origin maps to 0, a point back to itself.
        double X[3], W[3];
        prof::nach_lokal(lage, o, X);
        EXPECT_NEAR(prof::laenge(X), 0, 1e-13);
        prof::nach_lokal(lage, P, X);
        prof::nach_welt(lage, X, W);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(W[k], P[k], 1e-13);
    }
}

TEST(ProfLage, AnInvalidPoseThrowsAndLeavesTheOutput)
{
    prof::Lage lage;
    EXPECT_FALSE(lage.gueltig);
    const double P[3] = {1, 2, 3};
    // The values are markers: the refusal has to come before the first write to the output.
    double X[3] = {7, 8, 9};
    EXPECT_THROW(prof::nach_lokal(lage, P, X), prof::TippunktFehler);
    EXPECT_THROW(prof::nach_welt(lage, P, X), prof::TippunktFehler);
    EXPECT_THROW(prof::richtung_nach_welt(lage, P, X), prof::TippunktFehler);
    EXPECT_THROW(prof::richtung_nach_lokal(lage, P, X), prof::TippunktFehler);
    EXPECT_EQ(X[0], 7);
    EXPECT_EQ(X[1], 8);
    EXPECT_EQ(X[2], 9);
}

TEST(ProfVektor, HelpersMayWriteOverTheirInputs)
{
    double a[3] = {1, 2, 3};
    const double b[3] = {4, 5, 6};
    // Storing -3 into a[0] too early would turn the second component into 3 * 4 - (-3) * 6 = 30
    // instead of 6.
    prof::kreuzprodukt(a, b, a);
    EXPECT_EQ(a[0], -3);
    EXPECT_EQ(a[1], 6);
    EXPECT_EQ(a[2], -3);
    const double M[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    double v[3] = {1, 2, 3};
    prof::matrix_mal_vektor(M, v, v);
    EXPECT_EQ(v[0], 2);
    EXPECT_EQ(v[1], 3);
    EXPECT_EQ(v[2], 1);
    double w[2] = {3, 4};
    // The return value is the length before scaling, here 5.
    EXPECT_EQ(prof::normieren_2d(w), 5);
    EXPECT_EQ(w[0], 0.6);
    EXPECT_EQ(prof::laenge_xy(b), std::sqrt(41.0));
}
} // namespace
} // namespace lage_tests
