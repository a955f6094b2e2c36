/*
 * Tests a tool's move from a start pose to an end pose over lambda in [0, 1], and the search for
 * the smallest distance between the moving tool and a fixed world point. The first tests check
 * poses and velocities against formulas and finite differences; the later ones build on them and
 * check minimaler_abstand, first on a cylinder slice with known answers, then on a bull-nose
 * against a densely sampled oracle. The last test pins a minimum that the search does not find.
 */
#include <sweepdist/SweepDist/Bewegung.h>
#include <sweepdist/SweepDist/Fehler.h>
#include <sweepdist/SweepDist/Formen.h>
#include <sweepdist/SweepDist/KombiniertesWerkzeug.h>
#include <sweepdist/SweepDist/Werkzeugscheibe.h>
#include <sweepdist/prof/Vektor.h>

#include "Oracles/SweepDistOrakel.h"
#include "Oracles/Zufall.h"

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace sweep_dist_bewegung_tests
{
namespace
{
using SweepDist::VelocityPart;
using V = std::array<double, 3>;

// Divides by the length unchecked, so x, y and z must not all be 0.
V einheit(double x, double y, double z)
{
    const double l = std::sqrt(x * x + y * y + z * z);
    return {x / l, y / l, z / l};
}

// The third matrix row is the tool axis, here (0, 0, -1). The travel (3, 3, 3) becomes (3, -3, -3)
// in this frame, hence the -3 for y.
TEST(SweepDistBewegung, CanonicalFrameOfAnAxisDown)
{
    const double P0[3] = {1, 2, 3}, P1[3] = {4, 5, 6}, a[3] = {0, 0, -1};
    const SweepDist::Bewegung m(P0, a, P1, a, 0);
    const double diag[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(m.matrix()[k], diag[k]);
    EXPECT_EQ(m.winkel(), 0);
    EXPECT_TRUE(m.lage_start().gueltig);
    EXPECT_EQ(m.weg_lokal()[1], -3);
}

// modus 0 turns the axis at a constant rate, modus 1 normalises the linear blend of both axes. a0
// and a1 must be unit vectors, because the test reads their dot product with the axis as a cosine.
struct Bahn
{
    std::string name;
    V P0, a0, P1, a1;
    int modus;
};

const std::vector<Bahn> kBahnen = {
    {"turn at a constant rate", {0, 0, 0}, {0, 0, 1}, {3, -1, 2}, einheit(1, 1, 0.5), 0},
    {"blended axes", {1, 2, 0}, einheit(0.2, 0, 1), {-2, 1, 4}, einheit(-1, 0.5, 0.2), 1},
    {"half turn at a constant rate", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}, 0},
    {"translation", {0, 0, 0}, {0, 0, 1}, {5, 0, 0}, {0, 0, 1}, 1},
};

TEST(SweepDistBewegung, PosesAndVelocities)
{
    for (const Bahn& b : kBahnen)
    {
        SCOPED_TRACE(b.name);
        const SweepDist::Bewegung m(b.P0.data(), b.a0.data(), b.P1.data(), b.a1.data(), b.modus);
        for (int i = 0; i <= 10; ++i)
        {
            // Runs from 0.05 to 0.95, so that l - h and l + h below stay inside the move.
            const double l = 0.05 + 0.09 * i;
            SweepDist::Lage L;
            m.lage(l, L);
            ASSERT_TRUE(L.gueltig);
            // The axis: the start axis turned by l * phi, or the normalised blend.
            const double* achse = L.matrix + 6;
            if (b.modus == 0)
            {
                // Fixes the angle from the start axis but not the plane of the turn, which
                // opposite axes, as in the half turn, leave open.
                EXPECT_NEAR(prof::skalarprodukt(achse, b.a0.data()), std::cos(l * m.winkel()), 1e-14);
            }
            else
            {
                double mix[3];
                prof::linearkombination(1 - l, b.a0.data(), l, b.a1.data(), mix);
                prof::normieren(mix);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(achse[k], mix[k], 1e-14);
            }
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(L.ursprung[k], b.P0[k] + l * (b.P1[k] - b.P0[k]), 1e-14);

            // The velocity of a tool point against a central difference of its world position.
            const double X[3] = {0.7, -1.3, 2.2};
            // The difference quotient loses about 1e-9 to rounding at this step, so 1e-6 is a fair
            // tolerance for it; the exact identities below it are held to 1e-14.
            const double h = 1e-6;
            SweepDist::Lage La, Lb;
            m.lage(l - h, La);
            m.lage(l + h, Lb);
            double Wa[3], Wb[3], v[3], vt[3], vr[3];
            La.nach_welt(X, Wa);
            Lb.nach_welt(X, Wb);
            m.velocity(l, X, VelocityPart::Both, v);
            m.velocity(l, X, VelocityPart::Translation, vt);
            m.velocity(l, X, VelocityPart::Rotation, vr);
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(v[k], (Wb[k] - Wa[k]) / (2 * h), 1e-6);
                EXPECT_NEAR(v[k], vt[k] + vr[k], 1e-14);
                // Velocities are per unit of lambda, not per unit of time or length: the
                // translation part is the whole travel P1 - P0 at each lambda.
                EXPECT_NEAR(vt[k], b.P1[k] - b.P0[k], 1e-14);
            }
        }
    }
}

// At lambda 0.5 the blend is 0.5 * (0, 0, 1) + 0.5 * (0, 0, -1) = 0, which cannot be normalised.
// The pose must still have a unit axis and the velocity must be free of NaN.
TEST(SweepDistBewegung, BlendThroughOppositeAxesStaysFinite)
{
    const double P0[3] = {0, 0, 0}, a0[3] = {0, 0, 1}, a1[3] = {0, 0, -1};
    const SweepDist::Bewegung m(P0, a0, P0, a1, 1);
    SweepDist::Lage L;
    m.lage(0.5, L);
    double v[3];
    const double X[3] = {1, 1, 1};
    m.velocity(0.5, X, VelocityPart::Both, v);
    for (int k = 0; k < 9; ++k)
        EXPECT_FALSE(std::isnan(L.matrix[k]));
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(std::isnan(v[k]));
    EXPECT_NEAR(prof::laenge(L.matrix + 6), 1, 1e-15);
}

TEST(SweepDistBewegung, UnknownVelocityPartThrows)
{
    const double P0[3] = {0, 0, 0}, a[3] = {0, 0, 1};
    const SweepDist::Bewegung m(P0, a, P0, a, 0);
    const double X[3] = {0, 0, 0};
    double v[3];
    // Caught by hand because the code and the exact text are compared too; ADD_FAILURE covers the
    // path on which nothing is thrown.
    try
    {
        m.velocity(0.5, X, static_cast<VelocityPart>(3), v);
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), 0);
        EXPECT_EQ(std::wstring(e.GetMessage()),
                  L"SweepDist::Bewegung::velocity: Unknown member of enum VelocityPart.");
    }
}

