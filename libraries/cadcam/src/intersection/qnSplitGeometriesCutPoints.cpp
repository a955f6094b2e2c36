// Gathering the cut points of a geometry list.
#include "cadcam/qnBoxPruning.h"
#include "cadcam/qnGeometryEvaluator.h"
#include "cadcam/qnIntersectionEngine.h"
#include "cadcam/qnIsIntersect.h"
#include "cadcam/qnMinSquaredDistance.h"
#include "cadcam/qnScaleCalculator.h"
#include "cadcam/qnSplitGeometries.h"
#include "intersection/GeometryKinds.h"
#include "intersection/IntersectionByKind.h"
#include "intersection/LineSides.h"
#include "intersection/PairIntersections.h"
#include "misc/qnFastTrig.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <limits>
#include <memory>

namespace cadcam
{
namespace
{
using Point = qnTPoint2d<double>;
using Hit = qnIsIntersect::IntersectionPoint<double>;

// What the pair pass reads of a geometry, gathered once per geometry.
struct GeometryFacts
{
    const qn2dGeometry<double>* geometry = nullptr;
    const qn2dArc<double>* arc = nullptr;
    bool isLine = false;
    double scale = 0.0;
    double length = 0.0;
    qn2dBoundingBox<double> box;
    const qn2dLine<double>* line = nullptr;
    detail::ArcFacts arcFacts;
    Point start;
    Point end;
    // Lines only: end minus start, its length, and the largest of the scale and the end coordinates.
    Point direction;
    double directionLength = 0.0;
    double bound = 0.0;
    // The sum of the end coordinates' sizes.
    double endBound = 0.0;
    // Lines and arcs: this geometry's share of a margin by which the touch test's box test
    // is sure to rule an end point out (see AddOverlapMiddlesOf); NaN for other kinds.
    double touchMargin = std::numeric_limits<double>::quiet_NaN();
};

// How near an end point must come to a piece of coordinate size s to touch it.
inline double TouchReach(double s)
{
    return s * 1e-12 * 100.0;
}

// A margin no smaller than IsOutsideBox's for any end point of `ends` against
// `other`: the touch reach and the coordinates' share taken at their bound.
// NaN, which rules nothing out, where a bound is.
inline double OutsideMarginBound(const GeometryFacts& ends, double otherScale)
{
    const double s = otherScale < ends.endBound ? ends.endBound : otherScale;
    return 2.0 * TouchReach(s) + 1e-13 * ends.endBound;
}

GeometryFacts CutFactsOf(const qn2dGeometry<double>& geometry)
{
    GeometryFacts facts;
    facts.geometry = &geometry;
    detail::CastToLineOrArc(geometry, facts.line, facts.arc);
    facts.isLine = facts.line != nullptr;
    if (facts.arc != nullptr)
        facts.arcFacts = detail::MakeArcFacts(*facts.arc);
    // Other kinds take their scale when a pair needs it: the scale of some kinds throws.
    if (facts.isLine || facts.arc != nullptr)
        facts.scale = GetGeometryScale(geometry);
    if (facts.isLine)
    {
        // The line's own members, without the virtual calls; its length is the direction's.
        const qn2dLine<double>& line = *facts.line;
        facts.box = line.qn2dLine<double>::GetBoundingBox();
        facts.start = line.qn2dLine<double>::GetStartPoint();
        facts.end = line.qn2dLine<double>::GetEndPoint();
        facts.direction = facts.end - facts.start;
        facts.directionLength = std::sqrt(facts.direction.GetLength2());
        facts.length = facts.directionLength;
        facts.bound = std::max({facts.scale, std::fabs(facts.start.x), std::fabs(facts.start.y),
                                std::fabs(facts.end.x), std::fabs(facts.end.y)});
    }
    else
    {
        facts.length = geometry.GetLength();
        facts.box = geometry.GetBoundingBox();
        facts.start = geometry.GetStartPoint();
        facts.end = geometry.GetEndPoint();
    }
    // No end coordinate is larger, nor the sum of an end's two; NaN where one is NaN.
    facts.endBound =
        std::fabs(facts.start.x) + std::fabs(facts.start.y) + std::fabs(facts.end.x) + std::fabs(facts.end.y);
    if (facts.isLine || facts.arc != nullptr)
        facts.touchMargin = OutsideMarginBound(facts, facts.scale);
    return facts;
}

// Whether the end point may lie within the touch reach of the line C -> D:
// off its box or off its carrier by more than twice the reach, it does not.
bool MayTouchLine(const Point& p, const Point& c, const Point& d, double lineScale,
                  const qn2dBoundingBox<double>& box)
{
    const double reach = TouchReach(std::max({lineScale, std::fabs(p.x), std::fabs(p.y)}));
    if (IsOutsideBox(p, box, reach))
        return false;
    const Point direction = d - c;
    const double cross = direction.Cross(p - c);
    return !(cross * cross > 4.0 * reach * reach * direction.GetLength2());
}

// Two lines the intersector would find nothing on: the segment test fails and
// no end point lies within the touch reach of the other line. segmentsMeet
// receives the segment test.
bool AreLinesApart(const GeometryFacts& query, const GeometryFacts& other, bool& segmentsMeet)
{
    const Point& a = query.start;
    const Point& b = query.end;
    const Point& c = other.start;
    const Point& d = other.end;
    // The argument order of the intersection engine's own test.
    segmentsMeet = qnIsIntersect::IsIntersect(c, d, a, b);
    if (segmentsMeet)
        return false;
    return !MayTouchLine(a, c, d, other.scale, other.box) && !MayTouchLine(b, c, d, other.scale, other.box) &&
           !MayTouchLine(c, a, b, query.scale, query.box) && !MayTouchLine(d, a, b, query.scale, query.box);
}

// A sufficient test for AreLinesApart: one line lies on one side of the other's
// carrier, farther than sixteen touch reaches. Then the segments do not cross,
// the far ends are off the carrier, and the near line's ends, lying on that
// carrier, are farther from the far segment than a point the touch test can
// keep (within two reaches of its carrier and its box, about eight reaches).
bool AreLinesClearlyApart(const GeometryFacts& query, const GeometryFacts& other)
{
    const double limit =
        std::max(detail::CrossingApartLimit(query.bound), detail::CrossingApartLimit(other.bound));
    return detail::AreOnOneSideFar(other.start, other.direction, other.directionLength, query.start,
                                   query.end, limit) ||
           detail::AreOnOneSideFar(query.start, query.direction, query.directionLength, other.start,
                                   other.end, limit);
}

double SquaredDistanceWithParameter(const Point& p, const qn2dGeometry<double>& geometry, double& t)
{
    Point closest;
    return qnMinSquaredDistance::CalculateToGeometryWithPoint(p, geometry, t, closest);
}
// End points of one geometry lying strictly inside the other; for two lines
// that overlap, only the middle of the overlap.
double ScaleOf(const GeometryFacts& facts)
{
    return facts.isLine || facts.arc != nullptr ? facts.scale : GetGeometryScale(*facts.geometry);
}

// The touch reach of an end point p against the other geometry, and whether p
// is clearly off it: a line's own end, or off its box, circle or carrier by more
// than the reach. Most end points end here, so this part is inlined.
__attribute__((always_inline)) inline bool IsClearlyOffTouch(const Point& p, const GeometryFacts& other,
                                                             double otherScale, double& reach)
{
    // A line's own end lies at parameter 0 or exactly 1 of it, never strictly inside.
    if (other.isLine && (p == other.start || p == other.end))
        return true;
    const double s = std::max({otherScale, std::fabs(p.x), std::fabs(p.y)});
    reach = TouchReach(s);
    // The circle first: end points the pair's margin left near an arc's box mostly lie off its
    // circle, and hardly ever off the box itself. Any one of the tests settles the point.
    if (other.arc != nullptr && IsOffCircle(p, other.arc->GetCenter(), other.arc->GetRadius(), reach))
        return true;
    if (IsOutsideBox(p, other.box, reach))
        return true;
    return other.isLine && IsOffCarrier(p, other.start, other.end, reach);
}

// The rest of the touch test: the distance, within the reach and strictly inside the other geometry.
__attribute__((noinline)) bool TouchesInside(const Point& p, double own, const GeometryFacts& other,
                                             double reach, bool pointOfFirst, Hit& touch)
{
    double t = 0.0;
    // A line's or an arc's distance directly: the same computation as through the visitor,
    // without the arc's nearest point, which is not needed here.
    Point closest;
    const double d2 = other.isLine ? qnMinSquaredDistance::CalculateToGeometry(p, *other.line, t, closest)
                      : other.arc != nullptr ? qnMinSquaredDistance::CalculateToGeometry(p, *other.arc, t)
                                             : SquaredDistanceWithParameter(p, *other.geometry, t);
    if (!(std::sqrt(std::max(d2, 0.0)) <= reach && 0.0 < t && t < 1.0))
        return false;
    touch = pointOfFirst ? Hit{own, t, p} : Hit{t, own, p};
    return true;
}

// A box grown by a margin, for testing both end points of a geometry against it:
// both coordinates at once, the same comparisons without branches between them,
// as which end points lie off follows no pattern.
struct GrownBox
{
    static_assert(sizeof(Point) == 2 * sizeof(double), "a point is its two coordinates");
    __m128d low;
    __m128d high;

