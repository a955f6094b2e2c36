// Two switches of the five-axis stamping seen from the stock mesh: the
// correction of the stamps for the tool's turn, and where the cutting
// tolerance applies on a move whose axis turns. Every mesh comes from an
// engine of its own that cuts one diagonal move through a small cube.
#include <ArdevalTesting/ArdevalTestHelpers.h>

#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <qnArdevalMath/Quaternion.h>

#include <mesh/qnTMesh.h>

#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using MeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<float>>;
using ToolPointer = misc::qnAutoPointer<cadcam::qnTool>;

// The tool enters at the top of the -X side lying along +X and leaves at the
// bottom of the +X side standing upright, through the middle in Y.
void CutDiagonal5AxisMove(qnvEngine& engine)
{
    Point min, max;
    engine.GetWorkpieceBoundingBox(min, max);
    const float m = (min.y + max.y) * 0.5f;
    const MATH::Frame<float> start(Point(min.x, m, max.z),
                                   MATH::QuaternionFromDirectionAndSpin(Point(1, 0, 0), 0.0f));
    const MATH::Frame<float> end(Point(max.x, m, min.z),
                                 MATH::QuaternionFromDirectionAndSpin(Point(0, 0, 1), 0.0f));
    engine.Cut(start, end);
}

void DisableParallelTriangulation(qnvEngine& engine)
{
    ArdevalUtil::qnvExperimentalSettings settings;
    engine.GetExperimentalSettings(settings);
    settings.m_disableParallelTriangulation = true;
    engine.SetExperimentalSettings(settings);
}

void SetCubeAndTool(qnvEngine& engine, const ToolPointer& tool)
{
    ArdevalTesting::SetCubeStock(engine, 10.0f, 50);
    engine.SetTool(tool, 0);
}

MeshPointer CutAndGetMesh(const ToolPointer& tool, bool correctStamping)
{
    qnvEngine engine;
    DisableParallelTriangulation(engine);
    if (correctStamping)
    {
        ArdevalUtil::qnvExperimentalSettings settings;
        engine.GetExperimentalSettings(settings);
        settings.m_correctStampingRotation = true;
        engine.SetExperimentalSettings(settings);
    }
    SetCubeAndTool(engine, tool);
    CutDiagonal5AxisMove(engine);
    MeshPointer mesh;
    engine.GetMesh(mesh, misc::qnstring(), 0.0f);
    return mesh;
}

MeshPointer CutWithToleranceModeAndGetMesh(const ToolPointer& tool, std::int32_t mode, float cuttingTolerance)
{
    qnvEngine engine;
    DisableParallelTriangulation(engine);
    SetCubeAndTool(engine, tool);
    ArdevalUtil::qnvToolBehavior behavior;
    engine.GetToolbehavior(behavior, true);
    behavior.FiveAxisToleranceMode = mode;
    engine.SetToolbehavior(behavior, true);
    engine.SetCuttingTolerance(cuttingTolerance);
    CutDiagonal5AxisMove(engine);
    MeshPointer mesh;
    engine.GetMesh(mesh, misc::qnstring(), 0.0f);
    return mesh;
}
} // namespace

TEST(SolidIntersectors, CorrectStampingAPIFlagChangesCylinder)
{
    const ToolPointer tool = ArdevalTesting::MakeEndMill(10.0f, 10.0f);
    const MeshPointer meshWithCorrection = CutAndGetMesh(tool, true);
    const MeshPointer meshWithCorrectionCheck = CutAndGetMesh(tool, true);
    const MeshPointer meshWithout = CutAndGetMesh(tool, false);

    EXPECT_EQ(meshWithCorrection->GetPoints(), meshWithCorrectionCheck->GetPoints());
    EXPECT_NE(meshWithCorrection->GetPoints(), meshWithout->GetPoints());
}

TEST(SolidIntersectors, CorrectStampingAPIFlagDoesNotChangeSphere)
{
    const ToolPointer tool = ArdevalTesting::MakeBallMill(10.0f, 10.0f);
    const MeshPointer meshWithCorrection = CutAndGetMesh(tool, true);
    const MeshPointer meshWithout = CutAndGetMesh(tool, false);

    EXPECT_EQ(meshWithCorrection->GetPoints(), meshWithout->GetPoints());
}

TEST(SolidIntersectors, FiveAxisCuttingToleranceModeChangesBehavior)
{
    const ToolPointer tool = ArdevalTesting::MakeEndMill(10.0f, 10.0f);
    const MeshPointer meshWithOnlyTipTolerance = CutWithToleranceModeAndGetMesh(tool, 1, 0.0f);
    const MeshPointer meshWithFullToolTolerance = CutWithToleranceModeAndGetMesh(tool, 2, 0.0f);
    const MeshPointer meshWithFullToolTolerance2 = CutWithToleranceModeAndGetMesh(tool, 2, 0.1f);

    EXPECT_NE(meshWithFullToolTolerance->GetPoints(), meshWithOnlyTipTolerance->GetPoints());
    EXPECT_NE(meshWithFullToolTolerance->GetPoints(), meshWithFullToolTolerance2->GetPoints());
}
} // namespace Ardeval
