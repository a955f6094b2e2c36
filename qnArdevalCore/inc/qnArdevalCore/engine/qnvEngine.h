#pragma once
// The verification engine: one object holding the stock, the tools, the
// moves and what derives from them for its lifetime. It offers the public
// interface (every operation inside the call frame) and the internal one.
#include <qnArdevalCore/diagnostics/qnvEngineParamsHandler.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/engine/qnvChunkDetectionHandler.h>
#include <qnArdevalCore/engine/qnvEngineInterface.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/rendering/qnvMeasurementElements.h>

#include <qnArdevalUtil/qnRenderOptions.h>

#include <cadcam/qn3dPolyLine.h>
#include <cadcam/qnBoundingBox.h>

#include <misc/qnTxtOutputStream.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace misc
{
class qnBinInputStream;
class qnBinOutputStream;
} // namespace misc

namespace ArdevalUtil
{
class qnGLResourceManager;
class qnMove;
class qnvLinearCutStepInterpolator;
class qnvArcCutStepInterpolator;
struct qnMotions;
struct qnSimulateMotionOptions;
} // namespace ArdevalUtil

namespace cadcam
{
class qnTool;
template <typename T> class qn2dContour;
template <typename T> class qn2dPolyLine;
} // namespace cadcam

namespace Ardeval
{
namespace qnvMoveSimulation
{
struct Context;
struct MoveResult;
} // namespace qnvMoveSimulation
namespace qnvCollisionHandling
{
struct SafetyDistances;
} // namespace qnvCollisionHandling
class qnArdevalGlobalData;
class qnvBinRecorder;
class qnvBinPlayer;
class StockRefine;
class qnvEngineCallFrame;
struct qnvDeferredRenderOperations;
class qnvSimulationList;
class qnvSimulationPlayer;
class qnvMotionSimulation;
class qnSimulateMotionResult;
struct MeshCollisionRecord;
class qnvTool;
class qnvIncrementalChunkIntegration;
class qnvToolMove;
class qnvToolTrace;
class qnvAdditionalMoveParameters;
struct qnvEngineCutState;
class qnvCuttingResultCollector;
class qnvNcLogger;
class qnvTurningSpindleState;
class qnvFieldWorkpiece;
class qnvVertexDataVisualizer;
class qnv3DOutput;
class qnPrimitivesHandler;
class qnArdevalToolState;
class qnvPendingTargets;
class qnvDrawLabelsHandler;
class qnvDrawModeHandler;
class qnvChunkCollisionCollector;
class qnvEngagementHandling;
class qnvWorkpieceTexture;
namespace SweepDistAdapter
{
class SweepDistanceQuery;
}
struct qnvTextureParameters;
// Experimental methods.
namespace qnExperimental
{
class Methods;
}

// Not final: tests derive from it to watch its registrations.
class qnvEngine;
// How a save reports to the caller's handler: one step position once the
// stock is written, one once everything is.
struct qnvSaveProgress
{
    qnDravikArdevalProgressHandler* handler = nullptr;
    std::uint32_t stockSteps = 0;
    std::uint32_t otherSteps = 0;
};
void SaveEngineState(qnvEngine& engine, misc::qnBinOutputStream& stream, const qnvSaveProgress& progress = {});

class qnvEngine : public qnvEngineInterface, public qnDravikArdeval
{
public:
    qnvEngine();
    ~qnvEngine() override;
    qnvEngine(const qnvEngine&) = delete;
    qnvEngine& operator=(const qnvEngine&) = delete;

    std::int32_t GetEngineNumber() const { return m_number; }

