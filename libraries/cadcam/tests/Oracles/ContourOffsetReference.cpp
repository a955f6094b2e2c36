// The contour offsetter's passes as they were, over their own pair search.
#include "Oracles/ContourOffsetReference.h"

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dOverlapSegmentsFinder.h>
#include <cadcam/qnBoxPruning.h>
#include <cadcam/qnContourOffset.h>
#include <cadcam/qnContourReconstructor.h>
#include <cadcam/qnGeometryCopy.h>
#include <cadcam/qnGeometryEvaluator.h>
#include <cadcam/qnGeometryUtils.h>
#include <cadcam/qnIntersectionEngine.h>
#include <cadcam/qnIsInside.h>
#include <cadcam/qnIsIntersect.h>
#include <cadcam/qnMinSquaredDistance.h>
#include <cadcam/qnRightRayIntersection.h>
#include <cadcam/qnScaleCalculator.h>
#include <cadcam/qnThreePointArc.h>
#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace offset_reference
{
using namespace cadcam;

namespace
{
using Point = qnTPoint2d<double>;
using Hit = qnIsIntersect::IntersectionPoint<double>;
using Intersections = std::vector<Hit>;
using ParameterPoints = qnSplitGeometries::ParameterPoints;
using AutoGeometry = qnSplitGeometries::AutoGeometry;

const char* const kBadInput =
    "Bad input geomteries. Extremum points of every geometry must be in the endpoints.";

// Reports errors under the cadcam::qn2dContourOffsetter name, not this namespace's, with the
// failing operation appended to it.
[[noreturn]] void ThrowOffsetter(const char* operation, const char* text)
{
    const std::string name = std::string("cadcam::qn2dContourOffsetter::") + operation;
    throw misc::qnException(0, misc::MakeErrorMessage(name.c_str(), misc::qnstring(text)));
}

// Tells whether every geometry it visited was a line.
class SegmentsCheckerVisitor : public qn2dGeometryConstVisitorParam<double>
{
public:
    // The base gets a callback that clears the flag, while the empty override for lines leaves the
    // flag alone. The callback only runs on a later visit, when m_allLines has been initialised.
    SegmentsCheckerVisitor()
        : qn2dGeometryConstVisitorParam<double>([this](const qn2dGeometry<double>&) { m_allLines = false; })
    {
    }
    using qn2dGeometryConstVisitorParam<double>::Visit;
    void Visit(const qn2dLine<double>&) override {}
    bool AllLines() const { return m_allLines; }

private:
    // Nothing sets this back to true, so one checker sent through several geometries answers for
    // all of them together.
    bool m_allLines = true;
};

// Computed once per geometry by IntersectAllPairs, so that its pair loop repeats neither the cast
// nor the scale. The scale stays 0 for anything that is not a line.
struct LineFacts
{
    bool isLine = false;
    double scale = 0.0;
};

// Whether the end point may lie within the touch reach of the line C -> D:
// off its box or off its carrier by more than twice the reach, it does not.
bool MayTouchLine(const Point& p, const Point& c, const Point& d, double lineScale,
                  const qn2dBoundingBox<double>& box)
{
    // This is the same relative reach of 1e-10 that AddOverlapMiddles uses, and the two must stay
    // in step: a smaller one here would discard pairs that the touch test accepts. For a largest
    // value of 100 it is 1e-8.
    const double reach = std::max({lineScale, std::fabs(p.x), std::fabs(p.y)}) * 1e-12 * 100.0;
    if (IsOutsideBox(p, box, reach))
        return false;
    const Point direction = d - c;
    // The cross product is the distance from the carrier times the line's length, so comparing
    // squares needs no root or division. With direction (10, 0) and p 3 above c it is 30, and 900
    // > 400 * reach^2 holds while reach is below 1.5. A zero-length line gives 0 > 0, so the
    // answer stays "may touch".
    const double cross = direction.Cross(p - c);
    return !(cross * cross > 4.0 * reach * reach * direction.GetLength2());
}

// Two lines the intersector would find nothing on: the segment test fails and
// no end point lies within the touch reach of the other line.
bool AreLinesApart(const qn2dGeometry<double>& query, double queryScale,
                   const qn2dBoundingBox<double>& queryBox, const qn2dGeometry<double>& other,
                   double otherScale, const qn2dBoundingBox<double>& otherBox)
{
    // True makes the caller drop the pair without any further search, so a doubtful case has to
    // come out as false.
    const Point& a = query.GetStartPoint();
    const Point& b = query.GetEndPoint();
    const Point& c = other.GetStartPoint();
    const Point& d = other.GetEndPoint();
    // The argument order of the intersection engine's own test.
    if (qnIsIntersect::IsIntersect(c, d, a, b))
        return false;
    // All four end points are tested, two against each line, and each test takes the scale and box
    // of the line being approached, not of the line that owns the point.
    return !MayTouchLine(a, c, d, otherScale, otherBox) && !MayTouchLine(b, c, d, otherScale, otherBox) &&
           !MayTouchLine(c, a, b, queryScale, queryBox) && !MayTouchLine(d, a, b, queryScale, queryBox);
}

// Returns the squared distance and leaves the closest point's parameter in t; the closest point
// itself is dropped.
double SquaredDistanceWithParameter(const Point& p, const qn2dGeometry<double>& geometry, double& t)
{
    Point closest;
    return qnMinSquaredDistance::CalculateToGeometryWithPoint(p, geometry, t, closest);
}
// Hands a freshly made piece to the holder kind of the output.
SharedGeometry Adopt(AutoGeometry&& piece, const SharedGeometry*)
{
    // Detach gives up the raw pointer, so the shared holder takes over ownership of the piece.
    return SharedGeometry(piece.Detach());
}

// Cuts a copy of each geometry at the points of the finished set and returns the pieces in input
// order, with their original direction restored. The inputs are not changed.
template <typename Holder>
std::vector<Holder> SplitAll(const std::vector<Holder>& geometries, double tolerance,
                             qnUniquePointsSet<double>& set)
{
    std::vector<Holder> result;
    for (const Holder& geometry : geometries)
    {
        // Both conditions are needed: a full circle has equal ends but a real length, and a very
        // short open piece still joins two different points. Only geometries that are short and
        // closed are dropped.
        if (std::fabs(geometry->GetLength()) <= tolerance &&
            geometry->GetStartPoint() == geometry->GetEndPoint())
            continue;
        // Reverse below works in place, so without the copy it would turn the caller's geometry
        // around.
        const Holder copy = qnGeometryCopy::Copy<Holder>(*geometry);
        const Point& s = copy->GetStartPoint();
        const Point& e = copy->GetEndPoint();
        // Pieces are made along ascending x (then y), so both sides of a cut see one orientation.
        const bool reversed = s.x > e.x || (s.x == e.x && s.y > e.y);
        // A line (5,0) -> (1,0) is cut as (1,0) -> (5,0), and each piece is then turned back. The
        // list itself is not reordered, so the pieces of a reversed geometry need not follow its
        // direction of travel.
        if (reversed)
            copy->Reverse();
        for (AutoGeometry& piece : qnSplitGeometries::SplitGeometryWithPoints(*copy, set, tolerance))
        {
            if (reversed)
                piece->Reverse();
            // The null pointer is never read; its type alone selects the Adopt overload for this
            // holder.
            result.push_back(Adopt(std::move(piece), static_cast<const Holder*>(nullptr)));
        }
    }
    return result;
}
// Adds the contacts where an end point of one geometry lies inside the other. For two lines that
// overlap, a single hit in the middle of the shared stretch replaces those contacts.
void AddOverlapMiddles(Intersections& points, const qn2dGeometry<double>& first,
                       const qn2dGeometry<double>& second)
{
    Intersections touches;
    const double scaleFirst = GetGeometryScale(first);
    const double scaleSecond = GetGeometryScale(second);
    // Here own is the point's parameter on its own geometry, 0 or 1, and pointOfFirst decides
    // which side of the Hit it fills. Swapping them would store a parameter on the wrong geometry.
    auto touch = [&](const Point& p, double own, const qn2dGeometry<double>& other, double otherScale,
                     bool pointOfFirst)
    {
        const double s = std::max({otherScale, std::fabs(p.x), std::fabs(p.y)});
        const double reach = s * 1e-12 * 100.0;
        if (IsOutsideBox(p, other.GetBoundingBox(), reach))
            return;
        // Like the box test above, this is a cheap rejection that spares the distance calculation
        // for points clearly off the arc's circle.
        if (const auto* arc = dynamic_cast<const qn2dArc<double>*>(&other))
            if (IsOffCircle(p, arc->GetCenter(), arc->GetRadius(), reach))
                return;
        double t = 0.0;
        const double d2 = SquaredDistanceWithParameter(p, other, t);
        // The clamp keeps a tiny negative rounding result out of sqrt. The strict limits on t
        // leave out contacts at the other geometry's ends, so two geometries that merely meet end
        // to end add nothing.
        if (std::sqrt(std::max(d2, 0.0)) <= reach && 0.0 < t && t < 1.0)
            touches.push_back(pointOfFirst ? Hit{own, t, p} : Hit{t, own, p});
    };
    touch(first.GetStartPoint(), 0.0, second, scaleSecond, true);
    touch(first.GetEndPoint(), 1.0, second, scaleSecond, true);
    touch(second.GetStartPoint(), 0.0, first, scaleFirst, false);
    touch(second.GetEndPoint(), 1.0, first, scaleFirst, false);
    if (touches.empty())
        return;

    SegmentsCheckerVisitor checker;
    first.AcceptVisitor(checker);
    second.AcceptVisitor(checker);
    // A single touch, such as a T joint, falls through and is added as it is, and so are all
    // touches when an arc is involved.
    if (checker.AllLines() && touches.size() > 1)
    {
        // The overlap of two lines is cut once, in its middle; its ends are cut by the end points.
        const Hit* lo = &touches.front();
        const Hit* hi = &touches.front();
        for (const Hit& r : touches)
        {
            // Both extremes are chosen by the first parameter, and the second parameter comes
            // along from the same hit. That keeps the middle right for lines running in opposite
            // directions too.
            if (r.firstParameter < lo->firstParameter)
                lo = &r;
            if (r.firstParameter > hi->firstParameter)
                hi = &r;
        }
        const double midFirst = (lo->firstParameter + hi->firstParameter) * 0.5;
        const double midSecond = (lo->secondParameter + hi->secondParameter) * 0.5;
        const Point m = qnGeometryEvaluator::GetPointFromParameter(first, midFirst);
        // The middle is computed on the first line, so it must be confirmed on the second. The
        // limit here is 1e-11 relative, tighter than the 1e-10 used for touches; if it fails, the
        // pair adds no overlap hit at all.
        const double d = std::sqrt(std::max(qnMinSquaredDistance::CalculateToGeometry(m, second), 0.0));
        if (d <= std::max({std::fabs(m.x), std::fabs(m.y), scaleSecond}) * 1e-11)
            points.push_back(Hit{midFirst, midSecond, m});
        return;
    }
    points.insert(points.end(), touches.begin(), touches.end());
}

// Stores each hit twice, once per geometry, with that geometry's own parameter but the identical
// point. Both indices must refer to positions in lists.
void ProcessPair(const SharedGeometry& queryGeometry, std::size_t queryIndex, const SharedGeometry& element,
                 std::size_t elementIndex, std::vector<ParameterPoints>& lists)
{
    const qn2dGeometry<double>& other = *element;
    // Only the second member of the pair is checked for length here; the first is filtered by
    // IntersectAllPairs, and only when its caller asks for that.
    if (std::fabs(other.GetLength()) <= 1e-12)
        return;
    const qn2dGeometry<double>& query = *queryGeometry;
    Intersections points = FindIntersections(query, other);
    AddOverlapMiddles(points, query, other);
    ParameterPoints& own = lists[queryIndex];
    ParameterPoints& theirs = lists[elementIndex];
    for (const auto& record : points)
    {
        own.emplace_back(record.firstParameter, record.point);
        theirs.emplace_back(record.secondParameter, record.point);
    }
}

void CheckOverlap(const qn2dGeometry<double>& geometry, std::size_t index, const qn2dGeometry<double>& other,
                  std::size_t otherIndex, std::vector<std::vector<double>>& result, double tolerance)
{
    const qn2dGeometry<double>& g = geometry;
    const qn2dGeometry<double>& o = other;
    const double tol2 = tolerance * tolerance;
    // One slot for each of the four end points probed below; first is the parameter on g, second
    // the parameter on o.
    std::pair<double, double> pairs[4];
    std::size_t count = 0;
    double t = 0.0;
    qnTPoint2d<double> closest;
    // On success the parameter is left in the captured t, which the next probe may overwrite, so
    // each caller stores it at once.
    auto probe = [&](const qnTPoint2d<double>& point, const qn2dGeometry<double>& on)
    {
        // A point off the box by more than the tolerance is off the geometry: no distance needed.
        if (IsOutsideBox(point, on.GetBoundingBox(), tolerance))
            return false;
        if (const auto* arc = dynamic_cast<const qn2dArc<double>*>(&on))
            if (IsOffCircle(point, arc->GetCenter(), arc->GetRadius(), tolerance))
                return false;
        const double d2 = qnMinSquaredDistance::CalculateToGeometryWithPoint(point, on, t, closest);
        return d2 <= tol2 && t >= 0.0 && t <= 1.0;
    };
    if (probe(o.GetStartPoint(), g))
        pairs[count++] = {t, 0.0};
    if (probe(o.GetEndPoint(), g))
        pairs[count++] = {t, 1.0};
    if (probe(g.GetStartPoint(), o))
        pairs[count++] = {0.0, t};
    if (probe(g.GetEndPoint(), o))
        pairs[count++] = {1.0, t};
    // One contact is a mere touch and spans no interval.
    if (count < 2)
        return;
    double gMin = pairs[0].first, gMax = gMin, oMin = pairs[0].second, oMax = oMin;
    for (std::size_t k = 0; k < count; ++k)
    {
        const std::pair<double, double>& p = pairs[k];
        gMin = std::min(gMin, p.first);
        gMax = std::max(gMax, p.first);
        oMin = std::min(oMin, p.second);
        oMax = std::max(oMax, p.second);
    }
    // Arcs may share both ends without running on top of each other.
    if (qnGeometryUtils::IsArc(g) || qnGeometryUtils::IsArc(o))
    {
        // The upper and lower halves of a unit circle share both ends, which gives 0..1 on each.
        // The middle of the upper half, (0, 1), is about 1.41 away from the lower half, so nothing
        // is removed.
        const qnTPoint2d<double> middle = qnGeometryEvaluator::GetPointFromParameter(g, (gMin + gMax) / 2.0);
        if (qnMinSquaredDistance::CalculateToGeometry(middle, o) > tol2)
            return;
    }
    // Two lines joined end to end also yield two contacts, but with equal parameters, so minimum
    // and maximum coincide and both geometries stay whole.
    if (gMin < gMax)
        RemoveInterval(result[index], {gMin, gMax}, 0.0);
    if (oMin < oMax)
        RemoveInterval(result[otherIndex], {oMin, oMax}, 0.0);
}

} // namespace

// Sorts the boxes into a uniform grid, then looks up each inflated box in the buckets it covers.
// Input that the grid arithmetic cannot handle goes to detail::WalkBoxHeap instead.
void ForEachOverlappingPairGrid(const std::vector<qn2dBoundingBox<double>>& boxes, double inflation,
                                const std::function<void(std::size_t, std::size_t)>& visit)
{
    using Box = qn2dBoundingBox<double>;
    const std::size_t n = boxes.size();
    if (n < 2)
        return;
    Box bounds = boxes[0];
    for (const Box& box : boxes)
    {
        // Infinite, NaN or inverted boxes would spoil the bounds and the bucket ranges, and a
        // negative inflation could turn a query box inside out. One such box sends the whole input
        // to the other walk, before any pair has been visited.
        if (!std::isfinite(box.min.x) || !std::isfinite(box.min.y) || !std::isfinite(box.max.x) ||
            !std::isfinite(box.max.y) || box.min.x > box.max.x || box.min.y > box.max.y ||
            !std::isfinite(inflation) || inflation < 0.0)
        {
            auto walk = visit;
            detail::WalkBoxHeap(boxes, inflation, walk);
            return;
        }
        bounds.Merge(box);
    }
    // About one box per bucket on average, and buckets no smaller than the
    // average box, so that a box spans few of them.
    const double width = bounds.max.x - bounds.min.x;
    const double height = bounds.max.y - bounds.min.y;
    double extent = 0.0;
    for (const Box& box : boxes)
        extent += std::max(box.max.x - box.min.x, box.max.y - box.min.y);
    extent /= static_cast<double>(n);
    // 100 boxes spread over 200 x 50 give sqrt(10000 / 100) = 10, hence 21 columns and 6 rows. The
    // floors of 1/1024 of width and height keep each direction near 1024 buckets even when all
    // boxes lie along one line.
    double cell = std::sqrt(std::max(width * height, 0.0) / static_cast<double>(n));
    cell = std::max({cell, extent, width / 1024.0, height / 1024.0});
    // The cell is 0 when all boxes are one and the same point, and not finite when the width or
    // height overflows. Dividing by it would then be meaningless.
    if (!(cell > 0.0) || !std::isfinite(cell))
    {
        auto walk = visit;
        detail::WalkBoxHeap(boxes, inflation, walk);
        return;
    }
    const std::size_t columns = static_cast<std::size_t>(width / cell) + 1;
    const std::size_t rows = static_cast<std::size_t>(height / cell) + 1;
    // Inflated queries may reach past the bounds, so the index is clamped to the first or last
    // column. The comparison is done in double before the cast, because casting an out-of-range
    // value is undefined; the negated test also sends NaN to 0.
    auto column = [&](double x)
    {
        const double c = std::floor((x - bounds.min.x) / cell);
        if (!(c > 0.0))
            return std::size_t(0);
        return c >= static_cast<double>(columns - 1) ? columns - 1 : static_cast<std::size_t>(c);
    };
    auto row = [&](double y)
    {
        const double r = std::floor((y - bounds.min.y) / cell);
        if (!(r > 0.0))
            return std::size_t(0);
        return r >= static_cast<double>(rows - 1) ? rows - 1 : static_cast<std::size_t>(r);
    };
    // Buckets as one array (counting sort); boxes over many buckets go to a list of their own.
    constexpr std::size_t kMaxBuckets = 16;
    // Counts are written one slot late, so that after the running sum bucket b occupies start[b]
    // up to start[b + 1]. Bucket sizes 2, 0, 3 become 0, 2, 2, 5.
    std::vector<std::size_t> start(columns * rows + 1, 0);
    std::vector<bool> large(n, false);
    std::vector<std::size_t> largeList;
    for (std::size_t j = 0; j < n; ++j)
    {
        const Box& b = boxes[j];
        const std::size_t c0 = column(b.min.x), c1 = column(b.max.x), r0 = row(b.min.y), r1 = row(b.max.y);
        // A box over 16 buckets is still stored in the grid, one over 17 is not. This limits items
        // to 16 entries per box.
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMaxBuckets)
        {
            large[j] = true;
            largeList.push_back(j);
            continue;
        }
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c)
                ++start[r * columns + c + 1];
    }
    for (std::size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    // These are write positions that advance while the buckets are filled; start itself must stay
    // unchanged for the lookups below.
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    std::vector<std::size_t> items(start.back());
    for (std::size_t j = 0; j < n; ++j)
    {
        if (large[j])
            continue;
        // The ranges must be the same as in the counting pass, or the writes would run into a
        // neighbouring bucket.
        const Box& b = boxes[j];
        const std::size_t c0 = column(b.min.x), c1 = column(b.max.x), r0 = row(b.min.y), r1 = row(b.max.y);
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c)
                items[fill[r * columns + c]++] = j;
    }
    // seen[j] holds the last query that met box j, so a box spanning several buckets is tested
    // once per query without clearing the array. The initial n is never a valid query index.
    std::vector<std::size_t> seen(n, n);
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i < n; ++i)
    {
        Box query = boxes[i];
        // Only the query is inflated, so the total gap bridged between two boxes is one inflation,
        // not two.
        query.Inflate(inflation, inflation);
        hits.clear();
        const std::size_t c0 = column(query.min.x), c1 = column(query.max.x), r0 = row(query.min.y),
                          r1 = row(query.max.y);
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c)
            {
                const std::size_t bucket = r * columns + c;
                for (std::size_t k = start[bucket]; k < start[bucket + 1]; ++k)
                {
                    const std::size_t j = items[k];
                    // Skipping j <= i drops the box itself and leaves each pair to the member with
                    // the lower index.
                    if (j <= i || seen[j] == i)
                        continue;
                    seen[j] = i;
                    if (detail::BoxesTouch(boxes[j], query))
                        hits.push_back(j);
                }
            }
        // Large boxes are in no bucket, so each query tests them directly. A large box still acts
        // as a query itself and finds the smaller ones through the grid.
        for (const std::size_t j : largeList)
            if (j > i && detail::BoxesTouch(boxes[j], query))
                hits.push_back(j);
        // Buckets and the large list deliver hits out of order; sorting them restores the
        // ascending j that callers are promised.
        std::sort(hits.begin(), hits.end());
        for (const std::size_t j : hits)
            visit(i, j);
    }
}
// Fills lists, which must already have one entry per geometry, with the parameter and point of
// each crossing. Entries are appended in pair order, not sorted by parameter.
void IntersectAllPairs(const std::vector<SharedGeometry>& geometries, std::vector<ParameterPoints>& lists,
                       double inflation, bool skipShortQueries)
{
    const std::size_t n = geometries.size();
    std::vector<bool> queries(n, true);
    std::vector<qn2dBoundingBox<double>> boxes;
    boxes.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        boxes.push_back(geometries[i]->GetBoundingBox());
        // This stops a short geometry only as the first of a pair; ProcessPair rejects it as the
        // second in any case.
        if (skipShortQueries && std::fabs(geometries[i]->GetLength()) <= 1e-12)
            queries[i] = false;
    }
    std::vector<LineFacts> lines(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        if (dynamic_cast<const qn2dLine<double>*>(&*geometries[i]) != nullptr)
            lines[i] = LineFacts{true, GetGeometryScale(*geometries[i])};
    }
    // The cheap line test runs before ProcessPair and only when both members are lines, since it
    // judges by end points alone and would miss the bulge of an arc.
    ForEachOverlappingPairGrid(boxes, inflation,
                               [&](std::size_t i, std::size_t j)
                               {
                                   if (!queries[i])
                                       return;
                                   if (lines[i].isLine && lines[j].isLine &&
                                       AreLinesApart(*geometries[i], lines[i].scale, boxes[i], *geometries[j],
                                                     lines[j].scale, boxes[j]))
                                       return;
                                   ProcessPair(geometries[i], i, geometries[j], j, lists);
                               });
}

