#pragma once
// The connectivity store of the nail-neighbour triangulation: vertices (one
// per nail point), and every edge as a pair of opposite half-edges with
// consecutive ids 2k and 2k + 1. A vertex keeps an ordered list of slots
// holding the half-edges that leave it; slots 0 to 3 are the four link
// directions of a nail point, so slot order is the order in which the face
// walk turns around a vertex. Removed pairs are reused last in, first out.
//
// A vertex's record is 32 bytes: its length, the four link slots, and the
// first three slots appended behind the eight it starts with (slots 4 to 7
// of a nail point stay empty). Filling the graph for a whole stock thus
// allocates nothing per vertex and reads half a cache line per vertex; a
// vertex with a longer list, or a half-edge in slots 4 to 7, moves its slots
// from 4 on into a shared pool.
//
// Range errors (a vertex or id outside the arrays) throw std::out_of_range
// "invalid vector<T> subscript" in the operations that check; they are
// programming errors after which the graph is not used further.
#include <misc/qnException.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
using VertexId = std::int32_t;
using HalfEdgeId = std::int32_t;
constexpr HalfEdgeId INVALID_HALF_EDGE = -1;

// The two half-edges of one edge; {-1, -1} reports failure. First runs from
// the first vertex given to the operation that made the pair.
struct HalfEdgePair
{
    std::int32_t first = INVALID_HALF_EDGE;
    std::int32_t second = INVALID_HALF_EDGE;
};

inline bool operator==(const HalfEdgePair& a, const HalfEdgePair& b)
{
    return a.first == b.first && a.second == b.second;
}

class HalfEdgeGra
{
public:
    // Reads the slot list of one vertex in place, empty slots (-1) included.
    class SlotIterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = HalfEdgeId;
        using difference_type = std::ptrdiff_t;
        using pointer = const HalfEdgeId*;
        using reference = HalfEdgeId;

        SlotIterator(const HalfEdgeGra& graph, VertexId v, std::int32_t slot)
            : m_graph(&graph), m_vertex(v), m_slot(slot)
        {
        }
        HalfEdgeId operator*() const { return m_graph->Slot(m_vertex, m_slot); }
        SlotIterator& operator++()
        {
            ++m_slot;
            return *this;
        }
        SlotIterator operator++(int)
        {
            SlotIterator before = *this;
            ++m_slot;
            return before;
        }
        bool operator==(const SlotIterator& o) const
        {
            return m_graph == o.m_graph && m_vertex == o.m_vertex && m_slot == o.m_slot;
        }
        bool operator!=(const SlotIterator& o) const { return !(*this == o); }