    // Public operations.
    misc::qnAutoPointer<cadcam::qnTMesh<float>> GetMesh(const misc::qnstring& fileName,
                                                        float tolerance) override;
    void SetMeshQuality(std::int32_t quality) override;
    // Kept by the vertex-data visualiser (1 without one).
    std::int32_t GetMeshQuality() override;
    void SetMeshExportQuality(std::int32_t quality) override;
    std::int32_t GetMeshExportQuality() override { return m_meshExportQuality; }
    bool HasStock() override;
    void Reset() override;
    void ResetToInitialStock() override;
    void SetTool(ToolPointer tool, std::int32_t number) override;
    void SetTools(const ToolList& tools) override;
    void SetCurrentCutTool(std::uint64_t index) override;
    ToolPointer GetCurrentCutTool() override;
    MATH::Frame<float> GetCurrentPosition() override;
    void SetToolbehavior(const ArdevalUtil::qnvToolBehavior& behavior, bool currentToolOnly) override;
    void GetToolbehavior(ArdevalUtil::qnvToolBehavior& behavior, bool ofCurrentTool) override;
    void SetMoveModes(bool edge, bool nonCuttingEdge, bool arbor, bool holder) override;
    void SetMoveModes(bool edge, bool arbor, bool holder) override;
    void SetMoveModesOfTool(bool edge, bool nonCuttingEdge, bool arbor, bool holder) override;
    void GetMoveModes(bool& edge, bool& nonCuttingEdge, bool& arbor, bool& holder) override;
    void SetCuttingPart(bool edge, bool nonCuttingEdge, bool arbor, bool holder) override;
    void SetCuttingPartOfTool(bool edge, bool nonCuttingEdge, bool arbor, bool holder) override;
    void GetCuttingPart(bool& edge, bool& nonCuttingEdge, bool& arbor, bool& holder) override;
    void ForceRedraw() override;
    void Render(ArdevalUtil::qnvAbstractRendererBase* renderer) override;
    // The whole scene into the caller's current context; its GL state is kept.
    void Draw() override;
    void SetRenderOptions(const RenderOptions::RenderOptions& options) override;
    bool CheckBoundingBox(const Point3& first, const Point3& second) override;
    // The engine's own copy, which the primitives handlers receive.
    const RenderOptions::RenderOptions& GetEngineRenderOptions() const { return m_renderOptions; }
    // GL objects of the drawing context; the stock's render managers make
    // theirs through it.
    ArdevalUtil::qnGLResourceManager& GetGLResourceManager() { return *m_glResources; }
    // The error policies of "GLFunctionsErrorPolicy" and
    // "GLResourceManagerErrorPolicy", set at the start of every drawing.
    void ApplyGLErrorPolicies();
    // The stock's render data from scratch (the next render sends every group).
    void ResetRendering();
    // With a stock: its chunks brought up to date with splinter removal.
    void UpdateChunkDisplay();
    // The visits of Render per stock model, under the engine lock.
    void RenderThreeDirectionStock(qnvExtFieldWorkpiece& stock, ArdevalUtil::qnvAbstractRendererBase& renderer,
                                   bool fullRedraw);
    void RenderHeightFieldStock(qnvFieldWorkpiece& stock, ArdevalUtil::qnvAbstractRendererBase& renderer,
                                bool fullRedraw);
    // Whether the mesh render mode is 1.
    bool GetMeshRenderMode() const { return m_meshRenderMode; }
    void RegisterListener(qnDravikArdevalListener* listener) override;
    void UnregisterListener(qnDravikArdevalListener* listener) override;
    void ClearTargets() override;
    // Targets and gouge/excess (qnvEngineTargets.cpp).
    std::int32_t SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh, bool tryToCloseBorders) override;
    std::int32_t SetTargets(const TargetList& targets, bool tryToCloseBorders) override;
    void GetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh, std::int32_t index) override;
    std::int64_t GetTargets() override;
    std::int32_t SetTargetVisibility(bool visible, std::int32_t index) override;
    void SetTargetColor(float red, float green, float blue, float alpha, std::int32_t index) override;
    void SetSectionPlane(const cadcam::qnTPoint3d<float>& normal, float distance, bool enabled) override;
    void SetSecondarySectionPlane(const cadcam::qnTPoint3d<float>& normal, const float& distance,
                                  const bool& enabled) override;
    void GetSectionPlane(cadcam::qnTPoint3d<float>& normal, float& distance, bool& enabled) override;
    void GetSecondarySectionPlane(cadcam::qnTPoint3d<float>& normal, float& distance, bool& enabled) override;
    void SetSectionOutput(const cadcam::qnTPoint3d<float>& color, const float& alpha, const bool& caps,
                          const bool& unite) override;
    void GetSectionOutput(cadcam::qnTPoint3d<float>& color, float& alpha, bool& caps, bool& unite) override;
    void CalculateGougeExcess() override;
    float GetDeviationOffset() override;
    void SetDeviationOffset(float offset) override;
    float GetGougeTolerance(std::int32_t index) override;
    void SetGougeTolerance(float tolerance, std::int32_t index) override;
    float GetExcessTolerance(std::int32_t index) override;
    void SetExcessTolerance(float tolerance, std::int32_t index) override;
    void SetShowGougeLabels(bool show) override;
    void SetShowExcessLabels(bool show) override;
    bool GetShowGougeLabels() const { return m_showGougeLabels; }
    bool GetShowExcessLabels() const { return m_showExcessLabels; }
    void EnableZGouge(bool enable) override;
    bool IsZGougeEnabled() override;
    void SetMaxGougeExcessReportSize(std::int32_t size) override;
    std::int32_t GetMaxGougeExcessReportSize() override;
    void SetGougeReportMode(std::int32_t mode) override;
    std::int32_t GetGougeReportMode() override;
    void SetExcessReportMode(std::int32_t mode) override;
    std::int32_t GetExcessReportMode() override;
    GougeReportList& GetGougeList(GougeReportList& list) override;
    std::int32_t GetGougeList(float threshold, GougeReportList& list) override;
    GougeReportList& GetExcessList(GougeReportList& list) override;
    std::int32_t GetExcessList(float threshold, GougeReportList& list) override;
    float GetTolerance() override;
    void SetTolerance(float tolerance) override;
    void SetCuttingTolerance(float tolerance) override;
    qnvPendingTargets& GetPendingTargets() { return *m_pendingTargets; }
    void SetDrawMode(std::int32_t mode) override;
    std::int32_t GetDrawMode() override;
    void RegisterObserver(qnDravikArdevalObserver* observer) override;
    void UnregisterObserver(qnDravikArdevalObserver* observer) override;
    std::int32_t GetSelectionMode() override;
    void StartRecord() override;
    void StartRecord(misc::qnstring fileName) override;
    void SetRecordFlush(bool flush) override;
    void StopRecord() override;
    bool IsRecording() override;
    void OpenRecord(misc::qnstring fileName) override;
    bool IsRecordOpen() override;
    misc::qnstring NextStep() override;
    void CloseRecord() override;
    bool SetSettingsFile(misc::qnstring path) override;
    void LogSystemInformationString(const misc::qnstring& text) override;
    misc::qnTxtOutputStreamPtr GetTextLog() override { return m_log; }
    void SetProgressHandler(qnDravikArdevalProgressHandler* handler) override;

    // Stock set-up, stock shapes, stock model settings and stock queries
    // (public and internal operations, and the routines of the set-up).
    std::int32_t ForceDataModel(std::int32_t model) override;
    std::int32_t GetDataModel() override;
    void SetPrecision(float precision) override;
    float GetPrecision() override;
    void SetMesh(misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh, float tolerance,
                 const Point3& additiveFirst, const Point3& additiveSecond) override;
    void SetStockCylinder(float height, float radius, const Point3& basePoint, const Point3& axis,
                          const Point3& additiveFirst, const Point3& additiveSecond) override;
    void SetStockCube(const Point3& firstCorner, const Point3& secondCorner, const Point3& additiveFirst,
                      const Point3& additiveSecond) override;
    // The same defaults as the interface's, so that calls on the engine itself may leave them out.
    void SetStockRevolved(const cadcam::qn2dContour<float>& contour, std::int32_t turningAxis,
                          const Point3& additiveFirst = Point3(0, 0, 0),
                          const Point3& additiveSecond = Point3(0, 0, 0)) override;
    void SetConstrainArea(bool enabled, float firstX, float firstY, float secondX, float secondY) override;
    bool GetConstrainArea(float& minX, float& minY, float& maxX, float& maxY) override;
    void SetCheckStock(bool check) override;
    bool GetCheckStock() override;
    void RepairStock() override;
    void SetInitialStockTolerance(float tolerance) override;
    float GetInitialStockTolerance() override;
    bool IsStockRotational() override;
    std::vector<cadcam::qn2dPolyLine<float>> GetRotationalProfileLinearized(float tolerance) override;
    std::vector<cadcam::qn2dContour<float>> GetRotationalProfile(float tolerance) override;
    float GetInitialStockVolume() override;
    float GetCurrentStockVolume() override;
    void* GetStockAuxiliaryData() override;
    void GetCurrentStockBoundingBox(Point3& minCorner, Point3& maxCorner) override;
    void GetWorkpieceBoundingBox(Point3& minCorner, Point3& maxCorner) override;
    bool IsIncrementalChunkDetectionEnabled() override;
    std::int32_t GetChunks(std::vector<std::int32_t>& ids) override;
    std::int32_t GetNumberOfChunks() override;
    std::int64_t MarkChunks() override;
    std::int32_t FindChunksAtPositions(const std::vector<Point3>& positions, float tolerance,
                                       std::vector<std::int32_t>& ids) override;
    std::int64_t DeleteChunk(std::int32_t id) override;
    std::int64_t DeleteChunks(const std::vector<std::int32_t>& ids) override;
    std::int64_t DeleteChunksTouching(const std::vector<Point3>& positions, float distance) override;
    std::int64_t DeleteChunksNotTouching(const std::vector<Point3>& positions, float distance) override;
    void EnableIncrementalChunkDetection(
        const misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>& handler) override;
    void DisableIncrementalChunkDetection() override;
    void SetCollidingChunksEnabled(bool enabled) override;
    bool GetCollidingChunksEnabled() override;
    void GetCollidingChunks(std::vector<MoveCollidingChunks>& moves) override;
    void SplitOffChunksWithIds(const std::vector<std::int32_t>& ids, qnDravikArdeval* target) override;
    void SplitOffClampedChunks(const std::vector<Point3>& positions, float tolerance,
                               qnDravikArdeval* target) override;
    void MergeChunksAfterSplit(qnDravikArdeval* toBeMerged) override;
    void OnStockModified(const qnvStockChangeRegion& region, bool notify) override;
    void SetStock(const qnvInitStockGeometry& geometry, float tolerance, const Point3& additiveFirst,
                  const Point3& additiveSecond) override;
    void AttachWorkpiece(const WorkpieceHolder& stock) override;
    // Drops the stock, then stops the refinement (lock taken and released).
    void ReleaseStock();
    // What every new stock needs once it is initialised and installed.
    void FinishStockSetUp(const WorkpieceHolder& stock);
    // Every target, attached or pending, and its display list goes.
    void DropAllTargets();
    const misc::qnAutoPointer<qnvInitStockGeometry>& GetInitialStockGeometry() const
    {
        return m_initialGeometry;
    }
    float GetInitialStockGeometryTolerance() const { return m_initialGeometryTolerance; }
    // Six floats: min xyz, max xyz; the empty box when there is none.
    const float* GetAdditiveWorkspace() const { return m_additiveWorkspace; }
    qnvIncrementalChunkIntegration& GetIncrementalChunkIntegration();
    // Move attributes, cut operations, the move simulation hand-off.
    void SetOperation(std::int32_t operationId) override;
    void SetFeed(float feed) override;
    void SetSpindleSpeed(float speed) override;
    void SetSpindleMode(std::int32_t mode) override;
    std::int32_t GetSpindleMode() override;
    void ResetSpindleMode() override;
    void SetSpindleAxis(std::int32_t axis) override;
    std::int32_t GetSpindleAxis() override;
    void SetTurningRotaryAxis(std::int32_t axis) override;
    std::int32_t GetTurningRotaryAxis() override;
    void SetTurningSpindleMode(std::int32_t mode) override;
    std::int32_t GetTurningSpindleMode() override;
    void ResetTurningSpindleMode() override;
    void SetMoveID(float moveId) override;
    void SetMoveNumber(std::int32_t number) override;
    void SetMoveDescription(misc::qnstring description) override;
    void SetRapidMode(bool rapid) override;
    void SetWirePlaneInterpolation(const Point3f& vector, float first, float second) override;
    void SetNoCutHistory(bool disabled) override;
    bool GetNoCutHistory() override;
    bool Cut(const Frame& start, const Frame& end) override;
    void BufferedCut(const Frame& start, const Frame& end) override;
    bool CircularCut(const Frame& start, const Frame& end, const Point3f& center,
                     const Point3f& normal) override;
    void BufferedCircularCut(const Frame& start, const Frame& end, const Point3f& center,
                             const Point3f& normal) override;
    bool CircularSweepCut(const Frame& start, float sweepAngle, const Point3f& center, const Point3f& normal,
                          float heightChange, float radiusChange) override;
    void BufferedCircularSweepCut(const Frame& start, float sweepAngle, const Point3f& center,
                                  const Point3f& normal, float heightChange, float radiusChange) override;
    bool ThreadCut(const Frame& start, const Frame& end) override;
    bool ThreadCut(const Frame& start, const Frame& end, float pitch, float startOffset, bool helix) override;
    void BufferedThreadCut(const Frame& start, const Frame& end) override;
    void BufferedThreadCut(const Frame& start, const Frame& end, float pitch, float startOffset,
                           bool helix) override;
    void SimulateBufferedCuts(std::vector<qnvMoveReport>& reports) override;
    void OnSimulationEnded() override;
    void OnSimulationStopped() override;
    void ForceCorrectMaterialRemovalFlag(bool force) override;
    bool SimulateMotion(const ArdevalUtil::qnMotions& motions, const ArdevalUtil::qnSimulateMotionOptions& options,
                        qnSimulateMotionResult& result) override;
    // The mesh booleans (qnvEngineMeshBoolean.cpp).
    bool BooleanUnify(misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh) override;
    bool BooleanSubtract(misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh) override;
    // Collision meshes and the first collision time of the current tool
    // (qnvEngineCollisionMeshes.cpp).
    std::int32_t AddCollisionMesh(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh,
                                  const std::vector<float>& safetyDistances, const Frame& placement) override;
    std::int32_t AddCollisionMesh(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh, float safetyDistance,
                                  const Frame& placement) override;
    void RemoveCollisionMesh(std::int32_t id) override;
    void ClearCollisionMeshes() override;
    void EnableCollisionMesh(std::int32_t id, bool on) override;
    void EnableAllCollisionMeshes(bool on) override;
    void MoveCollisionMesh(std::int32_t id, const Frame& placement) override;
    void SetCollisionMeshColor(std::int32_t id, float r, float g, float b, float a) override;
    void SetSafetyDistances(std::int32_t id, const std::vector<float>& safetyDistances) override;
    bool CheckCollisionMeshes() override;
    void GetCollidingMeshes(std::vector<std::int32_t>& ids) override;
    void GetCollidingMeshes(std::vector<MeshCollisionRecord>& records) override;
    void SetDrawCollisionMeshes(bool on) override;
    bool GetDrawCollisionMeshes() override;
    float FindToolCollisionTime(const Frame& start, const Frame& end, float tolerance) override;
    float FindToolCollisionTime(const ArdevalUtil::qnMove& move, float tolerance) override;
    // The collision time of the move when "CollisionTimes " is on, with
    // collision checks switched on for every element of the current tool.
    void DebugCollisionTime(const ArdevalUtil::qnMove& move);
    // The cut operations' step: only with the setting and a stock.
    void DebugCollisionTimeIfAsked(const ArdevalUtil::qnMove& move);
    // The collision checks' statistics: largest and total time (s), count.
    struct CollisionBenchmark
    {
        double maxTime = 0.0;
        double totalTime = 0.0;
        std::uint64_t count = 0;
    };
    const CollisionBenchmark& GetCollisionBenchmark() const { return m_collisionBenchmark; }
    void LogCollisionBenchmark() const;
    std::uint64_t GetCurrentCutToolIndex() const { return m_currentCutTool; }
    bool GetRapidMode() const;
    // The cut road's members (buffer, last collision flags, move attributes).
    // The view is zoomed in: more than one zoom box is stacked.
    bool IsZoomedIn() const;
    qnvEngineCutState& GetCutState() { return *m_cut; }
    const qnvEngineCutState& GetCutState() const { return *m_cut; }
    // The NC text log; always present.
    qnvNcLogger& GetNcLogger() { return *m_ncLogger; }
    // Experimental methods: the engine's one object, not owned by the caller.
    qnExperimental::Methods* GetExperimentalMethods();
    // The three-direction stock's nail points after its pending cuts; 0 for
    // any other stock.
    std::int32_t GetNumberOfNailPoints();
    qnvTurningSpindleState& GetSpindleState();
    // The routines behind the cut operations.
    bool AddMoveAndSimulate(const qnvToolTrace& trace);
    void AddMoveToBuffer(const qnvToolTrace& trace);
    // The move attributes with the new move's tool and number; valid until they change.
    const qnvAdditionalMoveParameters& CreateNewMove();
    bool IsMoveOutsideStock(const qnvToolTrace& trace, const qnvAdditionalMoveParameters& record,
                            qnvWorkpiece& stock);
    qnvToolMove& AppendMoveToLists(const qnvToolTrace& trace, const qnvAdditionalMoveParameters& record);
    void UpdateAfterMove(const qnvToolTrace& trace, bool outside);
    bool SimulateSingleMove(qnvToolMove& move);
    // Re-simulation of every move of the simulation list into the stock: all
    // of them, as far as the engine's player got, on a local player; the
    // engine's player, move flags and collision flags stay as they are.
    // False when the progress handler aborted the run.
    bool ResimulateMoves(qnvWorkpiece& stock, qnIProgressHandlerBase* handler);
    void FinishSimulation(bool changed, const cadcam::qn3dBoundingBox<float>& changedBox,
                          const cadcam::qn2dBoundingBox<float>& rotationalBox, bool flushRequested);
    // Engine-wide settings, collision tolerances and the initial stock mesh.
    std::int32_t GetStatusValue() override;
    void ActivateThreads(std::uint64_t value) override;
    void ActivateThreads() override;
    void SuspendThreads() override;
    void SetFloatingPointExceptionsEnabled(bool on) override;
    bool GetFloatingPointExceptionsEnabled() override;
    void SetMemoryLimit(float limit) override;
    float GetMemoryLimit() override;
    void SetThreadDataValue(std::wostream* stream) override;
    void SetGlobalDataValue(std::wostream* stream) override;
    void ResetGlobalDataValue() override;
    void SetGeometryOption(bool on) override;
    bool GetGeometryOption() override;
    // Kept in the parameters for the three-direction stock's render data.
    void SetExtractionOption(bool on);
    bool GetExtractionOption() const;
    // Adds the geometry's material to the current stock at the engine's
    // precision and reports its box as changed.
    void AddNewGeo(const qnvInitStockGeometry& geometry);
    void SetMeshOption(bool on) override;
    bool GetMeshOption() override;
    void SetCollisionTolerance(float tolerance) override;
    void SetFluteCollisionTolerance(float tolerance) override;
    void SetShaftCollisionTolerance(float tolerance) override;
    void SetArborCollisionTolerance(float tolerance) override;
    void SetHolderCollisionTolerance(float tolerance) override;
    void SetRapidCollisionTolerance(float tolerance) override;
    void SetRapidAccelerationTolerance(float tolerance) override;
    void SetSafetyDistance(float distance) override;
    void SetFluteSafetyDistance(float distance) override;
    void SetShaftSafetyDistance(float distance) override;
    void SetArborSafetyDistance(float distance) override;
    void SetHolderSafetyDistance(float distance) override;
    float GetCollisionTolerance() override;
    float GetFluteCollisionTolerance() override;
    float GetShaftCollisionTolerance() override;
    float GetArborCollisionTolerance() override;
    float GetHolderCollisionTolerance() override;
    float GetRapidCollisionTolerance() override;
    float GetRapidAccelerationTolerance() override;
    float GetSafetyDistance() override;
    float GetFluteSafetyDistance() override;
    float GetShaftSafetyDistance() override;
    float GetArborSafetyDistance() override;
    float GetHolderSafetyDistance() override;
    void SetCollisionColor(float r, float g, float b, float a) override;
    void SetProjectedCollisionColor(bool on) override;
    void GetProjectedCollisionColor(bool& on) override;
    void SetMarkCollidingElementsOnly(bool on) override;
    void GetMarkCollidingElementsOnly(bool& on) override;
    void SetCollisionColorMode(const ArdevalUtil::qnvCollisionColorMode& mode) override;
    // Refinement (qnvEngineRefine.cpp).
    void SetRefineNotifier(misc::qnAutoPointer<ArdevalUtil::RefineNotifier> notifier) override;
    void Refine(const std::vector<StockRefinedBox>& regions) override;
    void StartRefine(const std::vector<StockRefinedBox>& regions, std::int32_t delay) override;
    void StopRefine() override;
    bool IsAutoRefining() override;
    // Whether a refinement runs; not recorded.
    bool IsRefining() const;
    void StartAutoRefine(std::uint32_t delay, const std::vector<StockRefinedBox>& regions) override;
    void UpdateAutoRefineLayout(const std::vector<StockRefinedBox>& regions) override;
    void StopAutoRefine() override;
    // Zoom, measurement elements and labels (qnvEngineZoom.cpp).
    void IncreaseZoom() override;
    void DecreaseZoom() override;
    void IncreaseZoomToBB(const Point3& first, const Point3& second) override;
    void AddMeasurementPoint(const Point3& point) override;
    void ClearMeasurementMarker(std::int32_t index) override;
    void ClearMeasurementPoint(std::int32_t index) override;
    void ClearMeasurementDistance(std::int32_t index) override;
    void SetLabelBackColor(const Point3& color) override;
    void SetLabelTextColor(const Point3& color) override;
    void SetLabelTransparency(float alpha) override;
    void SetGougeLabelColors(const float text[4], const float background[4]) override;
    void SetExcessLabelColors(const float text[4], const float background[4]) override;
    void SetPositionLabelColors(const float text[4], const float background[4]) override;
    void SetDeviationLabelColors(const float text[4], const float background[4]) override;
    void SetLabelTexts(const qnvLabelTexts& texts) override;
    void SetLabel(const qnvLabelOptions& options) override;
    std::int32_t SetShowMeasurements(bool show) override;
    qnvDrawLabelsHandler& GetLabelsHandler() { return *m_labels; }
    std::vector<qnvMeasurementPoint>& GetMeasurementMarkers() { return m_markers; }
    std::vector<qnvMeasurementPoint>& GetMeasurementPoints() { return m_points; }
    std::vector<qnvMeasurementDistance>& GetMeasurementDistances() { return m_distances; }
    // The markers and distances go with a new stock and a reset.
    void ClearMarkersAndDistances();
    // The registry of living engines, held while a caller reads engine numbers.
    static std::unique_lock<std::mutex> LockEngineRegistry();
    // The selection mode as the selection stores it.
    void StoreSelectionMode(std::int32_t mode) { m_selectionMode = mode; }
    void GetCollisionColorMode(ArdevalUtil::qnvCollisionColorMode& mode) override;
    misc::qnAutoPointer<cadcam::qnTMesh<float>> GetOriginalStockMesh(const wchar_t* fileName) override;
    float GetRemainingStockHeight(const cadcam::qnTPoint3d<float>& direction, float& offset,
                                  const std::vector<cadcam::qn3dPolyLine<float>>& polylines,
                                  cadcam::qnTPoint3d<float>& position) override;
    // Engagement tracking, cut-step interpolation and the stock comparison
    // (qnvEngineEngagement.cpp).
    void StartEngagementTracking(float precision, float minimumLength, float minimumLengthRing0) override;
    void StopEngagementTracking() override;
    float GetEngagementPrecision() override;
    void GetEngagmentAngles(float& volume, std::vector<EngagementIntervals>& heightAngles,
                            std::vector<EngagementIntervals>& radiusAngles) override;
    float GetCutterDepth() override;
    std::uint64_t InitLinearCutStepInterpolation(float step, const Frame& start, const Frame& end) override;
    std::uint64_t InitArcCutStepInterpolation(float step, const Frame& start, const Frame& end, const Point3f& center,
                                              const Point3f& normal, float unused) override;
    bool GetNextCutStep(Frame& stepStart, Frame& stepEnd) override;
    qnvStockCompareResult& DebugCompareStock(qnvStockCompareResult& result, const misc::qnstring& fileName,
                                             const ArdevalUtil::DebugCompareStockSettings& options,
                                             bool draw) override;
    // The settings-change handler only marks a change; the next public call
    // that takes the engine lock applies it under the lock (its frame calls
    // this before the operation's work).
    void ApplyPendingSettingsChange();
    bool IsSettingsChangePending() const { return m_settingsChangePending.load(); }
    // The collision records of the last check, which the collision checking fills.
    std::vector<MeshCollisionRecord>& GetLastCollisionRecords() { return m_lastCollisionRecords; }
    // Makes a fresh, uncut stock like the model the engine's stock, on the
    // engine's constrain area, precision and additive workspace.
    void CreateFreshStockLike(WorkpieceHolder& stockHolder, const WorkpieceHolder& model);
    // A stock of the engine's data model on the grid of `model` without
    // material: the box of the model's initial geometry as a plain geometry,
    // the model's tolerance, world box, precision, callbacks, rotary axis and
    // stock switches, the engine's additive box and shared visualiser.
    WorkpieceHolder CreateEmptyStockLike(const qnvWorkpiece& model);
    // The surface of one chunk of a three-direction or 3-axis stock (the
    // chunk's elements copied into an empty stock of the same grid),
    // exported like a stock (tolerance 0) or reduced; with a file name the mesh is written as
    // binary STL and the result is empty, as it is without stock. Under the
    // engine lock, not recorded.
    MeshHolder GetChunkMesh(std::int32_t chunkId, const misc::qnstring& fileName, float tolerance);
    // Where the stock meets the planes direction . x = offset: per offset, in
    // their order, its regions, each a closed boundary with the boundaries
    // directly inside it (its holes); an island in a hole is a region of its
    // own after its enclosing one. Empty where a plane misses the stock; no
    // stock throws the null-pointer error. Recorded.
    struct PlaneRegion
    {
        cadcam::qn3dPolyLine<float> boundary;
        std::vector<cadcam::qn3dPolyLine<float>> holes;
    };
    using PlaneRegions = std::vector<std::vector<PlaneRegion>>;
    misc::qnAutoPointer<PlaneRegions> GetIntersectionPlanesStock(const Point3& direction,
                                                                 const std::vector<float>& offsets);
    // Persistence (qnvEngineSnapshot.cpp, qnvEnginePersistence.cpp). Every
    // load reads into staging state of its own and hands it to the engine
    // under the engine lock only when the whole input was read, so a failed
    // load leaves the engine as it was. Saves take the engine lock too (the
    // refinement would otherwise replace nails under the writer). The file
    // overloads write compressed block files, committed over the old file
    // only when complete, and read any file by its first bytes.
    void SaveSimulation(misc::qnBinOutputStream& stream);
    void SaveSimulation(const misc::qnstring& fileName);
    // A missing file: code 3601 "Unknown error."; any failure of the file's
    // load: code 10008 "Unknown error." with the cause as its earlier error.
    void LoadSimulation(misc::qnBinInputStream& stream);
    void LoadSimulation(const misc::qnstring& fileName);
    void SaveParameters(const misc::qnstring& fileName);
    void LoadParameters(const misc::qnstring& fileName);
    void SerializeCurrentStock(misc::qnBinOutputStream& stream);
    void SerializeCurrentStock(const misc::qnstring& fileName);
    void DeserializeCurrentStock(misc::qnBinInputStream& stream);
    void DeserializeCurrentStock(const misc::qnstring& fileName);
    void SerializeSimulatedMoveList(misc::qnBinOutputStream& stream);
    void SerializeSimulatedMoveList(const misc::qnstring& fileName);
    void DeserializeSimulatedMoveList(misc::qnBinInputStream& stream);
    // A missing file is refused with "...: file not found: " and the name.
    void DeserializeSimulatedMoveList(const misc::qnstring& fileName);
    // The engine-state snapshot: archive A's header and the parameters with
    // the engine's stock settings, the stock section, the targets, the
    // player and simulation list, the refinement through A, the collision
    // meshes; each of B, T, S and C an archive with its own header on the
    // same stream. Through a simulation copy stream with the structure-only
    // flag the list surfaces pass only their cell counts, and the loaded
    // stock is an empty stock of the source's grid (the split-off's copy).
    friend void SaveEngineState(qnvEngine& engine, misc::qnBinOutputStream& stream,
                                const qnvSaveProgress& progress);
    // The merge record writes the stock alone.
    friend class qnvBinRecorder;
    void LoadEngineSnapshot(misc::qnBinInputStream& stream);
    // The stock as the merge record carries it, handed to the engine; not recorded.
    void LoadStockFromBinStream(misc::qnBinInputStream& stream) { LoadStock(stream); }
    // The staging state of a load; CommitLoad hands over what it holds.
    struct LoadStage;
    // The tool state file a recording with the tool log keeps (empty: none);
    // SetTools and SetTool merge their tools into it from the outermost call.
    void SetToolState(const std::shared_ptr<qnArdevalToolState>& state) { m_toolState = state; }
    const std::shared_ptr<qnArdevalToolState>& GetToolState() const { return m_toolState; }
    // Split-off and merge of chunks between two engines of the
    // three-direction model (qnvChunkSplitOff.h). Both engines' locks are
    // held, the lower engine number's first.
    void SplitOffChunksWithIds(qnvEngine& target, const std::vector<std::int32_t>& ids);
    void SplitOffClampedChunks(const std::vector<Point3>& positions, float tolerance, qnvEngine& target);
    void MergeChunksAfterSplit(qnvEngine& splitOff);
    // The backup lies inside the constrain area and was set up at the
    // current precision.
    bool BackupMatchesConstraints(const WorkpieceHolder& backup) const;
    // Replaces the mesh collision checker (a test's double).
    void ReplaceMeshCollisionChecker(std::unique_ptr<qnvMeshCollisionChecker> checker);
    // The GL names and render-group changes kept for the drawing context.
    qnvDeferredRenderOperations& GetDeferredRenderOperations() { return *m_deferredRenderOperations; }

    // Internal operations.
    qnDravikArdeval* GetPublicInterface() override { return this; }
    // The draw-mode handler's side effects: the comparer resets the stock's
    // deviation values ("Accessing QN_NULL pointer" without a handler); the
    // new chunk detection brings every chunk up to date.
    void PrepareComparerForStock(qnvWorkpiece& stock);
    void UpdateAllChunksWithPostProcessing();
    qnvDrawModeHandler& GetDrawModeHandler() { return *m_drawModeHandler; }
    qnvChunkCollisionCollector& GetChunkCollisionCollector() { return *m_chunkCollector; }
    qnvEngagementHandling& GetEngagementHandling() { return *m_engagement; }
    const WorkpieceHolder& GetStockHolder() const override { return m_apWorkpiece; }
    WorkpieceHolder& GetStockHolder() override { return m_apWorkpiece; }
    const std::map<std::int32_t, qnvTargetSurface>& GetTargetSettings() const override;
    std::map<std::int32_t, qnvTargetSurface>& GetTargetSettings() override;
    const qnvSimulationList* GetSimulationList() const override { return m_simulationList.get(); }
    qnvSimulationList* GetSimulationList() override { return m_simulationList.get(); }
    const qnvSimulationPlayer* GetSimulationPlayer() const override { return m_player.get(); }
    qnvSimulationPlayer* GetSimulationPlayer() override { return m_player.get(); }
    const qnvMeshCollisionChecker* GetMeshCollisionChecker() const override;
    qnvMeshCollisionChecker* GetMeshCollisionChecker() override;
    const misc::qnAutoPointer<qnvTargetComparisonHandler>& GetTargetComparisonHandler() const override
    {
        return m_targetComparisonHandler;
    }
    misc::qnAutoPointer<qnvTargetComparisonHandler>& GetTargetComparisonHandler() override
    {
        return m_targetComparisonHandler;
    }
    const qnvParameters* GetParameters() const override;
    qnvParameters* GetParameters() override;
    const misc::qnAutoPointer<qnvDeferredRenderOperations>& GetDeferredRenderOperations() const
    {
        return m_deferredRenderOperations;
    }
    void GetRenderOptions(RenderOptions::RenderOptions& options) override;
    qnDravikArdevalColorScheme* GetColorScheme(std::int32_t drawMode) override;
    void SetMoveID(double moveId) override;
    void SetMeshColor(float r, float g, float b, float a) override;
    bool IsRecording() const override { return m_recorder != nullptr; }
    qnvBinRecorder* GetRecorder() override;
    void GetExperimentalSettings(ArdevalUtil::qnvExperimentalSettings& settings) override;
    void SetExperimentalSettings(const ArdevalUtil::qnvExperimentalSettings& settings) override;
    void SetRenderOptionFlag(bool on) override;
    MeshHolder& GetMesh(MeshHolder& out, const misc::qnstring& fileName, float tolerance) override;
    // The stock surface without the public call frame: the road by stock
    // model under the engine lock; an empty result without stock or after
    // writing the file. The two lists (both or none) are filled by the
    // render-manager road only.
    using StockMeshList = std::vector<MeshHolder>;
    using StockTagList = std::vector<std::int32_t>;
    MeshHolder GetMeshImpl(const misc::qnstring& fileName, const misc::qnAutoPointer<StockMeshList>& perTagMeshes,
                           const misc::qnAutoPointer<StockTagList>& tags, float tolerance);
    // The render-manager export of a three-direction stock into the file or
    // a new mesh; the visualiser's and the render manager's switched values
    // are restored on every way out.
    MeshHolder ExportStockTriangles(qnvExtFieldWorkpiece& stock, const misc::qnstring& fileName,
                                    const misc::qnAutoPointer<StockMeshList>& perTagMeshes,
                                    const misc::qnAutoPointer<StockTagList>& tags, float tolerance);
    // The stock's own triangulation in the world, into the file or a mesh,
    // reduced when the tolerance is not 0.
    MeshHolder ExportTriangulatorMesh(qnvWorkpiece& stock, const misc::qnstring& fileName, float tolerance,
                                      bool fastMode);
    // The render-manager road of the plane sections: the sub-volumes the
    // planes pass through, triangulated into the handler under the engine
    // lock. False (nothing done) for a stock that takes the stock-mesh road.
    bool TriangulatePlaneSections(qnPrimitivesHandler& handler, const Point3& direction,
                                  const std::vector<float>& offsets);
    // The render-manager road itself: the pass runs on the three-direction
    // stock under the engine lock, bound, flushed and with the exact
    // geometry option. False (nothing run) for any other stock.
    bool RunThreeDirectionPass(const std::function<void(qnvExtFieldWorkpiece&)>& pass);
    void ReservedOperation33() override {}
    bool HasWorkpiece() const override { return m_apWorkpiece.Get() != nullptr; }
    qnvWorkpiece* GetWorkpiece() override;
    qnvExtFieldWorkpiece* GetExtFieldWorkpiece() override;
    NailCallbackSet* GetCuttingNailCallback() override;
    bool BindWorkpiece(qnvWorkpiece& stock, const qnvStockCallbacks& callbacks) override;
    // The engine's display items and the stock's chunk lookup (held as a copy).
    void ConfigureVertexDataVisualizer(qnvVertexDataVisualizer& visualizer, qnvWorkpiece& stock);
    void RefreshWorkpieceLocked(qnvWorkpiece& stock, const qnvStockCallbacks& callbacks) override;
    void RefreshWorkpiece(qnvWorkpiece& stock, const qnvStockCallbacks& callbacks) override;
    void UpdateAfterStockSet(qnvWorkpiece& stock, const qnvStockCallbacks& callbacks) override;
    qnvZooming* GetZooming() override;
    qnvChangeTracker* GetChunkChangeTracker() override { return &m_trackers[0]; }
    qnvSimulationBookkeeping* GetSimulationBookkeeping() override;
    void ReservedOperation45() override {}
    bool HasWorkpieceBackup() const override { return m_backup.Get() != nullptr; }
    const float* SetConstrainBox(bool on, const float minCorner[3], const float maxCorner[3]) override;
    std::uint64_t* GetStockChangeCounter() override { return &m_stockChangeCounter; }
    WorkpieceHolder& GetWorkpieceBackupHolder() override { return m_backup; }
    misc::qnAutoPointer<qnv3DOutput>& GetSceneOutputHolder() override { return m_sceneOutput; }
    // The scene output, made on first use with the engine's texture (none
    // yet) and the release queue, and kept.
    qnv3DOutput& GetOrCreateSceneOutput();
    void CreateWorkpieceBackup() override;
    void RestoreWorkpieceBackup() override;
    void DropWorkpieceBackup() override;
    void ReinitializeStock() override;
    bool ResimulateAllMoves() override;
    float GetCuttingTolerance() override;
    void SetCuttingResultCallback_And_GetTransformationInfo(ArdevalUtil::qnFieldCoordinateScaling* scalings,
                                                            std::int32_t flags,
                                                            std::vector<qnvCuttingResult>* zResults,
                                                            std::vector<qnvCuttingResult>* yResults,
                                                            std::vector<qnvCuttingResult>* xResults) override;
    // Under the recorder guard, the engine's cutting-result debugging lists
    // registered again for the stock (the call player's stand-in for the
    // caller's vectors), or unregistered.
    void RegisterCuttingResultDebugging(bool enabled);
    // The table and the collector's vectors emptied.
    void ClearCuttingResults();
    qnvCuttingResultCollector& GetCuttingResultCollector();
    // The collected cutting results as the mesh of the removed material
    // (into the file when one is named and then empty).
    MeshHolder GetRawMesh(qnvWorkpiece& stock, const misc::qnstring& fileName, float tolerance, bool decimate);
    StockRefine* GetStockRefine() override { return m_refine.get(); }
    // A full redraw request to the parameters' draw-mode state.
    void RequestRedraw();
    // The visual parameters' draw-mode state.
    std::uint32_t GetDrawModeStateValue() const;
    void PrepareSimulation() override;
    void FinishSimulation() override;
    void SimulateMoveSimulationList(qnvSimulationData& data) override;
    void StartAutoRefineImpl(std::int32_t delay, const std::vector<StockRefinedBox>& regions) override;
    void SetAutoRefineLayout(const std::vector<StockRefinedBox>& regions) override;
    std::int32_t GetConstant66() const override { return 2; }
    std::int32_t GetConstant67() const override { return 2; }
    qnDravikArdevalColorScheme* GetPrimaryColorScheme() override;
    qnDravikArdevalColorScheme* GetDefaultColorScheme() override;
    std::int32_t GetEnhancedNormal(qnvMoveListView& moves, std::int32_t moveIndex, const float (&position)[3],
                                   float (&normal)[3]) override;
    // Before a parallel loop over the stock on `threads` threads, outside any
    // parallel region: slots for them all, each with its query.
    void PreparePerThreadData(std::int32_t threads);
    // Tests: the per-thread query slots, and whether a thread's query exists.
    std::size_t GetSweepDistanceQuerySlotCount() const { return m_sweepDistanceQueries.size(); }
    const SweepDistAdapter::SweepDistanceQuery* GetSweepDistanceQuery(std::size_t thread) const;

    // Tool display and display settings (qnvEngineDisplay.cpp).
    void SetToolColor(const Point3f& flute, const Point3f& shaft, const Point3f& arbor, const Point3f& holder,
                      float alpha) override;
    void SetToolColor(float red, float green, float blue, float alpha) override;
    void SetToolVisibility(bool visible) override;
    void SetDisplayToolFrame(const MATH::Frame<float>& frame) override;
    void EnableCustomToolDraw(bool on) override;
    void SetDisplayTool(ToolPointer tool) override;
    void SetDisplayTools(const std::vector<DisplayToolEntry>& tools) override;
    std::int32_t SetMeshRenderMode(std::int32_t mode) override;
    std::int32_t SetWorkpieceVisibility(bool visible) override;
    void GetMeshColor(float& r, float& g, float& b, float& a) override;
    void GetColorSchemeExtent(std::int32_t drawMode, float& min, float& max) override;
    void SetSharpEdgeColor(float r, float g, float b, float a) override;
    void GetSharpEdgeColor(float& r, float& g, float& b, float& a) override;
    void SetShowColorEdges(bool show) override;
    void GetShowColorEdges(bool& show) override;
    bool IsOpenGLOutputAvailable() override;
    void SetVerticalSync(bool on) override;
    void GetVerticalSync(bool& on) override;
    void SetTexture(const qnvTextureParameters* texture) override;
    qnvWorkpieceTexture* GetTexture() const { return m_texture.get(); }
    std::uint32_t GetMeshColorWord() const { return m_meshColor; }
    // Selection (qnvEngineSelection.cpp).
    void SetSelectionMode(std::int32_t mode) override;
    bool Select(std::int32_t x, std::int32_t y, Point3f& vertex, float& deviation, float& moveId,
                const float matrix[16]) override;
    bool SelectSurfaceInfo(std::int32_t x, std::int32_t y, const float matrix[16], Point3f* vertex, Point3f* normal,
                           float* moveId, float* deviation, std::int32_t* chunkId, std::int32_t* toolIndex) override;
    bool SelectSurfaceInfo3d(const Point3f& point, Point3f* vertex, Point3f* normal, float* moveId, float* deviation,
                             std::int32_t* chunkId, std::int32_t* toolIndex, bool* isCut, bool* flaggedMove,
                             std::int32_t* targetId, bool* hasDeviation, bool* hasChunk, float radius) override;
    // The moves drawn per stock draw, averaged at every draw.
    struct MoveStatistics
    {
        float divisor = 0.0f;
        float sum = 0.0f;
        float average = 0.0f;
    };
    MoveStatistics& GetMoveStatistics() { return m_moveStatistics; }

    // Engine routines used by the frame, the call player and the tests.
    qnArdevalGlobalData& GetGlobalData() { return *m_globalData; }
    // Throws "Logger is null in qnvEngine" when the log pointer is empty.
    misc::qnTxtOutputStreamPtr& GetLog();
    void SetTextLog(const misc::qnTxtOutputStreamPtr& log) { m_log = log; }
    const std::shared_ptr<qnvBinRecorder>& GetRecorderHolder() const { return m_recorder; }
    // The recorder closed its log after a failed snapshot record.
    void StopRecordingAfterFailure();
    // An engine that never records by itself, whatever VlbLogEnabled says
    // (the replay's throwaway engines).
    struct ScratchEngine
    {
    };
    explicit qnvEngine(ScratchEngine);

