#pragma once
// The crossing points of one grid cell collected in the order of a
// counter-clockwise walk around it (bottom forward, right forward, top
// backward, left backward) and paired so that each pair bounds one piece of
// material boundary inside the cell, at least joining cost. The rotational
// field's cells take their points from its two 1-D fields; the conversion
// from a milled stock collects the cells of two crossing rows of nails the
// same way (qnvConvert3dToRotational).
//
// Pairing of an even run of n points: n <= 2 as it stands; n = 4 the
// cheaper of (0, 1)(2, 3) and (0, 3)(2, 1), the latter on ties; n = 6, 8
// point 0's partner exactly (every odd k, both sides paired apart, smaller
// k on ties), then the rest as one run; n > 8 greedily at the cheapest pair
// whose gap is odd. The run is reordered in place; pairs at (0, 1), (2, 3)...
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/turning/qnvCellEdgePoint.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <utility>

namespace Ardeval
{
class qnvTDexelField1d;

// Cleared and reused for every cell: it keeps its capacity.
using qnvCellPointQueue = std::vector<CellEdgePoint>;

// Appends the point of an element at (x, y) with the profile normal
// (nx, ny), normalised, walkEntry from the even position index and the
// element's attributes; false (nothing appended) when both normal
// components are within 1e-6 of 0.
bool AppendCellEdgePoint(qnvCellPointQueue& queue, const qnvSurfaceElement& element, std::size_t positionIndex,
                         std::int16_t edge, float x, float y, float nx, float ny);
// A point of an element: walkEntry from the even position index, the
// profile normal from the element's (x, z) with the axis of the nail's
// direction first; false (nothing appended) when both components are
// within 1e-6 of 0. alongFirst: the nail runs along the cell's first axis
// (an axial nail, position (base + height, nail coordinate), normal
// (z, x)); else along its second (a radial nail, (nail coordinate, base +
// height), normal (x, z)).
bool AppendNailEdgePoint(qnvCellPointQueue& queue, float baseOffset, const qnvSurfaceElement& element,
                         std::size_t positionIndex, float nailCoordinate, std::int16_t edge, bool alongFirst);
// f(element, index) for the nail's elements with height in [low, high)
// (binary search), in increasing height with their position as index, or
// decreasing with `backward` and count - 1 - position as index.
template <class F>
void ForEachEdgeElement(const qnvSurfaceElementList& nail, float low, float high, bool backward, F&& f)
{
    const auto byHeight = [](const qnvSurfaceElement& e, float h) { return e.height < h; };
    const auto first = std::lower_bound(nail.begin(), nail.end(), low, byHeight);
    const auto last = std::lower_bound(first, nail.end(), high, byHeight);
    const std::size_t b = static_cast<std::size_t>(first - nail.begin());
    const std::size_t e = static_cast<std::size_t>(last - nail.begin());
    if (!backward)
    {
        for (std::size_t k = b; k < e; ++k)
            f(nail[k], k);
        return;
    }
    for (std::size_t k = e; k > b; --k)
        f(nail[k - 1], nail.size() - k);
}
// The points of the nail's elements with base + height in [low, high), in
// increasing height, or decreasing with `backward`.
void AppendNailEdgePoints(std::int16_t edge, const qnvSurfaceElementList& nail, float nailCoordinate, float low,
                          float high, bool backward, qnvCellPointQueue& queue, float baseOffset, bool alongFirst);
// The rotational field's cell (i, j), i over radialNails and j over
// axialNails (qnvTDexelField1d::CollectCellEdgePoints collects it); -1 and
// the last index are allowed, missing nails give nothing.
cadcam::qn2dBoundingBox<float> GetCellBox(const qnvTDexelField1d& radialNails, const qnvTDexelField1d& axialNails,
                                          int i, int j);

// Reorders [first, last) (an even run) by the rules above with `cost` (any
// callable (a, b, box) -> float); the pairing's cost.
template <class It, class Cost>
float PairCellPointsWith(It first, It last, const cadcam::qn2dBoundingBox<float>& box, Cost& cost);

float PairCellPoints(qnvCellPointQueue::iterator first, qnvCellPointQueue::iterator last,
                     const cadcam::qn2dBoundingBox<float>& box);

// Clears the queue, collects into it, drops the last of an odd count and
// pairs more than two; the cost (0 without pairing).
template <class Collect, class Cost>
float CollectAndPairWith(qnvCellPointQueue& queue, const cadcam::qn2dBoundingBox<float>& box, Collect&& collect,
                         Cost& cost)
{
    queue.clear();
    collect(queue);
    if (queue.size() % 2 != 0)
        queue.pop_back();
    if (queue.size() <= 2)
        return 0.0f;
    return PairCellPointsWith(queue.begin(), queue.end(), box, cost);
}

float GetPairedCellPoints(const qnvTDexelField1d& radialNails, const qnvTDexelField1d& axialNails, int i, int j,
                          qnvCellPointQueue& queue);

// The cells (i, j) of the window i in [iBegin, iEnd), j in [jBegin, jEnd)
// that an element of either field touches: the cells on both sides of its
// nail in the stretch holding it, and with `upperEnds` also in the one
// before (where it may sit at that stretch's upper end). Every other cell
// collects no point (and with `upperEnds` no exit at an edge's upper end),
// so a walk over the cells may visit these alone. No repeats; ordered by i,
// then j, or by j, then i with `byRow`.
struct qnvCellWindow
{
    int iBegin, iEnd, jBegin, jEnd;
};
void CollectTouchedCells(const qnvTDexelField1d& radialNails, const qnvTDexelField1d& axialNails,
                         const qnvCellWindow& window, bool upperEnds, bool byRow,
                         std::vector<std::pair<int, int>>& cells);

// ------------------------------------------------------------------ bodies

// With the sanitizers on, GCC splits this recursion and then reports the
// split-off return value as maybe uninitialised; every path returns a value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <class It, class Cost>
float PairCellPointsWith(It first, It last, const cadcam::qn2dBoundingBox<float>& box, Cost& cost)
{
    const std::ptrdiff_t n = last - first;
    if (n <= 0)
        return 0.0f;
    if (n == 2)
        return cost(first[0], first[1], box);
    if (n == 4)
    {
        const float a = cost(first[0], first[1], box) + cost(first[2], first[3], box);
        const float b = cost(first[2], first[1], box) + cost(first[0], first[3], box);
        if (b > a)
            return a;
        std::swap(first[1], first[3]);
        return b;
    }
    if (n <= 8)
    {
        float best = 3e38f;
        std::ptrdiff_t bestK = 1;
        for (std::ptrdiff_t k = 1; k < n; k += 2)
        {
            std::array<CellEdgePoint, 8> scratch;
            std::copy(first, last, scratch.begin());
            const float candidate = cost(scratch[0], scratch[k], box) +
                                    PairCellPointsWith(scratch.begin() + 1, scratch.begin() + k, box, cost) +
                                    PairCellPointsWith(scratch.begin() + k + 1, scratch.begin() + n, box, cost);
            if (candidate < best)
            {
                best = candidate;
                bestK = k;
            }
        }
        std::swap(first[1], first[bestK]);
        PairCellPointsWith(first + 2, last, box, cost);
        return best;
    }
    float best = 3e38f;
    std::ptrdiff_t bestP = 0, bestQ = 1;
    for (std::ptrdiff_t p = 0; p < n; ++p)
    {
        for (std::ptrdiff_t q = p + 1; q < n; q += 2)
        {
            const float c = cost(first[p], first[q], box);
            if (c < best)
            {
                best = c;
                bestP = p;
                bestQ = q;
            }
        }
    }
    std::rotate(first, first + bestP, last);
    const std::ptrdiff_t q = bestQ - bestP;
    std::rotate(first + 1, first + q, first + q + 1);
    return best + PairCellPointsWith(first + 2, first + q + 1, box, cost) +
           PairCellPointsWith(first + q + 1, last, box, cost);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
} // namespace Ardeval
