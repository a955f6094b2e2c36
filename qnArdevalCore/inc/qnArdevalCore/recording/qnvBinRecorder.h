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
#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace misc
{
class qnBOBasicTypes;
class qnBinOutputStream;
} // namespace misc

namespace cadcam
{
class qnBOCadcamTypes;
class qnTool;
template <typename T> class qnTMesh;
template <typename T> class qn2dContour;
} // namespace cadcam

namespace ArdevalUtil
{
class qnvBinOutputStream;
struct qnvToolBehavior;
struct qnMotions;
struct qnSimulateMotionOptions;
} // namespace ArdevalUtil

namespace Ardeval
{
class qnvEngine;
class qnvInitStockGeometry;
struct qnvMoveReport;
struct qnvTargetDescription;

namespace opcode
{
enum : std::int32_t
{
    SetMesh = 1,
    SetOperation = 3,
    SetOperationID = 4,
    BooleanUnify = 10,
    CircularCut = 11,
    SimulationEnd_Success = 12,
    SetFeed = 15,
    SetSpindleSpeed = 16,
    SetPrecision = 19,
    SetTargets = 20,
    SetRapidMode = 28,
    SetMoveNumber = 38,
    SetMoveDescription = 39,
    ForceDataModel = 42,
    SetTool = 43,
    Cut = 44,
    BufferedCut = 45,
    SimulateBufferedCuts = 46,
    BufferedCircularCut = 47,
    OnSimulationEnded = 48,
    SetCuttingPart = 49,
    SetTools = 51,
    SetCurrentCutTool = 52,
    SetStockCylinder = 60,
    SetStockCube = 61,
    SetCuttingTolerance = 62,
    SetMoveID = 63,
    Reset = 65,
    ResetToInitialStock = 66,
    ThreadCut = 67,
    BufferedThreadCut = 68,
    SetInitialStockTolerance = 71,
    ActivateThreads = 72,
    ActivateThreadsWithHandler = 73,
    SuspendThreads = 74,
    SetTurningRotaryAxis = 75,
    SetTurningSpindleMode = 76,
    SaveSimulation = 84,
    SerializeCurrentStock_Stream = 90,
    SerializeCurrentStock_Filename = 91,
    BooleanSubtract = 105,
    CircularSweepCut = 107,
    BufferedCircularSweepCut = 108,
    SetToolbehavior = 120,
    OnSimulationStopped = 123,
    RepairStock = 140,
    GrindingThreadCut = 158,
    BufferedGrindingThreadCut = 159,
    ForceCorrectMaterialRemovalFlag = 160,
    SetStockRevolved = 163,
    SetNoCutHistory = 166,
    SimulateMotion_Serialize = 167,
    SetWirePlaneInterpolation = 184,
    SplitOffTarget = 205,
    MergeSource = 235,
    SimulateMoveSimulationList_Serialize = 240,
    LogSystemInformationString = 241,
    GetMesh = 255,
    SetStock = 260,
    AddNewGeo = 261,
    LoadSimulation = 271,
    DeserializeCurrentStock = 272,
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

    // Simulation control, written before the engine does any work.
    void SetFeed(float feed);
    void SetSpindleSpeed(float speed);
    void SetMoveID(float moveId);
    void SetMoveDescription(misc::qnstring description);
    void SetOperation(std::int32_t operationId);
    void OnSimulationEnded();
    void OnSimulationStopped();
    void ActivateThreads();
    void ActivateThreadsWithHandler(std::uint64_t handlerAddress);
    void SuspendThreads();
    void SimulateMoveSimulationList_Serialize();
    void SetRapidMode(bool rapid);
    void SetNoCutHistory(bool disabled);
    void ForceCorrectMaterialRemovalFlag(bool force);
    void SetWirePlaneInterpolation(const Point3f& vector, float first, float second);
    void SetTurningRotaryAxis(const std::int32_t& axis);
    void SetTurningSpindleMode(const std::int32_t& mode);
    // The caller's entries as handed in: collision flags and material flag.
    void SimulateBufferedCuts(const std::vector<qnvMoveReport>& reports);
    // One archive: the motions, then the options as passed.
    void SimulateMotion_Serialize(const ArdevalUtil::qnMotions& motions,
                                  const ArdevalUtil::qnSimulateMotionOptions& options);

    // Stock set-up.
    void SetMesh(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh);
    void RepairStock();
    void SetPrecision(float precision);
    void ForceDataModel(std::int32_t model);
    void SetStockCylinder(float height, float radius, const Point3f& basePoint, const Point3f& axis);
    void SetStockCube(const Point3f& firstCorner, const Point3f& secondCorner);
    void SetCuttingTolerance(float tolerance);
    void SetInitialStockTolerance(float tolerance);
    void SetStockRevolved(const cadcam::qn2dContour<float>& profile, std::int32_t axis);
    void SetStock(const qnvInitStockGeometry& geometry, float tolerance);
    void AddNewGeo(const qnvInitStockGeometry& geometry);
    void Reset();
    void ResetToInitialStock();
    // Null for a call without a file name.
    void GetMesh(const misc::qnstring* fileName, float tolerance);

    // Tools and targets.
    using ToolPointer = misc::qnAutoPointer<cadcam::qnTool>;
    void SetTool(const ToolPointer& tool, std::int32_t id);
    void SetTools(const std::vector<std::pair<ToolPointer, std::int32_t>>& tools);
    void SetCurrentCutTool(std::uint64_t index);
    void SetCuttingPart(bool edge, bool nonCuttingEdge, bool arbor, bool holder);
    void SetToolbehavior(const ArdevalUtil::qnvToolBehavior& behavior, bool currentToolOnly);
    // Only the entries with a mesh; an empty list is a record of count 0.
    void SetTargets(const std::vector<qnvTargetDescription>& targets);

    // Saving and loading: the loading records carry what the engine loaded.
    void SaveSimulation(const misc::qnstring& name);
    void LoadSimulation(const misc::qnstring& name, qnvEngine& engine);
    void SerializeCurrentStock_Stream();
    void SerializeCurrentStock_Filename(const misc::qnstring& name);
    void DeserializeCurrentStock(const misc::qnstring& name, qnvEngine& engine);

    // The records 205 and 235 into the given engine's log, when it records.
    static void SerializeSplitOffTarget(qnvEngine& target);
    static void SerializeMergeSource(qnvEngine& source);

    // An argument the log does not carry, passed with another value than replay
    // will use: one debug line, so that a replay that differs says why.
    static void NoteNotRecorded(const wchar_t* call, const wchar_t* argument);
    // The additive workspace is given when its box is not empty.
    static bool IsAdditiveBox(const Point3f& first, const Point3f& second)
    {
        return first.x < second.x && first.y < second.y && first.z < second.z;
    }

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
    std::unique_ptr<misc::qnBinOutputStream> m_stageStream;
    std::unique_ptr<cadcam::qnBOCadcamTypes> m_stageCadcam;
};
} // namespace Ardeval
