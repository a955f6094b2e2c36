/*
 * Wraps the body of a public engine call in a stack object, so that timing, floating-point
 * guarding, locking and recording are chosen by one table row and undone by member destructors. An
 * operation builds a qnvEngineCallFrame from the engine, its enumerator and, where needed, small
 * callables for the argument text and the record. Those callables travel as a borrowed pointer
 * plus a plain function pointer, so passing them formats nothing. The recorder is state shared by
 * nested frames: its call depth separates the caller's own call from the calls made inside it, and
 * the outermost one is recorded.
 */
#pragma once
// The frame every public engine operation runs in. One table gives each
// operation its scopes (letters G D P F L S Z Q T R A), its name for the
// timers and the text log, and whether it is recorded; the frame opens the
// scopes of the operation in the order G, D, P, F, L/S/Z/Q, T, R and closes
// them in reverse order, also while an exception passes.
#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/engine/StockRefine.h>

#include <misc/qnFloatException.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace MATH
{
// A declaration is enough here, because WriteFrameArgument takes the frame by reference. Code that
// builds a frame or reads its members needs the full template.
template <typename T> class Frame;
}

namespace Ardeval
{
// Used here by reference alone, which lets the engine's own header include this one without a
// cycle.
class qnvEngine;
// May stay incomplete although the guard below holds a shared_ptr to it: a shared_ptr fixes its
// deleter when it first takes the object. With a unique_ptr, each place that destroys the guard
// would need the full class.
class qnvBinRecorder;
// Handled here as a pointer to save and put back, so its layout is not needed.
class qnArdevalGlobalData;

namespace frame
{
// One bit per letter, so a row can combine them with |. The enum is unscoped on purpose of use:
// the letters convert to integers, and a plain 0 works as a profile with no scopes. The inner
// namespace keeps the one-letter names from clashing with others in Ardeval, such as the template
// parameter F below. All eleven bits together give 2047, well within 16 bits. A new letter needs a
// free bit and also a place in the opening order.
enum Scope : std::uint16_t
{
    // First to open and last to close, so the other scopes of a row open and close inside it. It
    // is not implied by the other letters: GetMesh, SetMoveModes and SetSectionPlane, for example,
    // do without it.
    G = 1u << 0,
    // Opens before the lock letters, so what it covers includes any wait for the lock.
    D = 1u << 1,
    // In the table this letter stands just in rows that also carry D and F, such as Render and
    // SimulateMotion, so its scope lies inside that of D.
    P = 1u << 2,
    // Opens the float guard before the lock is taken and closes it after the lock is released, so
    // the whole locked stretch runs under the guard.
    F = 1u << 3,
    // The engine lock. L, S, Z and Q share one place in the opening order and one member of the
    // frame, so a row may carry at most one of the four; the rows of the table keep to this.
    L = 1u << 4,
    // Takes the lock's place for SetDrawMode, the one row that has it.
    S = 1u << 5,
    // Stands in the lock's place for IncreaseZoom and IncreaseZoomToBB. DecreaseZoom carries L
    // instead, so the zoom rows can't be treated as one group when a profile is changed.
    Z = 1u << 6,
    // Stands in the lock's place for the two chunk queries, GetChunks and FindChunksAtPositions.
    // The chunk operations that delete or mark carry L.
    Q = 1u << 7,
    // The text-log line of the call. It comes after the lock letters, so under a locking row the
    // line is written with the lock held. A line has nothing to close, which is why no member of
    // the frame stands for this letter. Reset leaves the bit out because it writes its own line;
    // adding it would log the call twice.
    T = 1u << 8,
    // Last to open and first to close. A row with this bit needs a record writer. Rows that record
    // in their own way, like the zoom and label setters, leave it out, since the bit would ask for
    // a second record of the same call.
    R = 1u << 9,
    // Differs from the other letters in that it opens no scope: the check happens when the
    // operation calls CheckAbort after its work. Setting the bit in a row therefore has no effect
    // until the operation makes that call too. Draw and CalculateGougeExcess carry it.
    A = 1u << 10,
};
} // namespace frame

// The operations that run in the frame, with their profiles. The deleting
// destructor opens no scope and is not listed.
#define QNV_ENGINE_FRAME_OPERATIONS(X)                                                                       \
    X(GetMesh, frame::T)                                                                                     \
    X(SetMeshQuality, frame::R)                                                                              \
    X(SetMeshExportQuality, frame::R)                                                                        \
    X(ForceRedraw, frame::G | frame::R)                                                                      \
    X(Render, frame::G | frame::D | frame::P | frame::F | frame::R)                                          \
    X(Draw, frame::G | frame::D | frame::P | frame::F | frame::R | frame::A)                                 \
    X(SetRenderOptions, frame::G | frame::R)                                                                 \
    X(GetRenderOptions, frame::G)                                                                            \
    X(RegisterListener, frame::G)                                                                            \
    X(UnregisterListener, frame::G)                                                                          \
    X(ClearTargets, frame::G)                                                                                \
    X(SetDrawMode, frame::G | frame::S | frame::R)                                                           \
    X(GetDrawMode, frame::G)                                                                                 \
    X(RegisterObserver, frame::G)                                                                            \
    X(UnregisterObserver, frame::G)                                                                          \
    X(GetSelectionMode, frame::G)                                                                            \
    X(StartRecord, frame::G)                                                                                 \
    X(StopRecord, frame::G)                                                                                  \
    X(IsRecording, frame::G)                                                                                 \
    X(SetRecordFlush, frame::G)                                                                              \
    X(OpenRecord, frame::G)                                                                                  \
    X(IsRecordOpen, frame::G)                                                                                \
    X(NextStep, frame::G)                                                                                    \
    X(CloseRecord, frame::G)                                                                                 \
    X(LogSystemInformationString, frame::G)                                                                  \
    X(SetProgressHandler, frame::G)                                                                          \
    /* Reset writes its text-log line under its older name itself. */                                        \
    X(Reset, frame::G | frame::D | frame::F | frame::L | frame::R)                                           \
    X(ResetToInitialStock, frame::G | frame::D | frame::F | frame::L | frame::T | frame::R)                  \
    X(SetTool, frame::G | frame::D | frame::F | frame::L | frame::R)                                         \
    X(SetTools, frame::G | frame::D | frame::F | frame::L | frame::R)                                        \
    X(SetCurrentCutTool, frame::G | frame::R)                                                                \
    X(GetCurrentCutTool, frame::G)                                                                           \
    X(GetCurrentPosition, frame::G)                                                                          \
    X(SetToolbehavior, frame::G | frame::L | frame::R)                                                       \
    X(GetToolbehavior, frame::G)                                                                             \
    X(SetMoveModes, frame::L | frame::R)                                                                     \
    X(SetMoveModesNoNcEdge, frame::L | frame::R)                                                             \
    X(SetMoveModesOfTool, frame::G | frame::L)                                                               \
    X(SetCuttingPart, frame::L | frame::R)                                                                   \
    X(SetCuttingPartOfTool, frame::G | frame::L)                                                             \
    X(GetChunks, frame::G | frame::D | frame::F | frame::Q | frame::R)                                       \
    X(GetNumberOfChunks, frame::G)                                                                           \
    X(MarkChunks, frame::G | frame::D | frame::F | frame::L | frame::R)                                      \
    X(FindChunksAtPositions, frame::G | frame::D | frame::F | frame::Q | frame::R)                           \
    X(DeleteChunk, frame::G | frame::D | frame::F | frame::L | frame::R)                                     \
    X(DeleteChunks, frame::G | frame::D | frame::F | frame::L | frame::R)                                    \
    X(DeleteChunksTouching, frame::G | frame::D | frame::F | frame::L | frame::R)                            \
    X(DeleteChunksNotTouching, frame::G | frame::D | frame::F | frame::L | frame::R)                         \
    X(SplitOffChunksWithIds, frame::G | frame::F | frame::R)                                                 \
    X(GetIntersectionPlanesStock, frame::G)                                                                  \
    X(SplitOffClampedChunks, frame::G | frame::F | frame::R)                                                 \
    X(MergeChunksAfterSplit, frame::G | frame::F | frame::R)                                                 \
    X(EnableIncrementalChunkDetection, frame::G | frame::F | frame::R)                                       \
    X(DisableIncrementalChunkDetection, frame::G | frame::F | frame::R)                                      \
    X(SetCollidingChunksEnabled, frame::G | frame::R)                                                        \
    X(GetCollidingChunksEnabled, frame::G)                                                                   \
    X(GetCollidingChunks, frame::G | frame::R)                                                               \
    /* The zoom and the label setters record under the recorder's own names. */                              \
    X(IncreaseZoom, frame::G | frame::D | frame::F | frame::Z)                                               \
    X(DecreaseZoom, frame::G | frame::D | frame::F | frame::L)                                               \
    X(IncreaseZoomToBB, frame::G | frame::D | frame::F | frame::Z)                                           \
    X(AddMeasurementPoint, frame::G)                                                                         \
    X(ClearMeasurementMarker, frame::G)                                                                      \
    X(ClearMeasurementPoint, frame::G)                                                                       \
    X(ClearMeasurementDistance, frame::G)                                                                    \
    X(SetLabelBackColor, 0)                                                                                  \
    X(SetLabelTextColor, 0)                                                                                  \
    X(SetLabelTransparency, 0)                                                                               \
    X(SetGougeLabelColors, frame::G)                                                                         \
    X(SetExcessLabelColors, frame::G)                                                                        \
    X(SetPositionLabelColors, frame::G)                                                                      \
    X(SetDeviationLabelColors, frame::G)                                                                     \
    X(SetLabelTexts, 0)                                                                                      \
    X(SetLabel, frame::G)                                                                                    \
    X(SetShowMeasurements, frame::G)                                                                         \
    X(SimulateBufferedCuts, frame::G | frame::D | frame::P | frame::F | frame::L | frame::R)                 \
    X(CalculateGougeExcess, frame::G | frame::F | frame::A)                                                  \
    /* Targets and gouge/excess; the list forms of the lists take only the float guard, outside the table. */ \
    X(SetTarget, frame::G | frame::D)                                                                        \
    X(SetTargets, frame::G | frame::D | frame::F | frame::L | frame::R)                                      \
    X(SetTargetVisibility, frame::R)                                                                         \
    /* Section planes: the secondary plane records under a name of its own. */                               \
    X(SetSectionPlane, frame::F | frame::R)                                                                  \
    X(SetSecondarySectionPlane, frame::F | frame::R)                                                         \
    X(GetSectionPlane, frame::F)                                                                             \
    X(GetSecondarySectionPlane, frame::F)                                                                    \
    X(SetSectionOutput, frame::F)                                                                            \
    X(GetSectionOutput, frame::F)                                                                            \
    X(SetTargetColor, frame::G)                                                                              \
    X(GetDeviationOffset, frame::G)                                                                          \
    X(SetDeviationOffset, frame::G | frame::R)                                                               \
    X(GetGougeTolerance, frame::G)                                                                           \
    X(SetGougeTolerance, frame::G)                                                                           \
    X(GetExcessTolerance, frame::G)                                                                          \
    X(SetExcessTolerance, frame::G)                                                                          \
    X(SetShowGougeLabels, frame::G)                                                                          \
    X(SetShowExcessLabels, frame::G)                                                                         \
    X(EnableZGouge, frame::G | frame::R)                                                                     \
    X(IsZGougeEnabled, frame::G)                                                                             \
    X(SetMaxGougeExcessReportSize, frame::G | frame::R)                                                      \
    X(GetMaxGougeExcessReportSize, frame::G)                                                                 \
    X(SetGougeReportMode, frame::G | frame::R)                                                               \
    X(GetGougeReportMode, frame::G)                                                                          \
    X(SetExcessReportMode, frame::G | frame::R)                                                              \
    X(GetExcessReportMode, frame::G)                                                                         \
    X(GetGougeList, frame::R)                                                                                \
    X(SetCuttingTolerance, frame::G | frame::R)                                                              \
    /* Stock set-up, stock shapes and stock model settings. */                                               \
    X(SetStockCube, frame::G | frame::D | frame::F | frame::L | frame::T | frame::R)                         \
    X(SetStockCylinder, frame::G | frame::D | frame::F | frame::L | frame::T | frame::R)                     \
    X(SetStockRevolved, frame::G | frame::D | frame::F | frame::L | frame::T | frame::R)                     \
    X(SetMesh, frame::F | frame::L | frame::R)                                                               \
    X(ForceDataModel, frame::G | frame::T | frame::R)                                                        \
    X(GetDataModel, frame::G)                                                                                \
    X(SetPrecision, frame::T | frame::R)                                                                     \
    X(GetPrecision, frame::G)                                                                                \
    X(SetConstrainArea, frame::G | frame::R)                                                                 \
    X(GetConstrainArea, frame::G)                                                                            \
    X(SetCheckStock, frame::G | frame::R)                                                                    \
    X(GetCheckStock, frame::G)                                                                               \
    X(RepairStock, frame::G | frame::D | frame::F | frame::L | frame::R)                                     \
    X(SetInitialStockTolerance, frame::G | frame::F | frame::R)                                              \
    X(GetInitialStockTolerance, frame::G)                                                                    \
    X(IsStockRotational, frame::G)                                                                           \
    X(GetRotationalProfileLinearized, frame::G | frame::D | frame::F)                                        \
    X(GetRotationalProfile, frame::G | frame::D | frame::F)                                                  \
    X(GetInitialStockVolume, frame::G)                                                                       \
    X(GetCurrentStockVolume, frame::G)                                                                       \
    X(GetStockAuxiliaryData, frame::G)                                                                       \
    X(GetCurrentStockBoundingBox, frame::D | frame::R)                                                       \
    X(GetWorkpieceBoundingBox, frame::G)                                                                     \
    /* Move attributes, cut operations and the simulation runs around them. */                               \
    X(SetOperation, frame::G | frame::R)                                                                     \
    X(SetFeed, frame::G | frame::R)                                                                          \
    X(SetSpindleSpeed, frame::G | frame::R)                                                                  \
    X(SetSpindleMode, frame::G)                                                                              \
    X(GetSpindleMode, frame::G)                                                                              \
    X(ResetSpindleMode, frame::G)                                                                            \
    X(SetSpindleAxis, frame::G)                                                                              \
    X(GetSpindleAxis, frame::G)                                                                              \
    X(SetTurningRotaryAxis, frame::G | frame::R)                                                             \
    X(GetTurningRotaryAxis, frame::G)                                                                        \
    X(SetTurningSpindleMode, frame::G | frame::R)                                                            \
    X(GetTurningSpindleMode, frame::G)                                                                       \
    X(ResetTurningSpindleMode, frame::G)                                                                     \
    X(SetMoveID, frame::R)                                                                                   \
    X(SetMoveDescription, frame::R)                                                                          \
    X(SetRapidMode, frame::L | frame::R)                                                                     \
    X(SetWirePlaneInterpolation, frame::G | frame::R)                                                        \
    X(SetNoCutHistory, frame::G | frame::R)                                                                  \
    X(GetNoCutHistory, frame::G)                                                                             \
    X(Cut, frame::G | frame::F | frame::L | frame::R)                                                        \
    X(BufferedCut, frame::G | frame::F | frame::L | frame::R)                                                \
    X(CircularCut, frame::G | frame::F | frame::L | frame::R)                                                \
    X(BufferedCircularCut, frame::G | frame::F | frame::L | frame::R)                                        \
    X(CircularSweepCut, frame::G | frame::F | frame::L | frame::R)                                           \
    X(BufferedCircularSweepCut, frame::G | frame::F | frame::L | frame::R)                                   \
    X(GrindingThreadCut, frame::G | frame::F | frame::L | frame::R)                                          \
    X(ThreadCut, frame::G | frame::F | frame::L | frame::R)                                                  \
    X(BufferedGrindingThreadCut, frame::G | frame::F | frame::L | frame::R)                                  \
    X(BufferedThreadCut, frame::G | frame::F | frame::L | frame::R)                                          \
    X(OnSimulationEnded, frame::G | frame::D | frame::F | frame::L | frame::T | frame::R)                    \
    X(OnSimulationStopped, frame::G | frame::D | frame::F | frame::L | frame::T | frame::R)                  \
    X(ForceCorrectMaterialRemovalFlag, frame::R)                                                             \
    X(SimulateMotion, frame::G | frame::D | frame::P | frame::F | frame::L)                                  \
    /* Collision meshes and the collision time of the current tool. */                                      \
    X(AddCollisionMeshWithRange, frame::G | frame::D | frame::R)                                             \
    X(AddCollisionMesh, frame::G | frame::D | frame::R)                                                      \
    X(RemoveCollisionMesh, frame::G | frame::R)                                                              \
    X(ClearCollisionMeshes, frame::G | frame::R)                                                             \
    X(EnableCollisionMesh, frame::G | frame::R)                                                              \
    X(EnableAllCollisionMeshes, frame::G | frame::R)                                                         \
    X(MoveCollisionMesh, frame::G | frame::R)                                                                \
    X(SetCollisionMeshColor, frame::G | frame::R)                                                            \
    X(SetSafetyDistances, frame::G | frame::R)                                                               \
    X(CheckCollisionMeshes, frame::G | frame::D | frame::L | frame::R)                                       \
    X(GetCollidingMeshes, frame::G | frame::D | frame::R)                                                    \
    X(GetCollidingMeshesCollisionReport, frame::G | frame::D | frame::R)                                     \
    X(SetDrawCollisionMeshes, frame::G | frame::R)                                                           \
    X(GetDrawCollisionMeshes, frame::G)                                                                      \
    X(BooleanUnify, frame::G | frame::D | frame::F | frame::L | frame::R)                                   \
    X(BooleanSubtract, frame::G | frame::D | frame::F | frame::L | frame::R)                                \
    X(FindToolCollisionTime, frame::G | frame::D | frame::P | frame::F | frame::L | frame::R)                \
    X(GetCuttingTolerance, frame::G)                                                                         \
    X(GetRemainingStockHeight, frame::G | frame::R)                                                          \
    /* Engine-wide settings and collision tolerances. */                                                     \
    X(GetStatusValue, frame::G)                                                                              \
    X(ActivateThreadsWithHandler, frame::G | frame::R)                                                       \
    X(ActivateThreads, frame::G | frame::R)                                                                  \
    X(SuspendThreads, frame::R)                                                                              \
    X(SetFloatingPointExceptionsEnabled, frame::G | frame::R)                                                \
    X(GetFloatingPointExceptionsEnabled, frame::G)                                                           \
    X(SetMemoryLimit, frame::G)                                                                              \
    X(GetMemoryLimit, frame::G)                                                                              \
    X(GetExperimentalSettings, frame::G)                                                                     \
    X(SetExperimentalSettings, frame::G | frame::R)                                                          \
    X(SetCollisionTolerance, frame::G | frame::R)                                                            \
    X(SetFluteCollisionTolerance, frame::G | frame::R)                                                       \
    X(SetShaftCollisionTolerance, frame::G | frame::R)                                                       \
    X(SetArborCollisionTolerance, frame::G | frame::R)                                                       \
    X(SetHolderCollisionTolerance, frame::G | frame::R)                                                      \
    X(SetRapidCollisionTolerance, frame::G | frame::R)                                                       \
    X(SetRapidAccelerationTolerance, frame::G | frame::R)                                                    \
    X(SetSafetyDistance, frame::G | frame::R)                                                                \
    X(SetFluteSafetyDistance, frame::G | frame::R)                                                           \
    X(SetShaftSafetyDistance, frame::G | frame::R)                                                           \
    X(SetArborSafetyDistance, frame::G | frame::R)                                                           \
    X(SetHolderSafetyDistance, frame::G | frame::R)                                                          \
    X(GetCollisionToleranceValue, frame::G)                                                                  \
    X(SetCollisionColor, frame::G | frame::R)                                                                \
    X(SetProjectedCollisionColor, frame::G | frame::R)                                                       \
    X(GetProjectedCollisionColor, frame::G)                                                                  \
    X(SetMarkCollidingElementsOnly, frame::G | frame::R)                                                     \
    X(GetMarkCollidingElementsOnly, frame::G)                                                                \
    X(SetCollisionColorMode, frame::G | frame::R)                                                            \
    X(GetCollisionColorMode, frame::G)                                                                       \
    /* Engagement tracking, cut-step interpolation and the stock comparison: no engine lock. */              \
    X(SetCuttingResultCallback_And_GetTransformationInfo, frame::G | frame::F | frame::R)                    \
    X(StartEngagementTracking, frame::G | frame::F | frame::R)                                               \
    X(StopEngagementTracking, frame::G | frame::F | frame::R)                                                \
    X(GetEngagementPrecision, frame::G)                                                                      \
    X(GetEngagmentAngles, frame::G | frame::F | frame::R)                                                    \
    X(GetCutterDepth, frame::G | frame::F | frame::R)                                                        \
    X(InitLinearCutStepInterpolation, frame::G | frame::F)                                                   \
    X(InitArcCutStepInterpolation, frame::G | frame::F)                                                      \
    X(GetNextCutStep, frame::G | frame::F)                                                                   \
    X(DebugCompareStock, frame::G | frame::D)                                                                \
    /* Persistence: every one under the engine lock, saves included. */                                      \
    X(SaveSimulation, frame::G | frame::D | frame::F | frame::L | frame::R)                                  \
    X(LoadSimulation, frame::G | frame::D | frame::F | frame::L)                                             \
    X(SaveParameters, frame::G | frame::D | frame::F | frame::L)                                             \
    X(LoadParameters, frame::G | frame::D | frame::F | frame::L)                                             \
    X(SerializeCurrentStock, frame::G | frame::D | frame::L | frame::R)                                      \
    X(DeserializeCurrentStock, frame::G | frame::D | frame::L)                                               \
    X(SerializeSimulatedMoveList, frame::G | frame::D | frame::F | frame::L)                                 \
    X(DeserializeSimulatedMoveList, frame::G | frame::D | frame::F | frame::L)                               \
    /* Tool display, display settings and selection. */                                                      \
    X(SetToolPartColors, frame::G | frame::R)                                                                \
    X(SetToolColor, frame::G | frame::R)                                                                     \
    X(SetToolVisibility, frame::G)                                                                           \
    X(SetDisplayToolFrame, frame::G)                                                                         \
    X(EnableCustomToolDraw, frame::G)                                                                        \
    X(SetDisplayTool, frame::G)                                                                              \
    X(SetDisplayTools, frame::G)                                                                             \
    X(SetMeshRenderMode, frame::G | frame::R)                                                                \
    X(SetWorkpieceVisibility, frame::R)                                                                      \
    X(SetMeshColor, frame::G | frame::R)                                                                     \
    X(GetMeshColor, frame::G)                                                                                \
    X(GetColorScheme, frame::G | frame::R)                                                                   \
    X(GetColorSchemeExtent, frame::F | frame::L)                                                             \
    X(SetSharpEdgeColor, frame::G | frame::L | frame::R)                                                     \
    X(GetSharpEdgeColor, frame::G)                                                                           \
    X(SetShowColorEdges, frame::G | frame::R)                                                                \
    X(GetShowColorEdges, frame::G)                                                                           \
    X(IsOpenGLOutputAvailable, frame::G)                                                                     \
    X(SetVerticalSync, frame::G)                                                                             \
    X(GetVerticalSync, frame::G)                                                                             \
    X(SetTexture, frame::G)                                                                                  \
    X(SetSelectionMode, frame::R)                                                                            \
    X(Select, frame::G | frame::D | frame::F | frame::R)                                                     \
    X(SelectSurfaceInfo, frame::G | frame::D | frame::F | frame::R)                                          \
    X(SelectSurfaceInfo3d, frame::G | frame::D | frame::F | frame::R)

// Values follow the row order, starting with GetMesh = 0 and SetMeshQuality = 1, and Count equals
// the number of rows. Inserting a row shifts the values of those after it, so a number kept
// outside the running program would lose its meaning. A name can appear once in the table, because
// a second row of that name would declare the same enumerator twice; an overload with a profile of
// its own needs a distinct row name.
enum class qnvEngineOperation : std::uint16_t
{
// Keeps the name and drops the profile. Every expansion of the list meets the rows in the same
// order, so an enumerator can serve as an index into an array built from the same list. Each row
// of the list but the last needs its closing backslash, and remarks between rows must be block
// comments: lines are joined before comments are removed, so a // remark would swallow all the
// rows after it.
#define QNV_ENGINE_OPERATION_ENUM(name, profile) name,
    QNV_ENGINE_FRAME_OPERATIONS(QNV_ENGINE_OPERATION_ENUM)
#undef QNV_ENGINE_OPERATION_ENUM
        Count
};

// What a frame needs to know about an operation before it opens anything. The names are plain
// pointers that the struct does not own, so they must point to text that outlives the entry.
struct qnvEngineOperationInfo
{
    // "Ardeval::qnvEngine::<name>", the timers' name (a literal); an overload
    // row times under its operation's name.
    const char* timerName;
    // "qnvEngine::<name>", the start of the log line and the record's name.
    const char* logName;
    // The row's frame::Scope bits joined with |. Cut has G | F | L | R = 1 + 8 + 16 + 512 = 537;
    // testing 537 & L gives 16, so the lock is wanted, and 537 & D gives 0, so no duration is
    // taken. SetLabelBackColor has 0 and opens nothing.
    std::uint16_t profile;
};

// Expects one of the table's operations. Count lies one past the last row and has neither a name
// nor a profile. The result is a read-only reference, so looking up an operation copies nothing.
const qnvEngineOperationInfo& GetEngineOperationInfo(qnvEngineOperation operation);

// The arguments of a call, written only when the log line or the record
// needs them: the writer puts " name=value" items on the stream.
struct qnvCallArguments
{
    using Writer = void (*)(const void* data, std::wostream& out);
    // Points at the caller's callable without owning it, and is null when the call has no
    // arguments to show. Its real type is known to the writer alone.
    const void* data = nullptr;
    // Set together with data, since it casts that pointer back to the type it was made from.
    // Pairing it with another callable's data would be undefined behaviour. Both fields null, the
    // default, means a call without argument text.
    Writer writer = nullptr;

