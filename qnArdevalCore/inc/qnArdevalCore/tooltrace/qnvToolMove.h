#pragma once
// A simulated move as the move list keeps it: a private copy of its trace,
// the move's parameters, a 32-bit flags word and a reference count. The copy
// lives inside the move, and the moves themselves in shared chunks (see
// operator new): appending a move takes no heap block of its own.
//
// The count (lang::RefCounter) is the only synchronisation: holders add a
// reference when they take the move and release it when they let go; the
// release that reaches 0 deletes the move. Several threads write the flags
// word only in its two top bits, and every access to it is atomic: bit 30 is
// the move cache's used mark, bit 31 its kept mark.
#include <misc/qnstring.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Ardeval
{
class qnvToolTrace;

namespace lang
{
class RefCounter
{
public:
    virtual ~RefCounter() = default;

    // The count after the change.
    std::int32_t AddReference() noexcept { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Deletes the object when the count drops to 0; the count after the change.
    std::int32_t ReleaseReference() noexcept
    {
        const std::int32_t count = m_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0)
            delete this;
        return count;
    }
    std::int32_t GetReferenceCount() const noexcept { return m_count.load(std::memory_order_relaxed); }
    // The first reference of an object no other thread can see yet: a plain
    // store of 1 instead of a locked add.
    void TakeFirstReference() noexcept { m_count.store(1, std::memory_order_relaxed); }

protected:
    RefCounter() = default;
    RefCounter(const RefCounter&) = delete;
    RefCounter& operator=(const RefCounter&) = delete;

private:
    std::atomic<std::int32_t> m_count{0};
};
} // namespace lang

// What the engine knows of a move besides its geometry. The text's narrow
// copy is scratch: copies start without it.
class qnvAdditionalMoveParameters
{
public:
    // From the engine's turning spindle mode: 2 (auto-select) sets only
    // turningAutoSelect, 1 (on) only turning, 0 (off) neither.
    void SetSpindleModeFlags(int mode)
    {
        turningAutoSelect = mode == 2;
        turning = mode == 1;
    }

    std::int32_t sequenceNumber = -1;
    float moveId = 0.0f;
    misc::qnstring text;
    std::int64_t toolIdx = -1;
    std::int32_t operationId = -1;
    bool rapid = false;
    bool turningAutoSelect = true;
    bool turning = false;
};

class qnvToolMove : public lang::RefCounter
{
public:
    static constexpr std::uint32_t kUsedMark = 0x40000000u;
    static constexpr std::uint32_t kKeptMark = 0x80000000u;

    // No trace, default parameters, flags 0.
    qnvToolMove();
    // The trace is copied (its own kind, inside the move) and owned.
    qnvToolMove(const qnvToolTrace& trace, const qnvAdditionalMoveParameters& parameters,
                std::uint32_t flags);
    ~qnvToolMove() override;

    // A move of exactly this class takes a slot of a chunk the allocating
    // thread fills in turn; a chunk is given back when its last move is
    // deleted, on whichever thread: a few are kept for later moves, the rest
    // go back to the heap. Derived classes use the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* pointer, std::size_t size) noexcept;
    // The chunks' size, to which they are aligned, and how many empty ones
    // are kept at most (4 MiB, a batch of some 20,000 moves); how many are
    // kept now.
    static constexpr std::size_t kChunkBytes = std::size_t(1) << 16;
    static constexpr std::size_t kKeptChunks = 64;
    static std::size_t GetKeptChunkCount();

    // Null for a default-constructed move.
    const qnvToolTrace* GetTrace() const { return m_trace; }
    // Takes the trace over (null: none); for records read back.
    void SetTrace(std::unique_ptr<qnvToolTrace> trace);
    const qnvAdditionalMoveParameters& GetParameters() const { return m_parameters; }
    qnvAdditionalMoveParameters& GetParameters() { return m_parameters; }

    std::uint32_t GetFlags() const { return m_flags.load(); }
    void SetFlags(std::uint32_t flags) { m_flags.store(flags); }
    // For a run's moves, flagged one after the other once the threads that
    // read them are done: a release store, which does not wait for the line
    // as the exchange of a sequentially consistent store does.
    void SetFlagsInTurn(std::uint32_t flags) { m_flags.store(flags, std::memory_order_release); }
    // Sets the used mark by an atomic OR when neither mark is set; whether it did.
    bool MarkUsed();
    // The cache's page bookkeeping: used becomes kept, by one atomic exclusive-or.
    void TurnUsedIntoKept() { m_flags.fetch_xor(kUsedMark | kKeptMark); }

    // Room for a trace of any kind.
    static constexpr std::size_t kTraceStorage = 96;

private:
    void DropTrace() noexcept;

    // Points into m_traceStorage (m_traceInside), or to a heap trace taken
    // over by SetTrace.
    qnvToolTrace* m_trace = nullptr;
    qnvAdditionalMoveParameters m_parameters;
    std::atomic<std::uint32_t> m_flags{0};
    bool m_traceInside = false;
    alignas(8) unsigned char m_traceStorage[kTraceStorage];
};

// The move's flags from the flag word of its simulation result: result bit 1
// gives bit 1, bit 2 bit 0, bit 3 bit 2, bits 4-5 bits 8-9, bits 6-8 bits
// 16-18; the rest is dropped.
std::uint32_t ToolMoveFlagsFromResult(std::uint32_t resultFlags);
} // namespace Ardeval
