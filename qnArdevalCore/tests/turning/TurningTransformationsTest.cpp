#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

namespace turning_transformations_test
{
namespace turning = Ardeval::qnvTurningTransformations;
using P = cadcam::qnTPoint3d<float>;

TEST(TurningTransformations, PermutationsAreInverse)
{
    struct AxisCase
    {
        int axis;
        P to;
        P axisVector;
    };
    const AxisCase cases[] = {
        {0, P(1, 2, 3), P(1, 0, 0)}, {1, P(2, 3, 1), P(0, 1, 0)}, {2, P(3, 1, 2), P(0, 0, 1)}};
    for (const AxisCase& c : cases)
    {
        SCOPED_TRACE(c.axis);
        EXPECT_EQ(c.to, turning::Transform_To_TurningAxisIsX_System(P(1, 2, 3), c.axis));
        EXPECT_EQ(P(1, 2, 3), turning::Transform_From_TurningAxisIsX_System(c.to, c.axis));
        EXPECT_EQ(c.axisVector,
                  turning::Transform_From_TurningAxisIsX_System(cadcam::qnTPoint2d<float>(1, 0), c.axis));
        EXPECT_EQ(c.axisVector, turning::GetTurningAxisVector(c.axis));
    }
    geometry_test::ExpectRootMessage(
        [] { turning::Transform_To_TurningAxisIsX_System(P(0, 0, 0), 3); },
        L"Unknown turning-axis in qnvTurningTransformations::Transform_To_TurningAxisIsX_System!");
    geometry_test::ExpectRootMessage(
        [] { turning::Transform_From_TurningAxisIsX_System(P(0, 0, 0), -1); },
        L"Unknown turning-axis in qnvTurningTransformations::Transform_From_TurningAxisIsX_System!");
    geometry_test::ExpectRootMessage(
        [] { turning::GetTurningAxisVector(3); },
        L"Unknown turning axis in qnvTurningTransformations::GetTurningAxisVector!");
}

TEST(TurningTransformations, OrientationsFramesAndTracesFollowThePoints)
{
    using Q = MATH::Quaternion<float>;
    using Frame = MATH::Frame<float>;
    const Q q = Q::FromAxisAngle(50.0f, 1, -2, 0.5f);
    const P toolPoint(0.2f, 0.4f, 1.0f);
    for (int axis = 0; axis < 3; ++axis)
    {
        SCOPED_TRACE(axis);
        const Frame frame(P(1, 2, 3), q);
        const Frame there = turning::TransformFrameToTurningSystem(frame, axis);
        EXPECT_EQ(turning::Transform_To_TurningAxisIsX_System(P(1, 2, 3), axis), there.position);
        const P placed = turning::Transform_To_TurningAxisIsX_System(Q::Rotate(q, toolPoint), axis);
        const P placedThere = Q::Rotate(there.orientation, toolPoint);
        EXPECT_NEAR(placed.x, placedThere.x, 1e-5f);
        EXPECT_NEAR(placed.y, placedThere.y, 1e-5f);
        EXPECT_NEAR(placed.z, placedThere.z, 1e-5f);
        const Frame back = turning::Transform_From_TurningAxisIsX_System(there, axis);
        EXPECT_EQ(P(1, 2, 3), back.position);
        EXPECT_NEAR(1.0f, std::fabs(back.orientation.Dot(q)), 1e-6f);

        Ardeval::qnvGeneralLinearToolTrace trace(frame, Frame(P(4, 5, 6), Q()));
        turning::Transform_To_TurningAxisIsX_System(trace, axis);
        EXPECT_EQ(there.position, trace.GetStartFrame().position);
        EXPECT_EQ(there.orientation, trace.GetStartFrame().orientation);
        turning::Transform_From_TurningAxisIsX_System(trace, axis);
        EXPECT_EQ(P(4, 5, 6), trace.GetEndFrame().position);
    }
    Ardeval::qnvGeneralLinearToolTrace trace(Frame(P(1, 2, 3), q), Frame());
    geometry_test::ExpectRootMessage(
        [&] { turning::Transform_From_TurningAxisIsX_System(trace, 5); },
        L"Unknown turning-axis in qnvTurningTransformations::Transform_From_TurningAxisIsX_System!");
    EXPECT_EQ(P(1, 2, 3), trace.GetStartFrame().position); // unchanged
    geometry_test::ExpectRootMessage(
        [&] { turning::Transform_To_TurningAxisIsX_System(q, 3); },
        L"Unknown turning-axis in qnvTurningTransformations::Transform_To_TurningAxisIsX_System!");
}
} // namespace turning_transformations_test
