#include <qnArdevalCore/stock/qnvNailSlabStore.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace Ardeval
{
namespace nailslabs
{
struct FreeSlot
{
    FreeSlot* next;
};

// A slab's count of slots in use. While a pool's thread holds the slab the
// count carries kOwned on top: that thread counts what it hands out itself
// and settles it when it gives the slab back, so the count stays far from 0
// meanwhile whatever is freed. Unheld, the count is exact; whoever brings it
// to 0 frees the slab, and nothing can take an unheld slab at 0 again.
constexpr std::int64_t kOwned = std::int64_t(1) << 62;
constexpr std::int64_t kOwnedFloor = std::int64_t(1) << 61;

struct alignas(64) Slab
{
    std::atomic<std::int64_t> inUse{0};
    // Slots freed since the holder last took them back (a stack: pushed by
    // any thread, emptied by the holder or popped under the store's lock).
    std::atomic<FreeSlot*> freed{nullptr};
    // In the list of slabs with free slots; changed under the store's lock.
    std::atomic<bool> listed{false};
    // Slots handed out from the untouched end: the holder's, or the lock's while unheld.
    std::uint32_t carved = 0;
    // The most slots carved in any life of the slab's memory: its pages up
    // to there are mapped when it comes from the reserve.
    std::uint32_t touched = 0;
    Slab* prev = nullptr;
    Slab* next = nullptr;
};

constexpr std::size_t kHeaderBytes = sizeof(Slab);
static_assert(kHeaderBytes == 64, "the slots start one cache line into the slab");
constexpr std::uint32_t kSlots =
    static_cast<std::uint32_t>((qnvNailSlabStore::kSlabBytes - kHeaderBytes) / qnvNailSlabStore::kSlotBytes);
static_assert(qnvNailSlabStore::kSlotBytes % alignof(void*) == 0, "slots keep the pointer alignment");
static_assert((qnvNailSlabStore::kSlabBytes & (qnvNailSlabStore::kSlabBytes - 1)) == 0,
              "a slot finds its slab by masking its address");
// Freed slots make a slab worth taking again once this many are free.
constexpr std::int64_t kListAt = std::int64_t(kSlots) - std::int64_t(kSlots / 8);

void* SlotAt(Slab* slab, std::uint32_t k)
{
    return reinterpret_cast<char*>(slab) + kHeaderBytes + std::size_t(k) * qnvNailSlabStore::kSlotBytes;
}

Slab* SlabOf(const void* slot)
{
    return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(slot) &
                                   ~std::uintptr_t(qnvNailSlabStore::kSlabBytes - 1));
}

bool HasRoom(const Slab* slab)
{
    return slab->carved < kSlots || slab->freed.load(std::memory_order_relaxed) != nullptr;
}

// A thread's slab of one pool.
struct Cache
{
    // The pool in the high word, the thread's number in the low one; 0 when free.
    std::atomic<std::uint64_t> key{0};
    Slab* slab = nullptr;
    // Free slots of the slab taken back by the holder.
    FreeSlot* local = nullptr;
    // Slots handed out since the slab was taken.
    std::int64_t handed = 0;
};

struct Pool
{
    std::vector<Cache*> caches;
};

struct Store
{
    std::mutex lock;
    Slab* listed = nullptr;
    std::atomic<std::uint64_t> slabs{0};

    // The pools and their caches; caches are never freed, only reused, so
    // that a thread's stale hint still points at a cache.
    std::mutex poolLock;
    std::unordered_map<std::uint32_t, Pool> pools;
    std::vector<Cache*> spareCaches;
    std::uint32_t lastPool = 0;
    std::atomic<std::uint32_t> lastThread{0};

    // Emptied slabs kept mapped while the reserve is held (a stack through
    // their headers' next), and the holds; both under reserveLock.
    std::mutex reserveLock;
    Slab* reserve = nullptr;
    std::uint64_t reserved = 0;
    std::uint64_t holds = 0;
    std::atomic<std::uint64_t> reservedCount{0};
    static constexpr std::size_t kDrains = 4;
    void (*drains[kDrains])() = {};
    std::size_t drainCount = 0;
};

Store& TheStore()
{
    // Never destroyed: nails of static objects may be freed during exit.
    static Store* store = new Store();
    return *store;
}

void Link(Store& store, Slab* slab)
{
    slab->prev = nullptr;
    slab->next = store.listed;
    if (store.listed != nullptr)
        store.listed->prev = slab;
    store.listed = slab;
    slab->listed.store(true, std::memory_order_relaxed);
}

void Unlink(Store& store, Slab* slab)
{
    if (slab->prev != nullptr)
        slab->prev->next = slab->next;
    else
        store.listed = slab->next;
    if (slab->next != nullptr)
        slab->next->prev = slab->prev;
    slab->prev = slab->next = nullptr;
    slab->listed.store(false, std::memory_order_relaxed);
}

// A reserved slab's memory (the most touched first) and how far it was
// touched, or null.
void* TakeReserved(Store& store, std::uint32_t& touched)
{
    const std::lock_guard<std::mutex> hold(store.reserveLock);
    Slab* slab = store.reserve;
    if (slab == nullptr)
        return nullptr;
    store.reserve = slab->next;
    --store.reserved;
    store.reservedCount.store(store.reserved, std::memory_order_relaxed);
    touched = slab->touched;
    slab->~Slab();
    return slab;
}

Slab* NewSlab(std::int64_t inUse)
{
    Store& store = TheStore();
    std::uint32_t touched = 0;
    void* memory = TakeReserved(store, touched);
    if (memory == nullptr)
        memory = std::aligned_alloc(qnvNailSlabStore::kSlabBytes, qnvNailSlabStore::kSlabBytes);
    if (memory == nullptr)
        throw std::bad_alloc();
    Slab* slab = ::new (memory) Slab();
    slab->touched = touched;
    slab->inUse.store(inUse, std::memory_order_relaxed);
    store.slabs.fetch_add(1, std::memory_order_relaxed);
    return slab;
}

void FreeSlabMemory(Slab* slab) noexcept
{
    slab->~Slab();
    // The pages go back to the system with the slab, whether or not the heap
    // keeps the block for later (it may place its next slab elsewhere).
    ::madvise(slab, qnvNailSlabStore::kSlabBytes, MADV_DONTNEED);
    std::free(slab);
}

void DestroySlab(Slab* slab) noexcept
{
    Store& store = TheStore();
    store.slabs.fetch_sub(1, std::memory_order_relaxed);
    {
        const std::lock_guard<std::mutex> hold(store.reserveLock);
        if (store.holds != 0 && store.reserved < qnvNailSlabStore::kReserveSlabs)
        {
            // Its pages stay mapped for the next slab; the reserve is kept
            // most touched first, so that a slab filled again faults least.
            slab->touched = std::max(slab->touched, slab->carved);
            Slab** at = &store.reserve;
            while (*at != nullptr && (*at)->touched > slab->touched)
                at = &(*at)->next;
            slab->next = *at;
            *at = slab;
            ++store.reserved;
            store.reservedCount.store(store.reserved, std::memory_order_relaxed);
            return;
        }
    }
    FreeSlabMemory(slab);
}

void PushFreed(Slab* slab, FreeSlot* first, FreeSlot* last) noexcept
{
    FreeSlot* head = slab->freed.load(std::memory_order_relaxed);
    do
        last->next = head;
    while (!slab->freed.compare_exchange_weak(head, first, std::memory_order_release,
                                              std::memory_order_relaxed));
}

// `count` slots of the slab, already on its freed stack, leave use.
void Release(Slab* slab, std::int64_t count) noexcept
{
    Store& store = TheStore();
    const std::int64_t seen = slab->inUse.load(std::memory_order_relaxed);
    // Listed while this caller's slots still keep the slab alive.
    if (seen < kOwnedFloor && seen > kListAt && seen - count <= kListAt &&
        !slab->listed.load(std::memory_order_relaxed))
    {
        const std::lock_guard<std::mutex> hold(store.lock);
        if (!slab->listed.load(std::memory_order_relaxed) &&
            slab->inUse.load(std::memory_order_relaxed) < kOwnedFloor)
            Link(store, slab);
    }
    if (slab->inUse.fetch_sub(count, std::memory_order_acq_rel) != count)
        return;
    {
        const std::lock_guard<std::mutex> hold(store.lock);
        if (slab->listed.load(std::memory_order_relaxed))
            Unlink(store, slab);
    }
    DestroySlab(slab);
}

// The cache's slab goes back: its taken-back free slots return to it and
// what the holder handed out is settled.
void GiveBackSlab(Cache& cache) noexcept
{
    Slab* const slab = cache.slab;
    if (slab == nullptr)
        return;
    if (cache.local != nullptr)
    {
        FreeSlot* last = cache.local;
        while (last->next != nullptr)
            last = last->next;
        PushFreed(slab, cache.local, last);
        cache.local = nullptr;
    }
    Store& store = TheStore();
    bool empty;
    {
        const std::lock_guard<std::mutex> hold(store.lock);
        if (HasRoom(slab) && !slab->listed.load(std::memory_order_relaxed))
            Link(store, slab);
        const std::int64_t settle = cache.handed - kOwned;
        empty = slab->inUse.fetch_add(settle, std::memory_order_acq_rel) + settle == 0;
        if (empty)
            Unlink(store, slab);
    }
    cache.slab = nullptr;
    cache.handed = 0;
    if (empty)
        DestroySlab(slab);
}

// An unheld listed slab with a count above 0 gains `by`; false for a slab at
// 0, which its last freer frees (it is unlinked here). Under the store's lock.
bool Claim(Store& store, Slab* slab, std::int64_t by)
{
    std::int64_t count = slab->inUse.load(std::memory_order_relaxed);
    while (count > 0)
    {
        if (slab->inUse.compare_exchange_weak(count, count + by, std::memory_order_acq_rel,
                                              std::memory_order_relaxed))
            return true;
    }
    Unlink(store, slab);
    return false;
}

void TakeSlab(Cache& cache)
{
    Store& store = TheStore();
    {
        const std::lock_guard<std::mutex> hold(store.lock);
        while (Slab* slab = store.listed)
        {
            if (!Claim(store, slab, kOwned))
                continue;
            Unlink(store, slab);
            cache.slab = slab;
            cache.handed = 0;
            cache.local = slab->freed.exchange(nullptr, std::memory_order_acquire);
            return;
        }
    }
    cache.slab = NewSlab(kOwned);
    cache.handed = 0;
    cache.local = nullptr;
}

// A slot of the cache's slab, or null when it has none left.
[[gnu::always_inline]] inline void* TakeSlot(Cache& cache)
{
    if (FreeSlot* slot = cache.local)
    {
        cache.local = slot->next;
        ++cache.handed;
        return slot;
    }
    Slab* const slab = cache.slab;
    if (slab == nullptr)
        return nullptr;
    if (slab->carved < kSlots)
    {
        ++cache.handed;
        return SlotAt(slab, slab->carved++);
    }
    if (FreeSlot* slot = slab->freed.exchange(nullptr, std::memory_order_acquire))
    {
        cache.local = slot->next;
        ++cache.handed;
        return slot;
    }
    return nullptr;
}

struct Hint
{
    std::uint64_t key;
    Cache* cache;
};
// Per thread: its number (0 until it first asks a pool) and the last cache of
// each of a few pools, by the pool's low bits.
thread_local std::uint32_t t_thread = 0;
thread_local Hint t_hints[8];

std::uint64_t SlabCacheKey(std::uint32_t pool, std::uint32_t thread)
{
    return (std::uint64_t(pool) << 32) | thread;
}

Cache& FindCache(std::uint32_t pool)
{
    Store& store = TheStore();
    if (t_thread == 0)
    {
        std::uint32_t number = 0;
        while (number == 0)
            number = store.lastThread.fetch_add(1, std::memory_order_relaxed) + 1;
        t_thread = number;
    }
    const std::uint64_t key = SlabCacheKey(pool, t_thread);
    Cache* found = nullptr;
    {
        const std::lock_guard<std::mutex> hold(store.poolLock);
        Pool& entry = store.pools[pool];
        std::vector<Cache*>& caches = entry.caches;
        for (Cache* cache : caches)
            if (cache->key.load(std::memory_order_relaxed) == key)
                found = cache;
        if (found == nullptr)
        {
            caches.reserve(caches.size() + 1);
            if (store.spareCaches.empty())
                found = new Cache();
            else
            {
                found = store.spareCaches.back();
                store.spareCaches.pop_back();
            }
            found->key.store(key, std::memory_order_relaxed);
            caches.push_back(found);
        }
    }
    t_hints[pool & 7u] = Hint{key, found};
    return *found;
}

// The calling thread's cache of the pool, by its hint while that holds.
Cache& ThreadCache(std::uint32_t pool)
{
    const Hint& hint = t_hints[pool & 7u];
    Cache* cache = hint.cache;
    if (cache == nullptr || hint.key != SlabCacheKey(pool, t_thread) ||
        cache->key.load(std::memory_order_relaxed) != hint.key)
        cache = &FindCache(pool);
    return *cache;
}

// A slot of the cache's slab, the slab replaced while it has none.
void* TakeFrom(Cache& cache)
{
    for (;;)
    {
        if (void* slot = TakeSlot(cache))
            return slot;
        GiveBackSlab(cache);
        TakeSlab(cache);
    }
}
} // namespace nailslabs

