#pragma once
// The distance within which nail end points merge (the snap tolerance of the
// interval operations): 1e-5 x the largest absolute coordinate of the
// region, or 0.001 x the nail spacing, whichever is larger (the extent term
// only when strictly larger). The list surface and the workpiece apply the
// same rule to their own extent.
#include <cadcam/qnBoundingBox.h>

namespace Ardeval
{
inline float PointToleranceFromExtent(float extent, float precision)
{
    const float byExtent = 1e-5f * extent;
    const float byPrecision = 0.001f * precision;
    return byExtent > byPrecision ? byExtent : byPrecision;
}

// The largest absolute value among the six coordinates of the box.
float LargestAbsoluteCoordinate(const cadcam::qn3dBoundingBox<float>& box);

inline float ComputePointMergeTolerance(const cadcam::qn3dBoundingBox<float>& box, float precision)
{
    return PointToleranceFromExtent(LargestAbsoluteCoordinate(box), precision);
}
} // namespace Ardeval
