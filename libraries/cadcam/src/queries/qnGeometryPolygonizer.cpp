/*
 * Flattens a geometry into a polyline by visiting it and appending points to one shared output. A
 * contour hands the visitor on to its members in order, so their points run on from one another in
 * that output. Lines, points and arc samples go through Append, which drops a point that coincides
 * with the last one; polylines do their own check at the joint. Polygonize clears the output
 * before the visit starts.
 */
#include "cadcam/qnGeometryPolygonizer.h"

#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dPoint.h"
#include "misc/qnFastTrig.h"
#include "cadcam/qnGeometryUtils.h"

#include <cmath>
#include <cstdint>

namespace cadcam
{
namespace
{
template <typename T> bool Coincide(const qnTPoint2d<T>& a, const qnTPoint2d<T>& b)
{
    return (a - b).GetLength2() <= qn2dTolerance<T>::kTolerance2;
}
} // namespace

template <typename T> void qn2dGeometryPolygonizer<T>::Append(const qnTPoint2d<T>& point)
{
    if (!m_output.empty() && Coincide(m_output.GetPoints().back(), point))
        return;
    m_output.PushBackPoint(point);
}

// No curve kind exists, so nothing can be sampled here.
template <typename T> void qn2dGeometryPolygonizer<T>::Visit(const qn2dCurve<T>&)
{
    detail::ThrowNotImplemented();
}

template <typename T> void qn2dGeometryPolygonizer<T>::Visit(const qn2dPolyLine<T>& polyLine)
{
    const typename qn2dPolyLine<T>::Points& points = polyLine.GetPoints();
    std::size_t first = 0;
    if (!m_output.empty())
    {
        const qnTPoint2d<T> last = m_output.GetPoints().back();
        // Only leading points that coincide with the last output point are skipped; repeated
        // points further inside the polyline are kept.
        while (first < points.size() && Coincide(last, points[first]))
            ++first;
    }
    for (std::size_t i = first; i < points.size(); ++i)
        m_output.PushBackPoint(points[i]);
}

template <typename T> void qn2dGeometryPolygonizer<T>::Visit(const qn2dClosedContour<T>& closedContour)
{
    // The cast selects the contour overload; without it this method would call itself without end.
    Visit(static_cast<const qn2dContour<T>&>(closedContour));
}

template <typename T> void qn2dGeometryPolygonizer<T>::Visit(const qn2dContour<T>& contour)
{
    const T length = contour.GetLength();
    if (std::fabs(length) <= qn2dTolerance<T>::kTolerance && !contour.empty())
    {
        // A degenerate contour stands for its start point alone.
        m_output.Clear();
        Append(contour.GetStartPoint());
        return;
    }
    for (const typename qn2dContour<T>::GeometryPointer& member : contour)
        (*member).AcceptVisitor(*this);
    // Append may have dropped the last point as too close to the one before, so the output can be
    // open although the contour's ends are equal.
    if (length > T(0) && contour.GetStartPoint() == contour.GetEndPoint() && m_output.GetLength() > T(0) &&
        m_output.GetPoints().front() != m_output.GetPoints().back())
        m_output.Close();
}

template <typename T> void qn2dGeometryPolygonizer<T>::Visit(const qn2dArc<T>& arc)
{
    const T radius = arc.GetRadius();
    const qnTPoint2d<T>& center = arc.GetCenter();
    if (std::fabs(static_cast<double>(radius)) < 1e-12)
    {
        Append(center);
        return;
    }
    const T start = arc.GetStartAngle();
    const T sweep = arc.GetSweepAngle();
    const std::int32_t n = GetArcSegmentsCount(m_tolerance, radius, std::fabs(sweep));
    Append(arc.GetStartPoint());
    // The count is at least 1, so the division holds. The step keeps the sign of the sweep: -90
    // degrees in 3 segments gives -30, and the loop adds the points at start - 30 and start - 60.
    const T step = (sweep < T(0) ? T(-1) : T(1)) * std::fabs(sweep) / static_cast<T>(n);
    for (std::int32_t i = 1; i < n; ++i)
    {
        const T angle = start + static_cast<T>(i) * step;
        Append(qnTPoint2d<T>(center.x + radius * misc::CosDeg(angle), center.y + radius * misc::SinDeg(angle)));
    }
    // The arc's own end points, so that consecutive pieces meet exactly.
    Append(arc.GetEndPoint());
}

template <typename T> void qn2dGeometryPolygonizer<T>::Visit(const qn2dLine<T>& line)
{
    Append(line.GetStartPoint());
    Append(line.GetEndPoint());
}

template <typename T> void qn2dGeometryPolygonizer<T>::Visit(const qn2dPoint<T>& point)
{
    Append(point.GetPosition());
}

template class qn2dGeometryPolygonizer<float>;
template class qn2dGeometryPolygonizer<double>;

void Polygonize(const qn2dGeometry<float>& geometry, qn2dPolyLine<float>& output, float tolerance)
{
    // Points left from an earlier call would otherwise be continued. The output must not be the
    // geometry itself, as this would empty it first.
    output.Clear();
    qn2dGeometryPolygonizer<float> polygonizer(output, tolerance);
    geometry.AcceptVisitor(polygonizer);
}

void Polygonize(const qn2dGeometry<double>& geometry, qn2dPolyLine<double>& output, double tolerance)
{
    output.Clear();
    qn2dGeometryPolygonizer<double> polygonizer(output, tolerance);
    geometry.AcceptVisitor(polygonizer);
}
} // namespace cadcam