void* qnvNailSlabStore::Allocate()
{
    nailslabs::Store& store = nailslabs::TheStore();
    {
        const std::lock_guard<std::mutex> hold(store.lock);
        while (nailslabs::Slab* slab = store.listed)
        {
            if (!nailslabs::Claim(store, slab, 1))
                continue;
            // The only taker of an unheld slab's freed slots is the lock's holder.
            nailslabs::FreeSlot* slot = slab->freed.load(std::memory_order_acquire);
            while (slot != nullptr &&
                   !slab->freed.compare_exchange_weak(slot, slot->next, std::memory_order_acquire,
                                                      std::memory_order_acquire))
            {
            }
            void* taken = slot;
            if (taken == nullptr && slab->carved < nailslabs::kSlots)
                taken = nailslabs::SlotAt(slab, slab->carved++);
            if (taken == nullptr || !nailslabs::HasRoom(slab))
                nailslabs::Unlink(store, slab);
            if (taken != nullptr)
                return taken;
            // Nothing free after all: the claim goes, and with it the slab
            // when its last slot was freed meanwhile (it is unlinked).
            if (slab->inUse.fetch_sub(1, std::memory_order_acq_rel) == 1)
                nailslabs::DestroySlab(slab);
        }
    }
    nailslabs::Slab* const slab = nailslabs::NewSlab(1);
    slab->carved = 1;
    {
        const std::lock_guard<std::mutex> hold(store.lock);
        nailslabs::Link(store, slab);
    }
    return nailslabs::SlotAt(slab, 0);
}

