/*
 * Converts between points on a geometry and parameters that run from 0 at its start to 1 at its
 * end in proportion to length. Lines and arcs are computed directly; polylines and contours are
 * walked piece by piece while the passed length is added up, and the piece that matches is
 * evaluated with its own local parameter. General geometries are dispatched by exact type or
 * through two visitors that lead back into the same templates, so a contour inside a contour
 * recurses. Parameters from one half upwards are worked out from the end, and failures leave as
 * exceptions through Fail.
 */
#include "cadcam/qnGeometryEvaluator.h"

#include "intersection/GeometryKinds.h"
#include "cadcam/qn2dGeometryVisitorParam.h"
#include "misc/qnFastTrig.h"
#include "cadcam/qnIntersectionHelpers.h"
#include "cadcam/qnMinSquaredDistance.h"
#include "cadcam/qnPolyLineHelpers.h"

#include <misc/qnException.h>

#include <cmath>
#include <iterator>

namespace cadcam
{
namespace
{
constexpr const wchar_t* kZeroLength = L"Impossible to evaluate zero-length geometry.";
constexpr const wchar_t* kParamRange = L"Param should be within [0, 1] range";
constexpr const wchar_t* kNotOnGeometry = L"Point is not on the given geometry.";

// Being marked noreturn, it may stand as the last statement of a function that returns a value, as
// the polyline walks below use it.
[[noreturn]] void Fail(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, text));
}

template <typename T> constexpr T Eps()
{
    return qn2dTolerance<T>::kTolerance;
}

// NaN lies outside. Asked before the length, which costs more.
template <typename T> bool InRange(T t)
{
    // The slack of eps on both sides admits parameters that rounding has pushed just past an end,
    // so callers must cope with values slightly below 0 or above 1.
    return t >= -Eps<T>() && t <= T(1) + Eps<T>();
}

template <typename T> bool IsZeroLength(const qn2dGeometry<T>& geometry)
{
    return IsLengthWithin(geometry, T(0));
}

// The squared distance within (eps * max(1, |Px|, |Py|))^2: absolute near the
// origin, relative to the point beyond 1. G picks the distance form: a line, an
// arc, a whole contour (closed ones included) or any geometry through the visitor.
template <typename T, typename G> bool IsOnGeometry(const qnTPoint2d<T>& p, const G& geometry)
{
    T m = T(1);
    if (std::fabs(p.x) > m)
        m = std::fabs(p.x);
    if (std::fabs(p.y) > m)
        m = std::fabs(p.y);
    // For the point (200, 5) the scale m is 200, so the point may lie 200 eps away; for (0.3, 0.5)
    // m stays 1 and the limit is eps itself. The distance is squared, hence the squared tolerance
    // in the comparison.
    const T tol = Eps<T>() * m;
    return std::fabs(qnMinSquaredDistance::CalculateToGeometry(p, geometry)) <= tol * tol;
}

// A parameter outside the range is an error only when the line has no length; otherwise the line
// is extended, so t = 1.5 gives a point half a length beyond the end. Within the range a
// zero-length line just interpolates between its end points. The weighted sum reproduces finite
// end points exactly at t = 0 and t = 1.
template <typename T> qnTPoint2d<T> LinePoint(const qn2dLine<T>& line, T t)
{
    if (!InRange(t) && IsZeroLength(line))
        Fail("cadcam::qnGeometryEvaluator::GetPointFromParameter", kZeroLength);
    const qnTPoint2d<T>& s = line.GetStartPoint();
    const qnTPoint2d<T>& e = line.GetEndPoint();
    return qnTPoint2d<T>((T(1) - t) * s.x + t * e.x, (T(1) - t) * s.y + t * e.y);
}

// The end point p rotated about the centre by theta radians; cosine and sine in double.
template <typename T> qnTPoint2d<T> RotateAbout(const qnTPoint2d<T>& p, const qnTPoint2d<T>& center, T theta)
{
    const T dx = p.x - center.x;
    const T dy = p.y - center.y;
    const T cs = static_cast<T>(misc::FastCos(static_cast<double>(theta)));
    const T sn = static_cast<T>(misc::FastSin(static_cast<double>(theta)));
    // The result is p plus its displacement, which equals the centre plus the turned radius
    // because center is p minus (dx, dy). Turning (2, 0) about (1, 0) by a quarter turn has dx = 1
    // and dy = 0, so x is 0 - 1 + 2 = 1 and y is 1.
    return qnTPoint2d<T>(dx * cs - dy * sn - dx + p.x, dx * sn + dy * cs - dy + p.y);
}

