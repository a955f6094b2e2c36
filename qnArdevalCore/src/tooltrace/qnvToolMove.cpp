#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceCloner.h>

#include <mutex>
#include <new>
#include <typeinfo>

namespace Ardeval
{
namespace
{
// The chunks moves live in: 64 KiB aligned to their size, so that a move
// finds its chunk by its address. A chunk's count starts at its number of
// slots plus one for the thread filling it; every deleted move and the
// filler's release of the slots it never handed out count it down, and the
// one that reaches 0 gives the chunk back.
constexpr std::size_t kChunkBytes = qnvToolMove::kChunkBytes;
constexpr std::size_t kHeaderBytes = 64;
constexpr std::size_t kSlotBytes = (sizeof(qnvToolMove) + 15) & ~std::size_t(15);
constexpr std::size_t kSlots = (kChunkBytes - kHeaderBytes) / kSlotBytes;
static_assert(kSlots >= 64, "a chunk holds many moves");

template <typename... Traces> constexpr bool FitInside()
{
    return ((sizeof(Traces) <= qnvToolMove::kTraceStorage && alignof(Traces) <= 8) && ...);
}
static_assert(FitInside<qnvGeneralLinearToolTrace, qnvGrindingThreadToolTrace, qnvRevolvedLinearToolTrace,
                        qnvTwoPointHelixToolTrace, qnvSweepHelixToolTrace, qnvThreadToolTrace>(),
              "every kind of trace fits inside a move");

struct ChunkHeader
{
    std::atomic<std::int64_t> count;
};
static_assert(sizeof(ChunkHeader) <= kHeaderBytes, "the header fits");

ChunkHeader* ChunkOf(void* slot)
{
    return reinterpret_cast<ChunkHeader*>(reinterpret_cast<std::uintptr_t>(slot) & ~(kChunkBytes - 1));
}

// Empty chunks kept for the next moves: a run's moves usually go with its
// stock and the next run makes as many again, and a chunk fresh from the
// system faults in each of its pages. Made by the first chunk's taking,
// before any is given back, and never destroyed, so that a thread's filler
// may give its chunk up after the statics are gone.
class KeptChunks
{
public:
    static KeptChunks& Get()
    {
        static KeptChunks* kept = new KeptChunks;
        return *kept;
    }
    // False when full: the caller frees the chunk.
    bool Put(void* chunk) noexcept
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_count == kKept)
            return false;
        m_chunks[m_count++] = chunk;
        return true;
    }
    // Null when none is kept.
    void* Take() noexcept
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_count == 0 ? nullptr : m_chunks[--m_count];
    }
    std::size_t Count()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    static constexpr std::size_t kKept = qnvToolMove::kKeptChunks;
    std::mutex m_mutex;
    std::size_t m_count = 0;
    void* m_chunks[kKept] = {};
};

void CountDown(ChunkHeader* chunk, std::int64_t by) noexcept
{
    if (chunk->count.fetch_sub(by, std::memory_order_acq_rel) == by)
    {
        chunk->~ChunkHeader();
        if (!KeptChunks::Get().Put(chunk))
            ::operator delete(static_cast<void*>(chunk), std::align_val_t(kChunkBytes));
    }
}

// The chunk the thread fills; given up when full or when the thread ends.
struct Filler
{
    ChunkHeader* chunk = nullptr;
    std::size_t next = 0;

    ~Filler() { GiveUp(); }
    void GiveUp() noexcept
    {
        if (chunk != nullptr)
            CountDown(chunk, static_cast<std::int64_t>(kSlots - next) + 1);
        chunk = nullptr;
    }
    void* Take()
    {
        if (chunk == nullptr || next == kSlots)
        {
            void* memory = KeptChunks::Get().Take();
            if (memory == nullptr)
                memory = ::operator new(kChunkBytes, std::align_val_t(kChunkBytes));
            GiveUp();
            chunk = new (memory) ChunkHeader{{static_cast<std::int64_t>(kSlots) + 1}};
            next = 0;
        }
        return reinterpret_cast<unsigned char*>(chunk) + kHeaderBytes + kSlotBytes * next++;
    }
};

thread_local Filler t_filler;
} // namespace

void* qnvToolMove::operator new(std::size_t size)
{
    if (size != sizeof(qnvToolMove))
        return ::operator new(size);
    return t_filler.Take();
}

std::size_t qnvToolMove::GetKeptChunkCount()
{
    return KeptChunks::Get().Count();
}

void qnvToolMove::operator delete(void* pointer, std::size_t size) noexcept
{
    if (pointer == nullptr)
        return;
    if (size != sizeof(qnvToolMove))
        ::operator delete(pointer);
    else
        CountDown(ChunkOf(pointer), 1);
}

qnvToolMove::qnvToolMove() = default;

qnvToolMove::qnvToolMove(const qnvToolTrace& trace, const qnvAdditionalMoveParameters& parameters,
                         std::uint32_t flags)
    : m_parameters(parameters), m_flags(flags)
{
    // The usual straight trace is copied without the cloner's dispatch.
    if (typeid(trace) == typeid(qnvGeneralLinearToolTrace))
        m_trace = new (m_traceStorage)
            qnvGeneralLinearToolTrace(static_cast<const qnvGeneralLinearToolTrace&>(trace));
    else
        m_trace = qnvToolTraceCloner::CloneInto(trace, m_traceStorage, sizeof(m_traceStorage));
    m_traceInside = true;
}

qnvToolMove::~qnvToolMove()
{
    DropTrace();
}

void qnvToolMove::DropTrace() noexcept
{
    if (m_traceInside)
        m_trace->~qnvToolTrace();
    else
        delete m_trace;
    m_trace = nullptr;
    m_traceInside = false;
}

void qnvToolMove::SetTrace(std::unique_ptr<qnvToolTrace> trace)
{
    DropTrace();
    m_trace = trace.release();
}

bool qnvToolMove::MarkUsed()
{
    if ((m_flags.load() & (kUsedMark | kKeptMark)) != 0)
        return false;
    m_flags.fetch_or(kUsedMark);
    return true;
}

std::uint32_t ToolMoveFlagsFromResult(std::uint32_t r)
{
    const auto bit = [r](int from, int to) { return ((r >> from) & 1u) << to; };
    return bit(1, 1) | bit(2, 0) | bit(3, 2) | bit(4, 8) | bit(5, 9) | bit(6, 16) | bit(7, 17) | bit(8, 18);
}
} // namespace Ardeval
