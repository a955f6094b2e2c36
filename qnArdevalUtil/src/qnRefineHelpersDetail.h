#pragma once
// The unprojection shared by the visible-surface box and the layouts.
#include <qnArdevalMath/qnvMatrix.h>

#include <cadcam/qnTPoint.h>

#include <cstdint>

namespace ArdevalUtil
{
namespace qnRefineHelpers
{
namespace detail
{
// 2 max(1 / (2^b - 1), 1e-6), with b = 24 for bits <= 0.
float DepthTolerance(std::int32_t bits);
// The world point of a pixel position at a normalised depth under the
// inverse of projection x model-view.
cadcam::qnTPoint3d<float> Unproject(const Ardeval::qnvMatrix4& h, float column, float row, float z,
                                    std::int32_t width, std::int32_t height);
} // namespace detail
} // namespace qnRefineHelpers
} // namespace ArdevalUtil
