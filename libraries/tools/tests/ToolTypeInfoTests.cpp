// Tool type information: type id, family and typed flag of every tool kind.
#include "ToolTestSupport.h"

#include <tools/qnArcProfileMills.h>
#include <tools/qnChainSawTool.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnGenericSawingTool.h>
#include <tools/qnGenericTool.h>
#include <tools/qnOpticDiamondTool.h>
#include <tools/qnToolTypeInfo.h>
#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>
#include <tools/qnWireTool.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tool_type_info_tests
{
using namespace tooltest;
using namespace cadcam;

namespace
{
// One row of the table: how to make a tool and what its type information must say.
struct TypeCase
{
    const char* name;
    // A function and not a finished tool, so each tool is made in the loop under its own trace and
    // freed after its checks.
    std::function<std::unique_ptr<qnTool>()> make;
    int typeId;
    int family;
    // Held as 1 or 0: 1 for a specific kind of tool, 0 for the generic ones.
    int typed;
};

// Nothing lets the compiler deduce Tool, so it must be named at the call. It also needs a default
// constructor; the wire tools are built with arguments and have their own lambdas in the table.
template <typename Tool> std::function<std::unique_ptr<qnTool>()> Default()
{
    return [] { return std::unique_ptr<qnTool>(new Tool()); };
}

// A sawing tool of no concrete kind.
class PlainSaw : public qnSawingTool
{
public:
    // Supplies just enough for the base constructor. With no visitor entry of its own, the tool
    // cannot be recognised as a concrete saw.
    PlainSaw() : qnSawingTool(CylinderHolder(10, 10), 1.0, kMm) {}
    double GetShoulderLength() const override { return 0.0; }
    double GetOverallLength() const override { return 0.0; }
    double GetFluteLength() const override { return 0.0; }
};
} // namespace

TEST(ToolTypeInfo, EveryKind)
{
    // Every id occurs once, so two kinds with swapped ids cannot pass. The wire tool is the one
    // class listed twice: its last constructor argument selects id 41 for true and 44 for false.
    // Only the four generic rows are marked as not typed.
    const TypeCase cases[] = {
        {"optic diamond", Default<qnOpticDiamondTool>(), 47, OpticDiamondFamily, 1},
        {"generic", Default<qnGenericTool>(), 45, GenericFamily, 0},
        {"diamond insert", Default<qnDiamondTurningTool>(), 23, ExtrudedFamily, 1},
        {"groove insert", Default<qnGrooveTurningTool>(), 31, ExtrudedFamily, 1},
        {"hexagonal insert", Default<qnHexagonalTurningTool>(), 29, ExtrudedFamily, 1},
        {"octagonal insert", Default<qnOctagonalTurningTool>(), 28, ExtrudedFamily, 1},
        {"round insert", Default<qnRoundTurningTool>(), 27, ExtrudedFamily, 1},
        {"pentagonal insert", Default<qnPentagonalTurningTool>(), 26, ExtrudedFamily, 1},
        {"square insert", Default<qnSquareTurningTool>(), 25, ExtrudedFamily, 1},
        {"parallelogram insert", Default<qnParallelogramTurningTool>(), 24, ExtrudedFamily, 1},
        {"triangle insert", Default<qnTriangleTurningTool>(), 22, ExtrudedFamily, 1},
        {"chain saw", Default<qnChainSawTool>(), 43, SawingFamily, 1},
        {"generic saw", Default<qnGenericSawingTool>(), 42, SawingFamily, 0},
        {"wire", [] { return std::unique_ptr<qnTool>(new qnWireTool(0.2f, 30.0f, kMm, true)); }, 41,
         WireFamily, 1},
        {"laser wire", [] { return std::unique_ptr<qnTool>(new qnWireTool(0.2f, 30.0f, kMm, false)); }, 44,
         WireFamily, 1},
        {"generic extruded", Default<qnGenericExtrudedTool>(), 40, ExtrudedFamily, 0},
        {"generic revolved", Default<qnGenericRevolvedTool>(), 30, RevolvedFamily, 0},
        {"convex tip", Default<qnConvexTipMill>(), 21, RevolvedFamily, 1},
        {"advanced barrel", Default<qnBarrelAdvancedMill>(), 46, RevolvedFamily, 1},
        {"barrel", Default<qnBarrelMill>(), 20, RevolvedFamily, 1},
        {"right tap", Default<qnTapRH>(), 4, RevolvedFamily, 1},
        {"left tap", Default<qnTapLH>(), 5, RevolvedFamily, 1},
        {"taper", Default<qnTaperMill>(), 17, RevolvedFamily, 1},
        {"spot drill", Default<qnSpotDrill>(), 2, RevolvedFamily, 1},
        {"spherical", Default<qnSpherMill>(), 11, RevolvedFamily, 1},
        {"slot", Default<qnSlotMill>(), 14, RevolvedFamily, 1},
        {"reamer", Default<qnReamer>(), 6, RevolvedFamily, 1},
        {"radius", Default<qnRadMill>(), 15, RevolvedFamily, 1},
        {"lollipop", Default<qnLolMill>(), 18, RevolvedFamily, 1},
        {"face", Default<qnFaceMill>(), 13, RevolvedFamily, 1},
        {"end", Default<qnEndMill>(), 10, RevolvedFamily, 1},
        {"drill", Default<qnDrill>(), 3, RevolvedFamily, 1},
        {"dove", Default<qnDoveMill>(), 16, RevolvedFamily, 1},
        {"centre drill", Default<qnCtrDrill>(), 1, RevolvedFamily, 1},
        {"countersink", Default<qnCSink>(), 9, RevolvedFamily, 1},
        {"counterbore", Default<qnCntrBore>(), 8, RevolvedFamily, 1},
        {"chamfer", Default<qnChamferMill>(), 12, RevolvedFamily, 1},
        {"bull-nose", Default<qnBullMill>(), 19, RevolvedFamily, 1},
        {"bore bar", Default<qnBoreBar>(), 7, RevolvedFamily, 1},
    };
    for (const TypeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<qnTool> tool = c.make();
        // The information is worked out from the tool during construction, and the getters then
        // report it.
        const qnToolTypeInfo info(*tool);
        EXPECT_EQ(info.GetTypeId(), c.typeId);
        EXPECT_EQ(info.GetToolFamily(), c.family);
        EXPECT_EQ(info.IsTyped(), c.typed);
        // Checks the answer for every family, so it must be true for both wire rows and false for
        // all the others.
        EXPECT_EQ(IsWireTool(*tool), c.family == WireFamily);
    }
}

// A tool without a concrete kind has no type id. It is refused with an error, so no made-up id can
// reach the caller.
TEST(ToolTypeInfo, AbstractToolsAreRefused)
{
    const PlainSaw saw;
    EXPECT_EQ(ErrorMessage([&] { qnToolTypeInfo info(saw); }), L"Unable to visit abstract class");
    // Even this yes-or-no question throws for such a tool and does not answer false. The single 0
    // is the code of an error without causes.
    EXPECT_EQ(ErrorCodes([&] { IsWireTool(saw); }), std::vector<int>{0});
}
} // namespace tool_type_info_tests
