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
class qnMove;
struct qnvCollisionColorMode;
class qnvExperimentalSettings;
struct qnSimulateMotionOptions;
struct qnPolyLine3dTreeNode;
} // namespace ArdevalUtil

namespace RenderOptions
{
struct RenderOptions;
}

namespace Ardeval
{
class qnvEngine;
class qnvInitStockGeometry;
struct StockRefinedBox;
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
    SetMoveModesNoNcEdge = 26,
    SetMoveModes = 27,
    SetRapidMode = 28,
    SetMoveNumber = 38,
    SetMoveDescription = 39,
    DeleteChunk = 40,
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
    SetCollisionTolerance = 53,
    MarkChunks = 56,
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
    SetCuttingResultCallback_And_GetTransformationInfo = 87,
    SerializeCurrentStock_Stream = 90,
    SerializeCurrentStock_Filename = 91,
    SetProjectedCollisionColor = 94,
    DeleteChunksNotTouching = 95,
    DeleteChunksTouching = 96,
    SetMarkCollidingElementsOnly = 98,
    SetRapidCollisionTolerance = 100,
    SetRapidAccelerationTolerance = 101,
    EnableIncrementalChunkDetection = 103,
    DisableIncrementalChunkDetection = 104,
    BooleanSubtract = 105,
    CircularSweepCut = 107,
    BufferedCircularSweepCut = 108,
    SetFluteCollisionTolerance = 109,
    SetShaftCollisionTolerance = 110,
    SetArborCollisionTolerance = 111,
    SetHolderCollisionTolerance = 112,
    SetCheckStock = 118,
    SetFloatingPointExceptionsEnabled = 119,
    SetToolbehavior = 120,
    SetExperimentalSettings = 121,
    OnSimulationStopped = 123,
    EnableZGouge = 124,
    SetMaxGougeExcessReportSize = 125,
    SetGougeReportMode = 126,
    SetExcessReportMode = 127,
    Serialize_AddCollisionMesh = 130,
    Serialize_RemoveCollisionMesh = 131,
    Serialize_MoveCollisionMesh = 132,
    Serialize_CheckCollisionMeshes = 133,
    Serialize_GetCollidingMeshes = 134,
    Serialize_SetDrawCollisionMeshes = 135,
    Serialize_SetCollisionMeshColor = 136,
    EnableCollisionMesh = 137,
    EnableAllCollisionMeshes = 138,
    RepairStock = 140,
    SetSafetyDistance = 141,
    SetFluteSafetyDistance = 142,
    SetShaftSafetyDistance = 143,
    SetArborSafetyDistance = 144,
    SetHolderSafetyDistance = 145,
    SetCollisionColor = 153,
    GetGougeList = 154,
    GrindingThreadCut = 158,
    BufferedGrindingThreadCut = 159,
    ForceCorrectMaterialRemovalFlag = 160,
    SetCollidingChunksEnabled = 161,
    GetCollidingChunks = 162,
    SetStockRevolved = 163,
    Serialize_AddCollisionMeshWithRange = 164,
    Serialize_SetSafetyDistances = 165,
    SetNoCutHistory = 166,
    SimulateMotion_Serialize = 167,
    Serialize_ClearCollisionMeshes = 168,
    Serialize_GetCollidingMeshes_CollisionReport = 169,
    SetCollisionColorMode = 170,
    SetWirePlaneInterpolation = 184,
    SplitOffClampedChunks = 203,
    SplitOffChunksWithIds = 204,
    SplitOffTarget = 205,
    SetNailCallback = 220,
    GetAllNails = 221,
    DeleteChunks_Serialize = 230,
    GetChunks = 232,
    MergeChunksAfterSplit = 233,
    MergeSource = 235,
    SimulateMoveSimulationList_Serialize = 240,
    LogSystemInformationString = 241,
    SetRefineNotifier = 242,
    Refine = 243,
    StartRefine = 244,
    StopRefine = 245,
    StartAutoRefine = 246,
    SetAutoRefineLayout = 247,
    StopAutoRefine = 248,
    FindChunksAtPositions = 250,
    GetChunkMovabilityInDirection = 253,
    GetChunkMovabilityAlongAllMainAxes = 254,
    GetMesh = 255,
    SetStock = 260,
    AddNewGeo = 261,
    FindToolCollisionTime = 262,
    LoadSimulation = 271,
    DeserializeCurrentStock = 272,
    StartEngagementTracking = 88,
    StopEngagementTracking = 89,
    GetColorScheme = 97,
    GetEngagmentAngles = 99,
    GetCutterDepth = 128,
    ColorSchemeSetItemData = 180,
    ColorSchemeAdd = 181,
    ColorSchemeRemove = 182,
    ColorSchemeClear = 183,
    SetToolColor = 5,
    SetToolPartColors = 6,
    SetMeshColor = 14,
    SetMeshRenderMode = 17,
    SetWorkpieceVisibility = 30,
    SetSharpEdgeColor = 69,
    SetMeshQuality = 114,
    SetMeshExportQuality = 155,
    SetShowColorEdges = 157,
    SetTargetVisibility = 21,
    SetDeviationOffset = 25,
    SetLabelBackColor = 34,
    SetLabelTextColor = 35,
    SetLabelTransparency = 36,
    SetDrawMode = 37,
    IncreaseZoom = 54,
    DecreaseZoom = 55,
    ForceRedraw = 206,
    Render = 102,
    Draw = 64,
    IncreaseZoomToBB = 116,
    SetSectionPlane = 31,
    SetSelectionMode = 32,
    Select = 33,
    SelectSurfaceInfo = 77,
    SelectSurfaceInfo3d = 106,
    GetCurrentStockBoundingBox = 113,
    SetRenderOptions = 156,
    SetConstrainArea = 2,
    GetIntersectionPlanesStock = 251,
    GetRemainingStockHeight = 252,
    // Above the format's highest opcode 272, so no older log holds it.
    SetSecondarySectionPlane = 273,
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
    // The mesh by id: its body only the first time the log meets it.
    void Combine(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh);
    void Subtract(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh);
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

