#include "cadcam/qn2dPolyLine.h"

#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dPoint.h"
#include "cadcam/qncadcamException.h"

#include <misc/qnDebugWindow.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
template <typename T> struct PolyLineTraits;
template <> struct PolyLineTraits<float>
{
    static constexpr const char* kRemovePointName = "cadcam::qn2dPolyLine<float>::RemovePoint";
    static constexpr const char* kSetBeginName = "cadcam::qn2dPolyLine<float>::SetBegin";
};
template <> struct PolyLineTraits<double>
{
    static constexpr const char* kRemovePointName = "cadcam::qn2dPolyLine<double>::RemovePoint";
    static constexpr const char* kSetBeginName = "cadcam::qn2dPolyLine<double>::SetBegin";
};
} // namespace

template <typename T> void qn2dPolyLine<T>::AddPoint(const point_type& point)
{
    if (!m_points.empty() && AreSame(m_points.back(), point))
        return;
    m_points.push_back(point);
}

template <typename T> void qn2dPolyLine<T>::AddLine(const qn2dLine<T>& line)
{
    AddPoint(line.GetStartPoint());
    AddPoint(line.GetEndPoint());
}

template <typename T> typename qn2dPolyLine<T>::iterator qn2dPolyLine<T>::RemovePoint(iterator position)
{
    if (position == m_points.end())
        throw misc::qnException(
            0, misc::MakeErrorMessage(PolyLineTraits<T>::kRemovePointName, L"End point can't be removed"));
    return m_points.erase(position);
}

template <typename T> bool qn2dPolyLine<T>::IsClosed() const
{
    if (m_points.empty())
        throw qncadcamException(kEmptyContourCantBeCheckedForCloseness);
    return m_points.front() == m_points.back();
}

template <typename T> void qn2dPolyLine<T>::Close()
{
    if (m_points.size() < 2)
        throw qncadcamException(kCantCloseThisPolyline);
    if (IsClosed())
        return;
    while (AreSame(m_points.back(), m_points.front()) && m_points.back() != m_points.front())
    {
        RemovePoint(m_points.end() - 1);
        if (m_points.size() < 2)
            throw qncadcamException(kCantCloseThisPolyline);
    }
    const point_type first = m_points.front();
    AddPoint(first);
}

template <typename T> T qn2dPolyLine<T>::GetSignedArea() const
{
    if (m_points.size() == 1)
        return T(0);
    if (!IsClosed())
        throw qncadcamException(kCantCalculateAreaOfUnclosedPolyline);
    T sum = T(0);
    for (std::size_t i = 1; i < m_points.size(); ++i)
        sum += m_points[i - 1].x * m_points[i].y - m_points[i].x * m_points[i - 1].y;
    return sum / T(2);
}

template <typename T> T qn2dPolyLine<T>::GetArea() const
{
    return std::abs(GetSignedArea());
}

template <typename T> void qn2dPolyLine<T>::FillContour(qn2dContour<T>& contour) const
{
    using GeometryPointer = typename qn2dContour<T>::GeometryPointer;
    contour.Clear();
    if (m_points.empty())
        return;
    if (m_points.size() == 1)
    {
        contour.AddGeometry(GeometryPointer(new qn2dPoint<T>(m_points.front())));
        return;
    }
    for (std::size_t i = 1; i < m_points.size(); ++i)
        contour.AddGeometry(GeometryPointer(new qn2dLine<T>(m_points[i - 1], m_points[i])));
}

template <typename T> void qn2dPolyLine<T>::SetBegin(iterator position)
{
    if (!IsClosed())
        throw misc::qnException(0, misc::MakeErrorMessage(PolyLineTraits<T>::kSetBeginName,
                                                          L"Can't cycle begin point on open polyline."));
    if (position == m_points.end())
        throw misc::qnException(0, misc::MakeErrorMessage(PolyLineTraits<T>::kSetBeginName, L"Invalid input iterator"));
    if (position == m_points.begin() || position == m_points.end() - 1)
        return;
    // The closing repeat goes, the rotation keeps the cycle, a new repeat closes it again.
    m_points.pop_back();
    std::rotate(m_points.begin(), position, m_points.end());
    const point_type first = m_points.front();
    m_points.push_back(first);
}

template <typename T> typename qn2dPolyLine<T>::LineIterator qn2dPolyLine<T>::GetLinesBegin() const
{
    return LineIterator(m_points.data());
}

template <typename T> typename qn2dPolyLine<T>::LineIterator qn2dPolyLine<T>::GetLinesEnd() const
{
    return LineIterator(m_points.empty() ? m_points.data() : m_points.data() + (m_points.size() - 1));
}

template <typename T> const typename qn2dPolyLine<T>::box_type& qn2dPolyLine<T>::GetBoundingBox() const
{
    m_box.SetEmpty();
    for (const point_type& p : m_points)
        m_box.AddPoint(p);
    return m_box;
}

template <typename T> const typename qn2dPolyLine<T>::point_type& qn2dPolyLine<T>::GetStartPoint() const
{
    if (m_points.empty())
        throw qncadcamException(kEmptyPolylineDoesntHaveStartEndPoints);
    return m_points.front();
}

template <typename T> const typename qn2dPolyLine<T>::point_type& qn2dPolyLine<T>::GetEndPoint() const
{
    if (m_points.empty())
        throw qncadcamException(kEmptyPolylineDoesntHaveStartEndPoints);
    return m_points.back();
}

template <typename T> T qn2dPolyLine<T>::GetLength() const
{
    T length = T(0);
    const LineIterator end = GetLinesEnd();
    for (LineIterator it = GetLinesBegin(); it != end; ++it)
        length += it->GetLength();
    return length;
}

template <typename T> void qn2dPolyLine<T>::Reverse()
{
    std::reverse(m_points.begin(), m_points.end());
}

template <typename T> void qn2dPolyLine<T>::DebugDraw() const
{
    auto* points = new std::vector<misc::DebugWindowPoint>();
    points->reserve(m_points.size());
    for (const point_type& p : m_points)
        points->push_back({static_cast<float>(p.x), static_cast<float>(p.y), 0.0f});
    // The channel takes the sequence over.
    misc::SendPointsToDebugWindow(points, 5);
}

template class qn2dPolyLine<float>;
template class qn2dPolyLine<double>;
} // namespace cadcam
