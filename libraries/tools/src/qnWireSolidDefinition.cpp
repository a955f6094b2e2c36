/*
 * Describes a wire as a cylinder along z whose height may be flagged as infinite. Construction
 * accepts the flag as it is; the methods that need a finite height call CheckFinite first, so an
 * infinite wire fails only when its height or one of its boxes is asked for.
 */
#include "tools/qnWireSolidDefinition.h"

#include <cadcam/qncadcamException.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
template <typename T>
qnWireSolidDefinition<T>::qnWireSolidDefinition(T diameter, T height, int units, int infinite)
    : qnSolidDefinition<T>(static_cast<Units>(units)), m_diameter(diameter), m_height(height), m_infinite(infinite)
{
}

template <typename T> void qnWireSolidDefinition<T>::Scale(const Units&, const double& factor)
{
    m_diameter = static_cast<T>(m_diameter * factor);
    m_height = static_cast<T>(m_height * factor);
}

template <typename T> void qnWireSolidDefinition<T>::CheckFinite() const
{
    if (m_infinite != 0)
        throw qncadcamException(kCouldntHandleInfiniteWireSolidDefinition);
}

template <typename T> T qnWireSolidDefinition<T>::GetHeight() const
{
    CheckFinite();
    return m_height;
}

template <typename T> qn2dBoundingBox<T> qnWireSolidDefinition<T>::GetPlanarBoundingBox() const
{
    CheckFinite();
    // The absolute value and the min/max pair keep the corners ordered for negative input:
    // diameter 4 with height -10 gives (-2, -10) to (2, 0).
    const T r = std::fabs(m_diameter / T(2));
    return qn2dBoundingBox<T>(qnTPoint2d<T>(-r, std::min(m_height, T(0))), qnTPoint2d<T>(r, std::max(m_height, T(0))));
}

template <typename T> qn3dBoundingBox<T> qnWireSolidDefinition<T>::GetBoundingBox3d() const
{
    CheckFinite();
    const T r = std::fabs(m_diameter / T(2));
    return qn3dBoundingBox<T>(qnTPoint3d<T>(-r, -r, std::min(m_height, T(0))),
                              qnTPoint3d<T>(r, r, std::max(m_height, T(0))));
}

template class qnWireSolidDefinition<double>;
} // namespace cadcam
