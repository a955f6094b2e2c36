// The typed mills and drills: the order in which their checks run, which
// error wraps which, and the values they store after resolving corners and
// shoulders.
#include "ToolTestSupport.h"

#include <tools/qnTypedRevolvedTools.h>

#include <cadcam/qncadcamException.h>

#include <misc/qnConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace typed_tool_tests
{
using namespace tooltest;
using namespace cadcam;

namespace
{
using Ext = qnTypedRevolvedTool::qnShoulderDefinitionExtender;

// Built on the first call and shared by the cases through a const reference, so no tool
// construction can alter it for the next one.
const qnArborDefinition<double>& A()
{
    static const qnArborDefinition<double> arbor = CylinderArbor(10, 50);
    return arbor;
}

// Shared in the same way as the arbor, so the cases differ in nothing but the dimensions of the
// tool.
const qnHolderDefinition<double>& H()
{
    static const qnHolderDefinition<double> holder = CylinderHolder(40, 40);
    return holder;
}

// Shortens the table rows. The diameter comes first and the base length second: E(12, 20) is a
// shoulder of diameter 12 that starts at 20.
Ext E(double diameter, double baseLength) { return Ext(diameter, baseLength, kMm); }

struct CheckCase
{
    // Becomes the last part of the test name, so GoogleTest needs it to be unique within the suite
    // and made of letters, digits or underscores.
    const char* name;
    // The tool is built when the test calls this and not when the table is filled; an exception
    // thrown in the table itself would not belong to any test.
    std::function<void()> build;
    // The chain runs from the outside in: the code of the class that wraps the error first, then
    // the check that failed. A single code means that nothing wrapped it, as with a default
    // shoulder of diameter 0, which is refused before the tool's own checks.
    std::vector<int> codes;
};

// The expectation of a case whose tool must build without an error. It has to stay empty, because
// ErrorCodes gives an empty list when nothing is thrown.
const std::vector<int> kBuilds;

// Needs no members: each case carries its own constructor call, and the shared parts come from A()
// and H().
class TypedToolCheckOrder : public ::testing::TestWithParam<CheckCase>
{
};
} // namespace

// Two tolerances meet in the first cases. A flute of 30 + 2e-6 on a shoulder of 30 fails the flute
// check, which is wrapped. At 30 + 5e-7 that check lets it pass, but the base length check is
// tighter, accepting an excess of 1e-13 and refusing 1e-9, so its bare code appears. The base
// checks also come before those of the kind: a bull mill with flute 31 and corner 6 reports the
// flute, although 6 is more than half of 10.
TEST_P(TypedToolCheckOrder, FirstFailingCheckWrappedByItsOwner)
{
    // The whole chain is compared, so a missing wrapper, an extra one or a changed order fails as
    // well as a wrong code. Some rows rest on geometry: a drill of diameter 10 with a tip angle of
    // 1 would need a cone 5 / tan(0.5°), about 573 high, against a shoulder of 30. A chamfer mill
    // from 5 to 10 with taper 1 needs 2.5 / tan(1°), about 143.
    EXPECT_EQ(ErrorCodes(GetParam().build), GetParam().codes);
}

// Arguments: diameter, holder, shoulder length, flute length, arbor, own dimensions, [extender], units.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TypedToolCheckOrder,
    ::testing::Values(
        // Base checks, before any kind's guard.
        CheckCase{"FluteOverShoulderBy2e6",
                  [] { qnEndMill(10, H(), 30, 30 + 2e-6, A(), E(10, 30), kMm); },
                  {kCouldntConstructQnTypedRevolvedToolObject, kInvalidFluteLength}},
        CheckCase{"FluteOverShoulderBy5e7",
                  [] { qnEndMill(10, H(), 30, 30 + 5e-7, A(), kMm); },
                  {kShoulderBaseLengthMustBeAtLeastFluteLengthAndAtMostShoulderLength}},
        CheckCase{"FluteEqualsShoulder", [] { qnEndMill(10, H(), 30, 30, A(), kMm); }, kBuilds},
        CheckCase{"ZeroFlute",
                  [] { qnEndMill(10, H(), 30, 0, A(), E(10, 15), kMm); },
                  {kCouldntConstructQnTypedRevolvedToolObject, kInvalidFluteLength}},
        CheckCase{"ExtenderBaseAboveShoulder",
                  [] { qnEndMill(10, H(), 30, 15, A(), E(12, 30 + 1e-9), kMm); },
                  {kShoulderBaseLengthMustBeAtLeastFluteLengthAndAtMostShoulderLength}},
        CheckCase{"ExtenderBaseBelowFlute",
                  [] { qnEndMill(10, H(), 30, 15, A(), E(12, 15 - 1e-9), kMm); },
                  {kShoulderBaseLengthMustBeAtLeastFluteLengthAndAtMostShoulderLength}},
        CheckCase{"ExtenderBaseWithinTolerance",
                  [] { qnEndMill(10, H(), 30, 15, A(), E(12, 30 + 1e-13), kMm); }, kBuilds},
        CheckCase{"ZeroDiameterWithExtender",
                  [] { qnEndMill(0, H(), 30, 15, A(), E(10, 15), kMm); },
                  {kCouldntConstructQnTypedRevolvedToolObject, kInvalidToolDiameter}},
        CheckCase{"NegativeDiameterWithExtender",
                  [] { qnEndMill(-1, H(), 30, 15, A(), E(10, 15), kMm); },
                  {kCouldntConstructQnTypedRevolvedToolObject, kInvalidToolDiameter}},
        CheckCase{"ZeroDiameterDefaultShoulder",
                  [] { qnEndMill(0, H(), 30, 15, A(), kMm); },
                  {kInvalidShoulderDiameter}},
        CheckCase{"BaseChecksBeforeKindGuard",
                  [] { qnBullMill(10, H(), 30, 31, A(), 6, E(10, 31), kMm); },
                  {kCouldntConstructQnTypedRevolvedToolObject, kInvalidFluteLength}},
        // Bull-nose mill.
        CheckCase{"BullCornerJustFits", [] { qnBullMill(10, H(), 30, 15, A(), 5.0000005, E(10, 15), kMm); },
                  kBuilds},
        CheckCase{"BullCornerTooLarge",
                  [] { qnBullMill(10, H(), 30, 15, A(), 5.01, E(10, 15), kMm); },
                  {kCouldntConstructQnBullMillObject, kDiameterMustBeAtLeastTwiceCornerRadiusLength}},
        CheckCase{"BullCornerNegative",
                  [] { qnBullMill(10, H(), 30, 15, A(), -1, E(10, 15), kMm); },
                  {kCouldntConstructQnBullMillObject, kInvalidCornerRadiusItMustBeAtLeast0}},
        CheckCase{"RadiusMillCornerUnchecked", [] { qnRadMill(10, H(), 30, 15, A(), -1, E(10, 15), kMm); },
                  kBuilds},
        // Drills.
        CheckCase{"DrillFlatTip", [] { qnDrill(10, H(), 30, 15, A(), 180, kMm); }, kBuilds},
        CheckCase{"DrillTipOver180",
                  [] { qnDrill(10, H(), 30, 15, A(), 180.0000001, kMm); },
                  {kCouldntConstructQnDrillObject, kTipAngleMustBeGreaterThan0AndAtMost180}},
        CheckCase{"DrillTipZero",
                  [] { qnDrill(10, H(), 30, 15, A(), 0, kMm); },
                  {kCouldntConstructQnDrillObject, kTipAngleMustBeGreaterThan0AndAtMost180}},
        CheckCase{"DrillTipMissesShoulder",
                  [] { qnDrill(10, H(), 30, 15, A(), 1, kMm); },
                  {kCouldntConstructQnDrillObject, kTipAndShoulderDoNotIntersectEachOther}},
        CheckCase{"DrillZeroDiameter",
                  [] { qnDrill(0, H(), 30, 15, A(), 118, E(10, 15), kMm); },
                  {kCouldntConstructQnDrillObject, kInvalidToolDiameter}},
        CheckCase{"SpotDrillTipBelow1",
                  [] { qnSpotDrill(10, H(), 30, 15, A(), 0.5, E(10, 15), kMm); },
                  {kCouldntConstructQnSpotDrillObject, kTipAngleMustBeAtLeast1AndAtMost180}},
        CheckCase{"CentreDrillShoulderAngle",
                  [] { qnCtrDrill(6, H(), 30, 15, A(), 118, 0.5, 3, 4, E(6, 15), kMm); },
                  {kCouldntConstructQnCtrDrillObject, kShoulderAngleMustBeAtLeast1AndAtMost180}},
        CheckCase{"CentreDrillPilotTooWide",
                  [] { qnCtrDrill(6, H(), 30, 15, A(), 118, 60, 6.1, 4, E(6, 15), kMm); },
                  {kCouldntConstructQnCtrDrillObject, kInvalidPilotDiameter}},
        // Taps and countersink.
        CheckCase{"TapRHUnknownType",
                  [] { qnTapRH(10, H(), 30, 15, A(), 1, 3, 118, 1, E(10, 15), kMm); },
                  {kCouldntConstructQnTapRHObject, kUnknownCornerRadiusType}},
        CheckCase{"TapLHTipAngle",
                  [] { qnTapLH(10, H(), 30, 15, A(), 0, 0, 181, 1, E(10, 15), kMm); },
                  {kCouldntConstructQnTapLHObject, kTipAngleMustBeAtLeast1AndAtMost180}},
        CheckCase{"CountersinkCornerTooLarge",
                  [] { qnCSink(10, H(), 30, 15, A(), 6, 1, 90, E(10, 15), kMm); },
                  {kCouldntConstructQnCSinkObject, kDiameterMustBeAtLeastTwiceCornerRadiusLength}},
        // Bore bar.
        CheckCase{"BoreBarTaperTooSmall",
                  [] { qnBoreBar(10, H(), 30, 15, A(), 0, 0.05, 0, E(10, 15), kMm); },
                  {kCouldntConstructQnBoreBarObject, kTaperAngleMustBeAtLeast0Point1AndAtMost89}},
        CheckCase{"BoreBarCrossesAxis",
                  [] { qnBoreBar(2, H(), 30, 15, A(), 0, 10, 0, E(2, 15), kMm); },
                  {kCouldntConstructQnBoreBarObject,
                   kToolProfileIntersectsYAxisDueToDiameterTaperAngleCornerRadius}},
        // Dovetail mill.
        CheckCase{"DoveUnknownType",
                  [] { qnDoveMill(10, H(), 30, 15, A(), 1, 10, 5, E(10, 15), kMm); },
                  {kCouldntConstructQnDoveMillObject, kUnknownCornerRadiusType}},
        CheckCase{"DoveCornerTooLarge",
                  [] { qnDoveMill(10, H(), 30, 15, A(), 6, 10, 1, E(10, 15), kMm); },
                  {kCouldntConstructQnDoveMillObject, kInvalidToolDefinition}},
        CheckCase{"DoveTaperTooSmall",
                  [] { qnDoveMill(10, H(), 30, 15, A(), 0, 0.05, 0, kMm); },
                  {kCouldntConstructQnDoveMillObject, kTaperAngleMustBeAtLeast0Point1AndAtMost89}},
        CheckCase{"DoveNoUpperDiameter",
                  [] { qnDoveMill(30, H(), 30, 15, A(), 0, 45, 0, E(30, 15), kMm); },
                  {kCouldntConstructQnDoveMillObject, kInvalidUpperDiameter}},
        // Taper mill.
        CheckCase{"TaperCornerNegative",
                  [] { qnTaperMill(10, H(), 30, 15, A(), -1, 5, 1, kMm); },
                  {kCouldntConstructQnTaperMillObject, kInvalidCornerRadiusItMustBeAtLeast0}},
        CheckCase{"TaperUnknownType",
                  [] { qnTaperMill(10, H(), 30, 15, A(), 1, 5, 4, kMm); },
                  {kCouldntConstructQnTaperMillObject, kUnknownCornerRadiusType}},
        CheckCase{"TaperCornerTooLarge",
                  [] { qnTaperMill(10, H(), 30, 15, A(), 6, 5, 1, kMm); },
                  {kCouldntConstructQnTaperMillObject, kDiameterMustBeAtLeastTwiceCornerRadiusLength}},
        CheckCase{"TaperAngleTooLarge",
                  [] { qnTaperMill(10, H(), 30, 15, A(), 0, 89.5, 0, kMm); },
                  {kCouldntConstructQnTaperMillObject, kTaperAngleMustBeAtLeast0Point1AndAtMost89}},
        // Slot mill: (diameter, holder, flute, arbor, corner radius, type, [shoulder, extender,] units).
        CheckCase{"SlotFullCornerWiderThanTool",
                  [] { qnSlotMill(5, H(), 15, A(), 0, 2, kMm); },
                  {kCouldntConstructQnSlotMillObject, kCornerRadiusAboveHalfToolDiameter}},
        CheckCase{"SlotCornerOverFlute",
                  [] { qnSlotMill(20, H(), 15, A(), 8, 1, kMm); },
                  {kCouldntConstructQnSlotMillObject, kFluteLengthMustBeAtLeastTwiceCornerRadiusLength}},
        CheckCase{"SlotUnknownType",
                  [] { qnSlotMill(20, H(), 15, A(), 1, 9, 30, E(20, 15), kMm); },
                  {kCouldntConstructQnSlotMillObject, kUnknownCornerRadiusType}},
        // Face mill.
        CheckCase{"FaceTaperAt90",
                  [] { qnFaceMill(10, H(), 30, 15, A(), 0, 20, 90.0000005, 0, E(10, 15), kMm); }, kBuilds},
        CheckCase{"FaceTaperOver90",
                  [] { qnFaceMill(10, H(), 30, 15, A(), 0, 20, 90.00001, 0, E(10, 15), kMm); },
                  {kCouldntConstructQnFaceMillObject, kTaperAngleMustBeAtLeast0Point1AndAtMost89}},
        CheckCase{"FaceOutsideTooSmall",
                  [] { qnFaceMill(10, H(), 30, 15, A(), 0, 8, 45, 0, E(10, 15), kMm); },
                  {kCouldntConstructQnFaceMillObject, kTaperAndShoulderDoNotIntersectEachOther}},
        // Chamfer mill: (..., corner radius, taper angle, outside diameter, type, [extender,] units).
        CheckCase{"ChamferSharpTip", [] { qnChamferMill(0, H(), 30, 12, A(), 0, 45, 10, 0, kMm); }, kBuilds},
        CheckCase{"ChamferSharpTipWithCorner",
                  [] { qnChamferMill(0, H(), 30, 12, A(), 1, 45, 10, 1, kMm); },
                  {kCouldntConstructQnChamferMillObject, kSharpChamferTipWithCornerRadiusType}},
        CheckCase{"ChamferSharpTipFullCorner",
                  [] { qnChamferMill(0, H(), 30, 12, A(), 0, 45, 10, 2, kMm); },
                  {kCouldntConstructQnChamferMillObject, kSharpChamferTipWithCornerRadiusType}},
        CheckCase{"ChamferNoOutside",
                  [] { qnChamferMill(5, H(), 30, 12, A(), 0, 45, 0, 0, E(10, 12), kMm); },
                  {kCouldntConstructQnChamferMillObject, kOutsideDiameterMustBeGreaterThan0}},
        CheckCase{"ChamferOutsideInside",
                  [] { qnChamferMill(10, H(), 30, 12, A(), 0, 45, 8, 0, E(10, 12), kMm); },
                  {kCouldntConstructQnChamferMillObject, kInvalidOutsideDiameter}},
        CheckCase{"ChamferOutsideJustBelowDiameter",
                  [] { qnChamferMill(10, H(), 30, 12, A(), 0, 45, 10 - 1.5e-6, 0, E(10, 12), kMm); },
                  {kCouldntConstructQnChamferMillObject, kOutsideDiameterMustBeAtLeastToolDiameter}},
        CheckCase{"ChamferCornerOverFull",
                  [] { qnChamferMill(5, H(), 30, 12, A(), 7, 45, 10, 1, kMm); },
                  {kCouldntConstructQnChamferMillObject, kCornerRadiusMustBeLessThanFullCornerRadius}},
        CheckCase{"ChamferConeOverShoulder",
                  [] { qnChamferMill(5, H(), 30, 12, A(), 0, 1, 10, 0, E(10, 12), kMm); },
                  {kCouldntConstructQnChamferMillObject, kTaperAndShoulderDoNotIntersectEachOther}},
        // Its default shoulder starts on top of the too tall cone: the base check refuses first.
        CheckCase{"ChamferConeOverShoulderDefault",
                  [] { qnChamferMill(5, H(), 30, 12, A(), 0, 1, 10, 0, kMm); },
                  {kShoulderBaseLengthMustBeAtLeastFluteLengthAndAtMostShoulderLength}},
        CheckCase{"ChamferTaperTooSmall",
                  [] { qnChamferMill(5, H(), 30, 12, A(), 0, 0.05, 10, 0, E(10, 12), kMm); },
                  {kCouldntConstructQnChamferMillObject, kTaperAngleMustBeAtLeast0Point1AndAtMost89}}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// The stored corner can differ from the arguments: type 0 stands for no corner, type 1 uses the
// given radius, and type 2 replaces the given radius by one that the kind of tool determines.
TEST(TypedTools, CornerResolution)
{
    // A radius of 1e-7 is below the limit of 1e-6, so type 1 turns into 0. The radius itself is
    // kept, unlike in the chamfer mill below, which clears it.
    const qnTaperMill taper(10, H(), 30, 15, A(), 1e-7, 5, 1, kMm);
    EXPECT_EQ(taper.GetCornerRadiusType(), 0);
    EXPECT_EQ(taper.GetCornerRadius(), 1e-7);
    // Type 2 ignores the given radius 1 and stores half the diameter, 10 / 2 = 5.
    const qnTaperMill fullTaper(10, H(), 30, 15, A(), 1, 5, 2, kMm);
    EXPECT_EQ(fullTaper.GetCornerRadius(), 5.0);

    // For the slot mill the full corner is half the flute length, 15 / 2 = 7.5, and not half the
    // diameter, which would be 10. This is also why a slot mill of diameter 5 with the same flute
    // is refused in the table above: 7.5 is more than 2.5.
    const qnSlotMill slot(20, H(), 15, A(), 3, 2, kMm);
    EXPECT_EQ(slot.GetCornerRadius(), 7.5);
    // No shoulder length was passed, so the flute length serves as one.
    EXPECT_EQ(slot.GetShoulderLength(), 15.0);

    // The countersink keeps type 2 but stores radius 0 in place of the given 3, so a caller cannot
    // conclude from the type alone that there is a rounded corner.
    const qnCSink sink(10, H(), 30, 15, A(), 3, 2, 90, E(10, 15), kMm);
    EXPECT_EQ(sink.GetCornerRadius(), 0.0);
    EXPECT_EQ(sink.GetCornerRadiusType(), 2);
    // The tiny radius is normalized as in the taper mill; the 3 before the extender is the number
    // of threads and is not affected.
    const qnTapRH tap(10, H(), 30, 15, A(), 1e-7, 1, 118, 3, E(10, 15), kMm);
    EXPECT_EQ(tap.GetCornerRadiusType(), 0);
    EXPECT_EQ(tap.GetThreadsNumber(), 3);

    // Type 0 makes the chamfer mill drop the given radius 1.
    const qnChamferMill chamfer(5, H(), 30, 12, A(), 1, 45, 10, 0, kMm);
    EXPECT_EQ(chamfer.GetCornerRadius(), 0.0);
    // The default shoulder starts at the flute length 12, since the cone from diameter 5 to 10 at
    // 45 degrees is just 2.5 high, and it takes the outside diameter 10.
    EXPECT_EQ(chamfer.GetShoulderDefinitionExtender().GetShoulderBaseLength(), 12.0);
    EXPECT_EQ(chamfer.GetShoulderDefinitionExtender().GetShoulderDiameter(), 10.0);
    // A default shoulder does not count as extended, even though its diameter 10 is not the tool
    // diameter 5.
    EXPECT_FALSE(chamfer.HasExtendedShoulder());
    const qnChamferMill fullChamfer(5, H(), 30, 12, A(), 0, 45, 10, 2, kMm);
    // Half the diameter over the tangent of 22.5 degrees gives about 6.036. The table case with
    // corner 7 on the same dimensions exceeds this limit and is refused.
    EXPECT_NEAR(fullChamfer.GetCornerRadius(), 2.5 / std::tan(22.5 * misc::kDegToRad), 1e-12);

    // The ball mill takes no corner arguments; it sets type 2 and half the diameter, 8 / 2 = 4, by
    // itself.
    const qnSpherMill ball(8, H(), 30, 15, A(), kMm);
    EXPECT_EQ(ball.GetCornerRadius(), 4.0);
    EXPECT_EQ(ball.GetCornerRadiusType(), 2);
}

// What counts as extended depends on the kind: the end mill goes by the shoulder diameter, the
// taper mill by the base length.
TEST(TypedTools, ExtendedShoulder)
{
    EXPECT_FALSE(qnEndMill(10, H(), 30, 15, A(), kMm).HasExtendedShoulder());
    // Only the base length differs: not extended.
    EXPECT_FALSE(qnEndMill(10, H(), 30, 15, A(), E(10, 20), kMm).HasExtendedShoulder());
    // The base length 20 is the same as in the previous check, so the diameter 12 instead of 10
    // makes the difference.
    EXPECT_TRUE(qnEndMill(10, H(), 30, 15, A(), E(12, 20), kMm).HasExtendedShoulder());

    // The dovetail mill's default shoulder follows the upper diameter and not the tool diameter,
    // so a shoulder that matches it is not extended.
    const qnDoveMill dove(10, H(), 30, 15, A(), 1, 10, 1, kMm);
    EXPECT_FALSE(dove.HasExtendedShoulder());
    // Both diameters may come from trigonometry, so they are compared with a small tolerance
    // instead of exactly.
    EXPECT_NEAR(dove.GetShoulderDefinitionExtender().GetShoulderDiameter(), dove.GetUpperDiameter(), 1e-12);
    EXPECT_TRUE(qnDoveMill(10, H(), 30, 15, A(), 1, 10, 1, E(12, 20), kMm).HasExtendedShoulder());

    const qnTaperMill taper(10, H(), 30, 15, A(), 0, 5, 0, kMm);
    EXPECT_FALSE(taper.HasExtendedShoulder());
    // The default shoulder sits where the cone reaches the shoulder length: the radius 5 grows by
    // 30 * tan(5°) = 2.62, which gives a diameter of about 15.25.
    EXPECT_NEAR(taper.GetShoulderDefinitionExtender().GetShoulderDiameter(),
                2 * (5 + 30 * std::tan(5 * misc::kDegToRad)), 1e-12);
    // The taper mill looks at the base length alone.
    EXPECT_FALSE(qnTaperMill(10, H(), 30, 15, A(), 0, 5, 0, E(99, 30), kMm).HasExtendedShoulder());
    // The base length 20 lies below the shoulder length 30, and that alone makes it extended. With
    // base length 30 even the diameter 99 above does not.
    EXPECT_TRUE(qnTaperMill(10, H(), 30, 15, A(), 0, 5, 0, E(10, 20), kMm).HasExtendedShoulder());
}

TEST(TypedTools, BaseHelpers)
{
    const qnEndMill mill(10, H(), 30, 15, A(), kMm);
    // The helper compares a proposed shoulder length with the stored flute length 15. Called
    // directly, it reports its bare code, without the wrapper that a constructor adds.
    EXPECT_EQ(ErrorCodes([&] { mill.ValidateShoulderLength(14); }), std::vector<int>{kInvalidShoulderLength});
    // 5e-7 below the flute length is still accepted, while the 2e-6 above the shoulder length in
    // the next check is not, so the tolerance lies between the two.
    EXPECT_TRUE(ErrorCodes([&] { mill.ValidateShoulderLength(14.9999995); }).empty());
    EXPECT_EQ(ErrorCodes([&] { mill.ValidateFluteLength(30.000002); }),
              std::vector<int>{kInvalidFluteLength});

    // The limit is inclusive: exactly 1e-6 counts as no corner, and 2e-6 keeps type 1. Type 2
    // survives even with radius 0, because its radius is worked out later and the given one means
    // nothing.
    EXPECT_EQ(qnTypedRevolvedTool::NormalizeCornerRadiusType(1, 1e-6), 0);
    EXPECT_EQ(qnTypedRevolvedTool::NormalizeCornerRadiusType(1, 2e-6), 1);
    EXPECT_EQ(qnTypedRevolvedTool::NormalizeCornerRadiusType(2, 0), 2);
    // The radius may reach half the diameter, here 5, and exceed it by rounding noise.
    EXPECT_TRUE(ErrorCodes([] { qnTypedRevolvedTool::ValidateCornerRadius(5 + 1e-13, 10); }).empty());
    // The message is checked besides the code, so the exception is caught by hand instead of going
    // through ErrorCodes.
    try
    {
        qnTypedRevolvedTool::ValidateCornerRadius(5.1, 10);
        // Reached when nothing was thrown; without it the test would pass silently in that case.
        FAIL() << "a corner wider than the tool";
    }
    catch (const qncadcamException& e)
    {
        EXPECT_EQ(e.GetCode(), kCornerRadiusAboveHalfToolDiameter);
        // This code yields the general text, so callers have to tell the error apart by its number
        // and not by its message.
        EXPECT_EQ(std::wstring(e.GetMessage()), L"Unknown error.");
    }

    // An extender checks its own values before any tool sees it. The diameter must be above 0, and
    // a base length of 1e-12 is treated as zero.
    EXPECT_EQ(ErrorCodes([] { Ext(0, 1, kMm); }), std::vector<int>{kInvalidShoulderDiameter});
    EXPECT_EQ(ErrorCodes([] { Ext(1, 1e-12, kMm); }), std::vector<int>{kInvalidShoulderBaseLength});
}

// A unit change has to reach the dimensions that a kind adds to the common ones, and it must leave
// angles, types and ratios alone.
TEST(TypedTools, OwnLengthsFollowTheUnits)
{
    // Type 1 with radius 1 is used because type 0 would clear the radius and leave nothing to
    // convert.
    qnChamferMill chamfer(5, H(), 30, 12, A(), 1, 45, 10, 1, kMm);
    chamfer.ChangeUnits(kInch, false);
    EXPECT_DOUBLE_EQ(chamfer.GetCornerRadius(), 1 / 25.4);
    EXPECT_DOUBLE_EQ(chamfer.GetOutsideDiameter(), 10 / 25.4);
    // Angle and corner type have no unit, so they are compared exactly.
    EXPECT_EQ(chamfer.GetTaperAngle(), 45.0);
    EXPECT_EQ(chamfer.GetCornerRadiusType(), 1);

    // The reamer takes its ratio after the units, as the last argument. A ratio of two lengths
    // stays the same when both are scaled, so 0.25 must not be divided by 25.4.
    qnReamer reamer(10, H(), 30, 15, A(), E(10, 15), kMm, 0.25);
    reamer.ChangeUnits(kInch, false);
    EXPECT_EQ(reamer.GetTipChamferRatio(), 0.25);
    // The common diameter is converted too, so the unchanged ratio does not come from a unit
    // change that did nothing.
    EXPECT_DOUBLE_EQ(reamer.GetToolDiameter(), 10 / 25.4);
}
} // namespace typed_tool_tests
