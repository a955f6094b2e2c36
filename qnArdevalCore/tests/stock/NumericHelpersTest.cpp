/*
 * Checks the 3 x 3 matrix helpers and a few small vector helpers. Random matrices are inverted and
 * multiplied back to the identity, singular ones must throw and leave the output alone, and small
 * hand-worked cases pin down pivots, products, clamped indexes and tolerances. Outside the random
 * test numbers are compared exactly, since the inputs are chosen so that doubles hold the results
 * without rounding.
 */
#include <qnArdevalCore/stock/qnvNumericHelpers.h>

#include <cadcam/qnTPoint.h>
#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace numeric_helpers_test
{
using geometry_test::ExpectRootMessage;
using Matrix = double[3][3];

namespace
{
// Writes c while still reading a and b, so c must be a different array from both.
void Multiply(const Matrix& a, const Matrix& b, Matrix& c)
{
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            c[r][k] = a[r][0] * b[0][k] + a[r][1] * b[1][k] + a[r][2] * b[2][k];
}
} // namespace

TEST(NumericHelpers, InverseTimesMatrixIsTheIdentity)
{
    std::mt19937 random(41);
    std::uniform_real_distribution<double> entry(-10.0, 10.0);
    int tested = 0;
    for (int t = 0; t < 500; ++t)
    {
        Matrix m;
        for (auto& row : m)
            for (double& e : row)
                e = entry(random);
        // Zero entries force the row swaps.
        if (t % 3 == 0)
            m[0][0] = 0.0;
        // Only m[2][1] is left in the middle column. When t is a multiple of 15 the first entry is
        // zero too, and the determinant shrinks to m[0][2] * m[1][0] * m[2][1].
        if (t % 5 == 0)
            m[1][1] = m[0][1] = 0.0;
        // Close to singular, the rounding error of the inverse could exceed the 1e-9 allowed
        // below.
        if (std::fabs(Ardeval::Determinant3d(m)) < 1e-3)
            continue;
        ++tested;
        Matrix inverse, product;
        Ardeval::InvertMatrix3d(m, inverse);
        Multiply(inverse, m, product);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(r == c ? 1.0 : 0.0, product[r][c], 1e-9) << "case " << t;
    }
    // Keeps the skip above from emptying the test: at most 49 of the 500 matrices may be left out.
    EXPECT_GT(tested, 450);
}

TEST(NumericHelpers, SingularMatricesThrowAndWriteNothing)
{
    const Matrix singular[] = {
        {{1, 2, 3}, {2, 4, 6}, {0, 1, 1}},
        {{0, 1, 2}, {0, 3, 4}, {0, 5, 6}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Matrix& m : singular)
    {
        // The sevens are a marker: an inverse written in part before the throw would overwrite
        // some of them.
        Matrix inverse = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
        ExpectRootMessage([&] { Ardeval::InvertMatrix3d(m, inverse); },
                          L"Cannot invert singular matrix in InvertMatrix3d!");
        for (const auto& row : inverse)
            for (double e : row)
                EXPECT_EQ(7.0, e);
    }
}

TEST(NumericHelpers, PivotsDeterminantsAndProducts)
{
    // The inverse of a permutation is its transpose.
    const Matrix permutation = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    Matrix inverse;
    Ardeval::InvertMatrix3d(permutation, inverse);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(permutation[c][r], inverse[r][c]);

    // The row returned is that of the largest magnitude in the column, and 3 means no pivot: a
    // column of zeros or a column index outside 0 to 2. In the first case row 1 is found and
    // m[0][0] turns from 1 to -5, so the pivot row has been moved up.
    struct PivotCase
    {
        Matrix m;
        int column, row;
        double firstEntryAfter;
    };
    const PivotCase pivots[] = {
        {{{1, 0, 0}, {-5, 0, 0}, {5, 0, 0}}, 0, 1, -5},  // the first of equal magnitudes
        {{{0, 0, 0}, {0, 2, 0}, {0, -3, 0}}, 1, 2, 0},
        {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0, 3, 0},
        {{{4, 0, 0}, {1, 0, 0}, {9, 0, 0}}, 3, 3, 4},
        {{{4, 0, 0}, {1, 0, 0}, {9, 0, 0}}, -1, 3, 4},
    };
    for (const PivotCase& c : pivots)
    {
        SCOPED_TRACE("column " + std::to_string(c.column));
        Matrix m;
        std::memcpy(m, c.m, sizeof m);
        EXPECT_EQ(c.row, Ardeval::FindPivotRow3d(m, c.column));
        // A column index out of range reads row 0 instead, which must be unchanged.
        EXPECT_EQ(c.firstEntryAfter, m[c.column >= 0 && c.column < 3 ? c.column : 0][0]);
    }

    const Matrix identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Matrix twoEqualRows = {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}};
    const Matrix general = {{2, -1, 0}, {1, 3, 2}, {0, 1, 4}};
    EXPECT_EQ(1.0, Ardeval::Determinant3d(identity));
    EXPECT_EQ(0.0, Ardeval::Determinant3d(twoEqualRows));
    EXPECT_EQ(2.0 * (12 - 2) + 1.0 * (4 - 0), Ardeval::Determinant3d(general));

    double v[3] = {1, -2, 3}, result[3];
    Ardeval::MultiplyMatrix3dVector(general, v, result);
    EXPECT_EQ(4.0, result[0]);
    EXPECT_EQ(1.0, result[1]);
    EXPECT_EQ(10.0, result[2]);
    // Writing each entry straight into v would spoil the later rows: v would become 4, 4, 16
    // instead of 4, 1, 10.
    Ardeval::MultiplyMatrix3dVector(general, v, v);
    EXPECT_EQ(10.0, v[2]) << "the result may be the vector itself";
}

TEST(NumericHelpers, ClampedAccessToleranceAndRecords)
{
    float f[3] = {1, 2, 3};
    double d[2] = {4, 5};
    EXPECT_EQ(&f[1], Ardeval::ClampedElement3f(f, 1));
    EXPECT_EQ(&f[2], Ardeval::ClampedElement3f(f, 7));
    EXPECT_EQ(&d[0], Ardeval::ClampedElement2d(d, 0));
    EXPECT_EQ(&d[1], Ardeval::ClampedElement2d(d, 9));

    struct ToleranceCase
    {
        float a[3], b[3];
        double tolerance;
        bool equal;
    };
    // The tolerance holds for each component by itself: two differences of 0.5 pass at 0.5, though
    // their Euclidean length is about 0.71. A negative tolerance makes even identical points
    // unequal.
    const ToleranceCase cases[] = {
        {{1, 2, 3}, {1, 2, 3}, 0.0, true},
        {{1, 2, 3}, {1, 2, 3.0000002f}, 0.0, false},
        {{1, 2, 3}, {1.5f, 2, 2.5f}, 0.5, true},  // exactly the tolerance
        {{1, 2, 3}, {1.5f, 2, 2.25f}, 0.5, false},
        {{1, 2, 3}, {1, 2, 3}, -1.0, false},
    };
    for (const ToleranceCase& c : cases)
        EXPECT_EQ(c.equal, Ardeval::AreEqualWithin3f(c.a, c.b, c.tolerance));

    const cadcam::qnTPoint2d<double> p(3, 5), q(1, 7);
    EXPECT_EQ(cadcam::qnTPoint2d<double>(2, -2), p - q);

    const double value[3] = {1.5, -2.0, 8.25};
    int owner = 0;
    const Ardeval::qnvOwnedValueRecord record = Ardeval::MakeOwnedValueRecord(&owner, value);
    EXPECT_EQ(&owner, record.owner);
    double back[3];
    std::memcpy(back, record.value.data(), sizeof back);
    EXPECT_EQ(8.25, back[2]);
}
} // namespace numeric_helpers_test
