/*
 * Finds where geometries run on top of each other and returns, for each one, the parameter ranges
 * that remain. Every list starts as the whole range 0 to 1. Pairs whose boxes overlap go through
 * CheckPair, which projects the end points of each geometry onto the other and takes the shared
 * stretch out of both lists with RemoveInterval. A range list is flat: its values are read two by
 * two as from and to.
 */
#include "cadcam/qn2dOverlapSegmentsFinder.h"

#include "cadcam/qnBoxPruning.h"

#include "cadcam/qnGeometryEvaluator.h"
#include "cadcam/qnGeometryUtils.h"
#include "cadcam/qnMinSquaredDistance.h"
#include "intersection/GeometryKinds.h"
#include "intersection/LineSides.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace cadcam
{
namespace
{
// What the pair check reads of a geometry, gathered once per geometry.
struct Facts
{
    // The pointers do not own anything, so the facts are valid only as long as the geometry they
    // were read from.
    const qn2dGeometry<double>* geometry = nullptr;
    const qn2dArc<double>* arc = nullptr;
    const qn2dLine<double>* line = nullptr;
    bool isLine = false;
    qn2dBoundingBox<double> box;
    qnTPoint2d<double> start;
    qnTPoint2d<double> end;
    // Lines only: end minus start, its length, and the largest end coordinate.
    qnTPoint2d<double> direction;
    double directionLength = 0.0;
    double bound = 0.0;
};

Facts FactsOf(const qn2dGeometry<double>& geometry)
{
    const qn2dLine<double>* line = nullptr;
    const qn2dArc<double>* arc = nullptr;
    detail::CastToLineOrArc(geometry, line, arc);
    Facts facts;
    facts.geometry = &geometry;
    facts.arc = arc;
    facts.line = line;
    facts.isLine = line != nullptr;
    facts.box = geometry.GetBoundingBox();
    facts.start = geometry.GetStartPoint();
    facts.end = geometry.GetEndPoint();
    if (facts.isLine)
    {
        facts.direction = facts.end - facts.start;
        facts.directionLength = std::sqrt(facts.direction.GetLength2());
        facts.bound = std::max({std::fabs(facts.start.x), std::fabs(facts.start.y), std::fabs(facts.end.x),
                                std::fabs(facts.end.y)});
    }
    return facts;
}

// Two lines, one of them on one side of the other's carrier and well beyond the
// tolerance: no end point of either lies within the tolerance of the other.
bool AreLinesFarApart(const Facts& first, const Facts& second, double tolerance)
{
    // The larger of the two limits is used, so that a pair is skipped early only if it is far
    // enough apart by the measure of both lines.
    const double limit = std::max(detail::OverlapApartLimit(tolerance, first.bound),
                                  detail::OverlapApartLimit(tolerance, second.bound));
    // Either line may serve as the carrier. With (0, 0) to (10, 0) and (20, -5) to (20, 5) the
    // second straddles the first's carrier, but the first lies wholly to one side of the second's,
    // which settles it.
    return detail::AreOnOneSideFar(first.start, first.direction, first.directionLength, second.start,
                                   second.end, limit) ||
           detail::AreOnOneSideFar(second.start, second.direction, second.directionLength, first.start,
                                   first.end, limit);
}

// Removes the stretch where the two geometries run on top of each other from both kept lists.
void CheckPair(const Facts& first, const Facts& second, std::vector<double>& keptFirst,
               std::vector<double>& keptSecond, double tolerance)
{
    if (first.isLine && second.isLine && AreLinesFarApart(first, second, tolerance))
        return;
    const qn2dGeometry<double>& g = *first.geometry;
    const qn2dGeometry<double>& o = *second.geometry;
    const double tol2 = tolerance * tolerance;
    // Each entry is one matching point: its parameter on the first geometry, then on the second.
    // Four end points give at most four entries.
    std::pair<double, double> pairs[4];
    std::size_t count = 0;
    double t = 0.0;
    qnTPoint2d<double> closest;
    // On success the parameter is left in the shared t, which the next probe may overwrite, so it
    // has to be stored at once. The cheap box, circle and carrier tests come before the distance.
    auto probe = [&](const qnTPoint2d<double>& point, const Facts& on)
    {
        // A point off the box by more than the tolerance is off the geometry: no distance needed.
        if (IsOutsideBox(point, on.box, tolerance))
            return false;
        if (on.arc != nullptr && IsOffCircle(point, on.arc->GetCenter(), on.arc->GetRadius(), tolerance))
            return false;
        if (on.isLine && IsOffCarrier(point, on.start, on.end, tolerance))
            return false;
        // A line's distance directly: the same segment computation as through the visitor.
        const double d2 =
            on.line != nullptr
                ? qnMinSquaredDistance::CalculateToGeometry(point, *on.line, t, closest)
                : qnMinSquaredDistance::CalculateToGeometryWithPoint(point, *on.geometry, t, closest);
        // Squares are compared to save the root. The match also needs a parameter within the
        // geometry's own range.
        return d2 <= tol2 && t >= 0.0 && t <= 1.0;
    };
    if (probe(second.start, first))
        pairs[count++] = {t, 0.0};
    if (probe(second.end, first))
        pairs[count++] = {t, 1.0};
    // Two matches are needed: without one in the first three, the last cannot make them.
    if (probe(first.start, second))
        pairs[count++] = {0.0, t};
    if (count == 0)
        return;
    if (probe(first.end, second))
        pairs[count++] = {1.0, t};
    if (count < 2)
        return;
    // Lines from 0 to 10 and from 6 to 16 match at (0.6, 0) and (1, 0.4). That gives 0.6 to 1 on
    // the first and 0 to 0.4 on the second. Taking minimum and maximum separately on each side
    // also covers geometries that run in opposite directions.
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
        // The middle of the shared stretch has to lie on the other geometry too. Two half circles
        // of radius 5 on one diameter match at both ends, but the middle of one is about 7.07 away
        // from the other, so nothing is removed.
        const qnTPoint2d<double> middle = qnGeometryEvaluator::GetPointFromParameter(g, (gMin + gMax) / 2.0);
        if (qnMinSquaredDistance::CalculateToGeometry(middle, o) > tol2)
            return;
    }
    // Geometries that merely touch at an end match twice at the same point, which leaves an empty
    // range and removes nothing. Two identical ones lose their whole range on both sides, so
    // neither list keeps anything.
    if (gMin < gMax)
        RemoveInterval(keptFirst, {gMin, gMax}, 0.0);
    if (oMin < oMax)
        RemoveInterval(keptSecond, {oMin, oMax}, 0.0);
}
} // namespace

