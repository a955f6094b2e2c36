#include "cadcam/qnCadcamRhinoDump.h"

#include <locale>
#include <sstream>
#include <string>

namespace cadcam
{
template <typename T>
qnCadcamRhinoDump<T>::qnContourSerializeVisitor::qnContourSerializeVisitor(std::ostream& out)
    : qn2dGeometryConstVisitorParam<T>([](const qn2dGeometry<T>&) { detail::ThrowNotImplemented(); }), m_out(&out)
{
}

template <typename T> void qnCadcamRhinoDump<T>::qnContourSerializeVisitor::WriteLine(const char* text)
{
    *m_out << text << std::endl;
}

template <typename T> void qnCadcamRhinoDump<T>::qnContourSerializeVisitor::WriteNumber(T value)
{
    // The caller's locale could group digits or use a decimal comma, which
    // would break the comma-separated coordinates.
    std::ostringstream text;
    text.copyfmt(*m_out);
    text.imbue(std::locale::classic());
    text.exceptions(std::ios::goodbit);
    text << value;
    *m_out << text.str();
}

template <typename T>
void qnCadcamRhinoDump<T>::qnContourSerializeVisitor::WritePoint(const qnTPoint2d<T>& point)
{
    WriteNumber(point.x);
    *m_out << ',';
    WriteNumber(point.y);
    *m_out << ",0" << std::endl;
}

template <typename T>
void qnCadcamRhinoDump<T>::qnContourSerializeVisitor::WriteSegment(const qnTPoint2d<T>& start,
                                                                  const qnTPoint2d<T>& end)
{
    WriteLine("_Points");
    WritePoint(start);
    WritePoint(end);
    WriteLine("_enter");
    WriteLine("_Lines");
    WritePoint(start);
    WritePoint(end);
    WriteLine("_enter");
}

template <typename T>
void qnCadcamRhinoDump<T>::qnContourSerializeVisitor::Visit(const qn2dPolyLine<T>& polyLine)
{
    const typename qn2dPolyLine<T>::Points& points = polyLine.GetPoints();
    for (std::size_t i = 1; i < points.size(); ++i)
        WriteSegment(points[i - 1], points[i]);
}

template <typename T>
void qnCadcamRhinoDump<T>::qnContourSerializeVisitor::Visit(const qn2dClosedContour<T>& closedContour)
{
    Visit(static_cast<const qn2dContour<T>&>(closedContour));
}

template <typename T> void qnCadcamRhinoDump<T>::qnContourSerializeVisitor::Visit(const qn2dContour<T>& contour)
{
    for (const auto& geometry : contour)
        geometry->AcceptVisitor(*this);
}

template <typename T> void qnCadcamRhinoDump<T>::qnContourSerializeVisitor::Visit(const qn2dArc<T>& arc)
{
    WriteLine("_Arc");
    WritePoint(arc.GetCenter());
    WritePoint(arc.GetStartPoint());
    WriteNumber(arc.GetSweepAngle());
    *m_out << std::endl;
    WriteLine("_enter");
}

template <typename T> void qnCadcamRhinoDump<T>::qnContourSerializeVisitor::Visit(const qn2dLine<T>& line)
{
    WriteSegment(line.GetStartPoint(), line.GetEndPoint());
}

template <typename T> void qnCadcamRhinoDump<T>::qnContourSerializeVisitor::Visit(const qn2dPoint<T>& point)
{
    WriteLine("_Points");
    WritePoint(point.GetPosition());
    WriteLine("_enter");
}

template <typename T> void qnCadcamRhinoDump<T>::DumpContour(const qn2dContour<T>& contour, std::ostream& out)
{
    qnContourSerializeVisitor visitor(out);
    for (const auto& geometry : contour)
        geometry->AcceptVisitor(visitor);
}

template class qnCadcamRhinoDump<double>;
} // namespace cadcam
