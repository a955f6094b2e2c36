#pragma once
// The intersection engine's crossings of a line or a circle with an arc, and
// its projection onto an arc, as the offset trimmer's visits need them: the
// same arithmetic in the same order, with the same tolerances, so that every
// parameter comes out bit for bit as the engine's own. Where only the range
// of a projection onto a disc's whole turn decides, the projection is left
// out. For the trimmer alone.
#include "intersection/ArcPointParameter.h"

#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qnGeometryEvaluator.h"
#include "cadcam/qnIntersectionHelpers.h"
#include "cadcam/qnMinSquaredDistance.h"
#include "cadcam/qnPolyLineHelpers.h"
#include "cadcam/qnQuadraticEquation.h"

#include <misc/qnConstants.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace trimming
{
using Point = qnTPoint2d<double>;
using Box = qn2dBoundingBox<double>;

// qnGeometryEvaluator::GetProjectionPointParameter onto one arc, its start's
// angle found once for all the points projected onto it; `sweep` is the
// arc's sweep, read before.
class ArcProjector
{
public:
    ArcProjector() = default;
    ArcProjector(const qn2dArc<double>& arc, double sweep) : m_arc(&arc), m_sweep(sweep) {}

    double operator()(const Point& p) const
    {
        if (!HasLength())
            return qnGeometryEvaluator::GetProjectionPointParameter(*m_arc, p);
        return detail::ArcPointParameterWith(*m_arc, m_startAngle, p, [this] { return m_sweep; });
    }

    // Without length the evaluator's own call fails.
    bool HasLength() const
    {
        if (m_state == 0)
        {
            m_state = IsLengthWithin(*m_arc, 0.0) ? 2 : 1;
            if (m_state == 1)
                m_startAngle = qnTPoint2d<double>::GetAngleDeg(m_arc->GetStartPoint() - m_arc->GetCenter());
        }
        return m_state == 1;
    }

private:
    const qn2dArc<double>* m_arc = nullptr;
    double m_sweep = 0.0;
    // 0 not looked at yet, 1 with length, 2 without.
    mutable int m_state = 0;
    mutable double m_startAngle = 0.0;
};

// The engine's line-circle and circle-arc crossings for a disc's whole turn,
// with its tolerances, where the projection onto the circle only has to say
// whether it lands in [0, 1]: from angle 0 over 360 degrees it does for every
// point whose angle is a number.

inline bool InUnitRange(double t)
{
    return t >= 0.0 && t <= 1.0;
}

inline double MaxAbs(const Point& p)
{
    const double x = std::fabs(p.x);
    const double y = std::fabs(p.y);
    return x > y ? x : y;
}

inline bool OnWholeTurn(const Point& p, const Point& centre)
{
    const Point v = p - centre;
    return !std::isnan(v.x) && !std::isnan(v.y);
}

// The records of IntersectLineArc(line, arc) in its order, each as emit(t on
// the line, m on the arc). On a whole turn the root records skip m and pass 0.
template <typename Project, typename Emit>
void LineArcRecords(const qn2dLine<double>& line, const qn2dArc<double>& arc, bool wholeTurn, const Project& project,
                    Emit emit)
{
    constexpr double kTangency = misc::kDoubleEpsilon;
    const Point& P = line.GetStartPoint();
    const Point& Q = line.GetEndPoint();
    const Point& c = arc.GetCenter();
    const double R = arc.GetRadius();
    const Point d = Q - P;
    const Point w = P - c;
    QuadraticEquation<double> equation{d.GetLength2(), 2.0 * w.Dot(d), w.GetLength2() - R * R, -1.0, 0.0, 0.0};
    double roots[2] = {0.0, 0.0};
    const QuadraticSolution kind = equation.SolveQuadratic(roots[0], roots[1]);
    bool found = false;
    if (kind == QuadraticSolution::TwoRoots || kind == QuadraticSolution::OneRoot)
    {
        // A double root is tried twice and so reported twice.
        for (const double t : roots)
        {
            if (!InUnitRange(t))
                continue;
            // The evaluator's point, written out: t lies in [0, 1].
            const Point X((1.0 - t) * P.x + t * Q.x, (1.0 - t) * P.y + t * Q.y);
            if (wholeTurn)
            {
                if (!OnWholeTurn(X, c))
                    continue;
                emit(t, 0.0);
                found = true;
                continue;
            }
            const double m = project(X);
            if (InUnitRange(m))
            {
                emit(t, m);
                found = true;
            }
        }
    }
    if (found)
        return;
    // A line that touches the circle within rounding: the foot of the perpendicular from the centre.
    const Point X = ProjectPointOnLine(P, Q, c);
    const double scale = std::fmax(MaxAbs(X), MaxAbs(c));
    const double tol = scale * kTangency;
    double t;
    Point onLine;
    double lineDistance2 = qnMinSquaredDistance::GetClosestPointOnSegment(X, P, Q, t, onLine);
    if (lineDistance2 < 0.0)
        lineDistance2 = 0.0;
    if (!(std::sqrt(lineDistance2) <= tol))
        return;
    const double margin = 16.0 * kTangency * (MaxAbs(c) + R + MaxAbs(X));
    if (std::fabs((X - c).GetLength() - R) > tol + margin)
        return;
    double m;
    double arcDistance2 = qnMinSquaredDistance::CalculateToGeometry(X, arc, m);
    if (arcDistance2 < 0.0)
        arcDistance2 = 0.0;
    if (std::sqrt(arcDistance2) <= tol)
        emit(t, m);
}

// The arc parameters of IntersectArcArc(circle, arc), each as emit(m on the arc).
template <typename Emit>
void CircleArcParameters(const qn2dArc<double>& first, const qn2dArc<double>& second, const ArcProjector& onto,
                         Emit emit)
{
    const Point& c1 = first.GetCenter();
    const Point& c2 = second.GetCenter();
    const double r1 = first.GetRadius();
    const double r2 = second.GetRadius();
    const double d = (c1 - c2).GetLength();
    const double tol = 1e-12 * std::fmax(MaxAbs(c2) + r2, MaxAbs(c1) + r1);
    if (d > r1 + r2 + tol || d < std::fabs(r1 - r2) - tol)
        return;
    // Concentric, also on one circle: overlapping arcs give nothing.
    if (d <= tol)
        return;
    const double a = (d * d + r1 * r1 - r2 * r2) / (2.0 * d);
    const double h2 = r1 * r1 - a * a;
    const double h = h2 <= 1e-12 ? 0.0 : std::sqrt(h2);
    Point n = c2 - c1;
    n.Normalize();
    const Point F = c1 + n * a;
    const Point side(-n.y * h, n.x * h);
    const Point candidates[2] = {F + side, F - side};
    for (const Point& X : candidates)
    {
        const bool onFirst = OnWholeTurn(X, c1);
        const double onSecond = onto(X);
        if (onFirst && InUnitRange(onSecond))
            emit(onSecond);
    }
}

} // namespace trimming
} // namespace cadcam
