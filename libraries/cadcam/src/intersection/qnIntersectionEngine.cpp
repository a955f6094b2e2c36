/*
 * Finds where two geometries meet and gives for each meeting the parameter on the first, the
 * parameter on the second, and the point. FindIntersections dispatches twice through
 * IntersectionVisitor, so that the kinds of both geometries are known when a computation is
 * chosen. Lines and arcs are computed directly and appended to a list; a contour is taken piece by
 * piece, each piece going through FindIntersections again. The functions in detail run the same
 * line and arc computations on doubles, with facts about an arc prepared once and reused over many
 * pairs. Parameters run from 0 to 1 over a geometry, and the order of arguments and exchanges
 * decides which comes first.
 */
#include "cadcam/qnIntersectionEngine.h"

#include "intersection/ArcPointParameter.h"
#include "intersection/IntersectionByKind.h"

#include "cadcam/qn2dGeometryVisitorParam.h"
#include "cadcam/qnBoxPruning.h"
#include "cadcam/qnGeometryEvaluator.h"
#include "cadcam/qnIsIntersect.h"
#include "cadcam/qnMinSquaredDistance.h"
#include "cadcam/qnPolyLineHelpers.h"
#include "cadcam/qnQuadraticEquation.h"

#include <cmath>
#include <misc/qnConstants.h>
#include <type_traits>
#include <utility>

namespace cadcam
{
namespace
{
template <typename T> using Records = std::vector<qnIsIntersect::IntersectionPoint<T>>;

// Declared without a body, so another number type fails to compile. The names ending in 2 hold
// squared lengths: a kJointDistance2 of 1e-12 means a distance of 1e-6. The tolerances whose uses
// scale them by coordinate size are kArcRelative and kTangency; the others are used as they stand.
template <typename T> struct EngineTolerance;
template <> struct EngineTolerance<float>
{
    static constexpr float kArcRelative = 1e-6f;
    static constexpr float kArcHeight2 = 1e-6f;
    static constexpr float kLineAgreement = 2e-6f;
    // 2^-23
    static constexpr float kTangency = misc::kFloatEpsilon;
    static constexpr float kJointParameter = 1e-6f;
    static constexpr float kJointDistance2 = 1e-12f;
};
template <> struct EngineTolerance<double>
{
    static constexpr double kArcRelative = 1e-12;
    static constexpr double kArcHeight2 = 1e-12;
    static constexpr double kLineAgreement = 1.000001e-6;
    // 2^-52
    static constexpr double kTangency = misc::kDoubleEpsilon;
    static constexpr double kJointParameter = 1e-12;
    static constexpr double kJointDistance2 = 1e-24;
};

// A NaN fails both comparisons and so counts as outside.
template <typename T> bool InUnitRange(T t)
{
    return t >= T(0) && t <= T(1);
}

template <typename T> T MaxAbs(const qnTPoint2d<T>& p)
{
    const T x = std::fabs(p.x);
    const T y = std::fabs(p.y);
    return x > y ? x : y;
}

// std::fmax without the library call: a NaN loses to a number. Equal values
// may differ only in the sign of zero, which no caller's comparison tells.
template <typename T> T FMax(T a, T b)
{
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return a < b ? b : a;
}

template <typename T> void ExchangeParameters(Records<T>& records)
{
    for (qnIsIntersect::IntersectionPoint<T>& r : records)
        std::swap(r.firstParameter, r.secondParameter);
}

template <typename T> Records<T> Exchanged(Records<T> records)
{
    ExchangeParameters(records);
    return records;
}

// segmentsMeet: qnIsIntersect::IsIntersect(A, B, C, D), made by the caller.
template <typename T>
void AppendLineLineMeeting(const qn2dLine<T>& first, const qn2dLine<T>& second, bool segmentsMeet, Records<T>& out)
{
    const qnTPoint2d<T>& A = first.GetStartPoint();
    const qnTPoint2d<T>& B = first.GetEndPoint();
    const qnTPoint2d<T>& C = second.GetStartPoint();
    const qnTPoint2d<T>& D = second.GetEndPoint();
    // The caller's answer alone decides whether there is a meeting; the code below just works out
    // where it is.
    if (!segmentsMeet)
        return;
    // Zero means parallel, and as the segments are known to meet, they then lie on one line.
    const T det = (B - A).Cross(D - C);
    if (det != T(0))
    {
        const T t = GetSegmentIntersectionParameter(A, B, C, D);
        const T u = GetSegmentIntersectionParameter(C, D, A, B);
        const qnTPoint2d<T> P = A + (B - A) * t;
        const qnTPoint2d<T> Q = C + (D - C) * u;
        // P and Q are the same point computed along either segment. For nearly parallel segments a
        // small error in a parameter moves them far apart.
        if ((P - Q).GetLength() > EngineTolerance<T>::kLineAgreement)
        {
            // The two estimates disagree: report their middle with its own projections.
            const qnTPoint2d<T> M = (P + Q) * T(0.5);
            out.push_back({GetProjectionParameter(A, B, M), GetProjectionParameter(C, D, M), M});
        }
        else
            out.push_back({t, u, P});
        return;
    }
    // Collinear: every end point lying on both segments, duplicates kept.
    const qnTPoint2d<T>* candidates[4] = {&A, &B, &C, &D};
    // For (0,0)-(4,0) and (2,0)-(6,0) the ends (4,0) and (2,0) lie on both, at parameters {1, 0.5}
    // and {0.5, 0}. Segments joined end to start report the common point twice, and identical ones
    // give four records, which is how a caller can recognise them.
    for (const qnTPoint2d<T>* X : candidates)
    {
        const T e = qnGeometryEvaluator::GetProjectionPointParameter(first, *X);
        const T f = qnGeometryEvaluator::GetProjectionPointParameter(second, *X);
        if (InUnitRange(e) && InUnitRange(f))
            out.push_back({e, f, *X});
    }
}

template <typename T>
void AppendLineLine(const qn2dLine<T>& first, const qn2dLine<T>& second, Records<T>& out)
{
    AppendLineLineMeeting(first, second,
                          qnIsIntersect::IsIntersect(first.GetStartPoint(), first.GetEndPoint(),
                                                     second.GetStartPoint(), second.GetEndPoint()),
                          out);
}

template <typename T> Records<T> LineLine(const qn2dLine<T>& first, const qn2dLine<T>& second)
{
    Records<T> out;
    AppendLineLine(first, second, out);
    return out;
}

// The parameter of a point on an arc, as qnGeometryEvaluator projects it.
template <typename T> struct EvaluatorProjection
{
    T operator()(const qn2dArc<T>& arc, const qnTPoint2d<T>& X) const
    {
        return qnGeometryEvaluator::GetProjectionPointParameter(arc, X);
    }
    // Whether a projection may throw, so that it must be made even when its value is not needed.
    bool MayThrow() const { return true; }
    // Whether the point's projection is sure to fall off the arc; this one does not tell.
    bool IsClearlyOff(const qn2dArc<T>&, const qnTPoint2d<T>&) const { return false; }
};

// The same projection with the angle of the arc's start taken once.
struct StartAngleProjection
{
    // A reference: the facts must outlive the projection and must have been made from the same arc
    // that is passed to the calls.
    const detail::ArcFacts& facts;

