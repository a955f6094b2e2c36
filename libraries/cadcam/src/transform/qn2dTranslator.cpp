/*
 * Moves geometry by a vector and, separately, shifts the ends of a line along its normal.
 * Translate sends the geometry through a visitor that carries the vector to the matching function;
 * TranslateContour calls Translate for each member, so nested contours are handled by recursion.
 * Translation yields new objects, whereas ShiftLineAlongNormal changes the line it is given.
 */
#include "cadcam/qn2dTranslator.h"

#include "cadcam/qncadcamException.h"

namespace cadcam
{
// The handler given to the base visitor throws, so a geometry that ends up there raises an error
// and gives no result.
qn2dTranslator::qnTranslateGeometryVisitor::qnTranslateGeometryVisitor(const qnTPoint2d<double>& translation)
    : qn2dGeometryConstVisitorParam<double>([](const qn2dGeometry<double>&)
                                            { detail::ThrowNotImplemented(); }),
      m_translation(translation)
{
}

qn2dTranslator::qnTranslateGeometryVisitor::~qnTranslateGeometryVisitor() = default;

void qn2dTranslator::qnTranslateGeometryVisitor::Visit(const qn2dPolyLine<double>& polyLine)
{
    m_result = TranslatePolyLine(polyLine, m_translation);
}

void qn2dTranslator::qnTranslateGeometryVisitor::Visit(const qn2dContour<double>& contour)
{
    m_result = TranslateContour(contour, m_translation);
}

void qn2dTranslator::qnTranslateGeometryVisitor::Visit(const qn2dArc<double>& arc)
{
    m_result = TranslateArc(arc, m_translation);
}

void qn2dTranslator::qnTranslateGeometryVisitor::Visit(const qn2dLine<double>& line)
{
    m_result = TranslateLine(line, m_translation);
}

qn2dTranslator::GeometryPointer qn2dTranslator::Translate(const qn2dGeometry<double>& geometry,
                                                          const qnTPoint2d<double>& v)
{
    // A visitor holds one result, so each call, including those for nested members, makes its own.
    qnTranslateGeometryVisitor visitor(v);
    geometry.AcceptVisitor(visitor);
    return visitor.GetResult();
}

misc::qnAutoPointer<qn2dContour<double>> qn2dTranslator::TranslateContour(const qn2dContour<double>& contour,
                                                                          const qnTPoint2d<double>& v)
{
    misc::qnAutoPointer<qn2dContour<double>> result(new qn2dContour<double>());
    // Members are added in their original order, which keeps the direction and the connections of
    // the contour.
    for (const GeometryPointer& piece : contour)
        result->AddGeometry(Translate(*piece, v));
    return result;
}

misc::qnAutoPointer<qn2dPolyLine<double>>
qn2dTranslator::TranslatePolyLine(const qn2dPolyLine<double>& polyLine, const qnTPoint2d<double>& v)
{
    misc::qnAutoPointer<qn2dPolyLine<double>> result(new qn2dPolyLine<double>());
    result->Reserve(polyLine.size());
    for (const qnTPoint2d<double>& p : polyLine)
        result->AddPoint(p + v);
    return result;
}

misc::qnAutoPointer<qn2dArc<double>> qn2dTranslator::TranslateArc(const qn2dArc<double>& arc,
                                                                  const qnTPoint2d<double>& v)
{
    // Moving an arc changes neither its radius nor its angles. The end points are shifted directly
    // and not derived from the angles: equal points plus the same vector give equal sums, so
    // neighbours that shared a point still do.
    return misc::qnAutoPointer<qn2dArc<double>>(
        new qn2dArc<double>(arc.GetCenter() + v, arc.GetRadius(), arc.GetStartAngle(), arc.GetSweepAngle(),
                            arc.GetStartPoint() + v, arc.GetEndPoint() + v));
}

misc::qnAutoPointer<qn2dLine<double>> qn2dTranslator::TranslateLine(const qn2dLine<double>& line,
                                                                    const qnTPoint2d<double>& v)
{
    return misc::qnAutoPointer<qn2dLine<double>>(
        new qn2dLine<double>(line.GetStartPoint() + v, line.GetEndPoint() + v));
}

namespace
{
// Moves each end by its own distance along the unit normal, which points left of the direction
// from start to end. For a line from (0, 0) to (10, 0) the normal is (0, 1), so offsets 1 and 2
// give (0, 1) to (10, 2). Unequal offsets tilt the line, and negative ones move it to the right.
template <typename T> void ShiftAlongNormal(qn2dLine<T>& line, T startOffset, T endOffset)
{
    // Both ends are copied first, so the setters below cannot disturb the values they are computed
    // from.
    const qnTPoint2d<T> start = line.GetStartPoint();
    const qnTPoint2d<T> end = line.GetEndPoint();
    qnTPoint2d<T> normal(-(end.y - start.y), end.x - start.x);
    // A line of zero length has no direction, and dividing by its length would give NaN. The throw
    // comes before the line is changed. The test is exact, so a very short line still passes.
    if (normal.x == T(0) && normal.y == T(0))
        throw qncadcamException(kCantNormalizeNullVector);
    const T length = normal.GetLength();
    normal.x /= length;
    normal.y /= length;
    line.SetStartPoint(start + normal * startOffset);
    line.SetEndPoint(end + normal * endOffset);
}
} // namespace

void ShiftLineAlongNormal(qn2dLine<float>& line, float startOffset, float endOffset)
{
    ShiftAlongNormal(line, startOffset, endOffset);
}

void ShiftLineAlongNormal(qn2dLine<double>& line, double startOffset, double endOffset)
{
    ShiftAlongNormal(line, startOffset, endOffset);
}
} // namespace cadcam