// The sign of the sweep is kept, so a clockwise arc gives a negative angle: a sweep of -90 degrees
// at t = 0.5 gives minus a quarter of pi.
template <typename T> T SweepRadians(const qn2dArc<T>& arc, T t)
{
    return static_cast<T>(misc::kDegToRad) * arc.GetSweepAngle() * t;
}

template <typename T> qnTPoint2d<T> ArcPointFromStart(const qn2dArc<T>& arc, T t)
{
    if (!InRange(t) && IsZeroLength(arc))
        Fail("cadcam::qnGeometryEvaluator::GetPointFromParameterFromStart", kZeroLength);
    // The ends are returned as stored, not computed, so a rounded cosine or sine cannot move them
    // away from the points that neighbouring pieces share.
    if (t == T(0))
        return arc.GetStartPoint();
    if (t == T(1))
        return arc.GetEndPoint();
    return RotateAbout(arc.GetStartPoint(), arc.GetCenter(), SweepRadians(arc, t));
}

// Here t runs backwards from the end. At t = 0.25 the end point is turned back by a quarter of the
// sweep, which is the point at 0.75 counted from the start.
template <typename T> qnTPoint2d<T> ArcPointFromEnd(const qn2dArc<T>& arc, T t)
{
    if (!InRange(t) && IsZeroLength(arc))
        Fail("cadcam::qnGeometryEvaluator::GetPointFromParameterFromEnd", kZeroLength);
    const T u = T(1) - t;
    if (u == T(0))
        return arc.GetStartPoint();
    if (u == T(1))
        return arc.GetEndPoint();
    return RotateAbout(arc.GetEndPoint(), arc.GetCenter(), -SweepRadians(arc, t));
}

template <typename T> qnTPoint2d<T> ArcPoint(const qn2dArc<T>& arc, T t)
{
    if (!InRange(t) && IsZeroLength(arc))
        Fail("cadcam::qnGeometryEvaluator::GetPointFromParameter", kZeroLength);
    if (t == T(0))
        return arc.GetStartPoint();
    if (t == T(1))
        return arc.GetEndPoint();
    // Each half from its nearer end point.
    if (t < T(0.5))
        return ArcPointFromStart(arc, t);
    // At t = 0.9 the end point is turned back by a tenth of the sweep, so the turn never covers
    // more than half the arc for a parameter within 0 to 1. The middle itself, t = 0.5, is taken
    // from the end.
    return ArcPointFromEnd(arc, T(1) - t);
}

template <typename T> qnTPoint2d<T> GeometryPoint(const qn2dGeometry<T>& geometry, T t);

// Does not ask whether p lies on the line. CurveParameter makes that test before it comes here,
// while callers of the public projection overloads reach this directly with whatever point they
// have.
template <typename T> T LineProjection(const qn2dLine<T>& line, const qnTPoint2d<T>& p)
{
    if (IsZeroLength(line))
        Fail("cadcam::qnGeometryEvaluator::GetProjectionPointParameter", kZeroLength);
    return GetProjectionParameter(line.GetStartPoint(), line.GetEndPoint(), p);
}

template <typename T> T ArcProjection(const qn2dArc<T>& arc, const qnTPoint2d<T>& p)
{
    if (IsZeroLength(arc))
        Fail("cadcam::qnGeometryEvaluator::GetProjectionPointParameter", kZeroLength);
    const qnTPoint2d<T>& start = arc.GetStartPoint();
    // Exact end points are answered before angles are taken, so they give exactly 0 and 1. Where
    // start and end coincide, the start is tested first and the answer is 0.
    if (p == start)
        return T(0);
    if (p == arc.GetEndPoint())
        return T(1);
    const qnTPoint2d<T>& center = arc.GetCenter();
    const T a0 = qnTPoint2d<T>::GetAngleDeg(start - center);
    T a = qnTPoint2d<T>::GetAngleDeg(p - center);
    const T s = arc.GetSweepAngle();
    // The angle of p is moved by full turns until it lies beyond the start angle in the direction
    // of the sweep. With a start of 350, a sweep of 40 and p at 10, a becomes 370 and the result
    // is 20 / 40 = 0.5. Clockwise from 10 by -40 with p at 350, a becomes -10 and the result is
    // -20 / -40 = 0.5.
    if (s > T(0))
    {
        while (a < a0)
            a += T(360);
    }
    else
    {
        while (a > a0)
            a -= T(360);
    }
    // Not capped at 1: on an arc from 0 by 90, a point at angle 180 gives 2. Only a point within
    // the sweep yields a parameter of the arc proper.
    return (a - a0) / s;
}

template <typename T> T GeometryParameter(const qn2dGeometry<T>& geometry, const qnTPoint2d<T>& p);
} // namespace

