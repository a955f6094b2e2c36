/*
 * Adds shapes by their radii and heights to a primitive list and checks which kind of primitive
 * each one becomes, above all where radii nearly coincide or a tube reaches across the axis. Kinds
 * are told by the numbers of TellPrimitiveType, and dimensions are read after a dynamic_cast to
 * the expected class. Further tests cover copying, the highest primitive, and holes cut from the
 * top of a stack, which split solid pieces and replace them with hollow ones. Indices into a list
 * follow the order of the Add calls.
 */
#include <collprim/build/qnCollPrimitiveList.h>
#include <collprim/core/qnCollCoreException.h>
#include <collprim/hollow/CollisionHollowGeometry.h>
#include <collprim/hollow/qnCollSplitters.h>
#include <collprim/kinds/qnCollBarrel.h>
#include <collprim/kinds/qnCollCone.h>
#include <collprim/kinds/qnCollCylinder.h>
#include <collprim/kinds/qnCollSphere.h>
#include <collprim/kinds/qnCollTorus.h>
#include <collprim/kinds/qnCollTruncated.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qn_coll_primitive_list_tests
{
namespace
{
const cc::qnTolerance kTolerance(measures::qnUnitsFactory::Millimeters, 0.04);

TEST(CollPrimitiveList, DegenerateTori)
{
    // The tube radius is 3, so outer minus 3 is the distance of the tube's centre from the axis.
    // At 5e-7 to either side of zero the torus becomes a sphere (type 1), at 1e-6 it stays a torus
    // (type 0), and at 1e-5 below zero AddTorus throws.
    struct
    {
        double outer;
        int type;
    } cases[] = {{3, 1}, {2.9999995, 1}, {3.0000005, 1}, {3.000001, 0}, {4, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.outer);
        cc::qnCollPrimitiveList list(kTolerance);
        list.AddTorus(c.outer, 3, 1);
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(cc::TellPrimitiveType(*list.GetPrimitive(0)), c.type);
        EXPECT_EQ(list.GetPrimitive(0)->GetOffset(), 1);
        if (c.type == 1)
        {
            // The sphere takes the tube radius, not the outer one: an outer radius of 2.9999995
            // also gives exactly 3.
            EXPECT_EQ(dynamic_cast<cc::qnCollSphere&>(*list.GetPrimitive(0)).GetParams().GetRadius(), 3);
        }
    }
    cc::qnCollPrimitiveList list(kTolerance);
    try
    {
        list.AddTorus(2.99999, 3, 1);
        ADD_FAILURE();
    }
    catch (const cc::CollCoreException& e)
    {
        EXPECT_EQ(e.GetCode(), 7003);
        EXPECT_EQ(e.GetMessage(), misc::qnstring(L"torus majorRad == 0"));
    }
    // The refused torus leaves nothing behind in the list, so the next two additions get indices 0
    // and 1.
    EXPECT_EQ(list.GetCount(), 0);
    list.AddTruncatedTorus(3.0000005, 3, 0, 1, 2, 0);
    list.AddTruncatedTorus(4, 1, 0, 0.5, 1, 0);
    EXPECT_EQ(cc::TellPrimitiveType(*list.GetPrimitive(0)), 8);
    EXPECT_EQ(cc::TellPrimitiveType(*list.GetPrimitive(1)), 9);
}

TEST(CollPrimitiveList, TubesAcrossTheAxis)
{
    cc::qnCollPrimitiveList list(kTolerance);
    // Outer radius 2 and tube radius 3 put the circle's centre 1 beyond the axis, at height 3. The
    // cuts at 1 and 5 both lie 2 from the centre, so the piece is a symmetric barrel with end
    // radius sqrt(9 - 4) - 1, about 1.236.
    list.AddTruncatedTorus(2, 3, 0, 1, 5, 0);
    ASSERT_EQ(list.GetCount(), 1);
    const auto& barrel = dynamic_cast<const cc::qnCollBarrel&>(*list.GetPrimitive(0));
    EXPECT_NEAR(barrel.GetParams().GetTopRadius(), std::sqrt(5.0) - 1, 1e-12);
    EXPECT_EQ(barrel.GetParams().GetMaxRadius(), 2);
    EXPECT_EQ(barrel.GetParams().GetBarrelHeight(), 4);
    EXPECT_EQ(barrel.GetParams().GetRho(), 1);

    // Cuts at 4 and 5 lie 1 and 2 above the centre, both on one side, so the piece is a slice of a
    // larger symmetric barrel. That barrel runs until its radius has shrunk to 1.001e-9; w is the
    // height this gives, and the slice heights count from its bottom, hence w / 2 + 1 and w / 2 +
    // 2.
    list.AddTruncatedTorus(2, 3, 0, 4, 5, 0);
    ASSERT_EQ(list.GetCount(), 2);
    const auto& slice = dynamic_cast<const cc::qnCollTruncatedBarrel&>(*list.GetPrimitive(1));
    const double w = 2 * std::sqrt(9 - (1 + 1.001e-9) * (1 + 1.001e-9)) - 1e-12;
    EXPECT_NEAR(slice.GetParams().GetBarrel().GetHeight(), w, 1e-12);
    EXPECT_NEAR(w, 5.6568542, 1e-7);
    EXPECT_NEAR(slice.GetLowerHeight(), w / 2 + 1, 1e-12);
    EXPECT_NEAR(slice.GetUpperHeight(), w / 2 + 2, 1e-12);
    EXPECT_EQ(slice.GetParams().GetBarrel().GetTopRadius(), 1.001e-9);
    // A cut through the circle's bottom point has no chord to stand on.
    EXPECT_THROW(list.AddTruncatedTorus(2, 3, 0, 0, 1, 0), cc::CollCoreException);
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(CollPrimitiveList, ConesCylindersAndHighest)
{
    cc::qnCollPrimitiveList list(kTolerance);
    // Radii 0.9e-6 apart count as equal and give a cylinder.
    list.AddCone(2, 2 + 0.9e-6, 5, 0, 1);
    // Five high from offset 5, this cone ends at 10, as does the cylinder added next, which sets
    // up the tie for GetHighest.
    list.AddCone(2, 3, 5, 5, 1);
    list.AddCylinder(1, 10, 0, 0);
    EXPECT_EQ(cc::TellPrimitiveType(*list.GetPrimitive(0)), 2);
    EXPECT_EQ(cc::TellPrimitiveType(*list.GetPrimitive(1)), 3);
    EXPECT_EQ(list.GetHighest(), list.GetPrimitive(1)) << "the first of equal heights";
    const cc::qnCollPrimitiveList copy(list);
    ASSERT_EQ(copy.GetCount(), 3);
    // The copy holds primitives of its own, not pointers into the first list.
    EXPECT_NE(copy.GetPrimitive(1), list.GetPrimitive(1));
    EXPECT_EQ(copy.GetPrimitive(1)->GetHeight(), 10);
    EXPECT_EQ(cc::qnCollPrimitiveList(kTolerance).GetHighest(), nullptr);
}

struct Piece
{
    int type;
    double offset;
    // The top, counted from the same zero as the offset: a piece from 10 to 15 has height 15. The
    // hole's height below is its own length instead, and is compared for type 12 only.
    double height;
    double holeHeight;
};

void ExpectPieces(const cc::qnCollPrimitiveList& list, const std::vector<Piece>& pieces)
{
    ASSERT_EQ(list.GetCount(), static_cast<int>(pieces.size()));
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        SCOPED_TRACE(i);
        const cc::qnCollPrimitiveGeo& p = *list.GetPrimitive(static_cast<int>(i));
        EXPECT_EQ(cc::TellPrimitiveType(p), pieces[i].type);
        EXPECT_NEAR(p.GetOffset(), pieces[i].offset, 1e-11);
        EXPECT_NEAR(p.GetHeight(), pieces[i].height, 1e-11);
        if (pieces[i].type == 12)
        {
            EXPECT_NEAR(dynamic_cast<const cc::CollisionHollowGeometry&>(p).GetInterior().GetHeight(),
                        pieces[i].holeHeight, 1e-11);
        }
    }
}

TEST(CollPrimitiveList, ApplyInteriorFromTheTop)
{
    cc::qnCollPrimitiveList exact(kTolerance);
    exact.AddCylinder(5, 10, 0, 0);
    exact.AddCylinder(5, 5, 10, 0);
    // The hole's depth counts down from the top at 15. At 5 deep it ends exactly on the joint at
    // 10, so the lower cylinder stays whole and no piece of zero height appears.
    exact.AddInteriorCylinder(2, 5);
    ExpectPieces(exact, {{2, 0, 10, 0}, {12, 10, 15, 5}});

    cc::qnCollPrimitiveList deeper(kTolerance);
    deeper.AddCylinder(5, 10, 0, 0);
    deeper.AddCylinder(5, 5, 10, 0);
    // The bottom of the hole is at 15 - 8 = 7, so the lower cylinder is split there: solid from 0
    // to 7, hollow from 7 to 10 with 3 of the hole.
    deeper.AddInteriorCylinder(2, 8);
    ExpectPieces(deeper, {{2, 0, 7, 0}, {12, 7, 10, 3}, {12, 10, 15, 5}});

    // A cone hole whose lower piece narrows into the lower primitive.
    cc::qnCollPrimitiveList cone(kTolerance);
    cone.AddCylinder(5, 10, 0, 0);
    cone.AddCone(4, 5, 4, 10, 0);
    cone.AddInteriorCone(1, 3, 6);
    ExpectPieces(cone, {{2, 0, 8, 0}, {12, 8, 10, 2}, {12, 10, 14, 4}});
    const auto& top = dynamic_cast<const cc::CollisionHollowGeometry&>(*cone.GetPrimitive(2));
    // The hole widens from 1 at height 8 to 3 at height 14. At the joint, 2 of 6 up, its radius is
    // 1 + 2 * 2 / 6.
    EXPECT_NEAR(top.GetInterior().GetBottomRadius(), 1 + 2.0 / 3.0, 1e-12);

    cc::qnCollPrimitiveList shallow(kTolerance);
    shallow.AddCylinder(5, 2, 0, 0);
    // A hole deeper than the whole stack is refused.
    EXPECT_THROW(shallow.AddInteriorCylinder(2, 3), misc::qnException);
}
} // namespace
} // namespace qn_coll_primitive_list_tests