private:
    explicit qnvEngine(bool scratch);

public:
    bool IsFloatingPointGuardOn() const { return m_floatingPointExceptions; }
    qnIProgressHandlerBase* GetProgressHandler() const { return m_progressHandler; }
    // The abort check: throws code 6000 when the progress handler reports an
    // abort and the setting AbortOperationThrowsException is on.
    void CheckAbort();
    void ResetEngineState();
    void ApplyRecordingSettings();
    // The NC log started again from the settings; a scratch engine keeps none.
    void StartNcLogFromSettings();
    const float* GetConstrainArea() const { return m_constrainArea; }
    // Converts the tool and appends it behind every earlier tool, with the
    // parameters' default behaviour, move modes and cutting part.
    void AppendToolToList(ToolPointer tool, std::int32_t number);
    // Stores a changed behaviour in the tool and files it from the current
    // move count on (an event and the additional tool data).
    void ApplyToolBehavior(qnvTool& tool, const ArdevalUtil::qnvToolBehavior& behavior);
    static void LogToolBehavior(const ArdevalUtil::qnvToolBehavior& behavior, std::int32_t toolId);
    const ArdevalUtil::qnvToolBehavior& GetDefaultToolBehavior() const;
    // Writes the tool's kind and, with ToolLog, its definition to the debug
    // log; a tool that cannot be described gives a "Tool not logable: " line.
    static void LogTool(misc::qnAutoPointer<cadcam::qnTool> tool, std::int32_t number);

