/*
 * Provides the matrix arithmetic for placing tool parts: transforming points, multiplying,
 * building rotations and placements, comparing, inverting and deriving normal matrices. Matrices
 * act on column vectors, with the translation in column 3. The float and double overloads for
 * point transforms and for rotations between directions share templates in the anonymous
 * namespace. Inversion rests on the determinant, which expands into 3x3 minors, and
 * GetNormalMatrix rests on inversion. Angles passed to the public rotation builders are in
 * degrees.
 */
#include "tools/qnHomogeneousMatrix.h"

#include <cadcam/qncadcamException.h>

#include <misc/qnmiscException.h>

#include <cmath>
#include <misc/qnConstants.h>

namespace cadcam
{
namespace
{

template <typename T> struct RotationTolerances;
template <> struct RotationTolerances<float>
{
    static constexpr float parallel = 1e-6f;
    // Float dot products beyond 1 give the limit angle straight away.
    static constexpr float beyond = 0.0f;
};
template <> struct RotationTolerances<double>
{
    static constexpr double parallel = 1e-12;
    static constexpr double beyond = 1e-12;
};

template <typename T> void Normalize(qnTPoint3d<T>& v)
{
    if (v.x == T(0) && v.y == T(0) && v.z == T(0))
        throw qncadcamException(kCantNormalizeNullVector);
    v.Normalize();
}

template <typename T> bool IsZero(const qnTPoint3d<T>& v)
{
    return v.x == T(0) && v.y == T(0) && v.z == T(0);
}

// A direction gets w = 0, which drops the translation, and skips the division by the bottom row's
// result. A point gets w = 1 and is divided by that result unless it is exactly 1, so affine
// matrices cost no division.
template <typename T> void Transform(qnTPoint3d<T>& point, const qnHomogeneousMatrix<T>& m, bool isDirection)
{
    const T w = isDirection ? T(0) : T(1);
    const qnTPoint3d<T> p = point;
    T x = m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3) * w;
    T y = m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3) * w;
    T z = m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3) * w;
    if (!isDirection)
    {
        const T w2 = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
        if (w2 != T(1))
        {
            x /= w2;
            y /= w2;
            z /= w2;
        }
    }
    point.Set(x, y, z);
}

template <typename T> void Multiply3(const qnMatrix3x3<T>& a, const qnMatrix3x3<T>& b, qnMatrix3x3<T>& c)
{
    // Building the product in a local matrix lets c be the same object as a or b; the two-argument
    // MultiplyMatrices passes a as its own result.
    qnMatrix3x3<T> r = qnMatrix3x3<T>::Identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            T sum = T(0);
            for (int k = 0; k < 3; ++k)
                sum += a(i, k) * b(k, j);
            r(i, j) = sum;
        }
    c = r;
}

