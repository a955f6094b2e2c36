#include <qnArdevalCore/turning/qnvTurningTransformations.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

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
