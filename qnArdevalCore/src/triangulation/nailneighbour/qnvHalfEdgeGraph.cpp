/*
 * Stores an edge as two opposite half-edges, keeping the end vertex of each in m_halfEdgeEnds,
 * while the vertex a half-edge starts from lists it in a row of numbered slots. A slot holds a
 * half-edge id or INVALID_HALF_EDGE, and a row that outgrows its vertex record continues in a run
 * of the shared m_pool. A pair is allocated first and then written into the rows of its two
 * vertices. Removal blanks both slots and keeps the ids in m_freePairs for a later allocation.
 * Lookups by vertex scan the row and pass over the blanks.
 */
#include <qnArdevalCore/triangulation/nailneighbour/qnvHalfEdgeGraph.h>

#include "qnvNailNeighbourErrors.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <algorithm>
#include <stdexcept>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
namespace
{
[[noreturn]] void ThrowSubscript()
{
    throw std::out_of_range("invalid vector<T> subscript");
}

// Must not return: GetHalfEdge ends in this call with no return value after it.
[[noreturn]] void ThrowGraphError(const char* method, const wchar_t* text)
{
    ThrowQualifiedError("Ardeval::NailNeighbourTriangulator::HalfEdgeGra", method, text);
}

// Vertex counts stay within the int32 ids.
constexpr std::uint64_t kMaxVertices = 0x7fffffffu;
} // namespace

HalfEdgeGra::ExceptionInvalidHalfEdge::ExceptionInvalidHalfEdge() : misc::qnException(0, L"Unknown error.") {}

// Resizes rather than just reserving: ids up to n - 1 become usable at once, each with a row of
// kInitialSlots blank slots. Returns true only if vertices were added, and never shrinks.
bool HalfEdgeGra::ReserveVertices(std::uint64_t n)
{
    if (n <= m_vertices.size())
        return false;
    if (n > kMaxVertices)
        throw std::length_error("vector<T> too long");
    VertexSlots empty;
    empty.length = kInitialSlots;
    std::fill(std::begin(empty.links), std::end(empty.links), INVALID_HALF_EDGE);
    std::fill(std::begin(empty.tail), std::end(empty.tail), INVALID_HALF_EDGE);
    m_vertices.resize(std::size_t(n), empty);
    QNV_DEBUG_LINE(L"HalfEdgeGra-FromPoints: Reserved space for " << n);
    return true;
}

// Raises the capacity only; no half-edge id exists until AllocateHalfEdgePairSlow appends it.
bool HalfEdgeGra::ReserveHalfEdges(std::uint64_t n)
{
    if (m_halfEdgeEnds.capacity() >= n)
        return false;
    if (n > kMaxVertices)
        throw std::length_error("vector<T> too long");
    m_halfEdgeEnds.reserve(std::size_t(n));
    QNV_DEBUG_LINE(L"HalfEdgeGra-HalfEdges: Reserved space for " << n);
    return true;
}

void HalfEdgeGra::GrowToVertex(VertexId v)
{
    // Growth goes 500 past the wanted id, so a run of rising ids seldom resizes: with 1000
    // vertices, v = 1000 gives 1500. A negative id skips this and ends in the error below.
    if (v >= 0 && std::uint64_t(v) >= m_vertices.size())
        ReserveVertices(std::uint64_t(v) + 500u);
    if (v < 0 || std::uint64_t(v) >= m_vertices.size())
        ThrowGraphError("AssureValidVertex", L"HalfEdgeGraph: Invalid Vertex");
}

void HalfEdgeGra::ThrowOutOfRange()
{
    ThrowSubscript();
}

HalfEdgeGra::SlotIterator HalfEdgeGra::GetSlotsBegin(VertexId v) const
{
    CheckVertex(v);
    return SlotIterator(*this, v, 0);
}

HalfEdgeGra::SlotIterator HalfEdgeGra::GetSlotsEnd(VertexId v) const
{
    CheckVertex(v);
    return SlotIterator(*this, v, m_vertices[std::size_t(v)].length);
}

