/*
 * Holds small dense matrices as plain values in one flat array each; products, transposes and
 * inverses build a new result and leave their operands alone. A rotation and a translation are
 * joined into one 4x4, applied to points or directions, and taken apart again by copying the
 * blocks out. Of the two inverses, one is a closed form that refuses by the size of the
 * determinant, the other an elimination that refuses when no pivot is left. Both report a refusal
 * and then return zeros, so a caller has to look at the result.
 */
#pragma once
// Row-major 3x3 and 4x4 matrices of the engine (float and double). Rotations
// act on column vectors; an affine 4x4 keeps its translation in column 3.
#include <qnArdevalMath/qnvVector.h>

#include <cmath>
#include <utility>

namespace Ardeval
{
namespace math
{
// Element (r, c) sits at m[3 * r + c]: row 1 starts at index 3, and column 1 is indices 1, 4 and
// 7. Default construction gives zeros, so a neutral rotation has to come from Identity().
template <typename Real> struct TMatrix3
{
    Real m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

    constexpr TMatrix3() = default;
    constexpr TMatrix3(Real m00, Real m01, Real m02, Real m10, Real m11, Real m12, Real m20, Real m21, Real m22)
        : m{m00, m01, m02, m10, m11, m12, m20, m21, m22}
    {
    }

    static constexpr TMatrix3 Identity() { return TMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1); }
    static constexpr TMatrix3 Zero() { return TMatrix3(); }
    // The matrix whose columns are the three given vectors.
    static TMatrix3 FromColumns(const TVector3<Real>& c0, const TVector3<Real>& c1, const TVector3<Real>& c2)
    {
        // The constructor takes its values row by row, so the vectors are interleaved: all x
        // first, then y, then z.
        return TMatrix3(c0.x, c1.x, c2.x, c0.y, c1.y, c2.y, c0.z, c1.z, c2.z);
    }

    // Row access.
    Real* operator[](int n)
    {
        QNV_ASSERT((n >= 0) && (n<3));
        return m + 3 * n;
    }
    const Real* operator[](int n) const
    {
        QNV_ASSERT((n >= 0) && (n<3));
        return m + 3 * n;
    }
    // Unlike the row operator this has no range check; r and c must both be 0 to 2.
    Real& operator()(int r, int c) { return m[3 * r + c]; }
    Real operator()(int r, int c) const { return m[3 * r + c]; }

    TVector3<Real> GetColumn(int c) const { return TVector3<Real>(m[c], m[3 + c], m[6 + c]); }
    void SetColumn(int c, const TVector3<Real>& v)
    {
        m[c] = v.x;
        m[3 + c] = v.y;
        m[6 + c] = v.z;
    }

    TMatrix3 operator*(const TMatrix3& b) const
    {
        // Filled apart from both operands, so a = a * a reads unchanged input. In a product
        // applied to a vector, b acts first and this matrix second.
        TMatrix3 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[3 * i + j] = m[3 * i] * b.m[j] + m[3 * i + 1] * b.m[3 + j] + m[3 * i + 2] * b.m[6 + j];
        return r;
    }
    TVector3<Real> operator*(const TVector3<Real>& v) const
    {
        return TVector3<Real>(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                              m[6] * v.x + m[7] * v.y + m[8] * v.z);
    }
    // Transpose times v: a world vector in the frame of the columns.
    TVector3<Real> TransposeTimes(const TVector3<Real>& v) const
    {
        // When the columns are orthonormal the transpose is the inverse, so this undoes operator*
        // without inverting. For a quarter turn about z, operator* takes (1, 0, 0) to (0, 1, 0),
        // and this takes it back.
        return TVector3<Real>(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                              m[2] * v.x + m[5] * v.y + m[8] * v.z);
    }
    TMatrix3 Transpose() const { return TMatrix3(m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]); }

    bool operator==(const TMatrix3& o) const
    {
        // Exact comparison without a tolerance: rounding differences make matrices unequal, +0
        // equals -0, and a NaN element makes a matrix unequal even to itself.
        for (int i = 0; i < 9; ++i)
            if (m[i] != o.m[i])
                return false;
        return true;
    }
    bool operator!=(const TMatrix3& o) const { return !(*this == o); }
};

