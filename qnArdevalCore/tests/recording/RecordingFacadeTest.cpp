// The engine's recording operations as a user meets them: which form of log
// StartRecord writes, the tool state beside the log, the snapshot at the
// log's head, and a settings file that does not parse.
#include "RecordingTestSupport.h"
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <misc/qnMemoryIOStream.h>

#include <bzlib.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace recording_facade_test
{
using enginecuttest::At;
using recordingtest::FileBytes;
using settingstest::ScopedSetting;
using Bytes = std::vector<std::uint8_t>;

bool Exists(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0;
}

class RecordingFacade : public enginecuttest::CutEngineTest
{
};

// FlushVlbLog at 0 or more decides the form; below 0 SetRecordFlush does.
TEST_F(RecordingFacade, TheFlushSettingOverridesTheCallersFlag)
{
    MakeEngine();
    using Int = decltype(Ardeval::qnvEngineDebug::GetInstance()->m_FlushVlbLog.value);
    struct Case
    {
        bool callerFlush;
        Int setting;
        const char* head;
    };
    const Case cases[] = {{false, -1, "BZIP2"}, {true, -1, "QNVL"}, {true, 0, "BZIP2"},
                          {false, 1, "QNVL"},  {false, 0, "BZIP2"}, {true, 2, "QNVL"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.callerFlush) + ", FlushVlbLog=" + std::to_string(c.setting));
        ScopedSetting<Int> setting(&Ardeval::qnvEngineDebug::m_FlushVlbLog, c.setting);
        const std::string path = recordingtest::TempLogPath("flush_setting");
        engine->SetRecordFlush(c.callerFlush);
        engine->StartRecord(misc::qnstring(path));
        engine->Cut(At(2, 2, 9), At(8, 2, 9));
        engine->StopRecord();
        const Bytes bytes = FileBytes(path);
        const std::string head(c.head);
        ASSERT_GE(bytes.size(), head.size());
        EXPECT_EQ(head, std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head.size())));
        EXPECT_EQ(1u, recordingtest::BareTraces(recordingtest::ReplayTraces(path)).size());
        std::remove(path.c_str());
    }
}

// With ToolLog the tool state file beside "run1.vlb" is written by the next
// SetTool; without it there is none.
TEST_F(RecordingFacade, TheToolStateBesideTheLogAppearsOnTheNextSetTool)
{
    for (const bool toolLog : {true, false})
    {
        SCOPED_TRACE(toolLog ? "ToolLog" : "no ToolLog");
        MakeEngine();
        ScopedSetting<bool> tools(&Ardeval::qnvEngineDebug::m_ToolLog, toolLog);
        const std::string path = m_folder.File("run1.vlb");
        const std::string toolState = path + ".tl";
        std::remove(toolState.c_str());
        engine->SetRecordFlush(true);
        engine->StartRecord(misc::qnstring(path));
        engine->SetTool(enginetooltest::EndMill(), 3);
        EXPECT_EQ(toolLog, Exists(toolState));
        engine->StopRecord();
        std::remove(path.c_str());
        std::remove(toolState.c_str());
    }
}

// The log's head is the header and then exactly the bytes SaveEngineState
// writes of the engine right after StartRecord returned.
TEST_F(RecordingFacade, TheHeadSnapshotIsTheEnginesStateAsStartRecordLeftIt)
{
    MakeEngine();
    engine->Cut(At(2, 2, 9), At(12, 6, 8.5f));
    recordingtest::FlushedRecording log(*engine, "head_snapshot");
    misc::qnMemoryIOStream state;
    Ardeval::SaveEngineState(*engine, state);
    engine->StopRecord();
    const Bytes bytes = FileBytes(log.Path());
    const std::size_t size = static_cast<std::size_t>(state.GetSize());
    ASSERT_GT(size, 1000u);
    ASSERT_GE(bytes.size(), 10 + size + 4);
    EXPECT_TRUE(std::equal(bytes.begin() + 10, bytes.begin() + 10 + static_cast<std::ptrdiff_t>(size),
                           state.GetBuffer()));
    EXPECT_EQ(241, recordingtest::Int32At(bytes, 10 + size)) << "the system information follows";
}

