#pragma once
// Frame arithmetic shared by the tool-trace sources.
#include <qnArdevalMath/Quaternion.h>

namespace Ardeval
{
// (1 - t) start + t end and the slerp of the orientations at the trace
// threshold, for any t.
MATH::Frame<float> BlendTraceFrames(const MATH::Frame<float>& start, const MATH::Frame<float>& end, float t);
// +Z turned by the frame's orientation.
cadcam::qnTPoint3d<float> GetToolAxis(const MATH::Frame<float>& frame);
} // namespace Ardeval