template <template <typename> class P>
qn2dOverlapSegmentsFinder::GeometriesOverlapCheckerFunctor<double, P>::GeometriesOverlapCheckerFunctor(
    const qn2dGeometry<double>& geometry, std::size_t index, std::vector<Intervals>& result, double tolerance)
    : m_geometry(geometry), m_index(index), m_result(result), m_tolerance(tolerance),
      m_box(geometry.GetBoundingBox())
{
}

template <template <typename> class P>
void qn2dOverlapSegmentsFinder::GeometriesOverlapCheckerFunctor<double, P>::ProcessElement(Record& element)
{
    // Skips the geometry itself and handles each pair from its lower index only, since CheckPair
    // already updates both lists.
    if (element.index <= m_index)
        return;
    CheckPair(FactsOf(m_geometry), FactsOf(*element.geometry), m_result[m_index], m_result[element.index],
              m_tolerance);
}

// The member templates are defined in this source file, so other sources can link only against the
// instantiation made here.
template class qn2dOverlapSegmentsFinder::GeometriesOverlapCheckerFunctor<double, boost::shared_ptr>;

std::vector<qn2dOverlapSegmentsFinder::Intervals>
qn2dOverlapSegmentsFinder::Find(const std::vector<SharedGeometry>& geometries, double tolerance)
{
    // Fewer than two geometries give an empty result, not a full range for each, so a caller must
    // not index it by geometry in that case.
    if (geometries.size() < 2)
        return {};
    std::vector<qn2dBoundingBox<double>> boxes;
    boxes.reserve(geometries.size());
    for (const SharedGeometry& geometry : geometries)
        boxes.push_back(geometry->GetBoundingBox());
    // The pair finder is borrowed and handed back. Release has to come after the second Find,
    // which still reads the pairs from it.
    std::unique_ptr<qnOverlappingPairs> pairs = qnOverlappingPairs::Acquire();
    pairs->Find(boxes, 0.0);
    std::vector<Intervals> result = Find(geometries, tolerance, *pairs);
    qnOverlappingPairs::Release(std::move(pairs));
    return result;
}

