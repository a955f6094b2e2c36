#pragma once
// Call logs in tests: a flushed recording in a temporary file whose records
// are read back as bytes after the log's head (header, snapshot and the
// system-information record), the replay of a log on a fresh engine, the
// bytes one recorded call writes, the text of a recorded call whose writer
// the library does not have yet, and logs of older versions built byte by
// byte and replayed.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <misc/qnException.h>
#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace recordingtest
{
inline std::string TempLogPath(const std::string& tag)
{
    static std::atomic<int> counter{0};
    return misc::qnFileSystem::GetTempFolder().ToStdString() + "qn_" + tag + "_" + std::to_string(::getpid()) +
           "_" + std::to_string(counter++) + ".vlb";
}

inline std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::int32_t Int32At(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    if (offset + 4 > bytes.size())
        return -1;
    std::int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// "Not available in this engine: qnvBinRecorder::" and the writer's name.
inline std::string NotBuilt(const std::string& writer)
{
    return "Not available in this engine: qnvBinRecorder::" + writer;
}

// The message of the library exception the call throws; empty when none.
template <typename F> std::string ThrownText(F&& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& error)
    {
        return misc::qnstring(error.GetMessage()).ToStdString();
    }
    return std::string();
}

// A flushed recording of the engine into a temporary file, removed at the end.
class FlushedRecording
{
public:
    FlushedRecording(Ardeval::qnvEngine& engine, const std::string& tag) : m_path(TempLogPath(tag))
    {
        engine.SetRecordFlush(true);
        engine.StartRecord(misc::qnstring(m_path));
        m_head = FileBytes(m_path).size();
    }
    ~FlushedRecording()
    {
        std::remove(m_path.c_str());
        std::remove((m_path + ".tl").c_str());
    }
    FlushedRecording(const FlushedRecording&) = delete;
    FlushedRecording& operator=(const FlushedRecording&) = delete;

    const std::string& Path() const { return m_path; }
    // The bytes written after the head.
    std::vector<std::uint8_t> Records() const
    {
        std::vector<std::uint8_t> all = FileBytes(m_path);
        return std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(m_head), all.end());
    }
    // The opcode of the first record after the head, -1 for none.
    std::int32_t FirstOpcode() const { return Int32At(Records(), 0); }

private:
    std::string m_path;
    std::size_t m_head = 0;
};

// Every trace of the log's replay on a fresh engine, up to the empty text.
inline std::vector<std::string> ReplayTraces(const std::string& path)
{
    Ardeval::qnvEngine engine;
    engine.OpenRecord(misc::qnstring(path));
    std::vector<std::string> traces;
    for (;;)
    {
        const misc::qnstring trace = engine.NextStep();
        if (trace.empty())
            break;
        traces.push_back(trace.ToStdString());
    }
    return traces;
}
// The traces without their step prefix "N: " and without the log head's
// system-information record.
inline std::vector<std::string> BareTraces(const std::vector<std::string>& traces)
{
    std::vector<std::string> out;
    for (const std::string& t : traces)
        if (t != "1: LogSystemInformationString()")
            out.push_back(t.substr(t.find(": ") + 2));
    return out;
}

// A log replayed on a fresh engine kept for comparing its state: the traces
// up to the end, or up to the step that failed with its message.
struct ReplayedLog
{
    explicit ReplayedLog(const std::string& path)
    {
        try
        {
            engine.OpenRecord(misc::qnstring(path));
            for (misc::qnstring trace = engine.NextStep(); !trace.empty(); trace = engine.NextStep())
                traces.push_back(trace.ToStdString());
        }
        catch (const misc::qnException& error)
        {
            failure = misc::qnstring(error.GetFullMessage()).ToStdString();
        }
    }
    Ardeval::qnvEngine engine;
    std::vector<std::string> traces;
    std::string failure;
};

// What a call throws while the engine records into a fresh log: the refusal
// of a call whose writer is missing, or empty when the call is not recorded.
inline std::string RecordingRefusal(Ardeval::qnvEngine& engine, const std::function<void()>& call)
{
    FlushedRecording log(engine, "refusal");
    const std::string text = ThrownText(call);
    engine.StopRecord();
    return text;
}

// A call made while the engine records into a fresh log: the bytes it wrote
// and what it threw (empty when nothing).
struct RecordedCall
{
    std::vector<std::uint8_t> bytes;
    std::string thrown;
    std::int32_t Opcode() const { return Int32At(bytes, 0); }
};

inline RecordedCall RecordOneCall(Ardeval::qnvEngine& engine, const std::function<void()>& call)
{
    FlushedRecording log(engine, "call");
    RecordedCall recorded;
    recorded.thrown = ThrownText(call);
    recorded.bytes = log.Records();
    engine.StopRecord();
    return recorded;
}
// Appends the value's bytes as they lie in memory (little-endian).
template <typename T> inline void Put(std::vector<std::uint8_t>& bytes, T value)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

// The traces of a log of an older version holding the given records, each
// without its step number; a failed step gives "error: " and its message.
// From version 677 on a log starts with a snapshot and the system
// information: the head of a fresh engine's log, with the version changed.
inline std::vector<std::string> ReplayOldLog(std::int32_t version, const std::vector<std::uint8_t>& records)
{
    std::vector<std::uint8_t> bytes;
    if (version >= 677)
    {
        Ardeval::qnvEngine fresh;
        FlushedRecording head(fresh, "view_head");
        // Before the stop, which completes the file.
        bytes = FileBytes(head.Path());
        fresh.StopRecord();
        std::memcpy(&bytes[4], &version, sizeof version);
    }
    else
    {
        Put<std::uint32_t>(bytes, 0x4C564E51u); // "QNVL"
        Put<std::int32_t>(bytes, version);
        Put<std::uint8_t>(bytes, 1);
        Put<std::uint8_t>(bytes, 1);
    }
    bytes.insert(bytes.end(), records.begin(), records.end());
    const std::string path = TempLogPath("view_old");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<std::string> traces;
    Ardeval::qnvEngine engine;
    try
    {
        engine.OpenRecord(misc::qnstring(path));
        for (misc::qnstring t = engine.NextStep(); !t.empty(); t = engine.NextStep())
            if (t.ToStdString() != "1: LogSystemInformationString()")
                traces.push_back(t.ToStdString().substr(t.ToStdString().find(": ") + 2));
    }
    catch (const misc::qnException& error)
    {
        traces.push_back("error: " + misc::qnstring(error.GetMessage()).ToStdString());
    }
    std::remove(path.c_str());
    return traces;
}


// An older log's records and the traces their replay gives.
struct OldLogCase
{
    const char* name;
    std::int32_t version;
    std::vector<std::uint8_t> records;
    std::vector<std::string> expected;
};

// Each case with a SetFeed(2) record after its records: the replay gives its
// traces and then the feed's, which shows the record after them aligned.
inline void ExpectOldLogs(std::vector<OldLogCase> cases)
{
    for (OldLogCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Put<std::int32_t>(c.records, 15);
        Put<float>(c.records, 2.0f);
        c.expected.push_back("SetFeed(2.000000)");
        EXPECT_EQ(c.expected, ReplayOldLog(c.version, c.records));
    }
}
} // namespace recordingtest
