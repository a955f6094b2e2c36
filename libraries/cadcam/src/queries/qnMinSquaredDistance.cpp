/*
 * Measures the squared distance from a 2D point to a line, arc, polyline, contour or geometry of
 * unknown kind, and can also give the closest point and its parameter. Typed overloads go straight
 * to the code for their shape. For a plain geometry reference, the exact line and arc types are
 * tried first and a visitor handles the rest. In a contour, each member gets a visitor of its own
 * and the smallest result wins. An arc's closest point costs a sine and a cosine, so a flag lets
 * callers leave it out, and then it must not be read.
 */
#include "cadcam/qnMinSquaredDistance.h"

#include "intersection/GeometryKinds.h"
#include "SegmentClosestPoint.h"

#include "cadcam/qn2dGeometryVisitorParam.h"
#include "cadcam/qnGeometryEvaluator.h"
#include "cadcam/qnPolyLineHelpers.h"
#include "misc/qnFastTrig.h"

#include <misc/qnException.h>

#include <cmath>

namespace cadcam
{
namespace qnMinSquaredDistance
{
namespace
{
[[noreturn]] void FailDistance(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, text));
}

template <typename T>
T ClosestOnSegment(const qnTPoint2d<T>& p, const qnTPoint2d<T>& a, const qnTPoint2d<T>& b, T& t,
                   qnTPoint2d<T>& closest)
{
    return detail::ClosestOnSegment(p, a, b, t, closest);
}

// Projects onto the infinite line, so t is not clamped: with a = (0, 0), b = (4, 0) and p = (6,
// 3), t is 24 / 16 = 1.5, the foot is (6, 0) and the result is 9.
template <typename T>
T ToLine(const qnTPoint2d<T>& p, const qnTPoint2d<T>& a, const qnTPoint2d<T>& b, T& t, qnTPoint2d<T>& foot)
{
    const qnTPoint2d<T> ab = b - a;
    const T g = ab.GetLength2();
    if (g == T(0))
        FailDistance("cadcam::qnMinSquaredDistance::CalculateToLine",
                     L"Impossible to calculate distance to degenerate line");
    t = (p - a).Dot(ab) / g;
    foot = a + ab * t;
    return (foot - p).GetLength2();
}

// Without wantClosest, a closest point inside the arc is left unset: callers
// that only want the distance or that evaluate the parameter themselves skip its sine and cosine.
template <typename T>
T ToArc(const qnTPoint2d<T>& p, const qn2dArc<T>& arc, T& t, qnTPoint2d<T>& closest, bool wantClosest = true)
{
    const T eps = qn2dTolerance<T>::kTolerance;
    const T s = arc.GetSweepAngle();
    // The sweep is the divisor in w / s below, so an arc with almost none is treated as its start
    // point.
    if (std::fabs(s) <= eps)
    {
        t = T(0);
        closest = arc.GetStartPoint();
        return (closest - p).GetLength2();
    }
    const T a0 = arc.GetStartAngle();
    const qnTPoint2d<T> v = p - arc.GetCenter();
    const T g = qnTPoint2d<T>::GetAngleDeg(v);
    // w: the signed angle from the start towards P along the arc; h its size in [0, 360).
    T w;
    T h;
    if (s > T(0))
    {
        T angle = g - a0;
        w = misc::NormalizeAngle360(angle);
        h = w;
    }
    else
    {
        // With a start of 90, a sweep of -90 and P at 30 degrees, the angle is 60, w is -60 and u
        // becomes -60 / -90, about 0.67.
        T angle = a0 - g;
        w = -misc::NormalizeAngle360(angle);
        h = -w;
    }
    // Inside the sweep the nearest point lies on the ray from the centre through P, so the
    // distance is the radius less the length of v. The eps also lets in a P just past the end, and
    // the clamp then brings u back to 1.
    if (std::fabs(s) >= h - eps)
    {
        T u = w / s;
        if (u < T(0))
            u = T(0);
        if (u > T(1))
            u = T(1);
        t = u;
        if (wantClosest)
            closest = qnGeometryEvaluator::GetPointFromParameter(arc, u);
        const T gap = arc.GetRadius() - v.GetLength();
        return gap * gap;
    }
    // Reached when P lies outside the sweep, where one of the two ends is nearest. A P just before
    // the start has h near 360 and also lands here, unless the arc is almost a full circle.
    const T d0 = (arc.GetStartPoint() - p).GetLength2();
    const T d1 = (arc.GetEndPoint() - p).GetLength2();
    // A tie within eps goes to the end point.
    if (d0 < d1 - eps)
    {
        t = T(0);
        closest = arc.GetStartPoint();
        return d0;
    }
    t = T(1);
    closest = arc.GetEndPoint();
    return d1;
}

template <typename T>
T ToPolyLine(const qnTPoint2d<T>& p, const qn2dPolyLine<T>& polyLine,
             typename qn2dPolyLine<T>::const_iterator& start, T& t, qnTPoint2d<T>& closest)
{
    const typename qn2dPolyLine<T>::Points& points = polyLine.GetPoints();
    if (points.empty())
        FailDistance("cadcam::qnMinSquaredDistance::CalculateToGeometry",
                     L"Impossible to calculate distance to epmty polyline");
    // One point makes no segment, so the loop below would find nothing and leave the results
    // unset.
    if (points.size() == 1)
    {
        start = polyLine.begin();
        t = T(0);
        closest = points.front();
        return (closest - p).GetLength2();
    }
    T best = qnEmptyBoxValue<T>::value;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        T segmentT;
        qnTPoint2d<T> segmentClosest;
        const T d = ClosestOnSegment(p, points[i], points[i + 1], segmentT, segmentClosest);
        // The strict comparison keeps the earlier segment on a tie, for instance at a vertex
        // shared by two segments.
        if (d < best)
        {
            best = d;
            start = polyLine.begin() + static_cast<std::ptrdiff_t>(i);
            t = segmentT;
            closest = segmentClosest;
        }
    }
    return best;
}
} // namespace

