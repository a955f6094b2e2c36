// The debug-draw operations over the geometry kernel's 2-D kinds and the
// field's coordinate scaling.
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPoint.h>
#include <cadcam/qn2dPolyLine.h>

#include <misc/qnNullPointer.h>

#include <cstdio>

namespace Ardeval
{
namespace
{
using Point = qnvDebugDrawGroup::Point;

// Contours are flat, so their points land on z = 0 of the group's frame, narrowed to float.
Point OnXY(const cadcam::qnTPoint2d<double>& p)
{
    return Point(float(p.x), float(p.y), 0.0f);
}

// Turns contour elements into records of one group: AddContourXY passes it to each element, whose
// AcceptVisitor calls back the Visit overload for its kind. It keeps a reference, so the group
// must outlive it.
class ContourDrawer final : public cadcam::qn2dGeometryConstVisitor<double>
{
public:
    explicit ContourDrawer(qnvDebugDrawGroup& group) : m_group(group) {}

    void Visit(const cadcam::qn2dLine<double>& line) override
    {
        m_group.AddLine(OnXY(line.GetStartPoint()), OnXY(line.GetEndPoint()));
    }
    void Visit(const cadcam::qn2dArc<double>& arc) override
    {
        // AddArc walks an arc in one turning sense only, so a clockwise arc, with a negative
        // sweep, is drawn about the reversed normal.
        const float nz = arc.GetSweepAngle() >= 0.0 ? 1.0f : -1.0f;
        m_group.AddArc(OnXY(arc.GetCenter()), Point(0.0f, 0.0f, nz), float(arc.GetRadius()),
                       OnXY(arc.GetStartPoint()), OnXY(arc.GetEndPoint()));
    }
    void Visit(const cadcam::qn2dPoint<double>& point) override
    {
        m_group.AddPoint(OnXY(point.GetStartPoint()), 1.0f);
    }
    // These kinds only leave a log line; the drawing goes on with the next element.
    void Visit(const cadcam::qn2dCurve<double>&) override { NotDrawn(); }
    void Visit(const cadcam::qn2dPolyLine<double>&) override { NotDrawn(); }
    void Visit(const cadcam::qn2dClosedContour<double>&) override { NotDrawn(); }
    void Visit(const cadcam::qn2dContour<double>&) override { NotDrawn(); }

private:
    static void NotDrawn() { QNV_DEBUG_LINE(L"Not implemented"); }

    qnvDebugDrawGroup& m_group;
};
} // namespace

qnvDebugDrawGroup& qnvDebugDrawGroup::AddPolyLineXY(const cadcam::qn2dPolyLine<float>& polyLine)
{
    const auto& points = polyLine.GetPoints();
    // Starting at 1 makes empty and one-point lines add nothing; the last point is not joined back
    // to the first.
    for (std::size_t i = 1; i < points.size(); ++i)
        AddLine(Point(points[i - 1].x, points[i - 1].y, 0.0f), Point(points[i].x, points[i].y, 0.0f));
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddPolyLineVertexNumbersXY(const cadcam::qn2dPolyLine<float>& polyLine)
{
    int number = 0;
    for (const auto& p : polyLine.GetPoints())
        AddNumber(number++, Point(p.x, p.y, 0.0f));
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddContourXY(const cadcam::qn2dContour<double>& contour)
{
    ContourDrawer drawer(*this);
    for (const auto& element : contour)
    {
        // The elements before a null one have already been added when this throws.
        if (element.Get() == nullptr)
            misc::ThrowNullPointerAccess();
        element->AcceptVisitor(drawer);
    }
    return *this;
}

void qnvDebugDrawGroup::AddScale(const ArdevalUtil::qnFieldCoordinateScaling& scaling, int axis)
{
    // Axis 0 lays the scale along x, any other value along y.
    auto on = [axis](float c) { return axis == 0 ? Point(c, 0.0f, 0.0f) : Point(0.0f, c, 0.0f); };
    if (scaling.count != 0)
    {
        // Fewer than ten nails: every nail gets its label.
        const std::int32_t step = scaling.count / 10 > 0 ? scaling.count / 10 : 1;
        // 25 nails give a step of 2 and the labels 0, 2 and so on up to 24; label i sits at origin
        // + i * spacing.
        for (std::int32_t i = 0; i < scaling.count; ++i)
            if (i % step == 0)
                AddNumber(i, on(scaling.origin + float(i) * scaling.spacing));
    }
    // The line follows length, not count, so a scale without nails still gets it.
    AddLine(on(scaling.origin), on(scaling.origin + scaling.length));
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddScaleX(const ArdevalUtil::qnFieldCoordinateScaling& scaling)
{
    AddScale(scaling, 0);
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddScaleY(const ArdevalUtil::qnFieldCoordinateScaling& scaling)
{
    AddScale(scaling, 1);
    return *this;
}
} // namespace Ardeval
