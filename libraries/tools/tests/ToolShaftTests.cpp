// Tool shafts: which parts a shaft accepts, the profile checks of cutting and
// non-cutting parts, the cutting diameter it needs, the stacking analysis, the extraction of positioned
// parts and the checked cast to revolved solids.
#include "ToolTestSupport.h"

#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnToolPartProfileValidation.h>
#include <tools/qnToolShaft.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnWireSolidDefinition.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <functional>

namespace tool_shaft_tests
{
using namespace tooltest;
using namespace cadcam;

namespace
{
using PartPointer = qnToolShaft::PartPointer;

// Joins the points with LinesThrough and makes a revolved solid of the contour. In each point x is
// the distance from the axis and y the height along it, so {0, 0}, {5, 0}, {5, 20}, {0, 20} is a
// cylinder of diameter 10 and height 20.
qnRevolvedSolidDefinition<double> Solid(std::initializer_list<P2> points, Units units = kMm)
{
    return qnRevolvedSolidDefinition<double>(LinesThrough(points), units);
}

// Makes a new part on each call. This matters because a shaft built from a list shares the parts
// it is given, so a later units change of that shaft reaches them too.
PartPointer Cutting(std::initializer_list<P2> points)
{
    return PartPointer(new qnCuttingPartDefinition<double>(Solid(points)));
}

// The role lies in the part type, not in the profile: the same points given to Cutting would count
// towards the cutting diameter and be found by GetCuttingParts.
PartPointer NonCutting(std::initializer_list<P2> points)
{
    return PartPointer(new qnNonCuttingPartDefinition<double>(Solid(points)));
}

// A part kind the shaft does not know.
class OtherPart : public qnToolPartDefinition<double>
{
public:
    // Units are enough here, since the shaft is expected to refuse the part for its kind and to
    // report nothing about a profile.
    OtherPart() : qnToolPartDefinition<double>(measures::qnUnitsFactory::Millimeters) {}
    // No visitor overload names OtherPart, so overload resolution falls back to the one for the
    // base part. That is the slot in which the shaft meets a kind it does not know.
    void AcceptVisitor(qnToolPartDefinitionVisitor<double>& visitor) const override { visitor.Visit(*this); }
};
} // namespace

// Builds a shaft from one part at a time and compares the whole error chain, so a right refusal
// with a wrong cause fails as well.
TEST(ToolShaft, AcceptsOnlyCuttingAndNonCuttingParts)
{
    struct Case
    {
        const char* name;
        PartPointer part;
        // Outermost code first, as ErrorCodes returns them; an empty list means that the shaft
        // accepts the part.
        std::vector<int> codes;
    };
    // Holder and arbor carry a plain cylinder that passes as a cutting part further down, so only
    // their kind can be the reason for the refusal. The extruded and wire cases have an accepted
    // part kind around a solid that the profile check cannot handle.
    const Case cases[] = {
        {"holder",
         PartPointer(new qnHolderDefinition<double>(Solid({{0, 0}, {5, 0}, {5, 20}, {0, 20}}))),
         {kInvalidHolderDefinitionAsToolShaftPart}},
        {"arbor",
         PartPointer(new qnArborDefinition<double>(Solid({{0, 0}, {5, 0}, {5, 20}, {0, 20}}))),
         {kInvalidArborDefinitionAsToolShaftPart}},
        {"unknown", PartPointer(new OtherPart()), {kUnknownToolPartDefinition}},
        {"cutting", Cutting({{0, 0}, {5, 0}, {5, 20}, {0, 20}}), {}},
        // The last segment is horizontal and runs away from the axis.
        {"bad cutting profile",
         Cutting({{0, 0}, {5, 0}, {5, 10}, {7, 10}}),
         {kToolPartContourNotValid, kLastSegmentOfToolPartProfileShouldNotBeParallelWithOx}},
        {"cutting left of the axis", Cutting({{-1, 0}, {5, 0}, {5, 10}, {0, 10}}), {}},
        {"non-cutting", NonCutting({{0, 0}, {4, 0}, {4, 5}, {0, 5}}), {}},
        {"extruded cutting",
         PartPointer(new qnCuttingPartDefinition<double>(qnExtrudedSolidDefinition<double>(kMm))),
         {kCouldntHandleExtrudedSolidDefinition}},
        {"wire non-cutting",
         PartPointer(new qnNonCuttingPartDefinition<double>(qnWireSolidDefinition<double>(1, 1, kMm, 0))),
         {kCouldntHandleWireSolidDefinition}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The parts already exist when the lambda runs, so the codes can come only from the shaft
        // constructor and not from building a part.
        EXPECT_EQ(ErrorCodes([&] { qnToolShaft shaft(qnToolShaft::PartList{c.part}); }), c.codes);
    }
}

// Flutes of zero, tiny or negative radius cut nothing: each part's profile
// passes its check, but a shaft with cutting parts and no cutting diameter
// is refused, through both constructors, as a typed mill of that diameter is.
TEST(ToolShaft, CuttingPartsMustReachARadius)
{
    // A rectangle 20 high whose outer side stands at the given radius. With radius 0 all four
    // points lie on the axis, and with -10 the rectangle lies left of it.
    const auto flute = [](double radius)
    { return Cutting({{0, 0}, {radius, 0}, {radius, 20}, {0, 20}}); };
    // The refused 0.4e-12 and the accepted 1e-9 enclose the limit: a diameter of 0.8e-12 still
    // counts as none, while 2e-9 is enough.
    const struct
    {
        double radius;
        std::vector<int> codes;
    } cases[] = {
        {0, {kInvalidRadiusInCuttingPartProfile}},     {-10, {kInvalidRadiusInCuttingPartProfile}},
        {1e-30, {kInvalidRadiusInCuttingPartProfile}}, {0.4e-12, {kInvalidRadiusInCuttingPartProfile}},
        {1e-9, {}},                                    {5, {}},
    };
    // Its radius of 3 must not count: a shaft of this neck and a flute of radius 0 still has no
    // cutting diameter.
    const PartPointer neck = NonCutting({{0, 0}, {3, 0}, {3, 10}, {0, 10}});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.radius);
        // Shows that the profile alone is in order for every radius, so the refusals below come
        // from looking at the shaft as a whole.
        EXPECT_EQ(ErrorCodes([&] { ValidateCuttingPart(*flute(c.radius)); }), std::vector<int>{});
        EXPECT_EQ(ErrorCodes([&] { qnToolShaft shaft(qnToolShaft::PartList{flute(c.radius)}); }), c.codes);
        EXPECT_EQ(ErrorCodes([&] { qnToolShaft shaft(qnToolShaft::PartList{neck, flute(c.radius)}); }), c.codes);
        // This constructor takes the cutting part first, while the list above starts with the
        // neck; the result must not depend on the order.
        EXPECT_EQ(ErrorCodes([&] { qnToolShaft shaft(*flute(c.radius), *neck); }), c.codes);
        // The tool builds its shaft from the same list, and the shaft's error comes out without an
        // outer code of the tool around it.
        EXPECT_EQ(ErrorCodes(
                      [&]
                      {
                          qnGenericRevolvedTool tool(CylinderHolder(40, 40), CylinderArbor(10, 50),
                                                     qnToolShaft::PartList{flute(c.radius)}, kMm);
                      }),
                  c.codes);
    }
    EXPECT_EQ(ErrorMessage([&] { qnToolShaft shaft(qnToolShaft::PartList{flute(0)}); }),
              L"Invalid radius in cutting part profile");
    // One cutting part with a radius is enough; shafts without cutting parts cut nothing by design.
    EXPECT_EQ(ErrorCodes([&] { qnToolShaft shaft(qnToolShaft::PartList{flute(0), flute(2)}); }),
              std::vector<int>{});
    EXPECT_EQ(ErrorCodes([&] { qnToolShaft shaft(qnToolShaft::PartList{neck}); }), std::vector<int>{});
    // With no parts at all there is no cutting part that would need a radius, so the empty list is
    // accepted.
    EXPECT_EQ(ErrorCodes([&] { qnToolShaft shaft(qnToolShaft::PartList{}); }), std::vector<int>{});
}

