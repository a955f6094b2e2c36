#pragma once
// Allocators for data made in large numbers and released together: a pool of
// fixed-size nodes carved from large memory blocks, private heaps with a lock
// of their own, the registry that gives every thread its own heap, and the
// small float array that takes its storage from such a heap.
#include "misc/qnAutoPointer.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

class qnMemoryPool
{
public:
    // Node sizes are rounded up to a multiple of 8 (the free list lives in the nodes).
    qnMemoryPool(std::uint64_t nodeSize, std::uint64_t nodesPerChunk);
    ~qnMemoryPool();
    qnMemoryPool(const qnMemoryPool&) = delete;
    qnMemoryPool& operator=(const qnMemoryPool&) = delete;

    // A node of the pool's node size; larger requests throw. Nodes are not
    // returned one by one.
    void* Alloc(std::uint64_t size);
    // Returns every chunk to the system; all nodes handed out become invalid.
    void ReleaseAll();

    std::uint64_t GetNodeSize() const { return m_nodeSize; }
    std::uint64_t GetNodesPerChunk() const { return m_nodesPerChunk; }
    std::size_t GetChunkCount() const;

private:
    struct Chunk
    {
        std::uint64_t nodeSize;
        std::uint64_t nodeCount;
        std::int64_t usedCount;
        void* block;
        void* freeHead;
    };
    static void* TakeNode(Chunk& chunk);

    std::uint64_t m_nodeSize;
    std::uint64_t m_nodesPerChunk;
    mutable std::mutex m_lock;
    Chunk* m_current = nullptr;
    std::list<Chunk*>::iterator m_currentPosition;
    std::list<Chunk*> m_chunks;
};

namespace misc
{
// A private heap used by one thread at a time, serialised on its own lock;
// destroying it frees whatever it still holds.
class qnPrivateHeap
{
public:
    explicit qnPrivateHeap(std::uint64_t initialSize);
    ~qnPrivateHeap();
    qnPrivateHeap(const qnPrivateHeap&) = delete;
    qnPrivateHeap& operator=(const qnPrivateHeap&) = delete;

    void* Alloc(std::uint64_t size);
    // Null does nothing; memory of another heap throws "Failed to free memory".
    void Free(void* pointer);

    std::uint64_t GetInitialSize() const { return m_initialSize; }
    std::uint64_t GetBlockCount() const;

private:
    struct Header;
    std::uint64_t m_initialSize;
    Header* m_first = nullptr;
    std::uint64_t m_blocks = 0;
    mutable std::mutex m_lock;
};

class qnThreadHeapRegistry
{
public:
    struct ThreadSlot
    {
        qnAutoPointer<qnPrivateHeap> heap;
        std::vector<qnAutoPointer<qnMemoryPool>> pools;
    };

    static qnThreadHeapRegistry& Instance();

    // The calling thread's slot, made on first use.
    ThreadSlot& GetThreadSlot();
    // The calling thread's heap (131072 bytes initially), made on first use.
    qnAutoPointer<qnPrivateHeap> GetThreadHeap();
    // Keeps a pool for the calling thread until its slot is released.
    void AddThreadPool(const qnAutoPointer<qnMemoryPool>& pool);
    // Drops the calling thread's pools and heap reference and its slot.
    void ReleaseThreadSlot();

    std::size_t GetSlotCount() const;

    qnThreadHeapRegistry(const qnThreadHeapRegistry&) = delete;
    qnThreadHeapRegistry& operator=(const qnThreadHeapRegistry&) = delete;

private:
    qnThreadHeapRegistry() = default;
    ~qnThreadHeapRegistry();
    ThreadSlot& SlotLocked();

    mutable std::mutex m_lock;
    std::vector<ThreadSlot*> m_slots;
};

// Up to 65535 floats from a private heap (zero-filled there), or from the
// general allocator without one.
class qnHeapFloatArray
{
public:
    explicit qnHeapFloatArray(const qnAutoPointer<qnPrivateHeap>& heap = qnAutoPointer<qnPrivateHeap>());
    ~qnHeapFloatArray();
    qnHeapFloatArray(const qnHeapFloatArray&) = delete;
    qnHeapFloatArray& operator=(const qnHeapFloatArray&) = delete;

    // A count above 65535 is refused (qnIdxRangeException) and changes nothing.
    void SetValues(std::uint64_t count, const float* source);

    std::uint16_t GetCount() const { return m_count; }
    const float* GetValues() const { return m_values; }
    float* GetValues() { return m_values; }
    float operator[](std::size_t i) const { return m_values[i]; }
    const qnAutoPointer<qnPrivateHeap>& GetHeap() const { return m_heap; }

private:
    void Release();

    qnAutoPointer<qnPrivateHeap> m_heap;
    float* m_values = nullptr;
    std::uint16_t m_count = 0;
};
} // namespace misc
