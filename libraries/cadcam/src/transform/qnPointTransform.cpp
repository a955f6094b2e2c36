/*
 * Applies a 4x4 matrix, stored row by row, to a 3D point taken as a column, with one template
 * serving float and double.
 */
#include "cadcam/qnPointTransform.h"

namespace cadcam
{
namespace
{
template <typename T> qnTPoint3d<T> Transform(const T (&m)[16], const qnTPoint3d<T>& p)
{
    T x = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
    T y = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
    T z = m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11];
    const T w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
    // An affine matrix gives w of 1 and skips this; with w = 2, (2, 4, 6) becomes (1, 2, 3).
    if (w != T(1))
    {
        x /= w;
        y /= w;
        z /= w;
    }
    return qnTPoint3d<T>(x, y, z);
}
} // namespace

qnTPoint3d<float> TransformPoint(const float (&matrix)[16], const qnTPoint3d<float>& point)
{
    return Transform(matrix, point);
}

qnTPoint3d<double> TransformPoint(const double (&matrix)[16], const qnTPoint3d<double>& point)
{
    return Transform(matrix, point);
}
} // namespace cadcam
