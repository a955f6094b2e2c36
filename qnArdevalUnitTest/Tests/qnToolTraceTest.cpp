// Where a linear trace stops having a fixed tool orientation: a tilt of the
// tool axis, and a roll about it, each against half and twice the change.
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceQueries.h>

#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnTPoint.h>

#include <gtest/gtest.h>

namespace ToolTraceUtil = Ardeval::ToolTraceUtil;

namespace
{
// The direction is taken by value, so Normalize works on the local copy and the caller's vector
// keeps its length. Callers may therefore pass an axis that is not of unit length.
MATH::Quaternion<float> QuaternionFromAxis(cadcam::qnTPoint3d<float> direction, float spin)
{
    direction.Normalize();
    return MATH::QuaternionFromDirectionAndSpin(direction, spin);
}

// Both frames sit at the origin, so the trace has no translation at all. Whatever Is5Axis reports
// can come only from the difference between the two quaternions.
Ardeval::qnvGeneralLinearToolTrace TraceBetween(const MATH::Quaternion<float>& start,
                                                const MATH::Quaternion<float>& end)
{
    const cadcam::qnTPoint3d<float> origin(0, 0, 0);
    return Ardeval::qnvGeneralLinearToolTrace(MATH::Frame<float>(origin, start),
                                              MATH::Frame<float>(origin, end));
}
} // namespace

TEST(ToolTraceUtil, Is5AxisTest)
{
    const MATH::Quaternion<float> startOrientation =
        QuaternionFromAxis(cadcam::qnTPoint3d<float>(0, 0, 1), 0);
    const cadcam::qnTPoint3d<float> tilted(0.001f, 0, 1);
    const float length = tilted.GetLength();
    const cadcam::qnTPoint3d<float> endDirection(tilted.x / length, tilted.y / length, tilted.z / length);
    const MATH::Quaternion<float> endOrientation = QuaternionFromAxis(endDirection, 0);
    const Ardeval::qnvGeneralLinearToolTrace toolTrace = TraceBetween(startOrientation, endOrientation);
    // This is the straight distance between the tips of the two unit axes, about 0.001 here. The
    // change has to exceed a tolerance of about 0.0005 and stay within one of about 0.002.
    const float axisDistance = (endDirection - cadcam::qnTPoint3d<float>(0, 0, 1)).GetLength();

    ASSERT_TRUE(ToolTraceUtil::Is5Axis(toolTrace, axisDistance / 2));
    ASSERT_FALSE(ToolTraceUtil::Is5Axis(toolTrace, axisDistance * 2));
}

TEST(ToolTraceUtil, Is5AxisTestRoll)
{
    const MATH::Quaternion<float> startOrientation =
        QuaternionFromAxis(cadcam::qnTPoint3d<float>(0, 0, 1), 0);
    // Start and end share the axis (0, 0, 1) and differ only in spin, so comparing axis directions
    // alone would see no change and the first assertion would fail.
    const MATH::Quaternion<float> endOrientation =
        QuaternionFromAxis(cadcam::qnTPoint3d<float>(0, 0, 1), 0.001f);
    const Ardeval::qnvGeneralLinearToolTrace toolTrace = TraceBetween(startOrientation, endOrientation);
    const float approximatelyAddedAngle = 0.001f;

    ASSERT_TRUE(ToolTraceUtil::Is5Axis(toolTrace, approximatelyAddedAngle / 2));
    ASSERT_FALSE(ToolTraceUtil::Is5Axis(toolTrace, approximatelyAddedAngle * 2));
}
