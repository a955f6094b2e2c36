#pragma once
// The public engine interface and the caller's callbacks. A caller creates
// an engine, drives it through these operations and deletes it through the
// interface pointer.
#include <misc/qnAutoPointer.h>
#include <misc/qnIProgressHandlerBase.h>
#include <misc/qnTxtOutputStream.h>
#include <misc/qnstring.h>

#include <qnArdevalCore/comparison/qnvStockCompareTypes.h>
#include <qnArdevalCore/engine/qnvLabelRecords.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>

#include <qnArdevalMath/Quaternion.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace cadcam
{
template <typename T> class qnTMesh;
template <typename T> class qnTPoint3d;
template <typename T> class qn2dContour;
template <typename T> class qn2dPolyLine;
template <typename T> class qn3dPolyLine;
class qnTool;
} // namespace cadcam

namespace RenderOptions
{
struct RenderOptions;
}

namespace ArdevalUtil
{
class qnvAbstractRendererBase;
class qnMove;
struct qnMotions;
struct qnSimulateMotionOptions;
struct qnvToolBehavior;
struct qnvCollisionColorMode;
class qnvExperimentalSettings;
class RefineNotifier;
class qnvChunkDetectionHandler;
struct GougeReport;
} // namespace ArdevalUtil

namespace Ardeval
{
struct qnvTargetDescription;
class qnSimulateMotionResult;
struct MeshCollisionRecord;
struct StockRefinedBox;
struct qnvTextureParameters;

// Spindle modes of SetSpindleMode: the stock shown as milled or as turned.
constexpr std::int32_t TURNING_SPINDLE_OFF = 0;
constexpr std::int32_t TURNING_SPINDLE_ON = 1;
}

class qnDravikArdevalColorScheme;

// Progress and cancellation of the engine's long operations.
class qnDravikArdevalProgressHandler : public qnIProgressDialogHandler
{
public:
    // The job of drawing the stock's mesh.
    static constexpr std::int32_t JobDrawStockMesh = 6;

    // The kind of the job that reports next (9: a run of simulated moves).
    virtual void SetJobType(std::int32_t /*jobType*/) {}
};

class qnDravikArdevalListener
{
public:
    virtual ~qnDravikArdevalListener() = default;
    // After every simulation run.
    virtual void OnSimulationFinished() = 0;
    // While the engine is destroyed; the listener unregisters itself here.
    virtual void OnEngineDestroyed() = 0;
};

class qnDravikArdevalObserver
{
public:
    virtual ~qnDravikArdevalObserver() = default;
    // During every engine-state reset, after the stock has been released.
    virtual void OnEngineReset() = 0;
    virtual void OnEngineDestroyed() = 0;
};

// The chunks one simulated move touched, by the tool element that touched them.
struct MoveCollidingChunks
{
    std::vector<std::int32_t> flute, shaft, arbor, holder;
};

class qnDravikArdeval
{
public:
    virtual ~qnDravikArdeval() = default;

    virtual misc::qnAutoPointer<cadcam::qnTMesh<float>> GetMesh(const misc::qnstring& fileName,
                                                                float tolerance) = 0;
    virtual void SetMeshQuality(std::int32_t quality) = 0;
    virtual std::int32_t GetMeshQuality() = 0;
    virtual void SetMeshExportQuality(std::int32_t quality) = 0;
    virtual std::int32_t GetMeshExportQuality() = 0;
    virtual bool HasStock() = 0;
    virtual void Reset() = 0;
    virtual void ResetToInitialStock() = 0;

    using ToolPointer = misc::qnAutoPointer<cadcam::qnTool>;
    using ToolList = std::vector<std::pair<ToolPointer, std::int32_t>>;
    virtual void SetTool(ToolPointer tool, std::int32_t number) = 0;
    virtual void SetTools(const ToolList& tools) = 0;

    virtual void SetCurrentCutTool(std::uint64_t index) = 0;
    virtual ToolPointer GetCurrentCutTool() = 0;
    virtual MATH::Frame<float> GetCurrentPosition() = 0;