// Computes the distance during the visit and keeps the results for the getters, which mean
// something only after a visit has run. The callback given to the base throws, so that a kind with
// no Visit here is refused instead of reporting -1.
template <typename Traits>
class TSquaredDistanceCalculateVisitor : public qn2dGeometryConstVisitorParam<typename Traits::value_type>
{
public:
    using T = typename Traits::value_type;
    using Base = qn2dGeometryConstVisitorParam<T>;

    // Without wantClosest, the closest point of an arc is not computed (GetClosestPoint is then unset).
    explicit TSquaredDistanceCalculateVisitor(const qnTPoint2d<T>& point, bool wantClosest = true)
        : Base([](const qn2dGeometry<T>&) { detail::ThrowNotImplemented(); }), m_point(point),
          m_wantClosest(wantClosest)
    {
    }
    ~TSquaredDistanceCalculateVisitor() override = default;

    using Base::Visit;
    void Visit(const qn2dPolyLine<T>& polyLine) override
    {
        typename qn2dPolyLine<T>::const_iterator start;
        // The start iterator is dropped, so a user of the visitor learns the parameter but not
        // which segment it belongs to.
        m_squaredDistance = ToPolyLine(m_point, polyLine, start, m_parameter, m_closest);
        m_composite = true;
    }
    void Visit(const qn2dContour<T>& contour) override
    {
        if (contour.empty())
            FailDistance("cadcam::qnMinSquaredDistance::CalculateToGeometry",
                         L"Impossible to calculate distance to empty contour");
        T best = qnEmptyBoxValue<T>::value;
        for (const typename qn2dContour<T>::GeometryPointer& member : contour)
        {
            // The flag is left at its default of true, whatever this visitor was given: a contour
            // can take its closest point only from the winning member, and ToGeometryWithPoint
            // reads it after passing false.
            TSquaredDistanceCalculateVisitor inner(m_point);
            (*member).AcceptVisitor(inner);
            if (inner.m_squaredDistance < best)
            {
                best = inner.m_squaredDistance;
                m_parameter = inner.m_parameter;
                m_closest = inner.m_closest;
            }
        }
        m_squaredDistance = best;
        m_composite = true;
    }
    void Visit(const qn2dArc<T>& arc) override
    {
        m_squaredDistance = ToArc(m_point, arc, m_parameter, m_closest, m_wantClosest);
    }
    void Visit(const qn2dLine<T>& line) override
    {
        m_squaredDistance =
            ClosestOnSegment(m_point, line.GetStartPoint(), line.GetEndPoint(), m_parameter, m_closest);
    }
    void Visit(const qn2dPoint<T>& point) override
    {
        m_parameter = T(0);
        m_closest = point.GetPosition();
        m_squaredDistance = (m_closest - m_point).GetLength2();
    }

    T GetSquaredDistance() const { return m_squaredDistance; }
    T GetParameter() const { return m_parameter; }
    const qnTPoint2d<T>& GetClosestPoint() const { return m_closest; }
    // A polyline or contour: the parameter belongs to one of its pieces.
    bool IsComposite() const { return m_composite; }

private:
    qnTPoint2d<T> m_point;
    // -1 cannot be a squared distance, so it marks a visitor that has not run yet.
    T m_squaredDistance = T(-1);
    T m_parameter = T(-1);
    qnTPoint2d<T> m_closest;
    bool m_composite = false;
    bool m_wantClosest = true;
};