    // Gives the arguments as one string, and this is where the formatting cost is paid. Since each
    // item begins with a space, the text can follow a name directly: an item precision=0.5 after
    // qnvEngine::SetPrecision reads "qnvEngine::SetPrecision precision=0.5".
    std::wstring Text() const;
};

// A frame in the call log's argument texts: "(x,y,z|w,qx,qy,qz)".
void WriteFrameArgument(std::wostream& out, const MATH::Frame<float>& frame);

// Wraps a callable that takes a wide stream, without copying or allocating. The result holds the
// callable's address, so the callable must outlive it. A lambda written inside the frame's
// constructor call lives until that whole expression ends, which is long enough. Storing the
// result of MakeCallArguments([&]...) in a variable and using it in a later statement would leave
// data pointing at a destroyed lambda.
template <typename F> qnvCallArguments MakeCallArguments(const F& write)
{
    // The inner lambda captures nothing, which is what lets it turn into a plain function pointer.
    // F is fixed when the template is instantiated, so the cast names the very type whose address
    // is stored. The callable is called through a const pointer, so a lambda marked mutable does
    // not compile here.
    return {&write, [](const void* data, std::wostream& out) { (*static_cast<const F*>(data))(out); }};
}

// The typed writer of a recorded operation, called only for the outermost
// call while the engine records. An operation without one fails there with
// the missing writer's name, so a log never lacks a call silently.
struct qnvRecordWriter
{
    using Writer = void (*)(const void* data, qnvBinRecorder& recorder);
    // Borrowed like the data of qnvCallArguments: the callable must still exist when the record is
    // written.
    const void* data = nullptr;
    // Null here is not a harmless default: it marks an operation with no writer. The gap shows up
    // when such an operation is the outermost call while the engine records, and stays unseen
    // while nothing is recorded or the call is nested.
    Writer writer = nullptr;
};

// The counterpart of MakeCallArguments for records, with the same lifetime rule: the callable must
// stay alive through the frame's construction. The frame has no member to keep the writer in, so a
// record is written before the operation's body runs, and variables captured by reference are read
// with the values they hold on entry. Results of the operation can't be recorded this way.
template <typename F> qnvRecordWriter MakeRecordWriter(const F& write)
{
    // The recorder is passed as a non-const reference because writing a record changes it, while
    // the callable itself is called as const.
    return {&write, [](const void* data, qnvBinRecorder& recorder) { (*static_cast<const F*>(data))(recorder); }};
}

// Raises the recorder's call depth for its lifetime. It shares the recorder,
// so a nested call that replaces or drops the engine's recorder leaves the
// guard's recorder alive.
class qnvBinRecorderCallGuard
{
public:
    // Takes the engine's holder by reference but keeps a share of its own in m_recorder. The
    // holder may be empty, when there is no recorder; the guard then exists with nothing to count.
    explicit qnvBinRecorderCallGuard(const std::shared_ptr<qnvBinRecorder>& holder);
    // Takes back the one level the constructor added, on the kept recorder and not on whatever the
    // engine holds by then. Otherwise a call that swaps the recorder would raise the depth of one
    // object and lower that of another.
    ~qnvBinRecorderCallGuard();
    // A copy would lower the depth a second time for a single raise, and a later nested call could
    // then pass for an outermost one. Declaring this also suppresses the move constructor, so an
    // optional has to build the guard in place.
    qnvBinRecorderCallGuard(const qnvBinRecorderCallGuard&) = delete;
    // Assignment would drop the kept recorder without lowering the depth that was raised on it.
    qnvBinRecorderCallGuard& operator=(const qnvBinRecorderCallGuard&) = delete;

