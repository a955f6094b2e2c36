/*
 * Builds circles, arcs and lines from three points, and finds the direction of a geometry at a
 * parameter from 0 to 1. The arc functions share ArcThroughThreePoints, which either throws or
 * returns a null pointer when no arc exists; GeometryThroughThreePoints sits on top of it and
 * falls back to a line for flat input. The tangent part is a visitor that stores a direction and a
 * tangent line, and for a contour hands the work to the member found at that parameter.
 */
#include "cadcam/qnThreePointArc.h"

#include "intersection/GeometryKinds.h"
#include "cadcam/qnLineIntersection.h"
#include "cadcam/qncadcamException.h"
#include "misc/qnConstants.h"
#include "misc/qnFastTrig.h"
#include "offset/GeometryMaker.h"
#include "offset/InlineGeometry.h"
#include "queries/ThreePointGeometry.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
// False where the bisectors do not meet (collinear distinct points, or A = C).
template <typename T>
bool CircleCenterIfAny(const qnTPoint2d<T>& a, const qnTPoint2d<T>& b, const qnTPoint2d<T>& c, qnTPoint2d<T>& center)
{
    // Each bisector starts at the middle of a chord and runs along the chord turned by a right
    // angle, (dx, dy) becoming (dy, -dx). For a = (0, 0), b = (2, 0), c = (0, 2) the lines are x =
    // 1 and y = 1, which meet in the centre (1, 1).
    const qnTPoint2d<T> m1 = (a + b) * T(0.5);
    const qnTPoint2d<T> m2 = (a + c) * T(0.5);
    // The two bisectors by their ends, without making them as lines.
    return qnIsIntersect::GetLinesIntersection(m1, m1 + qnTPoint2d<T>(b.y - a.y, -(b.x - a.x)), m2,
                                               m2 + qnTPoint2d<T>(c.y - a.y, -(c.x - a.x)), center);
}

template <typename T>
qnTPoint2d<T> CircleCenter(const qnTPoint2d<T>& a, const qnTPoint2d<T>& b, const qnTPoint2d<T>& c)
{
    qnTPoint2d<T> center;
    if (!CircleCenterIfAny(a, b, c, center))
        throw misc::qnException(0, misc::qnstring(L"GetCircleCenter trough tree points failed."));
    return center;
}

// The arc from s through m to e, made in the given pointer kind. Coinciding
// points and points without a circle throw, or give a null pointer when quiet.
template <typename Pointer, typename T>
Pointer ArcThroughThreePoints(const qnTPoint2d<T>& s, const qnTPoint2d<T>& m, const qnTPoint2d<T>& e,
                              bool quiet = false)
{
    // Equal ends mean a full circle with s and m as the ends of a diameter: s = (0, 0) and m = (4,
    // 0) give centre (2, 0) and radius 2. This has to come before the centre search, since with s
    // = e the two bisectors do not give a single point.
    if (s == e)
        return detail::MakeGeometry<Pointer, qn2dArc<T>>((s + m) * T(0.5), (s - m).GetLength() / T(2), T(0),
                                                         T(360));
    if (m == s || m == e)
    {
        if (quiet)
            return Pointer();
        throw misc::qnException(
            0, misc::qnstring(L"Impossible to create arc through three points where some points coincide."));
    }
    qnTPoint2d<T> c;
    if (!CircleCenterIfAny(s, m, e, c))
    {
        if (quiet)
            return Pointer();
        throw misc::qnException(0, misc::qnstring(L"GetCircleCenter trough tree points failed."));
    }
    // The side of the middle point against the chord decides the direction; the constructor
    // takes the end angles. An end angle is NaN only with a NaN distance from the centre,
    // which the constructor refuses whichever the direction.
    const T k = (s.x - e.x) * (m.y - e.y) - (s.y - e.y) * (m.x - e.x);
    return detail::MakeGeometry<Pointer, qn2dArc<T>>(c, s, e, k < T(0));
}

// The float form rounds the angle to float before the double-precision kernels.
template <typename T> void SinCos(T angle, T& sine, T& cosine)
{
    const double a = static_cast<double>(angle);
    sine = static_cast<T>(misc::FastSin(a));
    cosine = static_cast<T>(misc::FastCos(a));
}
} // namespace

qnTPoint2d<float> GetCircleCenter(const qnTPoint2d<float>& a, const qnTPoint2d<float>& b,
                                  const qnTPoint2d<float>& c)
{
    return CircleCenter(a, b, c);
}

qnTPoint2d<double> GetCircleCenter(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b,
                                   const qnTPoint2d<double>& c)
{
    return CircleCenter(a, b, c);
}

misc::qnAutoPointer<qn2dArc<float>> MakeArcThroughThreePoints(const qnTPoint2d<float>& start,
                                                              const qnTPoint2d<float>& middle,
                                                              const qnTPoint2d<float>& end)
{
    return ArcThroughThreePoints<misc::qnAutoPointer<qn2dArc<float>>>(start, middle, end);
}