// The same session recorded plain and compressed: the bzip2 stream after
// the 13-byte head, unpacked by libbz2 itself, is the plain file byte for
// byte but for the system-information text, which tells the free memory of
// its moment; the text has the same length in both.
TEST_F(RecordingFacade, TheCompressedLogUnpacksToThePlainOne)
{
    const std::string plain = recordingtest::TempLogPath("same_plain"), packed = recordingtest::TempLogPath("same_packed");
    for (const bool flush : {true, false})
    {
        // Each on an engine of its own, set up alike.
        MakeEngine();
        engine->Cut(At(2, 2, 9), At(12, 6, 8.5f));
        engine->SetRecordFlush(flush);
        engine->StartRecord(misc::qnstring(flush ? plain : packed));
        engine->Cut(At(2, 8, 9), At(12, 8, 9));
        engine->StopRecord();
    }
    const Bytes content = FileBytes(plain), file = FileBytes(packed);
    ASSERT_GT(file.size(), 13u);
    EXPECT_EQ("BZIP2", std::string(file.begin(), file.begin() + 5));
    std::uint64_t count = 0;
    std::memcpy(&count, file.data() + 5, 8);
    ASSERT_EQ(content.size(), count);
    std::vector<char> unpacked(content.size());
    unsigned int length = static_cast<unsigned int>(unpacked.size());
    std::vector<char> stream(file.begin() + 13, file.end());
    ASSERT_EQ(BZ_OK, BZ2_bzBuffToBuffDecompress(unpacked.data(), &length, stream.data(),
                                                static_cast<unsigned int>(stream.size()), 0, 0));
    ASSERT_EQ(content.size(), length);
    // The content ends with 241 (count, UTF-16 units), the cut's 84 bytes and 12.
    const std::size_t end = content.size() - 84 - 4;
    std::size_t text = 0, units = 0;
    for (std::size_t n = 0; 12 + 2 * n <= end; ++n)
        if (recordingtest::Int32At(content, end - 12 - 2 * n) == 241 &&
            recordingtest::Int32At(content, end - 8 - 2 * n) == std::int32_t(n))
        {
            text = end - 2 * n;
            units = n;
            break;
        }
    ASSERT_GT(units, 0u) << "no system-information record";
    for (std::size_t k = 0; k < content.size(); ++k)
        if (std::uint8_t(unpacked[k]) != content[k])
        {
            EXPECT_TRUE(k >= text && k < text + 2 * units) << "differs at " << k;
            if (k < text || k >= text + 2 * units)
                break;
        }
    std::remove(plain.c_str());
    std::remove(packed.c_str());
}

// A settings file that opens but does not parse throws, and the settings in
// force stay; one that cannot be opened gives false.
TEST_F(RecordingFacade, ASettingsFileThatDoesNotParseKeepsTheOldSettings)
{
    MakeEngine("GroupSize=4\n");
    const Ardeval::qnvEngineDebug* before = Ardeval::qnvEngineDebug::GetInstance();
    ASSERT_EQ(4, before->m_GroupSize.value);
    const std::string bad = m_folder.File("Bad.ini");
    settingstest::WriteFile(bad, "[DebugEngine]\nGroupSize=6\nMaxRefineFactor=oops\n");
    EXPECT_THROW(engine->SetSettingsFile(misc::qnstring(bad)), misc::qnException);
    EXPECT_EQ(before, Ardeval::qnvEngineDebug::GetInstance());
    EXPECT_EQ(4, Ardeval::qnvEngineDebug::GetInstance()->m_GroupSize.value);
    const std::string good = m_folder.File("Good.ini");
    settingstest::WriteFile(good, "[DebugEngine]\nGroupSize=6\n");
    EXPECT_TRUE(engine->SetSettingsFile(misc::qnstring(good)));
    EXPECT_EQ(6, Ardeval::qnvEngineDebug::GetInstance()->m_GroupSize.value);
    EXPECT_FALSE(engine->SetSettingsFile(misc::qnstring(m_folder.File("missing.ini"))));
    EXPECT_EQ(6, Ardeval::qnvEngineDebug::GetInstance()->m_GroupSize.value);
}
} // namespace recording_facade_test