// Returns the rotation that carries source onto target, plus the translation. Both directions must
// be unit length, because their dot product d is used directly as the cosine of the angle. For
// source (1, 0, 0) and target (0, 1, 0), d is 0, the axis is (0, 0, 1) and the angle is 90
// degrees.
template <typename T>
qnHomogeneousMatrix<T> Rotation(const qnTPoint3d<T>& target, const qnTPoint3d<T>& source,
                                const qnTPoint3d<T>& translation)
{
    const T tolerance = RotationTolerances<T>::parallel;
    const T d = target.Dot(source);
    const bool parallel = std::fabs(d - T(1)) <= tolerance || std::fabs(d + T(1)) <= tolerance;
    qnTPoint3d<T> axis;
    if (!parallel)
    {
        axis = source.Cross(target);
    }
    else
    {
        // The cross product vanishes for parallel directions, so a perpendicular axis is made from
        // target alone. The formula gives zero when the three components are equal, hence the
        // second choice. For target (0, 0, 1) the axis is (1, 0, 0), about which a half turn takes
        // (0, 0, -1) to target.
        qnTPoint3d<T> t = target;
        Normalize(t);
        const T m = t.x, u = t.y, o = t.z;
        axis = qnTPoint3d<T>(o * o - u * m, m * m - o * u, u * u - o * m);
        if (IsZero(axis))
            axis = qnTPoint3d<T>(o, T(0), -m);
    }
    Normalize(axis);

    const T beyond = RotationTolerances<T>::beyond;
    T angle;
    // Rounding can push d slightly past 1 or -1, where acos returns NaN; these two branches catch
    // that before acos is reached.
    if (d > T(1) + beyond || std::fabs(d - T(1)) <= T(1e-10))
        angle = T(0);
    else if (d < T(-1) - beyond || std::fabs(d + T(1)) <= T(1e-10))
        angle = static_cast<T>(misc::kPi);
    else
        angle = std::acos(d);

    // R = I + sin K + (1 - cos) K K, K the cross-product matrix of the axis.
    const T s = std::sin(angle);
    const T c = T(1) - std::cos(angle);
    const T kx = axis.x, ky = axis.y, kz = axis.z;
    const T k[9] = {T(0), -kz, ky, kz, T(0), -kx, -ky, kx, T(0)};
    qnHomogeneousMatrix<T> r = qnHomogeneousMatrix<T>::Identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            T kk = T(0);
            for (int l = 0; l < 3; ++l)
                kk += k[i * 3 + l] * k[l * 3 + j];
            r(i, j) = (i == j ? T(1) : T(0)) + s * k[i * 3 + j] + c * kk;
        }
    r(0, 3) = translation.x;
    r(1, 3) = translation.y;
    r(2, 3) = translation.z;
    return r;
}
} // namespace

void TransformPointByMatrix(qnTPoint3d<float>& point, const qnHomogeneousMatrix<float>& matrix,
                            bool isDirection)
{
    Transform(point, matrix, isDirection);
}

void TransformPointByMatrix(qnTPoint3d<double>& point, const qnHomogeneousMatrix<double>& matrix,
                            bool isDirection)
{
    Transform(point, matrix, isDirection);
}

void RotatePoint(qnTPoint3d<float>& point, const qnMatrix3x3<float>& m)
{
    const qnTPoint3d<float> p = point;
    point.Set(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z, m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z,
              m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z);
}

void MultiplyMatrices(const qnMatrix3x3<float>& a, const qnMatrix3x3<float>& b, qnMatrix3x3<float>& c)
{
    Multiply3(a, b, c);
}

void MultiplyMatrices(const qnMatrix3x3<double>& a, const qnMatrix3x3<double>& b, qnMatrix3x3<double>& c)
{
    Multiply3(a, b, c);
}

void MultiplyMatrices(qnMatrix3x3<double>& a, const qnMatrix3x3<double>& b)
{
    Multiply3(a, b, a);
}

void MultiplyMatrices(const qnHomogeneousMatrix<double>& a, const qnHomogeneousMatrix<double>& b,
                      qnHomogeneousMatrix<double>& c)
{
    c = a * b;
}

void ScaleMatrix(qnMatrix3x3<float>& matrix, float factor)
{
    for (float& value : matrix.m)
        value *= factor;
}

// The bottom row is scaled too, so a non-zero factor cancels for points in TransformPointByMatrix,
// while directions grow by it.
void ScaleMatrix(qnHomogeneousMatrix<double>& matrix, double factor)
{
    for (double& value : matrix.m)
        value *= factor;
}

// Counter-clockwise for positive degrees: 90 takes (1, 0, 0) to (0, 1, 0).
qnMatrix3x3<double> RotationAboutZ(double angle)
{
    const double a = angle * misc::kDegToRad;
    qnMatrix3x3<double> r = qnMatrix3x3<double>::Identity();
    r(0, 0) = std::cos(a);
    r(0, 1) = -std::sin(a);
    r(1, 0) = std::sin(a);
    r(1, 1) = std::cos(a);
    return r;
}