// Returns a null pointer where MakeArcThroughThreePoints throws for coinciding or collinear
// points. Equal start and end still give a full circle.
misc::qnAutoPointer<qn2dArc<float>> TryMakeArcThroughThreePoints(const qnTPoint2d<float>& start,
                                                                 const qnTPoint2d<float>& middle,
                                                                 const qnTPoint2d<float>& end)
{
    return ArcThroughThreePoints<misc::qnAutoPointer<qn2dArc<float>>>(start, middle, end, true);
}

misc::qnAutoPointer<qn2dArc<double>> MakeArcThroughThreePoints(const qnTPoint2d<double>& start,
                                                               const qnTPoint2d<double>& middle,
                                                               const qnTPoint2d<double>& end)
{
    return ArcThroughThreePoints<misc::qnAutoPointer<qn2dArc<double>>>(start, middle, end);
}

// Chooses between circle, line, arc and no result. A null pointer means that all three points
// coincide, or that they lie on one line with m outside the stretch from s to e.
template <typename Pointer>
Pointer detail::GeometryThroughThreePoints(const qnTPoint2d<double>& s, const qnTPoint2d<double>& m,
                                           const qnTPoint2d<double>& e)
{
    if (s == e)
    {
        if (m == s)
            return Pointer();
        return ArcThroughThreePoints<Pointer>(s, m, e);
    }
    auto largest = [](const qnTPoint2d<double>& p) { return std::max(std::fabs(p.x), std::fabs(p.y)); };
    // The cross and dot products below grow with the square of the coordinates, and so does their
    // tolerance h. With a largest coordinate of 100 in each point, g is 300 and h is 90001 *
    // 1e-12, about 9e-8. The added 1 keeps h from vanishing near the origin.
    const double g = largest(m) + largest(s) + largest(e);
    const double h = (g * g + 1.0) * 1e-12;
    const qnTPoint2d<double> es = e - s;
    const qnTPoint2d<double> ms = m - s;
    // The cross product is twice the area of the triangle, so a tiny value means one line. A
    // middle point equal to s or e also ends up here and gives a line, which keeps it away from
    // the throw for coinciding points.
    if (std::fabs(es.Cross(ms)) <= h)
    {
        // The first product tells that m is not before s, the second that it is not beyond e.
        if (es.Dot(ms) >= -h && (m - e).Dot(s - e) >= -h)
            return detail::MakeGeometry<Pointer, qn2dLine<double>>(s, e);
        return Pointer();
    }
    // Not called quietly, so a centre that cannot be found throws here instead of giving a null
    // pointer. The radius is then compared with g: for g = 3, an arc with a radius above 3000 is
    // replaced by the line from s to e.
    Pointer arc = ArcThroughThreePoints<Pointer>(s, m, e);
    // Too flat to be told from its chord.
    if (std::fabs(static_cast<const qn2dArc<double>&>(*arc).GetRadius() / g) > 1000.0)
        return detail::MakeGeometry<Pointer, qn2dLine<double>>(s, e);
    return arc;
}

// The template is defined in this source file, so each pointer kind used elsewhere needs its own
// instantiation here.
template misc::qnAutoPointer<qn2dGeometry<double>>
detail::GeometryThroughThreePoints(const qnTPoint2d<double>&, const qnTPoint2d<double>&, const qnTPoint2d<double>&);
template boost::shared_ptr<qn2dGeometry<double>>
detail::GeometryThroughThreePoints(const qnTPoint2d<double>&, const qnTPoint2d<double>&, const qnTPoint2d<double>&);
template detail::InlineGeometry detail::GeometryThroughThreePoints(const qnTPoint2d<double>&,
                                                                   const qnTPoint2d<double>&,
                                                                   const qnTPoint2d<double>&);

misc::qnAutoPointer<qn2dGeometry<double>> MakeGeometryThroughThreePoints(const qnTPoint2d<double>& s,
                                                                         const qnTPoint2d<double>& m,
                                                                         const qnTPoint2d<double>& e)
{
    return detail::GeometryThroughThreePoints<misc::qnAutoPointer<qn2dGeometry<double>>>(s, m, e);
}

template <typename T>
qn2dGeometryTangentCalc<T>::qnDirectionCalcVisitor::qnDirectionCalcVisitor(T t)
    : qn2dGeometryConstVisitorParam<T>([](const qn2dGeometry<T>&) { detail::ThrowNotImplemented(); }),
      direction(T(0), T(0)), tangentLine(qnTPoint2d<T>(T(0), T(0)), qnTPoint2d<T>(T(0), T(0))),
      parameter(T(0), T(1), T(0))
{
    parameter.SetValue(t);
}

template <typename T> qn2dGeometryTangentCalc<T>::qnDirectionCalcVisitor::~qnDirectionCalcVisitor() = default;

// The direction is the whole vector from start to end, not a unit vector, and does not depend on
// the parameter.
template <typename T> void qn2dGeometryTangentCalc<T>::qnDirectionCalcVisitor::Visit(const qn2dLine<T>& line)
{
    direction = line.GetEndPoint() - line.GetStartPoint();
    tangentLine = line;
}

