#include "qnArdevalUtil/qnvSimpleChangeableMesh.h"

#include <misc/qnException.h>

#include <algorithm>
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

[[noreturn]] void ThrowVertexRange()
{
    throw std::out_of_range("invalid vector<T> subscript");
}

bool IsDegenerate(const Triangle& r)
{
    return r.indices[0] == r.indices[1] || r.indices[1] == r.indices[2] || r.indices[0] == r.indices[2];
}

Edge EdgeOf(VertexHandle a, VertexHandle b)
{
    return a < b ? Edge{a, b} : Edge{b, a};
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

EdgeData::EdgeData(const EdgeData& other)
    : m_inline{other.m_inline[0], other.m_inline[1]}, m_count(other.m_count),
      m_heap(other.m_heap ? std::make_unique<std::vector<std::uint64_t>>(*other.m_heap) : nullptr)
{
}

EdgeData& EdgeData::operator=(const EdgeData& other)
{
    if (this != &other)
    {
        EdgeData copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::vector<TriangleHandle> EdgeData::GetTriangles() const
{
    std::vector<TriangleHandle> out(m_count);
    for (std::uint32_t i = 0; i < m_count; ++i)
        out[i] = GetTriangle(i);
    return out;
}

std::vector<EdgeTriangleRef> EdgeData::GetEntries() const
{
    std::vector<EdgeTriangleRef> out(m_count);
    for (std::uint32_t i = 0; i < m_count; ++i)
        out[i] = GetEntry(i);
    return out;
}

bool EdgeData::ContainsHalfEdgeWithGivenOrientation(bool reversed) const
{
    const std::uint64_t* d = Data();
    for (std::uint32_t i = 0; i < m_count; ++i)
        if (((d[i] & 1u) != 0) == reversed)
            return true;
    return false;
}

std::int64_t EdgeData::GetNumberAndDirectionOfUnmatchedHalfedges() const
{
    const std::uint64_t* d = Data();
    std::int64_t reversedCount = 0;
    for (std::uint32_t i = 0; i < m_count; ++i)
        reversedCount += static_cast<std::int64_t>(d[i] & 1u);
    return static_cast<std::int64_t>(m_count) - 2 * reversedCount;
}

bool EdgeData::IsRegular() const
{
    if (m_count == 0)
        ThrowMeshError(L"Why does this edge not have triangles?");
    if (m_count == 1)
        return true;
    if (m_count == 2)
        return ((Data()[0] ^ Data()[1]) & 1u) != 0;
    return false;
}

void EdgeData::RemoveTriangle(TriangleHandle t)
{
    std::uint64_t* d = Data();
    std::uint32_t i = 0;
    while (i < m_count && (d[i] >> 1) != t)
        ++i;
    if (i == m_count)
        ThrowMeshError(L"TriangleHandle to be erased was not found in vector");
    if (m_heap)
    {
        m_heap->erase(m_heap->begin() + i);
        --m_count;
        if (m_count <= 2)
        {
            // Back inline: a repaired edge keeps no heap list.
            std::copy(m_heap->begin(), m_heap->end(), m_inline);
            m_heap.reset();
        }
        return;
    }
    for (; i + 1 < m_count; ++i)
        d[i] = d[i + 1];
    --m_count;
}

void EdgeData::Append(const EdgeTriangleRef& ref)
{
    const std::uint64_t packed = Pack(ref);
    if (!m_heap && m_count < 2)
    {
        m_inline[m_count++] = packed;
        return;
    }
    if (!m_heap)
    {
        m_heap = std::make_unique<std::vector<std::uint64_t>>();
        m_heap->reserve(4);
        m_heap->assign(m_inline, m_inline + m_count);
    }
    m_heap->push_back(packed);
    ++m_count;
}

// ------------------------------------------------- EdgeToTriangleContainer

void EdgeToTriangleContainer::Build(std::size_t vertexCount, const std::vector<Triangle>& records,
                                    const std::vector<bool>& valid)
{
    m_overflow.clear();
    // Entries grouped by smaller vertex (a stable counting sort keeps handle
    // order), then each group sorted stably by the larger vertex.
    std::vector<std::uint64_t> start(vertexCount + 1, 0);
    for (std::size_t t = 0; t < records.size(); ++t)
    {
        if (!valid[t])
            continue;
        const std::uint32_t* v = records[t].indices;
        ++start[std::size_t(std::min(v[0], v[1])) + 1];
        ++start[std::size_t(std::min(v[1], v[2])) + 1];
        ++start[std::size_t(std::min(v[2], v[0])) + 1];
    }
    for (std::size_t v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];

    struct Entry
    {
        std::uint64_t second;
        EdgeTriangleRef ref;
    };
    std::vector<Entry> entries(start[vertexCount]);
    {
        std::vector<std::uint64_t> cursor(start.begin(), start.end() - 1);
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
                entries[cursor[lo]++] = Entry{std::max(from, to), EdgeTriangleRef{t, from > to}};
            }
        }
    }

    m_offsets.assign(vertexCount + 1, 0);
    m_seconds.clear();
    m_base.clear();
    m_seconds.reserve(entries.size() / 2 + 1);
    m_base.reserve(entries.size() / 2 + 1);
    const auto bySecond = [](const Entry& a, const Entry& b) { return a.second < b.second; };
    for (std::size_t v = 0; v < vertexCount; ++v)
    {
        const auto first = entries.begin() + static_cast<std::ptrdiff_t>(start[v]);
        const auto last = entries.begin() + static_cast<std::ptrdiff_t>(start[v + 1]);
        if (last - first <= 16)
        {
            for (auto i = first + 1; i < last; ++i)
            {
                const Entry e = *i;
                auto j = i;
                for (; j > first && (j - 1)->second > e.second; --j)
                    *j = *(j - 1);
                *j = e;
            }
        }
        else
            std::stable_sort(first, last, bySecond);
        for (auto i = first; i < last; ++i)
        {
            if (i == first || i->second != (i - 1)->second)
            {
                m_seconds.push_back(i->second);
                m_base.emplace_back();
            }
            m_base.back().Append(i->ref);
        }
        m_offsets[v + 1] = m_seconds.size();
    }
    m_baseLive = m_base.size();
}

const EdgeData* EdgeToTriangleContainer::FindBase(const Edge& edge) const
{
    if (edge.first + 1 >= m_offsets.size())
        return nullptr;
    const auto first = m_seconds.begin() + static_cast<std::ptrdiff_t>(m_offsets[edge.first]);
    const auto last = m_seconds.begin() + static_cast<std::ptrdiff_t>(m_offsets[edge.first + 1]);
    const auto it = std::lower_bound(first, last, edge.second);
    if (it == last || *it != edge.second)
        return nullptr;
    return &m_base[static_cast<std::size_t>(it - m_seconds.begin())];
}

EdgeData* EdgeToTriangleContainer::FindMutable(const Edge& edge)
{
    if (const EdgeData* base = FindBase(edge))
        return base->GetNumberOfTriangles() > 0 ? const_cast<EdgeData*>(base) : nullptr;
    const auto it = m_overflow.find(edge);
    return it == m_overflow.end() ? nullptr : &it->second;
}

const EdgeData* EdgeToTriangleContainer::FindEdge(const Edge& edge) const
{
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
    const std::uint32_t* d = data.data() + s.offset;
    for (std::uint32_t i = 0; i < s.size; ++i)
        if (d[i] == w)
            return true;
    return false;
}

void VertexToEdgeKeep::Lists::AddUnique(VertexHandle v, VertexHandle w)
{
    if (Contains(v, w))
        return;
    Slot& s = slots[v];
    if (s.size == s.capacity)
    {
        const std::uint32_t capacity = std::max<std::uint32_t>(4, s.capacity * 2);
        const std::uint64_t offset = data.size();
        data.resize(offset + capacity);
        std::copy(data.begin() + static_cast<std::ptrdiff_t>(s.offset),
                  data.begin() + static_cast<std::ptrdiff_t>(s.offset + s.size),
                  data.begin() + static_cast<std::ptrdiff_t>(offset));
        s.offset = offset;
        s.capacity = capacity;
    }
    data[s.offset + s.size++] = static_cast<std::uint32_t>(w);
}

void VertexToEdgeKeep::Lists::Remove(VertexHandle v, VertexHandle w)
{
    Slot& s = At(v);
    std::uint32_t* d = data.data() + s.offset;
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
    const std::uint32_t* d = data.data() + s.offset;
    return std::vector<VertexHandle>(d, d + s.size);
}

void VertexToEdgeKeep::Lists::Reserve(const std::vector<std::uint32_t>& counts)
{
    slots.assign(counts.size(), Slot());
    std::uint64_t offset = 0;
    for (std::size_t v = 0; v < counts.size(); ++v)
    {
        slots[v].offset = offset;
        slots[v].capacity = counts[v];
        offset += counts[v];
    }
    data.assign(offset, 0);
}

VertexToEdgeKeep::VertexToEdgeKeep(std::size_t vertexCount)
{
    m_outgoing.slots.assign(vertexCount, Lists::Slot());
    m_incoming.slots.assign(vertexCount, Lists::Slot());
}

void VertexToEdgeKeep::Build(const std::vector<Triangle>& records, const std::vector<bool>& valid)
{
    // Room for every half-edge at each end, so no list moves while building.
    const std::size_t vertexCount = GetNumberOfVertices();
    std::vector<std::uint32_t> out(vertexCount, 0);
    std::vector<std::uint32_t> in(vertexCount, 0);
    for (std::size_t t = 0; t < records.size(); ++t)
    {
        if (!valid[t])
            continue;
        const std::uint32_t* v = records[t].indices;
        for (int i = 0; i < 3; ++i)
        {
            ++out.at(v[i]);
            ++in.at(v[(i + 1) % 3]);
        }
    }
    m_outgoing.Reserve(out);
    m_incoming.Reserve(in);
    for (std::size_t t = 0; t < records.size(); ++t)
    {
        if (!valid[t])
            continue;
        const std::uint32_t* v = records[t].indices;
        for (int i = 0; i < 3; ++i)
        {
            m_outgoing.AddUnique(v[i], v[(i + 1) % 3]);
            m_incoming.AddUnique(v[(i + 1) % 3], v[i]);
        }
    }
}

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

void TriangleContainer::Assign(std::vector<Triangle> records)
{
    m_records = std::move(records);
    m_valid.assign(m_records.size(), true);
    m_free.clear();
}

TriangleHandle TriangleContainer::Add(VertexHandle a, VertexHandle b, VertexHandle c)
{
    const Triangle record(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                          static_cast<std::uint32_t>(c), Point(0, 0, 0));
    if (!m_free.empty())
    {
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

void TriangleContainer::Remove(TriangleHandle t)
{
    m_free.push_back(t);
    m_valid[t] = false;
}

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

std::vector<Triangle> TriangleContainer::GetValidTriangles() const
{
    std::vector<Triangle> out;
    out.reserve(GetNumberOfRegularTriangles());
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

bool HaveCompatibleOrientationAlongEdge(const Triangle& r1, const Triangle& r2, const Edge& edge)
{
    const int s1 = DirectionAlong(r1, edge);
    const int s2 = DirectionAlong(r2, edge);
    if (s1 == 0 || s2 == 0)
        ThrowMeshError(L"One of the triangles does not contain the edge");
    return s1 != s2;
}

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
    : m_vertices(mesh.GetPoints()), m_units(mesh.GetUnits()), m_vertexToEdge(mesh.GetPoints().size())
{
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
            m_degeneratedTriangles.push_back(source[t]);
            m_triangles.Remove(t);
        }
    }
    m_edges.Build(vertexCount, m_triangles.GetRecords(), m_triangles.GetValidFlags());
    m_vertexToEdge.Build(m_triangles.GetRecords(), m_triangles.GetValidFlags());
}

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
        if (!m_vertexToEdge.HasHalfEdge(h.from, h.to))
            m_vertexToEdge.AddHalfEdge(h.from, h.to);
    }
    return t;
}

