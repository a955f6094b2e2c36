// Sawing tools: the holder and blade checks of the base, the chain saw's
// blade rules and defaults, the generic sawing tool, and unit changes.
#include "ToolTestSupport.h"

#include <tools/qnChainSawTool.h>
#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnGenericSawingTool.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <functional>

namespace sawing_tool_tests
{
using namespace tooltest;
using namespace cadcam;

namespace
{
// The first segment runs outwards, from x = 6 to 23, which the holder check accepts. The height is
// 30 in whichever units are asked for.
qnHolderDefinition<double> SawHolder(Units units = kMm)
{
    return HolderFromPoints({{6, 0}, {23, 0}, {25, 2}, {25, 30}}, units);
}

// Its first segment runs back towards the axis.
qnHolderDefinition<double> BadHolder()
{
    // A horizontal first segment is not refused as such, since SawHolder starts with one too. What
    // differs is the direction, here from x = 5 back to 3.
    return HolderFromPoints({{5, 0}, {3, 0}, {3, 10}, {5, 10}});
}

// Records which branch slot a tool reached.
class FamilyRecorder : public qnToolBranchVisitor
{
public:
    using qnToolBranchVisitor::Visit;
    // Keeps the address instead of a count, so a test can tell that the visitor received this very
    // tool and not a copy.
    const qnSawingTool* sawing = nullptr;
    void Visit(const qnSawingTool& tool) override { sawing = &tool; }
};

// Counts the calls for each concrete kind. The using declaration keeps the other Visit overloads
// of the base visible, which the two overrides would otherwise hide.
class SawKinds : public qnToolVisitor
{
public:
    using qnToolVisitor::Visit;
    int chainSaws = 0;
    int genericSaws = 0;
    void Visit(const qnChainSawTool&) override { ++chainSaws; }
    void Visit(const qnGenericSawingTool&) override { ++genericSaws; }
};
} // namespace

TEST(SawingTool, HolderAndBladeThicknessChecks)
{
    // The construction is wrapped in a function so that it runs inside ErrorCodes, where its
    // exception can be caught. The codes are listed from the outer error to its cause, and an
    // empty list means that the tool was built.
    struct Case
    {
        const char* name;
        std::function<void()> build;
        std::vector<int> codes;
    };
    // Braces are needed here: with parentheses the line would declare a function. The holder is
    // captured by reference in the table and has to outlive the loop.
    const qnHolderDefinition<double> extruded{qnExtrudedSolidDefinition<double>(kMm)};
    // The thickness must be above 1e-12, so that value itself is refused and 2e-12 passes. With a
    // bad holder and thickness 0 together, only the holder is reported, because it is examined
    // first. In the chain saw row the second 0 is the thickness.
    const Case cases[] = {
        {"thickness 1e-12",
         [] { qnGenericSawingTool(SawHolder(), 1e-12, kMm); },
         {kCouldNotConstructQnSawingToolObject, kInvalidBladeThicknessForSawingToolMustBeGreaterThan0}},
        {"thickness 2e-12", [] { qnGenericSawingTool(SawHolder(), 2e-12, kMm); }, {}},
        {"bad holder",
         [] { qnGenericSawingTool(BadHolder(), 5, kMm); },
         {kCouldNotConstructQnSawingToolObject, kToolPartContourNotValid,
          kFirstSegmentOfToolPartProfileShouldNotBeParallelWithOx}},
        {"holder before thickness",
         [] { qnGenericSawingTool(BadHolder(), 0, kMm); },
         {kCouldNotConstructQnSawingToolObject, kToolPartContourNotValid,
          kFirstSegmentOfToolPartProfileShouldNotBeParallelWithOx}},
        // Only revolved holders are examined.
        {"extruded holder", [&] { qnGenericSawingTool(extruded, 5, kMm); }, {}},
        {"chain saw thickness",
         [] { qnChainSawTool(SawHolder(), 1, 0, 1, 10, 0, 50, 30, 8, kMm); },
         {kCouldNotConstructQnSawingToolObject, kInvalidBladeThicknessForSawingToolMustBeGreaterThan0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorCodes(c.build), c.codes);
    }
}

TEST(SawingTool, ArborIsEmptyInTheHolderUnits)
{
    // Holder in inches, tool in millimetres: the constructor converts nothing, so the height stays
    // 30. The arbor follows the units of the holder, not those of the tool.
    const qnGenericSawingTool saw(SawHolder(kInch), 0.2, kMm);
    EXPECT_EQ(saw.GetUnits(), kMm);
    EXPECT_EQ(saw.GetArbor().GetUnits(), kInch);
    EXPECT_EQ(saw.GetArbor().GetHeight(), 0.0);
    EXPECT_EQ(saw.GetHolder().GetHeight(), 30.0);
    EXPECT_EQ(saw.GetBladeThickness(), 0.2);
}

TEST(ChainSawTool, BladeRules)
{
    // Each expected list has at most one code. Unlike the holder and thickness errors of the base,
    // these come without an outer construction error.
    struct Case
    {
        const char* name;
        double cornerRadius;
        int bladeLengthMode;
        double width;
        double length;
        double straightLength;
        double upperWidth;
        std::vector<int> codes;
    };
    // A straight length above the blade length matters in mode 0 and is ignored in mode 1: 300.5
    // against 300 fails in the first and passes in the second. The value 300 + 1e-13 is still
    // above 300 as a double, so that row does test the tolerance. With everything at 0, the corner
    // radius is reported first.
    const Case cases[] = {
        {"valid", 0.01, 1, 0.1, 2, 1, 1, {}},
        {"corner radius 0", 0, 1, 0.1, 2, 1, 1, {kInvalidCornerRadiusItMustBeAtLeast0}},
        {"corner radius 1e-12", 1e-12, 1, 0.1, 2, 1, 1, {kInvalidCornerRadiusItMustBeAtLeast0}},
        {"width 0", 0.01, 1, 0, 2, 1, 1, {kInvalidBladeWidthForSawingToolMustBeGreaterThan0}},
        {"length 0", 0.01, 1, 0.1, 0, 1, 1, {kInvalidBladeLengthForSawingToolMustBeGreaterThan0}},
        {"straight length 0",
         0.01,
         1,
         0.1,
         2,
         0,
         1,
         {kInvalidStraightBladeLengthForSawingToolMustBeGreaterThan0}},
        {"upper width 0", 0.01, 1, 0.1, 2, 1, 0, {kInvalidBladeUpperWidthForSawingToolMustBeGreaterThan0}},
        {"shorter than straight in mode 0",
         1,
         0,
         100,
         300,
         300.5,
         80,
         {kBladeLengthMustBeAtLeastStraightBladeLengthForSawingTool}},
        {"shorter than straight in mode 1", 1, 1, 100, 300, 300.5, 80, {}},
        {"equal in mode 0", 1, 0, 100, 300, 300, 80, {}},
        {"within tolerance in mode 0", 1, 0, 100, 300, 300 + 1e-13, 80, {}},
        // The length rule runs before the upper width.
        {"length rule first",
         1,
         0,
         100,
         300,
         300.5,
         0,
         {kBladeLengthMustBeAtLeastStraightBladeLengthForSawingTool}},
        {"corner first", 0, 1, 0, 0, 0, 0, {kInvalidCornerRadiusItMustBeAtLeast0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorCodes(
                      [&]
                      {
                          // The holder is good and the thickness stays at 0.1, so the checks of
                          // the base pass and any error comes from the blade rules.
                          qnChainSawTool(SawHolder(), c.cornerRadius, 0, c.bladeLengthMode, c.width, 0.1,
                                         c.length, c.straightLength, c.upperWidth, kMm);
                      }),
                  c.codes);
    }
}

TEST(ChainSawTool, DefaultsAndAccessors)
{
    // The overall, shoulder and flute lengths have no values of their own here: all three give the
    // blade length of 500.
    const qnChainSawTool saw;
    EXPECT_EQ(saw.GetUnits(), kMm);
    EXPECT_EQ(saw.GetCornerRadius(), 20.0);
    EXPECT_EQ(saw.GetBladeTipMode(), 0);
    EXPECT_EQ(saw.GetBladeLengthMode(), 1);
    EXPECT_EQ(saw.GetBladeWidth(), 100.0);
    EXPECT_EQ(saw.GetBladeThickness(), 5.0);
    EXPECT_EQ(saw.GetBladeLength(), 500.0);
    EXPECT_EQ(saw.GetStraightBladeLength(), 300.0);
    EXPECT_EQ(saw.GetBladeUpperWidth(), 80.0);
    EXPECT_EQ(saw.GetOverallLength(), 500.0);
    EXPECT_EQ(saw.GetShoulderLength(), 500.0);
    EXPECT_EQ(saw.GetFluteLength(), 500.0);
    EXPECT_FALSE(saw.IsCircularSaw());
    EXPECT_EQ(saw.GetHolder().GetHeight(), 30.0);

    // Both modes are the opposite of the defaults, 1 and 0 instead of 0 and 1, so a copy that fell
    // back to default values would be noticed.
    const qnChainSawTool built(SawHolder(), 2, 1, 0, 40, 3, 200, 150, 30, kInch);
    const qnChainSawTool copy(built);
    EXPECT_EQ(copy.GetUnits(), kInch);
    EXPECT_EQ(copy.GetBladeTipMode(), 1);
    EXPECT_EQ(copy.GetBladeLengthMode(), 0);
    EXPECT_EQ(copy.GetStraightBladeLength(), 150.0);
    // The copy owns its own holder solid, so a later unit change on one saw does not reach the
    // other.
    EXPECT_NE(&copy.GetHolder().GetSolidDefinition(), &built.GetHolder().GetSolidDefinition());
}

TEST(SawingTool, VisitorsReachTheSawingSlots)
{
    const qnChainSawTool chainSaw;
    const qnGenericSawingTool genericSaw;
    SawKinds kinds;
    chainSaw.AcceptVisitor(kinds);
    genericSaw.AcceptVisitor(kinds);
    EXPECT_EQ(kinds.chainSaws, 1);
    EXPECT_EQ(kinds.genericSaws, 1);

    // Both kinds of saw arrive in the same slot, the one for sawing tools in general.
    FamilyRecorder family;
    chainSaw.AcceptBranchVisitor(family);
    EXPECT_EQ(family.sawing, &chainSaw);
    genericSaw.AcceptBranchVisitor(family);
    EXPECT_EQ(family.sawing, &genericSaw);

    // A branch visitor that overrides nothing throws from its default method, so a new visitor has
    // to override each branch it will meet.
    qnToolBranchVisitor plain;
    EXPECT_EQ(ErrorCodes([&] { chainSaw.AcceptBranchVisitor(plain); }),
              std::vector<int>{kVisitorsMethodVisitIsNotImplemented2020});
}

TEST(GenericSawingTool, LengthsAreNotImplemented)
{
    // The default tool has a blade 5 thick and an empty holder, whose height is 0 and not an
    // error. The three lengths have no value and throw when asked for.
    const qnGenericSawingTool saw;
    EXPECT_EQ(saw.GetBladeThickness(), 5.0);
    EXPECT_EQ(saw.GetHolder().GetHeight(), 0.0);
    EXPECT_EQ(ErrorCodes([&] { saw.GetShoulderLength(); }),
              std::vector<int>{kThisFunctionalityIsNotImplementedYet});
    EXPECT_EQ(ErrorCodes([&] { saw.GetOverallLength(); }),
              std::vector<int>{kThisFunctionalityIsNotImplementedYet});
    EXPECT_EQ(ErrorCodes([&] { saw.GetFluteLength(); }),
              std::vector<int>{kThisFunctionalityIsNotImplementedYet});
}

TEST(SawingTool, UnitChangeConvertsHolderAndBlade)
{
    // The holder and every length of the blade must shrink by the same factor, or the parts would
    // no longer fit each other: 500 mm becomes 19.685 inches and 30 mm becomes 1.181.
    qnChainSawTool saw;
    saw.ChangeUnits(kInch, false);
    const double f = 1.0 / 25.4;
    EXPECT_EQ(saw.GetUnits(), kInch);
    EXPECT_NEAR(saw.GetHolder().GetHeight(), 30 * f, 1e-12);
    EXPECT_DOUBLE_EQ(saw.GetBladeThickness(), 5 * f);
    EXPECT_DOUBLE_EQ(saw.GetBladeLength(), 500 * f);
    EXPECT_DOUBLE_EQ(saw.GetOverallLength(), 500 * f);
    EXPECT_DOUBLE_EQ(saw.GetCornerRadius(), 20 * f);
    EXPECT_DOUBLE_EQ(saw.GetBladeWidth(), 100 * f);
    EXPECT_DOUBLE_EQ(saw.GetStraightBladeLength(), 300 * f);
    EXPECT_DOUBLE_EQ(saw.GetBladeUpperWidth(), 80 * f);
    // The empty arbor keeps its own units.
    EXPECT_EQ(saw.GetArbor().GetUnits(), kMm);

    // With the flag true only the unit changes: 30 and 5 keep their numbers, and the holder has to
    // take the new label together with the tool.
    qnGenericSawingTool relabelled(SawHolder(), 5, kMm);
    relabelled.ChangeUnits(kInch, true);
    EXPECT_EQ(relabelled.GetHolder().GetUnits(), kInch);
    EXPECT_EQ(relabelled.GetHolder().GetHeight(), 30.0);
    EXPECT_EQ(relabelled.GetBladeThickness(), 5.0);
}
} // namespace sawing_tool_tests