// Finds the radius vector v at the parameter, then turns it by a right angle to get the tangent.
// The direction therefore has about the length of the radius and is not normalised.
template <typename T> void qn2dGeometryTangentCalc<T>::qnDirectionCalcVisitor::Visit(const qn2dArc<T>& arc)
{
    const T eps = qn2dTolerance<T>::kTolerance;
    const T t = parameter.GetValue();
    const qnTPoint2d<T>& c = arc.GetCenter();
    const T sweep = arc.GetSweepAngle();
    qnTPoint2d<T> p;
    qnTPoint2d<T> v;
    // Near either end the arc's own end point is used, so no rounding from the sine and cosine
    // gets in.
    if (std::fabs(t - T(1)) <= eps)
    {
        p = arc.GetEndPoint();
        v = p - c;
    }
    else if (std::fabs(t) <= eps)
    {
        p = arc.GetStartPoint();
        v = p - c;
    }
    else
    {
        // The sweep is in degrees, the kernels take radians. A sweep of 90 at t = 0.5 turns the
        // start radius by pi / 4.
        const T angle = sweep * static_cast<T>(misc::kPi) / T(180) * t;
        T sine;
        T cosine;
        SinCos(angle, sine, cosine);
        const qnTPoint2d<T> r = arc.GetStartPoint() - c;
        v = qnTPoint2d<T>(cosine * r.x - sine * r.y, sine * r.x + cosine * r.y);
        // A start point on the centre leaves a null vector, whose length would be the divisor just
        // below.
        if (v.x == T(0) && v.y == T(0))
            throw qncadcamException(kCantNormalizeNullVector);
        p = c + v * (arc.GetRadius() / v.GetLength());
    }
    // Turning v counterclockwise fits a positive sweep; a negative one needs the opposite vector.
    // For v = (1, 0) the direction is (0, 1), or (0, -1) with a negative sweep.
    direction = qnTPoint2d<T>(-v.y, v.x);
    if (sweep < T(0))
        direction = -direction;
    // In the first half the tangent line starts at the arc point, from 0.5 on it ends there. Its
    // sense is the same in both cases.
    if (t < T(0.5))
        tangentLine = qn2dLine<T>(p, p + direction);
    else
        tangentLine = qn2dLine<T>(p - direction, p);
}

template <typename T>
void qn2dGeometryTangentCalc<T>::qnDirectionCalcVisitor::Visit(const qn2dContour<T>& contour)
{
    if (contour.empty())
        throw misc::qnException(0, misc::qnstring(L"Can't determine tangent for empty contour"));
    const T eps = qn2dTolerance<T>::kTolerance;
    const T t = parameter.GetValue();
    const qn2dGeometry<T>* chosen = nullptr;
    T local = T(0);
    if (std::fabs(t) <= eps)
    {
        chosen = &*contour.GetGeometries().front();
        local = T(0);
    }
    else if (std::fabs(t - T(1)) <= eps)
    {
        chosen = &*contour.GetGeometries().back();
        local = T(1);
    }
    else
    {
        // The parameter is a share of the total length. With members of length 2 and 6 and t =
        // 0.5, the target is 4: the first member ends at 2, so the second is chosen with local (4
        // - 2) / 6 = 1/3.
        const T target = contour.GetLength() * t;
        T before = T(0);
        for (const typename qn2dContour<T>::GeometryPointer& member : contour)
        {
            const T length = member->GetLength();
            // A target on a joint goes to the earlier member, at its end, because the comparison
            // accepts equality and a shortfall of eps.
            if (before + length >= target - eps)
            {
                chosen = &*member;
                // A target just past the member's end within eps means its end point.
                local = length > T(0) ? std::min(std::max((target - before) / length, T(0)), T(1)) : T(0);
                break;
            }
            before += length;
        }
        if (chosen == nullptr)
            throw misc::qnException(0, misc::qnstring(L"Can't reach geometry with needed param"));
    }
    // The inner visitor takes the member's own parameter. A member that is itself a contour
    // repeats the search one level down.
    qnDirectionCalcVisitor inner(local);
    chosen->AcceptVisitor(inner);
    direction = inner.direction;
    tangentLine = inner.tangentLine;
}

template <typename T>
qnTPoint2d<T> qn2dGeometryTangentCalc<T>::GetDirection(const qn2dGeometry<T>& geometry, T t)
{
    // A line, told by its exact type, without the visitor and its tangent line; t is checked as the
    // visitor checks it.
    if (detail::IsExactly<qn2dLine<T>>(geometry))
    {
        misc::qnClampedValue<T>(T(0), T(1), T(0)).SetValue(t);
        const qn2dLine<T>& line = static_cast<const qn2dLine<T>&>(geometry);
        return line.GetEndPoint() - line.GetStartPoint();
    }
    qnDirectionCalcVisitor visitor(t);
    geometry.AcceptVisitor(visitor);
    return visitor.GetDirection();
}

template class qn2dGeometryTangentCalc<float>;
template class qn2dGeometryTangentCalc<double>;
} // namespace cadcam
