// Corner radius by tool kind: the kind's own dimension, half diameters,
// zero for square-ended kinds and the not-implemented error for the rest.
#include <tools/qnToolRadiusCalculator.h>

#include <tools/qnArcProfileMills.h>
#include <tools/qnChainSawTool.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnGenericSawingTool.h>
#include <tools/qnGenericTool.h>
#include <tools/qnOpticDiamondTool.h>
#include <tools/qnToolPartBuilders.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>
#include <tools/qnWireTool.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tool_radius_calculator_tests
{
using namespace cadcam;

namespace
{
constexpr measures::qnUnitsFactory::Units kMm = measures::qnUnitsFactory::Millimeters;

qnHolderDefinition<double> CylinderHolder()
{
    // The builder fills an existing object, so the holder is created first, in the same units that
    // are then passed for its dimensions.
    qnHolderDefinition<double> holder(kMm);
    MakeCylinderHolder(holder, 40, 40, kMm);
    return holder;
}

qnArborDefinition<double> CylinderArbor()
{
    qnArborDefinition<double> arbor(kMm);
    MakeCylinderArbor(arbor, 10, 50, kMm);
    return arbor;
}

// The error code out of GetCornerRadius, 0 when it returns.
int ErrorCode(const qnTool& tool)
{
    try
    {
        // The radius is dropped because only the exception counts. Exceptions that are not a
        // qncadcamException pass through and fail the calling test.
        qnToolRadiusCalculator::GetCornerRadius(tool);
    }
    catch (const qncadcamException& e)
    {
        return e.GetCode();
    }
    // Zero means that a radius came back, so a kind that unexpectedly returns one shows up as 0
    // against the expected code.
    return 0;
}

// One row of the table: how to build a tool and what radius to expect from it. Storing a factory
// instead of a tool keeps the row copyable, which the braced vector needs; a unique_ptr member
// would not be.
struct KindCase
{
    const char* name;
    std::function<std::unique_ptr<qnTool>()> make;
    // The kind's own answer, read through its own accessor.
    std::function<double(const qnTool&)> expected;
};

template <typename K> KindCase ByCornerRadius(const char* name)
{
    // The static_cast is unchecked. It holds because the factory and the accessor are made from
    // the same K, so the tool passed in is the one built beside it.
    return {name, [] { return std::unique_ptr<qnTool>(new K()); },
            [](const qnTool& t) { return static_cast<const K&>(t).GetCornerRadius(); }};
}

template <typename K> KindCase ByHalfDiameter(const char* name)
{
    // For kinds whose radius follows from the diameter: the expected value is half of
    // GetToolDiameter, read from the same object.
    return {name, [] { return std::unique_ptr<qnTool>(new K()); },
            [](const qnTool& t) { return static_cast<const K&>(t).GetToolDiameter() / 2.0; }};
}

template <typename K> KindCase Zero(const char* name)
{
    return {name, [] { return std::unique_ptr<qnTool>(new K()); }, [](const qnTool&) { return 0.0; }};
}

template <typename K> std::unique_ptr<qnTool> Make()
{
    // Returns the base pointer, so that Make<K> for different kinds has one signature and can be
    // put straight into a table of factories.
    return std::unique_ptr<qnTool>(new K());
}
} // namespace

TEST(ToolRadiusCalculator, GivesEachKindsOwnDimension)
{
    // Tools are default-built, and the expected value is read from the same object, so no
    // dimension is written down here. The round insert has its own row because its accessor is
    // GetDiameter, not GetToolDiameter. Where a default corner is zero, this table cannot tell the
    // accessor from a constant 0; the built mills below cover that.
    const std::vector<KindCase> cases{
        ByCornerRadius<qnDiamondTurningTool>("diamond"),
        ByCornerRadius<qnGrooveTurningTool>("groove"),
        ByCornerRadius<qnHexagonalTurningTool>("hexagonal"),
        ByCornerRadius<qnOctagonalTurningTool>("octagonal"),
        {"round", [] { return Make<qnRoundTurningTool>(); },
         [](const qnTool& t) { return static_cast<const qnRoundTurningTool&>(t).GetDiameter() / 2.0; }},
        ByCornerRadius<qnPentagonalTurningTool>("pentagonal"),
        ByCornerRadius<qnSquareTurningTool>("square"),
        ByCornerRadius<qnParallelogramTurningTool>("parallelogram"),
        ByCornerRadius<qnTriangleTurningTool>("triangle"),
        ByCornerRadius<qnChainSawTool>("chain saw"),
        Zero<qnGenericRevolvedTool>("generic revolved"),
        ByCornerRadius<qnConvexTipMill>("convex tip"),
        ByCornerRadius<qnBarrelMill>("barrel"),
        ByCornerRadius<qnTapRH>("right-hand tap"),
        ByCornerRadius<qnTapLH>("left-hand tap"),
        ByCornerRadius<qnTaperMill>("taper"),
        ByHalfDiameter<qnSpherMill>("sphere"),
        ByCornerRadius<qnSlotMill>("slot"),
        ByCornerRadius<qnRadMill>("radius"),
        ByHalfDiameter<qnLolMill>("lollipop"),
        ByCornerRadius<qnFaceMill>("face"),
        Zero<qnEndMill>("end"),
        ByCornerRadius<qnDoveMill>("dovetail"),
        ByCornerRadius<qnCSink>("countersink"),
        ByCornerRadius<qnChamferMill>("chamfer"),
        ByCornerRadius<qnBullMill>("bull"),
        ByCornerRadius<qnBoreBar>("bore bar"),
    };
    for (const KindCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<qnTool> tool = c.make();
        // Exact equality is fine, since both sides read or halve the same stored number.
        EXPECT_EQ(qnToolRadiusCalculator::GetCornerRadius(*tool), c.expected(*tool));
    }
}

TEST(ToolRadiusCalculator, BuiltToolsGiveTheirDimensions)
{
    // The last argument is the diameter, 10, so the radius is 5. In the square below, 0.8 is the
    // corner radius itself and is returned unhalved.
    const qnRoundTurningTool round(MakeTurningHolder(6, kMm), 3, 5, 10);
    EXPECT_DOUBLE_EQ(qnToolRadiusCalculator::GetCornerRadius(round), 5.0);
    const qnSquareTurningTool square(MakeTurningHolder(3, kMm), 3, 5, 0.8, 12);
    EXPECT_DOUBLE_EQ(qnToolRadiusCalculator::GetCornerRadius(square), 0.8);
    const qnSpherMill sphere(6.0, CylinderHolder(), 30.0, 15.0, CylinderArbor(), kMm);
    EXPECT_DOUBLE_EQ(qnToolRadiusCalculator::GetCornerRadius(sphere), 3.0);
    // The diameter of 10 is there to tell the two rules apart: halving it, as for the sphere,
    // would give 5, while a square end gives 0.
    const qnEndMill endMill(10.0, CylinderHolder(), 30.0, 15.0, CylinderArbor(), kMm);
    EXPECT_DOUBLE_EQ(qnToolRadiusCalculator::GetCornerRadius(endMill), 0.0);
}

// Kinds whose placeholders have no corner, built with one.
TEST(ToolRadiusCalculator, BuiltMillsGiveTheirCornerRadius)
{
    using Ext = qnTypedRevolvedTool::qnShoulderDefinitionExtender;
    // The factories below capture these three by reference, so they must stay in scope until the
    // loop has run.
    const qnHolderDefinition<double> h = CylinderHolder();
    const qnArborDefinition<double> a = CylinderArbor();
    const Ext e(10, 15, kMm);
    // In each row 1.25 is the corner radius, and no other argument equals it or gives it when
    // halved. A calculator that picked another dimension, or half the diameter, would miss: the
    // slot mill would give 10 instead of 1.25.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<qnTool>()>>> cases{
        {"right-hand tap",
         [&] { return std::unique_ptr<qnTool>(new qnTapRH(10, h, 30, 15, a, 1.25, 1, 118, 1, e, kMm)); }},
        {"left-hand tap",
         [&] { return std::unique_ptr<qnTool>(new qnTapLH(10, h, 30, 15, a, 1.25, 1, 118, 1, e, kMm)); }},
        {"taper",
         [&] { return std::unique_ptr<qnTool>(new qnTaperMill(10, h, 30, 15, a, 1.25, 5, 1, kMm)); }},
        {"slot", [&] { return std::unique_ptr<qnTool>(new qnSlotMill(20, h, 15, a, 1.25, 1, kMm)); }},
        {"face",
         [&] { return std::unique_ptr<qnTool>(new qnFaceMill(10, h, 30, 15, a, 1.25, 20, 45, 1, e, kMm)); }},
        {"dovetail",
         [&] { return std::unique_ptr<qnTool>(new qnDoveMill(10, h, 30, 15, a, 1.25, 10, 1, kMm)); }},
        {"countersink",
         [&] { return std::unique_ptr<qnTool>(new qnCSink(10, h, 30, 15, a, 1.25, 1, 90, e, kMm)); }},
        {"chamfer",
         [&] { return std::unique_ptr<qnTool>(new qnChamferMill(4, h, 30, 12, a, 1.25, 45, 10, 1, kMm)); }},
        {"bore bar",
         [&] { return std::unique_ptr<qnTool>(new qnBoreBar(10, h, 30, 15, a, 1.25, 10, 1, e, kMm)); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        try
        {
            // The tool is built inside the try as well. Arguments rejected with a qnException are
            // reported with their code under the row's name, and the loop carries on with the next
            // kind.
            EXPECT_DOUBLE_EQ(qnToolRadiusCalculator::GetCornerRadius(*c.second()), 1.25);
        }
        catch (const misc::qnException& error)
        {
            ADD_FAILURE() << "not built: " << error.GetCode();
        }
    }
}

TEST(ToolRadiusCalculator, KindsWithoutCornerRadiusThrowNotImplemented)
{
    // None of these kinds is in the first table, and near relatives can fall on different sides:
    // the barrel mill has a radius while the advanced barrel throws, and generic revolved gives 0
    // while generic extruded throws. A kind that gains a radius has to move from this table to
    // that one.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<qnTool>()>>> cases{
        {"optic diamond", Make<qnOpticDiamondTool>},
        {"generic", Make<qnGenericTool>},
        {"generic sawing", Make<qnGenericSawingTool>},
        {"wire", Make<qnWireTool>},
        {"generic extruded", Make<qnGenericExtrudedTool>},
        {"advanced barrel", Make<qnBarrelAdvancedMill>},
        {"spot drill", Make<qnSpotDrill>},
        {"reamer", Make<qnReamer>},
        {"drill", Make<qnDrill>},
        {"centre drill", Make<qnCtrDrill>},
        {"counterbore", Make<qnCntrBore>},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        // The exact code is compared, so a kind that fails for some other reason does not pass as
        // not implemented.
        EXPECT_EQ(ErrorCode(*c.second()), kVisitorsMethodVisitIsNotImplemented2020);
    }
}
} // namespace tool_radius_calculator_tests
