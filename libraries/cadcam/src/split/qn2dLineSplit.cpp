/*
 * Divides arcs and lines by a splitting line and sorts the pieces into a left and a right list.
 * SplitArcByLine and SplitLineByLine first find the crossings, then cut there, or place the whole
 * geometry by a test point when there is nothing to cut. Crossings are searched on the splitting
 * line as a finite segment, while the side test in IsRightOfLine treats it as endless, so a
 * crossing beyond its ends makes no cut. Pieces keep the direction of travel of the geometry they
 * come from. Arc angles are in degrees, the angle helpers work in radians.
 */
#include "cadcam/qn2dLineSplit.h"

#include "cadcam/qnQuadraticEquation.h"
#include "cadcam/qnWildMagicAdapters.h"
#include "misc/qnConstants.h"
#include "misc/qnFastTrig.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
// Crossings closer than this to an end do not cut the geometry.
constexpr double kEndTolerance = 1e-6;

using Point = qnTPoint2d<double>;

[[noreturn]] void ThrowInvalidResultsSize()
{
    throw misc::qnException(0, misc::qnstring(L"Invalid Intersection results size"));
}

// A vector too short to have a direction becomes zero instead of being divided by a tiny length.
Point NormalizedOrZero(const Point& v)
{
    const double length = v.GetLength();
    if (length <= 1e-12)
        return Point(0.0, 0.0);
    return Point(v.x / length, v.y / length);
}

double Distance(const Point& a, const Point& b)
{
    return (a - b).GetLength();
}

bool IsNearEnd(const qn2dGeometry<double>& geometry, const Point& p)
{
    return Distance(p, geometry.GetStartPoint()) <= kEndTolerance ||
           Distance(p, geometry.GetEndPoint()) <= kEndTolerance;
}

misc::qnAutoPointer<qn2dGeometry<double>> MakeLine(const Point& a, const Point& b)
{
    return misc::qnAutoPointer<qn2dGeometry<double>>(new qn2dLine<double>(a, b));
}

// The angular distance from the arc's start along the arc to the point's direction.
double AngleFromStart(const qn2dArc<double>& arc, const Point& p)
{
    // GetAngleThrough gives the way from start to point that passes the arc's end; the rest of the
    // full turn is the way along the arc. For an arc from 0 to 90 and a point at 30 degrees that
    // is 360 - 330 = 30.
    const Point& c = arc.GetCenter();
    return misc::kTwoPi - GetAngleThrough(arc.GetStartPoint() - c, arc.GetEndPoint() - c, p - c);
}
} // namespace

// Tests the sign of the cross product of the point's offset and the line's direction. For a line
// from (0, 0) to (0, 1) the point (1, 0) gives 1 and is right. A point exactly on the line gives 0
// and counts as left.
bool IsRightOfLine(const qn2dLine<double>& splittingLine, const Point& point)
{
    const Point& s = splittingLine.GetStartPoint();
    const Point d = splittingLine.GetEndPoint() - s;
    const Point v = point - s;
    return v.x * d.y - v.y * d.x > 0.0;
}

Point GetArcMidPoint(const qn2dArc<double>& arc)
{
    const double angle = arc.GetStoredStartAngle() + arc.GetStoredSweepAngle() * 0.5;
    const Point& c = arc.GetCenter();
    const double r = arc.GetRadius();
    return Point(c.x + r * misc::CosDeg(angle), c.y + r * misc::SinDeg(angle));
}

Point GetLineMidPoint(const qn2dLine<double>& line)
{
    return (line.GetStartPoint() + line.GetEndPoint()) * 0.5;
}

// Returns the unsigned angle, 0 to pi. Cosines within 1e-10 of 1 or -1 snap to 0 or pi, which also
// keeps rounded values outside the domain of acos away from it. A vector of nearly no length gives
// a cosine of 0, hence pi / 2.
double GetAngleBetween(const Point& u, const Point& v)
{
    const double x = NormalizedOrZero(u).Dot(NormalizedOrZero(v));
    if (std::fabs(x - 1.0) <= 1e-10 || x > 1.0 + 1e-12)
        return 0.0;
    if (std::fabs(x + 1.0) <= 1e-10 || x < -1.0 - 1e-12)
        return misc::kPi;
    return std::acos(x);
}