private:
    class ParamsHandler final : public qnvEngineParamsHandler
    {
    public:
        explicit ParamsHandler(qnvEngine& engine) : m_engine(engine) {}
        void ParamsChanged() override;

    private:
        qnvEngine& m_engine;
    };

    void ApplyFloatingPointSetting();
    // The steps the two mesh booleans share after their frame.
    bool RunMeshBoolean(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh, bool unify);
    // Reading a snapshot into staging and handing staging state over.
    // With a handler (whose job is 1000 steps): 900 once the stock is read,
    // the rest once everything is.
    void ReadSnapshot(misc::qnBinInputStream& stream, LoadStage& stage,
                      qnDravikArdevalProgressHandler* handler = nullptr);
    void ReadStockSection(misc::qnBinInputStream& stream, LoadStage& stage, bool resetVertexData);
    void ReadListSection(misc::qnBinInputStream& stream, LoadStage& stage);
    void CommitLoad(LoadStage& stage);
    void WriteStock(misc::qnBinOutputStream& stream);
    void WriteMoveList(misc::qnBinOutputStream& stream);
    void LoadStock(misc::qnBinInputStream& stream);
    // A text parameter file and the ".wp", ".target" and ".mov" files beside
    // it: all read first, then the keys applied, the stock attached, the
    // target set and the list handed over.
    void LoadSimulationFromParameterFile(const misc::qnstring& fileName);
    // The tool at active tool base + current index, when there is one.
    bool HasActiveTool() const;
    std::uint64_t GetCurrentToolIndex() const;
    void ApplyFlagsToActiveTools(bool moveModes);
    void ApplyFlagsToCurrentTool(const bool flags[4], bool moveModes);
    void NotifyDestroyed();
    // The cut road's private steps.
    void StartSimulationTimer();
    // Refinement: the cut-history check and leaving a zoomed view.
    void CheckRefinementAllowed(const char* operation) const;
    // SetDrawMode's refusal of a cut-history mode without cut history.
    void CheckDrawModeAllowed(std::int32_t mode) const;
    void LeaveZoomedView();
    void FillSimulationContext(qnvWorkpiece& stock, qnvMoveSimulation::Context& context);
    // The context without nail callbacks and move records.
    void FillSimulationSettings(qnvWorkpiece& stock, qnvMoveSimulation::Context& context);
    // The parameters' effective safety distances (flute, shaft, arbor, holder).
    qnvCollisionHandling::SafetyDistances GetSafetyDistances() const;
    void SimulatePendingMoves(std::vector<qnvMoveReport>& reports, bool& removed,
                              cadcam::qn3dBoundingBox<float>& changedBox,
                              cadcam::qn2dBoundingBox<float>& rotationalBox);
    void CreateMoveReports(std::int64_t first, std::vector<qnvMoveReport>& reports);
    // Drops the buffer's entries up to the given number of simulated moves.
    void DropReportedFromBuffer(std::uint64_t simulated);
    qnvMoveReport CreateMoveReport(const qnvMoveSimulation::MoveResult& result,
                                   const qnvAdditionalMoveParameters& record);
    void ReportChangedRegion(const cadcam::qn3dBoundingBox<float>& changedBox,
                             const cadcam::qn2dBoundingBox<float>& rotationalBox, std::int32_t turningAxis);
    void EndSimulationRun();
    void DebugLogMemory();
    void ResetCutState();

    std::int32_t m_number = -1;
    std::uint64_t m_stockChangeCounter = 1;
    qnvChangeTracker m_trackers[3];
    // Declared before the stocks: their renderers release GL objects into it.
    std::unique_ptr<ArdevalUtil::qnGLResourceManager> m_glResources;
    misc::qnAutoPointer<qnvWorkpiece> m_apWorkpiece;
    misc::qnAutoPointer<qnvWorkpiece> m_backup;
    float m_constrainArea[6];
    float m_additiveWorkspace[6];

    // Stand-ins of the visual parameters: the values the built operations
    // store and read.
    bool m_ownFloatingPointSwitch = false;
    bool m_floatingPointExceptions = false;
    // Steps 1 and 2 of a stock change report: the counter, the detection's
    // invalid space and the stock's modified region.
    void NoteStockChange(const qnvStockChangeRegion& region);
    // The handler of incremental chunk detection (empty: off) and the mutex
    // held while it is told; re-entrant, so that a handler may call back.
    misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler> m_chunkHandler;
    std::recursive_mutex m_chunkHandlerMutex;
    // The deletions' common routines.
    std::int64_t DeleteChunksById(const std::vector<std::int32_t>& ids);
    // Chunk colours follow the new numbers.
    void RefreshChunkColouring();
    // The older detection's count and the stock change counter it belongs to.
    struct ChunkCountCache
    {
        bool valid = false;
        std::uint64_t counter = 0;
        std::int64_t count = 0;
    };
    ChunkCountCache m_chunkCountCache;
    std::int64_t DeleteChunksAtPositions(const std::vector<Point3>& positions, float distance, bool keep);
    // Shared with the stock's chunk detection.
    std::shared_ptr<qnvDrawModeHandler> m_drawModeHandler;
    std::int32_t m_meshExportQuality = 1;
    std::uint8_t m_extractionOption = 0;
    std::int32_t m_selectionMode = 1;
    std::map<std::int32_t, std::uint32_t> m_targetDisplayLists;
    std::unique_ptr<qnvPendingTargets> m_pendingTargets;
    bool m_showGougeLabels = false;
    bool m_showExcessLabels = false;

    // Stock set-up: the parameters it reads (stand-ins of the visual
    // parameters), the kept initial geometry and the stock box cache.
    misc::qnAutoPointer<qnvInitStockGeometry> m_initialGeometry;
    float m_initialGeometryTolerance = 0.0f;
    float m_stockBoxCache[6] = {};
    std::unique_ptr<qnvIncrementalChunkIntegration> m_chunkIntegration;

    misc::qnAutoPointer<qnvTargetComparisonHandler> m_targetComparisonHandler;
    // Render-group and GL object releases queued until a render target or
    // context is at hand; the stock's rotational field queues into it, and
    // the mesh collision checker's records (declared later, so destroyed
    // first) queue their display lists here.
    misc::qnAutoPointer<qnvDeferredRenderOperations> m_deferredRenderOperations;
    misc::qnAutoPointer<qnv3DOutput> m_sceneOutput;
    // The drawing: the render options the handlers get, the flag that the
    // last drawing was a Render, the spindle state the visibility of the
    // stock's groups follows, the mesh render mode and the edges threshold
    // last copied from the settings.
    RenderOptions::RenderOptions m_renderOptions;
    bool m_renderFlag = false;
    bool m_turningView = false;
    bool m_meshRenderMode = true;
    float m_edgesThresholdCache = -1.0f;
    // The visualiser refreshed from the engine for one render, its distance
    // proxy and chunk lookup put back when the render ends.
    class VisualizerRenderScope;
    std::unique_ptr<qnvSimulationList> m_simulationList;
    std::unique_ptr<qnvSimulationPlayer> m_player;
    std::uint64_t m_currentCutTool = 0;
    std::uint64_t m_smoothAnimationToolCount = 1;
    // The cut road's members.
    std::unique_ptr<qnvEngineCutState> m_cut;
    misc::qnAutoPointer<qnvNcLogger> m_ncLogger;
    // Listed in the cut state's nail callbacks for the engine's lifetime.
    std::unique_ptr<qnvChunkCollisionCollector> m_chunkCollector;
    std::unique_ptr<qnvEngagementHandling> m_engagement;
    // One sweep-distance query per OpenMP thread number, each made by its
    // thread on first use. Their caches are keyed by move index and tool
    // id, so whatever replaces, drops or renumbers the moves or replaces the
    // tools empties them (a fresh slot list).
    std::vector<misc::qnAutoPointer<SweepDistAdapter::SweepDistanceQuery>> m_sweepDistanceQueries;
    void ResetSweepDistanceQueries();
    // The caller's step interpolators; the flag tells the one last initialised.
    std::unique_ptr<ArdevalUtil::qnvLinearCutStepInterpolator> m_linearSteps;
    std::unique_ptr<ArdevalUtil::qnvArcCutStepInterpolator> m_arcSteps;
    bool m_linearStepsActive = true;
    // Stops tracking; with "DebugEngagement" starts it again on the stock's grid.
    void SetUpEngagementTracking(qnvWorkpiece& stock);
    void StopEngagementTrackingLocked();
    // The record the engine binds its stocks to; it outlives them.
    std::unique_ptr<qnvStockCallbacks> m_stockCallbacks;

    std::unique_ptr<StockRefine> m_refine;
    std::shared_ptr<qnvBinRecorder> m_recorder;
    std::unique_ptr<qnvBinPlayer> m_recordPlayer;
    bool m_recordFlush = false;
    bool m_scratch = false;
    std::shared_ptr<qnArdevalToolState> m_toolState;
    misc::qnstring m_appliedLogFolder;
    misc::qnTxtOutputStreamPtr m_log;
    ParamsHandler m_paramsHandler;
    bool m_settingsRegistered = false;
    qnDravikArdevalProgressHandler* m_progressHandler = nullptr;
    std::set<qnDravikArdevalObserver*> m_observers;
    std::set<qnDravikArdevalListener*> m_listeners;
    std::unique_ptr<qnArdevalGlobalData> m_globalData;

    // Engine-wide settings, collision tolerances, reset and backup.
    std::unique_ptr<qnvParameters> m_parameters;
    std::unique_ptr<qnvMeshCollisionChecker> m_meshCollisionChecker;
    std::vector<MeshCollisionRecord> m_lastCollisionRecords;
    CollisionBenchmark m_collisionBenchmark;
    std::unique_ptr<qnvMotionSimulation> m_motionSimulation;
    std::atomic<bool> m_settingsChangePending{false};
    // Experimental methods.
    std::unique_ptr<qnExperimental::Methods> m_experimental;
    // Zoom, measurement elements and labels.
    std::unique_ptr<qnvZooming> m_zooming;
    std::vector<qnvMeasurementPoint> m_markers;
    std::vector<qnvMeasurementPoint> m_points;
    std::vector<qnvMeasurementDistance> m_distances;
    std::unique_ptr<qnvDrawLabelsHandler> m_labels;

    // The scene drawing (qnvEngineDraw.cpp) and selection.
    void DrawScenePasses(bool locked);
    void DrawStock(bool locked);
    void DrawStockGeometry(const WorkpieceHolder& stock, bool locked);
    void DrawTargets();
    void DrawTools();
    void DrawCollisionMeshes();
    void DrawMeasurementPoints();
    void DrawMeasurementMarkers();
    void DrawMeasurementPoint(const qnvMeasurementPoint& element);
    void DrawMeasurementDistances();
    void DrawGougeLabels();
    void DrawExcessLabels();
    void DrawComparisonLabels(const GougeReportList& list, bool gouges);
    void DeleteQueuedDisplayLists();
    // The output's manager set to the engine's before a label.
    qnv3DOutput& LabelOutput();
    bool GetPickPosition(std::int32_t x, std::int32_t y, Point3f& world, float& radius);
    struct SurfacePick;
    bool FindSurfacePoint(const Point3f& world, float radius, SurfacePick& pick);
    void ToggleClipDisplaySelection(std::int32_t x, std::int32_t y);
    float GetDeviationAt(const Point3f& position, const Point3f& normal, std::int32_t move, std::int32_t& targetId);
    void ToggleMeasurementPoint(std::vector<qnvMeasurementPoint>& list, const SurfacePick& pick, float deviation);
    // RGBA bytes, red lowest; all zero in a new engine.
    std::uint32_t m_meshColor = 0;
    std::unique_ptr<qnvWorkpieceTexture> m_texture;
    MoveStatistics m_moveStatistics;
};
} // namespace Ardeval