// Collects everything the geometries are to be cut at: their extremum points, then their crossings
// and overlap points. The extremum points matter to MakeContourGraph, which demands pieces whose
// end points span their boxes.
void GatherCutPoints(const std::vector<SharedGeometry>& geometries, qnUniquePointsSet<double>& set)
{
    std::vector<ParameterPoints> lists(geometries.size());

    qnSplitGeometries::ExtremumPointsVisitor<double> extremes;
    for (const auto& geometry : geometries)
    {
        geometry->AcceptVisitor(extremes);
        for (const Point& p : extremes.GetPoints())
            set.Insert(p);
    }

    IntersectAllPairs(geometries, lists, 0.0, true);

    // The parameters are dropped here. SplitAll offers the whole set to each geometry, so a point
    // found by one pair can also cut a third geometry passing through it.
    for (const ParameterPoints& list : lists)
        for (const auto& entry : list)
            set.Insert(entry.second);
    // No points are inserted after this; Split reads the set only once it is finalized.
    set.Finalize();
}

// Gathers all cut points before cutting anything, so that geometries meeting at a point are cut at
// the same one. cutPoints is overwritten and later supplies the vertices of the graph.
std::vector<SharedGeometry> Split(const std::vector<SharedGeometry>& geometries, double tolerance,
                                  std::vector<Point>& cutPoints)
{
    qnUniquePointsSet<double> set(tolerance);
    GatherCutPoints(geometries, set);
    std::vector<SharedGeometry> result = SplitAll(geometries, tolerance, set);
    cutPoints = set.GetAllPoints();
    return result;
}

