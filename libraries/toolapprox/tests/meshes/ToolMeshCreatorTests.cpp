// The family dispatcher: every family's creator for an empty selection, the
// creator kept across a failing visit, the offset flag without a creator and
// the refusals of the abstract tool and of meshing before a visit.
#include "MeshTestSupport.h"
#include "ToolCases.h"

#include <toolapprox/qnToolMeshCreator.h>

#include <tools/qnToolPartBuilders.h>

namespace tool_mesh_creator_tests
{
namespace
{
using namespace approxtest;
using namespace meshtest;
using Dispatcher = cadcam::qnToolMeshCreator<double>;

// One tool of every family, in inches.
std::vector<std::pair<std::string, ToolPointer>> InchTools()
{
    // The holder points are in inches like every tool in this list. A creator that fell back to
    // other units would thus be noticed by the units check in the first test.
    const P2 holderPoints[] = {{0.2, 0.0}, {1.0, 0.0}, {1.0, 1.0}};
    cadcam::qnHolderDefinition<double> sawHolder(kInch);
    cadcam::MakeHolderFromPoints(sawHolder, holderPoints, 3, kInch);
    std::vector<std::pair<std::string, ToolPointer>> tools;
    tools.emplace_back("end mill", Own(new cadcam::qnEndMill(0.5, CylinderHolder(2, 2, kInch), 2, 1,
                                                             CylinderArbor(0.5, 2, kInch), kInch)));
    tools.emplace_back("wire", Own(new cadcam::qnWireTool(0.25f, 2.0f, kInch, true)));
    tools.emplace_back(
        "chain saw", Own(new cadcam::qnChainSawTool(sawHolder, 0.8, 0, 1, 4.0, 0.2, 20.0, 12.0, 3.2, kInch)));
    tools.emplace_back("generic extruded tool",
                       Own(new cadcam::qnGenericExtrudedTool(cadcam::qnCuttingPartDefinition<double>(kInch),
                                                             CylinderArbor(0.5, 2, kInch),
                                                             CylinderHolder(2, 2, kInch), kInch)));
    tools.emplace_back("generic tool",
                       Own(new cadcam::qnGenericTool(
                           cadcam::qnGenericTool::PartsList{}, cadcam::qnGenericTool::PartsList{},
                           cadcam::qnGenericTool::PartsList{}, cadcam::qnGenericTool::PartsList{}, kInch)));
    tools.emplace_back("optic diamond tool",
                       Own(new cadcam::qnOpticDiamondTool(cadcam::qnHolderDefinition<double>(kInch),
                                                          cadcam::qnArborDefinition<double>(kInch), 0.02, 60,
                                                          0, 25, -15, 0, 0.16, 0.08, 0.04, kInch)));
    return tools;
}

TEST(ToolMeshCreator, EmptySelectionGivesAnEmptyMeshInTheToolsUnits)
{
    for (const auto& named : InchTools())
    {
        SCOPED_TRACE(named.first);
        // A new dispatcher for each tool, so that a creator left from the previous family can't
        // stand in for one that was not made.
        Dispatcher dispatcher(1e-3, 0.0, 0, 0.0);
        named.second->AcceptBranchVisitor(dispatcher);
        // Has to stop the test here, since CreateMesh without a creator throws.
        ASSERT_TRUE(dispatcher.GetCreator());
        const Dispatcher::MeshPointer mesh = dispatcher.CreateMesh(false);
        EXPECT_EQ(mesh->GetNumberOfTriangles(), 0u);
        // With no triangles to look at, the units are what shows that the empty mesh was made for
        // this tool.
        EXPECT_EQ(mesh->GetUnits(), kInch);
    }
}

TEST(ToolMeshCreator, OffsetFlagAndRefusals)
{
    Dispatcher dispatcher(1e-3, 0.0, 1, 0.0);
    // Without a creator the dispatcher answers true by itself; after the visit below it reports
    // the creator's own false. The order of these checks therefore matters.
    EXPECT_TRUE(dispatcher.IsOffsetApplied());
    EXPECT_EQ(ErrorMessage([&] { dispatcher.CreateMesh(false); }), L"Accessing QN_NULL pointer");
    EXPECT_EQ(ErrorMessage([&] { AbstractTool().AcceptBranchVisitor(dispatcher); }),
              L"Abstract class passed in ToolMeshCreator");
    // The refused visit must leave the dispatcher as empty as it was.
    EXPECT_FALSE(dispatcher.GetCreator());

    // A revolved tool without mesh parts reports the flag false.
    const cadcam::qnEndMill mill;
    mill.AcceptBranchVisitor(dispatcher);
    // Keeps a handle on the current creator, so that its identity can be compared after the
    // failing visit.
    const Dispatcher::CreatorPointer held = dispatcher.GetCreator();
    ASSERT_TRUE(held);
    EXPECT_FALSE(dispatcher.IsOffsetApplied());

    // A failing visit keeps the creator held before.
    EXPECT_EQ(ErrorMessage([&] { cadcam::qnGenericSawingTool().AcceptBranchVisitor(dispatcher); }),
              L"qnSawingToolMeshCreator: Not implemented!");
    // Compares addresses, as a non-null test would also pass if the failing visit had replaced the
    // creator with another.
    EXPECT_EQ(dispatcher.GetCreator().Get(), held.Get());
    // The kept creator must also still work: mask 1 gives the end mill's cutting part after the
    // saw was refused.
    EXPECT_GT(dispatcher.CreateMesh(false)->GetNumberOfTriangles(), 0u);
}
} // namespace
} // namespace tool_mesh_creator_tests
