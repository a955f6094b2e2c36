// The NC text log as a user meets it: engines with NCLogEnabled write
// numbered UTF-16 files and STL dumps into the log folder; the files are
// read back byte by byte, the dumps with the STL reader, and every move's
// lines are rebuilt from the engine's own simulation list.
#include "../ScopedSettingSupport.h"
#include "DiagnosticsTestSupport.h"
#include "EngineToolTestSupport.h"
#include "collision/MotionTestSupport.h"
#include "recording/NcLogTestSupport.h"

#include <qnArdevalCore/collision/qnTFractedMesh.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/recording/qnvNcLogger.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <qnArdevalUtil/qnvNcMeshFileCache.h>

#include <cadcam/qn2dLine.h>
#include <cadcam/qncadcamException.h>
#include <mesh/qnMeshEquality.h>
#include <mesh/qnSTLReader.h>
#include <misc/qnException.h>
#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

namespace nc_logger_test
{
using namespace ncloggertest;
using motiontest::At;
using settingstest::ScopedSetting;
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;
using Q = MATH::Quaternion<float>;
using MeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<float>>;
using Debug = Ardeval::qnvEngineDebug;

std::string Narrow(const std::wstring& text)
{
    return misc::WideToAnsi(text);
}

misc::qnstring Wide(const std::string& text)
{
    return misc::qnstring(misc::AnsiToWide(text.c_str()));
}

MeshPointer Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return MeshPointer(new targetmeshtest::MeshF(
        targetmeshtest::MakeBox(targetmeshtest::P3d(x0, y0, z0), targetmeshtest::P3d(x1, y1, z1), 1)));
}

cadcam::qnContainerMeshF ReadStl(const std::string& path)
{
    cadcam::qnContainerMeshF mesh(measures::qnUnitsFactory::Millimeters, 1e-6f);
    cadcam::STLHeaderColor colour;
    cadcam::ReadMeshFromSTLFile(qnFileName(Wide(path)), mesh, colour, true, false);
    return mesh;
}

// The STL dump holds the mesh's triangles at float precision.
void ExpectSameTriangles(const std::string& path, const cadcam::qnTMesh<float>& mesh)
{
    const cadcam::qnContainerMeshF read = ReadStl(path);
    // The loop below indexes both meshes with the same triangle number, so unequal counts must end
    // the check here.
    ASSERT_EQ(read.GetNumberOfTriangles(), mesh.GetNumberOfTriangles()) << path;
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
        {
            // Corners are compared by their coordinates and not by vertex index, because the
            // reader may number vertices in another way. The order of the triangles and of their
            // corners must still agree.
            const auto& a = read.GetPoint(read.GetTriangles()[t][k]);
            const auto& b = mesh.GetPoint(mesh.GetTriangles()[t][k]);
            // Tolerance with an absolute and a relative part: 0.00001 near zero, about 0.001 at a
            // coordinate of 100.
            EXPECT_NEAR(a.x, b.x, 1e-5f * (1 + std::fabs(b.x)));
            EXPECT_NEAR(a.y, b.y, 1e-5f * (1 + std::fabs(b.y)));
            EXPECT_NEAR(a.z, b.z, 1e-5f * (1 + std::fabs(b.z)));
        }
}

// The number of a log path "<root>_<n>.<ext>".
long Number(const std::string& path)
{
    // The last underscore counts, so underscores in the folder or root do no harm, and strtol
    // stops at the dot: "/x/ArdevalLog_12.nc" gives 12. For a dump such as
    // "ArdevalLog_3_stock_0.stl" the result would be the dump's number 0 and not the log's.
    const std::size_t underscore = path.rfind('_');
    return std::strtol(path.c_str() + underscore + 1, nullptr, 10);
}

// Gives each test a folder for its logs and, on request, an engine that writes there. The helpers
// ask the engine for its current log instead of remembering a path, since a reset or a settings
// switch changes it.
class NcLogger : public motiontest::MotionEngineTest
{
protected:
    std::string Folder() const { return m_folder.Path(); }
    // Empty while the log is off.
    std::string LogPath() { return Narrow(engine->GetNcLogger().GetFileName()); }
    std::vector<std::string> Log() { return ReadNcLog(LogPath()); }
    // The extra settings are appended after the two that turn the log on. A test that places its
    // own stock or tools passes false, so that the fixture's do not add lines to the file it
    // counts.
    void MakeLoggingEngine(const std::string& more = std::string(), bool withStock = true, bool withTool = true)
    {
        MakeEngine(NcLogSettings(Folder(), more), withStock, withTool);
    }
};

TEST_F(NcLogger, OffWritesNothing)
{
    MakeEngine("LogFilesLocation=" + Folder() + "\n");
    // Targets are dumped as STL when the log is on, so this call and the cut cover both kinds of
    // output that must stay away.
    engine->SetTargets({Ardeval::qnvTargetDescription{Box(0, 0, 0, 5, 5, 5)}}, false);
    engine->Cut(At(2, 2, 8), At(18, 2, 8));
    EXPECT_FALSE(engine->GetNcLogger().IsEnabled());
    EXPECT_EQ(LogPath(), "");
    // The folder may hold other files; just names with .nc or .stl are refused.
    for (const std::string& name : FolderFiles(Folder()))
        EXPECT_TRUE(name.find(".nc") == std::string::npos && name.find(".stl") == std::string::npos) << name;
}

// The counter belongs to the process and not to the engine, so numbers are compared with the first
// one seen here and not with fixed values.
TEST_F(NcLogger, FilesAreNumberedAcrossEnginesAndNeverReused)
{
    MakeLoggingEngine();
    const std::string first = LogPath();
    EXPECT_EQ(first.rfind(Folder() + "/ArdevalLog_", 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - 3), ".nc");
    {
        Ardeval::qnvEngine second;
        // The first engine is still alive and holds its number; the second one takes the one after
        // it.
        EXPECT_EQ(Number(Narrow(second.GetNcLogger().GetFileName())), Number(first) + 1);
    }
    // The second engine's destruction took the next number; an existing file is skipped.
    const long next = Number(first) + 3;
    // With first = 4 the second engine took 5 and its destruction 6, so 7 would be next. That name
    // is occupied here, and the third engine has to move on to 8 without touching the file.
    settingstest::WriteFile(Folder() + "/ArdevalLog_" + std::to_string(next) + ".nc", "someone's");
    Ardeval::qnvEngine third;
    EXPECT_EQ(Number(Narrow(third.GetNcLogger().GetFileName())), next + 1);
    EXPECT_EQ(settingstest::ReadFile(Folder() + "/ArdevalLog_" + std::to_string(next) + ".nc"), "someone's");

    struct Case
    {
        const char* settings;
        const char* ending;
    };
    // The file type is matched with its case: "CL" selects .cl, while "cl" falls back to .nc. The
    // last row changes the root of the name and keeps the default ending.
    for (const Case& c : {Case{"NCLogFileType=CL\n", ".cl"}, Case{"NCLogFileType=cl\n", ".nc"},
                          Case{"NCLogFileNameRoot=run\n", ".nc"}})
    {
        MakeLoggingEngine(c.settings);
        const std::string path = LogPath();
        EXPECT_EQ(path.substr(path.size() - 3), c.ending) << c.settings;
        if (std::string(c.settings).find("run") != std::string::npos)
        {
            EXPECT_EQ(path.rfind(Folder() + "/run_", 0), 0u) << path;
        }
    }
}

