/*
 * Replaces a polyline by lines and arcs that stay within a tolerance of it. Fit2dPolyline works
 * greedily: from vertex p it extends a run while a circle seems to follow it, then shortens the
 * run until a full circle, a line or an arc represents it, and goes on from the run's last vertex.
 * FitArc finds an arc through both run ends by writing its centre as M + N * t on the chord's
 * perpendicular bisector. Each requirement becomes a set of allowed t, and the sets are
 * intersected.
 */
#include "cadcam/qnPolyLineArcFitter.h"

#include "cadcam/qn2dLine.h"
#include "cadcam/qnMinSquaredDistance.h"
#include "cadcam/qnPolyLineHelpers.h"
#include "cadcam/qnQuadraticEquation.h"
#include "cadcam/qnWithinDistance.h"

#include <misc/qnException.h>

#include <boost/icl/interval_set.hpp>

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
using IntervalSet = boost::icl::interval_set<double>;
using Interval = IntervalSet::interval_type;
using Point = qnTPoint2d<double>;

// The finite stand-in for infinity of the half-lines.
constexpr double kHuge = 5e307;
// Serves both as a length and as the limit below which a coefficient counts as zero.
constexpr double kEps = 1e-12;

const char* const kFitName = "cadcam::qnPolyLineArcFitter::Fit2dPolyline";

// Empty and reversed (or NaN) intervals are never inserted.
inline void Insert(IntervalSet& set, double lo, double hi)
{
    if (lo <= hi)
        set.add(Interval::closed(lo, hi));
}

inline IntervalSet Whole()
{
    IntervalSet set;
    set.add(Interval::closed(-kHuge, kHuge));
    return set;
}

// The two results of a quadratic, lower first; outputs the solver leaves untouched are 0.
QuadraticSolution Solve(double a, double b, double c, double& e, double& g)
{
    QuadraticEquation<double> equation{a, b, c, -1.0, 0.0, 1e-12};
    e = 0.0;
    g = 0.0;
    const QuadraticSolution kind = equation.SolveQuadratic(e, g);
    if (g < e)
        std::swap(e, g);
    return kind;
}

// The t in [-H, H] with a t^2 + b t + c >= 0.
IntervalSet SolveSquareInequality(double a, double b, double c)
{
    double e = 0.0;
    double g = 0.0;
    IntervalSet set;
    switch (Solve(a, b, c, e, g))
    {
    // An upward parabola is non-negative outside its roots, a downward one between them: t^2 - 4
    // gives t <= -2 or t >= 2, while -t^2 + 4 gives [-2, 2].
    case QuadraticSolution::TwoRoots:
        if (a > 0.0)
        {
            Insert(set, -kHuge, e);
            Insert(set, g, kHuge);
        }
        else
            Insert(set, e, g);
        return set;
    case QuadraticSolution::NoRealRoots:
    case QuadraticSolution::NoSolution:
        // Without a root the sign is the same for every t, so the value at t = 0, which is c,
        // decides.
        if (c >= 0.0)
            Insert(set, -kHuge, kHuge);
        return set;
    case QuadraticSolution::OneRoot:
        if (std::fabs(a) <= kEps)
        {
            if (b > 0.0)
                Insert(set, e, kHuge);
            else
                Insert(set, -kHuge, e);
        }
        else if (a > 0.0)
            Insert(set, -kHuge, kHuge);
        else
            Insert(set, e, e);
        return set;
    case QuadraticSolution::AnyValue:
        Insert(set, -kHuge, kHuge);
        return set;
    }
    throw misc::qnException(0, misc::MakeErrorMessage(
                                   "cadcam::`anonymous-namespace'::SolveSquareInequality",
                                   L"Unknown type of solution of square equation in SolveSquareInequality"));
}

// The t with a t + b >= 0.
IntervalSet SolveLinearInequality(double a, double b)
{
    // Dividing by a negative a turns the relation round: a = -2, b = 6 gives t <= 3. With a near
    // zero b alone decides, for all t or for none.
    IntervalSet set;
    if (std::fabs(a) <= kEps)
    {
        if (b >= 0.0)
            Insert(set, -kHuge, kHuge);
    }
    else if (a > 0.0)
        Insert(set, -b / a, kHuge);
    else
        Insert(set, -kHuge, b / (-a));
    return set;
}

