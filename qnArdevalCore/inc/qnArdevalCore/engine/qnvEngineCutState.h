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
#include <qnArdevalCore/diagnostics/qnvCuttingResultDebugging.h>
#include <qnArdevalCore/diagnostics/qnvDebugStatistics.h>
#include <qnArdevalCore/engine/qnvCuttingResultCollector.h>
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
    ToolTraceUtil::Creator traceCreator;
    qnvGrindingThreadToolTrace grindingThreadTrace;
    qnvThreadToolTrace threadTrace;
    qnSweepBBox::Pieces sweepPieces;
    qnSweepBBox::ToolPlan sweepPlan;

    // Filled by later facade operations; read here.
    bool collidingChunks = false;
    CuttingResultTable cuttingResults;
    // The caller's vectors of the table, completed after each cut.
    qnvCuttingResultCollector cuttingResultCollector;
    // With "DebugCuttingResults": the engine's own lists in the table.
    qnvCuttingResultDebugging cuttingResultDebugging;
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