// Cuts the contours into pieces and adds them to the graph as directed edges. Unless
// keepOrientation is set, each piece is turned so that the enclosed area lies on its left, judged
// by counting crossings of a ray to the right.
void MakeContourGraph(qn2dContourOffsetter::Graph& graph, const std::vector<qn2dContour<double>>& contours,
                      double tolerance, bool keepOrientation)
{
    std::vector<SharedGeometry> geometries;
    for (const qn2dContour<double>& contour : contours)
        for (const auto& member : contour)
            geometries.push_back(qnGeometryCopy::Copy<SharedGeometry>(*member));
    // Checked on the input as well: the splitter cannot cut reliably below the input's resolution.
    for (const SharedGeometry& geometry : geometries)
        if (GetGeometryScale(*geometry) * misc::kDoubleEpsilon > tolerance)
            ThrowOffsetter("MakeContourGraph", "MakeContourGraph: provided tolerance is too small.");
    std::vector<qnTPoint2d<double>> cutPoints;
    std::vector<SharedGeometry> pieces = Split(geometries, tolerance, cutPoints);
    graph.Init(cutPoints, pieces, tolerance);
    if (!AllBoxesSpannedByEndPoints(pieces))
        ThrowOffsetter("MakeContourGraph", kBadInput);
    // Built once over all pieces. The Reverse calls below change a shared piece's direction but
    // not its place, so the tree remains valid.
    const qnBoundingBoxesTree<qn2dGeometry<double>, boost::shared_ptr> tree(pieces);
    for (const SharedGeometry& piece : pieces)
    {
        const qnTPoint2d<double> s = piece->GetStartPoint();
        const qnTPoint2d<double> e = piece->GetEndPoint();
        // Despite its name, up is true when the piece runs towards lower y, or towards lower x
        // when level. Through sign, the normal comes out the same for both directions: (0,0) ->
        // (0,2) and its reverse both give (2, 0).
        const bool up = s.y > e.y || (s.y == e.y && s.x > e.x);
        const double sign = up ? -1.0 : 1.0;
        qnTPoint2d<double> n(sign * (e.y - s.y), -sign * (e.x - s.x));
        const double l = GetGeometryScale(*piece);
        // Repeated for the pieces because the probe below is moved by this piece's own scale; the
        // check keeps that shift within the tolerance.
        if (l * misc::kDoubleEpsilon > tolerance)
            ThrowOffsetter("MakeContourGraph", "MakeContourGraph: provided tolerance is too small.");
        n.Normalize();
        // The probe sits just beside the middle of the piece, to the right, or below when the
        // piece is level, so that the ray's parity describes one definite side.
        const qnTPoint2d<double> p =
            qnGeometryEvaluator::GetPointFromParameter(*piece, 0.5) + n * (l * misc::kDoubleEpsilon);
        std::uint64_t crossings = 0;
        std::uint64_t touches = 0;
        // One touch is expected from the piece itself, which the probe almost lies on; a second
        // one means that another piece runs along the same stretch.
        qnIsInside<double>::CountRightRayIntersection(p, tree, tolerance * 0.5, crossings, touches);
        if (touches > 1)
        {
            // A stretch shared by two contours is kept in both directions.
            graph.AddEdge(piece);
            if (!keepOrientation)
            {
                SharedGeometry reversed = qnGeometryCopy::Copy<SharedGeometry>(*piece);
                reversed->Reverse();
                graph.AddEdge(reversed);
            }
            continue;
        }
        // For a square, the probe at the left edge lies inside with one crossing, so that edge
        // must run down; at the right edge there are none, so it must run up. Outer boundaries
        // thus end up counter-clockwise and holes clockwise.
        if (!keepOrientation && up != (crossings % 2 == 1))
            piece->Reverse();
        graph.AddEdge(piece);
    }
    // The check applies only when the directions were set here; kept directions may be arbitrary.
    if (!keepOrientation)
        graph.ValidateVerticesDegrees();
}

