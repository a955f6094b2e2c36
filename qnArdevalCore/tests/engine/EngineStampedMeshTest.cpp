// The stock mesh after one diagonal five-axis move through a 10 mm cube, the
// tool's axis turning from +X to +Z, under the stamping switches of the
// public interface (the rotation correction of the simulation options for an
// end mill and a ball mill, the full-tool tolerance mode): welded by exact
// positions it is closed and consistently wound (every edge met as often in
// one direction as in the other; where two parts of the stock touch along an
// edge, four faces meet there), its volume by the divergence theorem lies
// above 0 and below the cube's and is the stock volume within 1 %. The
// correction reaches the intersectors: a cylinder's mesh changes, a ball's
// does not.
#include "Oracles/MeshSolidOracle.h"

#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <qnArdevalMath/Quaternion.h>

#include <mesh/qnTMesh.h>
#include <tools/qnTypedRevolvedTools.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

namespace engine_stamped_mesh_test
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using MeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<float>>;
constexpr measures::qnUnitsFactory::Units kMm = measures::qnUnitsFactory::Millimeters;

struct Switches
{
    // Null: the cube stays uncut.
    const char* name;
    bool ball;
    bool correct;
    // 0 keeps the tool's behaviour and the engine's tolerance.
    std::int32_t toleranceMode;
    float tolerance;
};

misc::qnAutoPointer<cadcam::qnTool> Tool(bool ball)
{
    const cadcam::qnHolderDefinition<double> holder(kMm);
    const cadcam::qnArborDefinition<double> arbor(kMm);
    if (ball)
        return misc::qnAutoPointer<cadcam::qnTool>(
            new cadcam::qnSpherMill(10.0, holder, 10.0, 10.0, arbor, kMm));
    return misc::qnAutoPointer<cadcam::qnTool>(new cadcam::qnEndMill(10.0, holder, 10.0, 10.0, arbor, kMm));
}

struct Cut
{
    MeshPointer mesh;
    float volume = 0.0f;
};

Cut CutDiagonally(const Switches& s)
{
    Ardeval::qnvEngine engine;
    ArdevalUtil::qnvExperimentalSettings settings;
    engine.GetExperimentalSettings(settings);
    settings.m_disableParallelTriangulation = true;
    settings.m_correctStampingRotation = s.correct;
    engine.SetExperimentalSettings(settings);
    engine.SetPrecision(0.2f);
    engine.ForceDataModel(3);
    engine.SetStockCube(Point(-5, -5, -5), Point(5, 5, 5), Point(0, 0, 0), Point(0, 0, 0));
    engine.SetTool(Tool(s.ball), 0);
    if (s.toleranceMode != 0)
    {
        ArdevalUtil::qnvToolBehavior behavior;
        engine.GetToolbehavior(behavior, true);
        behavior.FiveAxisToleranceMode = s.toleranceMode;
        engine.SetToolbehavior(behavior, true);
        engine.SetCuttingTolerance(s.tolerance);
    }
    if (s.name != nullptr)
    {
        Point min, max;
        engine.GetWorkpieceBoundingBox(min, max);
        const float m = (min.y + max.y) * 0.5f;
        const auto along = [](float x, float y, float z)
        { return MATH::QuaternionFromDirectionAndSpin(Point(x, y, z), 0.0f); };
        engine.Cut(MATH::Frame<float>(Point(min.x, m, max.z), along(1, 0, 0)),
                   MATH::Frame<float>(Point(max.x, m, min.z), along(0, 0, 1)));
    }
    Cut cut;
    engine.GetMesh(cut.mesh, misc::qnstring(), 0.0f);
    cut.volume = engine.GetCurrentStockVolume();
    return cut;
}

// The full-tool tolerance mode with a cutting tolerance of 0 takes the mesh
// road some 45 s for this move; 0.1 stands for the mode.
const Switches kSwitches[] = {
    {"end mill", false, false, 0, 0.0f},
    {"end mill, corrected", false, true, 0, 0.0f},
    {"ball mill", true, false, 0, 0.0f},
    {"ball mill, corrected", true, true, 0, 0.0f},
    {"end mill, tip tolerance 0", false, false, 1, 0.0f},
    {"end mill, full-tool tolerance 0.1", false, false, 2, 0.1f},
};
} // namespace

TEST(EngineStampedMesh, EverySwitchGivesAClosedMeshOfTheStockVolume)
{
    Switches uncut = kSwitches[0];
    uncut.name = nullptr;
    const Cut whole = CutDiagonally(uncut);
    ASSERT_FALSE(whole.mesh.IsNull());
    ASSERT_TRUE(oracle::IsClosedWithSharedEdges(*whole.mesh));
    const double wholeVolume = oracle::SignedVolume(*whole.mesh);
    ASSERT_NEAR(wholeVolume, 1000.0, 1e-3);
    ASSERT_NEAR(1000.0, whole.volume, 1e-3);
    for (const Switches& s : kSwitches)
    {
        SCOPED_TRACE(s.name);
        const Cut cut = CutDiagonally(s);
        ASSERT_FALSE(cut.mesh.IsNull());
        EXPECT_TRUE(oracle::IsClosedWithSharedEdges(*cut.mesh));
        const double volume = oracle::SignedVolume(*cut.mesh);
        EXPECT_GT(volume, 0.0);
        EXPECT_LT(volume, 990.0);
        EXPECT_NEAR(volume, cut.volume, 0.01 * cut.volume);
    }
}

TEST(EngineStampedMesh, CorrectionChangesACylinderAndLeavesABall)
{
    const Cut cylinder = CutDiagonally(kSwitches[0]), corrected = CutDiagonally(kSwitches[1]);
    const Cut ball = CutDiagonally(kSwitches[2]), correctedBall = CutDiagonally(kSwitches[3]);
    ASSERT_FALSE(cylinder.mesh.IsNull() || corrected.mesh.IsNull() || ball.mesh.IsNull() ||
                 correctedBall.mesh.IsNull());
    EXPECT_NE(cylinder.mesh->GetPoints(), corrected.mesh->GetPoints());
    EXPECT_NE(cylinder.volume, corrected.volume);
    EXPECT_EQ(ball.mesh->GetPoints(), correctedBall.mesh->GetPoints());
    EXPECT_EQ(ball.volume, correctedBall.volume);
}
} // namespace engine_stamped_mesh_test
