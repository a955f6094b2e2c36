/*
 * Computes unit direction vectors at the start and end of a geometry. The visitor writes both into
 * its two members, and the free functions at the end run it over a geometry and read back the one
 * they need. Contours delegate to their first and last members, and an empty contour or a
 * zero-length line yields (0, 0) rather than an error. Points and plain curves throw.
 */
#include "cadcam/qn2dDerivativeCalculator.h"

#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dPolyLine.h"

#include <misc/qnException.h>

#include <cmath>

namespace cadcam
{
namespace
{
// Only a non-zero vector is scaled; a zero vector stays (0, 0).
template <typename T> qnTPoint2d<T> Normalized(const qnTPoint2d<T>& v)
{
    const T length2 = v.x * v.x + v.y * v.y;
    // The negated test also returns a NaN vector unchanged, and it keeps the division below from
    // dividing by zero.
    if (!(length2 > T(0)))
        return v;
    const T length = std::sqrt(length2);
    return qnTPoint2d<T>(v.x / length, v.y / length);
}
} // namespace

template <typename T> qn2dDerivativeCalculator<T>::qn2dDerivativeCalculator() = default;

template <typename T> void qn2dDerivativeCalculator<T>::SetDirections(const qnTPoint2d<T>& start, const qnTPoint2d<T>& end)
{
    m_startDerivative.SetPosition(start);
    m_endDerivative.SetPosition(end);
}

template <typename T> void qn2dDerivativeCalculator<T>::Visit(const qn2dCurve<T>&)
{
    throw misc::qnException(0, misc::qnstring(L"Derivative-calc not implemented for 2d-curve"));
}

template <typename T> void qn2dDerivativeCalculator<T>::Visit(const qn2dPolyLine<T>& polyLine)
{
    const auto& points = polyLine.GetPoints();
    // Two points, one segment, count as degenerate like none or one.
    if (points.size() < 3)
    {
        SetDirections(qnTPoint2d<T>(), qnTPoint2d<T>());
        return;
    }
    // Only the outermost segments count: if the first two points coincide, the start direction is
    // (0, 0) even when later segments have length.
    const qnTPoint2d<T> start = Normalized(points[1] - points[0]);
    const qnTPoint2d<T> end = Normalized(points[points.size() - 1] - points[points.size() - 2]);
    SetDirections(start, end);
}

template <typename T> void qn2dDerivativeCalculator<T>::Visit(const qn2dClosedContour<T>& closedContour)
{
    Visit(static_cast<const qn2dContour<T>&>(closedContour));
}

template <typename T> void qn2dDerivativeCalculator<T>::Visit(const qn2dContour<T>& contour)
{
    if (contour.empty())
    {
        SetDirections(qnTPoint2d<T>(), qnTPoint2d<T>());
        return;
    }
    (*contour.GetGeometries().front()).AcceptVisitor(*this);
    // Visiting a member overwrites both directions, so the start is copied before the last member
    // is visited and put back afterwards. A single member is simply visited twice.
    const qn2dPoint<T> start = m_startDerivative;
    (*contour.GetGeometries().back()).AcceptVisitor(*this);
    m_startDerivative = start;
}

template <typename T> void qn2dDerivativeCalculator<T>::Visit(const qn2dArc<T>& arc)
{
    const qnTPoint2d<T>& c = arc.GetCenter();
    const qnTPoint2d<T>& ps = arc.GetStartPoint();
    const qnTPoint2d<T>& pe = arc.GetEndPoint();
    // Counter-clockwise tangents, turned round for a clockwise arc.
    qnTPoint2d<T> start(-(ps.y - c.y), ps.x - c.x);
    qnTPoint2d<T> end(-(pe.y - c.y), pe.x - c.x);
    // For a start point one unit right of the centre the turned radius is (0, 1); a negative sweep
    // makes it (0, -1).
    if (arc.GetSweepAngle() < T(0))
    {
        start = -start;
        end = -end;
    }
    SetDirections(Normalized(start), Normalized(end));
}

template <typename T> void qn2dDerivativeCalculator<T>::Visit(const qn2dLine<T>& line)
{
    const qnTPoint2d<T> d = Normalized(line.GetEndPoint() - line.GetStartPoint());
    SetDirections(d, d);
}

// A contour that begins or ends with a point throws as well, because it asks that member for its
// direction.
template <typename T> void qn2dDerivativeCalculator<T>::Visit(const qn2dPoint<T>&)
{
    throw misc::qnException(0, misc::qnstring(L"Not defined for points"));
}

template class qn2dDerivativeCalculator<double>;

qnTPoint2d<double> GetStartDerivative(const qn2dGeometry<double>& geometry)
{
    qn2dDerivativeCalculator<double> calculator;
    geometry.AcceptVisitor(calculator);
    return calculator.GetStartDerivative().GetPosition();
}

qnTPoint2d<double> GetEndDerivative(const qn2dGeometry<double>& geometry)
{
    qn2dDerivativeCalculator<double> calculator;
    geometry.AcceptVisitor(calculator);
    return calculator.GetEndDerivative().GetPosition();
}
} // namespace cadcam
