/*
 * Reduces a bounding box to the largest magnitude among its corner coordinates; a NaN coordinate
 * fails the comparison and is passed over.
 */
#include <qnArdevalCore/stock/qnvPointTolerance.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
float LargestAbsoluteCoordinate(const cadcam::qn3dBoundingBox<float>& box)
{
    const float values[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    float largest = 0.0f;
    for (float v : values)
        largest = std::max(largest, std::fabs(v));
    return largest;
}
} // namespace Ardeval
