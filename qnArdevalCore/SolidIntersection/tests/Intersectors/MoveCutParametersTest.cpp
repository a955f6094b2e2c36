/*
 * Checks how the settings of a move travel from the base parameters to those of a single pass. A
 * freshly built base must hold neutral move details; SetMoveDetails then replaces them, and the
 * pass built from that base must show the new values next to its own flags and offset. The order
 * matters: the defaults are checked before the details are set, and the pass is built last.
 */
#include "SolidIntersection/Intersectors/qnvMoveCutParameters.h"

#include <gtest/gtest.h>

namespace move_cut_parameters_test
{
using namespace Ardeval;

TEST(MoveCutParameters, BaseDefaultsDetailsAndPassCopy)
{
    // Only the address is compared later, so any object will do as the solid.
    int solid = 0;
    qnvMoveCutParametersBase base(nullptr, nullptr, &solid, nullptr, true, 0.01f, 0.2f, 1e-6f, 0.05f,
                                  nullptr);
    EXPECT_EQ(base.stampInfo.move, -1);
    EXPECT_EQ(base.stampInfo.code, 1);
    EXPECT_FALSE(base.stampInfo.flagA || base.stampInfo.flagB);
    EXPECT_EQ(base.interleaving, FieldInterleaving(1, 0));
    EXPECT_FALSE(base.simulateHoles || base.behaviourFlag || base.debugMoveIntersection);
    EXPECT_EQ(base.vectorB[2], 0.0f);

    MoveStampInfo stamp;
    stamp.move = 12;
    stamp.code = 3;
    stamp.flagB = true;
    // All nine components differ, so a mix-up of vectors or of components would show in the checks
    // below.
    const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[3] = {7, 8, 9};
    base.SetMoveDetails(true, true, stamp, FieldInterleaving(4, 3), true, true, a, 0.5f, 0.75f, true, b, c,
                        true, true, true);

    const qnvMoveCutParameters pass(base, true, false, true, true, -0.25f, nullptr, true, false);
    EXPECT_EQ(pass.solid, &solid);
    EXPECT_TRUE(pass.behaviourCuts);
    EXPECT_EQ(pass.cuttingTolerance, 0.01f);
    EXPECT_EQ(pass.stampStep, 0.2f);
    EXPECT_EQ(pass.collisionTolerance, 0.05f);
    EXPECT_EQ(pass.stampInfo.move, 12);
    EXPECT_EQ(pass.stampInfo.code, 3);
    EXPECT_TRUE(pass.stampInfo.flagB);
    EXPECT_EQ(pass.interleaving, FieldInterleaving(4, 3));
    EXPECT_EQ(pass.vectorA[2], 3.0f);
    EXPECT_EQ(pass.vectorB[0], 4.0f);
    EXPECT_EQ(pass.vectorC[1], 8.0f);
    EXPECT_EQ(pass.valueB, 0.75f);
    EXPECT_TRUE(pass.singleFlag && pass.useTurningNailGroups && pass.useTurningToolOctree);
    EXPECT_TRUE(pass.cutting && pass.checkOnly && pass.forceSharedBuffer && pass.passFlagA);
    EXPECT_FALSE(pass.additive || pass.passFlagB);
    EXPECT_EQ(pass.offset, -0.25f);
}
} // namespace move_cut_parameters_test
