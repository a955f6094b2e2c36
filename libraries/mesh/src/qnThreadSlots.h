#pragma once
// Per-thread state of an object that any number of threads query at once,
// keyed by the calling thread itself rather than by its OpenMP number, so that
// std::threads and separate OpenMP teams never share a slot.
//
// A thread's index is small and unique among the live threads that asked for
// one; a finished thread's index is handed to a later thread (through a mutex,
// so the later thread sees everything the earlier one wrote), and that thread
// then carries on with the earlier thread's slots. Slots for the indices below
// the premade count are made by Reset; a thread with a larger index gets its
// slot made at its first Get, the only allocation of a query. Get takes no
// lock. Reset and the destructor must not overlap with any Get.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace distTool
{
namespace detail
{
// The calling thread's index; the first call of a thread takes a mutex once.
std::uint32_t CurrentThreadIndex();

template <typename Slot> class qnThreadSlots
{
public:
    qnThreadSlots() = default;
    ~qnThreadSlots() { DropExtra(); }
    qnThreadSlots(const qnThreadSlots&) = delete;
    qnThreadSlots& operator=(const qnThreadSlots&) = delete;

    // `count` premade slots, slot i made by make(i).
    template <typename Make> void Reset(std::size_t count, Make&& make)
    {
        // A failure part way leaves no slots rather than stale ones.
        DropExtra();
        std::vector<Slot>().swap(m_premade);
        std::vector<Slot> premade;
        premade.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            premade.push_back(make(i));
        m_premade.swap(premade);
    }

    // The calling thread's slot; make(index) makes a missing one.
    template <typename Make> Slot& Get(Make&& make)
    {
        const std::uint32_t index = CurrentThreadIndex();
        if (index < m_premade.size())
            return m_premade[index];
        for (Extra* e = m_extra.load(std::memory_order_acquire); e != nullptr; e = e->next)
            if (e->index == index)
                return e->slot;
        Extra* e = new Extra{make(index), index, m_extra.load(std::memory_order_relaxed)};
        while (!m_extra.compare_exchange_weak(e->next, e, std::memory_order_release, std::memory_order_relaxed))
        {
        }
        return e->slot;
    }

    std::size_t GetPremadeCount() const { return m_premade.size(); }
    // Slots made by Get since the last Reset.
    std::size_t GetExtraCount() const
    {
        std::size_t n = 0;
        for (const Extra* e = m_extra.load(std::memory_order_acquire); e != nullptr; e = e->next)
            ++n;
        return n;
    }

private:
    struct Extra
    {
        Slot slot;
        std::uint32_t index;
        Extra* next;
    };

    void DropExtra()
    {
        Extra* e = m_extra.exchange(nullptr, std::memory_order_acquire);
        while (e != nullptr)
        {
            Extra* next = e->next;
            delete e;
            e = next;
        }
    }

    std::vector<Slot> m_premade;
    std::atomic<Extra*> m_extra{nullptr};
};
} // namespace detail
} // namespace distTool
