#pragma once
// Segment lists of the Minkowski-sum offsetting: lines and arcs held by auto
// pointers. Segments are split where they cross the source contour, and
// degenerate and duplicate segments are removed before they are connected.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dGeometryVisitorParam.h"

#include <misc/qnAutoPointer.h>

#include <vector>

namespace cadcam
{
class qn2dOffseterSegmentsUtils
{
public:
    using GeometryPointer = misc::qnAutoPointer<qn2dGeometry<double>>;
    using Segments = std::vector<GeometryPointer>;

    // Cuts a line or an arc at the given parameters; the pieces follow the geometry.
    class qnSplitGeometryVisitor : public qn2dGeometryConstVisitorParam<double>
    {
    public:
        // Keeps the parameters strictly inside (1e-12, 0.999999999999), sorted ascending.
        explicit qnSplitGeometryVisitor(const std::vector<double>& parameters);
        ~qnSplitGeometryVisitor() override;

        using qn2dGeometryConstVisitorParam<double>::Visit;
        void Visit(const qn2dArc<double>& arc) override;
        void Visit(const qn2dLine<double>& line) override;

        const Segments& GetOutput() const { return m_output; }

    private:
        Segments m_output;
        std::vector<double> m_parameters;
    };

    // A segment that only touches the contour at an end point stays the same shared geometry.
    static Segments SplitAtContourCrossings(const Segments& segments, const qn2dContour<double>& contour);
    // Drops segments shorter than 1e-12 times the list's scale, and every
    // segment whose end points (in either direction) repeat a kept one exactly.
    static Segments RemoveDegenerateAndDuplicateSegments(const Segments& segments);
};
} // namespace cadcam
