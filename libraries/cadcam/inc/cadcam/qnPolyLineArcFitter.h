#pragma once
// Replaces a dense polyline by a continuous contour of lines and circular arcs
// that stays within a tolerance of it. Runs are grown greedily; an arc through
// the two ends of a run is found by a feasibility search over its centre on
// the chord's perpendicular bisector, every point and segment of the run
// restricting the centre parameter to a union of closed intervals.
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dPolyLine.h"

#include <misc/qnAutoPointer.h>

#include <cstddef>
#include <vector>

namespace cadcam
{
class qnPolyLineArcFitter
{
public:
    // No fitted arc is larger than maxRadius. With joinLines a straight run is
    // one line from its first to its last point, else one line per segment.
    qnPolyLineArcFitter(double maxRadius, bool joinLines) : m_maxRadius(maxRadius), m_joinLines(joinLines) {}

    // A tolerance of 0, or 1 to 4 points, give the polyline's own segments.
    misc::qnAutoPointer<qn2dContour<double>> Fit2dPolyline(const qn2dPolyLine<double>& polyLine,
                                                           double tolerance) const;

    double GetMaxRadius() const { return m_maxRadius; }
    bool GetJoinLines() const { return m_joinLines; }

private:
    using Points = std::vector<qnTPoint2d<double>>;
    using ArcPointer = misc::qnAutoPointer<qn2dArc<double>>;

    // The circle of the last successful arc fit of the current run.
    struct CircleRecord
    {
        bool valid = false;
        qnTPoint2d<double> centre;
        double radius = 0.0;
    };

    // Over the points first..last, both included.
    static bool FitArc(const Points& points, std::size_t first, std::size_t last, double tolerance,
                       double maxRadius, ArcPointer& arc);
    static bool FitFullCircle(const Points& points, std::size_t first, std::size_t last, double tolerance,
                              const CircleRecord& circle, ArcPointer& arc);
    static bool IsWithinLine(const Points& points, std::size_t first, std::size_t last, double tolerance);
    static bool IsArcCoveringPolyLine(const qn2dArc<double>& arc, const Points& points, std::size_t first,
                                      std::size_t last, double tolerance);
    void AppendLines(qn2dContour<double>& contour, const Points& points, std::size_t first,
                     std::size_t last) const;

    double m_maxRadius;
    bool m_joinLines;
};
} // namespace cadcam
