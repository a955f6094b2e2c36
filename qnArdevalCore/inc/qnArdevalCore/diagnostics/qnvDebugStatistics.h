#pragma once
// Counters of events that matter when the engine's cutting is debugged, and
// their reports as debug lines of the engine log (nothing while
// ShowDebugMessages is off), and the draw-mode state of the engine's
// parameters.
//
// Counters are unsigned 32-bit and change only by atomic operations, so they
// may be incremented from worker threads while a report reads them; a
// report reads each counter once, and an increment between a report and a
// reset is not reported.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Ardeval
{
template <std::size_t Count> class qnvEventCounters
{
public:
    static constexpr std::size_t CounterCount = Count;

    void Increment(std::size_t counter) { m_counts[counter].fetch_add(1u, std::memory_order_relaxed); }
    std::uint32_t Get(std::size_t counter) const { return m_counts[counter].load(std::memory_order_relaxed); }

protected:
    // Each counter exchanged with 0.
    void ResetAll()
    {
        for (std::atomic<std::uint32_t>& count : m_counts)
            count.exchange(0u, std::memory_order_relaxed);
    }

    std::atomic<std::uint32_t> m_counts[Count] = {};
};

// How often buffered intersections of a nail direction were flushed before
// a move of another kind. One process-wide record, zero at program start,
// summed over all engines and never reset.
class qnvCollisionFlushStats : public qnvEventCounters<2>
{
public:
    enum Counter : std::size_t
    {
        BeforeRevolved = 0,
        BeforeMesh = 1
    };

    // "CollisionFlushes, beforeRevolved: <n>, beforeMesh: <n>", both counters
    // also at 0.
    std::wstring GetReport() const;

    static qnvCollisionFlushStats& Global();
};

// How often each cut operation of the public interface was called during a
// simulation. One per engine; reported and reset at each end of a
// simulation.
class qnvCutMethodStats : public qnvEventCounters<7>
{
public:
    enum Counter : std::size_t
    {
        Cut = 0,
        BufferedCut,
        CircularCut,
        BufferedCircularCut,
        CircularSweepCut,
        BufferedCircularSweepCut,
        SimulateBufferedCuts
    };

    // "CutMethodStats", then ", <label>: <n>" for every counter that is not
    // zero, in counter order.
    std::wstring GetReport() const;
    void Reset() { ResetAll(); }
    // For a counter of the cut calls, which change it one call at a time: a
    // load and a store, no locked add. A report may still read it meanwhile.
    void IncrementInCall(Counter counter)
    {
        std::atomic<std::uint32_t>& count = m_counts[counter];
        count.store(count.load(std::memory_order_relaxed) + 1u, std::memory_order_relaxed);
    }
};

// The process-wide collision-flush report as one debug line.
void LogCollisionFlushes();
// An engine's cut-method report as one debug line; the counters stay.
void LogCutMethodStats(const qnvCutMethodStats& stats);

// The draw-mode state: 0 to 3, starting at 0. Request 0 gives 1 and request
// 2 gives 3 from every state; request 1 gives 2, except that 3 stays 3.
// Other requests, and stored values outside 0 to 3, change nothing.
class qnvDrawModeState
{
public:
    explicit qnvDrawModeState(std::uint32_t state = 0) : m_state(state) {}

    std::uint32_t Get() const { return m_state; }
    // Moves the state by the request and returns the new state.
    std::uint32_t Advance(std::int32_t request);

private:
    std::uint32_t m_state;
};
} // namespace Ardeval
