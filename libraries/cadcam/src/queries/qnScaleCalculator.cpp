/*
 * Finds how large the coordinates of a geometry get, as one number. ScaleOf handles exact lines
 * and arcs directly and sends other kinds through a visitor, which leaves its result in m_scale. A
 * contour calls ScaleOf again for its members, so nested contours are measured recursively.
 */
#include "cadcam/qnScaleCalculator.h"

#include "intersection/GeometryKinds.h"
#include "queries/LargerScale.h"

#include <cmath>

namespace cadcam
{
namespace
{
// Unlike std::max, a NaN on either side wins, so bad data shows in the scale.
template <typename T> T MaxOf(T a, T b)
{
    if (std::isnan(a))
        return a;
    if (std::isnan(b))
        return b;
    return a < b ? b : a;
}

template <typename T> T PointScale(const qnTPoint2d<T>& p)
{
    return MaxOf(std::fabs(p.x), std::fabs(p.y));
}

// Bounds the whole circle, even if the arc covers only part of it: centre (3, -4) with radius 2
// gives 4 + 2 = 6.
template <typename T> T ArcScale(const qn2dArc<T>& arc)
{
    return PointScale(arc.GetCenter()) + arc.GetRadius();
}

// The corners of the bounding box hold the extreme coordinates, so their larger scale is that of
// the line.
template <typename T> T LineScale(const qn2dLine<T>& line)
{
    const qn2dBoundingBox<T>& box = line.GetBoundingBox();
    return MaxOf(PointScale(box.min), PointScale(box.max));
}

template <typename T> T ScaleOf(const qn2dGeometry<T>& geometry)
{
    // Lines and arcs, told by their exact type, without the visitor.
    if (detail::IsExactly<qn2dLine<T>>(geometry))
        return LineScale(static_cast<const qn2dLine<T>&>(geometry));
    if (detail::IsExactly<qn2dArc<T>>(geometry))
        return ArcScale(static_cast<const qn2dArc<T>&>(geometry));
    // A fresh visitor for each call keeps a nested contour from overwriting the m_scale of the one
    // around it.
    typename qnScaleCalculator<T>::qn2dScaleVisitor visitor;
    geometry.AcceptVisitor(visitor);
    return visitor.GetScale();
}
} // namespace

template <typename T>
qnScaleCalculator<T>::qn2dScaleVisitor::qn2dScaleVisitor()
    : qn2dGeometryConstVisitorParam<T>([](const qn2dGeometry<T>&) { detail::ThrowNotImplemented(); })
{
}

template <typename T> qnScaleCalculator<T>::qn2dScaleVisitor::~qn2dScaleVisitor() = default;

template <typename T> void qnScaleCalculator<T>::qn2dScaleVisitor::Visit(const qn2dPolyLine<T>& polyLine)
{
    // Starting from zero makes an empty polyline give 0.
    T scale = T(0);
    for (const qnTPoint2d<T>& p : polyLine)
        scale = MaxOf(scale, PointScale(p));
    m_scale = scale;
}

template <typename T> void qnScaleCalculator<T>::qn2dScaleVisitor::Visit(const qn2dContour<T>& contour)
{
    T scale = T(0);
    for (const typename qn2dContour<T>::GeometryPointer& member : contour)
        scale = MaxOf(scale, ScaleOf(*member));
    m_scale = scale;
}

template <typename T> void qnScaleCalculator<T>::qn2dScaleVisitor::Visit(const qn2dArc<T>& arc)
{
    m_scale = ArcScale(arc);
}

template <typename T> void qnScaleCalculator<T>::qn2dScaleVisitor::Visit(const qn2dLine<T>& line)
{
    m_scale = LineScale(line);
}

template <typename T> void qnScaleCalculator<T>::qn2dScaleVisitor::Visit(const qn2dPoint<T>& point)
{
    m_scale = PointScale(point.GetPosition());
}

float GetGeometryScale(const qn2dGeometry<float>& geometry)
{
    return ScaleOf(geometry);
}

double GetGeometryScale(const qn2dGeometry<double>& geometry)
{
    return ScaleOf(geometry);
}

// Gives other source files the same NaN-keeping maximum that is used here.
double detail::LargerScale(double a, double b)
{
    return MaxOf(a, b);
}

template class qnScaleCalculator<float>;
template class qnScaleCalculator<double>;
} // namespace cadcam
