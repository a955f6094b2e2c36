#pragma once
// Placement matrices of tool parts and small rotation helpers. Matrices are
// row-major; a 4x4 matrix has its linear part in the upper-left 3x3 block and
// its translation in the fourth column, and transforms column vectors.
// Angles given to the helpers are in degrees.
#include <cadcam/qnTPoint.h>

#include <cmath>

namespace cadcam
{
// The placement matrix of the collision objects as well: identity unless
// all sixteen entries are given, rows 0 to 2 hold the rotation and the
// translation, row 3 is (0, 0, 0, 1) for a placement.
template <typename T> struct qnHomogeneousMatrix
{
    T m[16] = {T(1), T(0), T(0), T(0), T(0), T(1), T(0), T(0),
               T(0), T(0), T(1), T(0), T(0), T(0), T(0), T(1)};

    T& operator()(int row, int column) { return m[row * 4 + column]; }
    T operator()(int row, int column) const { return m[row * 4 + column]; }
    static qnHomogeneousMatrix Identity() { return qnHomogeneousMatrix(); }

    // Row by column: (A * B)(r, c) = sum over k of A(r, k) B(k, c).
    qnHomogeneousMatrix operator*(const qnHomogeneousMatrix& other) const
    {
        qnHomogeneousMatrix product;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                T sum = T(0);
                for (int k = 0; k < 4; ++k)
                    sum += (*this)(r, k) * other(k, c);
                product(r, c) = sum;
            }
        return product;
    }
    // Through the determinant and the 3x3 cofactors (InvertMatrix4x4); a zero
    // determinant throws misc::qnMathException of kind 7.
    qnHomogeneousMatrix Inverse() const;
    // The linear blocks more than 1e-6 apart in any entry: both compared with
    // the translation cleared and the last row (0, 0, 0, 1).
    bool HasDifferentRotation(const qnHomogeneousMatrix& other) const
    {
        const auto linear = [](qnHomogeneousMatrix x)
        {
            x.SetTranslation(qnTPoint3d<T>(T(0), T(0), T(0)));
            for (int c = 0; c < 4; ++c)
                x(3, c) = c == 3 ? T(1) : T(0);
            return x;
        };
        const qnHomogeneousMatrix a = linear(*this);
        const qnHomogeneousMatrix b = linear(other);
        for (int i = 0; i < 16; ++i)
            if (std::fabs(a.m[i] - b.m[i]) > T(1e-6))
                return true;
        return false;
    }
    // Elements 3, 7 and 11.
    qnTPoint3d<T> GetTranslation() const { return qnTPoint3d<T>(m[3], m[7], m[11]); }
    void SetTranslation(const qnTPoint3d<T>& translation)
    {
        m[3] = translation.x;
        m[7] = translation.y;
        m[11] = translation.z;
    }
};

template <typename T> struct qnMatrix3x3
{
    T m[9];

    T& operator()(int row, int column) { return m[row * 3 + column]; }
    T operator()(int row, int column) const { return m[row * 3 + column]; }
    static qnMatrix3x3 Identity()
    {
        return qnMatrix3x3{{T(1), T(0), T(0), T(0), T(1), T(0), T(0), T(0), T(1)}};
    }
};

// In place. A direction ignores the translation; a point is divided by the
// fourth row's result unless that is exactly 1.
void TransformPointByMatrix(qnTPoint3d<float>& point, const qnHomogeneousMatrix<float>& matrix,
                            bool isDirection);
void TransformPointByMatrix(qnTPoint3d<double>& point, const qnHomogeneousMatrix<double>& matrix,
                            bool isDirection);

// point = matrix * point.
void RotatePoint(qnTPoint3d<float>& point, const qnMatrix3x3<float>& matrix);

