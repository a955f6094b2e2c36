/*
 * Hands out memory from mmap'ed chunks cut into equal nodes, and from a malloc-backed heap that
 * chains its blocks so that its destructor can free what is left. A registry gives a thread a slot
 * for its heap and pools on first request; a thread-local pointer finds the slot, while the
 * registry's list owns it. A float array takes its storage from such a heap or, without one, from
 * new[]. The pool, the heap and the registry have a mutex each, and methods that lock it must not
 * call one another while holding it.
 */
#include "misc/qnMemoryPool.h"

#include "misc/qnException.h"
#include "misc/qnRangeException.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace
{
[[noreturn]] void FailPool(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}
} // namespace

// ---------------------------------------------------------------- qnMemoryPool

qnMemoryPool::qnMemoryPool(std::uint64_t nodeSize, std::uint64_t nodesPerChunk)
    : m_nodeSize(nodeSize < 8 ? 8 : (nodeSize + 7) / 8 * 8), m_nodesPerChunk(nodesPerChunk == 0 ? 1 : nodesPerChunk)
{
    // No chunk is current yet. The node size has been rounded up to a multiple of 8 so that a free
    // node can hold a link pointer: 5 becomes 8, and 20 becomes (20 + 7) / 8 * 8 = 24.
    m_currentPosition = m_chunks.end();
}

// ReleaseAll throws when an unmap fails, and an exception leaving a destructor would end the
// program.
qnMemoryPool::~qnMemoryPool()
{
    try
    {
        ReleaseAll();
    }
    catch (...)
    {
        // Nothing sensible is left to do with memory the system refuses to take back.
    }
}

// Pops the head of the chunk's free list, whose link to the next free node lies in the node's own
// first bytes. The caller must hold m_lock.
void* qnMemoryPool::TakeNode(Chunk& chunk)
{
    void* node = chunk.freeHead;
    if (node == nullptr)
        return nullptr;
    void* next;
    std::memcpy(&next, node, sizeof(next));
    chunk.freeHead = next;
    ++chunk.usedCount;
    return node;
}

void* qnMemoryPool::Alloc(std::uint64_t size)
{
    if (size > m_nodeSize)
        FailPool(L"Allocation request size too big");
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_current != nullptr && m_current->usedCount < static_cast<std::int64_t>(m_current->nodeCount))
        return TakeNode(*m_current);
    m_current = nullptr;
    // The first chunk with a free node becomes current, so the following calls skip this scan
    // until it is full.
    for (auto it = m_chunks.begin(); it != m_chunks.end(); ++it)
    {
        Chunk* chunk = *it;
        if (chunk->usedCount < static_cast<std::int64_t>(chunk->nodeCount))
        {
            m_current = chunk;
            m_currentPosition = it;
            return TakeNode(*chunk);
        }
    }
    // Dividing keeps the test itself from overflowing; a wrapped product would map less memory
    // than the list below writes to.
    if (m_nodesPerChunk > SIZE_MAX / m_nodeSize)
        FailPool(L"Failed to allocate memory");
    const std::size_t bytes = static_cast<std::size_t>(m_nodeSize * m_nodesPerChunk);
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        FailPool(L"Failed to allocate memory");
    Chunk* chunk = new (std::nothrow) Chunk{m_nodeSize, m_nodesPerChunk, 0, block, block};
    if (chunk == nullptr)
    {
        ::munmap(block, bytes);
        FailPool(L"Failed to allocate memory");
    }
    // Free nodes are linked in address order through their first 8 bytes.
    std::uint8_t* base = static_cast<std::uint8_t*>(block);
    // With three nodes of 24 bytes, offset 0 links to 24, 24 links to 48, and 48 holds null, which
    // ends the list.
    for (std::uint64_t i = 0; i < m_nodesPerChunk; ++i)
    {
        void* next = i + 1 < m_nodesPerChunk ? base + (i + 1) * m_nodeSize : nullptr;
        std::memcpy(base + i * m_nodeSize, &next, sizeof(next));
    }
    // Until the list holds the chunk nothing else would free it, so a failing push_back must undo
    // both the mapping and the Chunk.
    try
    {
        m_chunks.push_back(chunk);
    }
    catch (...)
    {
        ::munmap(block, bytes);
        delete chunk;
        throw;
    }
    m_current = chunk;
    m_currentPosition = std::prev(m_chunks.end());
    void* node = TakeNode(*chunk);
    if (node == nullptr)
        FailPool(L"qnMemoryPool::Alloc: Node allocation failed");
    return node;
}

