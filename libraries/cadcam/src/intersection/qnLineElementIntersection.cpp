/*
 * Finds where a straight line from start to end meets one geometry, a segment or an arc, and
 * appends at most two hits to a list. A hit holds the parameter along the line, the parameter
 * along the geometry, both from 0 to 1, and the meeting point. IntersectGeometries asks a visitor
 * for the geometry's kind, then sends axis-parallel lines to routines that work on single
 * coordinates and other lines to general ones built on PerpDot. Both arc routines finish in
 * AddArcHit, which drops points outside the sweep. Hits with parameter exactly 0 or 1 carry the
 * geometry's stored end point, not a computed one.
 */
#include "cadcam/qnLineElementIntersection.h"

#include "cadcam/qn2dArcOrLineVisitor.h"

#include <misc/qnConstants.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
// Axis 0 is x and axis 1 is y, so 1 - along in the routines below selects the coordinate that
// stays fixed on the line.
template <typename T> T Coordinate(const qnTPoint2d<T>& p, int axis)
{
    return axis == 0 ? p.x : p.y;
}

// The fixed coordinate is passed through unchanged, so a hit on an axis-parallel line has no
// rounding in it.
template <typename T> qnTPoint2d<T> PointOnAxisLine(int along, T at, T across)
{
    return along == 0 ? qnTPoint2d<T>(at, across) : qnTPoint2d<T>(across, at);
}

// Zero when the two vectors are parallel or one of them is zero; positive when b lies
// counterclockwise of a.
template <typename T> T PerpDot(T ax, T ay, T bx, T by)
{
    return ax * by - ay * bx;
}

// The parameter of an angle on the arc, or -1 off it; within the tolerance
// of either end it is that end.
template <typename T> T ArcParameter(T angle, T startAngle, T sweepAngle)
{
    const T eps = qn2dTolerance<T>::kTolerance;
    const T twoPi = T(2.0 * misc::kPi);
    const T span = std::fabs(sweepAngle);
    // Written as a negation so that a NaN sweep is refused along with a zero one, before span is
    // used as a divisor.
    if (!(span > T(0)))
        return T(-1);
    // Measured in the arc's own direction: start pi/2, sweep -pi/2 and angle pi/4 give delta pi/4
    // and the parameter 0.5.
    T delta = sweepAngle >= T(0) ? angle - startAngle : startAngle - angle;
    delta = std::fmod(delta, twoPi);
    // fmod keeps the sign of its first argument, so a negative remainder is raised by one turn to
    // bring delta into a single turn from 0.
    if (delta < T(0))
        delta += twoPi;
    const T m = delta / span;
    if (m <= T(1) + eps)
        return std::min(m, T(1));
    // An angle just before the start has wrapped to almost a full turn, so its distance to the
    // start is what remains of that turn.
    if ((twoPi - delta) / span <= eps)
        return T(0);
    return T(-1);
}

// One meeting of a circle with the line, kept when it lies on the arc.
template <typename T>
void AddArcHit(T lineParameter, const qnTPoint2d<T>& point, const qnTPoint2d<T>& center, T startAngle,
               T sweepAngle, const qnTPoint2d<T>& start, const qnTPoint2d<T>& end, qnLineElementHit<T> (&out)[2],
               int& count)
{
    const T m = ArcParameter(std::atan2(point.y - center.y, point.x - center.x), startAngle, sweepAngle);
    if (m < T(0))
        return;
    // The callers try at most two points, so count stays within the two slots of out.
    out[count++] = {lineParameter, m, m == T(0) ? start : (m == T(1) ? end : point)};
}

// Accepts a value up to the tolerance outside 0..1 and clamps it in place, so later tests for
// exactly 0 or 1 can succeed. NaN is refused by v != v, since it would pass both range
// comparisons.
template <typename T> bool InUnit(T& v)
{
    const T eps = qn2dTolerance<T>::kTolerance;
    if (v < -eps || v > T(1) + eps || v != v)
        return false;
    v = std::min(std::max(v, T(0)), T(1));
    return true;
}