void qnvNailSlabStore::Free(void* slot) noexcept
{
    if (slot == nullptr)
        return;
    nailslabs::Slab* const slab = nailslabs::SlabOf(slot);
    nailslabs::FreeSlot* const freed = static_cast<nailslabs::FreeSlot*>(slot);
    nailslabs::PushFreed(slab, freed, freed);
    nailslabs::Release(slab, 1);
}

std::uint32_t qnvNailSlabStore::OpenPool()
{
    nailslabs::Store& store = nailslabs::TheStore();
    const std::lock_guard<std::mutex> hold(store.poolLock);
    std::uint32_t pool = store.lastPool;
    do
        ++pool;
    while (pool == 0 || store.pools.count(pool) != 0);
    store.pools[pool];
    store.lastPool = pool;
    return pool;
}

void qnvNailSlabStore::ClosePool(std::uint32_t pool) noexcept
{
    if (pool == 0)
        return;
    nailslabs::Store& store = nailslabs::TheStore();
    const std::lock_guard<std::mutex> hold(store.poolLock);
    const auto it = store.pools.find(pool);
    if (it == store.pools.end())
        return;
    std::vector<nailslabs::Cache*>& caches = it->second.caches;
    for (nailslabs::Cache* cache : caches)
    {
        nailslabs::GiveBackSlab(*cache);
        cache->key.store(0, std::memory_order_relaxed);
    }
    try
    {
        store.spareCaches.insert(store.spareCaches.end(), caches.begin(), caches.end());
    }
    catch (...)
    {
        // No room to keep them for reuse: they go.
        for (nailslabs::Cache* cache : caches)
            delete cache;
    }
    store.pools.erase(it);
}