// Returns, for each geometry, the parameter intervals not shared with another, starting from the
// full 0..1. Fewer than two geometries give an empty list, not one interval per geometry.
std::vector<std::vector<double>> FindOverlaps(const std::vector<SharedGeometry>& geometries, double tolerance)
{
    std::vector<std::vector<double>> result;
    if (geometries.size() < 2)
        return result;
    result.assign(geometries.size(), std::vector<double>{0.0, 1.0});
    std::vector<qn2dBoundingBox<double>> boxes;
    boxes.reserve(geometries.size());
    for (std::size_t i = 0; i < geometries.size(); ++i)
    {
        boxes.push_back(geometries[i]->GetBoundingBox());
    }
    // Each pair cuts further into what earlier pairs left, so a geometry overlapped by several
    // others loses all of those stretches.
    ForEachOverlappingPairGrid(boxes, 0.0,
                               [&](std::size_t i, std::size_t j)
                               { CheckOverlap(*geometries[i], i, *geometries[j], j, result, tolerance); });
    return result;
}

// Returns one cut list per geometry, those of offsets first and those of extra after them, so list
// i belongs to offsets[i] while i is below offsets.size().
std::vector<qn2dContourOffsetter::CutList>
CalculateIntersectionsOnOffsetGeometries(const std::vector<OffsetGeometry>& offsets,
                                         const std::vector<OffsetGeometry>& extra)
{
    std::vector<SharedGeometry> all;
    all.reserve(offsets.size() + extra.size());
    for (const OffsetGeometry& record : offsets)
        all.push_back(record.geometry);
    for (const OffsetGeometry& record : extra)
        all.push_back(record.geometry);
    double scale = 1.0;
    // A closed geometry is refused, as its first and last cut would be the same point. The scale
    // starts at 1, so very small input does not shrink the tolerance below 2e-12.
    for (const SharedGeometry& g : all)
    {
        if (g->GetStartPoint() == g->GetEndPoint())
            ThrowOffsetter("CalculateIntersectionsOnOffsetGeometries",
                           "Some of offset geometries has equal start and end points ");
        scale = std::max(scale, GetGeometryScale(*g));
    }
    const double tol = 2.0 * 1e-12 * scale;
    std::vector<qnSplitGeometries::ParameterPoints> found(all.size());
    IntersectAllPairs(all, found, tol);
    std::vector<qn2dContourOffsetter::CutList> cuts(all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        qn2dContourOffsetter::CutList& list = cuts[i];
        list.reserve(found[i].size() + 2);
        // The two ends go in first, so a geometry without crossings still yields one whole piece.
        // The list is therefore not in order of t until SelectOffsetPieces sorts it.
        list.push_back(
            qn2dContourOffsetter::CutPoint{0.0, all[i]->GetStartPoint().x, all[i]->GetStartPoint().y});
        list.push_back(qn2dContourOffsetter::CutPoint{1.0, all[i]->GetEndPoint().x, all[i]->GetEndPoint().y});
        for (const auto& entry : found[i])
            list.push_back(qn2dContourOffsetter::CutPoint{entry.first, entry.second.x, entry.second.y});
    }
    return cuts;
}

