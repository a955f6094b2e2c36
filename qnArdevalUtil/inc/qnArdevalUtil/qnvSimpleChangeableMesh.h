#pragma once
// An editable, index-based float triangle mesh with complete edge bookkeeping:
// for every undirected edge the triangles along it (in attach order, each with
// the direction it runs the edge), for every vertex the neighbours reached by
// the half-edges leaving and entering it. Removed triangle handles are reused
// first in, first out. Edges are visited in ascending key order.
//
// Built for meshes of millions of triangles: the edges of the source mesh sit
// in one sorted array grouped by their smaller vertex (edges added later go to
// a small ordered overflow), edge lists keep two entries inline, and the
// per-vertex neighbour lists share one flat array.
//
// Failures are misc::qnException with the texts below; an out-of-range vertex
// of the per-vertex lists is std::out_of_range, also at construction for a
// source triangle whose index is at or beyond the point count.
#include <mesh/qnTMesh.h>
#include <misc/qnAutoPointer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Ardeval
{
namespace SimpleChangeableMesh
{
using VertexHandle = std::uint64_t;
using TriangleHandle = std::uint64_t;
using Triangle = cadcam::qnTMesh<float>::triangle_type;
using Point = cadcam::qnTPoint3d<float>;
using TriangleVertices = std::array<VertexHandle, 3>;

struct HalfEdge
{
    constexpr HalfEdge() = default;
    constexpr HalfEdge(VertexHandle from, VertexHandle to) : from(from), to(to) {}

    VertexHandle from = 0;
    VertexHandle to = 0;
    bool operator==(const HalfEdge& o) const { return from == o.from && to == o.to; }
    bool operator!=(const HalfEdge& o) const { return !(*this == o); }
    bool operator<(const HalfEdge& o) const { return from < o.from || (from == o.from && to < o.to); }
};

// An undirected edge, smaller handle first; ordered lexicographically.
struct Edge
{
    VertexHandle first = 0;
    VertexHandle second = 0;
    bool operator==(const Edge& o) const { return first == o.first && second == o.second; }
    bool operator!=(const Edge& o) const { return !(*this == o); }
    bool operator<(const Edge& o) const { return first < o.first || (first == o.first && second < o.second); }
};

// reversed: the triangle runs the edge from second to first.
struct EdgeTriangleRef
{
    TriangleHandle triangle = 0;
    bool reversed = false;
    bool operator==(const EdgeTriangleRef& o) const { return triangle == o.triangle && reversed == o.reversed; }
};

// The triangles of one edge in attach order, in 16 bytes: two entries live
// inline (an unused slot holds kEmpty); with more, the first slot holds kHeap
// and the second the address of a heap list holding all of them.
class EdgeData
{
public:
    EdgeData() = default;
    EdgeData(const EdgeData& other);
    EdgeData& operator=(const EdgeData& other);
    EdgeData(EdgeData&& other) noexcept : m_slot{other.m_slot[0], other.m_slot[1]}
    {
        other.m_slot[0] = other.m_slot[1] = kEmpty;
    }
    EdgeData& operator=(EdgeData&& other) noexcept;
    ~EdgeData();

    std::size_t GetNumberOfTriangles() const
    {
        return m_slot[0] == kHeap ? Heap()->size() : (m_slot[0] == kEmpty ? 0 : m_slot[1] == kEmpty ? 1 : 2);
    }
    std::vector<TriangleHandle> GetTriangles() const;
    std::vector<EdgeTriangleRef> GetEntries() const;
    // Unchecked: i below GetNumberOfTriangles.
    EdgeTriangleRef GetEntry(std::size_t i) const { return Unpack(Data()[i]); }
    TriangleHandle GetTriangle(std::size_t i) const { return Data()[i] >> 1; }
    bool ContainsHalfEdgeWithGivenOrientation(bool reversed) const;
    // Forward entries minus reversed entries.
    std::int64_t GetNumberAndDirectionOfUnmatchedHalfedges() const;
    // One entry, or two of opposite directions; no entry throws.
    bool IsRegular() const;
    // Erases the first entry of t, keeping the order of the others.
    void RemoveTriangle(TriangleHandle t);
    void Append(const EdgeTriangleRef& ref) { AppendPacked(Pack(ref)); }
    // A triangle handle shifted left by one, the reversed flag in bit 0.
    void AppendPacked(std::uint64_t packed);

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);
    static constexpr std::uint64_t kHeap = ~std::uint64_t(1);
    static std::uint64_t Pack(const EdgeTriangleRef& r) { return (r.triangle << 1) | (r.reversed ? 1u : 0u); }
    static EdgeTriangleRef Unpack(std::uint64_t v) { return EdgeTriangleRef{v >> 1, (v & 1u) != 0}; }
    std::vector<std::uint64_t>* Heap() const
    {
        return reinterpret_cast<std::vector<std::uint64_t>*>(static_cast<std::uintptr_t>(m_slot[1]));
    }
    const std::uint64_t* Data() const { return m_slot[0] == kHeap ? Heap()->data() : m_slot; }
    std::uint64_t* Data() { return m_slot[0] == kHeap ? Heap()->data() : m_slot; }
    void Release();

    std::uint64_t m_slot[2] = {kEmpty, kEmpty};
};

// Edge -> EdgeData in ascending key order. An edge is present exactly while
// at least one triangle is attached to it.
class EdgeToTriangleContainer
{
public:
    // The edges of the flagged records, attached in handle order; replaces
    // everything. A corner not below vertexCount throws std::out_of_range.
    void Build(std::size_t vertexCount, const std::vector<Triangle>& records, const std::vector<bool>& valid);

    // Attaches t to the edges of a->b, b->c, c->a in this order.
    void AddTriangle(TriangleHandle t, VertexHandle a, VertexHandle b, VertexHandle c);
    void RemoveTriangle(TriangleHandle t, VertexHandle a, VertexHandle b, VertexHandle c);
    // Erases the edge when its list becomes empty.
    void RemoveTriangleFromEdge(const Edge& edge, TriangleHandle t);

    const EdgeData& GetEdgeData(const Edge& edge) const;
    // Null when the edge is absent.
    const EdgeData* FindEdge(const Edge& edge) const;
    bool GetHalfEdgeIsUsed(VertexHandle from, VertexHandle to) const;
    std::size_t GetNumberOfEdges() const { return m_baseLive + m_overflow.size(); }

    // f(const Edge&, const EdgeData&) for every edge, ascending; f must not
    // change the container.
    template <typename F> void ForEachEdge(F&& f) const
    {
        auto extra = m_overflow.begin();
        const std::size_t groups = m_offsets.empty() ? 0 : m_offsets.size() - 1;
        for (std::size_t v = 0; v < groups; ++v)
        {
            for (std::uint64_t i = m_offsets[v]; i < m_offsets[v + 1]; ++i)
            {
                const Edge e{v, m_seconds[i]};
                for (; extra != m_overflow.end() && extra->first < e; ++extra)
                    f(extra->first, extra->second);
                if (m_base[i].GetNumberOfTriangles() > 0)
                    f(e, m_base[i]);
            }
        }
        for (; extra != m_overflow.end(); ++extra)
            f(extra->first, extra->second);
    }

private:
    // The slot of a built edge (live or emptied), else null.
    const EdgeData* FindBase(const Edge& edge) const;
    EdgeData* FindMutable(const Edge& edge);
    void Attach(VertexHandle from, VertexHandle to, TriangleHandle t);

    template <typename Entry>
    void BuildGroups(std::size_t vertexCount, const std::vector<Triangle>& records, const std::vector<bool>& valid);

    std::vector<std::uint64_t> m_offsets; // per smaller vertex, into m_seconds and m_base
    std::vector<std::uint32_t> m_seconds; // built from 32-bit indices
    std::vector<EdgeData> m_base;
    std::size_t m_baseLive = 0;
    std::map<Edge, EdgeData> m_overflow;
};

// For every vertex the to-vertices of the half-edges leaving it and the
// from-vertices of those entering it, each once, in insertion order.
class VertexToEdgeKeep
{
public:
    VertexToEdgeKeep() = default;
    explicit VertexToEdgeKeep(std::size_t vertexCount);

    // Replaces everything with the half-edges of the flagged records, added in
    // handle order. A corner not below the vertex count throws std::out_of_range.
    void Build(const std::vector<Triangle>& records, const std::vector<bool>& valid);

    void AddHalfEdge(VertexHandle from, VertexHandle to);
    // An absent entry is no error.
    void RemoveHalfEdge(VertexHandle from, VertexHandle to);
    bool HasHalfEdge(VertexHandle from, VertexHandle to) const;
    std::vector<VertexHandle> GetOtherVertexOfEdgesStartingAt(VertexHandle v) const;
    std::vector<VertexHandle> GetOtherVertexOfEdgesEndingAt(VertexHandle v) const;
    std::size_t GetNumberOfVertices() const { return m_outgoing.slots.size(); }

private:
    // One list per vertex in a shared flat array; a full list moves to the
    // end with twice its room.
    struct Lists
    {
        struct Slot
        {
            std::uint64_t offset = 0;
            std::uint32_t size = 0;
            std::uint32_t capacity = 0;
        };
        std::vector<Slot> slots;
        // Not value-initialised: every slot writes its entries before reading them.
        std::unique_ptr<std::uint32_t[]> data;
        std::uint64_t used = 0;
        std::uint64_t room = 0;

        Lists() = default;
        Lists(const Lists& other);
        Lists& operator=(const Lists& other);
        Lists(Lists&&) noexcept = default;
        Lists& operator=(Lists&&) noexcept = default;

        const Slot& At(VertexHandle v) const;
        Slot& At(VertexHandle v);
        bool Contains(VertexHandle v, VertexHandle w) const;
        void AddUnique(VertexHandle v, VertexHandle w);
        void Remove(VertexHandle v, VertexHandle w);
        std::vector<VertexHandle> Get(VertexHandle v) const;
        void Reserve(const std::vector<std::uint32_t>& counts);
    };

    Lists m_outgoing;
    Lists m_incoming;
};

// Triangle records, a valid flag each and a first-in first-out queue of the
// handles of removed records, whose content stays until reuse.
class TriangleContainer
{
public:
    // Every record valid, the queue empty.
    void Assign(const std::vector<Triangle>& records);
    TriangleHandle Add(VertexHandle a, VertexHandle b, VertexHandle c);
    // Unchecked: t must be valid.
    void Remove(TriangleHandle t);
    const Triangle& GetTriangle(TriangleHandle t) const;
    TriangleVertices GetTriangleVertices(TriangleHandle t) const;
    std::vector<Triangle> GetValidTriangles() const;
    bool IsValid(TriangleHandle t) const { return t < m_records.size() && m_valid[t]; }
    std::size_t GetMaxValidTriangleHandlePlusOne() const { return m_records.size(); }
    std::size_t GetNumberOfRegularTriangles() const { return m_records.size() - m_free.size(); }
    const std::vector<Triangle>& GetRecords() const { return m_records; }
    const std::vector<bool>& GetValidFlags() const { return m_valid; }

private:
    std::vector<Triangle> m_records;
    std::vector<bool> m_valid;
    std::deque<TriangleHandle> m_free;
};

namespace EdgeUtil
{
std::vector<HalfEdge> CreateHalfEdges(VertexHandle v, const std::vector<VertexHandle>& to);
std::vector<HalfEdge> CreateHalfEdges(const std::vector<VertexHandle>& from, VertexHandle v);
} // namespace EdgeUtil

std::array<Edge, 3> GetSortedEdgesOfTriangle(VertexHandle a, VertexHandle b, VertexHandle c);
std::array<HalfEdge, 3> CreateTriangleHalfEdges(VertexHandle a, VertexHandle b, VertexHandle c);
// True when the two triangles run the edge in opposite directions; a triangle
// without both end points throws.
bool HaveCompatibleOrientationAlongEdge(const Triangle& r1, const Triangle& r2, const Edge& edge);
// 1: same vertices in the same cyclic order; -1: in the opposite order; 0: otherwise.
int CompareTriangles(const Triangle& r1, const Triangle& r2);

template <typename T> class qnvSimpleChangeableMeshWithEdges;

template <> class qnvSimpleChangeableMeshWithEdges<float>
{
public:
    using MeshPtr = misc::qnAutoPointer<cadcam::qnTMesh<float>>;

    // Degenerate triangles (two equal indices) are set aside, in handle order,
    // and their handles are the first ones reused.
    explicit qnvSimpleChangeableMeshWithEdges(const cadcam::qnContainerMeshF& mesh);

    // Checks before it changes anything; the new triangle's normal is zero.
    TriangleHandle AddTriangle(VertexHandle a, VertexHandle b, VertexHandle c);
    void RemoveTriangle(TriangleHandle t);
    bool TriangleIsValid(TriangleHandle t) const { return m_triangles.IsValid(t); }
    std::size_t GetMaxValidTriangleHandlePlusOne() const { return m_triangles.GetMaxValidTriangleHandlePlusOne(); }
    std::size_t GetNumberOfRegularTriangles() const { return m_triangles.GetNumberOfRegularTriangles(); }
    const Triangle& GetTriangle(TriangleHandle t) const { return m_triangles.GetTriangle(t); }
    TriangleVertices GetTriangleVertices(TriangleHandle t) const { return m_triangles.GetTriangleVertices(t); }
    std::vector<Triangle> GetValidTriangles() const { return m_triangles.GetValidTriangles(); }

    const EdgeData& GetConstEdgeData(const Edge& edge) const { return m_edges.GetEdgeData(edge); }
    std::vector<HalfEdge> GetHalfEdgesFrom(VertexHandle v) const;
    std::vector<HalfEdge> GetHalfEdgesTo(VertexHandle v) const;

    // Every unmatched half-edge, ascending by edge, as often as unmatched and
    // in the direction of its owning triangle, to container.AddHalfEdge.
    template <typename Container> void CollectUnmatchedHalfEdges(Container& container) const
    {
        m_edges.ForEachEdge([&container](const Edge& e, const EdgeData& data) {
            const std::int64_t n = data.GetNumberAndDirectionOfUnmatchedHalfedges();
            for (std::int64_t i = 0; i < n; ++i)
                container.AddHalfEdge(HalfEdge{e.first, e.second});
            for (std::int64_t i = 0; i < -n; ++i)
                container.AddHalfEdge(HalfEdge{e.second, e.first});
        });
    }

    VertexHandle GetVertexOppositeToEdge(TriangleHandle t, const Edge& edge) const;
    TriangleHandle ChooseCompatibleTriangle(TriangleHandle t, const Edge& edge, TriangleHandle c1,
                                            TriangleHandle c2) const;
    // The edges {w(i-1), wi} of the closed loop, in order; an empty loop is true.
    bool AllLoopEdgesAreRegular(const std::vector<VertexHandle>& loop) const;
    // Replaces t1 and t2 around the edge by the triangles of the quad's other
    // diagonal; returns the handle of the second new triangle.
    TriangleHandle FlipEdge(const std::vector<VertexHandle>& quad, const Edge& edge, TriangleHandle t1,
                            TriangleHandle t2);
    // All vertices, the valid triangles in handle order with their normals.
    MeshPtr CreateMesh() const;

    const std::vector<Point>& GetVertices() const { return m_vertices; }
    std::size_t GetNumberOfVertices() const { return m_vertices.size(); }
    measures::qnUnitsFactory::Units GetUnits() const { return m_units; }
    const EdgeToTriangleContainer& GetEdges() const { return m_edges; }
    const VertexToEdgeKeep& GetVertexToEdgeKeep() const { return m_vertexToEdge; }
    const TriangleContainer& GetTriangles() const { return m_triangles; }
    // The source records taken out at construction, in handle order.
    const std::vector<Triangle>& GetDegeneratedTriangles() const { return m_degeneratedTriangles; }

private:
    std::vector<Point> m_vertices;
    measures::qnUnitsFactory::Units m_units;
    EdgeToTriangleContainer m_edges;
    VertexToEdgeKeep m_vertexToEdge;
    TriangleContainer m_triangles;
    std::vector<Triangle> m_degeneratedTriangles;
};

// A directed multigraph: from-vertex -> ascending multiset of to-vertices; a
// from-vertex has an entry exactly while it has half-edges.
class MultiDirectedEdgeGraph
{
public:
    void AddHalfEdge(VertexHandle from, VertexHandle to);
    // Ascending, with repetitions; empty without an entry.
    std::vector<VertexHandle> GetHalfEdgesFrom(VertexHandle v) const;
    // One occurrence; an absent half-edge is no error.
    void RemoveHalfEdge(VertexHandle from, VertexHandle to);
    // The first x (ascending) after b with a half-edge back to a; out is then
    // (a, b), (b, x), (x, a).
    bool FindTriangleCycle(VertexHandle a, VertexHandle b, std::vector<HalfEdge>& out) const;
    std::size_t GetNumberOfVertices() const { return m_edges.size(); }
    bool IsEmpty() const { return m_edges.empty(); }
    // Throws on an empty graph.
    VertexHandle GetSmallestVertex() const;
    // The smallest to-vertex of v; throws when v has no entry.
    VertexHandle GetSmallestTarget(VertexHandle v) const;

private:
    std::map<VertexHandle, std::multiset<VertexHandle>> m_edges;
};
} // namespace SimpleChangeableMesh
} // namespace Ardeval
