/*
 * Runs kontakt_normale over a table of foot records, each paired with a velocity, a preferred
 * direction and an end flag, and checks its return value, normal and contact point. Small helpers
 * build the records and one shared frame, so a row holds only what differs between cases. The loop
 * then derives the expected point from the same record that went in. In the table 2 goes with the
 * end flag, 0 with a foot point that stands still or slides along the surface, and 3 with the rim
 * point as contact.
 */
#include <sweepdist/SweepDist/Kontakt.h>
#include <sweepdist/prof/Vektor.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace kontakt_tests
{
namespace
{
using V = std::array<double, 3>;

// Divides by the length without a guard, so a zero vector would give NaN components.
V einheit(double x, double y, double z)
{
    const double l = std::sqrt(x * x + y * y + z * z);
    return {x / l, y / l, z / l};
}

SweepDist::Fusspunkt record(V punkt, V normale, V tangente, int art)
{
    SweepDist::Fusspunkt f;
    for (int k = 0; k < 3; ++k)
    {
        f.punkt[k] = punkt[k];
        f.normale[k] = normale[k];
        f.richtung[k] = normale[k];
        f.tangente[k] = tangente[k];
        // The offset of 10 makes each rim coordinate differ from the foot's, so a result taken
        // from the wrong point cannot pass.
        f.randpunkt[k] = 10 + punkt[k];
    }
    f.art = art;
    return f;
}

// The tool frame is shifted by (0, 0, 100) from the world, so that the
// contact point shows which record point it came from.
SweepDist::Lage verschoben()
{
    SweepDist::Lage L;
    L.translation[2] = -100;
    L.ursprung[2] = 100;
    L.gueltig = true;
    return L;
}

TEST(SweepDistKontakt, Cases)
{
    struct Fall
    {
        std::string name;
        SweepDist::Fusspunkt f;
        // With v = (3, 0, 0) and tangent (0, -1, 0) the envelope normal can be (0, 0, 1) or (0, 0,
        // -1); vorzug = (0, 0, 1) picks the first.
        V v, vorzug;
        bool am_ende;
        int ergebnis;
        V normale;
        bool am_randpunkt;
    };
    const V oben = einheit(1, 0, 1);
    const std::vector<Fall> faelle = {
        {"at an end, whatever the velocity",
         record({1, 0, 1}, oben, {0, -1, 0}, 0),
         {5, 0, 0},
         {0, 0, 0},
         true,
         2,
         oben,
         false},
        {"velocity along the surface",
         record({1, 0, 0}, {1, 0, 0}, {0, -1, 0}, 0),
         {0, 0, 5},
         {0, 0, 0},
         false,
         0,
         {1, 0, 0},
         false},
        {"a foot point that does not move",
         record({1, 0, 1}, oben, {0, -1, 0}, 0),
         {0, 0, 0},
         {0, 0, 0},
         false,
         0,
         oben,
         false},
        // A ball moving along x sweeps a cylinder: its normal is perpendicular to x.
        {"envelope oriented by the preferred direction",
         record({1, 0, 1}, oben, {0, -1, 0}, 0),
         {3, 0, 0},
         {0, 0, 1},
         false,
         3,
         {0, 0, 1},
         true},
        {"envelope close to the shape normal",
         record({1, 0, 0}, einheit(1, 0, 0.01), {0, -1, 0}, 0),
         {0, 0, 2},
         {0, 0, 0},
         false,
         3,
         {1, 0, 0},
         true},
        // Velocity (nearly) along the tangent: no envelope direction.
        {"fallback without a preferred direction",
         record({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0),
         {1, 0, 0.0005},
         {0, 0, 0},
         false,
         3,
         {0, 0, 1},
         true},
        {"fallback: the normal without its velocity part",
         record({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0),
         {1, 0, 0.0005},
         {1, 0, 0},
         false,
         3,
         einheit(-0.0005 / (1 + 0.00000025), 0, 1 - 0.00000025 / (1 + 0.00000025)),
         true},
        // A bottom rim: the normal points downward and outward whichever way S came.
        {"bottom rim, S down and out",
         record({2, 0, 0}, {0, 0, -1}, {0, -1, 0}, 1),
         {-1, 0, -1},
         {0, 0, 0},
         false,
         3,
         einheit(1, 0, -1),
         true},
        {"bottom rim, S up and in",
         record({2, 0, 0}, {0, 0, -1}, {0, -1, 0}, 1),
         {1, 0, 1},
         {0, 0, 0},
         false,
         3,
         einheit(1, 0, -1),
         true},
    };
    const SweepDist::Lage L = verschoben();
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        // No row expects a 9 in either output, so an array left unwritten fails the comparisons
        // below.
        double n[3] = {9, 9, 9}, p[3] = {9, 9, 9};
        EXPECT_EQ(SweepDist::kontakt_normale(f.vorzug.data(), L, f.f, f.v.data(), f.am_ende, n, p),
                  f.ergebnis);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(n[k], f.normale[k], 1e-9);
            EXPECT_FALSE(std::isnan(n[k]));
            // The bottom rim foot (2, 0, 0) has the rim point (12, 10, 10), so (12, 10, 110) is
            // expected. The sums are small whole numbers, exact in a double, which allows
            // EXPECT_EQ.
            const double soll = (f.am_randpunkt ? f.f.randpunkt[k] : f.f.punkt[k]) + (k == 2 ? 100 : 0);
            EXPECT_EQ(p[k], soll);
        }
        // Tighter than the component check, which alone would let a slightly unnormalised result
        // through.
        EXPECT_NEAR(prof::laenge(n), 1, 1e-12);
    }
}
} // namespace
} // namespace kontakt_tests
