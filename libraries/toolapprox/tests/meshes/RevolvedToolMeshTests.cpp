#include "MeshTestSupport.h"
#include "ToolCases.h"

#include <toolapprox/qnToolMeshCreator.h>

#include <chrono>
#include <iostream>

namespace
{
using namespace approxtest;
using namespace meshtest;

// The default tool of every revolved kind (the generic revolved tool with two
// shaft parts), with the profile oracle's allowances.
std::vector<ToolCase> DefaultRevolvedTools()
{
    std::vector<ToolCase> cases;
    for (const ToolCase& c : RevolvedToolCases())
        if (c.name.size() > 8 && c.name.compare(c.name.size() - 8, 8, " default") == 0)
            cases.push_back(c);
    cases.push_back({"left-hand tap default", [] { return Own(new cadcam::qnTapLH()); }});
    ToolCase generic{"generic revolved tool", [] { return Own(new cadcam::qnGenericRevolvedTool(MakeGenericRevolved())); }};
    generic.typed = false;
    cases.push_back(generic);
    return cases;
}

misc::qnAutoPointer<Mesh> MeshOf(const cadcam::qnTool& tool, double tolerance, double offset, int mask)
{
    cadcam::qnToolMeshCreator<double> creator(tolerance, offset, mask, 0.0);
    tool.AcceptBranchVisitor(creator);
    return creator.CreateMesh(false);
}

cadcam::qnToolElementFlags Flags(int mask)
{
    cadcam::qnToolElementFlags flags;
    flags.flute = (mask & 1) != 0;
    flags.shaft = (mask & 2) != 0;
    flags.arbor = (mask & 4) != 0;
    flags.holder = (mask & 8) != 0;
    return flags;
}

TEST(RevolvedToolMesh, EveryDefaultToolAndMask)
{
    const auto begin = std::chrono::steady_clock::now();
    const std::vector<ToolCase> cases = DefaultRevolvedTools();
    ASSERT_EQ(cases.size(), 23u);
    for (const ToolCase& c : cases)
    {
        const ToolPointer tool = c.make();
        for (const double tolerance : {1e-2, 1e-3})
            for (const double offset : {0.0, 0.05})
                for (int mask = 1; mask < 16; ++mask)
                {
                    SCOPED_TRACE(c.name + " tolerance " + std::to_string(tolerance) + " offset " +
                                 std::to_string(offset) + " mask " + std::to_string(mask));
                    const misc::qnAutoPointer<Mesh> mesh = MeshOf(*tool, tolerance, offset, mask);
                    const ApproximationPointer own = Approximate(*tool, tolerance, offset);
                    const Contour profile = own->GetToolContour(Flags(mask), false);
                    if (profile.empty())
                    {
                        EXPECT_EQ(mesh->GetNumberOfTriangles(), 0u);
                        continue;
                    }
                    ASSERT_GT(mesh->GetNumberOfTriangles(), 0u);
                    EXPECT_EQ(OpenEdgeReport(*mesh), "");
                    EXPECT_EQ(NormalDisagreements(*mesh), 0u);
                    const std::vector<Piece> pieces = ChainOf(profile);
                    const double expected = VolumeOfRevolution(pieces);
                    const double bound = 2.0 * tolerance * Length(pieces) * 2.0 * meshtest::kPi * MaxRadius(pieces);
                    EXPECT_NEAR(SignedVolume(*mesh), expected, bound);
                    EXPECT_GT(SignedVolume(*mesh), 0.0);

                    const ApproximationPointer exact = Approximate(*tool, tolerance, 0.0);
                    const RevolvedSolid solid(exact->GetToolContour(Flags(mask), false));
                    const RevolvedSolid approximated(profile);
                    double worstOutside = 0.0;
                    double worstOff = 0.0;
                    double worstDepth = 0.0;
                    for (const P2& v : RadialVertices(*mesh))
                    {
                        worstOutside = std::max(worstOutside, solid.Outside(v));
                        if (v.x > 1e-9)
                        {
                            worstOff = std::max(worstOff, DistanceToPieces(v, approximated.GetPieces()));
                            worstDepth = std::max(worstDepth, solid.Depth(v));
                        }
                    }
                    EXPECT_LE(worstOutside, tolerance + c.outsideFactor * offset);
                    EXPECT_LE(worstOff, 1e-7);
                    EXPECT_LE(worstDepth, c.distanceFactor * offset + tolerance);
                }
    }
    std::cerr << "table: "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() << " s\n";
}
} // namespace