TEST(ToolShaft, PartValidationsDifferInNegativeXAndErrors)
{
    // Revolved solids cut away what lies left of the axis, so the negative-X
    // answers are reached only through the validations themselves.
    const qn2dContour<double> leftOfAxis = LinesThrough({{-1, 0}, {5, 0}, {5, 10}, {-1, 10}, {-1, 0}});
    // The corners at x = -1 are refused with a single code. Validate adds no part-level code of
    // its own here; that is what OnInvalidPartContour does below.
    EXPECT_EQ(ErrorCodes([&] { qnCuttingPartValidation().Validate(leftOfAxis); }),
              std::vector<int>{kCuttingPartProfileMustHaveOnlyPositiveXValues});
    // The same contour passes, as the rule about negative x belongs to cutting parts only.
    EXPECT_EQ(ErrorCodes([&] { qnNonCuttingPartValidation().Validate(leftOfAxis); }), std::vector<int>{});

    const qnCuttingPartValidation cutting;
    const qnNonCuttingPartValidation nonCutting;
    // Never thrown itself: it is handed to OnInvalidPartContour, which must keep it as the cause
    // behind its own error.
    const qncadcamException cause(kFirstSegmentOfToolPartProfileShouldNotBeParallelWithOx);
    // The handlers throw when called, so each can be tested directly, without a profile that would
    // lead to it.
    EXPECT_EQ(ErrorCodes([&] { cutting.OnInvalidRadius(); }),
              std::vector<int>{kInvalidRadiusInCuttingPartProfile});
    EXPECT_EQ(ErrorCodes([&] { nonCutting.OnInvalidRadius(); }),
              std::vector<int>{kInvalidRadiusInNonCuttingPartProfile});
    EXPECT_EQ(ErrorCodes([&] { cutting.OnInvalidHeight(); }), std::vector<int>{kInvalidHeightInProfile});
    // The part-level code comes first and the cause second. The outer code tells the role of the
    // part, the inner one the rule that was broken.
    EXPECT_EQ(ErrorCodes([&] { cutting.OnInvalidPartContour(cause); }),
              (std::vector<int>{kToolCuttingPartContourNotValid,
                                kFirstSegmentOfToolPartProfileShouldNotBeParallelWithOx}));
    EXPECT_EQ(ErrorCodes([&] { nonCutting.OnInvalidPartContour(cause); }),
              (std::vector<int>{kToolNonCuttingPartContourNotValid,
                                kFirstSegmentOfToolPartProfileShouldNotBeParallelWithOx}));
    // Empty profiles pass both part checks.
    EXPECT_EQ(ErrorCodes([] { ValidateCuttingPart(qnCuttingPartDefinition<double>(kMm)); }),
              std::vector<int>{});
    // Takes a holder, so this check is not limited to parts of the non-cutting type.
    EXPECT_EQ(ErrorCodes([] { ValidateNonCuttingPart(qnHolderDefinition<double>(kMm)); }),
              std::vector<int>{});
}