std::vector<qn2dOverlapSegmentsFinder::Intervals>
qn2dOverlapSegmentsFinder::Find(const std::vector<SharedGeometry>& geometries, double tolerance,
                                const qnOverlappingPairs& pairs)
{
    std::vector<Intervals> result;
    if (geometries.size() < 2)
        return result;
    // Indexes in the result, the facts and the pairs all mean positions in geometries, so the
    // pairs must have been found for the same list in the same order.
    result.assign(geometries.size(), Intervals{0.0, 1.0});
    std::vector<Facts> facts;
    facts.reserve(geometries.size());
    for (const SharedGeometry& geometry : geometries)
        facts.push_back(FactsOf(*geometry));
    for (std::size_t i = 0; i < geometries.size() && i < pairs.GetCount(); ++i)
        for (const std::size_t* j = pairs.PartnersBegin(i); j != pairs.PartnersEnd(i); ++j)
            CheckPair(facts[i], facts[*j], result[i], result[*j], tolerance);
    return result;
}

void RemoveInterval(std::vector<double>& kept, const std::vector<double>& removal, double slack)
{
    for (std::size_t r = 0; r + 1 < removal.size(); r += 2)
    {
        const double a = removal[r];
        const double b = removal[r + 1];
        // Empty or reversed ranges are ignored.
        if (!(a < b))
            continue;
        bool split = false;
        for (std::size_t k = 0; k + 1 < kept.size(); k += 2)
        {
            const double k0 = kept[k];
            const double k1 = kept[k + 1];
            // The removal lies strictly inside one kept range, which becomes two: 0 to 1 without
            // 0.3 to 0.5 leaves 0 to 0.3 and 0.5 to 1. No other range can be affected, so the
            // search ends here.
            if (a > k0 + slack && k1 > b + slack)
            {
                kept[k + 1] = a;
                kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(k) + 2, {b, k1});
                split = true;
                break;
            }
        }
        if (split)
            continue;
        std::vector<double> rebuilt;
        rebuilt.reserve(kept.size());
        for (std::size_t k = 0; k + 1 < kept.size(); k += 2)
        {
            const double k0 = kept[k];
            const double k1 = kept[k + 1];
            // Ranges that only touch the removal are kept whole.
            if (a >= k1 || k0 >= b)
            {
                rebuilt.push_back(k0);
                rebuilt.push_back(k1);
                continue;
            }
            // What is left on either side is kept only if it is longer than the slack. With a
            // slack of 0.01, removing 0.005 to 1 from 0 to 1 leaves nothing.
            if (a > k0 + slack)
            {
                rebuilt.push_back(k0);
                rebuilt.push_back(a);
            }
            if (k1 > b + slack)
            {
                rebuilt.push_back(b);
                rebuilt.push_back(k1);
            }
        }
        // The rebuilt list replaces the old one before the next removal, which therefore works on
        // what this one left.
        kept.swap(rebuilt);
    }
}
} // namespace cadcam
