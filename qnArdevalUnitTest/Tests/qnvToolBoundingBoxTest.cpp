// The box that the additional tool data keep for a tool's first flute has
// the extents of the mesh the tool mesh utility makes of that flute, for
// every construction kind of tool over revolved, extruded and mesh solids.
#include <qnvToolTestBuilders.h>

#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMeshUtility.h>

#include <mesh/qnTMesh.h>
#include <tools/qnGenericTool.h>
#include <tools/qnToolTypeInfo.h>

#include <gtest/gtest.h>

#include <cmath>

namespace Ardeval
{
class ToolBoundingBoxTest : public testing::TestWithParam<misc::qnAutoPointer<cadcam::qnTool>>
{
};

TEST_P(ToolBoundingBoxTest, ToolBoxVersusMeshBox)
{
    const misc::qnAutoPointer<cadcam::qnTool> tool = GetParam();
    if (!tool)
        return;
    const cadcam::qnToolTypeInfo typeInfo(*tool);
    const int family = typeInfo.GetToolFamily();
    const misc::qnAutoPointer<cadcam::qnTool> generic(qnGenericToolHelper::ConvertToGenericTool(*tool, 0));
    const misc::qnAutoPointer<qnvTool> engineTool(new qnvTool(generic, 0, family));
    qnvAdditionalToolData toolData;
    toolData.PrecomputeNewTool(*engineTool);

    const cadcam::qn3dBoundingBox<float> elementBox =
        toolData.GetToolElementData(engineTool->GetElements()[0].GetElementId()).box;
    const float tolerance = elementBox.GetDiagonalLength() * 0.001f;
    bool fromGeometry = false;
    const qnvToolMeshUtility::FloatMeshPointer mesh = qnvToolMeshUtility::CreateMeshForToolElement(
        engineTool->GetFluteElements()[0], tolerance, 0.0f, fromGeometry);
    const cadcam::qn3dBoundingBox<float> meshBox = mesh->GetBoundingBox();

    bool inTolerance = true;
    for (const int axis : {1, 0, 2})
    {
        elementBox.CheckInitialized();
        meshBox.CheckInitialized();
        const float d = std::fabs((elementBox.max[axis] - elementBox.min[axis]) -
                                  (meshBox.max[axis] - meshBox.min[axis]));
        inTolerance = inTolerance && d <= tolerance + 1e-6f;
    }
    ASSERT_EQ(true, inTolerance);
}

INSTANTIATE_TEST_SUITE_P(ToolBoundingBoxTests, ToolBoundingBoxTest,
                         testing::ValuesIn(CreateToolsForBoundingBoxTests(10)));
} // namespace Ardeval