// Each part is set on the top of the one before it, and the lengths are read from the finished
// stack.
TEST(ToolShaft, AnalyserStacksTheParts)
{
    // An empty shaft is valid and answers 0 everywhere, so callers need no special case before
    // asking.
    const qnToolShaft empty(qnToolShaft::PartList{});
    EXPECT_EQ(empty.GetCuttingDiameter(), 0.0);
    EXPECT_EQ(empty.GetCuttingLength(), 0.0);
    EXPECT_EQ(empty.GetTotalLength(), 0.0);
    EXPECT_EQ(empty.GetBottom(), 0.0);

    const qnToolShaft single(qnToolShaft::PartList{Cutting({{0, 0}, {5, 0}, {5, 20}, {0, 20}})});
    // Twice the largest x of the cutting profile: 2 * 5 = 10.
    EXPECT_EQ(single.GetCuttingDiameter(), 10.0);
    EXPECT_EQ(single.GetCuttingLength(), 20.0);
    EXPECT_EQ(single.GetTotalLength(), 20.0);
    EXPECT_EQ(single.GetBottom(), 0.0);

    // A non-cutting neck below the flutes, another part above, and a part
    // without profile that is skipped.
    const qnToolShaft stacked(qnToolShaft::PartList{
        NonCutting({{0, -2}, {2, -2}, {2, 3}, {0, 3}}),
        Cutting({{0, 0}, {4, 0}, {4, 10}, {0, 10}}),
        PartPointer(new qnCuttingPartDefinition<double>(qnRevolvedSolidDefinition<double>(kMm))),
        Cutting({{0, 0}, {6, 0}, {6, 5}, {0, 5}}),
        NonCutting({{0, 0}, {3, 0}, {3, 30}, {0, 30}}),
    });
    // Tops: 3, 13, 18, 48; cutting starts at 3.
    EXPECT_EQ(stacked.GetBottom(), -2.0);
    // Measured from the lowest point to the last top, 48 - (-2) = 50. The part below zero counts
    // in full.
    EXPECT_EQ(stacked.GetTotalLength(), 50.0);
    EXPECT_EQ(stacked.GetCuttingLength(), 17.0);
    // The wider of the two flutes decides: radius 6 against 4 gives 2 * 6 = 12.
    EXPECT_EQ(stacked.GetCuttingDiameter(), 12.0);

    // Parts without profile leave the bottom at 0.
    const qnToolShaft profileless(qnToolShaft::PartList{
        PartPointer(new qnNonCuttingPartDefinition<double>(qnRevolvedSolidDefinition<double>(kMm)))});
    EXPECT_EQ(profileless.GetBottom(), 0.0);
    EXPECT_EQ(profileless.GetTotalLength(), 0.0);
}

