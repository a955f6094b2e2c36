#include "cadcam/qn3dLine.h"
#include "cadcam/qn3dPoint.h"
#include "cadcam/qn3dPolyLine.h"
#include "cadcam/qncadcamException.h"

#include <misc/qnDebugWindow.h>

#include <algorithm>

namespace cadcam
{
namespace
{
template <typename T> misc::DebugWindowPoint ToDebugPoint(const qnTPoint3d<T>& p)
{
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}
} // namespace

template <typename T> void qn3dLine<T>::DebugDraw() const
{
    auto* points = new std::vector<misc::DebugWindowPoint>{ToDebugPoint(m_start), ToDebugPoint(m_end)};
    // The channel takes the sequence over.
    misc::SendPointsToDebugWindow(points, 1);
}

template <typename T> void qn3dPoint<T>::DebugDraw() const
{
    misc::SendPointToDebugWindow(static_cast<float>(m_position.x), static_cast<float>(m_position.y),
                                 static_cast<float>(m_position.z));
}

template <typename T> bool qn3dPolyLine<T>::IsClosed() const
{
    if (m_points.empty())
        throw qncadcamException(kEmptyContourCantBeCheckedForCloseness);
    return m_points.front() == m_points.back();
}

template <typename T> const typename qn3dPolyLine<T>::box_type& qn3dPolyLine<T>::GetBoundingBox() const
{
    m_box.SetEmpty();
    for (const point_type& p : m_points)
        m_box.AddPoint(p);
    return m_box;
}

template <typename T> const typename qn3dPolyLine<T>::point_type& qn3dPolyLine<T>::GetStartPoint() const
{
    if (m_points.empty())
        throw qncadcamException(kEmptyPolylineDoesntHaveStartEndPoints);
    return m_points.front();
}

template <typename T> const typename qn3dPolyLine<T>::point_type& qn3dPolyLine<T>::GetEndPoint() const
{
    if (m_points.empty())
        throw qncadcamException(kEmptyPolylineDoesntHaveStartEndPoints);
    return m_points.back();
}

template <typename T> T qn3dPolyLine<T>::GetLength() const
{
    T length = T(0);
    const LineIterator end = GetLinesEnd();
    for (LineIterator it = GetLinesBegin(); it != end; ++it)
        length += it->GetLength();
    return length;
}

template <typename T> void qn3dPolyLine<T>::Reverse()
{
    std::reverse(m_points.begin(), m_points.end());
}

template <typename T> void qn3dPolyLine<T>::DebugDraw() const
{
    auto* points = new std::vector<misc::DebugWindowPoint>();
    points->reserve(m_points.size());
    for (const point_type& p : m_points)
        points->push_back(ToDebugPoint(p));
    misc::SendPointsToDebugWindow(points, 5);
}

template class qn3dLine<float>;
template class qn3dLine<double>;
template class qn3dPoint<float>;
template class qn3dPoint<double>;
template class qn3dPolyLine<float>;
template class qn3dPolyLine<double>;
} // namespace cadcam
