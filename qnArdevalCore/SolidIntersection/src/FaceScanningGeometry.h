#pragma once
// Small vector helpers the outline builders share: the grid-plane part of a
// point, the per-component coincidence test of 1e-6 and the scaling of a
// vector to a length (the length in double, the factor in float).
#include "SolidIntersection/qnvSITolerances.h"

#include <cadcam/qnTPoint.h>

#include <cmath>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
inline cadcam::qnTPoint2d<float> XY(const cadcam::qnTPoint3d<float>& p)
{
    return cadcam::qnTPoint2d<float>(p.x, p.y);
}

inline bool SamePoint(const cadcam::qnTPoint2d<float>& a, const cadcam::qnTPoint2d<float>& b)
{
    return std::fabs(a.x - b.x) <= kZeroTolerance && std::fabs(a.y - b.y) <= kZeroTolerance;
}

inline cadcam::qnTPoint3d<float> ScaledTo(const cadcam::qnTPoint3d<float>& w, float length)
{
    const double current = std::sqrt(static_cast<double>(w.x) * w.x + static_cast<double>(w.y) * w.y +
                                     static_cast<double>(w.z) * w.z);
    return w * (length / static_cast<float>(current));
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
