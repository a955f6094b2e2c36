#include "FactoryTestSupport.h"

#include "collobjects/factory/qnCollSolidObjectFactory.h"
#include "collobjects/objects/qnCollGroup.h"
#include "collobjects/shapes/qnBox.h"
#include "collobjects/shapes/qnRevolvedShapes.h"

#include <collision/api/ShapeApi.h>

#include <testsupport/GeometryBuilders.h>

namespace factory_tests
{
using namespace collobjectstest;
using geometry_test::ErrorMessage;

namespace
{
using P3 = cadcam::qnTPoint3d<double>;
using PointPointer = misc::qnAutoPointer<cadcam::qn3dPoint<double>>;
using ShapePointer = misc::qnAutoPointer<cadcam::qn3dShape<double>>;

PointPointer Pt(double x, double y, double z)
{
    return PointPointer(new cadcam::qn3dPoint<double>(P3(x, y, z)));
}

ObjectPointer Placed(DT_ShapeHandle shape, const Matrix& placement, const wchar_t* name, std::int32_t flags)
{
    ObjectPointer object(MakeSolid(shape));
    object->SetTransformation(placement);
    object->SetName(name);
    object->SetFlags(flags);
    return object;
}

std::int32_t CodeOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        return e.GetCode();
    }
    return -1;
}
} // namespace

TEST(SolidObjectFactory, MinkowskiSumSitsAtTheSumOfTranslations)
{
    solid::qnCollSolidObjectFactory factory;
    const Matrix r1 = Placement(1, 2, 3, 40, 1, 2, 3);
    const Matrix r2 = Placement(1, 2, 3, 40, -4, 0.5, 2);
    ObjectPointer a = Placed(DT_NewBox(2, 2, 2), r1, L"a", 1);
    ObjectPointer b = Placed(DT_NewSphere(0.5), r2, L"b", 4);
    ObjectPointer sum = factory.CreateMinkowskiSum(a, b);
    EXPECT_TRUE(Near(sum->GetTransformation(), Placement(1, 2, 3, 40, -3, 2.5, 5), 1e-12));
    EXPECT_EQ(sum->GetName(), misc::qnstring(L"a + b"));
    EXPECT_EQ(sum->GetFlags(), 5);
    // The operands may go: the combined shape keeps working. Its support
    // along the box's local x axis is 1 + 0.5 beyond its origin.
    a.Reset();
    b.Reset();
    const DT_Vec3 x{r1(0, 0), r1(1, 0), r1(2, 0)};
    const DT_ObjectHandle handle = dynamic_cast<solid::qnCollSolidObject&>(*sum).GetObjectHandle();
    EXPECT_NEAR(SupportValue(handle, x), Dot(x, DT_Vec3{-3, 2.5, 5}) + 1.5, 1e-9);
    ObjectPointer hull =
        factory.CreateConvexHull(Placed(DT_NewSphere(1), r1, L"c", 0), Placed(DT_NewSphere(2), r1, L"d", 0));
    EXPECT_EQ(hull->GetName(), misc::qnstring(L"c + d"));
}

TEST(SolidObjectFactory, CombinationRefusalsInTheirOrder)
{
    solid::qnCollSolidObjectFactory factory;
    Matrix nearly;
    nearly(0, 1) = 1e-7;
    Matrix off;
    off(0, 1) = 1e-5;
    const auto sphere = [](const Matrix& m) { return Placed(DT_NewSphere(1), m, L"s", 0); };
    EXPECT_NO_THROW(factory.CreateMinkowskiSum(sphere(Matrix()), sphere(nearly)));
    EXPECT_EQ(CodeOf([&] { factory.CreateMinkowskiSum(sphere(Matrix()), sphere(off)); }), 6302);
    EXPECT_EQ(ErrorMessage([&] { factory.CreateConvexHull(sphere(Matrix()), sphere(off)); }),
              L"At least one of the objects is rotated, and must not be.");

    auto mesh = GridMesh(2, 0, 0, 0, 1);
    ObjectPointer meshObject = factory.CreateObject(*mesh, L"m");
    EXPECT_EQ(CodeOf([&] { factory.CreateMinkowskiSum(meshObject, sphere(Matrix())); }), 6301);
    EXPECT_EQ(ErrorMessage([&] { factory.CreateMinkowskiSum(meshObject, sphere(Matrix())); }),
              L"At least one of the objects is not convex.");
    // A missing shape is found before a rotation mismatch.
    ObjectPointer bare(new solid::qnCollSolidObject());
    EXPECT_EQ(CodeOf([&] { factory.CreateMinkowskiSum(bare, sphere(off)); }), 6300);
    // A rotation mismatch before a refused combination.
    meshObject->SetTransformation(off);
    EXPECT_EQ(CodeOf([&] { factory.CreateMinkowskiSum(meshObject, sphere(Matrix())); }), 6302);
    ObjectPointer group = factory.CreateGroup(std::list<ObjectPointer>{sphere(Matrix())}, L"g");
    EXPECT_EQ(CodeOf([&] { factory.CreateMinkowskiSum(group, sphere(Matrix())); }), 6300);
    EXPECT_EQ(ErrorMessage([&] { factory.CreateMinkowskiSum(group, sphere(Matrix())); }),
              L"At least one of the objects is invalid.");
    EXPECT_EQ(ErrorMessage([&] { factory.CreateMinkowskiSum(ObjectPointer(), sphere(Matrix())); }),
              L"Accessing QN_NULL pointer");
}