    private:
        const HalfEdgeGra* m_graph;
        VertexId m_vertex;
        std::int32_t m_slot;
    };

    // Thrown by GetHalfEdgeId: code 0, "Unknown error.".
    class ExceptionInvalidHalfEdge : public misc::qnException
    {
    public:
        ExceptionInvalidHalfEdge();
        QN_EXCEPTION_COPY_OPERATIONS(ExceptionInvalidHalfEdge)
    };

    static constexpr int kInitialSlots = 8;
    // The link slots 0 to 3, held in every vertex's record.
    static constexpr int kLinkSlots = 4;

    // False (nothing changed) when the graph has n or more vertices;
    // otherwise appends vertices of 8 empty slots up to n.
    bool ReserveVertices(std::uint64_t n);
    // False when the id array's capacity is already n; the id count stays.
    bool ReserveHalfEdges(std::uint64_t n);
    // Grows to v + 500 vertices when v is not a vertex; a negative v, or one
    // still outside, throws "HalfEdgeGraph: Invalid Vertex".
    void AssureValidVertex(VertexId v)
    {
        if (v < 0 || std::uint64_t(v) >= m_vertices.size())
            GrowToVertex(v);
    }

    HalfEdgePair AllocateHalfEdgePair()
    {
        // A fresh pair at the end is the common case; reuse and the id limit
        // leave the line.
        if (!m_freePairs.empty() || m_halfEdgeEnds.size() + 2u > kMaxHalfEdgeIds)
            return AllocateHalfEdgePairSlow();
        const HalfEdgeId n = static_cast<HalfEdgeId>(m_halfEdgeEnds.size());
        m_halfEdgeEnds.push_back(-1);
        m_halfEdgeEnds.push_back(-1);
        return {n, n + 1};
    }
    void AttachHalfEdgePair(const HalfEdgePair& pair, VertexId a, VertexId b);
    // Appends the pair to both slot lists; no test for an existing edge.
    // Both vertices are checked before an id is taken, so a failure leaves
    // the graph as it was. Inline: the builders add their edges one by one.
    HalfEdgePair AddHalfEdge(VertexId a, VertexId b)
    {
        CheckVertex(a);
        CheckVertex(b);
        const HalfEdgePair pair = AllocateHalfEdgePair();
        AppendSlot(a, pair.first);
        m_halfEdgeEnds[std::size_t(pair.first)] = b;
        AppendSlot(b, pair.second);
        m_halfEdgeEnds[std::size_t(pair.second)] = a;
        return pair;
    }
    // {-1, -1} and no change when either slot lies in its list and is taken.
    HalfEdgePair AddHalfEdgeWithAssignedSlotNumber(VertexId a, VertexId b, std::int32_t slotA,
                                                   std::int32_t slotB);
    // AddHalfEdgeWithAssignedSlotNumber for slots known to lie in both
    // lists, inline and empty (the four link slots of a nail point's
    // vertex, after reading them); no checks.
    HalfEdgePair AddHalfEdgeInEmptyInlineSlotsUNCHECKED(VertexId a, VertexId b, std::int32_t slotA,
                                                        std::int32_t slotB)
    {
        const HalfEdgePair pair = AllocateHalfEdgePair();
        m_vertices[std::size_t(a)].links[slotA] = pair.first;
        m_halfEdgeEnds[std::size_t(pair.first)] = b;
        m_vertices[std::size_t(b)].links[slotB] = pair.second;
        m_halfEdgeEnds[std::size_t(pair.second)] = a;
        return pair;
    }
    static bool AddHalfEdgeSucceeded(const HalfEdgePair& pair)
    {
        return pair.first != INVALID_HALF_EDGE && pair.second != INVALID_HALF_EDGE;
    }
    // Empties both slots and ends; the pair is not put on the free list.
    HalfEdgePair DetachHalfEdgePair(HalfEdgeId h);
    void RemoveHalfEdge(HalfEdgeId h);
    // Inserts an empty slot at the position; the half-edges behind it are
    // appended to affected in slot order.
    void ShiftBackBeginningAtSlot(VertexId v, std::int32_t slot, std::vector<HalfEdgeId>& affected);

    static HalfEdgeId GetTwinHalfEdge(HalfEdgeId h) { return (h & 1) == 0 ? h + 1 : h - 1; }
    VertexId GetHalfEdgeStart(HalfEdgeId h) const
    {
        CheckHalfEdge(h);
        return m_halfEdgeEnds[std::size_t(GetTwinHalfEdge(h))];
    }
    VertexId GetHalfEdgeEnd(HalfEdgeId h) const
    {
        CheckHalfEdge(h);
        return m_halfEdgeEnds[std::size_t(h)];
    }
    // Throws "Wanted vertex not found" when a and b are not joined.
    HalfEdgeId GetHalfEdge(VertexId a, VertexId b) const;
    // Scans only the list of a.
    bool GetHalfEdgeExistsDEBUG(VertexId a, VertexId b, HalfEdgeId* he = nullptr) const;
    // Throws ExceptionInvalidHalfEdge when a and b are not joined.
    HalfEdgeId GetHalfEdgeId(VertexId a, VertexId b) const;
    // The slot must lie inside the list; the vertex is not checked.
    HalfEdgeId GetHalfEdgeFromSlot(VertexId v, std::int32_t slot) const { return Slot(v, slot); }
    // The next occupied slot after slot, cyclically; -1 when there is none
    // other than the start slot.
    HalfEdgeId GetHalfEdgeFromNextSlotForVertex(VertexId v, std::int32_t slot, bool forward) const;
    // Throws "Internal failure: HalfEdge not existent at expected location -
    // Graph is inconsistent (should never happen)" when h is not in the
    // list of its start vertex.
    std::uint64_t GetSlotNumberDEBUG(HalfEdgeId h) const;
    std::vector<HalfEdgeId> GetHalfEdgesOfVertex(VertexId v) const;
    // The whole slot list of v; std::out_of_range when v is not a vertex.
    SlotIterator GetSlotsBegin(VertexId v) const;
    SlotIterator GetSlotsEnd(VertexId v) const;
    std::int64_t GetNumberOfHalfEdgesConnectedToDEBUG(VertexId v) const
    {
        return static_cast<std::int64_t>(GetHalfEdgesOfVertex(v).size());
    }
    std::int64_t GetNumberOfAttachedEdges(VertexId v) const;

    std::int64_t GetNumberOfValidHalfEdges() const
    {
        return static_cast<std::int64_t>(m_halfEdgeEnds.size()) -
               2 * static_cast<std::int64_t>(m_freePairs.size());
    }
    std::int64_t GetNumberOfEdges() const { return GetNumberOfValidHalfEdges() / 2; }
    std::int64_t GetNumberOfHalfEdgeIds() const { return static_cast<std::int64_t>(m_halfEdgeEnds.size()); }
    std::int64_t GetNumberOfVertices() const { return static_cast<std::int64_t>(m_vertices.size()); }
    // The length of the slot list of v, empty slots included.
    std::int64_t GetNumberOfSlots(VertexId v) const
    {
        CheckVertex(v);
        return m_vertices[std::size_t(v)].length;
    }
    std::uint64_t GetHalfEdgeCapacity() const { return m_halfEdgeEnds.capacity(); }
    // Raw reads for whole-graph passes, without checks: the end vertex of
    // every id in id order (-1 removed), a vertex's list length, its link
    // slots 0 to 3, and whether its list is the eight slots it starts with,
    // 4 to 7 empty (false may still be such a list).
    const VertexId* GetHalfEdgeEndsUNCHECKED() const { return m_halfEdgeEnds.data(); }
    std::int32_t GetNumberOfSlotsUNCHECKED(VertexId v) const { return m_vertices[std::size_t(v)].length; }
    const HalfEdgeId* GetLinkSlotsUNCHECKED(VertexId v) const { return m_vertices[std::size_t(v)].links; }
    // A hint to bring a vertex's record into the cache.
    void PrefetchVertexUNCHECKED(VertexId v) const { __builtin_prefetch(m_vertices.data() + v, 1); }
    bool HasOnlyTheInitialSlotsUNCHECKED(VertexId v) const
    {
        const VertexSlots& r = m_vertices[std::size_t(v)];
        return r.length == kInitialSlots && r.tail[2] != kPooled;
    }
    bool IsValidHalfEdge(HalfEdgeId h) const
    {
        return h >= 0 && std::uint64_t(h) < m_halfEdgeEnds.size() && m_halfEdgeEnds[std::size_t(h)] != -1;
    }
    // The start vertex of each half-edge, then the end of the last one.
    std::vector<VertexId> GetPolygonVertexIds(const std::vector<HalfEdgeId>& polygon) const;

