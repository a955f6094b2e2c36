// The tools without parameterised bodies: generic revolved tools (a shaft of
// parts), generic extruded tools, generic tools of placed parts, wire and
// optic diamond tools.
#include "ToolTestSupport.h"

#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnGenericTool.h>
#include <tools/qnOpticDiamondTool.h>
#include <tools/qnWireTool.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace generic_tool_tests
{
using namespace tooltest;
using namespace cadcam;

namespace
{
using ShaftPart = qnToolShaft::PartPointer;
using P3 = qnTPoint3d<double>;

// The points trace half a cross-section: x is the radius and y the height along the axis. A line
// from (5, 0) to (5, 20) thus becomes a cylinder of diameter 10 and height 20.
qnRevolvedSolidDefinition<double> Solid(std::initializer_list<P2> points, Units units = kMm)
{
    return qnRevolvedSolidDefinition<double>(LinesThrough(points), units);
}

ShaftPart Cutting(std::initializer_list<P2> points, Units units = kMm)
{
    return ShaftPart(new qnCuttingPartDefinition<double>(Solid(points, units)));
}

// The message raised when a null smart pointer is dereferenced. Tests use it to recognise access
// to a shaft or matrix that was never set.
const std::wstring kNullPointer = L"Accessing QN_NULL pointer";

// A closed prism outline in the plane, extruded by the height.
qnExtrudedSolidDefinition<double> Prism(double width, double depth, double height)
{
    // MakeExtrudedSolid uses the y normal, so the width lies along x, the height along y and the
    // depth along z. The offset is 0.
    return MakeExtrudedSolid({LinesThrough({{0, 0}, {width, 0}, {width, depth}, {0, depth}, {0, 0}})}, height,
                             0, kMm);
}

// Both the solid and the matrix are copied into new objects, so elements built here share nothing.
// A test about sharing has to build its elements by hand.
qnGenericTool::PartElement Placed(const qnSolidDefinition<double>& solid,
                                  const qnHomogeneousMatrix<double>& matrix)
{
    return qnGenericTool::PartElement(qnGenericTool::PartPointer(new qnCuttingPartDefinition<double>(solid)),
                                      qnGenericTool::MatrixPointer(new qnHomogeneousMatrix<double>(matrix)));
}

qnHomogeneousMatrix<double> ZShift(double z)
{
    return TranslationMatrix(P3(0, 0, z));
}
} // namespace

TEST(GenericRevolvedTool, DimensionsComeFromTheShaft)
{
    // The diameter is twice the profile radius 5. The overall length is shaft 20 + arbor 50 = 70;
    // the holder's 40 is not part of it.
    const qnGenericRevolvedTool tool(CylinderHolder(40, 40), CylinderArbor(10, 50),
                                     qnToolShaft::PartList{Cutting({{0, 0}, {5, 0}, {5, 20}, {0, 20}})}, kMm);
    EXPECT_EQ(tool.GetToolDiameter(), 10.0);
    EXPECT_EQ(tool.GetFluteLength(), 20.0);
    EXPECT_EQ(tool.GetShoulderLength(), 20.0);
    EXPECT_EQ(tool.GetShaftBottom(), 0.0);
    EXPECT_EQ(tool.GetOverallLength(), 70.0);
    EXPECT_EQ(tool.GetPartsWithPositions().size(), 1u);
    EXPECT_EQ(tool.GetCuttingParts().size(), 1u);
    EXPECT_TRUE(tool.GetNonCuttingParts().empty());

    // The arbor profile's start adds to the overall length.
    const qnGenericRevolvedTool raised(CylinderHolder(40, 40), ArborFromPoints({{5, 2}, {5, 12}}),
                                       qnToolShaft::PartList{Cutting({{0, 0}, {5, 0}, {5, 20}, {0, 20}})},
                                       kMm);
    EXPECT_EQ(raised.GetOverallLength(), 20.0 + 10.0 + 2.0);
}

TEST(GenericRevolvedTool, TwoPartConstructorPutsTheCuttingPartFirst)
{
    const qnNonCuttingPartDefinition<double> shank(Solid({{0, 0}, {3, 0}, {3, 30}, {0, 30}}));
    const qnCuttingPartDefinition<double> flute(Solid({{0, 0}, {4, 0}, {4, 10}, {0, 10}}));
    // The shank is passed first but sits on top. The flute occupies 0..10, the shank starts at 10
    // and ends at 40, which is the shoulder length. Diameter 8 and flute length 10 come from the
    // cutting part alone.
    const qnGenericRevolvedTool tool(CylinderHolder(40, 40), CylinderArbor(10, 50), shank, flute, kMm);
    EXPECT_EQ(tool.GetToolDiameter(), 8.0);
    EXPECT_EQ(tool.GetFluteLength(), 10.0);
    EXPECT_EQ(tool.GetShoulderLength(), 40.0);
    ASSERT_EQ(tool.GetNonCuttingParts().size(), 1u);
    EXPECT_EQ(tool.GetNonCuttingParts()[0].second, 10.0);
}

TEST(GenericRevolvedTool, ConstructionErrors)
{
    struct Case
    {
        const char* name;
        std::function<void()> build;
        std::vector<int> codes;
    };
    // A holder failure is reported under the tool's own code, followed by the causes. Errors from
    // the shaft parts arrive without that outer code.
    const Case cases[] = {
        {"bad holder",
         []
         {
             // The first segment runs from (5, 0) to (3, 0), parallel to the x axis and away from
             // it, which a holder profile may not do.
             qnGenericRevolvedTool(HolderFromPoints({{5, 0}, {3, 0}, {3, 10}, {5, 10}}),
                                   CylinderArbor(10, 50),
                                   qnToolShaft::PartList{Cutting({{0, 0}, {5, 0}, {5, 20}, {0, 20}})}, kMm);
         },
         {kCouldntConstructQnRevolvedToolObject, kToolPartContourNotValid,
          kFirstSegmentOfToolPartProfileShouldNotBeParallelWithOx}},
        {"arbor in the shaft",
         []
         {
             qnGenericRevolvedTool(CylinderHolder(40, 40), CylinderArbor(10, 50),
                                   qnToolShaft::PartList{ShaftPart(new qnArborDefinition<double>(kMm))}, kMm);
         },
         {kInvalidArborDefinitionAsToolShaftPart}},
        {"bad cutting part",
         []
         {
             // The last segment, (5, 10) to (7, 10), is parallel to the x axis. Here it is the end
             // of the profile that is refused, not its start.
             qnGenericRevolvedTool(CylinderHolder(40, 40), CylinderArbor(10, 50),
                                   qnToolShaft::PartList{Cutting({{0, 0}, {5, 0}, {5, 10}, {7, 10}})}, kMm);
         },
         {kToolPartContourNotValid, kLastSegmentOfToolPartProfileShouldNotBeParallelWithOx}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorCodes(c.build), c.codes);
    }
}

TEST(GenericRevolvedTool, DefaultToolHasNoShaft)
{
    const qnGenericRevolvedTool tool;
    EXPECT_EQ(tool.GetUnits(), kMm);
    EXPECT_EQ(tool.GetArbor().GetHeight(), 0.5);
    EXPECT_EQ(tool.GetHolder().GetHeight(), 0.0);
    // Each of these queries reads the shaft, which a default tool does not have. They raise the
    // null pointer error rather than return 0, so a caller cannot take the tool for one of zero
    // length.
    const std::function<void()> queries[] = {
        [&] { tool.GetToolDiameter(); },    [&] { tool.GetFluteLength(); },
        [&] { tool.GetShoulderLength(); },  [&] { tool.GetOverallLength(); },
        [&] { tool.GetShaft(); },           [&] { tool.GetCuttingParts(); },
        [&] { tool.GetNonCuttingParts(); }, [&] { tool.GetPartsWithPositions(); },
        [&] { tool.GetShaftBottom(); },
    };
    for (const auto& query : queries)
        EXPECT_EQ(ErrorMessage(query), kNullPointer);

    // Copying and converting a tool without shaft keep it without shaft.
    qnGenericRevolvedTool copy(tool);
    // The conversion has to skip the missing shaft instead of dereferencing it. The units still
    // change, and the shaft stays absent.
    copy.ChangeUnits(kInch, false);
    EXPECT_EQ(copy.GetUnits(), kInch);
    EXPECT_EQ(ErrorMessage([&] { copy.GetToolDiameter(); }), kNullPointer);
}

TEST(GenericRevolvedTool, CopiesAndAssignmentsAreDeep)
{
    qnGenericRevolvedTool tool(CylinderHolder(40, 40), CylinderArbor(10, 50),
                               qnToolShaft::PartList{Cutting({{0, 0}, {5, 0}, {5, 20}, {0, 20}})}, kMm);
    const qnGenericRevolvedTool copy(tool);
    // The target starts without a shaft, so the assignment has to create one rather than copy into
    // an existing one.
    qnGenericRevolvedTool assigned;
    assigned = tool;
    // The source is converted after both copies are made. With a shared shaft the copies would
    // report 10 / 25.4 = 0.394 instead of 10.
    tool.ChangeUnits(kInch, false);
    EXPECT_EQ(copy.GetToolDiameter(), 10.0);
    EXPECT_EQ(assigned.GetToolDiameter(), 10.0);
    EXPECT_EQ(assigned.GetUnits(), kMm);
    EXPECT_NEAR(tool.GetToolDiameter(), 10.0 / 25.4, 1e-12);
    EXPECT_NE(&copy.GetShaft(), &tool.GetShaft());
}

TEST(GenericRevolvedTool, RelabellingStillConvertsTheShaft)
{
    qnGenericRevolvedTool tool(CylinderHolder(40, 40), CylinderArbor(10, 50),
                               qnToolShaft::PartList{Cutting({{0, 0}, {5, 0}, {5, 20}, {0, 20}})}, kMm);
    // With true as the second argument the arbor and the holder keep their numbers, 50 and 40, and
    // only their units change. The shaft's lengths are divided all the same: 20 becomes 0.787.
    tool.ChangeUnits(kInch, true);
    EXPECT_EQ(tool.GetArbor().GetUnits(), kInch);
    EXPECT_EQ(tool.GetArbor().GetHeight(), 50.0);
    EXPECT_EQ(tool.GetHolder().GetHeight(), 40.0);
    EXPECT_NEAR(tool.GetShoulderLength(), 20.0 / 25.4, 1e-12);
    EXPECT_EQ(tool.GetShaft().GetParts()[0]->GetUnits(), kInch);
}

TEST(GenericExtrudedTool, OverallLength)
{
    struct Case
    {
        const char* name;
        qnHolderDefinition<double> holder;
        qnCuttingPartDefinition<double> cutting;
        double expected;
    };
    // For the extruded holder the depth 8 less the height 3 leaves 5; for a revolved holder the
    // same difference is 0. With an empty holder the cutting prism's depth 4 is the length, not
    // its extruded height 3. If both are empty the result is 0.
    const Case cases[] = {
        // A revolved holder's box height is its height.
        {"revolved holder", CylinderHolder(20, 30), qnCuttingPartDefinition<double>(Prism(10, 4, 3)), 0.0},
        // The holder's planar extent beyond its extrusion.
        {"extruded holder", qnHolderDefinition<double>(Prism(10, 8, 3)),
         qnCuttingPartDefinition<double>(Prism(10, 4, 3)), 5.0},
        {"empty holder", CylinderHolder(0, 0), qnCuttingPartDefinition<double>(Prism(10, 4, 3)), 4.0},
        {"nothing", CylinderHolder(0, 0), qnCuttingPartDefinition<double>(kMm), 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnGenericExtrudedTool tool(c.cutting, c.holder, kMm);
        EXPECT_EQ(tool.GetOverallLength(), c.expected);
        EXPECT_EQ(tool.GetShoulderLength(), 0.0);
        EXPECT_EQ(tool.GetFluteLength(), 0.0);
    }
}

TEST(GenericExtrudedTool, PartsAndUnits)
{
    // A non-cutting part is accepted here. The tool builds its own cutting part from it, with a
    // separate solid definition, so later unit changes do not reach the given part.
    const qnNonCuttingPartDefinition<double> given(Prism(10, 4, 3));
    // The units are mixed on purpose: the prism is in millimetres, the holder and the tool in
    // inches. This shows whether a conversion goes by the tool's units or by each part's own.
    qnGenericExtrudedTool tool(given, CylinderHolder(20, 30, kInch), kInch);
    // The empty arbor is in millimetres whatever the tool's units.
    EXPECT_EQ(tool.GetArbor().GetUnits(), kMm);
    EXPECT_EQ(tool.GetArbor().GetHeight(), 0.0);
    EXPECT_NE(&tool.GetCuttingPart().GetSolidDefinition(), &given.GetSolidDefinition());
    EXPECT_EQ(tool.GetCuttingPart().GetHeight(), 3.0);

    const qnGenericExtrudedTool copy(tool);
    // Each part converts from its own units: the cutting part already is in millimetres.
    tool.ChangeUnits(kMm, false);
    EXPECT_EQ(tool.GetCuttingPart().GetHeight(), 3.0);
    // The holder goes from 30 inches to 762 millimetres while the prism stays at 3. The copy made
    // before the change still reads 30, so the holders are separate.
    EXPECT_DOUBLE_EQ(tool.GetHolder().GetHeight(), 30.0 * 25.4);
    EXPECT_EQ(copy.GetHolder().GetHeight(), 30.0);

    qnGenericExtrudedTool relabelled(given, CylinderArbor(5, 5), CylinderHolder(20, 30), kMm);
    // Relabelling reaches the parts as well: the cutting part reports inches with its height still
    // 3, and the arbor keeps its 5.
    relabelled.ChangeUnits(kInch, true);
    EXPECT_EQ(relabelled.GetCuttingPart().GetUnits(), kInch);
    EXPECT_EQ(relabelled.GetCuttingPart().GetHeight(), 3.0);
    EXPECT_EQ(relabelled.GetArbor().GetHeight(), 5.0);

    const qnGenericExtrudedTool plain;
    EXPECT_EQ(plain.GetCuttingPart().GetHeight(), 0.0);
    EXPECT_EQ(plain.GetOverallLength(), 0.0);
}

TEST(GenericExtrudedTool, BoundingBoxAfterAUnitChange)
{
    // The sizes are chosen to give round inches: 25.4, 12.7 and 5.08 become 1, 0.5 and 0.2, and
    // the offset 2.54 becomes 0.1. In y the box runs from 0.1 to 0.1 + 0.2 = 0.3. An offset left
    // unconverted would start it at 2.54.
    const qnExtrudedSolidDefinition<double> insert = MakeExtrudedSolid(
        {LinesThrough({{0, 0}, {25.4, 0}, {25.4, 12.7}, {0, 12.7}, {0, 0}})}, 5.08, 2.54, kMm);
    qnGenericExtrudedTool tool(qnCuttingPartDefinition<double>(insert), CylinderHolder(0, 0), kMm);
    tool.ChangeUnits(kInch, false);
    const qn3dBoundingBox<double> box = tool.GetCuttingPart().GetSolidDefinition().GetBoundingBox3d();
    EXPECT_NEAR(box.min.x, 0.0, 1e-12);
    EXPECT_NEAR(box.max.x, 1.0, 1e-12);
    EXPECT_NEAR(box.min.y, 0.1, 1e-12);
    EXPECT_NEAR(box.max.y, 0.3, 1e-12);
    EXPECT_NEAR(box.min.z, 0.0, 1e-12);
    EXPECT_NEAR(box.max.z, 0.5, 1e-12);
}

TEST(GenericTool, PlacementsMustBeRigid)
{
    // A valid profile, so that an error in the checks below can only come from the placement
    // matrix.
    const qnRevolvedSolidDefinition<double> body = Solid({{0, 0}, {5, 0}, {5, 10}, {0, 10}});
    auto withMatrix = [&](const qnHomogeneousMatrix<double>& m)
    {
        return ErrorMessage(
            [&]
            {
                qnGenericTool(qnGenericTool::PartsList{}, qnGenericTool::PartsList{},
                              qnGenericTool::PartsList{}, qnGenericTool::PartsList{Placed(body, m)}, kMm);
            });
    };
    const std::wstring refused = L"Non isometric matrix passed to qnGenericTool";

    struct Case
    {
        const char* name;
        std::function<void(qnHomogeneousMatrix<double>&)> change;
        bool accepted;
    };
    // The rotation block is compared with its transpose product. An entry of 1 + 4.5e-6 squares to
    // about 1 + 9e-6 and passes, while 1 + 1e-5 gives 1 + 2e-5 and is refused. The first three
    // entries of the fourth row may be off by up to 1e-12. The corner entry takes no part in the
    // check, and a mirror passes because its axes keep unit length and right angles.
    const Case cases[] = {
        {"identity", [](auto&) {}, true},
        {"translation", [](auto& m) { SetTranslation(m, P3(3, -4, 100)); }, true},
        {"rotation", [](auto& m) { m = AxisAngleRotation(P3(0, 0, 1), 30); }, true},
        {"rotation scaled by 2", [](auto& m) { m = AxisAngleRotation(P3(0, 1, 0), 30), ScaleMatrix(m, 2.0); },
         false},
        {"fourth row 1e-6", [](auto& m) { m(3, 2) = 1e-6; }, false},
        {"fourth row 1e-12", [](auto& m) { m(3, 0) = 1e-12; }, true},
        {"fourth row 2e-12", [](auto& m) { m(3, 1) = 2e-12; }, false},
        {"block off by 9e-6", [](auto& m) { m(0, 0) = 1.0 + 4.5e-6; }, true},
        {"block off by 2e-5", [](auto& m) { m(1, 1) = 1.0 + 1e-5; }, false},
        {"corner entry", [](auto& m) { m(3, 3) = 7; }, true},
        {"mirror", [](auto& m) { m(2, 2) = -1; }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh identity, so a change only has to set the entries it is
        // about and nothing carries over from the row before.
        qnHomogeneousMatrix<double> m = qnHomogeneousMatrix<double>::Identity();
        c.change(m);
        EXPECT_EQ(withMatrix(m), c.accepted ? geometry_test::kNoError : refused);
    }

    // Every list is checked; an element without matrix cannot be checked.
    const qnGenericTool::PartsList fine{Placed(body, ZShift(0))};
    qnHomogeneousMatrix<double> scaled = qnHomogeneousMatrix<double>::Identity();
    ScaleMatrix(scaled, 2.0);
    const qnGenericTool::PartsList scaledList{Placed(body, scaled)};
    // The first and third lists are tried here, the second below with a null matrix, and the
    // fourth in the cases above, so all four lists are covered.
    EXPECT_EQ(ErrorMessage([&] { qnGenericTool(scaledList, fine, fine, fine, kMm); }), refused);
    EXPECT_EQ(ErrorMessage([&] { qnGenericTool(fine, fine, scaledList, fine, kMm); }), refused);
    const qnGenericTool::PartsList noMatrix{
        {qnGenericTool::PartPointer(new qnCuttingPartDefinition<double>(body)),
         qnGenericTool::MatrixPointer()}};
    // The check dereferences the matrix before it can judge it. A missing one therefore gives the
    // null pointer message and not the isometry message.
    EXPECT_EQ(ErrorMessage([&] { qnGenericTool(fine, noMatrix, fine, fine, kMm); }), kNullPointer);
}

TEST(GenericTool, LengthsAndListAccess)
{
    // Along z the cutting part covers 5..15, the arbor 15..35 and the holder parts 35..75 and
    // 70..80. The overall length leaves out the holder: 35 - 5 = 30. The holder length is 80 - 35
    // = 45, so the overlap from 70 to 75 is counted once.
    const qnGenericTool::PartsList cutting{Placed(Solid({{0, 0}, {5, 0}, {5, 10}, {0, 10}}), ZShift(5))};
    const qnGenericTool::PartsList arbor{Placed(Solid({{0, 0}, {8, 0}, {8, 20}, {0, 20}}), ZShift(15))};
    const qnGenericTool::PartsList holder{Placed(Solid({{0, 0}, {20, 0}, {20, 40}, {0, 40}}), ZShift(35)),
                                          Placed(Solid({{0, 0}, {30, 0}, {30, 10}, {0, 10}}), ZShift(70))};
    const qnGenericTool tool(holder, arbor, {}, cutting, kMm);
    EXPECT_EQ(tool.GetOverallLength(), 30.0);
    EXPECT_EQ(tool.GetHolderLength(), 45.0);
    EXPECT_EQ(tool.GetShoulderLength(), 0.0);
    EXPECT_EQ(tool.GetFluteLength(), 0.0);
    EXPECT_EQ(tool.GetFirstPartsList().size(), 2u);
    EXPECT_EQ(tool.GetSecondPartsList().size(), 1u);
    EXPECT_TRUE(tool.GetThirdPartsList().empty());
    // The pointers are equal, so the tool holds the very part from the given list, not a clone.
    EXPECT_EQ(tool.GetFourthPartsList()[0].first, cutting[0].first);

    const qnGenericTool empty;
    EXPECT_EQ(empty.GetOverallLength(), 0.0);
    EXPECT_EQ(empty.GetHolderLength(), 0.0);
    // The overall length comes from the parts outside the holder list. With none of them it is 0,
    // however long the holder is.
    const qnGenericTool onlyHolder(holder, {}, {}, {}, kMm);
    EXPECT_EQ(onlyHolder.GetOverallLength(), 0.0);

    // The parts of this tool are lists, so there is no single holder or arbor to return, and both
    // queries raise an error.
    EXPECT_EQ(ErrorMessage([&] { tool.GetHolder(); }), L"GetHolder's result is undefined for a GenericTool.");
    EXPECT_EQ(ErrorMessage([&] { tool.GetArbor(); }), L"GetArbor's result is undefined for a GenericTool.");
}

TEST(GenericTool, CopiesShareElementsAndUnitChangesKeepRotations)
{
    const qnGenericTool::MatrixPointer shared(
        new qnHomogeneousMatrix<double>(AxisAngleRotation(P3(1, 0, 0), 90)));
    SetTranslation(*shared, P3(0, 0, 25.4));
    const qnGenericTool::PartPointer part(
        new qnCuttingPartDefinition<double>(Solid({{0, 0}, {5, 0}, {5, 10}, {0, 10}})));
    // Two elements share one matrix.
    const qnGenericTool::PartsList cutting{{part, shared}, {part, shared}};
    // Converting the shared matrix in place once per element would divide its shift twice: 25.4 to
    // 1, then to 0.039. The expected 1.0 for both elements rules that out.
    qnGenericTool tool({}, {}, {}, cutting, kMm);
    const qnGenericTool copy(tool);
    // Copying a tool copies the pointers, so the copy and the test's own matrix are one object
    // until a unit change.
    EXPECT_EQ(copy.GetFourthPartsList()[0].second, shared);

    tool.ChangeUnits(kInch, false);
    for (const qnGenericTool::PartElement& element : tool.GetFourthPartsList())
    {
        // Only the shift may be scaled. If the rotation block were scaled with it, the placement
        // would stop being rigid and the constructor's check would refuse it.
        EXPECT_TRUE(IsIsometric(*element.second));
        EXPECT_DOUBLE_EQ(GetTranslation(*element.second).z, 1.0);
        EXPECT_EQ((*element.second)(3, 3), 1.0);
    }
    // The rotation by 90 degrees about x lays the part on its side, so its extent in z is the
    // diameter 10. Both elements lie in the same place, so the second adds nothing.
    EXPECT_NEAR(tool.GetOverallLength(), 10.0 / 25.4, 1e-12);
    // The copy keeps its placements.
    EXPECT_EQ(GetTranslation(*copy.GetFourthPartsList()[0].second).z, 25.4);
    // The conversion gave the tool new matrices instead of writing through the shared pointer.
    // Otherwise the copy and this matrix would read 1.0 too.
    EXPECT_EQ(GetTranslation(*shared).z, 25.4);

    qnGenericTool relabelled({}, {}, {}, {{part, shared}}, kMm);
    relabelled.ChangeUnits(kInch, true);
    EXPECT_EQ(GetTranslation(*relabelled.GetFourthPartsList()[0].second).z, 25.4);
}

TEST(WireTool, LengthsAndUnits)
{
    // The sizes are stored as float. 0.25 and 30.5 have exact binary forms, so the length checks
    // may compare exactly; after the conversion they need the float comparison.
    qnWireTool wire(0.25f, 30.5f, kMm, true);
    // A wire has a single length, which answers for shoulder, flute and overall length alike.
    EXPECT_EQ(wire.GetShoulderLength(), 30.5);
    EXPECT_EQ(wire.GetOverallLength(), 30.5);
    EXPECT_EQ(wire.GetFluteLength(), 30.5);
    EXPECT_TRUE(wire.IsWire());
    // A wire tool has neither a holder nor an arbor. Asking for one raises an error, so code that
    // handles tools in general has to check IsWire first.
    EXPECT_EQ(ErrorMessage([&] { wire.GetHolder(); }), L"WireTool has no holder!");
    EXPECT_EQ(ErrorMessage([&] { wire.GetArbor(); }), L"WireTool has no arbor!");

    wire.ChangeUnits(kInch, false);
    EXPECT_FLOAT_EQ(wire.GetWireLength(), static_cast<float>(30.5 / 25.4));
    EXPECT_FLOAT_EQ(wire.GetWireDiameter(), static_cast<float>(0.25 / 25.4));

    const qnWireTool blank;
    EXPECT_EQ(blank.GetUnits(), kMm);
    EXPECT_EQ(blank.GetWireLength(), 0.0f);
    EXPECT_TRUE(blank.IsWire());
}

TEST(OpticDiamondTool, DefaultsAndUnitChange)
{
    qnOpticDiamondTool tool;
    EXPECT_EQ(tool.GetNoseRadius(), 0.5);
    EXPECT_EQ(tool.GetNoseHalfAngle(), 60.0);
    EXPECT_EQ(tool.GetFrameMode(), 0);
    EXPECT_EQ(tool.GetClearanceAngle(), 25.0);
    EXPECT_EQ(tool.GetRakeAngle(), -15.0);
    EXPECT_EQ(tool.GetSecondaryMode(), 0);
    EXPECT_EQ(tool.GetHeight(), 4.0);
    EXPECT_EQ(tool.GetWidth(), 2.0);
    EXPECT_EQ(tool.GetDepth(), 1.0);
    // The three length queries all return the height.
    EXPECT_EQ(tool.GetOverallLength(), 4.0);
    EXPECT_EQ(tool.GetShoulderLength(), 4.0);
    EXPECT_EQ(tool.GetFluteLength(), 4.0);

    // The nose radius, height, width and depth are lengths and are divided by 25.4. The three
    // angles must come through unchanged, for a scaled angle would alter the shape of the tool.
    tool.ChangeUnits(kInch, false);
    const double f = 1.0 / 25.4;
    EXPECT_DOUBLE_EQ(tool.GetNoseRadius(), 0.5 * f);
    EXPECT_DOUBLE_EQ(tool.GetHeight(), 4.0 * f);
    EXPECT_DOUBLE_EQ(tool.GetWidth(), 2.0 * f);
    EXPECT_DOUBLE_EQ(tool.GetDepth(), 1.0 * f);
    EXPECT_EQ(tool.GetNoseHalfAngle(), 60.0);
    EXPECT_EQ(tool.GetClearanceAngle(), 25.0);
    EXPECT_EQ(tool.GetRakeAngle(), -15.0);
    // The parts keep their units.
    EXPECT_EQ(tool.GetHolder().GetUnits(), kMm);

    // The modes 1 and 2 differ from the default 0, so a copy that fell back to the defaults would
    // be noticed. Holder and arbor heights of 20 and 8 likewise tell the two parts apart.
    const qnOpticDiamondTool built(CylinderHolder(10, 20), CylinderArbor(4, 8), 0.2, 45, 1, 10, 5, 2, 6, 3, 2,
                                   kMm);
    const qnOpticDiamondTool copy(built);
    EXPECT_EQ(copy.GetFrameMode(), 1);
    EXPECT_EQ(copy.GetSecondaryMode(), 2);
    EXPECT_EQ(copy.GetHolder().GetHeight(), 20.0);
    EXPECT_EQ(copy.GetArbor().GetHeight(), 8.0);
    // The addresses differ, so the copy owns its own arbor solid and converting one tool cannot
    // alter the other's.
    EXPECT_NE(&copy.GetArbor().GetSolidDefinition(), &built.GetArbor().GetSolidDefinition());
}
} // namespace generic_tool_tests
