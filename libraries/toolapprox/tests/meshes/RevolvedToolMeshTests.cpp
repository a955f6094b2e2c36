// Revolved tool meshes against the approximations' own profiles: closedness,
// orientation, the volume of revolution integrated exactly, vertex distances
// to the exact tool; and the creator's own rules (axis closing, meridian
// count, reverse, mesh-defined holders and arbors, wires, refusals).
#include "MeshTestSupport.h"
#include "ToolCases.h"

#include <toolapprox/qnRevolvedToolMeshCreator.h>
#include <toolapprox/qnToolMeshCreator.h>
#include <toolapprox/qntoolapproximationException.h>

#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnToolMeshHelpers.h>

#include <set>

namespace revolved_tool_mesh_tests
{
namespace
{
using namespace approxtest;
using namespace meshtest;
using Creator = cadcam::qnRevolvedToolMeshCreator<double>;

// The size test runs first because the subtraction is unsigned: with a text shorter than the
// ending it would wrap around to a huge position, and compare would throw. Such a text simply
// gives false.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The default tool of every revolved kind (the generic revolved tool with two
// shaft parts), then the two tools whose profiles move a face outward.
std::vector<ToolCase> MeshedRevolvedTools()
{
    std::vector<ToolCase> cases;
    // Cases are picked by the ending of their name, so renaming a case in the shared list drops it
    // here without an error. The count asserted in the first test below is what notices it.
    for (const ToolCase& c : RevolvedToolCases())
        if (EndsWith(c.name, " default"))
            cases.push_back(c);
    cases.push_back({"left-hand tap default", [] { return Own(new cadcam::qnTapLH()); }});
    ToolCase generic{"generic revolved tool",
                     [] { return Own(new cadcam::qnGenericRevolvedTool(MakeGenericRevolved())); }};
    generic.typed = false;
    cases.push_back(generic);
    for (const ToolCase& c : RevolvedToolCases())
        if (c.name == "centre drill 118/180" || c.name == "advanced barrel mill D10 c2 Rp4 axial 1")
            cases.push_back(c);
    return cases;
}

// Builds the mesh the way a client does, through the family dispatcher. The visit has to come
// before CreateMesh, because it is the visit that gives the dispatcher a creator to forward to.
// The fixed last argument 0.0 is the extension, which the saw tests vary.
misc::qnAutoPointer<Mesh> MeshOf(const cadcam::qnTool& tool, double tolerance, double offset, int mask,
                                 bool reverse = false)
{
    cadcam::qnToolMeshCreator<double> creator(tolerance, offset, mask, 0.0);
    tool.AcceptBranchVisitor(creator);
    return creator.CreateMesh(reverse);
}

// The cast is unchecked, so the pointer must hold a tool derived from qnRevolvedTool. The
// reference is valid only as long as the tool behind the pointer lives.
const cadcam::qnRevolvedTool& Revolved(const ToolPointer& tool)
{
    return static_cast<const cadcam::qnRevolvedTool&>(*tool);
}

TEST(RevolvedToolMesh, EveryDefaultToolAndMaskAgainstItsProfile)
{
    const std::vector<ToolCase> cases = MeshedRevolvedTools();
    // Pins the size of the list, since a case lost by renaming would otherwise just be tested no
    // longer.
    ASSERT_EQ(cases.size(), 25u);
    for (const ToolCase& c : cases)
    {
        const ToolPointer tool = c.make();
        for (const double tolerance : {1e-2, 1e-3})
            for (const double offset : {0.0, 0.05})
            {
                // Two profiles serve as references: the one with the offset is where the vertices
                // must lie, the one at offset 0 is the real tool against which overshoot and depth
                // are measured.
                const ApproximationPointer own = Approximate(*tool, tolerance, offset);
                const ApproximationPointer exact = Approximate(*tool, tolerance, 0.0);
                // The mask bits are 1 cutting part, 2 shaft, 4 arbor and 8 holder, so 1 to 15
                // covers every non-empty selection.
                for (int mask = 1; mask < 16; ++mask)
                {
                    SCOPED_TRACE(c.name + ", tolerance " + std::to_string(tolerance) + ", offset " +
                                 std::to_string(offset) + ", mask " + std::to_string(mask));
                    const cadcam::qnToolElementFlags flags = cadcam::ElementFlagsFromMask(mask);
                    const misc::qnAutoPointer<Mesh> mesh = MeshOf(*tool, tolerance, offset, mask);
                    const Contour profile = own->GetToolContour(flags, false);
                    // A selection can be without a profile for some tools. The mesh must then be
                    // empty too, and the checks below, which need at least one triangle, are
                    // skipped.
                    if (profile.empty())
                    {
                        EXPECT_EQ(mesh->GetNumberOfTriangles(), 0u);
                        continue;
                    }
                    ASSERT_GT(mesh->GetNumberOfTriangles(), 0u);
                    EXPECT_EQ(OpenEdgeReport(*mesh), "");
                    EXPECT_EQ(NormalDisagreements(*mesh), 0u);
                    EXPECT_EQ(mesh->GetUnits(), tool->GetUnits());

                    // Chords of the profile and of the revolution both count.
                    const std::vector<Piece> chain = ChainOf(profile);
                    // A strip as wide as the tolerance along the whole profile sweeps at most
                    // tolerance x length x 2 pi x largest radius, and it is counted twice, once
                    // for each kind of chord. With tolerance 1e-3, length 30 and radius 5 that is
                    // 2 x 0.001 x 30 x 31.416, about 1.88.
                    const double bound = 2.0 * tolerance * Length(chain) * 2.0 * kPi * MaxRadius(chain);
                    const double volume = SignedVolume(*mesh);
                    EXPECT_GT(volume, 0.0);
                    EXPECT_NEAR(volume, VolumeOfRevolution(chain), bound);

                    const RevolvedSolid solid(exact->GetToolContour(flags, false));
                    double outside = 0.0;
                    double offProfile = 0.0;
                    double deepest = 0.0;
                    // Starts above any real depth so that the first vertex off the axis sets it.
                    double shallowest = 1e300;
                    for (const P2& v : RadialVertices(*mesh))
                    {
                        outside = std::max(outside, solid.Outside(v));
                        // Points on the axis are still tested for lying outside the tool, but not
                        // for lying on the profile, where the closing points need not be.
                        if (v.x <= 1e-9)
                            continue; // the axis closes the profile
                        offProfile = std::max(offProfile, DistanceToPieces(v, chain));
                        deepest = std::max(deepest, solid.Depth(v));
                        shallowest = std::min(shallowest, solid.Depth(v));
                    }
                    // The case's own factor admits tools whose faces move outward with the offset.
                    // At offset 0 the limit is the bare tolerance for all of them.
                    EXPECT_LE(outside, tolerance + c.outsideFactor * offset);
                    // Far tighter than the tolerance on purpose: vertices sit on the profile
                    // itself, and only the edges and faces between them may cut across the true
                    // shape.
                    EXPECT_LE(offProfile, 1e-7);
                    EXPECT_LE(deepest, c.distanceFactor * offset + tolerance);
                    // Arbor and holder alone: offset exactly by t.
                    if (mask == 4 || mask == 8)
                    {
                        EXPECT_GE(shallowest, offset - tolerance);
                    }
                }
            }
    }
}

TEST(RevolvedToolMesh, FacesPlacedExactlyTheOffsetInside)
{
    // End mill D10 with a shoulder of D8 from 25 up to 40.
    const cadcam::qnEndMill tool(10, Holder(), 40, 20, Arbor(), Extender(8, 25, kMm), kMm);
    const double t = 0.05;
    // Mask 3 selects the cutting part and the shaft, so both diameters appear in one mesh.
    const misc::qnAutoPointer<Mesh> mesh = MeshOf(tool, 1e-3, t, 3);
    std::set<double> radii;
    double bottom = 1e300;
    for (const P2& v : RadialVertices(*mesh))
    {
        // Vertices of one ring differ in their last digits because their radius is recomputed from
        // x and y. Rounding to 1e-9 merges them, so the set keeps one entry per ring radius.
        radii.insert(std::round(v.x * 1e9) / 1e9);
        bottom = std::min(bottom, v.y);
    }
    EXPECT_DOUBLE_EQ(bottom, t);
    // With t = 0.05 the rings lie at 3.95 for the shoulder and 4.95 for the cutting part, and 0
    // comes from the axis. A further radius would mean an extra ring or a face moved by the wrong
    // amount.
    EXPECT_EQ(radii, (std::set<double>{0.0, 4.0 - t, 5.0 - t}));
}

TEST(RevolvedToolMesh, EmptySelectionsGiveEmptyMeshes)
{
    const cadcam::qnEndMill inchMill(0.5, CylinderHolder(2, 2, kInch), 2, 1, CylinderArbor(0.5, 2, kInch),
                                     kInch);
    // Mask 0 selects nothing, yet the mesh still has to carry the tool's units, inches here.
    const misc::qnAutoPointer<Mesh> none = MeshOf(inchMill, 1e-3, 0.0, 0);
    EXPECT_EQ(none->GetNumberOfTriangles(), 0u);
    EXPECT_EQ(none->GetUnits(), kInch);

    // An empty holder has no profile.
    cadcam::qnToolShaft::PartList parts;
    parts.emplace_back(new cadcam::qnCuttingPartDefinition<double>(
        cadcam::qnRevolvedSolidDefinition<double>(LinesThrough({{0, 0}, {5, 0}, {5, 20}, {0, 20}}), kMm)));
    const ToolPointer generic =
        Own(new cadcam::qnGenericRevolvedTool(cadcam::qnHolderDefinition<double>(kMm), Arbor(), parts, kMm));
    // The creator is built directly instead of through MeshOf because its profile is inspected as
    // well as its mesh.
    Creator creator(Revolved(generic), 1e-3, 0.0, 8, cadcam::qnToolMeshAuxiliaryPointer());
    // Fewer than two points form no segment, so there is nothing to revolve and the mesh stays
    // empty.
    EXPECT_LE(creator.GetProfile().size(), 1u);
    EXPECT_EQ(creator.CreateMesh(false)->GetNumberOfTriangles(), 0u);
}

TEST(RevolvedToolMesh, OpenProfilesAreClosedOntoTheAxis)
{
    const ToolPointer mill = Own(new cadcam::qnEndMill(10, Holder(), 30, 20, Arbor(), kMm));
    const double t = 0.05;
    // The cutting part starts on the axis at (0, t) and gets an axis point at its top.
    Creator cutting(Revolved(mill), 1e-3, t, 1, cadcam::qnToolMeshAuxiliaryPointer());
    const std::vector<P3>& points = cutting.GetProfile().GetPoints();
    // Must stop the test when it fails, since the lines below index the second and the last but
    // one point.
    ASSERT_GE(points.size(), 4u);
    EXPECT_EQ(points.front(), P3(0, 0, t));
    EXPECT_EQ(points[1], P3(5 - t, 0, t));
    // The top stays at the cutting length 20 although t is 0.05: the offset moves the bottom face
    // and the side, not the border to the shaft.
    EXPECT_EQ(points.back(), P3(0, 0, 20));
    EXPECT_EQ(points[points.size() - 2], P3(5 - t, 0, 20));
    EXPECT_EQ(OpenEdgeReport(*cutting.CreateMesh(false)), "");

    // The shaft alone starts off the axis: both ends get their axis points.
    Creator shaft(Revolved(mill), 1e-3, 0.0, 2, cadcam::qnToolMeshAuxiliaryPointer());
    const std::vector<P3>& shaftPoints = shaft.GetProfile().GetPoints();
    EXPECT_EQ(shaftPoints.front(), P3(0, 0, 20));
    EXPECT_EQ(shaftPoints[1], P3(5, 0, 20));
    EXPECT_EQ(shaftPoints.back(), P3(0, 0, 30));
}

TEST(RevolvedToolMesh, CoarseToleranceGivesTenMeridians)
{
    const ToolPointer mill = Own(new cadcam::qnEndMill(10, Holder(), 30, 20, Arbor(), kMm));
    // The tolerance 6 exceeds the radius 5, so the chord error alone would allow far fewer than
    // ten meridians. Ten already keep the chords within 5 x (1 - cos 18°), about 0.24, which shows
    // that the count has a lower limit.
    const misc::qnAutoPointer<Mesh> mesh = MeshOf(*mill, 6.0, 0.0, 1);
    std::set<long> azimuths;
    // Axis points have no direction and are left out. Angles are rounded to a millionth of a
    // radian so that vertices of one meridian at different heights count once.
    for (const P3& p : mesh->GetPoints())
        if (std::hypot(p.x, p.y) > 1e-9)
            azimuths.insert(std::lround(std::atan2(p.y, p.x) * 1e6));
    EXPECT_EQ(azimuths.size(), 10u);
    EXPECT_EQ(OpenEdgeReport(*mesh), "");
}

cadcam::qnHolderDefinition<double> MeshHolder(Units units = kMm)
{
    return cadcam::qnHolderDefinition<double>(cadcam::qnMeshSolidDefinition<double>(Tetrahedron(units)));
}

cadcam::qnArborDefinition<double> MeshArbor()
{
    return cadcam::qnArborDefinition<double>(cadcam::qnMeshSolidDefinition<double>(Tetrahedron()));
}

TEST(RevolvedToolMesh, MeshDefinedHolderAndArborStandOnTheAxis)
{
    // The tetrahedron spans z from 1 to 5.
    const ToolPointer both = Own(new cadcam::qnEndMill(10, MeshHolder(), 30, 20, MeshArbor(), kMm));
    Creator creator(Revolved(both), 1e-3, 0.05, 8 | 4, cadcam::qnToolMeshAuxiliaryPointer());
    EXPECT_EQ(creator.GetArborBaseHeight(), 30.0);
    EXPECT_FALSE(creator.IsOffsetApplied());
    const misc::qnAutoPointer<Mesh> mesh = creator.CreateMesh(false);
    // Two tetrahedra of four faces each: the solids are taken over as they are and no revolved
    // surface is added.
    ASSERT_EQ(mesh->GetNumberOfTriangles(), 8u);
    // A multiset, because three vertices of each tetrahedron share a height and a plain set would
    // hide a missing or doubled one.
    std::multiset<double> heights;
    for (const P3& p : mesh->GetPoints())
        heights.insert(p.z);
    // Arbor from 30 + 1 to 30 + 5, holder from 30 + 5 + 1 to 30 + 5 + 5, unchanged by the offset.
    EXPECT_EQ(heights, (std::multiset<double>{31, 31, 31, 35, 36, 36, 36, 40}));
    EXPECT_EQ(OpenEdgeReport(*mesh), "");

    // Without a mesh-defined arbor the holder stands on the arbor solid's height (50).
    const ToolPointer holderOnly = Own(new cadcam::qnEndMill(10, MeshHolder(), 30, 20, Arbor(), kMm));
    // Mask 8 leaves the arbor out of the mesh, but its height still decides where the holder
    // stands.
    const misc::qnAutoPointer<Mesh> holder = MeshOf(*holderOnly, 1e-3, 0.0, 8);
    EXPECT_DOUBLE_EQ(holder->GetBoundingBox().GetMin().z, 30 + 50 + 1);

    // The generic revolved tool's shaft bottom moves the arbor base.
    cadcam::qnToolShaft::PartList parts;
    parts.emplace_back(new cadcam::qnCuttingPartDefinition<double>(
        cadcam::qnRevolvedSolidDefinition<double>(LinesThrough({{0, -2}, {5, -2}, {5, 20}, {0, 20}}), kMm)));
    const ToolPointer generic = Own(new cadcam::qnGenericRevolvedTool(MeshHolder(), MeshArbor(), parts, kMm));
    Creator shifted(Revolved(generic), 1e-3, 0.0, 4, cadcam::qnToolMeshAuxiliaryPointer());
    // The cutting profile begins at z = -2, so the base lies 2 below the shoulder length instead
    // of at it.
    EXPECT_DOUBLE_EQ(shifted.GetArborBaseHeight(), generic->GetShoulderLength() - 2.0);
}

TEST(RevolvedToolMesh, ReverseTurnsOnlyTheRevolvedSurface)
{
    const ToolPointer mill = Own(new cadcam::qnEndMill(10, MeshHolder(), 30, 20, Arbor(), kMm));
    const misc::qnAutoPointer<Mesh> forward = MeshOf(*mill, 1e-2, 0.0, 1 | 8, false);
    const misc::qnAutoPointer<Mesh> reversed = MeshOf(*mill, 1e-2, 0.0, 1 | 8, true);
    const double holder = SignedVolume(*MeshOf(*mill, 1e-2, 0.0, 8));
    const double surface = SignedVolume(*MeshOf(*mill, 1e-2, 0.0, 1));
    // Both volumes must be positive for the sums below to tell anything: with a holder volume of
    // zero, turning the whole mesh would give the same result as turning the surface alone.
    ASSERT_GT(holder, 0.0);
    ASSERT_GT(surface, 0.0);
    EXPECT_NEAR(SignedVolume(*forward), holder + surface, 1e-9);
    // Turning the triangles of a closed surface negates its signed volume. The holder keeps its
    // sign, so the difference appears; a reversal of everything would give -(holder + surface).
    EXPECT_NEAR(SignedVolume(*reversed), holder - surface, 1e-9);
    EXPECT_EQ(OpenEdgeReport(*reversed), "");
    EXPECT_EQ(NormalDisagreements(*reversed), 0u);
}

TEST(RevolvedToolMesh, WireToolsAreMeshedAsMills)
{
    const cadcam::qnHolderDefinition<double> noHolder(kMm);
    const cadcam::qnArborDefinition<double> noArbor(kMm);
    // The last argument picks the counterpart: true is compared with the end mill, false with the
    // spherical mill. Total and cutting length are both 40 there, and holder and arbor are empty.
    const cadcam::qnWireTool wire(6.0f, 40.0f, kMm, true);
    const cadcam::qnWireTool laser(6.0f, 40.0f, kMm, false);
    const cadcam::qnEndMill endMill(6.0, noHolder, 40.0, 40.0, noArbor, kMm);
    const cadcam::qnSpherMill sphereMill(6.0, noHolder, 40.0, 40.0, noArbor, kMm);
    for (const int mask : {1, 3, 15})
    {
        SCOPED_TRACE(mask);
        EXPECT_TRUE(cadcam::IsSameMesh(*MeshOf(wire, 1e-3, 0.05, mask), *MeshOf(endMill, 1e-3, 0.05, mask)));
        EXPECT_TRUE(
            cadcam::IsSameMesh(*MeshOf(laser, 1e-3, 0.05, mask), *MeshOf(sphereMill, 1e-3, 0.05, mask)));
    }
    // Guards the comparisons above, which would prove little if the two shapes gave equal meshes.
    EXPECT_FALSE(cadcam::IsSameMesh(*MeshOf(wire, 1e-3, 0.0, 1), *MeshOf(laser, 1e-3, 0.0, 1)));
}

TEST(RevolvedToolMesh, Refusals)
{
    const cadcam::qnEndMill mill(10, Holder(), 30, 20, Arbor(), kMm);
    // The creator itself acts as the visitor here, without the dispatcher, so that each foreign
    // tool kind reaches its refusals directly.
    Creator visitor(mill, 1e-3, 0.0, 1, cadcam::qnToolMeshAuxiliaryPointer());
    EXPECT_EQ(ErrorMessage([&] { cadcam::qnGenericExtrudedTool().AcceptVisitor(visitor); }),
              L"Couldn't handle qnGenericExtrudedTool object");
    EXPECT_EQ(ErrorCode([&] { cadcam::qnGenericExtrudedTool().AcceptVisitor(visitor); }), 2176);
    for (const ToolKindCase& kind : AllToolKinds())
    {
        // Kinds with this outcome are left out, and the generic extruded tool has its own message,
        // tested just above.
        if (kind.outcome == Outcome::Kind || kind.name == "generic extruded tool")
            continue;
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(ErrorMessage([&] { kind.make()->AcceptVisitor(visitor); }),
                  L"qnRevolvedToolMeshCreator: Not implemented!");
    }

    // A profile tolerance at the tool radius fails in the approximation.
    EXPECT_NE(ErrorMessage([&] { Creator(mill, 1e-3, 5.0, 1, cadcam::qnToolMeshAuxiliaryPointer()); }), L"");
    // A chord tolerance of zero fails when the profile is revolved.
    Creator zero(mill, 0.0, 0.0, 1, cadcam::qnToolMeshAuxiliaryPointer());
    EXPECT_EQ(ErrorMessage([&] { zero.CreateMesh(false); }),
              L"Profile could not be revolved.(tolerance = 0)");
}
} // namespace
} // namespace revolved_tool_mesh_tests
