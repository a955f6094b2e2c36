#include "cadcam/qn2dArcOrLineVisitor.h"
#include "cadcam/qn2dContour.h"
#include "cadcam/qnGeometryEvaluator.h"
#include "cadcam/qnGeometryPolygonizer.h"
#include "cadcam/qnThreePointArc.h"

namespace cadcam
{
namespace
{
// The single-precision 0.01 widened, as every caller of the orientation test expects.
constexpr float kOrientationTolerance = 0.01f;

// The member's auto pointer is made to hold a new geometry from start to end:
// a line stays a line, an arc is rebuilt through its own midpoint.
void RebuildWithEndPoints(misc::qnAutoPointer<qn2dGeometry<double>>& member, const qnTPoint2d<double>& start,
                          const qnTPoint2d<double>& end)
{
    qn2dArcOrLineVisitor<double> kind;
    member->AcceptVisitor(kind);
    if (kind.GetArc() != nullptr)
        member = MakeGeometryThroughThreePoints(
            start, qnGeometryEvaluator::GetPointFromParameter(*kind.GetArc(), 0.5), end);
    else
        member = misc::qnAutoPointer<qn2dGeometry<double>>(new qn2dLine<double>(start, end));
}

// Joins the ends at their midpoint when the gap is small enough; the band is
// about 1e-6 although 1e-12 is passed.
bool MergeEndsAtMidpoint(misc::qnAutoPointer<qn2dGeometry<double>>& last,
                         misc::qnAutoPointer<qn2dGeometry<double>>& first, double tolerance)
{
    const qnTPoint2d<double> lastEnd = last->GetEndPoint();
    const qnTPoint2d<double> firstStart = first->GetStartPoint();
    if ((firstStart - lastEnd).GetLength2() > tolerance * tolerance + tolerance)
        return false;
    const qnTPoint2d<double> middle = (lastEnd + firstStart) * 0.5;
    const qnTPoint2d<double> firstEnd = first->GetEndPoint();
    RebuildWithEndPoints(first, middle, firstEnd);
    // With a single member, `last` now holds the rebuilt first member.
    const qnTPoint2d<double> lastStart = last->GetStartPoint();
    RebuildWithEndPoints(last, lastStart, middle);
    return true;
}
} // namespace

template <typename T> bool qn2dContour<T>::IsCounterClockwise() const
{
    qn2dPolyLine<T> polyLine;
    Polygonize(*this, polyLine, static_cast<T>(kOrientationTolerance));
    return polyLine.GetSignedArea() >= T(0);
}

template <typename T> void qn2dContour<T>::Close()
{
    const point_type start = GetStartPoint();
    const point_type end = GetEndPoint();
    if (start.x == end.x && start.y == end.y)
        return;
    if (MergeEndsAtMidpoint(m_members.back(), m_members.front(), 1e-12))
    {
        SetDirty();
        return;
    }
    m_members.push_back(GeometryPointer(new qn2dLine<T>(end, start)));
    SetDirty();
}

template bool qn2dContour<float>::IsCounterClockwise() const;
template bool qn2dContour<double>::IsCounterClockwise() const;
template void qn2dContour<double>::Close();
} // namespace cadcam
