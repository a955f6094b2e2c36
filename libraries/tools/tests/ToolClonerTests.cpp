// Copying tools known only as qnTool: every kind, deep parts, shared meshes.
#include "ToolTestSupport.h"

#include <tools/qnArcProfileMills.h>
#include <tools/qnChainSawTool.h>
#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnGenericSawingTool.h>
#include <tools/qnGenericTool.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnOpticDiamondTool.h>
#include <tools/qnToolCloner.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>
#include <tools/qnWireTool.h>

#include <cadcam/qncadcamException.h>

#include <testsupport/DynamicType.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace tool_cloner_tests
{
using namespace tooltest;
using namespace cadcam;

namespace
{
using ToolPointer = misc::qnAutoPointer<qnTool>;

// Not a concrete kind: reaches the abstract visit.
class AbstractTool : public qnTool
{
public:
    AbstractTool() : qnTool(kMm) {}
    void Scale(const Units&, const double&) override {}
    // This class owns no holder or arbor that a reference could point at, so both part getters
    // leave by throwing a plain int instead of returning.
    const qnHolderDefinition<double>& GetHolder() const override { throw 0; }
    const qnArborDefinition<double>& GetArbor() const override { throw 0; }
    double GetShoulderLength() const override { return 0; }
    double GetOverallLength() const override { return 0; }
    double GetFluteLength() const override { return 0; }
    void AcceptBranchVisitor(qnToolBranchVisitor& visitor) const override { visitor.Visit(*this); }
    void AcceptVisitor(qnToolVisitor& visitor) const override
    {
        // The cast names the overload for const qnTool& outright. This is the call that leads a
        // visitor to its handling of a tool of no concrete kind, which AbstractToolIsUnknown
        // relies on.
        visitor.Visit(static_cast<const qnTool&>(*this));
    }
};

// A length of the tool, or a marker when the kind does not define it.
double Length(const std::function<double()>& get)
{
    try
    {
        return get();
    }
    catch (...)
    {
        // Two getters that both throw give -12345 on both sides and compare equal. If only one
        // throws, the marker meets a real length and the comparison fails.
        return -12345.0;
    }
}

// Address of the part's solid, or null when fetching the part or its solid throws. The pointer
// owns nothing, so the tool behind the getter has to outlive it.
const qnSolidDefinition<double>* SolidOf(const std::function<const qnToolPartDefinition<double>&()>& part)
{
    try
    {
        return &part().GetSolidDefinition();
    }
    catch (...)
    {
        return nullptr;
    }
}

qnGenericRevolvedTool MakeGenericRevolved()
{
    // The profile starts and ends on x = 0 and does not repeat its first point, unlike the closed
    // square used for the extruded part further down. Turned about that axis it is a cylinder of
    // radius 5 and height 20.
    const qnToolShaft::PartPointer cutting(new qnCuttingPartDefinition<double>(
        qnRevolvedSolidDefinition<double>(LinesThrough({{0, 0}, {5, 0}, {5, 20}, {0, 20}}), kMm)));
    return qnGenericRevolvedTool(CylinderHolder(40, 40), CylinderArbor(10, 50),
                                 qnToolShaft::PartList{cutting}, kMm);
}

std::vector<std::shared_ptr<qnTool>> EveryKind()
{
    // A braced list copies its elements into the vector, which shared_ptr allows and unique_ptr
    // does not. Only kinds listed here go through the copy test, so a new kind needs its own
    // entry.
    return {std::make_shared<qnOpticDiamondTool>(),
            std::make_shared<qnGenericTool>(),
            std::make_shared<qnDiamondTurningTool>(),
            std::make_shared<qnGrooveTurningTool>(),
            std::make_shared<qnHexagonalTurningTool>(),
            std::make_shared<qnOctagonalTurningTool>(),
            std::make_shared<qnRoundTurningTool>(),
            std::make_shared<qnPentagonalTurningTool>(),
            std::make_shared<qnSquareTurningTool>(),
            std::make_shared<qnParallelogramTurningTool>(),
            std::make_shared<qnTriangleTurningTool>(),
            std::make_shared<qnChainSawTool>(),
            std::make_shared<qnGenericSawingTool>(),
            std::make_shared<qnWireTool>(1.5f, 30.0f, kMm, true),
            std::make_shared<qnGenericExtrudedTool>(),
            std::make_shared<qnGenericRevolvedTool>(MakeGenericRevolved()),
            std::make_shared<qnConvexTipMill>(),
            std::make_shared<qnBarrelAdvancedMill>(),
            std::make_shared<qnBarrelMill>(),
            std::make_shared<qnTapRH>(),
            std::make_shared<qnTapLH>(),
            std::make_shared<qnTaperMill>(),
            std::make_shared<qnSpotDrill>(),
            std::make_shared<qnSpherMill>(),
            std::make_shared<qnSlotMill>(),
            std::make_shared<qnReamer>(),
            std::make_shared<qnRadMill>(),
            std::make_shared<qnLolMill>(),
            std::make_shared<qnFaceMill>(),
            std::make_shared<qnEndMill>(),
            std::make_shared<qnDrill>(),
            std::make_shared<qnDoveMill>(),
            std::make_shared<qnCtrDrill>(),
            std::make_shared<qnCSink>(),
            std::make_shared<qnCntrBore>(),
            std::make_shared<qnChamferMill>(),
            std::make_shared<qnBullMill>(),
            std::make_shared<qnBoreBar>()};
}
} // namespace

TEST(ToolCloner, EveryKindGivesAnEqualCopyWithItsOwnSolids)
{
    for (const std::shared_ptr<qnTool>& source : EveryKind())
    {
        // The loop runs the same checks for each kind, so the trace adds the type's name to a
        // failure message.
        SCOPED_TRACE(testsupport::DynamicType(*source).name());
        ToolPointer result;
        // The cloner writes into the pointer it is given. AcceptVisitor then picks the overload
        // for the concrete kind, although the loop knows the source only as qnTool.
        qnToolCloner cloner(result);
        source->AcceptVisitor(cloner);
        // An ASSERT, because the lines below dereference the result. A failure here ends the whole
        // test, including the kinds still to come.
        ASSERT_FALSE(result.IsNull());
        // The cloner is still alive at this point, so a count of 1 also shows that it keeps no
        // reference of its own to the copy.
        EXPECT_EQ(result.GetRefCount(), 1);
        EXPECT_NE(result.Get(), source.get());
        // Comparing dynamic types catches a copy made as some base or neighbouring kind, which
        // could still agree on units and lengths.
        EXPECT_EQ(testsupport::DynamicType(*result), testsupport::DynamicType(*source));
        EXPECT_EQ(result->GetUnits(), source->GetUnits());
        EXPECT_EQ(Length([&] { return result->GetOverallLength(); }),
                  Length([&] { return source->GetOverallLength(); }));
        EXPECT_EQ(Length([&] { return result->GetShoulderLength(); }),
                  Length([&] { return source->GetShoulderLength(); }));
        EXPECT_EQ(Length([&] { return result->GetFluteLength(); }),
                  Length([&] { return source->GetFluteLength(); }));
        const qnSolidDefinition<double>* sourceHolder =
            SolidOf([&]() -> const qnToolPartDefinition<double>& { return source->GetHolder(); });
        const qnSolidDefinition<double>* copyHolder =
            SolidOf([&]() -> const qnToolPartDefinition<double>& { return result->GetHolder(); });
        // Source and copy must agree on whether a holder solid can be had at all. Kinds without
        // one skip the comparison of solids.
        EXPECT_EQ(sourceHolder == nullptr, copyHolder == nullptr);
        if (sourceHolder != nullptr)
        {
            // Different addresses with the same dynamic type and height mean that the solid was
            // duplicated, not shared and not reduced to a base class.
            EXPECT_NE(sourceHolder, copyHolder);
            EXPECT_EQ(typeid(*sourceHolder), typeid(*copyHolder));
            EXPECT_EQ(sourceHolder->GetHeight(), copyHolder->GetHeight());
        }
        const qnSolidDefinition<double>* sourceArbor =
            SolidOf([&]() -> const qnToolPartDefinition<double>& { return source->GetArbor(); });
        // Kinds whose arbor getter throws are skipped. For the others the copy's arbor is read
        // directly, so an exception from it is not turned into null but fails the test.
        if (sourceArbor != nullptr)
        {
            EXPECT_NE(sourceArbor, &result->GetArbor().GetSolidDefinition());
        }
    }
}

TEST(ToolCloner, TypedValuesAreCopied)
{
    // The five numbers all differ, so two values swapped on the way into the copy would show up in
    // the checks below.
    const qnDiamondTurningTool source(MakeTurningHolder(1, kMm), 4, 7, 0.8, 12.7, 80);
    const ToolPointer copy = CloneTool(source);
    // A cast to a reference throws std::bad_cast on the wrong kind, so the getters below are
    // reached only on a real diamond tool.
    const auto& diamond = dynamic_cast<const qnDiamondTurningTool&>(*copy);
    EXPECT_EQ(diamond.GetThickness(), 4.0);
    EXPECT_EQ(diamond.GetClearanceAngle(), 7.0);
    EXPECT_EQ(diamond.GetCornerRadius(), 0.8);
    EXPECT_EQ(diamond.GetInscribedCircleDiameter(), 12.7);
    EXPECT_EQ(diamond.GetFormAngle(), 80.0);

    // Inches and false are the opposite of what the wire in EveryKind uses, so a copy that took
    // fixed values for either would fail here.
    const qnWireTool wire(2.5f, 40.0f, kInch, false);
    // The copy is held for as long as the test reads it.
    const ToolPointer wirePointer = CloneTool(wire);
    const auto& wireCopy = dynamic_cast<const qnWireTool&>(*wirePointer);
    EXPECT_EQ(wireCopy.GetWireDiameter(), 2.5f);
    EXPECT_EQ(wireCopy.GetWireLength(), 40.0f);
    EXPECT_FALSE(wireCopy.IsWire());
    EXPECT_EQ(wireCopy.GetUnits(), kInch);
}

TEST(ToolCloner, ChangingTheCopysUnitsLeavesTheSourceAlone)
{
    const qnSquareTurningTool source(MakeTurningHolder(3, kMm), 3, 5, 1, 10);
    // Taken as a plain number before the copy is changed. The source being const would not protect
    // it if the two tools shared a holder solid.
    const double holderHeight = source.GetHolder().GetHeight();
    ToolPointer copy = CloneTool(source);
    // The call converts the copy's dimensions as well as its unit: the inscribed circle of 10 mm
    // becomes 10 / 25.4, about 0.3937 inches.
    copy->ChangeUnits(kInch, false);
    EXPECT_EQ(source.GetUnits(), kMm);
    EXPECT_EQ(source.GetInscribedCircleDiameter(), 10.0);
    EXPECT_EQ(source.GetThickness(), 3.0);
    EXPECT_EQ(source.GetHolder().GetHeight(), holderHeight);
    // The solid carries units of its own, so it is checked apart from the tool. A shared solid
    // would have turned to inches here.
    EXPECT_EQ(source.GetHolder().GetSolidDefinition().GetUnits(), kMm);
    EXPECT_NEAR(dynamic_cast<const qnSquareTurningTool&>(*copy).GetInscribedCircleDiameter(), 10.0 / 25.4,
                1e-12);
}

TEST(ToolCloner, GenericToolCopySharesPartsAndMatricesInNewLists)
{
    const qnGenericTool::PartElement element(
        qnGenericTool::PartPointer(new qnCuttingPartDefinition<double>(
            MakeExtrudedSolid({LinesThrough({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}})}, 2, 0, kMm))),
        qnGenericTool::MatrixPointer(
            new qnHomogeneousMatrix<double>(qnHomogeneousMatrix<double>::Identity())));
    // Only the fourth list is filled; the element pairs one part with one matrix.
    const qnGenericTool source({}, {}, {}, {element}, kMm);
    // Both counts are read after the source is built, so its own references are already in them.
    // The one extra reference expected later can then only come from the copy.
    const int partCount = element.first.GetRefCount();
    const int matrixCount = element.second.GetRefCount();
    const ToolPointer copy = CloneTool(source);
    const auto& generic = dynamic_cast<const qnGenericTool&>(*copy);
    ASSERT_EQ(generic.GetFourthPartsList().size(), 1u);
    // The list is a new object, but its entries point at the same part and matrix. A change made
    // to that part through one tool would therefore be visible in the other, unlike with the
    // holder solids above.
    EXPECT_NE(&generic.GetFourthPartsList(), &source.GetFourthPartsList());
    EXPECT_EQ(generic.GetFourthPartsList()[0].first.Get(), element.first.Get());
    EXPECT_EQ(generic.GetFourthPartsList()[0].second.Get(), element.second.Get());
    EXPECT_EQ(element.first.GetRefCount(), partCount + 1);
    EXPECT_EQ(element.second.GetRefCount(), matrixCount + 1);
}