// Returns the size of the turn from p to r on the side that contains q. The smaller angle a holds
// q when it equals the sum of the angles from q to both; otherwise the turn is 2 pi - a. With p at
// 0, r at 30 and q at 90 degrees, 30 is less than 90 + 60, so the result is 330.
double GetAngleThrough(const Point& p, const Point& q, const Point& r)
{
    const double a = GetAngleBetween(p, r);
    // Opposite directions give pi on either side, so q does not matter and is not checked.
    if (std::fabs(a - misc::kPi) <= 1e-12)
        return misc::kPi;
    if ((p - q).GetLength() <= 1e-12 || (r - q).GetLength() <= 1e-12)
        throw misc::qnException(0, misc::qnstring(L"Inner point is equal with start point or end point."));
    // With p and r equal and q elsewhere, passing q takes a full turn.
    if ((p - r).GetLength() <= 1e-12)
        return misc::kTwoPi;
    const double b = GetAngleBetween(p, q);
    const double c = GetAngleBetween(r, q);
    const double tol = (std::max({p.GetLength(), q.GetLength(), r.GetLength()}) + 1.0) * 1e-12;
    // q outside the smaller angle between p and r: the sweep takes the long way.
    if (a - (b + c) < -tol)
        return misc::kTwoPi - a;
    return a;
}

void SplitArcAtPoint(const qn2dArc<double>& arc, const Point& point, misc::qnAutoPointer<qn2dArc<double>>& firstPiece,
                     misc::qnAutoPointer<qn2dArc<double>>& secondPiece)
{
    const Point& c = arc.GetCenter();
    const double radius = arc.GetRadius();
    const Point vs = arc.GetStartPoint() - c;
    const Point ve = arc.GetEndPoint() - c;
    const Point vp = point - c;
    const double sweep = arc.GetSweepAngle();
    const double sign = sweep > 0.0 ? 1.0 : (sweep < 0.0 ? -1.0 : 0.0);

    // Each sweep is the full turn minus the way round that passes the other end. Cutting 0 to 90
    // at 30 gives 360 - 330 = 30 and 360 - 300 = 60. The sign of the original sweep keeps both
    // pieces turning its way.
    const double sweep1 = (misc::kTwoPi - GetAngleThrough(vs, ve, vp)) * sign * misc::kRadToDeg;
    const double sweep2 = (misc::kTwoPi - GetAngleThrough(vp, vs, ve)) * sign * misc::kRadToDeg;
    const double start2 = GetClockwiseAngle(vp, Point(1.0, 0.0)) * misc::kRadToDeg;

    misc::qnAutoPointer<qn2dArc<double>> first(new qn2dArc<double>(c, radius, arc.GetStartAngle(), sweep1));
    misc::qnAutoPointer<qn2dArc<double>> second(new qn2dArc<double>(c, radius, start2, sweep2));
    // Assigned after both pieces exist, so an exception above leaves the caller's pointers
    // unchanged.
    firstPiece = first;
    secondPiece = second;
}

