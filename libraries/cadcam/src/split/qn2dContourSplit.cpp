/*
 * Divides a geometry by a splitting line and collects the parts in two output contours. The
 * visitor breaks polylines and contours down to lines and arcs, splits each one, and appends the
 * left parts to the first output and the right parts to the second. A piece that cannot be split
 * goes where the option says. The outputs are only appended to, so earlier contents stay.
 */
#include "cadcam/qn2dContourSplit.h"

#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dLineSplit.h"
#include "cadcam/qn2dPolyLine.h"
#include "cadcam/qnGeometryCopy.h"

#include <misc/qnException.h>

namespace intersect
{
namespace
{
template <typename T>
void AppendAll(const std::list<misc::qnAutoPointer<cadcam::qn2dGeometry<T>>>& pieces, cadcam::qn2dContour<T>& output)
{
    for (const auto& piece : pieces)
        output.AddGeometry(piece);
}
} // namespace

// The outputs are kept as plain pointers and used without a null test: both must be valid contours
// that outlive the visit.
template <typename T>
qn2dContourSplit<T>::qn2dContourSplit(cadcam::qn2dContour<T>* firstOutput, cadcam::qn2dContour<T>* secondOutput,
                                      const cadcam::qn2dLine<T>& splittingLine, int impossibleSplitOption)
    : m_firstOutput(firstOutput), m_secondOutput(secondOutput), m_splittingLine(splittingLine),
      m_option(impossibleSplitOption)
{
}

template <typename T> void qn2dContourSplit<T>::Visit(const cadcam::qn2dCurve<T>&)
{
    throw misc::qnException(0, misc::qnstring(L"Unable to copy abstract class"));
}

template <typename T> void qn2dContourSplit<T>::Visit(const cadcam::qn2dPolyLine<T>& polyLine)
{
    const auto& points = polyLine.GetPoints();
    // Writing i + 1 < size avoids size - 1, which would wrap to a huge number for an empty list of
    // points.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        const cadcam::qn2dLine<T> segment(points[i], points[i + 1]);
        // The copy holds the same output pointers, so its results land in the same two contours.
        qn2dContourSplit copy(*this);
        copy.Visit(segment);
    }
}

// Visits members in order, each with its own copy of this visitor. Dispatch goes by the member's
// real type, so a contour inside a contour is divided too.
template <typename T> void qn2dContourSplit<T>::VisitMembers(const cadcam::qn2dContour<T>& contour)
{
    for (const auto& member : contour)
    {
        qn2dContourSplit copy(*this);
        (*member).AcceptVisitor(copy);
    }
}

template <typename T> void qn2dContourSplit<T>::Visit(const cadcam::qn2dClosedContour<T>& closedContour)
{
    VisitMembers(closedContour);
}

template <typename T> void qn2dContourSplit<T>::Visit(const cadcam::qn2dContour<T>& contour)
{
    VisitMembers(contour);
}

template <typename T> void qn2dContourSplit<T>::Visit(const cadcam::qn2dArc<T>& arc)
{
    cadcam::qn2dGeometryList left;
    cadcam::qn2dGeometryList right;
    if (cadcam::SplitArcByLine(arc, m_splittingLine, left, right))
    {
        AppendAll(left, *m_firstOutput);
        AppendAll(right, *m_secondOutput);
    }
    else
        ApplyImpossibleSplitOption(arc);
}

template <typename T> void qn2dContourSplit<T>::Visit(const cadcam::qn2dLine<T>& line)
{
    cadcam::qn2dGeometryList left;
    cadcam::qn2dGeometryList right;
    if (cadcam::SplitLineByLine(line, m_splittingLine, left, right))
    {
        AppendAll(left, *m_firstOutput);
        AppendAll(right, *m_secondOutput);
    }
    else
        ApplyImpossibleSplitOption(line);
}

// A point among the members of a contour ends the whole visit here; parts of earlier members are
// already in the outputs by then.
template <typename T> void qn2dContourSplit<T>::Visit(const cadcam::qn2dPoint<T>&)
{
    throw misc::qnException(0, misc::qnstring(L"Unable to split a point"));
}

// Called when the split function returns false for a line or an arc. The option is a plain integer
// that is first looked at here, so an unknown value goes unnoticed as long as every split
// succeeds.
template <typename T> void qn2dContourSplit<T>::ApplyImpossibleSplitOption(const cadcam::qn2dGeometry<T>& geometry)
{
    switch (m_option)
    {
    case ImpossibleSplitToFirst:
        // A copy is needed because the geometry may be a segment that lives only for one pass of
        // the polyline loop.
        m_firstOutput->AddGeometry(cadcam::qnGeometryCopy::Copy(geometry));
        return;
    case ImpossibleSplitToSecond:
        m_secondOutput->AddGeometry(cadcam::qnGeometryCopy::Copy(geometry));
        return;
    // Two separate copies, so that the outputs do not share one geometry.
    case ImpossibleSplitToBoth:
        m_firstOutput->AddGeometry(cadcam::qnGeometryCopy::Copy(geometry));
        m_secondOutput->AddGeometry(cadcam::qnGeometryCopy::Copy(geometry));
        return;
    case ImpossibleSplitDrop:
        return;
    case ImpossibleSplitThrow:
        throw misc::qnException(0, misc::qnstring(L"Split geoemtry impossible"));
    default:
        throw misc::qnException(0, misc::qnstring(L"Unknown type of impossible split option"));
    }
}

template class qn2dContourSplit<double>;
} // namespace intersect
