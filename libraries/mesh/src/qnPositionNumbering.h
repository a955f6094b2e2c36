#pragma once
// Numbers equal positions in the order they first come: an open-addressing
// table of numbers into the points it appends to. Equal is == on each
// coordinate: +0 and -0 are one position (the hash folds -0 into +0), a
// coordinate that is not a number equals none.
#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace cadcam
{
namespace detail
{
class qnPositionNumbering
{
public:
    using Point = qnTPoint3d<float>;

    // `points` receives each new position; room for about `expected` of them.
    qnPositionNumbering(std::vector<Point>& points, std::size_t expected) : m_points(points)
    {
        std::size_t size = 1024;
        while (size < 2 * expected)
            size *= 2;
        m_slots.assign(size, kEmpty);
        m_mask = size - 1;
    }

    // The number of the first equal position, or of p appended.
    std::uint32_t Number(const Point& p)
    {
        std::size_t slot = Hash(p) & m_mask;
        for (;;)
        {
            const std::uint32_t held = m_slots[slot];
            if (held == kEmpty)
                break;
            const Point& q = m_points[held];
            if (q.x == p.x && q.y == p.y && q.z == p.z)
                return held;
            slot = (slot + 1) & m_mask;
        }
        const std::uint32_t number = static_cast<std::uint32_t>(m_points.size());
        m_points.push_back(p);
        m_slots[slot] = number;
        if (2 * m_points.size() > m_slots.size())
            Grow();
        return number;
    }

    static std::uint32_t FoldedBits(float value)
    {
        const float folded = value + 0.0f;
        std::uint32_t bits;
        std::memcpy(&bits, &folded, sizeof(bits));
        return bits;
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    static std::size_t Hash(const Point& p)
    {
        std::uint64_t h =
            (static_cast<std::uint64_t>(FoldedBits(p.x)) << 32 | FoldedBits(p.y)) * 0x9E3779B97F4A7C15ull;
        h ^= (h >> 29) + FoldedBits(p.z) * 0xC2B2AE3D27D4EB4Full;
        h *= 0x165667B19E3779F9ull;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }

    void Grow()
    {
        std::vector<std::uint32_t> slots(2 * m_slots.size(), kEmpty);
        const std::size_t mask = slots.size() - 1;
        for (std::uint32_t n = 0; n < m_points.size(); ++n)
        {
            std::size_t slot = Hash(m_points[n]) & mask;
            while (slots[slot] != kEmpty)
                slot = (slot + 1) & mask;
            slots[slot] = n;
        }
        m_slots.swap(slots);
        m_mask = mask;
    }

    std::vector<Point>& m_points;
    std::vector<std::uint32_t> m_slots;
    std::size_t m_mask = 0;
};
} // namespace detail
} // namespace cadcam
