/*
 * Cuts geometry into pieces whose y runs one way, and uses such pieces to look for places where a
 * contour drops again after rising. The splitter is a visitor: Split starts a fresh m_result, the
 * Visit overloads append to it, and nested contours and polylines end up as one flat sequence. The
 * hole finder runs the splitter inside Find and then visits the pieces, carrying the highest y and
 * the last end point from piece to piece. Comparing end points is enough there because no extreme
 * can hide inside a piece.
 */
#include "cadcam/qn2dGeometryYMonotoneSplitter.h"

#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dPoint.h"
#include "cadcam/qn2dPolyLine.h"
#include "misc/qnFastTrig.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cadcam
{
template <typename T>
typename qn2dGeometryYMonotoneSplitter<T>::ContourPointer qn2dGeometryYMonotoneSplitter<T>::Split(
    const qn2dGeometry<T>& geometry)
{
    m_result = ContourPointer(new qn2dContour<T>());
    geometry.AcceptVisitor(*this);
    ContourPointer result = m_result;
    m_result.Reset();
    return result;
}

template <typename T> void qn2dGeometryYMonotoneSplitter<T>::Visit(const qn2dCurve<T>&)
{
    throw misc::qnException(0, misc::qnstring(L"Not supported by qn2dGeometryYMonotoneSplitter!"));
}

template <typename T> void qn2dGeometryYMonotoneSplitter<T>::Visit(const qn2dPolyLine<T>& polyLine)
{
    const auto& points = polyLine.GetPoints();
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        Visit(qn2dLine<T>(points[i], points[i + 1]));
}

template <typename T> void qn2dGeometryYMonotoneSplitter<T>::Visit(const qn2dClosedContour<T>& closedContour)
{
    // The cast selects the qn2dContour overload; without it this overload would call itself
    // without end.
    Visit(static_cast<const qn2dContour<T>&>(closedContour));
}

template <typename T> void qn2dGeometryYMonotoneSplitter<T>::Visit(const qn2dContour<T>& contour)
{
    for (const auto& member : contour)
        (*member).AcceptVisitor(*this);
}

// Walks counter-clockwise from angle f with d degrees left, cutting at 90 and 270, where y turns.
// Start 30 and sweep 300 give 30 to 90, 90 to 270 and 270 to 330. A zero sweep adds nothing.
template <typename T> void qn2dGeometryYMonotoneSplitter<T>::Visit(const qn2dArc<T>& arc)
{
    const T sweep = arc.GetSweepAngle();
    T d = std::fabs(sweep);
    T f = arc.GetStartAngle();
    if (sweep < T(0))
    {
        f += sweep;
        misc::NormalizeAngle360(f);
    }

    // Counter-clockwise pieces, each ending at 90, 270 or 450 (90 of the next turn).
    std::vector<misc::qnAutoPointer<qn2dArc<T>>> pieces;
    while (d > T(0))
    {
        while (f >= T(360))
            f -= T(360);
        int quadrant = static_cast<int>(f / T(90));
        // The division can round up to 4 for an angle just under 360, which then counts as 0.
        if (quadrant >= 4)
        {
            quadrant = 0;
            f = T(0);
        }
        // Quadrants 1 and 3 run past 180 and 360, where y has no extreme: from 100 the boundary is
        // 270, from 300 it is 450.
        const T boundary = (quadrant == 0 || quadrant == 2) ? T(quadrant + 1) * T(90) : T(quadrant + 2) * T(90);
        T end;
        if (boundary > f + d)
        {
            end = f + d;
            d = T(0);
        }
        else
        {
            end = boundary;
            d -= boundary - f;
        }
        pieces.push_back(misc::qnAutoPointer<qn2dArc<T>>(new qn2dArc<T>(arc.GetCenter(), arc.GetRadius(), f, end - f)));
        f = end;
    }

    // Restores clockwise travel. Start 100 and sweep -50 were cut as 50 to 90 and 90 to 100;
    // reversing the order and each piece gives 100 to 90, then 90 to 50.
    if (sweep < T(0))
    {
        std::reverse(pieces.begin(), pieces.end());
        for (auto& piece : pieces)
            piece->Reverse();
    }
    for (const auto& piece : pieces)
        m_result->AddGeometry(piece);
}

template <typename T> void qn2dGeometryYMonotoneSplitter<T>::Visit(const qn2dLine<T>& line)
{
    m_result->AddGeometry(misc::qnAutoPointer<qn2dGeometry<T>>(new qn2dLine<T>(line)));
}

template <typename T> void qn2dGeometryYMonotoneSplitter<T>::Visit(const qn2dPoint<T>& point)
{
    m_result->AddGeometry(misc::qnAutoPointer<qn2dGeometry<T>>(new qn2dPoint<T>(point)));
}

template class qn2dGeometryYMonotoneSplitter<double>;

// Keeps a pointer, so the contour must outlive the call to Find. An empty contour returns before
// m_done is cleared and before its end points or box are read.
template <typename T> qn2dContourHoleFinder<T>::qn2dContourHoleFinder(const qn2dContour<T>& contour) : m_contour(&contour)
{
    if (contour.empty())
        return;
    m_done = false;
    m_startPoint = contour.GetStartPoint();
    m_endPoint = contour.GetEndPoint();
    const qn2dBoundingBox<T>& box = contour.GetBoundingBox();
    const T largest = std::max({std::fabs(box.min.x), std::fabs(box.min.y), std::fabs(box.max.x), std::fabs(box.max.y)});
    // Scales with the largest absolute coordinate: a box reaching from -20 to 50 gives 5e-4.
    m_tolerance = T(1e-5) * largest;
}

template <typename T> void qn2dContourHoleFinder<T>::Find()
{
    if (m_done)
        return;
    qn2dGeometryYMonotoneSplitter<T> splitter;
    const auto pieces = splitter.Split(*m_contour);
    pieces->AcceptVisitor(*this);
    m_done = true;
}

template <typename T> void qn2dContourHoleFinder<T>::AddPoint(const qnTPoint2d<T>& p)
{
    if (m_firstPoint)
        m_firstPoint = false;
    else if ((p - m_previousPoint).GetLength2() > m_tolerance * m_tolerance)
        m_highestY = T(-1e308); // a jump: the rise starts anew
    CompareEndPoint(p);
}

// Measures a drop from the highest y so far, not from the previous point, so several small drops
// add up. Heights 0, 10, 8 report a hole; m_holeFound is not cleared again here.
template <typename T> void qn2dContourHoleFinder<T>::CompareEndPoint(const qnTPoint2d<T>& p)
{
    if (p.y > m_highestY)
        m_highestY = p.y;
    else if (m_highestY > p.y + m_tolerance)
        m_holeFound = true;
}

template <typename T> void qn2dContourHoleFinder<T>::Visit(const qn2dCurve<T>&)
{
    throw misc::qnException(0, misc::qnstring(L"Not supported by qn2dContourHoleFinder!"));
}

template <typename T> void qn2dContourHoleFinder<T>::Visit(const qn2dPolyLine<T>& polyLine)
{
    const auto& points = polyLine.GetPoints();
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        Visit(qn2dLine<T>(points[i], points[i + 1]));
}

template <typename T> void qn2dContourHoleFinder<T>::Visit(const qn2dClosedContour<T>& closedContour)
{
    Visit(static_cast<const qn2dContour<T>&>(closedContour));
}

template <typename T> void qn2dContourHoleFinder<T>::Visit(const qn2dContour<T>& contour)
{
    for (const auto& member : contour)
        (*member).AcceptVisitor(*this);
}

template <typename T> void qn2dContourHoleFinder<T>::Visit(const qn2dArc<T>& arc)
{
    AddPoint(arc.GetStartPoint());
    CompareEndPoint(arc.GetEndPoint());
    m_previousPoint = arc.GetEndPoint();
}

// A skipped line leaves m_previousPoint alone, so a piece that starts elsewhere after it counts as
// a jump in AddPoint and resets the highest y.
template <typename T> void qn2dContourHoleFinder<T>::Visit(const qn2dLine<T>& line)
{
    const qnTPoint2d<T>& s = line.GetStartPoint();
    const qnTPoint2d<T>& e = line.GetEndPoint();
    // Lines on or beside the axis do not bound the material.
    if (s.x <= m_tolerance && e.x <= m_tolerance)
        return;
    AddPoint(s);
    CompareEndPoint(e);
    m_previousPoint = e;
}

template <typename T> void qn2dContourHoleFinder<T>::Visit(const qn2dPoint<T>&)
{
}

template class qn2dContourHoleFinder<double>;
} // namespace cadcam