// The centre parameters whose radius stays within the maximum radius.
IntervalSet GetRadiusInterval(const Point& A, const Point& M, const Point& N, double maxRadius)
{
    // Solves |M + N * t - A|^2 = maxRadius^2 and keeps the stretch between the roots. N is as long
    // as the chord, so t counts in chord lengths: a chord of 6 and a maximum radius of 5 allow a
    // centre 4 away from the chord, hence t from -2/3 to 2/3.
    const Point MA = M - A;
    double e = 0.0;
    double g = 0.0;
    Solve(N.GetLength2(), 2.0 * MA.Dot(N), MA.GetLength2() - maxRadius * maxRadius, e, g);
    IntervalSet set;
    Insert(set, e, g);
    return set;
}

// Every point within the tolerance of the circle: | |P - C|^2 - R^2 - tol^2 | <= 2 tol R.
IntervalSet GetVerticesConstraint(const std::vector<Point>& points, std::size_t first, std::size_t last,
                                  const Point& A, const Point& M, const Point& N, double tolerance)
{
    // With C = M + N * t the squares of t cancel in |P - C|^2 - R^2, so the left side of the
    // condition divided by 2 * tol is linear: f + v * t. Squaring (f + v * t)^2 <= R^2 gives the
    // quadratic solved for each point. The tolerance is a divisor and must not be zero;
    // Fit2dPolyline returns earlier in that case.
    IntervalSet set = Whole();
    const Point MA = M - A;
    const double n2 = N.GetLength2();
    const double ma2 = MA.GetLength2();
    const double maN = MA.Dot(N);
    const double a2 = A.GetLength2();
    for (std::size_t i = first; i <= last; ++i)
    {
        const Point& P = points[i];
        const double v = (A - P).Dot(N) / tolerance;
        const double f = (P.GetLength2() - a2 - 2.0 * (P - A).Dot(M) - tolerance * tolerance) / (2.0 * tolerance);
        set &= SolveSquareInequality(n2 - v * v, 2.0 * (maN - v * f), ma2 - f * f);
        if (set.empty())
            return set;
    }
    return set;
}

// No segment cuts into the circle by more than the tolerance.
IntervalSet GetSegmentsConstraint(const std::vector<Point>& points, std::size_t first, std::size_t last,
                                  const Point& A, const Point& M, const Point& N, double tolerance)
{
    // A segment is accepted if any of three cases holds: the centre is at least R - tolerance from
    // its line on the left, the same on the right, or the perpendicular foot lies off the segment.
    // The cases are united with += and the segments then intersected with &=. For R = 5 and
    // tolerance 0.1 the centre has to be at least 4.9 from the line in the first two cases.
    IntervalSet set = Whole();
    const Point AM = A - M;
    const double n2 = N.GetLength2();
    const double am2 = AM.GetLength2();
    const double amN = AM.Dot(N);
    for (std::size_t i = first; i < last; ++i)
    {
        const Point& P = points[i];
        const Point& Q = points[i + 1];
        const double h = (P - Q).GetLength();
        // Signed distance of C(t) from the line P -> Q (left positive): w0 + v t.
        const double v = ((P.y - Q.y) * N.x - (P.x - Q.x) * N.y) / h;
        const double w0 = (P.x * Q.y - Q.x * P.y + (P.y - Q.y) * M.x - (P.x - Q.x) * M.y) / h;

        IntervalSet segment;
        const double wNear = w0 + tolerance;
        IntervalSet nearSide = SolveSquareInequality(v * v - n2, 2.0 * (amN + wNear * v), wNear * wNear - am2);
        // Squaring also admits the centre on the wrong side, so the linear condition restores the
        // sign lost there.
        nearSide &= SolveLinearInequality(v, wNear);
        segment += nearSide;

        const double wFar = w0 - tolerance;
        IntervalSet farSide = SolveSquareInequality(v * v - n2, 2.0 * (amN + wFar * v), wFar * wFar - am2);
        farSide &= SolveLinearInequality(-v, tolerance - w0);
        segment += farSide;

        // The foot of the perpendicular from the centre outside the segment (ends included).
        const double K = (Q - P).Dot(N);
        // K near zero means the segment is parallel to the chord, so moving the centre along N
        // does not move the foot. It is off the segment for all t or for none, depending on
        // whether P and Q lie on the same side of the bisector.
        if (std::fabs(K) <= kEps)
        {
            const double sideP = (P - M).Cross(N);
            const double sideQ = (Q - M).Cross(N);
            if (sideP != 0.0 && sideQ != 0.0 && (sideP > 0.0) == (sideQ > 0.0))
                Insert(segment, -kHuge, kHuge);
        }
        else
        {
            // The t values at which the foot falls on P and on Q. Between them the foot is inside
            // the segment; a negative K swaps their order.
            double lo = (P - M).Dot(Q - P) / K;
            double hi = (Q - P).Dot(Q - M) / K;
            if (hi < lo)
                std::swap(lo, hi);
            Insert(segment, -kHuge, lo);
            Insert(segment, hi, kHuge);
        }

        set &= segment;
        if (set.empty())
            return set;
    }
    return set;
}

