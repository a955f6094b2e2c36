/*
 * Turns the closed half-edge loops of a graph into triangles. It goes through the half-edge ids,
 * follows successors from each one still unvisited until the loop closes, and splits the loop by
 * its size: a triangle directly, a quad by a diagonal, a larger one by a fan around a new centre
 * vertex. Adding a triangle clears the unvisited flags of its half-edges, which keeps a finished
 * loop from being collected again. The steps exist as templates whose Direct flag picks between
 * this class's own bodies and virtual dispatch, so overrides in derived builders still take
 * effect.
 */
#include <qnArdevalCore/triangulation/nailneighbour/qnvHalfEdgeToTrianglesBuilder.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <typeinfo>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
namespace Components
{
namespace
{
// The basic builder's CollectPolygon.
inline bool CollectPolygonOf(const TriangulatorData& td, HalfEdgeId h, std::vector<HalfEdgeId>& polygon)
{
    // The loop is closed when a half-edge ends at the start vertex of h. A missing successor, or
    // kMaxPolygonSize half-edges without closing, gives false and leaves the partial chain in
    // polygon.
    polygon.clear();
    const VertexId s = td.heGraph.GetHalfEdgeStart(h);
    polygon.push_back(h);
    HalfEdgeId current = h;
    for (;;)
    {
        if (td.heGraph.GetHalfEdgeEnd(current) == s ||
            polygon.size() >= BasicHalfEdgeToTrianglesBuilder::kMaxPolygonSize)
            break;
        current = td.GetNextHalfEdge(current);
        if (current == INVALID_HALF_EDGE)
            return false;
        polygon.push_back(current);
    }
    return td.heGraph.GetHalfEdgeEnd(polygon.back()) == s;
}
} // namespace

bool BasicHalfEdgeToTrianglesBuilder::BuildTriangles(TriangulatorData& td)
{
    m_polygon.reserve(6);
    const std::int64_t ids = td.heGraph.GetNumberOfHalfEdgeIds();
    // The flags must be set up for the existing ids before the walk, which reads them to find
    // loops still to do.
    ResetUnvisited(std::uint64_t(ids));
    // A graph without any half-edge (a stock without links, whose polygon
    // arrays were reserved up front) has nothing to triangulate.
    if (ids == 0)
        return true;
    const std::int64_t n = td.GetNumberOfHalfEdges();
    td.byTriangle.triangles.reserve(td.byTriangle.triangles.size() + std::size_t(n));
    // A builder of exactly this class runs its own steps inline; a derived
    // one, whose overrides may replace them, through dispatch.
    const AbstractHalfEdgeToTrianglesBuilder& self = *this;
    if (typeid(self) == typeid(BasicHalfEdgeToTrianglesBuilder))
        return TriangulateAll<true>(td, ids);
    return TriangulateAll<false>(td, ids);
}

namespace
{
constexpr HalfEdgeId kPrefetchAhead = 2048;
} // namespace

// The bound ids is fixed before the walk, so half-edges appended while splitting are not visited.
// A failed polygon makes the result false but does not stop the walk; its flags stay set, so its
// later half-edges are tried as starting points too.
template <bool Direct> bool BasicHalfEdgeToTrianglesBuilder::TriangulateAll(TriangulatorData& td, std::int64_t ids)
{
    bool result = true;
    for (HalfEdgeId i = 0; i < ids; ++i)
    {
        if (!unvisited.Get(std::uint64_t(i)) || td.GetSectionDirection(i) == -1)
            continue;
        bool done;
        if (i + kPrefetchAhead < ids)
        {
            // Half-edges and vertices a sub-volume's ids on, which the polygons
            // reach out of order; their records are cold since the set-up.
            const HalfEdgeId ahead = i + kPrefetchAhead;
            // Fetched anew on each pass, because adding half-edges can move the array. An end of
            // -1 marks a detached half-edge, which has no vertex to prefetch.
            const VertexId* ends = td.heGraph.GetHalfEdgeEndsUNCHECKED();
            if (ends[ahead] >= 0)
                td.heGraph.PrefetchVertexUNCHECKED(ends[ahead]);
            __builtin_prefetch(td.polygonInfo.successor.data() + ahead);
        }
        if constexpr (Direct)
            done = CollectPolygonOf(td, i, m_polygon) &&
                   TriangulatePolygonAs<true>(td, m_polygon);
        else
            done = CollectPolygon(td, i, m_polygon) && TriangulatePolygon(td, m_polygon);
        if (!done)
            result = false;
    }
    return result;
}

// Direct: this class's own step, the body of its virtual one.
template <bool Direct>
HalfEdgePair BasicHalfEdgeToTrianglesBuilder::AddHalfEdgePairAs(TriangulatorData& td, VertexId a, VertexId b)
{
    // Dispatch reaches either an override or AddHalfEdgePair below, which runs the Direct branch.
    if constexpr (!Direct)
        return AddHalfEdgePair(td, a, b);
    else
    {
        const HalfEdgePair pair = td.AddHalfEdgePair(a, b);
        if (HalfEdgeGra::AddHalfEdgeSucceeded(pair))
        {
            // New half-edges are inner edges used up by the triangles being built, so they must
            // count as visited. Ids past the old size need the flags extended, and reused ids need
            // theirs cleared explicitly. A failed pair leaves the flags alone.
            const std::uint64_t ids = std::uint64_t(td.heGraph.GetNumberOfHalfEdgeIds());
            if (unvisited.Size() < ids)
                unvisited.Resize(ids, false);
            unvisited.Set(std::uint64_t(pair.first), false);
            unvisited.Set(std::uint64_t(pair.second), false);
        }
        return pair;
    }
}

// The half-edges must form a loop in the order h0, h1, h2. The end of h2 is then the start of h0,
// so the corners come out in loop order from the end vertices alone.
template <bool Direct>
void BasicHalfEdgeToTrianglesBuilder::AddTriangleAs(TriangulatorData& td, HalfEdgeId h0, HalfEdgeId h1,
                                                    HalfEdgeId h2)
{
    if constexpr (!Direct)
        AddTriangle(td, h0, h1, h2);
    else
    {
        const VertexId a = td.heGraph.GetHalfEdgeEnd(h2);
        const VertexId b = td.heGraph.GetHalfEdgeEnd(h0);
        const VertexId c = td.heGraph.GetHalfEdgeEnd(h1);
        ClearUnvisited(h0);
        ClearUnvisited(h1);
        ClearUnvisited(h2);
        td.AddTriangleVertices(a, b, c);
    }
}

VertexId BasicHalfEdgeToTrianglesBuilder::AddVertex(TriangulatorData& td, const Vector3f& position,
                                                    const Vector3f& normal)
{
    return td.AddPoint(position, normal, false);
}

// Has to use the Direct form: the other one would call this virtual method again without end.
HalfEdgePair BasicHalfEdgeToTrianglesBuilder::AddHalfEdgePair(TriangulatorData& td, VertexId a, VertexId b)
{
    return AddHalfEdgePairAs<true>(td, a, b);
}

void BasicHalfEdgeToTrianglesBuilder::AddTriangle(TriangulatorData& td, HalfEdgeId h0, HalfEdgeId h1,
                                                  HalfEdgeId h2)
{
    AddTriangleAs<true>(td, h0, h1, h2);
}

bool BasicHalfEdgeToTrianglesBuilder::CollectPolygon(TriangulatorData& td, HalfEdgeId h,
                                                     std::vector<HalfEdgeId>& polygon)
{
    return CollectPolygonOf(td, h, polygon);
}

// Uses the dispatching form, so a derived class that keeps this method still has its own
// AddTriangle, AddHalfEdgePair and AddVertex called.
bool BasicHalfEdgeToTrianglesBuilder::TriangulatePolygon(TriangulatorData& td,
                                                         const std::vector<HalfEdgeId>& p)
{
    return TriangulatePolygonAs<false>(td, p);
}

void BasicHalfEdgeToTrianglesBuilder::TriangulateByCentreFan(TriangulatorData& td,
                                                             const std::vector<HalfEdgeId>& p)
{
    TriangulateByCentreFanAs<false>(td, p);
}

// Returns false only for fewer than three half-edges, which cannot form a triangle.
template <bool Direct>
bool BasicHalfEdgeToTrianglesBuilder::TriangulatePolygonAs(TriangulatorData& td, const std::vector<HalfEdgeId>& p)
{
    switch (p.size())
    {
    case 0:
        return false;
    case 1:
        QNV_DEBUG_LINE(
            L"Should not happen, implementation error: Found \"closed\" polygon with one half-edge");
        return false;
    case 2:
        QNV_DEBUG_LINE(L"Should not happen, implementation error: Found closed polygon with two half-edges");
        return false;
    case 3:
        AddTriangleAs<Direct>(td, p[0], p[1], p[2]);
        return true;
    case 4:
    {
        const HalfEdgeGra& g = td.heGraph;
        const VertexId r0 = g.GetHalfEdgeStart(p[0]), r1 = g.GetHalfEdgeStart(p[1]);
        const VertexId r2 = g.GetHalfEdgeStart(p[2]), r3 = g.GetHalfEdgeStart(p[3]);
        // Cuts along the diagonal whose end vertices give the larger NormalDot; a tie goes to r0
        // and r2.
        if (NormalDot(td, r0, r2) >= NormalDot(td, r1, r3))
        {
            // The first half-edge runs r2 to r0 and closes p[0], p[1]; its twin runs r0 to r2 and
            // closes p[2], p[3].
            const HalfEdgePair pair = AddHalfEdgePairAs<Direct>(td, r2, r0);
            AddTriangleAs<Direct>(td, p[0], p[1], pair.first);
            AddTriangleAs<Direct>(td, p[2], p[3], pair.second);
        }
        else
        {
            // Here the first runs r1 to r3, closing p[3], p[0], and the twin closes p[1], p[2].
            const HalfEdgePair pair = AddHalfEdgePairAs<Direct>(td, r1, r3);
            AddTriangleAs<Direct>(td, p[3], p[0], pair.first);
            AddTriangleAs<Direct>(td, p[1], p[2], pair.second);
        }
        return true;
    }
    default:
        TriangulateByCentreFanAs<Direct>(td, p);
        return true;
    }
}

// Adds one vertex, k pairs and k triangles for a polygon of k half-edges. m_fanVertices and
// m_fanPairs are scratch members, so a step called from here must not start another fan on the
// same builder.
template <bool Direct>
void BasicHalfEdgeToTrianglesBuilder::TriangulateByCentreFanAs(TriangulatorData& td,
                                                               const std::vector<HalfEdgeId>& p)
{
    const std::size_t k = p.size();
    m_fanVertices.clear();
    for (HalfEdgeId h : p)
        m_fanVertices.push_back(td.heGraph.GetHalfEdgeStart(h));
    const Vector3f centre = td.CalculateMiddlePoint(m_fanVertices);
    VertexId c;
    if constexpr (Direct)
        c = BasicHalfEdgeToTrianglesBuilder::AddVertex(td, centre, Vector3f{0.0f, 0.0f, 0.0f});
    else
        c = AddVertex(td, centre, Vector3f{0.0f, 0.0f, 0.0f});
    // All spokes are made before any triangle, since triangle i also needs the spoke of the next
    // corner.
    m_fanPairs.clear();
    m_fanPairs.reserve(k);
    for (std::size_t i = 0; i < k; ++i)
        m_fanPairs.push_back(AddHalfEdgePairAs<Direct>(td, c, m_fanVertices[i]));
    // Each triangle goes from the centre to corner i, along p[i], and back from the next corner.
    // The modulo closes the fan: with k = 5, triangle 4 returns along spoke 0.
    for (std::size_t i = 0; i < k; ++i)
        AddTriangleAs<Direct>(td, m_fanPairs[i].first, p[i], m_fanPairs[(i + 1) % k].second);
}
} // namespace Components
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
