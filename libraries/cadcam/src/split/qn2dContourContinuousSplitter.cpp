/*
 * Cuts a geometry into contours that are continuous within a tolerance. Split sets up the output
 * and the current run, then visits the geometry; polylines and contours are broken down until
 * AddPiece receives single lines, arcs and points in order. AddPiece compares each start with the
 * last end and opens a new run at a gap.
 */
#include "cadcam/qn2dContourContinuousSplitter.h"

#include "cadcam/qnGeometryCopy.h"

#include <misc/qnException.h>

namespace cadcam
{
template <typename T>
void qn2dContourContinuousSplitter<T>::Split(const qn2dGeometry<T>& geometry, Output& output, T tolerance)
{
    m_tolerance = tolerance;
    m_output = &output;
    output.clear();
    m_current = ContourPointer(new qn2dContour<T>());
    // The run is put in the output before it has any pieces; m_current refers to the same contour,
    // so later additions show up there.
    output.push_back(m_current);

    qn2dContourEmptinessVisitor<T> emptiness;
    geometry.AcceptVisitor(emptiness);
    // The first piece never starts a run of its own: the current run is still
    // empty then, so the last end needs no start value (an empty contour has none).
    if (!emptiness.IsEmpty())
        geometry.AcceptVisitor(*this);
    // Without any piece the run made in advance is taken out again, and the output is empty.
    if (m_current->empty())
        output.pop_back();
    m_current.Reset();
    m_output = nullptr;
}

template <typename T> void qn2dContourContinuousSplitter<T>::Visit(const qn2dCurve<T>&)
{
    throw misc::qnException(0, L"qn2dCurve< T > not supported by qn2dContourContinuousSplitter!");
}

template <typename T> void qn2dContourContinuousSplitter<T>::Visit(const qn2dPolyLine<T>& polyLine)
{
    // Segments pass through the line overload one by one, so they join the current run like other
    // lines.
    const auto end = polyLine.GetLinesEnd();
    for (auto it = polyLine.GetLinesBegin(); it != end; ++it)
        Visit(*it);
}

template <typename T> void qn2dContourContinuousSplitter<T>::Visit(const qn2dClosedContour<T>& closedContour)
{
    // The cast selects the contour overload; without it this method would call itself forever.
    Visit(static_cast<const qn2dContour<T>&>(closedContour));
}

template <typename T> void qn2dContourContinuousSplitter<T>::Visit(const qn2dContour<T>& contour)
{
    // Nested contours are flattened: a run may go on from one member contour into the next.
    for (const typename qn2dContour<T>::GeometryPointer& member : contour)
        (*member).AcceptVisitor(*this);
}

template <typename T> void qn2dContourContinuousSplitter<T>::Visit(const qn2dArc<T>& arc)
{
    AddPiece(arc);
}

template <typename T> void qn2dContourContinuousSplitter<T>::Visit(const qn2dLine<T>& line)
{
    AddPiece(line);
}

template <typename T> void qn2dContourContinuousSplitter<T>::Visit(const qn2dPoint<T>& point)
{
    AddPiece(point);
}

template <typename T> void qn2dContourContinuousSplitter<T>::AddPiece(const qn2dGeometry<T>& piece)
{
    const qnTPoint2d<T> gap = piece.GetStartPoint() - m_lastEnd.GetPosition();
    // Squares are compared to save a root. With a tolerance of 0.1, a gap of 0.05 gives 0.0025
    // against 0.01 and stays in the run, as does a gap equal to the tolerance.
    if (gap.GetLength2() > m_tolerance * m_tolerance && !m_current->empty())
    {
        m_current = ContourPointer(new qn2dContour<T>());
        m_output->push_back(m_current);
    }
    m_lastEnd.SetPosition(piece.GetEndPoint());
    // The run receives a copy, so the visited geometry is not tied to the output.
    m_current->AddGeometry(qnGeometryCopy::Copy(piece));
}

template class qn2dContourContinuousSplitter<double>;
} // namespace cadcam