// A position is the height at which a part's own y = 0 is placed in the stack. Filtering by kind
// must leave these heights as they are.
TEST(ToolShaft, ExtractsPartsWithTheirPositions)
{
    const PartPointer neck = NonCutting({{0, -2}, {2, -2}, {2, 3}, {0, 3}});
    const PartPointer flute = Cutting({{0, 0}, {4, 0}, {4, 10}, {0, 10}});
    // Has no height, yet it keeps its place in the results; only the stacking passes over it.
    const PartPointer empty(new qnCuttingPartDefinition<double>(qnRevolvedSolidDefinition<double>(kMm)));
    // Starts at y = 1 on its outer side, which does not move its position: that is set by the
    // parts below it alone.
    const PartPointer shank = NonCutting({{0, 1}, {3, 1}, {3, 30}, {0, 30}});
    const qnToolShaft shaft(qnToolShaft::PartList{neck, flute, empty, shank});

    const qnToolShaft::PartsWithPositions all = shaft.GetPartsWithPositions();
    // Stops the test on a wrong size, since the lines below index into the result.
    ASSERT_EQ(all.size(), 4u);
    // The neck is at 0 and its top at 3 carries the flute; 3 + 10 = 13 carries the empty part,
    // which adds nothing, so the shank is at 13 too.
    const double positions[] = {0.0, 3.0, 13.0, 13.0};
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].second, positions[i]) << i;
    // The same pointer, not a copy: the shaft hands out the parts it was given.
    EXPECT_EQ(all[0].first, neck);

    // The flute is now first in the list but still at 3, because the neck below it is counted
    // though not returned. The empty part is included, as parts are chosen by kind and not by
    // profile.
    const qnToolShaft::PartsWithPositions cutting = shaft.GetCuttingParts();
    ASSERT_EQ(cutting.size(), 2u);
    EXPECT_EQ(cutting[0].first, flute);
    EXPECT_EQ(cutting[0].second, 3.0);
    EXPECT_EQ(cutting[1].first, empty);
    EXPECT_EQ(cutting[1].second, 13.0);

    const qnToolShaft::PartsWithPositions nonCutting = shaft.GetNonCuttingParts();
    ASSERT_EQ(nonCutting.size(), 2u);
    EXPECT_EQ(nonCutting[1].first, shank);
    EXPECT_EQ(nonCutting[1].second, 13.0);

    // Copying mode collects part copies instead.
    qnToolShaft::qnToolShaftPartsExtractor copies(qnToolShaft::qnToolShaftPartsExtractor::CuttingKind, 0);
    // Extract fills the extractor and has to run before its getters are read. In this mode the
    // pointer list stays empty and the results are in the lists by kind.
    copies.Extract(shaft.GetParts());
    EXPECT_TRUE(copies.GetPartsWithPositions().empty());
    ASSERT_EQ(copies.GetCuttingParts().size(), 2u);
    EXPECT_EQ(copies.GetCuttingParts()[0].second, 3.0);
    // Here the first member is the part itself and not a pointer to it, hence the dot.
    EXPECT_EQ(copies.GetCuttingParts()[0].first.GetHeight(), 10.0);
    EXPECT_TRUE(copies.GetNonCuttingParts().empty());
}

