/*
 * Finds how far a geometry reaches in x and which stretches of y it covers there. The Visit
 * overloads break contours and polylines down to lines, arcs and points, whose x is compared in
 * Accept with the best so far. The best x and the intervals are reached through pointers, so
 * successive visits add to one result. SilhouetteWidth then joins overlapping intervals and
 * returns the longest stretch.
 */
#include "cadcam/qn2dContourSilhouetteExtractor.h"

#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dGeometries.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dPoint.h"
#include "cadcam/qn2dPolyLine.h"

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
// With tolerance 0.1 and a best of 10, an x of 9.8 is refused, 10.05 joins the present intervals
// and 10.2 discards them. After true the caller must add its interval and raise *m_maxX itself.
template <typename T> bool qn2dContourSilhouetteExtractor<T>::Accept(T x)
{
    if (x < *m_maxX - m_tolerance)
        return false;
    if (x > *m_maxX + m_tolerance)
    {
        m_intervals->clear();
        *m_maxX = kNoX;
    }
    return true;
}

template <typename T> void qn2dContourSilhouetteExtractor<T>::OfferPoint(T x, T y)
{
    if (!Accept(x))
        return;
    m_intervals->emplace_back(y, y);
    *m_maxX = std::max(*m_maxX, x);
}

template <typename T> void qn2dContourSilhouetteExtractor<T>::Visit(const qn2dCurve<T>&)
{
    throw misc::qnException(0, L"Not supported by qn2dContourSilhouetteExtractor!");
}

template <typename T> void qn2dContourSilhouetteExtractor<T>::Visit(const qn2dPolyLine<T>& polyLine)
{
    if (polyLine.size() < 2)
        return;
    for (auto it = polyLine.GetLinesBegin(), end = polyLine.GetLinesEnd(); it != end; ++it)
        Visit(*it);
}

template <typename T> void qn2dContourSilhouetteExtractor<T>::Visit(const qn2dClosedContour<T>& closedContour)
{
    Visit(static_cast<const qn2dContour<T>&>(closedContour));
}

template <typename T> void qn2dContourSilhouetteExtractor<T>::Visit(const qn2dContour<T>& contour)
{
    for (const auto& member : contour)
    {
        if (member.IsNull())
            misc::ThrowNullPointerAccess();
        member->AcceptVisitor(*this);
    }
}

template <typename T> void qn2dContourSilhouetteExtractor<T>::Visit(const qn2dArc<T>& arc)
{
    const T a = arc.GetStartAngle();
    const T w = arc.GetSweepAngle();
    // A counter-clockwise arc from 300 by 90 ends at 390 and so crosses angle zero, where x peaks
    // at centre plus radius. One from 10 by 90 ends at 100 without crossing, so the end point with
    // the larger x decides.
    const bool passesZero = w >= T(0) ? !(a + w < T(359.999999999999)) : !(a + w > T(1e-12));
    if (std::fabs(w) > T(1e-12) && !passesZero)
    {
        const auto& s = arc.GetStartPoint();
        const auto& e = arc.GetEndPoint();
        const auto& p = s.x >= e.x ? s : e;
        OfferPoint(p.x, p.y);
        return;
    }
    OfferPoint(arc.GetCenter().x + arc.GetRadius(), arc.GetCenter().y);
}

template <typename T> void qn2dContourSilhouetteExtractor<T>::Visit(const qn2dLine<T>& line)
{
    const auto& s = line.GetStartPoint();
    const auto& e = line.GetEndPoint();
    if (std::fabs(s.x - e.x) > m_tolerance)
    {
        const auto& p = s.x > e.x ? s : e;
        OfferPoint(p.x, p.y);
        return;
    }
    // A line upright within the tolerance counts with its whole y range instead of one point.
    if (!Accept(s.x))
        return;
    m_intervals->emplace_back(std::min(s.y, e.y), std::max(s.y, e.y));
    *m_maxX = std::max(*m_maxX, std::max(s.x, e.x));
}

template <typename T> void qn2dContourSilhouetteExtractor<T>::Visit(const qn2dPoint<T>& point)
{
    OfferPoint(point.GetPosition().x, point.GetPosition().y);
}

template <typename T> T SilhouetteWidth(std::vector<std::pair<T, T>> intervals)
{
    // Sorting by low end lets one pass join neighbours: (0, 2), (1, 4) and (6, 7) become 0 to 4
    // and 6 to 7, so the width is 4. No intervals give 0.
    std::sort(intervals.begin(), intervals.end());
    T width = T(0);
    std::size_t k = 0;
    while (k < intervals.size())
    {
        T low = intervals[k].first;
        T high = intervals[k].second;
        for (++k; k < intervals.size() && intervals[k].first <= high; ++k)
            high = std::max(high, intervals[k].second);
        width = std::max(width, high - low);
    }
    return width;
}

template class qn2dContourSilhouetteExtractor<double>;
template double SilhouetteWidth<double>(std::vector<std::pair<double, double>> intervals);
} // namespace cadcam