// A slice of radius 5 from z = 0 to 10. The queries in the next two tests lie beside it at heights
// 4 and 5, so their distance is the distance from the axis minus 5.
std::unique_ptr<SweepDist::Werkzeugscheibe> zylinderscheibe()
{
    return std::unique_ptr<SweepDist::Werkzeugscheibe>(
        (new SweepDist::Zylinder(5))->scheibe_erzeugen(0, 10, true, true, 0, 0));
}

TEST(SweepDistBewegung, StationaryCylinderSlice)
{
    const auto tool = zylinderscheibe();
    const double P0[3] = {0, 0, 0}, a[3] = {0, 0, 1}, Pw[3] = {8, 0, 4}, null[3] = {0, 0, 0};
    // Start and end pose are equal, so the distance is 3 at every lambda. The tie goes to lambda 0
    // and is reported as a minimum at an end, 2.
    const SweepDist::Bewegung m(P0, a, P0, a, 0);
    double lambda = 9, abstand = 9, n[3], kp[3];
    EXPECT_EQ(m.minimaler_abstand(*tool, Pw, null, 1e308, lambda, abstand, n, kp), 2)
        << "a minimum at an end";
    EXPECT_EQ(lambda, 0);
    EXPECT_EQ(abstand, 3);
    EXPECT_EQ(n[0], 1);
    EXPECT_EQ(kp[0], 5);
    EXPECT_EQ(kp[2], 4);

    // A threshold below every distance: -1, nothing written.
    lambda = abstand = 9;
    // The 9s are markers: with the threshold 2.5 below the distance 3, they must survive the call.
    // Callers must therefore test for -1 before reading the outputs.
    n[0] = kp[0] = 9;
    EXPECT_EQ(m.minimaler_abstand(*tool, Pw, null, 2.5, lambda, abstand, n, kp), -1);
    EXPECT_EQ(lambda, 9);
    EXPECT_EQ(abstand, 9);
    EXPECT_EQ(n[0], 9);
    EXPECT_EQ(kp[0], 9);
}