void* qnvNailSlabStore::AllocateFrom(std::uint32_t pool)
{
    return nailslabs::TakeFrom(nailslabs::ThreadCache(pool));
}

void* qnvNailSlabStore::Taker::Take()
{
    if (m_cache == nullptr)
        m_cache = &nailslabs::ThreadCache(m_pool);
    return nailslabs::TakeFrom(*m_cache);
}

void qnvNailSlabStore::GiveBack(std::uint32_t pool) noexcept
{
    nailslabs::Store& store = nailslabs::TheStore();
    const std::lock_guard<std::mutex> hold(store.poolLock);
    const auto it = store.pools.find(pool);
    if (it == store.pools.end())
        return;
    for (nailslabs::Cache* cache : it->second.caches)
        nailslabs::GiveBackSlab(*cache);
}

std::uint64_t qnvNailSlabStore::HeldSlabs() noexcept
{
    return nailslabs::TheStore().slabs.load(std::memory_order_relaxed);
}

std::size_t qnvNailSlabStore::SlotsPerSlab() noexcept
{
    return nailslabs::kSlots;
}

void qnvNailSlabStore::HoldReserve() noexcept
{
    nailslabs::Store& store = nailslabs::TheStore();
    const std::lock_guard<std::mutex> hold(store.reserveLock);
    ++store.holds;
}

