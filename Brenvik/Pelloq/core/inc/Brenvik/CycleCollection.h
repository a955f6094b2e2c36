#pragma once
// Closed loops of edge vertices around a surface patch of one cell, and the
// collection in which the cube-triangle builder parks the cycles it defers.
// The collection keeps one reference per vertex position (the first seen):
// every cycle added is rewritten to use those, so equal positions inside the
// collection mean identical references and vertices can be compared by
// address. MergeCycles joins, at most 50 times per call, two cycles that run
// along a common edge (two unmarked vertices whose positions agree in at
// least two coordinates) in opposite directions, unless they share a second
// edge; edges made by a merge are not candidates in the same call.
// Allocation failures propagate; AddCycle then leaves the cycle list as it
// was. One thread at a time.
#include <Brenvik/CubeTopology.h>
#include <Brenvik/RefCounted.h>
#include <Brenvik/qnEdgeVertexConstRef.h>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <vector>

namespace Brenvik
{
using VertexRef = Ardeval::qnEdgeVertexConstRef;

class Cycle
{
public:
    using VertexList = std::list<VertexRef>;

    // Whether the cycle runs from A to B or from B to A (vertices by address).
    static bool HasEdge(const Cycle& cycle, const VertexRef& a, const VertexRef& b);

    // In walking order; the last vertex joins the first, which is not repeated.
    VertexList vertices;
    std::uint64_t tag = 0;
    CellBox box;
};

class RefCountCycle : public RefCounted, public Cycle
{
public:
    RefCountCycle(std::uint64_t cycleTag, const CellBox& cycleBox)
    {
        tag = cycleTag;
        box = cycleBox;
    }
};

using CyclePtr = ReferencePtr<RefCountCycle>;

// An edge between two vertices, the first in the edge order first.
struct CycleEdgeKey
{
    VertexRef first;
    VertexRef second;
};

struct CycleEdgeKeyLess
{
    bool operator()(const CycleEdgeKey& a, const CycleEdgeKey& b) const
    {
        const Ardeval::qnEdgeVertexEdgeLess less;
        if (less(a.first, b.first))
            return true;
        if (less(b.first, a.first))
            return false;
        return less(a.second, b.second);
    }
};

// Per candidate edge, the cycles that run along it in visiting order.
using CycleEdgeMap = std::map<CycleEdgeKey, std::vector<CyclePtr>, CycleEdgeKeyLess>;

CycleEdgeKey MakeCycleEdgeKey(const VertexRef& a, const VertexRef& b);

class CycleCollection : public RefCounted
{
public:
    class RefCountCycleList : public RefCounted, public std::list<CyclePtr>
    {
    };
    using VertexSet = std::set<VertexRef, Ardeval::qnEdgeVertexPositionLess>;

    CycleCollection() = default;
    CycleCollection(const CycleCollection&) = delete;
    CycleCollection& operator=(const CycleCollection&) = delete;

    // A counted copy of the cycle, rewritten to the collection's vertex
    // references; an empty cycle adds nothing.
    void AddCycle(const Cycle& cycle);
    void MergeCycles();
    // Forgets every cycle and every position.
    void Clear();

    const VertexSet& GetVertexSet() const { return m_vertexSet; }
    const RefCountCycleList& GetCycles() const { return m_cycles; }

private:
    friend CycleEdgeMap BuildCycleEdgeMap(const CycleCollection& collection);

    VertexSet m_vertexSet;
    RefCountCycleList m_cycles;
};

// At most this many merges per MergeCycles call.
constexpr int kMaxMergesPerCall = 50;

CycleEdgeMap BuildCycleEdgeMap(const CycleCollection& collection);
bool CanMergeAlongEdge(const CycleEdgeKey& key, const CyclePtr& c1, const CyclePtr& c2);
// The joined cycle, starting with the edge's second vertex as c1 runs it.
CyclePtr MergeAlongEdge(const CycleEdgeKey& key, const CyclePtr& c1, const CyclePtr& c2);
} // namespace Brenvik
