/*
 * Writes engine calls to a binary log, each as an opcode followed by its arguments. The
 * constructor opens the log with a snapshot of the engine's state and a system information record;
 * after that each recorded call builds a Record, fills it and commits it. Splitting and merging
 * add whole snapshots through WriteSnapshotRecord instead. Where both locks are taken, the engine
 * lock comes before m_mutex. A null m_raw means that the log was closed after a failure, and
 * snapshot records are then skipped with a trace line.
 */
#include <qnArdevalCore/recording/qnvBinRecorder.h>

#include "recording/qnvBinRecorderRecord.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvSystemInformation.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/persistence/qnvBinLogStreams.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>
#include <moves/qnBinBasicTypes.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace Ardeval
{
namespace
{
struct DepthEntry
{
    // Used only as a key for comparison and never dereferenced through this entry.
    const qnvBinRecorder* recorder;
    std::int32_t depth;
};
// Only recorders with an open call on this thread have an entry, so a
// recorder's address reused later starts from no entry.
thread_local std::vector<DepthEntry> t_callDepths;

// The result points into the vector, so it is valid only until the next entry is added or removed.
DepthEntry* FindDepth(const qnvBinRecorder* recorder)
{
    for (DepthEntry& entry : t_callDepths)
        if (entry.recorder == recorder)
            return &entry;
    return nullptr;
}
} // namespace

qnvBinRecorder::qnvBinRecorder(qnvEngine& engine, const misc::qnstring& fileName, bool flush)
    : m_flush(flush), m_fileName(fileName)
{
    m_stream = std::make_unique<ArdevalUtil::qnvBinOutputStream>(m_fileName, !m_flush);
    // Points into m_stream without owning it, so both must be given up together, as
    // CloseAfterFailure does.
    m_raw = &m_stream->Raw();
    // Tools and meshes go into the stage; the mesh ids last as long as the log.
    m_stageStream = std::make_unique<qnvRecordStageStream>(m_stage);
    // Writes through the raw pointer to m_stageStream, which therefore has to be created first.
    m_stageCadcam = std::make_unique<cadcam::qnBOCadcamTypes>(m_stageStream.get(), 0);
    {
        // The engine lock first, as every locked recorded call takes them, so
        // a refinement pass cannot replace sub-volumes under the snapshot.
        StockRefine::ScopedLock engineLock = engine.GetStockRefine()->LockForEngineCall();
        std::lock_guard<std::mutex> lock(m_mutex);
        // The depth must return to its old value on success and on failure, because TraceStep
        // counts a step only at a depth of exactly 1.
        ++m_recordDepth;
        try
        {
            SaveEngineState(engine, *m_raw);
            if (m_flush)
                m_stream->Flush();
        }
        catch (...)
        {
            // After the rethrow the object was never constructed, so its destructor does not run;
            // the members built so far are released, the stream among them.
            --m_recordDepth;
            throw;
        }
        --m_recordDepth;
    }
    // The snapshot's compression ends here, outside the engine lock: the
    // recorded calls after StartRecord do not run beside it, and a failure
    // to write it is StartRecord's.
    m_stream->Drain();
    // Runs after the block above has released both locks, and places its record behind the
    // snapshot.
    LogSystemInformationString();
}

qnvBinRecorder::~qnvBinRecorder()
{
    // The stream is already gone when CloseAfterFailure has run.
    if (m_stream == nullptr)
        return;
    // An exception leaving a destructor would end the program, so a failed Close is only logged.
    try
    {
        m_stream->Close();
    }
    catch (const misc::qnException& error)
    {
        QNV_LOG_LINE(L"Closing the recording failed: " << error.GetFullMessage());
    }
    catch (...)
    {
        QNV_LOG_LINE(L"Closing the recording failed");
    }
}

// Counts the open calls of the current thread only; a call open on another thread does not show
// here. No entry means a depth of 0.
std::int32_t qnvBinRecorder::GetCallDepth() const
{
    const DepthEntry* entry = FindDepth(this);
    return entry != nullptr ? entry->depth : 0;
}

// Has to be paired with LowerCallDepth on the same thread. Two nested calls take the entry from
// missing to 1, 2, back to 1 and then to removed.
void qnvBinRecorder::RaiseCallDepth()
{
    if (DepthEntry* entry = FindDepth(this))
        ++entry->depth;
    else
        t_callDepths.push_back({this, 1});
}

void qnvBinRecorder::LowerCallDepth()
{
    DepthEntry* entry = FindDepth(this);
    if (entry == nullptr)
        return;
    // The last entry is copied over the finished one and then dropped. This avoids moving the
    // rest, and it also works when the finished entry is the last. The order of the entries
    // changes, which FindDepth does not depend on.
    if (--entry->depth <= 0)
    {
        *entry = t_callDepths.back();
        t_callDepths.pop_back();
    }
}

void qnvBinRecorder::TraceStep(const wchar_t* operationText)
{
    // At any other depth the step gets neither a number nor a line, so a step nested in another
    // does not count twice.
    if (m_recordDepth != 1)
        return;
    // The number is shown before the count is raised, so with a count of 0 the line reads "Step
    // 1".
    QNV_DEBUG_LINE(L"Step " << (m_stepCount + 1) << L": " << operationText);
    ++m_stepCount;
}

// The order of the writes is the layout of the record in the log: opcode, start, end. A reader has
// to take the values in the same order, so changing it breaks logs already written. The same holds
// for the other recorded calls.
void qnvBinRecorder::Cut(const Frame& start, const Frame& end)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::Cut");
    record.Basic().WriteInt(opcode::Cut);
    record.Position(start);
    record.Position(end);
    record.Commit();
}

