/*
 * Checks the region tests of prof, which decide whether a contact direction, or a whole fan of
 * them, is compatible with up to two region normals. The first test drives the four fan functions
 * and the single-direction rule through one common signature, and compares the result and both
 * signs with a table. The second covers the functions for plane faces, which return only a bool,
 * by wrapping each call in a lambda. In the sign table, +1 for na or -1 for nb makes the answer
 * false; when both signs are 0 the result can still go either way.
 */
#include <sweepdist/prof/Bereich.h>
#include <sweepdist/prof/Werkzeug.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace bereich_tests
{
namespace
{
using Fan = std::function<bool(double, const double*, int*, const double*, int*)>;
// Lies outside the signs -1, 0 and 1, so a sign that was left alone can be told from one set to 0.
constexpr int kUngeschrieben = 99;

struct Normale
{
    // When false, the loop passes a null pointer and v is not read, so a missing normal differs
    // from a zero vector.
    bool da;
    double v[3];
};
constexpr Normale kKeine = {false, {0, 0, 0}};
// Takes the components as they are, without normalising: rows such as (0, -3, 0) reach the tested
// function at that length.
Normale n(double x, double y, double z)
{
    return {true, {x, y, z}};
}

// One table for the fan tests and the single-direction rule (for that one
// the "slope" column is the direction's z, its x and y being 0 and 1).
TEST(ProfBereich, FanSignsAndRegions)
{
    // Gives the direction rule the signature of the fans. The direction is (0, 1, z), so against
    // (0, 0, 1) the dot product is z itself: 2e-8 exceeds the bound of 1e-8 and gives +1, while
    // 0.5e-8 gives 0.
    const Fan richtung = [](double z, const double* na, int* sa, const double* nb, int* sb)
    {
        const double d[3] = {0, 1, z};
        return prof::richtung_im_bereich(d, na, sa, nb, sb);
    };
    struct Fall
    {
        std::string name;
        Fan fan;
        // The normal's horizontal part over its vertical part is weighed against this slope. For
        // bereich_achse_unten, (1, 0, 1) has the ratio 1: a slope of 2 gives the sign -1, a slope
        // of 0.5 leaves it at 0.
        double s;
        Normale na, nb;
        // Not always settled by the signs: "final false" and "final true" both expect 0 and 0,
        // share na = (0, -1, -1) and differ only in nb.
        bool ergebnis;
        int sa, sb;
    };
    const std::vector<Fall> faelle = {
        // No normals: true, no sign written.
        {"kante_unten none", prof::bereich_kante_unten, 0.5, kKeine, kKeine, true, kUngeschrieben,
         kUngeschrieben},
        {"kante_oben none", prof::bereich_kante_oben, 0.5, kKeine, kKeine, true, kUngeschrieben,
         kUngeschrieben},
        {"achse_unten none", prof::bereich_achse_unten, 0.5, kKeine, kKeine, true, kUngeschrieben,
         kUngeschrieben},
        {"achse_oben none", prof::bereich_achse_oben, 0.5, kKeine, kKeine, true, kUngeschrieben,
         kUngeschrieben},
        {"direction none", richtung, 0, kKeine, kKeine, true, kUngeschrieben, kUngeschrieben},
        // The edge fans against one normal.
        {"kante_unten na up", prof::bereich_kante_unten, 0.5, n(0, 0, 1), kKeine, true, -1, kUngeschrieben},
        {"kante_unten na down", prof::bereich_kante_unten, 0.5, n(0, 0, -1), kKeine, false, 1,
         kUngeschrieben},
        {"kante_unten na steep", prof::bereich_kante_unten, 0.5, n(0, 1, 1), kKeine, true, 0, kUngeschrieben},
        {"kante_unten na flat", prof::bereich_kante_unten, 0.5, n(0, 1, 0), kKeine, true, 0, kUngeschrieben},
        {"kante_unten nb up", prof::bereich_kante_unten, 0.5, kKeine, n(0, 0, 1), false, kUngeschrieben, -1},
        {"kante_oben na down", prof::bereich_kante_oben, 0.5, n(0, 0, -1), kKeine, true, -1, kUngeschrieben},
        {"kante_oben na up", prof::bereich_kante_oben, 0.5, n(0, 0, 1), kKeine, false, 1, kUngeschrieben},
        // The slope bound is s - 1e-9: a ratio within it is undecided.
        {"kante_unten at the slope", prof::bereich_kante_unten, 0.5, n(0, 0.5, 1), kKeine, true, 0,
         kUngeschrieben},
        // Both normals: a wrong sign decides, else the final test.
        {"kante_unten sa +1", prof::bereich_kante_unten, 0.5, n(0, 0, -1), n(0, 0, -1), false, 1, 1},
        {"kante_unten open", prof::bereich_kante_unten, 0.5, n(0, 0, 1), n(0, 0, -1), true, -1, 1},
        {"kante_unten final false", prof::bereich_kante_unten, 0.5, n(0, -1, -1), n(0, -3, 0), false, 0, 0},
        {"kante_unten final true", prof::bereich_kante_unten, 0.5, n(0, -1, -1), n(0, 1, 0), true, 0, 0},
        // The axis fans.
        {"achse_unten na up", prof::bereich_achse_unten, 2, n(1, 0, 1), kKeine, true, -1, kUngeschrieben},
        {"achse_unten na up steep", prof::bereich_achse_unten, 0.5, n(1, 0, 1), kKeine, true, 0,
         kUngeschrieben},
        {"achse_unten na down", prof::bereich_achse_unten, 2, n(1, 0, -1), kKeine, false, 1, kUngeschrieben},
        {"achse_unten shortcut", prof::bereich_achse_unten, 2, n(0, 0, 1), n(0, 0, -1), true, -1, 1},
        {"achse_oben na down", prof::bereich_achse_oben, -2, n(1, 0, -1), kKeine, true, -1, kUngeschrieben},
        {"achse_oben na down steep", prof::bereich_achse_oben, 0.5, n(1, 0, -1), kKeine, true, 0,
         kUngeschrieben},
        {"achse_oben shortcut", prof::bereich_achse_oben, 0.5, n(0, 0, -1), n(0, 0, 1), true, 0, 0},
        // A single direction: the sign of dot(dir, n) beyond 1e-8.
        {"direction +", richtung, 2e-8, n(0, 0, 1), kKeine, false, 1, kUngeschrieben},
        {"direction within", richtung, 0.5e-8, n(0, 0, 1), kKeine, true, 0, kUngeschrieben},
        {"direction -", richtung, -2e-8, n(0, 0, 1), kKeine, true, -1, kUngeschrieben},
        {"direction nb -", richtung, -2e-8, kKeine, n(0, 0, 1), false, kUngeschrieben, -1},
        {"direction both in", richtung, 0, n(0, 0, 1), n(0, 1, 0), true, 0, 1},
        {"direction both out", richtung, 0, n(0, 1, 0), n(0, 1, 0), false, 1, 1},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        // Reset for every row, since a sign kept from the row before would hide a missing or
        // unwanted write.
        int sa = kUngeschrieben, sb = kUngeschrieben;
        // Both sign pointers are passed even when their normal is null, so the checks below also
        // prove that a missing normal leaves its sign untouched.
        EXPECT_EQ(f.fan(f.s, f.na.da ? f.na.v : nullptr, &sa, f.nb.da ? f.nb.v : nullptr, &sb), f.ergebnis);
        EXPECT_EQ(sa, f.sa);
        EXPECT_EQ(sb, f.sb);
    }
}

TEST(ProfBereich, LineTies)
{
    struct Fall
    {
        std::string name;
        // The wrapped functions take different numbers of arguments, so each row stores a complete
        // call. The lambdas capture the vectors below by reference, which must therefore stay in
        // scope until the loop has run.
        std::function<bool()> test;
        bool ergebnis;
    };
    const double z[3] = {0, 0, 1};
    const double x[3] = {1, 0, 0};
    const double y[3] = {0, 1, 0};
    const double mx[3] = {-1, 0, 0};
    const double my[3] = {0, -1, 0};
    // Not of unit length. With the other vectors fixed, the slope alone changes the answer:
    // bereich_ebene_unten gives false at 2 and true at 0.5, bereich_ebene_oben gives false at -2
    // and true at 2.
    const double schraeg[3] = {-1, 0, -1};
    const std::vector<Fall> faelle = {
        {"ebene: vertical face normal", [&] { return prof::bereich_ebene(x, z); }, true},
        {"ebene: region along the face", [&] { return prof::bereich_ebene(y, x); }, true},
        {"ebene: region against it", [&] { return prof::bereich_ebene(my, mx); }, false},
        {"ebene_unten: flat face", [&] { return prof::bereich_ebene_unten(1, y, x, z); }, true},
        {"ebene_unten: steep flank", [&] { return prof::bereich_ebene_unten(2, y, x, schraeg); }, false},
        {"ebene_unten: shallow flank", [&] { return prof::bereich_ebene_unten(0.5, y, x, schraeg); }, true},
        {"ebene_oben: steep flank", [&] { return prof::bereich_ebene_oben(-2, y, x, schraeg); }, false},
        {"ebene_oben: upward flank", [&] { return prof::bereich_ebene_oben(2, y, x, schraeg); }, true},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        // The calls run here, not while the table is built, so a failure is reported under its
        // row's name.
        EXPECT_EQ(f.test(), f.ergebnis);
    }
}
} // namespace
} // namespace bereich_tests