    GrownBox(const qn2dBoundingBox<double>& box, double margin)
        : low(_mm_sub_pd(_mm_loadu_pd(&box.min.x), _mm_set1_pd(margin))),
          high(_mm_add_pd(_mm_loadu_pd(&box.max.x), _mm_set1_pd(margin)))
    {
    }
    // p.x < min.x - margin || p.x > max.x + margin, and the same for y; NaN compares false.
    bool IsOutside(const Point& p) const
    {
        const __m128d q = _mm_loadu_pd(&p.x);
        return _mm_movemask_pd(_mm_or_pd(_mm_cmplt_pd(q, low), _mm_cmpgt_pd(q, high))) != 0;
    }
};

// The touch of the end point p of one geometry (at its parameter own) on the other, onto points.
__attribute__((always_inline)) inline void AddTouch(std::vector<Hit>& points, const Point& p, double own,
                                                    const GeometryFacts& other, double otherScale,
                                                    bool onFirst)
{
    Hit touch;
    double reach = 0.0;
    if (!IsClearlyOffTouch(p, other, otherScale, reach) &&
        TouchesInside(p, own, other, reach, onFirst, touch))
        points.push_back(touch);
}

void AddOverlapMiddlesOf(std::vector<Hit>& points, const GeometryFacts& first, const GeometryFacts& second)
{
    const double scaleFirst = ScaleOf(first);
    const double scaleSecond = ScaleOf(second);
    // Most end points lie off the other's box by far: a margin taken once per
    // pair settles them before each point's own reach is worked out. For lines
    // and arcs the sum of the two shares, no smaller than either side's bound
    // margin (each share is at least its sum term and at least its scale term);
    // the bound margins themselves where a share is NaN.
    const double shared = first.touchMargin + second.touchMargin;
    const bool byShares = !std::isnan(shared);
    const GrownBox aroundSecond(second.box, byShares ? shared : OutsideMarginBound(first, scaleSecond));
    const GrownBox aroundFirst(first.box, byShares ? shared : OutsideMarginBound(second, scaleFirst));
    const bool firstStartOff = aroundSecond.IsOutside(first.start);
    const bool firstEndOff = aroundSecond.IsOutside(first.end);
    const bool secondStartOff = aroundFirst.IsOutside(second.start);
    const bool secondEndOff = aroundFirst.IsOutside(second.end);
    if (firstStartOff & firstEndOff & secondStartOff & secondEndOff)
        return;
    // The touches go straight onto the list; two lines' overlap takes them back for its middle.
    const std::size_t from = points.size();
    if (!firstStartOff)
        AddTouch(points, first.start, 0.0, second, scaleSecond, true);
    if (!firstEndOff)
        AddTouch(points, first.end, 1.0, second, scaleSecond, true);
    if (!secondStartOff)
        AddTouch(points, second.start, 0.0, first, scaleFirst, false);
    if (!secondEndOff)
        AddTouch(points, second.end, 1.0, first, scaleFirst, false);
    const std::size_t count = points.size() - from;
    if (count < 2 || !(first.isLine && second.isLine))
        return;

    // The overlap of two lines is cut once, in its middle; its ends are cut by the end points.
    const Hit* const touches = points.data() + from;
    const Hit* lo = &touches[0];
    const Hit* hi = &touches[0];
    for (std::size_t k = 0; k < count; ++k)
    {
        const Hit& r = touches[k];
        if (r.firstParameter < lo->firstParameter)
            lo = &r;
        if (r.firstParameter > hi->firstParameter)
            hi = &r;
    }
    const double midFirst = (lo->firstParameter + hi->firstParameter) * 0.5;
    const double midSecond = (lo->secondParameter + hi->secondParameter) * 0.5;
    points.resize(from);
    const Point m = qnGeometryEvaluator::GetPointFromParameter(*first.geometry, midFirst);
    const double d = std::sqrt(std::max(qnMinSquaredDistance::CalculateToGeometry(m, *second.geometry), 0.0));
    if (d <= std::max({std::fabs(m.x), std::fabs(m.y), scaleSecond}) * 1e-11)
        points.push_back(Hit{midFirst, midSecond, m});
}

// FindIntersections of the pair, into points.
void FindPairIntersections(const GeometryFacts& first, const GeometryFacts& second, std::vector<Hit>& points)
{
    if (first.isLine && second.isLine)
        detail::AppendLineLineIntersections(*first.line, *second.line, points);
    else if (first.isLine && second.arc != nullptr)
        detail::AppendLineArcIntersections(*first.line, second.arcFacts, false, points);
    else if (first.arc != nullptr && second.isLine)
        detail::AppendLineArcIntersections(*second.line, first.arcFacts, true, points);
    else if (first.arc != nullptr && second.arc != nullptr)
        detail::AppendArcArcIntersections(first.arcFacts, second.arcFacts, points);
    else
        points = FindIntersections(*first.geometry, *second.geometry);
}

// Every intersection record of the pair into points (scratch), query first.
bool IntersectPairInto(const GeometryFacts& query, const GeometryFacts& other, std::vector<Hit>& points)
{
    if (std::fabs(other.length) <= 1e-12)
        return false;
    points.clear();
    FindPairIntersections(query, other, points);
    AddOverlapMiddlesOf(points, query, other);
    return !points.empty();
}

// The same for two lines whose segment test the caller made.
bool IntersectLinesInto(const GeometryFacts& query, const GeometryFacts& other, bool segmentsMeet,
                        std::vector<Hit>& points)
{
    if (std::fabs(other.length) <= 1e-12)
        return false;
    points.clear();
    detail::AppendLineLineIntersections(*query.line, *other.line, segmentsMeet, points);
    AddOverlapMiddlesOf(points, query, other);
    return !points.empty();
}

// Records on both lists every intersection of the pair, query first; points is scratch.
void IntersectPair(const GeometryFacts& query, const GeometryFacts& other,
                   qnSplitGeometries::ParameterPoints& own, qnSplitGeometries::ParameterPoints& theirs,
                   std::vector<Hit>& points)
{
    if (!IntersectPairInto(query, other, points))
        return;
    for (const auto& record : points)
    {
        own.emplace_back(record.firstParameter, record.point);
        theirs.emplace_back(record.secondParameter, record.point);
    }
}

// emit(i, j, records) for every pair the pass intersects, in pair order.
template <template <typename> class P, typename Emit>
void ForEachPairIntersections(const std::vector<P<qn2dGeometry<double>>>& geometries,
                              const qnOverlappingPairs& pairs, bool skipShortQueries, Emit&& emit)
{
    const std::size_t n = geometries.size();
    std::vector<GeometryFacts> facts;
    facts.reserve(n);
    for (const auto& geometry : geometries)
        facts.push_back(CutFactsOf(*geometry));
    std::vector<Hit> points;
    for (std::size_t i = 0; i < n && i < pairs.GetCount(); ++i)
    {
        const GeometryFacts& a = facts[i];
        if (skipShortQueries && std::fabs(a.length) <= 1e-12)
            continue;
        for (const std::size_t* j = pairs.PartnersBegin(i); j != pairs.PartnersEnd(i); ++j)
        {
            const GeometryFacts& b = facts[*j];
            if (a.isLine && b.isLine)
            {
                bool segmentsMeet = false;
                if (AreLinesClearlyApart(a, b) || AreLinesApart(a, b, segmentsMeet))
                    continue;
                if (IntersectLinesInto(a, b, segmentsMeet, points))
                    emit(i, *j, points);
                continue;
            }
            if (IntersectPairInto(a, b, points))
                emit(i, *j, points);
        }
    }
}
// The box search of the list with the inflation; the caller releases it.
template <template <typename> class P>
std::unique_ptr<qnOverlappingPairs> FindPairsOf(const std::vector<P<qn2dGeometry<double>>>& geometries,
                                                double inflation)
{
    std::vector<qn2dBoundingBox<double>> boxes;
    boxes.reserve(geometries.size());
    for (const auto& geometry : geometries)
        boxes.push_back(geometry->GetBoundingBox());
    std::unique_ptr<qnOverlappingPairs> pairs = qnOverlappingPairs::Acquire();
    pairs->Find(boxes, inflation);
    return pairs;
}
} // namespace

qnSplitGeometries::ExtremumPointsVisitor<double>::ExtremumPointsVisitor()
    : qn2dGeometryConstVisitorParam<double>([](const qn2dGeometry<double>&)
                                            { detail::ThrowNotImplemented(); })
{
}

qnSplitGeometries::ExtremumPointsVisitor<double>::~ExtremumPointsVisitor() = default;

void qnSplitGeometries::ExtremumPointsVisitor<double>::Visit(const qn2dLine<double>& line)
{
    m_points.clear();
    m_points.push_back(line.GetStartPoint());
    m_points.push_back(line.GetEndPoint());
}

void qnSplitGeometries::ExtremumPointsVisitor<double>::Visit(const qn2dPoint<double>& point)
{
    m_points.clear();
    m_points.push_back(point.GetPosition());
}

void qnSplitGeometries::ExtremumPointsVisitor<double>::Visit(const qn2dArc<double>& arc)
{
    m_points.clear();
    m_points.push_back(arc.GetStartPoint());
    m_points.push_back(arc.GetEndPoint());
    const double s = arc.GetStartAngle();
    const double e = s + arc.GetSweepAngle();
    const double lo = std::min(s, e);
    const double hi = std::max(s, e);
    const Point& c = arc.GetCenter();
    const double r = arc.GetRadius();
    // Boundary angles count: an end point on a quarter turn comes twice, and the set merges it.
    for (int k = -8; k <= 8; ++k)
    {
        const double theta = 90.0 * k;
        if (lo <= theta && theta <= hi)
            m_points.push_back(Point(c.x + r * misc::CosDeg(theta), c.y + r * misc::SinDeg(theta)));
    }
}

template <template <typename> class P>
qnSplitGeometries::GeometriesIntersector<double, P>::GeometriesIntersector(
    const Record& query, std::vector<ParameterPoints>& lists, double inflation)
    : m_query(query), m_lists(lists), m_queryBox(query.geometry->GetBoundingBox())
{
    m_queryBox.Inflate(inflation, inflation);
}

template <template <typename> class P>
void qnSplitGeometries::GeometriesIntersector<double, P>::ProcessElement(Record& element)
{
    // Each unordered pair once, from its smaller index.
    if (element.index <= m_query.index)
        return;
    std::vector<Hit> points;
    IntersectPair(CutFactsOf(*m_query.geometry), CutFactsOf(*element.geometry), m_lists[m_query.index],
                  m_lists[element.index], points);
}

template <template <typename> class P>
void qnSplitGeometries::GeometriesIntersector<double, P>::AddOverlapMiddles(
    Intersections& points, const qn2dGeometry<double>& first, const qn2dGeometry<double>& second) const
{
    AddOverlapMiddlesOf(points, CutFactsOf(first), CutFactsOf(second));
}

template <template <typename> class P>
void qnSplitGeometries::IntersectAllPairs(const std::vector<P<qn2dGeometry<double>>>& geometries,
                                          std::vector<ParameterPoints>& lists, double inflation,
                                          bool skipShortQueries)
{
    std::unique_ptr<qnOverlappingPairs> pairs = FindPairsOf(geometries, inflation);
    IntersectPairs(geometries, lists, *pairs, skipShortQueries);
    qnOverlappingPairs::Release(std::move(pairs));
}

template <template <typename> class P>
void qnSplitGeometries::IntersectPairs(const std::vector<P<qn2dGeometry<double>>>& geometries,
                                       std::vector<ParameterPoints>& lists, const qnOverlappingPairs& pairs,
                                       bool skipShortQueries)
{
    ForEachPairIntersections(geometries, pairs, skipShortQueries,
                             [&lists](std::size_t i, std::size_t j, const std::vector<Hit>& points)
                             {
                                 for (const Hit& record : points)
                                 {
                                     lists[i].emplace_back(record.firstParameter, record.point);
                                     lists[j].emplace_back(record.secondParameter, record.point);
                                 }
                             });
}

void detail::EmitPairIntersections(const std::vector<boost::shared_ptr<qn2dGeometry<double>>>& geometries,
                                   const qnOverlappingPairs& pairs, bool skipShortQueries, void* context,
                                   PairRecordSink emit)
{
    ForEachPairIntersections(geometries, pairs, skipShortQueries,
                             [context, emit](std::size_t i, std::size_t j, const std::vector<Hit>& points)
                             {
                                 for (const Hit& record : points)
                                     emit(context, i, j, record);
                             });
}

void detail::SelectPairsNotApartForLinePasses(
    const std::vector<boost::shared_ptr<qn2dGeometry<double>>>& geometries, double overlapTolerance,
    const qnOverlappingPairs& from, qnOverlappingPairs& to)
{
    // What both passes read of a line, taken as each pass takes it, in one flat record a piece.
    struct LineFacts
    {
        Point start;
        Point end;
        Point direction;
        double directionLength = 0.0;
        // The larger of the crossing and the overlap limit: lines apart beyond both limits are
        // apart beyond it, as a larger limit only narrows the test. NaN where either is NaN and
        // for other kinds, whose pairs take the rare path.
        double limit = std::numeric_limits<double>::quiet_NaN();
    };
    // The rest, for the rare pairs whose shared limit is NaN.
    struct RareFacts
    {
        double crossingLimit = 0.0;
        double overlapLimit = 0.0;
        bool isLine = false;
    };
    const std::size_t n = geometries.size();
    std::vector<LineFacts> facts(n);
    std::vector<RareFacts> rare(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const qn2dLine<double>* line = nullptr;
        const qn2dArc<double>* arc = nullptr;
        detail::CastToLineOrArc(*geometries[i], line, arc);
        if (line == nullptr)
            continue;
        LineFacts& f = facts[i];
        RareFacts& r = rare[i];
        r.isLine = true;
        f.start = line->GetStartPoint();
        f.end = line->GetEndPoint();
        f.direction = f.end - f.start;
        f.directionLength = std::sqrt(f.direction.GetLength2());
        const double scale = GetGeometryScale(*line);
        r.crossingLimit = detail::CrossingApartLimit(std::max(
            {scale, std::fabs(f.start.x), std::fabs(f.start.y), std::fabs(f.end.x), std::fabs(f.end.y)}));
        r.overlapLimit = detail::OverlapApartLimit(
            overlapTolerance,
            std::max({std::fabs(f.start.x), std::fabs(f.start.y), std::fabs(f.end.x), std::fabs(f.end.y)}));
        f.limit = std::isnan(r.crossingLimit) || std::isnan(r.overlapLimit)
                      ? std::numeric_limits<double>::quiet_NaN()
                      : std::max(r.crossingLimit, r.overlapLimit);
    }
    const auto keep = [&facts, &rare](std::size_t i, std::size_t j)
    {
        const LineFacts& a = facts[i];
        const LineFacts& b = facts[j];
        const auto apart = [&a, &b](double limit)
        {
            return detail::AreOnOneSideFar(b.start, b.direction, b.directionLength, a.start, a.end, limit) ||
                   detail::AreOnOneSideFar(a.start, a.direction, a.directionLength, b.start, b.end, limit);
        };
        // Limits are never negative: the sum is NaN just where one of them is.
        if (!std::isnan(a.limit + b.limit))
            return !apart(std::max(a.limit, b.limit));
        if (!(rare[i].isLine && rare[j].isLine))
            return true;
        return !(apart(std::max(rare[i].crossingLimit, rare[j].crossingLimit)) &&
                 apart(std::max(rare[i].overlapLimit, rare[j].overlapLimit)));
    };
    // The partners of a search or a selection lie below its count: with no more
    // boxes than pieces, every pair has its facts.
    if (from.GetCount() <= n)
        to.SelectIf(from, keep);
    else
        to.SelectIf(from,
                    [&keep, n](std::size_t i, std::size_t j) { return i >= n || j >= n || keep(i, j); });
}

template <template <typename> class P>
void qnSplitGeometries::GatherCutPoints(const std::vector<P<qn2dGeometry<double>>>& geometries,
                                        qnUniquePointsSet<double>& set)
{
    ExtremumPointsVisitor<double> extremes;
    for (const auto& geometry : geometries)
    {
        geometry->AcceptVisitor(extremes);
        for (const Point& p : extremes.GetPoints())
            set.Insert(p);
    }

    // The crossings go in geometry by geometry, each geometry's in the pass's order:
    // a stable count sort of one list of them by geometry.
    const std::size_t n = geometries.size();
    std::vector<std::pair<std::size_t, Point>> crossings;
    std::unique_ptr<qnOverlappingPairs> pairs = FindPairsOf(geometries, 0.0);
    ForEachPairIntersections(geometries, *pairs, true,
                             [&crossings](std::size_t i, std::size_t j, const std::vector<Hit>& points)
                             {
                                 for (const Hit& record : points)
                                 {
                                     crossings.emplace_back(i, record.point);
                                     crossings.emplace_back(j, record.point);
                                 }
                             });
    qnOverlappingPairs::Release(std::move(pairs));
    std::vector<std::size_t> begin(n + 1, 0);
    for (const auto& crossing : crossings)
        ++begin[crossing.first + 1];
    for (std::size_t i = 0; i < n; ++i)
        begin[i + 1] += begin[i];
    std::vector<Point> ordered(crossings.size());
    for (const auto& crossing : crossings)
        ordered[begin[crossing.first]++] = crossing.second;
    for (const Point& p : ordered)
        set.Insert(p);
    set.Finalize();
}

template class qnSplitGeometries::GeometriesIntersector<double, misc::qnAutoPointer>;
template class qnSplitGeometries::GeometriesIntersector<double, boost::shared_ptr>;
template void qnSplitGeometries::IntersectAllPairs<misc::qnAutoPointer>(const std::vector<AutoGeometry>&,
                                                                        std::vector<ParameterPoints>&, double,
                                                                        bool);
template void qnSplitGeometries::IntersectAllPairs<boost::shared_ptr>(const std::vector<SharedGeometry>&,
                                                                      std::vector<ParameterPoints>&, double,
                                                                      bool);
template void qnSplitGeometries::IntersectPairs<misc::qnAutoPointer>(const std::vector<AutoGeometry>&,
                                                                     std::vector<ParameterPoints>&,
                                                                     const qnOverlappingPairs&, bool);
template void qnSplitGeometries::IntersectPairs<boost::shared_ptr>(const std::vector<SharedGeometry>&,
                                                                   std::vector<ParameterPoints>&,
                                                                   const qnOverlappingPairs&, bool);
template void qnSplitGeometries::GatherCutPoints<misc::qnAutoPointer>(const std::vector<AutoGeometry>&,
                                                                      qnUniquePointsSet<double>&);
template void qnSplitGeometries::GatherCutPoints<boost::shared_ptr>(const std::vector<SharedGeometry>&,
                                                                    qnUniquePointsSet<double>&);
} // namespace cadcam