TEST(ToolCloner, MeshSolidsShareTheirMesh)
{
    const qnMeshSolidDefinition<double> solid(
        qnMeshSolidDefinition<double>::MeshPointer(new qnTMesh<double>(kMm)));
    // Cutting part and holder are both built from the one mesh solid, and the holder is the one
    // examined below.
    const qnGenericExtrudedTool source{qnCuttingPartDefinition<double>(solid),
                                       qnHolderDefinition<double>(solid), kMm};
    const ToolPointer copy = CloneTool(source);
    const auto& sourceHolder =
        dynamic_cast<const qnMeshSolidDefinition<double>&>(source.GetHolder().GetSolidDefinition());
    const auto& copyHolder =
        dynamic_cast<const qnMeshSolidDefinition<double>&>(copy->GetHolder().GetSolidDefinition());
    EXPECT_NE(&sourceHolder, &copyHolder);
    // The solid is duplicated but the mesh behind it is not, so changing the mesh's points in
    // place through the copy would also change the source.
    EXPECT_EQ(sourceHolder.GetMesh().Get(), copyHolder.GetMesh().Get());
}

TEST(ToolCloner, ReplacesTheResultsEarlierTool)
{
    // The result starts out owning a tool, so the visit has something to release. The second
    // pointer raises the count to 2 and keeps the end mill alive for the checks after the visit.
    ToolPointer result(new qnEndMill());
    const ToolPointer earlier = result;
    EXPECT_EQ(earlier.GetRefCount(), 2);
    const qnDrill drill;
    qnToolCloner cloner(result);
    drill.AcceptVisitor(cloner);
    EXPECT_EQ(testsupport::DynamicType(*result), typeid(qnDrill));
    EXPECT_EQ(result.GetRefCount(), 1);
    // The result let go of the old tool; its last owner is this test.
    EXPECT_EQ(earlier.GetRefCount(), 1);
    EXPECT_EQ(testsupport::DynamicType(*earlier), typeid(qnEndMill));
}

TEST(ToolCloner, AbstractToolIsUnknown)
{
    ToolPointer result(new qnEndMill());
    // A bare address that adds no reference; it serves only to show that the failed visit left the
    // result pointing at the same tool.
    const qnTool* earlier = result.Get();
    // The error is expected on both routes: through the CloneTool helper here, and through a
    // cloner that already has a filled result below.
    EXPECT_EQ(ErrorCodes([&] { CloneTool(AbstractTool()); }), std::vector<int>{kUnknownToolType});
    qnToolCloner cloner(result);
    EXPECT_EQ(ErrorCodes([&] { AbstractTool().AcceptVisitor(cloner); }), std::vector<int>{kUnknownToolType});
    EXPECT_EQ(result.Get(), earlier);
}
} // namespace tool_cloner_tests
