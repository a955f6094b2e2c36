// Tool parts and the wire and mesh solid definitions: cloning and sharing,
// units, boxes, the cloner and extractor visitors, default-part builders and
// the mesh helpers.
#include "ToolTestSupport.h"

#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnSolidDefinitionCloner.h>
#include <tools/qnToolMeshHelpers.h>
#include <tools/qnWireSolidDefinition.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <functional>

namespace solid_definition_tests
{
using namespace tooltest;
using cadcam::qnMeshSolidDefinition;
using cadcam::qnRevolvedSolidDefinition;
using cadcam::qnWireSolidDefinition;
using P3 = cadcam::qnTPoint3d<double>;
using MeshD = cadcam::qnTMesh<double>;

namespace
{
// The extents differ on each axis, 2 in x, 3 in y and 4 in z, so a mixed-up axis shows in the
// boxes. The lowest point is at z = 1, which separates the height 4 from the top value 5.
MeshD MakeTetrahedron(Units units = kMm)
{
    MeshD::PointVector points{P3(0, 0, 1), P3(2, 0, 1), P3(0, 3, 1), P3(0, 0, 5)};
    // Each triangle holds three indices into the points above and its own normal. The last normal
    // is not of unit length; the tests need it just as a stored value.
    MeshD::TriangleVector triangles{{0, 2, 1, P3(0, 0, -1)}, {0, 1, 3, P3(0, -1, 0)}, {0, 3, 2, P3(-1, 0, 0)},
                                    {1, 2, 3, P3(1, 1, 1)}};
    return MeshD(points, triangles, units);
}

// A solid of no known kind: it dispatches to the catch-all slot.
class UnknownSolid : public cadcam::qnSolidDefinition<double>
{
public:
    // The size queries return zero or empty results, so a test that fails with this solid fails
    // because of the dispatch and not because of its geometry.
    UnknownSolid() : cadcam::qnSolidDefinition<double>(kMm) {}
    void Scale(const Units&, const double&) override {}
    double GetHeight() const override { return 0.0; }
    cadcam::qn2dBoundingBox<double> GetPlanarBoundingBox() const override { return {}; }
    cadcam::qn3dBoundingBox<double> GetBoundingBox3d() const override { return {}; }
    ContourPointer GetPlanarContour() const override { return ContourPointer(); }
    void AcceptVisitor(cadcam::qnSolidDefinitionVisitorGetter<double>& v) override
    {
        // The cast names the overload for the base class. The non-const and the const form both
        // pass a const reference and reach the same slot.
        v.Visit(static_cast<const cadcam::qnSolidDefinition<double>&>(*this));
    }
    void AcceptVisitor(cadcam::qnSolidDefinitionVisitorGetter<double>& v) const override
    {
        v.Visit(static_cast<const cadcam::qnSolidDefinition<double>&>(*this));
    }
};
} // namespace

TEST(WireSolidDefinition, BoxesOfANegativeHeight)
{
    // The diameter 2 gives -1 to 1 across. With height -5 the wire hangs below the origin, and the
    // boxes must still have min below max, so -5 goes to min and 0 to max.
    const qnWireSolidDefinition<double> wire(2.0, -5.0, kMm, 0);
    EXPECT_EQ(wire.GetHeight(), -5.0);
    const auto planar = wire.GetPlanarBoundingBox();
    EXPECT_EQ(planar.min, P2(-1, -5));
    EXPECT_EQ(planar.max, P2(1, 0));
    const auto box = wire.GetBoundingBox3d();
    EXPECT_EQ(box.min, P3(-1, -1, -5));
    EXPECT_EQ(box.max, P3(1, 1, 0));
    EXPECT_TRUE(wire.GetPlanarContour().IsNull());
}

TEST(WireSolidDefinition, InfiniteWireRefusesSizes)
{
    // The last argument 1 makes the wire infinite. The height of 5 is then not returned; each of
    // the size queries throws instead.
    const qnWireSolidDefinition<double> wire(2.0, 5.0, kMm, 1);
    EXPECT_EQ(ErrorCodes([&] { wire.GetHeight(); }),
              std::vector<int>{cadcam::kCouldntHandleInfiniteWireSolidDefinition});
    EXPECT_EQ(ErrorCodes([&] { wire.GetPlanarBoundingBox(); }),
              std::vector<int>{cadcam::kCouldntHandleInfiniteWireSolidDefinition});
    EXPECT_EQ(ErrorCodes([&] { wire.GetBoundingBox3d(); }),
              std::vector<int>{cadcam::kCouldntHandleInfiniteWireSolidDefinition});
}

TEST(WireSolidDefinition, UnitChangeAndClone)
{
    qnWireSolidDefinition<double> wire(25.4, 50.8, kMm, 0);
    wire.ChangeUnits(kInch, false);
    EXPECT_DOUBLE_EQ(wire.GetDiameter(), 1.0);
    EXPECT_DOUBLE_EQ(wire.GetWireHeight(), 2.0);
    // The clone comes back as a pointer to the base, so its units and height are read through the
    // general interface.
    const auto clone = cadcam::CloneSolidDefinition(wire);
    EXPECT_NE(clone.Get(), &wire);
    EXPECT_EQ(clone->GetUnits(), kInch);
    EXPECT_DOUBLE_EQ(clone->GetHeight(), 2.0);
}

TEST(MeshSolidDefinition, CopiesShareTheMeshButTheReferenceConstructorCopiesIt)
{
    // Constructing from a reference copies the mesh and takes over its units, so the solid does
    // not depend on the caller's object.
    const MeshD mesh = MakeTetrahedron(kInch);
    const qnMeshSolidDefinition<double> owned(mesh);
    EXPECT_NE(owned.GetMesh().Get(), &mesh);
    EXPECT_EQ(owned.GetUnits(), kInch);

    // From here on the mesh is shared: copy and clone point to the same object as the first solid.
    // A change made through one of them would show in the others.
    const qnMeshSolidDefinition<double> copy(owned);
    EXPECT_EQ(copy.GetMesh().Get(), owned.GetMesh().Get());
    const auto clone = cadcam::CloneSolidDefinition(owned);
    EXPECT_EQ(static_cast<const qnMeshSolidDefinition<double>&>(*clone).GetMesh().Get(), owned.GetMesh().Get());

    const qnMeshSolidDefinition<double>::MeshPointer shared(new MeshD(mesh));
    const qnMeshSolidDefinition<double> sharing(shared);
    EXPECT_EQ(sharing.GetMesh().Get(), shared.Get());
    // A null mesh pointer is refused at construction, with the single code 0.
    EXPECT_EQ(ErrorCodes([] { qnMeshSolidDefinition<double>{qnMeshSolidDefinition<double>::MeshPointer()}; }),
              std::vector<int>{0});
}

TEST(MeshSolidDefinition, SizesFromTheMeshBox)
{
    // The planar box pairs x with z: 0 to 2 across and 1 to 5 upwards. The y extent of 3 appears
    // in the 3D box alone.
    const qnMeshSolidDefinition<double> solid(MakeTetrahedron());
    EXPECT_EQ(solid.GetHeight(), 4.0);
    const auto planar = solid.GetPlanarBoundingBox();
    EXPECT_EQ(planar.min, P2(0, 1));
    EXPECT_EQ(planar.max, P2(2, 5));
    EXPECT_EQ(solid.GetBoundingBox3d().max, P3(2, 3, 5));

    // An empty mesh behaves unlike an empty revolved solid, whose height is 0: here GetHeight
    // throws. The planar box is still returned, but uninitialised.
    const qnMeshSolidDefinition<double> empty(kMm);
    try
    {
        empty.GetHeight();
        FAIL() << "an empty mesh has no height";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_NE(std::wstring(e.GetMessage()).find(L"Uninitialized bounding box used"), std::wstring::npos);
    }
    EXPECT_FALSE(empty.GetPlanarBoundingBox().IsInitialized());
}

TEST(ToolPartDefinition, CopyIsDeepExceptForMeshes)
{
    const cadcam::qnHolderDefinition<double> source = CylinderHolder(10.0, 20.0);
    // Converting the copy must leave the source at 20 mm, which holds because the two parts have
    // separate solids.
    cadcam::qnHolderDefinition<double> copy(source);
    EXPECT_NE(&copy.GetSolidDefinition(), &source.GetSolidDefinition());
    copy.ChangeUnits(kInch, false);
    EXPECT_NEAR(copy.GetHeight(), 20.0 / 25.4, 1e-12);
    EXPECT_EQ(source.GetHeight(), 20.0);
    EXPECT_EQ(source.GetSolidDefinition().GetUnits(), kMm);

    // Assignment replaces both solid and units, from millimetres to inches. The right-hand side is
    // a temporary, so the part has to keep what it needs after the statement ends.
    cadcam::qnArborDefinition<double> assigned(kMm);
    assigned = cadcam::qnArborDefinition<double>(qnMeshSolidDefinition<double>(MakeTetrahedron(kInch)));
    EXPECT_EQ(assigned.GetUnits(), kInch);
    EXPECT_EQ(assigned.GetHeight(), 4.0);
}

TEST(ToolPartDefinition, SolidKeepsItsValuesWhenAlreadyInTheNewUnits)
{
    cadcam::qnHolderDefinition<double> part = CylinderHolder(10.0, 20.0, kInch);
    // Asked to convert from millimetres while its solid is already in inches.
    part.Scale(kInch, 1.0 / 25.4);
    EXPECT_EQ(part.GetHeight(), 20.0);
    EXPECT_EQ(part.GetSolidDefinition().GetUnits(), kInch);
}

TEST(ToolPartDefinition, DefaultPartIsAnEmptyRevolvedSolid)
{
    const cadcam::qnCuttingPartDefinition<double> part(kInch);
    // The extractor throws for wires and meshes, so getting through AcceptVisitor already shows
    // that the default solid is a revolved one.
    cadcam::qnRevolvedSolidExtractor<double> extractor;
    part.GetSolidDefinition().AcceptVisitor(extractor);
    EXPECT_EQ(extractor.GetResult().GetUnits(), kInch);
    EXPECT_TRUE(extractor.GetResult().GetProfile().empty());
    EXPECT_EQ(part.GetHeight(), 0.0);
}

TEST(SolidDefinitionVisitors, ClonerAndExtractorRefuseWhatTheyCannotHandle)
{
    const UnknownSolid unknown;
    // The cloner writes its result into this pointer. The unknown solid has no clone, so visiting
    // it throws.
    misc::qnAutoPointer<cadcam::qnSolidDefinition<double>> target(new qnWireSolidDefinition<double>(1, 1, kMm, 0));
    cadcam::qnSolidDefinitionCloner<double> cloner(target);
    EXPECT_EQ(ErrorCodes([&] { unknown.AcceptVisitor(cloner); }),
              std::vector<int>{cadcam::kUnknownSolidDefinition});
    // Building a part from a solid clones it, and so an unknown solid gives the same error here.
    EXPECT_EQ(ErrorCodes([&] { cadcam::qnHolderDefinition<double> holder(unknown); }),
              std::vector<int>{cadcam::kUnknownSolidDefinition});

    // Each kind has its own error code, so the message tells which solid was found where a
    // revolved one was needed.
    struct Case
    {
        const char* name;
        std::function<void(cadcam::qnSolidDefinitionVisitorGetter<double>&)> accept;
        int code;
    };
    const qnWireSolidDefinition<double> wire(1, 1, kMm, 0);
    const qnMeshSolidDefinition<double> mesh(kMm);
    const Case cases[] = {
        {"wire", [&](auto& v) { wire.AcceptVisitor(v); }, cadcam::kCouldntHandleWireSolidDefinition},
        {"mesh", [&](auto& v) { mesh.AcceptVisitor(v); }, cadcam::kCouldntHandleMeshSolidDefinition},
        {"unknown", [&](auto& v) { unknown.AcceptVisitor(v); }, cadcam::kCouldntHandleSolidDefinition},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new extractor for each row keeps one refused visit from affecting the next.
        cadcam::qnRevolvedSolidExtractor<double> extractor;
        EXPECT_EQ(ErrorCodes([&] { c.accept(extractor); }), std::vector<int>{c.code});
    }
}

TEST(SolidDefinitionVisitors, ExtractorCopiesUnitsAndProfile)
{
    // Three points make two segments. Inches are used so that units left at millimetres would
    // show.
    const qnRevolvedSolidDefinition<double> solid(LinesThrough({{0, 0}, {5, 0}, {5, 10}}), kInch);
    cadcam::qnRevolvedSolidExtractor<double> extractor;
    solid.AcceptVisitor(extractor);
    EXPECT_EQ(extractor.GetResult().GetUnits(), kInch);
    EXPECT_EQ(Pieces(extractor.GetResult().GetProfile()).size(), 2u);
    EXPECT_EQ(extractor.GetResult().GetHeight(), 10.0);
}

TEST(ToolPartBuilders, CylindersAndPointProfiles)
{
    // A height of 1e-7 counts as zero. The profile is then empty, and the arbor built from it has
    // height 0 instead of raising an error.
    EXPECT_TRUE(cadcam::MakeCylinderProfile(10.0, 1e-7).empty());
    EXPECT_EQ(CylinderArbor(10.0, 1e-7).GetHeight(), 0.0);

    // The profile is just the wall at half the diameter, without end faces. A negative height is
    // kept, so the wall runs down from y = 0 to -3.
    const cadcam::qn2dPolyLine<double> profile = cadcam::MakeCylinderProfile(10.0, -3.0);
    ASSERT_EQ(profile.size(), 2u);
    EXPECT_EQ(profile.GetPoints()[0], P2(5, 0));
    EXPECT_EQ(profile.GetPoints()[1], P2(5, -3));

    const cadcam::qnArborDefinition<double> arbor = CylinderArbor(10.0, 50.0, kInch);
    EXPECT_EQ(arbor.GetUnits(), kInch);
    EXPECT_EQ(arbor.GetHeight(), 50.0);

    // The point (4, 1e-13) repeats its neighbour and is dropped, which leaves four points and
    // three segments.
    const P2 points[] = {{0, 0}, {4, 0}, {4, 1e-13}, {4, 6}, {0, 6}};
    const qnRevolvedSolidDefinition<double> solid = cadcam::MakePointsProfile(points, 5, kMm);
    EXPECT_EQ(Pieces(solid.GetProfile()).size(), 3u);
}

TEST(ToolMeshHelpers, IsSameMesh)
{
    const MeshD mesh = MakeTetrahedron();
    // A mesh equals itself, and the units do not count: the same numbers in millimetres and inches
    // are the same mesh.
    EXPECT_TRUE(cadcam::IsSameMesh(mesh, mesh));
    EXPECT_TRUE(cadcam::IsSameMesh(mesh, MakeTetrahedron(kInch)));

    // The normals are part of the comparison, and a difference of 1e-9 in one of them is enough to
    // tell two meshes apart.
    MeshD otherNormal = MakeTetrahedron();
    otherNormal.GetTriangles()[2].normal = P3(-1, 0, 1e-9);
    EXPECT_FALSE(cadcam::IsSameMesh(mesh, otherNormal));

    MeshD moved = MakeTetrahedron();
    moved.GetPoints()[3] = P3(0, 0, 5.5);
    EXPECT_FALSE(cadcam::IsSameMesh(mesh, moved));

    MeshD fewer = MakeTetrahedron();
    fewer.GetTriangles().pop_back();
    EXPECT_FALSE(cadcam::IsSameMesh(mesh, fewer));

    // Points, triangles and units agree here. The last constructor argument alone makes the meshes
    // different.
    const cadcam::qnContainerMeshD precise(mesh.GetPoints(), mesh.GetTriangles(), kMm, 1e-9);
    EXPECT_FALSE(cadcam::IsSameMesh(mesh, precise));

    EXPECT_TRUE(cadcam::IsSameMesh(MeshD(kMm), MeshD(kInch)));
}

TEST(ToolMeshHelpers, IsLessWithTolerance)
{
    // Compares x, then y, then z, and moves on while two values are within the tolerance. Here x
    // differs by 0.05 and ties, so y decides, and 5 is not below 2. Swapped, the answer is true
    // although 1.05 is above 1.0.
    EXPECT_FALSE(cadcam::IsLessWithTolerance(P3(1.0, 5, 0), P3(1.05, 2, 0), 0.1));
    EXPECT_TRUE(cadcam::IsLessWithTolerance(P3(1.05, 2, 0), P3(1.0, 5, 0), 0.1));
    // A gap of 0.5 in x decides at once, and the larger y no longer matters.
    EXPECT_TRUE(cadcam::IsLessWithTolerance(P3(0.5, 5, 0), P3(1.0, 2, 0), 0.1));
    // Here x and y both tie and z decides, 0 against 0.5. In the next line z ties too, and equal
    // points are not less.
    EXPECT_TRUE(cadcam::IsLessWithTolerance(P3(1, 2, 0), P3(1.05, 2.05, 0.5), 0.1));
    EXPECT_FALSE(cadcam::IsLessWithTolerance(P3(1, 2, 0), P3(1.05, 2.05, 0.05), 0.1));
}
} // namespace solid_definition_tests
