#pragma once
// Replaces a float box by its intersection with another: per axis the larger
// minimum and the smaller maximum. Boxes that miss each other on any axis
// collapse to the single point at the box's new minimum corner.
#include <cadcam/qnBoundingBox.h>

#include <algorithm>

namespace Ardeval
{
inline void IntersectBoxInPlace(cadcam::qn3dBoundingBox<float>& box,
                                const cadcam::qn3dBoundingBox<float>& other)
{
    box.min.Set(std::max(box.min.x, other.min.x), std::max(box.min.y, other.min.y),
                std::max(box.min.z, other.min.z));
    box.max.Set(std::min(box.max.x, other.max.x), std::min(box.max.y, other.max.y),
                std::min(box.max.z, other.max.z));
    if (box.max.x < box.min.x || box.max.y < box.min.y || box.max.z < box.min.z)
        box.max = box.min;
}
} // namespace Ardeval
