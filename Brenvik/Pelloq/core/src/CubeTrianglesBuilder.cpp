// The cube-triangle builder: cycles of a cell from the cache or the
// topology, feature vertices on the faces, the cycle collection, the
// emission of triangles and the edge list.
#include <Brenvik/CubeTrianglesBuilder.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>

namespace Brenvik
{
namespace
{
bool SamePosition(const Ardeval::qnvNailPoint& a, const Ardeval::qnvNailPoint& b)
{
    return a.position[0] == b.position[0] && a.position[1] == b.position[1] && a.position[2] == b.position[2];
}

// The integer part of the first word of the source read as a float; 0 for
// no source and for the two patterns of an unset word; NaN and values out of
// range give 0x80000000, as the processor's truncation does.
std::uint32_t ColourFromSource(const Ardeval::qnvVertexData* source)
{
    if (source == nullptr)
        return 0u;
    const std::uint32_t bits = static_cast<std::uint32_t>(source->deviation);
    if (bits == 0xFFFFFFFFu || bits == 0x7FFFFFFFu)
        return 0u;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    if (!(value > -2147483904.0f && value < 2147483648.0f))
        return 0x80000000u;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
}
} // namespace

// ---------------------------------------------------------------- edge list

BuildCubeTrianglesEdgeList::~BuildCubeTrianglesEdgeList()
{
    delete[] segments;
}

void BuildCubeTrianglesEdgeList::Grow(std::uint64_t atLeast)
{
    const std::uint64_t largest = std::numeric_limits<std::size_t>::max() / sizeof(CubeEdgeSegment);
    std::uint64_t wanted = std::max(capacity + capacity / 2u, atLeast);
    if (wanted > largest)
        wanted = largest;
    if (wanted < atLeast)
        throw std::bad_alloc();
    CubeEdgeSegment* grown = new CubeEdgeSegment[static_cast<std::size_t>(wanted)];
    if (count > 0)
        std::memcpy(grown, segments, static_cast<std::size_t>(count) * sizeof(CubeEdgeSegment));
    delete[] segments;
    segments = grown;
    capacity = wanted;
}

void BuildCubeTrianglesEdgeList::Reserve(std::uint64_t wanted)
{
    if (wanted > capacity)
    {
        const std::uint64_t keep = capacity;
        capacity = 0;
        try
        {
            Grow(wanted);
        }
        catch (...)
        {
            capacity = keep;
            throw;
        }
    }
}

void BuildCubeTrianglesEdgeList::Append(const float (&start)[3], const float (&end)[3])
{
    if (count == capacity)
        Grow(count + 1u);
    CubeEdgeSegment& s = segments[count];
    std::copy(start, start + 3, s.start);
    std::copy(end, end + 3, s.end);
    ++count;
}

// ---------------------------------------------------------------- feature vertices

Ardeval::qnvNailPoint& CubeTrianglesBuilder::FeatureVertexStore::Append(const Ardeval::qnvNailPoint& record)
{
    if (m_count == m_blocks.size() * kBlock)
        m_blocks.emplace_back(new Ardeval::qnvNailPoint[kBlock]);
    Ardeval::qnvNailPoint& slot = m_blocks[m_count / kBlock][m_count % kBlock];
    slot = record;
    ++m_count;
    return slot;
}

// ---------------------------------------------------------------- builder

CubeTrianglesBuilder::CubeTrianglesBuilder(std::uint8_t featureModeByte, std::uint8_t topologyVerbose,
                                           std::uint8_t sameSurfaceByte)
    : featureMode(static_cast<float>(featureModeByte)), sameSurfaceCheck(sameSurfaceByte != 0),
      m_topology(new CubeTopology())
{
    m_topology->verbose = topologyVerbose != 0;
}

CubeTrianglesBuilder::~CubeTrianglesBuilder()
{
    // Cycles of the collection and the scratch refer to the store: they go first.
    m_collection.Clear();
    m_cycles.clear();
}

void CubeTrianglesBuilder::Reset()
{
    m_collection.Clear();
    m_featureVertices.Clear();
    m_triangles.Clear();
    m_edges.Clear();
}

bool CubeTrianglesBuilder::Rebind(const EdgeVertexLists& edgeLists)
{
    for (Cycle& cycle : m_cycles)
    {
        for (VertexRef& r : cycle.vertices)
        {
            if (r.edge < 0 || r.edge >= 12 || edgeLists[r.edge].empty())
                return false;
            r = edgeLists[r.edge].front();
        }
    }
    return true;
}

void CubeTrianglesBuilder::Store(std::uint32_t key)
{
    // Only the edges matter: the vertices are rebound from the cell's lists,
    // so the cache keeps no cell's storage alive.
    CycleList& stored = m_cycleCache[key];
    stored.clear();
    for (const Cycle& cycle : m_cycles)
    {
        stored.emplace_back();
        Cycle& copy = stored.back();
        copy.tag = cycle.tag;
        copy.box = cycle.box;
        for (const VertexRef& r : cycle.vertices)
            copy.vertices.emplace_back(nullptr, r.edge);
    }
}

bool CubeTrianglesBuilder::BuildCubeTriangles(const CellBox& box, const EdgeVertexLists& edgeLists,
                                              Ardeval::qnvMoveListView* moves)
{
    // The largest list and, for lists of at most one vertex, the key; without
    // branches on which edges carry a vertex (they vary from cell to cell).
    static const Ardeval::qnvNailPoint kNoVertex;
    std::size_t most = 0;
    std::uint32_t key = 0;
    for (int e = 0; e < 12; ++e)
    {
        const std::vector<VertexRef>& list = edgeLists[e];
        const std::size_t size = list.size();
        most = std::max(most, size);
        const bool has = size != 0;
        const Ardeval::qnvNailPoint* v = has ? list.data()->vertex : &kNoVertex;
        v = v != nullptr ? v : &kNoVertex;
        key |= static_cast<std::uint32_t>(has) << e | static_cast<std::uint32_t>(v->entry != 0) << (12 + e);
    }
    if (most == 0)
        return true;
    bool cacheable = true;
    if (most >= 2)
    {
        if (!m_topology->buildCycles(box, edgeLists, m_cycles, cacheable, moves, level))
            return false;
    }
    else
    {
        const auto found = m_cycleCache.find(key);
        bool hit = false;
        if (found != m_cycleCache.end())
        {
            m_cycles = found->second;
            hit = Rebind(edgeLists);
            for (Cycle& cycle : m_cycles)
            {
                cycle.box = box;
                cycle.tag = level;
            }
        }
        if (!hit)
        {
            if (!m_topology->buildCycles(box, edgeLists, m_cycles, cacheable, moves, level))
                return false;
            if (cacheable)
                Store(key);
        }
    }
    for (Cycle& cycle : m_cycles)
    {
        if (featureMode != 0.0f && InsertFaceFeatureVertices(cycle) == kParkCycle)
        {
            m_collection.AddCycle(cycle);
            continue;
        }
        TriangulateCycle(cycle);
    }
    return true;
}

std::uint64_t CubeTrianglesBuilder::InsertFaceFeatureVertices(Cycle& cycle)
{
    Cycle::VertexList& v = cycle.vertices;
    if (v.size() < 2)
        return 0;
    using It = Cycle::VertexList::iterator;
    const auto nextUnmarked = [&v](It from)
    {
        It x = from;
        for (;;)
        {
            ++x;
            if (x == v.end())
                x = v.begin();
            if (x == from || x->edge != kMarkedEdge)
                return x;
        }
    };
    const It first = v.begin();
    It q = first;
    It r = nextUnmarked(q);
    if (r != q)
    {
        while (q->edge == r->edge)
        {
            q = r;
            r = nextUnmarked(r);
            if (r == first)
                break;
        }
    }
    const It s = q;
    if (s->edge == kMarkedEdge)
        return 0;
    CubeFace f = Cube::getFaceOfEdgeVertex(s->edge, s->vertex->entry != 0);
    std::uint64_t inserted = 0;
    bool deferred = false;
    do
    {
        int code = 0;
        float point[3];
        if (q->edge != kMarkedEdge && r->edge != kMarkedEdge)
            code = m_topology->computeFeatureVertex(cycle.box, f, *q, *r, point, 0, sameSurfaceCheck, cosineLimit);
        if (code == 1 || code == 2)
        {
            Ardeval::qnvNailPoint record;
            std::copy(point, point + 3, record.position);
            record.colour = ColourFromSource(q->vertex->vertexData);
            record.vertexData = q->vertex->vertexData;
            record.entry = 0;
            record.element = nullptr;
            record.cell = kMarkedEdge;
            v.insert(r, NewFeatureVertex(record));
            ++inserted;
        }
        else if (code == 3)
            deferred = true;
        f = Cube::getOtherFace(r->edge, f);
        q = r;
        r = nextUnmarked(r);
    } while (q != s);
    return deferred ? kParkCycle : inserted;
}

VertexRef CubeTrianglesBuilder::NewFeatureVertex(const Ardeval::qnvNailPoint& record)
{
    Ardeval::qnvNailPoint& stored = m_featureVertices.Append(record);
    stored.index = static_cast<std::uint64_t>(static_cast<std::uint32_t>(nextLocalId++));
    return VertexRef(&stored, stored.cell);
}

void CubeTrianglesBuilder::AddCubeTriangle(const VertexRef& a, const VertexRef& b, const VertexRef& c,
                                           std::uint64_t tag)
{
    // No cycle is being triangulated: there is no ring to seat corners on.
    m_ring.clear();
    Emit(*a.vertex, a.edge, *b.vertex, b.edge, *c.vertex, c.edge, tag);
}

void CubeTrianglesBuilder::Emit(const Ardeval::qnvNailPoint& a, CubeEdge ea, const Ardeval::qnvNailPoint& b,
                                CubeEdge eb, const Ardeval::qnvNailPoint& c, CubeEdge ec, std::uint64_t tag)
{
    if (SamePosition(a, b) || SamePosition(b, c) || SamePosition(c, a))
        return;
    // A corner without a local id throws before any corner widens the id
    // range, so a refused triangle leaves the list as it was.
    for (const Ardeval::qnvNailPoint* corner : {&a, &b, &c})
        if (!HasLocalId(*corner))
            m_triangles.AddTriangle(*corner);
    m_triangles.AddTriangle(a);
    m_triangles.AddTriangle(b);
    m_triangles.AddTriangle(c);
    CubeTriangle& t = m_triangles.AppendTriangle(a, ea, b, eb, c, ec, tag);
    for (CubeTriangleVertex& v : t.vertices)
    {
        v.colour = (v.colour & 0xFFFFFFu) | alphaMask;
        if (v.edge() == kMarkedEdge)
            SeatOnRing(v);
    }
}

void CubeTrianglesBuilder::SeatOnRing(CubeTriangleVertex& corner) const
{
    // The fan that joined the edge vertex to the copy had no area and was
    // dropped, and with it the cell's face side through that vertex.
    for (const VertexRef* r : m_ring)
        if (r->edge != kMarkedEdge && r->edge >= 0 && r->edge < 12 && r->vertex != nullptr &&
            r->vertex->key != 0 && SamePosition(*r->vertex, corner))
        {
            corner.key = r->vertex->key;
            corner.seat = r->edge;
            return;
        }
}

void CubeTrianglesBuilder::TriangulateCycleCollection()
{
    if (mergeSuppression == 0)
        m_collection.MergeCycles();
    const bool parked = !m_collection.GetCycles().empty();
    for (const CyclePtr& cycle : m_collection.GetCycles())
        TriangulateCycle(*cycle);
    m_collection.Clear();
    if (parked)
        RemoveFins();
}

void CubeTrianglesBuilder::RemoveFins()
{
    m_triangles.RemoveOppositePairs(m_pairEntries);
}
} // namespace Brenvik
