/*
 * Tests the profile table, its printed report and the duration lines that scoped timers write to
 * the debug log, first on their own and then through engine calls. The table is shared by the
 * whole program, so the fixture empties it before and after its tests. A test picks its settings
 * first, then adds samples or runs scopes, and compares the captured standard output and debug log
 * with the expected text. The last two tests measure no time: one compares the engine's operation
 * table with lists of names, the other searches the library's source text for timer labels.
 */
#include "DiagnosticsTestSupport.h"
#include "SettingsTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace benchmark_timers_test
{
using Ardeval::AddProfileSample;
using Ardeval::ClearProfileTable;
using Ardeval::GetProfileEntry;
using Ardeval::PrintProfileReport;
using Ardeval::qnvDurationLogger;
using Ardeval::qnvProfileTimer;
using settingstest::CountingHandler;
using settingstest::DebugCapture;
using settingstest::SettingsTest;

namespace
{
// Standard output while it lives.
class CoutCapture
{
public:
    // Swaps the buffer of std::cout for the one in m_text and keeps the old one, as rdbuf returns
    // the buffer it replaces.
    CoutCapture() : m_previous(std::cout.rdbuf(m_text.rdbuf())) {}
    // Puts the old buffer back before m_text is destroyed; otherwise std::cout would go on writing
    // into a dead stream.
    ~CoutCapture() { std::cout.rdbuf(m_previous); }
    std::string Text() const { return m_text.str(); }

private:
    // Must stay declared before m_previous: members are initialised in declaration order, and the
    // initialiser of m_previous already uses this stream's buffer.
    std::ostringstream m_text;
    std::streambuf* m_previous;
};

// Gives each test an empty profile table, whatever an earlier test in the same process left in it.
class TimerTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        ClearProfileTable();
    }
    void TearDown() override
    {
        ClearProfileTable();
        SettingsTest::TearDown();
    }
    // Writes the given lines under the DebugEngine section and then registers the handler. Tests
    // call it before they capture output or build a scene, so that the settings are in place for
    // everything that follows.
    void UseSettings(const std::string& ini)
    {
        WriteIni("[DebugEngine]\n" + ini);
        Register(&m_handler);
    }
    // A member and not a local of UseSettings, because its address is handed to Register and has
    // to stay valid after that method returns, up to the end of TearDown.
    CountingHandler m_handler;
};
} // namespace

