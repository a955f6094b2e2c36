/*
 * Works out the corners of a box turned about an axis through its centre, with the angle in
 * degrees. The bounding box and the placement matrix are both built from GetCorner, so the turning
 * rule lives in one place. The bounding box is kept after the first request, while the matrix is
 * computed on each call.
 */
#include "collobjects/shapes/qnBox.h"

#include "ShapeChecks.h"

#include <misc/qnFastTrig.h>

namespace cadcam
{
namespace
{
// Where the offset of a corner from the centre is left unturned.
constexpr double kNoTurn = 1e-12;
constexpr double kDegToRad = 0.017453292519943295;
} // namespace

template <typename T>
qnBox<T>::qnBox(const PointPointer& center, T sizeX, T sizeY, T sizeZ, const PointPointer& axis, T angle)
    : m_center(center), m_sizeX(CheckedDimension(sizeX, L"box size")),
      m_sizeY(CheckedDimension(sizeY, L"box size")), m_sizeZ(CheckedDimension(sizeZ, L"box size")),
      m_axis(axis), m_angle(angle)
{
}

template <typename T> typename qnBox<T>::PointPointer qnBox<T>::GetCorner(int a, int b, int c) const
{
    const qnTPoint3d<T>& centre = m_center->GetPosition();
    // Each index is 0 or 1 and picks the negative or positive half: for a size of 4 the offset is
    // -2 or 2.
    const qnTPoint3d<T> v((T(a) - T(0.5)) * m_sizeX, (T(b) - T(0.5)) * m_sizeY, (T(c) - T(0.5)) * m_sizeZ);
    const T t = m_angle * T(kDegToRad);
    qnTPoint3d<T> n = m_axis->GetPosition();
    n.Normalize();
    // v turned by t about n: the part along n stays, the rest turns in its plane.
    const qnTPoint3d<T> p = n * v.Dot(n);
    const qnTPoint3d<T> q = v - p;
    const qnTPoint3d<T> w = n.Cross(q);
    const T cosine = misc::FastCos(t);
    const qnTPoint3d<T> turnedQ = q * cosine;
    const qnTPoint3d<T> turnedW = w * misc::FastSin(t);
    // Without a sine part a positive cosine is no turn; a half turn still is one.
    const bool turned = turnedW.GetLength() > T(kNoTurn) || cosine < T(0);
    // The unturned branch adds v itself, not p + q, so splitting v brings no rounding into the
    // corners of an unrotated box.
    const qnTPoint3d<T> corner = turned ? centre + p + turnedQ + turnedW : centre + v;
    return PointPointer(new qn3dPoint<T>(corner));
}

template <typename T> const typename qnBox<T>::box_type& qnBox<T>::GetBoundingBox() const
{
    if (m_dirty)
    {
        // Two corners seed the box; the loop adds the other six, three index pairs with two values
        // of c each.
        m_box.SetFromPoints(GetCorner(0, 0, 1)->GetPosition(), GetCorner(0, 0, 0)->GetPosition());
        const int rest[3][2] = {{0, 1}, {1, 0}, {1, 1}};
        for (const auto& ab : rest)
            for (int c = 1; c >= 0; --c)
                m_box.AddPoint(GetCorner(ab[0], ab[1], c)->GetPosition());
        m_dirty = false;
    }
    return m_box;
}

template <typename T> qnHomogeneousMatrix<T> qnBox<T>::GetTransformationMatrix() const
{
    // A zero size would give an edge of no length, which has no direction to normalize. Edge
    // directions don't depend on the sizes, so a unit box with the same axis and angle gives the
    // same matrix.
    if (m_sizeX == T(0) || m_sizeY == T(0) || m_sizeZ == T(0))
        return qnBox(m_center, T(1), T(1), T(1), m_axis, m_angle).GetTransformationMatrix();
    const qnTPoint3d<T> c0 = GetCorner(0, 0, 0)->GetPosition();
    qnTPoint3d<T> edges[3] = {GetCorner(1, 0, 0)->GetPosition() - c0, GetCorner(0, 1, 0)->GetPosition() - c0,
                              GetCorner(0, 0, 1)->GetPosition() - c0};
    qnHomogeneousMatrix<T> m;
    for (int column = 0; column < 3; ++column)
    {
        // Normalizing takes the sizes out, so the columns hold directions alone.
        edges[column].Normalize();
        for (int row = 0; row < 3; ++row)
            m(row, column) = edges[column][row];
    }
    m.SetTranslation(m_center->GetPosition());
    return m;
}

template class qnBox<double>;
} // namespace cadcam
