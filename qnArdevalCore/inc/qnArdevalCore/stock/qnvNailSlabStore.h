#pragma once
// The storage of nail objects: slabs of many nail slots from the heap, each
// aligned to its size, so that a slot finds its slab from its address. A
// slab goes back to the heap, and its pages to the system, as soon as its
// last slot is freed, unless the reserve is held: then up to kReserveSlabs
// emptied slabs stay mapped for the next stock (a new stock takes them
// before asking the heap). An engine holds the reserve while it lives, so
// that its next stock does not fault its nails' pages in again; with no
// holder a released stock leaves nothing behind, and the last holder's
// going frees the reserve (and the reserves of other stores that asked to
// be drained with it).
//
// A pool (one per nail surface) gives each thread that makes nails for it a
// slab of its own: making a nail then takes no lock, no atomic operation and
// no heap call. The pool's slabs go back to the store when its surface
// gives its nails up (GiveBack) and when it closes; a slab given back with
// slots still in use stays until they are freed. Slots are freed on any
// thread, one at a time or in batches (a batch pays one atomic step per run
// of slots of one slab). Slabs with a share of free slots are kept in one
// list, from which pools and the store's own slots (Allocate, under a short
// lock) take again before asking the heap.
#include <cstddef>
#include <cstdint>

namespace Ardeval
{
namespace nailslabs
{
struct Slab;
struct FreeSlot;
struct Cache;
} // namespace nailslabs

class qnvNailSlabStore
{
public:
    // One slot: the nail object's size (checked where the nail declares its storage).
    static constexpr std::size_t kSlotBytes = 104;
    // A slab's size and alignment.
    static constexpr std::size_t kSlabBytes = std::size_t(2) * 1024 * 1024;

    // A slot from no pool: any thread, under the store's lock. Throws
    // std::bad_alloc when the heap has no slab to give.
    static void* Allocate();
    // Frees a slot of either kind, from any thread.
    static void Free(void* slot) noexcept;

    // Pools are named by a number, kept in the surface where a pointer would
    // not fit; 0 is none. Opening never reuses the number of an open pool.
    static std::uint32_t OpenPool();
    // Gives the pool's slabs back and forgets it; 0 does nothing.
    static void ClosePool(std::uint32_t pool) noexcept;
    // A slot of the pool for the calling thread. Throws std::bad_alloc as Allocate.
    static void* AllocateFrom(std::uint32_t pool);
    // AllocateFrom for a pass of many slots of one pool on one thread: the
    // thread's slab of the pool is looked up at the first take only. Used
    // within the pass, on the thread that made it.
    class Taker
    {
    public:
        explicit Taker(std::uint32_t pool) noexcept : m_pool(pool) {}
        Taker(const Taker&) = delete;
        Taker& operator=(const Taker&) = delete;
        // A slot as AllocateFrom(pool) gives it; throws as it does.
        void* Take();

    private:
        std::uint32_t m_pool;
        nailslabs::Cache* m_cache = nullptr;
    };
    // Gives every thread's slab of the pool back; no thread may allocate
    // from the pool meanwhile.
    static void GiveBack(std::uint32_t pool) noexcept;

    // Slabs held from the heap now for nails (the reserve not counted), and
    // the slots one holds.
    static std::uint64_t HeldSlabs() noexcept;
    static std::size_t SlotsPerSlab() noexcept;

    // The most emptied slabs the reserve keeps.
    static constexpr std::size_t kReserveSlabs = 96;
    // Holds are counted; the last DropReserve frees the reserve and runs the drains.
    static void HoldReserve() noexcept;
    static void DropReserve() noexcept;
    static bool IsReserveHeld() noexcept;
    static std::uint64_t ReservedSlabs() noexcept;
    // A function run (outside the store's locks) whenever the last hold
    // goes, for another store's reserve; added once, never removed, at most
    // four (std::length_error beyond).
    static void AddReserveDrain(void (*drain)());

    // Frees slots in runs: the frees reach their slabs when the slab changes,
    // on Flush and when the batch goes.
    class FreeBatch
    {
    public:
        FreeBatch() = default;
        ~FreeBatch() { Flush(); }
        FreeBatch(const FreeBatch&) = delete;
        FreeBatch& operator=(const FreeBatch&) = delete;

        void Free(void* slot) noexcept;
        void Flush() noexcept;

    private:
        nailslabs::Slab* m_slab = nullptr;
        nailslabs::FreeSlot* m_first = nullptr;
        nailslabs::FreeSlot* m_last = nullptr;
        std::int64_t m_count = 0;
    };
};
} // namespace Ardeval