    // True when the kept recorder is set and this is the outermost call.
    bool ShouldRecord() const;
    // May return null. The pointer is not owned by the caller and is sure to stay valid just as
    // long as the guard lives. It takes no account of the depth, so a nested call gets the
    // recorder as well; a caller that wants to write its own record has to ask ShouldRecord first.
    qnvBinRecorder* GetRecorder() const { return m_recorder.get(); }
    // Calls the writer when ShouldRecord holds.
    void RecordIfOutermost(const qnvRecordWriter& writer) const;
    // A call whose writer is not built: fails naming it when ShouldRecord
    // holds ("qnvEngine::" names become "qnvBinRecorder::" names).
    void RecordIfOutermost(const char* name, const qnvCallArguments& arguments = qnvCallArguments()) const;

private:
    // Set once by the constructor and left alone until the guard ends, so the raise and the
    // lowering of the depth meet the same object.
    std::shared_ptr<qnvBinRecorder> m_recorder;
};

// Meant to be a local variable at the top of an operation, living until the operation returns or
// throws. For Cut, with profile 537, the context, float guard, lock and recorder guard open in
// that order, while the duration and profile members stay empty. On the way out the recorder guard
// closes first, then the lock, the float guard and the context. An operation that calls another
// public one gets a second frame inside the first, and the recorder's depth marks that one as
// nested.
class qnvEngineCallFrame
{
public:
    // Opens the scopes that the operation's profile asks for. Neither the arguments nor the writer
    // is kept, so temporaries are fine for both. The defaults suit rows without R, such as
    // GetPrecision; a row with R has to pass a writer, or it fails once it is the outermost call
    // during recording. When a step throws, the frame's own destructor does not run, but the
    // members already built are destroyed, and that closes what was opened.
    qnvEngineCallFrame(qnvEngine& engine, qnvEngineOperation operation,
                       const qnvCallArguments& arguments = qnvCallArguments(),
                       const qnvRecordWriter& writer = qnvRecordWriter());
    // The frame of a cut operation, whose profile is G F L R (checked when
    // built): the same scopes in the same order, opened without the table's
    // tests, the lock taken in place.
    struct CutScopes
    {
    };
    // The empty CutScopes tag picks this overload at compile time. It takes no argument text,
    // because the cut profile has no T and so no text-log line. The writer has no default, since
    // each cut row carries R. Changing the profile of a cut row in the table means changing this
    // path as well, as the scopes here do not come from the row.
    qnvEngineCallFrame(qnvEngine& engine, CutScopes, qnvEngineOperation operation,
                       const qnvRecordWriter& writer);
    // Nothing needs doing by hand, because each scope closes itself in its member's destructor.
    // Clean-up placed in a body here would be skipped whenever the constructor throws.
    ~qnvEngineCallFrame() = default;
    // A second frame over the same scopes would close them twice, so a frame stays tied to the
    // block that built it.
    qnvEngineCallFrame(const qnvEngineCallFrame&) = delete;
    // Assigning over a live frame would have to close its scopes in the middle of an operation.
    qnvEngineCallFrame& operator=(const qnvEngineCallFrame&) = delete;

