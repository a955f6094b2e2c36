// The move attributes: what every new move copies, the aliases recorded
// under the newer names, the turning and wire-plane events, and the turning
// spindle mode refused before anything takes it.
#include "engine/EngineCutTestSupport.h"
#include "RecordingTestSupport.h"
#include "recording/NcLogTestSupport.h"

#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/recording/qnvNcLogger.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace engine_move_attributes_test
{
using namespace enginecuttest;
using Ardeval::qnvBinRecorder;

namespace
{
using enginetooltest::ErrorText;

// Fixture for the tests below. Each test makes an engine, sets move attributes, then reads back
// what reached the buffered moves, the recording, the NC log or the event list. Making a new
// engine drops the earlier settings, so loops over cases call MakeEngine again in each pass.
class MoveAttributes : public CutEngineTest
{
protected:
    void PlaceThreeDirectionStock() { PlaceStock(3, 10.0f, 10.0f, 1.0f); }
    // Tests compare this with a count taken after the setup, so events filed while the engine and
    // stock were made don't matter.
    std::uint64_t EventCount() { return List().events.GetCount(); }
    // Null both when the list is empty and when the newest event is of another type, so a non-null
    // result proves that the last call filed exactly this kind of event.
    template <typename E> const E* LastEvent()
    {
        const auto& entries = List().events.GetEntries();
        return entries.empty() ? nullptr : dynamic_cast<const E*>(entries.rbegin()->event.Get());
    }
};
} // namespace

TEST_F(MoveAttributes, AliasesAreRecordedUnderTheNewerNames)
{
    struct Case
    {
        const char* name;
        std::function<void(qnDravikArdeval&)> call;
        std::int32_t opcode; // 0: nothing recorded
        // Text expected after the "2: " prefix of the replayed trace; null where nothing is
        // recorded, so it must not be read in that case.
        const char* trace;
    };
    const Case cases[] = {
        {"SetMoveNumber", [](qnDravikArdeval& e) { e.SetMoveNumber(12); }, 63, "SetMoveID(12.000000)"},
        {"internal SetMoveID",
         [](qnDravikArdeval& e)
         { static_cast<Ardeval::qnvEngineInterface&>(static_cast<Ardeval::qnvEngine&>(e)).SetMoveID(12.5); },
         63, "SetMoveID(12.500000)"},
        {"SetSpindleMode", [](qnDravikArdeval& e) { e.SetSpindleMode(1); }, 76, "SetTurningSpindleMode 1"},
        {"SetSpindleAxis", [](qnDravikArdeval& e) { e.SetSpindleAxis(0); }, 75, "SetTurningRotaryAxis 0"},
        {"ResetSpindleMode", [](qnDravikArdeval& e) { e.ResetSpindleMode(); }, 0, nullptr},
        {"GetSpindleMode", [](qnDravikArdeval& e) { e.GetSpindleMode(); }, 0, nullptr},
        {"SetMoveDescription", [](qnDravikArdeval& e) { e.SetMoveDescription(misc::qnstring(L"pocket")); }, 39,
         "SetMoveDescription(\"pocket\")"},
        {"SetWirePlaneInterpolation",
         [](qnDravikArdeval& e) { e.SetWirePlaneInterpolation(Point(0, 0, 1), 5.0f, 2.0f); }, 184,
         "SetWirePlaneInterpolation((0.0000,0.0000,1.0000),5.0000, 2.0000)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeEngine();
        recordingtest::FlushedRecording log(*engine, "alias");
        EXPECT_EQ("", recordingtest::ThrownText([&] { c.call(*engine); }));
        const std::vector<std::uint8_t> records = log.Records();
        engine->StopRecord();
        if (c.opcode == 0)
        {
            // Leaves before the trace is compared, since building a string from the null trace
            // would be undefined.
            EXPECT_TRUE(records.empty());
            continue;
        }
        // One record under the newer name, replayed with its text.
        EXPECT_EQ(c.opcode, recordingtest::Int32At(records, 0));
        const std::vector<std::string> traces = recordingtest::ReplayTraces(log.Path());
        // Replay gives two traces and the call under test is the second; the size is asserted
        // first because traces[1] is read next.
        ASSERT_EQ(2u, traces.size());
        EXPECT_EQ(std::string("2: ") + c.trace, traces[1]);
    }
}

TEST_F(MoveAttributes, EveryNewMoveCopiesTheAttributes)
{
    MakeEngine("", false);
    engine->SetMoveNumber(12);
    engine->SetOperation(4);
    engine->SetRapidMode(true);
    engine->SetMoveDescription(misc::qnstring(L"finish"));
    engine->SetTurningSpindleMode(1);
    engine->BufferedCut(At(0, 0, 5), At(5, 0, 5));
    // Changed between the two cuts on purpose. Both records are read only after the second cut, so
    // the first one still showing rapid and turning proves that a move takes its own copy when it
    // is buffered.
    engine->SetRapidMode(false);
    engine->SetTurningSpindleMode(0);
    engine->BufferedCut(At(5, 0, 5), At(9, 0, 5));
    ASSERT_EQ(MoveCount(), 2);
    const Ardeval::qnvAdditionalMoveParameters& first = Record(0);
    EXPECT_EQ(first.moveId, 12.0f);
    EXPECT_EQ(first.operationId, 4);
    EXPECT_TRUE(first.rapid);
    EXPECT_EQ(first.text, misc::qnstring(L"finish"));
    EXPECT_EQ(first.toolIdx, 0);
    EXPECT_FALSE(first.turningAutoSelect);
    EXPECT_TRUE(first.turning);
    const Ardeval::qnvAdditionalMoveParameters& second = Record(1);
    EXPECT_FALSE(second.rapid);
    EXPECT_FALSE(second.turningAutoSelect);
    EXPECT_FALSE(second.turning);
    // Numbering starts at 0, so the second move carries 1.
    EXPECT_EQ(second.sequenceNumber, 1);
}

TEST_F(MoveAttributes, WirePlaneStoresTheBoundsSortedAndFilesAnEvent)
{
    MakeEngine();
    // The higher bound is passed first, so the checks for low 2 and high 5 hold only if the engine
    // sorts them.
    engine->SetWirePlaneInterpolation(Point(0, 0, 1), 5.0f, 2.0f);
    EXPECT_EQ(Cut().wirePlane.point, Point(0, 0, 1));
    EXPECT_EQ(Cut().wirePlane.low, 2.0f);
    EXPECT_EQ(Cut().wirePlane.high, 5.0f);
    const auto* event = LastEvent<Ardeval::SetWirePlaneInterpolationEvent>();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->low, 2.0f);
    EXPECT_EQ(event->high, 5.0f);
}

TEST_F(MoveAttributes, RepeatedTurningModeWritesOneDebugLineAndNoEventOnAThreeAxisStock)
{
    MakeEngine(ncloggertest::NcLogSettings(m_folder.Path(), "ShowDebugMessages=1\n"));
    const std::uint64_t events = EventCount();
    settingstest::DebugCapture capture;
    engine->SetTurningSpindleMode(1);
    // The repeat with an unchanged mode must add no second debug line.
    engine->SetTurningSpindleMode(1);
    engine->SetTurningRotaryAxis(1);
    engine->ResetTurningSpindleMode();
    const std::string text = capture.Text();
    const std::string line = "Set turning spindle mode to TURNING_SPINDLE_ON ";
    const std::size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << text;
    // Searching on from one past the first hit finds a second copy of the line if there is one;
    // npos means that two calls wrote one line.
    EXPECT_EQ(text.find(line, at + 1), std::string::npos) << text;
    EXPECT_EQ(EventCount(), events);
    // The mode is still 1 after ResetTurningSpindleMode, which leaves the mode parameter alone.
    EXPECT_EQ(engine->GetTurningSpindleMode(), 1);
    EXPECT_EQ(engine->GetSpindleAxis(), 1);
    const std::vector<std::string> log = ncloggertest::ReadNcLog(misc::WideToAnsi(engine->GetNcLogger().GetFileName()));
    std::string lastMode;
    // Keeps the last matching line, so mode lines logged earlier don't affect the check; with no
    // match the string stays empty and the check fails.
    for (const std::string& logLine : log)
        if (ncloggertest::StartsWith(logLine, "SETTURNINGSPINDLEMODE "))
            lastMode = logLine;
    EXPECT_EQ(lastMode, "SETTURNINGSPINDLEMODE 1 ;");
}

TEST_F(MoveAttributes, TurningEventsGoToAThreeDirectionStock)
{
    MakeEngine("", false);
    PlaceThreeDirectionStock();
    const std::uint64_t events = EventCount();
    engine->SetTurningSpindleMode(0);
    ASSERT_NE(LastEvent<Ardeval::SetTurningSpindleModeEvent>(), nullptr);
    EXPECT_EQ(LastEvent<Ardeval::SetTurningSpindleModeEvent>()->mode, 0);
    EXPECT_EQ(engine->GetSpindleState().mode, 0);
    engine->SetTurningRotaryAxis(2);
    ASSERT_NE(LastEvent<Ardeval::SetTurningRotaryAxisEvent>(), nullptr);
    EXPECT_EQ(engine->GetSpindleState().rotaryAxis, 2);
    // Set by hand so that the reset has something to clear; otherwise the later check for false
    // could pass without the reset doing anything.
    engine->GetSpindleState().turningDetected = true;
    engine->ResetTurningSpindleMode();
    EXPECT_NE(LastEvent<Ardeval::ResetTurningSpindleModeEvent>(), nullptr);
    EXPECT_FALSE(engine->GetSpindleState().turningDetected);
    // The parameters keep mode and axis.
    EXPECT_EQ(engine->GetTurningSpindleMode(), 0);
    EXPECT_EQ(engine->GetTurningRotaryAxis(), 2);
    // One event each for the mode, the axis and the reset.
    EXPECT_EQ(EventCount(), events + 3);
}

TEST_F(MoveAttributes, UnknownTurningModeIsRefusedBeforeAnythingTakesIt)
{
    // Refused only where the spindle state would evaluate the mode: a
    // three-direction stock and "TurningSpindle" outside 0 to 2.
    struct Case
    {
        const char* name;
        const char* settings;
        bool threeDirection;
        bool refused;
    };
    const Case cases[] = {{"three-direction, TurningSpindle -1", "TurningSpindle=-1\n", true, true},
                          {"three-direction, TurningSpindle 2", "TurningSpindle=2\n", true, false},
                          {"3-axis stock", "TurningSpindle=-1\n", false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeEngine(ncloggertest::NcLogSettings(m_folder.Path(), c.settings), !c.threeDirection);
        if (c.threeDirection)
            PlaceThreeDirectionStock();
        const std::uint64_t events = EventCount();
        // Reads the log file anew at each call, so the counts before and after the mode call can
        // be compared.
        const auto spindleLines = [&]
        {
            return ncloggertest::CountStarting(
                ncloggertest::ReadNcLog(misc::WideToAnsi(engine->GetNcLogger().GetFileName())),
                "SETTURNINGSPINDLEMODE ");
        };
        // Taken before the call because a refused mode must add no log line.
        const int loggerCalls = spindleLines();
        std::string error;
        {
            // Recorded before the work, whether the engine then refuses it or not.
            recordingtest::FlushedRecording log(*engine, "spindle");
            error = ErrorText([&] { engine->SetTurningSpindleMode(5); });
            const std::vector<std::uint8_t> records = log.Records();
            EXPECT_EQ(76, recordingtest::Int32At(records, 0));
            // The record is two 32-bit integers, opcode 76 and then the mode as passed, which
            // makes 8 bytes. The unknown mode 5 is recorded even when the engine throws.
            EXPECT_EQ(5, recordingtest::Int32At(records, 4));
            EXPECT_EQ(8u, records.size());
            engine->StopRecord();
        }
        if (c.refused)
        {
            EXPECT_EQ(error, "Unknown turning mode in qnvTurningSpindleState::IsOn!");
            // Mode 2 is what the engine held before the call, as this pass sets no other; the
            // refusal leaves both the parameter and the spindle state at it.
            EXPECT_EQ(engine->GetTurningSpindleMode(), 2);
            EXPECT_EQ(engine->GetSpindleState().mode, 2);
            EXPECT_EQ(spindleLines(), loggerCalls);
            EXPECT_EQ(EventCount(), events);
            // Cuts still work afterwards.
            EXPECT_NO_THROW(engine->GetSpindleState().IsOn());
            continue;
        }
        EXPECT_EQ(error, "");
        // Where the mode isn't evaluated, even an unknown value is stored as given.
        EXPECT_EQ(engine->GetTurningSpindleMode(), 5);
        // Only the three-direction stock files an event for the accepted mode; the 3-axis stock
        // files none.
        EXPECT_EQ(EventCount(), events + (c.threeDirection ? 1u : 0u));
    }
}

TEST_F(MoveAttributes, OperationChangeWritesADebugLine)
{
    MakeEngine("ShowDebugMessages=1\n");
    settingstest::DebugCapture capture;
    engine->SetOperation(-1);
    // Checked before the next call, because the capture covers both calls and would then hold the
    // line for operation 3.
    EXPECT_EQ(capture.Text().find("SetOperation("), std::string::npos);
    engine->SetOperation(3);
    EXPECT_NE(capture.Text().find("SetOperation(3) "), std::string::npos) << capture.Text();
}

TEST_F(MoveAttributes, NoCutHistoryLeavesTheHistoryDrawModesWhateverTheFlag)
{
    for (const bool flag : {false, true})
    {
        SCOPED_TRACE(flag);
        MakeEngine();
        // Set before the flag in each pass, so that a draw mode of 0 afterwards comes from
        // SetNoCutHistory, with false as well as with true.
        engine->SetDrawMode(4);
        engine->SetNoCutHistory(flag);
        EXPECT_EQ(engine->GetDrawMode(), 0);
        EXPECT_EQ(engine->GetNoCutHistory(), flag);
    }
    // The setting, when 0 or more, overrides the flag.
    MakeEngine("NoCutHistory=0\n");
    // Passes the opposite of the setting, so reading back false shows that the setting 0 won.
    engine->SetNoCutHistory(true);
    EXPECT_FALSE(engine->GetNoCutHistory());
}
} // namespace engine_move_attributes_test
