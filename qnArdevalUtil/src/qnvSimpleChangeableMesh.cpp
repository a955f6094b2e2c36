/*
 * Keeps a triangle mesh that can be edited in place, together with the adjacency needed to walk
 * it. Triangles live in records addressed by handle. An edge map leads from each undirected edge
 * to its triangles and their directions, and two neighbour lists per vertex hold the outgoing and
 * incoming half-edges. The constructor checks all indices, sets degenerate records aside and
 * builds both adjacency structures in parallel from the same records. Later edits go through
 * AddTriangle and RemoveTriangle, which must update records, edge map and neighbour lists
 * together, since each is consulted on the assumption that the others agree. A separate directed
 * graph at the end finds three-edge cycles.
 */
#include "qnArdevalUtil/qnvSimpleChangeableMesh.h"

#include "qnvLargeArrays.h"

#include <misc/qnException.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Ardeval
{
namespace SimpleChangeableMesh
{
namespace
{
[[noreturn]] void ThrowMeshError(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

// Index errors leave as std::out_of_range, while broken mesh rules leave as qnException, so a
// caller can tell the two apart by type.
[[noreturn]] void ThrowVertexRange()
{
    throw std::out_of_range("invalid vector<T> subscript");
}

bool IsDegenerate(const Triangle& r)
{
    return r.indices[0] == r.indices[1] || r.indices[1] == r.indices[2] || r.indices[0] == r.indices[2];
}

// The smaller vertex comes first, so both directions of an edge reach the same map entry. The lost
// direction is kept apart as the flag from > to: 7->3 becomes edge {3, 7} with the flag set.
Edge EdgeOf(VertexHandle a, VertexHandle b)
{
    return a < b ? Edge{a, b} : Edge{b, a};
}

// f(t, corners) for every flagged record; a corner not below vertexCount throws.
template <typename F>
void ForEachCheckedRecord(const std::vector<Triangle>& records, const std::vector<bool>& valid,
                          std::size_t vertexCount, F&& f)
{
    for (std::size_t t = 0; t < records.size(); ++t)
    {
        if (!valid[t])
            continue;
        const std::uint32_t* v = records[t].indices;
        if (v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount)
            ThrowVertexRange();
        f(t, v);
    }
}

// +1: the record runs first->second, -1: second->first, 0: it lacks the edge.
int DirectionAlong(const Triangle& r, const Edge& edge)
{
    for (int i = 0; i < 3; ++i)
    {
        const VertexHandle from = r.indices[i];
        const VertexHandle to = r.indices[(i + 1) % 3];
        if (from == edge.first && to == edge.second)
            return 1;
        if (from == edge.second && to == edge.first)
            return -1;
    }
    return 0;
}
} // namespace

// ---------------------------------------------------------------- EdgeData

EdgeData::EdgeData(const EdgeData& other) : m_slot{other.m_slot[0], other.m_slot[1]}
{
    // The member initialiser has copied the other object's pointer. It is replaced by a new list
    // here, because each EdgeData deletes its own in Release.
    if (other.m_slot[0] == kHeap)
        m_slot[1] = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(new std::vector<std::uint64_t>(*other.Heap())));
}

EdgeData& EdgeData::operator=(const EdgeData& other)
{
    if (this != &other)
    {
        // The copy is made before anything is released, so a failed allocation leaves this edge as
        // it was.
        EdgeData copy(other);
        *this = std::move(copy);
    }
    return *this;
}

EdgeData& EdgeData::operator=(EdgeData&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_slot[0] = other.m_slot[0];
        m_slot[1] = other.m_slot[1];
        // The source must forget the heap pointer, or both objects would delete the same list.
        other.m_slot[0] = other.m_slot[1] = kEmpty;
    }
    return *this;
}

EdgeData::~EdgeData()
{
    Release();
}

void EdgeData::Release()
{
    if (m_slot[0] == kHeap)
        delete Heap();
    m_slot[0] = m_slot[1] = kEmpty;
}

std::vector<TriangleHandle> EdgeData::GetTriangles() const
{
    std::vector<TriangleHandle> out(GetNumberOfTriangles());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = GetTriangle(i);
    return out;
}

std::vector<EdgeTriangleRef> EdgeData::GetEntries() const
{
    std::vector<EdgeTriangleRef> out(GetNumberOfTriangles());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = GetEntry(i);
    return out;
}

// The lowest bit of a packed entry is the direction flag, and the bits above it are the triangle
// handle. Handle 5 running from the larger to the smaller vertex is stored as 5 * 2 + 1 = 11.
bool EdgeData::ContainsHalfEdgeWithGivenOrientation(bool reversed) const
{
    const std::uint64_t* d = Data();
    const std::size_t n = GetNumberOfTriangles();
    for (std::size_t i = 0; i < n; ++i)
        if (((d[i] & 1u) != 0) == reversed)
            return true;
    return false;
}

std::int64_t EdgeData::GetNumberAndDirectionOfUnmatchedHalfedges() const
{
    const std::uint64_t* d = Data();
    const std::size_t n = GetNumberOfTriangles();
    std::int64_t reversedCount = 0;
    for (std::size_t i = 0; i < n; ++i)
        reversedCount += static_cast<std::int64_t>(d[i] & 1u);
    // Forward minus reversed half-edges, since n - 2r equals (n - r) - r. Three triangles with one
    // reversed give 3 - 2 = 1; a properly matched pair gives 0; a negative result means that
    // reversed ones prevail.
    return static_cast<std::int64_t>(n) - 2 * reversedCount;
}

// A border edge with one triangle counts as regular. With two, the triangles must run along the
// edge in opposite directions, which the XOR of their lowest bits shows. Three or more are never
// regular, and an edge without triangles is an error rather than an answer.
bool EdgeData::IsRegular() const
{
    const std::size_t n = GetNumberOfTriangles();
    if (n == 0)
        ThrowMeshError(L"Why does this edge not have triangles?");
    if (n == 1)
        return true;
    if (n == 2)
        return ((Data()[0] ^ Data()[1]) & 1u) != 0;
    return false;
}

void EdgeData::RemoveTriangle(TriangleHandle t)
{
    std::uint64_t* d = Data();
    const std::size_t n = GetNumberOfTriangles();
    std::size_t i = 0;
    // The shift drops the direction flag, so the handle alone decides. If a handle were listed
    // twice, the first entry would go and the other stay.
    while (i < n && (d[i] >> 1) != t)
        ++i;
    if (i == n)
        ThrowMeshError(L"TriangleHandle to be erased was not found in vector");
    if (m_slot[0] == kHeap)
    {
        std::vector<std::uint64_t>* heap = Heap();
        heap->erase(heap->begin() + static_cast<std::ptrdiff_t>(i));
        if (heap->size() <= 2)
        {
            // Back inline: a repaired edge keeps no heap list.
            const std::uint64_t first = heap->size() > 0 ? (*heap)[0] : kEmpty;
            // Both values must be read before the list is deleted, and the slots are overwritten
            // afterwards because slot 1 still holds the pointer. Removing the middle of three
            // entries a, b, c leaves a and c inline, in that order.
            const std::uint64_t second = heap->size() > 1 ? (*heap)[1] : kEmpty;
            delete heap;
            m_slot[0] = first;
            m_slot[1] = second;
        }
        return;
    }
    // Slot 0 is filled before slot 1, and AppendPacked relies on that to recognise an empty edge.
    // So the second entry moves down when the first goes. With a single entry this copies the
    // empty mark, which leaves both slots empty.
    if (i == 0)
        m_slot[0] = m_slot[1];
    m_slot[1] = kEmpty;
}

// Goes through three stages: first slot, second slot, then a heap list from the third triangle on.
// Most edges of an ordinary closed surface have two triangles and so need no allocation.
void EdgeData::AppendPacked(std::uint64_t packed)
{
    if (m_slot[0] == kEmpty)
    {
        m_slot[0] = packed;
        return;
    }
    if (m_slot[0] != kHeap && m_slot[1] == kEmpty)
    {
        m_slot[1] = packed;
        return;
    }
    if (m_slot[0] != kHeap)
    {
        // The list is complete before either slot changes, and the unique_ptr owns it until
        // release. If an allocation throws, the edge keeps its two inline entries.
        auto heap = std::make_unique<std::vector<std::uint64_t>>();
        heap->reserve(4);
        heap->assign(m_slot, m_slot + 2);
        heap->push_back(packed);
        m_slot[0] = kHeap;
        m_slot[1] = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(heap.release()));
        return;
    }
    Heap()->push_back(packed);
}

