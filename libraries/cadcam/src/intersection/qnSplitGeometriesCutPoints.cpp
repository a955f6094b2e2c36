// Gathering the cut points of a geometry list.
#include "BoxReach.h"
#include "cadcam/qnGeometryEvaluator.h"
#include "cadcam/qnIntersectionEngine.h"
#include "cadcam/qnMinSquaredDistance.h"
#include "cadcam/qnScaleCalculator.h"
#include "cadcam/qnSplitGeometries.h"
#include "misc/qnFastTrig.h"

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
using Point = qnTPoint2d<double>;
using Hit = qnIsIntersect::IntersectionPoint<double>;

// Tells whether every geometry it visited was a line.
class SegmentsCheckerVisitor : public qn2dGeometryConstVisitorParam<double>
{
public:
    SegmentsCheckerVisitor()
        : qn2dGeometryConstVisitorParam<double>([this](const qn2dGeometry<double>&) { m_allLines = false; })
    {
    }
    using qn2dGeometryConstVisitorParam<double>::Visit;
    void Visit(const qn2dLine<double>&) override {}
    bool AllLines() const { return m_allLines; }

private:
    bool m_allLines = true;
};

double SquaredDistanceWithParameter(const Point& p, const qn2dGeometry<double>& geometry, double& t)
{
    Point closest;
    return qnMinSquaredDistance::CalculateToGeometryWithPoint(p, geometry, t, closest);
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
    const qn2dGeometry<double>& other = *element.geometry;
    if (std::fabs(other.GetLength()) <= 1e-12)
        return;
    const qn2dGeometry<double>& query = *m_query.geometry;
    Intersections points = FindIntersections(query, other);
    AddOverlapMiddles(points, query, other);
    ParameterPoints& own = m_lists[m_query.index];
    ParameterPoints& theirs = m_lists[element.index];
    for (const auto& record : points)
    {
        own.emplace_back(record.firstParameter, record.point);
        theirs.emplace_back(record.secondParameter, record.point);
    }
}

template <template <typename> class P>
void qnSplitGeometries::GeometriesIntersector<double, P>::AddOverlapMiddles(
    Intersections& points, const qn2dGeometry<double>& first, const qn2dGeometry<double>& second) const
{
    Intersections touches;
    const double scaleFirst = GetGeometryScale(first);
    const double scaleSecond = GetGeometryScale(second);
    auto touch = [&](const Point& p, double own, const qn2dGeometry<double>& other, double otherScale,
                     bool pointOfFirst)
    {
        const double s = std::max({otherScale, std::fabs(p.x), std::fabs(p.y)});
        const double reach = s * 1e-12 * 100.0;
        if (IsOutsideBox(p, other.GetBoundingBox(), reach))
            return;
        double t = 0.0;
        const double d2 = SquaredDistanceWithParameter(p, other, t);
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
    if (checker.AllLines() && touches.size() > 1)
    {
        // The overlap of two lines is cut once, in its middle; its ends are cut by the end points.
        const Hit* lo = &touches.front();
        const Hit* hi = &touches.front();
        for (const Hit& r : touches)
        {
            if (r.firstParameter < lo->firstParameter)
                lo = &r;
            if (r.firstParameter > hi->firstParameter)
                hi = &r;
        }
        const double midFirst = (lo->firstParameter + hi->firstParameter) * 0.5;
        const double midSecond = (lo->secondParameter + hi->secondParameter) * 0.5;
        const Point m = qnGeometryEvaluator::GetPointFromParameter(first, midFirst);
        const double d = std::sqrt(std::max(qnMinSquaredDistance::CalculateToGeometry(m, second), 0.0));
        if (d <= std::max({std::fabs(m.x), std::fabs(m.y), scaleSecond}) * 1e-11)
            points.push_back(Hit{midFirst, midSecond, m});
        return;
    }
    points.insert(points.end(), touches.begin(), touches.end());
}

template <template <typename> class P>
void qnSplitGeometries::GatherCutPoints(const std::vector<P<qn2dGeometry<double>>>& geometries,
                                        qnUniquePointsSet<double>& set)
{
    using Indexed = qn2dGeometryWithIndex<double, P>;
    std::vector<P<Indexed>> records;
    records.reserve(geometries.size());
    for (std::size_t i = 0; i < geometries.size(); ++i)
        records.push_back(P<Indexed>(new Indexed(geometries[i], i)));
    const qnBoundingBoxesTree<Indexed, P> tree(records);
    std::vector<ParameterPoints> lists(geometries.size());

    ExtremumPointsVisitor<double> extremes;
    for (const auto& geometry : geometries)
    {
        geometry->AcceptVisitor(extremes);
        for (const Point& p : extremes.GetPoints())
            set.Insert(p);
    }

    for (std::size_t j = 0; j < geometries.size(); ++j)
    {
        if (std::fabs(geometries[j]->GetLength()) <= 1e-12)
            continue;
        GeometriesIntersector<double, P> intersector(*records[j], lists, 0.0);
        tree.Traverse(1, intersector);
    }

    for (const ParameterPoints& list : lists)
        for (const auto& entry : list)
            set.Insert(entry.second);
    set.Finalize();
}

template class qnSplitGeometries::GeometriesIntersector<double, misc::qnAutoPointer>;
template class qnSplitGeometries::GeometriesIntersector<double, boost::shared_ptr>;
template void qnSplitGeometries::GatherCutPoints<misc::qnAutoPointer>(const std::vector<AutoGeometry>&,
                                                                      qnUniquePointsSet<double>&);
template void qnSplitGeometries::GatherCutPoints<boost::shared_ptr>(const std::vector<SharedGeometry>&,
                                                                    qnUniquePointsSet<double>&);
} // namespace cadcam