TEST_F(TimerTest, ProfileScopesOfOneNameAddUp)
{
    {
        // Each block ends the life of its timer, and that is when the sample is added. Both
        // samples go to one entry because the names are equal.
        qnvProfileTimer t("Triangulate");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    {
        qnvProfileTimer t("Triangulate");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
        // A timer constructed with false adds nothing, and names are compared with case, so
        // neither of these two scopes changes the count of 2 under "Triangulate".
        qnvProfileTimer off("Triangulate", false);
        qnvProfileTimer other("triangulate");
    }
    const Ardeval::ProfileEntry entry = GetProfileEntry("Triangulate");
    EXPECT_EQ(2, entry.Calls);
    // The two sleeps add up to at least 0.030 s; the bound leaves 1 ms for clock rounding. The
    // upper bound is wide so that a busy machine does not fail the test.
    EXPECT_GE(entry.Seconds, 0.029);
    EXPECT_LT(entry.Seconds, 5.0);
    EXPECT_EQ(1, GetProfileEntry("triangulate").Calls);
}

TEST_F(TimerTest, ScopeLeftByAnExceptionIsCounted)
{
    try
    {
        // Unwinding destroys the timer before the handler is entered, so its sample is already in
        // the table when the count is read below.
        qnvProfileTimer t("3xMT subtract");
        throw std::runtime_error("left early");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(1, GetProfileEntry("3xMT subtract").Calls);
}

TEST_F(TimerTest, ParallelScopesLoseNoCall)
{
#pragma omp parallel for num_threads(4)
    for (int i = 0; i < 2000; ++i)
    {
        qnvProfileTimer t(i % 2 == 0 ? "nailPointLinking" : "5xMT");
    }
    EXPECT_EQ(1000, GetProfileEntry("nailPointLinking").Calls);
    EXPECT_EQ(1000, GetProfileEntry("5xMT").Calls);
}

TEST_F(TimerTest, ReportPrintsConsoleLinesAndEmptiesWithClear)
{
    UseSettings("ProfilingOnConsole=1\nShowDebugMessages=1\n");
    // The three samples are binary fractions, so their sum 0.125 + 0.0625 + 0.0625 is exactly 0.25
    // and prints without rounding digits.
    AddProfileSample("Ardeval::qnvEngine::Render", 0.125);
    AddProfileSample("Ardeval::qnvEngine::Render", 0.0625);
    AddProfileSample("Ardeval::qnvEngine::Render", 0.0625);
    AddProfileSample("3xMT Decompose", 1.5);
    DebugCapture log;
    std::string console;
    {
        // The capture has its own block so that std::cout is restored before the checks; the text
        // is copied out first because it goes away with the capture.
        CoutCapture out;
        PrintProfileReport();
        console = out.Text();
    }
    // The console name lacks the leading "Ardeval::qnvEngine::", while the log line checked below
    // keeps it in full. A label without that prefix, such as "3xMT Decompose", is the same in both
    // outputs.
    EXPECT_NE(std::string::npos, console.find("PROFILE_T_Render: 0.25 s\nPROFILE_N_Render: 3\n"));
    EXPECT_NE(std::string::npos, console.find("PROFILE_T_3xMT Decompose: 1.5 s\nPROFILE_N_3xMT Decompose: 1\n"));
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("):\t Profile:\n"));
    EXPECT_NE(std::string::npos, text.find("\n     0.25 s, 3 Calls     Ardeval::qnvEngine::Render\n"));
    EXPECT_NE(std::string::npos, text.find("\n     1.5 s, 1 Calls     3xMT Decompose\n"));

    ClearProfileTable();
    // Drops the first report from the captured log, so that the match below sees only the heading
    // of the second one.
    log.Clear();
    {
        CoutCapture out;
        PrintProfileReport();
        // The console has no heading of its own: with no entries it gets nothing, even though its
        // setting is on.
        EXPECT_EQ("", out.Text());
    }
    // An empty table still logs its heading alone.
    EXPECT_TRUE(diagtest::Pattern("VELMOR: [^\n]*\\):\t Profile:\n\n").Matches(log.Text())) << log.Text();
}

TEST_F(TimerTest, ReportIsSilentWithoutTheSettings)
{
    // No settings are written here, so the test relies on both outputs being off by default.
    AddProfileSample("Ardeval::qnvEngine::Draw", 1.0);
    DebugCapture log;
    CoutCapture out;
    PrintProfileReport();
    EXPECT_EQ("", out.Text());
    EXPECT_EQ("", log.Text());
    // Printing does not empty the table; the entry is still there after the silent report.
    EXPECT_EQ(1, GetProfileEntry("Ardeval::qnvEngine::Draw").Calls);
}

// Either output alone makes the report: the log without the console lines.
TEST_F(TimerTest, ReportIsLoggedWithDebugMessagesAlone)
{
    UseSettings("ProfilingOnConsole=0\nShowDebugMessages=1\n");
    AddProfileSample("Ardeval::qnvEngine::Draw", 0.5);
    DebugCapture log;
    CoutCapture out;
    PrintProfileReport();
    EXPECT_EQ("", out.Text());
    // The text runs from the heading straight into the entry, which shows that the first entry
    // follows with no blank line between.
    EXPECT_NE(std::string::npos,
              log.Text().find("):\t Profile:\n     0.5 s, 1 Calls     Ardeval::qnvEngine::Draw\n"))
        << log.Text();
}

// One row of settings for the duration logger test.
struct DurationCase
{
    // Lines that UseSettings puts under the section heading; each ends with its own line break.
    const char* ini;
    // Whether a duration line is expected under these settings.
    bool logged;
};

// Adds the row parameter to the timer fixture, so each row runs as a test of its own with a fresh
// settings file and an empty table.
class DurationLoggerTest : public TimerTest, public ::testing::WithParamInterface<DurationCase>
{
};

TEST_P(DurationLoggerTest, WritesOnlyWithLogDurationsAndShowDebugMessages)
{
    UseSettings(GetParam().ini);
    DebugCapture log;
    {
        // The line is written when the logger is destroyed, so the log must be read after this
        // block. The second logger is constructed with false and must leave no trace, even in the
        // row that logs.
        qnvDurationLogger d("Ardeval::qnvEngine::Draw");
        qnvDurationLogger off("Ardeval::qnvEngine::Render", false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string text = log.Text();
    if (GetParam().logged)
    {
        // The seconds are padded to eight characters: 5 ms gives three spaces and "0.005", which
        // together with the space after "spent" makes the four spaces in the pattern. The leading
        // 0 means the scope must take less than one second.
        EXPECT_TRUE(
            diagtest::Pattern("VELMOR: qnvBenchmarkTimers\\.cpp \\([0-9]+\\):\t spent    0\\.[0-9]{3} s in "
                              "Ardeval::qnvEngine::Draw\n")
                .Matches(text))
            << text;
    }
    else
    {
        EXPECT_EQ("", text);
    }
}

// Both settings are needed: the first row has both on, and the other two each switch one off and
// expect an empty log.
INSTANTIATE_TEST_SUITE_P(Settings, DurationLoggerTest,
                         ::testing::Values(DurationCase{"LogDurations=1\nShowDebugMessages=1\n", true},
                                           DurationCase{"LogDurations=0\nShowDebugMessages=1\n", false},
                                           DurationCase{"LogDurations=1\nShowDebugMessages=0\n", false}));
// The engine's end of a run prints the run's profile and empties the table.
TEST_F(TimerTest, TheEndOfASimulationReportsTheRunAndEmptiesTheTable)
{
    // Only the console output is switched on, so this also shows that the end of a run prints
    // console lines without debug messages.
    UseSettings("ProfilingOnConsole=1\n");
    using nailneighbourtest::FrameAt;
    nailneighbourtest::CutScene scene(1, {0, 0, 0}, {20, 20, 10}, 0.5f);
    scene.Cut(nailneighbourtest::Cutter::Flat, 2.0, {});
    // The cut is only queued here; it is simulated inside the capture below, by the call whose
    // time the report must show.
    scene.engine->BufferedCut(FrameAt(2, 10, 8), FrameAt(18, 10, 8));
    std::vector<Ardeval::qnvMoveReport> reports;
    std::string console;
    {
        CoutCapture out;
        scene.engine->SimulateBufferedCuts(reports);
        // This call prints the report, so it has to run while standard output is still captured.
        scene.engine->OnSimulationEnded();
        console = out.Text();
    }
    const std::size_t t = console.find("PROFILE_T_SimulateBufferedCuts: ");
    ASSERT_NE(std::string::npos, t) << console;
    // The measured time differs from run to run, so only the unit and line end after the label are
    // checked. The call count is fixed and is compared in full.
    EXPECT_NE(std::string::npos, console.find(" s\n", t));
    EXPECT_NE(std::string::npos, console.find("PROFILE_N_SimulateBufferedCuts: 1\n")) << console;
    // Asking for a name that is no longer in the table gives zero seconds and zero calls, which is
    // how the emptied table shows itself. The lookup needs the full name, not the short one of the
    // console.
    const Ardeval::ProfileEntry after = GetProfileEntry("Ardeval::qnvEngine::SimulateBufferedCuts");
    EXPECT_EQ(0.0, after.Seconds);
    EXPECT_EQ(0, after.Calls);
}

// Stopping a run and closing a record end the run the same way.
TEST_F(TimerTest, StoppingWithAnEmptyTableLogsTheHeadingAlone)
{
    UseSettings("ProfilingOnConsole=1\nShowDebugMessages=1\n");
    nailneighbourtest::CutScene scene(1, {0, 0, 0}, {20, 20, 10}, 0.5f);
    const std::pair<const char*, std::function<void()>> rows[] = {
        {"OnSimulationStopped", [&] { scene.engine->OnSimulationStopped(); }},
        {"CloseRecord", [&] { scene.engine->CloseRecord(); }},
    };
    // Both calls run on the same scene, one after the other. The table is cleared at the start of
    // each round, so that no samples from building the scene or from the round before add entry
    // lines to the report.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.first);
        ClearProfileTable();
        DebugCapture log;
        CoutCapture out;
        row.second();
        EXPECT_EQ("", out.Text());
        const std::string text = log.Text();
        EXPECT_TRUE(diagtest::Pattern("VELMOR: [^\n]*\\):\t Profile:\n\n").Matches(text)) << text;
        const std::size_t heading = text.find("Profile:\n");
        // Searching on from one character past the first heading finds a second one if the run's
        // end were reported twice.
        EXPECT_EQ(std::string::npos, text.find("Profile:\n", heading + 1)) << text;
        // This text is part of each entry line of the report, so its absence means that no entry
        // was printed.
        EXPECT_EQ(std::string::npos, text.find(" Calls     ")) << text;
    }
}
// The routines without a duration logger in their frame open their own: one
// line each under the operation's name.
TEST_F(TimerTest, TheInternalRoutinesLogTheirDurationThemselves)
{
    UseSettings("LogDurations=1\nShowDebugMessages=1\n");
    nailneighbourtest::CutScene scene(3, {0, 0, 0}, {6, 6, 3}, 0.5f);
    // A second engine that takes the chunks split off from the first one and is the source of the
    // merge in the last row.
    nailneighbourtest::CutScene other(3, {0, 0, 0}, {6, 6, 3}, 0.5f);
    Ardeval::qnvEngine& engine = *scene.engine;
    struct Row
    {
        const char* name;
        std::function<void()> call;
    };
    // The rows run in this order on the same two engines, so each call meets the state the calls
    // before it left behind. The merge comes after the splits.
    const Row rows[] = {
        {"GetMesh", [&] { engine.GetMesh(misc::qnstring(), 0.1f); }},
        {"ResimulateAllMoves", [&] { engine.ResimulateAllMoves(); }},
        {"SplitOffChunksWithIds", [&] { engine.SplitOffChunksWithIds({}, other.engine.get()); }},
        {"SplitOffClampedChunks", [&] { engine.SplitOffClampedChunks({}, 0.1f, other.engine.get()); }},
        {"MergeChunksAfterSplit", [&] { engine.MergeChunksAfterSplit(other.engine.get()); }},
    };
    for (const Row& row : rows)
    {
        // A new capture for each row keeps the lines of earlier calls out of the search.
        DebugCapture log;
        row.call();
        const std::string text = log.Text();
        const std::string line = std::string(" s in Ardeval::qnvEngine::") + row.name + "\n";
        const std::size_t first = text.find(line);
        ASSERT_NE(std::string::npos, first) << row.name << ":\n" << text;
        // A second line would appear if the operation's frame opened a logger as well as the
        // routine itself.
        EXPECT_EQ(std::string::npos, text.find(line, first + 1)) << row.name << " logged twice:\n" << text;
        // "spent ", the seconds as "%8.3f", then the line above.
        const std::size_t start = text.rfind('\n', first) == std::string::npos ? 0 : text.rfind('\n', first) + 1;
        // The search starts at the beginning of the line that holds the match, so a "spent " from
        // an earlier line is not taken. If nothing is found, the result is the largest size value
        // and the check below fails.
        const std::size_t spent = text.find("spent ", start);
        ASSERT_LT(spent, first) << row.name << ":\n" << text;
        // The 6 is the length of "spent ". For "spent    0.005 s in" the word starts at 0 and the
        // match at 14, so 14 - 0 - 6 = 8 characters are left for the number.
        EXPECT_EQ(8u, first - spent - 6) << row.name << ": " << text.substr(spent, first - spent);
    }
}

// The frame table opens a duration logger (D) for every operation that logs
// its duration through its frame, none for the internal routines that open
// their own, and a profile timer (P) for exactly five; every row's timer has
// the engine's qualified name.
TEST(TimerTable, TheFrameTableOpensTheTimersOfTheListedOperations)
{
    const std::set<std::string> logged = {
        "AddCollisionMesh", "BooleanSubtract", "BooleanUnify", "CheckCollisionMeshes", "DebugCompareStock",
        "DecreaseZoom", "DeleteChunk", "DeleteChunks", "DeleteChunksNotTouching", "DeleteChunksTouching",
        "DeserializeCurrentStock", "DeserializeSimulatedMoveList", "Draw", "FindChunksAtPositions",
        "FindToolCollisionTime", "GetChunks", "GetCollidingMeshes", "GetCurrentStockBoundingBox", "GetMesh",
        "GetRotationalProfile", "GetRotationalProfileLinearized", "IncreaseZoom", "IncreaseZoomToBB",
        "LoadParameters", "LoadSimulation", "MarkChunks", "MergeChunksAfterSplit", "OnSimulationEnded",
        "OnSimulationStopped", "Render", "RepairStock", "Reset", "ResetToInitialStock", "ResimulateAllMoves",
        "SaveParameters", "SaveSimulation", "Select", "SelectSurfaceInfo", "SelectSurfaceInfo3d",
        "SerializeCurrentStock", "SerializeSimulatedMoveList", "SetStockCube", "SetStockCylinder",
        "SetStockRevolved", "SetTarget", "SetTargets", "SetTool", "SetTools", "SimulateBufferedCuts",
        "SimulateMotion", "SplitOffChunksWithIds", "SplitOffClampedChunks"};
    // Guards the list itself: a set drops duplicates silently, so a name entered twice or lost in
    // an edit shows up as a wrong size.
    ASSERT_EQ(52u, logged.size());
    const std::set<std::string> ownLogger = {"GetMesh", "SplitOffChunksWithIds", "SplitOffClampedChunks",
                                             "MergeChunksAfterSplit", "ResimulateAllMoves"};
    const std::set<std::string> profiled = {"Draw", "Render", "FindToolCollisionTime", "SimulateBufferedCuts",
                                            "SimulateMotion"};
    std::set<std::string> framed;
    for (const std::string& name : logged)
        if (ownLogger.count(name) == 0)
            framed.insert(name);
    // 52 names less the 5 with their own logger. A misspelt name in ownLogger would remove nothing
    // and leave more than 47.
    ASSERT_EQ(47u, framed.size());

    const std::string prefix = "Ardeval::qnvEngine::";
    std::set<std::string> withD, withP;
    // Walks the enumeration by number, which relies on its values running from 0 without gaps and
    // on Count being the last.
    for (int k = 0; k < static_cast<int>(Ardeval::qnvEngineOperation::Count); ++k)
    {
        const Ardeval::qnvEngineOperationInfo& info =
            Ardeval::GetEngineOperationInfo(static_cast<Ardeval::qnvEngineOperation>(k));
        const std::string timer = info.timerName;
        // Finding the prefix at position 0 means the name starts with it. The test stops here
        // otherwise, because the substr below cuts off that many characters unseen.
        ASSERT_EQ(0u, timer.find(prefix)) << timer;
        const std::string name = timer.substr(prefix.size());
        // Overload rows log and record their form, and time the operation.
        const std::string form = std::string(info.logName).substr(std::string("qnvEngine::").size());
        // These two forms are timed under the name of the plain operation. Several rows can thus
        // give one name, and the sets below hold it once, so they count operations and not rows.
        if (form == "AddCollisionMeshWithRange")
            EXPECT_EQ("AddCollisionMesh", name);
        else if (form == "GetCollidingMeshesCollisionReport")
            EXPECT_EQ("GetCollidingMeshes", name);
        else
            EXPECT_EQ(form, name);
        if (info.profile & Ardeval::frame::D)
            withD.insert(name);
        if (info.profile & Ardeval::frame::P)
            withP.insert(name);
    }
    // Exactly the listed operations, and none of the routines with their own.
    EXPECT_EQ(framed, withD);
    // The comparison above already rules these names out; this loop says in its message which one
    // broke the rule.
    for (const std::string& name : ownLogger)
        EXPECT_EQ(0u, withD.count(name)) << name << " opens its own inside the routine";
    EXPECT_EQ(profiled, withP);
}
namespace
{
// The folder above the executable or the working folder that holds the
// library's sources; the scan below reads them as they stand.
std::string SourceRoot()
{
    // A folder counts as the root when this file exists below it.
    const std::string marker = "qnArdevalCore/src/diagnostics/qnvBenchmarkTimers.cpp";
    std::vector<std::filesystem::path> starts;
    std::error_code error;
    // The link exists on Linux. Where it can't be read, the error argument prevents an exception
    // and the empty path makes the search loop skip this start.
    starts.push_back(std::filesystem::read_symlink("/proc/self/exe", error).parent_path());
    starts.push_back(std::filesystem::current_path(error));
    starts.push_back(std::filesystem::path(__FILE__).parent_path());
    for (std::filesystem::path p : starts)
        for (; !p.empty(); p = p.parent_path())
        {
            // Climbs one folder at a time: from /a/build/bin it tries that folder, then /a/build,
            // then /a, and returns the first that holds the marker.
            if (std::filesystem::exists(p / marker, error))
                return p.string();
            // The parent of a root folder is the folder itself, so without this stop the loop
            // would never end. A relative path ends by becoming empty instead.
            if (p == p.parent_path())
                break;
        }
    // The empty string means that no start led to the sources; the caller checks for it before
    // scanning.
    return std::string();
}

// One timer found in the sources. For a declaration such as qnvProfileTimer t("5xMT", flag) the
// label is 5xMT and the rest is the comma, the space and flag; with the label alone the rest is
// empty.
struct TimerUse
{
    std::string kind, label, rest;
};

// Every `<kind> name("label"...)` of the library's sources, with the text
// after the label up to the closing parenthesis.
std::vector<TimerUse> TimerUses(const std::string& root)
{
    std::vector<TimerUse> uses;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/qnArdevalCore/src"))
    {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::string kind : {"qnvProfileTimer", "qnvDurationLogger"})
            for (std::size_t at = text.find(kind); at != std::string::npos; at = text.find(kind, at + 1))
            {
                std::size_t k = at + kind.size();
                // White space must follow the type name, which passes over constructors, qualified
                // names and longer identifiers that begin with it.
                if (k >= text.size() || !std::isspace(static_cast<unsigned char>(text[k])))
                    continue;
                while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k])))
                    ++k;
                while (k < text.size() && (std::isalnum(static_cast<unsigned char>(text[k])) || text[k] == '_'))
                    ++k;
                // Only a string literal as first argument counts. A logger whose name is built at
                // run time is passed over here and needs a check of its own.
                if (k >= text.size() || text[k] != '(' || k + 1 >= text.size() || text[k + 1] != '"')
                    continue;
                const std::size_t end = text.find('"', k + 2);
                const std::size_t close = text.find(')', end);
                // Searching from an end position that was not found gives "not found" again, so
                // one check after both searches is enough.
                if (end == std::string::npos || close == std::string::npos)
                    continue;
                uses.push_back({kind, text.substr(k + 2, end - k - 2), text.substr(end + 1, close - end - 1)});
            }
    }
    return uses;
}
} // namespace

