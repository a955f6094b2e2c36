#pragma once
// Finds the stretches where two lines or arcs of a list run on top of each
// other and removes them from both: per geometry, the parameter intervals
// that remain.
#include "cadcam/qnBoundingBoxesTree.h"

#include <boost/shared_ptr.hpp>
#include <misc/qnAutoPointer.h>

#include <cstddef>
#include <vector>

namespace cadcam
{
class qnOverlappingPairs;

class qn2dOverlapSegmentsFinder
{
public:
    using SharedGeometry = boost::shared_ptr<qn2dGeometry<double>>;
    // Flat [a0, b0, a1, b1, ...], ascending and disjoint.
    using Intervals = std::vector<double>;

    template <typename T, template <typename> class P> class GeometriesOverlapCheckerFunctor;

    // Empty for fewer than two geometries.
    static std::vector<Intervals> Find(const std::vector<SharedGeometry>& geometries, double tolerance);
    // The same over the pairs of a box search without inflation.
    static std::vector<Intervals> Find(const std::vector<SharedGeometry>& geometries, double tolerance,
                                       const qnOverlappingPairs& pairs);
};

template <template <typename> class P>
class qn2dOverlapSegmentsFinder::GeometriesOverlapCheckerFunctor<double, P>
    : public qnBoundingBoxesTree<qn2dGeometryWithIndex<double, P>,
                                 misc::qnAutoPointer>::qnBoundingBoxTreeTraverserFunctor
{
public:
    using Record = qn2dGeometryWithIndex<double, P>;
    using Box = qn2dBoundingBox<double>;

    GeometriesOverlapCheckerFunctor(const qn2dGeometry<double>& geometry, std::size_t index,
                                    std::vector<Intervals>& result, double tolerance);
    ~GeometriesOverlapCheckerFunctor() override = default;

    void ProcessElement(Record& element) override;
    const Box& GetQueryBox() override { return m_box; }

private:
    const qn2dGeometry<double>& m_geometry;
    std::size_t m_index;
    std::vector<Intervals>& m_result;
    double m_tolerance;
    Box m_box;
};

extern template class qn2dOverlapSegmentsFinder::GeometriesOverlapCheckerFunctor<double, boost::shared_ptr>;

// Removes every interval [a, b] (a < b) of the flat removal list from the kept list.
void RemoveInterval(std::vector<double>& kept, const std::vector<double>& removal, double slack);
} // namespace cadcam
