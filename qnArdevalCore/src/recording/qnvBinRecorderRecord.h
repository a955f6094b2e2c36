#pragma once
// The record protocol of the recorder, shared by its source files: lock,
// depth, step trace, opcode and fields into the stage; Commit appends the
// whole record. Unwinding lowers the depth and unlocks; nothing staged
// reaches the file.
#include <qnArdevalCore/recording/qnvBinRecorder.h>

#include <qnArdevalCore/persistence/qnvBinLogStreams.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>
#include <moves/qnBinBasicTypes.h>
#include <moves/qnBinCadcamTypes.h>
#include <tools/qnTool.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Ardeval
{
// The record being composed: appends to the recorder's reused buffer.
class qnvRecordStageStream final : public misc::qnBinOutputStream
{
public:
    explicit qnvRecordStageStream(std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    void Write(const std::uint8_t* buffer, const std::uint64_t& length) override
    {
        m_bytes.insert(m_bytes.end(), buffer, buffer + length);
    }

private:
    std::vector<std::uint8_t>& m_bytes;
};

inline void CheckRecordable(float value)
{
    if (std::isnan(value))
        throw misc::qnException(0, misc::qnstring(L"Attempted to record an invalid number to the VLB log: ") +
                                       misc::FloatToString(value, 0));
}

class qnvBinRecorder::Record
{
public:
    Record(qnvBinRecorder& recorder, const wchar_t* stepText)
        : m_recorder(recorder), m_lock(recorder.m_mutex), m_stage(recorder.m_stage), m_basic(&m_stage, 0)
    {
        ++m_recorder.m_recordDepth;
        m_recorder.m_stage.clear();
        m_recorder.TraceStep(stepText);
    }
    ~Record() { --m_recorder.m_recordDepth; }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    misc::qnBOBasicTypes& Basic() { return m_basic; }
    // The stage as a stream, for archives and engine writers.
    misc::qnBinOutputStream& Stream() { return m_stage; }
    void Position(const Frame& frame)
    {
        m_basic.WriteDouble(double(frame.position.x));
        m_basic.WriteDouble(double(frame.position.y));
        m_basic.WriteDouble(double(frame.position.z));
        m_basic.WriteFloat(frame.orientation.w);
        m_basic.WriteFloat(frame.orientation.x);
        m_basic.WriteFloat(frame.orientation.y);
        m_basic.WriteFloat(frame.orientation.z);
    }
    void Point(const Point3f& point)
    {
        m_basic.WriteDouble(double(point.x));
        m_basic.WriteDouble(double(point.y));
        m_basic.WriteDouble(double(point.z));
    }
    void FloatPoint(const Point3f& point)
    {
        m_basic.WriteFloat(point.x);
        m_basic.WriteFloat(point.y);
        m_basic.WriteFloat(point.z);
    }
    // The presence byte, then the tool's units and record.
    void Tool(const misc::qnAutoPointer<cadcam::qnTool>& tool)
    {
        const std::uint8_t present = tool.IsNull() ? 0 : 1;
        m_basic.WriteUChar(present);
        if (present == 0)
            return;
        m_recorder.m_stageCadcam->WriteInt(static_cast<std::int32_t>(tool->GetUnits()));
        m_recorder.m_stageCadcam->WriteTool(*tool);
    }
    // The mesh by id: its body only the first time the log meets it.
    void Mesh(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh)
    {
        m_recorder.m_stageCadcam->GetHelper().WriteMesh(mesh);
    }
    void Commit()
    {
        if (m_recorder.m_stream == nullptr)
            misc::ThrowNullPointerAccess();
        const std::vector<std::uint8_t>& bytes = m_recorder.m_stage;
        m_recorder.m_raw->Write(bytes.data(), bytes.size());
        if (m_recorder.m_flush)
            m_recorder.m_stream->Flush();
    }

private:
    qnvBinRecorder& m_recorder;
    std::lock_guard<std::mutex> m_lock;
    qnvRecordStageStream m_stage;
    misc::qnBOBasicTypes m_basic;
};
} // namespace Ardeval
