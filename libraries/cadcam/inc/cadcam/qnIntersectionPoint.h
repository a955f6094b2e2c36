#pragma once
// One intersection of two 2D geometries. The engine reports them in the order
// found: never sorted and never merged, so a tangency or a shared end point
// may come twice.
#include "cadcam/qnTPoint.h"

namespace cadcam
{
namespace qnIsIntersect
{
template <typename T> struct IntersectionPoint
{
    T firstParameter;
    T secondParameter;
    qnTPoint2d<T> point;
};
} // namespace qnIsIntersect
} // namespace cadcam
