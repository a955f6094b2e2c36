#pragma once
// Simulates a run of moves with several threads. Every thread simulates
// every move of a packet on its own interleaving of the nails (its own
// intersection structures, its own rows), so no nail is written by two
// threads; the per-move results of the threads are merged afterwards. The
// stock is bit for bit the same for any thread count.
//
// Packets end at ParallelSolidMovePacketSize moves and at every index under
// which events are filed; the events are applied between regions on the
// calling thread. No exception leaves a region: each thread records its
// error, the region completes, and the first error by thread number is
// thrown after it. Results of a failed packet are not merged; the results
// of the packets before it stay in the results vector.
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>

#include <misc/qnstring.h>

#include <cstdint>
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

private:
    void CheckThread(std::int32_t t) const;
    // One region over [b, end); the count of moves every thread completed, or -1 after an error.
    std::int64_t RunRegion(qnvSimulationPlayer& player, std::int64_t b, std::int64_t end,
                           const qnvMoveSimulation::Context& context, qnvLoopProgress& progress,
                           const qnvMultipleMoveSimulation::ReplayHooks& hooks);

    std::int32_t m_threadCount;
    std::vector<qnvMoveSimulation::Scratch> m_scratch;
    std::vector<std::vector<qnvMoveSimulation::MoveResult>> m_results;
    std::vector<ErrorRecord> m_errors;
};

// Creates or replaces the simulator when the wanted count differs.
qnvParallelMoveSimulator& GetParallelSimulator(std::unique_ptr<qnvParallelMoveSimulator>& holder);
} // namespace Ardeval