// The inner scopes of the profile table and the further duration loggers
// are opened in the sources under exactly their labels; the chunk update's
// profile timer follows "ProfilingOnConsole", the others are always on.
TEST(TimerTable, EveryInnerLabelIsOpenedByItsKindOfTimer)
{
    const std::string root = SourceRoot();
    ASSERT_FALSE(root.empty()) << "the library's sources are not found above the test";
    const std::vector<TimerUse> uses = TimerUses(root);
    const char* profiled[] = {"Ardeval::qnvCollisionTime::FirstCollisionFinder::SimulateMove",
                              "Ardeval::qnvChunkDetection::UpdateChunksWithPostProcessing",
                              "Triangulate",
                              "nailPointLinking",
                              "gl.gluTesselate+adding Triangles",
                              "3xMT",
                              "3xMT Decompose",
                              "3xMT subtract",
                              "MT full volume subtraction",
                              "MT rotational field creation",
                              "5xMT",
                              "5xMT create triangles",
                              "5xMT step determination",
                              "5xMT subtraction"};
    ASSERT_EQ(14u, std::size(profiled));
    const char* logged[] = {"Ardeval::qnvMeshCollisionChecker::CheckMeshes",
                            "Ardeval::qnvMeshCollisionChecker::CheckTriangles",
                            "Ardeval::qnvMeshCollisionChecker::NoMaterialInBox",
                            "Ardeval::qnvMeshCollisionChecker::PrepareSortedTriangles",
                            "Ardeval::qnvMeshCollisionChecker::AllTrianglesProjectionExcluded",
                            "Ardeval::qnvChunkDetector::MarkChunks",
                            "Ardeval::qnvChunkDetector::MarkMaxInitializedChunk",
                            "Ardeval::qnvExtFieldRenderManager::PrepareRender",
                            "Ardeval::NailNeighbourTriangulator::GetMesh",
                            "Creating DistCalcMesh",
                            "Pulldown"};
    // Collects the remaining arguments of all timers with this kind and label; an empty result
    // means that there is no such timer.
    auto find = [&](const std::string& kind, const std::string& label)
    {
        std::vector<std::string> rests;
        for (const TimerUse& u : uses)
            if (u.kind == kind && u.label == label)
                rests.push_back(u.rest);
        return rests;
    };
    for (const std::string label : profiled)
    {
        const std::vector<std::string> rests = find("qnvProfileTimer", label);
        EXPECT_FALSE(rests.empty()) << "no profile timer \"" << label << "\"";
        const bool console = label == "Ardeval::qnvChunkDetection::UpdateChunksWithPostProcessing";
        // One label may be opened in several places, and each of them has to keep the rule. A
        // timer counts as always on when it has no further argument, when that argument contains
        // true, or when it names no m_ member.
        for (const std::string& rest : rests)
            if (console)
                EXPECT_NE(std::string::npos, rest.find("m_ProfilingOnConsole")) << label << ": " << rest;
            else
                EXPECT_TRUE(rest.empty() || rest.find("true") != std::string::npos ||
                            rest.find("m_") == std::string::npos)
                    << label << " is always on: " << rest;
    }
    for (const std::string label : logged)
        EXPECT_FALSE(find("qnvDurationLogger", label).empty()) << "no duration logger \"" << label << "\"";
    // The chunk recomputation's logger is named after its dexel model.
    bool recompute = false;
    // Both pieces of text must stand in the same file: the suffix that completes the name and the
    // logger that takes the finished string. One such file is enough.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/qnArdevalCore/src/chunks"))
    {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        recompute = recompute || (text.find("\"::RecomputeChunksInInvalidSubVolumes\"") != std::string::npos &&
                                  text.find("qnvDurationLogger duration(name.c_str()") != std::string::npos);
    }
    EXPECT_TRUE(recompute) << "no duration logger \"<model>::RecomputeChunksInInvalidSubVolumes\"";
}
} // namespace benchmark_timers_test
