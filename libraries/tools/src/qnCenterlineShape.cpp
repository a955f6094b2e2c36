#include "tools/qnCenterlineShape.h"

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
} // namespace

template <typename T>
qnCenterlineShape<T>::qnCenterlineShape(const PointPointer& firstCenter, const PointPointer& secondCenter,
                                        std::int32_t surfaceFlags)
    : m_firstCenter(firstCenter), m_secondCenter(secondCenter), m_surfaceFlags(surfaceFlags)
{
    const qnTPoint3d<T> d = m_secondCenter->GetPosition() - m_firstCenter->GetPosition();
    if (d.GetLength() <= T(1e-12))
        throw misc::qnException(0, misc::qnstring(L"center1 and center2 should be not equal"));
}

template <typename T>
const typename qnCenterlineShape<T>::box_type& qnCenterlineShape<T>::GetBoundingBox() const
{
    if (m_boxDirty)
    {
        RecomputeBoundingBox(m_box);
        m_boxDirty = false;
    }
    return m_box;
}

template <typename T>
qnTruncatedCone<T>::qnTruncatedCone(const PointPointer& firstCenter, const PointPointer& secondCenter,
                                    T firstRadius, T secondRadius, std::int32_t surfaceFlags)
    : qnCenterlineShape<T>(firstCenter, secondCenter, surfaceFlags), m_firstRadius(firstRadius),
      m_secondRadius(secondRadius)
{
}

template <typename T> T qnTruncatedCone<T>::GetHeight() const
{
    return (this->m_secondCenter->GetPosition() - this->m_firstCenter->GetPosition()).GetLength();
}

template <typename T> T qnTruncatedCone<T>::GetVolume() const
{
    const T r1 = m_firstRadius;
    const T r2 = m_secondRadius;
    return GetHeight() * (T(misc::kPi) / T(3)) * (r1 * r2 + r1 * r1 + r2 * r2);
}

template <typename T> T qnTruncatedCone<T>::GetSurfaceArea() const
{
    const T r1 = m_firstRadius;
    const T r2 = m_secondRadius;
    const std::int32_t flags = this->GetSurfaceFlags();
    T area = T(0);
    if ((flags & qnCenterlineShape<T>::FirstCap) != 0)
        area += T(misc::kPi) * r1 * r1;
    if ((flags & qnCenterlineShape<T>::SecondCap) != 0)
        area += T(misc::kPi) * r2 * r2;
    if ((flags & qnCenterlineShape<T>::LateralSurface) != 0)
    {
        const T h = GetHeight();
        const T slant = std::sqrt((r2 - r1) * (r2 - r1) + h * h);
        area += T(misc::kPi) * (r1 + r2) * slant;
    }
    return area;
}

template <typename T> void qnTruncatedCone<T>::RecomputeBoundingBox(box_type& box) const
{
    const qnTPoint3d<T>& p1 = this->m_firstCenter->GetPosition();
    const qnTPoint3d<T>& p2 = this->m_secondCenter->GetPosition();
    const qnTPoint3d<T> d = p2 - p1;
    const T h = d.GetLength();
    // A disc perpendicular to d reaches sqrt(1 - (d_k / h)^2) times its radius along axis k.
    const auto extent = [h](T dk) { return std::sqrt(std::max(T(0), h * h - dk * dk)) / h; };
    const qnTPoint3d<T> e(extent(d.x), extent(d.y), extent(d.z));
    box.SetFromPoints(p1 - e * m_firstRadius, p1 + e * m_firstRadius);
    const qnTPoint3d<T> a = p2 - e * m_secondRadius;
    const qnTPoint3d<T> b = p2 + e * m_secondRadius;
    for (const qnTPoint3d<T>& p : {a, b})
    {
        box.min.Set(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
        box.max.Set(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
    }
}

template class qnCenterlineShape<double>;
template class qnTruncatedCone<double>;
} // namespace cadcam
