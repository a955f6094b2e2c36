/*
 * Checks how the engine keeps its tools: each SetTools call appends to one growing list in the
 * simulation list, and the player's base index marks where the active tools begin. Indices given
 * to SetCurrentCutTool count from that base, so older tools stay stored but can no longer be
 * chosen. Behaviour flags are derived from move modes and cutting parts, kept per tool, and
 * reported as events when they change. Refused calls must leave list, base and current tool as
 * they were, and the tests read the engine's own lists to prove it. The recorded bytes and the
 * debug lines of the same calls are compared too.
 */
#include "engine/EngineTestSupport.h"
#include "RecordingTestSupport.h"

#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <testsupport/ToolSamples.h>

#include <misc/qnException.h>

#include <cstring>

namespace engine_tool_list_test
{
using Ardeval::qnvEngine;
using ArdevalUtil::qnvToolBehavior;
using enginetest::EngineTest;

namespace
{
// Looks the sample up by name and makes only the matching one, whose ownership passes to the
// returned pointer. An unknown name throws, since an empty pointer would look like the empty tool
// that SetTools refuses.
qnDravikArdeval::ToolPointer Sample(const std::string& name)
{
    for (const auto& sample :
         testsupport::AllToolSamples(measures::qnUnitsFactory::Millimeters, testsupport::PartSolid::Revolved))
        if (sample.name == name)
            return qnDravikArdeval::ToolPointer(sample.make().release());
    throw std::runtime_error("no sample " + name);
}

// Compares all bytes of the two behaviours, so a flag that a test does not name still counts as a
// difference.
bool Same(const qnvToolBehavior& a, const qnvToolBehavior& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

class ToolListTest : public EngineTest
{
protected:
    // The base fixture is set up before the engine is made and torn down after it is gone, so the
    // engine lives entirely within what the base prepares.
    void SetUp() override
    {
        EngineTest::SetUp();
        engine = std::make_unique<qnvEngine>();
    }
    void TearDown() override
    {
        engine.reset();
        EngineTest::TearDown();
    }
    // Alternates two kinds of mill and numbers them upwards: Mills(3, 10) gives an end mill 10, a
    // bull-nose mill 11 and an end mill 12.
    qnDravikArdeval::ToolList Mills(int count, int firstNumber = 1)
    {
        qnDravikArdeval::ToolList list;
        for (int i = 0; i < count; ++i)
            list.emplace_back(Sample(i % 2 == 0 ? "end mill" : "bull-nose mill"), firstNumber + i);
        return list;
    }
    Ardeval::qnvToolList& Tools() { return engine->GetSimulationList()->tools; }
    // The position in the whole tool list at which the tools of the latest SetTools call begin.
    std::uint64_t Base() { return engine->GetSimulationPlayer()->activeToolBase; }
    std::uint64_t EventCount() { return engine->GetSimulationList()->events.GetCount(); }

    std::unique_ptr<qnvEngine> engine;
};
} // namespace

TEST_F(ToolListTest, EachSetToolsAppendsBehindTheEarlierToolsAndMakesItsFirstCurrent)
{
    engine->SetTools(Mills(3, 10));
    ASSERT_EQ(Tools().GetCount(), 3u);
    for (std::uint64_t i = 0; i < 3; ++i)
    {
        // The unique id counts through the whole list from 0, while the id is the number the
        // caller gave.
        EXPECT_EQ(Tools().GetToolEntry(i).uniqueId, static_cast<std::int32_t>(i));
        EXPECT_EQ(Tools().GetToolEntry(i).id, static_cast<std::int32_t>(10 + i));
    }
    EXPECT_EQ(Base(), 0u);
    EXPECT_EQ(engine->GetCurrentCutTool(), Tools().GetToolEntry(0).GetToolPtr());
    engine->SetCurrentCutTool(2);
    EXPECT_EQ(engine->GetCurrentCutTool(), Tools().GetToolEntry(2).GetToolPtr());

    engine->SetTools(Mills(2, 20));
    ASSERT_EQ(Tools().GetCount(), 5u);
    EXPECT_EQ(Tools().GetToolEntry(3).uniqueId, 3);
    EXPECT_EQ(Tools().GetToolEntry(4).uniqueId, 4);
    EXPECT_EQ(Base(), 3u);
    EXPECT_EQ(engine->GetCurrentCutTool(), Tools().GetToolEntry(3).GetToolPtr());
    // The index counts from base 3 now: 2 would mean entry 5, one past the last, and 1 means entry
    // 4. Before the second list the same index 2 was valid.
    EXPECT_THROW(engine->SetCurrentCutTool(2), misc::qnException);
    EXPECT_NO_THROW(engine->SetCurrentCutTool(1));
}

TEST_F(ToolListTest, EmptyListLeavesNoActiveTool)
{
    engine->SetTools(Mills(2));
    engine->SetTools({});
    // The base moves to the end of the list, so the two stored tools remain but none of them is
    // active.
    EXPECT_EQ(Base(), 2u);
    EXPECT_TRUE(engine->GetCurrentCutTool().IsNull());
    // Without an active tool the position is the identity frame, at the origin and unrotated.
    const MATH::Frame<float> frame = engine->GetCurrentPosition();
    EXPECT_EQ(frame.position.x, 0.0f);
    EXPECT_EQ(frame.orientation.w, 1.0f);
    // Index 0 is accepted even with no active tools; the refusal starts at 1.
    EXPECT_NO_THROW(engine->SetCurrentCutTool(0));
    try
    {
        engine->SetCurrentCutTool(1);
        FAIL() << "index 1 without tools must be refused";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ(error.GetMessage(),
                  L"The current-cut-tool-index is too big and can't be set! Not enough tools "
                  L"were defined by SetTools(...).");
    }
    // An index that wraps around is refused too.
    EXPECT_THROW(engine->SetCurrentCutTool(~std::uint64_t(0)), misc::qnException);
}

TEST_F(ToolListTest, SetToolRecordsOneCallAndMakesItsToolCurrent)
{
    {
        // One record of the outer call (43), not the list call inside it.
        recordingtest::FlushedRecording log(*engine, "set_tool");
        engine->SetTool(Sample("end mill"), 7);
        const std::vector<std::uint8_t> records = log.Records();
        // The record holds the code at byte 0, the tool number at byte 4 and at byte 8 a flag
        // telling whether a tool follows.
        EXPECT_EQ(43, recordingtest::Int32At(records, 0));
        EXPECT_EQ(7, recordingtest::Int32At(records, 4));
        EXPECT_EQ(1, records.at(8)) << "the tool is present";
        EXPECT_EQ(Tools().GetCount(), 1u);
        engine->StopRecord();
        // Recording is stopped before the file is replayed. Two traces come back, and the second
        // is the SetTool call, so no trace of an inner list call stands beside it.
        const std::vector<std::string> traces = recordingtest::ReplayTraces(log.Path());
        ASSERT_EQ(2u, traces.size());
        EXPECT_EQ("2: SetTool(tool,7)", traces[1]);
    }
    ASSERT_EQ(Tools().GetCount(), 1u);
    EXPECT_EQ(Tools().GetToolEntry(0).id, 7);
    EXPECT_FALSE(engine->GetCurrentCutTool().IsNull());
}

TEST_F(ToolListTest, ListWithAnEmptyPointerChangesNothing)
{
    engine->SetTools(Mills(2));
    engine->SetCurrentCutTool(1);
    qnDravikArdeval::ToolList list = Mills(3);
    // The gap is in second place on purpose: appending while checking would leave the first mill
    // behind and the count at 3 instead of 2.
    list[1].first = qnDravikArdeval::ToolPointer();
    try
    {
        engine->SetTools(list);
        FAIL() << "an empty tool must be refused";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ(error.GetMessage(),
                  L"Ardeval::qnvEngine::AppendToolToList: A pointer to a tool is 0. Could not "
                  L"set active tools!");
    }
    EXPECT_EQ(Tools().GetCount(), 2u);
    EXPECT_EQ(Base(), 0u);
    // Tool 1 was chosen before the refused call and must still be the current one, not reset to
    // the first of the list.
    EXPECT_EQ(engine->GetCurrentCutTool(), Tools().GetToolEntry(1).GetToolPtr());
    recordingtest::FlushedRecording log(*engine, "set_tools");
    EXPECT_EQ("Ardeval::qnvEngine::AppendToolToList: A pointer to a tool is 0. Could not set active tools!",
              recordingtest::ThrownText([&] { engine->SetTools(list); }));
    // Recorded before the refusal: three entries, the second without a tool.
    const std::vector<std::uint8_t> records = log.Records();
    EXPECT_EQ(51, recordingtest::Int32At(records, 0));
    EXPECT_EQ(3, recordingtest::Int32At(records, 4));
    engine->StopRecord();
    EXPECT_EQ(Tools().GetCount(), 2u);
}

TEST_F(ToolListTest, ToolKindIsTheFamilyOfTheCallersTool)
{
    qnDravikArdeval::ToolList list;
    list.emplace_back(Sample("end mill"), 1);
    list.emplace_back(Sample("wire tool"), 2);
    engine->SetTools(list);
    EXPECT_EQ(Tools().GetToolEntry(0).toolType, 0);
    EXPECT_EQ(Tools().GetToolEntry(1).toolType, 2);
    // The engine keeps the converted tool, not the caller's.
    EXPECT_NE(engine->GetCurrentCutTool(), list[0].first);
}

TEST_F(ToolListTest, CuttingPartDerivesTheElementFlags)
{
    engine->SetTools(Mills(1));
    const std::uint64_t events = EventCount();
    // The flute's move mode is on from the start and the shaft's is off. That is why both remove
    // material here but only the shaft has its rapid collision report suppressed.
    engine->SetCuttingPart(true, true, false, false);
    qnvToolBehavior b;
    engine->GetToolbehavior(b, true);
    EXPECT_TRUE(b.Flute.RemovesMaterial);
    EXPECT_FALSE(b.Flute.IsCollisionChecked);
    EXPECT_FALSE(b.Flute.RapidCollisionReportSuppressed);
    EXPECT_TRUE(b.Shaft.RemovesMaterial);
    EXPECT_FALSE(b.Shaft.IsCollisionChecked);
    EXPECT_TRUE(b.Shaft.RapidCollisionReportSuppressed);
    for (const auto* e : {&b.Arbor, &b.Holder})
        EXPECT_FALSE(e->RemovesMaterial || e->IsCollisionChecked || e->RapidCollisionReportSuppressed);
    // One active tool gives one event, although the flags of two elements changed in the call.
    EXPECT_EQ(EventCount(), events + 1);
    const Ardeval::qnvTool& tool = Tools().GetToolEntry(0);
    // The list's additional data, looked up by the tool's unique id, must agree with what the
    // getter returns.
    EXPECT_TRUE(Same(engine->GetSimulationList()->additionalToolData.GetToolBehavior(0, tool.uniqueId), b));

    // The whole derivation table on the flute: move mode m, cutting part c.
    struct Row
    {
        bool m, c, removes, checked, suppressed;
    };
    // The rows amount to: material is removed if m or c is set, collisions are checked if m is set
    // without c, and the rapid report is suppressed if c is set without m.
    for (const Row& row : {Row{0, 0, 0, 0, 0}, Row{1, 0, 1, 1, 0}, Row{0, 1, 1, 0, 1}, Row{1, 1, 1, 0, 0}})
    {
        // The move modes are set first and must survive the cutting part call, since the flags
        // come from both together.
        engine->SetMoveModes(row.m, false, false, false);
        engine->SetCuttingPart(row.c, false, false, false);
        engine->GetToolbehavior(b, true);
        EXPECT_EQ(b.Flute.RemovesMaterial, row.removes) << row.m << row.c;
        EXPECT_EQ(b.Flute.IsCollisionChecked, row.checked) << row.m << row.c;
        EXPECT_EQ(b.Flute.RapidCollisionReportSuppressed, row.suppressed) << row.m << row.c;
    }
}

TEST_F(ToolListTest, AnEqualBehaviourAddsNoSecondEvent)
{
    engine->SetTools(Mills(2));
    qnvToolBehavior b;
    b.Holder.IsSafetyDistanceChecked = true;
    const std::uint64_t events = EventCount();
    // With false the behaviour goes to all active tools, with true to the current one.
    engine->SetToolbehavior(b, false);
    EXPECT_EQ(EventCount(), events + 2); // one per active tool
    engine->SetToolbehavior(b, false);
    EXPECT_EQ(EventCount(), events + 2);
    qnvToolBehavior out;
    engine->GetToolbehavior(out, false);
    EXPECT_TRUE(Same(out, b));
}

TEST_F(ToolListTest, CurrentToolBehaviourWithoutActiveToolChangesTheDefault)
{
    qnvToolBehavior b;
    b.Shaft.SimulateHoles = true;
    // No tool is active yet, so the call for the current tool changes the default that later tools
    // start from.
    engine->SetToolbehavior(b, true);
    qnvToolBehavior out;
    engine->GetToolbehavior(out, false);
    EXPECT_TRUE(Same(out, b));
    // A tool appended now starts with it; a tool of an older list keeps its own.
    engine->SetTools(Mills(1));
    EXPECT_TRUE(Same(Tools().GetToolEntry(0).behavior, b));
    engine->SetTools(Mills(1));
    // The second list moved the base to 1, so this reaches entry 1 only; entry 0 is no longer
    // active and keeps b.
    engine->SetToolbehavior(qnvToolBehavior(), false);
    EXPECT_TRUE(Same(Tools().GetToolEntry(0).behavior, b));
    EXPECT_TRUE(Same(Tools().GetToolEntry(1).behavior, qnvToolBehavior()));
}

TEST_F(ToolListTest, ThreeFlagMoveModesKeepTheNonCuttingEdge)
{
    engine->SetMoveModes(false, true, false, false);
    // The form with three flags sets edge, arbor and holder. The non-cutting edge can be changed
    // only through the four-flag form, so its value from the line before has to stay.
    engine->SetMoveModes(true, true, true);
    bool edge, nonCutting, arbor, holder;
    engine->GetMoveModes(edge, nonCutting, arbor, holder);
    EXPECT_TRUE(edge && nonCutting && arbor && holder);
    engine->SetMoveModes(false, false, false);
    engine->GetMoveModes(edge, nonCutting, arbor, holder);
    EXPECT_FALSE(edge || arbor || holder);
    EXPECT_TRUE(nonCutting);
}

TEST_F(ToolListTest, MoveModesOfToolChangeTheCurrentToolOnly)
{
    engine->SetTools(Mills(2));
    engine->SetCurrentCutTool(1);
    // The third flag is the arbor's, index 2 in moveModes. A move mode without a cutting part
    // makes the arbor collision checked, until the cutting part set below turns the check off
    // again.
    engine->SetMoveModesOfTool(false, false, true, false);
    EXPECT_TRUE(Tools().GetToolEntry(1).moveModes[2]);
    EXPECT_FALSE(Tools().GetToolEntry(0).moveModes[2]);
    EXPECT_TRUE(Tools().GetToolEntry(1).behavior.Arbor.IsCollisionChecked);
    engine->SetCuttingPartOfTool(false, false, true, false);
    EXPECT_TRUE(Tools().GetToolEntry(1).behavior.Arbor.RemovesMaterial);
    EXPECT_FALSE(Tools().GetToolEntry(1).behavior.Arbor.IsCollisionChecked);
    bool flags[4];
    engine->GetMoveModes(flags[0], flags[1], flags[2], flags[3]);
    // The engine's own move modes are untouched by the call for one tool, so the tool appended
    // next starts with the arbor off.
    EXPECT_FALSE(flags[2]);
    engine->SetTools(Mills(1));
    EXPECT_FALSE(Tools().GetToolEntry(2).moveModes[2]);
    engine->SetTools({});
    EXPECT_THROW(engine->SetMoveModesOfTool(true, false, false, false), misc::qnException);
}

TEST_F(ToolListTest, AddedToolLinesCountFromThePreviousBase)
{
    // The engine is made anew after the file is written, so that it starts with the debug messages
    // switched on.
    engine.reset();
    WriteIni("[DebugEngine]\nShowDebugMessages=1\n");
    engine = std::make_unique<qnvEngine>();
    engine->SetTools(Mills(3));
    // The capture is made after the first list, so that the text checked concerns the second call.
    settingstest::DebugCapture capture;
    engine->SetTools(Mills(2));
    const std::string text = capture.Text();
    EXPECT_NE(text.find("SetTools(2)"), std::string::npos) << text;
    // The first tool of the second list shows activeIndex 3 because it counts from the old base 0;
    // counted from the new base 3 it would be 0.
    EXPECT_NE(text.find("Added tool, uniqueId=3, activeIndex=3, type: cadcam::qnEndMill"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Added tool, uniqueId=4, activeIndex=4, type: "), std::string::npos) << text;
    EXPECT_NE(text.find("SetTool(revolved, 1)"), std::string::npos) << text;
}
} // namespace engine_tool_list_test
