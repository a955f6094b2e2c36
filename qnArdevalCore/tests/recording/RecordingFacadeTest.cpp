// The engine's recording operations as a user meets them: which form of log
// StartRecord writes, the tool state beside the log, the snapshot at the
// log's head, and a settings file that does not parse.
#include "RecordingTestSupport.h"
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <misc/qnMemoryIOStream.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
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