    virtual void SetToolbehavior(const ArdevalUtil::qnvToolBehavior& behavior, bool currentToolOnly) = 0;
    virtual void GetToolbehavior(ArdevalUtil::qnvToolBehavior& behavior, bool ofCurrentTool) = 0;
    virtual void SetMoveModes(bool edge, bool nonCuttingEdge, bool arbor, bool holder) = 0;
    virtual void SetMoveModes(bool edge, bool arbor, bool holder) = 0;
    virtual void SetMoveModesOfTool(bool edge, bool nonCuttingEdge, bool arbor, bool holder) = 0;
    virtual void GetMoveModes(bool& edge, bool& nonCuttingEdge, bool& arbor, bool& holder) = 0;
    virtual void SetCuttingPart(bool edge, bool nonCuttingEdge, bool arbor, bool holder) = 0;
    virtual void SetCuttingPartOfTool(bool edge, bool nonCuttingEdge, bool arbor, bool holder) = 0;
    virtual void GetCuttingPart(bool& edge, bool& nonCuttingEdge, bool& arbor, bool& holder) = 0;

    virtual void ForceRedraw() = 0;
    // Brings the changed render groups of the stock up to date in the
    // renderer (deletions and visibility changes first); null draws through
    // OpenGL as Draw does.
    virtual void Render(ArdevalUtil::qnvAbstractRendererBase* renderer) = 0;
    virtual void Draw() = 0;
    virtual void SetRenderOptions(const RenderOptions::RenderOptions& options) = 0;
    virtual void GetRenderOptions(RenderOptions::RenderOptions& options) = 0;
    // Whether the smallest extent of the box over the two corners is at
    // least 1e-4 of its largest (a point counts as plausible).
    virtual bool CheckBoundingBox(const cadcam::qnTPoint3d<float>& first, const cadcam::qnTPoint3d<float>& second) = 0;
    virtual void RegisterListener(qnDravikArdevalListener* listener) = 0;
    virtual void UnregisterListener(qnDravikArdevalListener* listener) = 0;
    virtual void ClearTargets() = 0;

