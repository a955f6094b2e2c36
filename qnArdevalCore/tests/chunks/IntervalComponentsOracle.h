#pragma once
// The yardstick of the chunk tests: a plain flood fill (union-find) over the
// material intervals of a three-direction stock's nails, kept apart from the
// chunk code. Intervals of neighbouring parallel nails join where they
// overlap, crossing nails where both contain their common grid point.
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace chunkoracle
{
using Ardeval::qnvExtFieldWorkpiece;
using Ardeval::qnvListSurface;
using Ardeval::qnvSurfaceElementList;
using nailneighbourtest::Components;
using nailneighbourtest::NailPointReference;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// The interval flood fill over the stock's nails as it stands.
class IntervalComponents
{
public:
    explicit IntervalComponents(const qnvExtFieldWorkpiece& stock) : m_stock(stock)
    {
        stock.GetFieldScaling(m_s[0], m_s[1], m_s[2]);
        std::size_t count = 0;
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& surface = stock.GetSurface(d);
            m_first[d].resize(std::size_t(surface.GetCountU()) * std::size_t(surface.GetCountV()) + 1);
            for (int j = 0; j < surface.GetCountV(); ++j)
                for (int i = 0; i < surface.GetCountU(); ++i)
                {
                    m_first[d][Cell(d, i, j)] = count;
                    count += surface.GetNail(i, j)->size() / 2;
                }
            m_first[d].back() = count;
        }
        Components c(count);
        // Parallel neighbours whose intervals overlap.
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& surface = stock.GetSurface(d);
            for (int j = 0; j < surface.GetCountV(); ++j)
                for (int i = 0; i < surface.GetCountU(); ++i)
                {
                    if (i + 1 < surface.GetCountU())
                        JoinOverlaps(c, d, i, j, i + 1, j);
                    if (j + 1 < surface.GetCountV())
                        JoinOverlaps(c, d, i, j, i, j + 1);
                }
        }
        // Crossing nails at every grid point inside both.
        for (int z = 0; z < m_s[2].count; ++z)
            for (int y = 0; y < m_s[1].count; ++y)
                for (int x = 0; x < m_s[0].count; ++x)
                {
                    const std::int32_t node[3] = {x, y, z};
                    std::int64_t inside[3];
                    for (int d = 0; d < 3; ++d)
                        inside[d] = IntervalAt(d, node);
                    for (int d = 0; d < 3; ++d)
                        for (int e = d + 1; e < 3; ++e)
                            if (inside[d] >= 0 && inside[e] >= 0)
                                c.Join(std::size_t(inside[d]), std::size_t(inside[e]));
                }
        m_component.resize(count);
        for (std::size_t k = 0; k < count; ++k)
            m_component[k] = c.Find(k);
    }

    // The component of interval s (elements 2 s, 2 s + 1) of nail (i, j) of direction d.
    std::size_t OfInterval(int d, int i, int j, std::size_t s) const { return m_component[m_first[d][Cell(d, i, j)] + s]; }
    std::size_t Count() const { return m_component.size(); }

    // The component of the interval a point closes or opens.
    std::size_t Of(const NailPointReference& p) const
    {
        const int d = p.direction;
        const int i = p.cell[(d + 1) % 3], j = p.cell[(d + 2) % 3];
        const qnvSurfaceElementList* nail = m_stock.GetSurface(d).GetNail(i, j);
        EXPECT_EQ(nail, p.nail);
        const std::size_t index = std::size_t(p.element - nail->data());
        return m_component[m_first[d][Cell(d, i, j)] + index / 2];
    }