// Turns a compact row into a pooled one. From then on tail no longer holds half-edges but the
// run's start in m_pool, its room, and the marker kPooled, which therefore must differ from every
// half-edge id and from INVALID_HALF_EDGE.
void HalfEdgeGra::MoveToPool(VertexId v, std::int32_t length)
{
    VertexSlots& r = m_vertices[std::size_t(v)];
    const std::int32_t room = std::max<std::int32_t>(length, 3 * kInitialSlots) - kLinkSlots;
    const std::size_t at = m_pool.size();
    if (at + std::size_t(room) > std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("vector<T> too long");
    m_pool.resize(at + std::size_t(room), INVALID_HALF_EDGE);
    // The half-edges in tail have to be copied out before the three writes below overwrite them.
    for (std::int32_t s = kInitialSlots; s < kCompactSlots; ++s)
        m_pool[at + std::size_t(s - kLinkSlots)] = r.tail[s - kInitialSlots];
    r.tail[0] = std::int32_t(at);
    r.tail[1] = room;
    r.tail[2] = kPooled;
}

// Slot s lies at the run's start plus s - kLinkSlots, as the first kLinkSlots slots stay in the
// vertex record. The reference points into m_pool, so it is valid only until the pool next grows.
std::int32_t& HalfEdgeGra::PooledSlotForWrite(VertexId v, std::int32_t s)
{
    if (m_vertices[std::size_t(v)].tail[2] != kPooled)
        MoveToPool(v, m_vertices[std::size_t(v)].length);
    const VertexSlots& r = m_vertices[std::size_t(v)];
    return m_pool[std::size_t(r.tail[0] + s - kLinkSlots)];
}

// Lengthens the row to the given length and never shortens it. New slots read as blank because
// pool runs are filled with INVALID_HALF_EDGE. A full run with room for 10 that needs 11 moves to
// one with room for 20.
void HalfEdgeGra::GrowSlotsSlow(VertexId v, std::int32_t length)
{
    VertexSlots& r = m_vertices[std::size_t(v)];
    if (length <= r.length)
        return;
    if (r.tail[2] != kPooled)
        MoveToPool(v, length);
    else if (length - kLinkSlots > r.tail[1])
    {
        // A new run at the pool's end, twice the room; the old one is left.
        const std::int32_t room = std::max(length - kLinkSlots, 2 * r.tail[1]);
        const std::size_t at = m_pool.size();
        if (at + std::size_t(room) > std::size_t(std::numeric_limits<std::int32_t>::max()))
            throw std::length_error("vector<T> too long");
        m_pool.resize(at + std::size_t(room), INVALID_HALF_EDGE);
        // The iterators are taken after the resize, which may have moved the pool's storage.
        std::copy(m_pool.begin() + r.tail[0], m_pool.begin() + r.tail[0] + r.tail[1],
                  m_pool.begin() + std::ptrdiff_t(at));
        r.tail[0] = std::int32_t(at);
        r.tail[1] = room;
    }
    r.length = length;
}

std::int32_t HalfEdgeGra::FindSlot(VertexId v, HalfEdgeId h) const
{
    const std::int32_t length = m_vertices[std::size_t(v)].length;
    for (std::int32_t s = 0; s < length; ++s)
        if (Slot(v, s) == h)
            return s;
    return -1;
}

// Reuses the most recently freed pair before making new ids. A freed pair may come back with first
// above second, since RemoveHalfEdge stores whichever half-edge it was given as first.
HalfEdgePair HalfEdgeGra::AllocateHalfEdgePairSlow()
{
    if (!m_freePairs.empty())
    {
        const HalfEdgePair pair = m_freePairs.back();
        m_freePairs.pop_back();
        return pair;
    }
    if (m_halfEdgeEnds.size() + 2u > kMaxVertices)
        throw std::length_error("vector<T> too long");
    const HalfEdgeId n = static_cast<HalfEdgeId>(m_halfEdgeEnds.size());
    m_halfEdgeEnds.push_back(-1);
    m_halfEdgeEnds.push_back(-1);
    return {n, n + 1};
}

// The first half-edge runs from a to b, the second from b to a, so the start of one is the end
// stored for the other. All ids are checked before the first write.
void HalfEdgeGra::AttachHalfEdgePair(const HalfEdgePair& pair, VertexId a, VertexId b)
{
    CheckVertex(a);
    CheckVertex(b);
    CheckHalfEdge(pair.first);
    CheckHalfEdge(pair.second);
    AppendSlot(a, pair.first);
    m_halfEdgeEnds[std::size_t(pair.first)] = b;
    AppendSlot(b, pair.second);
    m_halfEdgeEnds[std::size_t(pair.second)] = a;
}

// Both slots are tested before a pair is allocated, so a refusal, reported as a default pair, uses
// up no ids. A slot beyond the row's length counts as free, and the row is grown to reach it.
// Vertex ids and slots must already be valid and non-negative.
HalfEdgePair HalfEdgeGra::AddHalfEdgeWithAssignedSlotNumber(VertexId a, VertexId b, std::int32_t slotA,
                                                            std::int32_t slotB)
{
    if (slotA < m_vertices[std::size_t(a)].length && Slot(a, slotA) != INVALID_HALF_EDGE)
        return {};
    if (slotB < m_vertices[std::size_t(b)].length && Slot(b, slotB) != INVALID_HALF_EDGE)
        return {};
    const HalfEdgePair pair = AllocateHalfEdgePair();
    GrowSlots(a, slotA + 1);
    SlotForWrite(a, slotA) = pair.first;
    m_halfEdgeEnds[std::size_t(pair.first)] = b;
    GrowSlots(b, slotB + 1);
    SlotForWrite(b, slotB) = pair.second;
    m_halfEdgeEnds[std::size_t(pair.second)] = a;
    return pair;
}

// Leaves blanks in the rows instead of closing the gaps, so the other half-edges keep their slot
// numbers. The ids are not freed here; RemoveHalfEdge does that.
HalfEdgePair HalfEdgeGra::DetachHalfEdgePair(HalfEdgeId h)
{
    const HalfEdgeId t = GetTwinHalfEdge(h);
    const VertexId startH = GetHalfEdgeStart(h);
    const VertexId startT = GetHalfEdgeStart(t);
    // Both slots are looked up before anything is cleared: the lookup needs the start vertices,
    // and if it throws the graph is still unchanged.
    const std::uint64_t slotH = GetSlotNumberDEBUG(h);
    const std::uint64_t slotT = GetSlotNumberDEBUG(t);
    m_halfEdgeEnds[std::size_t(h)] = -1;
    m_halfEdgeEnds[std::size_t(t)] = -1;
    SlotForWrite(startH, std::int32_t(slotH)) = INVALID_HALF_EDGE;
    SlotForWrite(startT, std::int32_t(slotT)) = INVALID_HALF_EDGE;
    return {h, t};
}

void HalfEdgeGra::RemoveHalfEdge(HalfEdgeId h)
{
    m_freePairs.push_back(DetachHalfEdgePair(h));
}

// Opens a blank at slot by moving later entries up one. With slots {p, q, r} and slot 1 the row
// becomes {p, blank, q, r}, and q and r are appended to affected, which is not cleared first. A
// slot equal to the length just adds a blank at the end.
void HalfEdgeGra::ShiftBackBeginningAtSlot(VertexId v, std::int32_t slot, std::vector<HalfEdgeId>& affected)
{
    CheckVertex(v);
    const std::int32_t length = m_vertices[std::size_t(v)].length;
    if (slot < 0 || slot > length)
        ThrowSubscript();
    affected.reserve(affected.size() + std::size_t(length - slot));
    GrowSlots(v, length + 1);
    // Runs from the top down so that no entry is overwritten before it has moved.
    for (std::int32_t s = length; s > slot; --s)
        SlotForWrite(v, s) = Slot(v, s - 1);
    SlotForWrite(v, slot) = INVALID_HALF_EDGE;
    for (std::int32_t s = slot + 1; s <= length; ++s)
        if (Slot(v, s) != INVALID_HALF_EDGE)
            affected.push_back(Slot(v, s));
}

// Scans the shorter of the two rows. If that is b's, the match found runs from b to a, and its
// twin is the half-edge asked for.
HalfEdgeId HalfEdgeGra::GetHalfEdge(VertexId a, VertexId b) const
{
    CheckVertex(a);
    CheckVertex(b);
    const bool searchA = m_vertices[std::size_t(a)].length <= m_vertices[std::size_t(b)].length;
    const VertexId from = searchA ? a : b;
    const VertexId to = searchA ? b : a;
    const std::int32_t length = m_vertices[std::size_t(from)].length;
    for (std::int32_t s = 0; s < length; ++s)
    {
        const HalfEdgeId h = Slot(from, s);
        if (IsValidHalfEdge(h) && m_halfEdgeEnds[std::size_t(h)] == to)
            return searchA ? h : GetTwinHalfEdge(h);
    }
    ThrowGraphError("GetHalfEdge", L"Wanted vertex not found");
}

// Scans a's row only. On failure *he keeps its old value.
bool HalfEdgeGra::GetHalfEdgeExistsDEBUG(VertexId a, VertexId b, HalfEdgeId* he) const
{
    CheckVertex(a);
    const std::int32_t length = m_vertices[std::size_t(a)].length;
    for (std::int32_t s = 0; s < length; ++s)
    {
        const HalfEdgeId h = Slot(a, s);
        if (IsValidHalfEdge(h) && m_halfEdgeEnds[std::size_t(h)] == b)
        {
            if (he != nullptr)
                *he = h;
            return true;
        }
    }
    return false;
}

HalfEdgeId HalfEdgeGra::GetHalfEdgeId(VertexId a, VertexId b) const
{
    HalfEdgeId h = INVALID_HALF_EDGE;
    if (!GetHalfEdgeExistsDEBUG(a, b, &h))
        throw ExceptionInvalidHalfEdge();
    return h;
}

// Walks the row as a ring: with length 4 and slot 3, forward tries 0, 1 and 2. The half-edge in
// slot itself is never returned. The walk ends on coming back to slot, so slot must lie within the
// row.
HalfEdgeId HalfEdgeGra::GetHalfEdgeFromNextSlotForVertex(VertexId v, std::int32_t slot, bool forward) const
{
    const std::int32_t length = m_vertices[std::size_t(v)].length;
    if (length < 2)
        return INVALID_HALF_EDGE;
    std::int32_t c = slot;
    for (;;)
    {
        if (forward)
            c = c + 1 == length ? 0 : c + 1;
        else
            c = c == 0 ? length - 1 : c - 1;
        if (c == slot)
            return INVALID_HALF_EDGE;
        const HalfEdgeId h = Slot(v, c);
        if (h != INVALID_HALF_EDGE)
            return h;
    }
}

// A detached half-edge has its ends set to -1, so it has no usable start vertex and ends in the
// exception.
std::uint64_t HalfEdgeGra::GetSlotNumberDEBUG(HalfEdgeId h) const
{
    const VertexId start = GetHalfEdgeStart(h);
    const std::int32_t s = start < 0 || std::uint64_t(start) >= m_vertices.size() ? -1 : FindSlot(start, h);
    if (s < 0)
        throw misc::qnException(0, L"Internal failure: HalfEdge not existent at expected location - Graph is "
                                   L"inconsistent (should never happen)");
    return std::uint64_t(s);
}

std::vector<HalfEdgeId> HalfEdgeGra::GetHalfEdgesOfVertex(VertexId v) const
{
    CheckVertex(v);
    std::vector<HalfEdgeId> out;
    out.reserve(3);
    const std::int32_t length = m_vertices[std::size_t(v)].length;
    for (std::int32_t s = 0; s < length; ++s)
        if (Slot(v, s) != INVALID_HALF_EDGE)
            out.push_back(Slot(v, s));
    return out;
}

// Counts filled slots, which can be fewer than the row's length.
std::int64_t HalfEdgeGra::GetNumberOfAttachedEdges(VertexId v) const
{
    CheckVertex(v);
    std::int64_t count = 0;
    const std::int32_t length = m_vertices[std::size_t(v)].length;
    for (std::int32_t s = 0; s < length; ++s)
        count += IsValidHalfEdge(Slot(v, s)) ? 1 : 0;
    return count;
}

// Gives one id more than there are half-edges; for a closed polygon the last repeats the first.
std::vector<VertexId> HalfEdgeGra::GetPolygonVertexIds(const std::vector<HalfEdgeId>& polygon) const
{
    std::vector<VertexId> out;
    out.reserve(polygon.size() + 1);
    for (HalfEdgeId h : polygon)
        out.push_back(GetHalfEdgeStart(h));
    if (!polygon.empty())
        out.push_back(GetHalfEdgeEnd(polygon.back()));
    return out;
}
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
