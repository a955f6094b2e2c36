#pragma once
// Writes one engine's call log: header, the engine-state snapshot (taken
// under the engine lock) and the system-information record at the start,
// then one record per outermost public call. A record is composed in memory
// and appended whole after its last field, so a writer that throws leaves
// no byte of it in the file. The snapshot records of split-off and merge go
// straight to the file; one that fails part-way closes the log there.
// The call depth is counted per calling thread: a call is outermost when no
// recorded call is open on its own thread.
#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnTPoint.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace misc
{
class qnBOBasicTypes;
class qnBinOutputStream;
} // namespace misc

namespace ArdevalUtil
{
class qnvBinOutputStream;
}

namespace Ardeval
{
class qnvEngine;

namespace opcode
{
enum : std::int32_t
{
    CircularCut = 11,
    SimulationEnd_Success = 12,
    Cut = 44,
    BufferedCut = 45,
    BufferedCircularCut = 47,
    ThreadCut = 67,
    BufferedThreadCut = 68,
    CircularSweepCut = 107,
    BufferedCircularSweepCut = 108,
    GrindingThreadCut = 158,
    BufferedGrindingThreadCut = 159,
    SplitOffTarget = 205,
    MergeSource = 235,
    LogSystemInformationString = 241,
};
} // namespace opcode

class qnvBinRecorder
{
public:
    using Frame = MATH::Frame<float>;
    using Point3f = cadcam::qnTPoint3d<float>;

    // Opens the log (compressed unless flushing) and writes its head.
    qnvBinRecorder(qnvEngine& engine, const misc::qnstring& fileName, bool flush);
    // Completes the file; errors are only logged.
    ~qnvBinRecorder();
    qnvBinRecorder(const qnvBinRecorder&) = delete;
    qnvBinRecorder& operator=(const qnvBinRecorder&) = delete;

    const misc::qnstring& GetFileName() const { return m_fileName; }
    bool GetFlush() const { return m_flush; }
    // False once a snapshot record failed part-way and the log was closed.
    bool IsOpen() const { return m_stream != nullptr; }
    std::int32_t GetStepCount() const { return m_stepCount; }

    // The depth of recorded calls open on the calling thread.
    std::int32_t GetCallDepth() const;
    void RaiseCallDepth();
    void LowerCallDepth();

    // Writers of the cutting moves.
    void Cut(const Frame& start, const Frame& end);
    void BufferedCut(const Frame& start, const Frame& end);
    void CircularCut(const Frame& start, const Frame& end, const Point3f& center, const Point3f& normal);
    void BufferedCircularCut(const Frame& start, const Frame& end, const Point3f& center, const Point3f& normal);
    // Refuse a NaN sweep angle, height or radius change before anything is written.
    void CircularSweepCut(const Frame& start, float sweepAngle, const Point3f& center, const Point3f& normal,
                          float heightChange, float radiusChange);
    void BufferedCircularSweepCut(const Frame& start, float sweepAngle, const Point3f& center,
                                  const Point3f& normal, float heightChange, float radiusChange);
    void ThreadCut(const Frame& start, const Frame& end, float pitch, float startOffset, bool helix);
    void BufferedThreadCut(const Frame& start, const Frame& end, float pitch, float startOffset, bool helix);
    void GrindingThreadCut(const Frame& start, const Frame& end);
    void BufferedGrindingThreadCut(const Frame& start, const Frame& end);

    void SimulationEnd_Success();
    void LogSystemInformationString();

    // The records 205 and 235 into the given engine's log, when it records.
    static void SerializeSplitOffTarget(qnvEngine& target);
    static void SerializeMergeSource(qnvEngine& source);

    // A record whose writer the library does not have yet: fails with
    // "Not available in this engine: " and the writer's name.
    [[noreturn]] static void ThrowWriterNotBuilt(const char* writerName);

    // A record made to fail after its opcode (tests of the staging).
    void FailingRecordForTest();

private:
    class Record;
    void TraceStep(const wchar_t* operationText);
    void WriteSnapshotRecord(std::int32_t code, qnvEngine& engine, bool wholeState, const wchar_t* errorText);
    void CloseAfterFailure();

    std::int32_t m_stepCount = 0;
    std::unique_ptr<ArdevalUtil::qnvBinOutputStream> m_stream;
    std::mutex m_mutex;
    misc::qnBinOutputStream* m_raw = nullptr;
    bool m_flush;
    std::int32_t m_recordDepth = 0;
    misc::qnstring m_fileName;
    // The record being composed, reused from record to record.
    std::vector<std::uint8_t> m_stage;
};
} // namespace Ardeval