// Expects a unit axis and writes only the upper-left 3x3 block, so a translation already in m is
// kept. The overload below starts from identity for that reason.
void AxisAngleRotation(const qnTPoint3d<double>& axis, double angle, qnHomogeneousMatrix<double>& m)
{
    const double a = angle * misc::kDegToRad;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double t = 1.0 - c;
    const double e1 = axis.x, e2 = axis.y, e3 = axis.z;
    m(0, 0) = e1 * e1 * t + c;
    m(0, 1) = e1 * e2 * t - s * e3;
    m(0, 2) = e1 * e3 * t + s * e2;
    m(1, 0) = e2 * e1 * t + s * e3;
    m(1, 1) = e2 * e2 * t + c;
    m(1, 2) = e2 * e3 * t - s * e1;
    m(2, 0) = e1 * e3 * t - s * e2;
    m(2, 1) = e2 * e3 * t + s * e1;
    m(2, 2) = e3 * e3 * t + c;
}

qnHomogeneousMatrix<double> AxisAngleRotation(const qnTPoint3d<double>& axis, double angle)
{
    qnHomogeneousMatrix<double> m = qnHomogeneousMatrix<double>::Identity();
    AxisAngleRotation(axis, angle, m);
    return m;
}

qnHomogeneousMatrix<double> TranslationMatrix(const qnTPoint3d<double>& translation)
{
    qnHomogeneousMatrix<double> m = qnHomogeneousMatrix<double>::Identity();
    SetTranslation(m, translation);
    return m;
}

qnTPoint3d<double> GetTranslation(const qnHomogeneousMatrix<double>& m)
{
    return m.GetTranslation();
}

void SetTranslation(qnHomogeneousMatrix<double>& m, const qnTPoint3d<double>& translation)
{
    m.SetTranslation(translation);
}

// Puts the origin midway between the points, with local y running from first to second. Points (0,
// 0, 0) and (0, 0, 10) give origin (0, 0, 5) and y axis (0, 0, 1). Coincident points make
// Normalize throw.
qnHomogeneousMatrix<double> AxisPointsPlacement(const qnTPoint3d<double>& first,
                                                const qnTPoint3d<double>& second)
{
    const qnTPoint3d<double> centre = (first + second) * 0.5;
    qnTPoint3d<double> a = second - first;
    Normalize(a);
    const qnTPoint3d<double> x(1.0, 0.0, 0.0);
    const qnTPoint3d<double> y(0.0, 1.0, 0.0);
    qnTPoint3d<double> u = x.Cross(a);
    qnTPoint3d<double> w;
    // x cross a is zero when a lies along x; then the y axis serves as the helper instead. Both
    // branches give u cross a = w, so the columns form a right-handed frame.
    if (u.GetLength() != 0.0)
    {
        Normalize(u);
        w = u.Cross(a);
        Normalize(w);
    }
    else
    {
        w = a.Cross(y);
        Normalize(w);
        u = a.Cross(w);
        Normalize(u);
    }
    qnHomogeneousMatrix<double> m;
    for (int r = 0; r < 3; ++r)
    {
        m(r, 0) = u[r];
        m(r, 1) = a[r];
        m(r, 2) = w[r];
        m(r, 3) = centre[r];
    }
    return m;
}

qnHomogeneousMatrix<float> RotationBetweenDirections(const qnTPoint3d<float>& target,
                                                     const qnTPoint3d<float>& source,
                                                     const qnTPoint3d<float>& translation)
{
    return Rotation(target, source, translation);
}

qnHomogeneousMatrix<double> RotationBetweenDirections(const qnTPoint3d<double>& target,
                                                      const qnTPoint3d<double>& source,
                                                      const qnTPoint3d<double>& translation)
{
    return Rotation(target, source, translation);
}

