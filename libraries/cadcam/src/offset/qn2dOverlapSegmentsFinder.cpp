#include "cadcam/qn2dOverlapSegmentsFinder.h"

#include "cadcam/qnBoxPruning.h"

#include "cadcam/qnGeometryEvaluator.h"
#include "cadcam/qnGeometryUtils.h"
#include "cadcam/qnMinSquaredDistance.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace cadcam
{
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
    if (element.index <= m_index)
        return;
    const qn2dGeometry<double>& g = m_geometry;
    const qn2dGeometry<double>& o = *element.geometry;
    const double tol2 = m_tolerance * m_tolerance;
    std::pair<double, double> pairs[4];
    std::size_t count = 0;
    double t = 0.0;
    qnTPoint2d<double> closest;
    auto probe = [&](const qnTPoint2d<double>& point, const qn2dGeometry<double>& on)
    {
        // A point off the box by more than the tolerance is off the geometry: no distance needed.
        if (IsOutsideBox(point, on.GetBoundingBox(), m_tolerance))
            return false;
        if (const auto* arc = dynamic_cast<const qn2dArc<double>*>(&on))
            if (IsOffCircle(point, arc->GetCenter(), arc->GetRadius(), m_tolerance))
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
        const qnTPoint2d<double> middle = qnGeometryEvaluator::GetPointFromParameter(g, (gMin + gMax) / 2.0);
        if (qnMinSquaredDistance::CalculateToGeometry(middle, o) > tol2)
            return;
    }
    if (gMin < gMax)
        RemoveInterval(m_result[m_index], {gMin, gMax}, 0.0);
    if (oMin < oMax)
        RemoveInterval(m_result[element.index], {oMin, oMax}, 0.0);
}

template class qn2dOverlapSegmentsFinder::GeometriesOverlapCheckerFunctor<double, boost::shared_ptr>;

std::vector<qn2dOverlapSegmentsFinder::Intervals>
qn2dOverlapSegmentsFinder::Find(const std::vector<SharedGeometry>& geometries, double tolerance)
{
    std::vector<Intervals> result;
    if (geometries.size() < 2)
        return result;
    result.assign(geometries.size(), Intervals{0.0, 1.0});
    using Record = qn2dGeometryWithIndex<double, boost::shared_ptr>;
    std::vector<Record> records;
    records.reserve(geometries.size());
    std::vector<qn2dBoundingBox<double>> boxes;
    boxes.reserve(geometries.size());
    for (std::size_t i = 0; i < geometries.size(); ++i)
    {
        records.emplace_back(geometries[i], i);
        boxes.push_back(geometries[i]->GetBoundingBox());
    }
    ForEachOverlappingPair(boxes, 0.0,
                           [&](std::size_t i, std::size_t j)
                           {
                               GeometriesOverlapCheckerFunctor<double, boost::shared_ptr> functor(
                                   *geometries[i], i, result, tolerance);
                               functor.ProcessElement(records[j]);
                           });
    return result;
}

void RemoveInterval(std::vector<double>& kept, const std::vector<double>& removal, double slack)
{
    for (std::size_t r = 0; r + 1 < removal.size(); r += 2)
    {
        const double a = removal[r];
        const double b = removal[r + 1];
        if (!(a < b))
            continue;
        bool split = false;
        for (std::size_t k = 0; k + 1 < kept.size(); k += 2)
        {
            const double k0 = kept[k];
            const double k1 = kept[k + 1];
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
            if (a >= k1 || k0 >= b)
            {
                rebuilt.push_back(k0);
                rebuilt.push_back(k1);
                continue;
            }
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
        kept.swap(rebuilt);
    }
}
} // namespace cadcam
