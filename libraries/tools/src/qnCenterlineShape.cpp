/*
 * Computes the geometry of round bodies given by two centre points and two radii: height, volume,
 * surface area, placement and an axis-aligned box. The frustum formulas take the radii as
 * arguments and read the centres from the object. The box is cached: it is worked out on request
 * and reused until a change marks it dirty.
 */
#include "tools/qnCenterlineShape.h"

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace cadcam
{
template <typename T>
qnCenterlineShape<T>::qnCenterlineShape(const PointPointer& firstCenter, const PointPointer& secondCenter,
                                        std::int32_t surfaceFlags)
    : m_firstCenter(firstCenter), m_secondCenter(secondCenter), m_surfaceFlags(surfaceFlags)
{
    // Both pointers are dereferenced here, so neither may be null. Coincident centres give no axis
    // direction, and FrustumBoundingBox divides by this length.
    const qnTPoint3d<T> d = m_secondCenter->GetPosition() - m_firstCenter->GetPosition();
    if (d.GetLength() <= T(1e-12))
        throw misc::qnException(0, misc::qnstring(L"center1 and center2 should be not equal"));
}

template <typename T>
const typename qnCenterlineShape<T>::box_type& qnCenterlineShape<T>::GetBoundingBox() const
{
    if (m_boxDirty)
    {
        // The flag is cleared after the recomputation, so an exception there leaves the box dirty
        // and the next call tries again.
        RecomputeBoundingBox(m_box);
        m_boxDirty = false;
    }
    return m_box;
}

template <typename T>
qnTruncatedCone<T>::qnTruncatedCone(const PointPointer& firstCenter, const PointPointer& secondCenter,
                                    T firstRadius, T secondRadius, std::int32_t surfaceFlags)
    : qnFrustumShape<T, qnTruncatedCone<T>>(firstCenter, secondCenter, firstRadius, secondRadius,
                                            surfaceFlags)
{
}

template <typename T> bool qnTruncatedCone<T>::PutLargerRadiusFirst()
{
    // Equal radii return false and change nothing. Radii 2 and 5 become 5 and 2 and return true.
    if (!(this->m_firstRadius < this->m_secondRadius))
        return false;
    std::swap(this->m_firstRadius, this->m_secondRadius);
    // The centres move with their radii, so the body fills the same space while its axis direction
    // reverses.
    std::swap(this->m_firstCenter, this->m_secondCenter);
    this->MarkBoundingBoxDirty();
    return true;
}

template <typename T> qnHomogeneousMatrix<T> qnCenterlineShape<T>::GetTransformationMatrix() const
{
    return AxisPointsPlacement(m_firstCenter->GetPosition(), m_secondCenter->GetPosition());
}

template <typename T> T qnCenterlineShape<T>::GetHeight() const
{
    return (m_secondCenter->GetPosition() - m_firstCenter->GetPosition()).GetLength();
}

template <typename T> T qnCenterlineShape<T>::FrustumVolume(T r1, T r2) const
{
    // Equal radii reduce this to a cylinder, and one zero radius to a cone. Height 3 with radii 1
    // and 2 gives 7 pi.
    return GetHeight() * (T(misc::kPi) / T(3)) * (r1 * r2 + r1 * r1 + r2 * r2);
}

template <typename T> T qnCenterlineShape<T>::FrustumSurfaceArea(T r1, T r2) const
{
    const std::int32_t flags = GetSurfaceFlags();
    T area = T(0);
    if ((flags & FirstCap) != 0)
        area += T(misc::kPi) * r1 * r1;
    if ((flags & SecondCap) != 0)
        area += T(misc::kPi) * r2 * r2;
    if ((flags & LateralSurface) != 0)
    {
        const T h = GetHeight();
        // Radii 1 and 4 with height 4 give a slant of 5, hence a lateral area of 25 pi.
        const T slant = std::sqrt((r2 - r1) * (r2 - r1) + h * h);
        area += T(misc::kPi) * (r1 + r2) * slant;
    }
    return area;
}

template <typename T> void qnCenterlineShape<T>::FrustumBoundingBox(box_type& box, T r1, T r2) const
{
    const qnTPoint3d<T>& p1 = m_firstCenter->GetPosition();
    const qnTPoint3d<T>& p2 = m_secondCenter->GetPosition();
    const qnTPoint3d<T> d = p2 - p1;
    const T h = d.GetLength();
    // A disc perpendicular to d reaches sqrt(1 - (d_k / h)^2) times its radius along axis k.
    const auto extent = [h](T dk) { return std::sqrt(std::max(T(0), h * h - dk * dk)) / h; };
    // For d = (0, 0, 5) the extents are 1, 1 and 0, so the discs add nothing along z. The clamp in
    // the lambda keeps rounding from putting a negative number under the root.
    const qnTPoint3d<T> e(extent(d.x), extent(d.y), extent(d.z));
    box.SetFromPoints(p1 - e * r1, p1 + e * r1);
    box.AddPoint(p2 - e * r2);
    box.AddPoint(p2 + e * r2);
}

// The member templates are defined in this source file, so another scalar type needs its own
// instantiation here.
template class qnCenterlineShape<double>;
template class qnTruncatedCone<double>;
} // namespace cadcam