// Collects at most two points, in the order of the roots along the segment and not along the arc,
// so callers that need arc order must sort them. A kind of 0 tells SplitArcByLine that nothing was
// hit.
ArcSegmentIntersection IntersectArcWithSegment(const qn2dArc<double>& arc, const qn2dLine<double>& segment)
{
    ArcSegmentIntersection result;
    const Point& c = arc.GetCenter();
    const double radius = arc.GetRadius();
    const Point& s = segment.GetStartPoint();
    const Point d = segment.GetEndPoint() - s;
    const Point w = s - c;

    const double sigma = arc.GetSweepAngle();
    const double alpha = arc.GetStartAngle();
    double m;
    double o;
    if (sigma > 0.0)
    {
        m = alpha;
        o = alpha + sigma;
    }
    else
    {
        // A clockwise arc is rewritten as the counter-clockwise range m to o. Start 30 and sweep
        // -60 become 330 to 390.
        m = std::fmod(alpha + 360.0 + sigma, 360.0);
        o = m - sigma;
    }
    const auto onArc = [&](const Point& q)
    {
        // Brings the direction into 0 to 360 and lifts it by a turn if the range passes 360: for
        // 330 to 390, a point at 10 degrees is tested as 370.
        double k = std::fmod(std::atan2(q.y - c.y, q.x - c.x) * misc::kRadToDeg + 360.0, 360.0);
        if (o > 360.0 && k < m)
            k += 360.0;
        return m <= k && k <= o;
    };

    const double dd = d.GetLength2();
    // A segment of almost no length would make the divisions by dd meaningless, so it is tested as
    // a single point on the circle.
    if (dd <= 1e-12)
    {
        if (std::fabs(w.GetLength() - radius) <= 1e-12 && onArc(s))
        {
            result.kind = 1;
            result.points.push_back(s);
        }
        return result;
    }

    // The point of the endless line nearest the centre, relative to the centre. If it is outside
    // the circle there is no crossing, and the equation need not be solved.
    const Point foot = w - d * (w.Dot(d) / dd);
    if (foot.GetLength2() > radius * radius + 1e-12)
        return result;

    // Solves |w + t * d| = radius for t, with t running from 0 to 1 along the segment. For radius
    // 5 around the origin and a segment from (-10, 3) to (10, 3) the coefficients are 400, -400
    // and 84, the roots 0.3 and 0.7, and the points (-4, 3) and (4, 3).
    QuadraticEquation<double> equation{dd, 2.0 * w.Dot(d), w.GetLength2() - radius * radius, -1.0, 0.0, 1e-12};
    double t1 = 0.0;
    double t2 = 0.0;
    switch (equation.SolveQuadratic(t1, t2))
    {
    case QuadraticSolution::NoRealRoots:
    case QuadraticSolution::AnyValue:
    case QuadraticSolution::NoSolution:
        return result;
    case QuadraticSolution::OneRoot:
        // Equal roots make the distance test below drop the second one, so a tangent yields one
        // point.
        t2 = t1;
        break;
    case QuadraticSolution::TwoRoots:
        equation.RefineRoot(t1);
        equation.RefineRoot(t2);
        equation.RepairSmallRoots(t1, t2);
        break;
    }

    const auto within = [](double t) { return -1e-12 <= t && t <= 1.0 + 1e-12; };
    if (within(t1))
    {
        const Point q1 = s + d * t1;
        if (onArc(q1))
            result.points.push_back(q1);
    }
    if (std::fabs(t1 - t2) > 1e-12 && within(t2))
    {
        const Point q2 = s + d * t2;
        if (onArc(q2))
            result.points.push_back(q2);
    }
    result.kind = result.points.empty() ? 0 : 1;
    return result;
}

void AddArcToSide(const qn2dArc<double>& arc, const qn2dLine<double>& splittingLine, const Point& testPoint,
                  qn2dGeometryList& leftList, qn2dGeometryList& rightList)
{
    // The lists receive a copy, so they do not depend on the lifetime of the caller's arc.
    misc::qnAutoPointer<qn2dGeometry<double>> copy(new qn2dArc<double>(arc));
    (IsRightOfLine(splittingLine, testPoint) ? rightList : leftList).push_back(copy);
}

void AddLineToSide(const qn2dLine<double>& line, const qn2dLine<double>& splittingLine, const Point& testPoint,
                   qn2dGeometryList& leftList, qn2dGeometryList& rightList)
{
    misc::qnAutoPointer<qn2dGeometry<double>> copy(new qn2dLine<double>(line));
    (IsRightOfLine(splittingLine, testPoint) ? rightList : leftList).push_back(copy);
}

// Near an end nothing is cut, and the midpoint decides the side because the end itself lies on the
// line. Otherwise ends on different sides mean a real crossing, and the piece holding the start
// goes to the start's side.
bool SplitArcAtOnePoint(const qn2dArc<double>& arc, const Point& point, const qn2dLine<double>& splittingLine,
                        qn2dGeometryList& leftList, qn2dGeometryList& rightList)
{
    if (IsNearEnd(arc, point))
    {
        AddArcToSide(arc, splittingLine, GetArcMidPoint(arc), leftList, rightList);
        return true;
    }
    const bool rs = IsRightOfLine(splittingLine, arc.GetStartPoint());
    const bool re = IsRightOfLine(splittingLine, arc.GetEndPoint());
    if (rs != re)
    {
        misc::qnAutoPointer<qn2dArc<double>> a;
        misc::qnAutoPointer<qn2dArc<double>> b;
        SplitArcAtPoint(arc, point, a, b);
        if (rs)
        {
            leftList.push_back(b);
            rightList.push_back(a);
        }
        else
        {
            leftList.push_back(a);
            rightList.push_back(b);
        }
        return true;
    }
    // A tangent touch: the whole circle lies on its centre's side of a tangent.
    AddArcToSide(arc, splittingLine, arc.GetCenter(), leftList, rightList);
    return true;
}

