#pragma once
// The builders that cut the polygons of the half-edge graph into triangles.
// The run calls BuildTriangles through the abstract interface once; the
// basic builder walks every polygon that starts at a nail-link half-edge,
// splits quadrangles along the diagonal whose end normals agree more, fans
// polygons of five or more around their centre, and refuses open chains and
// polygons of fewer than 3 or more than 12 half-edges (its result false,
// the other polygons still triangulated). Its virtual steps are what the
// derived triangulators reuse or replace; the order of declaration is the
// order they override in.
#include <qnArdevalCore/triangulation/nailneighbour/qnvTriangulatorData.h>

#include <vector>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
namespace Components
{
using Triangulator::TriangulatorData;

class AbstractHalfEdgeToTrianglesBuilder
{
public:
    virtual bool BuildTriangles(TriangulatorData& td) = 0;
    virtual ~AbstractHalfEdgeToTrianglesBuilder() = default;
};

class BasicHalfEdgeToTrianglesBuilder : public AbstractHalfEdgeToTrianglesBuilder
{
public:
    static constexpr std::size_t kMaxPolygonSize = 12;

    BasicHalfEdgeToTrianglesBuilder() = default;
    // True when every polygon it started from was collected and triangulated.
    bool BuildTriangles(TriangulatorData& td) override;
    ~BasicHalfEdgeToTrianglesBuilder() override = default;
    // A vertex with a clear orientation bit.
    virtual VertexId AddVertex(TriangulatorData& td, const Vector3f& position, const Vector3f& normal);
    // An edge without section direction, never the start of a polygon walk.
    virtual HalfEdgePair AddHalfEdgePair(TriangulatorData& td, VertexId a, VertexId b);
    // The triangle (start of h0, start of h1, start of h2) for three
    // consecutive half-edges; their bits cleared.
    virtual void AddTriangle(TriangulatorData& td, HalfEdgeId h0, HalfEdgeId h1, HalfEdgeId h2);
    // The closed successor cycle through h, at most 12 half-edges; false for
    // an open chain or a longer cycle.
    virtual bool CollectPolygon(TriangulatorData& td, HalfEdgeId h, std::vector<HalfEdgeId>& polygon);
    virtual bool TriangulatePolygon(TriangulatorData& td, const std::vector<HalfEdgeId>& polygon);

    // The centre vertex (zero normal) joined to every vertex, k triangles.
    void TriangulateByCentreFan(TriangulatorData& td, const std::vector<HalfEdgeId>& polygon);
    // n bits, all set.
    void ResetUnvisited(std::uint64_t n)
    {
        unvisited.Clear();
        unvisited.Resize(n, true);
    }
    bool IsUnvisited(HalfEdgeId h) const
    {
        return h >= 0 && std::uint64_t(h) < unvisited.Size() && unvisited.Get(std::uint64_t(h));
    }
    void ClearUnvisited(HalfEdgeId h)
    {
        if (h >= 0 && std::uint64_t(h) < unvisited.Size())
            unvisited.Set(std::uint64_t(h), false);
    }

private:
    // The steps with Direct: this class's own, called without dispatch (a
    // builder of exactly this class); otherwise through the overrides.
    template <bool Direct> bool TriangulateAll(TriangulatorData& td, std::int64_t ids);
    template <bool Direct> bool TriangulatePolygonAs(TriangulatorData& td, const std::vector<HalfEdgeId>& polygon);
    template <bool Direct> void TriangulateByCentreFanAs(TriangulatorData& td, const std::vector<HalfEdgeId>& polygon);
    template <bool Direct> HalfEdgePair AddHalfEdgePairAs(TriangulatorData& td, VertexId a, VertexId b);
    template <bool Direct> void AddTriangleAs(TriangulatorData& td, HalfEdgeId h0, HalfEdgeId h1, HalfEdgeId h2);

protected:
    // A set bit: the half-edge has not been used for a triangle (a walk).
    BitArray unvisited;
    // Reused for every walk, and for the fan's pairs.
    std::vector<HalfEdgeId> m_polygon;
    std::vector<HalfEdgePair> m_fanPairs;
    std::vector<VertexId> m_fanVertices;
};

// Dot product of two vertex normals.
inline float NormalDot(const TriangulatorData& td, VertexId a, VertexId b)
{
    const Vector3f& u = td.GetNormal(a);
    const Vector3f& v = td.GetNormal(b);
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}
} // namespace Components
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