// A general line (not parallel to an axis) against a segment.
template <typename T>
int IntersectLineWithSegment(const qnTPoint2d<T>& p0, const qnTPoint2d<T>& p1, const qnTPoint2d<T>& q0,
                             const qnTPoint2d<T>& q1, qnLineElementHit<T> (&out)[2])
{
    const T dx = p1.x - p0.x, dy = p1.y - p0.y, ex = q1.x - q0.x, ey = q1.y - q0.y;
    const T wx = q0.x - p0.x, wy = q0.y - p0.y;
    // Solves p0 + t * d = q0 + m * e with cross products. For (0,0)-(4,4) against (0,4)-(4,0), den
    // is -32 and both numerators are -16, so t and m are 0.5 and the point is (2,2).
    const T den = PerpDot(dx, dy, ex, ey);
    const T dd = dx * dx + dy * dy;
    if (den == T(0))
    {
        // Parallel but apart gives no hit. The dd test also keeps a line of zero length from
        // dividing by zero below.
        if (PerpDot(wx, wy, dx, dy) != T(0) || dd == T(0))
            return 0;
        // Along the line: the two ends of the overlap.
        const T t0 = (wx * dx + wy * dy) / dd;
        const T t1 = ((q1.x - p0.x) * dx + (q1.y - p0.y) * dy) / dd;
        // Clamps the segment's range to the line's 0..1. For (0,0)-(4,4) and (2,2)-(6,6), t0 is
        // 0.5 and t1 is 1.5, leaving 0.5 to 1, with m 0 and 0.5. A range wholly outside ends with
        // lo above hi.
        const T lo = std::max(T(0), std::min(t0, t1)), hi = std::min(T(1), std::max(t0, t1));
        if (lo > hi)
            return 0;
        int count = 0;
        const T ends[2] = {lo, hi};
        // Ranges that only touch, or a segment of zero length, give one hit instead of the same
        // hit twice.
        for (int k = 0; k < (lo == hi ? 1 : 2); ++k)
        {
            const T t = ends[k];
            const T m = t0 == t1 ? T(0) : (t - t0) / (t1 - t0);
            // Exact comparison works here because an unclamped lo or hi is a copy of t0 or t1.
            const qnTPoint2d<T> p = t == t0 ? q0 : (t == t1 ? q1 : qnTPoint2d<T>(p0.x + t * dx, p0.y + t * dy));
            out[count++] = {t, m, p};
        }
        return count;
    }
    T t = PerpDot(wx, wy, ex, ey) / den;
    T m = PerpDot(wx, wy, dx, dy) / den;
    if (!InUnit(t) || !InUnit(m))
        return 0;
    const qnTPoint2d<T> p = m == T(0) ? q0 : (m == T(1) ? q1 : qnTPoint2d<T>(p0.x + t * dx, p0.y + t * dy));
    out[0] = {t, m, p};
    return 1;
}

template <typename T>
int IntersectLineWithArc(const qnTPoint2d<T>& p0, const qnTPoint2d<T>& p1, const qnTPoint2d<T>& center, T radius,
                         T startAngle, T sweepAngle, const qnTPoint2d<T>& start, const qnTPoint2d<T>& end,
                         qnLineElementHit<T> (&out)[2])
{
    const T dx = p1.x - p0.x, dy = p1.y - p0.y, dd = dx * dx + dy * dy;
    if (dd == T(0))
        return 0;
    const T cx = center.x - p0.x, cy = center.y - p0.y;
    // foot is the line parameter nearest the centre, and side squared over dd is the squared
    // distance from centre to line. For (0,0)-(6,8) with centre (3,4) and radius 2.5, foot is 0.5
    // and dt is 0.25, so the circle is met at 0.25 and 0.75.
    const T foot = (dx * cx + dy * cy) / dd;
    const T side = PerpDot(dx, dy, cx, cy);
    const T h2 = radius * radius - side * side / dd;
    if (h2 < T(0))
        return 0;
    const T dt = std::sqrt(h2 / dd);
    int count = 0;
    const T ts[2] = {foot - dt, foot + dt};
    // A tangent line has both roots equal and is tried once.
    for (int k = 0; k < (dt == T(0) ? 1 : 2); ++k)
    {
        const T t = ts[k];
        if (t < T(0) || t > T(1))
            continue;
        AddArcHit(t, qnTPoint2d<T>(p0.x + t * dx, p0.y + t * dy), center, startAngle, sweepAngle, start, end, out,
                  count);
    }
    return count;
}
} // namespace