    // Targets: the finished part as triangle meshes, and the gouges (stock
    // inside a target beyond its gouge tolerance) and excess (material
    // outside beyond the excess tolerance) of the stock against them. While
    // the parameters' target lock is set, the target and tolerance setters
    // do nothing. At most 64 targets with a mesh.
    using GougeReportList = std::vector<ArdevalUtil::GougeReport>;
    using TargetList = std::vector<Ardeval::qnvTargetDescription>;
    // An empty mesh clears the targets; otherwise one target of the default
    // tolerances and the colour (1, 0.5, 0.5, 1). Returns 0.
    virtual std::int32_t SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh, bool tryToCloseBorders) = 0;
    virtual std::int32_t SetTargets(const TargetList& targets, bool tryToCloseBorders) = 0;
    // Index -1: the first target; the output is empty without that target.
    virtual void GetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh, std::int32_t index) = 0;
    virtual std::int64_t GetTargets() = 0;
    // Index -1: all targets; 0 to 63 one target.
    virtual std::int32_t SetTargetVisibility(bool visible, std::int32_t index) = 0;
    virtual void SetTargetColor(float red, float green, float blue, float alpha, std::int32_t index) = 0;
    // Section planes: the stock drawn is kept where n.x + distance >= 0 for
    // the unit normal n; they live in the scene output, made on first use.
    // A zero normal throws and changes nothing.
    virtual void SetSectionPlane(const cadcam::qnTPoint3d<float>& normal, float distance, bool enabled) = 0;
    virtual void SetSecondarySectionPlane(const cadcam::qnTPoint3d<float>& normal, const float& distance,
                                          const bool& enabled) = 0;
    virtual void GetSectionPlane(cadcam::qnTPoint3d<float>& normal, float& distance, bool& enabled) = 0;
    virtual void GetSecondarySectionPlane(cadcam::qnTPoint3d<float>& normal, float& distance, bool& enabled) = 0;
    // Colour components 0..1; caps close the cut faces, union keeps what
    // lies on the kept side of either plane when both are on.
    virtual void SetSectionOutput(const cadcam::qnTPoint3d<float>& color, const float& alpha, const bool& caps,
                                  const bool& unite) = 0;
    virtual void GetSectionOutput(cadcam::qnTPoint3d<float>& color, float& alpha, bool& caps, bool& unite) = 0;
    // Measures the stock against the targets now; a cancel is no error.
    virtual void CalculateGougeExcess() = 0;
    virtual float GetDeviationOffset() = 0;
    virtual void SetDeviationOffset(float offset) = 0;
    virtual float GetGougeTolerance(std::int32_t index) = 0;
    virtual void SetGougeTolerance(float tolerance, std::int32_t index) = 0;
    virtual float GetExcessTolerance(std::int32_t index) = 0;
    virtual void SetExcessTolerance(float tolerance, std::int32_t index) = 0;
    virtual void SetShowGougeLabels(bool show) = 0;
    virtual void SetShowExcessLabels(bool show) = 0;
    virtual void EnableZGouge(bool enable) = 0;
    virtual bool IsZGougeEnabled() = 0;
    // A negative size keeps the stored one.
    virtual void SetMaxGougeExcessReportSize(std::int32_t size) = 0;
    virtual std::int32_t GetMaxGougeExcessReportSize() = 0;
    // 0 by move, 1 deviation ascending, 2 descending (all cut to the
    // maximum), 3 unsorted and complete.
    virtual void SetGougeReportMode(std::int32_t mode) = 0;
    virtual std::int32_t GetGougeReportMode() = 0;
    virtual void SetExcessReportMode(std::int32_t mode) = 0;
    virtual std::int32_t GetExcessReportMode() = 0;
    // The regions of the current stock; empty without targets or with the
    // setting "DisableGougeReport".
    virtual GougeReportList& GetGougeList(GougeReportList& list) = 0;
    // The threshold less the deviation offset becomes the default gouge
    // tolerance for good. Returns 0.
    virtual std::int32_t GetGougeList(float threshold, GougeReportList& list) = 0;
    virtual GougeReportList& GetExcessList(GougeReportList& list) = 0;
    virtual std::int32_t GetExcessList(float threshold, GougeReportList& list) = 0;
    // The cutting tolerance under its two names.
    virtual float GetTolerance() = 0;
    virtual void SetTolerance(float tolerance) = 0;
    virtual float GetCuttingTolerance() = 0;
    virtual void SetCuttingTolerance(float tolerance) = 0;

    virtual void SetDrawMode(std::int32_t mode) = 0;
    virtual std::int32_t GetDrawMode() = 0;
    virtual void RegisterObserver(qnDravikArdevalObserver* observer) = 0;
    virtual void UnregisterObserver(qnDravikArdevalObserver* observer) = 0;
    virtual std::int32_t GetSelectionMode() = 0;

    virtual void StartRecord() = 0;
    // An empty name only writes a debug line.
    virtual void StartRecord(misc::qnstring fileName) = 0;
    virtual void SetRecordFlush(bool flush) = 0;
    virtual void StopRecord() = 0;
    virtual bool IsRecording() = 0;
    // Replay of a call log: NextStep returns each step's trace and the empty
    // text at the end, where the log is closed already.
    virtual void OpenRecord(misc::qnstring fileName) = 0;
    virtual bool IsRecordOpen() = 0;
    virtual misc::qnstring NextStep() = 0;
    virtual void CloseRecord() = 0;
    // False when the file cannot be opened; a file that does not parse
    // throws and keeps the settings as they were.
    virtual bool SetSettingsFile(misc::qnstring path) = 0;
    virtual void LogSystemInformationString(const misc::qnstring& text) = 0;

    virtual misc::qnTxtOutputStreamPtr GetTextLog() = 0;
    virtual void SetProgressHandler(qnDravikArdevalProgressHandler* handler) = 0;

    // Stock set-up, stock shapes, stock model settings and stock queries.
    using Point3 = cadcam::qnTPoint3d<float>;
    // Stored without a check: a model other than 1, 2 or 3 fails at the next
    // stock set-up with "NOT_IMPLEMENTED". Returns 0.
    virtual std::int32_t ForceDataModel(std::int32_t model) = 0;
    virtual std::int32_t GetDataModel() = 0;
    virtual void SetPrecision(float precision) = 0;
    virtual float GetPrecision() = 0;
    // The mesh is shared, not copied; tolerance 3e38 takes the initial stock
    // tolerance.
    virtual void SetMesh(misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh, float tolerance,
                         const Point3& additiveFirst, const Point3& additiveSecond) = 0;
    virtual void SetStockCylinder(float height, float radius, const Point3& basePoint, const Point3& axis,
                                  const Point3& additiveFirst, const Point3& additiveSecond) = 0;
    virtual void SetStockCube(const Point3& firstCorner, const Point3& secondCorner,
                              const Point3& additiveFirst, const Point3& additiveSecond) = 0;
    // The turning axis is 0 X, 1 Y, 2 Z.
    virtual void SetStockRevolved(const cadcam::qn2dContour<float>& contour, std::int32_t turningAxis,
                                  const Point3& additiveFirst = Point3(0, 0, 0),
                                  const Point3& additiveSecond = Point3(0, 0, 0)) = 0;
    // A 2D area: it bounds X and Y of the next stock, never Z.
    virtual void SetConstrainArea(bool enabled, float firstX, float firstY, float secondX, float secondY) = 0;
    // Without an area: false, and the points are left as they are.
    virtual bool GetConstrainArea(float& minX, float& minY, float& maxX, float& maxY) = 0;
    virtual void SetCheckStock(bool check) = 0;
    virtual bool GetCheckStock() = 0;
    virtual void RepairStock() = 0;
    virtual void SetInitialStockTolerance(float tolerance) = 0;
    virtual float GetInitialStockTolerance() = 0;
    virtual bool IsStockRotational() = 0;
    virtual std::vector<cadcam::qn2dPolyLine<float>> GetRotationalProfileLinearized(float tolerance) = 0;
    virtual std::vector<cadcam::qn2dContour<float>> GetRotationalProfile(float tolerance) = 0;
    virtual float GetInitialStockVolume() = 0;
    virtual float GetCurrentStockVolume() = 0;
    virtual void* GetStockAuxiliaryData() = 0;
    // The bounds of the material; the empty box (3e38 / -3e38) without a stock.
    virtual void GetCurrentStockBoundingBox(Point3& minCorner, Point3& maxCorner) = 0;
    // The nail field's box; the empty box without a stock.
    virtual void GetWorkpieceBoundingBox(Point3& minCorner, Point3& maxCorner) = 0;
    virtual bool IsIncrementalChunkDetectionEnabled() = 0;
    // Chunks, the disconnected pieces of the stock, by their global ids. The
    // listing needs the setting "NewChunk"; without a stock it lists none.
    virtual std::int32_t GetChunks(std::vector<std::int32_t>& ids) = 0;
    virtual std::int32_t GetNumberOfChunks() = 0;
    // Numbers the chunks and returns how many there are; with "NewChunk" off
    // through the whole-stock detector, whose count is kept until the stock
    // changes.
    virtual std::int64_t MarkChunks() = 0;
    // The distinct ids of the chunks with material within the tolerance of
    // the positions, ascending.
    virtual std::int32_t FindChunksAtPositions(const std::vector<Point3>& positions, float tolerance,
                                               std::vector<std::int32_t>& ids) = 0;
    // Each returns the number of chunks deleted.
    virtual std::int64_t DeleteChunk(std::int32_t id) = 0;
    virtual std::int64_t DeleteChunks(const std::vector<std::int32_t>& ids) = 0;
    // The distance is raised to 1.1 nail spacings at least.
    virtual std::int64_t DeleteChunksTouching(const std::vector<Point3>& positions, float distance) = 0;
    virtual std::int64_t DeleteChunksNotTouching(const std::vector<Point3>& positions, float distance) = 0;
    // After every change of the stock the handler learns how many chunks were
    // created and removed; an empty handler switches that off.
    virtual void EnableIncrementalChunkDetection(
        const misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>& handler) = 0;
    virtual void DisableIncrementalChunkDetection() = 0;
    // The closed mesh's volume added to the stock, or removed from it; true
    // when the stock changed. An empty pointer answers false, also without a
    // stock; otherwise a missing stock throws.
    virtual bool BooleanUnify(misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh) = 0;
    virtual bool BooleanSubtract(misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh) = 0;
    // Which chunks each simulated move touched; the collection needs the
    // incremental detection and the flag set before the moves run.
    // Fixtures, clamps or machine parts as collision meshes, each with its
    // safety distances (none negative), checked against the stock.
    virtual std::int32_t AddCollisionMesh(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh,
                                          const std::vector<float>& safetyDistances,
                                          const MATH::Frame<float>& placement) = 0;
    virtual std::int32_t AddCollisionMesh(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh,
                                          float safetyDistance, const MATH::Frame<float>& placement) = 0;
    virtual void RemoveCollisionMesh(std::int32_t id) = 0;
    virtual void ClearCollisionMeshes() = 0;
    virtual void EnableCollisionMesh(std::int32_t id, bool on) = 0;
    virtual void EnableAllCollisionMeshes(bool on) = 0;
    virtual void MoveCollisionMesh(std::int32_t id, const MATH::Frame<float>& placement) = 0;
    // Components 0..1.
    virtual void SetCollisionMeshColor(std::int32_t id, float r, float g, float b, float a) = 0;
    virtual void SetSafetyDistances(std::int32_t id, const std::vector<float>& safetyDistances) = 0;
    virtual bool CheckCollisionMeshes() = 0;
    // The last check's records: one mesh id per record, or the records.
    virtual void GetCollidingMeshes(std::vector<std::int32_t>& ids) = 0;
    virtual void GetCollidingMeshes(std::vector<Ardeval::MeshCollisionRecord>& records) = 0;
    virtual void SetDrawCollisionMeshes(bool on) = 0;
    virtual bool GetDrawCollisionMeshes() = 0;
    // The earliest relative time along the move at which the current tool
    // touches material: 0 at the start, 3e38 when never.
    virtual float FindToolCollisionTime(const MATH::Frame<float>& start, const MATH::Frame<float>& end,
                                        float tolerance) = 0;
    virtual float FindToolCollisionTime(const ArdevalUtil::qnMove& move, float tolerance) = 0;
    // Tools and collision meshes moved together through common frames,
    // cutting; true when the last step found a collision.
    virtual bool SimulateMotion(const ArdevalUtil::qnMotions& motions,
                                const ArdevalUtil::qnSimulateMotionOptions& options,
                                Ardeval::qnSimulateMotionResult& result) = 0;

    virtual void SetCollidingChunksEnabled(bool enabled) = 0;
    virtual bool GetCollidingChunksEnabled() = 0;
    virtual void GetCollidingChunks(std::vector<MoveCollidingChunks>& moves) = 0;
    // The other engine must be an engine of this library; anything else is
    // refused before the call is recorded.
    virtual void SplitOffChunksWithIds(const std::vector<std::int32_t>& ids, qnDravikArdeval* target) = 0;
    virtual void SplitOffClampedChunks(const std::vector<Point3>& positions, float tolerance,
                                       qnDravikArdeval* target) = 0;
    virtual void MergeChunksAfterSplit(qnDravikArdeval* toBeMerged) = 0;
    // Move attributes, cut operations and the simulation runs around them.
    // A single cut returns whether it removed material; a buffered one waits
    // for SimulateBufferedCuts, which reports every buffered move in order.
    using Frame = MATH::Frame<float>;
    using Point3f = cadcam::qnTPoint3d<float>;
    virtual void SetOperation(std::int32_t operationId) = 0;
    virtual void SetFeed(float feed) = 0;
    virtual void SetSpindleSpeed(float speed) = 0;
    virtual void SetSpindleMode(std::int32_t mode) = 0;
    virtual std::int32_t GetSpindleMode() = 0;
    virtual void ResetSpindleMode() = 0;
    virtual void SetSpindleAxis(std::int32_t axis) = 0;
    virtual std::int32_t GetSpindleAxis() = 0;
    // Axis 0 X, 1 Y, 2 Z.
    virtual void SetTurningRotaryAxis(std::int32_t axis) = 0;
    virtual std::int32_t GetTurningRotaryAxis() = 0;
    // 0 off, 1 on, 2 automatic.
    virtual void SetTurningSpindleMode(std::int32_t mode) = 0;
    virtual std::int32_t GetTurningSpindleMode() = 0;
    virtual void ResetTurningSpindleMode() = 0;
    virtual void SetMoveID(float moveId) = 0;
    virtual void SetMoveNumber(std::int32_t number) = 0;
    virtual void SetMoveDescription(misc::qnstring description) = 0;
    virtual void SetRapidMode(bool rapid) = 0;
    virtual void SetWirePlaneInterpolation(const Point3f& vector, float first, float second) = 0;
    virtual void SetNoCutHistory(bool disabled) = 0;
    virtual bool GetNoCutHistory() = 0;

    virtual bool Cut(const Frame& start, const Frame& end) = 0;
    virtual void BufferedCut(const Frame& start, const Frame& end) = 0;
    virtual bool CircularCut(const Frame& start, const Frame& end, const Point3f& center,
                             const Point3f& normal) = 0;
    virtual void BufferedCircularCut(const Frame& start, const Frame& end, const Point3f& center,
                                     const Point3f& normal) = 0;
    // The sweep angle in degrees.
    virtual bool CircularSweepCut(const Frame& start, float sweepAngle, const Point3f& center,
                                  const Point3f& normal, float heightChange, float radiusChange) = 0;
    virtual void BufferedCircularSweepCut(const Frame& start, float sweepAngle, const Point3f& center,
                                          const Point3f& normal, float heightChange, float radiusChange) = 0;
    // A grinding thread about the turning rotary axis.
    virtual bool ThreadCut(const Frame& start, const Frame& end) = 0;
    virtual bool ThreadCut(const Frame& start, const Frame& end, float pitch, float startOffset,
                           bool helix) = 0;
    virtual void BufferedThreadCut(const Frame& start, const Frame& end) = 0;
    virtual void BufferedThreadCut(const Frame& start, const Frame& end, float pitch, float startOffset,
                                   bool helix) = 0;
    virtual void SimulateBufferedCuts(std::vector<Ardeval::qnvMoveReport>& reports) = 0;
    virtual void OnSimulationEnded() = 0;
    virtual void OnSimulationStopped() = 0;
    virtual void ForceCorrectMaterialRemovalFlag(bool force) = 0;
    // Engine-wide settings, collision tolerances and the initial stock mesh.
    virtual std::int32_t GetStatusValue() = 0;
    virtual void ActivateThreads(std::uint64_t value) = 0;
    virtual void ActivateThreads() = 0;
    virtual void SuspendThreads() = 0;
    virtual void SetFloatingPointExceptionsEnabled(bool on) = 0;
    virtual bool GetFloatingPointExceptionsEnabled() = 0;
    virtual void SetMemoryLimit(float limit) = 0;
    virtual float GetMemoryLimit() = 0;
    virtual void GetExperimentalSettings(ArdevalUtil::qnvExperimentalSettings& settings) = 0;
    virtual void SetExperimentalSettings(const ArdevalUtil::qnvExperimentalSettings& settings) = 0;
    // The debug stream of this engine's context, and of the process-wide
    // default context; the stream must outlive its use (null: the default).
    virtual void SetThreadDataValue(std::wostream* stream) = 0;
    virtual void SetGlobalDataValue(std::wostream* stream) = 0;
    virtual void ResetGlobalDataValue() = 0;
    virtual void SetGeometryOption(bool on) = 0;
    virtual bool GetGeometryOption() = 0;
    virtual void SetMeshOption(bool on) = 0;
    virtual bool GetMeshOption() = 0;

    virtual void SetCollisionTolerance(float tolerance) = 0;
    virtual void SetFluteCollisionTolerance(float tolerance) = 0;
    virtual void SetShaftCollisionTolerance(float tolerance) = 0;
    virtual void SetArborCollisionTolerance(float tolerance) = 0;
    virtual void SetHolderCollisionTolerance(float tolerance) = 0;
    virtual void SetRapidCollisionTolerance(float tolerance) = 0;
    virtual void SetRapidAccelerationTolerance(float tolerance) = 0;
    virtual void SetSafetyDistance(float distance) = 0;
    virtual void SetFluteSafetyDistance(float distance) = 0;
    virtual void SetShaftSafetyDistance(float distance) = 0;
    virtual void SetArborSafetyDistance(float distance) = 0;
    virtual void SetHolderSafetyDistance(float distance) = 0;
    virtual float GetCollisionTolerance() = 0;
    virtual float GetFluteCollisionTolerance() = 0;
    virtual float GetShaftCollisionTolerance() = 0;
    virtual float GetArborCollisionTolerance() = 0;
    virtual float GetHolderCollisionTolerance() = 0;
    virtual float GetRapidCollisionTolerance() = 0;
    virtual float GetRapidAccelerationTolerance() = 0;
    virtual float GetSafetyDistance() = 0;
    virtual float GetFluteSafetyDistance() = 0;
    virtual float GetShaftSafetyDistance() = 0;
    virtual float GetArborSafetyDistance() = 0;
    virtual float GetHolderSafetyDistance() = 0;
    virtual void SetCollisionColor(float r, float g, float b, float a) = 0;
    virtual void SetProjectedCollisionColor(bool on) = 0;
    virtual void GetProjectedCollisionColor(bool& on) = 0;
    virtual void SetMarkCollidingElementsOnly(bool on) = 0;
    virtual void GetMarkCollidingElementsOnly(bool& on) = 0;
    virtual void SetCollisionColorMode(const ArdevalUtil::qnvCollisionColorMode& mode) = 0;
    virtual void GetCollisionColorMode(ArdevalUtil::qnvCollisionColorMode& mode) = 0;

    // Following the cut step by step. While engagement tracking runs (it
    // needs a stock), cutting-result callbacks cannot be set; after each cut
    // the engaged angles (radians) per height level above the tip and per
    // radius ring, and the removed volume, can be read. A precision at or
    // below 1e-6 takes the stock's smallest nail spacing.
    using EngagementIntervals = std::vector<std::pair<float, float>>;
    virtual void StartEngagementTracking(float precision, float minimumLength, float minimumLengthRing0) = 0;
    virtual void StopEngagementTracking() = 0;
    virtual float GetEngagementPrecision() = 0;
    virtual void GetEngagmentAngles(float& volume, std::vector<EngagementIntervals>& heightAngles,
                                    std::vector<EngagementIntervals>& radiusAngles) = 0;
    // The precision times the number of height levels of the last results.
    virtual float GetCutterDepth() = 0;
    // A move cut into equal steps of at most the step length: the count n
    // returned is the number of steps GetNextCutStep hands out (0 for a move
    // of length 0), the last ending at the end position exactly.
    virtual std::uint64_t InitLinearCutStepInterpolation(float step, const Frame& start, const Frame& end) = 0;
    // The last float has no effect.
    virtual std::uint64_t InitArcCutStepInterpolation(float step, const Frame& start, const Frame& end,
                                                      const Point3f& center, const Point3f& normal,
                                                      float unused) = 0;
    // False once the interpolator last initialised has handed out its steps.
    virtual bool GetNextCutStep(Frame& stepStart, Frame& stepEnd) = 0;
    // The current stock against the one stored in the file (saved with
    // SerializeCurrentStock); with draw the differences go into the debug
    // group "StockCompare" and are counted.
    virtual qnvStockCompareResult& DebugCompareStock(qnvStockCompareResult& result, const misc::qnstring& fileName,
                                                     const ArdevalUtil::DebugCompareStockSettings& options,
                                                     bool draw) = 0;

    // The uncut initial stock as a mesh; with a file name (non-null) the
    // mesh goes to a binary STL file and the result is empty.
    virtual misc::qnAutoPointer<cadcam::qnTMesh<float>> GetOriginalStockMesh(const wchar_t* fileName) = 0;
    // The highest material along the direction, offset by the float, over
    // the region the closed polylines enclose seen along the direction; the
    // point where it is reached goes to position. -3e38 for a stock model
    // that has no such measurement (position then unchanged).
    virtual float GetRemainingStockHeight(const cadcam::qnTPoint3d<float>& direction, float& offset,
                                          const std::vector<cadcam::qn3dPolyLine<float>>& polylines,
                                          cadcam::qnTPoint3d<float>& position) = 0;

    // Refinement of the display: parts of the stock simulated again at a
    // finer nail spacing. These take no engine lock; the refinement
    // synchronises itself. An empty region list stands for one region
    // without extent, which refines nothing.
    virtual void SetRefineNotifier(misc::qnAutoPointer<ArdevalUtil::RefineNotifier> notifier) = 0;
    // Blocks until the regions are refined; throws what the refinement threw.
    virtual void Refine(const std::vector<Ardeval::StockRefinedBox>& regions) = 0;
    virtual void StartRefine(const std::vector<Ardeval::StockRefinedBox>& regions, std::int32_t delay) = 0;
    virtual void StopRefine() = 0;
    virtual bool IsAutoRefining() = 0;
    virtual void StartAutoRefine(std::uint32_t delay, const std::vector<Ardeval::StockRefinedBox>& regions) = 0;
    virtual void UpdateAutoRefineLayout(const std::vector<Ardeval::StockRefinedBox>& regions) = 0;
    virtual void StopAutoRefine() = 0;

    // Dynamic zoom: the stock rebuilt finer inside a box, every move
    // simulated into it again; zooming out gives the full stock back.
    virtual void IncreaseZoom() = 0;
    virtual void DecreaseZoom() = 0;
    // Any two opposite corners.
    virtual void IncreaseZoomToBB(const cadcam::qnTPoint3d<float>& first,
                                  const cadcam::qnTPoint3d<float>& second) = 0;
    // Measurement elements; index -1 removes all, an index out of range nothing.
    virtual void AddMeasurementPoint(const cadcam::qnTPoint3d<float>& point) = 0;
    virtual void ClearMeasurementMarker(std::int32_t index) = 0;
    virtual void ClearMeasurementPoint(std::int32_t index) = 0;
    virtual void ClearMeasurementDistance(std::int32_t index) = 0;
    // Labels of the four kinds gouge, excess, surface point and distance.
    // Colours in 0..1; the alpha of a label is its transparency.
    virtual void SetLabelBackColor(const cadcam::qnTPoint3d<float>& color) = 0;
    virtual void SetLabelTextColor(const cadcam::qnTPoint3d<float>& color) = 0;
    virtual void SetLabelTransparency(float alpha) = 0;
    // Text colour, then background colour, each R, G, B, A.
    virtual void SetGougeLabelColors(const float text[4], const float background[4]) = 0;
    virtual void SetExcessLabelColors(const float text[4], const float background[4]) = 0;
    virtual void SetPositionLabelColors(const float text[4], const float background[4]) = 0;
    virtual void SetDeviationLabelColors(const float text[4], const float background[4]) = 0;
    // Throws, keeping every text, when one does not take its values.
    virtual void SetLabelTexts(const Ardeval::qnvLabelTexts& texts) = 0;
    virtual void SetLabel(const Ardeval::qnvLabelOptions& options) = 0;
    virtual std::int32_t SetShowMeasurements(bool show) = 0;

    // Tool display: colours 0..1 (clamped), the tools drawn at their last
    // positions or, with custom draw on, the display tool or list.
    struct DisplayToolEntry
    {
        ToolPointer tool;
        std::int32_t number = 0;
        MATH::Frame<float> frame;
    };
    virtual void SetToolColor(const Point3f& flute, const Point3f& shaft, const Point3f& arbor,
                              const Point3f& holder, float alpha) = 0;
    // The flute colour only.
    virtual void SetToolColor(float red, float green, float blue, float alpha) = 0;
    virtual void SetToolVisibility(bool visible) = 0;
    virtual void SetDisplayToolFrame(const MATH::Frame<float>& frame) = 0;
    virtual void EnableCustomToolDraw(bool on) = 0;
    // An empty tool throws and keeps the display tool.
    virtual void SetDisplayTool(ToolPointer tool) = 0;
    virtual void SetDisplayTools(const std::vector<DisplayToolEntry>& tools) = 0;

    // Display settings and colour schemes. The scheme of a draw mode stays
    // the engine's; the extent is the range of values the mode produces.
    virtual std::int32_t SetMeshRenderMode(std::int32_t mode) = 0;
    virtual std::int32_t SetWorkpieceVisibility(bool visible) = 0;
    virtual void SetMeshColor(float r, float g, float b, float a) = 0;
    virtual void GetMeshColor(float& r, float& g, float& b, float& a) = 0;
    virtual qnDravikArdevalColorScheme* GetColorScheme(std::int32_t drawMode) = 0;
    virtual void GetColorSchemeExtent(std::int32_t drawMode, float& min, float& max) = 0;
    virtual void SetSharpEdgeColor(float r, float g, float b, float a) = 0;
    virtual void GetSharpEdgeColor(float& r, float& g, float& b, float& a) = 0;
    virtual void SetShowColorEdges(bool show) = 0;
    virtual void GetShowColorEdges(bool& show) = 0;
    virtual bool IsOpenGLOutputAvailable() = 0;
    // On the thread whose drawing context is current.
    virtual void SetVerticalSync(bool on) = 0;
    virtual void GetVerticalSync(bool& on) = 0;
    // Null drops the texture.
    virtual void SetTexture(const Ardeval::qnvTextureParameters* texture) = 0;

    // Selection under a window pixel (origin top left) of the last Draw, or
    // at a world point; the matrices are only logged or recorded.
    virtual void SetSelectionMode(std::int32_t mode) = 0;
    virtual bool Select(std::int32_t x, std::int32_t y, Point3f& vertex, float& deviation, float& moveId,
                        const float matrix[16]) = 0;
    virtual bool SelectSurfaceInfo(std::int32_t x, std::int32_t y, const float matrix[16], Point3f* vertex,
                                   Point3f* normal, float* moveId, float* deviation, std::int32_t* chunkId,
                                   std::int32_t* toolIndex) = 0;
    virtual bool SelectSurfaceInfo3d(const Point3f& point, Point3f* vertex, Point3f* normal, float* moveId,
                                     float* deviation, std::int32_t* chunkId, std::int32_t* toolIndex, bool* isCut,
                                     bool* flaggedMove, std::int32_t* targetId, bool* hasDeviation,
                                     bool* hasChunk, float radius) = 0;
};