    double operator()(const qn2dArc<double>& arc, const qnTPoint2d<double>& p) const
    {
        // MakeArcFacts sets no start angle for an arc of zero length, so the evaluator has to
        // handle it.
        if (facts.zeroLength)
            return qnGeometryEvaluator::GetProjectionPointParameter(arc, p);
        return detail::ArcPointParameter(arc, facts.startAngle, p);
    }
    bool MayThrow() const { return facts.zeroLength; }
    // The point's image on the circle lies off the arc's box: its angle is outside the sweep,
    // so that its projection falls off the arc. An arc point's image is itself, within rounding.
    bool IsClearlyOff(const qn2dArc<double>& arc, const qnTPoint2d<double>& p) const
    {
        if (facts.zeroLength)
            return false;
        const qnTPoint2d<double>& c = arc.GetCenter();
        const double r = arc.GetRadius();
        const qnTPoint2d<double> v = p - c;
        const qnTPoint2d<double> image = c + v * (r / std::sqrt(v.GetLength2()));
        // The margin grows with the size of the coordinates, so that a point near the edge of the
        // box is left to the real projection and not ruled out through rounding.
        return IsOutsideBox(image, facts.box, 1e-9 * (r + MaxAbs(c)));
    }
};

template <typename T, typename Project>
void AppendLineArc(const qn2dLine<T>& line, const qn2dArc<T>& arc, const Project& project, Records<T>& out)
{
    // The list may already hold records of other pairs. Success of the first part is judged by
    // growth, not by the list being empty.
    const std::size_t before = out.size();
    const qnTPoint2d<T>& P = line.GetStartPoint();
    const qnTPoint2d<T>& Q = line.GetEndPoint();
    const qnTPoint2d<T>& c = arc.GetCenter();
    const T R = arc.GetRadius();
    const qnTPoint2d<T> d = Q - P;
    const qnTPoint2d<T> w = P - c;
    // The circle equation with P + d * t put in for the point. For P = (-2,0), Q = (2,0) and a
    // unit circle at the origin it reads 16t^2 - 16t + 3 = 0, with the roots 0.25 and 0.75, that
    // is, the points (-1,0) and (1,0). These are meetings with the full circle and the infinite
    // line, so both parameters are still checked.
    QuadraticEquation<T> equation{d.GetLength2(), T(2) * w.Dot(d), w.GetLength2() - R * R, T(-1), T(0), T(0)};
    T roots[2] = {T(0), T(0)};
    const QuadraticSolution kind = equation.SolveQuadratic(roots[0], roots[1]);
    if (kind == QuadraticSolution::TwoRoots || kind == QuadraticSolution::OneRoot)
    {
        // A double root is tried twice and so reported twice.
        for (const T t : roots)
        {
            if (!InUnitRange(t))
                continue;
            // The evaluator's point of a line at a parameter in [0, 1], from the same end points.
            const qnTPoint2d<T> X((T(1) - t) * P.x + t * Q.x, (T(1) - t) * P.y + t * Q.y);
            if (project.IsClearlyOff(arc, X))
                continue;
            const T m = project(arc, X);
            if (InUnitRange(m))
                out.push_back({t, m, X});
        }
    }
    // The tangent case below is a fallback. Running it after a success could report the same touch
    // again.
    if (out.size() > before)
        return;

    // A line that touches the circle within rounding: the foot of the perpendicular from the centre.
    const qnTPoint2d<T> X = ProjectPointOnLine(P, Q, c);
    const T scale = FMax(MaxAbs(X), MaxAbs(c));
    // Grows with the coordinates, as their rounding does: at a size of 1000 it is about 2.2e-13
    // for double.
    const T tol = scale * EngineTolerance<T>::kTangency;
    // The distance to the arc is never below the distance to its circle, less the rounding of
    // the arc's end points: far from the circle the arc query cannot succeed. Asked first, as
    // it settles most pairs whose line crosses the circle away from the arc.
    const T margin = T(16) * EngineTolerance<T>::kTangency * (MaxAbs(c) + R + MaxAbs(X));
    if (std::fabs((X - c).GetLength() - R) > tol + margin)
        return;
    T t;
    qnTPoint2d<T> onLine;
    T lineDistance2 = qnMinSquaredDistance::GetClosestPointOnSegment(X, P, Q, t, onLine);
    // Keeps a slightly negative squared distance from turning the square root into NaN, which
    // would fail the comparison below.
    if (lineDistance2 < T(0))
        lineDistance2 = T(0);
    // The foot was taken on the infinite line, so it may lie beyond the ends of the segment.
    // Written as a negation, the test also drops a NaN.
    if (!(std::sqrt(lineDistance2) <= tol))
        return;
    T m;
    T arcDistance2;
    // The distance and the parameter alone: the nearest point is not needed.
    if constexpr (std::is_same<T, double>::value)
        arcDistance2 = qnMinSquaredDistance::CalculateToGeometry(X, arc, m);
    else
    {
        qnTPoint2d<T> onArc;
        arcDistance2 = qnMinSquaredDistance::CalculateToGeometry(X, arc, m, onArc);
    }
    if (arcDistance2 < T(0))
        arcDistance2 = T(0);
    if (std::sqrt(arcDistance2) <= tol)
        out.push_back({t, m, X});
}

template <typename T> Records<T> LineArc(const qn2dLine<T>& line, const qn2dArc<T>& arc)
{
    Records<T> out;
    AppendLineArc(line, arc, EvaluatorProjection<T>(), out);
    return out;
}

// Intersects the two full circles first and then keeps the points that project onto both arcs.
template <typename T, typename ProjectFirst, typename ProjectSecond>
void AppendArcArc(const qn2dArc<T>& first, const qn2dArc<T>& second, const ProjectFirst& projectFirst,
                  const ProjectSecond& projectSecond, Records<T>& out)
{
    const qnTPoint2d<T>& c1 = first.GetCenter();
    const qnTPoint2d<T>& c2 = second.GetCenter();
    const T r1 = first.GetRadius();
    const T r2 = second.GetRadius();
    const T d = (c1 - c2).GetLength();
    const T tol = EngineTolerance<T>::kArcRelative * FMax(MaxAbs(c2) + r2, MaxAbs(c1) + r1);
    // The circles lie apart or one lies inside the other, by more than the tolerance. Circles that
    // miss each other by less go on and are treated as touching.
    if (d > r1 + r2 + tol || d < std::fabs(r1 - r2) - tol)
        return;
    // Concentric, also on one circle: overlapping arcs give nothing.
    if (d <= tol)
        return;
    // The distance from c1 along the line of centres to the common chord; h is half the length of
    // the chord. For r1 = r2 = 5 and d = 6 this gives a = 3, h2 = 25 - 9 = 16 and h = 4, so the
    // points lie 3 along and 4 to either side. The division is possible because a d within tol has
    // already returned.
    const T a = (d * d + r1 * r1 - r2 * r2) / (T(2) * d);
    const T h2 = r1 * r1 - a * a;
    // A small or negative h2 means that the circles touch. Both candidates are then the same
    // point, and it is reported twice if it lies on both arcs.
    const T h = h2 <= EngineTolerance<T>::kArcHeight2 ? T(0) : std::sqrt(h2);
    qnTPoint2d<T> n = c2 - c1;
    n.Normalize();
    const qnTPoint2d<T> F = c1 + n * a;
    const qnTPoint2d<T> side(-n.y * h, n.x * h);
    const qnTPoint2d<T> candidates[2] = {F + side, F - side};
    const bool mayThrow = projectFirst.MayThrow() || projectSecond.MayThrow();
    for (const qnTPoint2d<T>& X : candidates)
    {
        // The shortcut is taken only when neither projection may throw; otherwise it could hide an
        // exception that the full computation would raise.
        if (!mayThrow && (projectFirst.IsClearlyOff(first, X) || projectSecond.IsClearlyOff(second, X)))
            continue;
        const T p1 = projectFirst(first, X);
        // The second projection can no longer change the result here, so it is left out unless it
        // may throw.
        if (!InUnitRange(p1) && !projectSecond.MayThrow())
            continue;
        const T p2 = projectSecond(second, X);
        if (InUnitRange(p1) && InUnitRange(p2))
            out.push_back({p1, p2, X});
    }
}

template <typename T> Records<T> ArcArc(const qn2dArc<T>& first, const qn2dArc<T>& second)
{
    Records<T> out;
    AppendArcArc(first, second, EvaluatorProjection<T>(), EvaluatorProjection<T>(), out);
    return out;
}

// The second parameter is the fraction of the contour's whole length up to the meeting. With
// pieces of length 2 and 6, a hit halfway along the second gives (6 * 0.5 + 2) / 8 = 0.625.
template <typename T> Records<T> WithContour(const qn2dGeometry<T>& g, const qn2dContour<T>& contour)
{
    Records<T> out;
    if (contour.empty())
        return out;
    const T eps1 = EngineTolerance<T>::kJointParameter;
    const T L = contour.GetLength();
    const bool closed = contour.IsClosed();
    T passed = T(0);
    bool firstPiece = true;
    for (const typename qn2dContour<T>::GeometryPointer& member : contour)
    {
        const qn2dGeometry<T>& piece = *member;
        const T length = piece.GetLength();
        // g goes first, so that firstParameter belongs to g and secondParameter to the piece. As
        // the call dispatches again, g may itself be a contour.
        const Records<T> pieceRecords = FindIntersections(g, piece);
        bool atOwnStart = false;
        for (const qnIsIntersect::IntersectionPoint<T>& r : pieceRecords)
        {
            const T e = (length * r.secondParameter + passed) / L;
            const bool atStart = std::fabs(r.secondParameter) <= eps1;
            // The previous piece already reported this joint as its end.
            if (atStart && !out.empty() && std::fabs(out.back().secondParameter - e) <= eps1)
                continue;
            out.push_back({r.firstParameter, e, r.point});
            if (atStart)
                atOwnStart = true;
        }
        // A joint that g passes exactly through and that no record marks as this piece's start.
        if (!atOwnStart && (closed || !firstPiece))
        {
            const qnTPoint2d<T>& S = piece.GetStartPoint();
            if (qnMinSquaredDistance::CalculateToGeometry(S, g) <= EngineTolerance<T>::kJointDistance2)
                out.push_back({qnGeometryEvaluator::GetParameterFromPoint(g, S),
                               qnGeometryEvaluator::GetParameterFromPoint(contour, S), S});
        }
        // Has to be added for pieces without hits too, or the parameters of the later ones would
        // come out too small.
        passed += length;
        firstPiece = false;
    }
    return out;
}
} // namespace

// One half of a double dispatch: K is the kind of the stored geometry and the Visit overload gives
// the kind of the other. With K = qn2dGeometry the stored kind is still unknown, and Handle starts
// a second visitor to find it. It keeps references to the stored geometry and the results, so both
// must outlive it. Kinds without an override here end in ThrowNotImplemented.
template <typename T, typename K> class IntersectionVisitor : public qn2dGeometryConstVisitorParam<T>
{
public:
    using Base = qn2dGeometryConstVisitorParam<T>;

    IntersectionVisitor(const K& stored, Records<T>& results)
        : Base([](const qn2dGeometry<T>&) { detail::ThrowNotImplemented(); }), m_results(results),
          m_stored(stored)
    {
    }
    ~IntersectionVisitor() override = default;

    using Base::Visit;
    void Visit(const qn2dContour<T>& visited) override { Handle(visited); }
    void Visit(const qn2dArc<T>& visited) override { Handle(visited); }
    void Visit(const qn2dLine<T>& visited) override { Handle(visited); }

private:
    // Fills the results with {parameter on visited, parameter on stored}.
    template <typename V> void Handle(const V& v)
    {
        // The choice must be made at compile time, as a branch for one pair of kinds does not
        // compile for another. The contour cases come before the line and arc cases, because
        // WithContour accepts any geometry as its first argument.
        if constexpr (std::is_same<K, qn2dGeometry<T>>::value)
        {
            // v is the first geometry; the stored one, now visited, finds the pairing.
            IntersectionVisitor<T, V> inner(v, m_results);
            m_stored.AcceptVisitor(inner);
            // The inner visitor visited the stored geometry, so its records begin with that one's
            // parameter. The exchange puts v, the geometry visited here, first again.
            ExchangeParameters(m_results);
        }
        else if constexpr (std::is_same<K, qn2dContour<T>>::value)
            m_results = WithContour<T>(v, m_stored);
        else if constexpr (std::is_same<V, qn2dContour<T>>::value)
            m_results = Exchanged(WithContour<T>(m_stored, v));
        else if constexpr (std::is_same<K, qn2dLine<T>>::value && std::is_same<V, qn2dLine<T>>::value)
            m_results = LineLine(v, m_stored);
        else if constexpr (std::is_same<K, qn2dLine<T>>::value)
            m_results = Exchanged(LineArc(m_stored, v));
        else if constexpr (std::is_same<V, qn2dLine<T>>::value)
            m_results = LineArc(v, m_stored);
        else
            m_results = ArcArc(v, m_stored);
    }

    Records<T>& m_results;
    const K& m_stored;
};

namespace
{
// Stores the second geometry and visits the first, which gives records in the order {first,
// second}.
template <typename T> Records<T> Find(const qn2dGeometry<T>& first, const qn2dGeometry<T>& second)
{
    Records<T> results;
    IntersectionVisitor<T, qn2dGeometry<T>> visitor(second, results);
    first.AcceptVisitor(visitor);
    return results;
}
} // namespace

std::vector<qnIsIntersect::IntersectionPoint<float>> FindIntersections(const qn2dGeometry<float>& first,
                                                                       const qn2dGeometry<float>& second)
{
    return Find(first, second);
}
std::vector<qnIsIntersect::IntersectionPoint<double>> FindIntersections(const qn2dGeometry<double>& first,
                                                                        const qn2dGeometry<double>& second)
{
    return Find(first, second);
}

// Calls the computation directly, without the dispatch. For collinear lines the end points of
// first are therefore listed first, while FindIntersections computes with second in front and
// lists its end points first.
std::vector<qnIsIntersect::IntersectionPoint<float>> IntersectLineLine(const qn2dLine<float>& first,
                                                                       const qn2dLine<float>& second)
{
    return LineLine(first, second);
}
std::vector<qnIsIntersect::IntersectionPoint<double>> IntersectLineLine(const qn2dLine<double>& first,
                                                                        const qn2dLine<double>& second)
{
    return LineLine(first, second);
}
std::vector<qnIsIntersect::IntersectionPoint<float>> IntersectLineArc(const qn2dLine<float>& line,
                                                                      const qn2dArc<float>& arc)
{
    return LineArc(line, arc);
}
std::vector<qnIsIntersect::IntersectionPoint<double>> IntersectLineArc(const qn2dLine<double>& line,
                                                                       const qn2dArc<double>& arc)
{
    return LineArc(line, arc);
}
std::vector<qnIsIntersect::IntersectionPoint<float>> IntersectArcArc(const qn2dArc<float>& first,
                                                                     const qn2dArc<float>& second)
{
    return ArcArc(first, second);
}
std::vector<qnIsIntersect::IntersectionPoint<double>> IntersectArcArc(const qn2dArc<double>& first,
                                                                      const qn2dArc<double>& second)
{
    return ArcArc(first, second);
}
// The first parameter belongs to the geometry, the second to the contour as a fraction of its
// length.
std::vector<qnIsIntersect::IntersectionPoint<float>> IntersectWithContour(const qn2dGeometry<float>& geometry,
                                                                          const qn2dContour<float>& contour)
{
    return WithContour(geometry, contour);
}
std::vector<qnIsIntersect::IntersectionPoint<double>>
IntersectWithContour(const qn2dGeometry<double>& geometry, const qn2dContour<double>& contour)
{
    return WithContour(geometry, contour);
}

namespace detail
{
// Keeps a pointer to the arc, which must outlive the facts and must not change while they are in
// use. An arc of zero length gets no start angle; zeroLength tells users not to read it.
ArcFacts MakeArcFacts(const qn2dArc<double>& arc)
{
    ArcFacts facts;
    facts.arc = &arc;
    facts.zeroLength = IsLengthWithin(arc, 0.0);
    if (!facts.zeroLength)
        facts.startAngle = qnTPoint2d<double>::GetAngleDeg(arc.GetStartPoint() - arc.GetCenter());
    facts.box = arc.GetBoundingBox();
    return facts;
}

namespace
{
// Leaves the records before from alone: they belong to earlier pairs and already have their
// parameters in order.
void ExchangeFrom(Records<double>& records, std::size_t from)
{
    for (std::size_t k = from; k < records.size(); ++k)
        std::swap(records[k].firstParameter, records[k].secondParameter);
}
} // namespace

// The pairings of FindIntersections' double dispatch: the stored kind's
// computation runs with the visited geometry first, and the parameters are exchanged.
void AppendLineLineIntersections(const qn2dLine<double>& first, const qn2dLine<double>& second,
                                 Records<double>& out)
{
    const std::size_t from = out.size();
    AppendLineLine(second, first, out);
    ExchangeFrom(out, from);
}

void AppendLineLineIntersections(const qn2dLine<double>& first, const qn2dLine<double>& second, bool segmentsMeet,
                                 Records<double>& out)
{
    // To agree with the overload above, segmentsMeet must come from IsIntersect asked with the end
    // points of second before those of first.
    const std::size_t from = out.size();
    AppendLineLineMeeting(second, first, segmentsMeet, out);
    ExchangeFrom(out, from);
}

void AppendLineArcIntersections(const qn2dLine<double>& line, const ArcFacts& arc, bool arcFirst,
                                Records<double>& out)
{
    const std::size_t from = out.size();
    // The records come out as {line, arc}, so they are exchanged just when the arc is the first
    // geometry of the pair.
    AppendLineArc(line, *arc.arc, StartAngleProjection{arc}, out);
    if (arcFirst)
        ExchangeFrom(out, from);
}

void AppendArcArcIntersections(const ArcFacts& first, const ArcFacts& second, Records<double>& out)
{
    const std::size_t from = out.size();
    // Each projection must carry the facts of the arc in the same position. Computing with second
    // in front settles which candidate is tried first, so that the records come in the same order
    // as from FindIntersections.
    AppendArcArc(*second.arc, *first.arc, StartAngleProjection{second}, StartAngleProjection{first}, out);
    ExchangeFrom(out, from);
}
} // namespace detail
} // namespace cadcam
