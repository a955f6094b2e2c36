/*
 * Checks the text the tool logger visitor writes for the sample tools, and the lines LogTool sends
 * to the debug log. Describe drives a tool through the visitor into a wide string stream and
 * returns plain text that the tests compare or search. A tool the visitor does not support comes
 * out of Describe as a misc::qnException, whereas LogTool turns the same refusal into a log line.
 * Only the LogTool test needs the engine fixture with its settings and handler.
 */
#include "engine/EngineTestSupport.h"

#include <qnArdevalCore/engine/qnToolLoggerVisitor.h>

#include <testsupport/ToolSamples.h>

#include <misc/qnException.h>

#include <map>
#include <sstream>

namespace tool_logger_test
{
using enginetest::EngineTest;

namespace
{
// Cuts each wide character down to one char, so only ASCII text survives unchanged. That is enough
// for the class names, labels and numbers compared here.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Lets the visitor's exception pass to the caller, which the tests of refused tools rely on.
std::string Describe(const cadcam::qnTool& tool)
{
    // Declared before the stream pointer and the logger, so it is destroyed after both of them.
    std::wostringstream text;
    misc::qnTxtOutputStreamPtr out(&text);
    cadcam::qnToolLoggerVisitor logger(out);
    tool.AcceptVisitor(logger);
    return Narrow(text.str());
}

class ToolLoggerTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Both switches go on here because the test reads the tool's text back from the captured
        // debug messages.
        WriteIni("[DebugEngine]\nShowDebugMessages=1\nToolLog=1\n");
        Register(&handler);
    }
    settingstest::CountingHandler handler;
};
} // namespace