void qnvNailSlabStore::DropReserve() noexcept
{
    nailslabs::Store& store = nailslabs::TheStore();
    nailslabs::Slab* freed = nullptr;
    void (*drains[nailslabs::Store::kDrains])() = {};
    {
        const std::lock_guard<std::mutex> hold(store.reserveLock);
        if (store.holds == 0 || --store.holds != 0)
            return;
        freed = store.reserve;
        store.reserve = nullptr;
        store.reserved = 0;
        store.reservedCount.store(0, std::memory_order_relaxed);
        std::copy(store.drains, store.drains + store.drainCount, drains);
    }
    while (freed != nullptr)
    {
        nailslabs::Slab* const next = freed->next;
        nailslabs::FreeSlabMemory(freed);
        freed = next;
    }
    for (void (*drain)() : drains)
        if (drain != nullptr)
            drain();
}

bool qnvNailSlabStore::IsReserveHeld() noexcept
{
    nailslabs::Store& store = nailslabs::TheStore();
    const std::lock_guard<std::mutex> hold(store.reserveLock);
    return store.holds != 0;
}

std::uint64_t qnvNailSlabStore::ReservedSlabs() noexcept
{
    return nailslabs::TheStore().reservedCount.load(std::memory_order_relaxed);
}

void qnvNailSlabStore::AddReserveDrain(void (*drain)())
{
    nailslabs::Store& store = nailslabs::TheStore();
    const std::lock_guard<std::mutex> hold(store.reserveLock);
    if (store.drainCount == nailslabs::Store::kDrains)
        throw std::length_error("qnvNailSlabStore::AddReserveDrain: no room for another drain");
    store.drains[store.drainCount++] = drain;
}

void qnvNailSlabStore::FreeBatch::Free(void* slot) noexcept
{
    if (slot == nullptr)
        return;
    nailslabs::Slab* const slab = nailslabs::SlabOf(slot);
    if (slab != m_slab)
    {
        Flush();
        m_slab = slab;
    }
    nailslabs::FreeSlot* const freed = static_cast<nailslabs::FreeSlot*>(slot);
    freed->next = m_first;
    m_first = freed;
    if (m_last == nullptr)
        m_last = freed;
    ++m_count;
}

void qnvNailSlabStore::FreeBatch::Flush() noexcept
{
    if (m_count != 0)
    {
        nailslabs::PushFreed(m_slab, m_first, m_last);
        nailslabs::Release(m_slab, m_count);
    }
    m_slab = nullptr;
    m_first = m_last = nullptr;
    m_count = 0;
}
} // namespace Ardeval
