// Extruded tool meshes: a generic extruded tool with parts along every axis
// and the nine turning inserts, against prisms built here from the parts'
// planar contours; typed inserts against their converted generic tools; the
// selection, the offset flag and the refusal of other kinds.
#include "MeshTestSupport.h"
#include "ToolCases.h"

#include <toolapprox/qnExtrudedToolMeshCreator.h>
#include <toolapprox/qnToolMeshCreator.h>

#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnToolMeshHelpers.h>
#include <tools/qnTypedToGenericExtrudedConverter.h>

namespace extruded_tool_mesh_tests
{
namespace
{
using namespace approxtest;
using namespace meshtest;

// Builds extruded tools, meshes selected parts of them and compares the triangles with prisms
// taken from the same solids. Extruded turns a planar contour into a solid, MakeGenericExtruded
// joins three of these into a tool, and ExtrudedTools sets the turning inserts beside it. MeshOf
// sends a tool through the mesh creator with a part mask: bit 1 is the cutting part, 2 the shaft,
// 4 the arbor and 8 the holder. Expected values come from the generic tool returned by
// ConvertToGenericExtrudedTool, so a typed insert is judged by its converted solids.
cadcam::qnExtrudedSolidDefinition<double> Extruded(const Contour& contour, const P3& normal, double start,
                                                   const P3& extrusion)
{
    // The offset moves the contour plane along the normal, and the extrusion is given in the
    // contour's own frame, where z is the normal. With normal (0, 1, 0), start -1 and extrusion
    // (0, 0, 3) the solid runs from y = -1 to y = 2.
    cadcam::qnPlanarProfile profile;
    profile.contours.push_back(contour);
    profile.offset = start;
    profile.normal = cadcam::qn3dPoint<double>(normal);
    return cadcam::qnExtrudedSolidDefinition<double>(profile, cadcam::qn3dPoint<double>(extrusion), kMm);
}

// A rounded cutting body along y, an arbor along x and a holder along z.
cadcam::qnGenericExtrudedTool MakeGenericExtruded()
{
    // Each piece must begin where the one before ended, and the last must return to (0, 0). The
    // arc about (4, 4) with radius 2 leads from (6, 4) to (4, 6). The area is 36 - (4 - pi), about
    // 35.14, so a length of 3 gives a volume of about 105.4.
    Contour rounded = LinesThrough({{0, 0}, {6, 0}, {6, 4}});
    rounded.AddGeometry(Arc(P2(4, 4), 2, 0, 90));
    rounded.AddGeometry(Line(P2(4, 6), P2(0, 6)));
    rounded.AddGeometry(Line(P2(0, 6), P2(0, 0)));
    const cadcam::qnCuttingPartDefinition<double> cutting(Extruded(rounded, P3(0, 1, 0), -1, P3(0, 0, 3)));
    const cadcam::qnArborDefinition<double> arbor(
        Extruded(LinesThrough({{0, 8}, {3, 8}, {3, 11}, {0, 11}, {0, 8}}), P3(1, 0, 0), 1, P3(0, 0, 5)));
    // The negative length extrudes against the normal, from z = 4 down to z = -2. The mesh must
    // still face outwards, because the signed volume is required to be positive for the holder
    // alone too.
    const cadcam::qnHolderDefinition<double> holder(Extruded(
        LinesThrough({{-2, 10}, {8, 10}, {8, 14}, {-2, 14}, {-2, 10}}), P3(0, 0, 1), 4, P3(0, 0, -6)));
    return cadcam::qnGenericExtrudedTool(cutting, arbor, holder, kMm);
}

std::vector<std::pair<std::string, ToolPointer>> ExtrudedTools()
{
    std::vector<std::pair<std::string, ToolPointer>> tools;
    tools.emplace_back("generic extruded tool",
                       Own(new cadcam::qnGenericExtrudedTool(MakeGenericExtruded())));
// The kinds come from a list macro, so a kind added there is tested here without further edits.
// The stringized name ends up in the failure trace.
#define QN_TURNING_CASE(Tool) tools.emplace_back(#Tool, Own(new cadcam::Tool()));
    QN_TURNING_TOOL_KINDS(QN_TURNING_CASE)
#undef QN_TURNING_CASE
    return tools;
}

misc::qnAutoPointer<Mesh> MeshOf(const cadcam::qnTool& tool, double tolerance, double offset, int mask)
{
    cadcam::qnToolMeshCreator<double> creator(tolerance, offset, mask, 0.0);
    // The visit must come before CreateMesh, since it is what hands the tool to the creator.
    tool.AcceptBranchVisitor(creator);
    return creator.CreateMesh(false);
}

bool HasTriangles(const cadcam::qnToolPartDefinition<double>& part)
{
    // The pointer form of dynamic_cast yields null for another kind of solid instead of throwing,
    // so such a part is simply expected to add no triangles.
    return dynamic_cast<const cadcam::qnExtrudedSolidDefinition<double>*>(&part.GetSolidDefinition()) !=
           nullptr;
}

TEST(ExtrudedToolMesh, EveryToolAndMaskAgainstItsPrisms)
{
    for (const auto& named : ExtrudedTools())
    {
        const cadcam::qnTool& tool = *named.second;
        const misc::qnAutoPointer<cadcam::qnGenericExtrudedTool> generic =
            cadcam::ConvertToGenericExtrudedTool(tool);
        for (const double tolerance : {1e-2, 1e-3})
            for (const double offset : {0.0, 0.05})
                for (int mask = 1; mask < 16; ++mask)
                {
                    SCOPED_TRACE(named.first + ", tolerance " + std::to_string(tolerance) + ", offset " +
                                 std::to_string(offset) + ", mask " + std::to_string(mask));
                    std::vector<Prism> prisms;
                    // Bit 2 has no counterpart in these three checks, so mask 2 leaves the list
                    // empty and mask 3 expects the same prisms as mask 1.
                    if ((mask & 1) != 0 && HasTriangles(generic->GetCuttingPart()))
                        prisms.push_back(PrismOf(generic->GetCuttingPart().GetSolidDefinition()));
                    if ((mask & 4) != 0 && HasTriangles(generic->GetArbor()))
                        prisms.push_back(PrismOf(generic->GetArbor().GetSolidDefinition()));
                    if ((mask & 8) != 0 && HasTriangles(generic->GetHolder()))
                        prisms.push_back(PrismOf(generic->GetHolder().GetSolidDefinition()));

                    const misc::qnAutoPointer<Mesh> mesh = MeshOf(tool, tolerance, offset, mask);
                    EXPECT_EQ(mesh->GetUnits(), tool.GetUnits());
                    if (prisms.empty())
                    {
                        // An empty mesh has no volume and would fail the positive volume check
                        // below, hence the early continue.
                        EXPECT_EQ(mesh->GetNumberOfTriangles(), 0u);
                        continue;
                    }
                    EXPECT_EQ(OpenEdgeReport(*mesh), "");
                    EXPECT_EQ(NormalDisagreements(*mesh), 0u);
                    double volume = 0.0;
                    for (const Prism& prism : prisms)
                        volume += prism.volume;
                    EXPECT_GT(SignedVolume(*mesh), 0.0);
                    // Chords across a convex arc cut material away, so the mesh may fall short of
                    // the exact volume but not exceed it; the factor 1e-9 leaves room for
                    // rounding. This bound is kept with an offset as well.
                    EXPECT_LE(SignedVolume(*mesh), volume * (1.0 + 1e-9));
                    if (offset == 0.0)
                    {
                        // The shortfall is bounded only without an offset. For the rounded body
                        // alone at tolerance 1e-2 it may reach about 1.05 of 105.4.
                        EXPECT_NEAR(SignedVolume(*mesh), volume, volume * tolerance);
                    }
                    double outside = 0.0;
                    for (const P3& p : mesh->GetPoints())
                    {
                        // A vertex may belong to whichever prism is nearest, so the minimum is
                        // taken over the prisms and the maximum over the vertices. The start value
                        // only has to exceed any real distance.
                        double best = 1e300;
                        for (const Prism& prism : prisms)
                            best = std::min(best, prism.Outside(p));
                        outside = std::max(outside, best);
                    }
                    EXPECT_LE(outside, tolerance);
                }
    }
}

TEST(ExtrudedToolMesh, TypedInsertsAreMeshedAsTheirGenericTools)
{
    for (const auto& named : ExtrudedTools())
    {
        SCOPED_TRACE(named.first);
        const misc::qnAutoPointer<cadcam::qnGenericExtrudedTool> generic =
            cadcam::ConvertToGenericExtrudedTool(*named.second);
        // The temporary meshes live until the end of the full expression, so dereferencing them
        // inside the call is valid.
        for (const int mask : {1, 8, 15})
            EXPECT_TRUE(cadcam::IsSameMesh(*MeshOf(*named.second, 1e-3, 0.05, mask),
                                           *MeshOf(*generic, 1e-3, 0.05, mask)));
    }
}

TEST(ExtrudedToolMesh, SelectionOffsetFlagAndRefusal)
{
    const cadcam::qnGenericExtrudedTool tool = MakeGenericExtruded();
    // No shaft on an extruded tool.
    const misc::qnAutoPointer<Mesh> shaft = MeshOf(tool, 1e-3, 0.0, 2);
    EXPECT_EQ(shaft->GetNumberOfTriangles(), 0u);
    EXPECT_EQ(shaft->GetUnits(), kMm);

    // A mesh-defined cutting part clears the flag; an empty revolved arbor
    // adds no triangle but still sets it again.
    const cadcam::qnGenericExtrudedTool meshCut(
        cadcam::qnCuttingPartDefinition<double>(cadcam::qnMeshSolidDefinition<double>(Tetrahedron())),
        cadcam::qnArborDefinition<double>(kMm), tool.GetHolder(), kMm);
    // The flag is read from the creator after CreateMesh. The count stays at 4 for both masks
    // because the tetrahedron is the sole source of triangles.
    const auto flagAfter = [&meshCut](int mask)
    {
        cadcam::qnToolMeshCreator<double> creator(1e-3, 0.05, mask, 0.0);
        meshCut.AcceptBranchVisitor(creator);
        const misc::qnAutoPointer<Mesh> mesh = creator.CreateMesh(false);
        EXPECT_EQ(mesh->GetNumberOfTriangles(), 4u);
        return creator.IsOffsetApplied();
    };
    EXPECT_FALSE(flagAfter(1));
    // Mask 5 shows the order: the cutting part clears the flag first, then the arbor sets it.
    // Meshing the arbor first would leave it false.
    EXPECT_TRUE(flagAfter(1 | 4));

    // Parts are meshed in their solids' units: one in inches does not merge into a tool in millimetres.
    const cadcam::qnGenericExtrudedTool inchPart(
        cadcam::qnCuttingPartDefinition<double>(cadcam::qnMeshSolidDefinition<double>(Tetrahedron(kInch))),
        tool.GetHolder(), kMm);
    // A single selected part is enough to fail, so the parts are merged into a mesh that already
    // carries the tool's units.
    EXPECT_EQ(ErrorMessage([&] { MeshOf(inchPart, 1e-3, 0.0, 1); }),
              L"Could not merge two meshes with different units type");
    // With mask 8 the inch part is not selected and its units do not matter.
    EXPECT_EQ(MeshOf(inchPart, 1e-3, 0.0, 8)->GetUnits(), kMm);

    // This creator is built for one extruded tool directly, without the dispatching creator, so
    // that visits by other tool kinds reach its Default method.
    cadcam::qnExtrudedToolMeshCreator<double> creator(tool, 1e-3, 0.0, 1,
                                                      cadcam::qnToolMeshAuxiliaryPointer());
    EXPECT_EQ(
        ErrorMessage([&] { cadcam::qnEndMill().AcceptVisitor(creator); }),
        L"cadcam::qnExtrudedToolMeshCreator<double>::Default: qnExtrudedToolMeshCreator: unexpected tool");
    EXPECT_EQ(
        ErrorMessage([&] { AbstractTool().AcceptVisitor(creator); }),
        L"cadcam::qnExtrudedToolMeshCreator<double>::Default: qnExtrudedToolMeshCreator: unexpected tool");
}
} // namespace
} // namespace extruded_tool_mesh_tests