// Tells whether a point of an offset lies within distance of the source: first the isolated
// vertices are checked, then the edges through the graph's tree.
bool IsPointTooClose(const qn2dContourOffsetter::Graph& graph, const OffsetGeometry& record, const Point& point,
                     double distance)
{
    const std::vector<Point>& vertices = graph.GetVertices();
    for (std::uint64_t v : graph.GetIsolatedVertices())
    {
        // An arc around its own vertex lies at exactly the offset distance, so without this
        // exception the arc would reject itself.
        if (static_cast<std::int64_t>(v) == record.junctionVertex)
            continue;
        const Point& vertex = vertices[v];
        const double s =
            std::max({std::fabs(point.x), std::fabs(point.y), std::fabs(vertex.x), std::fabs(vertex.y)});
        if ((point - vertex).GetLength() <= s * misc::kDoubleEpsilon + distance)
            return true;
    }
    const double slack = graph.GetScale() * misc::kDoubleEpsilon * 5.75;
    GeometriesDistChecker<double, boost::shared_ptr> checker(point, record, distance, slack, vertices);
    // Reached only when no isolated vertex was near enough; the checker keeps its finding while
    // the tree is walked.
    graph.GetGeometryTree().Traverse(1, checker);
    return checker.GetResult();
}

// Keeps the stretches between neighbouring cuts that are far enough from the source. The caller's
// cut lists are sorted in place, and records and lists are matched by index.
qn2dContour<double> SelectOffsetPieces(const std::vector<OffsetGeometry>& records,
                                       std::vector<qn2dContourOffsetter::CutList>& cutLists,
                                       const qn2dContourOffsetter::Graph& graph, double distance, double tolerance)
{
    qn2dContour<double> result;
    qn2dContour<double> shortPieces;
    const double reach = std::fabs(distance);
    for (std::size_t i = 0; i < records.size() && i < cutLists.size(); ++i)
    {
        qn2dContourOffsetter::CutList& list = cutLists[i];
        if (list.empty())
            continue;
        qn2dContourOffsetter::SortCutPoints(list);
        const qn2dGeometry<double>& geometry = *records[i].geometry;
        for (std::size_t k = 1; k < list.size(); ++k)
        {
            const double t0 = list[k - 1].t;
            const double t1 = list[k].t;
            // The same crossing can be found through more than one pair, which gives equal
            // parameters and nearly equal points; such a duplicate is skipped. Equal parameters
            // with points further apart contradict each other and raise an error.
            if (t0 == t1)
            {
                const double dx = list[k].x - list[k - 1].x;
                const double dy = list[k].y - list[k - 1].y;
                if (std::sqrt(dx * dx + dy * dy) <= tolerance)
                    continue;
                throw misc::qnException(0, misc::qnstring(L"Unexpected too close points on same geometry."));
            }
            // One middle point decides for the whole stretch, because the geometry has already
            // been cut where it meets other offsets.
            const Point middle = qnGeometryEvaluator::GetPointFromParameter(geometry, (t0 + t1) / 2.0);
            if (IsPointTooClose(graph, records[i], middle, reach))
                continue;
            // The ends come from the stored cut points, not from t. ProcessPair gave both
            // geometries the same point, so their pieces meet there without rounding differences.
            const Point p0(list[k - 1].x, list[k - 1].y);
            const Point p1(list[k].x, list[k].y);
            misc::qnAutoPointer<qn2dGeometry<double>> piece = MakeGeometryThroughThreePoints(p0, middle, p1);
            if (!piece)
                continue;
            // Pieces no longer than the tolerance are set aside, because single ones would vanish
            // while a chain of them can still bridge a real gap.
            if (piece->GetLength() > tolerance)
                result.AddGeometry(piece);
            else
                shortPieces.AddGeometry(piece);
        }
    }
    if (shortPieces.empty())
        return result;
    // Short pieces are joined into chains and replaced by straight segments. With a tolerance of
    // 0.01, three straight pieces of 0.008 in a row total 0.024 and stay, while two total 0.016
    // and are dropped.
    for (const qn2dContour<double>& chain : ReconstructAndCloseContours(shortPieces, tolerance))
    {
        const qn2dContour<double> lines = qn2dContourOffsetter::PolygonizeByLength(chain, 2.0 * tolerance);
        if (lines.empty() || lines.GetLength() < 2.0 * tolerance - 1e-12)
            continue;
        for (const auto& line : lines)
            result.AddGeometry(line);
    }
    return result;
}

