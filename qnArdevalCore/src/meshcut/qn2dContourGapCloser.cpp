/*
 * Rebuilds a contour, closing the gaps between its lines and arcs by moving an end of a line or
 * inserting a straight bridge. The visitor runs one geometry behind: a visit to a line or arc
 * settles the gap to the pending piece, writes that piece with Flush, and then holds the new one.
 * Because of this delay, visiting a contour ends with a flush or, when the contour is to be
 * closed, with a second visit to its first geometry.
 */
#include "qnArdevalCore/meshcut/qn2dContourGapCloser.h"

#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qncadcamException.h"

#include <misc/qnException.h>

namespace Ardeval
{
using cadcam::qn2dContour;

bool IsContourClosedWithinTolerance(const qn2dContour<float>& contour, float tolerance)
{
    if (contour.empty())
        throw qncadcamException(cadcam::kEmptyContourCantBeCheckedForCloseness);
    // A gap equal to the tolerance still passes: an offset of (3, 4) with tolerance 5 compares 25
    // with 25.
    return contour.IsContinuous(tolerance) &&
           (contour.GetStartPoint() - contour.GetEndPoint()).GetLength2() <= tolerance * tolerance;
}

template <typename T>
qn2dContourGapCloser::qn2dGapCloserVisitor<T>::qn2dGapCloserVisitor(qn2dContour<T>& result, T tolerance)
    : m_result(&result), m_tolerance(tolerance)
{
}

template <typename T> void qn2dContourGapCloser::qn2dGapCloserVisitor<T>::Visit(const cadcam::qn2dCurve<T>&)
{
    // An unsupported kind of geometry ends the whole CloseGaps call with an exception.
    throw misc::qnException(0, misc::qnstring(L"Gap closing is not implemented for qn2dCurve."));
}

template <typename T> void qn2dContourGapCloser::qn2dGapCloserVisitor<T>::Visit(const cadcam::qn2dPolyLine<T>&)
{
    throw misc::qnException(0, misc::qnstring(L"Gap closing is not implemented for qn2dPolyline."));
}

template <typename T>
void qn2dContourGapCloser::qn2dGapCloserVisitor<T>::Visit(const cadcam::qn2dClosedContour<T>&)
{
    throw misc::qnException(0, misc::qnstring(L"Gap closing is not implemented for qn2dClosedContour."));
}

template <typename T> void qn2dContourGapCloser::qn2dGapCloserVisitor<T>::Visit(const cadcam::qn2dPoint<T>&)
{
    throw misc::qnException(0, misc::qnstring(L"Gap closing is not implemented for qn2dPoint."));
}

template <typename T> void qn2dContourGapCloser::qn2dGapCloserVisitor<T>::Visit(const qn2dContour<T>& contour)
{
    m_hasPending = false;
    m_closing = IsContourClosedWithinTolerance(contour, m_tolerance) && !contour.IsClosed();
    // When closing, the first geometry takes this point as its start, since nothing is pending at
    // that time.
    m_currentEnd = contour.GetEndPoint();
    for (const auto& geometry : contour)
        geometry->AcceptVisitor(*this);
    // Closing: visiting the first geometry again writes the last one, adjusted to it.
    if (m_closing)
        (*contour.begin())->AcceptVisitor(*this);
    else
        Flush();
}

template <typename T> void qn2dContourGapCloser::qn2dGapCloserVisitor<T>::Visit(const cadcam::qn2dLine<T>& line)
{
    const Point& s = line.GetStartPoint();
    if (m_hasPending)
    {
        const bool afterArc = m_pendingIsArc;
        Flush();
        if (afterArc && SquaredGap(s) > m_tolerance * m_tolerance)
            AppendBridge(s);
    }
    // The start is moved to the previous end: after an end at (1, 0), a line from (1.01, 0) to (2,
    // 0) is held as (1, 0) to (2, 0). This has to happen before m_currentEnd is overwritten below.
    m_pendingStart = (m_hasPending || m_closing) ? m_currentEnd : s;
    m_hasPending = true;
    m_currentEnd = line.GetEndPoint();
    m_pendingIsArc = false;
}

template <typename T> void qn2dContourGapCloser::qn2dGapCloserVisitor<T>::Visit(const cadcam::qn2dArc<T>& arc)
{
    const Point& s = arc.GetStartPoint();
    if (m_hasPending)
    {
        if (!m_pendingIsArc)
        {
            if (SquaredGap(s) <= m_tolerance * m_tolerance)
            {
                // The pending line is stretched onto the arc's start.
                m_currentEnd = s;
                Flush();
            }
            else
            {
                Flush();
                AppendBridge(s);
            }
        }
        else
        {
            // Two arcs cannot be moved onto each other: any gap at all is bridged.
            Flush();
            // The comparison is exact and does not use the tolerance.
            if (s != m_currentEnd)
                AppendBridge(s);
        }
    }
    // After a pending piece, the stretch or bridge above has already brought m_currentEnd to s.
    // Only the first geometry of a contour being closed can get another start, the contour's end
    // point.
    m_pendingStart = (m_hasPending || m_closing) ? m_currentEnd : s;
    m_hasPending = true;
    m_currentEnd = arc.GetEndPoint();
    m_arcCentre = arc.GetCenter();
    m_arcRadius = arc.GetRadius();
    m_arcStartAngle = arc.GetStartAngle();
    m_arcSweep = arc.GetSweepAngle();
    m_pendingIsArc = true;
}

template <typename T> void qn2dContourGapCloser::qn2dGapCloserVisitor<T>::Flush()
{
    using Pointer = typename qn2dContour<T>::GeometryPointer;
    // m_hasPending stays set, so the visiting method still knows that a piece came before.
    if (m_pendingIsArc)
        m_result->AddGeometry(Pointer(new cadcam::qn2dArc<T>(m_arcCentre, m_arcRadius, m_arcStartAngle, m_arcSweep,
                                                             m_pendingStart, m_currentEnd)));
    else
        m_result->AddGeometry(Pointer(new cadcam::qn2dLine<T>(m_pendingStart, m_currentEnd)));
}

template <typename T> void qn2dContourGapCloser::qn2dGapCloserVisitor<T>::AppendBridge(const Point& to)
{
    using Pointer = typename qn2dContour<T>::GeometryPointer;
    m_result->AddGeometry(Pointer(new cadcam::qn2dLine<T>(m_currentEnd, to)));
    // The next piece has to start at the far end of the bridge.
    m_currentEnd = to;
}

template class qn2dContourGapCloser::qn2dGapCloserVisitor<float>;

qn2dContour<float> qn2dContourGapCloser::CloseGaps(const cadcam::qn2dGeometry<float>& geometry, float tolerance)
{
    qn2dContour<float> result;
    qn2dGapCloserVisitor<float> visitor(result, tolerance);
    geometry.AcceptVisitor(visitor);
    return result;
}
} // namespace Ardeval