    // Chunks: the record before any work; the merge carries its source's snapshot.
    void MarkChunks();
    void GetChunks();
    void DeleteChunk(std::int32_t id);
    void DeleteChunks_Serialize(const std::vector<std::int32_t>& ids);
    void DeleteChunksNotTouching(const std::vector<Point3f>& positions, float distance);
    void DeleteChunksTouching(const std::vector<Point3f>& positions, float distance);
    void FindChunksAtPositions(const std::vector<Point3f>& positions, float findingTolerance);
    // Only whether a handler was given is written.
    void EnableIncrementalChunkDetection(bool withHandler);
    void DisableIncrementalChunkDetection();
    void GetChunkMovabilityInDirection(std::int32_t chunkId, const float (&direction)[3]);
    void GetChunkMovabilityAlongAllMainAxes();
    void GetAllNails();
    // Per grid 1 when a consumer was given, 0 for none, then the batch size.
    void SetNailCallback(std::uint64_t xy, std::uint64_t yz, std::uint64_t zx, std::uint64_t batchSize);
    void SplitOffChunksWithIds(const std::vector<std::int32_t>& ids);
    void SplitOffClampedChunks(const std::vector<Point3f>& positions, float tolerance);
    void MergeChunksAfterSplit(qnvEngine& toBeMerged);

