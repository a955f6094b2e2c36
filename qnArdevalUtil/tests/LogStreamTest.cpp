/*
 * Checks the log streams by their exact output: the pieces that reach the debug sink, the text in
 * a string stream, or the raw bytes of a file. For the debug stream, DebugPieces installs a
 * callback for a scope and collects what each flush sends, so piece boundaries can be compared as
 * well as text. The file test reads the log back in binary while the stream is still open and
 * again after it has closed.
 */
#include <qnArdevalUtil/qnvLogFileStream.h>
#include <qnArdevalUtil/qnvLogStream.h>

#include <platform/DebugSink.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace log_stream_test
{
using ArdevalUtil::GetDefaultOutputStream;
using ArdevalUtil::GetSourceFileName;
using ArdevalUtil::LogStreamHandle;
using ArdevalUtil::WriteLogLine;

namespace
{
// The callback holds this object's address, so the destructor replaces it with an empty one. An
// earlier capture is not brought back, so the tests keep one alive at a time.
class DebugPieces
{
public:
    DebugPieces()
    {
        platform::SetDebugCapture([this](const std::string& piece) {
            // Pieces may arrive from several writer threads at once.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pieces.push_back(piece);
        });
    }
    ~DebugPieces() { platform::SetDebugCapture(platform::DebugCapture()); }
    std::vector<std::string> Pieces() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pieces;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_pieces;
};

std::string TempFile(const std::string& name)
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp.
    const std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    // The process id keeps test runs at the same time apart.
    return folder + "/qnvLogStream_" + std::to_string(::getpid()) + "_" + name;
}

std::string ReadAll(const std::string& path)
{
    // Binary, so that CR LF reaches the comparison unchanged. A file that cannot be opened reads
    // as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST(DefaultOutputStream, SendsEachFlushedPieceOfAtMost256Characters)
{
    LogStreamHandle stream = GetDefaultOutputStream();
    EXPECT_EQ(stream, GetDefaultOutputStream());
    {
        DebugPieces capture;
        WriteLogLine(stream, L"");
        EXPECT_EQ(std::vector<std::string>{"\n"}, capture.Pieces());
    }
    {
        DebugPieces capture;
        WriteLogLine(stream, std::wstring(300, L'x').c_str());
        const std::vector<std::string> pieces = capture.Pieces();
        // 300 characters and the line end make 301: a full piece of 256, then 44 and the line end.
        ASSERT_EQ(2u, pieces.size());
        EXPECT_EQ(std::string(256, 'x'), pieces[0]);
        EXPECT_EQ(std::string(44, 'x') + "\n", pieces[1]);
    }
    {
        DebugPieces capture;
        WriteLogLine(stream, "narrow text");
        EXPECT_EQ(std::vector<std::string>{"narrow text\n"}, capture.Pieces());
    }
}

TEST(DefaultOutputStream, LinesOfConcurrentWritersStayWhole)
{
    DebugPieces capture;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
    {
        writers.emplace_back([t] {
            LogStreamHandle stream = GetDefaultOutputStream();
            const std::wstring line(40, static_cast<wchar_t>(L'a' + t));
            for (int i = 0; i < 300; ++i)
                WriteLogLine(stream, line.c_str());
        });
    }
    for (std::thread& w : writers)
        w.join();
    const std::vector<std::string> pieces = capture.Pieces();
    // 4 writers of 300 lines each; a split or merged line would change this count or the length of
    // 40 + 1 below.
    ASSERT_EQ(1200u, pieces.size());
    for (const std::string& piece : pieces)
    {
        ASSERT_EQ(41u, piece.size());
        // The first letter stands for the whole line, so letters of two writers in one piece fail.
        EXPECT_EQ(std::string(40, piece[0]) + "\n", piece);
    }
}

TEST(WriteLogLine, WritesToTheGivenStreamAndFlushes)
{
    std::wostringstream text;
    LogStreamHandle handle = &text;
    WriteLogLine(handle, L"one") << L"tail";
    WriteLogLine(handle, "two");
    // The call returns the stream, and "tail" goes in without a line end, so "two" follows on the
    // same line.
    EXPECT_EQ(L"one\ntailtwo\n", text.str());
}

TEST(GetSourceFileName, KeepsThePartAfterTheLastSeparator)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"C:\\work\\qnArdevalCore\\src\\qnvEngine.cpp", "qnvEngine.cpp"},
        {"qnvEngine.cpp", "qnvEngine.cpp"},
        {"C:\\work\\src\\", ""},
        {"/work/main/qnArdevalCore/src/qnvEngine.cpp", "qnvEngine.cpp"},
        {"mixed/dir\\file.h", "file.h"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, GetSourceFileName(c.path)) << c.path;
    // Null gives an empty name, as does a path ending in a separator.
    EXPECT_EQ("", GetSourceFileName(nullptr));
}

TEST(WriteUtilDebugLine, ComposesTheUtilityPrefix)
{
    DebugPieces capture;
    ArdevalUtil::WriteUtilDebugLine("C:\\src\\qnvMeshFixer.cpp", 17, L"edges: ", L"5");
    EXPECT_EQ(std::vector<std::string>{"QNVUtil: qnvMeshFixer.cpp (17):\t edges: 5\n"}, capture.Pieces());
}

TEST(LogFileStream, WritesUtf8WithCrLfAndNeverReusesAFile)
{
    const std::string path = TempFile("log.txt");
    // A leftover file of this name would make CreateNew fail.
    std::filesystem::remove(path);
    {
        ArdevalUtil::qnvLogFileStream stream;
        ASSERT_EQ(0, stream.CreateNew(path));
        stream << L"first \u00e4\u20ac" << L'\n' << 1.5 << L'\n';
        stream.flush();
        // U+00E4 takes two bytes and U+20AC three; each line end becomes CR LF.
        EXPECT_EQ("first \xc3\xa4\xe2\x82\xac\r\n1.5\r\n", ReadAll(path));
        stream << L"after" << std::endl;
        EXPECT_TRUE(stream.good());
    }
    EXPECT_EQ("first \xc3\xa4\xe2\x82\xac\r\n1.5\r\nafter\r\n", ReadAll(path));

    ArdevalUtil::qnvLogFileStream again;
    // An existing file is refused and the stream stays closed, but the same object may try again.
    EXPECT_EQ(EEXIST, again.CreateNew(path));
    EXPECT_FALSE(again.IsOpen());
    EXPECT_EQ(ENOENT, again.CreateNew(TempFile("missing-folder/log.txt")));
    std::filesystem::remove(path);
}
} // namespace log_stream_test
