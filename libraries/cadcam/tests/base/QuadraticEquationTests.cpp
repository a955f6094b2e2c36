#include <cadcam/qnQuadraticEquation.h>

#include <gtest/gtest.h>

#include <cmath>

namespace quadratic_equation_tests
{
using cadcam::QuadraticEquation;
using cadcam::QuadraticSolution;

namespace
{
constexpr double kUntouched = 12345.0;

struct SolveCase
{
    double a, b, c;
    QuadraticSolution kind;
    double x1, x2;
};
} // namespace

TEST(QuadraticEquation, SolveClassifiesAndOrdersRoots)
{
    const SolveCase cases[] = {
        // q = 2: x1 = q / a, x2 = c / q.
        {1, -3, 2, QuadraticSolution::TwoRoots, 2, 1},
        {1, -2, 1, QuadraticSolution::OneRoot, 1, 1},
        {1, 0, 1, QuadraticSolution::NoRealRoots, kUntouched, kUntouched},
        {1, 0, -4, QuadraticSolution::TwoRoots, 2, -2},
        {1, 0, 0, QuadraticSolution::OneRoot, 0, 0},
        {0, 2, 4, QuadraticSolution::OneRoot, -2, -2},
        {0, 0, 0, QuadraticSolution::AnyValue, kUntouched, kUntouched},
        {0, 0, 5, QuadraticSolution::NoSolution, kUntouched, kUntouched},
        {1, 5, 0, QuadraticSolution::TwoRoots, -5, 0},
        {1, 2, 5, QuadraticSolution::NoRealRoots, kUntouched, kUntouched},
        {2, 4, -6, QuadraticSolution::TwoRoots, -3, 1},
    };
    for (const SolveCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        QuadraticEquation<double> eq{c.a, c.b, c.c, -1, 0, 0};
        double x1 = kUntouched;
        double x2 = kUntouched;
        EXPECT_EQ(eq.SolveQuadratic(x1, x2), c.kind);
        EXPECT_EQ(x1, c.x1);
        EXPECT_EQ(x2, c.x2);

        QuadraticEquation<float> eqf{float(c.a), float(c.b), float(c.c), -1, 0, 0};
        float f1 = float(kUntouched);
        float f2 = float(kUntouched);
        EXPECT_EQ(eqf.SolveQuadratic(f1, f2), c.kind);
        EXPECT_EQ(f1, float(c.x1));
        EXPECT_EQ(f2, float(c.x2));
    }
}

TEST(QuadraticEquation, DiscriminantIsStoredOnlyInTheGeneralCase)
{
    QuadraticEquation<double> general{1, 2, 5, -1, 0, 0};
    double x1, x2;
    general.SolveQuadratic(x1, x2);
    EXPECT_EQ(general.discriminant, -16.0);
    QuadraticEquation<double> noB{1, 0, -4, -1, 0, 0};
    noB.SolveQuadratic(x1, x2);
    EXPECT_EQ(noB.discriminant, -1.0);
}

TEST(QuadraticEquation, ErrorBoundWidensTheDoubleRoot)
{
    // Discriminant -4e-8, slightly negative: a double root once the absolute error covers it.
    QuadraticEquation<double> exact{1, -2, 1.00000001, -1, 0, 0};
    double x1 = kUntouched, x2 = kUntouched;
    EXPECT_EQ(exact.SolveQuadratic(x1, x2), QuadraticSolution::NoRealRoots);
    QuadraticEquation<double> tolerant{1, -2, 1.00000001, -1, 1e-8, 0};
    EXPECT_EQ(tolerant.SolveQuadratic(x1, x2), QuadraticSolution::OneRoot);
    EXPECT_EQ(x1, 1.0);
    EXPECT_EQ(x2, 1.0);
    // Relative form: (|F| + B)(e2^2 + 2 e2).
    QuadraticEquation<double> relative{1, -2, 1.00000001, -1, 0, 1e-8};
    EXPECT_EQ(relative.SolveQuadratic(x1, x2), QuadraticSolution::OneRoot);
    EXPECT_NEAR(relative.GetDiscriminantErrorBound(4.0, 4.00000004), 8.00000004 * (1e-16 + 2e-8), 1e-22);
    QuadraticEquation<double> absolute{1, -2, 3, -1, 0.5, 0};
    EXPECT_EQ(absolute.GetDiscriminantErrorBound(0, 0), (4 + 4 + 12) * 0.5 + 5 * 0.25);
}

TEST(QuadraticEquation, RefineRootOnlyLowersTheResidual)
{
    QuadraticEquation<double> eq{1, -3, 2, -1, 0, 0};
    double exact = 2.0;
    EXPECT_EQ(eq.RefineRoot(exact), 0);
    EXPECT_EQ(exact, 2.0);

    double rough = 2.1;
    const int steps = eq.RefineRoot(rough);
    EXPECT_GT(steps, 0);
    EXPECT_LE(steps, 10);
    EXPECT_NEAR(rough, 2.0, 1e-12);

    // At the vertex the slope is 0: nothing can be done.
    QuadraticEquation<double> vertex{1, -2, 0.5, -1, 0, 0};
    double x = 1.0;
    EXPECT_EQ(vertex.RefineRoot(x), 0);
    EXPECT_EQ(x, 1.0);
}

TEST(QuadraticEquation, RepairSmallRootsNeverRaisesTheResidual)
{
    struct Case
    {
        double a, b, c, x1, x2;
    };
    const Case cases[] = {
        {1, -3, 2, 2.0, 1.0},
        {1, -1e6, 1e-5, 1e6, 5e-7},
        {1, -1e6, 1e-5, 5e-7, 1e6},
        {1, -10, 5e-6, 10.5, 5e-7},
        {1, -10, 5e-6, 5e-7, 10.5},
    };
    for (const Case& c : cases)
    {
        QuadraticEquation<double> eq{c.a, c.b, c.c, -1, 0, 0};
        double x1 = c.x1;
        double x2 = c.x2;
        eq.RepairSmallRoots(x1, x2);
        EXPECT_LE(std::fabs(eq.Evaluate(x1)), std::fabs(eq.Evaluate(c.x1)));
        EXPECT_LE(std::fabs(eq.Evaluate(x2)), std::fabs(eq.Evaluate(c.x2)));
    }
    // Beside a small root, the other becomes c / a over the small one as it came in, which
    // is 0 when that was small too; it is taken only when it lowers |f|.
    QuadraticEquation<double> eq{1, -10, 5e-6, -1, 0, 0};
    double small = 5e-7, poor = 10.5;
    eq.RepairSmallRoots(small, poor);
    EXPECT_EQ(small, 5e-7);
    EXPECT_EQ(poor, 0.0);
    double big = 10.5, tiny2 = 5e-7;
    eq.RepairSmallRoots(big, tiny2);
    EXPECT_EQ(big, 0.0);
    EXPECT_EQ(tiny2, 5e-7);
    // Coefficients within 1e-6 of zero leave the roots alone.
    QuadraticEquation<double> tiny{1, -1, 1e-7, -1, 0, 0};
    double x1 = 3.0, x2 = 4e-7;
    tiny.RepairSmallRoots(x1, x2);
    EXPECT_EQ(x1, 3.0);
    EXPECT_EQ(x2, 4e-7);
}
} // namespace quadratic_equation_tests