// ------------------------------------------------- EdgeToTriangleContainer

namespace
{
// One half-edge of the build, grouped under its smaller vertex: the larger
// vertex and the packed reference. The narrow form serves every mesh of
// fewer than 2^31 triangles.
struct NarrowEntry
{
    std::uint32_t second;
    std::uint32_t packed;
};
struct WideEntry
{
    std::uint64_t second;
    std::uint64_t packed;
};
} // namespace

void EdgeToTriangleContainer::Build(std::size_t vertexCount, const std::vector<Triangle>& records,
                                    const std::vector<bool>& valid)
{
    // The handle is shifted left by one to make room for the direction flag. Below 2^31 records
    // the largest handle is 2^31 - 2, which packs to at most 2^32 - 3 and fits 32 bits.
    if (records.size() < (std::size_t(1) << 31))
        BuildGroups<NarrowEntry>(vertexCount, records, valid);
    else
        BuildGroups<WideEntry>(vertexCount, records, valid);
}

template <typename Entry>
void EdgeToTriangleContainer::BuildGroups(std::size_t vertexCount, const std::vector<Triangle>& records,
                                          const std::vector<bool>& valid)
{
    using Packed = decltype(Entry::packed);
    // A build replaces the whole content, so edges added one by one since an earlier build are
    // dropped as well.
    m_overflow.clear();
    // Entries grouped by smaller vertex (a stable counting sort keeps handle
    // order), then each group sorted stably by the larger vertex.
    std::vector<std::uint64_t> start;
    LargeArrays::Fill(start, vertexCount + 1, std::uint64_t(0));
    ForEachCheckedRecord(records, valid, vertexCount, [&start](std::size_t, const std::uint32_t* v) {
        // Counts go one place further up, so that the running sum turns start[v] into the
        // beginning of group v and start[v + 1] into its end. For the single triangle (0, 1, 2)
        // the smaller vertices are 0, 1, 0; the counts 0, 2, 1, 0 become 0, 2, 3, 3.
        ++start[std::size_t(std::min(v[0], v[1])) + 1];
        ++start[std::size_t(std::min(v[1], v[2])) + 1];
        ++start[std::size_t(std::min(v[2], v[0])) + 1];
    });
    for (std::size_t v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];

    // Not value-initialised: the scatter writes every entry.
    const std::size_t entryCount = start[vertexCount];
    std::unique_ptr<Entry[]> entries(new Entry[entryCount]);
    LargeArrays::AdviseHugePages(entries.get(), entryCount * sizeof(Entry));
    {
        std::vector<std::uint64_t> cursor;
        LargeArrays::Reserve(cursor, vertexCount);
        // The write positions are a copy because start is still needed below as the group bounds.
        // The last element is left out: it is the total and begins no group.
        cursor.assign(start.begin(), start.end() - 1);
        for (std::size_t t = 0; t < records.size(); ++t)
        {
            if (!valid[t])
                continue;
            const std::uint32_t* v = records[t].indices;
            for (int i = 0; i < 3; ++i)
            {
                const std::uint32_t from = v[i];
                const std::uint32_t to = v[(i + 1) % 3];
                const std::uint32_t lo = std::min(from, to);
                // Triangles are visited by rising handle and each group is filled from its front,
                // which makes the scatter stable. For triangle 0 with corners (0, 1, 2), group 0
                // receives {1, 0} and then {2, 1}, the second from the reversed half-edge 2->0.
                // The corners need no test here, as the counting pass has already checked them.
                entries[cursor[lo]++] = Entry{std::max(from, to), static_cast<Packed>((Packed(t) << 1) | (from > to ? 1u : 0u))};
            }
        }
    }

    // Sort every group and count its edges, then fill arrays of exact size.
    std::size_t edgeCount = 0;
    const auto bySecond = [](const Entry& a, const Entry& b) { return a.second < b.second; };
    for (std::size_t v = 0; v < vertexCount; ++v)
    {
        Entry* first = entries.get() + start[v];
        Entry* last = entries.get() + start[v + 1];
        // Short groups, the usual case, are sorted in place by insertion, without the temporary
        // buffer that stable_sort may request. The strict comparison keeps equal edges in handle
        // order, so both branches give the same result.
        if (last - first <= 16)
        {
            for (Entry* i = first + 1; i < last; ++i)
            {
                const Entry e = *i;
                Entry* j = i;
                for (; j > first && (j - 1)->second > e.second; --j)
                    *j = *(j - 1);
                *j = e;
            }
        }
        else
            std::stable_sort(first, last, bySecond);
        // Equal larger vertices are now neighbours, so each change of value marks a new edge. The
        // filling loop below uses the same test, which is why the exact sizes reserved here match
        // what it writes.
        for (Entry* i = first; i < last; ++i)
            edgeCount += (i == first || i->second != (i - 1)->second) ? 1 : 0;
    }
    LargeArrays::Fill(m_offsets, vertexCount + 1, std::uint64_t(0));
    LargeArrays::Fill(m_seconds, edgeCount, std::uint32_t(0));
    m_base.clear();
    LargeArrays::Reserve(m_base, edgeCount);
    m_base.resize(edgeCount);
    std::size_t edge = 0;
    for (std::size_t v = 0; v < vertexCount; ++v)
    {
        const Entry* first = entries.get() + start[v];
        const Entry* last = entries.get() + start[v + 1];
        for (const Entry* i = first; i < last; ++i)
        {
            if (i == first || i->second != (i - 1)->second)
                m_seconds[edge++] = static_cast<std::uint32_t>(i->second);
            // The first entry of a group always opens an edge, so edge is at least 1 here and edge
            // - 1 is the one being filled. Triangles arrive in handle order, which fixes the order
            // GetTriangles returns.
            m_base[edge - 1].AppendPacked(i->packed);
        }
        // Written for vertices without edges too, which gives them an empty range. The triangle
        // (0, 1, 2) ends with offsets 0, 2, 3, 3 and larger vertices 1, 2, 2.
        m_offsets[v + 1] = edge;
    }
    // Every built edge starts with at least one triangle. From here on Attach and
    // RemoveTriangleFromEdge keep this count of built edges that are still in use.
    m_baseLive = edgeCount;
}