// The line runs along axis `along` from a to b, with the other coordinate fixed at across; b may
// be smaller than a, as t is measured from a towards b. The return value is the number of slots of
// out that were filled.
template <typename T>
int IntersectAxisLineWithSegment(int along, T across, T a, T b, const qnTPoint2d<T>& start,
                                 const qnTPoint2d<T>& end, qnLineElementHit<T> (&out)[2])
{
    const int other = 1 - along;
    const T length = b - a;
    if (length == T(0))
        return 0;
    // Signed distances of the segment's ends from the line; both exactly zero means that the
    // segment lies along it.
    const T s0 = Coordinate(start, other) - across, s1 = Coordinate(end, other) - across;
    const T a0 = Coordinate(start, along), a1 = Coordinate(end, along);
    if (s0 == T(0) && s1 == T(0))
    {
        // Along the line: the two ends of the overlap.
        const T t0 = (a0 - a) / length, t1 = (a1 - a) / length;
        const T lo = std::max(T(0), std::min(t0, t1)), hi = std::min(T(1), std::max(t0, t1));
        if (lo > hi)
            return 0;
        int count = 0;
        const T ends[2] = {lo, hi};
        for (int k = 0; k < (lo == hi ? 1 : 2); ++k)
        {
            const T t = ends[k];
            const T m = t0 == t1 ? T(0) : (t - t0) / (t1 - t0);
            const qnTPoint2d<T> p =
                t == t0 ? start : (t == t1 ? end : PointOnAxisLine(along, a + t * length, across));
            out[count++] = {t, m, p};
        }
        return count;
    }
    if ((s0 > T(0) && s1 > T(0)) || (s0 < T(0) && s1 < T(0)) || s0 != s0 || s1 != s1)
        return 0;
    // The ends are now on opposite sides or just one is on the line, so the divisor is not zero.
    // With the line y = 0 from x 0 to 10 and the segment (2,-1)-(4,3), s0 is -1 and s1 is 3, so m
    // is 0.25, at is 2.5 and t is 0.25.
    const T m = s0 / (s0 - s1);
    const T at = m == T(0) ? a0 : (m == T(1) ? a1 : a0 + m * (a1 - a0));
    const T t = (at - a) / length;
    if (!(t >= T(0) && t <= T(1)))
        return 0;
    out[0] = {t, m, m == T(0) ? start : (m == T(1) ? end : PointOnAxisLine(along, at, across))};
    return 1;
}

template <typename T>
int IntersectAxisLineWithArc(int along, T across, T a, T b, const qnTPoint2d<T>& center, T radius, T startAngle,
                             T sweepAngle, const qnTPoint2d<T>& start, const qnTPoint2d<T>& end,
                             qnLineElementHit<T> (&out)[2])
{
    const int other = 1 - along;
    const T length = b - a;
    if (length == T(0))
        return 0;
    const T offset = across - Coordinate(center, other);
    const T h2 = radius * radius - offset * offset;
    if (!(h2 >= T(0)))
        return 0;
    const T h = std::sqrt(h2);
    const T c = Coordinate(center, along);
    int count = 0;
    // With centre (0,0), radius 5 and across 3, h is 4 and the candidates are -4 and 4. On a line
    // from 0 to 10 the first has t -0.4 and is dropped.
    const T ats[2] = {c - h, c + h};
    for (int k = 0; k < (h == T(0) ? 1 : 2); ++k)
    {
        const T t = (ats[k] - a) / length;
        if (t < T(0) || t > T(1))
            continue;
        AddArcHit(t, PointOnAxisLine(along, ats[k], across), center, startAngle, sweepAngle, start, end, out,
                  count);
    }
    return count;
}

