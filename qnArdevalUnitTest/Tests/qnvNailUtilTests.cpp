// The arithmetic between world coordinates and the coordinates of one nail
// direction: coordinate permutations, the cycle of the three directions and
// the nail system of a direction with its origin.
#include <qnArdevalCore/collision/qnvNailSystem.h>

#include <gtest/gtest.h>

namespace Ardeval
{
using float3d = qnvNailSystem::Point;

namespace
{
const float3d unitX(1, 0, 0);
const float3d unitY(0, 1, 0);
const float3d unitZ(0, 0, 1);
const CoordinatePermutation xyz(0, 1, 2);
// Component i of the result is the input component whose index stands at place i. With (1, 2, 0),
// the unit vector (0, 1, 0) becomes (1, 0, 0), since place 0 reads component 1.
const CoordinatePermutation yzx(1, 2, 0);
const CoordinatePermutation zxy(2, 0, 1);
} // namespace

TEST(qnvNailUtilTests, CoordinatePermutationInverse)
{
    ASSERT_EQ(xyz, xyz.Inverse());
    // A cycle of three is not its own inverse: undoing (1, 2, 0) takes (2, 0, 1). Only inverting
    // twice leads back to the start.
    ASSERT_NE(yzx, yzx.Inverse());
    ASSERT_EQ(yzx, yzx.Inverse().Inverse());
    ASSERT_NE(zxy, zxy.Inverse());
    ASSERT_EQ(zxy, zxy.Inverse().Inverse());
}

TEST(qnvNailUtilTests, CoordinatePermutation)
{
    ASSERT_EQ(unitX, xyz.Transform(unitX));
    ASSERT_EQ(unitX, yzx.Transform(unitY));
    ASSERT_EQ(unitX, zxy.Transform(unitZ));
}

TEST(qnvNailUtilTests, NailDirectionAdd)
{
    ASSERT_EQ(Y_NAILS, Add(X_NAILS, 1));
    ASSERT_EQ(Z_NAILS, Add(Y_NAILS, 1));
    ASSERT_EQ(X_NAILS, Add(Z_NAILS, 1));
    // Adding one less than the number of directions is a step backwards around the cycle, done
    // without a negative offset: X goes to Z.
    ASSERT_EQ(Z_NAILS, Add(X_NAILS, NUM_NAIL_DIRS - 1));
    ASSERT_EQ(Y_NAILS, Add(Z_NAILS, NUM_NAIL_DIRS - 1));
    ASSERT_EQ(X_NAILS, Add(Y_NAILS, NUM_NAIL_DIRS - 1));
}

TEST(qnvNailUtilTests, NailDirectionPerpendicular)
{
    ASSERT_EQ(Z_NAILS, GetPerpendicularDirection(X_NAILS, Y_NAILS));
    ASSERT_EQ(X_NAILS, GetPerpendicularDirection(Y_NAILS, Z_NAILS));
    ASSERT_EQ(Y_NAILS, GetPerpendicularDirection(Z_NAILS, X_NAILS));
    // The last three lines swap the arguments of the first three, so all six ordered pairs of
    // different directions are covered and the order must not matter.
    ASSERT_EQ(Y_NAILS, GetPerpendicularDirection(X_NAILS, Z_NAILS));
    ASSERT_EQ(Z_NAILS, GetPerpendicularDirection(Y_NAILS, X_NAILS));
    ASSERT_EQ(X_NAILS, GetPerpendicularDirection(Z_NAILS, Y_NAILS));
}

TEST(qnvNailUtilTests, qnvNailSystemMilling)
{
    // Three different components, so that a swap of any two would show.
    const float3d v(1, 2, 3);
    const float origin = -2;

    // Z nails with origin 0 already run along the world's z axis, so both transforms leave the
    // point unchanged.
    const qnvNailSystem identity(Z_NAILS, 0);
    ASSERT_EQ(v, identity.TransformToNailSystem(v));
    ASSERT_EQ(v, identity.TransformToWorld(v));

    const qnvNailSystem xNails(X_NAILS, 0);
    // The coordinate along the nail becomes the z of the nail system, whichever world axis the
    // nail follows.
    ASSERT_EQ(unitZ, xNails.TransformToNailSystem(unitX));
    ASSERT_EQ(unitX, xNails.TransformToWorld(unitZ));

    const qnvNailSystem yNails(Y_NAILS, 0);
    ASSERT_EQ(unitZ, yNails.TransformToNailSystem(unitY));
    ASSERT_EQ(unitY, yNails.TransformToWorld(unitZ));

    // The origin is added along the nail on the way to the world and subtracted on the way back.
    // With -2, the nail point (0, 0, 1) lands at world (-1, 0, 0), and world (1, 0, 0) gives (0,
    // 0, 3) in the nail system.
    ASSERT_EQ(unitX + float3d(origin, 0, 0), qnvNailSystem(X_NAILS, origin).TransformToWorld(unitZ));
    ASSERT_EQ(unitZ - float3d(0, 0, origin), qnvNailSystem(X_NAILS, origin).TransformToNailSystem(unitX));
}
} // namespace Ardeval
