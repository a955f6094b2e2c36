#include <qnvDebugVisitor.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPoint.h>
#include <cadcam/qn2dPolyLine.h>

#include <iostream>

namespace Ardeval
{
void DebugVisitor::Indent() const
{
    if (m_depth < 1)
        return;
    for (std::int32_t i = 2; i < m_depth; ++i)
        std::cout << "   ";
    std::cout << "-> ";
}

void DebugVisitor::Visit(const cadcam::qn2dCurve<double>&)
{
    Indent();
    std::cout << "curve" << std::endl;
}

void DebugVisitor::Visit(const cadcam::qn2dPolyLine<double>& polyLine)
{
    Indent();
    std::cout << "polyline" << std::endl;
    DebugVisitor inner(m_depth + 1);
    for (const cadcam::qnTPoint2d<double>& p : polyLine)
        cadcam::qn2dPoint<double>(p).AcceptVisitor(inner);
}

void DebugVisitor::Visit(const cadcam::qn2dClosedContour<double>&)
{
    Indent();
    std::cout << "closed_contour" << std::endl;
}

void DebugVisitor::Visit(const cadcam::qn2dContour<double>& contour)
{
    Indent();
    std::cout << "contour" << std::endl;
    DebugVisitor inner(m_depth + 1);
    for (const auto& element : contour)
        element->AcceptVisitor(inner);
}

void DebugVisitor::Visit(const cadcam::qn2dArc<double>& arc)
{
    Indent();
    const auto& s = arc.GetStartPoint();
    const auto& e = arc.GetEndPoint();
    const auto& c = arc.GetCenter();
    std::cout << "arc s:(" << s.x << "," << s.y << ") e:(" << e.x << "," << e.y << ") c:(" << c.x << ","
              << c.y << ") r:" << arc.GetRadius() << std::endl;
}

void DebugVisitor::Visit(const cadcam::qn2dLine<double>& line)
{
    Indent();
    const auto& s = line.GetStartPoint();
    const auto& e = line.GetEndPoint();
    std::cout << "line s:(" << s.x << ", " << s.y << ") e:(" << e.x << ", " << e.y << ")" << std::endl;
}

void DebugVisitor::Visit(const cadcam::qn2dPoint<double>& point)
{
    Indent();
    const auto& p = point.GetPosition();
    std::cout << "point (" << p.x << ", " << p.y << ")" << std::endl;
}
} // namespace Ardeval
