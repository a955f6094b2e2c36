// The tools of the tool library through the engine: every kind the builders
// make can be set and cut with, a flute passing the stock inside the safety
// distance is reported in milling and in turning spindle mode, and the
// additional tool data find the Z overlap of tool elements and the
// downwards-move tolerance.
#include <qnvToolTestBuilders.h>
#include <qnvVerificationResults.h>

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qn2dPolyLine.h>
#include <geoDef/qnTVector.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnGenericTool.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnToolShaft.h>
#include <tools/qnTypedRevolvedTools.h>

#include <gtest/gtest.h>

namespace Ardeval
{
namespace
{
constexpr measures::qnUnitsFactory::Units kMillimeters = measures::qnUnitsFactory::Millimeters;

using Frame = MATH::Frame<float>;

// The tool profile from (r, y0) to (r, y1) revolved about the tool axis.
cadcam::qnRevolvedSolidDefinition<double> ProfileSolid(double r, double y0, double y1)
{
    cadcam::qn2dPolyLine<double> profile;
    profile.AddPoint(cadcam::qnTPoint2d<double>(r, y0));
    profile.AddPoint(cadcam::qnTPoint2d<double>(r, y1));
    return cadcam::qnRevolvedSolidDefinition<double>(profile, kMillimeters);
}

// A generic revolved tool of a cutting and a non-cutting part on revolved
// arbor and holder, converted and wrapped as engine tool 1.
std::unique_ptr<qnvTool> MakeTwoPartTool(const cadcam::qnRevolvedSolidDefinition<double>& cutting,
                                         const cadcam::qnRevolvedSolidDefinition<double>& nonCutting)
{
    const cadcam::qnArborDefinition<double> arbor(*CreateRevolvedSolid(1));
    const cadcam::qnHolderDefinition<double> holder(*CreateRevolvedSolid(1));
    cadcam::qnToolShaft::PartList parts;
    parts.emplace_back(new cadcam::qnCuttingPartDefinition<double>(cutting));
    parts.emplace_back(new cadcam::qnNonCuttingPartDefinition<double>(nonCutting));
    const misc::qnAutoPointer<cadcam::qnTool> tool(
        new cadcam::qnGenericRevolvedTool(holder, arbor, parts, kMillimeters));
    const misc::qnAutoPointer<cadcam::qnTool> generic(qnGenericToolHelper::ConvertToGenericTool(*tool, 0));
    return std::make_unique<qnvTool>(generic, 1, 0);
}
} // namespace

class ToolTest : public testing::TestWithParam<misc::qnAutoPointer<cadcam::qnTool>>
{
};

class ToolSolidTest : public testing::TestWithParam<boost::shared_ptr<cadcam::qnSolidDefinition<double>>>
{
};

TEST_P(ToolTest, SetToolTest)
{
    qnvEngine ardeval;
    const misc::qnAutoPointer<cadcam::qnTool> tool = GetParam();
    EXPECT_NO_THROW(ardeval.SetTool(tool, 0));
}

TEST_P(ToolTest, SetToolAndCutTest)
{
    qnvEngine ardeval;
    SetUpCubeStockEngine(ardeval);
    const misc::qnAutoPointer<cadcam::qnTool> tool = GetParam();
    ardeval.SetTool(tool, 0);
    EXPECT_NO_THROW(ardeval.Cut(Frame(), Frame()));
}

TEST_P(ToolSolidTest, MillingSafetyDistanceTest)
{
    qnvEngine ardeval;
    CheckSafetyDistanceCrash(ardeval, GetParam(), 10, ArdevalUtil::TURNING_SPINDLE_OFF);
}

TEST_P(ToolSolidTest, TurningSafetyDistanceTest)
{
    qnvEngine ardeval;
    CheckSafetyDistanceCrash(ardeval, GetParam(), 10, ArdevalUtil::TURNING_SPINDLE_ON);
}

TEST(ToolOverlapTest, EndMillTool)
{
    const misc::qnAutoPointer<cadcam::qnTool> endMill(
        new cadcam::qnEndMill(2, cadcam::qnHolderDefinition<double>(kMillimeters), 10, 10,
                              cadcam::qnArborDefinition<double>(kMillimeters), kMillimeters));
    const misc::qnAutoPointer<cadcam::qnTool> generic(qnGenericToolHelper::ConvertToGenericTool(*endMill, 0));
    const qnvTool endMillTool(generic, 0, 0);
    qnvAdditionalToolData toolData;
    toolData.PrecomputeNewTool(endMillTool);
    ASSERT_EQ(toolData.HasZOverlappingElements(0), false);
    ASSERT_EQ(toolData.GetDownwardsTolerance(endMillTool.GetUniqueInstanceId()), mathdef::QN_MATH_TOL_FLOAT);
}

TEST(ToolOverlapTest, OverlapBiggerNonCuttingPart)
{
    const std::unique_ptr<qnvTool> tool = MakeTwoPartTool(ProfileSolid(1, 0, 2), ProfileSolid(2, -1, 1));
    qnvAdditionalToolData toolData;
    toolData.PrecomputeNewTool(*tool);
    ASSERT_EQ(toolData.HasZOverlappingElements(1), true);
    ASSERT_EQ(toolData.GetDownwardsTolerance(1), -0.5f);
}

TEST(ToolOverlapTest, OverlapBiggerCuttingPart)
{
    const std::unique_ptr<qnvTool> tool = MakeTwoPartTool(ProfileSolid(2, 0, 2), ProfileSolid(1, -1, 1));
    qnvAdditionalToolData toolData;
    toolData.PrecomputeNewTool(*tool);
    ASSERT_EQ(toolData.HasZOverlappingElements(1), true);
    ASSERT_EQ(toolData.GetDownwardsTolerance(1), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(ToolTests, ToolTest, testing::ValuesIn(CreateToolsForToolTests()));
INSTANTIATE_TEST_SUITE_P(ToolSolidTests, ToolSolidTest, testing::ValuesIn(CreateSolidsForToolTests(10)));
} // namespace Ardeval
