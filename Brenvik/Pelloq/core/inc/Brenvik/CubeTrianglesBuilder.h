#pragma once
// Turns the stock surface inside one cube cell of the three-direction stock
// into triangles and feature lines. BuildCubeTriangles takes the cell box
// and the cell's twelve edge lists; the cycles come from the builder's cube
// topology or, for cells with at most one vertex per edge, from a cache keyed
// by which edges carry a vertex and with which in/out flag (a configuration
// with a face of four vertices is never cached). With a feature mode the
// builder first inserts the feature vertex of each face between consecutive
// edge vertices; a cycle with a pair of one edge and one colour is parked
// whole in the cycle collection, to be merged with its neighbours' cycles and
// triangulated by TriangulateCycleCollection. Every other cycle is
// triangulated at once by the number of its marked vertices: a plain polygon
// (normal agreement chooses the ears and the quad diagonal), fans around one
// marked vertex, two side fans and the feature line between two, centre fans
// with feature lines for three, four and more.
//
// Results accumulate in the triangle list and the edge list (feature lines)
// until Reset, which keeps the cycle cache, the numbering and the
// parameters. Every vertex the builder makes, and every copy without a local
// id, takes the next local id; plain edge vertices keep theirs, and one
// without an id makes the triangle list throw (before the triangle's other
// corners widen the list's id range). Triangles with two equal
// corners are dropped; emitted vertices carry the alpha mask in their colour
// word's top byte. Feature vertices keep their addresses until Reset.
//
// The filter set, when installed, may reject cycles (cycle filter) and edge
// vertices (edge-vertex filter: a cycle whose unmarked vertices are all
// rejected is dropped). One thread at a time.
#include <Brenvik/BuildCubeTrianglesTriangleList.h>
#include <Brenvik/CubeTopology.h>
#include <Brenvik/CycleCollection.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Ardeval
{
struct qnTriangulationFilter;
class qnvMoveListView;
} // namespace Ardeval

namespace Brenvik
{
struct CubeEdgeSegment
{
    float start[3];
    float end[3];
};

// A growable array of segments; Clear keeps the storage.
class BuildCubeTrianglesEdgeList
{
public:
    BuildCubeTrianglesEdgeList() = default;
    ~BuildCubeTrianglesEdgeList();
    BuildCubeTrianglesEdgeList(const BuildCubeTrianglesEdgeList&) = delete;
    BuildCubeTrianglesEdgeList& operator=(const BuildCubeTrianglesEdgeList&) = delete;

    void Append(const float (&start)[3], const float (&end)[3]);
    void Reserve(std::uint64_t capacity);
    void Clear() { count = 0; }
    std::uint64_t GetCount() const { return count; }
    std::uint64_t GetCapacity() const { return capacity; }
    const CubeEdgeSegment& operator[](std::uint64_t k) const { return segments[k]; }
    const CubeEdgeSegment* begin() const { return segments; }
    const CubeEdgeSegment* end() const { return segments + count; }

private:
    void Grow(std::uint64_t atLeast);

    CubeEdgeSegment* segments = nullptr;
    std::uint64_t count = 0;
    std::uint64_t capacity = 0;
};

class CubeTrianglesBuilder
{
public:
    // The code InsertFaceFeatureVertices gives a cycle that must be parked.
    static constexpr std::uint64_t kParkCycle = 99;

    CubeTrianglesBuilder(std::uint8_t featureMode, std::uint8_t topologyVerbose, std::uint8_t sameSurfaceCheck);
    ~CubeTrianglesBuilder();
    CubeTrianglesBuilder(const CubeTrianglesBuilder&) = delete;
    CubeTrianglesBuilder& operator=(const CubeTrianglesBuilder&) = delete;

    // False when the topology cannot build the cell's cycles (nothing added).
    bool BuildCubeTriangles(const CellBox& box, const EdgeVertexLists& edgeLists, Ardeval::qnvMoveListView* moves);
    // Where the material surface runs within a cube face, the cells on both
    // sides can each give the same triangles in opposite order: a fin of no
    // thickness that leaves its edges used twice each way. Removes those
    // pairs from the triangle list (after parked cycles are triangulated,
    // and when the caller asks).
    void RemoveFins();
    void TriangulateCycleCollection();
    void Reset();
    void SetFilterSet(const Ardeval::qnTriangulationFilter* filterSet) { m_filterSet = filterSet; }
    const Ardeval::qnTriangulationFilter* GetFilterSet() const { return m_filterSet; }

    void TriangulateCycle(const Cycle& cycle);
    // The number of feature vertices inserted, or kParkCycle.
    std::uint64_t InsertFaceFeatureVertices(Cycle& cycle);
    VertexRef NewFeatureVertex(const Ardeval::qnvNailPoint& record);
    void AddCubeTriangle(const VertexRef& a, const VertexRef& b, const VertexRef& c, std::uint64_t level);

    BuildCubeTrianglesTriangleList& GetTriangleList() { return m_triangles; }
    const BuildCubeTrianglesTriangleList& GetTriangleList() const { return m_triangles; }
    BuildCubeTrianglesEdgeList& GetEdgeList() { return m_edges; }
    const BuildCubeTrianglesEdgeList& GetEdgeList() const { return m_edges; }
    CycleCollection& GetCycleCollection() { return m_collection; }
    CubeTopology& GetTopology() { return *m_topology; }
    std::size_t GetCycleCacheSize() const { return m_cycleCache.size(); }
    std::size_t GetFeatureVertexCount() const { return m_featureVertices.Size(); }