TEST(SolidObjectFactory, AdaptersExceptionTexts)
{
    const qnSolidAdaptersException unknown(6303);
    EXPECT_EQ(unknown.GetMessage(), misc::qnstring(L"Unknown error."));
    EXPECT_EQ(unknown.GetCode(), 6303);
    const qnSolidAdaptersException invalid(6300);
    auto copy = invalid.CloneTyped();
    EXPECT_EQ(copy->GetMessage(), misc::qnstring(L"At least one of the objects is invalid."));
    EXPECT_THROW(invalid.Throw(), qnSolidAdaptersException);
}

TEST(SolidObjectFactory, GroupsOfShapesAndObjects)
{
    solid::qnCollSolidObjectFactory factory;
    std::vector<ShapePointer> shapes = {
        ShapePointer(new cadcam::qnSphere<double>(Pt(0, 0, 0), 1)),
        ShapePointer(new cadcam::qnCylinder<double>(Pt(0, 0, 0), Pt(0, 0, 2), 1)),
        ShapePointer(new cadcam::qnBox<double>(Pt(0, 0, 0), 1, 1, 1, Pt(0, 0, 1), 0))};
    ObjectPointer group = factory.CreateGroup(shapes, L"tool");
    const auto& members = dynamic_cast<collision::qnCollGroup<double>&>(*group).GetMembers();
    ASSERT_EQ(members.size(), 3u);
    int i = 1;
    for (const ObjectPointer& member : members)
        EXPECT_EQ(member->GetName(), misc::qnstring(L"tool [shape ") + misc::UIntToString(i++) + L"]");
    EXPECT_EQ(group->GetName(), misc::qnstring(L"tool"));

    ObjectPointer sphere = Placed(DT_NewSphere(1), Matrix(), L"s", 0);
    EXPECT_EQ(ErrorMessage(
                  [&] {
                      factory.CreateGroup(std::list<ObjectPointer>{sphere, sphere}, L"g");
                  }),
              L"collision::One can't add objects that are already in the group");
    shapes.push_back(ShapePointer());
    EXPECT_EQ(ErrorMessage([&] { factory.CreateGroup(shapes, L"tool"); }), L"Accessing QN_NULL pointer");
}

TEST(SolidObjectFactory, ObjectWithBaseSitsAtTheBase)
{
    solid::qnCollSolidObjectFactory factory;
    auto mesh = GridMesh(3, 0, 0, 0, 1);
    const Matrix base = Placement(0, 0, 1, 30, 1, 2, 3);
    ObjectPointer object = factory.CreateObject(*mesh, base, L"m");
    EXPECT_TRUE(Near(object->GetTransformation(), base));
    EXPECT_EQ(object->GetName(), misc::qnstring(L"m"));
    const Matrix move = Placement(1, 1, 0, 50, -2, 0, 1);
    object->SetTransformation(move);
    EXPECT_TRUE(Near(object->GetTransformation(), NaiveProduct(move, base), 1e-12));
    // A shape placed by the base too: its own placement times the base.
    cadcam::qnSphere<double> sphere(Pt(1, 0, 0), 1);
    ObjectPointer placed = factory.CreateObject(sphere, base, L"s");
    Matrix own;
    own(0, 3) = 1;
    EXPECT_TRUE(Near(placed->GetTransformation(), NaiveProduct(own, base), 1e-12));
}
} // namespace factory_tests