void qnvSimpleChangeableMeshWithEdges<float>::RemoveTriangle(TriangleHandle t)
{
    const TriangleVertices v = m_triangles.GetTriangleVertices(t);
    m_edges.RemoveTriangle(t, v[0], v[1], v[2]);
    m_triangles.Remove(t);
    for (const HalfEdge& h : CreateTriangleHalfEdges(v[0], v[1], v[2]))
    {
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
        if (!m_edges.GetEdgeData(EdgeOf(loop[i - 1], loop[i % n])).IsRegular())
            return false;
    }
    return true;
}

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
    if (quad[0] == edge.first || quad[0] == edge.second)
    {
        AddTriangle(quad[1], quad[2], quad[3]);
        return AddTriangle(quad[3], quad[0], quad[1]);
    }
    AddTriangle(quad[0], quad[1], quad[2]);
    return AddTriangle(quad[2], quad[3], quad[0]);
}

qnvSimpleChangeableMeshWithEdges<float>::MeshPtr qnvSimpleChangeableMeshWithEdges<float>::CreateMesh() const
{
    return MeshPtr(new cadcam::qnTMesh<float>(m_vertices, m_triangles.GetValidTriangles(), m_units));
}

// ---------------------------------------------------- MultiDirectedEdgeGraph

void MultiDirectedEdgeGraph::AddHalfEdge(VertexHandle from, VertexHandle to)
{
    if (from == to)
        ThrowMeshError(L"Ardeval::SimpleChangeableMesh::MultiDirectedEdgeGraph::AddHalfEdge: While adding "
                       L"half-edge: from-vertex == t-vertex, this is illegal. Please fix the inserted data "
                       L"beforehand.");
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
    it->second.erase(target);
    if (it->second.empty())
        m_edges.erase(it);
}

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

VertexHandle MultiDirectedEdgeGraph::GetSmallestTarget(VertexHandle v) const
{
    const auto it = m_edges.find(v);
    if (it == m_edges.end())
        ThrowMeshError(L"The half-edge graph holds no half-edge from this vertex");
    return *it->second.begin();
}
} // namespace SimpleChangeableMesh
} // namespace Ardeval
