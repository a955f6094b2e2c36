#pragma once
// Keys to 32-bit indices by open addressing (linear probing, at most half
// full), for welds that only insert and look up, once or more per corner of
// a mesh: node maps spend most of such a weld allocating. No erase, no
// iteration. The index 0xFFFFFFFF marks a free slot and is never stored.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace misc
{
template <typename Key, typename Hash, typename Equal> class qnFlatIndex
{
public:
    // Room for n keys without growing.
    void reserve(std::size_t n)
    {
        if (2 * n > m_slots.size())
            Rehash(SlotsFor(n));
    }

    // The index stored for key; if there is none, value is stored and
    // returned with true.
    std::pair<std::uint32_t, bool> emplace(const Key& key, std::uint32_t value)
    {
        return emplace(key, value, Hash()(key));
    }

    // The same, with the key's hash already at hand (see Prefetch).
    std::pair<std::uint32_t, bool> emplace(const Key& key, std::uint32_t value, std::uint64_t hash)
    {
        if (2 * (m_size + 1) > m_slots.size())
            Rehash(m_slots.empty() ? 16 : 2 * m_slots.size());
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = std::size_t(hash) & mask;; i = (i + 1) & mask)
        {
            Slot& s = m_slots[i];
            if (s.value == kFree)
            {
                s.key = key;
                s.value = value;
                ++m_size;
                return {value, true};
            }
            if (Equal()(s.key, key))
                return {s.value, false};
        }
    }

    // Fetches the first slot of a hash a few keys ahead of its insert.
    void Prefetch(std::uint64_t hash) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[std::size_t(hash) & (m_slots.size() - 1)]);
    }

private:
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    struct Slot
    {
        Key key{};
        std::uint32_t value = kFree;
    };

    static std::size_t SlotsFor(std::size_t n)
    {
        std::size_t slots = 16;
        while (slots < 2 * n)
            slots *= 2;
        return slots;
    }

    void Rehash(std::size_t slots)
    {
        std::vector<Slot> old(slots);
        old.swap(m_slots);
        const std::size_t mask = slots - 1;
        for (const Slot& s : old)
        {
            if (s.value == kFree)
                continue;
            std::size_t i = std::size_t(Hash()(s.key)) & mask;
            while (m_slots[i].value != kFree)
                i = (i + 1) & mask;
            m_slots[i] = s;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
};
} // namespace misc
