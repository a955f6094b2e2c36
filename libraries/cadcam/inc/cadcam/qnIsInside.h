#pragma once
// Where a point lies with respect to a closed polygon or a box, and whether
// one polygon lies inside another. Location codes: 0 outside, 1 inside,
// 2 on the boundary (within the tolerance).
#include "cadcam/qn2dPolyLine.h"

#include <cstdint>

namespace cadcam
{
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
