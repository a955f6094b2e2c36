/*
 * Turns geometry by half a turn about the origin, so that (x, y) becomes (-x, -y). Reflect sends
 * the geometry through a visitor to the matching function, and ReflectContour calls Reflect for
 * each member, so nested contours are handled by recursion. The results are new objects and the
 * input is left alone.
 */
#include "cadcam/qn2dReflector.h"

#include "misc/qnFastTrig.h"

namespace cadcam
{
qn2dReflector::qnReflectGeometryVisitor::qnReflectGeometryVisitor()
    : qn2dGeometryConstVisitorParam<double>([](const qn2dGeometry<double>&)
                                            { detail::ThrowNotImplemented(); })
{
}

qn2dReflector::qnReflectGeometryVisitor::~qnReflectGeometryVisitor() = default;

void qn2dReflector::qnReflectGeometryVisitor::Visit(const qn2dContour<double>& contour)
{
    m_result = ReflectContour(contour);
}

void qn2dReflector::qnReflectGeometryVisitor::Visit(const qn2dArc<double>& arc)
{
    m_result = ReflectArc(arc);
}

void qn2dReflector::qnReflectGeometryVisitor::Visit(const qn2dLine<double>& line)
{
    m_result = ReflectLine(line);
}

qn2dReflector::GeometryPointer qn2dReflector::Reflect(const qn2dGeometry<double>& geometry)
{
    // Each call has its own visitor, so the results of nested members cannot overwrite that of the
    // enclosing contour.
    qnReflectGeometryVisitor visitor;
    geometry.AcceptVisitor(visitor);
    return visitor.GetResult();
}

misc::qnAutoPointer<qn2dContour<double>> qn2dReflector::ReflectContour(const qn2dContour<double>& contour)
{
    misc::qnAutoPointer<qn2dContour<double>> result(new qn2dContour<double>());
    for (const GeometryPointer& piece : contour)
        result->AddGeometry(Reflect(*piece));
    return result;
}

misc::qnAutoPointer<qn2dArc<double>> qn2dReflector::ReflectArc(const qn2dArc<double>& arc)
{
    // A half turn keeps the sense of rotation: only the start angle turns by 180.
    double startAngle = arc.GetStartAngle() + 180.0;
    // A start angle of 270 becomes 450 here, which is the same direction as 90.
    misc::NormalizeAngle360(startAngle);
    // The end points are negated, not recomputed from the angles. Negation is exact, so pieces
    // that met before still meet.
    return misc::qnAutoPointer<qn2dArc<double>>(
        new qn2dArc<double>(-arc.GetCenter(), arc.GetRadius(), startAngle, arc.GetSweepAngle(),
                            -arc.GetStartPoint(), -arc.GetEndPoint()));
}

misc::qnAutoPointer<qn2dLine<double>> qn2dReflector::ReflectLine(const qn2dLine<double>& line)
{
    return misc::qnAutoPointer<qn2dLine<double>>(
        new qn2dLine<double>(-line.GetStartPoint(), -line.GetEndPoint()));
}
} // namespace cadcam
