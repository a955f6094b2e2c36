#pragma once
// Placement matrices of tool parts and small rotation helpers. Matrices are
// row-major; a 4x4 matrix has its linear part in the upper-left 3x3 block and
// its translation in the fourth column, and transforms column vectors.
// Angles given to the helpers are in degrees.
#include <cadcam/qnTPoint.h>

namespace cadcam
{
template <typename T> struct qnHomogeneousMatrix
{
    T m[16];

    T& operator()(int row, int column) { return m[row * 4 + column]; }
    T operator()(int row, int column) const { return m[row * 4 + column]; }
    static qnHomogeneousMatrix Identity()
    {
        return qnHomogeneousMatrix{
            {T(1), T(0), T(0), T(0), T(0), T(1), T(0), T(0), T(0), T(0), T(1), T(0), T(0), T(0), T(0), T(1)}};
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

// Any entry of the first three rows more than 1e-6 apart.
bool DiffersFrom(const qnHomogeneousMatrix<double>& a, const qnHomogeneousMatrix<double>& b);
// A rigid motion: fourth row starting with three zeros (1e-12) and an
// orthonormal linear block (R R^T within 1e-5 of the identity).
bool IsIsometric(const qnHomogeneousMatrix<double>& matrix);
} // namespace cadcam
