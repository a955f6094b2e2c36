#pragma once
// Cuts a list of double lines and arcs into pieces that meet only at shared,
// bit-identical end points: at every crossing and touch, at end points lying
// on another geometry, at the middle of collinear overlaps of lines, at the
// list's point geometries and at the axis extremes of arcs. Every arc piece
// lies inside the box of its two end points.
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dGeometryVisitorParam.h"
#include "cadcam/qnBoundingBoxesTree.h"
#include "cadcam/qnIntersectionPoint.h"
#include "cadcam/qnUniquePointsSet.h"

#include <boost/shared_ptr.hpp>
#include <misc/qnAutoPointer.h>

#include <utility>
#include <vector>

namespace cadcam
{
class qnOverlappingPairs;

class qnSplitGeometries
{
public:
    using Point = qnTPoint2d<double>;
    using AutoGeometry = misc::qnAutoPointer<qn2dGeometry<double>>;
    using SharedGeometry = boost::shared_ptr<qn2dGeometry<double>>;
    // The intersections found for one geometry: its own parameter and the point.
    using ParameterPoints = std::vector<std::pair<double, Point>>;

    // The points at which an arc, a line or a point geometry must be cut by itself.
    template <typename T> class ExtremumPointsVisitor;

    // Intersects the query geometry with every later geometry of the list that
    // the tree finds near it, recording the intersections on both.
    template <typename T, template <typename> class P> class GeometriesIntersector;

    static std::vector<AutoGeometry> Split(const std::vector<AutoGeometry>& geometries, double tolerance);
    // Also replaces cutPoints by all cut points.
    static std::vector<SharedGeometry> Split(const std::vector<SharedGeometry>& geometries, double tolerance,
                                             std::vector<Point>& cutPoints);

    // Runs a GeometriesIntersector with the given inflation from every geometry
    // of the list in turn (with skipShortQueries, not from those no longer than
    // 1e-12), filling one list per geometry.
    template <template <typename> class P>
    static void IntersectAllPairs(const std::vector<P<qn2dGeometry<double>>>& geometries,
                                  std::vector<ParameterPoints>& lists, double inflation,
                                  bool skipShortQueries = false);
    // The same over the pairs of a search already made with that inflation.
    template <template <typename> class P>
    static void IntersectPairs(const std::vector<P<qn2dGeometry<double>>>& geometries,
                               std::vector<ParameterPoints>& lists, const qnOverlappingPairs& pairs,
                               bool skipShortQueries = false);

    // Fills and finalises the set with every cut point of the list.
    template <template <typename> class P>
    static void GatherCutPoints(const std::vector<P<qn2dGeometry<double>>>& geometries,
                                qnUniquePointsSet<double>& set);

    // The pieces of one geometry between the set's points that lie on it.
    static std::vector<AutoGeometry> SplitGeometryWithPoints(const qn2dGeometry<double>& geometry,
                                                             const qnUniquePointsSet<double>& set,
                                                             double tolerance);
    // A line or an arc with the arc's end points whose box is exactly theirs.
    static AutoGeometry FitArcInBoundingBoxOfEndpoints(const qn2dArc<double>& arc);
    // Length and chord agree within the single-precision 1e-8.
    static bool IsAlmostStraight(const qn2dGeometry<double>& geometry);
};

template <>
class qnSplitGeometries::ExtremumPointsVisitor<double> : public qn2dGeometryConstVisitorParam<double>
{
public:
    ExtremumPointsVisitor();
    ~ExtremumPointsVisitor() override;

    using qn2dGeometryConstVisitorParam<double>::Visit;
    void Visit(const qn2dArc<double>& arc) override;
    void Visit(const qn2dLine<double>& line) override;
    void Visit(const qn2dPoint<double>& point) override;

    const std::vector<Point>& GetPoints() const { return m_points; }

private:
    std::vector<Point> m_points;
};

template <template <typename> class P>
class qnSplitGeometries::GeometriesIntersector<double, P>
    : public qnBoundingBoxesTree<qn2dGeometryWithIndex<double, P>, P>::qnBoundingBoxTreeTraverserFunctor
{
public:
    using Record = qn2dGeometryWithIndex<double, P>;
    using Box = qn2dBoundingBox<double>;
    using Intersections = std::vector<qnIsIntersect::IntersectionPoint<double>>;

    // The query box is the query geometry's box grown by the inflation on every side.
    GeometriesIntersector(const Record& query, std::vector<ParameterPoints>& lists, double inflation);
    ~GeometriesIntersector() override = default;

    void ProcessElement(Record& element) override;
    const Box& GetQueryBox() override { return m_queryBox; }

    // End points of one geometry lying strictly inside the other; for two
    // lines that overlap, only the middle of the overlap.
    void AddOverlapMiddles(Intersections& points, const qn2dGeometry<double>& first,
                           const qn2dGeometry<double>& second) const;

private:
    const Record& m_query;
    std::vector<ParameterPoints>& m_lists;
    Box m_queryBox;
};

extern template class qnSplitGeometries::GeometriesIntersector<double, misc::qnAutoPointer>;
extern template class qnSplitGeometries::GeometriesIntersector<double, boost::shared_ptr>;
extern template void
qnSplitGeometries::IntersectAllPairs<misc::qnAutoPointer>(const std::vector<AutoGeometry>&,
                                                          std::vector<ParameterPoints>&, double, bool);
extern template void
qnSplitGeometries::IntersectAllPairs<boost::shared_ptr>(const std::vector<SharedGeometry>&,
                                                        std::vector<ParameterPoints>&, double, bool);
extern template void qnSplitGeometries::GatherCutPoints<misc::qnAutoPointer>(const std::vector<AutoGeometry>&,
                                                                             qnUniquePointsSet<double>&);
extern template void qnSplitGeometries::GatherCutPoints<boost::shared_ptr>(const std::vector<SharedGeometry>&,
                                                                           qnUniquePointsSet<double>&);
} // namespace cadcam
