#include "EngineToolSettingsTest.h"
#include "EngineToolTestSupport.h"

#include <qnArdevalCore/tooltrace/qnvToolMeshUtility.h>

#include <mesh/qnSTLReader.h>
#include <mesh/qnTMesh.h>

#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace tool_mesh_utility_test
{
namespace
{
using namespace enginetooltest;
namespace mu = Ardeval::qnvToolMeshUtility;
using Ardeval::qnvTool;

// 0.01 in single precision, as the saw and the box guesses use it.
constexpr double kSingle001 = 0.009999999776482582;

double K()
{
    return mu::SagittaFactor();
}

TEST(ToolMeshUtility, SagittaFactorIsOneMinusCosineOfFiveDegrees)
{
    EXPECT_NEAR(K(), 1.0 - std::cos(5.0 * 3.14159265358979323846 / 180.0), 1e-7);
}

TEST(ToolMeshUtility, ToleranceGuessFromSolids)
{
    struct Case
    {
        const char* name;
        std::function<double()> guess;
        double expected;
    };
    const Case cases[] = {
        {"revolved, half height wins", [] { return mu::GuessMeshToleranceFromSolid(Cylinder(10, 0, 4)); },
         K() * 2},
        {"revolved, radius wins", [] { return mu::GuessMeshToleranceFromSolid(Cylinder(3, 0, 10)); },
         K() * 3},
        {"revolved, a tie takes half the height",
         [] { return mu::GuessMeshToleranceFromSolid(Cylinder(5, 0, 10)); }, K() * 5},
        {"revolved, empty profile",
         [] { return mu::GuessMeshToleranceFromSolid(cadcam::qnRevolvedSolidDefinition<double>(kMm)); }, 0.0},
        {"wire",
         []
         { return mu::GuessMeshToleranceFromSolid(cadcam::qnWireSolidDefinition<double>(0.25, 50, kMm, 0)); },
         K() * 0.125},
        {"empty mesh",
         [] { return mu::GuessMeshToleranceFromSolid(cadcam::qnMeshSolidDefinition<double>(kMm)); }, 0.0},
        {"mesh box 3 x 4 x 12",
         [] {
             return mu::GuessMeshToleranceFromSolid(
                 cadcam::qnMeshSolidDefinition<double>(BoxMeshOf(3, 4, 12)));
         },
         kSingle001 * 13.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.guess(), c.expected);
    }
}

TEST(ToolMeshUtility, ToleranceGuessFromToolElements)
{
    const ToolPointer generic(MakeGeneric(2, 1, 1, 1));
    // Both flute and shaft use the first cutting part: radius 1, height 10.
    EXPECT_DOUBLE_EQ(mu::GuessMeshToleranceFromToolElement(*generic, 1), K() * 1);
    EXPECT_DOUBLE_EQ(mu::GuessMeshToleranceFromToolElement(*generic, 2), K() * 1);
    EXPECT_EQ(ErrorText([&] { mu::GuessMeshToleranceFromToolElement(*generic, 3); }),
              "GetArbor's result is undefined for a GenericTool.");
    EXPECT_EQ(ErrorText([&] { mu::GuessMeshToleranceFromToolElement(*generic, 4); }),
              "GetHolder's result is undefined for a GenericTool.");

    EXPECT_EQ(mu::GuessMeshToleranceFromToolElement(cadcam::qnChainSawTool(), 1), kSingle001);

    const cadcam::qnWireTool wire(0.25f, 50.0f, kMm, true);
    EXPECT_FLOAT_EQ(static_cast<float>(mu::GuessMeshToleranceFromToolElement(wire, 1)),
                    static_cast<float>(K()) * 0.125f);

    const cadcam::qnTriangleTurningTool insert;
    EXPECT_DOUBLE_EQ(mu::GuessMeshToleranceFromToolElement(insert, 1),
                     K() * std::fabs(insert.GetCornerRadius()));
    const ToolPointer extruded = GenericExtruded();
    const auto& cutting = static_cast<const cadcam::qnGenericExtrudedTool&>(*extruded).GetCuttingPart();
    EXPECT_DOUBLE_EQ(mu::GuessMeshToleranceFromToolElement(*extruded, 1),
                     mu::GuessMeshToleranceFromSolid(cutting.GetSolidDefinition()));

    // End mill D10, flute 20: the flute profile is 5 wide and 20 high.
    const ToolPointer mill = EndMill();
    EXPECT_NEAR(mu::GuessMeshToleranceFromToolElement(*mill, 1), K() * 5, 1e-12);
    // Its arbor and holder: the cylinders' own guesses.
    EXPECT_DOUBLE_EQ(mu::GuessMeshToleranceFromToolElement(*mill, 3),
                     mu::GuessMeshToleranceFromSolid(mill->GetArbor().GetSolidDefinition()));
    EXPECT_DOUBLE_EQ(mu::GuessMeshToleranceFromToolElement(*mill, 4), K() * 20);

    EXPECT_EQ(ErrorText([&] { mu::GuessMeshToleranceFromToolElement(*mill, 0); }),
              "Unknown tool-element-type in GuessMeshToleranceFromToolElement!");
    EXPECT_NE(ErrorText([] { mu::GuessMeshToleranceFromToolElement(cadcam::qnOpticDiamondTool(), 1); }), "");
    EXPECT_EQ(ErrorText([] { mu::GuessMeshToleranceFromToolElement(AbstractTool(), 2); }),
              "Unknown tool type in qnvMoveIntersection::CreateToolElementMesh!");
}

TEST(ToolMeshUtility, ToolMeshOfOneElementType)
{
    bool fromGeometry = false;
    EXPECT_EQ(ErrorText([&] { mu::CreateMeshForTool(5, 0, *EndMill(), 0.01, 0, fromGeometry); }),
              "Unknown tool-element-type in qnvToolMeshUtility::CreateMeshForTool()!");
    const ToolPointer mill = EndMill();
    const auto flute = mu::CreateMeshForTool(1, 0, *mill, 0.01, 0, fromGeometry);
    ASSERT_GT(flute->GetNumberOfTriangles(), 0u);
    const auto& box = flute->GetBoundingBox();
    EXPECT_NEAR(box.max.x, 5.0, 1e-6);
    EXPECT_NEAR(box.min.z, 0.0, 1e-6);
    EXPECT_NEAR(box.max.z, 20.0, 1e-6);
    // A negative offset shrinks the part, a positive one grows it.
    EXPECT_NEAR(mu::CreateMeshForTool(1, 0, *mill, 0.01, -0.5, fromGeometry)->GetBoundingBox().max.x, 4.5,
                1e-6);
    EXPECT_NEAR(mu::CreateMeshForTool(1, 0, *mill, 0.01, 0.5, fromGeometry)->GetBoundingBox().max.x, 5.5,
                1e-6);
}

TEST(ToolMeshUtility, ElementMeshIsPlacedBySolidMatrix)
{
    const qnvTool tool(MakeGeneric(1, 1, 0, 0), 0, 20);
    bool fromGeometry = false;
    const auto shaft = mu::CreateMeshForToolElement(tool.GetElements()[1], 0.01, 0.0, fromGeometry);
    EXPECT_TRUE(fromGeometry);
    const auto& box = shaft->GetBoundingBox();
    EXPECT_NEAR(box.min.z, 10.0, 1e-9);
    EXPECT_NEAR(box.max.z, 20.0, 1e-9);
    EXPECT_NEAR(box.max.x, 2.0, 1e-9);
    const auto asFloat = mu::CreateMeshForToolElement(tool.GetElements()[1], 0.01f, 0.0f, fromGeometry);
    EXPECT_EQ(asFloat->GetNumberOfTriangles(), shaft->GetNumberOfTriangles());
    EXPECT_NEAR(asFloat->GetBoundingBox().max.z, 20.0f, 1e-5f);
}

TEST(ToolMeshUtility, ElementOfEmptySolidGivesEmptyMeshInItsUnits)
{
    PartsList cutting;
    cutting.emplace_back(
        PartOf<cadcam::qnCuttingPartDefinition<double>>(cadcam::qnRevolvedSolidDefinition<double>(kInch)),
        Translation(0, 0, 0));
    const qnvTool tool(GenericPointer(new cadcam::qnGenericTool({}, {}, {}, cutting, kInch)), 0, 20);
    bool fromGeometry = false;
    const auto mesh = mu::CreateMeshForToolElement(tool.GetElements()[0], 0.01f, 0.0f, fromGeometry);
    EXPECT_EQ(mesh->GetNumberOfTriangles(), 0u);
    EXPECT_EQ(mesh->GetUnits(), kInch);
}

TEST(ToolMeshUtility, MeshSolidIsTakenOverWithoutOffset)
{
    PartsList cutting;
    cutting.emplace_back(PartOf<cadcam::qnCuttingPartDefinition<double>>(
                             cadcam::qnMeshSolidDefinition<double>(BoxMeshOf(1, 2, 3))),
                         Translation(0, 0, 5));
    const qnvTool tool(GenericPointer(new cadcam::qnGenericTool({}, {}, {}, cutting, kMm)), 0, 20);
    bool fromGeometry = true;
    const auto mesh = mu::CreateMeshForToolElement(tool.GetElements()[0], 0.01, 0.5, fromGeometry);
    EXPECT_FALSE(fromGeometry);
    EXPECT_EQ(mesh->GetNumberOfTriangles(), 2u);
    EXPECT_DOUBLE_EQ(mesh->GetBoundingBox().max.z, 8.0);
}

TEST_F(EngineToolSettingsTest, MeshDumpIsOffByDefault)
{
    const std::string folder = UseSettings("");
    const qnvTool tool(MakeGeneric(1, 0, 0, 0), 0, 20);
    bool fromGeometry = false;
    mu::CreateMeshForToolElement(tool.GetElements()[0], 0.01f, 0.0f, fromGeometry);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(EngineToolSettingsTest, MeshDumpWritesBinaryStlNamedByElement)
{
    const std::string folder = UseSettings("ExportMeshTools=1\n");
    const qnvTool tool(MakeGeneric(1, 0, 1, 0), 4, 20);
    bool fromGeometry = false;
    const auto mesh = mu::CreateMeshForToolElement(tool.GetElements()[1], 0.01f, 0.0f, fromGeometry);
    const std::string name = folder + "id_4-1_elem_3_tol_0.010000_offset_0.000000.stl";
    ASSERT_TRUE(std::filesystem::exists(name));
    cadcam::qnTMesh<float> back(kMm);
    cadcam::STLHeaderColor color;
    cadcam::ReadMeshFromSTLFile(qnFileName(misc::qnstring(name)), back, color, true, false);
    EXPECT_EQ(back.GetNumberOfTriangles(), mesh->GetNumberOfTriangles());
    EXPECT_EQ(std::filesystem::file_size(name), 84u + 50u * mesh->GetNumberOfTriangles());
}
} // namespace
} // namespace tool_mesh_utility_test
