// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshproc/qnvCoarseBoundary.h>

#include <cadcam/qnBoundingBox.h>
#include <mesh/qnOctree.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

namespace Ardeval
{
namespace CoarseBoundary
{
namespace
{
// Slack for lengths and edge parameters, in the units of the coordinates; it does not scale with
// the size of the model.
constexpr double kEps = 1e-12;

double Dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double DistSq(const Point& a, const Point& b)
{
    const Point d = a - b;
    return Dot(d, d);
}

// Squared distance of p to the infinite line through origin along the unit
// direction; a zero direction measures to the origin.
double LineDistSq(const Point& p, const Point& origin, const Point& direction)
{
    const Point d = p - origin;
    const Point off = d - direction * Dot(d, direction);
    return Dot(off, off);
}

bool BothEndsNearLine(const BoundaryEdge& ends, const BoundaryEdge& line, double toleranceSq, bool strict)
{
    // Distances are to the infinite line, so this says nothing about overlap along it; callers
    // test that separately. In strict mode a tolerance of zero can never be met, not even by
    // exactly collinear edges.
    const double a = LineDistSq(ends.start, line.start, line.direction);
    const double b = LineDistSq(ends.end, line.start, line.direction);
    return strict ? (a < toleranceSq && b < toleranceSq) : (a <= toleranceSq && b <= toleranceSq);
}

bool Collinear(const BoundaryEdge& a, const BoundaryEdge& b, double toleranceSq, bool strict)
{
    // One direction is enough. A short edge beside a long one may lie close to the long line,
    // while the far ends of the long edge drift well away from the line of the short one.
    return BothEndsNearLine(a, b, toleranceSq, strict) || BothEndsNearLine(b, a, toleranceSq, strict);
}

void AddToRegistry(IntervalList& registry, double lo, double hi)
{
    // Keeps the registry sorted and disjoint, joining intervals that touch: (0,2) and (5,6) with
    // (1,5) added become (0,6).
    registry.emplace_back(lo, hi);
    std::sort(registry.begin(), registry.end());
    IntervalList merged;
    for (const auto& r : registry)
    {
        if (!merged.empty() && r.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    registry.swap(merged);
}

cadcam::qn3dBoundingBox<double> PointsBox(const std::vector<Polyline>& loops, std::size_t& count)
{
    cadcam::qn3dBoundingBox<double> box;
    count = 0;
    for (const Polyline& loop : loops)
        for (const Point& p : loop)
        {
            box.AddPoint(p);
            ++count;
        }
    return box;
}

// The cell of a point; an index at the grid size (the box maximum) is the last cell.
cadcam::qnOctreeCell CellOf(const cadcam::qnPoint3dOctree<double, std::uint64_t>& octree, const Point& p)
{
    const std::uint64_t n = octree.GetSize();
    const auto index = [n](double c, double lo, double size)
    {
        const double q = (c - lo) / size;
        // Written as a negation so that NaN, like a negative quotient, ends in cell 0 instead of
        // reaching the integer cast.
        if (!(q > 0.0))
            return std::uint64_t(0);
        if (q >= double(n - 1))
            return n - 1;
        return static_cast<std::uint64_t>(q);
    };
    return cadcam::qnOctreeCell{index(p.x, octree.GetMin().x, octree.GetCellSize().x),
                                index(p.y, octree.GetMin().y, octree.GetCellSize().y),
                                index(p.z, octree.GetMin().z, octree.GetCellSize().z)};
}

std::uint64_t ClampDepth(double value, std::uint64_t lo, std::uint64_t hi)
{
    // NaN and minus infinity also give lo. Values in between are truncated, so 4.8 becomes 4.
    if (!(value >= double(lo)))
        return lo;
    if (value >= double(hi))
        return hi;
    return static_cast<std::uint64_t>(value);
}

void AppendPoints(Polyline& u, const std::vector<BoundaryEdge>& chain, bool reversed)
{
    // Both ends of each edge are pushed, so a joint between two edges appears twice; the caller
    // removes these repeats later. Reversed walks the edges from last to first and swaps the ends
    // of each.
    if (!reversed)
    {
        for (const BoundaryEdge& e : chain)
        {
            u.push_back(e.start);
            u.push_back(e.end);
        }
        return;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        u.push_back(it->end);
        u.push_back(it->start);
    }
}
} // namespace

BoundaryEdge::BoundaryEdge(const Point& s, const Point& e) : start(s), end(e), length(std::sqrt(DistSq(e, s)))
{
    // The zero direction avoids a division by zero, and projections onto such an edge all come out
    // as 0.
    direction = length == 0.0 ? Point(0, 0, 0) : (e - s) * (1.0 / length);
}

IntervalList& BoundaryEdge::GetKeptIntervals()
{
    // Intervals are distances from start along the edge, created on first use as the whole edge.
    // The flag separates "not asked for yet" from "trimmed away completely", which would otherwise
    // both be an empty list. Callers edit the list through the returned reference.
    if (!m_hasKept)
    {
        m_hasKept = true;
        if (length > 0.0)
            m_kept.emplace_back(0.0, length);
    }
    return m_kept;
}

// Returns true only when the stretch shared with the other edge meets one registered earlier, so a
// stretch covered by two other edges. A first overlap is recorded and still returns false. On an
// edge of length 10, a neighbour over 2 to 5 is registered, and the next one over 4 to 8 returns
// true.
bool BoundaryEdge::RegisterOverlap(const BoundaryEdge& other, IntervalList& registry,
                                   double toleranceSq) const
{
    const double a = Dot(other.start - start, direction);
    const double b = Dot(other.end - start, direction);
    double lo = std::min(a, b);
    double hi = std::max(a, b);
    if (hi <= 0.0 || length < lo + kEps)
        return false;
    if (!Collinear(*this, other, toleranceSq, false))
        return false;
    hi = std::min(hi, length);
    lo = std::max(lo, 0.0);
    if (hi == lo)
        return false;
    // Shrinking both ends keeps neighbours that merely touch, such as 2 to 5 and 5 to 8, from
    // counting as overlapping.
    lo += kEps;
    hi -= kEps;
    if (lo >= hi)
        return false;
    for (const auto& r : registry)
    {
        const double p = r.first;
        const double q = r.second;
        // The last case is needed because the other comparisons are strict and all fail for two
        // identical intervals.
        if ((p > lo && p < hi) || (q > lo && q < hi) || (lo > p && lo < q) || (hi > p && hi < q) ||
            (lo == p && hi == q))
            return true;
    }
    AddToRegistry(registry, lo, hi);
    return false;
}

void BoundaryEdge::AppendKeptPieces(std::vector<BoundaryEdge>& pieces)
{
    if (length == 0.0)
        return;
    // The pieces of an edge come out in ascending order along it, which the later split into
    // chains relies on.
    for (const auto& k : GetKeptIntervals())
        pieces.emplace_back(start + direction * k.first, start + direction * k.second);
}

// Expects sorted, disjoint intervals and keeps them so. Remainders no longer than eps are dropped:
// (0,10) minus (-1,4) leaves (4,10), and minus (0,10) leaves nothing.
void SubtractParameterInterval(IntervalList& list, double a, double b, double eps)
{
    if (a >= b)
        return;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const double p = list[i].first;
        const double q = list[i].second;
        // A cut inside a single interval splits it: (0,10) minus (3,5) gives (0,3) and (5,10). As
        // the intervals are disjoint, no other one can be affected.
        if (a > p + eps && q > b + eps)
        {
            list[i].second = a;
            list.insert(list.begin() + std::ptrdiff_t(i) + 1, std::make_pair(b, q));
            return;
        }
    }
    IntervalList rebuilt;
    for (const auto& r : list)
    {
        const double p = r.first;
        const double q = r.second;
        if (a >= q || p >= b)
        {
            rebuilt.push_back(r);
            continue;
        }
        if (a > p + eps)
            rebuilt.emplace_back(p, a);
        if (q > b + eps)
            rebuilt.emplace_back(b, q);
    }
    list.swap(rebuilt);
}

void TrimOverlap(BoundaryEdge& edge, BoundaryEdge& other, double toleranceSq)
{
    if (edge.length == 0.0 || other.length == 0.0)
        return;
    // An edge already used up by earlier cancellations must not trim another one. With three
    // coincident flagged edges, the first two cancel each other and the third survives because of
    // this test.
    if (other.IsMultiplyOverlapped() && other.GetKeptIntervals().empty())
        return;
    if (edge.GetKeptIntervals().empty())
        return;
    const double v = Dot(other.start - edge.start, edge.direction);
    const double w = Dot(other.end - edge.start, edge.direction);
    const double lo = std::min(v, w);
    const double hi = std::max(v, w);
    if (hi <= 0.0 || lo + kEps > edge.length)
        return;
    if (!Collinear(edge, other, toleranceSq, true))
        return;
    // In the simple case only edge is trimmed, by the full span of the other. The other keeps its
    // part until it is passed as edge itself in its own turn.
    if (!edge.IsMultiplyOverlapped() && !other.IsMultiplyOverlapped())
    {
        SubtractParameterInterval(edge.GetKeptIntervals(), lo, hi, kEps);
        return;
    }
    // From here on the two edges cancel each other, so each loses only what the other still had.
    // The copy is needed because the other's list is changed before it is used to trim edge.
    const IntervalList copy = other.GetKeptIntervals();
    const double k = Dot(edge.start - other.start, other.direction);
    // Maps a distance t on edge to t * f + k on the other. For edge from x = 0 to 10 and the other
    // from x = 8 to 2, k is 8 and f is -1, so t = 3 maps to 5. Opposite directions make f
    // negative, hence the min and max below.
    const double f = (Dot(edge.end - other.start, other.direction) - k) / edge.length;
    for (const auto& t : edge.GetKeptIntervals())
    {
        const double m0 = t.first * f + k;
        const double m1 = t.second * f + k;
        SubtractParameterInterval(other.GetKeptIntervals(), std::min(m0, m1), std::max(m0, m1), kEps);
    }
    // The inverse mapping: in the same example v = 8, w = 2 and g = -1, so 5 on the other edge
    // returns to 3.
    const double g = (w - v) / other.length;
    for (const auto& s : copy)
    {
        const double n0 = s.first * g + v;
        const double n1 = s.second * g + v;
        SubtractParameterInterval(edge.GetKeptIntervals(), std::min(n0, n1), std::max(n0, n1), kEps);
    }
}

// Treats the pieces as a ring, so a run that passes the end of the array stays whole. With five
// pieces and breaks after 1 and 3, the chains are 2, 3 and 4, 0, 1.
std::vector<std::vector<BoundaryEdge>> SplitPiecesIntoChains(const std::vector<BoundaryEdge>& pieces)
{
    std::vector<std::vector<BoundaryEdge>> chains;
    const std::size_t n = pieces.size();
    if (n == 0)
        return chains;
    std::vector<char> breakAfter(n, 0);
    std::size_t firstBreak = n;
    for (std::size_t i = 0; i < n; ++i)
    {
        breakAfter[i] = pieces[i].end != pieces[(i + 1) % n].start ? 1 : 0;
        if (breakAfter[i] != 0 && firstBreak == n)
            firstBreak = i;
    }
    // No break anywhere means that the pieces form one closed ring, and any starting point will
    // do.
    if (firstBreak == n)
    {
        chains.push_back(pieces);
        return chains;
    }
    std::vector<BoundaryEdge> chain;
    // The walk starts just after the first break and ends on it, so the last chain is closed
    // inside the loop and nothing is left over.
    for (std::size_t step = 1; step <= n; ++step)
    {
        const std::size_t i = (firstBreak + step) % n;
        chain.push_back(pieces[i]);
        if (breakAfter[i] != 0)
        {
            chains.push_back(std::move(chain));
            chain.clear();
        }
    }
    return chains;
}

void CoarsenBoundaryLoops(const std::vector<Polyline>& loops, double tolerance, std::vector<Polyline>& out)
{
    // Clearing comes before the input is read, so out must not be the same object as loops.
    out.clear();
    const double tolSq = tolerance * tolerance;
    std::size_t pointCount = 0;
    cadcam::qn3dBoundingBox<double> pointBox = PointsBox(loops, pointCount);
    if (pointCount == 0)
        return;
    // A flat boundary has no extent along one axis; widening it keeps the division by the cell
    // size valid.
    for (std::size_t axis = 0; axis < 3; ++axis)
        if (pointBox.max[axis] - pointBox.min[axis] <= kEps)
            pointBox.max[axis] += 1.0;
    // The grid gets finer with the number of points: 500 points give log2(10) + 1.5 = 4.8,
    // truncated to 4, so a depth of 9. The result stays between 5 and 20.
    const std::uint64_t pointDepth = std::min<std::uint64_t>(
        ClampDepth(std::log2(std::cbrt(2.0 * double(pointCount))) + 1.5, 0, 15) + 5, 20);
    cadcam::qnPoint3dOctree<double, std::uint64_t> points(pointBox, pointDepth);

    std::vector<std::pair<Point, Point>> edges;
    for (const Polyline& loop : loops)
    {
        if (loop.empty())
            continue;
        for (std::size_t i = 1; i < loop.size(); ++i)
            edges.emplace_back(loop[i - 1], loop[i]);
        // Closes each loop. If a loop already repeats its first point, this edge has zero length
        // and yields no piece later on.
        edges.emplace_back(loop.back(), loop.front());
    }
    const std::uint64_t pointLevel = pointDepth - 1;
    for (std::size_t i = 0; i < edges.size(); ++i)
    {
        const cadcam::qnOctreeCell a = CellOf(points, edges[i].first);
        const cadcam::qnOctreeCell b = CellOf(points, edges[i].second);
        // Each edge is entered at both ends, so a lookup at one end finds a partner running in
        // either direction.
        points.AddElementToLevel(a.x, a.y, a.z, pointLevel, i);
        points.AddElementToLevel(b.x, b.y, b.z, pointLevel, i);
    }

    // Boundary edges met twice cancel in pairs, as along a seam of separate vertices.
    std::vector<char> removed(edges.size(), 0);
    std::vector<std::uint64_t> candidates;
    for (std::size_t i = 0; i < edges.size(); ++i)
    {
        if (removed[i] != 0)
            continue;
        const cadcam::qnOctreeCell c = CellOf(points, edges[i].first);
        candidates.clear();
        points.AppendElementsAtLevel(c.x, c.y, c.z, pointLevel, candidates);
        for (const std::uint64_t j : candidates)
        {
            if (j == i || removed[j] != 0)
                continue;
            const bool same = edges[j].first == edges[i].first && edges[j].second == edges[i].second;
            const bool reversed = edges[j].second == edges[i].first && edges[j].first == edges[i].second;
            if (same || reversed)
            {
                removed[i] = 1;
                removed[j] = 1;
                // One partner per edge: of three equal edges two vanish and one stays, so an odd
                // count leaves a border.
                break;
            }
        }
    }
    std::vector<BoundaryEdge> kept;
    for (std::size_t i = 0; i < edges.size(); ++i)
        if (removed[i] == 0)
            kept.emplace_back(edges[i].first, edges[i].second);
    if (kept.empty())
        return;

    cadcam::qn3dBoundingBox<double> lineBox;
    for (const BoundaryEdge& e : kept)
    {
        lineBox.AddPoint(e.start);
        lineBox.AddPoint(e.end);
    }
    for (std::size_t axis = 0; axis < 3; ++axis)
        if (lineBox.max[axis] - lineBox.min[axis] <= kEps)
        {
            lineBox.min[axis] -= 1.0;
            lineBox.max[axis] += 1.0;
        }
    std::uint64_t depth = ClampDepth(std::log2(std::cbrt(double(kept.size()))) + 1.5, 1, 31);
    // With the widening below, cells stay at least about ten kEps wide even at the full depth. For
    // depth 4 this is 1.6e-10.
    const double widen = double(std::uint64_t(1) << depth) * 10.0 * kEps;
    for (std::size_t axis = 0; axis < 3; ++axis)
        if (lineBox.max[axis] - lineBox.min[axis] < widen - kEps)
        {
            lineBox.min[axis] -= widen;
            lineBox.max[axis] += widen;
        }
    // Coarsens the grid while cells are no wider than the tolerance along two or more axes, since
    // each query would then touch many cells. Extents 16, 16 and 2 with tolerance 2 go from depth
    // 4 to 2, where the cells are 4, 4 and 0.5 wide.
    while (depth > 1)
    {
        int fine = 0;
        for (std::size_t axis = 0; axis < 3; ++axis)
            fine += (lineBox.max[axis] - lineBox.min[axis]) / double(std::uint64_t(1) << depth) <= tolerance
                        ? 1
                        : 0;
        if (fine < 2)
            break;
        --depth;
    }
    cadcam::qnLine3dOctree<double, std::uint64_t> lines(lineBox, depth);
    for (std::size_t i = 0; i < kept.size(); ++i)
        lines.AddSegment(kept[i].start, kept[i].end, i, 0.0);

    // Candidates per edge: the items of its cells, first occurrences in order.
    std::vector<std::vector<std::uint64_t>> near(kept.size());
    std::vector<cadcam::qnOctreeCell> cells;
    std::unordered_set<std::uint64_t> seen;
    for (std::size_t i = 0; i < kept.size(); ++i)
    {
        // Segments are stored without any margin, so the tolerance has to be applied here in the
        // query.
        lines.GetCellsAlongSegment(kept[i].start, kept[i].end, tolerance, cells);
        candidates.clear();
        for (const cadcam::qnOctreeCell& c : cells)
            lines.AppendElementsAtLevel(c.x, c.y, c.z, depth - 1, candidates);
        seen.clear();
        // Dropping repeats is more than a saving: a neighbour seen twice would meet its own
        // registered interval and flag the edge as multiply overlapped.
        for (const std::uint64_t j : candidates)
            if (seen.insert(j).second)
                near[i].push_back(j);
    }
    // All flags must be set before any trimming, because TrimOverlap reads the flags of both edges
    // to choose how they cancel. The registry belongs to one edge and is cleared for the next.
    IntervalList registry;
    for (std::size_t i = 0; i < kept.size(); ++i)
    {
        registry.clear();
        for (const std::uint64_t s : near[i])
            if (s != i && kept[i].RegisterOverlap(kept[s], registry, tolSq))
            {
                kept[i].SetMultiplyOverlapped(true);
                break;
            }
    }
    std::vector<BoundaryEdge> pieces;
    for (std::size_t i = 0; i < kept.size(); ++i)
    {
        for (const std::uint64_t r : near[i])
            if (r != i)
                TrimOverlap(kept[i], kept[r], tolSq);
        kept[i].AppendKeptPieces(pieces);
    }
    std::vector<std::vector<BoundaryEdge>> chains = SplitPiecesIntoChains(pieces);
    if (chains.empty())
        return;

    // Gaps of up to one and a half times the tolerance are bridged; a tolerance of 2 gives 9, a
    // gap of 3. The added kEps lets exact joints pass when the tolerance is zero.
    const double joinSq = 2.25 * tolSq + kEps;
    // Seeding with the start of the first chain puts that chain at distance 0, so it is the first
    // one appended. Every new polyline therefore consumes a chain, and the outer loop comes to an
    // end.
    Polyline u{chains.front().front().start};
    while (!chains.empty())
    {
        double best = std::numeric_limits<double>::infinity();
        std::size_t bestChain = chains.size();
        bool reversed = false;
        for (std::size_t k = 0; k < chains.size(); ++k)
        {
            const double forward = DistSq(chains[k].front().start, u.back());
            if (forward < best)
            {
                best = forward;
                bestChain = k;
                reversed = false;
            }
            const double backward = DistSq(chains[k].back().end, u.back());
            if (backward < best)
            {
                best = backward;
                bestChain = k;
                reversed = true;
            }
        }
        if (best <= joinSq)
        {
            AppendPoints(u, chains[bestChain], reversed);
            chains.erase(chains.begin() + std::ptrdiff_t(bestChain));
            // The polyline grows until its ends meet within the tolerance. It is also finished
            // when no chain is left or the nearest one is too far away.
            if (DistSq(u.front(), u.back()) > tolSq && !chains.empty())
                continue;
        }
        out.push_back(std::move(u));
        u.clear();
        if (!chains.empty())
            u.push_back(chains.front().front().start);
    }

    std::vector<Polyline> cleaned;
    for (Polyline& p : out)
    {
        if (p.size() <= 2)
            continue;
        p.erase(std::unique(p.begin(), p.end()), p.end());
        double sum = 0.0;
        for (std::size_t i = 1; i < p.size(); ++i)
            sum += DistSq(p[i], p[i - 1]);
        // The sum is of squared steps, not of lengths: ten steps of 0.1 add up to 0.1, below 0.25
        // for a tolerance of 0.5, so that polyline is dropped.
        if (sum < tolSq)
            continue;
        // Repeats the first point even where the gap was not closed, so the output is marked as
        // closed for SimplifyClosedPolyline.
        p.push_back(p.front());
        cleaned.push_back(std::move(p));
    }
    out.swap(cleaned);
}

void SimplifyClosedPolyline(Polyline& p, double tolerance)
{
    if (p.size() < 4)
        return;
    // The points are treated as a ring. A repeated end point has a zero-length neighbour at index
    // 0 and is erased there, so the closure is remembered here and restored at the end.
    const bool closed = p.front() == p.back();
    std::size_t i = 0;
    while (i < p.size())
    {
        const Point& prev = i == 0 ? p.back() : p[i - 1];
        const Point& next = i + 1 < p.size() ? p[i + 1] : p.front();
        const Point a = prev - p[i];
        const Point b = next - p[i];
        const double f = std::sqrt(Dot(a, a));
        const double g = std::sqrt(Dot(b, b));
        bool keep = false;
        if (f > kEps && g > kEps)
            keep = (f >= tolerance && g >= tolerance) || Dot(a, b) / (f * g) <= -0.2588;
        if (keep)
            ++i;
        else
            p.erase(p.begin() + std::ptrdiff_t(i));
    }
    if (closed && !p.empty())
    {
        const Point last = p.back();
        p.insert(p.begin(), last);
    }
}

std::vector<Polyline> CoarsenBoundary(const std::vector<Polyline>& loops, double tolerance,
                                      double firstTolerance, bool keepLoops)
{
    std::vector<Polyline> result;
    // Keeping the loops skips overlap removal and joining; only the point simplification below is
    // applied.
    if (keepLoops)
        result = loops;
    else
    {
        // Declared outside the inner block because input may point to it until the second pass has
        // run.
        std::vector<Polyline> first;
        const std::vector<Polyline>* input = &loops;
        // A finer pass comes first only if it is really finer: 0.1 before 0.5 runs twice, 0.5
        // before 0.5 once.
        if (firstTolerance != 0.0 && tolerance > firstTolerance)
        {
            CoarsenBoundaryLoops(loops, firstTolerance, first);
            input = &first;
        }
        CoarsenBoundaryLoops(*input, tolerance, result);
    }
    for (Polyline& p : result)
        SimplifyClosedPolyline(p, tolerance);
    return result;
}

// Follows each border from edge to edge and appends one vertex per edge. The first vertex is not
// repeated at the end of a loop.
void CollectBoundaryLoops(qnvOpenMesh& mesh, const OpenMesh::EPropHandleT<int>& visited,
                          std::vector<BoundaryLoop>& loops)
{
    const std::size_t edgeCount = mesh.n_edges();
    for (std::size_t i = 0; i < edgeCount; ++i)
        mesh.property(visited, OpenMesh::EdgeHandle(int(i))) = 0;
    qnvOpenMesh& marks = mesh;
    std::size_t from = 0;
    while (true)
    {
        std::size_t j = from;
        while (j < edgeCount && (!mesh.is_boundary(OpenMesh::EdgeHandle(int(j))) ||
                                 marks.property(visited, OpenMesh::EdgeHandle(int(j))) != 0))
            ++j;
        if (j >= edgeCount)
            return;
        // Boundary edges below this index are all visited, so the search for the next loop need
        // not start over.
        from = j;
        const OpenMesh::EdgeHandle first{static_cast<int>(j)};
        BoundaryLoop loop;
        OpenMesh::EdgeHandle e = first;
        do
        {
            const OpenMesh::HalfedgeHandle h0 = mesh.halfedge_handle(e, 0);
            // Takes the halfedge that has a face, so the loop runs in the direction of the faces
            // along the border.
            const OpenMesh::HalfedgeHandle h =
                mesh.face_handle(h0).is_valid() ? h0 : mesh.halfedge_handle(e, 1);
            loop.push_back(mesh.to_vertex_handle(h));
            marks.property(visited, e) = 1;
            OpenMesh::HalfedgeHandle m = mesh.next_halfedge_handle(h);
            // Turning around the vertex; a walk that cannot close (a non-manifold
            // border, a lone edge) ends at the first visited edge.
            std::size_t turns = 0;
            // Crosses the faces around the end vertex of h one by one until the next border edge
            // comes up.
            while (!mesh.is_boundary(mesh.edge_handle(m)) && turns++ < edgeCount)
                m = mesh.next_halfedge_handle(mesh.opposite_halfedge_handle(m));
            e = mesh.edge_handle(m);
        } while (e != first && marks.property(visited, e) == 0);
        loops.push_back(std::move(loop));
    }
}

std::vector<BoundaryLoop> GetBoundaryLoops(qnvOpenMesh& mesh)
{
    OpenMesh::EPropHandleT<int> visited;
    mesh.add_property(visited);
    std::vector<BoundaryLoop> loops;
    // The marks are a temporary property on the caller's mesh, so they must also be removed when
    // the walk throws.
    try
    {
        CollectBoundaryLoops(mesh, visited, loops);
    }
    catch (...)
    {
        mesh.remove_property(visited);
        throw;
    }
    mesh.remove_property(visited);
    return loops;
}

// Output loops keep the order and point count of the input, without a closing point.
std::vector<Polyline> BoundaryLoopsToPoints(const qnvOpenMesh& mesh, const std::vector<BoundaryLoop>& loops)
{
    std::vector<Polyline> out;
    out.reserve(loops.size());
    for (const BoundaryLoop& loop : loops)
    {
        Polyline p;
        p.reserve(loop.size());
        for (const OpenMesh::VertexHandle v : loop)
        {
            const qnvOpenMesh::Point& q = mesh.point(v);
            p.emplace_back(double(q[0]), double(q[1]), double(q[2]));
        }
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<Polyline> GetCoarseBoundary(qnvOpenMesh& mesh, double tolerance, double firstTolerance,
                                        bool keepLoops)
{
    // The loops refer to vertices of this mesh, so their positions must be read before the mesh is
    // changed.
    const std::vector<BoundaryLoop> loops = GetBoundaryLoops(mesh);
    return CoarsenBoundary(BoundaryLoopsToPoints(mesh, loops), tolerance, firstTolerance, keepLoops);
}
} // namespace CoarseBoundary
} // namespace Ardeval
