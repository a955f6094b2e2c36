#pragma once
// Agreement of the three copies of a three-direction stock's material.
// Direction d has the grid axes U = (d + 1) mod 3, V = (d + 2) mod 3 and
// runs along W = d; a nail is inside between its elements taken in pairs,
// and a crossing nail is inside at a height when an odd number of its
// elements lie strictly below it.
//
// CountNailDefects counts the distinct grid points where a nail disagrees
// with a crossing nail (a crossing outside its surface disagrees). In Z-only
// mode there is nothing to cross and the count is 0. CheckCellFaceConsistency
// registers the crossings of every nail on the edges of the cell faces of a
// node box and answers whether each face's edge states close up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <utility>
#include <vector>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvListSurface;

// A grid point or cell in world order (X, Y, Z).
struct qnvGridKey
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    bool operator==(const qnvGridKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct qnvGridKeyHash
{
    std::size_t operator()(const qnvGridKey& k) const
    {
        std::size_t h = std::size_t(std::uint32_t(k.x));
        h = h * 0x9E3779B97F4A7C15ull + std::uint32_t(k.y);
        h = h * 0x9E3779B97F4A7C15ull + std::uint32_t(k.z);
        return h ^ (h >> 29);
    }
};

// Bit k stands for edge k of the face in traversal order.
struct qnvCellFaceRecord
{
    std::uint8_t present = 0;
    std::uint8_t before = 0;
    std::uint8_t after = 0;
};

// The cell's lower faces: perpendicular to Z, to X, to Y.
struct qnvCellRecord
{
    qnvCellFaceRecord faces[3];
};

// The checker's hash set of cells: open addressing over a table that keeps
// its size across clear(), so a worker's checks allocate only while the
// table still grows; entries are kept in insertion order.
class qnvCellMap
{
public:
    using value_type = std::pair<qnvGridKey, qnvCellRecord>;
    using const_iterator = std::vector<value_type>::const_iterator;

    void clear()
    {
        for (std::size_t slot : m_used)
            m_slots[slot] = -1;
        m_used.clear();
        m_entries.clear();
    }
    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    // The entry of the key, inserted when new. An insertion may move the
    // records: hold indices, not references, across one.
    std::size_t IndexOf(const qnvGridKey& key)
    {
        if (2 * (m_entries.size() + 1) > m_slots.size())
            Grow();
        for (std::size_t slot = SlotOf(key);; slot = (slot + 1) & (m_slots.size() - 1))
        {
            const std::int32_t at = m_slots[slot];
            if (at < 0)
            {
                m_slots[slot] = std::int32_t(m_entries.size());
                m_used.push_back(slot);
                m_entries.emplace_back(key, qnvCellRecord());
                return m_entries.size() - 1;
            }
            if (m_entries[std::size_t(at)].first == key)
                return std::size_t(at);
        }
    }
    qnvCellRecord& At(std::size_t index) { return m_entries[index].second; }
    qnvCellRecord& operator[](const qnvGridKey& key) { return At(IndexOf(key)); }

private:
    // The key's hash spread over the table by its high bits.
    std::size_t SlotOf(const qnvGridKey& key) const
    {
        return std::size_t((std::uint64_t(qnvGridKeyHash()(key)) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    void Grow()
    {
        const std::size_t size = std::max<std::size_t>(256, 2 * m_slots.size());
        m_shift = 64;
        for (std::size_t n = size; n > 1; n >>= 1)
            --m_shift;
        m_slots.assign(size, -1);
        m_used.clear();
        for (std::size_t e = 0; e < m_entries.size(); ++e)
        {
            std::size_t slot = SlotOf(m_entries[e].first);
            while (m_slots[slot] >= 0)
                slot = (slot + 1) & (size - 1);
            m_slots[slot] = std::int32_t(e);
            m_used.push_back(slot);
        }
    }

    std::vector<std::int32_t> m_slots;
    std::vector<std::size_t> m_used;
    std::vector<value_type> m_entries;
    int m_shift = 64;
};

// Whether both crossing nails through the grid point (U = i, V = j, W = k) of
// a nail of direction d are in the expected state there; s1 is the surface of
// direction (d + 1) mod 3, s2 that of (d + 2) mod 3.
bool CrossingNailsAgree(bool expectedInside, const qnvListSurface& s1, const qnvListSurface& s2,
                        std::int32_t i, std::int32_t j, std::int32_t k);

std::int32_t CountNailDefects(const qnvExtFieldWorkpiece& stock);

// Node box {x0, x1, y0, y1, z0, z1} of half-open ranges; the map is cleared first.
bool CheckCellFaceConsistency(qnvCellMap& cells, const qnvExtFieldWorkpiece& stock,
                              const std::array<std::int32_t, 6>& box);
} // namespace Ardeval