private:
    // Two records per cache line. A compact record holds slots 0 to 3 and
    // 8 to 10 (4 to 7 empty, the length at most 11); a pooled one slots 0
    // to 3, and in tail the pool offset of slot 4 and the pool room from
    // slot 4 on, tail[2] marking it.
    struct alignas(32) VertexSlots
    {
        std::int32_t length;
        std::int32_t links[kLinkSlots];
        std::int32_t tail[3];
    };
    static constexpr std::int32_t kCompactSlots = 11;
    static constexpr std::int32_t kPooled = std::numeric_limits<std::int32_t>::min();

    static constexpr std::uint64_t kMaxHalfEdgeIds = 0x7fffffffu;

    // Slots past the length read -1.
    std::int32_t Slot(VertexId v, std::int32_t s) const
    {
        const VertexSlots& r = m_vertices[std::size_t(v)];
        if (s < kLinkSlots)
            return r.links[s];
        if (r.tail[2] != kPooled)
            return s >= kInitialSlots && s < kCompactSlots ? r.tail[s - kInitialSlots] : INVALID_HALF_EDGE;
        return s - kLinkSlots < r.tail[1] ? m_pool[std::size_t(r.tail[0] + s - kLinkSlots)] : INVALID_HALF_EDGE;
    }
    // The slot must lie in the list (GrowSlots first). The reference holds
    // until the next write to another vertex's list.
    std::int32_t& SlotForWrite(VertexId v, std::int32_t s)
    {
        VertexSlots& r = m_vertices[std::size_t(v)];
        if (s < kLinkSlots)
            return r.links[s];
        if (r.tail[2] == kPooled)
            return m_pool[std::size_t(r.tail[0] + s - kLinkSlots)];
        if (s >= kInitialSlots)
            return r.tail[s - kInitialSlots];
        return PooledSlotForWrite(v, s);
    }
    std::int32_t& PooledSlotForWrite(VertexId v, std::int32_t s);
    // Moves a compact list's slots from 4 on into the pool, with room for
    // length slots in all and at least 24 (a fan's centre takes a slot per
    // polygon vertex).
    void MoveToPool(VertexId v, std::int32_t length);
    // Grows the list of v to length entries (new entries -1). Slots past
    // the length, compact or within the pooled room, are never written, so
    // they are -1 already.
    void GrowSlots(VertexId v, std::int32_t length)
    {
        VertexSlots& r = m_vertices[std::size_t(v)];
        if (length <= r.length)
            return;
        if (r.tail[2] == kPooled ? length - kLinkSlots <= r.tail[1] : length <= kCompactSlots)
            r.length = length;
        else
            GrowSlotsSlow(v, length);
    }
    void GrowSlotsSlow(VertexId v, std::int32_t length);
    void GrowToVertex(VertexId v);
    HalfEdgePair AllocateHalfEdgePairSlow();
    void AppendSlot(VertexId v, HalfEdgeId h)
    {
        const std::int32_t s = m_vertices[std::size_t(v)].length;
        GrowSlots(v, s + 1);
        SlotForWrite(v, s) = h;
    }
    // Inline range checks: the graph's accessors sit in the triangulation's
    // inner loops, and only the failure leaves the line.
    [[noreturn]] static void ThrowOutOfRange();
    void CheckVertex(VertexId v) const
    {
        if (v < 0 || std::uint64_t(v) >= m_vertices.size())
            ThrowOutOfRange();
    }
    void CheckHalfEdge(HalfEdgeId h) const
    {
        if (h < 0 || std::uint64_t(h) >= m_halfEdgeEnds.size())
            ThrowOutOfRange();
    }
    // The slot of h in the list of v, or -1.
    std::int32_t FindSlot(VertexId v, HalfEdgeId h) const;

    // Per vertex: the list length and the slots its record holds.
    std::vector<VertexSlots> m_vertices;
    // Slots from 4 on of the pooled vertices, each a run of its room.
    std::vector<std::int32_t> m_pool;
    std::vector<std::int32_t> m_halfEdgeEnds;
    std::vector<HalfEdgePair> m_freePairs;
};
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
