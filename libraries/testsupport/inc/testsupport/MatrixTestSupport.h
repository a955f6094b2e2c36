#pragma once
// Reference arithmetic of 4 x 4 matrices for the tests, written out plainly
// over any type with a row-major `m[16]`: the row-by-column product and the
// inverse by Gauss-Jordan elimination with partial pivoting.
#include <cmath>
#include <utility>

namespace matrix_test
{
template <typename M> M NaiveProduct(const M& a, const M& b)
{
    M c = a;
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
        {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[4 * r + k] * b.m[4 * k + col];
            c.m[4 * r + col] = sum;
        }
    return c;
}

template <typename M> M NaiveInverse(const M& a)
{
    double w[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            w[r][c] = c < 4 ? a.m[4 * r + c] : (c - 4 == r ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(w[r][c]) > std::fabs(w[pivot][c]))
                pivot = r;
        for (int k = 0; k < 8; ++k)
            std::swap(w[c][k], w[pivot][k]);
        const double d = w[c][c];
        for (int k = 0; k < 8; ++k)
            w[c][k] /= d;
        for (int r = 0; r < 4; ++r)
            if (r != c)
            {
                const double f = w[r][c];
                for (int k = 0; k < 8; ++k)
                    w[r][k] -= f * w[c][k];
            }
    }
    M inverse = a;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inverse.m[4 * r + c] = w[r][c + 4];
    return inverse;
}
} // namespace matrix_test