TEST(SweepDistBewegung, MinimumAtTheEndAndInside)
{
    const auto tool = zylinderscheibe();
    const double a[3] = {0, 0, 1}, null[3] = {0, 0, 0};
    // Approaching the point all the way: the minimum at lambda 1.
    const double P0[3] = {0, 0, 0}, P1[3] = {2, 0, 0}, Pw[3] = {10, 0, 5};
    // The gap 10 - x - 5 shrinks from 5 to 3 as the axis moves from x = 0 to 2, so the smallest
    // value is at the end of the move.
    const SweepDist::Bewegung hin(P0, a, P1, a, 0);
    double lambda, abstand, n[3], kp[3];
    EXPECT_EQ(hin.minimaler_abstand(*tool, Pw, null, 1e308, lambda, abstand, n, kp), 2);
    EXPECT_EQ(lambda, 1);
    EXPECT_NEAR(abstand, 3, 1e-14);
    // Passing by: the minimum between samples, refined; the cylinder moves
    // along x past the point (2, 7, 5), nearest at lambda 0.43.
    const double Q0[3] = {-4.3, 0, 0}, Q1[3] = {5.7, 0, 0}, Qw[3] = {0, 7, 5};
    // The axis is at x = -4.3 + 10 * lambda and reaches the x of Qw, 0, at 0.43; the gap there is
    // 7 - 5 = 2.
    const SweepDist::Bewegung vorbei(Q0, a, Q1, a, 0);
    const int r = vorbei.minimaler_abstand(*tool, Qw, null, 1e308, lambda, abstand, n, kp);
    EXPECT_EQ(r, 0) << "the cylinder's own normal is perpendicular to its motion there";
    // The distance is flat at its minimum: an error of 1e-9 in lambda shifts x by 1e-8 and the
    // distance by under 1e-16. That is why the distance can be held to a tighter tolerance than
    // lambda.
    EXPECT_NEAR(lambda, 0.43, 1e-9);
    EXPECT_NEAR(abstand, 2, 1e-12);
    EXPECT_NEAR(n[1], 1, 1e-9);
}