    // Collision checking.
    using MeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<float>>;
    void Serialize_AddCollisionMesh(const MeshPointer& mesh, float safetyDistance, const Frame& placement);
    void Serialize_AddCollisionMeshWithRange(const MeshPointer& mesh, const std::vector<float>& safetyDistances,
                                             const Frame& placement);
    void Serialize_RemoveCollisionMesh(std::int32_t id);
    void Serialize_MoveCollisionMesh(std::int32_t id, const Frame& placement);
    void Serialize_SetCollisionMeshColor(std::int32_t id, float r, float g, float b, float a);
    void EnableCollisionMesh(std::int32_t id, bool enabled);
    void EnableAllCollisionMeshes(bool enabled);
    void Serialize_SetSafetyDistances(std::int32_t id, const std::vector<float>& distances);
    void Serialize_ClearCollisionMeshes();
    void Serialize_CheckCollisionMeshes();
    void Serialize_GetCollidingMeshes();
    void Serialize_GetCollidingMeshes_CollisionReport();
    void Serialize_SetDrawCollisionMeshes(bool draw);
    void SetCollisionTolerance(float value);
    void SetRapidCollisionTolerance(float value);
    void SetRapidAccelerationTolerance(float value);
    void SetFluteCollisionTolerance(float value);
    void SetShaftCollisionTolerance(float value);
    void SetArborCollisionTolerance(float value);
    void SetHolderCollisionTolerance(float value);
    void SetSafetyDistance(float value);
    void SetFluteSafetyDistance(float value);
    void SetShaftSafetyDistance(float value);
    void SetArborSafetyDistance(float value);
    void SetHolderSafetyDistance(float value);
    void SetMoveModes(bool edge, bool nonCuttingEdge, bool arbor, bool holder);
    void SetMoveModesNoNcEdge(bool edge, bool arbor, bool holder);
    void SetCheckStock(bool value);
    // The four kind switches and whether each of the three vectors (Z, Y, X) is null.
    void SetCuttingResultCallback_And_GetTransformationInfo(const std::uint8_t (&kinds)[4], const void* zResults,
                                                            const void* yResults, const void* xResults);
    // The move through its polymorphic archive pointer, then the tolerance.
    void FindToolCollisionTime(const ArdevalUtil::qnMove& move, float tolerance);
    void SetCollidingChunksEnabled(bool value);
    void GetCollidingChunks();
    void SetCollisionColor(float r, float g, float b, float a);
    void SetCollisionColorMode(const ArdevalUtil::qnvCollisionColorMode& mode);
    void SetProjectedCollisionColor(bool value);
    void SetMarkCollidingElementsOnly(bool value);

    // Refinement: the box lists as the caller gave them.
    void SetRefineNotifier(bool given);
    void Refine(const std::vector<StockRefinedBox>& boxes);
    void StartRefine(const std::vector<StockRefinedBox>& boxes, std::int32_t delay);
    void StopRefine();
    // Two records: the delay, then the layout.
    void StartAutoRefine(std::int32_t delay, const std::vector<StockRefinedBox>& layout);
    void SetAutoRefineLayout(const std::vector<StockRefinedBox>& layout);
    void StopAutoRefine();

    // Analysis settings and queries.
    void EnableZGouge(bool enable);
    void SetMaxGougeExcessReportSize(std::int32_t size);
    void SetGougeReportMode(std::int32_t mode);
    void SetExcessReportMode(std::int32_t mode);
    void GetGougeList(float value);
    void SetFloatingPointExceptionsEnabled(bool on);
    // Layout 7, then the settings as one archive.
    void SetExperimentalSettings(const ArdevalUtil::qnvExperimentalSettings& settings);
    void StartEngagementTracking(float precision, float minimumLength, float minimumLengthRing0);
    void StopEngagementTracking();
    void GetEngagmentAngles();
    void GetCutterDepth();
    // One archive: the direction, then the offsets.
    void GetIntersectionPlanesStock(const Point3f& direction, const std::vector<float>& offsets);
    // One archive: the direction, the offset, then the polyline trees.
    void GetRemainingStockHeight(const Point3f& direction, float offset,
                                 const std::vector<ArdevalUtil::qnPolyLine3dTreeNode>& polylines);

