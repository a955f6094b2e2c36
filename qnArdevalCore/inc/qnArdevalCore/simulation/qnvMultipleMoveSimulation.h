#pragma once
// Simulates a range of stored moves: the range form cuts [start, stop) with
// one interleaving; the player form walks the player up to a stop index,
// cuts the range into runs that may go parallel and runs that may not,
// replays the events filed between moves, post-processes every result and
// moves the player on.
//
// When a move throws, the moves completed before it (sequentially: the
// moves before the failing one; in parallel: the finished packets) are
// post-processed and the player is moved past them before the exception
// leaves.
#include <qnArdevalCore/simulation/qnvMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class qnIProgressHandlerBase;

namespace Ardeval
{
class qnvSimulationPlayer;
class qnvParallelMoveSimulator;
class qnvMergedBlockHook;

// Progress of a long loop: reports at most every `interval` steps, on the
// main thread only; the abort flag is visible to every thread.
class qnvLoopProgress
{
public:
    qnvLoopProgress() = default;
    // With a handler only on thread 0 of a team; else throws
    // "Cannot create qnvLoopProgress in non-main-threads!".
    qnvLoopProgress(qnIProgressHandlerBase* handler, std::int32_t interval, std::int32_t stepCount,
                    std::int32_t start);
    qnvLoopProgress(const qnvLoopProgress&) = delete;
    qnvLoopProgress& operator=(const qnvLoopProgress&) = delete;

    void Update(std::int32_t position);
    void Finish();
    // With a handler, off thread 0 throws "Cannot call GetPos in non-main-threads!".
    std::int32_t GetPos() const;
    bool IsAborted() const { return m_aborted.load(std::memory_order_acquire); }

private:
    qnIProgressHandlerBase* m_handler = nullptr;
    std::int32_t m_interval = 0;
    std::int32_t m_stepCount = 0;
    std::int32_t m_lastPosition = -1;
    std::int32_t m_start = 0;
    std::atomic<bool> m_aborted{false};
};

// Null-safe helpers for the engine's progress reporting.
bool BeginProgress(qnIProgressHandlerBase* handler, std::uint32_t stepCount);

namespace qnvMultipleMoveSimulation
{
// What the replay of events needs besides the move index and the interleaving.
struct ReplayHooks
{
    qnvTurningSpindleState* spindleState = nullptr;
    WirePlaneInterpolation* wirePlane = nullptr;
    DeleteOrKeepChunksFunction deleteOrKeepChunks = nullptr;
    // Sees the blocks of a parallel region's results merged inside it.
    qnvMergedBlockHook* merged = nullptr;
};

// Before a run of moves on `divisions` divisions: the delayed cuts the run
// would leave behind are performed, and the records get the divisions.
void PrepareRecords(const qnvMoveSimulation::Context& context, std::int32_t divisions);

// Applies the events filed in (nextEventIndex-1, a] and moves the index on.
void ApplyEventsUpTo(qnvSimulationList& list, std::uint64_t a, std::uint64_t& nextEventIndex,
                     const qnvMoveSimulation::Context& context, const FieldInterleaving& interleaving,
                     const ReplayHooks& hooks);

// Where the range form finds the records of moves prepared for it
// (qnvMoveSimulation::PrepareMove): Ready(i) returns move i's record, made
// by then (here or on another thread); Cut(i) hears that move i's result is
// in the results vector.
class PreparedRecords
{
public:
    virtual const qnvMoveSimulation::PreparedMove& Ready(std::int64_t move) = 0;
    virtual void Cut(std::int64_t move) = 0;
    // Asks for move's record in this core's cache ahead of its Ready: a
    // hint that reads nothing, whether the record is made or not.
    virtual void Ahead(std::int64_t move) const = 0;

protected:
    ~PreparedRecords() = default;
};

// Range form: true when every move of [start, stop) was simulated, false
// when the progress reported abort first. With applyEvents false the caller
// applies the events between calls (the parallel simulator does so on its
// control thread). With `prepared`, every move is cut from its record
// prepared->Ready(move) instead of being prepared here.
bool IterateOverMoves(qnvSimulationPlayer& player, std::int64_t start, std::int64_t stop,
                      const qnvMoveSimulation::Context& context,
                      std::vector<qnvMoveSimulation::MoveResult>& results,
                      const FieldInterleaving& interleaving, qnvMoveSimulation::Scratch& scratch,
                      qnvLoopProgress& progress, const ReplayHooks& hooks, bool applyEvents = true,
                      PreparedRecords* prepared = nullptr);

// Player form. The holder keeps the engine's parallel simulator between calls.
void IterateOverMoves(qnvSimulationPlayer& player, std::int64_t stop,
                      const qnvMoveSimulation::Context& context,
                      std::vector<qnvMoveSimulation::MoveResult>& results, bool parallel,
                      std::unique_ptr<qnvParallelMoveSimulator>& holder, qnvMoveSimulation::Scratch& scratch,
                      qnIProgressHandlerBase* handler, const ReplayHooks& hooks = ReplayHooks());

// The first index of [from, stop) that cannot run in parallel, else stop.
std::int64_t EndOfParallelRun(const qnvSimulationList& list, std::int64_t from, std::int64_t stop,
                              const qnvWorkpiece& stock);
} // namespace qnvMultipleMoveSimulation
} // namespace Ardeval
