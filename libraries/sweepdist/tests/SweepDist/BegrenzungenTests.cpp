/*
 * Checks the nearest-point records of three boundary pieces: a full disc, a bare circular rim and
 * a disc with a hole. The tests hand pruefen a piece and a table of query points with the expected
 * distance, foot and direction in closed form. What the table has no column for, such as normals,
 * rim points and ist_rand, is asserted beside it.
 */
#include <sweepdist/SweepDist/Begrenzungen.h>
#include <sweepdist/SweepDist/Fehler.h>
#include <sweepdist/prof/Vektor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace begrenzungen_tests
{
namespace
{
using SweepDist::Fusspunkt;

struct Fall
{
    std::string name;
    double P[3];
    double abstand;
    double punkt[3];
    double richtung[3];
};

// Tangents are checked for unit length, not for direction. art must be 3 whether the foot lies on
// a face or on a rim, so a piece that reports another art cannot go through here.
void pruefen(const SweepDist::Begrenzung& b, const std::vector<Fall>& faelle)
{
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        const Fusspunkt fp = b.naechster_punkt(f.P);
        EXPECT_NEAR(fp.abstand, f.abstand, 1e-14);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(fp.punkt[k], f.punkt[k], 1e-14);
            EXPECT_NEAR(fp.richtung[k], f.richtung[k], 1e-14);
        }
        EXPECT_NEAR(prof::laenge(fp.tangente), 1, 1e-15);
        EXPECT_EQ(fp.art, 3);
    }
}

TEST(SweepDistBegrenzungen, FullDisc)
{
    const SweepDist::Kreisscheibe unten(0, 2, 1); // bottom face at z = 1, normal -z
    const double s = 1 / std::sqrt(2.0);
    // The distance is signed by the side of the face: (1, 0, 1.5) lies 0.5 behind it and gets
    // -0.5, while the direction stays the face normal.
    pruefen(unten, {
                       {"below the face", {1, 0, -2}, 3, {1, 0, 1}, {0, 0, -1}},
                       {"above it (inside the slice)", {1, 0, 1.5}, -0.5, {1, 0, 1}, {0, 0, -1}},
                       {"on the axis", {0, 0, 0}, 1, {0, 0, 1}, {0, 0, -1}},
                       {"beside it: the rim", {3, 0, 0}, std::sqrt(2.0), {2, 0, 1}, {s, 0, -s}},
                   });
    // (0, 3, 4) is behind the face and past the rim: the normal is still that of the face, and
    // randpunkt is the rim point on the query's side, y = 2.
    const Fusspunkt fp = unten.naechster_punkt(std::vector<double>{0, 3, 4}.data());
    EXPECT_EQ(fp.normale[2], -1);
    EXPECT_NEAR(fp.randpunkt[1], 2, 1e-15);
    const SweepDist::Kreisscheibe oben(1, 2, 1);
    EXPECT_EQ(oben.naechster_punkt(std::vector<double>{1, 0, 3}.data()).abstand, 2);
    EXPECT_FALSE(oben.ist_rand());
}

TEST(SweepDistBegrenzungen, BareRim)
{
    const SweepDist::Kreisrand rand(0, 2, 0);
    EXPECT_TRUE(rand.ist_rand());
    // The direction always points away from the axis side.
    pruefen(rand, {
                      {"outside", {5, 0, 4}, 5, {2, 0, 0}, {0.6, 0, 0.8}},
                      {"inside", {0, 1, 0}, 1, {0, 2, 0}, {0, 1, 0}},
                      {"on the axis", {0, 0, 0}, 2, {0, 2, 0}, {0, 1, 0}},
                      {"on the rim", {2, 0, 0}, 0, {2, 0, 0}, {1, 0, 0}},
                  });
    const Fusspunkt fp = rand.naechster_punkt(std::vector<double>{5, 0, 4}.data());
    // Without a face there is no normal, so the record holds the zero vector, which must not be
    // normalised.
    EXPECT_EQ(prof::laenge(fp.normale), 0);
    // A rim of radius 0 on its axis has no direction to normalise.
    const SweepDist::Kreisrand punkt(1, 0, 0);
    const Fusspunkt p = punkt.naechster_punkt(std::vector<double>{0, 0, 0}.data());
    for (const double* v : {p.richtung, p.tangente})
        for (int k = 0; k < 3; ++k)
            EXPECT_FALSE(std::isnan(v[k]));
}

TEST(SweepDistBegrenzungen, Annulus)
{
    // The inner radius must be above 0 and below the outer one: 3 against 2, 0, and 2 against 2
    // are refused.
    EXPECT_THROW(SweepDist::KreisscheibeMitLoch(0, 3, 2, 0), SweepDist::Werkzeugfehler);
    EXPECT_THROW(SweepDist::KreisscheibeMitLoch(0, 0, 2, 0), SweepDist::Werkzeugfehler);
    EXPECT_THROW(SweepDist::KreisscheibeMitLoch(0, 2, 2, 0), SweepDist::Werkzeugfehler);
    const SweepDist::KreisscheibeMitLoch ring(1, 1, 3, 0); // top face at z = 0, normal +z
    const double l = std::sqrt(2.0);
    // In the hole the direction runs from the query to the rim, (0.5, 0, -0.5) normalised for the
    // third case; past the outer rim it runs from the rim to the query. The distance is positive
    // in both.
    pruefen(ring, {
                      {"over the face", {2, 0, 2}, 2, {2, 0, 0}, {0, 0, 1}},
                      {"outside the outer rim", {4, 0, 1}, l, {3, 0, 0}, {1 / l, 0, 1 / l}},
                      {"in the hole", {0.5, 0, 0.5}, std::sqrt(0.5), {1, 0, 0}, {1 / l, 0, -1 / l}},
                      // The axis point gets the distance its neighbours in the hole get.
                      {"on the axis", {0, 0, 1}, l, {0, 1, 0}, {0, 1 / l, -1 / l}},
                  });
    // Moving 1e-7 off the axis shortens the distance by about 7e-8, well inside the tolerance, so
    // a jump at the axis would show.
    const double neben[3] = {1e-7, 0, 1};
    EXPECT_NEAR(ring.naechster_punkt(neben).abstand, l, 1e-6);
}
} // namespace
} // namespace begrenzungen_tests
