#pragma once
// The working state of one nail-neighbour triangulation: the vertices with
// positions, normals and flags, the half-edge graph, the polygon
// information of every half-edge (its section direction, its successor and
// predecessor around its polygon) and the output triangles. The run fills
// it from the linked nail points, the builders read the polygons, may add
// vertices and edges, and append triangles. The successor of h starts where
// h ends; every closed successor cycle is one polygon.
#include <qnArdevalCore/triangulation/nailneighbour/qnvHalfEdgeGraph.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
using Vector3f = std::array<float, 3>;

// Bits packed in 32-bit words, with their count.
class BitArray
{
public:
    std::uint64_t Size() const { return m_count; }
    bool Get(std::uint64_t i) const { return (m_words[std::size_t(i >> 5)] >> (i & 31u)) & 1u; }
    // Bits 32k to 32k + 31, for scans that skip clear runs; bits past the count are clear.
    std::uint32_t GetWord(std::size_t k) const { return m_words[k]; }
    void Set(std::uint64_t i, bool value)
    {
        std::uint32_t& w = m_words[std::size_t(i >> 5)];
        const std::uint32_t bit = 1u << (i & 31u);
        w = value ? (w | bit) : (w & ~bit);
    }
    void PushBack(bool value)
    {
        if ((m_count & 31u) == 0)
            m_words.push_back(0u);
        ++m_count;
        Set(m_count - 1, value);
    }
    // Grows or shrinks to n bits; new bits take the value. Growth within the
    // last word, a few bits at a time as half-edges are added, stays inline.
    void Resize(std::uint64_t n, bool value)
    {
        if (n < m_count || n > std::uint64_t(m_words.size()) * 32u)
        {
            ResizeWords(n, value);
            return;
        }
        for (std::uint64_t i = m_count; i < n; ++i)
            Set(i, value);
        m_count = n;
    }
    void Reserve(std::uint64_t n) { m_words.reserve(std::size_t((n + 31u) / 32u)); }
    std::uint64_t Capacity() const { return std::uint64_t(m_words.capacity()) * 32u; }
    void Clear()
    {
        m_words.clear();
        m_count = 0;
    }

private:
    void ResizeWords(std::uint64_t n, bool value);

    std::vector<std::uint32_t> m_words;
    std::uint64_t m_count = 0;
};

namespace Triangulator
{
class TriangulatorData
{
public:
    struct PolygonInfo
    {
        // The slot of the half-edge at its start when it came from a nail link, else -1.
        std::vector<std::int32_t> sectionDirection;
        std::vector<std::int32_t> successor;
        std::vector<std::int32_t> predecessor;
    };
    struct ByTriangle
    {
        // Three vertex ids each, in the order the polygon visits them.
        std::vector<std::array<std::int32_t, 3>> triangles;
    };

    // The graph's vertices, then capacity in every per-vertex array; true
    // when either grew.
    bool ReservePoints(std::uint64_t n);
    // The graph's id capacity, then the three polygon arrays extended to n
    // entries of -1; true when either grew.
    bool ReserveHalfEdges(std::uint64_t n);
    // Test support: every per-vertex array resized to n (no graph vertices);
    // false when there are n points already.
    bool ResizePointArrays(std::uint64_t n);

    // Appends a vertex (move index -1, feature bit clear) and makes sure the
    // graph has it; its index.
    VertexId AddPoint(const Vector3f& position, const Vector3f& normal, bool orientation);
    std::int64_t GetNumberOfPoints() const { return static_cast<std::int64_t>(points.size()); }
    const Vector3f& GetPoint(VertexId v) const { return points[std::size_t(v)]; }
    void SetPoint(VertexId v, const Vector3f& p) { points[std::size_t(v)] = p; }
    const Vector3f& GetNormal(VertexId v) const { return normals[std::size_t(v)]; }
    std::int32_t GetMoveIndex(VertexId v) const { return moveIndices[std::size_t(v)]; }
    void SetMoveIndex(VertexId v, std::int32_t value) { moveIndices[std::size_t(v)] = value; }
    bool GetOrientation(VertexId v) const { return orientationFlags.Get(std::uint64_t(v)); }
    bool IsFeaturePoint(VertexId v) const { return featureFlags.Get(std::uint64_t(v)); }
    void SetFeatureFlag(VertexId v, bool value) { featureFlags.Set(std::uint64_t(v), value); }
    // The average of the positions (float sums times 1 / count); an empty
    // list throws "Require non-empty set of points for which to calculate
    // middle point".
    Vector3f CalculateMiddlePoint(const std::vector<VertexId>& vertices) const;

