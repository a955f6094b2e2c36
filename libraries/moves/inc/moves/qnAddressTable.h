#pragma once
// A map from object addresses to a small value, for the input archive's
// bookkeeping of the objects it reads through pointers: an archive of a
// million moves notes two million objects, and a tree node per note cost
// more than reading the moves. Open addressing with linear probing, at most
// half full; erasing shifts the following entries back, so no tombstones.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace misc
{
template <typename Value> class qnAddressTable
{
public:
    Value* Find(const void* key)
    {
        if (key == nullptr)
            return m_hasNull ? &m_nullValue : nullptr;
        if (m_count == 0)
            return nullptr;
        for (std::size_t at = Home(key);; at = (at + 1) & Mask())
        {
            if (m_slots[at].key == key)
                return &m_slots[at].value;
            if (m_slots[at].key == nullptr)
                return nullptr;
        }
    }
    bool Contains(const void* key) { return Find(key) != nullptr; }

    // The value of key, inserted as `value` when key was not there; the
    // bool tells whether it was inserted.
    std::pair<Value*, bool> Insert(const void* key, const Value& value)
    {
        if (key == nullptr)
        {
            const bool inserted = !m_hasNull;
            if (inserted)
                m_nullValue = value;
            m_hasNull = true;
            return {&m_nullValue, inserted};
        }
        if ((m_count + 1) * 2 > m_slots.size())
            Grow();
        std::size_t at = Home(key);
        while (m_slots[at].key != nullptr)
        {
            if (m_slots[at].key == key)
                return {&m_slots[at].value, false};
            at = (at + 1) & Mask();
        }
        m_slots[at].key = key;
        m_slots[at].value = value;
        ++m_count;
        return {&m_slots[at].value, true};
    }

    void Erase(const void* key)
    {
        if (key == nullptr)
        {
            m_hasNull = false;
            return;
        }
        if (m_count == 0)
            return;
        std::size_t hole = Home(key);
        while (m_slots[hole].key != key)
        {
            if (m_slots[hole].key == nullptr)
                return;
            hole = (hole + 1) & Mask();
        }
        // Moves back every later entry of the run whose home does not lie
        // strictly between the hole and the entry.
        for (std::size_t at = (hole + 1) & Mask(); m_slots[at].key != nullptr; at = (at + 1) & Mask())
        {
            const std::size_t home = Home(m_slots[at].key);
            const bool stays = hole < at ? (hole < home && home <= at) : (hole < home || home <= at);
            if (stays)
                continue;
            m_slots[hole] = m_slots[at];
            hole = at;
        }
        m_slots[hole] = Slot();
        --m_count;
    }

    // A table much larger than what it held gives its memory back, so that
    // clearing after each load costs what that load inserted.
    void Clear()
    {
        m_hasNull = false;
        if (m_count == 0)
            return;
        if (m_slots.size() > kSmallest * 16 && m_count * 8 < m_slots.size())
            std::vector<Slot>().swap(m_slots);
        else
            for (Slot& slot : m_slots)
                slot = Slot();
        m_count = 0;
    }

    std::size_t Size() const { return m_count + (m_hasNull ? 1 : 0); }

private:
    static constexpr std::size_t kSmallest = 64;

    struct Slot
    {
        const void* key = nullptr;
        Value value{};
    };

    std::size_t Mask() const { return m_slots.size() - 1; }
    std::size_t Home(const void* key) const
    {
        std::uint64_t k = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdull;
        k ^= k >> 33;
        return static_cast<std::size_t>(k) & Mask();
    }
    void Grow()
    {
        std::vector<Slot> old(m_slots.empty() ? kSmallest : m_slots.size() * 2);
        old.swap(m_slots);
        for (const Slot& slot : old)
            if (slot.key != nullptr)
            {
                std::size_t at = Home(slot.key);
                while (m_slots[at].key != nullptr)
                    at = (at + 1) & Mask();
                m_slots[at] = slot;
            }
    }

    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
    bool m_hasNull = false;
    Value m_nullValue{};
};
} // namespace misc
