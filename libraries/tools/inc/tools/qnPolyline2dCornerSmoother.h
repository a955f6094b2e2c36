#pragma once
// Rounds chosen corners of a closed polyline with tangent arcs of one radius.
#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dPolyLine.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace cadcam
{
class Polyline2dCornerSmoother
{
public:
    using ArcPointer = misc::qnAutoPointer<qn2dArc<double>>;
    using Arcs = std::vector<ArcPointer>;
    using Selection = std::vector<std::uint64_t>;

    // One entry per point, empty at collinear corners; the last entry shares
    // the first one's arc because the last point repeats the first.
    static Arcs CreateArcs(const qn2dPolyLine<double>& polyLine, double radius);
    // An empty selection selects every corner. The arcs enter the contour
    // shared, not copied.
    static qn2dContour<double> Build(const qn2dPolyLine<double>& polyLine, const Arcs& arcs,
                                     const Selection& selection);
};

// A radius within 1e-12 of zero gives the plain segments and ignores the selection.
qn2dContour<double> BuildRoundedContour(const qn2dPolyLine<double>& polyLine, double radius,
                                        const Polyline2dCornerSmoother::Selection& selection);
} // namespace cadcam
