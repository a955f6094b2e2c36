#pragma once
// The union of many half-open index rectangles [x0, x1) x [y0, y1), handed
// to a marker as a few rectangles that cover exactly the same cells. A run
// of moves' boxes mostly repeats or extends the last ones: a rectangle inside
// a kept one is dropped, one that makes a rectangle with a kept one widens
// it, any other is kept, the one kept longest marked first when the room is
// full. Marking a cell twice must be harmless.
#include <algorithm>
#include <cstdint>

namespace Ardeval
{
template <typename Mark> class qnvIndexRectangleUnion
{
public:
    // mark(x0, x1, y0, y1) marks the cells of a non-empty rectangle.
    explicit qnvIndexRectangleUnion(const Mark& mark) : m_mark(mark) {}
    qnvIndexRectangleUnion(const qnvIndexRectangleUnion&) = delete;
    qnvIndexRectangleUnion& operator=(const qnvIndexRectangleUnion&) = delete;

    // An empty rectangle is ignored.
    void Add(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1)
    {
        if (x0 >= x1 || y0 >= y1)
            return;
        // The one that took the last rectangle first: runs of moves stay near.
        if (m_count > 0 && Absorbs(m_kept[m_last], x0, x1, y0, y1))
            return;
        for (std::int32_t k = 0; k < m_count; ++k)
            if (k != m_last && Absorbs(m_kept[k], x0, x1, y0, y1))
            {
                m_last = k;
                return;
            }
        if (m_count < kRoom)
        {
            m_last = m_count;
            m_kept[m_count++] = Rectangle{x0, x1, y0, y1};
            return;
        }
        Rectangle& out = m_kept[m_next];
        m_mark(out.x0, out.x1, out.y0, out.y1);
        out = Rectangle{x0, x1, y0, y1};
        m_last = m_next;
        m_next = (m_next + 1) % kRoom;
    }

    // Marks what is kept and empties it.
    void Finish()
    {
        for (std::int32_t k = 0; k < m_count; ++k)
            m_mark(m_kept[k].x0, m_kept[k].x1, m_kept[k].y0, m_kept[k].y1);
        m_count = 0;
        m_next = 0;
        m_last = 0;
    }

private:
    struct Rectangle
    {
        std::int32_t x0, x1, y0, y1;
    };
    static constexpr std::int32_t kRoom = 8;

    // Whether r holds the rectangle, or grows to their union, a rectangle.
    static bool Absorbs(Rectangle& r, std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1)
    {
        if (x0 >= r.x0 && x1 <= r.x1 && y0 >= r.y0 && y1 <= r.y1)
            return true;
        if (x0 == r.x0 && x1 == r.x1 && y0 <= r.y1 && y1 >= r.y0)
        {
            r.y0 = std::min(r.y0, y0);
            r.y1 = std::max(r.y1, y1);
            return true;
        }
        if (y0 == r.y0 && y1 == r.y1 && x0 <= r.x1 && x1 >= r.x0)
        {
            r.x0 = std::min(r.x0, x0);
            r.x1 = std::max(r.x1, x1);
            return true;
        }
        return false;
    }

    Mark m_mark;
    Rectangle m_kept[kRoom] = {};
    std::int32_t m_count = 0;
    std::int32_t m_next = 0;
    std::int32_t m_last = 0;
};
} // namespace Ardeval
