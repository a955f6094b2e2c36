/*
 * Follows log lines from the logging macros to where they end up: the stream of the current
 * thread's global data, or a log file once the settings ask for one. Tests that need settings
 * write the ini file first and then register a handler, which makes the settings object read it.
 * The last two tests use the log folder for engine recordings, first as plain files and then with
 * a real engine whose record is replayed.
 */
#include "DiagnosticsTestSupport.h"
#include "EngineToolTestSupport.h"
#include "SettingsTestSupport.h"

#include <qnArdevalCore/engine/qnArdevalGlobalData.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngine.h>

#include <boost/filesystem/exception.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace engine_log_test
{
using Ardeval::qnvEngineDebug;
using diagtest::Pattern;
using settingstest::CountingHandler;
using settingstest::DebugCapture;
using settingstest::SettingsTest;

namespace
{
std::string Narrow(const std::wstring& text) { return misc::WideToAnsi(text); }

// Returns the lines that end in "\r\n", without that ending. Text after the last line end is left
// out, so a half-written line is not counted.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}
} // namespace

TEST_F(SettingsTest, LineWithoutLogFileGoesToTheThreadStreamWithPrefix)
{
    DebugCapture capture;
    // Holds the number of the line that logs, which must stay directly below: anything put between
    // the two makes the expected number wrong.
    const int line = __LINE__ + 1;
    QNV_LOG_LINE(L"hello " << 42 << L" " << 1.0 / 3.0);
    // Eight significant digits are printed, where a stream's default of six would give 0.333333.
    EXPECT_EQ("VELMOR: EngineLogTest.cpp (" + std::to_string(line) + "):\t hello 42 0.33333333\n", capture.Text());

    // A thread with an engine context of its own writes to that context's stream.
    std::wostringstream own;
    // Declared after the stream it points to, so it is destroyed first. The worker makes it
    // current for itself only and takes it back before it ends.
    Ardeval::qnArdevalGlobalData data;
    data.SetLogStream(&own);
    std::thread worker([&] {
        Ardeval::qnArdevalGlobalData::SetCurrent(&data);
        Ardeval::LogLine(std::wstring(L"composed elsewhere"));
        Ardeval::qnArdevalGlobalData::SetCurrent(nullptr);
    });
    worker.join();
    EXPECT_EQ(L"composed elsewhere\n", own.str());
    // The worker's SetCurrent must not have touched this thread, which still has the default data.
    EXPECT_EQ(&Ardeval::qnArdevalGlobalData::GetDefault(), Ardeval::qnArdevalGlobalData::GetCurrent());
}

TEST_F(SettingsTest, DebugLinesNeedShowDebugMessages)
{
    DebugCapture capture;
    QNV_DEBUG_LINE(L"hidden");
    EXPECT_EQ("", capture.Text());
    WriteIni("[DebugEngine]\nShowDebugMessages=1\n");
    CountingHandler handler;
    Register(&handler);
    capture.Clear();
    QNV_DEBUG_LINE(L"shown");
    EXPECT_NE(std::string::npos, capture.Text().find("):\t shown\n"));
}

TEST_F(SettingsTest, LogFileHoldsTimedLinesNamedByFolderProcessAndThread)
{
    const std::string folder = m_folder.File("Log Folder/MixedCase");
    // The folder must exist beforehand, as opening a log file does not create it. Its name has a
    // blank and capitals to show that both are kept.
    std::filesystem::create_directories(folder);
    WriteIni("[DebugEngine]\nLogToFile=1\nLogFilesLocation=" + folder + "\n");
    CountingHandler handler;
    Register(&handler);
    ASSERT_TRUE(Settings()->HasLogStream());
    const std::string name = Narrow(Settings()->GetLogFileName());
    // The folder goes through Literal so that a dot in it matches only a dot. The leading number
    // may be negative, and the process id is the part known exactly.
    const Pattern pattern(Pattern::Literal(folder) + "/ArdevalLog_-?[0-9]+_" + std::to_string(::getpid()) +
                          "_[0-9]+_0\\.txt");
    EXPECT_TRUE(pattern.Matches(name)) << name;

    // The logging line must follow directly here too; its number becomes part of the pattern for
    // the first line.
    const int line = __LINE__ + 1;
    QNV_LOG_LINE(L"first line");
    QNV_LOG_LINE(L"second line, not ASCII: \u00fc\u20ac");
    const std::vector<std::string> lines = Lines(settingstest::ReadFile(name));
    ASSERT_EQ(2u, lines.size());
    const Pattern timed(R"( {4}[0-9]\.[0-9]{2} s - VELMOR: EngineLogTest\.cpp \()" + std::to_string(line) +
                        R"(\):\t first line)");
    EXPECT_TRUE(timed.Matches(lines[0])) << lines[0];
    // The time fills eight columns, right-aligned: four blanks and "0.00" make eight, and the unit
    // starts at index 8.
    EXPECT_EQ(" s - ", lines[0].substr(8, 5));
    EXPECT_LT(std::stod(lines[0].substr(0, 8)), 1.0);
    // The file is UTF-8: U+00FC becomes the bytes C3 BC and U+20AC becomes E2 82 AC.
    EXPECT_NE(std::string::npos, lines[1].find("second line, not ASCII: \xc3\xbc\xe2\x82\xac"));

    // Switching it off closes the file; lines go to the thread's stream again.
    WriteIni("[DebugEngine]\nLogToFile=0\nLogFilesLocation=" + folder + "\n");
    qnvEngineDebug::ReloadInstance();
    EXPECT_FALSE(Settings()->HasLogStream());
    DebugCapture capture;
    QNV_LOG_LINE(L"after");
    EXPECT_NE(std::string::npos, capture.Text().find("):\t after\n"));
    // Still two lines, so "after" went to the stream alone.
    EXPECT_EQ(2u, Lines(settingstest::ReadFile(name)).size());
}

TEST_F(SettingsTest, LogFilesOpenedInTheSameFolderGetDifferentNames)
{
    WriteIni("[DebugEngine]\nLogToFile=1\nLogFilesLocation=" + m_folder.Path() + "\n");
    CountingHandler handler;
    Register(&handler);
    const misc::qnstring first = Settings()->GetLogFileName();
    // The process, the thread and the folder are the same for both files, so another part of the
    // name has to differ.
    qnvEngineDebug::RecreateInstance(misc::qnstring(m_iniPath));
    const misc::qnstring second = Settings()->GetLogFileName();
    EXPECT_FALSE(second.empty());
    EXPECT_NE(first, second);
}

TEST_F(SettingsTest, UnwritableLogFolderRedirectsToTheThreadStream)
{
    const std::string folder = m_folder.File("does/not/exist");
    WriteIni("[DebugEngine]\nLogToFile=1\nLogFilesLocation=" + folder + "\n");
    // Must exist before Register, since the message is logged while the settings are being read.
    DebugCapture capture;
    CountingHandler handler;
    Register(&handler);
    // The failure also turns the value off in the settings object, although the ini file says 1.
    EXPECT_FALSE(Settings()->m_LogToFile.value);
    EXPECT_FALSE(Settings()->HasLogStream());
    // A dot does not match a line feed and the whole text has to match, so this message must be
    // the first and only complete line captured.
    const Pattern message(".*\\):\t Could not open log file " + folder +
                          "/ArdevalLog_[-_0-9]+\\.txt! Logging redirected to debugview\\.exe!\n.*");
    EXPECT_TRUE(message.Matches(capture.Text())) << capture.Text();
}

TEST_F(SettingsTest, LinesOfManyThreadsNeverInterleaveInTheLogFile)
{
    WriteIni("[DebugEngine]\nLogToFile=1\nLogFilesLocation=" + m_folder.Path() + "\n");
    CountingHandler handler;
    Register(&handler);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
    {
        writers.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                QNV_LOG_LINE(L"thread " << t << L" line " << i << L" " << std::wstring(50, L'a' + t));
        });
    }
    for (std::thread& w : writers)
        w.join();
    const std::vector<std::string> lines = Lines(settingstest::ReadFile(Narrow(Settings()->GetLogFileName())));
    ASSERT_EQ(800u, lines.size());
    // The back reference asks for the same letter 50 times, so a piece of another thread's line
    // inside this one would not match.
    const Pattern form(
        R"( *[0-9]+\.[0-9]{2} s - VELMOR: EngineLogTest\.cpp \([0-9]+\):\t thread ([0-3]) line [0-9]+ ([a-d])\2{49})");
    for (const std::string& l : lines)
    {
        std::vector<std::string> m;
        ASSERT_TRUE(form.Matches(l, &m)) << l;
        // Ties the letter to the thread number: thread 2 writes 50 times "c". A line joined from
        // two threads would fail here even if its form were right.
        EXPECT_EQ(static_cast<char>('a' + std::stoi(m[1])), m[2][0]);
    }
}