// Same layout as Cut; only the opcode tells a replay that the cut was buffered.
void qnvBinRecorder::BufferedCut(const Frame& start, const Frame& end)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::BufferedCut");
    record.Basic().WriteInt(opcode::BufferedCut);
    record.Position(start);
    record.Position(end);
    record.Commit();
}

void qnvBinRecorder::CircularCut(const Frame& start, const Frame& end, const Point3f& center,
                                 const Point3f& normal)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::CircularCut");
    record.Basic().WriteInt(opcode::CircularCut);
    record.Position(start);
    record.Position(end);
    // Center and normal follow the two positions; no radius or angle is stored, as they define the
    // arc together with its ends.
    record.Point(center);
    record.Point(normal);
    record.Commit();
}

void qnvBinRecorder::BufferedCircularCut(const Frame& start, const Frame& end, const Point3f& center,
                                         const Point3f& normal)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::BufferedCircularCut");
    record.Basic().WriteInt(opcode::BufferedCircularCut);
    record.Position(start);
    record.Position(end);
    record.Point(center);
    record.Point(normal);
    record.Commit();
}

namespace
{
// Shared by the plain and the buffered sweep so that both opcodes keep one layout. The record type
// is a template parameter, which lets this free function work without naming the recorder's
// Record.
template <typename R>
void WriteSweep(R& record, std::int32_t code, const MATH::Frame<float>& start, float sweepAngle,
                const cadcam::qnTPoint3d<float>& center, const cadcam::qnTPoint3d<float>& normal,
                float heightChange, float radiusChange)
{
    // The plain floats are checked before the opcode goes out, so if a check throws, none of the
    // values of this call has been written.
    CheckRecordable(sweepAngle);
    CheckRecordable(heightChange);
    CheckRecordable(radiusChange);
    record.Basic().WriteInt(code);
    record.Position(start);
    record.Basic().WriteFloat(sweepAngle);
    record.Point(center);
    record.Point(normal);
    record.Basic().WriteFloat(heightChange);
    record.Basic().WriteFloat(radiusChange);
    record.Commit();
}

// Shared by the plain and the buffered thread cut: start, end, pitch, start offset and the helix
// flag last.
template <typename R>
void WriteThread(R& record, std::int32_t code, const MATH::Frame<float>& start, const MATH::Frame<float>& end,
                 float pitch, float startOffset, bool helix)
{
    record.Basic().WriteInt(code);
    record.Position(start);
    record.Position(end);
    record.Basic().WriteFloat(pitch);
    record.Basic().WriteFloat(startOffset);
    record.Basic().WriteBool(helix);
    record.Commit();
}
} // namespace

void qnvBinRecorder::CircularSweepCut(const Frame& start, float sweepAngle, const Point3f& center,
                                      const Point3f& normal, float heightChange, float radiusChange)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::CircularSweepCut");
    WriteSweep(record, opcode::CircularSweepCut, start, sweepAngle, center, normal, heightChange, radiusChange);
}

void qnvBinRecorder::BufferedCircularSweepCut(const Frame& start, float sweepAngle, const Point3f& center,
                                              const Point3f& normal, float heightChange, float radiusChange)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::BufferedCircularSweepCut");
    WriteSweep(record, opcode::BufferedCircularSweepCut, start, sweepAngle, center, normal, heightChange,
               radiusChange);
}

void qnvBinRecorder::ThreadCut(const Frame& start, const Frame& end, float pitch, float startOffset, bool helix)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::ThreadCut");
    WriteThread(record, opcode::ThreadCut, start, end, pitch, startOffset, helix);
}

void qnvBinRecorder::BufferedThreadCut(const Frame& start, const Frame& end, float pitch, float startOffset,
                                       bool helix)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::BufferedThreadCut");
    WriteThread(record, opcode::BufferedThreadCut, start, end, pitch, startOffset, helix);
}

