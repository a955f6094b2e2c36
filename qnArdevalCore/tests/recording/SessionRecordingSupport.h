#pragma once
// Logs built around a fresh engine's head and replayed on a fresh engine,
// and the fixture of the simulation-control records, whose tests live in
// more than one file.
#include "RecordingTestSupport.h"
#include "collision/MotionTestSupport.h"

#include <qnArdevalCore/engine/qnvEngine.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace sessionrecording
{
using Bytes = std::vector<std::uint8_t>;
using Traces = std::vector<std::string>;

inline void WriteLogBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The log's head as a recording of a fresh engine writes it (no record after it).
inline Bytes Head(Ardeval::qnvEngine& e)
{
    const std::string path = recordingtest::TempLogPath("head");
    e.SetRecordFlush(true);
    e.StartRecord(misc::qnstring(path));
    e.StopRecord();
    Bytes bytes = recordingtest::FileBytes(path);
    std::remove(path.c_str());
    bytes.resize(bytes.size() - 4);
    return bytes;
}

// Replays the records after a fresh engine's head; a failed step ends the
// traces with "error: " and its message.
inline Traces ReplayRecords(const Bytes& records)
{
    Ardeval::qnvEngine fresh;
    Bytes bytes = Head(fresh);
    bytes.insert(bytes.end(), records.begin(), records.end());
    const std::string path = recordingtest::TempLogPath("records");
    WriteLogBytes(path, bytes);
    Traces traces;
    std::string error;
    try
    {
        traces = recordingtest::ReplayTraces(path);
        traces.erase(traces.begin());
    }
    catch (const misc::qnException& e)
    {
        error = misc::qnstring(e.GetMessage()).ToStdString();
    }
    std::remove(path.c_str());
    if (!error.empty())
        traces.push_back("error: " + error);
    return traces;
}

// Records the calls on the engine; its log's traces replayed on a fresh
// engine, without step prefixes and the head's record.
template <typename F> Traces RecordAndReplay(Ardeval::qnvEngine& e, F&& calls, Bytes* records = nullptr)
{
    recordingtest::FlushedRecording log(e, "session");
    calls();
    if (records != nullptr)
        *records = log.Records();
    e.StopRecord();
    return recordingtest::BareTraces(recordingtest::ReplayTraces(log.Path()));
}

// The three-direction motion engine without the parallel road: the
// records of the move attributes, the simulation runs and the motions.
class RecordingSimulationControl : public motiontest::MotionEngineTest
{
protected:
    void SetUp() override
    {
        motiontest::MotionEngineTest::SetUp();
        MakeMotionEngine("UseParallelSolidIntersection=0\n");
    }
    // The move attributes the motion runs under; the result reports removed material.
    void Start(bool rapid)
    {
        engine->SetRapidMode(rapid);
        engine->ForceCorrectMaterialRemovalFlag(true);
    }
};
} // namespace sessionrecording