// Carries the parameter into a double dispatch and keeps the computed point, since Visit returns
// nothing. The using declaration keeps the base overloads visible, which the overrides declared
// here would otherwise hide. The callback given to the base throws, so an unsupported kind handed
// to it cannot pass as a result.
template <typename T> class qnGeometryEvaluator::PointFromParameterVisitor : public qn2dGeometryConstVisitorParam<T>
{
public:
    using Base = qn2dGeometryConstVisitorParam<T>;

    explicit PointFromParameterVisitor(T t)
        : Base([](const qn2dGeometry<T>&) { detail::ThrowNotImplemented(); }), m_t(t)
    {
    }
    ~PointFromParameterVisitor() override = default;

    using Base::Visit;
    void Visit(const qn2dPolyLine<T>& polyLine) override
    {
        m_point = qnGeometryEvaluator::GetPolyPointFromParameterTemplate(polyLine, m_t);
    }
    void Visit(const qn2dContour<T>& contour) override
    {
        m_point = qnGeometryEvaluator::GetContPointFromParameterTemplate(contour, m_t);
    }
    void Visit(const qn2dArc<T>& arc) override { m_point = ArcPoint(arc, m_t); }
    void Visit(const qn2dLine<T>& line) override { m_point = LinePoint(line, m_t); }

    // Meaningful only after AcceptVisitor has run one of the overrides; before that it is just the
    // default point.
    const qnTPoint2d<T>& GetPoint() const { return m_point; }

private:
    T m_t;
    qnTPoint2d<T> m_point;
};

// The reverse of the visitor above: it carries a point in and a parameter out, and follows the
// same pattern of overrides and throwing callback.
template <typename T> class qnGeometryEvaluator::ParamFromPointVisitor : public qn2dGeometryConstVisitorParam<T>
{
public:
    using Base = qn2dGeometryConstVisitorParam<T>;

    explicit ParamFromPointVisitor(const qnTPoint2d<T>& point)
        : Base([](const qn2dGeometry<T>&) { detail::ThrowNotImplemented(); }), m_point(point)
    {
    }
    ~ParamFromPointVisitor() override = default;

    using Base::Visit;
    void Visit(const qn2dPolyLine<T>& polyLine) override
    {
        // The length is worked out here and passed along because the template divides by it; it
        // must be the length of the very geometry that is passed.
        m_t = qnGeometryEvaluator::GetParameterFromPointContourTemplate(polyLine, polyLine.GetLength(), m_point);
    }
    void Visit(const qn2dContour<T>& contour) override
    {
        m_t = qnGeometryEvaluator::GetParameterFromPointContourTemplate(contour, contour.GetLength(), m_point);
    }
    void Visit(const qn2dArc<T>& arc) override
    {
        m_t = qnGeometryEvaluator::GetParameterFromPointTemplate(arc, m_point);
    }
    void Visit(const qn2dLine<T>& line) override
    {
        m_t = qnGeometryEvaluator::GetParameterFromPointTemplate(line, m_point);
    }

    T GetParameter() const { return m_t; }

private:
    qnTPoint2d<T> m_point;
    T m_t = T(0);
};

namespace
{
// Throws for a zero-length geometry whatever t is, unlike LinePoint and ArcPoint, which mind this
// only for t out of range. Callers that walk over elements therefore have to skip empty ones
// before they come here.
template <typename T> qnTPoint2d<T> GeometryPoint(const qn2dGeometry<T>& geometry, T t)
{
    if (IsZeroLength(geometry))
        Fail("cadcam::qnGeometryEvaluator::GetPointFromParameter", kZeroLength);
    if (t == T(0))
        return geometry.GetStartPoint();
    if (t == T(1))
        return geometry.GetEndPoint();
    // Lines and arcs, told by their exact type, take the visitor's computation directly.
    if (detail::IsExactly<qn2dLine<T>>(geometry))
        return LinePoint(static_cast<const qn2dLine<T>&>(geometry), t);
    if (detail::IsExactly<qn2dArc<T>>(geometry))
        return ArcPoint(static_cast<const qn2dArc<T>&>(geometry), t);
    // Other kinds go through the visitor. For a contour this leads to its own walk, which calls
    // GeometryPoint again for the element found.
    qnGeometryEvaluator::PointFromParameterVisitor<T> visitor(t);
    geometry.AcceptVisitor(visitor);
    return visitor.GetPoint();
}

template <typename T> T GeometryParameter(const qn2dGeometry<T>& geometry, const qnTPoint2d<T>& p)
{
    if (IsZeroLength(geometry))
        Fail("cadcam::qnGeometryEvaluator::GetParameterFromPoint", kZeroLength);
    // The end points are compared exactly and before the test that p lies on the geometry. On a
    // closed geometry the shared point gives 0, because the start is asked first.
    if (p == geometry.GetStartPoint())
        return T(0);
    if (p == geometry.GetEndPoint())
        return T(1);
    if (detail::IsExactly<qn2dLine<T>>(geometry))
        return qnGeometryEvaluator::GetParameterFromPointTemplate(static_cast<const qn2dLine<T>&>(geometry), p);
    if (detail::IsExactly<qn2dArc<T>>(geometry))
        return qnGeometryEvaluator::GetParameterFromPointTemplate(static_cast<const qn2dArc<T>&>(geometry), p);
    qnGeometryEvaluator::ParamFromPointVisitor<T> visitor(p);
    geometry.AcceptVisitor(visitor);
    return visitor.GetParameter();
}

template <typename T> T Distance2(const qnTPoint2d<T>& a, const qnTPoint2d<T>& b)
{
    return (a - b).GetLength2();
}

// The end-point snapping distance of the from-end contour length, squared.
template <typename T> constexpr T SnapDistance2()
{
    return qn2dTolerance<T>::kTolerance2;
}
} // namespace

