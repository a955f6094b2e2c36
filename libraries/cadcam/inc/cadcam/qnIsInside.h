#pragma once
// Where a point lies with respect to a closed polygon or a box, and whether
// one polygon lies inside another. Location codes: 0 outside, 1 inside,
// 2 on the boundary (within the tolerance).
#include "cadcam/qn2dPolyLine.h"

#include <boost/shared_ptr.hpp>
#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace cadcam
{
template <typename T, template <typename> class P> class qnBoundingBoxesTree;

template <typename T> class qnIsInside
{
public:
    // Even-odd count along the ray towards +x, after a boundary band of width
    // `tolerance` on every edge. A vertex at the point's height counts for the
    // edge whose upper end it is, so the parity changes only where the outline
    // really crosses the ray. The polygon must be closed.
    static std::int32_t GetPointLocation(const qnTPoint2d<T>& point, const qn2dPolyLine<T>& polygon, T tolerance);
    // double only. `outer` must be closed; `inner` need not be.
    static bool IsPolygonInsidePolygon(const qn2dPolyLine<T>& outer, const qn2dPolyLine<T>& inner);

    // double only. Crossings of the ray towards +x over a closed outline of
    // lines and arcs, and separately the geometries passing within the
    // tolerance. Every geometry of a list must be monotone (its extremes at its
    // end points, see SplitContourAtExtremumPoints); a tree is not checked.
    static void CountRightRayIntersection(const qnTPoint2d<T>& point,
                                          const std::vector<boost::shared_ptr<qn2dGeometry<T>>>& geometries,
                                          T tolerance, std::uint64_t& crossings, std::uint64_t& boundary);
    template <template <typename> class P>
    static void CountRightRayIntersection(const qnTPoint2d<T>& point,
                                          const qnBoundingBoxesTree<qn2dGeometry<T>, P>& tree, T tolerance,
                                          std::uint64_t& crossings, std::uint64_t& boundary);
    // From the counts: 2 when some geometry passes within the tolerance, else the parity.
    static std::int32_t GetPointLocation(const qnTPoint2d<T>& point,
                                         const std::vector<boost::shared_ptr<qn2dGeometry<T>>>& geometries,
                                         T tolerance);
    static std::int32_t GetPointLocation(const qnTPoint2d<T>& point,
                                         const qnBoundingBoxesTree<qn2dGeometry<T>, misc::qnAutoPointer>& tree,
                                         T tolerance);
};

template <>
bool qnIsInside<double>::IsPolygonInsidePolygon(const qn2dPolyLine<double>& outer, const qn2dPolyLine<double>& inner);

// 0 outside by more than the tolerance, 1 inside by more than it, 2 in the band between.
std::int32_t ClassifyPointInBox2d(const qnTPoint2d<float>& point, const qn2dBoundingBox<float>& box, float tolerance);
std::int32_t ClassifyPointInBox2d(const qnTPoint2d<double>& point, const qn2dBoundingBox<double>& box,
                                  double tolerance);
// Whether `inner` lies inside `outer`, borders included; NaN gives false.
bool IsBoxInsideBox2d(const qn2dBoundingBox<float>& inner, const qn2dBoundingBox<float>& outer);
bool IsBoxInsideBox2d(const qn2dBoundingBox<double>& inner, const qn2dBoundingBox<double>& outer);
} // namespace cadcam
