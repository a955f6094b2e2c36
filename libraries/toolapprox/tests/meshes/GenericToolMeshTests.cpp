// Generic tool meshes: placed revolved, extruded and mesh parts of every list
// against their exact solids brought back through the placements, two
// placements of one solid, the offset flag of the last part and the parts'
// units.
#include "MeshTestSupport.h"
#include "ToolCases.h"

#include <toolapprox/qnGenericToolMeshCreator.h>
#include <toolapprox/qnToolMeshCreator.h>

#include <tools/qnHomogeneousMatrix.h>
#include <tools/qnMeshSolidDefinition.h>

#include <set>

namespace generic_tool_mesh_tests
{
namespace
{
using namespace approxtest;
using namespace meshtest;
using Matrix = cadcam::qnHomogeneousMatrix<double>;
using PartsList = cadcam::qnGenericTool::PartsList;

// Builds a generic tool from placed revolved, extruded and mesh solids, meshes it by part mask and
// checks the result against the exact shapes. Placed pairs a solid with a matrix, and
// MakeGenericTool fills the four lists from such pairs. The main test inverts the placements to
// carry mesh points back into the solids' own frames, where distances are easy to compute. The
// others compare a doubled part with its single copies, and follow the offset flag, the units and
// a null part. The profile functions feed both the tool and the expected solids, so the two stay
// in step.
template <typename Part>
cadcam::qnGenericTool::PartElement Placed(const cadcam::qnSolidDefinition<double>& solid,
                                          const Matrix& placement)
{
    return cadcam::qnGenericTool::PartElement(cadcam::qnGenericTool::PartPointer(new Part(solid)),
                                              cadcam::qnGenericTool::MatrixPointer(new Matrix(placement)));
}

Matrix Placement(const P3& translation, const P3& axis = P3(1, 0, 0), double degrees = 0.0)
{
    // The result is written into m. A turn and a shift do not commute in general, so the order of
    // the factors is part of the placement. At zero degrees the turn is the identity and just the
    // shift remains.
    Matrix m{};
    cadcam::MultiplyMatrices(cadcam::TranslationMatrix(translation), cadcam::AxisAngleRotation(axis, degrees),
                             m);
    return m;
}

const Contour& CuttingProfile()
{
    static const Contour profile = []
    {
        // The profile starts and ends on the axis and is left open there, since revolving it
        // closes the solid. The arc about (2, 1) starts at 270 degrees and sweeps 90, joining (2,
        // 0) to (3, 1). The result is a cutter of radius 3 and height 20 with a rounded lower
        // edge.
        Contour c = LinesThrough({{0, 0}, {2, 0}});
        c.AddGeometry(Arc(P2(2, 1), 1, 270, 90));
        c.AddGeometry(Line(P2(3, 1), P2(3, 20)));
        c.AddGeometry(Line(P2(3, 20), P2(0, 20)));
        return c;
    }();
    return profile;
}

cadcam::qnRevolvedSolidDefinition<double> Cutter(Units units = kMm)
{
    // The units label the solid without scaling the profile: the same numbers are used for inches,
    // which the units test relies on.
    return cadcam::qnRevolvedSolidDefinition<double>(CuttingProfile(), units);
}

cadcam::qnExtrudedSolidDefinition<double> ShaftPrism()
{
    cadcam::qnPlanarProfile profile;
    // The square is 4 by 4 and the extrusion 4 long, so the exact volume is 64.
    profile.contours.push_back(LinesThrough({{-2, -2}, {2, -2}, {2, 2}, {-2, 2}, {-2, -2}}));
    profile.normal = cadcam::qn3dPoint<double>(P3(0, 0, 1));
    return cadcam::qnExtrudedSolidDefinition<double>(profile, cadcam::qn3dPoint<double>(P3(0, 0, 4)), kMm);
}

const Contour& ArborProfile()
{
    // Revolving this gives a cylinder of radius 5 and height 10, whose volume the mask test writes
    // out as pi * 25 * 10, about 785.4.
    static const Contour profile = LinesThrough({{0, 0}, {5, 0}, {5, 10}, {0, 10}});
    return profile;
}

// Holder: a mesh above everything; arbor: a cylinder; cutting parts: the
// cutter upright and the cutter turned and moved aside; shaft: a block.
cadcam::qnGenericTool MakeGenericTool()
{
    const cadcam::qnMeshSolidDefinition<double> holder(Tetrahedron());
    const cadcam::qnRevolvedSolidDefinition<double> arbor(ArborProfile(), kMm);
    // The list order is holder, arbor, shaft, cutting, matching mask bits 8, 4, 2 and 1. The
    // upright cutter ends at z = 20 and the arbor starts at 30. A turn about x leaves x unchanged,
    // so the second cutter spans x = 17 to 23, clear of the upright cutter and the arbor.
    return cadcam::qnGenericTool(
        PartsList{Placed<cadcam::qnHolderDefinition<double>>(holder, Placement(P3(0, 0, 45)))},
        PartsList{Placed<cadcam::qnArborDefinition<double>>(arbor, Placement(P3(0, 0, 30)))},
        PartsList{Placed<cadcam::qnNonCuttingPartDefinition<double>>(ShaftPrism(), Placement(P3(0, 0, 21)))},
        PartsList{Placed<cadcam::qnCuttingPartDefinition<double>>(Cutter(), Placement(P3(0, 0, 0))),
                  Placed<cadcam::qnCuttingPartDefinition<double>>(Cutter(),
                                                                  Placement(P3(20, 0, 5), P3(1, 0, 0), 90))},
        kMm);
}

misc::qnAutoPointer<Mesh> MeshOf(const cadcam::qnTool& tool, double tolerance, double offset, int mask,
                                 bool* offsetApplied = nullptr)
{
    cadcam::qnToolMeshCreator<double> creator(tolerance, offset, mask, 0.0);
    tool.AcceptBranchVisitor(creator);
    const misc::qnAutoPointer<Mesh> mesh = creator.CreateMesh(false);
    // The creator is local, so its flag has to be copied out before returning. A null pointer
    // means the caller does not want it.
    if (offsetApplied)
        *offsetApplied = creator.IsOffsetApplied();
    return mesh;
}

P3 Unplaced(P3 p, const Matrix& inverse)
{
    // The point is transformed in place, which is why it is taken by value: the caller's mesh
    // point stays unchanged.
    cadcam::TransformPointByMatrix(p, inverse, false);
    return p;
}

// A part's exact solid in its own frame, the inverse of its placement and its mask bit.
struct PlacedSolid
{
    // There is one entry per placement, not per list, so the two cutters are separate entries
    // sharing bit 1.
    int bit;
    Matrix inverse;
    std::function<double(const P3&)> outside;
};

TEST(GenericToolMesh, EveryMaskAgainstThePlacedSolids)
{
    const cadcam::qnGenericTool tool = MakeGenericTool();
    const RevolvedSolid cutter(CuttingProfile());
    const RevolvedSolid arbor(ArborProfile());
    const Prism shaft = PrismOf(ShaftPrism());
    const double cutterVolume = VolumeOfRevolution(ChainOf(CuttingProfile()));
    const double arborVolume = kPi * 25 * 10;
    const Mesh tetrahedron = Tetrahedron();
    // A solid of revolution depends on just the distance from the z axis and the height, so (3, 4,
    // 7) is tested as (5, 7). The solids are captured by reference and must outlive the list
    // below.
    const auto radial = [](const RevolvedSolid& solid)
    { return [&solid](const P3& q) { return solid.Outside(P2(std::hypot(q.x, q.y), q.z)); }; };
    const auto inverse = [](const PartsList& parts, std::size_t i)
    { return cadcam::InvertMatrix4x4(*parts[i].second); };
    const std::vector<PlacedSolid> solids{
        {1, inverse(tool.GetFourthPartsList(), 0), radial(cutter)},
        {1, inverse(tool.GetFourthPartsList(), 1), radial(cutter)},
        {2, inverse(tool.GetThirdPartsList(), 0), [&shaft](const P3& q) { return shaft.Outside(q); }},
        {4, inverse(tool.GetSecondPartsList(), 0), radial(arbor)},
        {8, inverse(tool.GetFirstPartsList(), 0),
         [&tetrahedron](const P3& q)
         {
             // A mesh part is not approximated, so its vertices must be corners of the
             // tetrahedron. The distance to the nearest corner is therefore stricter than a test
             // for lying inside.
             double nearest = 1e300;
             for (const P3& corner : tetrahedron.GetPoints())
                 nearest = std::min(nearest, (q - corner).GetLength());
             return nearest;
         }},
    };
    for (const double tolerance : {1e-2, 1e-3})
        for (const double offset : {0.0, 0.05})
            for (int mask = 1; mask < 16; ++mask)
            {
                SCOPED_TRACE("tolerance " + std::to_string(tolerance) + ", offset " + std::to_string(offset) +
                             ", mask " + std::to_string(mask));
                const misc::qnAutoPointer<Mesh> mesh = MeshOf(tool, tolerance, offset, mask);
                EXPECT_EQ(OpenEdgeReport(*mesh), "");
                EXPECT_EQ(NormalDisagreements(*mesh), 0u);
                double volume = 0.0;
                // Both cutters are the same solid, and a turn with a shift keeps its volume.
                if (mask & 1)
                    volume += 2.0 * cutterVolume;
                if (mask & 2)
                    volume += shaft.volume;
                if (mask & 4)
                    volume += arborVolume;
                if (mask & 8)
                    volume += SignedVolume(tetrahedron);
                EXPECT_LE(SignedVolume(*mesh), volume + 1e-9);
                // Flattening the round surfaces may cost up to 1 percent of the volume without an
                // offset, and up to 10 percent with one.
                EXPECT_GT(SignedVolume(*mesh), volume * (offset == 0.0 ? 0.99 : 0.9));

                // Every vertex back in its part's frame lies in that part's solid.
                double outside = 0.0;
                for (const P3& p : mesh->GetPoints())
                {
                    // Once one selected solid contains the point, best is zero and the remaining
                    // solids are skipped. Solids outside the mask are ignored, so a vertex of an
                    // unselected part would show up as a distance.
                    double best = 1e300;
                    for (const PlacedSolid& solid : solids)
                        if ((mask & solid.bit) != 0 && best > 0.0)
                            best = std::min(best, solid.outside(Unplaced(p, solid.inverse)));
                    outside = std::max(outside, best);
                }
                EXPECT_LE(outside, tolerance);
            }
}

std::multiset<std::tuple<long, long, long>> RoundedPoints(const Mesh& mesh)
{
    // Scaling by 1e8 and rounding turns coordinates into integers, so positions differing by tiny
    // rounding noise can be looked up exactly; 1.25 becomes 125000000.
    std::multiset<std::tuple<long, long, long>> points;
    for (const P3& p : mesh.GetPoints())
        points.insert({std::lround(p.x * 1e8), std::lround(p.y * 1e8), std::lround(p.z * 1e8)});
    return points;
}

TEST(GenericToolMesh, TwoPlacementsOfOneSolidGiveTwoCopies)
{
    const cadcam::qnGenericTool tool = MakeGenericTool();
    const misc::qnAutoPointer<Mesh> both = MeshOf(tool, 1e-2, 0.0, 1);
    double copies = 0.0;
    for (std::size_t i = 0; i < 2; ++i)
    {
        // The single tool takes its matrix from the double one, so both meshes should place the
        // cutter identically.
        const Matrix& placement = *tool.GetFourthPartsList()[i].second;
        const cadcam::qnGenericTool single(
            PartsList{}, PartsList{}, PartsList{},
            PartsList{Placed<cadcam::qnCuttingPartDefinition<double>>(Cutter(), placement)}, kMm);
        const misc::qnAutoPointer<Mesh> copy = MeshOf(single, 1e-2, 0.0, 1);
        // The triangle count must not depend on the placement, so each copy has to supply exactly
        // half. Finding the copy's points in the joint mesh then rules out one placement being
        // used twice.
        EXPECT_EQ(both->GetNumberOfTriangles(), 2 * copy->GetNumberOfTriangles());
        copies += SignedVolume(*copy);
        const auto all = RoundedPoints(*both);
        for (const auto& p : RoundedPoints(*copy))
            EXPECT_TRUE(all.count(p) > 0);
    }
    EXPECT_NEAR(SignedVolume(*both), copies, 1e-9);
}

TEST(GenericToolMesh, OffsetFlagOfTheLastPartAndUnits)
{
    const cadcam::qnGenericTool tool = MakeGenericTool();
    struct Case
    {
        int mask;
        bool offsetApplied;
    };
    // Parts are meshed arbor, holder, cutting, shaft; only the mesh holder clears the flag.
    const Case cases[] = {{8, false}, {4 | 8, false}, {8 | 1, true}, {4, true}, {2 | 8, true}};
    // The part meshed last decides. For mask 12 the arbor sets the flag and the holder clears it,
    // giving false; for 9 the holder clears it and the cutting parts set it again; for 10 the
    // shaft does the same.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        // Starting from the opposite of the expected value makes the check fail if the flag is not
        // written.
        bool applied = !c.offsetApplied;
        MeshOf(tool, 1e-2, 0.05, c.mask, &applied);
        EXPECT_EQ(applied, c.offsetApplied);
    }
    // No part meshed: the flag stays false.
    cadcam::qnGenericToolMeshCreator<double> none(tool, 1e-2, 0.0, 0, cadcam::qnToolMeshAuxiliaryPointer());
    // The creator already has the tool from its constructor, so no visit is needed, and mask 0
    // still yields a mesh object rather than null.
    const misc::qnAutoPointer<Mesh> empty = none.CreateMesh(false);
    EXPECT_EQ(empty->GetNumberOfTriangles(), 0u);
    EXPECT_FALSE(none.IsOffsetApplied());

    const cadcam::qnGenericTool mixed(
        PartsList{}, PartsList{}, PartsList{},
        PartsList{Placed<cadcam::qnCuttingPartDefinition<double>>(Cutter(kInch), Placement(P3()))}, kMm);
    // The mismatch is between the inch part and the millimetre tool, so it is reported even though
    // just one part is meshed.
    EXPECT_EQ(ErrorMessage([&] { MeshOf(mixed, 1e-2, 0.0, 1); }),
              L"Could not merge two meshes with different units type");

    // The matrix is present, so the null part is the sole cause of the expected error.
    const cadcam::qnGenericTool withoutPart(
        PartsList{}, PartsList{}, PartsList{},
        PartsList{{cadcam::qnGenericTool::PartPointer(),
                   cadcam::qnGenericTool::MatrixPointer(new Matrix(Matrix::Identity()))}},
        kMm);
    EXPECT_EQ(ErrorMessage([&] { MeshOf(withoutPart, 1e-2, 0.0, 1); }), L"Accessing QN_NULL pointer");
}
} // namespace
} // namespace generic_tool_mesh_tests