// Points from parameters.

qnTPoint2d<float> qnGeometryEvaluator::GetPointFromParameter(const qn2dLine<float>& line, float t)
{
    return LinePoint(line, t);
}
qnTPoint2d<double> qnGeometryEvaluator::GetPointFromParameter(const qn2dLine<double>& line, double t)
{
    return LinePoint(line, t);
}
qnTPoint2d<float> qnGeometryEvaluator::GetPointFromParameter(const qn2dArc<float>& arc, float t)
{
    return ArcPoint(arc, t);
}
qnTPoint2d<double> qnGeometryEvaluator::GetPointFromParameter(const qn2dArc<double>& arc, double t)
{
    return ArcPoint(arc, t);
}
// The overloads for a general geometry refuse zero length for every t, so the same degenerate line
// can throw here and still give a point through the line overload.
qnTPoint2d<float> qnGeometryEvaluator::GetPointFromParameter(const qn2dGeometry<float>& geometry, float t)
{
    return GeometryPoint(geometry, t);
}
qnTPoint2d<double> qnGeometryEvaluator::GetPointFromParameter(const qn2dGeometry<double>& geometry, double t)
{
    return GeometryPoint(geometry, t);
}
qnTPoint2d<float> qnGeometryEvaluator::GetPointFromParameterFromStart(const qn2dArc<float>& arc, float t)
{
    return ArcPointFromStart(arc, t);
}
qnTPoint2d<double> qnGeometryEvaluator::GetPointFromParameterFromStart(const qn2dArc<double>& arc, double t)
{
    return ArcPointFromStart(arc, t);
}
// With this pair t = 0 is the end point and t = 1 the start point.
qnTPoint2d<float> qnGeometryEvaluator::GetPointFromParameterFromEnd(const qn2dArc<float>& arc, float t)
{
    return ArcPointFromEnd(arc, t);
}
qnTPoint2d<double> qnGeometryEvaluator::GetPointFromParameterFromEnd(const qn2dArc<double>& arc, double t)
{
    return ArcPointFromEnd(arc, t);
}

template <typename T>
qnTPoint2d<T> qnGeometryEvaluator::GetPolyPointFromParameterTemplate(const qn2dPolyLine<T>& polyLine, T t)
{
    if (IsLengthWithin(polyLine, T(0)))
        Fail("cadcam::qnGeometryEvaluator::GetPolyPointFromParameterTemplate", kZeroLength);
    if (t == T(0))
        return polyLine.GetPoints().front();
    if (t == T(1))
        return polyLine.GetPoints().back();
    if (t < T(0.5))
        return GetPolyPointFromParameterFromStartOrEndTemplate(polyLine, t, true);
    // The second half is measured from the end: t = 0.75 becomes 0.25 of the length walked
    // backwards. This keeps the walk short and adds up fewer rounded lengths.
    return GetPolyPointFromParameterFromStartOrEndTemplate(polyLine, T(1) - t, false);
}

