#pragma once
// Box pruning for the all-pairs passes over geometry lists: the pairs a
// bounding-box tree walk from every element would find, and point probes
// that cannot reach a box.
#include "cadcam/qnBoundingBox.h"
#include "cadcam/qnTPoint.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace cadcam
{
// How far off a box a point must lie to be farther than the reach from
// anything inside it: twice the reach and a few ulps of the coordinates cover
// the box's own rounding.
inline double OutsideBoxMargin(const qnTPoint2d<double>& p, double reach)
{
    return 2.0 * reach + 1e-13 * (std::fabs(p.x) + std::fabs(p.y));
}

// True when the point lies off the box by more than that margin on some axis.
inline bool IsOutsideBox(const qnTPoint2d<double>& p, const qn2dBoundingBox<double>& box, double reach)
{
    const double margin = OutsideBoxMargin(p, reach);
    return p.x < box.min.x - margin || p.x > box.max.x + margin || p.y < box.min.y - margin ||
           p.y > box.max.y + margin;
}

// True when the point lies off the circle of an arc by more than the reach,
// so that it is farther than the reach from the arc itself.
inline bool IsOffCircle(const qnTPoint2d<double>& p, const qnTPoint2d<double>& centre, double radius,
                        double reach)
{
    const double margin = 2.0 * reach + 1e-13 * (std::fabs(p.x) + std::fabs(p.y) + std::fabs(centre.x) +
                                                 std::fabs(centre.y) + std::fabs(radius));
    return std::fabs((p - centre).GetLength() - radius) > margin;
}

// True when the point lies off the carrier line through c and d by more than
// the reach, so that it is farther than the reach from the segment c -> d.
// Twice the reach and a few ulps of the coordinates cover the rounding; a
// degenerate segment is never ruled out.
inline bool IsOffCarrier(const qnTPoint2d<double>& p, const qnTPoint2d<double>& c,
                         const qnTPoint2d<double>& d, double reach)
{
    const double margin = 2.0 * reach + 1e-13 * (std::fabs(p.x) + std::fabs(p.y) + std::fabs(c.x) +
                                                 std::fabs(c.y) + std::fabs(d.x) + std::fabs(d.y));
    const qnTPoint2d<double> direction = d - c;
    const double cross = direction.Cross(p - c);
    return cross * cross > margin * margin * direction.GetLength2();
}

namespace detail
{
inline bool IsTreeEmptyBox(const qn2dBoundingBox<double>& box)
{
    using Box = qn2dBoundingBox<double>;
    return box.min.x == Box::kEmpty && box.min.y == Box::kEmpty && box.max.x == -Box::kEmpty &&
           box.max.y == -Box::kEmpty;
}

inline bool BoxesTouch(const qn2dBoundingBox<double>& a, const qn2dBoundingBox<double>& b)
{
    return !(a.min.x > b.max.x || b.min.x > a.max.x || a.min.y > b.max.y || b.min.y > a.max.y);
}

// The walk of the tree's own heap of boxes, for boxes the grid cannot place.
template <typename Visit>
void WalkBoxHeap(const std::vector<qn2dBoundingBox<double>>& boxes, double inflation, Visit& visit)
{
    using Box = qn2dBoundingBox<double>;
    const std::size_t n = boxes.size();
    std::size_t size = 2;
    while (size < 2 * n)
        size *= 2;
    const std::size_t firstLeaf = size / 2;
    std::vector<Box> heap(size);
    for (std::size_t i = 0; i < n; ++i)
        heap[firstLeaf + i] = boxes[i];
    for (std::size_t k = firstLeaf - 1; k >= 1; --k)
    {
        heap[k] = heap[2 * k];
        if (!IsTreeEmptyBox(heap[2 * k + 1]))
            heap[k].Merge(heap[2 * k + 1]);
    }
    // A node with the first and last leaf below it.
    struct Node
    {
        std::size_t node;
        std::size_t firstLeaf;
        std::size_t lastLeaf;
    };
    std::vector<Node> stack;
    for (std::size_t i = 0; i < n; ++i)
    {
        Box query = boxes[i];
        query.Inflate(inflation, inflation);
        const std::size_t own = firstLeaf + i;
        stack.clear();
        stack.push_back(Node{1, firstLeaf, size - 1});
        while (!stack.empty())
        {
            const Node top = stack.back();
            stack.pop_back();
            if (top.lastLeaf <= own)
                continue;
            const Box& box = heap[top.node];
            if (IsTreeEmptyBox(box) || !BoxesTouch(box, query))
                continue;
            if (top.node < firstLeaf)
            {
                // Left pops first: the leaves come in list order.
                const std::size_t middle = top.firstLeaf + (top.lastLeaf - top.firstLeaf) / 2;
                stack.push_back(Node{2 * top.node + 1, middle + 1, top.lastLeaf});
                stack.push_back(Node{2 * top.node, top.firstLeaf, middle});
                continue;
            }
            const std::size_t j = top.node - firstLeaf;
            if (j < n)
                visit(i, j);
        }
    }
}
} // namespace detail

// Every pair (i, j), i < j, whose boxes overlap (closed, touching counts)
// once box i is inflated by `inflation` on every side, grouped by i: for each
// i its partners j ascending. That is the order and the overlap test of
// qnBoundingBoxesTree walked from every element in turn, found here by a
// sweep over the query boxes sorted by their left sides in each horizontal
// strip and a radix sort of the pairs; boxes that are not finite take the tree's walk. Kept between
// searches, the object reuses its buffers.
class qnOverlappingPairs
{
public:
    void Find(const std::vector<qn2dBoundingBox<double>>& boxes, double inflation);

    // The pairs of `from` among its first `count` boxes that overlap without
    // inflation: what Find(first count boxes, 0) gives, from a search with inflation.
    void SelectTouching(const qnOverlappingPairs& from, const std::vector<qn2dBoundingBox<double>>& boxes,
                        std::size_t count);

    // The pairs of `from` among its first `count` boxes that overlap with the
    // given inflation: what Find(first count boxes, inflation) gives when each
    // box lies within its box of the search `from` made and the inflation is
    // no larger than that search's.
    void SelectOverlapping(const qnOverlappingPairs& from, const std::vector<qn2dBoundingBox<double>>& boxes,
                           std::size_t count, double inflation);

    // The pairs of `from` for which keep(i, j) holds, in their order.
    template <typename Keep> void SelectIf(const qnOverlappingPairs& from, Keep&& keep)
    {
        const std::size_t count = from.GetCount();
        m_start.assign(count + 1, 0);
        // Each partner is written in turn and kept when keep says so.
        if (m_partners.size() < from.m_partners.size())
            m_partners.resize(from.m_partners.size());
        std::size_t* out = m_partners.data();
        for (std::size_t i = 0; i < count; ++i)
        {
            const std::size_t* const first = out;
            for (const std::size_t *j = from.PartnersBegin(i), *end = from.PartnersEnd(i); j != end; ++j)
            {
                *out = *j;
                out += keep(i, *j) ? 1 : 0;
            }
            m_start[i + 1] = static_cast<std::size_t>(out - first);
        }
        for (std::size_t i = 1; i <= count; ++i)
            m_start[i] += m_start[i - 1];
    }

    // A searcher of this thread whose buffers earlier searches grew; handed back by Release.
    static std::unique_ptr<qnOverlappingPairs> Acquire();
    static void Release(std::unique_ptr<qnOverlappingPairs> pairs);

    std::size_t GetCount() const { return m_start.empty() ? 0 : m_start.size() - 1; }
    const std::size_t* PartnersBegin(std::size_t i) const { return m_partners.data() + m_start[i]; }
    const std::size_t* PartnersEnd(std::size_t i) const { return m_partners.data() + m_start[i + 1]; }

    // Calls visit(i, j) for every pair in order.
    template <typename Visit> void ForEach(Visit&& visit) const
    {
        for (std::size_t i = 0; i < GetCount(); ++i)
            for (const std::size_t* j = PartnersBegin(i); j != PartnersEnd(i); ++j)
                visit(i, *j);
    }

private:
    std::vector<std::size_t> m_start;
    std::vector<std::size_t> m_partners;
    // The sweep: box indices by left side, their query boxes' sides in that order.
    std::vector<qn2dBoundingBox<double>> m_queries;
    std::vector<std::size_t> m_order;
    // Left sides with their box indices, sorted to give m_order.
    std::vector<std::pair<double, std::size_t>> m_byLeft;
    std::vector<double> m_minX;
    std::vector<double> m_maxX;
    std::vector<double> m_minY;
    std::vector<double> m_maxY;
    // Horizontal strips: the sorted positions of the boxes reaching each, those whose
    // bottom lies in the strip first (up to m_stripRest) and then those from below.
    std::vector<std::size_t> m_stripStart;
    std::vector<std::size_t> m_stripRest;
    // The strips of each box's bottom and top, in left-side order.
    std::vector<std::size_t> m_lowStrip;
    std::vector<std::size_t> m_highStrip;
    // A box in a strip: its query box's sides, its place in left-side order and its index, read in turn by
    // the sweep.
    struct StripItem
    {
        double minX;
        double maxX;
        double minY;
        double maxY;
        std::size_t rank;
        std::size_t box;
    };
    std::vector<StripItem> m_stripItems;
    std::vector<std::pair<std::size_t, std::size_t>> m_found;
    std::vector<std::pair<std::size_t, std::size_t>> m_byPartner;
    std::vector<std::size_t> m_fill;
};

// Calls visit(i, j) for every pair qnOverlappingPairs finds, in its order.
template <typename Visit>
void ForEachOverlappingPair(const std::vector<qn2dBoundingBox<double>>& boxes, double inflation,
                            Visit&& visit)
{
    std::unique_ptr<qnOverlappingPairs> pairs = qnOverlappingPairs::Acquire();
    pairs->Find(boxes, inflation);
    pairs->ForEach(visit);
    qnOverlappingPairs::Release(std::move(pairs));
}
} // namespace cadcam