// c = a * b.
void MultiplyMatrices(const qnMatrix3x3<float>& a, const qnMatrix3x3<float>& b, qnMatrix3x3<float>& c);
void MultiplyMatrices(const qnMatrix3x3<double>& a, const qnMatrix3x3<double>& b, qnMatrix3x3<double>& c);
void MultiplyMatrices(const qnHomogeneousMatrix<double>& a, const qnHomogeneousMatrix<double>& b,
                      qnHomogeneousMatrix<double>& c);
// a = a * b.
void MultiplyMatrices(qnMatrix3x3<double>& a, const qnMatrix3x3<double>& b);

// Every entry, the bottom-right one included.
void ScaleMatrix(qnMatrix3x3<float>& matrix, float factor);
void ScaleMatrix(qnHomogeneousMatrix<double>& matrix, double factor);

qnMatrix3x3<double> RotationAboutZ(double angle);
// A right-handed rotation about a unit axis; the first form sets only the
// linear block of the matrix, the second gives a matrix without translation.
void AxisAngleRotation(const qnTPoint3d<double>& axis, double angle, qnHomogeneousMatrix<double>& matrix);
qnHomogeneousMatrix<double> AxisAngleRotation(const qnTPoint3d<double>& axis, double angle);

qnHomogeneousMatrix<double> TranslationMatrix(const qnTPoint3d<double>& translation);
qnTPoint3d<double> GetTranslation(const qnHomogeneousMatrix<double>& matrix);
void SetTranslation(qnHomogeneousMatrix<double>& matrix, const qnTPoint3d<double>& translation);

// The rotation carrying the source direction onto the target, followed by
// the translation; opposite directions turn half-way about a perpendicular
// axis. A null direction throws qncadcamException 2189.
qnHomogeneousMatrix<float> RotationBetweenDirections(const qnTPoint3d<float>& target,
                                                     const qnTPoint3d<float>& source,
                                                     const qnTPoint3d<float>& translation);
qnHomogeneousMatrix<double> RotationBetweenDirections(const qnTPoint3d<double>& target,
                                                      const qnTPoint3d<double>& source,
                                                      const qnTPoint3d<double>& translation);

// The 3x3 matrix left when the row and the column are struck out.
qnMatrix3x3<double> MatrixMinor4x4(const qnHomogeneousMatrix<double>& matrix, int row, int column);
// Expansion along row 0, each minor by the rule of Sarrus.
double MatrixDeterminant4x4(const qnHomogeneousMatrix<double>& matrix);
// The adjugate over the determinant. An exactly zero determinant throws
// misc::qnMathException (singular matrix); a NaN determinant is not refused.
qnHomogeneousMatrix<double> InvertMatrix4x4(const qnHomogeneousMatrix<double>& matrix);
// The inverse transpose of the linear block, which carries normals: the
// translation and the bottom row are cleared before the inversion.
qnHomogeneousMatrix<double> GetNormalMatrix(const qnHomogeneousMatrix<double>& matrix);

template <> inline qnHomogeneousMatrix<double> qnHomogeneousMatrix<double>::Inverse() const
{
    return InvertMatrix4x4(*this);
}

// The frame of a shape of revolution between two axis points: its local y
// axis runs from the first point to the second (columns u, a, w with
// a = second - first normalised, u = normalised X x a, w = normalised u x a,
// or for a along X w = normalised a x Y, u = normalised a x w) and its origin
// sits at the midpoint. Coinciding points throw qncadcamException 2189.
qnHomogeneousMatrix<double> AxisPointsPlacement(const qnTPoint3d<double>& first,
                                                const qnTPoint3d<double>& second);

// Any entry of the first three rows more than 1e-6 apart.
bool DiffersFrom(const qnHomogeneousMatrix<double>& a, const qnHomogeneousMatrix<double>& b);
// A rigid motion: fourth row starting with three zeros (1e-12) and an
// orthonormal linear block (R R^T within 1e-5 of the identity).
bool IsIsometric(const qnHomogeneousMatrix<double>& matrix);
} // namespace cadcam
