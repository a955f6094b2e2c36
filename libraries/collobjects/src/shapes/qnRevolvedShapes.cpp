/*
 * Checks the dimensions of round shapes and gives the torus and sphere their closed-form measures
 * and boxes. Cylinder and cone are both passed on as frustums, with equal radii or with a second
 * radius of zero. The torus is defined by two points on its axis: their midpoint is the centre and
 * half their distance is the tube radius. Torus and sphere rebuild m_box on each GetBoundingBox
 * call, so the result follows the current point positions, and a reference returned earlier shows
 * the new values.
 */
#include "collobjects/shapes/qnRevolvedShapes.h"

#include "ShapeChecks.h"

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
} // namespace

template <typename T>
qnCylinder<T>::qnCylinder(const PointPointer& firstCenter, const PointPointer& secondCenter, T radius,
                          std::int32_t surfaceFlags)
    : qnFrustumShape<T, qnCylinder<T>>(firstCenter, secondCenter,
                                       CheckedDimension(radius, L"cylinder radius"), radius, surfaceFlags)
{
}

template <typename T>
qnCone<T>::qnCone(const PointPointer& baseCenter, const PointPointer& apex, T radius,
                  std::int32_t surfaceFlags)
    : qnFrustumShape<T, qnCone<T>>(baseCenter, apex, CheckedDimension(radius, L"cone radius"), T(0),
                                   surfaceFlags)
{
}

template <typename T>
qnTorus<T>::qnTorus(const PointPointer& firstPoint, const PointPointer& secondPoint, T ringRadius)
    : m_firstPoint(firstPoint), m_secondPoint(secondPoint),
      m_ringRadius(CheckedDimension(ringRadius, L"ring radius"))
{
    // The tube radius is half the distance, so this asks for points more than 1e-12 apart. Closer
    // points would leave the axis without a usable direction.
    if (GetTubeRadius() <= T(0.5e-12))
        throw misc::qnException(0, misc::qnstring(L"center1 and center2 should be not equal"));
}

template <typename T> T qnTorus<T>::GetTubeRadius() const
{
    // Points (1, 1, 1) and (1, 1.6, 1.8) differ by (0, 0.6, 0.8), of length 1, so the tube radius
    // is 0.5.
    return T(0.5) * (m_secondPoint->GetPosition() - m_firstPoint->GetPosition()).GetLength();
}

template <typename T> T qnTorus<T>::GetVolume() const
{
    const T r = GetTubeRadius();
    // Tube cross-section pi r^2 times the path of its centre, 2 pi R. R = 3 and r = 0.5 give about
    // 14.8.
    return T(2) * T(kPi) * T(kPi) * m_ringRadius * r * r;
}

template <typename T> T qnTorus<T>::GetSurfaceArea() const
{
    // Tube circumference 2 pi r times the same path 2 pi R.
    return T(4) * T(kPi) * T(kPi) * m_ringRadius * GetTubeRadius();
}

template <typename T> const typename qnTorus<T>::box_type& qnTorus<T>::GetBoundingBox() const
{
    const qnTPoint3d<T>& p1 = m_firstPoint->GetPosition();
    const qnTPoint3d<T>& p2 = m_secondPoint->GetPosition();
    const qnTPoint3d<T> centre = (p1 + p2) * T(0.5);
    qnTPoint3d<T> a = p2 - p1;
    a.Normalize();
    // The ring circle reaches sqrt(1 - a_k^2) times its radius along axis k; the tube adds its radius.
    const T r = GetTubeRadius();
    // Rounding can leave a_k slightly above 1, and max keeps the root from becoming NaN. With the
    // axis along z, R = 3 and r = 0.5, the extents are 3.5, 3.5 and 0.5.
    const auto extent = [&](T ak) { return m_ringRadius * std::sqrt(std::max(T(0), T(1) - ak * ak)) + r; };
    const qnTPoint3d<T> e(extent(a.x), extent(a.y), extent(a.z));
    m_box.SetFromPoints(centre - e, centre + e);
    return m_box;
}

template <typename T> qnHomogeneousMatrix<T> qnTorus<T>::GetTransformationMatrix() const
{
    return AxisPointsPlacement(m_firstPoint->GetPosition(), m_secondPoint->GetPosition());
}

template <typename T>
qnSphere<T>::qnSphere(const PointPointer& center, T radius)
    : m_center(center), m_radius(CheckedDimension(radius, L"sphere radius"))
{
}

template <typename T> const typename qnSphere<T>::box_type& qnSphere<T>::GetBoundingBox() const
{
    const qnTPoint3d<T>& c = m_center->GetPosition();
    const qnTPoint3d<T> e(m_radius, m_radius, m_radius);
    m_box.SetFromPoints(c - e, c + e);
    return m_box;
}

template <typename T> T qnSphere<T>::GetVolume() const
{
    return T(4) / T(3) * T(kPi) * m_radius * m_radius * m_radius;
}

template <typename T> T qnSphere<T>::GetSurfaceArea() const
{
    return T(4) * T(kPi) * m_radius * m_radius;
}

template class qnCylinder<double>;
template class qnCone<double>;
template class qnTorus<double>;
template class qnSphere<double>;
} // namespace cadcam