// Runs the whole offset: directed graph, shifted edges, removal of overlaps, junction arcs,
// crossings, selection of pieces, and closing into contours. Each step relies on the one before
// it, so the order matters.
std::vector<qn2dContour<double>> Offset(const std::vector<qn2dContour<double>>& contours, double distance)
{
    qn2dContourOffsetter::ValidateInput(contours);
    // A zero distance returns copies, so the result shares no geometry with the input; validation
    // has already run by then.
    if (std::fabs(distance) <= 1e-12 || contours.empty())
        return qnGeometryCopy::CopyContours(contours);
    const double d = distance;
    const double scale = GetMaxContourScale(contours);
    // An error of eps in the distance moves a nearly tangent crossing by about sqrt(2 * |d| *
    // eps), which is why tol uses a square root. With |d| = 1 and eps = 1e-12, tol is about 4e-6.
    const double eps = (scale + std::fabs(d)) * misc::kDoubleEpsilon;
    const double tol = 4.0 * std::sqrt((std::fabs(d) + eps) * eps);
    const double tol15 = 15.0 * tol;
    const double overlapTol = scale * misc::kDoubleEpsilon * 20.0;

    qn2dContourOffsetter::Graph graph;
    // Directions must be set here, since the side an edge is shifted to depends on the way it
    // runs.
    MakeContourGraph(graph, contours, tol, false);

    std::vector<OffsetGeometry> offsets;
    graph.GetOffsetEdges(offsets, offsets, d);

    // Faces exactly 2d apart give coinciding offsets that cancel.
    std::vector<SharedGeometry> geometries;
    // Must follow the order of offsets, as RemoveOverlaps matches the intervals to the records by
    // index.
    geometries.reserve(offsets.size());
    for (const OffsetGeometry& record : offsets)
        geometries.push_back(record.geometry);
    qn2dContourOffsetter::RemoveOverlaps(offsets, FindOverlaps(geometries, overlapTol));

    std::vector<OffsetGeometry> single;
    // Runs after the overlap removal, so the junction arcs take no part in that test.
    graph.GetOffsetJunctionArcs(offsets, single, d, tol15);

    // The cut lists match offsets by index, so offsets must not change between this call and the
    // selection.
    std::vector<qn2dContourOffsetter::CutList> cuts = CalculateIntersectionsOnOffsetGeometries(offsets, {});
    qn2dContour<double> pieces = SelectOffsetPieces(offsets, cuts, graph, d, tol);
    qn2dContourOffsetter::FilterGeometries(pieces, contours, d <= 0.0);
    // An offset that leaves nothing is a valid outcome, reported as an empty list and not as an
    // error.
    if (pieces.empty())
        return {};
    pieces = SplitContourAtExtremumPoints(pieces);
    // Closing snaps the joints of pieces cut independently on each side of a crossing.
    std::vector<qn2dContour<double>> result = ReconstructAndCloseContours(pieces, tol15);
    qn2dContourOffsetter::ValidateOutput(result);
    return result;
}

} // namespace offset_reference