// The other tests share one process's counter; a re-executed test binary is a
// fresh process, whose first engine takes number 0 and a second one number 1.
TEST_F(NcLogger, TheFirstEngineOfAProcessLogsToNumberZero)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The names are compared in the child, where the engines exist, and the verdict comes back as
    // its exit code; the empty pattern accepts whatever was printed. The flush is needed because
    // std::_Exit does not empty the stdio buffers, and it also skips the engines' destructors.
    EXPECT_EXIT(
        {
            MakeLoggingEngine();
            const std::string first = LogPath();
            Ardeval::qnvEngine second;
            const std::string next = Narrow(second.GetNcLogger().GetFileName());
            std::fprintf(stderr, "%s %s\n", first.c_str(), next.c_str());
            std::fflush(nullptr);
            std::_Exit(first == Folder() + "/ArdevalLog_0.nc" && next == Folder() + "/ArdevalLog_1.nc" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(NcLogger, TheFileIsWholeUtf16AfterEveryOperationAndResetBeginsANewOne)
{
    MakeLoggingEngine();
    const std::string path = LogPath();
    engine->Cut(At(2, 2, 8), At(18, 2, 8));
    engine->Cut(At(18, 2, 8), At(18, 18, 8));
    engine->SetTurningSpindleMode(1);
    // Read while the engine is still alive and logging: each operation must leave a file that can
    // be opened as it stands.
    const std::string bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 2u);
    // FF FE is the byte-order mark of little-endian UTF-16.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
    const std::vector<std::string> lines = ReadNcLog(path);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "STOCK 0 0 0 20 20 10 ;");
    EXPECT_EQ(CountStarting(lines, "# SetTool 7 class cadcam::qnEndMill"), 1);
    // One comment for each of the two cuts; lines such as the MOVE before a cut do not count as
    // moves of their own.
    EXPECT_EQ(CountMoveComments(lines), 2);
    EXPECT_EQ(lines.back(), "SETTURNINGSPINDLEMODE 1 ;");
    // The permission bits of a file the user keeps: 0666 under the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The umask can only be read by setting it, so it was set to 0 and put back at once. With the
    // usual 022 the file must have 0666 & ~022 = 0644.
    EXPECT_EQ(status.st_mode & 0777, 0666u & ~mask);

    engine->Reset();
    // Reset moves the engine to another file name, so the path has to be asked for again.
    const std::string after = LogPath();
    EXPECT_NE(after, path);
    EXPECT_EQ(ReadBytes(path), bytes) << "the old file stays whole";
}

TEST_F(NcLogger, FileNamerAndDebugLines)
{
    ArdevalUtil::qnvNcFileNamer namer(Wide("/logs/ArdevalLog_3.nc"));
    // Names are built from the log's path without its ending, the given tag and a number. Each tag
    // counts for itself: the second "_colmesh_" gets 1, while the first "_target_" after it begins
    // at 0.
    EXPECT_EQ(Narrow(namer.MakeFileName(Wide("_colmesh_"), Wide("stl"))), "/logs/ArdevalLog_3_colmesh_0.stl");
    EXPECT_EQ(Narrow(namer.MakeFileName(Wide("_colmesh_"), Wide("stl"))), "/logs/ArdevalLog_3_colmesh_1.stl");
    EXPECT_EQ(Narrow(namer.MakeFileName(Wide("_target_"), Wide("stl"))), "/logs/ArdevalLog_3_target_0.stl");

    ScopedSetting<bool> show(&Debug::m_ShowDebugMessages, true);
    const std::string path = Folder() + "/mine.nc";
    // An old file under the very name that is opened, to show that Open discards it and does not
    // append.
    settingstest::WriteFile(path, "old");
    settingstest::DebugCapture capture;
    Ardeval::qnvNcLogger logger;
    logger.Open(Wide(path));
    const std::string text = capture.Text();
    EXPECT_NE(text.find("Deleting file " + path), std::string::npos) << text;
    EXPECT_NE(text.find("Start nc logging to " + path), std::string::npos) << text;
    // Opening removes the old file but creates no new one; the file appears with the first logged
    // operation.
    EXPECT_FALSE(misc::qnFileSystem::FileExists(Wide(path)));
    logger.SetTurningSpindleMode(0);
    // A single line, so nothing of the old content survived.
    EXPECT_EQ(ReadNcLog(path), std::vector<std::string>{"SETTURNINGSPINDLEMODE 0 ;"});
}

TEST_F(NcLogger, EmptyFolderAndChangedFolder)
{
    // Settings of the defaults object: no engine reads them meanwhile.
    engine.reset();
    ScopedSetting<bool> on(&Debug::m_NCLogEnabled, true);
    {
        // Without a folder the log goes to the working directory, so its name has no slash. The
        // file lies outside the test's folder and is removed by hand below.
        ScopedSetting<misc::qnstring> here(&Debug::m_LogFilesLocation, misc::qnstring());
        Ardeval::qnvNcLogger logger;
        logger.StartFromSettings();
        const std::string name = Narrow(logger.GetFileName());
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
        logger.SetTurningSpindleMode(2);
        EXPECT_EQ(ReadNcLog(name), std::vector<std::string>{"SETTURNINGSPINDLEMODE 2 ;"});
        std::remove(name.c_str());
    }
    const std::string a = Folder() + "/a", b = Folder() + "/b";
    ASSERT_TRUE(misc::qnFileSystem::CreateDirectories(Wide(a)) && misc::qnFileSystem::CreateDirectories(Wide(b)));
    // One logger is kept for the rest of the test, because what matters is how it reacts when the
    // settings change under it.
    Ardeval::qnvNcLogger logger;
    MeshPointer mesh = Box(0, 0, 0, 1, 2, 3);
    std::string first;
    {
        // The setting is put back at the end of this block, before the second folder is set; the
        // logger itself keeps the file it has until it is told to look again.
        ScopedSetting<misc::qnstring> folder(&Debug::m_LogFilesLocation, Wide(a));
        logger.StartFromSettings();
        first = Narrow(logger.GetFileName());
        // Puts a first dump beside the log in folder a, so that the later call has an earlier file
        // it could wrongly refer to.
        logger.Combine(*mesh);
        // Nothing changed: the same file.
        logger.StartFromSettings();
        EXPECT_EQ(Narrow(logger.GetFileName()), first);
    }
    ScopedSetting<misc::qnstring> folder(&Debug::m_LogFilesLocation, Wide(b));
    logger.StartFromSettings();
    const std::string second = Narrow(logger.GetFileName());
    EXPECT_EQ(second.rfind(b + "/ArdevalLog_", 0), 0u) << second;
    // The mesh dumped beside the first log is dumped again beside the new one.
    logger.Combine(*mesh);
    const std::vector<std::string> lines = ReadNcLog(second);
    ASSERT_EQ(lines.size(), 1u);
    // Dropping the three characters of ".nc" leaves the stem of the dump names. The number is 0
    // again because the dump counters start over with the new log.
    const std::string dump = second.substr(0, second.size() - 3) + "_combine_0.stl";
    EXPECT_EQ(lines[0], "COMBINEFILE " + dump + " ;");
    ExpectSameTriangles(dump, *mesh);
    // Declared after the setting that turns the log on, so it is undone first and the values come
    // back in reverse order.
    ScopedSetting<bool> off(&Debug::m_NCLogEnabled, false);
    logger.StartFromSettings();
    EXPECT_FALSE(logger.IsEnabled());
    EXPECT_EQ(Narrow(logger.GetFileName()), "");
}

TEST_F(NcLogger, ToolsAndTheMultitoolWarning)
{
    using enginetooltest::BullMill;
    using enginetooltest::EndMill;
    // The numbers 7, 8 and 9 are the ids printed after "# SetTool"; the settings and
    // SetCurrentCutTool address tools by their position 0, 1 and 2 instead.
    const Ardeval::qnvEngine::ToolList three{{EndMill(), 7}, {BullMill(), 8}, {motiontest::BallMill(), 9}};
    const std::string warning =
        "# WARNING: Multitool detected! Please use LoggedTool=0 or LogMultitool=1 to log this cut properly!";
    {
        // No tool from the fixture: its definition would add to the counts of SetTool and
        // GENERICTOOL below.
        MakeLoggingEngine("", true, false);
        engine->SetTools(three);
        engine->Cut(At(2, 2, 8), At(18, 2, 8));
        engine->Cut(At(18, 2, 8), At(18, 18, 8));
        const std::vector<std::string> lines = Log();
        EXPECT_EQ(CountStarting(lines, "# SetTool "), 3);
        EXPECT_EQ(CountStarting(lines, "# SetTool 7 class cadcam::qnEndMill"), 1);
        EXPECT_EQ(CountStarting(lines, "# SetTool 8 class cadcam::qnBullMill"), 1);
        // Two cuts were made but the warning stands once; it is not repeated for each move.
        EXPECT_EQ(CountStarting(lines, warning), 1);
        EXPECT_EQ(CountStarting(lines, "GENERICTOOL"), 3);
    }
    {
        MakeLoggingEngine("LogMultitool=1\n", true, false);
        engine->SetTools(three);
        engine->Cut(At(2, 2, 8), At(18, 2, 8));
        const std::vector<std::string> lines = Log();
        EXPECT_EQ(CountStarting(lines, "# virtual set tool 7 for multitool support"), 1);
        EXPECT_EQ(CountStarting(lines, "# WARNING: can be very slow"), 1);
        // The three definitions from SetTools and a fourth, because the cutting tool is defined
        // again right before the cut.
        EXPECT_EQ(CountStarting(lines, "GENERICTOOL"), 4);
        EXPECT_EQ(CountStarting(lines, warning), 0);
    }
    {
        // One tool: no warning; the first cut begins with a positioning line.
        MakeLoggingEngine();
        engine->Cut(At(2, 2, 8), At(18, 2, 8));
        const std::vector<std::string> lines = Log();
        EXPECT_EQ(CountStarting(lines, "# WARNING"), 0);
        const auto comment = std::find(lines.begin(), lines.end(), "# 0, id: 0:");
        ASSERT_NE(comment, lines.end());
        ASSERT_NE(comment + 1, lines.end());
        // Nothing was cut before, so there is no last end to continue from and the start has to be
        // written out.
        EXPECT_TRUE(StartsWith(*(comment + 1), "MOVE  X 2 Y 2 Z 8 ")) << *(comment + 1);
        EXPECT_EQ(*(comment + 2), "CUT  X 18 Y 2 Z 8 TX 0 TY 0 TZ 1 ROLL 0 ;");
    }
    {
        // Only tool 1 is logged: cuts with other tools leave the file alone.
        MakeLoggingEngine("LoggedTool=1\n", true, false);
        engine->SetTools(three);
        EXPECT_EQ(CountStarting(Log(), "# SetTool "), 1);
        // LoggedTool=1 is a position, which is the tool with id 8.
        EXPECT_EQ(CountStarting(Log(), "# SetTool 8 "), 1);
        // Bytes and not parsed lines, so that even an added remark would be noticed.
        const std::string before = ReadBytes(LogPath());
        engine->Cut(At(2, 2, 8), At(18, 2, 8));
        EXPECT_EQ(ReadBytes(LogPath()), before);
        // From here on the current tool is the logged one, and the same kind of cut that left the
        // file alone now writes its move.
        engine->SetCurrentCutTool(1);
        engine->Cut(At(18, 2, 8), At(18, 18, 8));
        EXPECT_EQ(CountMoveComments(Log()), 1);
        EXPECT_EQ(CountStarting(Log(), "# WARNING"), 0);
    }
}

// A trace of no known kind reaches the visitor's any-other slot.
class OtherTrace : public Ardeval::qnvToolTrace
{
public:
    Frame GetStartFrame() const override { return Frame(); }
    Frame GetEndFrame() const override { return Frame(); }
    Frame GetInterpolatedFrame(float) const override { return Frame(); }
    void Accept(Ardeval::qnvToolTraceVisitorSetter& visitor) override { visitor.Visit(*this); }
    void Accept(Ardeval::qnvToolTraceVisitor& visitor) const override
    {
        // The cast names the overload for the common base. In the logger's visitor that slot
        // answers with the unknown type error expected below.
        visitor.Visit(static_cast<const Ardeval::qnvToolTrace&>(*this));
    }
};

// Runs a logger without an engine through a row of calls that warn or throw, then checks that one
// more ordinary call still reaches the same file.
TEST_F(NcLogger, LoggerAloneFailuresLeaveTheFileUsable)
{
    const std::string path = Folder() + "/alone.nc";
    Ardeval::qnvNcLogger logger;
    logger.Open(Wide(path));
    logger.SetTool({{enginetooltest::EndMill(), 3}});
    // The list holds one tool, at position 0, so 5 refers to none. The cut is still logged, behind
    // a warning.
    logger.SetLoggedTool(5);
    Ardeval::qnvAdditionalMoveParameters move;
    move.sequenceNumber = 3;
    move.moveId = 1.5f;
    const Ardeval::qnvGeneralLinearToolTrace linear(At(0, 0, 0), At(10, 0, 5));
    logger.Cut(linear, move);
    std::vector<std::string> lines = ReadNcLog(path);
    // The warning has no line end of its own, so the move comment follows on the same line. This
    // is why move comments are counted by searching inside a line and not at its start.
    EXPECT_EQ(CountStarting(lines, "# WARNING: invalid tool index in nc logging, cut tries to use an unlogged "
                                   "tool!# 3, id: 1.5:"),
              1);

    try
    {
        // The exception has to travel out to the caller with the place and the cause in its text,
        // and not be swallowed by the logger.
        logger.Cut(OtherTrace(), move);
        ADD_FAILURE() << "no throw";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ(Narrow(error.GetMessage()),
                  "Ardeval::qnvNcLogger::Cut::ToolTraceDispatcher::Visit: Unknown tooltrace type!");
    }
    try
    {
        // A tool family that the line writer refuses: its exception passes through the logger with
        // code 2020 unchanged.
        logger.SetTool({{enginetooltest::ToolPointer(new cadcam::qnOpticDiamondTool()), 4}});
        ADD_FAILURE() << "no throw";
    }
    catch (const qncadcamException& error)
    {
        EXPECT_EQ(error.GetCode(), 2020);
    }
    // A NaN end: the move comment stands, the lines do not.
    const float nan = std::nanf("");
    EXPECT_THROW(logger.Cut(Ardeval::qnvGeneralLinearToolTrace(At(0, 0, 0), At(nan, 0, 0)), move), misc::qnException);
    // The mutex was released and the file closed: the next operation writes.
    logger.SetCollisionMeshSafety(2.5f);
    lines = ReadNcLog(path);
    EXPECT_EQ(lines.back(), "COLLISIONMESHSAFETY 2.500000 ;");
    // The comment of the failed move is the line right before the new one, so no MOVE or CUT of
    // that move was left between them.
    EXPECT_EQ(lines[lines.size() - 2], "# 3, id: 1.5:");
}

TEST_F(NcLogger, StockKindsAndTargets)
{
    const std::string path = Folder() + "/stock.nc";
    Ardeval::qnvNcLogger logger;
    logger.Open(Wide(path));
    logger.SetStock(Ardeval::qnvInitStockCube(Point(0, 0, 0), Point(100, 100, 20)));
    MeshPointer mesh = Box(-1, -2, -3, 4, 5, 6);
    // A mesh stock takes two lines: its bounding box as a remark, then the name of the dump that
    // holds the real shape.
    logger.SetStock(Ardeval::qnvInitStockMesh(mesh));
    MeshPointer target = Box(1, 1, 1, 2, 2, 2);
    const float colour[4] = {1.0f, 0.5f, 0.5f, 1.0f};
    logger.SetTargets(target, -0.1f, 0.1f, colour);
    // The same mesh again: the line is repeated, but it must point to the dump already there.
    logger.SetTargets(target, -0.1f, 0.1f, colour);
    logger.SetTargets(Box(1, 1, 1, 3, 2, 2), -0.1f, 0.1f, colour);
    const std::vector<std::string> lines = ReadNcLog(path);
    // The repeated target used up number 1 although its line names file 0, so the third, different
    // target becomes 2 and no file 1 exists. Comparing the whole list also fixes the order of the
    // lines.
    const std::vector<std::string> expected = {
        "STOCK 0 0 0 100 100 20 ;",
        "# STOCK -1 -2 -3 4 5 6 ;",
        "STOCKFILE stock_stock_0.stl ;",
        "TARGETFILE stock_target_0.stl -0.100000 0.100000 1.000000 0.500000 0.500000 1.000000 ;",
        "TARGETFILE stock_target_0.stl -0.100000 0.100000 1.000000 0.500000 0.500000 1.000000 ;",
        "TARGETFILE stock_target_2.stl -0.100000 0.100000 1.000000 0.500000 0.500000 1.000000 ;"};
    EXPECT_EQ(lines, expected);
    ExpectSameTriangles(Folder() + "/stock_stock_0.stl", *mesh);
    ExpectSameTriangles(Folder() + "/stock_target_0.stl", *target);
    EXPECT_FALSE(misc::qnFileSystem::FileExists(Wide(Folder() + "/stock_target_1.stl")));

    // The revolved profile, the offset mesh and a cylinder.
    const std::string more = Folder() + "/stock2.nc";
    // Opening another path with the same logger ends the first log; what follows belongs to
    // stock2.nc alone.
    logger.Open(Wide(more));
    cadcam::qn2dContour<float> profile;
    profile.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<float>>(
        new cadcam::qn2dLine<float>(cadcam::qnTPoint2d<float>(0, 0), cadcam::qnTPoint2d<float>(10, 0))));
    profile.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<float>>(
        new cadcam::qn2dLine<float>(cadcam::qnTPoint2d<float>(10, 0), cadcam::qnTPoint2d<float>(10, 5))));
    // Axis number 2 is written as Z. The 0.01 does not appear in the log.
    logger.SetStock(Ardeval::qnvInitStockRevolved(profile, 0.01, 2));
    const misc::qnAutoPointer<cadcam::qnTFractedMesh<float>> fracted(new cadcam::qnTFractedMesh<float>());
    fracted->AddMesh(mesh, 0.5f, 7);
    logger.SetStock(Ardeval::qnvInitStockOffsettedMesh(fracted));
    // The constructor takes its values in another order than the line prints them: 5 and 20 come
    // out as 20 5, and the direction (0, 0, 1) is printed after the point (0, 0, 0).
    logger.SetStock(Ardeval::qnvInitStockCylinder(5, 20, Point(0, 0, 1), Point(0, 0, 0)));
    // A profile spreads over several lines of the file and its " ;" stands on the last one, so one
    // stock makes the first three entries.
    const std::vector<std::string> others = {"STOCKPROFILE Z", "line ps 0 0 pe 10 0", "line ps 10 0 pe 10 5 ;",
                                             " # Warning offset mesh stock not logged yet!",
                                             "STOCKCYLINDER 20 5 0 0 0 0 0 1  ;"};
    EXPECT_EQ(ReadNcLog(more), others);
}