// Gives back the chunks whether or not their nodes are still in use, so earlier node pointers
// become invalid. A failed unmap is only remembered, so that the loop finishes and the pool is
// empty and consistent before the exception leaves.
void qnMemoryPool::ReleaseAll()
{
    std::lock_guard<std::mutex> lock(m_lock);
    bool failed = false;
    for (Chunk* chunk : m_chunks)
    {
        if (::munmap(chunk->block, static_cast<std::size_t>(chunk->nodeSize * chunk->nodeCount)) != 0)
            failed = true;
        delete chunk;
    }
    m_chunks.clear();
    m_current = nullptr;
    m_currentPosition = m_chunks.end();
    if (failed)
        FailPool(L"Failed to free memory");
}

std::size_t qnMemoryPool::GetChunkCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_chunks.size();
}

namespace misc
{
// ---------------------------------------------------------------- qnPrivateHeap

struct qnPrivateHeap::Header
{
    // A header lies directly before the block handed out. The links run both ways so that Free can
    // unlink a block without searching.
    Header* previous;
    Header* next;
    const qnPrivateHeap* owner;
    std::uint64_t size;
};
qnPrivateHeap::qnPrivateHeap(std::uint64_t initialSize) : m_initialSize(initialSize)
{
    static_assert(sizeof(void*) != 8 || sizeof(Header) % 16 == 0, "keeps blocks 16-byte aligned");
}

qnPrivateHeap::~qnPrivateHeap()
{
    Header* h = m_first;
    while (h != nullptr)
    {
        Header* next = h->next;
        h->owner = nullptr;
        std::free(h);
        h = next;
    }
}

// The size limit also keeps the sum of header and size from wrapping. A size of 0 still yields a
// distinct, non-null pointer, because the header is allocated anyway.
void* qnPrivateHeap::Alloc(std::uint64_t size)
{
    // Beyond the user address space no allocator can help; it is not asked.
    if (size > (std::uint64_t(1) << 47))
        FailPool(L"Failed to allocate memory");
    std::lock_guard<std::mutex> lock(m_lock);
    Header* h = static_cast<Header*>(std::malloc(sizeof(Header) + static_cast<std::size_t>(size)));
    if (h == nullptr)
        FailPool(L"Failed to allocate memory");
    h->previous = nullptr;
    h->next = m_first;
    h->owner = this;
    h->size = size;
    if (m_first != nullptr)
        m_first->previous = h;
    m_first = h;
    ++m_blocks;
    return h + 1;
}

void qnPrivateHeap::Free(void* pointer)
{
    if (pointer == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    // Steps back from the user's pointer to its header, so the pointer must be one that Alloc
    // returned.
    Header* h = static_cast<Header*>(pointer) - 1;
    if (h->owner != this)
        FailPool(L"Failed to free memory");
    if (h->previous != nullptr)
        h->previous->next = h->next;
    else
        m_first = h->next;
    if (h->next != nullptr)
        h->next->previous = h->previous;
    h->owner = nullptr;
    --m_blocks;
    std::free(h);
}

std::uint64_t qnPrivateHeap::GetBlockCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_blocks;
}

// ---------------------------------------------------------------- qnThreadHeapRegistry

namespace
{
thread_local qnThreadHeapRegistry::ThreadSlot* t_slot = nullptr;

// Made during static initialisation, as the process-wide registry is.
[[maybe_unused]] qnThreadHeapRegistry& g_registry = qnThreadHeapRegistry::Instance();
} // namespace

qnThreadHeapRegistry& qnThreadHeapRegistry::Instance()
{
    static qnThreadHeapRegistry registry;
    return registry;
}

qnThreadHeapRegistry::~qnThreadHeapRegistry()
{
    // Must run before the lock below is taken, since it locks the same non-recursive mutex. The
    // loop then deletes the slots of other threads.
    ReleaseThreadSlot();
    std::lock_guard<std::mutex> lock(m_lock);
    for (ThreadSlot* slot : m_slots)
        delete slot;
    m_slots.clear();
}

// Returns the calling thread's slot, creating it on first use. The caller must hold m_lock; t_slot
// is set last, so a failed insertion leaves no dangling pointer.
qnThreadHeapRegistry::ThreadSlot& qnThreadHeapRegistry::SlotLocked()
{
    if (t_slot != nullptr)
        return *t_slot;
    ThreadSlot* slot = new ThreadSlot();
    try
    {
        m_slots.push_back(slot);
    }
    catch (...)
    {
        delete slot;
        throw;
    }
    t_slot = slot;
    return *slot;
}

qnThreadHeapRegistry::ThreadSlot& qnThreadHeapRegistry::GetThreadSlot()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return SlotLocked();
}

