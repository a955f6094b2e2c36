// Gathering the cut points of a geometry list.
#include "misc/qnFastTrig.h"
#include "cadcam/qnBoxPruning.h"
#include "cadcam/qnGeometryEvaluator.h"
#include "cadcam/qnIntersectionEngine.h"
#include "cadcam/qnIsIntersect.h"
#include "cadcam/qnMinSquaredDistance.h"
#include "cadcam/qnScaleCalculator.h"
#include "cadcam/qnSplitGeometries.h"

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
    const double reach = std::max({lineScale, std::fabs(p.x), std::fabs(p.y)}) * 1e-12 * 100.0;
    if (IsOutsideBox(p, box, reach))
        return false;
    const Point direction = d - c;
    const double cross = direction.Cross(p - c);
    return !(cross * cross > 4.0 * reach * reach * direction.GetLength2());
}

// Two lines the intersector would find nothing on: the segment test fails and
// no end point lies within the touch reach of the other line.
bool AreLinesApart(const qn2dGeometry<double>& query, double queryScale,
                   const qn2dBoundingBox<double>& queryBox, const qn2dGeometry<double>& other,
                   double otherScale, const qn2dBoundingBox<double>& otherBox)
{
    const Point& a = query.GetStartPoint();
    const Point& b = query.GetEndPoint();
    const Point& c = other.GetStartPoint();
    const Point& d = other.GetEndPoint();
    // The argument order of the intersection engine's own test.
    if (qnIsIntersect::IsIntersect(c, d, a, b))
        return false;
    return !MayTouchLine(a, c, d, otherScale, otherBox) && !MayTouchLine(b, c, d, otherScale, otherBox) &&
           !MayTouchLine(c, a, b, queryScale, queryBox) && !MayTouchLine(d, a, b, queryScale, queryBox);
}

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
        if (const auto* arc = dynamic_cast<const qn2dArc<double>*>(&other))
            if (IsOffCircle(p, arc->GetCenter(), arc->GetRadius(), reach))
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
void qnSplitGeometries::IntersectAllPairs(const std::vector<P<qn2dGeometry<double>>>& geometries,
                                          std::vector<ParameterPoints>& lists, double inflation,
                                          bool skipShortQueries)
{
    using Indexed = qn2dGeometryWithIndex<double, P>;
    const std::size_t n = geometries.size();
    std::vector<bool> queries(n, true);
    std::vector<qn2dBoundingBox<double>> boxes;
    boxes.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        boxes.push_back(geometries[i]->GetBoundingBox());
        if (skipShortQueries && std::fabs(geometries[i]->GetLength()) <= 1e-12)
            queries[i] = false;
    }
    std::vector<Indexed> records;
    records.reserve(n);
    std::vector<LineFacts> lines(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        records.emplace_back(geometries[i], i);
        if (dynamic_cast<const qn2dLine<double>*>(&*geometries[i]) != nullptr)
            lines[i] = LineFacts{true, GetGeometryScale(*geometries[i])};
    }
    ForEachOverlappingPair(boxes, inflation,
                           [&](std::size_t i, std::size_t j)
                           {
                               if (!queries[i])
                                   return;
                               if (lines[i].isLine && lines[j].isLine &&
                                   AreLinesApart(*geometries[i], lines[i].scale, boxes[i], *geometries[j],
                                                 lines[j].scale, boxes[j]))
                                   return;
                               GeometriesIntersector<double, P> intersector(records[i], lists, inflation);
                               intersector.ProcessElement(records[j]);
                           });
}

template <template <typename> class P>
void qnSplitGeometries::GatherCutPoints(const std::vector<P<qn2dGeometry<double>>>& geometries,
                                        qnUniquePointsSet<double>& set)
{
    std::vector<ParameterPoints> lists(geometries.size());

    ExtremumPointsVisitor<double> extremes;
    for (const auto& geometry : geometries)
    {
        geometry->AcceptVisitor(extremes);
        for (const Point& p : extremes.GetPoints())
            set.Insert(p);
    }

    IntersectAllPairs(geometries, lists, 0.0, true);

    for (const ParameterPoints& list : lists)
        for (const auto& entry : list)
            set.Insert(entry.second);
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
template void qnSplitGeometries::GatherCutPoints<misc::qnAutoPointer>(const std::vector<AutoGeometry>&,
                                                                      qnUniquePointsSet<double>&);
template void qnSplitGeometries::GatherCutPoints<boost::shared_ptr>(const std::vector<SharedGeometry>&,
                                                                    qnUniquePointsSet<double>&);
} // namespace cadcam
