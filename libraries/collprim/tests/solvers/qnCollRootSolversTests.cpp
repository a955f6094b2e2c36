#include <collprim/solvers/qnCollRootSolvers.h>

#include "Oracles/PolynomialOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace qn_coll_root_solvers_tests
{
namespace
{
using cc::FindUnitRoots3;
using cc::FindUnitRoots4;
using cc::FindUnitRoots5;
using cc::FindUnitRoots6;
using cc::qnGrazingReport;
using cc::SolveQuadraticSorted;

// Dispatches on the degree of the oracle polynomial (3 to 6).
int FindUnitRoots(const std::vector<double>& a, double* roots, qnGrazingReport* report = nullptr)
{
    switch (a.size() - 1)
    {
    case 3:
        return FindUnitRoots3(a[0], a[1], a[2], a[3], roots, report);
    case 4:
        return FindUnitRoots4(a[0], a[1], a[2], a[3], a[4], roots, 1e-12, report);
    case 5:
        return FindUnitRoots5(a[0], a[1], a[2], a[3], a[4], a[5], roots, report);
    default:
        return FindUnitRoots6(a[0], a[1], a[2], a[3], a[4], a[5], a[6], roots, report);
    }
}

std::vector<double> Found(const std::vector<double>& a, qnGrazingReport* report = nullptr)
{
    double roots[8] = {-99, -99, -99, -99, -99, -99, -99, -99};
    const int k = FindUnitRoots(a, roots, report);
    EXPECT_EQ(roots[0], -99) << "element 0 belongs to the caller";
    return std::vector<double>(roots + 1, roots + 1 + k);
}

TEST(SolveQuadraticSorted, Table)
{
    struct Case
    {
        double a, b, c;
        bool solvable;
        double lo, hi;
    };
    const Case cases[] = {
        {0, 0, 0, false, 0, 0},
        {0, 2, -1, true, 0.5, 0.5},
        {1, -3, 2, true, 1, 2},
        {-1, 3, -2, true, 1, 2},
        {1e-13, -3e-13, 2e-13, true, 1, 2}, // scaled up by 1e12 first
        {1, 0, 1, false, 0, 0},
        {0, 0, 1, false, 0, 0},
        {1, -1, 0, true, 0, 1},
        {4, 0, -1, true, -0.5, 0.5},
        {1, -1, 0.25, true, 0.5, 0.5}, // double root
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.c);
        double lo = -7, hi = -7;
        ASSERT_EQ(c.solvable, SolveQuadraticSorted(c.a, c.b, c.c, lo, hi));
        if (!c.solvable)
            continue;
        EXPECT_NEAR(lo, c.lo, 1e-14);
        EXPECT_NEAR(hi, c.hi, 1e-14);
        EXPECT_LE(lo, hi);
    }
}

TEST(SolveQuadraticSorted, NearDoubleRootIsPolished)
{
    // (t - 0.1)^2 - 1e-13: a discriminant of 4e-13, above the zero bound of
    // 1.6e-13, is polished by Newton steps; the roots are 0.1 -+ sqrt(1e-13).
    const double a = 1, b = -0.2, c = 0.01 - 1e-13;
    double lo, hi;
    ASSERT_TRUE(SolveQuadraticSorted(a, b, c, lo, hi));
    const long double B = b, C = c;
    const long double disc = B * B - 4.0L * C;
    // Near a double root |f| resolves x only to about 1e-18 / |f'| = 2e-12.
    EXPECT_NEAR(lo, static_cast<double>((-B - std::sqrt(disc)) / 2), 3e-12);
    EXPECT_NEAR(hi, static_cast<double>((-B + std::sqrt(disc)) / 2), 3e-12);
    EXPECT_LE(std::fabs((a * lo + b) * lo + c), 1e-17);
    EXPECT_LE(std::fabs((a * hi + b) * hi + c), 1e-17);
    // Within the zero bound it is one double root.
    ASSERT_TRUE(SolveQuadraticSorted(a, b, 0.01 - 1e-14, lo, hi));
    EXPECT_EQ(lo, hi);
    EXPECT_NEAR(lo, 0.1, 1e-15);
}

TEST(FindUnitRoots, DegenerateLeadingCoefficients)
{
    // A cubic with |a3| <= 1e-12 is the quadratic (t + 5e-13)(t - 0.5).
    EXPECT_EQ(Found({1e-12, 1, -0.5 + 5e-13, -2.5e-13}), std::vector<double>({-5e-13, 0.5}));
    // -2e-12 is outside the widened range.
    EXPECT_EQ(Found({0, 1, -0.5 + 2e-12, -1e-12}), std::vector<double>({0.5}));
    // A double root on the quadratic path counts twice only when the derivative vanishes.
    EXPECT_EQ(Found({0, 1, -1, 0.25}), std::vector<double>({0.5, 0.5}));

    // The quartic's zero test lies just below 5e-14: 4e-14 makes it a cubic
    // with the roots 0.2, 0.4 and 5, 6e-14 keeps the quartic's far root.
    const std::vector<double> cubic =
        oracle::PolynomialFromRoots(1).Real(0.2).Real(0.4).Real(5).Coefficients();
    for (double lead : {4e-14, 6e-14})
    {
        SCOPED_TRACE(lead);
        std::vector<double> quartic = {lead};
        quartic.insert(quartic.end(), cubic.begin(), cubic.end());
        std::vector<double> roots = Found(quartic);
        std::sort(roots.begin(), roots.end());
        ASSERT_EQ(roots.size(), 2u);
        EXPECT_NEAR(roots[0], 0.2, 1e-12);
        EXPECT_NEAR(roots[1], 0.4, 1e-12);
    }
    // Tested on the quartic itself, 6e-14 is kept as the leading coefficient:
    // a quartic with all four roots in [0, 1] needs all four powers.
    const std::vector<double> full =
        oracle::PolynomialFromRoots(6e-14).Real(0.1).Real(0.3).Real(0.6).Real(0.9).Coefficients();
    EXPECT_EQ(Found(full).size(), 4u);
    std::vector<double> asCubic = full;
    asCubic[0] = 4e-14;
    EXPECT_NE(Found(asCubic).size(), 4u);
}

TEST(FindUnitRoots, CandidatesLargestFirst)
{
    const auto quartic = oracle::PolynomialFromRoots(1).Real(0.25).Real(0.75).Real(-1).Real(3);
    const std::vector<double> roots = Found(quartic.Coefficients());
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_NEAR(roots[0], 0.75, 1e-14);
    EXPECT_NEAR(roots[1], 0.25, 1e-14);

    const auto sextic = oracle::PolynomialFromRoots(1).Real(0.1).Real(0.2).Real(0.3).Real(2).Real(3).Real(4);
    const std::vector<double> six = Found(sextic.Coefficients());
    ASSERT_EQ(six.size(), 3u);
    EXPECT_NEAR(six[0], 0.3, 1e-13);
    EXPECT_NEAR(six[1], 0.2, 1e-13);
    EXPECT_NEAR(six[2], 0.1, 1e-13);

    EXPECT_TRUE(Found(oracle::PolynomialFromRoots(2).Real(-0.5).Real(-0.1).Real(-3).Coefficients()).empty());
    EXPECT_TRUE(
        Found(oracle::PolynomialFromRoots(1).Real(-0.5).Complex({0.2, 0.5}).Real(-2).Coefficients()).empty());
}

struct RandomRoots
{
    std::mt19937 rng;
    std::uniform_real_distribution<double> unit{0.0, 1.0};
    std::uniform_real_distribution<double> wide{-3.0, 4.0};

    explicit RandomRoots(unsigned seed) : rng(seed) {}
    double Unit() { return unit(rng); }
    // Outside [-0.05, 1.05].
    double Outside()
    {
        double r = wide(rng);
        while (r >= -0.05 && r <= 1.05)
            r = wide(rng);
        return r;
    }
    // In [0, 1], at least `gap` from every real root placed so far.
    double UnitApart(const oracle::PolynomialFromRoots& p, double gap)
    {
        for (;;)
        {
            const double x = Unit();
            bool apart = true;
            for (double y : p.RealRoots())
                apart = apart && std::fabs(x - y) >= gap;
            if (apart)
                return x;
        }
    }
};

std::vector<double> UnitRootsOf(const oracle::PolynomialFromRoots& p)
{
    std::vector<double> expected = p.SettledRealRoots();
    expected.erase(std::remove_if(expected.begin(), expected.end(), [](double r) { return r < 0 || r > 1; }),
                   expected.end());
    std::sort(expected.begin(), expected.end());
    return expected;
}

// Random products of (t - r_i) and of complex pairs, degrees 3 to 6, real
// roots at least 0.01 apart: every root in [0, 1] is found within 1e-10 of
// the root of the rounded coefficients, nothing else is returned. Roots of
// nearly equal magnitude (0.115 and -0.127, 0.30 and 0.31) share their
// magnitude candidates; they are the cases that need the deflation passes.
TEST(FindUnitRoots, RandomProductsFindEveryUnitRoot)
{
    RandomRoots random(20240611);
    std::uniform_real_distribution<double> lead(0.05, 20.0);
    int failures = 0;
    for (int trial = 0; trial < 20000; ++trial)
    {
        const int degree = 3 + trial % 4;
        oracle::PolynomialFromRoots p(trial % 2 ? lead(random.rng) : -lead(random.rng));
        for (int placed = 0; placed < degree; ++placed)
        {
            const double kind = random.Unit();
            if (kind < 0.5)
                p.Real(random.UnitApart(p, 0.01));
            else if (kind < 0.8 || degree - placed < 2)
                p.Real(random.Outside());
            else
                p.Complex({random.wide(random.rng), 0.3 + random.Unit()}), ++placed;
        }
        const std::vector<double> expected = UnitRootsOf(p);
        std::vector<double> found = Found(p.Coefficients());
        std::sort(found.begin(), found.end());
        bool ok = found.size() == expected.size();
        for (std::size_t i = 0; ok && i < found.size(); ++i)
            ok = std::fabs(found[i] - expected[i]) <= 1e-10;
        if (!ok && ++failures <= 5)
            ADD_FAILURE() << "degree " << degree << " trial " << trial << ": expected "
                          << ::testing::PrintToString(expected) << " found "
                          << ::testing::PrintToString(found);
    }
    EXPECT_EQ(failures, 0);
}

// A double root, and two roots closer than Newton can settle in its rounds,
// are a grazing contact: found, or reported with an iterate next to them.
TEST(FindUnitRoots, NearDoubleRootsAreFoundOrReported)
{
    RandomRoots random(7);
    int reported = 0, trials = 0;
    for (double gap : {0.0, 1e-9, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3})
    {
        for (int trial = 0; trial < 400; ++trial, ++trials)
        {
            SCOPED_TRACE(::testing::Message() << "gap " << gap << " trial " << trial);
            const int degree = 3 + trial % 4;
            const double at = trial == 0 ? 0.5 : 0.05 + 0.9 * random.Unit();
            oracle::PolynomialFromRoots p(trial % 2 ? 1.0 + random.Unit() : -3.0);
            p.Real(at).Real(at + gap);
            for (int placed = 2; placed < degree; ++placed)
                p.Real(random.Unit() < 0.5 ? random.UnitApart(p, 0.05) : random.Outside());
            qnGrazingReport report;
            const std::vector<double> found = Found(p.Coefficients(), &report);
            bool near = false;
            for (double x : found)
                near = near || std::fabs(x - at) < 1e-4 + gap;
            if (report.dropped)
            {
                ++reported;
                EXPECT_NEAR(report.at, at, 1e-3 + gap);
            }
            EXPECT_TRUE(near || report.dropped);
        }
    }
    EXPECT_GT(reported, 0);
    RecordProperty("reported", reported);
    RecordProperty("trials", trials);
}

// Complex pairs inside the unit disc, away from the real axis, give
// candidates Newton never settles; they are not reported as grazing.
TEST(FindUnitRoots, ComplexPairsAreNotReported)
{
    RandomRoots random(99);
    int reported = 0;
    for (int trial = 0; trial < 20000; ++trial)
    {
        const int degree = 4 + 2 * (trial % 2);
        oracle::PolynomialFromRoots p(0.1 + 10 * random.Unit());
        for (int pairs = 0; pairs < degree / 2; ++pairs)
        {
            const double modulus = 0.2 + 0.8 * random.Unit();
            const double angle = 0.3 + (3.1415926535 - 0.6) * random.Unit();
            p.Complex(std::polar(modulus, angle));
        }
        qnGrazingReport report;
        EXPECT_TRUE(Found(p.Coefficients(), &report).empty());
        reported += report.dropped;
    }
    EXPECT_EQ(reported, 0);
}
} // namespace
} // namespace qn_coll_root_solvers_tests