bool DiffersFrom(const qnHomogeneousMatrix<double>& a, const qnHomogeneousMatrix<double>& b)
{
    for (int i = 0; i < 12; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > 1e-6)
            return true;
    return false;
}

// Rows must be orthonormal to within 1e-5, and the first three bottom entries near zero. A mirror
// passes too, as row products do not reveal handedness.
bool IsIsometric(const qnHomogeneousMatrix<double>& m)
{
    for (int j = 0; j < 3; ++j)
        if (std::fabs(m(3, j)) > 1e-12)
            return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            double product = 0.0;
            for (int k = 0; k < 3; ++k)
                product += m(i, k) * m(j, k);
            if (std::fabs(product - (i == j ? 1.0 : 0.0)) > 1e-5)
                return false;
        }
    return true;
}

// row and column must lie in 0..3: that leaves exactly nine entries, which fill minor.m.
qnMatrix3x3<double> MatrixMinor4x4(const qnHomogeneousMatrix<double>& matrix, int row, int column)
{
    qnMatrix3x3<double> minor{};
    int target = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (i == row)
            continue;
        for (int j = 0; j < 4; ++j)
            if (j != column)
                minor.m[target++] = matrix(i, j);
    }
    return minor;
}

namespace
{
double SarrusDeterminant(const qnMatrix3x3<double>& a)
{
    return a(0, 0) * a(1, 1) * a(2, 2) + a(0, 1) * a(1, 2) * a(2, 0) + a(0, 2) * a(1, 0) * a(2, 1) -
           a(0, 2) * a(1, 1) * a(2, 0) - a(0, 0) * a(1, 2) * a(2, 1) - a(0, 1) * a(1, 0) * a(2, 2);
}
} // namespace

// Expands along row 0 with signs +, -, +, -. For diag(2, 3, 4, 1) just j = 0 counts: 2 * 12 = 24.
double MatrixDeterminant4x4(const qnHomogeneousMatrix<double>& matrix)
{
    double determinant = 0.0;
    for (int j = 0; j < 4; ++j)
    {
        const double term = matrix(0, j) * SarrusDeterminant(MatrixMinor4x4(matrix, 0, j));
        determinant += (j % 2 == 0) ? term : -term;
    }
    return determinant;
}

qnHomogeneousMatrix<double> InvertMatrix4x4(const qnHomogeneousMatrix<double>& matrix)
{
    const double determinant = MatrixDeterminant4x4(matrix);
    // The test is for exactly zero, so a nearly singular matrix is still inverted.
    if (determinant == 0.0)
        throw misc::qnMathException(
            misc::qnstring(L"Can compute inverse only for nonsingular matrices (det != 0)"),
            misc::qnMathException::SingularMatrix);
    qnHomogeneousMatrix<double> inverse{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            // The minor is taken at (j, i), not (i, j), because the inverse is the transposed
            // cofactor matrix over the determinant.
            const double cofactor = SarrusDeterminant(MatrixMinor4x4(matrix, j, i));
            inverse(i, j) = ((i + j) % 2 == 0 ? cofactor : -cofactor) / determinant;
        }
    return inverse;
}

// Inverse transpose of the linear part, which keeps normals perpendicular to surfaces under uneven
// scaling: scale (2, 1, 1) gives (0.5, 1, 1). Transformed normals are not unit length in general.
// A singular linear part throws from InvertMatrix4x4.
qnHomogeneousMatrix<double> GetNormalMatrix(const qnHomogeneousMatrix<double>& matrix)
{
    qnHomogeneousMatrix<double> linear = matrix;
    for (int i = 0; i < 3; ++i)
    {
        linear(i, 3) = 0.0;
        linear(3, i) = 0.0;
    }
    linear(3, 3) = 1.0;
    const qnHomogeneousMatrix<double> inverse = InvertMatrix4x4(linear);
    qnHomogeneousMatrix<double> transposed{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            transposed(i, j) = inverse(j, i);
    return transposed;
}
} // namespace cadcam
