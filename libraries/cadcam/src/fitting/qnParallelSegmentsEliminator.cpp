/*
 * Simplifies a continuous contour by gathering neighbouring members into runs and rebuilding each
 * run. Eliminate sends straight members and flat arcs to a polyline and the remaining arcs to a
 * list. Starting one kind of run flushes the other into the result, so at most one buffer holds
 * data after each member and the order along the contour is kept. The input contour is replaced at
 * the very end, so an exception on the way leaves its member list as it was.
 */
#include "cadcam/qnParallelSegmentsEliminator.h"

#include "cadcam/qn2dArcMerger.h"
#include "cadcam/qn2dArcOrLineVisitor.h"
#include "misc/qnFastTrig.h"
#include "cadcam/qnGeometryUtils.h"
#include "cadcam/qnMinSquaredDistance.h"
#include "cadcam/qnPolyLineBuilding.h"

#include <misc/qnException.h>

#include <cmath>

namespace cadcam
{
namespace
{
using Point = qnTPoint2d<double>;
} // namespace

// Closes rounding gaps of up to 1e-12 (1e-24 is that length squared) and throws for larger ones.
// An empty polyline is left alone, as happens when one arc follows another.
void qnParallelSegmentsEliminator::CorrectPolylineLastPoint(qn2dPolyLine<double>& polyLine,
                                                            const Point& point)
{
    if (polyLine.empty())
        return;
    Point& last = *(polyLine.end() - 1);
    if ((last - point).GetLength2() > 1e-24)
        throw misc::qnException(
            0, misc::MakeErrorMessage("cadcam::qnParallelSegmentsEliminator::CorrectPolylineLastPoint",
                                      L"Can't move polyline end point that far."));
    last = point;
}

// Measures how far the arc's middle point lies from the chord and compares squares, which saves a
// root. Radius 10 with a sweep of 10 degrees bulges by about 0.038: flat for tolerance 0.05, not
// for 0.01.
bool qnParallelSegmentsEliminator::IsArcFlat(const qn2dArc<double>& arc, double tolerance)
{
    if (arc.GetLength() <= tolerance)
        return true;
    const double middle = arc.GetStartAngle() + arc.GetSweepAngle() / 2.0;
    const Point& c = arc.GetCenter();
    const Point m(c.x + arc.GetRadius() * misc::CosDeg(middle), c.y + arc.GetRadius() * misc::SinDeg(middle));
    double t = 0.0;
    Point foot;
    return qnMinSquaredDistance::GetClosestPointOnSegment(m, arc.GetStartPoint(), arc.GetEndPoint(), t,
                                                          foot) <= tolerance * tolerance;
}

void qnParallelSegmentsEliminator::FlushArcs(std::vector<GeometryPointer>& arcs, qn2dContour<double>& result,
                                             double tolerance)
{
    if (arcs.empty())
        return;
    qn2dArcMerger::MergeArcs(arcs, tolerance);
    for (const GeometryPointer& arc : arcs)
        result.AddGeometry(arc);
    // The list must be empty before the next run, or these arcs would be merged and added again.
    arcs.clear();
}

void qnParallelSegmentsEliminator::FlushPolyLine(qn2dPolyLine<double>& polyLine, qn2dContour<double>& result,
                                                 double tolerance, bool keepStartPoint)
{
    RebuildPolyLine(polyLine, tolerance, keepStartPoint);
    for (auto it = polyLine.GetLinesBegin(); it != polyLine.GetLinesEnd(); ++it)
        result.AddGeometry(GeometryPointer(new qn2dLine<double>(*it)));
    polyLine.Clear();
}

void qnParallelSegmentsEliminator::Eliminate(qn2dContour<double>& contour, double tolerance,
                                             bool keepStartPoint)
{
    if (contour.empty())
        return;
    // The runs rely on each member starting exactly where the one before ended, since only the
    // first member of a run adds its start point.
    if (!contour.IsContinuous(0.0))
        throw misc::qnException(0, misc::MakeErrorMessage("cadcam::qnParallelSegmentsEliminator::Eliminate",
                                                          L"Can't eliminate non continuous contour."));
    qn2dContour<double> result;
    qn2dPolyLine<double> polyLine;
    std::vector<GeometryPointer> arcs;
    for (const GeometryPointer& member : contour)
    {
        const qn2dArc<double>* arc = nullptr;
        if (qnGeometryUtils::IsArc(*member))
        {
            qn2dArcOrLineVisitor<double> kind;
            member->AcceptVisitor(kind);
            arc = kind.GetArc();
        }
        // A flat arc whose ends are within 1e-12 of each other stays an arc, because its chord
        // would add a coincident point to the polyline.
        if (arc != nullptr)
        {
            // A flat arc joins the straight run with its chord.
            if (IsArcFlat(*arc, tolerance) &&
                (arc->GetStartPoint() - arc->GetEndPoint()).GetLength2() > 1e-24)
            {
                FlushArcs(arcs, result, tolerance);
                if (polyLine.empty())
                    polyLine.AddPoint(arc->GetStartPoint());
                polyLine.AddPoint(arc->GetEndPoint());
                continue;
            }
            CorrectPolylineLastPoint(polyLine, arc->GetStartPoint());
            FlushPolyLine(polyLine, result, tolerance, keepStartPoint);
            arcs.push_back(member);
            continue;
        }
        FlushArcs(arcs, result, tolerance);
        if (polyLine.empty())
            polyLine.AddPoint(member->GetStartPoint());
        polyLine.AddPoint(member->GetEndPoint());
    }
    // At most one of the two buffers is filled here, so the order of the two flushes does not
    // affect the result.
    CorrectPolylineLastPoint(polyLine, contour.GetEndPoint());
    FlushArcs(arcs, result, tolerance);
    FlushPolyLine(polyLine, result, tolerance, keepStartPoint);

    if (result.empty())
    {
        // Everything was simplified away. A closed or zero-length contour has no useful chord and
        // stays unchanged; an open one becomes the line between its ends.
        if (std::fabs(contour.GetLength()) <= 1e-12 || contour.IsClosed())
            return;
        result.AddGeometry(
            GeometryPointer(new qn2dLine<double>(contour.GetStartPoint(), contour.GetEndPoint())));
    }
    // Takes over the members with the result's cached length and box.
    contour = result;
}
} // namespace cadcam