TEST(ToolShaft, TwoPartShaftAndCopiesAreDeep)
{
    const qnCuttingPartDefinition<double> flute(Solid({{0, 0}, {4, 0}, {4, 10}, {0, 10}}));
    const qnNonCuttingPartDefinition<double> shank(Solid({{0, 0}, {3, 0}, {3, 30}, {0, 30}}));
    // Given as base parts, the two are checked and rebuilt by their role.
    const qnToolPartDefinition<double>& asCutting = shank;
    // The roles are swapped on purpose: the shank goes in as the cutting part and the flute as the
    // non-cutting one.
    const qnToolPartDefinition<double>& asNonCutting = flute;
    const qnToolShaft shaft(asCutting, asNonCutting);
    ASSERT_EQ(shaft.GetCuttingParts().size(), 1u);
    // The height of 30 identifies the shank, so the argument position decides the role and not the
    // original type. The other part then stands on top of it at 30; with the original roles it
    // would be at 10.
    EXPECT_EQ(shaft.GetCuttingParts()[0].first->GetHeight(), 30.0);
    EXPECT_EQ(shaft.GetNonCuttingParts()[0].second, 30.0);
    // Unlike the list constructor, this one does not share: the shaft holds its own solid, and the
    // caller's part stays independent.
    EXPECT_NE(&shaft.GetParts()[0]->GetSolidDefinition(), &shank.GetSolidDefinition());

    // The last segment, from (5, 10) to (7, 10), is horizontal and leads away from the axis. This
    // constructor reports it with the same chain as the list constructor.
    EXPECT_EQ(ErrorCodes(
                  [&] {
                      qnToolShaft(qnCuttingPartDefinition<double>(Solid({{0, 0}, {5, 0}, {5, 10}, {7, 10}})),
                                  shank);
                  }),
              (std::vector<int>{kToolPartContourNotValid,
                                kLastSegmentOfToolPartProfileShouldNotBeParallelWithOx}));

    // The test keeps its own pointer to the part, so that it can see what the shaft does to it.
    const PartPointer shared = Cutting({{0, 0}, {4, 0}, {4, 10}, {0, 10}});
    qnToolShaft original(qnToolShaft::PartList{shared});
    // Must be made before the units change, or it would start out in inches and the checks at the
    // end would show nothing.
    const qnToolShaft copy(original);
    EXPECT_NE(copy.GetParts()[0], shared);
    original.ChangeUnits(kInch);
    // The shaft shares its listed parts, the copy does not.
    EXPECT_EQ(shared->GetUnits(), kInch);
    EXPECT_NEAR(original.GetTotalLength(), 10.0 / 25.4, 1e-12);
    EXPECT_EQ(copy.GetTotalLength(), 10.0);
    EXPECT_EQ(copy.GetParts()[0]->GetUnits(), kMm);
}

// The cast returns the very object for a revolved solid and throws for the other kinds, with a
// message that names the actual type.
TEST(ToolShaft, CheckedCastToRevolvedSolid)
{
    const qnRevolvedSolidDefinition<double> revolved(LinesThrough({{0, 0}, {5, 0}, {5, 1}}), kMm);
    EXPECT_EQ(&CastToRevolvedSolidDefinition(revolved), &revolved);

    struct Case
    {
        const char* name;
        // Returns a reference so that the cast sees the concrete solid; a copy into the base type
        // would lose its kind.
        std::function<const qnSolidDefinition<double>&()> solid;
        const wchar_t* message;
    };
    // The lambdas below capture these solids by reference, so they must live as long as the case
    // table.
    const qnWireSolidDefinition<double> wire(1, 1, kMm, 0);
    const qnTurningSolidDefinition<double> turning(kMm);
    const qnMeshSolidDefinition<double> mesh(kMm);
    const qnExtrudedSolidDefinition<double> extruded(kMm);
    // The written return type is needed: without it each lambda would return by value, and the
    // reference would refer to a temporary.
    const Case cases[] = {
        {"wire", [&]() -> const qnSolidDefinition<double>& { return wire; },
         L"Illegal conversion of qnWireSolidDefinition& to qnRevolvedSolidDefinition& type object"},
        {"turning", [&]() -> const qnSolidDefinition<double>& { return turning; },
         L"Illegal conversion of qnTurningSolidDefinition& to qnRevolvedSolidDefinition& type object"},
        {"mesh", [&]() -> const qnSolidDefinition<double>& { return mesh; },
         L"Illegal conversion of qnMeshSolidDefinition& to qnRevolvedSolidDefinition& type object"},
        {"extruded", [&]() -> const qnSolidDefinition<double>& { return extruded; },
         L"Illegal conversion of qnExtrudedSolidDefinition& to qnRevolvedSolidDefinition& type object"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorMessage([&] { CastToRevolvedSolidDefinition(c.solid()); }), c.message);
        // One entry of 0 means an error with code 0 and no causes. That differs from an empty
        // list, which would mean that nothing was thrown.
        EXPECT_EQ(ErrorCodes([&] { CastToRevolvedSolidDefinition(c.solid()); }), std::vector<int>{0});
    }
}
} // namespace tool_shaft_tests