// Element (r, c) sits at m[4 * r + c], which puts the translation at indices 3, 7 and 11. As with
// the 3x3 type, a default-constructed matrix is all zeros.
template <typename Real> struct TMatrix4
{
    Real m[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    constexpr TMatrix4() = default;
    constexpr TMatrix4(Real m00, Real m01, Real m02, Real m03, Real m10, Real m11, Real m12, Real m13, Real m20,
                       Real m21, Real m22, Real m23, Real m30, Real m31, Real m32, Real m33)
        : m{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33}
    {
    }

    static constexpr TMatrix4 Identity() { return TMatrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }
    static constexpr TMatrix4 Zero() { return TMatrix4(); }
    // The affine transform (R | t).
    static TMatrix4 FromRotationTranslation(const TMatrix3<Real>& r, const TVector3<Real>& t)
    {
        // The bottom row is fixed to 0 0 0 1, the form TransformPoint relies on when it leaves
        // that row out.
        return TMatrix4(r.m[0], r.m[1], r.m[2], t.x, r.m[3], r.m[4], r.m[5], t.y, r.m[6], r.m[7], r.m[8], t.z, 0, 0,
                        0, 1);
    }

    Real* operator[](int n)
    {
        QNV_ASSERT((n >= 0) && (n<4));
        return m + 4 * n;
    }
    const Real* operator[](int n) const
    {
        QNV_ASSERT((n >= 0) && (n<4));
        return m + 4 * n;
    }
    Real& operator()(int r, int c) { return m[4 * r + c]; }
    Real operator()(int r, int c) const { return m[4 * r + c]; }

    TMatrix3<Real> GetRotation() const
    {
        // Copies the upper-left block as it is; scale or shear in the matrix stays in the result.
        return TMatrix3<Real>(m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]);
    }
    TVector3<Real> GetTranslation() const { return TVector3<Real>(m[3], m[7], m[11]); }

    // The first three rows as an affine transform of a point, or of a vector.
    TVector3<Real> TransformPoint(const TVector3<Real>& p) const
    {
        // The bottom row is not read and nothing is divided by a fourth coordinate, so a
        // projective matrix gives no perspective here.
        return TVector3<Real>(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                              m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
    }
    TVector3<Real> TransformVector(const TVector3<Real>& v) const
    {
        // Leaves out m[3], m[7] and m[11]: a direction turns and scales but does not move with the
        // origin.
        return TVector3<Real>(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                              m[8] * v.x + m[9] * v.y + m[10] * v.z);
    }

    TMatrix4 operator*(const TMatrix4& b) const
    {
        TMatrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r.m[4 * i + j] = m[4 * i] * b.m[j] + m[4 * i + 1] * b.m[4 + j] + m[4 * i + 2] * b.m[8 + j] +
                                 m[4 * i + 3] * b.m[12 + j];
        return r;
    }

    TMatrix4 Transpose() const
    {
        TMatrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r.m[4 * i + j] = m[4 * j + i];
        return r;
    }

    bool operator==(const TMatrix4& o) const
    {
        for (int i = 0; i < 16; ++i)
            if (m[i] != o.m[i])
                return false;
        return true;
    }
    bool operator!=(const TMatrix4& o) const { return !(*this == o); }

    // Adjugate over the determinant; |det| <= 1e-6 counts as singular (zero matrix).
    TMatrix4 Inverse() const
    {
        // a0 to a5 are the 2x2 minors of rows 0 and 1, b0 to b5 those of rows 2 and 3. The
        // determinant and all sixteen cofactors are built from these twelve values.
        const Real a0 = m[0] * m[5] - m[1] * m[4];
        const Real a1 = m[0] * m[6] - m[2] * m[4];
        const Real a2 = m[0] * m[7] - m[3] * m[4];
        const Real a3 = m[1] * m[6] - m[2] * m[5];
        const Real a4 = m[1] * m[7] - m[3] * m[5];
        const Real a5 = m[2] * m[7] - m[3] * m[6];
        const Real b0 = m[8] * m[13] - m[9] * m[12];
        const Real b1 = m[8] * m[14] - m[10] * m[12];
        const Real b2 = m[8] * m[15] - m[11] * m[12];
        const Real b3 = m[9] * m[14] - m[10] * m[13];
        const Real b4 = m[9] * m[15] - m[11] * m[13];
        const Real b5 = m[10] * m[15] - m[11] * m[14];
        // Each minor of the upper rows meets the lower minor of the two other columns. For diag(2,
        // 2, 2, 1), a0 = 4 and b5 = 2 are the only pair that counts, so det = 8.
        const Real det = a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0;
        // The limit is absolute and so depends on scale: a uniform scale of 0.005 has a
        // determinant of 1.25e-7 and is refused although it is invertible. InverseByElimination
        // accepts such a matrix.
        if (std::fabs(det) <= Real(1e-6))
        {
            QNV_ASSERT(false);
            return Zero();
        }
        TMatrix4 r;
        // Result columns 0 and 1 use the b minors, columns 2 and 3 the a minors. In the diag(2, 2,
        // 2, 1) case this entry is 2 * 2 = 4, and the division by 8 below makes it 0.5.
        r.m[0] = m[5] * b5 - m[6] * b4 + m[7] * b3;
        r.m[1] = -m[1] * b5 + m[2] * b4 - m[3] * b3;
        r.m[2] = m[13] * a5 - m[14] * a4 + m[15] * a3;
        r.m[3] = -m[9] * a5 + m[10] * a4 - m[11] * a3;
        r.m[4] = -m[4] * b5 + m[6] * b2 - m[7] * b1;
        r.m[5] = m[0] * b5 - m[2] * b2 + m[3] * b1;
        r.m[6] = -m[12] * a5 + m[14] * a2 - m[15] * a1;
        r.m[7] = m[8] * a5 - m[10] * a2 + m[11] * a1;
        r.m[8] = m[4] * b4 - m[5] * b2 + m[7] * b0;
        r.m[9] = -m[0] * b4 + m[1] * b2 - m[3] * b0;
        r.m[10] = m[12] * a4 - m[13] * a2 + m[15] * a0;
        r.m[11] = -m[8] * a4 + m[9] * a2 - m[11] * a0;
        r.m[12] = -m[4] * b3 + m[5] * b1 - m[6] * b0;
        r.m[13] = m[0] * b3 - m[1] * b1 + m[2] * b0;
        r.m[14] = -m[12] * a3 + m[13] * a1 - m[14] * a0;
        r.m[15] = m[8] * a3 - m[9] * a1 + m[10] * a0;
        const Real invDet = Real(1) / det;
        for (Real& v : r.m)
            v *= invDet;
        return r;
    }

    // Gauss-Jordan on [M | I] with partial pivoting; only an exactly zero pivot
    // is singular (zero matrix), so nearly singular matrices still invert.
    TMatrix4 InverseByElimination() const
    {
        // The left half starts as the matrix and the right half as the identity; row operations
        // that turn the left into the identity turn the right into the inverse.
        Real a[4][8];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
            {
                a[i][j] = m[4 * i + j];
                a[i][4 + j] = i == j ? Real(1) : Real(0);
            }
        for (int c = 0; c < 4; ++c)
        {
            // Taking the largest entry in the column limits error growth and lets a matrix with a
            // zero on its diagonal, such as a permutation, still invert. The swap covers all eight
            // columns so that the right half follows.
            int best = c;
            for (int r = c + 1; r < 4; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[best][c]))
                    best = r;
            if (best != c)
                for (int j = 0; j < 8; ++j)
                    std::swap(a[c][j], a[best][j]);
            // Tested after the swap, so a zero here means that no remaining row has a usable entry
            // in this column.
            if (a[c][c] == Real(0))
            {
                QNV_ASSERT(false);
                return Zero();
            }
            for (int r = c + 1; r < 4; ++r)
            {
                const Real f = a[r][c] / a[c][c];
                if (f == Real(0))
                    continue;
                // Columns left of c are already eliminated and need no update. Zero entries are
                // skipped, which also avoids the NaN of zero times an f that overflowed to
                // infinity.
                for (int j = c; j < 8; ++j)
                    if (a[c][j] != Real(0))
                        a[r][j] -= f * a[c][j];
            }
        }
        // Runs from the last row up: by the time row c is scaled, the rows below have cleared its
        // left-half entries to the right of the pivot. What rounding leaves under the diagonal
        // does not reach the result.
        for (int c = 3; c >= 0; --c)
        {
            const Real inv = Real(1) / a[c][c];
            for (int j = 0; j < 8; ++j)
                a[c][j] *= inv;
            for (int r = 0; r < c; ++r)
            {
                const Real f = a[r][c];
                if (f == Real(0))
                    continue;
                for (int j = c; j < 8; ++j)
                    if (a[c][j] != Real(0))
                        a[r][j] -= f * a[c][j];
            }
        }
        TMatrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r.m[4 * i + j] = a[i][4 + j];
        return r;
    }
};
} // namespace math

using qnvMatrix3 = math::TMatrix3<float>;
using qnvMatrix3d = math::TMatrix3<double>;
using qnvMatrix4 = math::TMatrix4<float>;
using qnvMatrix4d = math::TMatrix4<double>;
} // namespace Ardeval