// The four-slice bull-nose over random 5-axis moves against 10^4 samples of
// the nearest-point distance.
TEST(SweepDistBewegung, BullnoseAgainstDenseSampling)
{
    const auto tool = orakel::bullnose();
    // All cases draw from this one generator, so adding, removing or reordering a draw changes the
    // cases after it.
    orakel::Zufall z(81);
    const double null[3] = {0, 0, 0};
    const double oben[3] = {0, 0, 1};
    int verglichen = 0, gleich = 0;
    double schlimmster = 0;
    for (int fall = 0; fall < 200; ++fall)
    {
        double P0[3], P1[3], a0[3], a1[3];
        z.punkt(-10, 10, P0);
        double d[3];
        z.einheit(d);
        const double weg = z.zahl(3, 30);
        prof::linearkombination(1, P0, weg, d, P1);
        z.einheit_nahe(oben, 1.0, a0);
        // The axes are at most 0.8 radians apart, so the blend used for every fifth case stays far
        // from the zero vector.
        z.einheit_nahe(a0, 0.8, a1);
        const SweepDist::Bewegung m(P0, a0, P1, a1, fall % 5 == 4 ? 1 : 0);
        // A point near the swept tool, outside it.
        SweepDist::Lage L;
        // Q is chosen in the tool frame and carried to the world by a pose from within the move,
        // which puts Pw near the tool at least at that lambda.
        m.lage(z.zahl(0, 1), L);
        double Q[3], Pw[3];
        z.punkt(-9, 9, Q);
        Q[2] = z.zahl(-4, 20);
        L.nach_welt(Q, Pw);
        const orakel::Minimum soll = orakel::minimum_abtasten(m, *tool, Pw, 10000);
        // Leaves out points that the tool touches, cuts or nearly touches; the comparison is for
        // points clearly outside.
        if (soll.abstand < 0.05)
            continue;
        SCOPED_TRACE(::testing::Message()
                     << "case " << fall << ": oracle " << soll.abstand << " at " << soll.lambda << ", "
                     << soll.extrema_in_zelle << " extrema in its cell");
        double lambda = -1, abstand = 0, n[3], kp[3];
        const int r = m.minimaler_abstand(*tool, Pw, null, 1e308, lambda, abstand, n, kp);
        ASSERT_NE(r, -1);
        ++verglichen;
        // One-sided on purpose: the search may miss a narrow minimum and return more than the
        // oracle, but not less. The next check makes sure that the value belongs to the returned
        // lambda.
        EXPECT_GE(abstand, soll.abstand - 1e-9);
        EXPECT_NEAR(abstand, orakel::abstand_bei(m, *tool, Pw, lambda), 1e-12) << "an actual distance";
        EXPECT_NEAR(prof::laenge(n), 1, 1e-9);
        // Agreement is required where the oracle's cell holds at most one extremum; with more, a
        // larger result is accepted.
        if (soll.extrema_in_zelle <= 1)
        {
            ++gleich;
            EXPECT_NEAR(abstand, soll.abstand, 1e-6);
            schlimmster = std::fmax(schlimmster, abstand - soll.abstand);
        }
    }
    // Without these lower bounds the test would still pass if nearly all cases were skipped.
    EXPECT_GT(verglichen, 120);
    EXPECT_GT(gleich, 100);
    RecordProperty("compared", verglichen);
    RecordProperty("wide_minima", gleich);
    RecordProperty("worst_wide_minimum_excess", std::to_string(schlimmster));
}

// A narrow minimum that leaves no sign change of the rate at the samples is
// missed: a thin disc of radius 5 passes close (0.1) to the point between the
// samples 0.3 and 0.4, while at both samples a ball's approach sets the rate.
TEST(SweepDistBewegung, NarrowMinimumBetweenSamplesIsMissed)
{
    SweepDist::KombiniertesWerkzeug tool;
    tool.hinzufuegen((new SweepDist::Kugel(4, 0))->scheibe_erzeugen(0, 8, false, true, 0, 0));
    tool.hinzufuegen((new SweepDist::Zylinder(5))->scheibe_erzeugen(7, 7.2, true, true, 0, 0));
    // The point's height in the tool frame falls through 7.1 (the disc) at
    // lambda 0.35 and through 4 (the ball's centre) at 0.412.
    const double P0[3] = {0, 0, -24.6}, P1[3] = {0, 0, 25.4}, a[3] = {0, 0, 1}, Pw[3] = {5.1, 0, 0};
    const double null[3] = {0, 0, 0};
    // The point's height in the tool frame is 24.6 - 50 * lambda: 9.6 at the sample 0.3 and 4.6 at
    // 0.4. The distance is falling at both, so the dip to 0.1 between them shows no sign change.
    const SweepDist::Bewegung m(P0, a, P1, a, 0);
    const orakel::Minimum soll = orakel::minimum_abtasten(m, tool, Pw, 10000);
    EXPECT_NEAR(soll.abstand, 0.1, 1e-9);
    // The disc is 0.2 thick, so the distance stays at 0.1 from lambda 0.348 to 0.352; the
    // tolerance covers that whole stretch.
    EXPECT_NEAR(soll.lambda, 0.35, 0.003);
    double lambda, abstand, n[3], kp[3];
    ASSERT_NE(m.minimaler_abstand(tool, Pw, null, 1e308, lambda, abstand, n, kp), -1);
    // Level with the ball's centre the gap is 5.1 - 4 = 1.1. A search that found the disc would
    // return 0.1 and fail here, so this expectation has to change together with the sampling.
    EXPECT_NEAR(abstand, 1.1, 1e-9) << "the ball's minimum";
    EXPECT_NEAR(lambda, 0.412, 1e-6);
}
} // namespace
} // namespace sweep_dist_bewegung_tests