// s is the share of the length counted from the chosen end, not from the start, when fromStart is
// false. The ends are still answered in the polyline's own sense, which is why u turns s back into
// a parameter from the start.
template <typename T>
qnTPoint2d<T> qnGeometryEvaluator::GetPolyPointFromParameterFromStartOrEndTemplate(const qn2dPolyLine<T>& polyLine,
                                                                                   T s, bool fromStart)
{
    const char* const name = "cadcam::qnGeometryEvaluator::GetPolyPointFromParameterFromStartOrEndTemplate";
    const T length = polyLine.GetLength();
    if (length == T(0))
        Fail(name, kZeroLength);
    if (!InRange(s))
        Fail(name, kParamRange);
    const typename qn2dPolyLine<T>::Points& points = polyLine.GetPoints();
    const T u = fromStart ? s : T(1) - s;
    if (u == T(0))
        return points.front();
    if (u == T(1))
        return points.back();

    const T eps = Eps<T>();
    const T c = length * s;
    T passed = T(0);
    // The subtraction is unsigned and would wrap for an empty polyline; the non-zero length
    // required above rules that out.
    const std::size_t segments = points.size() - 1;
    for (std::size_t k = 0; k < segments; ++k)
    {
        // Segments in the polyline's own direction, walked from the chosen end.
        const std::size_t i = fromStart ? k : segments - 1 - k;
        // With three segments, k = 0 picks segment 0 from the start and segment 2 from the end.
        // The points keep their order either way, so only the local parameter has to be mirrored.
        const qn2dLine<T> segment(points[i], points[i + 1]);
        const T m = segment.GetLength();
        // A zero-length segment holds no point its neighbours do not.
        if (m == T(0))
            continue;
        // The eps on both sides keeps a target that falls on a joint from slipping between two
        // segments through rounding. The first segment that accepts it wins.
        if (c + eps >= passed && c <= passed + m + eps)
        {
            // For segments of length 3 and 5 and s = 0.5 from the start, c is 4, the first segment
            // is passed and w = (4 - 3) / 5 = 0.2. From the end with s = 0.25, c is 2, w is 0.4 in
            // the segment of length 5, and the line is asked for 0.6.
            const T w = (c - passed) / m;
            return LinePoint(segment, fromStart ? w : T(1) - w);
        }
        passed += m;
    }
    Fail(name, L"Calculation failed");
}

template <typename T>
qnTPoint2d<T> qnGeometryEvaluator::GetContPointFromParameterTemplate(const qn2dContour<T>& contour, T t)
{
    if (IsZeroLength(contour))
        Fail("cadcam::qnGeometryEvaluator::GetContPointFromParameterTemplate", kZeroLength);
    if (t == T(0))
        return contour.GetStartPoint();
    if (t == T(1))
        return contour.GetEndPoint();
    if (t < T(0.5))
        return GetContPointFromParameterFromStartTemplate(contour, t);
    // The end walk takes the share counted from the end, so t = 0.9 is passed as 0.1.
    return GetContPointFromParameterFromEndTemplate(contour, T(1) - t);
}

template <typename T>
qnTPoint2d<T> qnGeometryEvaluator::GetContPointFromParameterFromStartTemplate(const qn2dContour<T>& contour, T s)
{
    const char* const name = "cadcam::qnGeometryEvaluator::GetContPointFromParameterFromStartTemplate";
    if (IsZeroLength(contour))
        Fail(name, kZeroLength);
    if (!InRange(s))
        Fail(name, kParamRange);
    if (s == T(0))
        return contour.GetStartPoint();
    if (s == T(1))
        return contour.GetEndPoint();

    const T eps = Eps<T>();
    const T length = contour.GetLength();
    // Kept on the contour: a parameter accepted within eps of 0 or 1 must not miss every element.
    T c = length * s;
    if (c < T(0))
        c = T(0);
    if (c > length)
        c = length;
    T passed = T(0);
    for (const typename qn2dContour<T>::GeometryPointer& member : contour)
    {
        const qn2dGeometry<T>& element = *member;
        const T e = element.GetLength();
        // An element without length must be skipped: the division below would be by zero, and
        // GeometryPoint throws for it.
        if (e == T(0))
            continue;
        // For elements of length 2 and 6 and s = 0.5, c is 4, so the second element is asked for
        // (4 - 2) / 6, a third of its way. A target on a joint is taken by the earlier element, at
        // its local end.
        if (passed <= c + eps && c <= passed + e + eps)
            return GeometryPoint(element, (c - passed) / e);
        passed += e;
    }
    // Only when the element lengths fall short of the contour's length.
    return contour.GetEndPoint();
}