    HalfEdgeId GetNextHalfEdge(HalfEdgeId h) const { return polygonInfo.successor[std::size_t(h)]; }
    HalfEdgeId GetPrevHalfEdge(HalfEdgeId h) const { return polygonInfo.predecessor[std::size_t(h)]; }
    std::int32_t GetSectionDirection(HalfEdgeId h) const
    {
        return polygonInfo.sectionDirection[std::size_t(h)];
    }
    void SetSuccessor(HalfEdgeId h, HalfEdgeId next)
    {
        polygonInfo.successor[std::size_t(h)] = next;
        polygonInfo.predecessor[std::size_t(next)] = h;
    }
    // Closes the list into a cycle.
    void SetPolygonSuccessors(const std::vector<HalfEdgeId>& polygon);

    // Both directions -1: slots appended; both valid: the assigned slots
    // ({-1, -1} when one is taken); one of each throws. The polygon arrays
    // must already cover the new ids.
    static HalfEdgePair SAddHalfEdgePairWithSectionDirectionUNCHECKED(HalfEdgeGra& graph, PolygonInfo& info,
                                                                      VertexId a, VertexId b,
                                                                      std::int32_t directionA,
                                                                      std::int32_t directionB);
    HalfEdgePair AddHalfEdgePairWithSectionDirection(VertexId a, VertexId b, std::int32_t directionA,
                                                     std::int32_t directionB);
    HalfEdgePair AddHalfEdgePair(VertexId a, VertexId b)
    {
        // Two vertices of the graph and arrays that cover the new ids: the
        // builders' common case, without the growth of either.
        const std::int64_t vertices = heGraph.GetNumberOfVertices();
        if (a < 0 || b < 0 || a >= vertices || b >= vertices ||
            polygonInfo.sectionDirection.size() < std::size_t(heGraph.GetNumberOfHalfEdgeIds()) + 2u)
            return AddHalfEdgePairWithSectionDirection(a, b, -1, -1);
        const HalfEdgePair pair = heGraph.AddHalfEdge(a, b);
        polygonInfo.sectionDirection[std::size_t(pair.first)] = -1;
        polygonInfo.sectionDirection[std::size_t(pair.second)] = -1;
        return pair;
    }
    // Splits the polygon of h1 and h2 by an edge from the end of h1 to the
    // end of h2: h1 -> first -> successor(h2), h2 -> second -> successor(h1).
    HalfEdgePair AddHalfEdgePairAsSuccessorsOf(HalfEdgeId h1, HalfEdgeId h2);
    // Removes the edge of h and joins the polygons on its two sides.
    void RemoveHalfEdgePair(HalfEdgeId h);
    void AddTriangleVertices(VertexId a, VertexId b, VertexId c)
    {
        byTriangle.triangles.push_back({a, b, c});
    }
    // The valid half-edges; "Bang" when there are none while the polygon
    // arrays are not empty.
    std::int64_t GetNumberOfHalfEdges() const;

    // Every half-edge's successor from the slot order of its end vertex:
    // the next outgoing link after the one leading back, upwards when the
    // vertex's orientation bit is set, downwards otherwise. Assumes a graph
    // without removed half-edges.
    void SetHalfEdgePolygonInformationFromSectionDirection();

    std::vector<Vector3f> points;
    std::vector<Vector3f> normals;
    BitArray orientationFlags;
    std::vector<std::int32_t> moveIndices;
    BitArray featureFlags;
    PolygonInfo polygonInfo;
    ByTriangle byTriangle;
    HalfEdgeGra heGraph;
};
} // namespace Triangulator
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
