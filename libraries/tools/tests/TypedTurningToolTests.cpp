// The typed turning inserts: which error wraps which, the angle and radius
// limits, the holder checks, the corner-radius bounds and unit changes.
#include "ToolTestSupport.h"

#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnTypedExtrudedTools.h>

#include <cadcam/qncadcamException.h>

#include <misc/qnConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace typed_turning_tool_tests
{
using namespace tooltest;
using namespace cadcam;

namespace
{
// The millimetre default lets table rows pass only an insert type. A test that needs inches passes
// kInch itself, because the tool takes its units from this holder.
qnHolderDefinition<double> Holder(int insertType, Units units = kMm)
{
    return MakeTurningHolder(insertType, units);
}

// Builds a turning holder whose scheme and linear parameters a test can choose. The callback edits
// the record after the defaults are in and before the definition is made from it, so the
// definition sees the edited values.
qnHolderDefinition<double> HolderWith(int insertType, int type,
                                      std::function<void(qnTurningSolidRecord&)> change)
{
    qnTurningSolidRecord record;
    record.insertType = insertType;
    record.type = type;
    // The insert type and scheme are set before this call so that the defaults can depend on them,
    // and the callback runs after it so that its edits last. With the order reversed, r.g = 1 in
    // the RoundInsertSizeH row could be overwritten by the default.
    record.ApplyDefaults();
    // An empty std::function would throw std::bad_function_call here, so rows that keep the
    // defaults pass a lambda that does nothing.
    change(record);
    return qnHolderDefinition<double>(qnTurningSolidDefinition<double>(record));
}

// One constructor call with the error chain it must produce. An empty code list means that the
// construction must succeed.
struct CheckCase
{
    // Becomes part of the generated test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<void()> build;
    // Outermost code first: the code of the class whose constructor failed, then the check that
    // caused it. A thickness failure has the base class's code in front, not the kind's.
    std::vector<int> codes;
};

// Holds no state. It only gives the parameterised test its CheckCase.
class TurningToolChecks : public ::testing::TestWithParam<CheckCase>
{
};
} // namespace

// Many rows break two rules at once to fix the order of the checks. ThicknessBeforeHolder has a
// wrong holder and a thickness of 1e-12, and the thickness is reported. HolderBeforeAngles has a
// wrong holder and an angle of 90, and the holder is reported. RoundInsertSizeG reports G at
// diameter 6, and only after g is lowered to 1 does the same diameter report H. Rows close to a
// limit fix its tolerance: a clearance angle of -1e-13 passes and -1e-11 fails.
TEST_P(TurningToolChecks, FirstFailingCheckWrappedByTheKind)
{
    // The whole chain is compared, so a lost wrapper, an extra level or a swapped order fails as
    // surely as a wrong code. Example: a parallelogram with corner 6.5, angle 90, width 20 and
    // edge 12 is limited by its edge, as sin(90) * 12 / 2 = 6 is below 20 / 2 = 10. With corner
    // 5.5 and width 10 the width limits it, as 10 / 2 = 5.
    EXPECT_EQ(ErrorCodes(GetParam().build), GetParam().codes);
}

// Arguments: holder, thickness, the kind's values in constructor order.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TurningToolChecks,
    ::testing::Values(
        // The base thickness check leaves before the kind's guard.
        CheckCase{"ZeroThickness",
                  [] { qnTriangleTurningTool(Holder(0), 0, 5, 1, 10); },
                  {kCouldntConstructQnTypedExtrudedToolObject, kThicknessMustBeGreaterThan0}},
        CheckCase{"ThicknessBeforeHolder",
                  [] { qnDiamondTurningTool(Holder(3), 1e-12, 5, 1, 10, 55); },
                  {kCouldntConstructQnTypedExtrudedToolObject, kThicknessMustBeGreaterThan0}},
        CheckCase{"ClearanceAngle0", [] { qnTriangleTurningTool(Holder(0), 3, 0, 1, 10); }, {}},
        CheckCase{
            "ClearanceAngleJustNegative", [] { qnTriangleTurningTool(Holder(0), 3, -1e-13, 1, 10); }, {}},
        CheckCase{"ClearanceAngleNegative",
                  [] { qnTriangleTurningTool(Holder(0), 3, -1e-11, 1, 10); },
                  {kCouldntConstructQnTriangleTurningToolObject, kClearanceAngleMustBeBetween0And90Degrees}},
        CheckCase{"ClearanceAngle90",
                  [] { qnTriangleTurningTool(Holder(0), 3, 90, 1, 10); },
                  {kCouldntConstructQnTriangleTurningToolObject, kClearanceAngleMustBeBetween0And90Degrees}},
        CheckCase{"ClearanceAngleBelow90", [] { qnSquareTurningTool(Holder(3), 3, 89.9999, 1, 10); }, {}},
        CheckCase{"FormAngle90", [] { qnDiamondTurningTool(Holder(1), 3, 5, 1, 10, 90); }, {}},
        CheckCase{"FormAngleOver90",
                  [] { qnDiamondTurningTool(Holder(1), 3, 5, 1, 10, 90.001); },
                  {kCouldntConstructQnDiamondTurningToolObject, kFormAngleMustBeBetween0And90Degrees}},
        CheckCase{"FormAngle0",
                  [] { qnDiamondTurningTool(Holder(1), 3, 5, 1, 10, 0); },
                  {kCouldntConstructQnDiamondTurningToolObject, kFormAngleMustBeBetween0And90Degrees}},
        CheckCase{"CornerRadiusHalfDiameter", [] { qnTriangleTurningTool(Holder(0), 3, 5, 5, 10); }, {}},
        CheckCase{"CornerRadiusOverHalfDiameter",
                  [] { qnTriangleTurningTool(Holder(0), 3, 5, 5 + 1e-9, 10); },
                  {kCouldntConstructQnTriangleTurningToolObject,
                   kCornerRadiusMustBeLessThanHalfOfInscribedCircleDiameter}},
        CheckCase{"ZeroCornerRadius",
                  [] { qnHexagonalTurningTool(Holder(7), 3, 5, 0, 10); },
                  {kCouldntConstructQnHexagonalTurningToolObject, kCornerRadiusMustBeGreaterThan0}},
        CheckCase{
            "ZeroDiameter",
            [] { qnOctagonalTurningTool(Holder(4), 3, 5, 1, 0); },
            {kCouldntConstructQnOctagonalTurningToolObject, kInscribedCircleDiameterMustBeGreaterThan0}},
        CheckCase{"DiamondWrongHolder",
                  [] { qnDiamondTurningTool(Holder(2), 3, 5, 1, 10, 55); },
                  {kCouldntConstructQnDiamondTurningToolObject, kInvalidHolderDefinition}},
        CheckCase{"HolderNotTurning",
                  [] { qnTriangleTurningTool(CylinderHolder(10, 10), 3, 5, 1, 10); },
                  {kCouldntConstructQnTriangleTurningToolObject, kCouldntHandleRevolvedSolidDefinition}},
        CheckCase{"HolderBeforeAngles",
                  [] { qnPentagonalTurningTool(Holder(4), 3, 90, 1, 10); },
                  {kCouldntConstructQnPentagonalTurningToolObject, kInvalidHolderDefinition}},
        CheckCase{
            "ParallelogramCornerByEdge",
            [] { qnParallelogramTurningTool(Holder(2), 3, 5, 6.5, 90, 20, 12); },
            {kCouldntConstructQnParallelogramTurningToolObject, kInvalidToolCornerRadiusWithGivenParameters}},
        CheckCase{
            "ParallelogramCornerByWidth",
            [] { qnParallelogramTurningTool(Holder(2), 3, 5, 5.5, 90, 10, 12); },
            {kCouldntConstructQnParallelogramTurningToolObject, kInvalidToolCornerRadiusWithGivenParameters}},
        CheckCase{"ParallelogramCornerFits",
                  [] { qnParallelogramTurningTool(Holder(2), 3, 5, 5, 90, 10, 12); },
                  {}},
        CheckCase{"ParallelogramZeroWidth",
                  [] { qnParallelogramTurningTool(Holder(2), 3, 5, 1, 85, 0, 12); },
                  {kCouldntConstructQnParallelogramTurningToolObject, kWidthMustBeGreaterThan0}},
        CheckCase{
            "ParallelogramZeroEdge",
            [] { qnParallelogramTurningTool(Holder(2), 3, 5, 1, 85, 10, 0); },
            {kCouldntConstructQnParallelogramTurningToolObject, kCuttingEdgeDistanceMustBeGreaterThan0}},
        CheckCase{"RoundZeroDiameter",
                  [] { qnRoundTurningTool(Holder(6), 3, 5, 0); },
                  {kCouldntConstructQnRoundTurningToolObject, kRoundTurningToolDiameterMustBeGreaterThan0}},
        CheckCase{"RoundInsertSizeG",
                  [] { qnRoundTurningTool(HolderWith(6, 8, [](auto&) {}), 3, 5, 6); },
                  {kCouldntConstructQnRoundTurningToolObject,
                   kInvalidQnTurningSolidDefinitionLinearParameterGMustBeLessThanHalfOfInserts}},
        CheckCase{"RoundInsertSizeH",
                  [] { qnRoundTurningTool(HolderWith(6, 8, [](auto& r) { r.g = 1; }), 3, 5, 6); },
                  {kCouldntConstructQnRoundTurningToolObject,
                   kInvalidQnTurningSolidDefinitionLinearParameterHMustBeLessThanHalfOfInserts}},
        CheckCase{
            "RoundInsertSizeFits", [] { qnRoundTurningTool(HolderWith(6, 8, [](auto&) {}), 3, 5, 6.1); }, {}},
        CheckCase{"HexagonalInsertSize",
                  [] { qnHexagonalTurningTool(HolderWith(7, 8, [](auto&) {}), 3, 5, 1, 6); },
                  {kCouldntConstructQnHexagonalTurningToolObject,
                   kInvalidQnTurningSolidDefinitionLinearParameterGMustBeLessThanHalfOfInserts}},
        // Polygon inserts of scheme 8 have no diameter check.
        CheckCase{"TriangleNoInsertSize",
                  [] { qnTriangleTurningTool(HolderWith(0, 8, [](auto&) {}), 3, 5, 1, 2); },
                  {}},
        CheckCase{"GrooveType5",
                  [] { qnGrooveTurningTool(Holder(8), 3, 5, 0.5, 8, 4, 5, 6, 0); },
                  {kCouldntConstructQnGrooveTurningToolObject, kInvalidGrooveTurningToolType}},
        CheckCase{"GrooveNegativeType",
                  [] { qnGrooveTurningTool(Holder(8), 3, -1, 0.5, 8, 4, 5, 6, 0); },
                  {kCouldntConstructQnGrooveTurningToolObject, kInvalidGrooveTurningToolType}},
        CheckCase{"GrooveType3DEqualB",
                  [] { qnGrooveTurningTool(Holder(8), 3, 3, 0.5, 10, 4, 5, 4, 0); },
                  {kCouldntConstructQnGrooveTurningToolObject, kParameterBMustBeGreaterThanD}},
        CheckCase{"GrooveType0DBelowB",
                  [] { qnGrooveTurningTool(Holder(8), 3, 0, 0.5, 8, 4, 5, 3, 0); },
                  {kCouldntConstructQnGrooveTurningToolObject, kParameterDMustBeGreaterOrEqualToB}},
        CheckCase{"GrooveType1DEqualB",
                  [] { qnGrooveTurningTool(Holder(8), 3, 1, 0.5, 8, 4, 5, 4, 10); },
                  {kCouldntConstructQnGrooveTurningToolObject, kParameterDMustBeGreaterThanB}},
        CheckCase{"GrooveAEqualC",
                  [] { qnGrooveTurningTool(Holder(8), 3, 0, 0.5, 5, 4, 5, 6, 0); },
                  {kCouldntConstructQnGrooveTurningToolObject, kParameterAMustBeGreaterThanC}},
        CheckCase{"GrooveZeroSize",
                  [] { qnGrooveTurningTool(Holder(8), 3, 0, 0.5, 8, 0, 5, 6, 0); },
                  {kCouldntConstructQnGrooveTurningToolObject, kParameterMustBeGreaterThan0}},
        CheckCase{"GrooveAngle90",
                  [] { qnGrooveTurningTool(Holder(8), 3, 2, 0.5, 7, 2, 5, 6, 90); },
                  {kCouldntConstructQnGrooveTurningToolObject, kAngleEMustBeBetween0And90Degrees}},
        CheckCase{"GrooveSteepAngle",
                  [] { qnGrooveTurningTool(Holder(8), 3, 2, 0.5, 7, 2, 5, 6, 75); },
                  {kCouldntConstructQnGrooveTurningToolObject, kInvalidAngleEWithGivenParameters}},
        CheckCase{"GrooveCornerTooLarge",
                  [] { qnGrooveTurningTool(Holder(8), 3, 0, 2.1, 8, 4, 5, 6, 0); },
                  {kCouldntConstructQnGrooveTurningToolObject, kInvalidToolCornerRadiusWithGivenParameters}},
        CheckCase{"GrooveCornerFits", [] { qnGrooveTurningTool(Holder(8), 3, 0, 2, 8, 4, 5, 6, 0); }, {}},
        CheckCase{"GrooveWrongHolder",
                  [] { qnGrooveTurningTool(Holder(7), 3, 0, 0.5, 8, 4, 5, 6, 0); },
                  {kCouldntConstructQnGrooveTurningToolObject, kInvalidHolderDefinition}}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// Reads the values of default-constructed tools and feeds them to the checking constructors. A
// changed default that breaks a limit, such as a corner radius above half the diameter, shows up
// here as a non-empty code list.
TEST(TypedTurningTool, DefaultsPassTheirOwnChecks)
{
    const qnTriangleTurningTool triangle;
    // The lambda builds a temporary and drops it at once, since only the error chain matters. The
    // arguments must keep the constructor's order: clearance angle, corner radius, diameter.
    EXPECT_EQ(ErrorCodes(
                  [&]
                  {
                      qnTriangleTurningTool(triangle.GetHolder(), triangle.GetThickness(),
                                            triangle.GetClearanceAngle(), triangle.GetCornerRadius(),
                                            triangle.GetInscribedCircleDiameter());
                  }),
              std::vector<int>{});
    // The parallelogram's corner limit depends on form angle, width and edge together, so all
    // three defaults are passed back and tested as a set.
    const qnParallelogramTurningTool parallelogram;
    EXPECT_EQ(ErrorCodes(
                  [&]
                  {
                      qnParallelogramTurningTool(
                          parallelogram.GetHolder(), 3, parallelogram.GetClearanceAngle(),
                          parallelogram.GetCornerRadius(), parallelogram.GetFormAngle(),
                          parallelogram.GetWidth(), parallelogram.GetCuttingEdgeDistance());
                  }),
              std::vector<int>{});
    // A round insert has no corner radius, so the diameter is the one size taken from the default
    // tool. Thickness and clearance angle are plain valid numbers.
    const qnRoundTurningTool round;
    EXPECT_EQ(ErrorCodes([&] { qnRoundTurningTool(round.GetHolder(), 3, 5, round.GetDiameter()); }),
              std::vector<int>{});
    EXPECT_EQ(triangle.GetThickness(), 3.0);
    EXPECT_EQ(triangle.GetUnits(), kMm);
    // A default tool still has an arbor that can be asked for its height. It is an empty one of
    // height zero.
    EXPECT_EQ(triangle.GetArbor().GetHeight(), 0.0);

    // Types 0 to 4 are the whole accepted range. The table above shows -1 and 5 being refused, so
    // a new type needs this limit and those rows changed together.
    for (int type = 0; type <= 4; ++type)
    {
        SCOPED_TRACE(type);
        // A new tool for each type keeps values of the previous type from hiding a default that
        // the setter failed to write.
        qnGrooveTurningTool groove;
        groove.SetDefaultsForGrooveType(type);
        // The types have opposite rules for B and D: type 3 needs B above D, while type 0 needs D
        // at least equal to B. One set of sizes could therefore not serve all types, and each
        // type's set has to pass its own rules.
        EXPECT_EQ(ErrorCodes(
                      [&]
                      {
                          qnGrooveTurningTool(groove.GetHolder(), 3, groove.GetGrooveType(),
                                              groove.GetCornerRadius(), groove.GetASize(), groove.GetBSize(),
                                              groove.GetCSize(), groove.GetDSize(), groove.GetAngleE());
                      }),
                  std::vector<int>{});
    }
}

// Checks that the defaults for a groove type replace the sizes, that a refused type changes
// nothing, and that an inch tool gets inch values.
TEST(TypedTurningTool, GrooveDefaultsFollowTheUnits)
{
    qnGrooveTurningTool groove;
    EXPECT_EQ(groove.GetGrooveType(), 0);
    EXPECT_EQ(groove.GetASize(), 8.0);
    // Moves the tool away from type 0, so that the later check can tell a type that was kept from
    // one that was reset to the initial value.
    groove.SetDefaultsForGrooveType(4);
    EXPECT_EQ(groove.GetGrooveType(), 4);
    EXPECT_EQ(groove.GetDSize(), 2.0);
    EXPECT_EQ(groove.GetAngleE(), 20.0);
    // The setter reports the bare check code. The wrapper code seen in the table comes from the
    // constructor and is absent here.
    EXPECT_EQ(ErrorCodes([&] { groove.SetDefaultsForGrooveType(5); }),
              std::vector<int>{kInvalidGrooveTurningToolType});
    // The failed call must leave the tool as it was, so the type is still 4 and not 5.
    EXPECT_EQ(groove.GetGrooveType(), 4);

    // The tool starts as a valid type 0 in inches, since the constructor's checks apply to these
    // numbers too. The units come from the holder, not from an argument.
    qnGrooveTurningTool inchGroove(Holder(8, kInch), 0.1, 0, 0.02, 0.32, 0.16, 0.2, 0.24, 0);
    inchGroove.SetDefaultsForGrooveType(2);
    EXPECT_EQ(inchGroove.GetCornerRadius(), 0.02);
    // The inch defaults are round numbers of their own and not converted millimetres: 7 / 25.4
    // would be about 0.2756 and 2 / 25.4 about 0.0787, and neither would pass these exact
    // comparisons.
    EXPECT_EQ(inchGroove.GetASize(), 0.28);
    EXPECT_EQ(inchGroove.GetBSize(), 0.08);
    EXPECT_EQ(inchGroove.GetAngleE(), 50.0);
    EXPECT_EQ(inchGroove.GetUnits(), kInch);
    // Setting the defaults must not put the tool or its arbor back to millimetres.
    EXPECT_EQ(inchGroove.GetArbor().GetUnits(), kInch);
}

TEST(TypedTurningTool, SquareTakesTheCornerRadiusFirst)
{
    // The values are far enough apart to expose swapped arguments. Read the other way round, a
    // corner radius of 12 would exceed half of a 0.8 diameter and the constructor would throw.
    const qnSquareTurningTool square(Holder(3), 4, 5, 0.8, 12);
    EXPECT_EQ(square.GetCornerRadius(), 0.8);
    EXPECT_EQ(square.GetInscribedCircleDiameter(), 12.0);
    EXPECT_EQ(square.GetThickness(), 4.0);
}

// The second argument of ChangeUnits decides what happens to the numbers: false converts the
// lengths, true keeps the numbers and changes only the unit. Angles and the groove type stay the
// same in both modes.
TEST(TypedTurningTool, UnitChangeScalesLengthsNotAngles)
{
    qnDiamondTurningTool diamond(Holder(1), 3, 7, 1.5, 12, 55);
    diamond.ChangeUnits(kInch, false);
    const double f = 1.0 / 25.4;
    // Lengths are compared with a tolerance of a few units in the last place, because multiplying
    // by 1 / 25.4 and dividing by 25.4 can round differently. The angles use exact equality
    // because they must not be touched at all.
    EXPECT_DOUBLE_EQ(diamond.GetCornerRadius(), 1.5 * f);
    EXPECT_DOUBLE_EQ(diamond.GetInscribedCircleDiameter(), 12 * f);
    EXPECT_DOUBLE_EQ(diamond.GetThickness(), 3 * f);
    EXPECT_EQ(diamond.GetClearanceAngle(), 7.0);
    EXPECT_EQ(diamond.GetFormAngle(), 55.0);
    // The conversion has to reach the holder as well. Its height of 10 mm becomes about 0.3937,
    // and without this the tool and its holder would be in different units.
    EXPECT_DOUBLE_EQ(diamond.GetHolder().GetHeight(), 10 * f);

    // Type 2 is used because it takes a real angle E. With an E of 0 an angle scaled by mistake
    // would still be 0 and go unnoticed.
    qnGrooveTurningTool groove(Holder(8), 3, 2, 0.5, 7, 2, 5, 6, 50);
    groove.ChangeUnits(kInch, false);
    EXPECT_DOUBLE_EQ(groove.GetASize(), 7 * f);
    EXPECT_DOUBLE_EQ(groove.GetDSize(), 6 * f);
    EXPECT_DOUBLE_EQ(groove.GetCornerRadius(), 0.5 * f);
    EXPECT_EQ(groove.GetAngleE(), 50.0);
    EXPECT_EQ(groove.GetGrooveType(), 2);

    qnParallelogramTurningTool parallelogram(Holder(2), 3, 5, 1, 85, 10, 12);
    parallelogram.ChangeUnits(kInch, false);
    EXPECT_DOUBLE_EQ(parallelogram.GetWidth(), 10 * f);
    EXPECT_DOUBLE_EQ(parallelogram.GetCuttingEdgeDistance(), 12 * f);
    EXPECT_EQ(parallelogram.GetFormAngle(), 85.0);

    qnRoundTurningTool round(Holder(6), 3, 5, 10);
    // With true the diameter stays at the number 10 and now means 10 inches. The holder's unit has
    // to follow.
    round.ChangeUnits(kInch, true);
    EXPECT_EQ(round.GetDiameter(), 10.0);
    EXPECT_EQ(round.GetHolder().GetUnits(), kInch);
}

// Walks one default tool of each turning kind through base class pointers, checking the lengths,
// the visitor dispatch and the insert type of its holder.
TEST(TypedTurningTool, LengthsAreZeroAndVisitsReachTheirSlots)
{
    // Each overload appends its own word, so a tool that dispatches to the wrong overload, or to
    // none, changes the final string. The trailing space keeps the words apart.
    class Recorder : public qnToolVisitor
    {
    public:
        std::string seen;
        void Visit(const qnTriangleTurningTool&) override { seen += "triangle "; }
        void Visit(const qnDiamondTurningTool&) override { seen += "diamond "; }
        void Visit(const qnParallelogramTurningTool&) override { seen += "parallelogram "; }
        void Visit(const qnSquareTurningTool&) override { seen += "square "; }
        void Visit(const qnOctagonalTurningTool&) override { seen += "octagonal "; }
        void Visit(const qnPentagonalTurningTool&) override { seen += "pentagonal "; }
        void Visit(const qnRoundTurningTool&) override { seen += "round "; }
        void Visit(const qnHexagonalTurningTool&) override { seen += "hexagonal "; }
        void Visit(const qnGrooveTurningTool&) override { seen += "groove "; }
    };
    std::vector<std::unique_ptr<qnTypedExtrudedTool>> tools;
    // The order of these nine entries matters twice: it has to match the words expected at the
    // end, and the position of a tool is the insert type its holder must carry, from 0 for the
    // triangle to 8 for the groove.
    tools.emplace_back(new qnTriangleTurningTool());
    tools.emplace_back(new qnDiamondTurningTool());
    tools.emplace_back(new qnParallelogramTurningTool());
    tools.emplace_back(new qnSquareTurningTool());
    tools.emplace_back(new qnOctagonalTurningTool());
    tools.emplace_back(new qnPentagonalTurningTool());
    tools.emplace_back(new qnRoundTurningTool());
    tools.emplace_back(new qnHexagonalTurningTool());
    tools.emplace_back(new qnGrooveTurningTool());
    Recorder recorder;
    int insertType = 0;
    for (const auto& tool : tools)
    {
        // These insert tools have no shaft-like lengths, and callers that hold only a base pointer
        // must get zero from all three getters.
        EXPECT_EQ(tool->GetShoulderLength(), 0.0);
        EXPECT_EQ(tool->GetOverallLength(), 0.0);
        EXPECT_EQ(tool->GetFluteLength(), 0.0);
        // The recorder lives outside the loop, so its string collects the visits of all tools in
        // order.
        tool->AcceptVisitor(recorder);
        // Each default holder carries the kind's insert type.
        qnTurningSolidDefinitionExtractor<double> extractor;
        // The holder exposes its solid only in general form, so a visitor is needed to get the
        // turning definition out. The extractor is new in each pass and cannot return the previous
        // tool's result.
        tool->GetHolder().GetSolidDefinition().AcceptVisitor(extractor);
        // The counter moves on after the comparison. EXPECT_EQ does not stop the test, so after
        // one mismatch the later tools are still compared with their own numbers.
        EXPECT_EQ(extractor.GetResult().GetInsertType(), insertType++);
    }
    EXPECT_EQ(recorder.seen,
              "triangle diamond parallelogram square octagonal pentagonal round hexagonal groove ");
}

// Changes the source after copying it. If a copy shared its holder or sizes with the source, the
// conversion to inches would show through in the copy.
TEST(TypedTurningTool, CopiesAreDeep)
{
    qnHexagonalTurningTool tool(Holder(7), 3, 5, 1, 10);
    const qnHexagonalTurningTool copy(tool);
    // Starts as a default tool, so the assignment has to replace a holder that already exists,
    // which copy construction never does.
    qnHexagonalTurningTool assigned;
    assigned = tool;
    tool.ChangeUnits(kInch, false);
    EXPECT_EQ(copy.GetCornerRadius(), 1.0);
    EXPECT_EQ(assigned.GetInscribedCircleDiameter(), 10.0);
    // The holder is checked on both copies because it is the nested part that a shallow copy would
    // share. The source's holder height is about 0.3937 by now.
    EXPECT_EQ(copy.GetHolder().GetHeight(), 10.0);
    EXPECT_EQ(assigned.GetHolder().GetUnits(), kMm);
}

// The overloads are told apart by their number of arguments: two for a polygon, four for a
// parallelogram, seven for a groove. The largest allowed radius itself is valid, and 1e-9 more is
// not.
TEST(TurningToolHelper, CornerRadiusBounds)
{
    using Helper = qnTurningToolHelper;
    EXPECT_TRUE(Helper::IsCornerRadiusValid(5.0, 10.0));
    EXPECT_FALSE(Helper::IsCornerRadiusValid(5.0 + 1e-9, 10.0));
    // sin(30) * 12 / 2 = 3 is smaller than half the width.
    EXPECT_TRUE(Helper::IsCornerRadiusValid(3.0, 30.0, 10.0, 12.0));
    // Half the width would allow 5 here, so the refusal just above 3 proves that the slanted edge
    // sets the limit.
    EXPECT_FALSE(Helper::IsCornerRadiusValid(3.0 + 1e-9, 30.0, 10.0, 12.0));
    // The opposite case: sin(90) * 12 / 2 = 6, but half the width is 2, so a radius of 2.5 is too
    // large.
    EXPECT_FALSE(Helper::IsCornerRadiusValid(2.5, 90.0, 4.0, 12.0));

    // The members a to e stand in the order of the helper's arguments, so a row reads like the
    // call made from it.
    struct GrooveCase
    {
        int type;
        double a, b, c, d, e;
        // The largest radius that is still accepted for the row's sizes.
        double bound;
    };
    // The type 2 limit is the radius of the circle inscribed in a triangle with sides 5, u and o.
    // Here u is the slanted side that rises by 2 at 50 degrees, about 3.111.
    const double u = 2.0 / std::cos(50 * misc::kDegToRad);
    // What is left of the base of 5 beyond the foot of the slanted side: 5 - 2.384 = about 2.616.
    // At 75 degrees the foot would lie at 7.46, past the end of the base, with the same sizes that
    // the GrooveSteepAngle row refuses.
    const double side = 5.0 - u * std::sin(50 * misc::kDegToRad);
    // The third side closes the triangle over the same height of 2, whose square is the 4.0: about
    // 3.293.
    const double o = std::sqrt(side * side + 4.0);
    // Half the perimeter, about 5.702, as Heron's formula needs it.
    const double s = (o + u + 5.0) / 2.0;
    // Heron's area divided by s, written as one root. The result is about 0.877, which agrees with
    // the area 5 * 2 / 2 = 5 divided by 5.702.
    const double type2Bound = std::sqrt((s - o) * (s - u) * (s - 5.0) / s);
    // For types 0 and 1 the bound is half of B: 4 gives 2 and 1 gives 0.5. The two type 3 rows
    // differ only in A: going from 10 to 6 lowers the bound from 2 to 0.5, which is half of A
    // minus C.
    const GrooveCase cases[] = {
        {0, 8, 4, 5, 6, 0, 2.0}, {1, 8, 1, 3, 6, 10, 0.5},        {3, 10, 4, 5, 2, 0, 2.0},
        {3, 6, 4, 5, 2, 0, 0.5}, {2, 7, 2, 5, 6, 50, type2Bound},
    };
    for (const GrooveCase& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Testing at the bound and 1e-9 above it pins the limit from both sides, so a formula that
        // is too strict fails as well as one that is too loose.
        EXPECT_TRUE(Helper::IsCornerRadiusValid(c.bound, c.type, c.a, c.b, c.c, c.d, c.e));
        EXPECT_FALSE(Helper::IsCornerRadiusValid(c.bound + 1e-9, c.type, c.a, c.b, c.c, c.d, c.e));
    }
}

// Input that makes no sense throws instead of returning false. A false result is kept for a radius
// that is too large for valid sizes.
TEST(TurningToolHelper, InputChecks)
{
    using Helper = qnTurningToolHelper;
    struct Case
    {
        const char* name;
        // The lambdas discard the returned bool, because each of these calls has to throw before
        // there is a result.
        std::function<void()> call;
        const wchar_t* text;
    };
    // Each row breaks one rule and keeps the other values valid, so the message does not depend on
    // the order of the checks. The type 1 and type 4 rows both use B = D = 4, which shows that
    // equality is refused in either direction.
    const Case cases[] = {
        {"negative corner", [] { Helper::IsCornerRadiusValid(-1e-11, 10.0); },
         L"Corner radius must be greater than zero."},
        {"negative diameter", [] { Helper::IsCornerRadiusValid(1.0, -1.0); },
         L"Inscribed circle diameter must be greater than zero."},
        {"form angle", [] { Helper::IsCornerRadiusValid(1.0, 91.0, 10.0, 12.0); },
         L"Form angle must be within (0..90] range"},
        {"width", [] { Helper::IsCornerRadiusValid(1.0, 85.0, -1.0, 12.0); },
         L"Width must be greater than zero."},
        {"length", [] { Helper::IsCornerRadiusValid(1.0, 85.0, 10.0, -1.0); },
         L"Length must be greater than zero."},
        {"groove size", [] { Helper::IsCornerRadiusValid(0.5, 0, 8, -4, 5, 6, 0); },
         L"Groove linear value must be greater than zero."},
        {"groove angle", [] { Helper::IsCornerRadiusValid(0.5, 2, 7, 2, 5, 6, 90); },
         L"Groove angle value must be within (0..90] range"},
        {"groove A and C", [] { Helper::IsCornerRadiusValid(0.5, 0, 5, 4, 5, 6, 0); },
         L"A size must be greater than C size"},
        {"groove type 1", [] { Helper::IsCornerRadiusValid(0.5, 1, 8, 4, 5, 4, 0); },
         L"D size must be greater than B size"},
        {"groove type 4", [] { Helper::IsCornerRadiusValid(0.5, 4, 8, 4, 5, 4, 0); },
         L"D size must be less than B size"},
        {"groove type 7", [] { Helper::IsCornerRadiusValid(0.5, 7, 8, 4, 5, 6, 0); },
         L"Invalid groove type."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The message starts with the name of the throwing function, spelled as Microsoft's
        // compiler spells an unnamed namespace. Renaming or moving that function changes the text
        // and breaks these rows.
        EXPECT_EQ(ErrorMessage(c.call), std::wstring(L"`anonymous-namespace'::Validate: ") + c.text);
        // Runs the call a second time, now for the codes. The helper throws a single error with
        // code 0, unlike the constructors, which give specific codes in a chain.
        EXPECT_EQ(ErrorCodes(c.call), std::vector<int>{0});
    }
}
} // namespace typed_turning_tool_tests