// Mirrors the walk from the start: the elements are taken in reverse and s = 0 means the end of
// the contour.
template <typename T>
qnTPoint2d<T> qnGeometryEvaluator::GetContPointFromParameterFromEndTemplate(const qn2dContour<T>& contour, T s)
{
    const char* const name = "cadcam::qnGeometryEvaluator::GetContPointFromParameterFromEndTemplate";
    if (IsZeroLength(contour))
        Fail(name, kZeroLength);
    if (!InRange(s))
        Fail(name, kParamRange);
    const T u = T(1) - s;
    if (u == T(0))
        return contour.GetStartPoint();
    if (u == T(1))
        return contour.GetEndPoint();

    const T eps = Eps<T>();
    const T length = contour.GetLength();
    T c = length * s;
    // Clamped for the same reason as in the walk from the start, since s may lie up to eps outside
    // 0 to 1.
    if (c < T(0))
        c = T(0);
    if (c > length)
        c = length;
    T passed = T(0);
    for (auto it = contour.GetGeometries().rbegin(); it != contour.GetGeometries().rend(); ++it)
    {
        const qn2dGeometry<T>& element = **it;
        const T e = element.GetLength();
        if (e == T(0))
            continue;
        // The distance is measured back from the element's end, while its parameter runs forwards,
        // hence the subtraction from 1. For elements of length 2 and 6 and s = 0.25, c is 2 and
        // the last element is asked for 1 - 2 / 6, two thirds of its way.
        if (passed <= c + eps && c <= passed + e + eps)
            return GeometryPoint(element, T(1) - (c - passed) / e);
        passed += e;
    }
    // Reached only if no element accepted c; after a backward walk the remaining place is the
    // start.
    return contour.GetStartPoint();
}

// Parameters from points.

float qnGeometryEvaluator::GetParameterFromPoint(const qn2dGeometry<float>& geometry, const qnTPoint2d<float>& point)
{
    return GeometryParameter(geometry, point);
}
double qnGeometryEvaluator::GetParameterFromPoint(const qn2dGeometry<double>& geometry,
                                                  const qnTPoint2d<double>& point)
{
    return GeometryParameter(geometry, point);
}
// The line and arc overloads throw when the point is further from the curve than the tolerance,
// and only then look at the end points; the general overload above compares the end points first.
float qnGeometryEvaluator::GetParameterFromPoint(const qn2dLine<float>& line, const qnTPoint2d<float>& point)
{
    return GetParameterFromPointTemplate(line, point);
}
double qnGeometryEvaluator::GetParameterFromPoint(const qn2dLine<double>& line, const qnTPoint2d<double>& point)
{
    return GetParameterFromPointTemplate(line, point);
}
float qnGeometryEvaluator::GetParameterFromPoint(const qn2dArc<float>& arc, const qnTPoint2d<float>& point)
{
    return GetParameterFromPointTemplate(arc, point);
}
double qnGeometryEvaluator::GetParameterFromPoint(const qn2dArc<double>& arc, const qnTPoint2d<double>& point)
{
    return GetParameterFromPointTemplate(arc, point);
}
float qnGeometryEvaluator::GetParameterFromPoint(const qn2dContour<float>& contour, const qnTPoint2d<float>& point)
{
    return GetParameterFromPointContourTemplate(contour, contour.GetLength(), point);
}
double qnGeometryEvaluator::GetParameterFromPoint(const qn2dContour<double>& contour,
                                                  const qnTPoint2d<double>& point)
{
    return GetParameterFromPointContourTemplate(contour, contour.GetLength(), point);
}

namespace
{
// Works for lines and arcs, the kinds that have a projection overload. The order matters: the
// projection itself accepts points off the curve, so the distance test has to come first. On a
// zero-length curve only its own end points get an answer, because the projection throws.
template <typename G, typename T> T CurveParameter(const G& curve, const qnTPoint2d<T>& p)
{
    if (!IsOnGeometry(p, curve))
        Fail("cadcam::qnGeometryEvaluator::GetParameterFromPointTemplate", kNotOnGeometry);
    if (p == curve.GetStartPoint())
        return T(0);
    if (p == curve.GetEndPoint())
        return T(1);
    return qnGeometryEvaluator::GetProjectionPointParameter(curve, p);
}
} // namespace

template <typename T>
T qnGeometryEvaluator::GetParameterFromPointTemplate(const qn2dLine<T>& line, const qnTPoint2d<T>& point)
{
    return CurveParameter(line, point);
}

template <typename T>
T qnGeometryEvaluator::GetParameterFromPointTemplate(const qn2dArc<T>& arc, const qnTPoint2d<T>& point)
{
    return CurveParameter(arc, point);
}

// length has to be the polyline's own length, as the distances found are divided by it. The caller
// supplies it, so zero is checked here before any division.
template <typename T>
T qnGeometryEvaluator::GetParameterFromPointContourTemplate(const qn2dPolyLine<T>& polyLine, T length,
                                                            const qnTPoint2d<T>& point)
{
    if (length == T(0))
        Fail("cadcam::qnGeometryEvaluator::GetParameterFromPointContourTemplate", kZeroLength);
    if (point == polyLine.GetStartPoint())
        return T(0);
    if (point == polyLine.GetEndPoint())
        return T(1);
    // A first walk from the start settles the first half. Otherwise the distance is measured again
    // from the end: for length 8 and a point 6 along, the first walk gives 0.75 and the second
    // gives 1 - 2 / 8, the same value with fewer lengths added up near the end.
    const T fromStart = GetPolyLengthFromStartOrEndToPointTemplate(polyLine, point, true) / length;
    if (fromStart < T(0.5))
        return fromStart;
    return T(1) - GetPolyLengthFromStartOrEndToPointTemplate(polyLine, point, false) / length;
}