private:
    std::size_t Cell(int d, int i, int j) const
    {
        return std::size_t(i) + std::size_t(j) * std::size_t(m_stock.GetSurface(d).GetCountU());
    }
    void JoinOverlaps(Components& c, int d, int i0, int j0, int i1, int j1) const
    {
        const qnvSurfaceElementList& a = *m_stock.GetSurface(d).GetNail(i0, j0);
        const qnvSurfaceElementList& b = *m_stock.GetSurface(d).GetNail(i1, j1);
        for (std::size_t s = 0; s + 1 < a.size(); s += 2)
            for (std::size_t t = 0; t + 1 < b.size(); t += 2)
                if (a[s].height < b[t + 1].height && b[t].height < a[s + 1].height)
                    c.Join(m_first[d][Cell(d, i0, j0)] + s / 2, m_first[d][Cell(d, i1, j1)] + t / 2);
    }
    // The interval of the direction's nail through the node that holds it, or -1.
    std::int64_t IntervalAt(int d, const std::int32_t node[3]) const
    {
        const qnvListSurface& surface = m_stock.GetSurface(d);
        const int i = node[(d + 1) % 3], j = node[(d + 2) % 3];
        const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
        const float h = m_s[d].GetCoordinate(node[d]) - surface.GetBaseOffset();
        for (std::size_t s = 0; s + 1 < nail.size(); s += 2)
            if (nail[s].height <= h && h <= nail[s + 1].height)
                return std::int64_t(m_first[d][Cell(d, i, j)] + s / 2);
        return -1;
    }

    const qnvExtFieldWorkpiece& m_stock;
    Scaling m_s[3];
    std::vector<std::size_t> m_first[3];
    std::vector<std::size_t> m_component;
};

// Per direction and cell: the element heights.
using NailHeights = std::vector<std::vector<std::vector<float>>>;

inline NailHeights Heights(const qnvExtFieldWorkpiece& stock)
{
    NailHeights all(3);
    for (int d = 0; d < 3; ++d)
        for (const qnvListSurface::Cell cell : stock.GetSurface(d).GetCells())
        {
            std::vector<float> h;
            for (const Ardeval::qnvSurfaceElement& e : *cell)
                h.push_back(e.height);
            all[std::size_t(d)].push_back(h);
        }
    return all;
}

// The heights of one component's intervals (inside) or of all others'.
inline NailHeights ComponentHeights(const qnvExtFieldWorkpiece& stock, const IntervalComponents& c,
                                    std::size_t component, bool inside)
{
    NailHeights all(3);
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        all[std::size_t(d)].resize(s.GetCells().size());
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                const qnvSurfaceElementList& nail = *s.GetNail(i, j);
                std::vector<float>& out =
                    all[std::size_t(d)][std::size_t(i) + std::size_t(j) * std::size_t(s.GetCountU())];
                for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
                    if ((c.OfInterval(d, i, j, k / 2) == component) == inside)
                        out.insert(out.end(), {nail[k].height, nail[k + 1].height});
            }
    }
    return all;
}

// The brute force of the movability: per component and slot (+X, +Y, +Z,
// -X, -Y, -Z) the smallest gap along a nail between a face of the component
// looking that way and the next interval of another component, with that
// component.
using Clearances = std::map<std::size_t, std::map<int, std::pair<float, std::size_t>>>;

inline Clearances ExpectedClearances(const qnvExtFieldWorkpiece& stock, const IntervalComponents& oracle)
{
    Clearances expected;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                const qnvSurfaceElementList& nail = *s.GetNail(i, j);
                const std::size_t n = nail.size() / 2;
                for (std::size_t k = 0; k + 1 < n; ++k)
                    for (std::size_t m = k + 1; m < n; ++m)
                    {
                        const std::size_t a = oracle.OfInterval(d, i, j, k), b = oracle.OfInterval(d, i, j, m);
                        if (a == b)
                            continue;
                        const float gap = nail[2 * m].height - nail[2 * k + 1].height;
                        auto up = expected[a].emplace(d, std::make_pair(gap, b)).first;
                        if (gap < up->second.first)
                            up->second = {gap, b};
                        auto down = expected[b].emplace(d + 3, std::make_pair(gap, a)).first;
                        if (gap < down->second.first)
                            down->second = {gap, a};
                        break;
                    }
            }
    }
    return expected;
}

// Component to global chunk id, read at every interval's entry element.
inline std::map<std::size_t, std::int32_t> ComponentIds(qnvExtFieldWorkpiece& stock, const IntervalComponents& oracle)
{
    const Ardeval::GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    std::map<std::size_t, std::int32_t> idOf;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                const qnvSurfaceElementList& nail = *s.GetNail(i, j);
                for (std::size_t k = 0; k < nail.size() / 2; ++k)
                    idOf[oracle.OfInterval(d, i, j, k)] = Ardeval::TranslateLocalChunkIdToGlobal(
                        lookup.localToGlobal, lookup.defaultGlobalId, nail[2 * k].vertexData.chunkId);
            }
    }
    return idOf;
}

} // namespace chunkoracle
