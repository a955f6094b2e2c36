#pragma once
// An oriented float box stored axes first: centre, three unit axes, then the
// half extent along each axis (never negative). A point centre + sum of
// u_k axis_k with |u_k| <= halfExtents_k lies inside.
#include <cadcam/qnTPoint.h>

namespace Ardeval
{
struct OrientedBoxAxesFirst
{
    cadcam::qnTPoint3d<float> centre{0.0f, 0.0f, 0.0f};
    cadcam::qnTPoint3d<float> axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    cadcam::qnTPoint3d<float> halfExtents{0.0f, 0.0f, 0.0f};
};
} // namespace Ardeval
