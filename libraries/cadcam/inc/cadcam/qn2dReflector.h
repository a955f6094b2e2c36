#pragma once
// Copies of 2D geometry reflected through the origin, (x, y) -> (-x, -y).
// The input is never changed; contours are copied piece by piece.
#include "cadcam/qn2dGeometryVisitorParam.h"

#include <misc/qnAutoPointer.h>

namespace cadcam
{
class qn2dReflector
{
public:
    using GeometryPointer = misc::qnAutoPointer<qn2dGeometry<double>>;

    // Contours, arcs and lines; every other kind throws "Not implemented".
    class qnReflectGeometryVisitor : public qn2dGeometryConstVisitorParam<double>
    {
    public:
        qnReflectGeometryVisitor();
        ~qnReflectGeometryVisitor() override;

        using qn2dGeometryConstVisitorParam<double>::Visit;
        void Visit(const qn2dContour<double>& contour) override;
        void Visit(const qn2dArc<double>& arc) override;
        void Visit(const qn2dLine<double>& line) override;

        const GeometryPointer& GetResult() const { return m_result; }

    private:
        GeometryPointer m_result;
    };

    static GeometryPointer Reflect(const qn2dGeometry<double>& geometry);
    static misc::qnAutoPointer<qn2dContour<double>> ReflectContour(const qn2dContour<double>& contour);
    static misc::qnAutoPointer<qn2dArc<double>> ReflectArc(const qn2dArc<double>& arc);
    static misc::qnAutoPointer<qn2dLine<double>> ReflectLine(const qn2dLine<double>& line);
};
} // namespace cadcam
