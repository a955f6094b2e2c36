#pragma once
// What the engine keeps for its cut operations between calls: the move
// attributes copied into every new move, the turning and wire-plane values
// of the parameters, the buffer of moves not simulated yet (skip flags and
// the records of the skipped moves), the last collision flags, the
// statistics and the timer of a simulation sequence, and the reusable
// members of a simulation run (trace creator, nail callback set, the
// records that span moves, scratch, the parallel simulator).
//
// One per engine, used on the caller's thread under the engine lock.
#include <qnArdevalCore/diagnostics/qnvDebugStatistics.h>
#include <qnArdevalCore/simulation/NailCallbackSet.h>
#include <qnArdevalCore/simulation/qnvMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvParallelMoveSimulator.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSmoothAnimationHandling.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnSweepBBoxMove.h>
#include <qnArdevalCore/tooltrace/qnvCollisionHandling.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceCreator.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
class qnvWorkpiece;

// The NC log of the cuts. Writing the log file belongs to the recording
// subsystem; this one counts what it was given.
class qnvNcLogger
{
public:
    void SetTurningSpindleMode(std::int32_t mode)
    {
        turningSpindleMode = mode;
        ++spindleModeCalls;
    }
    void Cut(const qnvToolTrace&, const qnvAdditionalMoveParameters& attributes)
    {
        lastMoveId = attributes.moveId;
        ++cutCount;
    }

    // The collision mesh whose calls the log keeps ("LogCollisionMeshId").
    bool IsEnabled() const { return enabled; }
    void AddCollisionMesh(const misc::qnAutoPointer<cadcam::qnTMesh<float>>&) { ++collisionMeshAdds; }
    void SetCollisionMeshSafety(float distance)
    {
        lastCollisionMeshSafety = distance;
        ++collisionMeshSafetyCalls;
    }
    void MoveCollisionMesh(const MATH::Frame<float>& frame)
    {
        lastCollisionMeshFrame = frame;
        ++collisionMeshMoves;
    }

    // One target record of SetTargets: mesh, tolerances and colour.
    void SetTargets(const misc::qnAutoPointer<cadcam::qnTMesh<float>>&, float, float, const float*) { ++targetRecords; }

    // The meshes of the boolean operations, an empty pointer included; the
    // log keeps which mesh it was given, not the mesh.
    void Combine(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh)
    {
        lastBooleanMesh = mesh.Get();
        ++combineCalls;
    }
    void Subtract(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh)
    {
        lastBooleanMesh = mesh.Get();
        ++subtractCalls;
    }

    bool enabled = false;
    std::uint64_t targetRecords = 0;
    std::uint64_t combineCalls = 0;
    std::uint64_t subtractCalls = 0;
    const cadcam::qnTMesh<float>* lastBooleanMesh = nullptr;
    std::uint64_t collisionMeshAdds = 0;
    std::uint64_t collisionMeshSafetyCalls = 0;
    std::uint64_t collisionMeshMoves = 0;
    float lastCollisionMeshSafety = 0.0f;
    MATH::Frame<float> lastCollisionMeshFrame;
    std::int32_t turningSpindleMode = 2;
    std::uint64_t spindleModeCalls = 0;
    std::uint64_t cutCount = 0;
    float lastMoveId = 0.0f;
};

struct qnvEngineCutState
{
    qnvAdditionalMoveParameters moveAttributes;

    // Parameters' values.
    std::int32_t turningRotaryAxis = 0;
    std::int32_t turningSpindleMode = 2;
    WirePlaneInterpolation wirePlane;
    bool forceCorrectMaterialRemoval = false;

    // The turning spindle state of stocks that carry none of their own.
    qnvTurningSpindleState spindleState;

    // The buffer: one flag per buffered move since the last run (1 outside
    // the stock), and the records of the moves found outside.
    std::vector<std::uint8_t> skipFlags;
    std::vector<qnvAdditionalMoveParameters> skippedMoves;
    std::uint32_t lastCollisionFlags = 0;

    qnvCutMethodStats stats;
    bool timerRunning = false;
    std::chrono::steady_clock::time_point timerStart;

    qnvSmoothAnimationHandling smoothAnimation;
    qnvNcLogger ncLogger;
    ToolTraceUtil::Creator traceCreator;
    qnvGrindingThreadToolTrace grindingThreadTrace;
    qnvThreadToolTrace threadTrace;
    qnSweepBBox::Pieces sweepPieces;

    // Filled by later facade operations; read here.
    bool collidingChunks = false;
    CuttingResultTable cuttingResults;
    bool engagementTracking = false;
    qnvAbstractNailCallback* experimentalNailCallback = nullptr;

    NailCallbackSet nailCallbacks;
    const qnvWorkpiece* recordsStock = nullptr;
    qnvMoveSimulation::MoveSimulationRecords records;
    qnvMoveSimulation::Scratch scratch;
    std::vector<qnvMoveSimulation::MoveResult> results;
    std::unique_ptr<qnvParallelMoveSimulator> parallelSimulator;
    // The move intersection's roads; null: the default ones.
    const qnvMoveIntersection::Roads* roads = nullptr;
};
} // namespace Ardeval