double RunLength(const std::vector<Point>& points, std::size_t first, std::size_t last)
{
    double length = 0.0;
    for (std::size_t i = first; i < last; ++i)
        length += (points[i + 1] - points[i]).GetLength();
    return length;
}

misc::qnAutoPointer<qn2dGeometry<double>> NewLine(const Point& a, const Point& b)
{
    return misc::qnAutoPointer<qn2dGeometry<double>>(new qn2dLine<double>(a, b));
}
} // namespace

// Leaves arc untouched when it returns false, so callers read it after a success only.
bool qnPolyLineArcFitter::FitArc(const Points& points, std::size_t first, std::size_t last, double tolerance,
                                 double maxRadius, ArcPointer& arc)
{
    const Point& A = points[first];
    const Point& B = points[last];
    // A chord longer than the largest allowed diameter fits no circle. Leaving here also ensures
    // that the equation in GetRadiusInterval has real roots.
    if ((A - B).GetLength2() > 4.0 * maxRadius * maxRadius)
        return false;
    const Point M = (A + B) * 0.5;
    // The chord turned left by 90 degrees, so a positive t puts the centre to the left of A -> B.
    const Point N(-(B.y - A.y), B.x - A.x);

    IntervalSet feasible = GetRadiusInterval(A, M, N, maxRadius);
    if (!feasible.empty())
        feasible &= GetVerticesConstraint(points, first, last, A, M, N, tolerance);
    if (!feasible.empty())
        feasible &= GetSegmentsConstraint(points, first, last, A, M, N, tolerance);
    if (feasible.empty())
        return false;

    // The feasible set may consist of several intervals; the one with the smallest t is used. Its
    // midpoint keeps away from the limits, where rounding could break a constraint. The radius
    // interval bounds the set, so the mean is finite.
    const Interval& lowest = *feasible.begin();
    const double t = (lowest.lower() + lowest.upper()) / 2.0;
    const Point C = M + N * t;
    const double R = (C - A).GetLength();
    const double D = Point::GetAngleDeg(A - C);
    double E = Point::GetAngleDeg(B - C);
    // Brings E - D into (0, 360]. For D = 300 and E = 20, E becomes 380, so the sweeps tried are
    // 80 and -280.
    while (D >= E)
        E += 360.0;
    // Rejects an arc that takes the long way round: a run of length 10 allows an arc of up to 20.
    const double limit = 2.0 * RunLength(points, first, last) + kEps;

    // Counter-clockwise first; clockwise only when that one is too long or leaves the run.
    for (const double sweep : {E - D, (E - D) - 360.0})
    {
        // A and B are handed over along with the angles because the continuity check at the end of
        // Fit2dPolyline allows a gap of 1e-12 between neighbours.
        const qn2dArc<double> candidate(C, R, D, sweep, A, B);
        if (candidate.GetLength() <= limit && IsArcCoveringPolyLine(candidate, points, first, last, tolerance))
        {
            arc = ArcPointer(new qn2dArc<double>(candidate));
            return true;
        }
    }
    return false;
}

