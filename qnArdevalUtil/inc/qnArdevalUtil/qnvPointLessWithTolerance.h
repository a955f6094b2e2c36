#pragma once
// The mesh tools' order of float points: by x, then y, then z, two values of
// an axis apart only beyond the tolerance. With tolerance 0 it is the
// lexicographic order, and only equal points fall together.
#include <cadcam/qnTPoint.h>

#include <cmath>

namespace Ardeval
{
struct PointLessWithTolerance
{
    float t = 0.0f;

    explicit PointLessWithTolerance(float tolerance = 0.0f) : t(tolerance) {}
    bool operator()(const cadcam::qnTPoint3d<float>& a, const cadcam::qnTPoint3d<float>& b) const
    {
        if (std::fabs(a.x - b.x) > t)
            return a.x < b.x - t;
        if (std::fabs(a.y - b.y) > t)
            return a.y < b.y - t;
        return a.z < b.z - t;
    }
};
} // namespace Ardeval