// Stores just the two positions, without the pitch, offset and helix flag of ThreadCut, so it
// needs an opcode of its own.
void qnvBinRecorder::GrindingThreadCut(const Frame& start, const Frame& end)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::ThreadCut");
    record.Basic().WriteInt(opcode::GrindingThreadCut);
    record.Position(start);
    record.Position(end);
    record.Commit();
}

void qnvBinRecorder::BufferedGrindingThreadCut(const Frame& start, const Frame& end)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::BufferedThreadCut");
    record.Basic().WriteInt(opcode::BufferedGrindingThreadCut);
    record.Position(start);
    record.Position(end);
    record.Commit();
}

void qnvBinRecorder::SimulationEnd_Success()
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SimulationEnd_Success");
    // The opcode is the whole record; its presence in the log is the message.
    record.Basic().WriteInt(opcode::SimulationEnd_Success);
    record.Commit();
}

void qnvBinRecorder::LogSystemInformationString()
{
    Record record(*this, L"Ardeval::qnvBinRecorder::LogSystemInformationString");
    // Fetched before the opcode is written, so a failure here does not leave an opcode without its
    // text.
    const misc::qnstring text = GetSystemInformationString();
    record.Basic().WriteInt(opcode::LogSystemInformationString);
    record.Basic().WriteWString(text);
    QNV_DEBUG_LINE(L"sysInfoString" << L"=" << text);
    record.Commit();
}

// Throws after the opcode and one of the two positions of a Cut, so the record is left by an
// exception, incomplete and without Commit.
void qnvBinRecorder::FailingRecordForTest()
{
    Record record(*this, L"Ardeval::qnvBinRecorder::FailingRecordForTest");
    record.Basic().WriteInt(opcode::Cut);
    record.Position(Frame());
    throw misc::qnException(0, L"Failing record");
}

void qnvBinRecorder::ThrowWriterNotBuilt(const char* writerName)
{
    ThrowNotBuilt(writerName);
}

// Expects an open stream. The members are cleared before Close runs, so the recorder counts as
// closed even if Close throws, and the local pointer then destroys the stream.
void qnvBinRecorder::CloseAfterFailure()
{
    // The file keeps the partial record, which a replay reports as truncated.
    std::unique_ptr<ArdevalUtil::qnvBinOutputStream> stream = std::move(m_stream);
    m_raw = nullptr;
    try
    {
        // An error from Close is dropped, since the failure that led here is the one to be
        // reported.
        stream->Close();
    }
    catch (...)
    {
    }
}

void qnvBinRecorder::WriteSnapshotRecord(std::int32_t code, qnvEngine& engine, bool wholeState,
                                         const wchar_t* errorText)
{
    // Holds the exception until the lock is released, so that the engine is told and the caller
    // gets the error without m_mutex being held.
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_recordDepth;
        try
        {
            // With the log closed the call only traces errorText and returns normally.
            if (m_raw != nullptr)
            {
                misc::qnBOBasicTypes basic(m_raw, 0);
                basic.WriteInt(code);
                // Either the full engine state or the stock alone follows the opcode; the opcode
                // has to tell a reader which of the two to expect.
                if (wholeState)
                    SaveEngineState(engine, *m_raw);
                else
                    engine.WriteStock(*m_raw);
                if (m_flush)
                    m_stream->Flush();
            }
            else
                QNV_DEBUG_LINE(errorText);
        }
        catch (...)
        {
            failure = std::current_exception();
            if (m_raw != nullptr)
                CloseAfterFailure();
        }
        // Reached on both paths, as the catch block stores the exception and does not rethrow it.
        --m_recordDepth;
    }
    if (failure)
    {
        // Recording ends with the log; the engine lets go of this recorder.
        engine.StopRecordingAfterFailure();
        std::rethrow_exception(failure);
    }
}

void qnvBinRecorder::SerializeSplitOffTarget(qnvEngine& target)
{
    // This copy keeps the recorder alive during the call, even if the engine lets go of it after a
    // failure. An engine without a recorder writes nothing.
    const std::shared_ptr<qnvBinRecorder> recorder = target.GetRecorderHolder();
    if (recorder)
        recorder->WriteSnapshotRecord(opcode::SplitOffTarget, target, true,
                                      L"Error serializing in SerializeSplitOffTarget!");
}

void qnvBinRecorder::SerializeMergeSource(qnvEngine& source)
{
    const std::shared_ptr<qnvBinRecorder> recorder = source.GetRecorderHolder();
    // Passes false, so only the source's stock is stored, unlike the full state of a split-off
    // target.
    if (recorder)
        recorder->WriteSnapshotRecord(opcode::MergeSource, source, false,
                                      L"Error serializing in SerializeMergeSource!");
}
} // namespace Ardeval