namespace
{
// A line's or an arc's distance, told by its exact type, as the visitor computes it without the
// closest point; false for other kinds.
template <typename T>
bool ToLineOrArc(const qnTPoint2d<T>& p, const qn2dGeometry<T>& geometry, T& distance2, T& t)
{
    // Receives the closest point that the helpers want to write. It is dropped here, and for an
    // arc with P inside its sweep it stays unset.
    qnTPoint2d<T> closest;
    // The exact type check is what allows the static_cast; a derived type fails it and is left to
    // the caller's visitor.
    if (detail::IsExactly<qn2dLine<T>>(geometry))
    {
        const qn2dLine<T>& line = static_cast<const qn2dLine<T>&>(geometry);
        distance2 = ClosestOnSegment(p, line.GetStartPoint(), line.GetEndPoint(), t, closest);
        return true;
    }
    if (detail::IsExactly<qn2dArc<T>>(geometry))
    {
        distance2 = ToArc(p, static_cast<const qn2dArc<T>&>(geometry), t, closest, false);
        return true;
    }
    return false;
}

template <typename T> T ToGeometry(const qnTPoint2d<T>& p, const qn2dGeometry<T>& geometry)
{
    T distance2 = T(-1);
    T t = T(-1);
    if (ToLineOrArc(p, geometry, distance2, t))
        return distance2;
    TSquaredDistanceCalculateVisitor<qn2dTraits<T>> visitor(p, false);
    geometry.AcceptVisitor(visitor);
    return visitor.GetSquaredDistance();
}

template <typename T> T ToContour(const qnTPoint2d<T>& p, const qn2dContour<T>& contour)
{
    TSquaredDistanceCalculateVisitor<qn2dTraits<T>> visitor(p);
    visitor.Visit(contour);
    return visitor.GetSquaredDistance();
}

template <typename T>
T ToGeometryWithPoint(const qnTPoint2d<T>& p, const qn2dGeometry<T>& geometry, T& t, qnTPoint2d<T>& closest)
{
    // A single arc's closest point is evaluated below from its parameter.
    T distance2 = T(-1);
    T parameter = T(-1);
    if (ToLineOrArc(p, geometry, distance2, parameter))
    {
        t = parameter;
        if (IsLengthWithin(geometry, T(0)))
            closest = geometry.GetStartPoint();
        else
            closest = qnGeometryEvaluator::GetPointFromParameter(geometry, t);
        return distance2;
    }
    // Passing false is enough here: a polyline stores its closest point regardless, a contour's
    // members do too, and a single shape is evaluated from t below.
    TSquaredDistanceCalculateVisitor<qn2dTraits<T>> visitor(p, false);
    geometry.AcceptVisitor(visitor);
    t = visitor.GetParameter();
    // The parameter of a composite belongs to one piece: t = 0.5 on the second line of a contour
    // is not halfway along the contour. Such a shape therefore takes the closest point stored by
    // the visitor instead of evaluating t. Zero length is handled first and yields the start
    // point.
    if (IsLengthWithin(geometry, T(0)))
        closest = geometry.GetStartPoint();
    else if (visitor.IsComposite())
        closest = visitor.GetClosestPoint();
    else
        closest = qnGeometryEvaluator::GetPointFromParameter(geometry, t);
    return visitor.GetSquaredDistance();
}
} // namespace

float GetClosestPointOnSegment(const qnTPoint2d<float>& point, const qnTPoint2d<float>& A,
                               const qnTPoint2d<float>& B, float& t, qnTPoint2d<float>& closest)
{
    return ClosestOnSegment(point, A, B, t, closest);
}
double GetClosestPointOnSegment(const qnTPoint2d<double>& point, const qnTPoint2d<double>& A,
                                const qnTPoint2d<double>& B, double& t, qnTPoint2d<double>& closest)
{
    return ClosestOnSegment(point, A, B, t, closest);
}

// The foot may lie beyond A or B, and equal points throw.
float CalculateToLine(const qnTPoint2d<float>& point, const qnTPoint2d<float>& A, const qnTPoint2d<float>& B,
                      float& t, qnTPoint2d<float>& foot)
{
    return ToLine(point, A, B, t, foot);
}
double CalculateToLine(const qnTPoint2d<double>& point, const qnTPoint2d<double>& A,
                       const qnTPoint2d<double>& B, double& t, qnTPoint2d<double>& foot)
{
    return ToLine(point, A, B, t, foot);
}