// Covers the closed run, where the chord has no length and FitArc has no bisector to work with. It
// therefore takes the circle recorded while the run was growing.
bool qnPolyLineArcFitter::FitFullCircle(const Points& points, std::size_t first, std::size_t last,
                                        double tolerance, const CircleRecord& circle, ArcPointer& arc)
{
    if (!circle.valid || points[first] != points[last])
        return false;
    const Point& C = circle.centre;
    for (std::size_t i = first; i <= last; ++i)
        if (std::fabs((points[i] - C).GetLength() - circle.radius) > tolerance)
            return false;
    const Point u = points[first] - C;
    const Point w = points[first + 1] - C;
    // The signed angle from the first vertex to the second gives the direction: around the origin,
    // (1, 0) followed by (0, -1) is -90 degrees, so the sweep is -360.
    const double sweep = std::atan2(u.Cross(w), u.Dot(w)) < 0.0 ? -360.0 : 360.0;
    const qn2dArc<double> candidate(C, circle.radius, Point::GetAngleDeg(u), sweep);
    const qn2dPolyLine<double> run(points.begin() + static_cast<std::ptrdiff_t>(first),
                                   points.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    if (!qnWithinDistance::CheckGeometry(candidate, run, tolerance))
        return false;
    arc = ArcPointer(new qn2dArc<double>(candidate));
    return true;
}

// Testing the vertices is enough: the distance to a segment is a convex function, so between two
// vertices it does not exceed the larger of their distances.
bool qnPolyLineArcFitter::IsWithinLine(const Points& points, std::size_t first, std::size_t last,
                                       double tolerance)
{
    const Point& A = points[first];
    const Point& B = points[last];
    for (std::size_t i = first; i <= last; ++i)
    {
        double t = 0.0;
        Point closest;
        const double d2 = qnMinSquaredDistance::GetClosestPointOnSegment(points[i], A, B, t, closest);
        if (std::sqrt(std::max(d2, 0.0)) > tolerance + kEps)
            return false;
    }
    return true;
}

bool qnPolyLineArcFitter::IsArcCoveringPolyLine(const qn2dArc<double>& arc, const Points& points,
                                                std::size_t first, std::size_t last, double tolerance)
{
    const double s = arc.GetStartAngle();
    const double w = arc.GetSweepAngle();
    double lo = s;
    double hi = s + w;
    // A clockwise arc is turned into a rising range that starts at 0 or above: start 30 with sweep
    // -90 gives -60 to 30, then 300 to 390.
    if (w < 0.0)
    {
        std::swap(lo, hi);
        while (lo < 0.0)
        {
            lo += 360.0;
            hi += 360.0;
        }
    }
    lo -= 1e-8;
    hi += 1e-8;

    const Point& C = arc.GetCenter();
    const double R = arc.GetRadius();
    for (std::size_t i = first; i < last; ++i)
    {
        const Point& P = points[i];
        const Point& Q = points[i + 1];
        const double g = Point::GetAngleDeg(P - C);
        double h = Point::GetAngleDeg(Q - C);
        while (g > h)
            h += 360.0;
        // The shorter way round from P to Q.
        double spanLo = g;
        double spanHi = h;
        // For P at 10 and Q at 350 degrees the difference is 340, so the span becomes 350 to 370.
        if (h - g >= 180.0)
        {
            spanLo = h;
            spanHi = g + 360.0;
        }
        // Angles repeat every 360 degrees, so the span is moved by whole turns to its first place
        // at or after lo. With a range of 300 to 390, a span of 10 to 20 becomes 370 to 380 and
        // fits.
        while (spanLo > hi)
        {
            spanLo -= 360.0;
            spanHi -= 360.0;
        }
        while (lo > spanLo)
        {
            spanLo += 360.0;
            spanHi += 360.0;
        }
        if (lo > spanLo + kEps || spanHi > hi + kEps)
            return false;
        if (std::fabs((P - C).GetLength() - R) > tolerance + kEps ||
            std::fabs((Q - C).GetLength() - R) > tolerance + kEps)
            return false;
    }
    return true;
}

void qnPolyLineArcFitter::AppendLines(qn2dContour<double>& contour, const Points& points, std::size_t first,
                                      std::size_t last) const
{
    if (m_joinLines)
    {
        contour.AddGeometry(NewLine(points[first], points[last]));
        return;
    }
    for (std::size_t i = first; i < last; ++i)
        contour.AddGeometry(NewLine(points[i], points[i + 1]));
}

misc::qnAutoPointer<qn2dContour<double>> qnPolyLineArcFitter::Fit2dPolyline(const qn2dPolyLine<double>& polyLine,
                                                                            double tolerance) const
{
    using ContourPointer = misc::qnAutoPointer<qn2dContour<double>>;
    const Points& points = polyLine.GetPoints();
    const std::size_t n = points.size();
    if (n == 0)
        return ContourPointer(new qn2dContour<double>());
    // Up to four points, or a zero tolerance, are converted without any fitting.
    if (tolerance == 0.0 || n <= 4)
        return ContourPointer(new qn2dContour<double>(ConvertPolyLineToContour(polyLine)));

    ContourPointer result(new qn2dContour<double>());
    qn2dContour<double>& contour = *result;
    CircleRecord circle;
    ArcPointer arc;
    std::size_t p = 0;
    for (;;)
    {
        // One segment is left. p does not get beyond n - 2 here, because the loop ends once a run
        // reaches the last point.
        if (p + 2 == n)
        {
            contour.AddGeometry(NewLine(points[p], points[p + 1]));
            break;
        }

        // A zero-length first segment throws qncadcamException 2189.
        Point o = points[p + 1] - points[p];
        o.Normalize();
        std::size_t q = p + 2;
        // o has unit length, so this product is the distance of points[q] from the line through
        // the first segment. q stops at the first vertex off that line, or at n when the rest is
        // straight.
        while (q != n && std::fabs((points[q].y - points[p].y) * o.x - (points[q].x - points[p].x) * o.y) <= kEps)
            ++q;
        if (q == n)
        {
            AppendLines(contour, points, p, n - 1);
            break;
        }

        // Up to five trial fits: the first non-collinear point and four after it.
        circle.valid = false;
        for (int counter = 3; q != n && counter <= 7; ++counter, ++q)
            if (FitArc(points, p, q, tolerance, m_maxRadius, arc))
                circle = CircleRecord{true, arc->GetCenter(), arc->GetRadius()};

        // Points near the recorded circle pass without a new fit.
        if (circle.valid)
            for (; q != n; ++q)
                if (std::fabs((points[q] - circle.centre).GetLength() - circle.radius) > 2.0 * tolerance)
                {
                    // The band of twice the tolerance is a cheap filter, and the shrinking loop
                    // below makes the final decision. A point outside it calls for a new circle
                    // through the whole run; if there is none, the run stops growing before q.
                    if (!FitArc(points, p, q, tolerance, m_maxRadius, arc))
                        break;
                    circle = CircleRecord{true, arc->GetCenter(), arc->GetRadius()};
                }

        // Shrink from the end until one geometry represents the run.
        std::size_t last = q - 1;
        // q is one past the run, and each continue drops one vertex. With a non-negative tolerance
        // a run of two points lies on its own chord, so the loop ends there at the latest.
        for (;; q = last, last = q - 1)
        {
            if (last == p)
                throw misc::qnException(0, misc::MakeErrorMessage(kFitName, L"Can't fit polyline!"));
            // The order matters: the full circle needs the recorded centre, and the line comes
            // before the arc so that a nearly straight run does not become an arc of large radius.
            if (FitFullCircle(points, p, last, tolerance, circle, arc))
                contour.AddGeometry(arc);
            else if (IsWithinLine(points, p, last, tolerance))
                AppendLines(contour, points, p, last);
            else if (FitArc(points, p, last, tolerance, m_maxRadius, arc))
                contour.AddGeometry(arc);
            else
                continue;
            break;
        }
        // The next run starts at the vertex where this one ended, which is what makes neighbouring
        // geometries meet. The recorded circle belongs to the old run and must not carry over.
        p = last;
        circle.valid = false;
        if (last == n - 1)
            break;
    }

    if (!contour.IsContinuous(kEps))
        throw misc::qnException(0, misc::MakeErrorMessage(kFitName, L"not continuous output contour"));
    return result;
}
} // namespace cadcam
