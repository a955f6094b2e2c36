#pragma once
// Box pruning for the all-pairs passes over geometry lists: the pairs a
// bounding-box tree walk from every element would find, and point probes
// that cannot reach a box.
#include "cadcam/qnBoundingBox.h"
#include "cadcam/qnTPoint.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace cadcam
{
// True when the point lies off the box by more than the reach on some axis,
// so that it is farther than the reach from anything inside the box. Twice
// the reach and a few ulps of the coordinates cover the box's own rounding.
inline bool IsOutsideBox(const qnTPoint2d<double>& p, const qn2dBoundingBox<double>& box, double reach)
{
    const double margin = 2.0 * reach + 1e-13 * (std::fabs(p.x) + std::fabs(p.y));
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

// Calls visit(i, j) for every i < j whose boxes overlap (closed, touching
// counts) once box i is inflated by `inflation` on every side: i ascending,
// and for each i the j ascending. That is the order and the overlap test of
// qnBoundingBoxesTree walked from every element in turn, found here through a
// uniform grid of buckets; boxes that are not finite take the tree's walk.
template <typename Visit>
void ForEachOverlappingPair(const std::vector<qn2dBoundingBox<double>>& boxes, double inflation,
                            Visit&& visit)
{
    using Box = qn2dBoundingBox<double>;
    const std::size_t n = boxes.size();
    if (n < 2)
        return;
    Box bounds = boxes[0];
    for (const Box& box : boxes)
    {
        if (!std::isfinite(box.min.x) || !std::isfinite(box.min.y) || !std::isfinite(box.max.x) ||
            !std::isfinite(box.max.y) || box.min.x > box.max.x || box.min.y > box.max.y ||
            !std::isfinite(inflation) || inflation < 0.0)
        {
            detail::WalkBoxHeap(boxes, inflation, visit);
            return;
        }
        bounds.Merge(box);
    }
    // About one box per bucket on average, and buckets no smaller than the
    // average box, so that a box spans few of them.
    const double width = bounds.max.x - bounds.min.x;
    const double height = bounds.max.y - bounds.min.y;
    double extent = 0.0;
    for (const Box& box : boxes)
        extent += std::max(box.max.x - box.min.x, box.max.y - box.min.y);
    extent /= static_cast<double>(n);
    double cell = std::sqrt(std::max(width * height, 0.0) / static_cast<double>(n));
    cell = std::max({cell, extent, width / 1024.0, height / 1024.0});
    if (!(cell > 0.0) || !std::isfinite(cell))
    {
        detail::WalkBoxHeap(boxes, inflation, visit);
        return;
    }
    const std::size_t columns = static_cast<std::size_t>(width / cell) + 1;
    const std::size_t rows = static_cast<std::size_t>(height / cell) + 1;
    auto column = [&](double x)
    {
        const double c = std::floor((x - bounds.min.x) / cell);
        if (!(c > 0.0))
            return std::size_t(0);
        return c >= static_cast<double>(columns - 1) ? columns - 1 : static_cast<std::size_t>(c);
    };
    auto row = [&](double y)
    {
        const double r = std::floor((y - bounds.min.y) / cell);
        if (!(r > 0.0))
            return std::size_t(0);
        return r >= static_cast<double>(rows - 1) ? rows - 1 : static_cast<std::size_t>(r);
    };
    // Buckets as one array (counting sort); boxes over many buckets go to a list of their own.
    constexpr std::size_t kMaxBuckets = 16;
    std::vector<std::size_t> start(columns * rows + 1, 0);
    std::vector<bool> large(n, false);
    std::vector<std::size_t> largeList;
    for (std::size_t j = 0; j < n; ++j)
    {
        const Box& b = boxes[j];
        const std::size_t c0 = column(b.min.x), c1 = column(b.max.x), r0 = row(b.min.y), r1 = row(b.max.y);
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMaxBuckets)
        {
            large[j] = true;
            largeList.push_back(j);
            continue;
        }
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c)
                ++start[r * columns + c + 1];
    }
    for (std::size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    std::vector<std::size_t> items(start.back());
    for (std::size_t j = 0; j < n; ++j)
    {
        if (large[j])
            continue;
        const Box& b = boxes[j];
        const std::size_t c0 = column(b.min.x), c1 = column(b.max.x), r0 = row(b.min.y), r1 = row(b.max.y);
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c)
                items[fill[r * columns + c]++] = j;
    }
    std::vector<std::size_t> seen(n, n);
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i < n; ++i)
    {
        Box query = boxes[i];
        query.Inflate(inflation, inflation);
        hits.clear();
        const std::size_t c0 = column(query.min.x), c1 = column(query.max.x), r0 = row(query.min.y),
                          r1 = row(query.max.y);
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c)
            {
                const std::size_t bucket = r * columns + c;
                for (std::size_t k = start[bucket]; k < start[bucket + 1]; ++k)
                {
                    const std::size_t j = items[k];
                    if (j <= i || seen[j] == i)
                        continue;
                    seen[j] = i;
                    if (detail::BoxesTouch(boxes[j], query))
                        hits.push_back(j);
                }
            }
        for (const std::size_t j : largeList)
            if (j > i && detail::BoxesTouch(boxes[j], query))
                hits.push_back(j);
        std::sort(hits.begin(), hits.end());
        for (const std::size_t j : hits)
            visit(i, j);
    }
}
} // namespace cadcam
