// Solid collision objects: placements with and without a base against naive
// matrix products, references, boxes, the singular base, clones and the
// component shapes of complex objects.
#include "CollObjectsTestSupport.h"

#include <collision/api/ResponseApi.h>
#include <collision/api/ShapeApi.h>
#include <collision/objects/ObjectScene.h>
#include <collision/objects/PlacedObject.h>

#include <misc/qnmiscException.h>

#include <gtest/gtest.h>

#include <list>

namespace solid_object_tests
{
namespace
{
using namespace collobjectstest;
using Solid = solid::qnCollSolidObject;
using Complex = solid::qnCollSolidComplexObject;

TEST(SolidObject, TheLibraryObjectKnowsItsOwner)
{
    const misc::qnAutoPointer<Solid> object = MakeSolid(DT_NewBox(2, 2, 2));
    // The base-class address is compared, not the derived one: a void pointer has lost its type,
    // so it can be read back only as the type it was stored from.
    EXPECT_EQ(object->GetObjectHandle()->GetClientObject(),
              static_cast<void*>(static_cast<collision::qnCollObject<double>*>(object.Get())));
    EXPECT_TRUE(Near(object->GetTransformation(), Matrix()));
    // A default-made object has no shape, so both calls throw rather than return null or an empty
    // clone.
    ExpectRootMessage([] { Solid().GetShape(); }, L"Accessing QN_NULL pointer");
    ExpectRootMessage([] { Solid().Clone(); }, L"Accessing QN_NULL pointer");
    ExpectRootMessage([&] { object->Copy(*object); }, L"Please use instead Clone function");
}

// With F the object's own placement and B the base, the transformation read back is F x B, in that
// order. Odd rounds use affine matrices for m and the first base, even rounds rigid ones; the
// reference is rigid in both. The fixed seed makes a failing round repeatable.
TEST(SolidObject, PlacementsWithAndWithoutABase)
{
    std::mt19937_64 random(131);
    for (int k = 0; k < 200; ++k)
    {
        SCOPED_TRACE(k);
        const bool affine = k % 2 == 1;
        const Matrix m = affine ? RandomAffine(random) : RandomRigid(random);
        const Matrix reference = RandomRigid(random);
        const MatrixPointer base(new Matrix(affine ? RandomAffine(random) : RandomRigid(random)));
        const misc::qnAutoPointer<Solid> object = MakeSolid(DT_NewSphere(1));

        object->SetTransformation(m);
        ASSERT_TRUE(Near(object->GetTransformation(), m, 1e-12));
        object->SetTransformation(reference);
        object->StoreReferenceTransformation();
        EXPECT_TRUE(Near(object->GetReferenceTransformation(), reference, 1e-12));

        object->SetBaseTransformation(base);
        // F is still the reference set above: taking on a base keeps F and only multiplies it.
        EXPECT_TRUE(Near(object->GetTransformation(), NaiveProduct(reference, *base), 1e-9));
        object->SetTransformation(m);
        EXPECT_TRUE(Near(object->GetTransformation(), NaiveProduct(m, *base), 1e-9));
        // Relative placements use the reference, not the base.
        object->SetRelativeTransformation(m);
        EXPECT_TRUE(Near(object->GetTransformation(), NaiveProduct(m, reference), 1e-9));
        // The reference is stored without the base, so restoring makes it F again and the current
        // base applies to it.
        object->RestoreReferenceTransformation();
        EXPECT_TRUE(Near(object->GetTransformation(), NaiveProduct(reference, *base), 1e-9));

        // F x B, then F x B2, then F again without a base.
        const MatrixPointer second(new Matrix(RandomRigid(random)));
        // Leaving a base goes through its inverse, so rounding errors add up over the exchanges
        // and the tolerance widens to 1e-8.
        object->SetBaseTransformation(second);
        EXPECT_TRUE(Near(object->GetTransformation(), NaiveProduct(reference, *second), 1e-8));
        object->SetBaseTransformation(MatrixPointer());
        EXPECT_TRUE(Near(object->GetTransformation(), reference, 1e-8));

        // Only the rigid reference is left here, so the unit sphere keeps its width of 2; an
        // affine placement could stretch it.
        const auto box = object->GetBoundingBox();
        EXPECT_LE(box.min.x, box.max.x);
        EXPECT_NEAR(box.max.x - box.min.x, 2.0, 1e-9);
    }
}

// Replacing a base needs the inverse of the old one. Zeroing the third diagonal entry makes the
// determinant 0, so this base can be taken on but not exchanged.
TEST(SolidObject, ASingularBaseCannotBeLeft)
{
    const misc::qnAutoPointer<Solid> object = MakeSolid(DT_NewSphere(1));
    Matrix flat;
    flat(2, 2) = 0;
    flat(0, 3) = 4;
    const MatrixPointer singular(new Matrix(flat));
    object->SetBaseTransformation(singular);
    const Matrix placed = object->GetTransformation();
    EXPECT_EQ(placed(0, 3), 4.0);
    try
    {
        object->SetBaseTransformation(MatrixPointer(new Matrix()));
        FAIL() << "no exception";
    }
    catch (const misc::qnMathException& e)
    {
        EXPECT_EQ(e.GetKind(), 7);
        EXPECT_EQ(std::wstring(e.GetMessage()),
                  L"Determinant is zero, cannot find matrix inverse: "
                  L"Can compute inverse only for nonsingular matrices (det != 0)");
    }
    // The failed call must change nothing: the placement stays, and the base pointer still refers
    // to the same matrix.
    EXPECT_TRUE(Near(object->GetTransformation(), placed));
    EXPECT_EQ(object->GetBaseTransformation().GetData(), singular.GetData());
}

// A clone shares the shape but has its own library object. Name and flags come along; its own
// placement and its reference start at identity, so its transformation shows the base alone.
TEST(SolidObject, ClonesShareTheShape)
{
    const MatrixPointer base(new Matrix(Placement(0, 0, 1, 90, 1, 2, 3)));
    struct Case
    {
        const char* name;
        bool withBase;
    };
    for (const Case& c : {Case{"without base", false}, Case{"with base", true}})
    {
        SCOPED_TRACE(c.name);
        misc::qnAutoPointer<Solid> original = MakeSolid(DT_NewBox(1, 2, 3));
        original->SetName(misc::qnstring(L"part"));
        original->SetFlags(5);
        if (c.withBase)
            original->SetBaseTransformation(base);
        original->SetTransformation(Placement(1, 1, 0, 33, 7, 7, 7));
        original->StoreReferenceTransformation();

        const ObjectPointer clone = original->Clone();
        const Solid& copy = static_cast<const Solid&>(*clone);
        EXPECT_EQ(copy.GetShape(), original->GetShape());
        EXPECT_EQ(copy.GetSharedShape().GetData(), original->GetSharedShape().GetData());
        EXPECT_NE(copy.GetObjectHandle(), original->GetObjectHandle());
        EXPECT_EQ(copy.GetObjectHandle()->GetClientObject(),
                  static_cast<void*>(static_cast<collision::qnCollObject<double>*>(clone.Get())));
        EXPECT_EQ(std::wstring(copy.GetName()), L"part");
        EXPECT_EQ(copy.GetFlags(), 5);
        EXPECT_TRUE(Near(copy.GetReferenceTransformation(), Matrix()));
        EXPECT_TRUE(Near(copy.GetTransformation(), c.withBase ? *base : Matrix(), 1e-12));

        // The shape outlives the original.
        original.Reset();
        const solid::qnCollShapePointer shared = copy.GetSharedShape();
        // One count is the clone's, the other this local pointer's; the original gave up its own
        // in Reset.
        EXPECT_EQ(shared.GetRefCount(), 2);
        const auto box = copy.GetBoundingBox();
        // The base turns about z only, so the height of 3 is the same in both cases.
        EXPECT_NEAR(box.max.z - box.min.z, 3.0, 1e-9);
    }
}

TEST(SolidObject, AComplexObjectKeepsItsComponents)
{
    const DT_ShapeHandle a = DT_NewSphere(1);
    const DT_ShapeHandle b = DT_NewBox(2, 2, 2);
    misc::qnAutoPointer<Complex> sum = MakeSolid<Complex>(DT_NewMinkowski(a, b));
    sum->AddComponents({a});
    sum->AddComponents({b});
    ASSERT_EQ(sum->GetComponents().size(), 2u);
    EXPECT_EQ(sum->GetComponents().front()->Get(), a);
    EXPECT_EQ(sum->GetComponents().back()->Get(), b);

    const ObjectPointer clone = sum->Clone();
    const Complex& copy = dynamic_cast<const Complex&>(*clone);
    EXPECT_EQ(copy.GetComponents().front().GetData(), sum->GetComponents().front().GetData());
    sum.Reset();
    // Clone and sum held the same component; after Reset the clone's list is its last holder.
    EXPECT_EQ(copy.GetComponents().front().GetRefCount(), 1);

    // The sum still answers through its operands.
    const misc::qnAutoPointer<Solid> probe = MakeSolid(DT_NewSphere(1));
    // Along x the sum reaches 1 + 1 = 2, the sphere's radius plus half the box's edge, so the gap
    // to the unit sphere at 10 is 7.
    probe->SetTransformation(Placement(0, 0, 1, 0, 10, 0, 0));
    double p1[3];
    double p2[3];
    EXPECT_NEAR(DT_GetClosestPair(copy.GetObjectHandle(), probe->GetObjectHandle(), 100, p1, p2), 10 - 2 - 1,
                1e-6);
}

TEST(SolidObject, DestructionTakesTheLibraryObjectOutOfItsScenes)
{
    // Created outside the block so that it outlives both objects: leaving the block destroys them
    // while they are still members, with no explicit removal.
    DT_SceneHandle scene = DT_CreateScene();
    {
        const misc::qnAutoPointer<Solid> a = MakeSolid(DT_NewSphere(1));
        const misc::qnAutoPointer<Solid> b = MakeSolid(DT_NewSphere(1));
        DT_AddObject(scene, a->GetObjectHandle());
        DT_AddObject(scene, b->GetObjectHandle());
        // Neither sphere was moved, so they coincide and form one encounter.
        EXPECT_EQ(scene->GetEncounters().size(), 1u);
    }
    EXPECT_TRUE(scene->GetMembers().empty());
    EXPECT_TRUE(scene->GetEncounters().empty());
    DT_DestroyScene(scene);
}
} // namespace
} // namespace solid_object_tests