    // Colour schemes: the scheme's edits write with the caller's values.
    void GetColorScheme(std::int32_t id);
    void ColorSchemeAdd(std::int32_t id, float value, float red, float green, float blue);
    void ColorSchemeSetItemData(std::int32_t id, std::int32_t index, float value, float red, float green, float blue);
    void ColorSchemeRemove(std::int32_t id, std::int32_t index);
    void ColorSchemeClear(std::int32_t id);

    // Display settings.
    void SetMeshColor(float r, float g, float b, float a);
    void SetToolColor(float r, float g, float b, float a);
    void SetToolPartColors(const Point3f& edge, const Point3f& nonCuttingEdge, const Point3f& arbor,
                           const Point3f& holder, float alpha);
    void SetSharpEdgeColor(float r, float g, float b, float a);
    void SetMeshRenderMode(std::int32_t mode);
    void SetMeshQuality(std::int32_t quality);
    void SetMeshExportQuality(std::int32_t quality);
    void SetWorkpieceVisibility(bool visible);
    void SetShowColorEdges(bool show);
    void SetTargetVisibility(bool visible);
    void SetDeviationOffset(float offset);
    void SetLabelBackColor(const Point3f& color);
    void SetLabelTextColor(const Point3f& color);
    void SetLabelTransparency(float alpha);
    void SetDrawMode(std::int32_t mode);
    void IncreaseZoom();
    void DecreaseZoom();
    void ForceRedraw();
    // Whether the caller passed a render target; the replay renders nothing.
    void Render(bool rendererGiven);
    // The replay draws nothing: it has no context of the caller's.
    void Draw();
    void IncreaseZoomToBB(const Point3f& first, const Point3f& second);
    // The normal widened to double, the distance and the flag; the secondary
    // plane has a record of its own with the same fields.
    void SetSectionPlane(const Point3f& normal, float distance, bool enabled);
    void SetSecondarySectionPlane(const Point3f& normal, float distance, bool enabled);
    void SetSelectionMode(std::int32_t mode);
    // The caller's inputs only: not the matrix, not the move id.
    void Select(std::int32_t x, std::int32_t y, const Point3f& vertex, float deviation);
    // Which results the caller asked for, never their values: vertex, normal,
    // move id, deviation, part id, tool id.
    void SelectSurfaceInfo(std::int32_t x, std::int32_t y, const float (&matrix)[16], const bool (&wanted)[6]);
    void SelectSurfaceInfo3d(const Point3f& position, const bool (&wanted)[6], float maxAllowedDistance);
    void GetCurrentStockBoundingBox();
    // Layout 2: the three flags and the flag word, not the first member.
    void SetRenderOptions(const RenderOptions::RenderOptions& options);
    void SetConstrainArea(bool enabled, float firstX, float firstY, float secondX, float secondY);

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
    void WriteOpcodeRecord(std::int32_t code, const wchar_t* stepText);
    void WriteFloatRecord(std::int32_t code, const wchar_t* stepText, float value);
    void WriteBoolRecord(std::int32_t code, const wchar_t* stepText, bool value);
    void WriteIntRecord(std::int32_t code, const wchar_t* stepText, std::int32_t value);
    void WriteColourRecord(std::int32_t code, const wchar_t* stepText, float r, float g, float b, float a);
    void WritePlaneRecord(std::int32_t code, const wchar_t* stepText, const Point3f& normal, float distance,
                          bool enabled);
    // One archive: the boxes, then the value when given.
    void WriteBoxesRecord(std::int32_t code, const wchar_t* stepText, const std::vector<StockRefinedBox>& boxes,
                          const std::int32_t* value);
    // An archive of the ids.
    void WriteIdsRecord(std::int32_t code, const wchar_t* stepText, const std::vector<std::int32_t>& ids);
    // A float, then an archive of the positions.
    void WriteChunkPositions(std::int32_t code, const wchar_t* stepText, const std::vector<Point3f>& positions,
                             float distance);
    // One archive: the positions, then the float.
    void WritePositionsArchive(std::int32_t code, const wchar_t* stepText, const std::vector<Point3f>& positions,
                               float value);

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
