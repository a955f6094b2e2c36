/*
 * Tests the visitors that cut interior and outer geometries in two at a given height, and the
 * function that tells a primitive's kind as a number. A splitter is built with the height, passed
 * to AcceptVisitor, and then gives up its parts through TakeLower and TakeUpper. A sphere is
 * refused with an exception.
 */
#include <collprim/hollow/qnCollSplitters.h>
#include <collprim/kinds/qnCollCone.h>
#include <collprim/kinds/qnCollCylinder.h>
#include <collprim/kinds/qnCollSphere.h>
#include <collprim/kinds/qnCollTorus.h>

#include <misc/qnException.h>
#include <sweepdist/prof/Fehler.h>

#include <gtest/gtest.h>

namespace qn_coll_splitters_tests
{
namespace
{
const cc::qnTolerance kTolerance(measures::qnUnitsFactory::Millimeters, 0.04);

TEST(InteriorGeometry, SplitAndCopy)
{
    cc::CollisionInteriorGeometrySplitter cut(4);
    cc::CollisionInteriorCylinder(2, 10).AcceptVisitor(cut);
    auto lower = cut.TakeLower(), upper = cut.TakeUpper();
    // Each cylinder part is 1e-12 longer than the plain cut, so the two overlap slightly instead
    // of leaving a gap.
    EXPECT_EQ(lower->GetHeight(), 4 + 1e-12);
    EXPECT_EQ(upper->GetHeight(), 6 + 1e-12);
    EXPECT_EQ(upper->GetTopRadius(), 2);

    cc::CollisionInteriorGeometrySplitter half(5);
    cc::CollisionInteriorCone(2, 4, 10).AcceptVisitor(half);
    lower = half.TakeLower();
    upper = half.TakeUpper();
    // The radius at the cut is interpolated: 2 + (4 - 2) * 5 / 10 = 3. Cone parts get no extra
    // length.
    EXPECT_EQ(lower->GetBottomRadius(), 2);
    EXPECT_EQ(lower->GetTopRadius(), 3);
    EXPECT_EQ(lower->GetHeight(), 5);
    EXPECT_EQ(upper->GetBottomRadius(), 3);
    EXPECT_EQ(upper->GetTopRadius(), 4);
    EXPECT_EQ(upper->GetHeight(), 5);

    const cc::CollisionInteriorCone cone(1, 2, 3);
    const auto clone = cone.Clone();
    EXPECT_NE(&clone->GetProfTool(), &cone.GetProfTool());
    EXPECT_THROW(cc::CollisionInteriorCylinder(0, 3), prof::WerkzeugFehler);
}

TEST(PrimitiveSplitter, ConesAndCylinders)
{
    cc::CollisionPrimitiveGeometrySplitter cut(kTolerance, 4);
    cc::qnCollCylinder(1, 2, 10, 3, kTolerance).AcceptVisitor(cut);
    auto lower = cut.TakeLower(), upper = cut.TakeUpper();
    // The cut height counts from the cylinder's lower end, so with offset 1 it lies at 5.
    // GetHeight() includes the offset, which gives 1 + 4 for the lower part and the unchanged 11
    // for the upper.
    EXPECT_EQ(lower->GetOffset(), 1);
    EXPECT_EQ(lower->GetHeight(), 5 + 1e-12);
    EXPECT_EQ(upper->GetOffset(), 5 - 1e-12);
    EXPECT_EQ(upper->GetHeight(), 11);
    // The mode given to the source, 3, has to survive the cut.
    EXPECT_EQ(dynamic_cast<cc::qnCollCylinder&>(*upper).GetParams().GetMode(), 3);

    cc::CollisionPrimitiveGeometrySplitter half(kTolerance, 5);
    cc::qnCollCone(0, 2, 4, 10, kTolerance, 1).AcceptVisitor(half);
    lower = half.TakeLower();
    upper = half.TakeUpper();
    const auto& lc = dynamic_cast<cc::qnCollCone&>(*lower).GetParams();
    const auto& uc = dynamic_cast<cc::qnCollCone&>(*upper).GetParams();
    EXPECT_EQ(lc.GetTopRadius(), 3);
    EXPECT_EQ(lc.GetConeHeight(), 5);
    EXPECT_EQ(uc.GetBottomRadius(), 3);
    EXPECT_EQ(upper->GetOffset(), 5);

    cc::CollisionPrimitiveGeometrySplitter refused(kTolerance, 1);
    try
    {
        cc::qnCollSphere(0, 1, kTolerance).AcceptVisitor(refused);
        ADD_FAILURE();
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetMessage(), misc::qnstring(L"Splitter not implemented for this geometry"));
    }
}

// A primitive of no known kind calls the fourteenth operation.
class UnknownPrimitive : public cc::qnCollCylinder
{
public:
    UnknownPrimitive() : qnCollCylinder(0, 1, 1, 0, kTolerance) {}
    void AcceptVisitor(cc::qnCollPrimitiveGeoConstVisitor& visitor) const override
    {
        // The cast picks the overload for the general base; plain *this would match the nearer
        // qnCollCylinder overload and be told as 2.
        visitor.Visit(static_cast<const cc::qnCollPrimitiveGeo&>(*this));
    }
};

TEST(PrimitiveTypeTeller, TypeNumbers)
{
    EXPECT_EQ(cc::TellPrimitiveType(cc::qnCollTorus(0, 3, 1, kTolerance)), 0);
    EXPECT_EQ(cc::TellPrimitiveType(cc::qnCollSphere(0, 1, kTolerance)), 1);
    EXPECT_EQ(cc::TellPrimitiveType(cc::qnCollCylinder(0, 1, 1, 0, kTolerance)), 2);
    EXPECT_EQ(cc::TellPrimitiveType(cc::qnCollCone(0, 1, 2, 1, kTolerance, 0)), 3);
    EXPECT_EQ(cc::TellPrimitiveType(UnknownPrimitive()), 6);
}
} // namespace
} // namespace qn_coll_splitters_tests