template <typename T>
T qnGeometryEvaluator::GetParameterFromPointContourTemplate(const qn2dContour<T>& contour, T length,
                                                            const qnTPoint2d<T>& point)
{
    if (length == T(0))
        Fail("cadcam::qnGeometryEvaluator::GetParameterFromPointContourTemplate", kZeroLength);
    if (point == contour.GetStartPoint())
        return T(0);
    if (point == contour.GetEndPoint())
        return T(1);
    // The same two steps as for a polyline, but with separate functions for the two directions.
    // The first walk stops at the first element that holds the point and the second at the last
    // one, which matters where a contour meets itself.
    const T fromStart = GetContourLengthFromStartToPointTemplate(contour, point) / length;
    if (fromStart < T(0.5))
        return fromStart;
    return T(1) - GetContourLengthFromEndToPointTemplate(contour, point) / length;
}

float qnGeometryEvaluator::GetProjectionPointParameter(const qn2dLine<float>& line, const qnTPoint2d<float>& point)
{
    return LineProjection(line, point);
}
double qnGeometryEvaluator::GetProjectionPointParameter(const qn2dLine<double>& line,
                                                        const qnTPoint2d<double>& point)
{
    return LineProjection(line, point);
}
float qnGeometryEvaluator::GetProjectionPointParameter(const qn2dArc<float>& arc, const qnTPoint2d<float>& point)
{
    return ArcProjection(arc, point);
}
double qnGeometryEvaluator::GetProjectionPointParameter(const qn2dArc<double>& arc, const qnTPoint2d<double>& point)
{
    return ArcProjection(arc, point);
}

// Returns a length, not a parameter; the caller divides. The test against the whole contour comes
// first, so a point far from it throws before any element is looked at.
template <typename T>
T qnGeometryEvaluator::GetContourLengthFromStartToPointTemplate(const qn2dContour<T>& contour,
                                                                const qnTPoint2d<T>& point)
{
    if (!IsOnGeometry(point, contour))
        Fail("cadcam::qnGeometryEvaluator::GetContourLengthFromStartToPointTemplate", kNotOnGeometry);
    if (point == contour.GetStartPoint())
        return T(0);
    if (point == contour.GetEndPoint())
        return contour.GetLength();
    T passed = T(0);
    for (const typename qn2dContour<T>::GeometryPointer& member : contour)
    {
        const qn2dGeometry<T>& element = *member;
        const T e = element.GetLength();
        if (IsOnGeometry(point, element))
        {
            // A degenerate element only holds its own point; it needs no parameter.
            if (e == T(0))
                return passed;
            // For elements of length 2 and 6 and a point a third along the second, this gives 2 +
            // 6 / 3 = 4.
            return passed + e * GeometryParameter(element, point);
        }
        passed += e;
    }
    // Reached if the contour as a whole accepted the point but no single element did; the result
    // is then the sum of all element lengths.
    return passed;
}

// Counts the length from the end, so the contour's start point gives the full length and its end
// point 0, the reverse of the walk from the start.
template <typename T>
T qnGeometryEvaluator::GetContourLengthFromEndToPointTemplate(const qn2dContour<T>& contour,
                                                              const qnTPoint2d<T>& point)
{
    const char* const name = "cadcam::qnGeometryEvaluator::GetContourLengthFromEndToPointTemplate";
    if (IsZeroLength(contour))
        Fail(name, kZeroLength);
    if (!IsOnGeometry(point, contour))
        Fail(name, kNotOnGeometry);
    if (point == contour.GetStartPoint())
        return contour.GetLength();
    if (point == contour.GetEndPoint())
        return T(0);
    T passed = T(0);
    for (auto it = contour.GetGeometries().rbegin(); it != contour.GetGeometries().rend(); ++it)
    {
        const qn2dGeometry<T>& element = **it;
        const T e = element.GetLength();
        if (IsOnGeometry(point, element))
        {
            // Points very near an element's end are snapped to it before a parameter is computed.
            // Walking backwards, the element's start lies a whole e further on, its end at passed.
            // The start is asked first, so an element shorter than the snapping distance counts in
            // full.
            if (Distance2(element.GetStartPoint(), point) <= SnapDistance2<T>())
                return passed + e;
            // The test for e covers an element without length, for which GeometryParameter would
            // throw.
            if (Distance2(element.GetEndPoint(), point) <= SnapDistance2<T>() || e == T(0))
                return passed;
            // The local parameter runs from the element's start, so the part between the point and
            // the element's end is what remains to 1.
            return passed + e * (T(1) - GeometryParameter(element, point));
        }
        passed += e;
    }
    return passed;
}

