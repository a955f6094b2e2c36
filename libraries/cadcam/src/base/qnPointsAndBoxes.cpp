/*
 * Throws two geometry errors from out-of-line functions and computes the angle of a 2d direction
 * in degrees.
 */
#include "cadcam/qnBoundingBox.h"
#include "cadcam/qnTPoint.h"
#include "cadcam/qncadcamException.h"
#include "misc/qnConstants.h"
#include "misc/qnFastTrig.h"

#include <cmath>

namespace cadcam
{
namespace detail
{
void ThrowNullVectorNormalize()
{
    throw qncadcamException(kCantNormalizeNullVector);
}

void ThrowUninitializedBoundingBox()
{
    throw misc::qnException(0, misc::qnstring(L"Uninitialized bounding box used"));
}
} // namespace detail

template <typename T> T qnTPoint2d<T>::GetAngleDeg(const qnTPoint2d<T>& v)
{
    // atan2 yields -180 to 180 degrees after conversion; (0, -1) gives -90 here.
    T angle = std::atan2(v.y, v.x) * static_cast<T>(misc::kRadToDeg);
    return misc::NormalizeAngle360(angle);
}

// The template body is local to this file, so other files link against these instantiations.
template float qnTPoint2d<float>::GetAngleDeg(const qnTPoint2d<float>&);
template double qnTPoint2d<double>::GetAngleDeg(const qnTPoint2d<double>&);
} // namespace cadcam
