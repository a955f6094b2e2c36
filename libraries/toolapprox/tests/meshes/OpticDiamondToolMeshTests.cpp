// Optic diamond meshes: point and angle counts, the reference point at the
// middle of the cutting edge, the rake face, the body and the closed diamond
// against the diamond's bounding planes, placed holders and the refusals.
#include "MeshTestSupport.h"
#include "ToolCases.h"

#include <toolapprox/qnOpticDiamondToolMeshCreator.h>
#include <toolapprox/qnOpticTipGeometry.h>
#include <toolapprox/qnPlaneIntersector.h>
#include <toolapprox/qnToolMeshCreator.h>

#include <tools/qnMeshSolidDefinition.h>

#include <array>
#include <map>

namespace optic_diamond_tool_mesh_tests
{
namespace
{
using namespace approxtest;
using namespace meshtest;
using Creator = cadcam::qnOpticDiamondToolMeshCreator<double>;

cadcam::qnOpticDiamondTool
Diamond(double noseHalfAngle, int frameMode, double clearance, double rake,
        const cadcam::qnHolderDefinition<double>& holder = cadcam::qnHolderDefinition<double>(kMm),
        Units units = kMm)
{
    return cadcam::qnOpticDiamondTool(holder, cadcam::qnArborDefinition<double>(units), 0.5, noseHalfAngle,
                                      frameMode, clearance, rake, 0, 4.0, 2.0, 1.0, units);
}

misc::qnAutoPointer<Mesh> MeshOf(const cadcam::qnTool& tool, int mask)
{
    cadcam::qnToolMeshCreator<double> creator(1e-2, 0.05, mask, 0.0);
    tool.AcceptBranchVisitor(creator);
    return creator.CreateMesh(false);
}

// Edges used once: the boundary of an open surface.
std::size_t BoundaryEdges(const Mesh& mesh)
{
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
    for (const Mesh::triangle_type& t : mesh.GetTriangles())
        for (int c = 0; c < 3; ++c)
        {
            const std::uint32_t a = t.indices[c];
            const std::uint32_t b = t.indices[(c + 1) % 3];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    std::size_t once = 0;
    for (const auto& use : uses)
        once += use.second == 1 ? 1 : 0;
    return once;
}

TEST(OpticDiamondToolMesh, DefaultDiamondCounts)
{
    const std::vector<double> angles = Creator::GetNoseAngles(60.0);
    ASSERT_EQ(angles.size(), 41u);
    EXPECT_NEAR(angles.front(), -Deg(60.0), 1e-15);
    EXPECT_NEAR(angles.back(), Deg(60.0), 1e-15);
    EXPECT_NEAR(angles[20], 0.0, 1e-15);
    EXPECT_EQ(Creator::GetNoseAngles(2.5).size(), 3u);
    EXPECT_EQ(Creator::GetNoseAngles(0.5).size(), 3u);
    EXPECT_EQ(Creator::GetNoseAngles(4.5).size(), 3u);
    EXPECT_EQ(Creator::GetNoseAngles(6.0).size(), 5u);

    const cadcam::qnOpticDiamondTool tool;
    const misc::qnAutoPointer<Mesh> diamond = MeshOf(tool, 3);
    // 14 corners and a rake and a back point per inner angle.
    EXPECT_EQ(diamond->GetNumberOfPoints(), 14u + 2u * 39u);
    EXPECT_EQ(diamond->GetUnits(), kMm);
}

TEST(OpticDiamondToolMesh, ReferencePointIsTheMiddleOfTheCuttingEdge)
{
    for (const int frameMode : {0, 1})
    {
        SCOPED_TRACE(frameMode);
        const Creator creator(Diamond(60.0, frameMode, 25.0, -15.0), 1e-2, 0.0, 1);
        const misc::qnAutoPointer<Mesh> rake = creator.CreateDiamondMesh();
        // The middle nose angle's rake point: index 14 + 2 (middle - 1).
        const P3 middle = rake->GetPoints()[14 + 2 * 19];
        EXPECT_NEAR(middle.GetLength(), 0.0, 1e-12);
    }
}

// The half spaces of the box planes and the rake plane of a tool.
std::vector<cadcam::qnPlane> BoundingPlanes(const cadcam::qnOpticDiamondTool& tool)
{
    cadcam::qnOpticTipFrame frame;
    P3 tip;
    cadcam::ComputeOpticTipFrame(tool.GetNoseRadius(), tool.GetFrameMode() == 0,
                                 Deg(tool.GetClearanceAngle()), Deg(tool.GetRakeAngle()), frame, tip);
    const double rho = Deg(tool.GetRakeAngle());
    return {{std::cos(rho), 0.0, std::sin(rho), 0.0}, {-1.0, 0.0, 0.0, -(tip.x - tool.GetDepth())},
            {0.0, -1.0, 0.0, tool.GetWidth() / 2.0},  {0.0, 1.0, 0.0, tool.GetWidth() / 2.0},
            {0.0, 0.0, 1.0, tool.GetHeight()},        {1.0, 0.0, 0.0, tip.x}};
}

TEST(OpticDiamondToolMesh, RakeFaceBodyAndClosedDiamond)
{
    for (const int frameMode : {0, 1})
        for (const double noseHalfAngle : {60.0, 45.0, 30.0, 2.0})
        {
            SCOPED_TRACE("frame mode " + std::to_string(frameMode) + ", nose half angle " +
                         std::to_string(noseHalfAngle));
            const cadcam::qnOpticDiamondTool tool = Diamond(noseHalfAngle, frameMode, 25.0, -15.0);
            const std::size_t n = Creator::GetNoseAngles(noseHalfAngle).size();
            const misc::qnAutoPointer<Mesh> rake = MeshOf(tool, 1);
            const misc::qnAutoPointer<Mesh> body = MeshOf(tool, 2);
            const misc::qnAutoPointer<Mesh> closed = MeshOf(tool, 3);

            // The rake face: a fan over its 4 + (n - 2) boundary points, open along all of them.
            EXPECT_EQ(rake->GetNumberOfTriangles(), 4 + (n - 2) - 2);
            EXPECT_EQ(BoundaryEdges(*rake), 4 + (n - 2));
            const cadcam::qnPlane r = BoundingPlanes(tool)[0];
            for (const Mesh::triangle_type& t : rake->GetTriangles())
            {
                EXPECT_NEAR(t.normal.Dot(P3(r[0], r[1], r[2])), 1.0, 1e-12);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(Corner(*rake, t, c).Dot(P3(r[0], r[1], r[2])), 0.0, 1e-12);
            }
            // The body is open exactly where the rake face closes it.
            EXPECT_EQ(BoundaryEdges(*body), 4 + (n - 2));
            EXPECT_EQ(closed->GetNumberOfTriangles(),
                      rake->GetNumberOfTriangles() + body->GetNumberOfTriangles());

            EXPECT_EQ(OpenEdgeReport(*closed), "");
            EXPECT_EQ(NormalDisagreements(*closed), 0u);
            EXPECT_GT(SignedVolume(*closed), 0.0);
            for (const Mesh::triangle_type& t : closed->GetTriangles())
                EXPECT_NEAR(t.normal.GetLength(), 1.0, 1e-12);
            // Narrow noses let the flanks meet the tip height beyond the sides:
            // the construction does not clip those corners.
            if (noseHalfAngle < 45.0)
                continue;
            for (const cadcam::qnPlane& plane : BoundingPlanes(tool))
                for (const P3& p : closed->GetPoints())
                    EXPECT_LE(p.Dot(P3(plane[0], plane[1], plane[2])), plane[3] + 1e-12);
        }
}

TEST(OpticDiamondToolMesh, HoldersAndArborsStandOnTheDiamond)
{
    const cadcam::qnHolderDefinition<double> meshHolder{cadcam::qnMeshSolidDefinition<double>(Tetrahedron())};
    const cadcam::qnOpticDiamondTool tool = Diamond(60.0, 0, 25.0, -15.0, meshHolder);
    const misc::qnAutoPointer<Mesh> holder = MeshOf(tool, 8);
    cadcam::qnOpticTipFrame frame;
    P3 tip;
    cadcam::ComputeOpticTipFrame(0.5, true, Deg(25.0), Deg(-15.0), frame, tip);
    ASSERT_EQ(holder->GetNumberOfPoints(), 4u);
    const Mesh tetrahedron = Tetrahedron();
    for (std::size_t i = 0; i < 4; ++i)
    {
        const P3 expected = tetrahedron.GetPoints()[i] + P3(tip.x - 1.0, 0.0, 4.0);
        bool found = false;
        for (const P3& p : holder->GetPoints())
            found = found || (p - expected).GetLength() < 1e-12;
        EXPECT_TRUE(found);
    }
    cadcam::qnToolMeshCreator<double> creator(1e-2, 0.05, 8 | 3, 0.0);
    tool.AcceptBranchVisitor(creator);
    EXPECT_EQ(OpenEdgeReport(*creator.CreateMesh(false)), "");
    EXPECT_FALSE(creator.IsOffsetApplied());

    // A revolved holder is not meshed; a mesh holder in inches does not merge with the diamond.
    EXPECT_EQ(MeshOf(Diamond(60.0, 0, 25.0, -15.0, Holder()), 8)->GetNumberOfTriangles(), 0u);
    EXPECT_EQ(MeshOf(Diamond(60.0, 0, 25.0, -15.0, Holder()), 8 | 3)->GetNumberOfTriangles(),
              MeshOf(tool, 3)->GetNumberOfTriangles());
    const cadcam::qnHolderDefinition<double> inchHolder{
        cadcam::qnMeshSolidDefinition<double>(Tetrahedron(kInch))};
    EXPECT_EQ(ErrorMessage([&] { MeshOf(Diamond(60.0, 0, 25.0, -15.0, inchHolder), 8 | 3); }),
              L"Could not merge two meshes with different units type");

    // The diamond is in millimetres whatever the tool's units; nothing selected gives the tool's.
    const cadcam::qnOpticDiamondTool inchTool =
        Diamond(60.0, 0, 25.0, -15.0, cadcam::qnHolderDefinition<double>(kInch), kInch);
    EXPECT_EQ(MeshOf(inchTool, 3)->GetUnits(), kMm);
    EXPECT_EQ(MeshOf(inchTool, 0)->GetUnits(), kInch);
    EXPECT_EQ(MeshOf(inchTool, 0)->GetNumberOfTriangles(), 0u);
}

TEST(OpticDiamondToolMesh, PlanesWithoutOneCommonPointAreRefused)
{
    const std::wstring failed = L"intersect::qnPlaneIntersector<double>::IntersectThreePlanes: failed";
    // Clearance and rake of 45 degrees: the middle nose generator runs parallel to the rake plane.
    EXPECT_EQ(ErrorMessage([] { MeshOf(Diamond(60.0, 0, 45.0, 45.0), 3); }), failed);
    EXPECT_EQ(ErrorMessage([] { MeshOf(Diamond(60.0, 0, 44.0, 45.0), 3); }), L"");

    const cadcam::qnPlane a{1, 0, 0, 1};
    const cadcam::qnPlane b{0, 1, 0, 2};
    const cadcam::qnPlane c{0, 0, 1, 3};
    const P3 corner = intersect::qnPlaneIntersector<double>::IntersectThreePlanes(a, b, c);
    EXPECT_EQ(corner, P3(1, 2, 3));
    EXPECT_EQ(ErrorMessage([&] { intersect::qnPlaneIntersector<double>::IntersectThreePlanes(a, b, a); }),
              failed);
    const P3 hit = intersect::qnPlaneIntersector<double>::IntersectLineWithPlane(P3(5, 5, 0), P3(0, 0, 2), c);
    EXPECT_NEAR((hit - P3(5, 5, 3)).GetLength(), 0.0, 1e-12);
    EXPECT_EQ(ErrorMessage(
                  [&]
                  { intersect::qnPlaneIntersector<double>::IntersectLineWithPlane(P3(), P3(1, 1, 0), c); }),
              failed);
}
} // namespace
} // namespace optic_diamond_tool_mesh_tests