// Dumps are looked up by a cheap key, which different meshes can share. The key may therefore only
// suggest a file; the triangles have to decide.
TEST_F(NcLogger, MeshesWithEqualKeysGetTheirOwnFiles)
{
    // Moved 1 along x and 1 back along y: counts and coordinate sum agree.
    MeshPointer a = Box(0, 0, 0, 1, 1, 1), b = Box(1, -1, 0, 2, 0, 1);
    // The precondition of the test: with different keys the two calls below would get two files
    // anyway and prove nothing.
    ASSERT_EQ(ArdevalUtil::GetMeshKey(*a), ArdevalUtil::GetMeshKey(*b));
    const std::string first = Folder() + "/keys.nc", second = Folder() + "/keys2.nc";
    {
        Ardeval::qnvNcLogger logger;
        logger.Open(Wide(first));
        logger.Subtract(*a);
        logger.Subtract(*b);
        const std::vector<std::string> lines = ReadNcLog(first);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0], lines[1]);
        ExpectSameTriangles(Folder() + "/keys_subtract_0.stl", *a);
        ExpectSameTriangles(Folder() + "/keys_subtract_1.stl", *b);
    }
    // An equal mesh in a second log of the same folder: the first file.
    Ardeval::qnvNcLogger logger;
    logger.Open(Wide(second));
    // A new object with the same coordinates: the match must come from the content and not from
    // the address. It is also found after the first logger is gone, so the lookup outlives a
    // single logger.
    MeshPointer copy = Box(0, 0, 0, 1, 1, 1);
    logger.Subtract(*copy);
    // The line of the second log names the first log's dump with its folder.
    EXPECT_EQ(ReadNcLog(second), std::vector<std::string>{"SUBTRACTFILE " + Folder() + "/keys_subtract_0.stl ;"});
    EXPECT_FALSE(misc::qnFileSystem::FileExists(Wide(Folder() + "/keys2_subtract_0.stl")));
}

