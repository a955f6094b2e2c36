/*
 * Collects cycles of vertices and joins neighbours that share an axis-parallel edge into larger
 * cycles. Added cycles are copied, with equal vertices mapped to one stored reference, so that
 * edges can later be matched by vertex pointer. Merging builds a map from undirected edge to the
 * cycles on it, takes an edge with exactly two mergeable cycles, and replaces both by their union.
 * The map is built once per call and patched after each merge, so the cycle list and the map must
 * change together.
 */
#include <Brenvik/CycleCollection.h>

#include <algorithm>
#include <iterator>

namespace Brenvik
{
namespace
{
using Node = Cycle::VertexList::const_iterator;

// Vertices are matched by address, not by position, and the first occurrence wins. Returns end()
// if the vertex is missing, which callers must test before walking on.
Node FindVertex(const Cycle& cycle, const Ardeval::qnvNailPoint* vertex)
{
    return std::find_if(cycle.vertices.begin(), cycle.vertices.end(),
                        [vertex](const VertexRef& r) { return r.vertex == vertex; });
}

Node NextInCycle(const Cycle& cycle, Node n)
{
    ++n;
    return n == cycle.vertices.end() ? cycle.vertices.begin() : n;
}

Node Previous(const Cycle& cycle, Node n)
{
    // Stepping back from the first vertex goes through end() to the last one. The cycle must not
    // be empty.
    if (n == cycle.vertices.begin())
        n = cycle.vertices.end();
    return --n;
}

// Positions agreeing exactly in at least two coordinates.
bool IsAxisParallel(const VertexRef& a, const VertexRef& b)
{
    const float* p = a.vertex->position;
    const float* q = b.vertex->position;
    // The comparison is exact, without tolerance: (1,2,3) and (1,2,7) pass, while a tiny
    // difference in x makes them fail.
    const bool x = p[0] == q[0], y = p[1] == q[1], z = p[2] == q[2];
    return (x && y) || (y && z) || (z && x);
}

bool SameVertices(const CycleEdgeKey& a, const CycleEdgeKey& b)
{
    // Comparing first with first is enough, because MakeCycleEdgeKey puts both keys in the same
    // order.
    return a.first.vertex == b.first.vertex && a.second.vertex == b.second.vertex;
}

// Calls f(a, b) for each vertex and its successor, the last with the first.
template <typename F> void ForEachEdge(const Cycle& cycle, F&& f)
{
    for (Node a = cycle.vertices.begin(); a != cycle.vertices.end(); ++a)
        f(*a, *NextInCycle(cycle, a));
}
} // namespace

bool Cycle::HasEdge(const Cycle& cycle, const VertexRef& a, const VertexRef& b)
{
    if (cycle.vertices.size() < 2)
        return false;
    const Node n = FindVertex(cycle, a.vertex);
    if (n == cycle.vertices.end())
        return false;
    // The edge counts in either direction, so both the successor and the predecessor of a are
    // checked.
    if (NextInCycle(cycle, n)->vertex == b.vertex)
        return true;
    return Previous(cycle, n)->vertex == b.vertex;
}

// Orders the two ends so that a to b and b to a give the same key; neighbouring cycles, which run
// along their common edge in opposite directions, then meet in one map entry.
CycleEdgeKey MakeCycleEdgeKey(const VertexRef& a, const VertexRef& b)
{
    if (Ardeval::qnEdgeVertexEdgeLess()(a, b))
        return CycleEdgeKey{a, b};
    return CycleEdgeKey{b, a};
}

void CycleCollection::AddCycle(const Cycle& cycle)
{
    if (cycle.vertices.empty())
        return;
    const CyclePtr added(new RefCountCycle(cycle.tag, cycle.box));
    for (const VertexRef& r : cycle.vertices)
    {
        const auto found = m_vertexSet.find(r);
        // The first reference seen for a vertex is the one that all later cycles receive. Without
        // this, equal vertices at different addresses would not be found as a common edge.
        if (found == m_vertexSet.end())
        {
            m_vertexSet.insert(r);
            added->vertices.push_back(r);
        }
        else
            added->vertices.push_back(*found);
    }
    m_cycles.push_back(added);
}

void CycleCollection::Clear()
{
    m_vertexSet.clear();
    m_cycles.clear();
}

CycleEdgeMap BuildCycleEdgeMap(const CycleCollection& collection)
{
    CycleEdgeMap map;
    for (const CyclePtr& c : collection.m_cycles)
    {
        if (c->vertices.size() < 2)
            continue;
        ForEachEdge(*c,
                    [&](const VertexRef& a, const VertexRef& b)
                    {
                        // Edges left out here can never be merged along, since MergeCycles takes
                        // its candidates from this map alone.
                        if (a.edge == kMarkedEdge || b.edge == kMarkedEdge || a.vertex == nullptr ||
                            b.vertex == nullptr || !IsAxisParallel(a, b))
                            return;
                        map[MakeCycleEdgeKey(a, b)].push_back(c);
                    });
    }
    return map;
}

bool CanMergeAlongEdge(const CycleEdgeKey& key, const CyclePtr& c1, const CyclePtr& c2)
{
    const VertexRef& a = key.first;
    const VertexRef& b = key.second;
    if (c1 == c2 || a.vertex == b.vertex || a.edge == kMarkedEdge || b.edge == kMarkedEdge)
        return false;
    if (!Cycle::HasEdge(*c1, a, b) || !Cycle::HasEdge(*c2, a, b))
        return false;
    // Looks for another common edge besides the key. It would survive from both cycles and so
    // appear twice in the merged one.
    bool second = false;
    ForEachEdge(*c1,
                [&](const VertexRef& x, const VertexRef& y)
                {
                    const CycleEdgeKey k = MakeCycleEdgeKey(x, y);
                    if (!second && !SameVertices(k, key) && Cycle::HasEdge(*c2, k.first, k.second))
                        second = true;
                });
    if (second)
        return false;
    const Node a1 = FindVertex(*c1, a.vertex), b1 = FindVertex(*c1, b.vertex);
    const Node a2 = FindVertex(*c2, a.vertex), b2 = FindVertex(*c2, b.vertex);
    if (a1 == c1->vertices.end() || b1 == c1->vertices.end() || a2 == c2->vertices.end() ||
        b2 == c2->vertices.end())
        return false;
    // Cycles of the same orientation run along a common edge in opposite directions. If both go
    // from a to b, joining them would reverse one, so the merge is refused.
    const bool forward1 = NextInCycle(*c1, a1) == b1;
    const bool forward2 = NextInCycle(*c2, a2) == b2;
    return forward1 != forward2;
}

CyclePtr MergeAlongEdge(const CycleEdgeKey& key, const CyclePtr& c1, const CyclePtr& c2)
{
    Node x1 = FindVertex(*c1, key.first.vertex), y1 = FindVertex(*c1, key.second.vertex);
    Node x2 = FindVertex(*c2, key.first.vertex), y2 = FindVertex(*c2, key.second.vertex);
    // Makes x1 to y1 the direction of c1. CanMergeAlongEdge must have accepted the pair, so that
    // c2 then runs from y2 to x2.
    if (NextInCycle(*c1, x1)->vertex != key.second.vertex)
    {
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    CellBox box = c1->box;
    for (std::uint64_t i = 0; i < c1->box.dimension && i < 3; ++i)
    {
        box.min[i] = std::min(c1->box.min[i], c2->box.min[i]);
        box.max[i] = std::max(c1->box.max[i], c2->box.max[i]);
    }
    const CyclePtr merged(new RefCountCycle(std::max(c1->tag, c2->tag), box));
    // Each loop leaves out its end vertex, so both ends of the shared edge appear once. Cycles A B
    // C D and B A E F joined at A-B give B C D A E F, which is 4 + 4 - 2 = 6 vertices.
    for (Node n = y1; n != x1; n = NextInCycle(*c1, n))
        merged->vertices.push_back(*n);
    for (Node n = x2; n != y2; n = NextInCycle(*c2, n))
        merged->vertices.push_back(*n);
    return merged;
}

void CycleCollection::MergeCycles()
{
    if (m_cycles.empty())
        return;
    CycleEdgeMap map = BuildCycleEdgeMap(*this);
    for (int merges = 0; merges < kMaxMergesPerCall; ++merges)
    {
        if (m_cycles.size() < 2)
            break;
        // The search restarts at the first entry after each merge, because a merge changes which
        // cycles other edges join.
        auto entry = map.begin();
        for (; entry != map.end(); ++entry)
        {
            if (entry->second.size() == 2 && CanMergeAlongEdge(entry->first, entry->second[0], entry->second[1]))
                break;
        }
        if (entry == map.end())
            break;
        // These copies keep both cycles alive and comparable while they are removed from the list
        // and replaced in the map entries, the current one included.
        const CyclePtr c1 = entry->second[0];
        const CyclePtr c2 = entry->second[1];
        CyclePtr merged = MergeAlongEdge(entry->first, c1, c2);
        for (const CyclePtr* gone : {&c1, &c2})
        {
            const auto node = std::find(m_cycles.begin(), m_cycles.end(), *gone);
            if (node != m_cycles.end())
                m_cycles.erase(node);
        }
        m_cycles.push_back(merged);
        ForEachEdge(*merged,
                    [&](const VertexRef& a, const VertexRef& b)
                    {
                        // The merged cycle has every edge of the two old ones except the shared
                        // one, so walking it reaches the entries that still name them. An entry
                        // that then names the merged cycle twice is refused by the c1 == c2 test.
                        const auto found = map.find(MakeCycleEdgeKey(a, b));
                        if (found == map.end())
                            return;
                        for (const CyclePtr* gone : {&c1, &c2})
                            std::replace(found->second.begin(), found->second.end(), *gone, merged);
                    });
        map.erase(entry);
    }
}
} // namespace Brenvik
