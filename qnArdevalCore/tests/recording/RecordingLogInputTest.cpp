// A log as outside input: logs of older versions with and without the
// snapshot at their head, the snapshot skipped on request, and records
// whose counts are false. A false count ends the replay with the library's
// error and never in an allocation of the count's size.
#include "RecordingTestSupport.h"
#include "ScopedSettingSupport.h"
#include "StockElementsTestSupport.h"
#include "TargetMeshTestSupport.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <qnArdevalUtil/qnMove.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace recording_log_input_test
{
using Ardeval::qnvEngine;
using enginecuttest::At;
using recordingtest::FileBytes;
using recordingtest::FlushedRecording;
using recordingtest::ThrownText;
using settingstest::ScopedSetting;
using Bytes = std::vector<std::uint8_t>;
using P3 = cadcam::qnTPoint3d<float>;
namespace fs = std::filesystem;

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

template <typename T> void PutAt(Bytes& bytes, std::size_t offset, T value)
{
    ASSERT_LE(offset + sizeof value, bytes.size());
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

template <typename T> T GetAt(const Bytes& bytes, std::size_t offset)
{
    T value{};
    if (offset + sizeof value <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

std::size_t Find(const Bytes& bytes, const Bytes& pattern, std::size_t from = 0)
{
    for (std::size_t at = from; at + pattern.size() <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, pattern.data(), pattern.size()) == 0)
            return at;
    return std::string::npos;
}

class RecordingLogInput : public enginecuttest::CutEngineTest
{
protected:
    // The head of a flushed log of the engine as it stands (header, snapshot,
    // system information), and the records that the call writes after it.
    struct Log
    {
        Bytes head;
        Bytes records;
        std::string thrown;
    };
    Log RecordCall(const std::function<void()>& call)
    {
        Log log;
        FlushedRecording recording(*engine, "log_input");
        log.thrown = ThrownText(call);
        log.records = recording.Records();
        engine->StopRecord();
        const Bytes all = FileBytes(recording.Path());
        // The stop record's opcode (12) follows the call's records.
        log.head.assign(all.begin(), all.end() - static_cast<std::ptrdiff_t>(log.records.size() + 4));
        return log;
    }
    std::string Written(const Bytes& bytes)
    {
        const std::string path = recordingtest::TempLogPath("log_input_file");
        WriteFile(path, bytes);
        m_paths.push_back(path);
        return path;
    }
    void TearDown() override
    {
        for (const std::string& path : m_paths)
            std::remove(path.c_str());
        enginecuttest::CutEngineTest::TearDown();
    }

private:
    std::vector<std::string> m_paths;
};

// Version 650 has no snapshot: its first record follows the header. From
// 677 on the snapshot follows it; with VlbDisableLoad it is read past
// (into an engine of its own that keeps no log) and the replaying engine
// keeps its state; without, the engine takes the logged stock.
TEST_F(RecordingLogInput, OlderLogsAndASkippedSnapshotReplayTheirFirstRecord)
{
    MakeEngine();
    engine->Cut(At(2, 2, 9), At(12, 2, 9));
    const std::vector<stockelements::Element> atStart = stockelements::Elements(*engine);
    const Log log = RecordCall([&] { engine->Cut(At(2, 6, 9), At(12, 6, 9)); });
    ASSERT_EQ("", log.thrown);
    ASSERT_EQ(84u, log.records.size());
    const std::vector<stockelements::Element> logged = stockelements::Elements(*engine);

    // The head at 700: the snapshot's version range, older than the writer's.
    Bytes at700 = log.head;
    PutAt<std::int32_t>(at700, 4, 700);
    at700.insert(at700.end(), log.records.begin(), log.records.end());
    // The same record alone after a 650 header.
    Bytes at650(log.head.begin(), log.head.begin() + 10);
    PutAt<std::int32_t>(at650, 4, 650);
    at650.insert(at650.end(), log.records.begin(), log.records.end());
    const std::string path700 = Written(at700), path650 = Written(at650);

    struct Case
    {
        const char* name;
        std::string path;
        bool disableLoad;
        bool loads;
        const char* firstStep;
    };
    const Case cases[] = {
        {"650", path650, false, false, "1: Cut: from "},
        {"700, loaded", path700, false, true, "1: LogSystemInformationString()"},
        {"700, VlbDisableLoad", path700, true, false, "1: LogSystemInformationString()"},
    };
    const fs::path folder = fs::path(recordingtest::TempLogPath("log_input_folder"));
    fs::create_directories(folder);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The replaying engine's own stock, another than the logged one.
        MakeEngine();
        Ardeval::qnvWorkpiece* own = engine->GetWorkpiece();
        const std::vector<stockelements::Element> fresh = stockelements::Elements(*engine);
        ASSERT_FALSE(fresh == logged);
        std::size_t filesBefore = 0, filesAfter = 0;
        {
            ScopedSetting<bool> disable(&Ardeval::qnvEngineDebug::m_VlbDisableLoad, c.disableLoad);
            ScopedSetting<misc::qnstring> location(&Ardeval::qnvEngineDebug::m_LogFilesLocation,
                                                   misc::qnstring(folder.string() + "/"));
            ScopedSetting<bool> vlb(&Ardeval::qnvEngineDebug::m_VlbLogEnabled, true);
            ScopedSetting<bool> nc(&Ardeval::qnvEngineDebug::m_NCLogEnabled, true);
            filesBefore = std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
            engine->OpenRecord(misc::qnstring(c.path));
            filesAfter = std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
        }
        EXPECT_EQ(filesBefore, filesAfter) << "opening the log left a log of its own";
        ASSERT_TRUE(engine->IsRecordOpen());
        if (c.loads)
            EXPECT_TRUE(atStart == stockelements::Elements(*engine)) << "the snapshot's stock";
        else
        {
            EXPECT_EQ(own, engine->GetWorkpiece()) << "the engine's own stock stays";
            EXPECT_TRUE(fresh == stockelements::Elements(*engine));
        }
        const std::string first = engine->NextStep().ToStdString();
        EXPECT_EQ(0u, first.find(c.firstStep)) << first;
        std::vector<std::string> rest;
        for (misc::qnstring t = engine->NextStep(); !t.empty(); t = engine->NextStep())
            rest.push_back(t.ToStdString());
        EXPECT_FALSE(engine->IsRecordOpen());
        if (c.loads)
        {
            ASSERT_EQ(1u, rest.size());
            EXPECT_EQ(0u, rest[0].find("2: Cut: from ")) << rest[0];
            EXPECT_TRUE(logged == stockelements::Elements(*engine)) << "the logged stock with the logged cut";
        }
        else
        {
            EXPECT_EQ(c.disableLoad ? 1u : 0u, rest.size());
            EXPECT_FALSE(fresh == stockelements::Elements(*engine)) << "the cut is replayed on the engine's stock";
        }
    }
    fs::remove_all(folder);
}

// Counts read from a log are outside input: each false one below ends the
// replay with the library's error from NextStep, the log closed after it,
// and none is taken as the size of an allocation.
TEST_F(RecordingLogInput, FalseCountsEndTheReplayWithTheLibrarysError)
{
    MakeEngine();
    struct Case
    {
        const char* name;
        Log log;
        std::function<void(Bytes&)> falsify;
        // The start of the error's message: the short read of the count's elements.
        std::string expected = "Unexpected end of ";
    };
    std::vector<Case> cases;

    // The system-information record: opcode, the wide string's 8-byte count, its units.
    {
        Log log = RecordCall([] {});
        Bytes info;
        recordingtest::Put<std::int32_t>(info, 241);
        recordingtest::Put<std::uint64_t>(info, 3);
        for (char16_t unit : {u'a', u'b', u'c'})
            recordingtest::Put<char16_t>(info, unit);
        log.records = info;
        cases.push_back({"wide-string count of 2^62", log, [](Bytes& r) {
                             ASSERT_EQ(3u, GetAt<std::uint64_t>(r, 4));
                             PutAt<std::uint64_t>(r, 4, std::uint64_t(1) << 62);
                         }});
    }
    // A mesh by id: opcode, id, units, then the point count.
    {
        const targetmeshtest::MeshF box =
            targetmeshtest::MakeBox(targetmeshtest::P3d(1, 1, 1), targetmeshtest::P3d(4, 5, 6), 2);
        const misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh(new cadcam::qnTMesh<float>(box));
        const std::uint64_t points = box.GetPoints().size();
        Log log = RecordCall([&] { engine->BooleanUnify(mesh); });
        cases.push_back({"mesh point count of 2^40", log, [points](Bytes& r) {
                             ASSERT_EQ(10, GetAt<std::int32_t>(r, 0));
                             ASSERT_EQ(points, GetAt<std::uint64_t>(r, 16));
                             PutAt<std::uint64_t>(r, 16, std::uint64_t(1) << 40);
                         }});
    }
    // An archive's vector: the count just before its first element.
    {
        const std::vector<float> offsets = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f};
        Log log = RecordCall([&] { engine->GetIntersectionPlanesStock(P3(0, 0, 1), offsets); });
        cases.push_back({"archive vector count of 2^31 - 1", log, [](Bytes& r) {
                             Bytes first;
                             recordingtest::Put<float>(first, 1.5f);
                             const std::size_t elements = Find(r, first);
                             ASSERT_NE(std::string::npos, elements);
                             std::size_t count = std::string::npos;
                             for (std::size_t at = elements >= 4 ? elements - 4 : 0; at + 16 >= elements && at > 4; --at)
                                 if (GetAt<std::uint32_t>(r, at) == 5u)
                                 {
                                     count = at;
                                     break;
                                 }
                             ASSERT_NE(std::string::npos, count) << "no count before the elements";
                             PutAt<std::uint32_t>(r, count, 0x7FFFFFFFu);
                         }});
    }
    // A move through its polymorphic pointer: the archive names its class.
    {
        const ArdevalUtil::qnLinearMove move(At(1, 1, 12), At(9, 9, 12));
        Log log = RecordCall([&] { engine->FindToolCollisionTime(move, 0.5f); });
        cases.push_back({"unknown class name in an archive", log, [](Bytes& r) {
                             // Its name in UTF-16 units.
                             Bytes name;
                             for (const char c : std::string("LinearMove"))
                                 recordingtest::Put<char16_t>(name, char16_t(c));
                             const std::size_t at = Find(r, name);
                             ASSERT_NE(std::string::npos, at) << "no class name in the record";
                             r[at] = 'X';
                         },
                         "Corrupt VLB log: unregistered class (opcode 262, content position "});
    }

    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.log.records.empty());
        // Unchanged, the record replays.
        {
            Bytes whole = c.log.head;
            whole.insert(whole.end(), c.log.records.begin(), c.log.records.end());
            qnvEngine replay;
            replay.OpenRecord(misc::qnstring(Written(whole)));
            replay.NextStep();
            EXPECT_EQ(c.log.thrown, ThrownText([&] { replay.NextStep(); }));
        }
        Bytes records = c.log.records;
        c.falsify(records);
        if (HasFatalFailure())
            return;
        Bytes bytes = c.log.head;
        bytes.insert(bytes.end(), records.begin(), records.end());
        qnvEngine replay;
        replay.OpenRecord(misc::qnstring(Written(bytes)));
        EXPECT_EQ("1: LogSystemInformationString()", replay.NextStep().ToStdString());
        std::string error;
        try
        {
            replay.NextStep();
            ADD_FAILURE() << "the false count was taken";
        }
        catch (const misc::qnException& e)
        {
            error = misc::qnstring(e.GetFullMessage()).ToStdString();
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << "not the library's error: " << e.what();
        }
        EXPECT_FALSE(replay.IsRecordOpen());
        EXPECT_EQ(0u, error.find(c.expected)) << error;
    }
}
} // namespace recording_log_input_test