// A crossing at an end of the arc does not count as a cut, which reduces the work to one point or
// to none. Two inner crossings give three pieces. A half circle of radius 5 from 0 to 180, cut at
// y = 3, is divided at about 36.87 and 143.13 degrees.
bool SplitArcAtTwoPoints(const qn2dArc<double>& arc, const Point& point1, const Point& point2,
                         const qn2dLine<double>& splittingLine, qn2dGeometryList& leftList,
                         qn2dGeometryList& rightList)
{
    const bool e1 = IsNearEnd(arc, point1);
    const bool e2 = IsNearEnd(arc, point2);
    if (e1 && e2)
    {
        AddArcToSide(arc, splittingLine, GetArcMidPoint(arc), leftList, rightList);
        return true;
    }
    if (e2)
        return SplitArcAtOnePoint(arc, point1, splittingLine, leftList, rightList);
    if (e1)
        return SplitArcAtOnePoint(arc, point2, splittingLine, leftList, rightList);

    // The crossings are put in order along the arc, because the second cut works on what is left
    // after the first and must find its point there.
    Point nearPoint = point1;
    Point farPoint = point2;
    if (AngleFromStart(arc, point1) > AngleFromStart(arc, point2))
        std::swap(nearPoint, farPoint);

    // Both cuts before anything is appended, so that a failing cut leaves the lists alone.
    misc::qnAutoPointer<qn2dArc<double>> a;
    misc::qnAutoPointer<qn2dArc<double>> b;
    SplitArcAtPoint(arc, nearPoint, a, b);
    misc::qnAutoPointer<qn2dArc<double>> middle;
    misc::qnAutoPointer<qn2dArc<double>> c;
    const qn2dArc<double> rest(*b);
    SplitArcAtPoint(rest, farPoint, middle, c);

    // The outer pieces lie on the side of the arc's start, the middle one on the other.
    qn2dGeometryList& outerList = IsRightOfLine(splittingLine, arc.GetStartPoint()) ? rightList : leftList;
    qn2dGeometryList& innerList = &outerList == &rightList ? leftList : rightList;
    outerList.push_back(a);
    outerList.push_back(c);
    innerList.push_back(middle);
    return true;
}

// Returns true on each path that returns at all; more than two crossings throw.
bool SplitArcByLine(const qn2dArc<double>& arc, const qn2dLine<double>& splittingLine, qn2dGeometryList& leftList,
                    qn2dGeometryList& rightList)
{
    const ArcSegmentIntersection crossing = IntersectArcWithSegment(arc, splittingLine);
    if (crossing.kind == 0)
    {
        AddArcToSide(arc, splittingLine, GetArcMidPoint(arc), leftList, rightList);
        return true;
    }
    if (crossing.points.size() == 1)
        return SplitArcAtOnePoint(arc, crossing.points[0], splittingLine, leftList, rightList);
    if (crossing.points.size() == 2)
        return SplitArcAtTwoPoints(arc, crossing.points[0], crossing.points[1], splittingLine, leftList,
                                   rightList);
    ThrowInvalidResultsSize();
}

// Returns false, with both lists untouched, when the intersection reports two points but no
// crossing. The caller then has to deal with the line itself.
bool SplitLineByLine(const qn2dLine<double>& line, const qn2dLine<double>& splittingLine, qn2dGeometryList& leftList,
                     qn2dGeometryList& rightList)
{
    std::vector<Point> points;
    const bool crossed = IntersectLineSegments(line, splittingLine, points);
    if (crossed)
    {
        if (points.size() != 1)
            ThrowInvalidResultsSize();
        const Point& p = points.front();
        if (IsNearEnd(line, p))
        {
            AddLineToSide(line, splittingLine, GetLineMidPoint(line), leftList, rightList);
            return true;
        }
        const Point& a0 = line.GetStartPoint();
        const Point& a1 = line.GetEndPoint();
        // Testing one end is enough, since the crossing separates it from the other. With a
        // splitting line from (0, 0) to (0, 10), the line from (-2, 5) to (3, 5) starts on the
        // left, so the left list gets the part up to (0, 5) and the right list the rest.
        if (IsRightOfLine(splittingLine, a0))
        {
            leftList.push_back(MakeLine(p, a1));
            rightList.push_back(MakeLine(a0, p));
        }
        else
        {
            leftList.push_back(MakeLine(a0, p));
            rightList.push_back(MakeLine(p, a1));
        }
        return true;
    }
    if (points.size() == 2)
        return false;
    if (!points.empty())
        ThrowInvalidResultsSize();
    AddLineToSide(line, splittingLine, GetLineMidPoint(line), leftList, rightList);
    return true;
}
} // namespace cadcam