TEST_F(SettingsTest, RecordingsOfTheLogFolderAreJoinedWithASeparator)
{
    WriteIni("[DebugEngine]\nLogFilesLocation=" + m_folder.Path() + "\n");
    CountingHandler handler;
    Register(&handler);
    EXPECT_EQ(misc::qnstring(m_folder.Path() + "/run1.vlb"), Ardeval::GetRecordPathInLogFolder(L"run1"));

    settingstest::WriteFile(m_folder.File("run1.vlb"), "record");
    Ardeval::RenameRecordInLogFolder(L"run1", L"run2");
    EXPECT_EQ("record", settingstest::ReadFile(m_folder.File("run2.vlb")));
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("run1.vlb")));
    // run1.vlb has been renamed by now, so there is nothing to rename and the file system error
    // reaches the caller.
    EXPECT_THROW(Ardeval::RenameRecordInLogFolder(L"run1", L"run3"), boost::filesystem::filesystem_error);
}

TEST_F(SettingsTest, RecordingInTheLogFolderStartsFromAResetEngineAndReplays)
{
    WriteIni("[DebugEngine]\nLogFilesLocation=" + m_folder.Path() + "\n");
    using Point = cadcam::qnTPoint3d<float>;
    // Used before and after the start of the recording, so the engine gets the same 10 x 10 x 5
    // stock both times.
    const auto setStock = [](Ardeval::qnvEngine& engine) {
        engine.SetPrecision(0.5f);
        engine.ForceDataModel(3);
        engine.SetStockCube(Point(0, 0, 0), Point(10, 10, 5), Point(0, 0, 0), Point(0, 0, 0));
    };
    const MATH::Quaternion<float> up(1, 0, 0, 0);
    float recordedVolume = 0.0f;
    {
        Ardeval::qnvEngine engine;
        setStock(engine);
        ASSERT_TRUE(engine.HasStock());
        Ardeval::StartRecordInLogFolder(engine, L"run1");
        // Starting the record has dropped the stock. It must be set again while recording, or the
        // replay would have nothing to cut.
        EXPECT_FALSE(engine.HasStock());
        EXPECT_TRUE(engine.IsRecording());
        EXPECT_TRUE(std::filesystem::exists(m_folder.File("run1.vlb")));
        setStock(engine);
        engine.SetTool(enginetooltest::EndMill(), 0);
        // The path runs at y = 5 from x = -6 to x = 16 and so passes both ends of the stock, which
        // lies between 0 and 10.
        engine.Cut(MATH::Frame<float>(Point(-6, 5, 4), up), MATH::Frame<float>(Point(16, 5, 4), up));
        recordedVolume = engine.GetCurrentStockVolume();
        Ardeval::StopRecordInLogFolder(engine);
        EXPECT_FALSE(engine.IsRecording());
    }
    // The full block has 10 * 10 * 5 = 500. Less than that proves the cut took material away,
    // without which the comparison below would show little.
    ASSERT_LT(recordedVolume, 500.0f);

    Ardeval::qnvEngine replay;
    replay.OpenRecord(Ardeval::GetRecordPathInLogFolder(L"run1"));
    int steps = 0;
    // An empty answer marks the end of the record, and by then the record has closed itself.
    while (!replay.NextStep().empty())
        ++steps;
    EXPECT_GE(steps, 4);
    EXPECT_FALSE(replay.IsRecordOpen());
    // Compared without a tolerance: the replay has to repeat the recorded calls with exactly the
    // same values.
    EXPECT_EQ(recordedVolume, replay.GetCurrentStockVolume());
}
} // namespace engine_log_test
