#pragma once
// Copies of 2D geometry moved by a vector, and the sideways shift of a line
// along its normal. Translation never changes its input.
#include "cadcam/qn2dGeometryVisitorParam.h"

#include <misc/qnAutoPointer.h>

namespace cadcam
{
class qn2dTranslator
{
public:
    using GeometryPointer = misc::qnAutoPointer<qn2dGeometry<double>>;

    // Polylines, contours, arcs and lines; every other kind throws "Not implemented".
    class qnTranslateGeometryVisitor : public qn2dGeometryConstVisitorParam<double>
    {
    public:
        explicit qnTranslateGeometryVisitor(const qnTPoint2d<double>& translation);
        ~qnTranslateGeometryVisitor() override;

        using qn2dGeometryConstVisitorParam<double>::Visit;
        void Visit(const qn2dPolyLine<double>& polyLine) override;
        void Visit(const qn2dContour<double>& contour) override;
        void Visit(const qn2dArc<double>& arc) override;
        void Visit(const qn2dLine<double>& line) override;

        const GeometryPointer& GetResult() const { return m_result; }

    private:
        GeometryPointer m_result;
        qnTPoint2d<double> m_translation;
    };

    static GeometryPointer Translate(const qn2dGeometry<double>& geometry, const qnTPoint2d<double>& v);
    static misc::qnAutoPointer<qn2dContour<double>> TranslateContour(const qn2dContour<double>& contour,
                                                                     const qnTPoint2d<double>& v);
    // Consecutive points that coincide after the move are kept once.
    static misc::qnAutoPointer<qn2dPolyLine<double>> TranslatePolyLine(const qn2dPolyLine<double>& polyLine,
                                                                       const qnTPoint2d<double>& v);
    static misc::qnAutoPointer<qn2dArc<double>> TranslateArc(const qn2dArc<double>& arc,
                                                             const qnTPoint2d<double>& v);
    static misc::qnAutoPointer<qn2dLine<double>> TranslateLine(const qn2dLine<double>& line,
                                                               const qnTPoint2d<double>& v);
};

// Moves the start by startOffset and the end by endOffset along the line's
// unit left normal (negative offsets move to the right). A zero-length line
// throws qncadcamException 2189 and stays as it was.
void ShiftLineAlongNormal(qn2dLine<float>& line, float startOffset, float endOffset);
void ShiftLineAlongNormal(qn2dLine<double>& line, double startOffset, double endOffset);
} // namespace cadcam
