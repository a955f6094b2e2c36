#pragma once
// Simulates a run of moves with several threads. Every thread simulates
// every move of a packet on its own interleaving of the nails (its own
// intersection structures, its own rows), so no nail is written by two
// threads; the per-move results of the threads are merged afterwards. The
// stock is bit for bit the same for any thread count.
//
// Packets end at ParallelSolidMovePacketSize moves and at every index under
// which events are filed; the events are applied between regions on the
// calling thread. A packet is one parallel region whose thread t is division
// t, so the divisions may meet at barriers and single sections. The team is
// checked before any move is cut: when the runtime gives fewer threads than
// divisions (a thread limit, a nested region) the packet runs as one division
// on the calling thread instead of leaving a barrier waiting, with the same
// results; GetParallelSimulator asks for no more threads than the runtime gives.
// What a move's divisions share (qnvMoveSimulation::PrepareMove) is made once
// per move inside the region, for a window of moves ahead of the cut: thread
// (move - window start) mod n makes it unless a division that reaches the
// move first has made it already; the first window is cut without a meeting
// before it, later windows after a barrier. The results of every 64 moves
// are merged, once every division has cut them, by a division ahead of the
// one that cut them last (qnvBlockMerge), so the region ends without a
// meeting; a division that stops early (an abort, a failure) waits
// for the others to stop, and after an abort every division goes on to the
// furthest one. No exception leaves a region: each thread
// records its error, the region completes, and the first error by thread
// number is thrown after it. Results of a failed packet are not merged; the
// results of the packets before it stay in the results vector.
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>

#include <misc/qnstring.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Ardeval
{
class qnvParallelMoveSimulator
{
public:
    struct ErrorRecord
    {
        bool set = false;
        misc::qnstring text;
    };

    // 0: the default count, min(4, configured OpenMP thread count).
    explicit qnvParallelMoveSimulator(std::int32_t threadCount);

    std::int32_t GetThreadCount() const { return m_threadCount; }

    // From the player's next move up to stop; appends one merged result per
    // simulated move. The player is not moved.
    void Simulate(qnvSimulationPlayer& player, std::int64_t stop, const qnvMoveSimulation::Context& context,
                  qnvWorkpiece& stock, std::vector<qnvMoveSimulation::MoveResult>& results,
                  qnvLoopProgress& progress, const qnvMultipleMoveSimulation::ReplayHooks& hooks);

    // Moves per region; 0 reads the setting ParallelSolidMovePacketSize.
    std::int32_t packetSize = 0;
    // The number of parallel regions run so far.
    std::int64_t regionCount = 0;

    // The setting when not 0; else the enclosing region's count; else min(4, configured).
    static std::int32_t WantedThreadCount();
    // The size of the team a region asking for `wanted` threads gets here and now (at least 1).
    static std::int32_t AvailableTeamSize(std::int32_t wanted);

    // Runs body(t) on every thread t of one parallel region of GetThreadCount()
    // threads; the body may use barriers and single sections of that region.
    // Throws before calling the body when the team is smaller. What the body
    // throws is recorded in thread t's error record and the first record is
    // thrown after the region; a body that throws before a barrier the others
    // reach hangs them, so the body catches its own errors where it has barriers.
    void RunDivisions(const std::function<void(std::int32_t)>& body);

private:
    void CheckThread(std::int32_t t) const;
    // RunDivisions without the refusal: the size of the team the region got;
    // the body ran (and its first error is thrown) only when it is the full one.
    std::int32_t RunFullTeam(const std::function<void(std::int32_t)>& body);
    // The packet [b, end) as one division on this thread, the stock and the
    // records switched to one division and back; the count of moves appended.
    std::int64_t RunSequentially(qnvSimulationPlayer& player, std::int64_t b, std::int64_t end,
                                 const qnvMoveSimulation::Context& context, qnvWorkpiece& stock,
                                 std::vector<qnvMoveSimulation::MoveResult>& results, qnvLoopProgress& progress,
                                 const qnvMultipleMoveSimulation::ReplayHooks& hooks);
    void RecordCurrentError(std::int32_t t);
    void ThrowFirstError() const;
    // One region over [b, end), merged into results; the count of moves appended.
    // With releaseRecords each thread frees the prepared records it made
    // before the region ends, so that the caller's thread does not free them.
    std::int64_t RunRegion(qnvSimulationPlayer& player, std::int64_t b, std::int64_t end,
                           const qnvMoveSimulation::Context& context, qnvWorkpiece& stock,
                           std::vector<qnvMoveSimulation::MoveResult>& results, qnvLoopProgress& progress,
                           const qnvMultipleMoveSimulation::ReplayHooks& hooks, bool releaseRecords);

    // What one thread alone writes while it cuts, on cache lines of its own:
    // every move writes its results.
    struct alignas(64) Division
    {
        qnvMoveSimulation::Scratch scratch;
        std::vector<qnvMoveSimulation::MoveResult> results;
    };

    std::int32_t m_threadCount;
    std::vector<Division> m_divisions;
    // The records of two windows of a packet's moves: the one being cut and
    // the next, made meanwhile.
    std::vector<qnvMoveSimulation::PreparedMove> m_prepared[2];
    // Per record of each buffer, for which window it is being made (2s + 1)
    // or made (2s + 2), s the window's serial over all regions, so that the
    // stamps of earlier windows never read as made; m_stampCount[k] of them.
    std::unique_ptr<std::atomic<std::int64_t>[]> m_stamps[2];
    std::size_t m_stampCount[2] = {0, 0};
    std::int64_t m_windowSerial = 0;
    std::vector<ErrorRecord> m_errors;
};

// Creates or replaces the simulator when the wanted count, bounded by the
// team the runtime gives, differs.
qnvParallelMoveSimulator& GetParallelSimulator(std::unique_ptr<qnvParallelMoveSimulator>& holder);
} // namespace Ardeval
