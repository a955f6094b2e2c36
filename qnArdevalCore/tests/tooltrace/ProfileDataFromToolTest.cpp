/*
 * Checks which stretch of a tool's profile is handed out for each element type number, what
 * happens for unknown types and for tools without a profile, and that building an engine tool
 * writes its tool type to the debug log. The types used are 1 for the flute, 2 for the shaft, 3
 * for the arbor and 4 for the holder.
 */
#include "EngineToolSettingsTest.h"
#include "EngineToolTestSupport.h"

#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>

#include <gtest/gtest.h>

namespace profile_data_from_tool_test
{
namespace
{
using namespace enginetooltest;
using cadcam::ToolElementProfileData;

TEST(ProfileDataFromTool, EachElementTypeTakesItsPartOfTheProfile)
{
    // End mill D10, flute 20, shoulder 30 on an arbor 10 x 50 and a holder 40 x 40.
    const ToolPointer mill = EndMill();
    struct Case
    {
        int type;
        float diameter;
        float bottom;
        float height;
    };
    // The parts stack without gaps: the arbor starts at the shoulder, 30, and ends at 30 + 50 =
    // 80, where the holder starts.
    const Case cases[] = {{1, 10, 0, 20}, {3, 10, 30, 50}, {4, 40, 80, 40}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        const ToolElementProfileData data(*mill, c.type);
        EXPECT_EQ(data.GetElementType(), c.type);
        EXPECT_NEAR(data.GetDiameter(), c.diameter, 1e-5f);
        EXPECT_NEAR(data.GetBottom(), c.bottom, 1e-5f);
        EXPECT_NEAR(data.GetHeight(), c.height, 1e-5f);
        // Neighbours that only touch do not overlap.
        EXPECT_FALSE(data.OverlapsNeighbour());
    }
    // The shaft fills what is left between flute and shoulder, from 20 to 30.
    const ToolElementProfileData shaft(*mill, 2);
    EXPECT_NEAR(shaft.GetBottom(), 20.0f, 1e-5f);
    EXPECT_NEAR(shaft.GetBottom() + shaft.GetHeight(), 30.0f, 1e-5f);
}

TEST(ProfileDataFromTool, Errors)
{
    const ToolPointer mill = EndMill();
    // 0 and 5 are the nearest numbers outside the valid 1 to 4.
    for (int type : {0, 5})
        EXPECT_EQ(ErrorText([&] { ToolElementProfileData(*mill, type); }), "elementType is of unknown type!");
    // A kind without a profile gives an empty one.
    const cadcam::qnWireTool wire(0.25f, 50.0f, kMm, true);
    const ToolElementProfileData empty(wire, 1);
    EXPECT_TRUE(empty.GetProfile().empty());
    EXPECT_EQ(empty.GetDiameter(), 0.0f);
}

TEST_F(EngineToolSettingsTest, EngineToolNamesItsToolTypeInTheDebugLog)
{
    // Both the setting and the capture must be in place before the tool is built, because its
    // constructor writes the message.
    UseSettings("ShowDebugMessages=1\n");
    settingstest::DebugCapture capture;
    const Ardeval::qnvTool saw(MakeGeneric(1, 0, 0, 0), 0, Ardeval::TB_SAW);
    EXPECT_NE(capture.Text().find("qnToolTypes::TB_SAW"), std::string::npos);
    // Drops the first tool's output so that the last check sees the second tool alone.
    capture.Clear();
    // The number 7 is kept as the tool type although no name is logged for it.
    const Ardeval::qnvTool other(MakeGeneric(1, 0, 0, 0), 0, 7);
    EXPECT_EQ(other.toolType, 7);
    EXPECT_EQ(capture.Text(), "");
}
} // namespace
} // namespace profile_data_from_tool_test
