// Lollipop, convex-tip and barrel mills: the order of their geometric checks,
// the barrel resolved from the advanced definitions, and unit changes.
#include "ToolTestSupport.h"

#include <tools/qnArcProfileMills.h>
#include <tools/qnExtrudedSolidDefinition.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace arc_profile_mill_tests
{
using namespace tooltest;
using namespace cadcam;

namespace
{
using Ext = qnTypedRevolvedTool::qnShoulderDefinitionExtender;
using Advanced = qnBarrelAdvancedMill;

// Built on the first call and then shared by the tests through a const reference, so no case can
// change it for the next one.
const qnArborDefinition<double>& A()
{
    static const qnArborDefinition<double> arbor = CylinderArbor(10, 50);
    return arbor;
}

const qnHolderDefinition<double>& H()
{
    static const qnHolderDefinition<double> holder = CylinderHolder(40, 40);
    return holder;
}

// Describes a shoulder by its diameter and base length in millimetres. Whether a mill counts it as
// extended depends on how this diameter compares with the neck of a lollipop mill or the upper
// diameter of a barrel.
Ext E(double diameter, double baseLength)
{
    return Ext(diameter, baseLength, kMm);
}

// One call and the error codes it has to give, outermost first: a wrapper such as
// kCouldntConstructQnLolMillObject stands before the actual cause. An empty list means that no
// error is expected.
struct CheckCase
{
    const char* name;
    std::function<void()> build;
    std::vector<int> codes;
};

void RunCases(std::initializer_list<CheckCase> cases)
{
    for (const CheckCase& c : cases)
    {
        // The cases share a single EXPECT_EQ, so this trace is what names the failing one in the
        // output.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorCodes(c.build), c.codes);
    }
}

// Barrel of radius 10 whose centre lies 2 left of the axis at height
// 8.2532...; upper diameter 10.
Advanced AdvancedMill(int cornerType, double cornerRadius, double shoulderLength = 30.0)
{
    // The default definitions have the values 10, 8.2532... and -2. The 10.0 after the shoulder
    // length is the profile radius, and E(10, 30) repeats the upper diameter of 10, so the
    // shoulder does not count as extended.
    return Advanced(Advanced::FluteHeightDefinition(), Advanced::AxialPositionDefinition(),
                    Advanced::RadialPositionDefinition(), cornerType, cornerRadius, shoulderLength, 10.0, H(),
                    A(), E(10, 30), kMm);
}
} // namespace

// The numbers passed are tool diameter, shoulder length, flute length and, after the arbor, the
// neck diameter. When the neck is left out it is taken from the arbor, which is why the empty
// arbor fails with a bare code and no wrapper.
TEST(LolMill, Checks)
{
    // The ball radius is 5, so flutes of 4 fail once E(8, 20) makes the shoulder differ from the
    // neck of 6. The two neck cases around 10 bracket the tolerance: 5e-7 too wide still passes,
    // 2e-6 does not. In "base checks first" both the flutes (31 over a shoulder of 30) and the
    // neck (60 over a ball of 10) are wrong, and only the base class error may appear.
    RunCases({
        {"valid", [] { qnLolMill(10, H(), 30, 15, A(), 6, kMm); }, {}},
        // Without an extended shoulder the flutes may stay below the ball's centre.
        {"short flutes, default shoulder", [] { qnLolMill(10, H(), 30, 4, A(), 6, kMm); }, {}},
        {"short flutes, extended shoulder",
         [] { qnLolMill(10, H(), 30, 4, A(), 6, E(8, 20), kMm); },
         {kCouldntConstructQnLolMillObject, kInvalidFluteLengthFluteLengthMustBeGreaterThanBallRadius}},
        {"neck wider than the shoulder",
         [] { qnLolMill(10, H(), 30, 15, A(), 6, E(5, 20), kMm); },
         {kCouldntConstructQnLolMillObject,
          kInvalidOutsideDiameterOutsideDiameterMustBeSmallerThanShaftDiameter}},
        {"no neck",
         [] { qnLolMill(10, H(), 30, 15, A(), 1e-7, E(8, 15), kMm); },
         {kCouldntConstructQnLolMillObject, kInvalidOutsideDiameter}},
        {"neck wider than the ball",
         [] { qnLolMill(10, H(), 30, 15, A(), 10 + 2e-6, kMm); },
         {kCouldntConstructQnLolMillObject, kOutsideDiameterMustBeSmallerThanToolDiameter}},
        {"neck as wide as the ball", [] { qnLolMill(10, H(), 30, 15, A(), 10 + 5e-7, kMm); }, {}},
        {"base checks first",
         [] { qnLolMill(10, H(), 30, 31, A(), 60, kMm); },
         {kCouldntConstructQnTypedRevolvedToolObject, kInvalidFluteLength}},
        {"empty arbor", [] { qnLolMill(10, H(), 30, 15, CylinderArbor(10, 0), kMm); }, {kArborNotDefined}},
    });
}

TEST(LolMill, NeckFromTheArborAndDerivedValues)
{
    // The arbor outline runs at radius 3, which gives the neck diameter of 6. That value also
    // becomes the shoulder diameter, so the shoulder is not extended. The corner radius is half
    // the tool diameter, 5.
    const qnLolMill mill(10, H(), 30, 15, ArborFromPoints({{3, 0}, {3, 50}}), kMm);
    EXPECT_EQ(mill.GetOutsideDiameter(), 6.0);
    EXPECT_FALSE(mill.HasExtendedShoulder());
    EXPECT_EQ(mill.GetShoulderDefinitionExtender().GetShoulderDiameter(), 6.0);
    EXPECT_EQ(mill.GetCornerRadius(), 5.0);
    EXPECT_EQ(mill.GetCornerRadiusType(), qnTypedRevolvedTool::FullCornerRadius);

    // Arbors that are not revolved give no diameter.
    const qnArborDefinition<double> extruded{qnExtrudedSolidDefinition<double>(kMm)};
    // With no diameter to read from the arbor, the failure comes before the mill's own checks and
    // so carries no wrapper code.
    EXPECT_EQ(ErrorCodes([&] { qnLolMill(10, H(), 30, 15, extruded, kMm); }),
              std::vector<int>{kInvalidShoulderDiameter});

    // Only the shoulder diameter decides whether the shoulder is extended.
    EXPECT_TRUE(qnLolMill(10, H(), 30, 15, A(), 6, E(8, 15), kMm).HasExtendedShoulder());
    // The base length of 20 goes beyond the flutes of 15, yet the shoulder diameter equals the
    // neck of 6. The line before has the reverse: a base length equal to the flutes, but a
    // diameter of 8.
    EXPECT_FALSE(qnLolMill(10, H(), 30, 15, A(), 6, E(6, 20), kMm).HasExtendedShoulder());

    qnLolMill scaled(10, H(), 30, 15, A(), 6, kMm);
    scaled.ChangeUnits(kInch, false);
    EXPECT_DOUBLE_EQ(scaled.GetOutsideDiameter(), 6 / 25.4);
    EXPECT_DOUBLE_EQ(scaled.GetCornerRadius(), 5 / 25.4);
}

// After the arbor come corner radius, tip radius and flatness radius.
TEST(ConvexTipMill, Checks)
{
    // With tool radius 5 and corner 1, the flat must stay below 5 - 1 = 4, so a flatness radius of
    // exactly 4 is refused. With a flat of 3, the distance left to the tool radius is 5 - 3 = 2; a
    // tip radius of 2 is accepted and 1.9 is not, so a tip radius under half the tool diameter can
    // be valid.
    RunCases({
        {"valid", [] { qnConvexTipMill(10, H(), 30, 15, A(), 1, 5, 2, E(10, 15), kMm); }, {}},
        {"negative corner",
         [] { qnConvexTipMill(10, H(), 30, 15, A(), -1, 5, 2, E(10, 15), kMm); },
         {kCouldntConstructQnConvexTipMillObject, kInvalidCornerRadiusItMustBeAtLeast0}},
        {"negative flatness",
         [] { qnConvexTipMill(10, H(), 30, 15, A(), 1, 5, -1, E(10, 15), kMm); },
         {kCouldntConstructQnConvexTipMillObject, kFlatnessRadiusForConvexTipMillMustBeAtLeast0}},
        {"flat beyond the corner",
         [] { qnConvexTipMill(10, H(), 30, 15, A(), 1, 5, 4, E(10, 15), kMm); },
         {kCouldntConstructQnConvexTipMillObject,
          kToolRadiusMinusCornerRadiusMustBeGreaterThanFlatnessRadius}},
        {"tip radius too small",
         [] { qnConvexTipMill(10, H(), 30, 15, A(), 1, 1.9, 3, E(10, 15), kMm); },
         {kCouldntConstructQnConvexTipMillObject, kConvexTipRadiusShouldBeAtLeastHalfToolDiameter}},
        {"tip radius just fits", [] { qnConvexTipMill(10, H(), 30, 15, A(), 1, 2, 3, E(10, 15), kMm); }, {}},
    });
    // A corner of 1e-7 is not an error but counts as no corner, which shows in the corner type.
    const qnConvexTipMill sharp(10, H(), 30, 15, A(), 1e-7, 5, 2, E(10, 15), kMm);
    EXPECT_EQ(sharp.GetCornerRadiusType(), qnTypedRevolvedTool::NoCornerRadius);

    qnConvexTipMill mill(10, H(), 30, 15, A(), 1, 5, 2, E(10, 15), kMm);
    EXPECT_EQ(mill.GetCornerRadiusType(), qnTypedRevolvedTool::CornerRadius);
    mill.ChangeUnits(kInch, false);
    EXPECT_DOUBLE_EQ(mill.GetCornerRadius(), 1 / 25.4);
    EXPECT_DOUBLE_EQ(mill.GetConvexTipRadius(), 5 / 25.4);
    EXPECT_DOUBLE_EQ(mill.GetFlatnessRadius(), 2 / 25.4);
}

// The leading numbers are upper diameter and tool diameter, then shoulder and flute length; corner
// radius and profile radius follow the arbor.
TEST(BarrelMill, Checks)
{
    // In the valid case the profile centre lies 10 - 5 = 5 beyond the axis. At the upper radius of
    // 4 the profile is 9 away from it sideways, hence sqrt(100 - 81) = 4.36 above it, and flutes
    // of 10 put the centre 5.64 above the tip. Flutes of 4 would put it below the tip, and a
    // corner of 6 exceeds 5.64. A corner of 11 breaks that limit too, but the comparison with the
    // profile radius has to report first.
    RunCases({
        {"valid", [] { qnBarrelMill(8, 10, H(), 30, 10, A(), 1, 10, kMm); }, {}},
        {"profile radius half the diameter",
         [] { qnBarrelMill(10, 10, H(), 30, 10, A(), 1, 5, kMm); },
         {kCouldntConstructQnBarrelMillObject,
          kProfileRadiusMaximumDiameterAndUpperDiameterValuesDoNotFormValid}},
        {"no upper diameter",
         [] { qnBarrelMill(0, 10, H(), 30, 10, A(), 1, 10, E(8, 10), kMm); },
         {kCouldntConstructQnBarrelMillObject, kUpperDiameterShouldBePositiveValue}},
        {"short flutes",
         [] { qnBarrelMill(8, 10, H(), 30, 5e-7, A(), 1, 10, E(8, 1), kMm); },
         {kCouldntConstructQnBarrelMillObject, kFluteLengthShouldBePositiveValue}},
        {"upper above the tool diameter",
         [] { qnBarrelMill(12, 10, H(), 30, 10, A(), 1, 10, kMm); },
         {kCouldntConstructQnBarrelMillObject, kMaximumDiameterValueMustBeMaximumDiameterValue}},
        {"centre below the tip",
         [] { qnBarrelMill(8, 10, H(), 30, 4, A(), 1, 10, kMm); },
         {kCouldntConstructQnBarrelMillObject,
          kProfileRadiusMaximumDiameterAndUpperDiameterValuesDoNotFormValid}},
        {"corner above the profile radius",
         [] { qnBarrelMill(8, 10, H(), 30, 10, A(), 11, 10, kMm); },
         {kCouldntConstructQnBarrelMillObject, kCornerRadiusShouldBeSmallerThanProfileRadius}},
        {"corner above the centre",
         [] { qnBarrelMill(8, 10, H(), 30, 10, A(), 6, 10, kMm); },
         {kCouldntConstructQnBarrelMillObject, kCornerRadiusFilletIsNotFittingInsideBarrel}},
        {"negative corner",
         [] { qnBarrelMill(8, 10, H(), 30, 10, A(), -1, 10, kMm); },
         {kCouldntConstructQnBarrelMillObject, kInvalidCornerRadiusItMustBeAtLeast0}},
        {"base checks first",
         [] { qnBarrelMill(8, 10, H(), 30, 31, A(), 1, 10, kMm); },
         {kCouldntConstructQnTypedRevolvedToolObject, kInvalidFluteLength}},
        {"extruded arbor",
         []
         {
             // Unlike the lollipop mill without a neck diameter, this barrel gets its upper
             // diameter as an argument and needs none from the arbor, so an extruded arbor is
             // accepted.
             qnBarrelMill(8, 10, H(), 30, 10,
                          qnArborDefinition<double>(qnExtrudedSolidDefinition<double>(kMm)), 1, 10, kMm);
         },
         {}},
    });
}

TEST(BarrelMill, StoredAndDerivedValues)
{
    qnBarrelMill mill(8, 10, H(), 30, 10, A(), 1, 10, kMm);
    EXPECT_EQ(mill.GetUpperDiameter(), 8.0);
    EXPECT_EQ(mill.GetD2(), 4.0);
    EXPECT_EQ(mill.GetD3(), 5.0);
    EXPECT_EQ(mill.GetR1(), 10.0);
    EXPECT_EQ(mill.GetR2(), 1.0);
    EXPECT_EQ(mill.GetH1(), 10.0);
    EXPECT_EQ(mill.GetH2(), 20.0);
    EXPECT_DOUBLE_EQ(mill.GetHU(), std::sqrt(19.0));
    EXPECT_DOUBLE_EQ(mill.GetHL(), 10.0 - std::sqrt(19.0));
    EXPECT_EQ(mill.GetCornerRadiusType(), qnTypedRevolvedTool::CornerRadius);
    EXPECT_FALSE(mill.HasExtendedShoulder());
    EXPECT_TRUE(qnBarrelMill(8, 10, H(), 30, 10, A(), 1, 10, E(9, 12), kMm).HasExtendedShoulder());
    // The shoulder diameter equals the upper diameter of 8, so a base length of 12 over flutes of
    // 10 does not make it extended; the 9 in the line before does.
    EXPECT_FALSE(qnBarrelMill(8, 10, H(), 30, 10, A(), 1, 10, E(8, 12), kMm).HasExtendedShoulder());

    mill.ChangeUnits(kInch, false);
    // Multiplying by a rounded factor may differ from the tool's own conversion in the last bits,
    // which EXPECT_DOUBLE_EQ tolerates and EXPECT_EQ would not.
    const double f = 1.0 / 25.4;
    EXPECT_DOUBLE_EQ(mill.GetD2(), 4 * f);
    EXPECT_DOUBLE_EQ(mill.GetD3(), 5 * f);
    EXPECT_DOUBLE_EQ(mill.GetR1(), 10 * f);
    EXPECT_DOUBLE_EQ(mill.GetR2(), 1 * f);
    EXPECT_DOUBLE_EQ(mill.GetH1(), 10 * f);
    EXPECT_DOUBLE_EQ(mill.GetH2(), 20 * f);
    EXPECT_DOUBLE_EQ(mill.GetToolDiameter(), 10 * f);
}

// The definitions check their values when set, before any mill exists, so the codes come without a
// wrapper.
TEST(BarrelAdvancedMill, DefinitionSetters)
{
    // The refused types lie just outside the two that the tests use, 0 and 1. A flute value of
    // 1e-12 already counts as 0. Radial values may be negative because the profile centre can lie
    // on the far side of the axis, as it does by default.
    RunCases({
        {"flute type 2",
         [] { Advanced::FluteHeightDefinition().SetType(2); },
         {kUnknownFluteHeightDefinitionTypeForBarrelMill}},
        {"flute type -1",
         [] { Advanced::FluteHeightDefinition().SetType(-1); },
         {kUnknownFluteHeightDefinitionTypeForBarrelMill}},
        {"flute value 0",
         [] { Advanced::FluteHeightDefinition().SetValue(1e-12); },
         {kValueInFluteHeightDefinitionMustBeGreater0}},
        {"axial type 2",
         [] { Advanced::AxialPositionDefinition().SetType(2); },
         {kUnknownAxialPositionProfileDefinitionTypeForBarrelMill}},
        // The message promises "greater or equal 0", yet 0 is refused.
        {"axial value 0",
         [] { Advanced::AxialPositionDefinition().SetValue(0); },
         {kValueInAxialPositionOfProfileDefinitionMustBeGreaterOrEqual}},
        {"radial type 2",
         [] { Advanced::RadialPositionDefinition().SetType(2); },
         {kUnknownRadialPositionProfileDefinitionTypeForBarrelMill}},
        {"radial value negative", [] { Advanced::RadialPositionDefinition().SetValue(-3); }, {}},
        {"constructor checks",
         [] { Advanced::FluteHeightDefinition(1, 0, kMm); },
         {kValueInFluteHeightDefinitionMustBeGreater0}},
    });
    // These defaults describe the barrel that the later tests use, so changing one of them shifts
    // their expected numbers as well.
    const Advanced::AxialPositionDefinition axial;
    EXPECT_EQ(axial.GetType(), 0);
    EXPECT_EQ(axial.GetValue(), 8.253205655191037);
    EXPECT_EQ(Advanced::RadialPositionDefinition().GetValue(), -2.0);
    EXPECT_EQ(Advanced::FluteHeightDefinition().GetValue(), 10.0);

    // Only the value is a length; the type must come through the unit change untouched.
    Advanced::FluteHeightDefinition flute(1, 12, kMm);
    flute.ChangeUnits(kInch, false);
    EXPECT_DOUBLE_EQ(flute.GetValue(), 12 / 25.4);
    EXPECT_EQ(flute.GetType(), 1);
}

TEST(BarrelAdvancedMill, GeometryFromTheDefinitions)
{
    const double a = 8.253205655191037;
    // The centre at -2 and radius 10 give a tool diameter of 2 * (10 - 2) = 16. The upper radius
    // of 5 is 7 away from the centre sideways, so the flutes end sqrt(51) above it, at about
    // 15.39. At the tip the profile is sqrt(100 - a * a) = 5.65 from the centre, which leaves a
    // reference diameter of about 7.29.
    const Advanced mill = AdvancedMill(qnTypedRevolvedTool::CornerRadius, 1.0);
    EXPECT_EQ(mill.GetToolDiameter(), 16.0);
    EXPECT_DOUBLE_EQ(mill.GetFluteLength(), std::sqrt(100.0 - 49.0) + a);
    EXPECT_DOUBLE_EQ(mill.GetReferenceDiameter(), 2.0 * (std::sqrt(100.0 - a * a) - 2.0));
    EXPECT_EQ(mill.GetUpperDiameter(), 10.0);
    EXPECT_EQ(mill.GetAxialDistance(), a);
    EXPECT_EQ(mill.GetRadialDistance(), -2.0);
    EXPECT_EQ(mill.GetCornerRadius(), 1.0);
    EXPECT_EQ(mill.GetProfileRadius(), 10.0);
    EXPECT_EQ(mill.GetAxialPositionDefinition().GetValue(), a);

    // The full corner puts the fillet centre on the axis.
    const Advanced full = AdvancedMill(qnTypedRevolvedTool::FullCornerRadius, 0.0);
    // A fillet of radius r centred on the axis at height r touches the profile from inside when 4
    // + (a - r)^2 = (10 - r)^2. Solved for r this is the expression here, about 7.98. The corner
    // radius of 0.0 passed in is not used for the full corner.
    const double fullRadius = (a * a + 4.0 - 100.0) / (2.0 * (a - 10.0));
    EXPECT_DOUBLE_EQ(full.GetCornerRadius(), fullRadius);
    EXPECT_EQ(full.GetCornerRadiusType(), qnTypedRevolvedTool::FullCornerRadius);

    // A negligible corner changes the type and is also stored as exactly 0, not as 1e-7.
    const Advanced none = AdvancedMill(qnTypedRevolvedTool::CornerRadius, 1e-7);
    EXPECT_EQ(none.GetCornerRadiusType(), qnTypedRevolvedTool::NoCornerRadius);
    EXPECT_EQ(none.GetCornerRadius(), 0.0);

    // The other definition types.
    const Advanced byOtherTypes(Advanced::FluteHeightDefinition(1, 14, kMm),
                                Advanced::AxialPositionDefinition(1, 12, kMm),
                                Advanced::RadialPositionDefinition(1, 20, kMm),
                                qnTypedRevolvedTool::CornerRadius, 1.0, 30, 10, H(), A(), E(16, 30), kMm);
    // Type 1 gives the results directly: flute length 14, reference diameter 12, tool diameter 20.
    // The distances follow from them: radial 20 / 2 - 10 = 0, then axial sqrt(100 - 36) = 8. The
    // flutes end 14 - 8 = 6 above the centre, where the profile is again 8 wide, so the upper
    // diameter is 16 and E(16, 30) is no extended shoulder.
    EXPECT_EQ(byOtherTypes.GetRadialDistance(), 0.0);
    EXPECT_EQ(byOtherTypes.GetToolDiameter(), 20.0);
    EXPECT_DOUBLE_EQ(byOtherTypes.GetAxialDistance(), 8.0);
    EXPECT_EQ(byOtherTypes.GetReferenceDiameter(), 12.0);
    EXPECT_DOUBLE_EQ(byOtherTypes.GetUpperDiameter(), 2.0 * std::sqrt(100.0 - 36.0));
    EXPECT_EQ(byOtherTypes.GetFluteLength(), 14.0);
    EXPECT_FALSE(byOtherTypes.HasExtendedShoulder());
}

// Failures in resolving the definitions give a single code; failures in building the tool
// afterwards give a wrapper and a cause.
TEST(BarrelAdvancedMill, Checks)
{
    using FH = Advanced::FluteHeightDefinition;
    using AP = Advanced::AxialPositionDefinition;
    using RP = Advanced::RadialPositionDefinition;
    // The default arguments form a valid barrel, so a case needs to replace only what it tests.
    // The cases capture this lambda by reference, which holds because RunCases calls them before
    // it returns.
    auto build = [](const FH& f, const AP& ap, const RP& rp,
                    int cornerType = qnTypedRevolvedTool::CornerRadius, double corner = 1.0,
                    double shoulder = 30.0)
    { Advanced(f, ap, rp, cornerType, corner, shoulder, 10.0, H(), A(), E(10, 30), kMm); };
    // Radial -10 and axial 10 show that reaching the profile radius is already too much. Reference
    // or upper diameter 17 gives 8.5 + 2 = 10.5, and flutes of 19 end 10.75 above the centre, all
    // over 10. A shoulder of 10 is shorter than the resolved flutes of 15.39. A corner of 8 just
    // exceeds the full corner of 7.98. An axial distance of 1e-6 makes the reference diameter
    // practically 16, the tool diameter. On the centred barrel the full corner is (64 - 100) / (2
    // * (8 - 10)) = 9, more than the axial distance of 8.
    RunCases({
        // The barrel is resolved before the tool is built: not wrapped.
        {"radial beyond the profile",
         [&] { build(FH(), AP(), RP(0, -10, kMm)); },
         {kProfileRadiusMustBeGreaterThanRadialDistanceOfProfile}},
        {"axial beyond the profile",
         [&] { build(FH(), AP(0, 10, kMm), RP()); },
         {kProfileRadiusMustBeGreaterThanAxialDistanceOfProfile}},
        {"reference beyond the profile",
         [&] { build(FH(), AP(1, 17, kMm), RP()); },
         {kProfileRadiusMustBeGreaterThanRadialDistanceOfProfilePlusReference}},
        {"upper beyond the profile",
         [&] { build(FH(0, 17, kMm), AP(), RP()); },
         {kProfileRadiusMustBeGreaterThanRadialDistanceOfProfilePlusUpper}},
        {"flutes beyond the profile",
         [&] { build(FH(1, 19, kMm), AP(), RP()); },
         {kProfileRadiusMustBeGreaterThanFluteLengthMinusAxialDistance}},
        {"shoulder below the flutes",
         [&] { build(FH(), AP(), RP(), 1, 1.0, 10.0); },
         {kCouldntConstructQnTypedRevolvedToolObject, kInvalidFluteLength}},
        {"corner type 3",
         [&] { build(FH(), AP(), RP(), 3, 1.0); },
         {kCouldntConstructQnBarrelMillObject, kUnknownCornerRadiusType}},
        {"corner above the full corner",
         [&] { build(FH(), AP(), RP(), 1, 8.0); },
         {kCouldntConstructQnBarrelMillObject, kCornerRadiusMustBeLowerThanFullCornerRadius}},
        {"reference as wide as the tool",
         [&] { build(FH(), AP(0, 1e-6, kMm), RP(), 0, 0.0); },
         {kCouldntConstructQnBarrelMillObject,
          kMaximumDiameterShouldBeGreaterThanReferenceDiameterForBarrelMill}},
        // With the centre on the axis the full corner reaches the top of the barrel.
        {"full corner on a centred barrel",
         [&] { build(FH(1, 14, kMm), AP(1, 12, kMm), RP(1, 20, kMm), 2); },
         {kCouldntConstructQnBarrelMillObject, kCornerRadiusFilletIsNotFittingInsideBarrel}},
        {"negative corner",
         [&] { build(FH(), AP(), RP(), 1, -0.5); },
         {kCouldntConstructQnBarrelMillObject, kInvalidCornerRadiusItMustBeAtLeast0}},
    });
}

TEST(BarrelAdvancedMill, UnitChange)
{
    Advanced mill = AdvancedMill(qnTypedRevolvedTool::CornerRadius, 1.0);
    // Read before the change, since afterwards the getter returns the converted value.
    const double reference = mill.GetReferenceDiameter();
    mill.ChangeUnits(kInch, false);
    const double f = 1.0 / 25.4;
    EXPECT_DOUBLE_EQ(mill.GetProfileRadius(), 10 * f);
    EXPECT_DOUBLE_EQ(mill.GetCornerRadius(), 1 * f);
    EXPECT_DOUBLE_EQ(mill.GetReferenceDiameter(), reference * f);
    EXPECT_DOUBLE_EQ(mill.GetUpperDiameter(), 10 * f);
    EXPECT_DOUBLE_EQ(mill.GetAxialDistance(), 8.253205655191037 * f);
    EXPECT_DOUBLE_EQ(mill.GetRadialDistance(), -2 * f);
    EXPECT_DOUBLE_EQ(mill.GetToolDiameter(), 16 * f);
    // The definitions must be converted along with the resolved geometry, or the two would
    // describe different barrels. Their own unit has to follow too, as the last check shows for
    // the radial one.
    EXPECT_DOUBLE_EQ(mill.GetFluteHeightDefinition().GetValue(), 10 * f);
    EXPECT_DOUBLE_EQ(mill.GetAxialPositionDefinition().GetValue(), 8.253205655191037 * f);
    EXPECT_DOUBLE_EQ(mill.GetRadialPositionDefinition().GetValue(), -2 * f);
    EXPECT_EQ(mill.GetRadialPositionDefinition().GetUnits(), kInch);
}

// An exception from any of these default constructors would fail the test, so each getter also
// proves that the defaults pass the checks.
TEST(ArcProfileMills, DefaultsAreValidTools)
{
    EXPECT_EQ(qnLolMill().GetUnits(), kMm);
    EXPECT_EQ(qnConvexTipMill().GetToolDiameter(), 10.0);
    EXPECT_EQ(qnBarrelMill().GetUpperDiameter(), 8.0);
    const qnBarrelAdvancedMill advanced;
    // This is 2 * (10 - 2), the same barrel that the default definitions give above.
    EXPECT_EQ(advanced.GetToolDiameter(), 16.0);
    EXPECT_FALSE(advanced.HasExtendedShoulder());
}
} // namespace arc_profile_mill_tests
