/*
 * Checks the primitive that stands for an arbitrary mesh. Unlike the analytic kinds it answers no
 * CheckMain call; collisions are asked of its checker, which pairs a partner object, supplied at
 * construction and shared with the caller, with an object made from the mesh. The cases cover
 * sizes, placement, cloning, refused input and the route through Solid2PrimitiveConverter, which
 * turns a mesh solid into a list with one such primitive.
 */
#include <collprim/build/Solid2PrimitiveConverter.h>
#include <collprim/build/qnCollPrimitiveList.h>
#include <collprim/mesh/qnCollMesh.h>
#include <collprim/model/qnPrimitiveTypeInfo.h>

#include <collobjects/factory/qnCollSolidObjectFactory.h>
#include <collobjects/objects/qnCollChecker.h>
#include <collobjects/shapes/qnRevolvedShapes.h>

#include <cadcam/qn3dLine.h>

#include <mesh/qnTMesh.h>

#include <testsupport/GeometryBuilders.h>
#include <testsupport/MeshTestSupport.h>

#include <tools/qnMeshSolidDefinition.h>

#include <gtest/gtest.h>

namespace qn_coll_mesh_tests
{
namespace
{
using cadcam::qnTPoint3d;
using ObjectPointer = cc::qnCollMesh::ObjectPointer;
using geometry_test::ErrorMessage;

const cc::qnTolerance kTolerance(measures::qnUnitsFactory::Millimeters, 0.01);

// A sphere of radius 1 at the given centre, as the collision partner.
ObjectPointer Partner(double x, double y, double z)
{
    // The point is handed to the smart pointer at once, and the sphere is built from that pointer.
    const misc::qnAutoPointer<cadcam::qn3dPoint<double>> centre(
        new cadcam::qn3dPoint<double>(qnTPoint3d<double>(x, y, z)));
    return solid::qnCollSolidObjectFactory().CreateObject(cadcam::qnSphere<double>(centre, 1.0), L"partner");
}

cadcam::qnTMesh<double> TwoPointMesh()
{
    cadcam::qnTMesh<double> mesh(measures::qnUnitsFactory::Units(1));
    // The corners fix the sizes expected below: the highest is (0, 0, 3), and the others stay
    // within 1 of the origin.
    mesh.GetPoints() = {qnTPoint3d<double>(1, 0, 0), qnTPoint3d<double>(0, 0, 3),
                        qnTPoint3d<double>(0, 0.5, 0)};
    mesh.GetTriangles().emplace_back(0, 1, 2, qnTPoint3d<double>(1, 0, 0));
    return mesh;
}
} // namespace

TEST(CollMesh, SizesFromTheMesh)
{
    const cadcam::qnTMesh<double> mesh = TwoPointMesh();
    const cc::qnCollMesh primitive(mesh, 2, kTolerance, Partner(10, 0, 0));
    // The offset 2 raises the highest corner to (0, 0, 5), which sets both the bounding radius and
    // the height.
    EXPECT_DOUBLE_EQ(primitive.GetBoundingRadius(), 5);
    EXPECT_DOUBLE_EQ(primitive.GetHeight(), 5);
    EXPECT_EQ(primitive.GetOffset(), 2);
    EXPECT_FALSE(primitive.IsMoving());
    EXPECT_EQ(primitive.GetObject()->GetName(), misc::qnstring(L"checkSurfaces"));
    // Before any placement call the primitive is at rest with its axis along z.
    EXPECT_EQ(primitive.GetPosition().axis.z, 1);
}

TEST(CollMesh, PlacementAndRefusedChecks)
{
    const cadcam::qnTMesh<double> mesh = TwoPointMesh();
    cc::qnCollMesh primitive(mesh, 0, kTolerance, Partner(10, 0, 0));
    const qnTPoint3d<double> up(0, 0, 1);
    primitive.SetMotion(cc::qnCollMotion(qnTPoint3d<double>(1, 1, 1), qnTPoint3d<double>(1, 1, 1), up));
    // Start and end are the same point, yet the primitive counts as moving; it does not turn a
    // motion that stands still into a position.
    EXPECT_TRUE(primitive.IsMoving());
    // No steps are built even while a motion is set, so the step list stays empty.
    EXPECT_FALSE(primitive.UpdatePreCalc(4));
    EXPECT_EQ(primitive.GetPreCalc().GetSize(), 0);
    const double v[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const wchar_t* refusal = L"cc::qnCollMesh::CheckMain: invalid use of qnCollMesh";
    // All three overloads refuse with one text, whatever the geometry. The triangle is tried again
    // after SetPosition, to show that being at rest makes no difference.
    EXPECT_EQ(ErrorMessage([&] { primitive.CheckMain(qnTPoint3d<double>(0, 0, 0)); }), refusal);
    EXPECT_EQ(ErrorMessage([&] { primitive.CheckMain(cc::CollTriangle(v[0], v[1], v[2])); }), refusal);
    EXPECT_EQ(ErrorMessage([&] { primitive.CheckMain(cadcam::qn3dLine<double>()); }), refusal);
    primitive.SetPosition(cc::qnCollPosition(qnTPoint3d<double>(5, 5, 5), up));
    EXPECT_FALSE(primitive.IsMoving());
    EXPECT_EQ(ErrorMessage([&] { primitive.CheckMain(cc::CollTriangle(v[0], v[1], v[2])); }), refusal);
    // Placing the primitive leaves the collision object where it was.
    EXPECT_EQ(primitive.GetObject()->GetTransformation().m[3], 0);
}

TEST(CollMesh, CheckerPairsPartnerAndMesh)
{
    const auto mesh = mesh_test::BoxMeshOf<double>(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(2, 2, 2));
    ObjectPointer partner = Partner(5, 1, 1);
    cc::qnCollMesh primitive(*mesh, 0, kTolerance, partner);
    // The partner has radius 1 and its centre is 3 away from the box face at x = 2.
    EXPECT_FALSE(primitive.GetChecker()->Check());
    partner->SetTransformation(collision::qnCollObject<double>::Matrix());
    // The matrix replaces the placement rather than adding to it: the centre goes to (2.5, 1, 1),
    // half a unit from the face. Added to the old centre it would be at x = 7.5 and free.
    partner->SetTransformation(
        []
        {
            collision::qnCollObject<double>::Matrix m;
            m(0, 3) = 2.5;
            m(1, 3) = 1;
            m(2, 3) = 1;
            return m;
        }());
    // The primitive was not touched in between; the checker sees the move because it works on the
    // same partner object as the caller.
    EXPECT_TRUE(primitive.GetChecker()->Check());

    // A clone has its own object and shares the partner.
    std::unique_ptr<cc::qnCollPrimitiveGeo> clone = primitive.Clone();
    const auto& copy = dynamic_cast<const cc::qnCollMesh&>(*clone);
    // A separate mesh object lets the clone be handled without disturbing the original.
    EXPECT_FALSE(collision::IsSameObject(copy.GetObject(), primitive.GetObject()));
    EXPECT_TRUE(collision::IsSameObject(copy.GetChecker()->GetFirstObject(), partner));
    // The partner is still at its moved place, so the clone reports the collision at once.
    EXPECT_TRUE(copy.GetChecker()->Check());
    EXPECT_DOUBLE_EQ(copy.GetHeight(), primitive.GetHeight());
}

TEST(CollMesh, Refusals)
{
    const cadcam::qnTMesh<double> mesh = TwoPointMesh();
    // A partner is required, and the constructor itself throws when the pointer is empty.
    EXPECT_EQ(ErrorMessage([&] { cc::qnCollMesh(mesh, 0, kTolerance, ObjectPointer()); }),
              L"Accessing QN_NULL pointer");
    const cadcam::qnTMesh<double> empty(measures::qnUnitsFactory::Units(1));
    // Without points there is no bounding box from which to take the sizes, so an empty mesh is
    // refused even with a valid partner.
    EXPECT_EQ(ErrorMessage([&] { cc::qnCollMesh(empty, 0, kTolerance, Partner(0, 0, 0)); }),
              L"Uninitialized bounding box used");
}

TEST(CollMesh, ConverterMakesTheMeshPrimitive)
{
    const auto mesh =
        mesh_test::BoxMeshOf<double>(qnTPoint3d<double>(-1, -1, 0), qnTPoint3d<double>(1, 1, 4));
    ObjectPointer partner = Partner(0, 0, 10);
    cc::Solid2PrimitiveConverter converter(kTolerance, 1.5, partner);
    const cadcam::qnMeshSolidDefinition<double> solid(mesh);
    // The visit does the conversion; the list is fetched only afterwards.
    solid.AcceptVisitor(converter);
    const auto list = converter.GetPrimitiveList();
    ASSERT_EQ(list->GetCount(), 1);
    // The pointer belongs to list, which must stay alive while it is used. The cast yields null
    // for another kind, which the next line catches.
    const auto* primitive = dynamic_cast<const cc::qnCollMesh*>(list->GetPrimitive(0));
    ASSERT_NE(primitive, nullptr);
    // The box is 4 high and the converter adds its offset 1.5.
    EXPECT_DOUBLE_EQ(primitive->GetHeight(), 5.5);
    EXPECT_TRUE(collision::IsSameObject(primitive->GetChecker()->GetFirstObject(), partner));
    // The type flags the intersector factory asks are all clear.
    const cc::qnPrimitiveTypeInfo info(*list->GetPrimitive(0));
    // Code that chooses by these flags therefore has to handle a mesh as a case of its own.
    EXPECT_FALSE(info.IsCone() || info.IsCylinder() || info.IsSphere() || info.IsTorus() ||
                 info.IsTruncatedSphere() || info.IsTruncatedTorus());

    ObjectPointer none;
    cc::Solid2PrimitiveConverter empty(kTolerance, 0, none);
    // A converter can be built without a partner; the error appears only when a mesh solid is
    // visited.
    EXPECT_EQ(ErrorMessage([&] { solid.AcceptVisitor(empty); }), L"Accessing QN_NULL pointer");
}
} // namespace qn_coll_mesh_tests