// Appends to out without clearing it, so hits of several members can be gathered in one vector.
// They come in order of rising line parameter within one call.
template <typename T>
void IntersectGeometries(const qn2dLine<T>& line, const qn2dGeometry<T>& member,
                         std::vector<qnLineElementHit<T>>& out)
{
    qn2dArcOrLineVisitor<T> kind;
    member.AcceptVisitor(kind);
    const qnTPoint2d<T>& p0 = line.GetStartPoint();
    const qnTPoint2d<T>& p1 = line.GetEndPoint();
    // Exact equality picks the axis routines; a line of zero length counts as horizontal and gets
    // no hits there because its length is zero.
    const int along = p0.y == p1.y ? 0 : (p0.x == p1.x ? 1 : -1);
    qnLineElementHit<T> hits[2];
    int count = 0;
    if (const qn2dLine<T>* segment = kind.GetLine())
    {
        if (along == 0)
            count = IntersectAxisLineWithSegment(0, p0.y, p0.x, p1.x, segment->GetStartPoint(),
                                                 segment->GetEndPoint(), hits);
        else if (along == 1)
            count = IntersectAxisLineWithSegment(1, p0.x, p0.y, p1.y, segment->GetStartPoint(),
                                                 segment->GetEndPoint(), hits);
        else
            count = IntersectLineWithSegment(p0, p1, segment->GetStartPoint(), segment->GetEndPoint(), hits);
    }
    else if (const qn2dArc<T>* arc = kind.GetArc())
    {
        // The arc reports degrees, while ArcParameter compares with atan2 and needs radians.
        const T toRadians = T(misc::kPi / 180.0);
        const T start = arc->GetStartAngle() * toRadians, sweep = arc->GetSweepAngle() * toRadians;
        if (along == 0)
            count = IntersectAxisLineWithArc(0, p0.y, p0.x, p1.x, arc->GetCenter(), arc->GetRadius(), start, sweep,
                                             arc->GetStartPoint(), arc->GetEndPoint(), hits);
        else if (along == 1)
            count = IntersectAxisLineWithArc(1, p0.x, p0.y, p1.y, arc->GetCenter(), arc->GetRadius(), start, sweep,
                                             arc->GetStartPoint(), arc->GetEndPoint(), hits);
        else
            count = IntersectLineWithArc(p0, p1, arc->GetCenter(), arc->GetRadius(), start, sweep,
                                         arc->GetStartPoint(), arc->GetEndPoint(), hits);
    }
    out.insert(out.end(), hits, hits + count);
}

// The template bodies are in a source file, so other translation units can link only against the
// types instantiated here.
template int IntersectAxisLineWithSegment<float>(int, float, float, float, const qnTPoint2d<float>&,
                                                 const qnTPoint2d<float>&, qnLineElementHit<float> (&)[2]);
template int IntersectAxisLineWithSegment<double>(int, double, double, double, const qnTPoint2d<double>&,
                                                  const qnTPoint2d<double>&, qnLineElementHit<double> (&)[2]);
template int IntersectAxisLineWithArc<float>(int, float, float, float, const qnTPoint2d<float>&, float, float,
                                             float, const qnTPoint2d<float>&, const qnTPoint2d<float>&,
                                             qnLineElementHit<float> (&)[2]);
template int IntersectAxisLineWithArc<double>(int, double, double, double, const qnTPoint2d<double>&, double,
                                              double, double, const qnTPoint2d<double>&,
                                              const qnTPoint2d<double>&, qnLineElementHit<double> (&)[2]);
template void IntersectGeometries<float>(const qn2dLine<float>&, const qn2dGeometry<float>&,
                                         std::vector<qnLineElementHit<float>>&);
template void IntersectGeometries<double>(const qn2dLine<double>&, const qn2dGeometry<double>&,
                                          std::vector<qnLineElementHit<double>>&);
} // namespace cadcam
