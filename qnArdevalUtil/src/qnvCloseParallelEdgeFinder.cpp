/*
 * Flags each edge of a list that runs nearly parallel to another edge and shares a stretch with
 * it. GetInfoEdgeHasParallelNeighbor checks the method and picks a search: all pairs, a 2D grid
 * over x and y, or an octree. Grid and octree first enter the whole list and then compare edges
 * that meet in a cell, through PairTest, which keeps lengths, directions and boxes ready. All
 * three searches decide a pair by the same direction limit and CollinearEdgesShareStretch, and set
 * the flags of both edges. The result has one flag per input edge, in input order.
 */
#include "qnArdevalUtil/qnvCloseParallelEdgeFinder.h"

#include "qnArdevalUtil/qnvLogStream.h"

#include <cadcam/qn2dBoxPointClassification.h>
#include <cadcam/qncadcamCodes.h>
#include <cadcam/qncadcamException.h>
#include <mesh/qnSegmentDistances.h>
#include <misc/qnException.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace CloseParallelEdgeFinder
{
namespace
{
[[noreturn]] void ThrowFinderError(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

template <typename T> cadcam::qnTSegment3d<T> AsSegment(const Edge<T>& e)
{
    return cadcam::qnTSegment3d<T>(e.start, e.end);
}

template <typename T> T SquaredLength(const cadcam::qnTPoint3d<T>& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// The squares are summed in T and only the root is taken in double, so every caller that needs
// matching results has to go through this function.
template <typename T> T Length(const cadcam::qnTPoint3d<T>& v)
{
    return static_cast<T>(std::sqrt(static_cast<double>(SquaredLength(v))));
}

template <typename T> bool IsZero(const cadcam::qnTPoint3d<T>& v)
{
    return v.x == T(0) && v.y == T(0) && v.z == T(0);
}

// Needs a non-zero vector: for a zero one the factor is infinite and the product NaN.
template <typename T> cadcam::qnTPoint3d<T> UnitDirection(const cadcam::qnTPoint3d<T>& d)
{
    return d * (T(1) / Length(d));
}

// End points pairwise within t, in either pairing.
template <typename T> bool EndPointsWithin(const Edge<T>& a, const Edge<T>& b, T t)
{
    // Squared distances are compared with the squared tolerance, which saves the roots. The second
    // pairing, start to end, covers edges stored in opposite directions.
    const T t2 = t * t;
    if (SquaredLength(cadcam::qnTPoint3d<T>(a.start - b.start)) <= t2)
        return SquaredLength(cadcam::qnTPoint3d<T>(a.end - b.end)) <= t2;
    return SquaredLength(cadcam::qnTPoint3d<T>(a.start - b.end)) <= t2 &&
           SquaredLength(cadcam::qnTPoint3d<T>(a.end - b.start)) <= t2;
}

// The common-segment test after the direction test passed, with the two
// lengths as Length gives them.
template <typename T> bool CollinearEdgesShareStretch(const Edge<T>& a, const Edge<T>& b, T lengthA, T lengthB)
{
    // Shortcut for near-identical edges: when both ends match within 1% of a's length, the four
    // distance computations are skipped.
    if (EndPointsWithin(a, b, lengthA / T(100)))
        return true;
    // The longer edge sets both limits. For lengths 10 and 4 an end counts as near within 0.1, and
    // the common stretch must measure at least 0.5.
    const T L = std::max(lengthA, lengthB);
    const T t = L / T(100);
    const cadcam::qnTSegment3d<T> sa = AsSegment(a);
    const cadcam::qnTSegment3d<T> sb = AsSegment(b);
    // The order matters below: records 0 and 1 are a's ends against b, records 2 and 3 are b's
    // ends against a.
    std::array<cadcam::SegmentPointDistance<T>, 4> records;
    cadcam::ComputePointSegmentDistance(a.start, sb, t, records[0]);
    cadcam::ComputePointSegmentDistance(a.end, sb, t, records[1]);
    cadcam::ComputePointSegmentDistance(b.start, sa, t, records[2]);
    cadcam::ComputePointSegmentDistance(b.end, sa, t, records[3]);
    int flagged = 0;
    for (const cadcam::SegmentPointDistance<T>& r : records)
        flagged += r.withinTolerance ? 1 : 0;
    if (flagged < 2)
        return false;
    int first = -1;
    int second = -1;
    // Both ends of one edge near the other means that edge lies wholly along it, so its own ends
    // bound the common stretch.
    if (records[0].withinTolerance && records[1].withinTolerance)
    {
        first = 0;
        second = 1;
    }
    else if (records[2].withinTolerance && records[3].withinTolerance)
    {
        first = 2;
        second = 3;
    }
    else
    {
        // Partial overlap: two or more records are flagged but neither pair is complete, so
        // exactly one end of each edge is near. Both indices are therefore set when the loop ends.
        for (int k = 0; k < 4; ++k)
        {
            if (!records[k].withinTolerance)
                continue;
            if (first < 0)
                first = k;
            else if (second < 0)
                second = k;
        }
    }
    if (first < 0 || second < 0)
        ThrowFinderError(L"Internal Error: Error in logic or code - this should never happen");
    // Being near is not enough, the stretch needs some length. On one line, edges 0 to 10 and 6 to
    // 16 share 4, which passes the limit of 0.5; edges 0 to 10 and 10 to 20 meet at a point, share
    // 0 and are refused.
    const T common = Length(cadcam::qnTPoint3d<T>(records[first].queryPoint - records[second].queryPoint));
    return common >= L / T(20);
}

// An edge's box and length as the pair test reads them. A zero edge gets
// the box of all space, so no box test passes it by before it throws.
template <typename T> struct EdgeBox
{
    cadcam::qnTPoint3d<T> lo;
    cadcam::qnTPoint3d<T> hi;
    T length;
    // length / 100 * 1.001: rounding is monotone, so the larger of two
    // reaches is the reach of the larger length.
    T reach;
};

// HasCommonSegment over the edges of one list, with every edge's length,
// direction and box worked out once. A pair whose boxes stay apart by more
// than the tolerance (plus a few units of rounding of the coordinates) has
// no point of one edge near the other, so it is refused before the full
// test; every other pair gets the full test with the same values, so the
// answer is HasCommonSegment's, bit for bit.
template <typename T> class PairTest
{
public:
    // Keeps a reference to the list, not a copy, so the list must outlive this object and stay
    // unchanged while it is in use.
    explicit PairTest(const std::vector<Edge<T>>& edges) : m_edges(edges)
    {
        m_boxes.reserve(edges.size());
        m_units.reserve(edges.size());
        m_zero.reserve(edges.size());
        T largest = T(0);
        for (const Edge<T>& e : edges)
        {
            const cadcam::qnTPoint3d<T> d = e.end - e.start;
            EdgeBox<T> box;
            box.length = Length(d);
            box.reach = box.length / T(100) * T(1.001);
            for (std::size_t k = 0; k < 3; ++k)
            {
                box.lo[k] = std::min(e.start[k], e.end[k]);
                box.hi[k] = std::max(e.start[k], e.end[k]);
                // Has to happen before a zero edge's box becomes infinite below. Otherwise the
                // slack would be infinite too and Apart could never refuse a pair.
                largest = std::max({largest, std::fabs(box.lo[k]), std::fabs(box.hi[k])});
            }
            m_zero.push_back(IsZero(d) ? 1 : 0);
            if (IsZero(d))
            {
                const T inf = std::numeric_limits<T>::infinity();
                box.lo = cadcam::qnTPoint3d<T>(-inf, -inf, -inf);
                box.hi = cadcam::qnTPoint3d<T>(inf, inf, inf);
            }
            m_boxes.push_back(box);
            // For a zero edge this stores NaN, which keeps the vectors aligned by index;
            // operator() throws before it would read the entry.
            m_units.push_back(UnitDirection(d));
        }
        // Scales with the coordinates, as their rounding error does. For float and a largest
        // coordinate of 1000 it is about 0.0038.
        m_slack = T(32) * std::numeric_limits<T>::epsilon() * largest;
    }

    const EdgeBox<T>& Box(std::size_t i) const { return m_boxes[i]; }
    T Slack() const { return m_slack; }

    // True only when no point of one edge can come within the tolerance of the other.
    bool Apart(const EdgeBox<T>& a, const EdgeBox<T>& b) const
    {
        // Uses the larger reach because the stretch test takes its tolerance from the longer edge.
        // Lengths 10 and 4 give 0.1001 plus slack, so boxes 0.2 apart on one axis are refused. A
        // NaN makes every comparison it enters false, which leads to the full test rather than to
        // a refusal.
        const T reach = std::max(a.reach, b.reach) + m_slack;
        return a.lo.x - b.hi.x > reach || b.lo.x - a.hi.x > reach || a.lo.y - b.hi.y > reach ||
               b.lo.y - a.hi.y > reach || a.lo.z - b.hi.z > reach || b.lo.z - a.hi.z > reach;
    }

    bool operator()(std::size_t i, std::size_t j) const
    {
        // Comes before the box test so that a zero edge throws here just as it does in
        // GetEdgesAreCollinear.
        if (m_zero[i] != 0 || m_zero[j] != 0)
            throw qncadcamException(cadcam::kCantNormalizeNullVector);
        if (Apart(m_boxes[i], m_boxes[j]))
            return false;
        const cadcam::qnTPoint3d<T>& ua = m_units[i];
        const cadcam::qnTPoint3d<T>& ub = m_units[j];
        const T cosine = ua.x * ub.x + ua.y * ub.y + ua.z * ub.z;
        // Same limit as in GetEdgesAreCollinear; if the two differ, the grid and the octree no
        // longer agree with the all-pairs search. The negated form also refuses a NaN cosine.
        if (!(std::fabs(cosine) >= T(0.9999)))
            return false;
        return CollinearEdgesShareStretch(m_edges[i], m_edges[j], m_boxes[i].length, m_boxes[j].length);
    }

private:
    const std::vector<Edge<T>>& m_edges;
    std::vector<EdgeBox<T>> m_boxes;
    std::vector<cadcam::qnTPoint3d<T>> m_units;
    std::vector<unsigned char> m_zero;
    T m_slack = T(0);
};

// Flags i and j whenever edge i shares a stretch with an edge j listed in ids.
template <typename T>
void TestAgainstList(const PairTest<T>& test, std::uint64_t i, const std::vector<std::uint64_t>& ids,
                     std::vector<bool>& flags)
{
    for (const std::uint64_t j : ids)
    {
        // Edge i is entered in the cells it reads, so it meets its own index here and would match
        // itself.
        if (j == i)
            continue;
        if (test(i, j))
        {
            flags[i] = true;
            flags[j] = true;
        }
    }
}

template <typename T> std::vector<bool> FindByAllPairs(const std::vector<Edge<T>>& edges)
{
    // Tests each unordered pair once, for example 6 calls for 4 edges, with no shortcut for edges
    // already flagged. A zero edge in a list of two or more therefore makes the search throw.
    std::vector<bool> flags(edges.size(), false);
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = i + 1; j < edges.size(); ++j)
            if (HasCommonSegment(edges[i], edges[j]))
            {
                flags[i] = true;
                flags[j] = true;
            }
    return flags;
}

template <typename T> std::vector<bool> FindByLookUpGrid(const std::vector<Edge<T>>& edges)
{
    cadcam::qn2dBoundingBox<T> box;
    std::uint64_t n = 1;
    ComputeNumberOfElementsPerSide(edges, box, n);
    ArdevalUtil::WriteUtilDebugLine(__FILE__, __LINE__,
                                    L"CloseParallelEdgeFinder : LookUpGrid : NumberOfElementsPerSide : ",
                                    std::to_wstring(n));
    LookUpGrid<T> grid(n, box);
    const PairTest<T> test(edges);
    // Every edge must be in the grid before the first lookup, or early edges would miss neighbours
    // entered after them.
    for (std::size_t i = 0; i < edges.size(); ++i)
        grid.AddEdge(edges[i], i);
    std::vector<bool> flags(edges.size(), false);
    for (std::size_t i = 0; i < edges.size(); ++i)
    {
        // An edge is entered in every cell its box covers but reads just the cells of its two end
        // points. A long edge with a short one along its middle is still flagged, because the
        // short edge finds it and TestAgainstList flags both.
        const std::int64_t startId = grid.GetGridElementIdOfPoint(edges[i].start);
        const std::int64_t endId = grid.GetGridElementIdOfPoint(edges[i].end);
        TestAgainstList(test, i, grid.GetElement(startId), flags);
        // With both ends in one cell, a second pass would repeat the same tests.
        if (endId != startId)
            TestAgainstList(test, i, grid.GetElement(endId), flags);
    }
    return flags;
}
} // namespace

template <typename T>
std::vector<bool> GetInfoEdgeHasParallelNeighbor(const std::vector<Edge<T>>& edges, int method)
{
    // Method 3 is accepted but has no branch of its own, so it ends in the grid search as
    // LOOKUPGRID does. The check comes first, so an unknown method throws even for an empty list.
    if (method != LOOKUPGRID && method != BRUTEFORCE && method != OCTREE && method != 3)
        ThrowFinderError(L"Illegal Edge Finding Method");
    // No pair exists below two edges; a single zero edge thus returns false instead of throwing.
    if (edges.size() < 2)
        return std::vector<bool>(edges.size(), false);
    if (method == BRUTEFORCE)
        return FindByAllPairs(edges);
    if (method == OCTREE)
        return FindWithOctree(edges);
    return FindByLookUpGrid(edges);
}

std::uint64_t EstimateOctreeDepth(std::uint64_t edgeCount)
{
    // Adds a level for each quartering needed to bring the count down to 64 or less. 64 edges give
    // depth 1; 1000 go to 250 and then 62, which gives depth 3. From 66560 edges on, the cap of 7
    // applies. The result is at least 1, which the callers need for computing depth - 1.
    std::uint64_t depth = 1;
    while (edgeCount > 64)
    {
        ++depth;
        edgeCount /= 4;
    }
    return std::min<std::uint64_t>(depth, 7);
}

template <typename T> std::vector<T> GetEdgeLengths(const std::vector<Edge<T>>& edges)
{
    std::vector<cadcam::qnTSegment3d<T>> segments;
    segments.reserve(edges.size());
    for (const Edge<T>& e : edges)
        segments.push_back(AsSegment(e));
    return cadcam::ComputeSegmentLengths(segments);
}

// Order matters: the box is widened before the octree is built on it, and all edges are inserted
// before the search starts. The divisor 100 passed to the insertion must equal the one in
// FindInOctree, so that an edge is looked up in the same cells it was entered in.
template <typename T> std::vector<bool> FindWithOctree(const std::vector<Edge<T>>& edges)
{
    std::vector<bool> flags(edges.size(), false);
    if (edges.size() < 2)
        return flags;
    const std::vector<T> lengths = GetEdgeLengths(edges);
    cadcam::qn3dBoundingBox<T> box = ComputeEdgesBoundingBox(edges);
    MakeBoxNonDegenerate(box);
    const std::uint64_t depth = EstimateOctreeDepth(edges.size());
    ArdevalUtil::WriteUtilDebugLine(__FILE__, __LINE__, L"Using octree of depth ", std::to_wstring(depth));
    EdgeOctree<T> octree(box, depth);
    InsertEdgesIntoOctree(octree, edges, lengths, T(100));
    FindInOctree(octree, edges, lengths, flags);
    return flags;
}

template <typename T>
void InsertEdgesIntoOctree(EdgeOctree<T>& octree, const std::vector<Edge<T>>& edges,
                           const std::vector<T>& lengths, T divisor)
{
    // Elements go to the deepest level alone, the one the readers below use. The depth must be at
    // least 1, as the subtraction is unsigned.
    const std::uint64_t level = octree.GetDepth() - 1;
    std::vector<cadcam::qnOctreeCell> cells;
    for (std::size_t i = 0; i < edges.size(); ++i)
    {
        // One allocation per edge, shared by all its cells. GetItemsOfCells recognises repeats by
        // this address, so a separate index per cell would come back several times.
        const cadcam::qnSharedIndex id(new std::uint64_t(i));
        octree.GetCellsAlongSegment(edges[i].start, edges[i].end, lengths.at(i) / divisor, cells);
        for (const cadcam::qnOctreeCell& c : cells)
            octree.AddElementToLevel(c.x, c.y, c.z, level, id);
    }
}

// A deepest node's edges as its first reader packs them: the boxes in one
// contiguous run, sorted by their low end on the axis where those ends
// spread most, so a reader visits only the stretch of the run its own box
// can reach; entries with a bound that is not finite (a zero edge's box of
// all space, a NaN) follow the sorted part and are always visited.
template <typename T> struct PackedEdge
{
    EdgeBox<T> box;
    std::size_t index;
};

// Positions in the shared packed vector: first to sortedEnd is ordered, sortedEnd to last is not.
// They are stored as indices because the vector grows with each new node, and a reallocation would
// invalidate iterators.
template <typename T> struct PackedRun
{
    std::size_t first;
    std::size_t sortedEnd;
    std::size_t last;
    std::size_t axis;
    T widest;   // the largest extent on the axis in the sorted part
    T farthest; // the largest reach in the sorted part
};

// Looks at one axis, so an edge may count as finite on x and not on y. That is why PackRun
// partitions after the axis is chosen.
template <typename T> bool Finite(const EdgeBox<T>& b, std::size_t axis)
{
    return std::isfinite(b.lo[axis]) && std::isfinite(b.hi[axis]) && std::isfinite(b.reach);
}

// Takes everything from first to the end of packed as the run, so it must be called right after
// the node's edges are appended and before the next node's.
template <typename T> PackedRun<T> PackRun(std::vector<PackedEdge<T>>& packed, std::size_t first)
{
    PackedRun<T> run{first, packed.size(), packed.size(), 0, T(0), T(0)};
    const auto begin = packed.begin() + static_cast<std::ptrdiff_t>(first);
    // Starting below zero lets an axis with no spread at all be taken. If no entry is finite the
    // difference is minus infinity, nothing is taken, and axis 0 stays.
    T spread = -T(1);
    for (std::size_t axis = 0; axis < 3; ++axis)
    {
        T lo = std::numeric_limits<T>::infinity(), hi = -std::numeric_limits<T>::infinity();
        for (auto it = begin; it != packed.end(); ++it)
            if (Finite(it->box, axis))
            {
                lo = std::min(lo, it->box.lo[axis]);
                hi = std::max(hi, it->box.lo[axis]);
            }
        if (hi - lo > spread)
        {
            spread = hi - lo;
            run.axis = axis;
        }
    }
    const std::size_t axis = run.axis;
    // Non-finite entries must leave the range before the sort, since a NaN would break the strict
    // ordering std::sort requires.
    const auto middle =
        std::stable_partition(begin, packed.end(), [axis](const PackedEdge<T>& e) { return Finite(e.box, axis); });
    std::sort(begin, middle, [axis](const PackedEdge<T>& x, const PackedEdge<T>& y)
              { return x.box.lo[axis] < y.box.lo[axis]; });
    run.sortedEnd = static_cast<std::size_t>(middle - packed.begin());
    for (auto it = begin; it != middle; ++it)
    {
        // The order is by low end, so an entry that starts well before a reader's box may still
        // extend into it. The widest extent bounds how far back a reader has to start.
        run.widest = std::max(run.widest, it->box.hi[axis] - it->box.lo[axis]);
        run.farthest = std::max(run.farthest, it->box.reach);
    }
    return run;
}

// Reads the deepest nodes in place, each node once per edge (cells share
// nodes). A node's first reader packs its edges (PackedRun); a reader
// refuses far edges by their boxes from contiguous memory instead of one
// cache miss per edge, and the edges that stay get the full pair test. The
// stretch a reader visits is widened by twice the reach and the rounding
// slack, so it holds every edge the box test would pass. An edge in several
// nodes may be tested twice, and the candidates come in another order than
// GetItemsOfCells's: neither changes a flag, as a search only sets flags
// and the test is a pure function of the pair.
template <typename T>
void FindInOctree(const EdgeOctree<T>& octree, const std::vector<Edge<T>>& edges,
                  const std::vector<T>& lengths, std::vector<bool>& flags)
{
    using Node = typename EdgeOctree<T>::qnOctreeNode;
    const PairTest<T> test(edges);
    const std::uint64_t level = octree.GetDepth() - 1;
    std::vector<cadcam::qnOctreeCell> cells;
    std::vector<const Node*> nodes;
    std::vector<PackedEdge<T>> packed;
    std::unordered_map<const Node*, PackedRun<T>> runs;
    const auto visit = [&](std::size_t i, const EdgeBox<T>& own, const PackedEdge<T>& candidate)
    {
        if (candidate.index == i || test.Apart(own, candidate.box))
            return;
        if (test(i, candidate.index))
        {
            flags[i] = true;
            flags[candidate.index] = true;
        }
    };
    for (std::size_t i = 0; i < edges.size(); ++i)
    {
        // A flagged edge has nothing more to learn about itself, and an unflagged partner later in
        // the list meets it in its own turn.
        if (flags.at(i))
            continue;
        octree.GetCellsAlongSegment(edges[i].start, edges[i].end, lengths.at(i) / T(100), cells);
        nodes.clear();
        for (const cadcam::qnOctreeCell& c : cells)
            if (const Node* node = octree.FindNodeAtLevel(c.x, c.y, c.z, level))
                nodes.push_back(node);
        // Several cells can resolve to one node. Sorting by address puts the repeats side by side,
        // so that unique removes them.
        std::sort(nodes.begin(), nodes.end());
        nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
        const EdgeBox<T>& own = test.Box(i);
        for (const Node* node : nodes)
        {
            auto found = runs.find(node);
            if (found == runs.end())
            {
                const std::size_t first = packed.size();
                for (const cadcam::qnSharedIndex& id : node->GetElements())
                {
                    const std::size_t j = static_cast<std::size_t>(*id);
                    // Used for its range check alone: an octree filled from a longer list throws
                    // std::out_of_range here, while Box reads without a check.
                    static_cast<void>(edges.at(j));
                    packed.push_back(PackedEdge<T>{test.Box(j), j});
                }
                found = runs.emplace(node, PackRun(packed, first)).first;
            }
            const PackedRun<T>& run = found->second;
            const std::size_t axis = run.axis;
            const T widen = T(2) * std::max(own.reach, run.farthest) + test.Slack();
            // Goes back by the widest extent to catch edges that start early but end near this
            // one. With a box from 10 to 12, reaches of at most 0.05, a widest extent of 3 and
            // negligible slack, the visited low ends run from about 6.9 to 12.1.
            const T from = own.lo[axis] - widen - run.widest * T(1.000001);
            const T to = own.hi[axis] + widen;
            // Taken after any packing for this node, because push_back may have moved the whole
            // vector.
            const auto begin = packed.begin() + static_cast<std::ptrdiff_t>(run.first);
            const auto sortedEnd = packed.begin() + static_cast<std::ptrdiff_t>(run.sortedEnd);
            auto it = begin;
            // A zero edge has infinite bounds and skips the binary search; it walks the whole run
            // and throws at the first other edge it meets.
            if (std::isfinite(from) && std::isfinite(to))
                it = std::lower_bound(begin, sortedEnd, from,
                                      [axis](const PackedEdge<T>& e, T v) { return e.box.lo[axis] < v; });
            const bool bounded = std::isfinite(to);
            for (; it != sortedEnd && (!bounded || it->box.lo[axis] <= to); ++it)
                visit(i, own, *it);
            for (std::size_t k = run.sortedEnd; k < run.last; ++k)
                visit(i, own, packed[k]);
        }
    }
}

template <typename T>
void GetItemsOfCells(const EdgeOctree<T>& octree, const std::vector<cadcam::qnOctreeCell>& cells,
                     std::vector<cadcam::qnSharedIndex>& ids)
{
    // Replaces the contents of ids and keeps the order of first appearance. Repeats are found by
    // the address of the shared index, not its value, so two separate allocations holding the same
    // number would both stay.
    ids.clear();
    std::vector<cadcam::qnSharedIndex> all;
    for (const cadcam::qnOctreeCell& c : cells)
        GetNodeAtCell(octree, c.x, c.y, c.z, all);
    std::unordered_set<const std::uint64_t*> seen;
    for (cadcam::qnSharedIndex& id : all)
        if (seen.insert(id.Get()).second)
            ids.push_back(std::move(id));
}

template <typename T>
void GetNodeAtCell(const EdgeOctree<T>& octree, std::uint64_t x, std::uint64_t y, std::uint64_t z,
                   std::vector<cadcam::qnSharedIndex>& ids)
{
    // Appends without clearing, which GetItemsOfCells relies on to gather several cells into one
    // list.
    octree.AppendElementsAtLevel(x, y, z, octree.GetDepth() - 1, ids);
}

template <typename T> bool GetEdgesAreCollinear(const Edge<T>& a, const Edge<T>& b)
{
    // Compares directions only, not positions: edges on parallel lines far apart pass too, and the
    // stretch test has to separate them.
    const cadcam::qnTPoint3d<T> da = a.end - a.start;
    const cadcam::qnTPoint3d<T> db = b.end - b.start;
    if (IsZero(da) || IsZero(db))
        throw qncadcamException(cadcam::kCantNormalizeNullVector);
    const cadcam::qnTPoint3d<T> ua = UnitDirection(da);
    const cadcam::qnTPoint3d<T> ub = UnitDirection(db);
    const T cosine = ua.x * ub.x + ua.y * ub.y + ua.z * ub.z;
    // The absolute value accepts opposite directions, and 0.9999 allows an angle of about 0.8
    // degrees.
    return std::fabs(cosine) >= T(0.9999);
}

template <typename T> bool GetEndPointsMatch(const Edge<T>& a, const Edge<T>& b)
{
    // The tolerance is 1% of the first edge's length, so swapping the arguments can change the
    // answer.
    return EndPointsWithin(a, b, Length(cadcam::qnTPoint3d<T>(a.end - a.start)) / T(100));
}

// The direction test runs first and throws if either edge has zero length, so the stretch test
// never sees one.
template <typename T> bool HasCommonSegment(const Edge<T>& a, const Edge<T>& b)
{
    if (!GetEdgesAreCollinear(a, b))
        return false;
    return CollinearEdgesShareStretch(a, b, Length(cadcam::qnTPoint3d<T>(a.end - a.start)),
                                      Length(cadcam::qnTPoint3d<T>(b.end - b.start)));
}

template <typename T> T GetMedianEdgeLength(const std::vector<T>& lengths)
{
    if (lengths.empty())
        return T(0);
    // Works on a copy because nth_element reorders its range. For an even count the lower middle
    // is taken: 4, 1, 3, 2 gives index 1 and the value 2.
    std::vector<T> copy(lengths);
    const std::size_t mid = (copy.size() - 1) / 2;
    std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(mid), copy.end());
    return copy[mid];
}

template <typename T> cadcam::qn3dBoundingBox<T> ComputeEdgesBoundingBox(const std::vector<Edge<T>>& edges)
{
    cadcam::qn3dBoundingBox<T> box;
    for (const Edge<T>& e : edges)
    {
        box.AddPoint(e.start);
        box.AddPoint(e.end);
    }
    return box;
}

template <typename T> void MakeBoxNonDegenerate(cadcam::qn3dBoundingBox<T>& box)
{
    // Fixed once from the box as it came in, so widening one axis does not change the step for the
    // next.
    const T e = box.GetDiagonalLength() / T(1000000);
    for (int axis = 2; axis >= 0; --axis)
    {
        const cadcam::qnTPoint3d<T> extent = box.GetLengths();
        if (!(extent[static_cast<std::size_t>(axis)] < T(1e-7)))
            continue;
        // The centre moved along the thin axis stays within the box on the other two, so just that
        // axis grows. A flat box of 100 by 100 at z = 5 has a diagonal of about 141.4 and ends up
        // reaching from z = 5 to about 5.00014.
        cadcam::qnTPoint3d<T> p = (box.min + box.max) * T(0.5);
        p[static_cast<std::size_t>(axis)] += e;
        box.AddPoint(p);
    }
}

template <typename T> cadcam::qn2dBoundingBox<T> GetEdgesXYBox(const std::vector<Edge<T>>& edges)
{
    // Widening happens in 3D, before z is dropped. Edges that all lie on one vertical line, 10
    // long in total, still get an x and y extent of about 0.00001, which the cell sizes are later
    // divided from.
    cadcam::qn3dBoundingBox<T> box = ComputeEdgesBoundingBox(edges);
    MakeBoxNonDegenerate(box);
    return cadcam::qn2dBoundingBox<T>(cadcam::qnTPoint2d<T>(box.min.x, box.min.y),
                                      cadcam::qnTPoint2d<T>(box.max.x, box.max.y));
}

template <typename T>
void ComputeNumberOfElementsPerSide(const std::vector<Edge<T>>& edges, cadcam::qn2dBoundingBox<T>& box,
                                    std::uint64_t& elementsPerSide)
{
    std::vector<cadcam::qnTSegment3d<T>> segments;
    segments.reserve(edges.size());
    for (const Edge<T>& e : edges)
        segments.push_back(AsSegment(e));
    const T median = GetMedianEdgeLength(cadcam::ComputeSegmentLengths(segments));
    box = GetEdgesXYBox(edges);
    // Aims at cells about three median edges wide, measured on the shorter side. A box of 300 by
    // 120 with median 4 gives 120 / 4 / 3 = 10 per side, hence 100 cells.
    const T estimate = std::min(box.GetLengthX(), box.GetLengthY()) / median / T(3);
    constexpr std::uint64_t kMaxPerSide = 1024;
    // A NaN, infinite or huge estimate has no integer value: it means the finest grid.
    std::uint64_t perSide = kMaxPerSide;
    // Only a finite value below the limit is cast, as converting any other would be undefined. An
    // estimate such as 0.8 truncates to 0 and is raised to 1 below. A median of 0 in a box with
    // positive sides gives infinity and so 1024.
    if (std::isfinite(estimate) && estimate < static_cast<T>(kMaxPerSide))
        perSide = estimate > T(0) ? static_cast<std::uint64_t>(estimate) : 0;
    elementsPerSide = perSide == 0 ? 1 : std::min(perSide, kMaxPerSide);
}

void ThrowGridElementIdNotInRange()
{
    ThrowFinderError(L"GridElementId not in range");
}

// Needs at least one element per side, which ComputeNumberOfElementsPerSide ensures, because the
// cell sizes are divided by it. 10 per side over 300 by 120 gives 100 cells of 30 by 12.
template <typename T, typename Index>
LookUpGrid<T, Index>::LookUpGrid(std::uint64_t elementsPerSide, const cadcam::qn2dBoundingBox<T>& totalBox)
    : m_elements(elementsPerSide * elementsPerSide), m_elementsPerSide(elementsPerSide), m_totalBox(totalBox),
      m_elementWidth(totalBox.GetLengthX() / static_cast<T>(elementsPerSide)),
      m_elementHeight(totalBox.GetLengthY() / static_cast<T>(elementsPerSide))
{
}

// Drops z, so edges above one another share cells and it is left to the pair test to tell them
// apart.
template <typename T, typename Index> void LookUpGrid<T, Index>::AddEdge(const Edge<T>& edge, Index index)
{
    const cadcam::qn2dBoundingBox<T> box(cadcam::qnTPoint2d<T>(edge.start.x, edge.start.y),
                                         cadcam::qnTPoint2d<T>(edge.end.x, edge.end.y));
    AddBox(box, index);
}

template <typename T, typename Index>
void LookUpGrid<T, Index>::AddBox(const cadcam::qn2dBoundingBox<T>& box, Index index)
{
    // A negative id turns into a huge size_t, so at() throws instead of writing outside the
    // vector.
    for (const std::int64_t id : GetGridElementIdsOfBox(box))
        m_elements.at(static_cast<std::size_t>(id)).push_back(index);
}

template <typename T, typename Index>
std::vector<std::int64_t> LookUpGrid<T, Index>::GetGridElementIdsOfBox(const cadcam::qn2dBoundingBox<T>& box) const
{
    // Both corners must pass before any cell number is computed; a box reaching out of the grid is
    // refused as a whole, not clipped.
    if (cadcam::IsPointInside(box.GetMin(), m_totalBox, T(0)) == cadcam::kOutsideBox ||
        cadcam::IsPointInside(box.GetMax(), m_totalBox, T(0)) == cadcam::kOutsideBox)
        ThrowFinderError(L"elementBox not in totalBox");
    const std::int64_t c0 = CellOf(box.min.x, m_totalBox.min.x, m_elementWidth);
    const std::int64_t c1 = CellOf(box.max.x, m_totalBox.min.x, m_elementWidth);
    const std::int64_t r0 = CellOf(box.min.y, m_totalBox.min.y, m_elementHeight);
    const std::int64_t r1 = CellOf(box.max.y, m_totalBox.min.y, m_elementHeight);
    std::vector<std::int64_t> ids;
    // Both ends of each range are included. Columns 2 to 4 and rows 1 to 2 give 3 * 2 = 6 ids,
    // listed row by row.
    ids.reserve(static_cast<std::size_t>((c1 - c0 + 1) * (r1 - r0 + 1)));
    for (std::int64_t r = r0; r <= r1; ++r)
        for (std::int64_t c = c0; c <= c1; ++c)
            ids.push_back(GetGridElementId(c, r));
    return ids;
}

template class LookUpGrid<float>;
template class LookUpGrid<double>;
template class LookUpGrid<float, std::uint32_t>;

// The template bodies live in this source file, so other sources can link only against the types
// and functions instantiated here. A new function template meant for outside use needs a line in
// this list.
#define QN_FINDER_INSTANTIATE(T)                                                                             \
    template std::vector<bool> GetInfoEdgeHasParallelNeighbor(const std::vector<Edge<T>>&, int);             \
    template bool GetEdgesAreCollinear(const Edge<T>&, const Edge<T>&);                                      \
    template bool GetEndPointsMatch(const Edge<T>&, const Edge<T>&);                                         \
    template bool HasCommonSegment(const Edge<T>&, const Edge<T>&);                                          \
    template T GetMedianEdgeLength(const std::vector<T>&);                                                   \
    template std::vector<T> GetEdgeLengths(const std::vector<Edge<T>>&);                                     \
    template cadcam::qn3dBoundingBox<T> ComputeEdgesBoundingBox(const std::vector<Edge<T>>&);                \
    template void MakeBoxNonDegenerate(cadcam::qn3dBoundingBox<T>&);                                         \
    template cadcam::qn2dBoundingBox<T> GetEdgesXYBox(const std::vector<Edge<T>>&);                          \
    template void ComputeNumberOfElementsPerSide(const std::vector<Edge<T>>&, cadcam::qn2dBoundingBox<T>&,   \
                                                 std::uint64_t&);                                            \
    template std::vector<bool> FindWithOctree(const std::vector<Edge<T>>&);                                  \
    template void InsertEdgesIntoOctree(EdgeOctree<T>&, const std::vector<Edge<T>>&, const std::vector<T>&,  \
                                        T);                                                                  \
    template void FindInOctree(const EdgeOctree<T>&, const std::vector<Edge<T>>&, const std::vector<T>&,     \
                               std::vector<bool>&);                                                          \
    template void GetItemsOfCells(const EdgeOctree<T>&, const std::vector<cadcam::qnOctreeCell>&,            \
                                  std::vector<cadcam::qnSharedIndex>&);                                      \
    template void GetNodeAtCell(const EdgeOctree<T>&, std::uint64_t, std::uint64_t, std::uint64_t,           \
                                std::vector<cadcam::qnSharedIndex>&);
QN_FINDER_INSTANTIATE(float)
QN_FINDER_INSTANTIATE(double)
#undef QN_FINDER_INSTANTIATE
} // namespace CloseParallelEdgeFinder