    // The abort check of profile letter A, run by the operation after its work.
    void CheckAbort();
    // Ends the recorder scope early, so the calls the operation makes next
    // are recorded as calls of their own.
    void CloseRecorderGuard() { m_recorderGuard.reset(); }

private:
    // Remembers the global data that was in place before the frame, so that nested frames can each
    // put back what they found. It is a plain struct with an implicit copy constructor, and a copy
    // would carry the same saved pointer into a second destructor.
    struct ContextScope
    {
        // The earlier pointer, which is not owned. Null can be a real earlier value, so it can't
        // serve as the sign that nothing was opened.
        qnArdevalGlobalData* saved = nullptr;
        // Tells an opened context from one that was not asked for. It starts false, so a
        // default-built scope, as for a row without G, has nothing to put back.
        bool active = false;
        // Runs after the members declared below m_context are gone, also when the frame's
        // constructor throws part way.
        ~ContextScope();
    };
    // Static because it runs while the frame's members are still being initialised; the engine
    // comes in as an argument and no half-built member is touched. The returned value should
    // initialise m_context directly. If a named local were copied out instead, the local's
    // destructor would end the context before the operation began.
    static ContextScope OpenContext(qnvEngine& engine);

    // Declared in opening order: members are destroyed in reverse order,
    // which closes the scopes in reverse also when the constructor throws.
    qnvEngine& m_engine;
    // Declared ahead of the other scopes, so releasing the lock, ending the float guard and
    // stopping the timers all happen with the operation's context still in place. Moving a member
    // above it would change that.
    ContextScope m_context;
    // Empty unless the profile has D, and an empty optional does nothing when destroyed. It is
    // built before the lock, so a long duration may be time spent waiting and not time spent
    // working.
    std::optional<qnvDurationLogger> m_duration;
    // Begins after the duration logger and ends before it, so its span fits inside the logged
    // duration. It too includes any wait for the lock.
    std::optional<qnvProfileTimer> m_profile;
    // Stands between the timers and the lock, so the guard is in force while the lock is taken and
    // released. A cut fills it without looking at the profile.
    std::optional<qnFloatExceptionGuard> m_floatGuard;
    // Not an optional, unlike its neighbours, so the lock type needs a state that holds nothing; a
    // row such as GetPrecision, with G alone, leaves it that way. One member serves all four lock
    // letters, which is why they exclude one another. Being declared before the recorder guard, it
    // is still held when that guard closes.
    StockRefine::ScopedLock m_lock;
    // The innermost scope. Under a locking row the record is written with the lock held, and the
    // call depth drops before the lock is released. In the reverse order, another thread could
    // take the lock while the depth was still raised, and its call would count as nested and go
    // unrecorded. CloseRecorderGuard may have emptied the optional earlier; its destruction then
    // does nothing more.
    std::optional<qnvBinRecorderCallGuard> m_recorderGuard;
};
} // namespace Ardeval