TEST_F(NcLogger, ALogFolderThatIsAFileReportsOnce)
{
    engine.reset();
    const std::string blocker = Folder() + "/blocker";
    // A plain file where the folder should be, so no path below it can be created and each write
    // is bound to fail.
    settingstest::WriteFile(blocker, "x");
    ScopedSetting<bool> on(&Debug::m_NCLogEnabled, true);
    ScopedSetting<misc::qnstring> folder(&Debug::m_LogFilesLocation, Wide(blocker));
    settingstest::DebugCapture capture;
    Ardeval::qnvNcLogger logger;
    logger.StartFromSettings();
    Ardeval::qnvAdditionalMoveParameters move;
    // Five cuts and the Combine after them are six failing operations. None may throw, since a log
    // that cannot be written must not stop the cutting.
    for (int i = 0; i < 5; ++i)
        logger.Cut(Ardeval::qnvGeneralLinearToolTrace(At(0, 0, 0), At(1, 0, 0)), move);
    logger.Combine(*Box(0, 0, 0, 1, 1, 1));
    const std::string text = capture.Text();
    std::size_t count = 0;
    // Counts the occurrences; the next search starts one character after the last hit, or it would
    // find the same one again.
    for (std::size_t at = text.find("NC log write failed: "); at != std::string::npos;
         at = text.find("NC log write failed: ", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << text;
}

// Two threads use one logger: this one cuts while the other stops and restarts it without pause.
// The contents of the files are not examined; finishing without a crash or an exception is the
// result.
TEST_F(NcLogger, StoppingOnAnotherThreadNeverFaults)
{
    engine.reset();
    ScopedSetting<bool> on(&Debug::m_NCLogEnabled, true);
    ScopedSetting<misc::qnstring> folder(&Debug::m_LogFilesLocation, Wide(Folder()));
    Ardeval::qnvNcLogger logger;
    logger.StartFromSettings();
    std::atomic<bool> done{false};
    std::thread switcher(
        [&]
        {
            while (!done.load())
            {
                logger.Stop();
                logger.StartFromSettings();
            }
        });
    Ardeval::qnvAdditionalMoveParameters move;
    for (int i = 0; i < 10000; ++i)
    {
        move.sequenceNumber = i;
        logger.Cut(Ardeval::qnvGeneralLinearToolTrace(At(0, 0, 0), At(1, 0, float(i))), move);
    }
    done.store(true);
    // The thread uses the logger and the flag by reference, so it has to end before they go out of
    // scope; destroying a thread that was not joined would also terminate the process.
    switcher.join();
    SUCCEED();
}

// A settings file switched to reaches the log at the engine's next call,
// without a reset or a watcher.
TEST_F(NcLogger, ASwitchedSettingsFileTurnsTheLogOnAndOff)
{
    // A folder of its own, so that the settings files beside it are not counted as logs.
    const std::string logs = Folder() + "/switched";
    ASSERT_TRUE(misc::qnFileSystem::CreateDirectories(Wide(logs)));
    const std::string on = Folder() + "/switch-on.ini", off = Folder() + "/switch-off.ini";
    settingstest::WriteFile(on, "[DebugEngine]\nNCLogEnabled=1\nLogFilesLocation=" + logs + "\n");
    settingstest::WriteFile(off, "[DebugEngine]\nNCLogEnabled=0\nLogFilesLocation=" + logs + "\n");
    MakeEngine();
    ASSERT_FALSE(engine->GetNcLogger().IsEnabled());
    // Values another thread read before the switch stay readable after it.
    const Debug* before = Debug::GetInstance();
    const bool wasEnabled = before->m_NCLogEnabled.value;
    ASSERT_TRUE(engine->SetSettingsFile(Wide(on)));
    EXPECT_EQ(before->m_NCLogEnabled.value, wasEnabled);
    EXPECT_NE(Debug::GetInstance(), before);
    // SetSettingsFile alone is not what starts the log here; the next engine call picks up the new
    // settings, and this very cut must already be in the file.
    engine->Cut(At(2, 2, 9), At(3, 2, 9));
    EXPECT_TRUE(engine->GetNcLogger().IsEnabled());
    std::vector<std::string> files = FolderFiles(logs);
    ASSERT_EQ(files.size(), 1u);
    const std::vector<std::string> lines = ReadNcLog(logs + "/" + files[0]);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find(", id: ") != std::string::npos; }))
        << "the cut after the switch is logged";
    ASSERT_TRUE(engine->SetSettingsFile(Wide(off)));
    engine->Cut(At(3, 2, 9), At(4, 2, 9));
    EXPECT_FALSE(engine->GetNcLogger().IsEnabled());
    // The cut after the switch must leave no trace, not even the comment of its move.
    EXPECT_EQ(ReadNcLog(logs + "/" + files[0]), lines) << "nothing written after the switch off";
}