qnAutoPointer<qnPrivateHeap> qnThreadHeapRegistry::GetThreadHeap()
{
    std::lock_guard<std::mutex> lock(m_lock);
    ThreadSlot& slot = SlotLocked();
    if (slot.heap.IsNull())
        slot.heap = qnAutoPointer<qnPrivateHeap>(new qnPrivateHeap(0x20000));
    return slot.heap;
}

void qnThreadHeapRegistry::AddThreadPool(const qnAutoPointer<qnMemoryPool>& pool)
{
    std::lock_guard<std::mutex> lock(m_lock);
    SlotLocked().pools.push_back(pool);
}

void qnThreadHeapRegistry::ReleaseThreadSlot()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A thread without a slot gets an empty one here, which is then removed again. References
    // obtained from GetThreadSlot end with the slot.
    ThreadSlot* slot = &SlotLocked();
    for (auto it = m_slots.begin(); it != m_slots.end(); ++it)
    {
        if (*it == slot)
        {
            m_slots.erase(it);
            break;
        }
    }
    t_slot = nullptr;
    delete slot;
}

std::size_t qnThreadHeapRegistry::GetSlotCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_slots.size();
}

// ---------------------------------------------------------------- qnHeapFloatArray

qnHeapFloatArray::qnHeapFloatArray(const qnAutoPointer<qnPrivateHeap>& heap) : m_heap(heap) {}

qnHeapFloatArray::~qnHeapFloatArray()
{
    try
    {
        Release();
    }
    catch (...)
    {
    }
}

void qnHeapFloatArray::Release()
{
    if (m_values == nullptr)
        return;
    // The members are reset before the memory goes back, so that a throwing Free leaves an empty
    // array and the destructor does not free the block twice.
    float* values = m_values;
    m_values = nullptr;
    m_count = 0;
    if (!m_heap.IsNull())
        m_heap->Free(values);
    else
        delete[] values;
}

void qnHeapFloatArray::SetValues(std::uint64_t count, const float* source)
{
    // The count is stored in 16 bits: 65535 still fits, while 65536 would be stored as 0.
    if (count > 0xFFFFu)
        throw qnIdxRangeException<std::size_t>(0xFFFFu, static_cast<std::size_t>(count));
    if (count != m_count)
    {
        // An unchanged count reuses the buffer. Otherwise the old values go first, and a failing
        // allocation leaves the array empty with a count of 0.
        Release();
        if (count != 0)
        {
            if (!m_heap.IsNull())
            {
                m_values = static_cast<float*>(m_heap->Alloc(count * sizeof(float)));
                for (std::uint64_t i = 0; i < count; ++i)
                    m_values[i] = 0.0f;
            }
            else
                m_values = new float[static_cast<std::size_t>(count)];
        }
        m_count = static_cast<std::uint16_t>(count);
    }
    if (source != nullptr && count != 0)
        std::memcpy(m_values, source, static_cast<std::size_t>(count) * sizeof(float));
}
} // namespace misc