    // Set directly by the collect triangle.
    std::int32_t nextLocalId = 0;
    float featureMode;
    bool sameSurfaceCheck;
    float cosineLimit = 0.9f;
    std::uint8_t mergeSuppression = 0;
    std::uint32_t alphaMask = 0xFF000000u;
    std::uint64_t level = 0;

private:
    // Records in blocks that never move until Clear.
    class FeatureVertexStore
    {
    public:
        Ardeval::qnvNailPoint& Append(const Ardeval::qnvNailPoint& record);
        void Clear() { m_count = 0; }
        std::size_t Size() const { return m_count; }

    private:
        static constexpr std::size_t kBlock = 256;
        std::vector<std::unique_ptr<Ardeval::qnvNailPoint[]>> m_blocks;
        std::size_t m_count = 0;
    };

    // A vertex record made for one triangle, and the cycle position it copies.
    struct VertexCopy
    {
        Ardeval::qnvNailPoint record;
        CubeEdge edge = 0;
        std::size_t from = 0;
    };

    bool Rebind(const EdgeVertexLists& edgeLists);
    void Store(std::uint32_t key);
    void Emit(const Ardeval::qnvNailPoint& a, CubeEdge ea, const Ardeval::qnvNailPoint& b, CubeEdge eb,
              const Ardeval::qnvNailPoint& c, CubeEdge ec, std::uint64_t tag);
    void Emit(const VertexCopy& a, const VertexCopy& b, const VertexCopy& c, std::uint64_t tag)
    {
        Emit(a.record, a.edge, b.record, b.edge, c.record, c.edge, tag);
    }
    void EmitRing(std::size_t a, std::size_t b, std::size_t c, std::uint64_t tag);
    // A marked corner exactly on an unmarked vertex of the ring takes its key and edge as seat.
    void SeatOnRing(CubeTriangleVertex& corner) const;

    // The cycle triangulations, on the ring of the cycle's references.
    std::size_t Next(std::size_t k) const { return k + 1 == m_ring.size() ? 0 : k + 1; }
    std::size_t Prev(std::size_t k) const { return k == 0 ? m_ring.size() - 1 : k - 1; }
    const Ardeval::qnvNailPoint& At(std::size_t k) const { return *m_ring[k]->vertex; }
    bool IsMarkedAt(std::size_t k) const { return m_ring[k]->edge == kMarkedEdge; }
    VertexCopy CopyOf(std::size_t k) const;
    VertexCopy ApexOf(std::size_t k, std::size_t shading);
    VertexCopy NewVertex(const float (&position)[3], const float (&normal)[3], std::uint32_t colour,
                         const Ardeval::qnvVertexData* source);
    void Number(VertexCopy& copy);
    void NumberRecord(Ardeval::qnvNailPoint& record);

    void TriangulatePlainCycle(const Cycle& cycle);
    void TriangulateFourCycle(const Cycle& cycle);
    void TriangulateQuad(std::size_t q0, std::size_t q1, std::size_t q2, std::size_t q3, std::uint64_t tag);
    float EarScore(std::size_t node) const;
    void FanAroundMarkedVertex(const Cycle& cycle, std::size_t m);
    void SideFan(std::size_t s, std::size_t e, std::uint64_t tag);
    void TriangulateTwoMarked(const Cycle& cycle, std::size_t m1, std::size_t m2);
    void TriangulateThreeMarked(const Cycle& cycle);
    void TriangulateFourMarked(const Cycle& cycle, const std::size_t (&m)[4]);
    void TriangulateManyMarked(const Cycle& cycle, const std::vector<std::size_t>& marked);
    void FixFanNormals(VertexCopy& apex, VertexCopy& la, VertexCopy& lb, std::uint32_t colour,
                       const float (&normal)[3]);

    CycleCollection m_collection;
    FeatureVertexStore m_featureVertices;
    std::map<std::uint32_t, CycleList> m_cycleCache;
    BuildCubeTrianglesTriangleList m_triangles;
    BuildCubeTrianglesEdgeList m_edges;
    ReferencePtr<CubeTopology> m_topology;
    const Ardeval::qnTriangulationFilter* m_filterSet = nullptr;

    // Scratch kept across calls: the cycles of the current cell, the ring of
    // a cycle being triangulated, the ear list, the marked positions.
    CycleList m_cycles;
    std::vector<const VertexRef*> m_ring;
    struct EarNode
    {
        std::size_t prev;
        std::size_t next;
        float score;
    };
    std::vector<EarNode> m_ears;
    std::vector<std::size_t> m_marked;
    std::vector<BuildCubeTrianglesTriangleList::PairEntry> m_pairEntries;
};

// normalise((p0 - p1) x (p2 - p1)); a zero vector stays zero.
void TriangleNormal(const float (&p0)[3], const float (&p1)[3], const float (&p2)[3], float (&normal)[3]);
} // namespace Brenvik