// One thread cuts while another switches the log on and off. Each switch on may begin a new file,
// so the check at the end goes over whatever files there are.
TEST_F(NcLogger, SwitchingTheLogWhileCuttingKeepsEveryFileWhole)
{
    const std::string logs = Folder() + "/switching";
    ASSERT_TRUE(misc::qnFileSystem::CreateDirectories(Wide(logs)));
    const std::string on = Folder() + "/on.ini", off = Folder() + "/off.ini";
    settingstest::WriteFile(on, "[DebugEngine]\nNCLogEnabled=1\nLogFilesLocation=" + logs + "\n");
    settingstest::WriteFile(off, "[DebugEngine]\nNCLogEnabled=0\nLogFilesLocation=" + logs + "\n");
    MakeEngine();
    std::atomic<bool> done{false};
    std::thread switcher(
        [&]
        {
            // The cutting thread's next call applies each switch under the lock.
            // Every replaced settings object stays readable until the last
            // engine goes, so the switches are paced.
            for (int k = 0; !done.load(); ++k)
            {
                // Even steps turn the log on, odd ones off.
                engine->SetSettingsFile(Wide(k % 2 == 0 ? on : off));
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    for (int i = 0; i < 10000; ++i)
    {
        // x runs from 2 to about 17, inside the 20 wide stock. A cut is 0.001 long but the next
        // begins 0.0015 after its start, so the moves do not join and a logged one needs its MOVE
        // line.
        const float x = 2.0f + 0.0015f * float(i);
        engine->Cut(At(x, 2, 9), At(x + 0.001f, 2, 9));
    }
    done.store(true);
    switcher.join();
    // The switching thread may have stopped in either state. This call fixes the log to off, and
    // the cut after it makes the engine apply that.
    engine->SetSettingsFile(Wide(off));
    engine->Cut(At(2, 3, 9), At(2.001f, 3, 9));
    EXPECT_FALSE(engine->GetNcLogger().IsEnabled());
    // Every file holds whole lines only, each move comment followed by its lines.
    int comments = 0;
    for (const std::string& name : FolderFiles(logs))
    {
        if (name.find(".nc") == std::string::npos)
            continue;
        const std::vector<std::string> lines = ReadNcLog(logs + "/" + name);
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (lines[k].find(", id: ") != std::string::npos)
            {
                ++comments;
                // A comment as the last line would mean that the log was switched off in the
                // middle of a move.
                ASSERT_LT(k + 1, lines.size()) << name;
                EXPECT_TRUE(StartsWith(lines[k + 1], "MOVE  X ") || StartsWith(lines[k + 1], "CUT  X ")) << name;
            }
    }
    // How many cuts fall into an "on" phase depends on timing, so there is only a range: some, and
    // no more than were made before the final switch off.
    EXPECT_LE(comments, 10000);
    EXPECT_GT(comments, 0) << "the switch never turned the log on";
}

TEST_F(NcLogger, TwoProcessesNeverShareALog)
{
    const std::string shared = Folder() + "/shared";
    ASSERT_TRUE(misc::qnFileSystem::CreateDirectories(Wide(shared)));
    // The children should inherit no engine with an open log, only the process counter.
    engine.reset();
    // A fork copies unwritten stdio buffers, so text pending here could be printed by more than
    // one process.
    std::fflush(nullptr);
    pid_t children[2];
    for (int p = 0; p < 2; ++p)
    {
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0)
        {
            // Both choose the same number (a fresh process counter) before either writes.
            ScopedSetting<bool> on(&Debug::m_NCLogEnabled, true);
            ScopedSetting<misc::qnstring> folder(&Debug::m_LogFilesLocation, Wide(shared));
            Ardeval::qnvNcLogger logger;
            logger.StartFromSettings();
            ::usleep(200000);
            logger.SetTool({{enginetooltest::EndMill(), p}});
            Ardeval::qnvAdditionalMoveParameters move;
            // The id tells the processes apart in the files: 1 for the first child, 2 for the
            // second.
            move.moveId = float(p + 1);
            for (int i = 0; i < 100; ++i)
            {
                move.sequenceNumber = i;
                logger.Cut(Ardeval::qnvGeneralLinearToolTrace(At(0, 0, 0), At(1, float(p), float(i))), move);
            }
            // Leaves at once: returning would run the rest of the test and the fixture's clean-up
            // in the child as well.
            std::_Exit(0);
        }
    }
    for (pid_t child : children)
    {
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that crashed or failed shows up only in its exit status, since its own test
        // messages do not reach the parent's result.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<std::string> files = FolderFiles(shared);
    // Both children started from the parent's counter and chose the same
    // number; the later writer took the next one.
    ASSERT_EQ(files.size(), 2u);
    // By number: the names sort as text ("_10" before "_9").
    const long lower = std::min(Number(files[0]), Number(files[1]));
    EXPECT_EQ(std::max(Number(files[0]), Number(files[1])), lower + 1) << files[0] << " " << files[1];
    std::set<std::string> ids;
    for (const std::string& name : files)
    {
        const std::vector<std::string> lines = ReadNcLog(shared + "/" + name);
        std::vector<std::string> comments;
        for (const std::string& line : lines)
            if (line.find(", id: ") != std::string::npos)
                comments.push_back(line);
        ASSERT_EQ(comments.size(), 100u) << name;
        // The part of the comment that is the same for all moves of one child: "# 0, id: 1:" gives
        // "id: 1:".
        const std::string id = comments[0].substr(comments[0].find("id: "));
        ids.insert(id);
        // The numbers 0 to 99 in order and with one id: no move is lost and none of the other
        // process has slipped in.
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(comments[i], "# " + std::to_string(i) + ", " + id) << name;
    }
    EXPECT_EQ(ids.size(), 2u);
}

// ---- the oracle: every move's lines rebuilt from the simulation list ----

Point Axis(const Q& q)
{
    // The third column of the rotation matrix: +Z turned by q.
    return Point(2 * (q.x * q.z + q.w * q.y), 2 * (q.y * q.z - q.w * q.x), 1 - 2 * (q.x * q.x + q.y * q.y));
}

// Seven numbers in the order of kFrameLabels: position, tool axis, roll. The axis is worked out
// here from the quaternion and not taken from the writer under test.
std::vector<double> FrameValues(const Frame& f)
{
    const Point a = Axis(f.orientation);
    return {f.position.x, f.position.y, f.position.z, a.x, a.y, a.z, Q::GetAngleAroundZ(f.orientation)};
}

// A line taken apart, so that words can be compared exactly and numbers with a tolerance. A move
// comment is kept whole as a single label without values, and that emptiness is how the comparison
// recognises it.
struct ExpectedLine
{
    std::vector<std::string> labels; // the words that are not numbers
    std::vector<double> values;
};

bool IsNumber(const std::string& word, double& value)
{
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    // The whole word must be used up: "1e-05" is a number, "X" and ";" are not. The first
    // condition refuses a word in which strtod found nothing.
    return end != word.c_str() && *end == '\0';
}

// "CUT  X 18 Y 2 ;" becomes the labels CUT, X, Y, ; and the values 18, 2. Splitting at white space
// also drops the differences in spacing, which the tests of the single lines cover.
ExpectedLine Parse(const std::string& line)
{
    ExpectedLine parsed;
    for (const std::string& word : Words(line))
    {
        double value = 0;
        if (IsNumber(word, value))
            parsed.values.push_back(value);
        else
            parsed.labels.push_back(word);
    }
    return parsed;
}

ExpectedLine Make(std::vector<std::string> labels, std::vector<double> values)
{
    return ExpectedLine{std::move(labels), std::move(values)};
}

const std::vector<std::string> kFrameLabels = {"X", "Y", "Z", "TX", "TY", "TZ", "ROLL"};

std::vector<std::string> Join(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Writes down the lines one move should have, from its trace alone. A new one is made for each
// move with the end of the move before it, and its lines go to the end of the shared list.
class Rebuilder final : public Ardeval::qnvToolTraceVisitor
{
public:
    Rebuilder(std::vector<ExpectedLine>& out, const Frame& last, bool rapid) : m_out(out), m_last(last), m_rapid(rapid)
    {
    }
    void Visit(const Ardeval::qnvGrindingThreadToolTrace& t) override
    {
        // This kind has its own MOVE line with an A value, so it cannot use Position. It also has
        // no rapid form.
        if (Differs(t.GetStartFrame()))
            m_out.push_back(Make(Join(Join({"MOVE"}, kFrameLabels), {"A", ";"}), With(FrameValues(t.GetStartFrame()), {0})));
        m_out.push_back(Make(Join(Join({"THREAD"}, kFrameLabels), {"A", ";"}), With(FrameValues(t.GetEndFrame()), {0})));
    }
    void Visit(const Ardeval::qnvSweepHelixToolTrace& t) override
    {
        // The line below names no start point, so a start that differs from the last end has to
        // come first as a MOVE.
        Position(t.GetStartFrame());
        std::vector<std::string> labels{"ARCCUT"};
        if (m_rapid)
            labels.push_back("RAPID");
        labels = Join(labels, {"CX", "CY", "CZ", "NX", "NY", "NZ", "SWEEP", "HCHANGE", "RCHANGE", ";"});
        const Point c = t.GetCenter(), n = t.GetNormal();
        // The end frame is not in the line either: a reader gets it from the start, the sweep
        // angle and the changes of height and radius.
        m_out.push_back(Make(labels, {c.x, c.y, c.z, n.x, n.y, n.z, t.GetSweepAngle(), t.GetHeightChange(),
                                      t.GetRadiusChange()}));
    }
    void Visit(const Ardeval::qnvTwoPointHelixToolTrace& t) override
    {
        Position(t.GetStartFrame());
        std::vector<std::string> labels{"ARCCC"};
        if (m_rapid)
            labels.push_back("RAPID");
        labels = Join(labels, {"X", "Y", "Z", "CX", "CY", "CZ", "TX", "TY", "TZ", "NX", "NY", "NZ", "ROLL", ";"});
        const Frame e = t.GetEndFrame();
        const Point c = t.GetCenter(), n = t.GetNormal(), a = Axis(e.orientation);
        // Here the centre stands between the position and the axis, and the normal before the
        // roll, so the seven values of FrameValues cannot be used as a block.
        m_out.push_back(Make(labels, {e.position.x, e.position.y, e.position.z, c.x, c.y, c.z, a.x, a.y, a.z, n.x,
                                      n.y, n.z, Q::GetAngleAroundZ(e.orientation)}));
    }
    void Visit(const Ardeval::qnvThreadToolTrace& t) override
    {
        Position(t.GetStartFrame());
        std::vector<std::string> labels{"THREAD"};
        if (m_rapid)
            labels.push_back("RAPID");
        labels = Join(Join(labels, kFrameLabels), {"THREADPITCH", "THREADOFFSET", ";"});
        m_out.push_back(Make(labels, With(FrameValues(t.GetEndFrame()), {t.GetPitch(), t.GetOffset()})));
    }
    void Visit(const Ardeval::qnvRevolvedLinearToolTrace& t) override { Linear(t.GetStartFrame(), t.GetEndFrame()); }
    void Visit(const Ardeval::qnvGeneralLinearToolTrace& t) override { Linear(t.GetStartFrame(), t.GetEndFrame()); }
    // The engine's own cuts should not produce a trace outside the kinds above; one that does
    // would otherwise be missing without notice.
    void Visit(const Ardeval::qnvToolTrace&) override { ADD_FAILURE() << "unexpected trace kind"; }

private:
    static std::vector<double> With(std::vector<double> a, const std::vector<double>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    bool Differs(const Frame& start) const
    {
        const float dx = start.position.x - m_last.position.x, dy = start.position.y - m_last.position.y,
                    dz = start.position.z - m_last.position.z;
        // Positions up to 0.000001 apart count as the same, orientations must be equal. The
        // comparison is negated on purpose: before the first move the last position is -3e38, its
        // squared distance overflows to infinity, and infinity or NaN then counts as different.
        return !(dx * dx + dy * dy + dz * dz <= 1e-12f) || !(start.orientation == m_last.orientation);
    }
    void Position(const Frame& start)
    {
        if (Differs(start))
            m_out.push_back(Make(Join(Join({"MOVE"}, kFrameLabels), {";"}), FrameValues(start)));
    }
    void Linear(const Frame& start, const Frame& end)
    {
        Position(start);
        m_out.push_back(Make(Join(Join({m_rapid ? "RAPID" : "CUT"}, kFrameLabels), {";"}), FrameValues(end)));
    }
    std::vector<ExpectedLine>& m_out;
    const Frame m_last;
    const bool m_rapid;
};

void ExpectLinesMatch(const std::vector<std::string>& file, const Ardeval::qnvSimulationList& list)
{
    std::vector<ExpectedLine> expected;
    // Stands for "no move yet", so the first move gets its MOVE line wherever it starts.
    Frame last(Point(-3e38f, -3e38f, -3e38f), Q(1, 0, 0, 0));
    const std::int32_t count = list.moveList.GetMoveCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        const Ardeval::qnvToolMove& move = list.moveList.GetMoveUnsafe(i);
        std::ostringstream comment;
        // Has to match the precision of the log, since comments are compared as text and a longer
        // id would be rounded differently.
        comment.precision(8);
        comment << "# " << move.GetParameters().sequenceNumber << ", id: " << move.GetParameters().moveId << ":";
        expected.push_back(Make({comment.str()}, {}));
        Rebuilder rebuild(expected, last, move.GetParameters().rapid);
        move.GetTrace()->Accept(rebuild);
        // After the rebuilding, not before: the rebuilder needs the end of the previous move.
        last = move.GetTrace()->GetEndFrame();
    }
    // The move lines of the file from the first move comment on; the block
    // of a tool set between moves is left out.
    std::vector<std::string> moves;
    bool started = false;
    for (const std::string& line : file)
    {
        // Stock, tool definition and earlier remarks come before the comment of move 0 and are
        // left out. Once found, the flag stays set.
        started = started || StartsWith(line, "# 0, id: ");
        if (!started)
            continue;
        // The space at the end of each word matters: without it "CUT" would also take in the
        // CUTTING heading of a tool set later. "# SetTool" begins like a move comment and is
        // excluded by name.
        for (const char* start : {"# ", "MOVE ", "CUT ", "RAPID ", "ARCCC ", "ARCCUT ", "THREAD "})
            if (StartsWith(line, start) && !StartsWith(line, "# SetTool "))
            {
                moves.push_back(line);
                break;
            }
    }
    const std::vector<std::string>& lines = moves;
    std::size_t at = 0;
    // Both lists are walked with one position, so a missing or extra line is reported here, before
    // the lines below it are compared out of step.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k, ++at)
    {
        const ExpectedLine& e = expected[k];
        if (e.values.empty())
        {
            EXPECT_EQ(lines[at], e.labels[0]);
            continue;
        }
        const ExpectedLine got = Parse(lines[at]);
        ASSERT_EQ(got.labels, e.labels) << lines[at];
        ASSERT_EQ(got.values.size(), e.values.size()) << lines[at];
        // At a value of 16 this allows 0.0000026, more than the 0.0000005 that rounding to 8
        // digits can take away.
        for (std::size_t v = 0; v < e.values.size(); ++v)
            EXPECT_NEAR(got.values[v], e.values[v], 1e-6 + 1e-7 * std::fabs(e.values[v]))
                << lines[at] << " value " << v;
    }
}

TEST_F(NcLogger, EveryMoveMatchesTheSimulationList)
{
    for (const bool cylinder : {false, true})
    {
        SCOPED_TRACE(cylinder ? "cylinder stock" : "box stock");
        // Neither stock nor tool from the fixture, since both variants place their own below.
        MakeLoggingEngine("", false, false);
        if (!cylinder)
            PlaceStock(3);
        else
        {
            engine->ForceDataModel(3);
            engine->SetPrecision(0.25f);
            engine->SetStockCylinder(10, 10, Point(10, 10, 0), Point(0, 0, 1), enginetest::kNone,
                                     enginetest::kNoneMax);
        }
        engine->SetTool(motiontest::BallMill(), 7);
        // The engine's exceptions carry wide text; they are caught so that the failure shows the
        // message in readable form.
        try {
        // A zigzag pocket of 1,000 moves, every tenth one starting elsewhere.
        Frame at = At(4, 4, 8);
        for (int i = 0; i < 1000; ++i)
        {
            // x jumps between 4 and 16 while y climbs to about 16 and z sinks from 8 to about 7.
            const float x = 4 + 12 * float(i % 2), y = 4 + 0.012f * float(i);
            const Frame to = At(x, y, 8 - 0.001f * float(i));
            // For i = 9 the cut starts at (16, 3.608, 8.5) although the last one ended at (4,
            // 4.096, 7.992), so a MOVE line is due. In the other moves of the loop after the
            // first, the start is the last end and none is.
            const Frame from = i % 10 == 9 ? At(x, y - 0.5f, 8.5f) : at;
            engine->Cut(from, to);
            at = to;
        }
        // A quarter circle of radius 6. The sweep after it starts where this one ends, so it needs
        // no MOVE line, and both arc forms of the log are covered.
        engine->CircularCut(At(16, 10, 7), At(10, 16, 7), Point(10, 10, 7), Point(0, 0, 1));
        engine->CircularSweepCut(At(10, 16, 7), 90, Point(10, 10, 7), Point(0, 0, 1), -0.5f, 0.25f);
        engine->ThreadCut(At(10, 10, 9), At(10, 10, 6), 1.5f, 0.25f, false);
        // A tool change in the middle puts a definition block between two moves, which the
        // comparison has to step over.
        engine->SetTool(motiontest::BallMill(), 8);
        engine->ThreadCut(At(10, 10, 9), At(10, 10, 7));
        } catch (const misc::qnException& e) { FAIL() << Narrow(e.GetMessage()); }
        const std::vector<std::string> file = Log();
        EXPECT_EQ(CountStarting(file, cylinder ? "STOCKCYLINDER 10 10 10 10 0 0 0 1  ;" : "STOCK 0 0 0 20 20 10 ;"), 1);
        // The engine's own move list is the reference, so the file is measured against what was
        // simulated and not against the calls made here.
        ExpectLinesMatch(file, List());
    }
}
} // namespace nc_logger_test
