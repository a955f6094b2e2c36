/*
 * Closes a 3D polyline by ending it with a copy of its first point, unless it already counts as
 * closed, and removes single points by iterator. Trailing points that nearly coincide with the
 * first are dropped before the copy is added, so no tiny closing segment remains. Two points are
 * needed before and after that trimming, or closing throws.
 */
#include "cadcam/qn3dPolyLine.h"
#include "cadcam/qncadcamException.h"

#include <misc/qnException.h>

namespace cadcam
{
namespace
{
// Squared distance within which two points count as the same.
template <typename T> struct qn3dCloseTolerance;
template <> struct qn3dCloseTolerance<float>
{
    static constexpr float value = 1e-12f;
};
template <> struct qn3dCloseTolerance<double>
{
    static constexpr double value = 1e-24;
};
} // namespace

template <typename T> void qn3dPolyLine<T>::Close()
{
    if (m_points.size() < 2)
        throw qncadcamException(kCantCloseThisPolyline);
    if (IsClosed())
        return;
    constexpr T tolerance2 = qn3dCloseTolerance<T>::value;
    // The limit is squared: for double, a last point 1e-13 away gives 1e-26, below 1e-24, and
    // goes.
    while ((m_points.front() - m_points.back()).GetLength2() <= tolerance2)
    {
        m_points.pop_back();
        if (m_points.size() < 2)
            throw qncadcamException(kCantCloseThisPolyline);
    }
    const point_type first = m_points.front();
    if ((first - m_points.back()).GetLength2() > tolerance2)
        m_points.push_back(first);
}

template <typename T> typename qn3dPolyLine<T>::iterator qn3dPolyLine<T>::RemovePoint(iterator position)
{
    if (position == m_points.end())
        throw misc::qnException(0, misc::qnstring(L"PolyLine::RemovePoint(). Bad Argument."));
    // Returns the position after the removed point, from which a loop can go on.
    return m_points.erase(position);
}

template void qn3dPolyLine<float>::Close();
template void qn3dPolyLine<double>::Close();
template qn3dPolyLine<float>::iterator qn3dPolyLine<float>::RemovePoint(iterator);
template qn3dPolyLine<double>::iterator qn3dPolyLine<double>::RemovePoint(iterator);
} // namespace cadcam