float CalculateToGeometry(const qnTPoint2d<float>& point, const qn2dLine<float>& line)
{
    float t;
    qnTPoint2d<float> closest;
    return ClosestOnSegment(point, line.GetStartPoint(), line.GetEndPoint(), t, closest);
}
double CalculateToGeometry(const qnTPoint2d<double>& point, const qn2dLine<double>& line)
{
    double t;
    qnTPoint2d<double> closest;
    return ClosestOnSegment(point, line.GetStartPoint(), line.GetEndPoint(), t, closest);
}
float CalculateToGeometry(const qnTPoint2d<float>& point, const qn2dLine<float>& line, float& t,
                          qnTPoint2d<float>& closest)
{
    return ClosestOnSegment(point, line.GetStartPoint(), line.GetEndPoint(), t, closest);
}
double CalculateToGeometry(const qnTPoint2d<double>& point, const qn2dLine<double>& line, double& t,
                           qnTPoint2d<double>& closest)
{
    return ClosestOnSegment(point, line.GetStartPoint(), line.GetEndPoint(), t, closest);
}

float CalculateToGeometry(const qnTPoint2d<float>& point, const qn2dArc<float>& arc)
{
    float t;
    qnTPoint2d<float> closest;
    return ToArc(point, arc, t, closest);
}
double CalculateToGeometry(const qnTPoint2d<double>& point, const qn2dArc<double>& arc)
{
    double t;
    qnTPoint2d<double> closest;
    // The flag saves the sine and cosine for a point that is dropped anyway.
    return ToArc(point, arc, t, closest, false);
}
float CalculateToGeometry(const qnTPoint2d<float>& point, const qn2dArc<float>& arc, float& t,
                          qnTPoint2d<float>& closest)
{
    return ToArc(point, arc, t, closest);
}
double CalculateToGeometry(const qnTPoint2d<double>& point, const qn2dArc<double>& arc, double& t,
                           qnTPoint2d<double>& closest)
{
    return ToArc(point, arc, t, closest);
}

// For callers that want the parameter without the point; t is 0 at the arc's start and 1 at its
// end.
double CalculateToGeometry(const qnTPoint2d<double>& point, const qn2dArc<double>& arc, double& t)
{
    qnTPoint2d<double> closest;
    return ToArc(point, arc, t, closest, false);
}

// segmentStart refers into the given polyline, so it can be used only while that polyline exists
// unchanged; t belongs to the segment that starts there. An empty polyline throws.
float CalculateToGeometry(const qnTPoint2d<float>& point, const qn2dPolyLine<float>& polyLine,
                          qn2dPolyLine<float>::const_iterator& segmentStart, float& t,
                          qnTPoint2d<float>& closest)
{
    return ToPolyLine(point, polyLine, segmentStart, t, closest);
}
double CalculateToGeometry(const qnTPoint2d<double>& point, const qn2dPolyLine<double>& polyLine,
                           qn2dPolyLine<double>::const_iterator& segmentStart, double& t,
                           qnTPoint2d<double>& closest)
{
    return ToPolyLine(point, polyLine, segmentStart, t, closest);
}

float CalculateToGeometry(const qnTPoint2d<float>& point, const qn2dContour<float>& contour)
{
    return ToContour(point, contour);
}
double CalculateToGeometry(const qnTPoint2d<double>& point, const qn2dContour<double>& contour)
{
    return ToContour(point, contour);
}

float CalculateToGeometry(const qnTPoint2d<float>& point, const qn2dGeometry<float>& geometry)
{
    return ToGeometry(point, geometry);
}
double CalculateToGeometry(const qnTPoint2d<double>& point, const qn2dGeometry<double>& geometry)
{
    return ToGeometry(point, geometry);
}

// For a polyline or contour, t refers to the nearest piece, which is not reported, so the position
// has to be taken from closest.
float CalculateToGeometryWithPoint(const qnTPoint2d<float>& point, const qn2dGeometry<float>& geometry,
                                   float& t, qnTPoint2d<float>& closest)
{
    return ToGeometryWithPoint(point, geometry, t, closest);
}
double CalculateToGeometryWithPoint(const qnTPoint2d<double>& point, const qn2dGeometry<double>& geometry,
                                    double& t, qnTPoint2d<double>& closest)
{
    return ToGeometryWithPoint(point, geometry, t, closest);
}

double CalculateToPoint(const qnTPoint2d<double>& point, const qnTPoint2d<double>& other)
{
    return (other - point).GetLength2();
}
} // namespace qnMinSquaredDistance
} // namespace cadcam
