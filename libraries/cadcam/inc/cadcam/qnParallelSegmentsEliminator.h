#pragma once
// Cleans a continuous double contour in place: runs of straight pieces that
// continue each other within a tolerance become single lines (arcs flat
// within the tolerance count as straight), and runs of arcs on one circle
// become single arcs.
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dPolyLine.h"

#include <misc/qnAutoPointer.h>

#include <vector>

namespace cadcam
{
class qnParallelSegmentsEliminator
{
public:
    using GeometryPointer = misc::qnAutoPointer<qn2dGeometry<double>>;

    // The contour is replaced only when every step succeeded.
    static void Eliminate(qn2dContour<double>& contour, double tolerance, bool keepStartPoint);
    // Moves the polyline's last point exactly onto a point at most 1e-12 away.
    static void CorrectPolylineLastPoint(qn2dPolyLine<double>& polyLine, const qnTPoint2d<double>& point);
    // Shorter than the tolerance, or its middle within the tolerance of its chord.
    static bool IsArcFlat(const qn2dArc<double>& arc, double tolerance);

private:
    static void FlushArcs(std::vector<GeometryPointer>& arcs, qn2dContour<double>& result, double tolerance);
    static void FlushPolyLine(qn2dPolyLine<double>& polyLine, qn2dContour<double>& result, double tolerance,
                              bool keepStartPoint);
};
} // namespace cadcam
