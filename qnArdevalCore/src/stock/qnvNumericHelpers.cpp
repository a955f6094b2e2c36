/*
 * Fixed-size helpers for 3x3 matrices and 3-vectors, plus a tolerance comparison. Inversion is a
 * Gauss-Jordan elimination on a working copy and depends on the pivot search both to pick a row
 * and to swap it into place. No state survives between calls.
 */
#include <qnArdevalCore/stock/qnvNumericHelpers.h>

#include <misc/qnException.h>

#include <cmath>
#include <utility>

namespace Ardeval
{
void MultiplyMatrix3dVector(const double (&m)[3][3], const double (&v)[3], double (&result)[3])
{
    // Read out first, so result may be the same array as v.
    const double x = v[0], y = v[1], z = v[2];
    for (int r = 0; r < 3; ++r)
        result[r] = m[r][0] * x + m[r][1] * y + m[r][2] * z;
}

int FindPivotRow3d(double (&m)[3][3], int column)
{
    if (column < 0 || column >= 3)
        return 3;
    // 3 means no usable pivot: zeros and NaNs fail the strict comparison below, so a column of
    // only those returns 3.
    int best = 3;
    double largest = 0.0;
    // Rows above the diagonal already hold finished pivots and must not be moved again.
    for (int r = column; r < 3; ++r)
    {
        const double a = std::fabs(m[r][column]);
        if (a > largest)
        {
            largest = a;
            best = r;
        }
    }
    if (best != 3 && best != column)
        std::swap(m[best], m[column]);
    return best;
}

void InvertMatrix3d(const double (&m)[3][3], double (&inverse)[3][3])
{
    double w[3][3], r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::memcpy(w, m, sizeof w);
    for (int i = 0; i < 3; ++i)
    {
        const int p = FindPivotRow3d(w, i);
        // No pivot: the matrix is singular; swapping with row 3 would write beyond it.
        if (p == 3)
            throw misc::qnException(0, L"Cannot invert singular matrix in InvertMatrix3d!");
        // The pivot search swapped the rows of w only; r has to follow or the two stop matching.
        if (p != i)
            std::swap(r[i], r[p]);
        // Kept in a local because the loop divides w[i][i] itself.
        const double pivot = w[i][i];
        for (int c = 0; c < 3; ++c)
        {
            w[i][c] /= pivot;
            r[i][c] /= pivot;
        }
        for (int row = 0; row < 3; ++row)
        {
            if (row == i)
                continue;
            const double f = w[row][i];
            for (int c = 0; c < 3; ++c)
            {
                w[row][c] -= f * w[i][c];
                r[row][c] -= f * r[i][c];
            }
        }
    }
    // Written last, so inverse may be m itself and stays untouched when the matrix is singular.
    std::memcpy(inverse, r, sizeof r);
}

double Determinant3d(const double (&m)[3][3])
{
    return (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * m[2][1] + (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * m[2][0] +
           (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * m[2][2];
}

bool AreEqualWithin3f(const float (&a)[3], const float (&b)[3], double tolerance)
{
    for (int i = 0; i < 3; ++i)
    {
        const double d = double(a[i]) - double(b[i]);
        // Written as a negated test so that a NaN difference counts as unequal.
        if (!(-tolerance <= d && d <= tolerance))
            return false;
    }
    return true;
}
} // namespace Ardeval