// Binary search among the larger vertices stored for edge.first. The result may be an edge whose
// triangles are all gone, because built slots are never taken out; callers must check the triangle
// count. The edge has to be given with its smaller vertex first, as EdgeOf does.
const EdgeData* EdgeToTriangleContainer::FindBase(const Edge& edge) const
{
    if (edge.first + 1 >= m_offsets.size())
        return nullptr;
    const auto first = m_seconds.begin() + static_cast<std::ptrdiff_t>(m_offsets[edge.first]);
    const auto last = m_seconds.begin() + static_cast<std::ptrdiff_t>(m_offsets[edge.first + 1]);
    // Without this test the cast below would wrap, and a vertex such as 2^32 + 5 would be looked
    // up as 5.
    if (edge.second > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    const auto it = std::lower_bound(first, last, static_cast<std::uint32_t>(edge.second));
    if (it == last || *it != edge.second)
        return nullptr;
    return &m_base[static_cast<std::size_t>(it - m_seconds.begin())];
}

// An emptied built edge is reported as absent. The overflow map needs no look in that case, since
// Attach never puts a built edge there.
EdgeData* EdgeToTriangleContainer::FindMutable(const Edge& edge)
{
    if (const EdgeData* base = FindBase(edge))
        return base->GetNumberOfTriangles() > 0 ? const_cast<EdgeData*>(base) : nullptr;
    const auto it = m_overflow.find(edge);
    return it == m_overflow.end() ? nullptr : &it->second;
}

const EdgeData* EdgeToTriangleContainer::FindEdge(const Edge& edge) const
{
    // Only the lookup is shared with the mutable form; it changes nothing, and the result is
    // handed on as const.
    return const_cast<EdgeToTriangleContainer*>(this)->FindMutable(edge);
}

const EdgeData& EdgeToTriangleContainer::GetEdgeData(const Edge& edge) const
{
    const EdgeData* data = FindEdge(edge);
    if (data == nullptr)
        ThrowMeshError(L"Edge not in map");
    return *data;
}

void EdgeToTriangleContainer::Attach(VertexHandle from, VertexHandle to, TriangleHandle t)
{
    const Edge e = EdgeOf(from, to);
    const EdgeTriangleRef ref{t, from > to};
    if (const EdgeData* base = FindBase(e))
    {
        // A built edge that lost its triangles takes its old slot again.
        if (base->GetNumberOfTriangles() == 0)
            ++m_baseLive;
        const_cast<EdgeData*>(base)->Append(ref);
        return;
    }
    // Edges unknown to the build go to the map, where operator[] creates the entry on first use.
    // The sorted arrays stay untouched, so adding an edge shifts nothing in them.
    m_overflow[e].Append(ref);
}

void EdgeToTriangleContainer::AddTriangle(TriangleHandle t, VertexHandle a, VertexHandle b, VertexHandle c)
{
    Attach(a, b, t);
    Attach(b, c, t);
    Attach(c, a, t);
}

void EdgeToTriangleContainer::RemoveTriangle(TriangleHandle t, VertexHandle a, VertexHandle b, VertexHandle c)
{
    for (const Edge& e : GetSortedEdgesOfTriangle(a, b, c))
        RemoveTriangleFromEdge(e, t);
}

// Built and added edges end differently. A built edge keeps its empty slot, since taking it out
// would shift the arrays and their offsets, while an added edge is erased from the map. To lookups
// both are gone, and removing from either again throws the same error.
void EdgeToTriangleContainer::RemoveTriangleFromEdge(const Edge& edge, TriangleHandle t)
{
    if (const EdgeData* base = FindBase(edge))
    {
        if (base->GetNumberOfTriangles() == 0)
            ThrowMeshError(L"Invalid Edge or EdgeMap: given edge not in map");
        EdgeData* data = const_cast<EdgeData*>(base);
        data->RemoveTriangle(t);
        if (data->GetNumberOfTriangles() == 0)
            --m_baseLive;
        return;
    }
    const auto it = m_overflow.find(edge);
    if (it == m_overflow.end())
        ThrowMeshError(L"Invalid Edge or EdgeMap: given edge not in map");
    it->second.RemoveTriangle(t);
    if (it->second.GetNumberOfTriangles() == 0)
        m_overflow.erase(it);
}

bool EdgeToTriangleContainer::GetHalfEdgeIsUsed(VertexHandle from, VertexHandle to) const
{
    const EdgeData* data = FindEdge(EdgeOf(from, to));
    // The edge alone is not enough: it may exist through a triangle that runs the other way.
    // Asking for 7->3 therefore looks for an entry with the reversed flag set.
    return data != nullptr && data->ContainsHalfEdgeWithGivenOrientation(from > to);
}

// -------------------------------------------------------- VertexToEdgeKeep

const VertexToEdgeKeep::Lists::Slot& VertexToEdgeKeep::Lists::At(VertexHandle v) const
{
    if (v >= slots.size())
        ThrowVertexRange();
    return slots[v];
}

VertexToEdgeKeep::Lists::Slot& VertexToEdgeKeep::Lists::At(VertexHandle v)
{
    if (v >= slots.size())
        ThrowVertexRange();
    return slots[v];
}

bool VertexToEdgeKeep::Lists::Contains(VertexHandle v, VertexHandle w) const
{
    const Slot& s = At(v);
    const std::uint32_t* d = data.get() + s.offset;
    for (std::uint32_t i = 0; i < s.size; ++i)
        if (d[i] == w)
            return true;
    return false;
}

// Contains also checks the range of v, which is why the slot is then taken without a test. A
// target already present is left as it is, so each list holds a vertex at most once.
void VertexToEdgeKeep::Lists::AddUnique(VertexHandle v, VertexHandle w)
{
    if (Contains(v, w))
        return;
    Slot& s = slots[v];
    if (s.size == s.capacity)
    {
        // A full list moves to the end of the used part with twice the capacity, or 4 if it had
        // less than 2. Its old place is not reused. A list full at 6 entries gets 12.
        const std::uint32_t capacity = std::max<std::uint32_t>(4, s.capacity * 2);
        if (used + capacity > room)
        {
            // Grows by half at least, so that repeated moves do not copy the array each time. With
            // used 90, room 100 and a list that needs 12, 102 exceeds 100 and the new room is
            // max(102, 150) = 150.
            const std::uint64_t newRoom = std::max<std::uint64_t>(used + capacity, room + room / 2);
            std::unique_ptr<std::uint32_t[]> grown(new std::uint32_t[newRoom]);
            std::copy(data.get(), data.get() + used, grown.get());
            data = std::move(grown);
            room = newRoom;
        }
        // The target begins at used, behind every existing list, so source and target cannot
        // overlap. The offset may change only after this copy, which still reads the old place.
        std::copy(data.get() + s.offset, data.get() + s.offset + s.size, data.get() + used);
        s.offset = used;
        s.capacity = capacity;
        used += capacity;
    }
    data[s.offset + s.size++] = static_cast<std::uint32_t>(w);
}

// Entries behind the removed one move down by one, which keeps the insertion order that Get
// returns. The capacity stays for later additions, and a missing target is ignored.
void VertexToEdgeKeep::Lists::Remove(VertexHandle v, VertexHandle w)
{
    Slot& s = At(v);
    std::uint32_t* d = data.get() + s.offset;
    std::uint32_t i = 0;
    while (i < s.size && d[i] != w)
        ++i;
    if (i == s.size)
        return;
    for (; i + 1 < s.size; ++i)
        d[i] = d[i + 1];
    --s.size;
}

std::vector<VertexHandle> VertexToEdgeKeep::Lists::Get(VertexHandle v) const
{
    const Slot& s = At(v);
    const std::uint32_t* d = data.get() + s.offset;
    return std::vector<VertexHandle>(d, d + s.size);
}

// Lays the lists out one behind the other, with room for counts[v] entries each. Counts of 2, 0
// and 3 give offsets 0, 2 and 2, 5 places used and 65 places in all, as the spare part is 5 / 4 +
// 64.
void VertexToEdgeKeep::Lists::Reserve(const std::vector<std::uint32_t>& counts)
{
    LargeArrays::Fill(slots, counts.size(), Slot());
    std::uint64_t offset = 0;
    for (std::size_t v = 0; v < counts.size(); ++v)
    {
        slots[v].offset = offset;
        slots[v].capacity = counts[v];
        offset += counts[v];
    }
    // Spare room behind the lists: the first list that outgrows its place
    // moves there instead of copying the whole array. It is never written
    // until then, so it costs no page.
    const std::uint64_t spare = offset / 4 + 64;
    data.reset(new std::uint32_t[offset + spare]);
    LargeArrays::AdviseHugePages(data.get(), offset * sizeof(std::uint32_t));
    used = offset;
    room = offset + spare;
}

// Copies the used part without the spare room. Room then equals used, so the first list in the
// copy that outgrows its place makes the array grow.
VertexToEdgeKeep::Lists::Lists(const Lists& other)
    : slots(other.slots), data(new std::uint32_t[other.used]), used(other.used), room(other.used)
{
    std::copy(other.data.get(), other.data.get() + other.used, data.get());
}

VertexToEdgeKeep::Lists& VertexToEdgeKeep::Lists::operator=(const Lists& other)
{
    if (this != &other)
    {
        Lists copy(other);
        *this = std::move(copy);
    }
    return *this;
}

VertexToEdgeKeep::VertexToEdgeKeep(std::size_t vertexCount)
{
    m_outgoing.slots.assign(vertexCount, Lists::Slot());
    m_incoming.slots.assign(vertexCount, Lists::Slot());
}

void VertexToEdgeKeep::Build(const std::vector<Triangle>& records, const std::vector<bool>& valid)
{
    // Room for every half-edge at each end, so no list moves while building:
    // a corner has one half-edge leaving and one entering.
    const std::size_t vertexCount = GetNumberOfVertices();
    std::vector<std::uint32_t> corners;
    LargeArrays::Fill(corners, vertexCount, std::uint32_t(0));
    // The corner count is an upper bound for either list. Triangles that share a half-edge in the
    // same direction add it once, and the remaining place stays free.
    ForEachCheckedRecord(records, valid, vertexCount, [&corners](std::size_t, const std::uint32_t* v) {
        ++corners[v[0]];
        ++corners[v[1]];
        ++corners[v[2]];
    });
    m_outgoing.Reserve(corners);
    m_incoming.Reserve(corners);
    // Corners checked by the caller and room for every half-edge: no range
    // test and no move in this loop.
    const auto add = [](Lists& lists, std::uint32_t v, std::uint32_t w) {
        Lists::Slot& s = lists.slots[v];
        std::uint32_t* d = lists.data.get() + s.offset;
        for (std::uint32_t i = 0; i < s.size; ++i)
            if (d[i] == w)
                return;
        d[s.size++] = w;
    };
    for (std::size_t t = 0; t < records.size(); ++t)
    {
        if (!valid[t])
            continue;
        const std::uint32_t* v = records[t].indices;
        add(m_outgoing, v[0], v[1]);
        add(m_incoming, v[1], v[0]);
        add(m_outgoing, v[1], v[2]);
        add(m_incoming, v[2], v[1]);
        add(m_outgoing, v[2], v[0]);
        add(m_incoming, v[0], v[2]);
    }
}

// Every half-edge is stored twice, as a target in the outgoing list of its start and as a source
// in the incoming list of its end. The two must change together, or walking from a vertex and
// walking to it would disagree.
void VertexToEdgeKeep::AddHalfEdge(VertexHandle from, VertexHandle to)
{
    if (from == to)
        ThrowMeshError(L"Ardeval::SimpleChangeableMesh::VertexToEdgeKeep::AddHalfEdge: Error adding half-edge: "
                       L"from-vertex == to-vertex. This is dangerous and therefore invalid - please fix before "
                       L"inserting half-edge.");
    // Both ends checked before either list changes.
    m_outgoing.At(from);
    m_incoming.At(to);
    m_outgoing.AddUnique(from, to);
    m_incoming.AddUnique(to, from);
}

void VertexToEdgeKeep::RemoveHalfEdge(VertexHandle from, VertexHandle to)
{
    // Both lookups serve as range checks before the first change. Otherwise a bad end vertex would
    // throw with one of the two lists already altered.
    m_outgoing.At(from);
    m_incoming.At(to);
    m_outgoing.Remove(from, to);
    m_incoming.Remove(to, from);
}

bool VertexToEdgeKeep::HasHalfEdge(VertexHandle from, VertexHandle to) const
{
    return m_outgoing.Contains(from, to);
}

std::vector<VertexHandle> VertexToEdgeKeep::GetOtherVertexOfEdgesStartingAt(VertexHandle v) const
{
    return m_outgoing.Get(v);
}

std::vector<VertexHandle> VertexToEdgeKeep::GetOtherVertexOfEdgesEndingAt(VertexHandle v) const
{
    return m_incoming.Get(v);
}

// ------------------------------------------------------- TriangleContainer

void TriangleContainer::Assign(const std::vector<Triangle>& records)
{
    // After this, handles equal the positions in records, all of them valid. The mesh constructor
    // depends on that when it removes degenerate records by their index in the source.
    m_records.clear();
    LargeArrays::Reserve(m_records, records.size());
    m_records.assign(records.begin(), records.end());
    m_valid.assign(m_records.size(), true);
    m_free.clear();
}

TriangleHandle TriangleContainer::Add(VertexHandle a, VertexHandle b, VertexHandle c)
{
    const Triangle record(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                          static_cast<std::uint32_t>(c), Point(0, 0, 0));
    if (!m_free.empty())
    {
        // The handle freed first is reused first: after removing 4 and then 7, the next two
        // additions get 4 and 7. A handle kept from before a removal may therefore name a
        // different triangle later.
        const TriangleHandle t = m_free.front();
        m_free.pop_front();
        m_records[t] = record;
        m_valid[t] = true;
        return t;
    }
    m_records.push_back(record);
    m_valid.push_back(true);
    return m_records.size() - 1;
}

// The caller must pass a valid handle, as nothing is tested here. Removing one twice would queue
// it twice and later give two triangles the same handle. The record itself stays until the handle
// is reused.
void TriangleContainer::Remove(TriangleHandle t)
{
    m_free.push_back(t);
    m_valid[t] = false;
}

// The reference points into the record array, so a later Add can invalidate it.
// GetTriangleVertices returns a copy for callers that change the mesh in between.
const Triangle& TriangleContainer::GetTriangle(TriangleHandle t) const
{
    if (!IsValid(t))
        ThrowMeshError(L"Trianglehandle out of bounds or triangle deleted");
    return m_records[t];
}

TriangleVertices TriangleContainer::GetTriangleVertices(TriangleHandle t) const
{
    const Triangle& r = GetTriangle(t);
    return TriangleVertices{r.indices[0], r.indices[1], r.indices[2]};
}

// Closes the gaps left by removed triangles. The order of handles is kept, but a position in the
// result need not equal the handle.
std::vector<Triangle> TriangleContainer::GetValidTriangles() const
{
    std::vector<Triangle> out;
    LargeArrays::Reserve(out, GetNumberOfRegularTriangles());
    for (std::size_t t = 0; t < m_records.size(); ++t)
        if (m_valid[t])
            out.push_back(m_records[t]);
    return out;
}

// ------------------------------------------------------------ free helpers

std::vector<HalfEdge> EdgeUtil::CreateHalfEdges(VertexHandle v, const std::vector<VertexHandle>& to)
{
    std::vector<HalfEdge> out;
    out.reserve(to.size());
    for (VertexHandle w : to)
        out.push_back(HalfEdge{v, w});
    return out;
}

std::vector<HalfEdge> EdgeUtil::CreateHalfEdges(const std::vector<VertexHandle>& from, VertexHandle v)
{
    std::vector<HalfEdge> out;
    out.reserve(from.size());
    for (VertexHandle w : from)
        out.push_back(HalfEdge{w, v});
    return out;
}

std::array<Edge, 3> GetSortedEdgesOfTriangle(VertexHandle a, VertexHandle b, VertexHandle c)
{
    return {EdgeOf(a, b), EdgeOf(b, c), EdgeOf(c, a)};
}

std::array<HalfEdge, 3> CreateTriangleHalfEdges(VertexHandle a, VertexHandle b, VertexHandle c)
{
    return {HalfEdge{a, b}, HalfEdge{b, c}, HalfEdge{c, a}};
}

// Two neighbours agree when they run along their shared edge in opposite directions. On edge {0,
// 1}, triangle (0, 1, 2) gives +1 and (1, 0, 3) gives -1, so they are compatible. Two equal
// directions mean that one triangle is turned over.
bool HaveCompatibleOrientationAlongEdge(const Triangle& r1, const Triangle& r2, const Edge& edge)
{
    const int s1 = DirectionAlong(r1, edge);
    const int s2 = DirectionAlong(r2, edge);
    if (s1 == 0 || s2 == 0)
        ThrowMeshError(L"One of the triangles does not contain the edge");
    return s1 != s2;
}

// Returns 1 for the same corners in the same cyclic order, -1 for the same corners in opposite
// order and 0 otherwise. Compared with (1, 2, 3), the triangle (2, 3, 1) gives 1, (1, 3, 2) gives
// -1 and (1, 2, 4) gives 0.
int CompareTriangles(const Triangle& r1, const Triangle& r2)
{
    const std::uint32_t* a = r1.indices;
    const std::uint32_t* b = r2.indices;
    for (int k = 0; k < 3; ++k)
    {
        if (b[0] == a[k] && b[1] == a[(k + 1) % 3] && b[2] == a[(k + 2) % 3])
            return 1;
    }
    for (int k = 0; k < 3; ++k)
    {
        if (b[0] == a[k] && b[1] == a[(k + 2) % 3] && b[2] == a[(k + 1) % 3])
            return -1;
    }
    return 0;
}

// ------------------------------------------------------------ the mesh

qnvSimpleChangeableMeshWithEdges<float>::qnvSimpleChangeableMeshWithEdges(const cadcam::qnContainerMeshF& mesh)
    : m_units(mesh.GetUnits()), m_vertexToEdge(mesh.GetPoints().size())
{
    LargeArrays::Reserve(m_vertices, mesh.GetPoints().size());
    m_vertices.assign(mesh.GetPoints().begin(), mesh.GetPoints().end());
    const std::vector<Triangle>& source = mesh.GetTriangles();
    // Every index is checked, degenerate records too, before anything is built.
    const std::size_t vertexCount = m_vertices.size();
    for (const Triangle& r : source)
    {
        if (r.indices[0] >= vertexCount || r.indices[1] >= vertexCount || r.indices[2] >= vertexCount)
            ThrowVertexRange();
    }
    m_triangles.Assign(source);
    for (std::size_t t = 0; t < source.size(); ++t)
    {
        if (IsDegenerate(source[t]))
        {
            // The record is kept in a separate list and its handle is freed, so the handles of the
            // other triangles still equal their source index. If record 3 is (5, 5, 6), handle 3
            // becomes available to the first AddTriangle.
            m_degeneratedTriangles.push_back(source[t]);
            m_triangles.Remove(t);
        }
    }
    // The edge map and the neighbour lists read the same records and nothing
    // else: both are built at once, each in handle order as on its own.
    std::exception_ptr failure[2];
#pragma omp parallel sections num_threads(2)
    {
#pragma omp section
        {
            // An exception must not leave an OpenMP section, as that would end the program. It is
            // stored here and thrown again after both sections have finished.
            try
            {
                m_edges.Build(vertexCount, m_triangles.GetRecords(), m_triangles.GetValidFlags());
            }
            catch (...)
            {
                failure[0] = std::current_exception();
            }
        }
#pragma omp section
        {
            try
            {
                m_vertexToEdge.Build(m_triangles.GetRecords(), m_triangles.GetValidFlags());
            }
            catch (...)
            {
                failure[1] = std::current_exception();
            }
        }
    }
    // If both builds failed, the error of the edge map is the one reported. The constructor then
    // ends without a mesh.
    for (const std::exception_ptr& f : failure)
    {
        if (f)
            std::rethrow_exception(f);
    }
}

// All checks come before the first change, so a rejected triangle leaves the mesh untouched.
// Records, edge map and neighbour lists are then updated in that order, because the edge map needs
// the new handle.
TriangleHandle qnvSimpleChangeableMeshWithEdges<float>::AddTriangle(VertexHandle a, VertexHandle b, VertexHandle c)
{
    if (a == b || b == c || a == c)
        ThrowMeshError(L"Ardeval::SimpleChangeableMesh::qnvSimpleChangeableMeshWithEdges<float>::AddTriangle: Two "
                       L"vertices of triangle are identical, this is not valid. Triangle-vertices have to be unique.");
    // The records hold 32-bit indices.
    const VertexHandle limit =
        std::min<VertexHandle>(m_vertices.size(), std::numeric_limits<std::uint32_t>::max() + VertexHandle(1));
    if (a >= limit || b >= limit || c >= limit)
        ThrowMeshError(L"VertexHandles not in range");
    const TriangleHandle t = m_triangles.Add(a, b, c);
    m_edges.AddTriangle(t, a, b, c);
    for (const HalfEdge& h : CreateTriangleHalfEdges(a, b, c))
    {
        // Another triangle may already use this half-edge in the same direction. It is listed once
        // however many triangles share it; the edge map holds the individual uses.
        if (!m_vertexToEdge.HasHalfEdge(h.from, h.to))
            m_vertexToEdge.AddHalfEdge(h.from, h.to);
    }
    return t;
}

void qnvSimpleChangeableMeshWithEdges<float>::RemoveTriangle(TriangleHandle t)
{
    // The corners are copied first because they are needed after the record has been freed. An
    // invalid or already removed handle throws here, before anything changes.
    const TriangleVertices v = m_triangles.GetTriangleVertices(t);
    m_edges.RemoveTriangle(t, v[0], v[1], v[2]);
    m_triangles.Remove(t);
    for (const HalfEdge& h : CreateTriangleHalfEdges(v[0], v[1], v[2]))
    {
        // The edge map no longer holds this triangle, so it tells whether another one still runs
        // the same way. If two triangles both run 3->4, removing one keeps the half-edge in the
        // lists. Asking before the removal above would always find it in use.
        if (!m_edges.GetHalfEdgeIsUsed(h.from, h.to))
            m_vertexToEdge.RemoveHalfEdge(h.from, h.to);
    }
}

std::vector<HalfEdge> qnvSimpleChangeableMeshWithEdges<float>::GetHalfEdgesFrom(VertexHandle v) const
{
    return EdgeUtil::CreateHalfEdges(v, m_vertexToEdge.GetOtherVertexOfEdgesStartingAt(v));
}

std::vector<HalfEdge> qnvSimpleChangeableMeshWithEdges<float>::GetHalfEdgesTo(VertexHandle v) const
{
    return EdgeUtil::CreateHalfEdges(m_vertexToEdge.GetOtherVertexOfEdgesEndingAt(v), v);
}

// Both ends of the edge must be corners of the triangle. Since stored triangles have three
// different corners, the one that is neither end is the answer: for (4, 9, 6) and edge {4, 6} it
// is 9.
VertexHandle qnvSimpleChangeableMeshWithEdges<float>::GetVertexOppositeToEdge(TriangleHandle t,
                                                                              const Edge& edge) const
{
    const TriangleVertices v = m_triangles.GetTriangleVertices(t);
    const auto has = [&v](VertexHandle w) { return v[0] == w || v[1] == w || v[2] == w; };
    if (!has(edge.first) || !has(edge.second))
        ThrowMeshError(L"Edge not in triangle");
    for (VertexHandle w : v)
    {
        if (w != edge.first && w != edge.second)
            return w;
    }
    ThrowMeshError(L"Edge not in triangle");
}

// Picks the candidate that runs along the edge against t. If both do, c1 wins because it is tested
// first. All three handles must be valid, even when the second candidate is not needed for the
// decision.
TriangleHandle qnvSimpleChangeableMeshWithEdges<float>::ChooseCompatibleTriangle(TriangleHandle t, const Edge& edge,
                                                                                 TriangleHandle c1,
                                                                                 TriangleHandle c2) const
{
    const Triangle& r = GetTriangle(t);
    const Triangle& r1 = GetTriangle(c1);
    const Triangle& r2 = GetTriangle(c2);
    if (HaveCompatibleOrientationAlongEdge(r, r1, edge))
        return c1;
    if (HaveCompatibleOrientationAlongEdge(r, r2, edge))
        return c2;
    ThrowMeshError(L"None of the two given triangles has a compatible orientation with the first");
}

bool qnvSimpleChangeableMeshWithEdges<float>::AllLoopEdgesAreRegular(const std::vector<VertexHandle>& loop) const
{
    const std::size_t n = loop.size();
    for (std::size_t i = 1; i <= n; ++i)
    {
        // The modulo closes the loop: with four vertices the last step, i = 4, tests the edge
        // between loop[3] and loop[0]. An edge missing from the mesh throws instead of giving
        // false, and an empty loop gives true.
        if (!m_edges.GetEdgeData(EdgeOf(loop[i - 1], loop[i % n])).IsRegular())
            return false;
    }
    return true;
}

// Replaces the two triangles on either side of a quad's diagonal by two that share the other
// diagonal. The quad lists its corners in order around the outline, and the new triangles take
// their orientation from that order.
TriangleHandle qnvSimpleChangeableMeshWithEdges<float>::FlipEdge(const std::vector<VertexHandle>& quad,
                                                                 const Edge& edge, TriangleHandle t1,
                                                                 TriangleHandle t2)
{
    if (quad.size() != 4)
        ThrowMeshError(L"A quad around an edge holds four vertices");
    // Both handles read before either triangle goes.
    GetTriangle(t1);
    GetTriangle(t2);
    RemoveTriangle(t1);
    RemoveTriangle(t2);
    // If quad[0] lies on the old diagonal, that diagonal joins corners 0 and 2, so the new
    // triangles share 1 and 3. Otherwise it joins 1 and 3, and they share 0 and 2.
    if (quad[0] == edge.first || quad[0] == edge.second)
    {
        AddTriangle(quad[1], quad[2], quad[3]);
        return AddTriangle(quad[3], quad[0], quad[1]);
    }
    AddTriangle(quad[0], quad[1], quad[2]);
    // The result is the handle of the second new triangle. The freed handles join the end of the
    // free list, so the new triangles get t1 and t2 again only if that list was empty; with t1 = 8
    // and t2 = 9 the result is then 9.
    return AddTriangle(quad[2], quad[3], quad[0]);
}

qnvSimpleChangeableMeshWithEdges<float>::MeshPtr qnvSimpleChangeableMeshWithEdges<float>::CreateMesh() const
{
    // Arrays built once and shared: the mesh's precision is the same 1e-6.
    using Mesh = cadcam::qnTMesh<float>;
    const Mesh::PointVectorPtr points(new Mesh::PointVector());
    LargeArrays::Reserve(*points, m_vertices.size());
    // All vertices are copied, even those no triangle uses any more, because the triangles refer
    // to them by position.
    points->assign(m_vertices.begin(), m_vertices.end());
    // Removed triangles and the degenerate records set aside at construction are left out.
    const Mesh::TriangleVectorPtr triangles(new Mesh::TriangleVector(m_triangles.GetValidTriangles()));
    return MeshPtr(new Mesh(points, triangles, m_units));
}

// ---------------------------------------------------- MultiDirectedEdgeGraph

void MultiDirectedEdgeGraph::AddHalfEdge(VertexHandle from, VertexHandle to)
{
    if (from == to)
        ThrowMeshError(L"Ardeval::SimpleChangeableMesh::MultiDirectedEdgeGraph::AddHalfEdge: While adding "
                       L"half-edge: from-vertex == t-vertex, this is illegal. Please fix the inserted data "
                       L"beforehand.");
    // The entry for the start vertex is created together with its first target, so no vertex is
    // stored with an empty set of targets.
    m_edges[from].insert(to);
}

std::vector<VertexHandle> MultiDirectedEdgeGraph::GetHalfEdgesFrom(VertexHandle v) const
{
    const auto it = m_edges.find(v);
    if (it == m_edges.end())
        return {};
    return std::vector<VertexHandle>(it->second.begin(), it->second.end());
}

void MultiDirectedEdgeGraph::RemoveHalfEdge(VertexHandle from, VertexHandle to)
{
    const auto it = m_edges.find(from);
    if (it == m_edges.end())
        return;
    const auto target = it->second.find(to);
    if (target == it->second.end())
        return;
    // Erasing through the iterator takes out one element rather than everything equal to the
    // value.
    it->second.erase(target);
    // A vertex without targets has to go: GetSmallestVertex would otherwise return it, and
    // GetSmallestTarget reads the first target without testing for an empty set.
    if (it->second.empty())
        m_edges.erase(it);
}

// Looks for a vertex x with half-edges b->x and x->a, which close a triangle with a->b. The
// half-edge a->b itself is not looked up, so the caller must know that it exists. With a = 1, b =
// 2 and half-edges 2->3 and 3->1, out becomes 1->2, 2->3, 3->1. The first match is taken, and out
// stays unchanged when there is none.
bool MultiDirectedEdgeGraph::FindTriangleCycle(VertexHandle a, VertexHandle b, std::vector<HalfEdge>& out) const
{
    const auto fromB = m_edges.find(b);
    if (fromB == m_edges.end())
        return false;
    for (VertexHandle x : fromB->second)
    {
        const auto fromX = m_edges.find(x);
        if (fromX != m_edges.end() && fromX->second.count(a) > 0)
        {
            out = {HalfEdge{a, b}, HalfEdge{b, x}, HalfEdge{x, a}};
            return true;
        }
    }
    return false;
}

VertexHandle MultiDirectedEdgeGraph::GetSmallestVertex() const
{
    if (m_edges.empty())
        ThrowMeshError(L"The half-edge graph is empty");
    return m_edges.begin()->first;
}

// A vertex without outgoing half-edges throws here, whereas GetHalfEdgesFrom answers the same case
// with an empty list.
VertexHandle MultiDirectedEdgeGraph::GetSmallestTarget(VertexHandle v) const
{
    const auto it = m_edges.find(v);
    if (it == m_edges.end())
        ThrowMeshError(L"The half-edge graph holds no half-edge from this vertex");
    return *it->second.begin();
}
} // namespace SimpleChangeableMesh
} // namespace Ardeval