// One function serves both directions; fromStart picks the order of the segments, what the end
// points return and how the local parameter is counted.
template <typename T>
T qnGeometryEvaluator::GetPolyLengthFromStartOrEndToPointTemplate(const qn2dPolyLine<T>& polyLine,
                                                                  const qnTPoint2d<T>& point, bool fromStart)
{
    const char* const name = "cadcam::qnGeometryEvaluator::GetPolyLengthFromStartOrEndToPointTemplate";
    if (IsLengthWithin(polyLine, T(0)))
        Fail(name, kZeroLength);
    const typename qn2dPolyLine<T>::Points& points = polyLine.GetPoints();
    if (point == points.front())
        return fromStart ? T(0) : polyLine.GetLength();
    if (point == points.back())
        return fromStart ? polyLine.GetLength() : T(0);
    T passed = T(0);
    const std::size_t segments = points.size() - 1;
    for (std::size_t k = 0; k < segments; ++k)
    {
        const std::size_t i = fromStart ? k : segments - 1 - k;
        const qn2dLine<T> segment(points[i], points[i + 1]);
        const T m = segment.GetLength();
        if (IsOnGeometry(point, segment))
        {
            // Leaving here keeps a repeated point from reaching the projection, which throws for a
            // segment without length.
            if (m == T(0))
                return passed;
            const T u = GetParameterFromPointTemplate(segment, point);
            // On segments of 3 and 5, a point 6 along has u = 0.6 in the second. From the start
            // that is 3 + 3 = 6, from the end 5 * 0.4 = 2, and the two add up to the length of 8.
            return passed + m * (fromStart ? u : T(1) - u);
        }
        passed += m;
    }
    // A polyline has no separate test for the whole, so a point off the curve is noticed only once
    // every segment has refused it.
    Fail(name, kNotOnGeometry);
}

// The member templates are defined in this source file, so other sources can link only to the
// versions emitted here. A member template added above for use elsewhere needs its own entry in
// this list.
#define QN_EVALUATOR_INSTANTIATE(T)                                                                            \
    template qnTPoint2d<T> qnGeometryEvaluator::GetPolyPointFromParameterTemplate<T>(const qn2dPolyLine<T>&, T); \
    template qnTPoint2d<T> qnGeometryEvaluator::GetPolyPointFromParameterFromStartOrEndTemplate<T>(            \
        const qn2dPolyLine<T>&, T, bool);                                                                      \
    template qnTPoint2d<T> qnGeometryEvaluator::GetContPointFromParameterTemplate<T>(const qn2dContour<T>&, T); \
    template qnTPoint2d<T> qnGeometryEvaluator::GetContPointFromParameterFromStartTemplate<T>(                 \
        const qn2dContour<T>&, T);                                                                             \
    template qnTPoint2d<T> qnGeometryEvaluator::GetContPointFromParameterFromEndTemplate<T>(const qn2dContour<T>&, \
                                                                                             T);               \
    template T qnGeometryEvaluator::GetParameterFromPointTemplate<T>(const qn2dLine<T>&, const qnTPoint2d<T>&);  \
    template T qnGeometryEvaluator::GetParameterFromPointTemplate<T>(const qn2dArc<T>&, const qnTPoint2d<T>&);   \
    template T qnGeometryEvaluator::GetParameterFromPointContourTemplate<T>(const qn2dPolyLine<T>&, T,          \
                                                                            const qnTPoint2d<T>&);             \
    template T qnGeometryEvaluator::GetParameterFromPointContourTemplate<T>(const qn2dContour<T>&, T,           \
                                                                            const qnTPoint2d<T>&);             \
    template T qnGeometryEvaluator::GetContourLengthFromStartToPointTemplate<T>(const qn2dContour<T>&,          \
                                                                                const qnTPoint2d<T>&);         \
    template T qnGeometryEvaluator::GetContourLengthFromEndToPointTemplate<T>(const qn2dContour<T>&,            \
                                                                              const qnTPoint2d<T>&);           \
    template T qnGeometryEvaluator::GetPolyLengthFromStartOrEndToPointTemplate<T>(const qn2dPolyLine<T>&,       \
                                                                                  const qnTPoint2d<T>&, bool);

// Both number types the public overloads offer are emitted, and the macro is dropped right
// afterwards.
QN_EVALUATOR_INSTANTIATE(float)
QN_EVALUATOR_INSTANTIATE(double)
#undef QN_EVALUATOR_INSTANTIATE
} // namespace cadcam