TEST(ToolLoggerVisitor, EndMillGivesItsClassTheNarrowLinesAndBothParts)
{
    const auto samples =
        testsupport::AllToolSamples(measures::qnUnitsFactory::Millimeters, testsupport::PartSolid::Revolved);
    for (const auto& sample : samples)
    {
        if (sample.name != "end mill")
            continue;
        const std::unique_ptr<cadcam::qnTool> tool = sample.make();
        const std::string text = Describe(*tool);
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the text begins with this prefix.
        EXPECT_EQ(text.rfind("class cadcam::qnEndMill\nGetShoulderLength = ", 0), 0u) << text;
        // Each piece is searched for on its own, so the order among them is not checked. The
        // pieces with a line break inside do fix that the X line directly follows the solid's
        // name.
        for (const char* line :
             {"GetToolDiameter   = ", "GetOverallLength  = ", "GetFluteLength    = ",
              "HOLDER RevolvedSolid\nHOLDER X=", "ARBOR RevolvedSolid\nARBOR X=", " Y=40.000000\n"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

TEST(ToolLoggerVisitor, WireToolWritesOnlyItsTwoWireLines)
{
    const cadcam::qnWireTool wire(0.25f, 120.5f, measures::qnUnitsFactory::Millimeters, true);
    // Compares the whole text, so one extra line would fail. Both sizes are exact in binary, so
    // 0.25 prints as 0.250000 with no rounding digits.
    EXPECT_EQ(Describe(wire),
              "class cadcam::qnWireTool\nGetWireDiameter = 0.250000\nGetWireLength = 120.500000\n");
}

TEST(ToolLoggerVisitor, MeshAndExtrudedPartsAreDescribed)
{
    const auto mesh =
        testsupport::AllToolSamples(measures::qnUnitsFactory::Millimeters, testsupport::PartSolid::Mesh);
    // The temporary tool lives until the end of the full expression, so it is still valid while
    // Describe runs.
    const std::string meshText = Describe(*mesh.front().make());
    EXPECT_NE(meshText.find("HOLDER MeshSolid\nHOLDER Points = 8\nHOLDER Triangles = 12\n"),
              std::string::npos)
        << meshText;
    const auto extruded =
        testsupport::AllToolSamples(measures::qnUnitsFactory::Millimeters, testsupport::PartSolid::Extruded);
    const std::string text = Describe(*extruded.front().make());
    EXPECT_NE(text.find("ARBOR ExtrudedSolid\nclass cadcam::qn2dContour\nclass cadcam::qn2dLine\n"
                        "GetStartPoint  = class cadcam::qnTPoint2d\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("IsInitialized       = true\n"), std::string::npos);
    EXPECT_NE(text.find("class cadcam::qn2dContour end\n"), std::string::npos);
}

TEST(ToolLoggerVisitor, EveryKindIsNamedAndEitherDescribedOrRefused)
{
    struct Expected
    {
        const char* kind;
        // Expected start of the description.
        const char* classLine; // null: refused
    };
    const std::map<std::string, Expected> expected = {
        {"end mill", {"revolved", "class cadcam::qnEndMill\n"}},
        {"barrel mill", {"revolved", "class cadcam::qnBarrelMill\n"}},
        {"right-hand tap", {"revolved", "class cadcam::qnTapRH\n"}},
        {"centre drill", {"revolved", "class cadcam::qnCtrDrill\n"}},
        {"generic revolved tool", {"revolved", "class cadcam::qnGenericRevolvedTool\n"}},
        {"generic extruded tool", {"extruded", "class cadcam::qnGenericExtrudedTool\n"}},
        {"triangle insert", {"extruded", nullptr}},
        {"groove insert", {"extruded", nullptr}},
        {"wire tool", {"laser(wire)", "class cadcam::qnWireTool\n"}},
        {"chain saw", {"sawing", nullptr}},
        {"generic sawing tool", {"sawing", nullptr}},
        {"generic tool", {"generic", nullptr}},
        {"optic diamond tool", {"optic diamond tool", nullptr}},
    };
    int checked = 0;
    for (const auto& sample :
         testsupport::AllToolSamples(measures::qnUnitsFactory::Millimeters, testsupport::PartSolid::Revolved))
    {
        const std::unique_ptr<cadcam::qnTool> tool = sample.make();
        const auto found = expected.find(sample.name);
        // Inserts without a row of their own must be extruded and refused. This has to come before
        // the next branch, which takes any other unlisted sample for a revolved tool.
        if (found == expected.end() && sample.name.find("insert") != std::string::npos)
        {
            EXPECT_STREQ(cadcam::NameToolKind(tool.get()), "extruded") << sample.name;
            EXPECT_THROW(Describe(*tool), misc::qnException) << sample.name;
            continue;
        }
        if (found == expected.end())
        {
            // Every other typed revolved tool is described.
            EXPECT_STREQ(cadcam::NameToolKind(tool.get()), "revolved") << sample.name;
            EXPECT_NO_THROW(Describe(*tool)) << sample.name;
            continue;
        }
        // Counts the samples found in the table, for the comparison after the loop.
        ++checked;
        EXPECT_STREQ(cadcam::NameToolKind(tool.get()), found->second.kind) << sample.name;
        if (found->second.classLine == nullptr)
        {
            try
            {
                Describe(*tool);
                // Reached only when Describe did not throw.
                ADD_FAILURE() << sample.name << " must be refused";
            }
            catch (const misc::qnException& error)
            {
                EXPECT_EQ(error.GetMessage(), L"qnToolLoggerVisitor: Not implemented!");
            }
        }
        else
            EXPECT_EQ(Describe(*tool).rfind(found->second.classLine, 0), 0u) << sample.name;
    }
    // All 13 rows must have met a sample. Without this, a renamed or dropped sample would leave
    // its row unchecked unnoticed.
    EXPECT_EQ(checked, static_cast<int>(expected.size()));
    EXPECT_STREQ(cadcam::NameToolKind(nullptr), "NULL");
    // The same class as the "wire tool" sample, yet named "wire" and not "laser(wire)", so the
    // kind depends on the tool's data and not on its class alone.
    const cadcam::qnWireTool wire(0.25f, 10.0f, measures::qnUnitsFactory::Millimeters, true);
    EXPECT_STREQ(cadcam::NameToolKind(&wire), "wire");
}

TEST_F(ToolLoggerTest, LogToolWritesTheNameLineAndTheDefinition)
{
    settingstest::DebugCapture capture;
    // One tool that can be described and one that is refused; release() hands each over to the
    // engine's own pointer type.
    for (const auto& sample :
         testsupport::AllToolSamples(measures::qnUnitsFactory::Millimeters, testsupport::PartSolid::Revolved))
        if (sample.name == "end mill" || sample.name == "triangle insert")
            Ardeval::qnvEngine::LogTool(misc::qnAutoPointer<cadcam::qnTool>(sample.make().release()), 3);
    Ardeval::qnvEngine::LogTool(misc::qnAutoPointer<cadcam::qnTool>(), 5);
    const std::string text = capture.Text();
    EXPECT_NE(text.find("SetTool(revolved, 3)"), std::string::npos) << text;
    EXPECT_NE(text.find("class cadcam::qnEndMill"), std::string::npos);
    EXPECT_NE(text.find("HOLDER RevolvedSolid"), std::string::npos);
    EXPECT_NE(text.find("SetTool(extruded, 3)"), std::string::npos);
    // The refusal's message ends up in the log after the name line, and no exception reaches the
    // caller.
    EXPECT_NE(text.find("Tool not logable: qnToolLoggerVisitor: Not implemented!"), std::string::npos);
    EXPECT_NE(text.find("SetTool(NULL, 5)"), std::string::npos);
}
} // namespace tool_logger_test
